/*
 * Drives the seating plan window against a real test database and compares what the window shows
 * with what the tables hold. init() creates the database with three guests and opens the window on
 * event 4; the tests then call the window's methods or trigger its actions, while fake dialogs and
 * messages answer for the user. Changes travel through the window into the database, where sitze()
 * and short queries read them back. Several tests let a second planner save, kill a connection or
 * end a process at a chosen moment. The window works on the test database's connection, so
 * cleanup() destroys it before the database.
 */
#include "../data/guest_fixture.h"
#include "app/app_help.h"
#include "db/db_ini.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "output/report_commands.h"
#include "person/dlg_tisch_gast.h"
#include "person/dlg_wuensche.h"
#include "person/person_fenster.h"
#include "person/start.h"
#include "sitzplan/berichte.h"
#include "platform/registry.h"
#include "sitzplan/grundriss.h"
#include "test_env.h"

#include <QAction>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <cmath>
#include <QComboBox>
#include <QCompleter>
#include <QPushButton>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QProgressBar>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include <random>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace sitzplan;

// The seating program's window on a real database: guests shown, seats
// set and undone, the wishes dialog, the automatic plan, a second planner.
class TestPersonFenster : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each row
    // of a _data() function. No row therefore sees the plan, the messages or the window of the row
    // before.
    void init();
    void cleanup();

    void guestsAreListedUnseatedFirst();
    void listAndWhoSitsWhereSortAsGermanReadersDo();
    void seatingUndoAndRedoReachTheDatabase();
    void changeOnAPlanChangedMeanwhileIsRefusedAndReloaded();
    void wishesDialogStoresWishesAndAutomaticPlanHoldsThem();
    void stoppedAutomaticPlanChangesNothing();
    void automaticPlanInterrupted_data();
    void automaticPlanInterrupted();
    void readOnlyLevelChangesNothing();
    void shrinkingOrRemovingATableSendsItsGuestsBack();
    void placeCardsPdfHasOneCardPerSeatedGuest();
    void everyOutputPrintsThroughThePrintDialog_data();
    void everyOutputPrintsThroughThePrintDialog();
    void pdfAsksBeforeReplacingAFile();
    void programOpensTheEventNamedInItsArgument();
    void tableAndGuestAreEditedUndoneAndRedone();
    void editOnAPlanChangedMeanwhileIsRefused();
    void guestEditOnAKilledConnectionChangesNothing();
    void guestEditOfTwoPlanners_data();
    void guestEditOfTwoPlanners();
    void initialsShownAsStoredAreNoEdit();
    void eventPickerWithoutArgumentAsksTheUser();
    void seatNamesNeverCoverEachOther_data();
    void seatNamesNeverCoverEachOther();
    void newTablesGoToAFreeSpot_data();
    void newTablesGoToAFreeSpot();
    void toolbarButtonsStayInPlace();
    void wishPickerIsSortedByNameAndSearched();
    void windowKeepsItsSizeAndPlace();
    void qualityFigureFollowsTheAutomaticPlan();
    void qualityOfAPlanChangedMeanwhileIsNotShown();
    void qualityComputationIsStopped();
    void stoppingTheBoundEndsItsProcess_data();
    void stoppingTheBoundEndsItsProcess();
    void reseatingAfterADeclineAndAnAdditionKeepsTheOthers();
    void coupleTableIsOfferedWhenNobodyIsOfHonour_data();
    void coupleTableIsOfferedWhenNobodyIsOfHonour();

private:
    // The seating as the database holds it: person@table/seat for each seated guest, joined by
    // commas. Guests without a table drop out through the inner join on sp_tisch, and with nobody
    // seated group_concat yields NULL, which the tests compare as an empty string. The order is by
    // person key, so expected texts name Hans before Anna. Seats count from 0 here, while the
    // window's list counts from 1.
    QString sitze()
    {
        return m_db->value(QStringLiteral("select group_concat(concat(g.person_fk, '@', t.name, '/', s.platz) "
                                          "order by g.person_fk) from sp_gast s join gast g on g.gast_pk = s.gast_fk "
                                          "join sp_tisch t on t.tisch_pk = s.tisch_fk"));
    }
    // Another planner adds a table of their own to the plan meanwhile.
    void tischVonAnderem()
    {
        // A Speicher of its own loads and saves the plan, so the window's copy in memory is out of
        // date afterwards and its next save meets the conflict. A failing QVERIFY or QCOMPARE
        // returns from this helper alone; a caller that must not go on has to ask
        // QTest::currentTestFailed().
        Speicher anderer(m_db->dm().db_connection());
        PlanDaten d;
        QString fehler;
        QVERIFY(anderer.laden(4, d, &fehler));
        d.tische.push_back({{QStringLiteral("Fremder Tisch"), Form::Eckig, 6, false}, 0, 0, 0, 1});
        QCOMPARE(anderer.speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    }
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<person::PersonFenster> m_f;
    // Keys of the persons, in the order seatingGuests() returns them. The expected texts for
    // sitze() are built from these, as that query prints person_fk.
    int m_hans = 0, m_anna = 0, m_zoe = 0;
};

void TestPersonFenster::init()
{
    // Home directory and fakes come before the window, so that anything the window asks or reports
    // from its construction on already reaches the fakes.
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_dialogs = std::make_unique<FakeDialogs>();
    // The bound in its own process, from the command line program built
    // with the tests.
    SchrankeRechner::setProgramm(QStringLiteral(GASTWERK_CLI));
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // Event 4 is the one the tests plan for: the window is opened with this key, and the proposed
    // PDF names end in its name, Hochzeit.
    QVERIFY(m_db->exec(QStringLiteral("update stimme set art_stimme = 'Verlobung' where stimme_pk = 1")));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit')")));
    const QList<int> gaeste = seatingGuests(*m_db);
    QVERIFY(!gaeste.isEmpty());
    m_hans = gaeste[0];
    m_anna = gaeste[1];
    m_zoe = gaeste[2];
    Speicher s(m_db->dm().db_connection());
    QString fehler;
    // The sp_ tables have to exist before the window is built, because it reads the plan of event
    // 4 when it opens.
    QVERIFY2(s.tabellenAnlegen(&fehler), qPrintable(fehler));
    m_f = std::make_unique<person::PersonFenster>(m_db->dm().db_connection(), 4, true);
    m_f->show();
    // Waits until the window is really on screen; tests that look at visible buttons, their
    // geometry or the active window depend on it.
    QVERIFY(QTest::qWaitForWindowExposed(m_f.get()));
}

void TestPersonFenster::cleanup()
{
    // The order matters. The dialog fake goes first, since its callbacks may refer to locals of a
    // test that has ended. The window works on the connection that m_db owns, so it goes before
    // the database. Where a test has already reset m_f, the second reset does nothing.
    m_dialogs.reset();
    m_f.reset();
    m_db.reset();
    m_messages.reset();
    m_home.reset();
}

void TestPersonFenster::guestsAreListedUnseatedFirst()
{
    QCOMPARE(m_f->windowTitle(), QStringLiteral("Sitzreigen Personenverwaltung"));
    // The viewer is reached through helpViewer() and is a window of its own, so it is closed again
    // before the seating steps begin.
    m_f->findChild<QAction *>(QStringLiteral("act_hilfe"))->trigger();
    QVERIFY(helpViewer());
    QCOMPARE(helpViewer()->currentPage(), QStringLiteral("sitzplan.html"));
    helpViewer()->close();
    m_f->tischHinzufuegen(Form::Rund, 6);
    // setzeGast() takes the guest's key, the table's index in daten().tische and a seat counted
    // from 0. Seat -1 means the next free seat, table -1 the list of guests without a place. At an
    // empty table the free seat is 0, which the list shows as "Platz 1".
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, -1); // Hans, next free seat
    QTreeWidget *liste = m_f->gaesteListe();
    QCOMPARE(liste->topLevelItemCount(), 3);
    QCOMPARE(liste->topLevelItem(0)->text(0), QStringLiteral("Bärtschi, Anna"));
    QCOMPARE(liste->topLevelItem(1)->text(0), QStringLiteral("Meier, Zoë"));
    QCOMPARE(liste->topLevelItem(2)->text(0), QStringLiteral("Müller, Hans"));
    QCOMPARE(liste->topLevelItem(2)->text(1), QStringLiteral("HM"));
    QCOMPARE(liste->topLevelItem(2)->text(4), QStringLiteral("Tisch 1, Platz 1"));
    // Filter by table.
    auto *filter = m_f->findChild<QComboBox *>(QStringLiteral("cmb_tisch"));
    // The entries of the box carry the table's index as item data. Looking up 0 finds the first
    // table wherever its entry stands, and Hans is the one guest sitting there.
    filter->setCurrentIndex(filter->findData(0));
    QCOMPARE(liste->topLevelItemCount(), 1);
    QCOMPARE(m_messages->texts(), QStringList());
}

// Schäfer before Schwarz, Öztürk between Meier and Zimmermann: in the list
// and on the "Wer sitzt wo?" sheet, whatever the locale the program runs in.
void TestPersonFenster::listAndWhoSitsWhereSortAsGermanReadersDo()
{
    // The names are picked so that a plain comparison of character codes gives a wrong order: ä
    // and Ö have higher codes than w and S, which would put them as Schwarz, Schäfer, Öztürk.
    QVERIFY(m_db->exec(QStringLiteral("update person set name = 'Schwarz' where person_pk = %1").arg(m_hans)));
    QVERIFY(m_db->exec(QStringLiteral("update person set name = 'Öztürk' where person_pk = %1").arg(m_anna)));
    QVERIFY(m_db->exec(QStringLiteral("update person set name = 'Schäfer' where person_pk = %1").arg(m_zoe)));
    // The names were changed behind the window's back, so a new window reads them afresh. It is
    // constructed before the assignment destroys the old one, so for a moment both work on the
    // same connection.
    m_f = std::make_unique<person::PersonFenster>(m_db->dm().db_connection(), 4, true);
    QTreeWidget *liste = m_f->gaesteListe();
    QStringList namen;
    for (int i = 0; i < liste->topLevelItemCount(); ++i)
        namen << liste->topLevelItem(i)->text(0).section(QLatin1Char(','), 0, 0);
    QCOMPARE(namen, (QStringList{"Öztürk", "Schäfer", "Schwarz"}));

    m_f->tischHinzufuegen(Form::Rund, 6);
    // The loop runs over a copy of the guests, because each setzeGast() changes the window's plan
    // while the loop is still going.
    for (const GastZeile &g : std::vector<GastZeile>(m_f->daten().gaeste))
        m_f->setzeGast(g.gastPk, 0, -1);
    const SitzplanBericht bericht = erstelleBericht(m_f->daten(), Bericht::WerSitztWo);
    QStringList gedruckt;
    // Column 0 of the report reads "surname, first name". The part before the comma is enough to
    // check the order.
    for (int r = 0; r < bericht.gaeste->rowCount(); ++r)
        gedruckt << bericht.gaeste->valueAt(r, 0).toString().section(QLatin1Char(','), 0, 0);
    QCOMPARE(gedruckt, (QStringList{"Öztürk", "Schäfer", "Schwarz"}));
}

