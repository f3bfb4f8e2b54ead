// Pictures of the seating program (scripts/screenshots): the plan of a demo
// wedding of 60 guests at 8 tables after the automatic plan, the wishes
// dialog, a guest's dialog and the five PDFs of that plan.
//
//   gastwerk-shots-sitzplan OUTDIR PDFDIR

#include "app/gastwerk_app.h"
#include "card/card_dialogs.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "person/dlg_tisch_gast.h"
#include "person/dlg_wuensche.h"
#include "person/person_fenster.h"
#include "shot_util.h"
#include "sitzplan/berichte.h"
#include "sitzplan/kueche.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QListWidget>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

#include <random>

using namespace sitzplan;

// Fills a test database with a demo party, opens the plan window on it and drives that window step
// by step, saving pictures on the way and PDFs at the end. The straight part stores guests, tables
// and wishes, then lets the window seat them and waits for the bound. The rest runs in nested
// single-shot timers, each starting the next as its last act, so the steps keep their order. Later
// changes go through the database and reach the window by neuLaden(). The result is 2 for missing
// arguments, 1 when the database or the guest list is not ready, otherwise that of the event loop.
int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    if (argc < 3)
        return 2;
    // File names are appended to these two with a leading slash. Neither directory is created
    // here, so both must exist beforehand.
    const QString out = QString::fromLocal8Bit(argv[1]), pdfs = QString::fromLocal8Bit(argv[2]);
    // Must outlive the timer callbacks, which read the collected texts by position.
    FakeMessages messages;
    TestDatabase db;
    if (!db.ok())
        return 1;
    QSqlQuery q(db.dm().db_connection());
    // Key 9 ties everything together: the ordnung rows, the in_gastlist calls, the loaded plan,
    // the window, the menus and the replies all use it.
    q.exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (9, 'Lea & Jonas')"));
    const QStringList nach{"Ammann", "Baumann", "Brunner", "Bühler", "Frei", "Gerber", "Graf", "Huber", "Kaufmann",
                           "Keller", "Lehmann", "Meier", "Moser", "Müller", "Schmid", "Steiner", "Weber", "Wyss",
                           "Zimmermann", "Fischer"};
    const QStringList herr{"Jonas", "Luca", "Noah", "Leon", "Elias", "David", "Simon", "Marco", "Peter", "Urs"};
    const QStringList frau{"Lea", "Mia", "Laura", "Anna", "Sara", "Julia", "Nina", "Eva", "Ruth", "Vreni"};
    // A fixed seed, with the raw generator output reduced by modulo instead of a library
    // distribution, gives the same wishes in each run.
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        const bool mann = i % 2 == 0;
        q.prepare(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname, eingeladen) values (1, ?, ?, ?, 1)"));
        q.addBindValue(mann ? 1 : 2);
        // Couples share a family name; no two guests share both names.
        const int k = i / 2;
        // Twenty surnames serve thirty couples, so the first names shift by 3 from couple 20 on.
        // Couple 0 is Jonas and Lea Ammann; couple 20 is Ammann again, but (20 + 3) % 10 = 3 makes
        // them Leon and Anna. Without the shift they would be Jonas and Lea once more.
        q.addBindValue(nach.at(k % nach.size()));
        q.addBindValue((mann ? herr : frau).at((k + 3 * (k / 20)) % 10));
        q.exec();
        // Read the new key before q runs its next statement, which replaces the result it belongs
        // to.
        const int p = q.lastInsertId().toInt();
        q.exec(QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (%1, 9)").arg(p));
        q.exec(QStringLiteral("call in_gastlist(%1, 'x', 'x', 9)").arg(p));
    }
    Speicher s(db.dm().db_connection());
    QString fehler;
    s.tabellenAnlegen(&fehler);
    PlanDaten d;
    // The code below indexes d.gaeste up to 59, so a shorter list has to stop here.
    if (!s.laden(9, d, &fehler) || d.gaeste.size() < 60) {
        qWarning("%s %d", qPrintable(fehler), int(d.gaeste.size()));
        return 1;
    }
    // The names stand outside the tables: the tables keep room between them.
    d.tische.push_back({{QStringLiteral("Brauttisch"), Form::Ehrentafel, 6, true}, 600, -40, 0, 1});
    const QStringList tischNamen{"Rosen", "Lilien", "Tulpen", "Nelken", "Dahlien", "Astern", "Veilchen"};
    // Four tables to a row, 420 apart both ways. Table 5 lands at x = 120 + 420 * 1 = 540 and y =
    // 330 + 420 * 1 = 750. Only table 3 is rectangular.
    for (int t = 0; t < 7; ++t)
        d.tische.push_back({{tischNamen.at(t), t == 3 ? Form::Eckig : Form::Rund, 8, false},
                            double(120 + 420 * (t % 4)), double(330 + 420 * (t / 4)), 0, 1});
    // The bridal pair side by side, with their two witnesses at the head table.
    for (int i = 0; i < 4; ++i)
        d.gaeste[i].ehrengast = true;
    // Wishes name guests by gastPk; this turns a position in d.gaeste into that key.
    auto pk = [&](int i) { return d.gaeste[i].gastPk; };
    // Steps of 4 take every second pair: (2, 3), (6, 7) up to (58, 59), fifteen in all. The pair
    // (0, 1) gets its own, stronger entry further down.
    for (int i = 2; i + 1 < 60; i += 4)
        d.wuensche.push_back({pk(i), pk(i + 1), Art::GleicherTisch, 1}); // couples
    for (int k = 0; k < 40; ++k) {
        // b is drawn from the same block of eight as a, which keeps the wishes within small
        // groups: a = 13 gives b from 8 to 15. The last block would run from 56 to 63, hence the
        // check against 60. Draws that fail it or hit a itself are dropped, so fewer than 40
        // wishes may result. The last field is drawn only for accepted pairs, so changing the
        // check also changes all later draws.
        const int a = int(rng() % 60), b = (a / 8) * 8 + int(rng() % 8);
        if (b < 60 && a != b)
            d.wuensche.push_back({pk(a), pk(b), k % 3 ? Art::InDerNaehe : Art::Nebeneinander, 1 + int(rng() % 9)});
    }
    d.wuensche.push_back({pk(10), pk(30), Art::NichtGleicherTisch, 1});
    d.wuensche.push_back({pk(0), pk(4), Art::Nebeneinander, 10});
    d.wuensche.push_back({pk(0), pk(1), Art::Nebeneinander, 30});
    d.einstellungen.wechselGewicht = 2;
    d.einstellungen.alleinGewicht = 5;
    d.wertNamen[0] = QStringLiteral("Altersgruppe");
    d.wertNamen[1] = QStringLiteral("Seite (Braut/Bräutigam)");
    d.wertNamen[2] = QStringLiteral("Sprache");
    // Has to come before the window is built: the window receives the connection and the key, not
    // d.
    s.speichern(d, &fehler);

    // The bound in its own process, as the installed program computes it.
    SchrankeRechner::setProgramm(QStringLiteral(GASTWERK_CLI));
    person::PersonFenster f(db.dm().db_connection(), 9, true);
    f.resize(1280, 800);
    f.show();
    // The whole plan in view while the search runs, as a user would look at it.
    QTest::qWaitForWindowExposed(&f);
    // Found by object name, and the result is used unchecked, so renaming the action in the window
    // means changing it here too. The same goes for view_plan below.
    f.findChild<QAction *>(QStringLiteral("act_einpassen"))->trigger();
    // Halfway through the search: its progress over the window.
    QTimer::singleShot(900, [&] {
        QTextStream err(stderr);
        grabScreen(&f, out + QStringLiteral("/sitzplan_rechnet.png"), err);
    });
    // The wait that follows lasts at most 60 seconds and its result is not used, so after a
    // timeout the pictures are taken all the same.
    f.automatisch(false);
    // The bound beside the window: its figure in the status bar once done.
    QTest::qWaitFor([&] { return !f.gueteLaeuft(); }, 60000);
    // Kept in main because dlg and gast are created in one callback and grabbed in a later one.
    // Being declared after f, all three are destroyed before it, so each leaves its Qt parent
    // first and is not deleted twice.
    std::unique_ptr<QMessageBox> guete;
    std::unique_ptr<person::Tdlg_wuensche> dlg;
    std::unique_ptr<person::Tdlg_gast> gast;
    // Fires once app.exec() runs below. Callbacks capture by reference, so whatever a later timer
    // needs must be a local of main, not of the callback that starts it.
    QTimer::singleShot(300, [&] {
        // Fits the view to the items as they now stand, with a margin of 20 on each side. Keeping
        // the aspect ratio leaves round tables round, and the next timer gives the view time to
        // repaint.
        f.findChild<QGraphicsView *>(QStringLiteral("view_plan"))
            ->fitInView(f.szene()->itemsBoundingRect().adjusted(-20, -20, 20, 20), Qt::KeepAspectRatio);
        QTimer::singleShot(300, [&] {
            f.grab().save(out + QStringLiteral("/sitzplan.png"));
            // The automatic plan's message as the couple sees it, and under
            // it the figure the solver proved, as the status bar then shows
            // it (its tooltip says what the bound counts).
            guete = std::make_unique<QMessageBox>(QMessageBox::Information, person::PersonFenster::titel,
                                                  messages.texts().value(0) +
                                                      QStringLiteral("\n\nUnten rechts, sobald berechnet: ") +
                                                      f.gueteKurz(),
                                                  QMessageBox::Ok, &f);
            // show() instead of exec(), which would wait for a click that never comes. The box
            // must be exposed before it is grabbed.
            guete->show();
            QTest::qWaitForWindowExposed(guete.get());
            guete->grab().save(out + QStringLiteral("/sitzplan_guete.png"));
            guete->hide();
            // A week before: two guests decline, a couple more comes. Re-seated
            // with few changes, the message lists what to print again.
            QSqlQuery w(db.dm().db_connection());
            // Matches one person from each of two couples: Noah is in couple 2, Julia in couple
            // 22, where (22 + 3) % 10 = 5 picks her name. Changing the name lists or the shift
            // above could leave this update without a match.
            w.exec(QStringLiteral("update person set eingeladen = 0 where vorname in ('Noah', 'Julia') and name = 'Brunner'"));
            for (const auto &[vor, nach] : {std::pair{"Carla", "Rossi"}, std::pair{"Paolo", "Rossi"}}) {
                w.prepare(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname, eingeladen) values (1, ?, ?, ?, 1)"));
                // Same coding as for the first sixty guests: 2 for the woman, 1 for the man.
                w.addBindValue(QString::fromLatin1(vor) == QLatin1String("Carla") ? 2 : 1);
                w.addBindValue(QString::fromLatin1(nach));
                w.addBindValue(QString::fromLatin1(vor));
                w.exec();
                const int p = w.lastInsertId().toInt();
                w.exec(QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (%1, 9)").arg(p));
                w.exec(QStringLiteral("call in_gastlist(%1, 'x', 'x', 9)").arg(p));
            }
            // The rows were changed behind the window's back, so it must reload before it seats
            // anew.
            f.neuLaden();
            f.neuSetzen();
            QTest::qWaitFor([&] { return !f.gueteLaeuft(); }, 60000);
            // Index 1 relies on exactly one message having been collected before the one from
            // neuSetzen(). A further message in between would put the wrong text in the picture.
            QMessageBox neu(QMessageBox::Information, person::PersonFenster::titel, messages.texts().value(1),
                            QMessageBox::Ok, &f);
            neu.show();
            QTest::qWaitForWindowExposed(&neu);
            neu.grab().save(out + QStringLiteral("/sitzplan_neu_setzen.png"));
            neu.hide();
            dlg = std::make_unique<person::Tdlg_wuensche>(f.daten(), &f);
            dlg->show();
            QTimer::singleShot(300, [&] {
                dlg->grab().save(out + QStringLiteral("/sitzplan_wuensche.png"));
                dlg->hide();
                // A copy, so the values set for the picture do not enter the window's plan.
                GastZeile g = f.daten().gaeste[4];
                g.wert[0] = 2;
                g.wert[1] = 1;
                g.wert[2] = 1;
                gast = std::make_unique<person::Tdlg_gast>(f.daten(), g, &f);
                gast->show();
                QTimer::singleShot(300, [&] {
                    gast->grab().save(out + QStringLiteral("/sitzplan_gast.png"));
                    gast->hide();
                    // The couple's table, as offered when nobody is of honour yet.
                    person::Tdlg_brauttisch brauttisch(f.daten(), &f);
                    // Needs at least three entries in the list, since item() returns null beyond
                    // its end.
                    for (int k = 0; k < 3; ++k)
                        brauttisch.lstGaeste->item(k)->setCheckState(Qt::Checked);
                    brauttisch.show();
                    QTest::qWaitForWindowExposed(&brauttisch);
                    brauttisch.grab().save(out + QStringLiteral("/sitzplan_brauttisch.png"));
                    brauttisch.hide();
                    // These reports show the plan after the re-seating, with the Rossi couple, not
                    // the one in sitzplan.png.
                    schreibePdf(f.daten(), Bericht::Tische, pdfs + QStringLiteral("/sitzplan_tische.pdf"), &fehler);
                    schreibePdf(f.daten(), Bericht::WerSitztWo, pdfs + QStringLiteral("/sitzplan_wer_sitzt_wo.pdf"),
                                &fehler);
                    schreibePdf(f.daten(), Bericht::Plan, pdfs + QStringLiteral("/sitzplan_plan.pdf"), &fehler);
                    // The kitchen's sheet from replies with meals, allergens and
                    // dietary needs (the tables of the newer layout, made here).
                    QSqlQuery k(db.dm().db_connection());
                    // The order matters: tables and column first, then the menus, then the replies
                    // that look them up. A reply takes the lowest menu key plus person_fk % 3,
                    // which relies on three consecutive keys: with 1 as the lowest, person 10 gets
                    // 2. Persons divisible by 7 get no reply. Every fifth person gets an allergen
                    // from 1 to 14, so person 25 gets 1 + 25 % 14 = 12. A key divisible by both 11
                    // and 13 ends as 'kein Alkohol', because that update runs last.
                    for (const char *sql : {
                             "CREATE TABLE IF NOT EXISTS `menue` (`menue_pk` mediumint(9) NOT NULL AUTO_INCREMENT "
                             "PRIMARY KEY, `fest_fk` mediumint(9) NOT NULL, `name` varchar(30) NOT NULL, "
                             "UNIQUE KEY (`fest_fk`,`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                             "CREATE TABLE IF NOT EXISTS `antwort` (`person_fk` mediumint(9) NOT NULL, `fest_fk` "
                             "mediumint(9) NOT NULL, `eingeladen` tinyint(1) NOT NULL DEFAULT 1, `gesendet` date NULL, "
                             "`antwort` char(1) NOT NULL DEFAULT 'O', `antwort_am` date NULL, `antwort_wie` varchar(10) "
                             "NULL, `menue_fk` mediumint(9) NULL, PRIMARY KEY (`person_fk`,`fest_fk`)) ENGINE=InnoDB "
                             "DEFAULT CHARSET=utf8mb4",
                             "CREATE TABLE IF NOT EXISTS `person_allergen` (`person_fk` mediumint(9) NOT NULL, "
                             "`allergen` tinyint NOT NULL, PRIMARY KEY (`person_fk`,`allergen`)) ENGINE=InnoDB",
                             "ALTER TABLE person ADD COLUMN IF NOT EXISTS `ernaehrung` varchar(200) NULL",
                             "INSERT IGNORE INTO menue (fest_fk, name) VALUES (9, 'Fisch'), (9, 'Fleisch'), (9, 'Vegetarisch')",
                             "INSERT IGNORE INTO antwort (person_fk, fest_fk, antwort, menue_fk) SELECT o.person_fk, 9, 'Z', "
                             "(SELECT menue_pk FROM menue WHERE fest_fk = 9 ORDER BY menue_pk LIMIT 1 OFFSET 0) + "
                             "o.person_fk % 3 FROM ordnung o WHERE o.stimme_fk = 9 AND o.person_fk % 7 <> 0",
                             "INSERT IGNORE INTO person_allergen SELECT person_fk, 1 + person_fk % 14 FROM ordnung "
                             "WHERE stimme_fk = 9 AND person_fk % 5 = 0",
                             "UPDATE person SET ernaehrung = 'vegan' WHERE person_pk % 11 = 0",
                             "UPDATE person SET ernaehrung = 'kein Alkohol' WHERE person_pk % 13 = 0"})
                        k.exec(QString::fromUtf8(sql));
                    // The place cards with each guest's meal from the replies.
                    f.neuLaden();
                    schreibePdf(f.daten(), Bericht::Tischkarten, pdfs + QStringLiteral("/sitzplan_tischkarten.pdf"),
                                &fehler);
                    schreibePdf(f.daten(), Bericht::TischkartenA6,
                                pdfs + QStringLiteral("/sitzplan_tischkarten_a6.pdf"), &fehler);
                    Kueche kueche;
                    // Reads the replies created above, so it cannot move ahead of the statements
                    // in that loop.
                    kuecheLaden(db.dm().db_connection(), 9, kueche, &fehler);
                    schreibeKuechenblatt(f.daten(), kueche, pdfs + QStringLiteral("/sitzplan_kueche.pdf"), &fehler);
                    // Ends app.exec() from the innermost callback, after the last PDF; a new step
                    // has to go before it.
                    app.quit();
                });
            });
        });
    });
    return app.exec();
}
