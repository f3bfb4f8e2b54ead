// The guest overview and the head counts among 100 000 guests in 5 events,
// in one run:
//
//  1. The overview read and painted (GaesteModell::laden through the
//     window's own refresh, then the table painted). Goal: <= 1000 ms.
//  2. Filtering (an event, a reply, a search text) and re-sorting (name
//     descending, first name), each until the table is painted again.
//     Goal: <= 200 ms each.
//  3. gaeste::zahlen of the first event against the mariadb client running
//     "select count(*) ... group by" over the same rows (output to
//     /dev/null). The client's time includes starting the process and
//     logging in; that part is measured with "select 1" and printed, with
//     the ratio against the client's time without it. Goal: <= 2x.
//
// Widgets run on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. Creates the database gwbench_uebersicht and drops it at the
// end. Needs MYSQL_UNIX_PORT pointing at a server where root logs in without
// a password (scripts/dbserver start).
//
//   bench_uebersicht [guests=100000] [rounds=5]

#include "bench_util.h"
#include "guest_generator.h"

#include "app/f_main.h"
#include "app/gaeste_uebersicht.h"
#include "data/gaeste.h"
#include "data/uebersicht_modell.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString schema = QStringLiteral("gwbench_uebersicht");
const int places = 1500;

std::vector<std::string> client(const QString &statement)
{
    return {"mariadb", "--batch", "--socket=" + qEnvironmentVariable("MYSQL_UNIX_PORT").toStdString(), "-u", "root",
            schema.toStdString(), "-e", statement.toStdString()};
}

// The same rows the head counts read, grouped as a plain client would.
const QString groupBy = QStringLiteral(
    "select ifnull(a.antwort, 'O'), count(*) from ordnung o join person p on p.person_pk = o.PERSON_FK left join "
    "antwort a on a.person_fk = o.PERSON_FK and a.fest_fk = o.STIMME_FK where o.STIMME_FK = 1 and "
    "ifnull(a.eingeladen, 1) = 1 group by ifnull(a.antwort, 'O'); select m.name, count(*) from antwort a join menue m "
    "on m.menue_pk = a.menue_fk where a.fest_fk = 1 and a.antwort = 'Z' group by m.name; select pa.allergen, count(*) "
    "from antwort a join person_allergen pa on pa.person_fk = a.person_fk where a.fest_fk = 1 and a.antwort = 'Z' "
    "group by pa.allergen");