void TestPersonFenster::seatingUndoAndRedoReachTheDatabase()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    const int hans = m_f->daten().gaeste[0].gastPk, anna = m_f->daten().gaeste[1].gastPk;
    m_f->setzeGast(hans, 0, 2);
    m_f->setzeGast(anna, 0, 3);
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/2,%2@Tisch 1/3").arg(m_hans).arg(m_anna));
    m_f->setzeGast(anna, 0, 2); // taken: the two swap
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/3,%2@Tisch 1/2").arg(m_hans).arg(m_anna));
    m_f->setzeGast(hans, -1, -1); // back to the list
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/2").arg(m_anna));

    // Five steps are on the stack by now: table added, Hans seated, Anna seated, the swap, Hans
    // sent back. The first undo brings back the swapped seating; two more take back the swap and
    // Anna's seat, which leaves Hans alone on seat 2.
    QUndoStack *undo = m_f->undoStack();
    undo->undo();
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/3,%2@Tisch 1/2").arg(m_hans).arg(m_anna));
    undo->undo();
    undo->undo();
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/2").arg(m_hans));
    undo->redo();
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/2,%2@Tisch 1/3").arg(m_hans).arg(m_anna));
    // After the redo, Anna's seat, Hans's seat and the table are the three steps left, so three
    // undos empty the plan and sp_tisch with it.
    undo->undo();
    undo->undo();
    undo->undo(); // the table too
    QCOMPARE(m_db->count(QStringLiteral("sp_tisch")), 0);
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPersonFenster::changeOnAPlanChangedMeanwhileIsRefusedAndReloaded()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    tischVonAnderem();
    // The checks inside the helper cannot end this test, so without this test of the result the
    // rest would run on a plan nobody else had changed.
    if (QTest::currentTestFailed())
        return;
    // The window still holds the plan with its one table, so this save is refused. The guest stays
    // unseated and the plan is read again.
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, 0);
    QCOMPARE(m_messages->texts(), QStringList{Speicher::konfliktText()});
    QCOMPARE(sitze(), QString());
    // The window's own table and the other planner's, which shows that the reload took place.
    QCOMPARE(int(m_f->daten().tische.size()), 2);
    // Undo steps describe the plan as it was before the other planner's table came. Applied to the
    // reloaded plan they would not fit it, so the history is empty after the reload.
    QVERIFY(!m_f->undoStack()->canUndo());
    // Now on the current plan, the change goes through.
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 1, 0);
    // Index 1 is the other planner's table, which was appended behind the window's own.
    QCOMPARE(sitze(), QStringLiteral("%1@Fremder Tisch/0").arg(m_hans));
}

void TestPersonFenster::wishesDialogStoresWishesAndAutomaticPlanHoldsThem()
{
    m_f->tischHinzufuegen(Form::Rund, 2);
    m_f->tischHinzufuegen(Form::Rund, 2);
    m_dialogs->answerDialogs([](QDialog &d) {
        // The callback receives whatever dialog the window opens. The cast picks the expected one,
        // and any other is answered with Rejected so that the test is not left waiting in it.
        auto *dlg = qobject_cast<person::Tdlg_wuensche *>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        // The first two arguments are positions in the guest list, 0 for Hans, 1 for Anna and 2
        // for Zoë, followed by the kind of wish and its weight.
        dlg->hinzufuegen(0, 1, Art::NichtGleicherTisch, 1); // Hans and Anna apart
        dlg->hinzufuegen(0, 1, Art::Nebeneinander, 50);     // though they'd like to sit together
        dlg->hinzufuegen(1, 2, Art::Nebeneinander, 3);
        dlg->edtWertName[0]->setText(QStringLiteral("Altersgruppe"));
        return int(QDialog::Accepted);
    });
    m_f->wuenscheBearbeiten();
    // The kind is stored as a number: 4 for NichtGleicherTisch and 1 for Nebeneinander. Ordering
    // by key gives the wishes back in the order they were added.
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(concat(art, ':', gewicht) order by wunsch_pk) from sp_wunsch")),
             QStringLiteral("4:1,1:50,1:3"));
    QCOMPARE(m_db->value(QStringLiteral("select wert1_name from sp_plan")), QStringLiteral("Altersgruppe"));

    m_f->automatisch(false);
    const PlanDaten &d = m_f->daten();
    // Three guests go to two tables of two seats. Hans and Anna must be apart, so Zoë can fulfil
    // her wish with Anna and Hans sits alone. That makes 3 points; the wish of weight 50
    // contradicts the rule and stays unmet instead of overriding it. The message names it among
    // the unmet wishes.
    QVERIFY(d.gaeste[0].tisch >= 0 && d.gaeste[1].tisch >= 0 && d.gaeste[2].tisch >= 0);
    QVERIFY(d.gaeste[0].tisch != d.gaeste[1].tisch);
    QCOMPARE(d.gaeste[1].tisch, d.gaeste[2].tisch);
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->texts().first().startsWith(QStringLiteral("Bewertung des Plans: 3 Punkte (3 aus erfüllten Wünschen).")),
             qPrintable(m_messages->texts().first()));
    QVERIFY(m_messages->texts().first().contains(QStringLiteral("Müller – Anna Bärtschi: nebeneinander")));
}

// The search takes seconds: it runs while the window shows its progress,
// and stopping it leaves the plan, the undo history and the database as
// they were.
void TestPersonFenster::stoppedAutomaticPlanChangesNothing()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    const int schritte = m_f->undoStack()->count();
    bool gezeigt = false;
    // While the search runs (from the window's first step), the user presses
    // Escape in the window once it is the active one.
    m_dialogs->whileProgress([&](dlg::Progress &) {
        // A failing check in this callback returns from the callback alone. gezeigt then stays
        // false, and the test fails on it after the search.
        auto *dlg = m_f->findChild<QProgressDialog *>(QStringLiteral("dlg_automatisch"));
        QVERIFY(dlg);
        // QTRY_VERIFY handles events while it waits, which is what lets the window system activate
        // the progress window. The key is sent after that.
        QTRY_VERIFY(dlg->isActiveWindow());
        gezeigt = dlg->isVisible() && dlg->windowTitle() == QStringLiteral("Automatisch setzen");
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    m_f->automatisch(false);
    QVERIFY(gezeigt);
    // No progress window may be left behind as a child of the main window, or it would still be
    // found here.
    QVERIFY(!m_f->findChild<QProgressDialog *>());
    for (const auto &g : m_f->daten().gaeste)
        QCOMPARE(g.tisch, -1);
    QCOMPARE(sitze(), QString());
    QCOMPARE(m_f->undoStack()->count(), schritte);
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(m_f->findChild<QLabel *>(QStringLiteral("lbl_status"))->text(),
             QStringLiteral("Automatisches Setzen abgebrochen, der Plan ist unverändert"));
}

void TestPersonFenster::automaticPlanInterrupted_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("saved");
    // The second column says whether the automatic plan is expected in the database in the end.
    QTest::newRow("window closed") << "close" << false;
    QTest::newRow("command given again") << "twice" << true;
    QTest::newRow("another planner saves meanwhile") << "conflict" << false;
    // Counts as saved because the save can succeed in spite of the cut connection. The test also
    // accepts that the save is refused, as long as the user is told.
    QTest::newRow("connection killed meanwhile") << "kill" << true;
    QTest::newRow("program quits") << "quit" << false; // last: every later wait would end at once
}

// Something happens while the search runs beside the window: the plan is
// saved once, on the plan it started from, or not at all.
void TestPersonFenster::automaticPlanInterrupted()
{
    QFETCH(QString, how);
    QFETCH(bool, saved);
    m_f->show();
    m_f->tischHinzufuegen(Form::Rund, 4);
    // The table just added is already one step, so the later checks compare with this number
    // instead of 0.
    const int schritte = m_f->undoStack()->count();
    bool gezeigt = false;
    // While the search runs (at the first step of its window, once):
    m_dialogs->whileProgress([&](dlg::Progress &) {
        m_dialogs->whileProgress({});
        gezeigt = m_f->findChild<QProgressDialog *>(QStringLiteral("dlg_automatisch")) != nullptr;
        if (how == "quit") {
            QCoreApplication::exit(0);
        } else if (how == "close") {
            m_f->close();
        } else if (how == "twice") {
            // Gives the command a second time from inside the running search. The checks below
            // expect one new undo step and one message, so a second plan made by this command
            // would show up in either count.
            m_f->findChild<QAction *>(QStringLiteral("act_auto"))->trigger();
        } else if (how == "conflict") {
            tischVonAnderem();
        } else {
            // The connection's id is read on the test database's own connection, and the kill is
            // sent through the server's administrator, since the connection concerned is busy with
            // the test.
            QVERIFY(TestServer::adminExec(QStringLiteral("KILL CONNECTION ") +
                                          m_db->value(QStringLiteral("select connection_id()"))));
        }
    });
    // The callback set above runs inside this call, once the search shows its progress. When the
    // call returns, the interruption has already happened.
    m_f->automatisch(false);
    if (how == "quit") {
        // The quit is over: later waits in this program wait again.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        // exec() clears the quit flag that exit() left behind in the callback, and the timer ends
        // this loop as soon as it has started.
        QCoreApplication::exec();
    }
    QVERIFY(gezeigt);
    // Waits with event handling, so that a progress window whose deletion is still queued has gone
    // before the result is read.
    QTRY_VERIFY(!m_f->findChild<QProgressDialog *>());
    const QString inDb = sitze();
    if (saved) {
        // A killed connection may refuse the one save: then it says so and
        // nothing is written.
        if (how == "kill" && inDb.isEmpty()) {
            // The refused save must have left a message, and the number of undo steps must be what
            // it was before the search.
            QVERIFY(!m_messages->texts().isEmpty());
            QCOMPARE(m_f->undoStack()->count(), schritte);
            return;
        }
        // sitze() writes one @ per seated guest, so 3 means that nobody was left out. The single
        // new undo step covers the whole plan and not each guest separately.
        QCOMPARE(inDb.count('@'), 3);
        QCOMPARE(m_f->undoStack()->count(), schritte + 1);
        QCOMPARE(m_messages->texts().size(), 1);
        QVERIFY2(m_messages->texts().constFirst().startsWith(QStringLiteral("Bewertung des Plans")),
                 qPrintable(m_messages->texts().join('\n')));
    } else {
        // With nothing saved no guest has a seat in the database, whether the window was closed,
        // the program ended or the save was refused.
        QCOMPARE(inDb, QString());
        // The refused save reloads the plan, which clears the history.
        QCOMPARE(m_f->undoStack()->count(), how == "conflict" ? 0 : schritte);
        // After a conflict the plan has the window's table and the other planner's, both in memory
        // and in the database. In the other cases the user ended the search and needs no message.
        if (how == "conflict") {
            QCOMPARE(m_messages->texts(), QStringList{Speicher::konfliktText()});
            QCOMPARE(int(m_f->daten().tische.size()), 2);
            QCOMPARE(m_db->count(QStringLiteral("sp_tisch")), 2);
        } else {
            QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('\n')));
        }
    }
}

