// Two figures of the program's start, each against the least a program must
// do for the same, all started as processes on the offscreen platform and
// interleaved so that all see the same machine load:
//  - what a user waits for: process start until the splash picture is on the
//    screen, against a bare program showing the same picture (goal <= 1.2);
//  - process start until the main window is ready for input (splash minimum
//    0, database connected, rights applied, splash gone, window on the
//    screen), against a main window with a status line that logs in to the
//    same database (goal <= 1.2).
// Needs MYSQL_UNIX_PORT pointing at a server where root logs in without a
// password (scripts/dbserver start).
//
//   bench_startup [ROUNDS] [OTHER_GASTWERK]
//
// OTHER_GASTWERK, another build of the program, is measured in the same
// rounds, to see what a change to the start-up is worth. A table of the steps
// of the start (marks the programs print) shows where the time goes.

#include "bench_util.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace {

// Milliseconds from starting a program until each mark it printed ("mark
// NAME NS" lines, startup_mark.h), and until its "splash" and "ready" lines
// arrived here (as "splash@pipe", "ready@pipe"). The marks say when the
// picture was painted and when the window was ready; a line arrives later by
// however long this process waits for a core, which on a busy machine is
// longer while the program started goes on working (the bare picture program
// ends at once). Another build without the marks is compared by the arrival
// times alone.
using Times = std::map<QByteArray, double>;

double nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Runs program once (its teardown is not counted); failed is set when it did
// not end well.
Times timeStart(const QString &program, const QStringList &args, const QProcessEnvironment &env, bool *failed)
{
    QProcess p;
    p.setProcessEnvironment(env);
    const double started = nowNs();
    p.start(program, args);
    Times times;
    QByteArray pending;
    while (p.waitForReadyRead(30000)) {
        const double now = (nowNs() - started) / 1e6;
        pending += p.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "mark")
                times[parts[1]] = (parts[2].toDouble() - started) / 1e6;
            else if ((line == "splash" || line == "ready") && !times.count(line + "@pipe"))
                times[line + "@pipe"] = now;
        }
    }
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        *failed = true;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        *failed = true;
    }
    return times;
}

// The runs of one program: each mark's times over all rounds.
struct Series
{
    std::map<QByteArray, std::vector<double>> marks;
    void add(const Times &t)
    {
        for (const auto &[name, ms] : t)
            marks[name].push_back(ms);
    }
    bool has(const char *name) const { return marks.count(name) != 0; }
    double median(const char *name) const { return has(name) ? bench::median(marks.at(name)) : -1; }
};

void report(const char *what, const char *step, const Series &ours, const Series &base, const char *baseName)
{
    const double ratio = ours.median(step) / base.median(step);
    std::printf("%s\n  gastwerk: %8.1f ms\n  %s: %8.1f ms\n  ratio: %.2f (goal <= 1.20) %s\n", what,
                ours.median(step), baseName, base.median(step), ratio, ratio <= 1.2 ? "ok" : "MISSED");
    const QByteArray pipe = QByteArray(step) + "@pipe";
    std::printf("  (as the lines arrived: %.1f against %.1f ms, ratio %.2f)\n", ours.median(pipe.constData()),
                base.median(pipe.constData()), ours.median(pipe.constData()) / base.median(pipe.constData()));
}

