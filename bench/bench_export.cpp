// The address export and the XML export of 100 000 guests as gastwerk-cli
// writes them (the same code as the program's commands), against the
// MariaDB client running the same statement into a file with --batch. Each
// is a process of its own, run in turns; prints the medians, the ratios and
// the peak memory of each process. Creates the database gwbench_export and
// drops it at the end. Needs MYSQL_UNIX_PORT pointing at a server where
// root logs in without a password (scripts/dbserver start).
//
//   bench_export [guests=100000] [rounds=5] [keep | OTHER_CLI]
//
// keep leaves the database for profiling; OTHER_CLI, another build of
// gastwerk-cli, is measured in the same rounds, to see what a change is worth.
// Goals: address export at most 1.2 times the client's time, XML at most
// 1.5 times, the peak memory of each at most 1.5 times the client's.

#include "bench_util.h"
#include "guest_generator.h"

#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "output/id_liste.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString schema = QStringLiteral("gwbench_export");
const int places = 1500;

struct Run
{
    double ms = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs argv with standard output into outFile; wall time and peak resident
// memory of that process alone.
Run runProcess(const std::vector<std::string> &argv, const QString &outFile)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(outFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.ms = timer.nsecsElapsed() / 1e6;
    r.peakKb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long maxOf(const std::vector<long> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int guests = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT") || guests < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_export [guests] [rounds]; needs MYSQL_UNIX_PORT\n");
        return 2;
    }

    bench::PrintingMessages messages;
    const msg::ServiceScope inKraft(messages);
    Tdm_main dm;
    db_pipe pipe;

    int status = 0;
    try {
        if (!bench::freshDatabase(pipe, schema))
            return 1;
        QSqlDatabase db = dm.db_connection();
        bench::fillMasterData(db, places);
        QElapsedTimer t;
        t.start();
        const bench::GeneratedRows generated = bench::addGuests(db, 1, guests, places, 20161224u);
        bench::exec(db, QStringLiteral("ANALYZE TABLE person, telefon, ordnung"));
        std::printf("Generated %d guests (%d numbers, %d event rows) in %.1f s\n", generated.guests, generated.numbers,
                    generated.events, t.elapsed() / 1000.0);

        // All events, the number kinds 1 and 2: about two lines per guest.
        const QString fest = QStringLiteral("1,2,3,4,5,6");
        const QString nummer = QStringLiteral("1,2");
        bool ok = false;
        const QString statement = Tdm_main::qry_person_export(IdListe::parse(fest, &ok), IdListe::parse(nummer, &ok));
        QSqlQuery count(db);
        if (!count.exec(QStringLiteral("select count(*) from (") + statement + QStringLiteral(") x")) || !count.next())
            throw DbError(count.lastError().text());
        std::printf("Rows of the export: %lld\n", count.value(0).toLongLong());
        pipe.close_db();

        QTemporaryDir dir;
        const QString cli = QStringLiteral(GASTWERK_CLI);
        const auto ours = [&](const char *kind, const QString &file) {
            return std::vector<std::string>{cli.toStdString(),
                                            "export",
                                            kind,
                                            "--user",
                                            "root",
                                            "--db",
                                            schema.toStdString(),
                                            "--fest",
                                            fest.toStdString(),
                                            "--nummer",
                                            nummer.toStdString(),
                                            "-o",
                                            file.toStdString()};
        };
        const std::vector<std::string> baseline{"mariadb",
                                                "--batch",
                                                "--socket=" + qEnvironmentVariable("MYSQL_UNIX_PORT").toStdString(),
                                                "-u",
                                                "root",
                                                schema.toStdString(),
                                                "-e",
                                                statement.toStdString()};

        // Settings of their own, so that no DB.ini of the user is read.
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());