void TestPersonFenster::shrinkingOrRemovingATableSendsItsGuestsBack()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->tischHinzufuegen(Form::Eckig, 4);
    // Hans gets the last of the four seats, number 3, so that taking away one seat affects him and
    // not Anna on seat 1.
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, 3);
    m_f->setzeGast(m_f->daten().gaeste[1].gastPk, 0, 1);
    m_f->setzeGast(m_f->daten().gaeste[2].gastPk, 1, 0);
    // Index of the table, number of seats, turn and size. With three seats the valid numbers are 0
    // to 2: seat 3 no longer exists, while Anna on seat 1 is untouched.
    m_f->tischAendern(0, 3, 30, 1.5); // seat 4 goes: Hans back to the list
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/1,%2@Tisch 2/0").arg(m_anna).arg(m_zoe));
    // The three values are read as one text in the order seats, turn, size, so a mix-up between
    // turn and size would show.
    QCOMPARE(m_db->value(QStringLiteral("select concat_ws('|', plaetze, drehung, groesse) from sp_tisch where nr = 0")),
             QStringLiteral("3|30|1.5"));
    m_f->tischEntfernen(0);
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 2/0").arg(m_zoe));
    // A guest refers to the table by its index. With table 0 removed, "Tisch 2" moves from index 1
    // to 0, and Zoë's reference has to move along with it.
    QCOMPARE(m_f->daten().gaeste[2].tisch, 0);
    // Brings back the table with Anna on it. Hans stays in the list, because he lost his seat in
    // the step before, which is not undone here.
    m_f->undoStack()->undo();
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/1,%2@Tisch 2/0").arg(m_anna).arg(m_zoe));
}

void TestPersonFenster::readOnlyLevelChangesNothing()
{
    // The last constructor argument says whether this user may change the plan. With false the
    // automatic plan is disabled, while fitting the view, which changes nothing, stays available.
    person::PersonFenster lesen(m_db->dm().db_connection(), 4, false);
    QVERIFY(!lesen.findChild<QAction *>(QStringLiteral("act_auto"))->isEnabled());
    QVERIFY(lesen.findChild<QAction *>(QStringLiteral("act_einpassen"))->isEnabled());
    // Called directly, past the disabled buttons: the method itself has to refuse the change, so
    // no row may appear in sp_tisch.
    lesen.tischHinzufuegen(Form::Rund, 4);
    QCOMPARE(m_db->count(QStringLiteral("sp_tisch")), 0);
    // Nor does a search start there whose plan could not be kept.
    m_f->tischHinzufuegen(Form::Rund, 4);
    // Opened after the table was stored, so this window has a table and unseated guests. A search
    // would have work to do and is held back by the level alone.
    person::PersonFenster spaeter(m_db->dm().db_connection(), 4, false);
    spaeter.show();
    bool gerechnet = false;
    // Would run if a search began after all. It cancels at once, so that a failure shows in
    // gerechnet without the test waiting for the whole search.
    m_dialogs->whileProgress([&](dlg::Progress &fortschritt) {
        gerechnet = true;
        fortschritt.cancel();
    });
    spaeter.automatisch(false);
    QVERIFY(!gerechnet);
    // Not even a progress window was asked for, so the refusal comes before the search is set up.
    QVERIFY(m_dialogs->asked(dlg::Kind::Progress).isEmpty());
    QCOMPARE(sitze(), QString());
}

void TestPersonFenster::placeCardsPdfHasOneCardPerSeatedGuest()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    // Hans and Zoë are seated and Anna is not, so her name must be missing from the cards.
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, -1);
    m_f->setzeGast(m_f->daten().gaeste[2].gastPk, 0, -1);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("karten.pdf"));
    QString vorschlag;
    // The fake hands over the request of the file dialog. The name it proposes is kept for the
    // check below, and the returned path is where the window writes.
    m_dialogs->answerFiles([&](const dlg::Request &r) {
        vorschlag = r.proposal;
        return datei;
    });
    m_f->findChild<QAction *>(QStringLiteral("act_pdf_karten"))->trigger();
    // The callback refers to locals of this test by reference, so it is taken out again as soon as
    // the command is done.
    m_dialogs->answerFiles({});
    QCOMPARE(vorschlag, QStringLiteral("Tischkarten Hochzeit.pdf"));
    QProcess p;
    // The argument "-" makes pdftotext write to standard output. If the tool cannot be started,
    // waitForFinished() returns false and the test fails here instead of on the empty text.
    p.start(QStringLiteral("pdftotext"), {datei, QStringLiteral("-")});
    QVERIFY(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Counting, not just finding, catches a card printed twice as well as one that is absent.
    QCOMPARE(text.count(QStringLiteral("Hans Müller")), 1);
    QCOMPARE(text.count(QStringLiteral("Zoë Meier")), 1);
    QCOMPARE(text.count(QStringLiteral("Anna")), 0);
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPersonFenster::everyOutputPrintsThroughThePrintDialog_data()
{
    // Each row names the action to trigger and the orientation its sheet must have. The A6 cards
    // lie across, the A4 sheets of cards stand upright.
    QTest::addColumn<QString>("aktion");
    QTest::addColumn<bool>("quer"); // the sheet lies across
    QTest::newRow("Tischplan") << QStringLiteral("act_drucken_plan") << true;
    QTest::newRow("Liste je Tisch") << QStringLiteral("act_drucken_tische") << false;
    QTest::newRow("Wer sitzt wo?") << QStringLiteral("act_drucken_wer") << false;
    QTest::newRow("Tischkarten A4") << QStringLiteral("act_drucken_karten") << false;
    QTest::newRow("Tischkarten A6") << QStringLiteral("act_drucken_karten_a6") << true;
}

// The print dialog of the main program answers; the printer then writes a
// file, which must hold the seated guests.
void TestPersonFenster::everyOutputPrintsThroughThePrintDialog()
{
    QFETCH(QString, aktion);
    QFETCH(bool, quer);
    m_f->tischHinzufuegen(Form::Eckig, 4);
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, -1);
    m_f->setzeGast(m_f->daten().gaeste[2].gastPk, 0, -1);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("gedruckt.pdf"));
    int gefragt = 0;
    QPageLayout::Orientation lage = QPageLayout::Portrait;
    m_dialogs->answerPrints([&](QPrinter &printer, const dlg::Request &) {
        ++gefragt;
        // Read before the printer is redirected into a file, so this is the orientation the window
        // had set when it opened the dialog.
        lage = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(datei);
        return true;
    });
    m_f->findChild<QAction *>(aktion)->trigger();
    m_dialogs->answerPrints({});
    // One question per command: neither printing past the dialog nor asking twice is accepted.
    QCOMPARE(gefragt, 1);
    QCOMPARE(lage, quer ? QPageLayout::Landscape : QPageLayout::Portrait);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {datei, QStringLiteral("-")});
    QVERIFY(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Surnames alone are looked for, because the outputs write names differently: "Hans Müller" on
    // the cards, "Müller, Hans" on the sheet of who sits where.
    for (const QString &name : {QStringLiteral("Müller"), QStringLiteral("Meier")})
        QVERIFY2(text.contains(name), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Bärtschi")), qPrintable(text));
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPersonFenster::pdfAsksBeforeReplacingAFile()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, -1);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("Tischplan Hochzeit.pdf"));
    QFile alt(datei);
    QVERIFY(alt.open(QIODevice::WriteOnly));
    alt.write("die alte Datei");
    alt.close();
    QString vorschlag;
    m_dialogs->answerFiles([&](const dlg::Request &r) {
        vorschlag = r.proposal;
        // The file on disk is called "Tischplan Hochzeit.pdf". The question about replacing it can
        // only come if the window adds the ending before it checks whether the file exists.
        return dir.filePath(QStringLiteral("Tischplan Hochzeit")); // without ending, as typed
    });
    // No: the file stays as it was.
    m_messages->answerNo();
    m_f->findChild<QAction *>(QStringLiteral("act_pdf_plan"))->trigger();
    QCOMPARE(vorschlag, QStringLiteral("Tischplan Hochzeit.pdf"));
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->texts().constFirst().contains(QStringLiteral("gibt es schon")),
             qPrintable(m_messages->texts().constFirst()));
    // Comparing the content shows that the refusal came before the file was opened for writing,
    // since opening it would already have emptied it.
    QVERIFY(alt.open(QIODevice::ReadOnly));
    QCOMPARE(alt.readAll(), QByteArray("die alte Datei"));
    alt.close();
    // Yes: replaced by the floor plan.
    m_messages->answerYes();
    m_f->findChild<QAction *>(QStringLiteral("act_pdf_plan"))->trigger();
    m_dialogs->answerFiles({});
    // The fake collects texts over the whole test, so the counts go up: one question answered with
    // no, a second one answered with yes, then the error message.
    QCOMPARE(m_messages->texts().size(), 2);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {datei, QStringLiteral("-")});
    QVERIFY(p.waitForFinished());
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("Hans Müller")));

    // A folder that is not there: the user is told, no file appears.
    const QString fehlt = dir.filePath(QStringLiteral("fehlt/Tischplan.pdf"));
    // The folder "fehlt" does not exist, so the printer cannot create the file in it. There is no
    // file to replace either, and the one new text is therefore the error.
    m_dialogs->answerFiles([&](const dlg::Request &) { return fehlt; });
    m_f->findChild<QAction *>(QStringLiteral("act_pdf_plan"))->trigger();
    m_dialogs->answerFiles({});
    QCOMPARE(m_messages->texts().size(), 3);
    QVERIFY2(m_messages->texts().last().contains(QStringLiteral("kann nicht geschrieben werden")),
             qPrintable(m_messages->texts().last()));
    QVERIFY(!QFileInfo::exists(fehlt));
}

void TestPersonFenster::programOpensTheEventNamedInItsArgument()
{
    // The real program, as the main window's command starts it: the login
    // from DB.ini, the event from "Name#DB". Reading the plan leaves the
    // event's plan row behind, which shows that the event was found and read.
    TempHome home;
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", m_db->name(), "localhost"});
    // Renaming the event makes the program find it by the name from its argument. With sp_plan
    // emptied, a row for event 4 appearing later must come from the started program.
    QVERIFY(m_db->exec(QStringLiteral("update stimme set art_stimme = 'Gartenfest' where stimme_pk = 4")));
    QVERIFY(m_db->exec(QStringLiteral("delete from sp_plan")));
    QProcess person;
    person.start(QStringLiteral(PERSON_EXE), {QStringLiteral("Gartenfest#DB")});
    QVERIFY(person.waitForStarted());
    // The program needs time to start, connect and read the plan, so the table is asked repeatedly
    // for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_db->value(QStringLiteral("select group_concat(fest_fk) from sp_plan")),
                              QStringLiteral("4"), 20000);
    // Still running means that the program stays open with its window and did not end after
    // reading the plan.
    QCOMPARE(person.state(), QProcess::Running);
    // The program would wait for its user, so it is ended from here. waitForFinished() makes sure
    // it has gone before the test database is taken down.
    person.kill();
    person.waitForFinished();
}