double painted(QTableView *view, const std::function<void()> &step)
{
    QElapsedTimer t;
    t.start();
    step();
    view->viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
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
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT") || guests < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_uebersicht [guests] [rounds]; needs MYSQL_UNIX_PORT\n");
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
        // Every guest on five events; replies, meals, allergens and
        // households spread over them.
        bench::exec(db, QStringLiteral("insert ignore into ordnung (PERSON_FK, STIMME_FK) select p.person_pk, "
                                       "s.stimme_pk from person p join stimme s on s.stimme_pk <= 5"));
        bench::exec(db, QStringLiteral("insert into menue (fest_fk, name) values (1, 'Fleisch'), (1, 'Fisch'), "
                                       "(1, 'Vegetarisch'), (1, 'Kinderteller')"));
        bench::exec(db, QStringLiteral("insert into antwort (person_fk, fest_fk, antwort, menue_fk, eingeladen) select "
                                       "o.PERSON_FK, o.STIMME_FK, elt(1 + (o.PERSON_FK * 7 + o.STIMME_FK) % 3, 'O', "
                                       "'Z', 'A'), if(o.STIMME_FK = 1, 1 + o.PERSON_FK % 4, null), "
                                       "o.PERSON_FK % 50 <> 0 from ordnung o where (o.PERSON_FK + o.STIMME_FK) % 5 <> 0"));
        bench::exec(db, QStringLiteral("insert into person_allergen select person_pk, 1 + person_pk % 14 from person "
                                       "where person_pk % 10 = 0"));
        bench::exec(db, QStringLiteral("insert into haushalt (haushalt_pk) select person_pk from person where "
                                       "person_pk % 3 = 0"));
        bench::exec(db, QStringLiteral("update person set haushalt_fk = person_pk - person_pk % 3 where person_pk % 3 "
                                       "<> 2 and person_pk >= 3"));
        bench::exec(db, QStringLiteral("update person set altersgruppe = 'K' where person_pk % 9 = 0"));
        for (const char *table : {"person", "ordnung", "antwort", "person_allergen", "haushalt"})
            bench::exec(db, QStringLiteral("ANALYZE TABLE ") + QLatin1String(table));
        std::printf("Generated %d guests on 5 events in %.1f s\n", guests, t.elapsed() / 1000.0);

        TMain_Form form;
        form.db_rolle = QStringLiteral("ERWEITERT");
        form.resize(1200, 800);
        form.show();
        QApplication::processEvents();
        TGaesteUebersicht *view = form.uebersicht();
        QTableView *table = view->tbl_gaeste;

        // 1. Read and painted.
        std::vector<double> laden;
        for (int r = 0; r < rounds; ++r)
            laden.push_back(painted(table, [&] { ok = view->aktualisieren() && ok; }));
        const int rows = view->modell()->rowCount();
        std::printf("\nOverview of %d guests (rows shown: %d), %d rounds (medians):\n", guests, rows, rounds);
        const double l = bench::median(laden);
        std::printf("  read and painted: %.1f ms (goal <= 1000): %s\n", l, l <= 1000 ? "met" : "NOT met");

        // 2. Filter and sort.
        struct Schritt
        {
            const char *name;
            std::function<void()> hin, zurueck;
        };
        const std::vector<Schritt> schritte = {
            {"event Polterabend", [&] { view->cob_fest->setCurrentIndex(1); },
             [&] { view->cob_fest->setCurrentIndex(0); }},
            {"reply offen", [&] { view->cob_antwort->setCurrentIndex(1); },
             [&] { view->cob_antwort->setCurrentIndex(0); }},
            {"search \"mül\"", [&] { view->modell()->setSuche(QStringLiteral("mül")); },
             [&] { view->modell()->setSuche(QString()); }},
            {"sort by name descending", [&] { table->sortByColumn(GaesteModell::sp_name, Qt::DescendingOrder); },
             [&] { table->sortByColumn(GaesteModell::sp_name, Qt::AscendingOrder); }},
            {"sort by first name", [&] { table->sortByColumn(GaesteModell::sp_vorname, Qt::AscendingOrder); },
             [&] { table->sortByColumn(GaesteModell::sp_name, Qt::AscendingOrder); }},
            {"one row per household", [&] { view->cob_ansicht->setCurrentIndex(1); },
             [&] { view->cob_ansicht->setCurrentIndex(0); }},
        };
        for (const Schritt &s : schritte) {
            std::vector<double> hin, zurueck;
            int n = 0;
            for (int r = 0; r < rounds; ++r) {
                hin.push_back(painted(table, s.hin));
                n = view->modell()->rowCount();
                zurueck.push_back(painted(table, s.zurueck));
            }
            const double a = bench::median(hin), b = bench::median(zurueck);
            std::printf("  %s: %.1f ms (%d rows), back %.1f ms (goal <= 200): %s\n", s.name, a, n, b,
                        std::max(a, b) <= 200 ? "met" : "NOT met");
        }

        // 3. Head counts against the client's group by.
        const gaeste::Zahlen z = gaeste::zahlen(1);
        bench::runProcess(client(groupBy));
        std::vector<double> ours, theirs, startup;
        for (int r = 0; r < rounds; ++r) {
            for (int turn = 0; turn < 3; ++turn) {
                const int what = (turn + r) % 3;
                if (what == 0) {
                    QElapsedTimer s;
                    s.start();
                    if (gaeste::zahlen(1).zugesagt != z.zugesagt)
                        ok = false;
                    ours.push_back(s.nsecsElapsed() / 1e6);
                } else if (what == 1) {
                    theirs.push_back(bench::runProcess(client(groupBy)));
                } else {
                    startup.push_back(bench::runProcess(client(QStringLiteral("select 1"))));
                }
            }
        }
        const double a = bench::median(ours), b = bench::median(theirs), s0 = bench::median(startup);
        std::printf("\nHead counts of event 1 (%d invited, %d accepted) against mariadb --batch, %d rounds:\n",
                    z.eingeladen, z.zugesagt, rounds);
        std::printf("  mariadb \"select 1\" (process start and login): %.1f ms\n", s0);
        std::printf("  gaeste::zahlen %.1f ms, mariadb group by %.1f ms; ratio %.2f (goal <= 2): %s; against mariadb "
                    "less its start %.2f\n",
                    a, b, a / b, a / b <= 2 ? "met" : "NOT met", a / qMax(0.001, b - s0));
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        ok = false;
    }
    if (!qEnvironmentVariableIsSet("BENCH_KEEP")) try {
        bench::exec(dm.db_connection(), QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(schema));
    } catch (const DbError &) {
    }
    if (messages.boxes > 0)
        ok = false;
    return ok ? 0 : 1;
}
