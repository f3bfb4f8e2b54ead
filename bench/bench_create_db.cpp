// create_db against the mariadb command-line client running the same script
// on the same server, interleaved so that both see the same machine load.
// Needs MYSQL_UNIX_PORT pointing at a server where root logs in without a
// password (scripts/dbserver start).

#include "bench_util.h"
#include "data/db_pipe.h"
#include "db/main_dm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times two ways of creating the same database in turn and compares their medians. Each round main
// logs in, runs create_db and logs out, then has client pipe the equivalent script into a new
// client process, and drops both databases untimed. client closes the input after writing, since
// the program would otherwise wait for more, and waits without a time limit. It returns true only
// for a normal end with exit code 0.
bool client(const QString &program, const QString &sql)
{
    QProcess p;
    p.start(program, {QStringLiteral("--no-defaults"), QStringLiteral("-uroot")});
    if (!p.waitForStarted())
        return false;
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    const QString mariadb = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (mariadb.isEmpty() || qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT")) {
        std::fprintf(stderr, "needs the mariadb client and MYSQL_UNIX_PORT\n");
        return 2;
    }

    Tdm_main dm;
    db_pipe pipe;
    std::vector<double> ours, theirs;
    for (int i = 0; i < rounds; ++i) {
        // Separate names per way and round, so neither meets a database the other has made.
        const QString a = QStringLiteral("gwbench_create_a_%1").arg(i);
        const QString b = QStringLiteral("gwbench_create_b_%1").arg(i);

        QElapsedTimer t;
        // Login and logout are inside the time because the client process also has to connect and
        // disconnect.
        t.start();
        if (pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost")) != 0)
            return 1;
        pipe.create_db(a);
        pipe.close_db();
        ours.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        // The statements that create the schema go in front of the script, in one input and one
        // process.
        if (!client(mariadb, Tdm_main::scr_create_schema(b) + Tdm_main::scr_create_db))
            return 1;
        theirs.push_back(t.nsecsElapsed() / 1e6);

        // Runs after both times are taken. Its result is ignored, so a failed drop does not end
        // the run.
        client(mariadb, QStringLiteral("DROP DATABASE `%1`; DROP DATABASE `%2`;").arg(a, b));
    }

    const double m1 = bench::median(ours), m2 = bench::median(theirs);
    std::printf("create_db (login, script, logout): median %.1f ms over %d rounds\n", m1, rounds);
    std::printf("mariadb client, same script:       median %.1f ms\n", m2);
    std::printf("ratio create_db / client: %.2f (goal <= 1.20)\n", m1 / m2);
    return 0;
}