void TestPersonFenster::tableAndGuestAreEditedUndoneAndRedone()
{
    m_f->tischHinzufuegen(Form::Eckig, 4);
    m_f->tischHinzufuegen(Form::Rund, 4);
    // The three guests fill seats 0 to 2 of the first table, which has four. As in the sorting
    // test the loop runs over a copy, since the plan changes meanwhile.
    for (const GastZeile &g : std::vector<GastZeile>(m_f->daten().gaeste))
        m_f->setzeGast(g.gastPk, 0, -1);
    PlanDaten benannt = m_f->daten();
    benannt.wertNamen[0] = QStringLiteral("Altersgruppe");
    // Gives value 1 a name of its own through the general way of changing the plan. The guest
    // dialog must later show this name as the label of the field.
    QVERIFY(m_f->aendern(benannt, QStringLiteral("Namen")));
    const auto tisch = [&] {
        return m_db->value(QStringLiteral("select group_concat(name, ':', plaetze order by nr) from sp_tisch"));
    };
    const auto gast = [&] {
        // concat_ws leaves out NULL together with its separator. The dash put in by ifnull keeps
        // the places fixed: without it HaMü/3/-/-12 would become HaMü/3/-12, and value 6 could be
        // taken for value 2.
        return m_db->value(QStringLiteral("select concat_ws('/', initialen, ifnull(wert1, '-'), ifnull(wert2, '-'), "
                                          "ifnull(wert6, '-')) from gast where person_fk = %1").arg(m_hans));
    };
    QCOMPARE(tisch(), QStringLiteral("Tisch 1:4,Tisch 2:4"));
    QCOMPARE(gast(), QStringLiteral("HM/-/-/-"));
    const QString vorher = sitze();
    QCOMPARE(vorher.count(QLatin1Char('@')), 3);

    // Table 1 becomes "7" with two seats: the guest on seat 3 goes back.
    QString wertLabel;
    m_dialogs->answerDialogs([&](QDialog &d) {
        if (auto *t = qobject_cast<person::Tdlg_tisch *>(&d)) {
            // The blanks around the name must not be stored; the table is expected as "7"
            // afterwards.
            t->edtName->setText(QStringLiteral(" 7 "));
            t->spnPlaetze->setValue(2);
        } else if (auto *g = qobject_cast<person::Tdlg_gast *>(&d)) {
            wertLabel = g->findChild<QLabel *>(QStringLiteral("lbl_wert1"))->text();
            g->edtInitialen->setText(QStringLiteral("HaMü"));
            g->edtWert[0]->setText(QStringLiteral("3"));
            g->edtWert[5]->setText(QStringLiteral("-12"));
        }
        return int(QDialog::Accepted);
    });
    // With two seats left, 0 and 1 remain, so the number of seated guests goes from 3 to 2 in the
    // same step that renames the table.
    m_f->tischBearbeiten(0);
    QCOMPARE(tisch(), QStringLiteral("7:2,Tisch 2:4"));
    QCOMPARE(sitze().count(QLatin1Char('@')), 2);
    m_f->gastBearbeiten(m_f->daten().gaeste[m_f->daten().gastIndex(m_f->daten().gaeste[0].gastPk)].gastPk);
    // The name of value 1 set above, with a colon added by the dialog.
    QCOMPARE(wertLabel, QStringLiteral("Altersgruppe:"));
    QCOMPARE(gast(), QStringLiteral("HaMü/3/-/-12"));

    // A name the other table has is refused, nothing stored.
    m_dialogs->answerDialogs([&](QDialog &d) {
        if (auto *t = qobject_cast<person::Tdlg_tisch *>(&d))
            t->edtName->setText(QStringLiteral("tisch 2"));
        return int(QDialog::Accepted);
    });
    // The version belongs to the plan in memory. If it is the same after the refused edit, no save
    // was made.
    const int version = int(m_f->daten().version);
    m_f->tischBearbeiten(0);
    // "tisch 2" differs from the other table's name "Tisch 2" in its first letter's case alone, so
    // names are compared without regard to case.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Einen Tisch „tisch 2“ gibt es schon.")});
    QCOMPARE(int(m_f->daten().version), version);
    QCOMPARE(tisch(), QStringLiteral("7:2,Tisch 2:4"));

    // The refused name left no step behind. The first undo therefore takes back the guest's
    // values, the second the table's name and seats together with the guest who had lost his
    // place; two redos run through them in the same order as before.
    QUndoStack *undo = m_f->undoStack();
    undo->undo();
    QCOMPARE(gast(), QStringLiteral("HM/-/-/-"));
    undo->undo();
    QCOMPARE(tisch(), QStringLiteral("Tisch 1:4,Tisch 2:4"));
    QCOMPARE(sitze(), vorher);
    undo->redo();
    undo->redo();
    QCOMPARE(tisch(), QStringLiteral("7:2,Tisch 2:4"));
    QCOMPARE(gast(), QStringLiteral("HaMü/3/-/-12"));
}

void TestPersonFenster::editOnAPlanChangedMeanwhileIsRefused()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    // Another planner renames the table meanwhile.
    QSqlDatabase zweite = QSqlDatabase::cloneDatabase(m_db->dm().db_connection(), QStringLiteral("anderer"));
    // The other planner works on a connection of his own, made with the window's settings, so his
    // save is independent of the window's connection.
    QVERIFY(zweite.open());
    {
        // The braces end the life of the Speicher before its connection is closed below.
        Speicher anderer(zweite);
        PlanDaten seins;
        QString fehler;
        QVERIFY(anderer.laden(4, seins, &fehler));
        // Here tischAendern() works on plan data and returns a text saying why the change is not
        // possible. An empty text means it was made.
        QVERIFY(seins.tischAendern(0, QStringLiteral("Rosen"), 6).isEmpty());
        QCOMPARE(anderer.speichern(seins, &fehler), Speicher::Ergebnis::Gespeichert);
    }
    zweite.close();
    // The handle has to be released before removeDatabase(), since Qt warns that a connection is
    // still in use as long as a QSqlDatabase refers to it.
    zweite = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("anderer"));
    m_dialogs->answerDialogs([&](QDialog &d) {
        if (auto *t = qobject_cast<person::Tdlg_tisch *>(&d))
            t->edtName->setText(QStringLiteral("Tulpen"));
        if (auto *g = qobject_cast<person::Tdlg_gast *>(&d))
            g->edtInitialen->setText(QStringLiteral("XY"));
        return int(QDialog::Accepted);
    });
    m_f->tischBearbeiten(0);
    QCOMPARE(m_messages->texts(), QStringList{Speicher::konfliktText()});
    // The name "Tulpen" and the four seats the dialog still showed are both gone: the refused edit
    // has not written part of itself over the other planner's table.
    QCOMPARE(m_db->value(QStringLiteral("select concat(name, ':', plaetze) from sp_tisch")), QStringLiteral("Rosen:6"));
    // Reloaded: the window shows the other planner's table, and a guest's
    // edit now goes onto that plan.
    QCOMPARE(m_f->daten().tische.at(0).tisch.name, QStringLiteral("Rosen"));
    m_f->gastBearbeiten(m_f->daten().gaeste[0].gastPk);
    // Still the one message from before, so the guest's edit caused no further conflict and no
    // question.
    QCOMPARE(m_messages->texts().size(), 1);
    QCOMPARE(m_db->value(QStringLiteral("select initialen from gast where gast_pk = %1")
                             .arg(m_f->daten().gaeste[0].gastPk)),
             QStringLiteral("XY"));
    QCOMPARE(m_db->value(QStringLiteral("select concat(name, ':', plaetze) from sp_tisch")), QStringLiteral("Rosen:6"));
}

// The save of a guest's initials and values has written the guest rows and
// waits for the wishes when its connection is killed: nothing of it stays,
// and the user is told in German.
void TestPersonFenster::guestEditOnAKilledConnectionChangesNothing()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, -1);
    const int gastPk = m_f->daten().gaeste[0].gastPk;
    PlanDaten mitWunsch = m_f->daten();
    // Adds a wish, so that sp_wunsch has a row the other user can lock and the save has something
    // to wait for.
    mitWunsch.wuensche.push_back({gastPk, mitWunsch.gaeste[1].gastPk, Art::Nebeneinander, 3});
    QVERIFY(m_f->aendern(mitWunsch, QStringLiteral("Wunsch")));
    // Starts the history afresh, so that a count of 0 at the end proves that the failed edit was
    // not recorded.
    m_f->undoStack()->clear();
    const QString db = m_db->name();
    const auto stand = [&] {
        // Version of the plan, Hans's initials and value 1, and the number of seated guests in one
        // line. It is asked through the administrator, because the window's own connection is dead
        // by the second call.
        return TestServer::adminValue(
            QStringLiteral("select concat_ws(',', (select version from `%1`.sp_plan), "
                           "(select concat(initialen, '/', ifnull(wert1, '-')) from `%1`.gast where gast_pk = %2), "
                           "(select count(*) from `%1`.sp_gast where tisch_fk is not null))")
                .arg(db)
                .arg(gastPk));
    };
    const QString vorher = stand();
    // The line ends with the number of seated guests. Checking for 1 ensures that the comparison
    // afterwards is made with a plan that really has something to lose.
    QVERIFY2(vorher.endsWith(QStringLiteral(",1")), qPrintable(vorher));
    m_dialogs->answerDialogs([&](QDialog &d) {
        if (auto *g = qobject_cast<person::Tdlg_gast *>(&d)) {
            g->edtInitialen->setText(QStringLiteral("ZZ"));
            g->edtWert[0]->setText(QStringLiteral("9"));
        }
        return int(QDialog::Accepted);
    });
    const QString ours = m_db->value(QStringLiteral("select connection_id()"));
    // The other user locks the wishes, the edit runs into that lock, and the waiting connection is
    // then killed from outside. This puts the break in the middle of the save and not before or
    // after it. The helper returns an error text, which is empty when all of this worked.
    const QString anderer = TestServer::whileAnotherUserWaits(
        db, ours, QStringLiteral("select * from sp_wunsch for update"), QStringLiteral("kill connection ") + ours,
        [&] { m_f->gastBearbeiten(gastPk); });
    QVERIFY2(anderer.isEmpty(), qPrintable(anderer));
    QVERIFY(!m_messages->texts().isEmpty());
    QVERIFY2(m_messages->texts().constFirst().startsWith(QStringLiteral("Der Sitzplan kann nicht gespeichert werden")),
             qPrintable(m_messages->texts().constFirst()));
    // The server rolls back the transaction of a killed connection, so the guest rows already
    // written go too. Version, initials, value and seat must all be as before.
    QCOMPARE(stand(), vorher);
    QCOMPARE(m_f->undoStack()->count(), 0);
}

