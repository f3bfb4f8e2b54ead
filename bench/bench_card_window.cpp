// The record card and the name tree as the user meets them, against the
// reads they are made of, in one run:
//
//  1. open_karte of a guest with 3 numbers, 2 events and 3 gifts among
//     100 000 guests, until the card is painted, against the same reads
//     through db_pipe alone (what bench_card_open measures). Goal: <= 2.5x.
//  2. Tdlg_name with 100 000 guests in 5 events, until the dialog is
//     painted, against get_stimme plus get_stimmenname per event alone.
//     Goal: <= 3x.
//
// Widgets run on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. Creates the database gwbench_cardwin and drops it at the end.
// Needs MYSQL_UNIX_PORT pointing at a server where root logs in without a
// password (scripts/dbserver start).
//
//   bench_card_window [guests=100000] [card rounds=100] [tree rounds=7]

#include "bench_util.h"
#include "guest_generator.h"

#include "app/f_main.h"
#include "card/dlg_name.h"
#include "card/f_karteikarte.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "platform/messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString schema = QStringLiteral("gwbench_cardwin");
const int places = 1500;

// Everything the card reads when it opens, through db_pipe, nothing else.
int readsAlone(db_pipe &pipe, int key)
{
    int n = 0;
    for (const QStringList &l : {pipe.get_stimme_id(), pipe.get_ort(), pipe.get_plz(), pipe.get_ort_id(),
                                 pipe.get_nummer_id(), pipe.get_anrede(), pipe.get_anrede_id()})
        n += int(l.size());
    int ort_fk = 0, jahr = 0, anrede_fk = 0;
    QString plz;
    QString name, vorname, strasse, ortname, haus_nr, geworben, zusatz, anrede_name;
    QDate geburt;
    bool eingeladen = false, geschenk = false, danke = false, antwort = false;
    pipe.get_person(key, ort_fk, name, vorname, strasse, plz, ortname, geburt, jahr, eingeladen, haus_nr, anrede_fk,
                    geworben, zusatz, anrede_name, geschenk, danke, antwort);
    QStringList a, b, c, d;
    n += pipe.get_geschenk(key, a, b, c, d);
    QStringList e, f, g;
    n += pipe.get_telefon(key, e, f, g);
    n += int(pipe.get_nummer().size());
    QStringList events;
    n += pipe.get_person_kat(key, events);
    n += int(pipe.get_bemerkung(key).size());
    return n;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Until what was shown has been painted: the update request that showing
// posted is delivered, which paints the window's dirty part and flushes it.
void painted()
{
    QCoreApplication::sendPostedEvents();
}

// Until nothing is left to do. QMdiArea paints a newly shown child window
// a second time right after the first (a bare QMdiSubWindow with a QLabel
// does the same); this waits for that too.
void settled()
{
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
}

int treeNodes(const QTreeWidget *tree)
{
    int n = tree->topLevelItemCount();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        n += tree->topLevelItem(i)->childCount();
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The card remembers its size in the user's settings: keep them out of it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int guests = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int cardRounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    const int treeRounds = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 7;
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT") || guests < 1 || cardRounds < 1 || treeRounds < 1) {
        std::fprintf(stderr, "usage: bench_card_window [guests] [card rounds] [tree rounds]; needs MYSQL_UNIX_PORT\n");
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
        // The guest of the card: 3 numbers, 2 events, 3 gifts.
        const int key = guests / 2;
        bench::exec(db, QStringLiteral("DELETE FROM telefon WHERE person_fk = %1").arg(key));
        bench::exec(db, QStringLiteral("DELETE FROM ordnung WHERE PERSON_FK = %1").arg(key));
        bench::exec(db, QStringLiteral("DELETE FROM geschenk WHERE person_fk = %1").arg(key));
        bench::exec(db, QStringLiteral("INSERT INTO telefon (person_fk, nummer_fk, nummer) VALUES (%1, 1, '031 555 66 77'), "
                                "(%1, 2, '079 111 22 33'), (%1, 3, 'hans@example.ch')")
                     .arg(key));
        bench::exec(db, QStringLiteral("INSERT INTO ordnung (PERSON_FK, STIMME_FK) VALUES (%1, 1), (%1, 2)").arg(key));
        bench::exec(db, QStringLiteral("INSERT INTO geschenk (person_fk, was, wan, danke) VALUES (%1, 'Vase', '2016-12-24', "
                                "1), (%1, 'Buch', '2015-03-01', 0), (%1, 'Wein', '2017-07-09', 1)")
                     .arg(key));
        bench::exec(db, QStringLiteral("ANALYZE TABLE person, telefon, ordnung, geschenk"));
        std::printf("Generated %d guests in %.1f s\n", guests, t.elapsed() / 1000.0);

        TMain_Form form;
        form.db_rolle = QStringLiteral("ERWEITERT");
        form.resize(1000, 700);
        form.show();
        settled();

        // 1. The card against its reads, interleaved round by round.
        std::vector<double> cardMs, settledMs, readMs;
        for (int round = 0; round < cardRounds + 3; ++round) {
            QElapsedTimer r;
            r.start();
            readsAlone(pipe, key);
            const double reads = r.nsecsElapsed() / 1e6;

            QElapsedTimer c;
            c.start();
            Tf_child_form *card = form.open_karte(key, QStringLiteral("Muster Hans"));
            PaintCounter counter;
            card->installEventFilter(&counter);
            painted();
            const double shown = c.nsecsElapsed() / 1e6;
            const int paintsWhenShown = counter.paints;
            settled();
            const double quiet = c.nsecsElapsed() / 1e6;
            card->removeEventFilter(&counter);
            if (paintsWhenShown == 0) {
                std::fprintf(stderr, "the card was not painted\n");
                ok = false;
            }
            if (round == 0 && (card->nummer_anzahl() != 3 || card->sgr_geschenk->rowCount() != 3)) {
                std::fprintf(stderr, "the card does not show the guest as expected\n");
                ok = false;
            }
            card->subWindow()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (round >= 3) { // the first rounds warm the caches up
                readMs.push_back(reads);
                cardMs.push_back(shown);
                settledMs.push_back(quiet);
            }
        }
        const double card = bench::median(cardMs), reads = bench::median(readMs);
        std::printf("\nRecord card of a guest with 3 numbers, 2 events, 3 gifts among %d guests, %d rounds:\n", guests,
                    cardRounds);
        std::printf("  open_karte until painted: median %.2f ms\n", card);
        std::printf("  the same reads alone:     median %.2f ms\n", reads);
        std::printf("  ratio: %.2f (goal <= 2.5): %s\n", card / reads, card / reads <= 2.5 ? "met" : "NOT met");
        std::printf("  until QMdiArea's second painting is done too: median %.2f ms, ratio %.2f\n", bench::median(settledMs),
                    bench::median(settledMs) / reads);

        // 2. The name tree: every guest in exactly one of 5 events.
        bench::exec(db, QStringLiteral("DELETE FROM ordnung"));
        bench::exec(db, QStringLiteral("DELETE FROM kategorie"));
        bench::exec(db, QStringLiteral("DELETE FROM stimme WHERE stimme_pk > 5"));
        bench::exec(db, QStringLiteral("INSERT INTO ordnung (PERSON_FK, STIMME_FK) SELECT person_pk, person_pk % 5 + 1 "
                                "FROM person"));
        bench::exec(db, QStringLiteral("ANALYZE TABLE ordnung"));
        std::vector<double> treeMs, listMs;
        int nodes = 0;
        for (int round = 0; round < treeRounds + 1; ++round) {
            QElapsedTimer r;
            r.start();
            int entries = 0;
            for (const QString &fest : pipe.get_stimme())
                entries += 1 + int(pipe.get_stimmenname(fest).size());
            const double lists = r.nsecsElapsed() / 1e6;

            QElapsedTimer d;
            d.start();
            {
                Tdlg_name dialog(&form);
                PaintCounter counter;
                dialog.trev_name->viewport()->installEventFilter(&counter);
                dialog.show();
                settled();
                const double shown = d.nsecsElapsed() / 1e6;
                dialog.trev_name->viewport()->removeEventFilter(&counter);
                if (counter.paints == 0) {
                    std::fprintf(stderr, "the tree was not painted\n");
                    ok = false;
                }
                nodes = treeNodes(dialog.trev_name);
                if (nodes != entries) {
                    std::fprintf(stderr, "the tree holds %d nodes, the lists %d entries\n", nodes, entries);
                    ok = false;
                }
                if (round >= 1) {
                    listMs.push_back(lists);
                    treeMs.push_back(shown);
                }
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const double tree = bench::median(treeMs), lists = bench::median(listMs);
        std::printf("\nName tree of %d guests in 5 events (%d nodes), %d rounds:\n", guests, nodes, treeRounds);
        std::printf("  Tdlg_name until painted: median %.1f ms\n", tree);
        std::printf("  the same lists alone:    median %.1f ms\n", lists);
        std::printf("  ratio: %.2f (goal <= 3): %s\n", tree / lists, tree / lists <= 3 ? "met" : "NOT met");

        bench::exec(db, QStringLiteral("DROP DATABASE ") + Tdm_main::quoteIdentifier(schema));
    } catch (const AppError &e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.message()));
        QSqlQuery(dm.db_connection())
            .exec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(schema));
        return 1;
    }
    return ok && messages.boxes == 0 ? 0 : 1;
}