        const QString other = argc > 3 && QString::fromLocal8Bit(argv[3]) != QLatin1String("keep")
                                  ? QString::fromLocal8Bit(argv[3])
                                  : QString();
        const auto theirs = [&](const char *kind, const QString &file) {
            std::vector<std::string> args = ours(kind, file);
            args[0] = other.toStdString();
            return args;
        };
        std::vector<double> tText, tXml, tBase, tOtherText, tOtherXml;
        std::vector<long> mText, mXml, mBase, mOtherText, mOtherXml;
        const QString textFile = dir.filePath(QStringLiteral("adressen.tab"));
        const QString xmlFile = dir.filePath(QStringLiteral("adressen.xml"));
        const QString baseFile = dir.filePath(QStringLiteral("mariadb.txt"));
        const QString devNull = QStringLiteral("/dev/null");
        runProcess(baseline, baseFile); // warm the server's caches
        for (int i = 0; i < rounds; ++i) {
            // Turns in a rotating order, so that none always profits from the one before.
            const int turns = other.isEmpty() ? 3 : 5;
            for (int turn = 0; turn < turns; ++turn) {
                switch ((turn + i) % turns) {
                case 0: {
                    const Run r = runProcess(ours("adressen", textFile), devNull);
                    tText.push_back(r.ms);
                    mText.push_back(r.peakKb);
                    status |= r.status;
                    break;
                }
                case 1: {
                    const Run r = runProcess(ours("xml", xmlFile), devNull);
                    tXml.push_back(r.ms);
                    mXml.push_back(r.peakKb);
                    status |= r.status;
                    break;
                }
                case 3: {
                    const Run r = runProcess(theirs("adressen", dir.filePath(QStringLiteral("other.tab"))), devNull);
                    tOtherText.push_back(r.ms);
                    mOtherText.push_back(r.peakKb);
                    break;
                }
                case 4: {
                    const Run r = runProcess(theirs("xml", dir.filePath(QStringLiteral("other.xml"))), devNull);
                    tOtherXml.push_back(r.ms);
                    mOtherXml.push_back(r.peakKb);
                    break;
                }
                default: {
                    const Run r = runProcess(baseline, baseFile);
                    tBase.push_back(r.ms);
                    mBase.push_back(r.peakKb);
                    status |= r.status;
                }
                }
            }
        }
        const double base = bench::median(tBase);
        std::printf("\nExport of %d guests, %d rounds (medians; each a process of its own):\n", guests, rounds);
        std::printf("  mariadb --batch into a file:   %8.1f ms, peak %6ld MB, %lld bytes\n", base, maxOf(mBase) / 1024,
                    QFileInfo(baseFile).size());
        const double baseMb = maxOf(mBase) / 1024.0;
        const auto line = [&](const char *what, const std::vector<double> &t, const std::vector<long> &m,
                              const QString &file, double timeGoal) {
            const double ratio = bench::median(t) / base;
            const double memory = maxOf(m) / 1024.0 / baseMb;
            std::printf("  %-30s %8.1f ms, peak %6ld MB, %lld bytes\n"
                        "      time ratio %.2f (goal <= %.2f) %s, memory ratio %.2f (goal <= 1.50) %s\n",
                        what, bench::median(t), maxOf(m) / 1024, file.isEmpty() ? 0LL : QFileInfo(file).size(), ratio,
                        timeGoal, ratio <= timeGoal ? "ok" : "MISSED", memory, memory <= 1.5 ? "ok" : "MISSED");
        };
        line("address export (gastwerk-cli):", tText, mText, textFile, 1.2);
        line("XML export (gastwerk-cli):", tXml, mXml, xmlFile, 1.5);
        if (!other.isEmpty()) {
            std::printf("other build %s\n", qPrintable(other));
            line("address export (other):", tOtherText, mOtherText, dir.filePath(QStringLiteral("other.tab")), 1.2);
            line("XML export (other):", tOtherXml, mOtherXml, dir.filePath(QStringLiteral("other.xml")), 1.5);
            std::printf("  same bytes as the other build: %s\n",
                        fileBytes(textFile) == fileBytes(dir.filePath(QStringLiteral("other.tab"))) &&
                                fileBytes(xmlFile) == fileBytes(dir.filePath(QStringLiteral("other.xml")))
                            ? "yes"
                            : "NO");
        }

        const bool keep = argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("keep");
        if (!keep && pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost")) == 0)
            bench::exec(dm.db_connection(), QStringLiteral("DROP DATABASE ") + Tdm_main::quoteIdentifier(schema));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return status != 0 || messages.boxes > 0 ? 1 : 0;
}