void TestPersonFenster::guestEditOfTwoPlanners_data()
{
    // The first column reads field=value. In the last one, initials and value 1 are joined by a
    // slash, with a dash where no value is stored. In the first row B sets value 1 to 5 and A
    // types XY, so both survive as XY/5.
    QTest::addColumn<QString>("other");  // what planner B saves after A's window read the plan
    QTest::addColumn<QString>("answer"); // A's answer: Y, N, C or none
    QTest::addColumn<QString>("stored"); // initials/value 1 of Hans afterwards
    QTest::newRow("different fields both survive") << "wert1=5" << "" << "XY/5";
    QTest::newRow("same field, the other's kept") << "initialen=BB" << "N" << "BB/-";
    QTest::newRow("same field, ours written") << "initialen=BB" << "Y" << "XY/-";
    QTest::newRow("same field, Escape") << "initialen=BB" << "C" << "BB/-";
    QTest::newRow("another part of the plan") << "tisch=Rosen" << "" << "XY/-";
}

// Two planners on one guest of the seating plan: B saves the plan after A's
// window read it, then A edits Hans's initials. A's edit is carried over to
// the plan as B left it; B's change of another field stays, the same field
// is a question, and Escape writes nothing and brings the dialog back with
// what was typed.
void TestPersonFenster::guestEditOfTwoPlanners()
{
    QFETCH(QString, other);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    m_f->tischHinzufuegen(Form::Rund, 4);
    const int gastPk = m_f->daten().gaeste[m_f->daten().gastIndex(m_f->daten().gaeste[0].gastPk)].gastPk;
    const int hans = m_db->value(QStringLiteral("select person_fk from gast where gast_pk = %1").arg(gastPk)).toInt();
    // B gets a connection of his own, as two programs would have. It is closed and removed before
    // A's dialog opens, so B is no longer connected while A edits.
    QSqlDatabase zweite = QSqlDatabase::cloneDatabase(m_db->dm().db_connection(), QStringLiteral("anderer"));
    QVERIFY(zweite.open());
    {
        Speicher anderer(zweite);
        PlanDaten seins;
        QString fehler;
        QVERIFY(anderer.laden(4, seins, &fehler));
        const int i = seins.gastIndex(gastPk);
        // Everything after the first equals sign: "wert1=5" gives 5, "tisch=Rosen" gives Rosen.
        const QString wert = other.section('=', 1);
        if (other.startsWith("wert1"))
            seins.gaeste[i].wert[0] = wert.toInt();
        else if (other.startsWith("initialen"))
            seins.gaeste[i].initialen = wert;
        else
            QVERIFY(seins.tischAendern(0, wert, 6).isEmpty());
        // B's plan is stored here, after the window has read its own. From now on the window works
        // with data that is out of date, which is the situation under test.
        QCOMPARE(anderer.speichern(seins, &fehler), Speicher::Ergebnis::Gespeichert);
    }
    zweite.close();
    zweite = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("anderer"));
    QStringList gezeigt;
    m_dialogs->answerDialogs([&](QDialog &d) {
        auto *g = qobject_cast<person::Tdlg_gast *>(&d);
        if (!g)
            return int(QDialog::Rejected);
        // Records what the dialog shows each time it opens. The number of entries also tells how
        // often it was opened.
        gezeigt << g->edtInitialen->text();
        // The second time (after Escape) the user gives up.
        if (gezeigt.size() > 1)
            return int(QDialog::Rejected);
        g->edtInitialen->setText(QStringLiteral("XY"));
        return int(QDialog::Accepted);
    });
    // An answer is prepared just for rows that expect a question. In the others, the check for no
    // messages at the end would reveal an unexpected one.
    if (!answer.isEmpty())
        m_messages->answer(answer == "Y" ? msg::Answer::Yes : answer == "N" ? msg::Answer::No : msg::Answer::Cancel);
    m_f->gastBearbeiten(gastPk);
    QCOMPARE(m_db->value(QStringLiteral("select concat(initialen, '/', ifnull(wert1, '-')) from gast where "
                                        "person_fk = %1")
                             .arg(hans)),
             stored);
    // The first opening shows the stored HM. After Escape the dialog returns with XY, what was
    // typed, and not with HM or B's BB. In the other rows it opens once.
    QCOMPARE(gezeigt, answer == "C" ? QStringList({"HM", "XY"}) : QStringList("HM"));
    if (answer.isEmpty()) {
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    } else {
        QCOMPARE(m_messages->texts().size(), 1);
        // The question has to name the old value, the other planner's value and the user's own, so
        // that the user can choose without looking them up.
        QVERIFY2(m_messages->texts().first().contains(" wurde inzwischen von \"HM\" auf \"BB\" geändert. Ihre Eingabe: "
                                                      "\"XY\"."),
                 qPrintable(m_messages->texts().first()));
    }
    // B's change to a table does not touch the guest, so both are stored without a question.
    if (other.startsWith("tisch"))
        QCOMPARE(m_db->value(QStringLiteral("select name from sp_tisch")), QStringLiteral("Rosen"));
}

// Initials stored with blanks around them (another program's list) are
// shown as stored; left untouched in the dialog they are no edit of the
// user's, so another planner's new initials are kept without a question.
void TestPersonFenster::initialsShownAsStoredAreNoEdit()
{
    const int gastPk = m_f->daten().gaeste[0].gastPk;
    QVERIFY(m_db->exec(QStringLiteral("update gast set initialen = ' H M ' where gast_pk = %1").arg(gastPk)));
    // Reads the initials with their blanks into the window, so the window knows them exactly as
    // they are in the database.
    QVERIFY(m_f->neuLaden());
    QSqlDatabase zweite = QSqlDatabase::cloneDatabase(m_db->dm().db_connection(), QStringLiteral("anderer"));
    QVERIFY(zweite.open());
    {
        Speicher anderer(zweite);
        PlanDaten seins;
        QString fehler;
        QVERIFY(anderer.laden(4, seins, &fehler));
        seins.gaeste[seins.gastIndex(gastPk)].initialen = QStringLiteral("BB");
        QCOMPARE(anderer.speichern(seins, &fehler), Speicher::Ergebnis::Gespeichert);
    }
    zweite.close();
    zweite = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("anderer"));
    QStringList gezeigt;
    m_dialogs->answerDialogs([&](QDialog &d) {
        auto *g = qobject_cast<person::Tdlg_gast *>(&d);
        if (!g)
            return int(QDialog::Rejected);
        gezeigt << g->edtInitialen->text();
        if (gezeigt.size() > 1)
            return int(QDialog::Rejected);
        // The user changes value 1 and leaves the initials alone. If the dialog compared a trimmed
        // text with the stored one, the initials would count as changed and collide with the other
        // planner's BB.
        g->edtWert[0]->setText(QStringLiteral("7"));
        return int(QDialog::Accepted);
    });
    m_f->gastBearbeiten(gastPk);
    QCOMPARE(gezeigt, QStringList(" H M "));
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // BB comes from the other planner and 7 from this user, so the two edits are joined without
    // one undoing the other.
    QCOMPARE(m_db->value(QStringLiteral("select concat(initialen, '/', ifnull(wert1, '-')) from gast where "
                                        "gast_pk = %1")
                             .arg(gastPk)),
             QStringLiteral("BB/7"));
}

void TestPersonFenster::eventPickerWithoutArgumentAsksTheUser()
{
    m_dialogs->answerPick(QStringLiteral("Hochzeit"));
    Speicher s(m_db->dm().db_connection());
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (5, 'Apéro')")));
    // With no argument the list of events is offered, and the choice is returned by name.
    QCOMPARE(person::festFuerStart({}, s.feste()), QStringLiteral("Hochzeit"));
    // value(0) gives an empty request if nothing was asked, so a missing question fails on the
    // names below and not on an access beyond the list.
    const QStringList angeboten = m_dialogs->asked(dlg::Kind::Pick).value(0).items;
    QVERIFY(angeboten.contains(QStringLiteral("Apéro")) && angeboten.contains(QStringLiteral("Hochzeit")));
    // The main program's argument needs no question.
    QCOMPARE(person::festFuerStart({QStringLiteral("Polterabend#DB")}, s.feste()), QStringLiteral("Polterabend"));
    // Still the single question from before. With "Polterabend#DB" the name is the part before the
    // # sign.
    QCOMPARE(m_dialogs->asked(dlg::Kind::Pick).size(), 1);
    // Cancelled: no event.
    m_dialogs->answerPick(QString());
    // An empty name tells the caller that no event was picked.
    QCOMPARE(person::festFuerStart({}, s.feste()), QString());
}

void TestPersonFenster::seatNamesNeverCoverEachOther_data()
{
    // The form is passed as an int and converted back in the test. "ganz" is false for the table
    // with 24 seats, where a shortened name is allowed.
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("plaetze");
    QTest::addColumn<bool>("ganz"); // room for every name whole
    QTest::newRow("rund 8") << int(Form::Rund) << 8 << true;
    QTest::newRow("rund 12") << int(Form::Rund) << 12 << true;
    QTest::newRow("rund 18") << int(Form::Rund) << 18 << true;
    // Seats so close that the names beside the table take one line each.
    QTest::newRow("rund 24") << int(Form::Rund) << 24 << false;
    QTest::newRow("eckig 10") << int(Form::Eckig) << 10 << true;
    QTest::newRow("Brauttisch 6") << int(Form::Ehrentafel) << 6 << true;
}