// Where the time goes: the median time from process start to each step, for
// the program and the baselines side by side, and what each step added.
void breakdown(const Series &ours, const Series &bareWindow, const Series &bareSplash)
{
    struct Step
    {
        const char *mark;
        const char *what;
    };
    const Step steps[] = {
        {"main", "main() reached (loading, linking, static set-up)"},
        {"app", "QApplication made (platform plugin)"},
        {"splash", "splash picture on the screen"},
        {"fonts", "fonts set up (while the driver loads)"},
        {"window", "main window built (not yet shown)"},
        {"login", "logged in, rights applied"},
        {"ready", "window exposed, ready for input"},
    };
    std::printf("where the time goes (median ms from process start; +ms: since the step before)\n");
    std::printf("  %-50s %16s %16s %16s\n", "step", "gastwerk", "bare window", "bare picture");
    const Series *columns[] = {&ours, &bareWindow, &bareSplash};
    double before[3] = {0, 0, 0};
    for (const Step &step : steps) {
        std::printf("  %-50s", step.what);
        for (int c = 0; c < 3; ++c) {
            if (!columns[c]->has(step.mark)) {
                std::printf(" %16s", "-");
                continue;
            }
            const double ms = columns[c]->median(step.mark);
            std::printf(" %7.1f (+%5.1f)", ms, ms - before[c]);
            before[c] = ms;
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT")) {
        std::fprintf(stderr, "needs MYSQL_UNIX_PORT\n");
        return 2;
    }

    // A home of its own with DB.ini for an existing database.
    QTemporaryDir home;
    const QString schema = QStringLiteral("gwbench_startup_%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(home.filePath(QStringLiteral("data")));
    QFile ini(home.filePath(QStringLiteral("data/DB.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[DB]\nuser=root\npwd=\nname=%1\nserver=localhost\n").arg(schema).toUtf8());
    ini.close();
    {
        Tdm_main dm;
        db_pipe pipe;
        if (pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost")) != 0) {
            std::fprintf(stderr, "cannot log in to the server\n");
            return 1;
        }
        try {
            pipe.create_db(schema);
        } catch (const AppError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("GASTWERK_SPLASH_MS"), QStringLiteral("0"));
    env.insert(QStringLiteral("GASTWERK_EXIT_WHEN_READY"), QStringLiteral("1"));

    const QString gastwerk = QStringLiteral(GASTWERK_EXE);
    const QString bareSplashExe = QStringLiteral(BARE_SPLASH_EXE);
    const QString bareWindowExe = QStringLiteral(BARE_DB_WINDOW_EXE);
    // One start of each first, so that all find the libraries in the page cache.
    bool failed = false;
    timeStart(gastwerk, {}, env, &failed);
    timeStart(bareSplashExe, {}, env, &failed);
    timeStart(bareWindowExe, {schema}, env, &failed);

    const QString other = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!other.isEmpty())
        timeStart(other, {}, env, &failed);
    Series ours, bareSplash, bareWindow, others;
    for (int i = 0; i < rounds && !failed; ++i) {
        // The other build goes first in every other round: the program started
        // after another finds more of the libraries warm.
        const bool otherFirst = !other.isEmpty() && i % 2 == 0;
        if (otherFirst)
            others.add(timeStart(other, {}, env, &failed));
        const Times mine = timeStart(gastwerk, {}, env, &failed);
        if (!other.isEmpty() && !otherFirst)
            others.add(timeStart(other, {}, env, &failed));
        const Times picture = timeStart(bareSplashExe, {}, env, &failed);
        const Times window = timeStart(bareWindowExe, {schema}, env, &failed);
        ours.add(mine);
        bareSplash.add(picture);
        bareWindow.add(window);
        failed = failed || !mine.count("splash@pipe") || !mine.count("ready@pipe") || !picture.count("splash@pipe") ||
                 !window.count("ready@pipe");
    }

    {
        Tdm_main dm;
        db_pipe pipe;
        pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost"));
        QSqlQuery(dm.db_connection())
            .exec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(schema));
    }
    if (failed) {
        std::fprintf(stderr, "a start failed or printed no mark\n");
        return 1;
    }

    std::printf("start-up, median of %d runs each (offscreen)\n", rounds);
    report("splash picture on the screen", "splash", ours, bareSplash, "bare picture program");
    report("ready for input (splash minimum 0)", "ready", ours, bareWindow, "main window + status line + login");
    if (!other.isEmpty()) {
        std::printf("other build %s\n", qPrintable(other));
        for (const auto &[step, base] : {std::pair{"splash", &bareSplash}, std::pair{"ready", &bareWindow}}) {
            const QByteArray pipe = QByteArray(step) + "@pipe";
            std::printf("  %-7s", QByteArray(QByteArray(step) + ':').constData());
            if (others.has(step))
                std::printf(" %8.1f ms (ratio %.2f);", others.median(step), others.median(step) / base->median(step));
            std::printf(" as the lines arrived %.1f ms (ratio %.2f)\n", others.median(pipe.constData()),
                        others.median(pipe.constData()) / base->median(pipe.constData()));
        }
    }
    breakdown(ours, bareWindow, bareSplash);
    return 0;
}
