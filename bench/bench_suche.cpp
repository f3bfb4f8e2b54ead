// The guest search among 100 000 guests, in one run:
//
//  1. db_pipe::person_suche with an empty text (every guest) and with "mül",
//     against the mariadb client running the same statement with the same
//     pattern (output to /dev/null). The client's time includes starting the
//     process and logging in; that part is measured with "select 1" and
//     printed, with the ratio against the client's time without it.
//     Goal: <= 1.2x.
//  2. From the search dialog's OK until the result dialog with every guest
//     is painted, through the command's own handler, against person_suche
//     alone. Goal: <= 2x.
//
// Prints the server's EXPLAIN of the search. Widgets run on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise. Creates the database
// gwbench_suche and drops it at the end. Needs MYSQL_UNIX_PORT pointing at a
// server where root logs in without a password (scripts/dbserver start).
//
//   bench_suche [guests=100000] [rounds=7]

#include "bench_util.h"
#include "guest_generator.h"

#include "app/f_main.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "masterdata/listen_dlg.h"
#include "masterdata/masterdata_commands.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program's modal dialogs through answer, in the user's place.
class Dialoge : public dlg::DialogService
{
public:
    std::function<int(QDialog &)> answer;
    dlg::Answer show(const dlg::Request &request) override
    {
        dlg::Answer a;
        if (request.kind == dlg::Kind::Modal && answer)
            a.result = answer(*request.dialog);
        a.accepted = a.result == QDialog::Accepted;
        return a;
    }
};

const QString schema = QStringLiteral("gwbench_suche");
const int places = 1500;

std::vector<std::string> client(const QString &statement)
{
    return {"mariadb",
            "--batch",
            "--socket=" + qEnvironmentVariable("MYSQL_UNIX_PORT").toStdString(),
            "-u",
            "root",
            schema.toStdString(),
            "-e",
            statement.toStdString()};
}

// The search statement with its pattern written in as a literal, as the
// client gets it.
QString literal(const QString &text)
{
    const auto quoted = [](QString pattern) -> QString {
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        pattern.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + pattern + QLatin1Char('\'');
    };
    QString statement = Tdm_main::qry_person_suche;
    statement.replace(QStringLiteral(":suche"), quoted(db_pipe::suchmuster(text)));
    return statement.replace(QStringLiteral(":gefaltet"), quoted(db_pipe::suchmuster_gefaltet(text)));
}