// Long names on every seat of a table: no two labels overlap, none covers
// a seat, and the head table has its seats on one side only.
void TestPersonFenster::seatNamesNeverCoverEachOther()
{
    QFETCH(int, form);
    QFETCH(int, plaetze);
    QFETCH(bool, ganz);
    // Makes the three existing names long as well: Hans Müller becomes Annemarie Hans
    // Hofstetter-Müller.
    QVERIFY(m_db->exec(QStringLiteral("update person set name = concat('Hofstetter-', name), "
                                      "vorname = concat('Annemarie ', vorname)")));
    // Three guests exist already, so the count starts at 3. For 8 seats the loop adds five more,
    // and the event then has one guest per seat.
    for (int i = 3; i < plaetze; ++i) {
        const int p = insertGuest(*m_db, QStringLiteral("Zimmermann-Schwarzenbach %1").arg(i),
                                  QStringLiteral("Maximiliane"));
        // Three steps make a person a guest of event 4: invited, assigned to the event, and
        // entered in the guest list by the procedure. The window sees them after the reload below.
        QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1 where person_pk = ?"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}));
    }
    QVERIFY(m_f->neuLaden());
    m_f->tischHinzufuegen(Form(form), plaetze);
    PlanDaten d = m_f->daten();
    QCOMPARE(int(d.gaeste.size()), plaetze);
    // Guest i takes seat i, so every seat is occupied. The whole seating is stored as one change.
    for (int i = 0; i < plaetze; ++i) {
        d.gaeste[i].tisch = 0;
        d.gaeste[i].platz = i;
    }
    QVERIFY(m_f->aendern(d, QStringLiteral("alle")));
    // A name may take two lines: its label is all of them.
    QMap<int, QRectF> label;
    QMap<int, QStringList> zeilen;
    QList<QRectF> sitze;
    QSet<qreal> reihen;
    // Ascending order returns the items from the bottom of the stack upwards. The lines of a name
    // are joined in this order further down, so its first line has to come first.
    const QList<QGraphicsItem *> items = m_f->szene()->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : items) {
        if (item->data(0).toString() == QLatin1String("name")) {
            const int gast = item->data(1).toInt();
            // Joins the rectangles of all lines of one guest. For the first line the stored
            // rectangle is still empty, and united() then returns the line's own.
            label[gast] = label.value(gast).united(item->sceneBoundingRect());
            zeilen[gast] << static_cast<QGraphicsSimpleTextItem *>(item)->text();
        } else if (item->data(0).toString() == QLatin1String("sitz")) {
            sitze << item->sceneBoundingRect();
            // The heights are rounded, so that seats in one row count as the same height in spite
            // of tiny differences from the calculation.
            reihen << std::round(item->sceneBoundingRect().center().y());
        }
    }
    const QList<QRectF> namen = label.values();
    QCOMPARE(namen.size(), plaetze);
    QCOMPARE(sitze.size(), plaetze);
    // Every name whole where there is room, else at least its first name.
    for (auto it = zeilen.begin(); it != zeilen.end(); ++it) {
        // The scene's items carry the guest's key in data(1), which leads back to the guest whose
        // full name is compared.
        const GastZeile &g = m_f->daten().gaeste[m_f->daten().gastIndex(it.key())];
        const QString gezeigt = it.value().join(QLatin1Char(' '));
        // A shortened name ends in an ellipsis. That sign is cut off, and the rest must be the
        // beginning of the full name and contain the first name whole. A name without the ellipsis
        // must be complete even at the crowded table.
        if (ganz || !gezeigt.endsWith(QChar(0x2026)))
            QCOMPARE(gezeigt, g.anzeigename());
        else
            QVERIFY2(g.anzeigename().startsWith(gezeigt.chopped(1)) &&
                         gezeigt.startsWith(g.vorname),
                     qPrintable(gezeigt));
    }
    for (int a = 0; a < namen.size(); ++a) {
        for (int b = a + 1; b < namen.size(); ++b)
            QVERIFY2(!namen[a].intersects(namen[b]), qPrintable(QStringLiteral("%1 / %2").arg(a).arg(b)));
        // The seat is made smaller by 2 units on each side before the check, so a label may touch
        // the edge of a seat. Between two labels no such allowance is made.
        for (const QRectF &s : std::as_const(sitze))
            QVERIFY2(!namen[a].intersects(s.adjusted(2, 2, -2, -2)), qPrintable(QStringLiteral("%1,%2 %3x%4 / %5,%6").arg(namen[a].x()).arg(namen[a].y()).arg(namen[a].width()).arg(namen[a].height()).arg(s.x()).arg(s.y())));
    }
    // One rounded height for all seats means they form a single row, and a row on the opposite
    // side would add a second.
    if (Form(form) == Form::Ehrentafel)
        QCOMPARE(reihen.size(), 1);
}

void TestPersonFenster::newTablesGoToAFreeSpot_data()
{
    // Tables there before: x, y, turn, size of each (a head table first).
    QTest::addColumn<QList<QList<double>>>("vorher");
    QTest::newRow("head table where the second table went") << QList<QList<double>>{{320, 0, 0, 1}};
    QTest::newRow("head table and a row moved by hand")
        << QList<QList<double>>{{0, 0, 0, 1}, {700, 0, 0, 1}, {0, 500, 0, 1}};
    QTest::newRow("turned and enlarged") << QList<QList<double>>{{200, 150, 90, 1.6}, {-400, 0, 45, 1}};
}

// Five tables added one after the other: each on floor no other table's
// seats and names take, none over the head table.
void TestPersonFenster::newTablesGoToAFreeSpot()
{
    QFETCH(QList<QList<double>>, vorher);
    PlanDaten d = m_f->daten();
    // The first entry becomes a head table with six seats, the others round tables with ten. A row
    // {200, 150, 90, 1.6} stands for x 200, y 150, turned by 90 and enlarged 1.6 times.
    for (int k = 0; k < vorher.size(); ++k) {
        TischZeile z{{k == 0 ? QStringLiteral("Brauttisch") : QStringLiteral("Alt %1").arg(k),
                      k == 0 ? Form::Ehrentafel : Form::Rund, k == 0 ? 6 : 10, k == 0},
                     vorher[k][0], vorher[k][1], vorher[k][2], vorher[k][3]};
        d.tische.push_back(z);
    }
    QVERIFY(m_f->aendern(d, QStringLiteral("vorher")));
    const Form formen[] = {Form::Rund, Form::Eckig, Form::Rund, Form::Ehrentafel, Form::Rund};
    for (Form f : formen) {
        m_f->tischHinzufuegen(f, f == Form::Ehrentafel ? 6 : 8);
        const std::vector<TischZeile> &t = m_f->daten().tische;
        // The new table is the last in the list. Its area is taken in the same way as for the
        // others, with turn and size, so enlarged tables claim their real space.
        const QRectF neu = tischFlaeche(t.back());
        // Each new table is compared with all those before it. As this happens after every
        // addition, the five new ones are checked against each other too.
        for (size_t k = 0; k + 1 < t.size(); ++k)
            QVERIFY2(!neu.intersects(tischFlaeche(t[k])),
                     qPrintable(QStringLiteral("%1 over %2").arg(t.back().tisch.name, t[k].tisch.name)));
    }
    // Stored where they were placed.
    QCOMPARE(m_db->value(QStringLiteral("select count(distinct x, y) from sp_tisch")),
             QString::number(vorher.size() + 5));
}

// The buttons keep their places whatever the change to undo is called, and
// none falls behind the toolbar's end; the change is in the tooltip.
void TestPersonFenster::toolbarButtonsStayInPlace()
{
    auto *bar = m_f->findChild<QToolBar *>(QStringLiteral("tb_sitzplan"));
    QVERIFY(bar);
    const auto lagen = [&] {
        QList<QRect> r;
        // A button that is not visible is entered as an empty rectangle. It is then not valid in
        // the check below, which is how a button pushed into the overflow menu is noticed.
        for (QAction *a : bar->actions())
            if (QWidget *w = bar->widgetForAction(a))
                r << (w->isVisible() ? w->geometry() : QRect());
        return r;
    };
    const QList<QRect> vorher = lagen();
    for (const QRect &r : vorher) {
        // Checked once before any change. The later comparisons with this list carry the result
        // over to the states after undo and redo.
        QVERIFY(r.isValid()); // shown, not in the overflow menu
        QVERIFY(bar->rect().contains(r));
    }
    QVERIFY(QTest::qWaitFor([&] { return m_f->isVisible(); }));
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->setzeGast(m_f->daten().gaeste[1].gastPk, 0, -1);
    QAction *undo = m_f->findChild<QAction *>(QStringLiteral("act_undo"));
    QAction *redo = m_f->findChild<QAction *>(QStringLiteral("act_redo"));
    // The text of the button stays the same whatever can be undone, since a longer text would make
    // the button wider and push the others aside. The name of the step appears in the tooltip
    // instead.
    QCOMPARE(undo->text(), QStringLiteral("Rückgängig"));
    QCOMPARE(undo->toolTip(), QStringLiteral("Rückgängig: Anna Bärtschi an Tisch 1"));
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QCOMPARE(lagen(), vorher);
    undo->trigger();
    QCOMPARE(sitze(), QString());
    QCOMPARE(redo->text(), QStringLiteral("Wiederholen"));
    QCOMPARE(redo->toolTip(), QStringLiteral("Wiederholen: Anna Bärtschi an Tisch 1"));
    // After one undo the step before it is next in line, the adding of the table.
    QCOMPARE(undo->toolTip(), QStringLiteral("Rückgängig: Tisch 1 hinzugefügt"));
    QCOMPARE(lagen(), vorher);
    redo->trigger();
    QCOMPARE(sitze(), QStringLiteral("%1@Tisch 1/0").arg(m_anna));
}

// German order: umlauts beside their vowel, case ignored; typing a part of
// a name finds the guest, and the wish goes to the guest picked.
void TestPersonFenster::wishPickerIsSortedByNameAndSearched()
{
    // The names show what the order must do: Ärni comes after Albrecht as if written with A, and
    // "von Arx" stands between Özdemir and Zürcher although it begins with a small letter.
    const QStringList namen{QStringLiteral("Özdemir"), QStringLiteral("Ober"), QStringLiteral("von Arx"),
                            QStringLiteral("Ärni"), QStringLiteral("Albrecht"), QStringLiteral("Zürcher")};
    for (const QString &n : namen) {
        const int p = insertGuest(*m_db, n, QStringLiteral("Eva"));
        QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1 where person_pk = ?"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}));
    }
    QVERIFY(m_f->neuLaden());
    bool gesehen = false;
    m_dialogs->answerDialogs([&](QDialog &d) {
        auto *dlg = qobject_cast<person::Tdlg_wuensche *>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        QStringList reihe;
        for (int k = 0; k < dlg->cmbA->count(); ++k)
            reihe << dlg->cmbA->itemText(k);
        // QCOMPARE leaves the function with a plain return, which a lambda returning int does not
        // allow. The checks are therefore put in small lambdas of their own, called on the spot.
        // After a failure the rest of the callback still runs and closes the dialog.
        [&] {
            QCOMPARE(reihe, QStringList({QStringLiteral("Albrecht, Eva"), QStringLiteral("Ärni, Eva"),
                                         QStringLiteral("Bärtschi, Anna"), QStringLiteral("Meier, Zoë"),
                                         QStringLiteral("Müller, Hans"), QStringLiteral("Ober, Eva"),
                                         QStringLiteral("Özdemir, Eva"), QStringLiteral("von Arx, Eva"),
                                         QStringLiteral("Zürcher, Eva")}));
            QCompleter *c = dlg->cmbB->completer();
            // "DEM" is found in the middle of Özdemir and in spite of its capitals, so the
            // completer looks for parts of names and ignores case.
            c->setCompletionPrefix(QStringLiteral("DEM"));
            QCOMPARE(c->completionCount(), 1);
            QCOMPARE(c->currentCompletion(), QStringLiteral("Özdemir, Eva"));
        }();
        // The soft table wishes are offered beside the others.
        [&] {
            QCOMPARE(dlg->cmbArt->count(), 7);
            QCOMPARE(dlg->cmbArt->itemText(dlg->cmbArt->findData(int(Art::GernGleicherTisch))),
                     QStringLiteral("gern am selben Tisch"));
            QCOMPARE(dlg->cmbArt->itemText(dlg->cmbArt->findData(int(Art::LieberNichtGleicherTisch))),
                     QStringLiteral("lieber nicht am selben Tisch"));
        }();
        // The names are typed instead of picked from the list. The dialog has to find the guest
        // from the text, which decides who gets the wish.
        dlg->cmbA->setEditText(QStringLiteral("Ober, Eva"));
        dlg->cmbB->setEditText(QStringLiteral("Özdemir, Eva"));
        dlg->cmbArt->setCurrentIndex(dlg->cmbArt->findData(int(Art::GernGleicherTisch)));
        dlg->spnGewicht->setValue(8);
        dlg->findChild<QPushButton *>(QStringLiteral("btn_hinzufuegen"))->click();
        // A name that is no guest adds nothing.
        dlg->cmbB->setEditText(QStringLiteral("Niemand"));
        // The text matches no guest. The single row expected from the query below shows that the
        // click added nothing, and did not use the guest chosen before either.
        dlg->findChild<QPushButton *>(QStringLiteral("btn_hinzufuegen"))->click();
        gesehen = true;
        return int(QDialog::Accepted);
    });
    m_f->wuenscheBearbeiten();
    QVERIFY(gesehen);
    // Both guest keys are followed to the person's name, so a wish stored for the wrong guest or
    // with the two swapped would show. A second wish would appear behind a comma.
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(concat(pa.name, '/', pb.name, '/', w.art, '/', w.tischweit, '/', w.gewicht)) from sp_wunsch w "
                                        "join gast a on a.gast_pk = w.gast_a join person pa on pa.person_pk = a.person_fk "
                                        "join gast b on b.gast_pk = w.gast_b join person pb on pb.person_pk = b.person_fk")),
             QStringLiteral("Ober/Özdemir/2/1/8")); // "gern am selben Tisch", as older programs read it: "in der Nähe"
}

