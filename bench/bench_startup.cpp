// Time from process start to the main window ready for input (splash minimum
// 0, database connected, rights applied, splash gone, window on the screen)
// against an empty QMainWindow program, both started as processes on the
// offscreen platform and interleaved so that both see the same machine load.
// Goal: Gastwerk at most 1.5 times the bare start.
// Needs MYSQL_UNIX_PORT pointing at a server where root logs in without a
// password (scripts/dbserver start).
//
//   bench_startup [ROUNDS]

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds from starting the program until it printed "ready" (its
// teardown is not counted); -1 when it failed.
double timeStart(const QString &program, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    double ms = -1;
    QByteArray out;
    while (ms < 0 && p.waitForReadyRead(30000)) {
        out += p.readAllStandardOutput();
        if (out.contains("ready"))
            ms = double(t.nsecsElapsed()) / 1e6;
    }
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (ms < 0 || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return -1;
    }
    return ms;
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
        if (pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost")) != 0)
            return 1;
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

    // One start of each first, so that both find the libraries in the page cache.
    timeStart(QStringLiteral(GASTWERK_EXE), env);
    timeStart(QStringLiteral(BARE_EXE), env);

    std::vector<double> ours, bare;
    bool failed = false;
    for (int i = 0; i < rounds && !failed; ++i) {
        const double a = timeStart(QStringLiteral(GASTWERK_EXE), env);
        const double b = timeStart(QStringLiteral(BARE_EXE), env);
        failed = a < 0 || b < 0;
        ours.push_back(a);
        bare.push_back(b);
    }

    {
        Tdm_main dm;
        db_pipe pipe;
        pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost"));
        QSqlQuery(dm.db_connection())
            .exec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(schema));
    }
    if (failed)
        return 1;

    const double m = median(ours);
    const double b = median(bare);
    std::printf("start-up to ready for input, median of %d runs (offscreen)\n", rounds);
    std::printf("  gastwerk (splash minimum 0): %8.1f ms\n", m);
    std::printf("  empty QMainWindow program:   %8.1f ms\n", b);
    std::printf("  ratio: %.2f (goal <= 1.50) %s\n", m / b, m / b <= 1.5 ? "ok" : "MISSED");
    return 0;
}