int search(const QString &text)
{
    QStringList ids, names, firstnames;
    return db_pipe().person_suche(text, ids, names, firstnames);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int guests = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 7;
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT") || guests < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_suche [guests] [rounds]; needs MYSQL_UNIX_PORT\n");
        return 2;
    }

    bench::PrintingMessages messages;
    const msg::ServiceScope inKraft(messages);
    Tdm_main dm;
    db_pipe pipe;
    bool ok = true;
    try {
        if (!bench::freshDatabase(pipe, schema))
            return 1;
        QSqlDatabase db = dm.db_connection();
        bench::fillMasterData(db, places);
        QElapsedTimer t;
        t.start();
        bench::addGuests(db, 1, guests, places, 20161224u);
        bench::exec(db, QStringLiteral("ANALYZE TABLE person"));
        std::printf("Generated %d guests in %.1f s\n", guests, t.elapsed() / 1000.0);

        std::printf("\nEXPLAIN of the search:\n");
        QSqlQuery explain(db);
        if (!explain.exec(QStringLiteral("EXPLAIN ") + literal(QStringLiteral("mül"))))
            throw DbError(explain.lastError().text());
        const QSqlRecord record = explain.record();
        QStringList header;
        for (int i = 0; i < record.count(); ++i)
            header << record.fieldName(i);
        std::printf("  %s\n", qPrintable(header.join(QLatin1Char('\t'))));
        while (explain.next()) {
            QStringList row;
            for (int i = 0; i < record.count(); ++i)
                row << (explain.value(i).isNull() ? QStringLiteral("NULL") : explain.value(i).toString());
            std::printf("  %s\n", qPrintable(row.join(QLatin1Char('\t'))));
        }

        // 1. person_suche against the client.
        const QString texts[] = {QString(), QStringLiteral("mül")};
        std::vector<double> ours[2], theirs[2], startup;
        int hits[2] = {};
        for (int i = 0; i < 2; ++i) {
            hits[i] = search(texts[i]);
            bench::runProcess(client(literal(texts[i]))); // warm the caches
        }
        for (int round = 0; round < rounds; ++round) {
            // Turns in a rotating order, so that none always profits from the one before.
            for (int turn = 0; turn < 5; ++turn) {
                const int what = (turn + round) % 5;
                if (what == 4) {
                    startup.push_back(bench::runProcess(client(QStringLiteral("select 1"))));
                } else if (what % 2 == 0) {
                    QElapsedTimer s;
                    s.start();
                    if (search(texts[what / 2]) != hits[what / 2])
                        ok = false;
                    ours[what / 2].push_back(s.nsecsElapsed() / 1e6);
                } else {
                    theirs[what / 2].push_back(bench::runProcess(client(literal(texts[what / 2]))));
                }
            }
        }
        const double start = bench::median(startup);
        std::printf("\nperson_suche against mariadb --batch, %d guests, %d rounds (medians):\n", guests, rounds);
        std::printf("  mariadb \"select 1\" (process start and login): %.1f ms\n", start);
        for (int i = 0; i < 2; ++i) {
            const double a = bench::median(ours[i]), b = bench::median(theirs[i]);
            std::printf("  text \"%s\", %d hits: person_suche %.1f ms, mariadb %.1f ms; ratio %.2f (goal <= 1.2): %s; "
                        "against mariadb less its start %.2f\n",
                        qPrintable(texts[i]), hits[i], a, b, a / b, a / b <= 1.2 ? "met" : "NOT met",
                        a / qMax(0.001, b - start));
        }

        // 2. From OK to the painted result list, through the command.
        TMain_Form form;
        form.db_rolle = QStringLiteral("ERWEITERT");
        form.resize(1000, 700);
        form.show();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        if (!form.pipe()) {
            std::fprintf(stderr, "the main window has no data access\n");
            return 1;
        }
        std::vector<double> dialogMs, queryMs;
        QElapsedTimer sinceOk;
        int rows = 0;
        Dialoge dialoge;
        const dlg::ServiceScope inKraft(dialoge);
        dialoge.answer = [&](QDialog &dialog) {
            if (auto *suche = qobject_cast<Tdlg_suche *>(&dialog)) {
                suche->led_suchname->clear();
                sinceOk.start();
                return int(QDialog::Accepted);
            }
            dialog.show();
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
            dialogMs.push_back(sinceOk.nsecsElapsed() / 1e6);
            rows = static_cast<Tdlg_sucherg &>(dialog).stg_delete->model()->rowCount();
            return int(QDialog::Rejected);
        };
        for (int round = 0; round < rounds + 1; ++round) {
            {
                // Timed without releasing the lists, as the dialog's time ends before the handler releases them.
                QStringList ids, names, firstnames;
                QElapsedTimer q;
                q.start();
                db_pipe().person_suche(QString(), ids, names, firstnames);
                queryMs.push_back(q.nsecsElapsed() / 1e6);
            }
            masterdata_commands::act_suchenExecute(form);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        dialoge.answer = nullptr;
        dialogMs.erase(dialogMs.begin()); // the first round warms up
        queryMs.erase(queryMs.begin());
        if (rows != hits[0]) {
            std::fprintf(stderr, "the result list shows %d rows, the search found %d\n", rows, hits[0]);
            ok = false;
        }
        const double shown = bench::median(dialogMs), query = bench::median(queryMs);
        std::printf("\nResult list of %d guests, %d rounds (medians):\n", rows, rounds);
        std::printf("  from OK until the result dialog is painted: %.1f ms\n", shown);
        std::printf("  person_suche alone:                         %.1f ms\n", query);
        std::printf("  ratio: %.2f (goal <= 2): %s\n", shown / query, shown / query <= 2 ? "met" : "NOT met");

        bench::exec(db, QStringLiteral("DROP DATABASE ") + Tdm_main::quoteIdentifier(schema));
    } catch (const AppError &e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.message()));
        QSqlQuery(dm.db_connection())
            .exec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(schema));
        return 1;
    }
    return ok && messages.boxes == 0 ? 0 : 1;
}