void TestPersonFenster::windowKeepsItsSizeAndPlace()
{
    m_f->resize(910, 630);
    m_f->move(37, 41);
    // The window system may apply the new size later, so the test waits for it before the window
    // is closed.
    QVERIFY(QTest::qWaitFor([&] { return m_f->size() == QSize(910, 630); }));
    // The position is read back instead of assuming 37 and 41, since the window system may place
    // the window a little differently.
    const QPoint ecke = m_f->pos();
    m_f->close();
    m_f.reset();
    person::PersonFenster wieder(m_db->dm().db_connection(), 4, true);
    QCOMPARE(wieder.size(), QSize(910, 630));
    QCOMPARE(wieder.pos(), ecke);
    // A damaged value leaves the first size.
    {
        platform::Registry r;
        // A width of 3 is no usable size. The stored height is still 630, yet the whole size is
        // expected to fall back to 1200 by 800.
        r.writeInteger(person::PersonFenster::registryKey, QStringLiteral("width"), 3);
    }
    person::PersonFenster erst(m_db->dm().db_connection(), 4, true);
    QCOMPARE(erst.size(), QSize(1200, 800));
}

// After the automatic plan: the wishes met and the points' sources in its
// message, then the proven figure in the status bar once the solver is done.
void TestPersonFenster::qualityFigureFollowsTheAutomaticPlan()
{
    m_f->tischHinzufuegen(Form::Rund, 2);
    m_f->tischHinzufuegen(Form::Rund, 2);
    PlanDaten d = m_f->daten();
    // Hans and Anna must not share a table but would like to sit side by side, so one of these two
    // wishes stays unmet in any plan. Anna and Zoë at one table bring 3 points. The best result is
    // thus two of three wishes and 3 points.
    d.wuensche = {{d.gaeste[0].gastPk, d.gaeste[1].gastPk, Art::NichtGleicherTisch, 1},
                  {d.gaeste[0].gastPk, d.gaeste[1].gastPk, Art::Nebeneinander, 50},
                  {d.gaeste[1].gastPk, d.gaeste[2].gastPk, Art::GernGleicherTisch, 3}};
    QVERIFY(m_f->aendern(d, QStringLiteral("Wünsche")));
    m_f->automatisch(false);
    QCOMPARE(m_messages->texts().size(), 1);
    const QString text = m_messages->texts().first();
    // The score once, its points' sources in words, then the wishes.
    QVERIFY2(text.startsWith(QStringLiteral("Bewertung des Plans: 3 Punkte (3 aus erfüllten Wünschen).\n"
                                            "2 von 3 Wünschen erfüllt. Nicht erfüllte Wünsche:\n"
                                            "Hans Müller – Anna Bärtschi: nebeneinander\n")),
             qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("Bewertung")), 1);
    QCOMPARE(text.count(QStringLiteral("Punkte")), 1);
    QCOMPARE(text.count(QStringLiteral("Wünschen erfüllt")), 1);
    // The message comes at once, while the figure is still being computed. The loop handles events
    // until the run ends, for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!m_f->gueteLaeuft(), 60000);
    // The solver's upper limit and the plan's own score are both 3, and that is why the plan may
    // be called the best possible.
    QCOMPARE(m_f->gueteKurz(), QStringLiteral("2 von 3 Wünschen erfüllt · Bestmöglicher Plan"));
    QVERIFY2(m_f->gueteVoll().contains(QStringLiteral("Bestmöglicher Plan: kein Plan erreicht mehr als 3 Punkte (bewiesen).")),
             qPrintable(m_f->gueteVoll()));
    // By hand a worse plan: Zoë back in the list, away from Anna. Asked
    // for, the figure says how far it is.
    m_f->setzeGast(m_zoe > 0 ? m_f->daten().gaeste[2].gastPk : 0, -1, -1);
    m_f->findChild<QAction *>(QStringLiteral("act_guete"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!m_f->gueteLaeuft(), 60000);
    // With Zoë in the list, Hans and Anna are still apart, which is the one wish met. That rule
    // brings no points, so the plan has 0 of the 3 possible, or 0 percent.
    QCOMPARE(m_f->gueteKurz(), QStringLiteral("1 von 3 Wünschen erfüllt · mindestens 0 % des bestmöglichen Plans"));
    QVERIFY2(m_f->gueteVoll().contains(QStringLiteral("kein Plan erreicht mehr als 3 Punkte (bewiesen), 3 Punkte mehr als dieser.")),
             qPrintable(m_f->gueteVoll()));
    // The figure appears in the status bar alone: still the one message from the automatic plan.
    QCOMPARE(m_messages->texts().size(), 1);
}

// The window is not kept waiting: a change while the solver runs is made
// at once, and the figure of the plan before is not shown for it.
void TestPersonFenster::qualityOfAPlanChangedMeanwhileIsNotShown()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->setzeGast(m_hans, 0, 0);
    // Returns while the computation goes on, as the next check shows. The guest below can thus be
    // seated in the middle of it.
    m_f->gueteBerechnen();
    QVERIFY(m_f->gueteLaeuft());
    // This change makes the running computation belong to an older plan.
    m_f->setzeGast(m_f->daten().gaeste[1].gastPk, 0, 1);
    QCOMPARE(sitze().count(QLatin1Char('@')), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!m_f->gueteLaeuft(), 60000);
    // The run has ended, but its result is for the plan before the change. The status asks for a
    // new computation instead of showing that figure.
    QCOMPARE(m_f->gueteKurz(), QStringLiteral("Der Plan wurde geändert: Güte neu berechnen"));
}

void TestPersonFenster::qualityComputationIsStopped()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->gueteBerechnen();
    // The button and the bar are there while a computation runs; the button goes away again after
    // the stop.
    auto *stopp = m_f->findChild<QToolButton *>(QStringLiteral("btn_guete_abbrechen"));
    QVERIFY(stopp && stopp->isVisible());
    QVERIFY(m_f->findChild<QProgressBar *>(QStringLiteral("bar_guete"))->isVisible());
    stopp->click();
    // Checked straight after the click without waiting, so stopping has to be complete when the
    // click returns.
    QVERIFY(!m_f->gueteLaeuft());
    QVERIFY(!stopp->isVisible());
    QCOMPARE(m_f->gueteKurz(), QStringLiteral("Berechnung abgebrochen"));
    // Nothing comes later from the stopped run.
    QTest::qWait(0);
    // Even a wait of 0 handles the events that are already queued. A late result of the stopped
    // run would have replaced the text by now.
    QCOMPARE(m_f->gueteKurz(), QStringLiteral("Berechnung abgebrochen"));
}

// A wedding of 120 guests the solver would work on for ten minutes, stopped
// while it works: its process has ended when the click returns, and the
// window answers at once.
void TestPersonFenster::stoppingTheBoundEndsItsProcess_data()
{
    QTest::addColumn<int>("wie"); // 0 Abbrechen, 1 the window closed, 2 killed from outside
    QTest::newRow("Abbrechen") << 0;
    QTest::newRow("window closed") << 1;
    QTest::newRow("killed from outside") << 2;
}

