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
// rounds, to see what a change to the start-up is worth.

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
#include <vector>

namespace {

struct Times
{
    double splash = -1; // when it printed "splash"
    double ready = -1;  // when it printed "ready"
};

// Milliseconds from starting the program until it printed each mark (its
// teardown is not counted); failed is set when it did not end well.
Times timeStart(const QString &program, const QStringList &args, const QProcessEnvironment &env, bool *failed)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Times times;
    QByteArray out;
    while (p.waitForReadyRead(30000)) {
        out += p.readAllStandardOutput();
        const double now = double(t.nsecsElapsed()) / 1e6;
        if (times.splash < 0 && out.contains("splash"))
            times.splash = now;
        if (times.ready < 0 && out.contains("ready"))
            times.ready = now;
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

void report(const char *what, double ours, double base, const char *baseName)
{
    const double ratio = ours / base;
    std::printf("%s\n  gastwerk: %8.1f ms\n  %s: %8.1f ms\n  ratio: %.2f (goal <= 1.20) %s\n", what, ours,
                baseName, base, ratio, ratio <= 1.2 ? "ok" : "MISSED");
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
    const QString bareSplash = QStringLiteral(BARE_SPLASH_EXE);
    const QString bareWindow = QStringLiteral(BARE_DB_WINDOW_EXE);
    // One start of each first, so that all find the libraries in the page cache.
    bool failed = false;
    timeStart(gastwerk, {}, env, &failed);
    timeStart(bareSplash, {}, env, &failed);
    timeStart(bareWindow, {schema}, env, &failed);

    const QString other = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!other.isEmpty())
        timeStart(other, {}, env, &failed);
    std::vector<double> splash, ready, bareSplashMs, bareReadyMs, otherSplash, otherReady;
    for (int i = 0; i < rounds && !failed; ++i) {
        if (!other.isEmpty()) {
            const Times theirs = timeStart(other, {}, env, &failed);
            otherSplash.push_back(theirs.splash);
            otherReady.push_back(theirs.ready);
        }
        const Times ours = timeStart(gastwerk, {}, env, &failed);
        splash.push_back(ours.splash);
        ready.push_back(ours.ready);
        bareSplashMs.push_back(timeStart(bareSplash, {}, env, &failed).splash);
        bareReadyMs.push_back(timeStart(bareWindow, {schema}, env, &failed).ready);
        failed = failed || ours.splash < 0 || ours.ready < 0 || bareSplashMs.back() < 0 || bareReadyMs.back() < 0;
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
    report("splash picture on the screen", bench::median(splash), bench::median(bareSplashMs), "bare picture program");
    report("ready for input (splash minimum 0)", bench::median(ready), bench::median(bareReadyMs),
           "main window + status line + login");
    if (!other.isEmpty())
        std::printf("other build %s\n  splash: %8.1f ms\n  ready:  %8.1f ms\n", qPrintable(other),
                    bench::median(otherSplash), bench::median(otherReady));
    return 0;
}