void TestPersonFenster::stoppingTheBoundEndsItsProcess()
{
    QFETCH(int, wie);
    // 117 new guests and the three from init() make the 120 that are checked after the reload.
    for (int k = 0; k < 117; ++k) {
        const int person = insertGuest(*m_db, QStringLiteral("Gast%1").arg(k), QStringLiteral("Vor"), 1, 1 + k % 2);
        QVERIFY(person > 0);
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {person}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {person}));
    }
    QVERIFY(m_db->exec(QStringLiteral("update person set eingeladen = 1")));
    QVERIFY(m_f->neuLaden());
    PlanDaten d = m_f->daten();
    const int n = int(d.gaeste.size());
    QCOMPARE(n, 120);
    // Fifteen tables of eight are exactly 120 seats, one for each guest. They are put straight
    // into the plan data and stored with the wishes as one change.
    for (int t = 0; t < 15; ++t)
        d.tische.push_back({{QStringLiteral("Tisch %1").arg(t + 1), Form::Rund, 8, false}, 100.0 * t, 100, 0, 1});
    // Households of one to three, friends within a circle of twenty.
    std::mt19937_64 rng(5);
    // Of each three neighbouring guests, the first two must share a table. The generator above has
    // a fixed seed, so the other wishes are the same in every run.
    for (int i = 0; i + 1 < n; i += 3)
        d.wuensche.push_back({d.gaeste[i].gastPk, d.gaeste[i + 1].gastPk, Art::GleicherTisch, 1});
    for (int i = 0; i < n; ++i) {
        // The partner is at most ten places away, and clamp keeps the index between 0 and 119. For
        // i = 5 and a draw of 0 the sum is -5, which becomes 0. Guests 0 and 5 belong to different
        // groups of three, so the wish is added; within one group it is left out, which also rules
        // out a wish with oneself.
        const int j = std::clamp(i + int(rng() % 21) - 10, 0, n - 1);
        if (j / 3 != i / 3)
            d.wuensche.push_back({d.gaeste[i].gastPk, d.gaeste[j].gastPk, Art::GernGleicherTisch, 1 + int(rng() % 5)});
    }
    QVERIFY(m_f->aendern(d, QStringLiteral("Hochzeit")));
    // A plan that keeps every hard wish, so that the figure would be shown.
    if (wie == 2)
        m_f->automatisch(false);
    // The long limit keeps the solver from finishing by itself while the test is about to stop it.
    m_f->gueteBerechnen(600);
    // The run has begun earlier than its process is at work. Waiting for this state makes sure
    // that a working process is stopped and not one that is just starting.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->gueteRechnet(), 60000);
    const qint64 pid = m_f->gueteProzess();
    QVERIFY(pid > 0);
    // A pidfd stands for this very process. A bare number could be given to a new process after
    // the end, and a test for the number would then be mistaken.
    const int pidfd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    QVERIFY2(pidfd >= 0, strerror(errno));
    const auto beendet = [pidfd] {
        // A pidfd becomes readable when its process ends. With a waiting time of 0, poll() answers
        // at once, so this lambda asks for the state and does not wait for it.
        pollfd f{pidfd, POLLIN, 0};
        return poll(&f, 1, 0) == 1 && (f.revents & POLLIN);
    };
    // Shows that the process is alive before it is stopped, without which the later check for its
    // end would prove nothing.
    QVERIFY(!beendet());
    if (wie == 2) {
        // The system ends it (out of memory, say): the window says the
        // computation failed and shows no figure.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        // The window learns of the end through its event loop, so here waiting is needed, unlike
        // in the two cases where the user stops the run.
        QTRY_VERIFY_WITH_TIMEOUT(!m_f->gueteLaeuft(), 60000);
        QVERIFY(beendet());
        close(pidfd);
        QVERIFY2(m_f->gueteKurz().endsWith(QStringLiteral(" · Berechnung gescheitert")), qPrintable(m_f->gueteKurz()));
        QVERIFY2(m_f->gueteVoll().endsWith(QStringLiteral("Die Berechnung des bestmöglichen Plans ist unerwartet "
                                                          "beendet worden; ihre Grenze ist nicht bekannt.")),
                 qPrintable(m_f->gueteVoll()));
        // Without a finished run there is no proven limit, so the word for it must not appear
        // anywhere in the long text.
        QVERIFY(!m_f->gueteVoll().contains(QStringLiteral("bewiesen")));
        return;
    }
    if (wie == 1)
        m_f->close();
    else
        m_f->findChild<QToolButton *>(QStringLiteral("btn_guete_abbrechen"))->click();
    // Asked directly after the click or the close, with no events handled in between. The process
    // must have ended by the time the call returns, not some time later.
    QVERIFY(beendet());
    close(pidfd);
    // A process number of 0 means that there is none. The window object is still there after
    // close(), since m_f owns it, and can be asked.
    QCOMPARE(m_f->gueteProzess(), qint64(0));
    QVERIFY(!m_f->gueteLaeuft());
    QCOMPARE(m_f->gueteKurz(), QStringLiteral("Berechnung abgebrochen"));
    // The window answers: a guest is seated at once.
    m_f->setzeGast(m_hans, 0, 0);
    QCOMPARE(m_f->daten().gaeste[m_f->daten().gastIndex(m_hans)].tisch, 0);
}

// Anna declines, Eva comes: Eva takes a seat, Hans and Zoë keep theirs, and
// the PDF of the changed cards holds Eva's card only.
void TestPersonFenster::reseatingAfterADeclineAndAnAdditionKeepsTheOthers()
{
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->setzeGast(m_hans > 0 ? m_f->daten().gaeste[0].gastPk : 0, 0, 0);
    m_f->setzeGast(m_f->daten().gaeste[1].gastPk, 0, 1);
    m_f->setzeGast(m_f->daten().gaeste[2].gastPk, 0, 2);
    // Anna is no longer invited, so the reload takes her out of the plan and frees her seat. Eva
    // goes through the same three steps as any new guest.
    QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 0 where person_pk = ?"), {m_anna}));
    const int eva = insertGuest(*m_db, QStringLiteral("Neu"), QStringLiteral("Eva"));
    QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1 where person_pk = ?"), {eva}));
    QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {eva}));
    QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {eva}));
    QVERIFY(m_f->neuLaden());
    // Seats the guests who have no place and leaves the others where they are. Its message lists
    // who moved and what has to be printed again, so 0 moved and 1 newly seated is the expected
    // result.
    m_f->findChild<QAction *>(QStringLiteral("act_neu_setzen"))->trigger();
    QCOMPARE(m_messages->texts().size(), 1);
    // Anna's seat went with the reload already (she may not be seated).
    QVERIFY2(m_messages->texts().first().startsWith(QStringLiteral(
                 "0 Gäste umgesetzt, 1 neu gesetzt, 0 ohne Platz. Neu drucken: Tischkarten von Eva Neu. "
                 "Listen der Tische Tisch 1.")),
             qPrintable(m_messages->texts().first()));
    // Hans on seat 0 and Zoë on seat 2 are checked with their exact seat numbers, since keeping
    // their places is the point of the command.
    const QString jetzt = sitze();
    QVERIFY2(jetzt.contains(QStringLiteral("%1@Tisch 1/0").arg(m_hans)), qPrintable(jetzt));
    QVERIFY2(jetzt.contains(QStringLiteral("%1@Tisch 1/2").arg(m_zoe)), qPrintable(jetzt));
    // The seat number is left open, because seats 1 and 3 are both free and either would do for
    // Eva.
    QVERIFY2(jetzt.contains(QStringLiteral("%1@Tisch 1/").arg(eva)), qPrintable(jetzt));
    QVERIFY2(!jetzt.contains(QStringLiteral("%1@").arg(m_anna)), qPrintable(jetzt));
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("geaendert.pdf"));
    QString vorschlag;
    m_dialogs->answerFiles([&](const dlg::Request &r) {
        vorschlag = r.proposal;
        return datei;
    });
    m_f->findChild<QAction *>(QStringLiteral("act_pdf_geaendert"))->trigger();
    m_dialogs->answerFiles({});
    QCOMPARE(vorschlag, QStringLiteral("Geänderte Tischkarten Hochzeit.pdf"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {datei, QStringLiteral("-")});
    QVERIFY(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Hans and Zoë have cards that are still right, so neither of their names may be in the file.
    QCOMPARE(text.count(QStringLiteral("Eva Neu")), 1);
    QCOMPARE(text.count(QStringLiteral("Müller")), 0);
    QCOMPARE(text.count(QStringLiteral("Meier")), 0);
    // A computation of the figure may still be running after the reseating. It is waited for, so
    // that it does not reach into the cleanup.
    QTRY_VERIFY_WITH_TIMEOUT(!m_f->gueteLaeuft(), 60000);
}

void TestPersonFenster::coupleTableIsOfferedWhenNobodyIsOfHonour_data()
{
    QTest::addColumn<QString>("fall");
    QTest::newRow("couple chosen") << QStringLiteral("gewaehlt");
    QTest::newRow("declined") << QStringLiteral("abgelehnt");
    QTest::newRow("guest of honour set before") << QStringLiteral("ehrengast");
}

// A head table and nobody of honour: before the plan the couple's table is
// offered; who is checked sits there, stored as of honour.
void TestPersonFenster::coupleTableIsOfferedWhenNobodyIsOfHonour()
{
    QFETCH(QString, fall);
    m_f->tischHinzufuegen(Form::Ehrentafel, 6);
    m_f->tischHinzufuegen(Form::Rund, 4);
    if (fall == QLatin1String("ehrengast")) {
        // Anna is marked as guest of honour before the plan is made. The couple's table then has
        // somebody, and the question must not come.
        PlanDaten d = m_f->daten();
        d.gaeste[1].ehrengast = true; // Anna
        QVERIFY(m_f->aendern(d, QStringLiteral("Ehrengast")));
    }
    int gefragt = 0;
    QStringList angeboten;
    m_dialogs->answerDialogs([&](QDialog &d) {
        auto *dlg = qobject_cast<person::Tdlg_brauttisch *>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        ++gefragt;
        for (int k = 0; k < dlg->lstGaeste->count(); ++k)
            angeboten << dlg->lstGaeste->item(k)->text();
        // The search hides the others.
        dlg->edtSuche->setText(QStringLiteral("mül"));
        // Counts the entries still shown after the search for "mül". It finds Müller in spite of
        // the capital letter, so one entry is right.
        int sichtbar = 0;
        for (int k = 0; k < dlg->lstGaeste->count(); ++k)
            sichtbar += !dlg->lstGaeste->item(k)->isHidden();
        if (sichtbar != 1)
            return int(QDialog::Rejected);
        // Zoë's entry is hidden by the search at this moment and is ticked all the same. She is
        // expected at the head table later, so a tick counts whether or not the search shows the
        // entry.
        for (int k = 0; k < dlg->lstGaeste->count(); ++k)
            if (dlg->lstGaeste->item(k)->text() != QStringLiteral("Bärtschi, Anna"))
                dlg->lstGaeste->item(k)->setCheckState(Qt::Checked); // Hans and Zoë
        return int(fall == QLatin1String("gewaehlt") ? QDialog::Accepted : QDialog::Rejected);
    });
    m_f->automatisch(false);
    QTRY_VERIFY_WITH_TIMEOUT(!m_f->gueteLaeuft(), 60000);
    // Asked once when nobody is of honour, and not at all when Anna was marked before.
    QCOMPARE(gefragt, fall == QLatin1String("ehrengast") ? 0 : 1);
    if (gefragt)
        QCOMPARE(angeboten, QStringList({QStringLiteral("Bärtschi, Anna"), QStringLiteral("Meier, Zoë"),
                                         QStringLiteral("Müller, Hans")}));
    // Persons sitting at a table marked as head table, ordered by their key. Without any,
    // group_concat gives NULL and the text is empty.
    const QString amEhrentisch = m_db->value(QStringLiteral(
        "select group_concat(g.person_fk order by g.person_fk) from sp_gast s join gast g on g.gast_pk = s.gast_fk "
        "join sp_tisch t on t.tisch_pk = s.tisch_fk where t.ehrentisch"));
    const QString ehre = m_db->value(QStringLiteral(
        "select group_concat(g.person_fk order by g.person_fk) from sp_gast s join gast g on g.gast_pk = s.gast_fk "
        "where s.ehrengast"));
    if (fall == QLatin1String("gewaehlt")) {
        // The database orders by person key, so the expected text puts the smaller key first
        // whichever of the two it belongs to.
        QCOMPARE(ehre, QStringLiteral("%1,%2").arg(std::min(m_hans, m_zoe)).arg(std::max(m_hans, m_zoe)));
        QCOMPARE(amEhrentisch, QStringLiteral("%1,%2").arg(std::min(m_hans, m_zoe)).arg(std::max(m_hans, m_zoe)));
        QCOMPARE(ehre, amEhrentisch);
    } else if (fall == QLatin1String("ehrengast")) {
        // Anna alone sits at the head table, although it has six seats. Hans and Zoë are not put
        // there to fill it.
        QCOMPARE(amEhrentisch, QString::number(m_anna));
    } else {
        // The same two boxes were ticked as in the accepted case, but the dialog was declined.
        // Neither the mark of honour nor a seat at the head table may come from it.
        QCOMPARE(ehre, QString());
        QCOMPARE(amEhrentisch, QString());
    }
}

// Provides main() with a QApplication, which the windows need. The .moc file included after it
// belongs here because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestPersonFenster)
#include "tst_person_fenster.moc"
