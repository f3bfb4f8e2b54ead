#include "../data/guest_fixture.h"
#include "cli/cli_commands.h"
#include "data/helfer.h"
#include "db/db_ini.h"
#include "fake_messages.h"
#include "lost_answer.h"
#include "sitzplan/guete.h"
#include "sitzplan/schranke_prozess.h"
#include "sitzplan/speicher.h"
#include "test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace sitzplan;

// The seating plan's writes broken off half-way: the connection killed at
// each statement of a save, the server refusing a value there, two planners
// at once, the event or a guest deleted while the plan is open, the command
// line killed while it saves, a full disk under its PDFs, a reader trying to
// change the plan. After each the stored plan is whole: the old one or the
// new one, never a mixture.
class TestSitzplanAngriff : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveBrokenOffAtEachStatementLeavesThePlan_data();
    void saveBrokenOffAtEachStatementLeavesThePlan();
    void answerOfCommitLost();
    void twoPlannersAtOnce_data();
    void twoPlannersAtOnce();
    void valuesTheColumnsCannotHoldAreRefusedInGerman_data();
    void valuesTheColumnsCannotHoldAreRefusedInGerman();
    void hostileWeightsAreReadWithinTheDialogsRange_data();
    void hostileWeightsAreReadWithinTheDialogsRange();
    void hostileWishRowsAreReadAndTheNextSaveStoresWhatWasShown();
    void boundProcessAnswersAsTheSolverHere();
    void stoppedBoundProcessIsGoneAtOnce();
    void damagedBoundTaskIsRefused_data();
    void damagedBoundTaskIsRefused();
    void boundOfAGuestWithThousandsOfFriendsStaysWithinMemory();
    void boundTaskLongerThanAnyPartyIsRefused();
    void boundProcessEndsWithTheProgramThatStartedIt();
    void boundHoldsForEveryPlanAndNoPlanLeavingGuestsOutIsBest_data();
    void boundHoldsForEveryPlanAndNoPlanLeavingGuestsOutIsBest();
    void eventDeletedWhileThePlanIsOpen();
    void guestsChangedWhileThePlanIsOpenAreReadWithIt();
    void cliKilledWhileItSavesLeavesThePlan_data();
    void cliKilledWhileItSavesLeavesThePlan();
    void cliPdfOnAFullDiskKeepsTheEarlierFile_data();
    void cliPdfOnAFullDiskKeepsTheEarlierFile();
    void levelsThroughTheCli_data();
    void levelsThroughTheCli();
    void handOverOfOneGuestTwiceAtOnceListsHimOnce();

private:
    // Everything of the plan the save writes, read on the admin connection
    // (ours may be dead).
    QString stand();
    // The second save's changes: seats moved, a table gone and one new, a
    // wish, initials, ratings and points changed.
    void aendere(PlanDaten &d);
    // Runs the command inside this process and returns its exit status. The error output replaces
    // the old content of *errText, so one string can serve several calls. The test that kills a
    // save starts the real program instead, because it needs a process of its own to kill.
    int cli(const QStringList &args, QString *errText = nullptr);

    // Built from top to bottom in init() and taken down from bottom to top: m_speicher works on
    // the connection that m_db owns.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Speicher> m_speicher;
    // Server account made by levelsThroughTheCli(). Accounts belong to the server and outlast the
    // test database, so a non-empty name tells cleanup() to drop this one.
    QString m_helfer;
    // Keys of person rows, not of gast rows. Wishes and seats go by GastZeile::gastPk instead.
    int m_hans = 0, m_anna = 0, m_zoe = 0;
};

namespace {

// A wedding of households who must sit together and friends among a
// circle of about twenty: no solver closes it within minutes.
Problem hochzeit(int gaeste, uint64_t saat)
{
    std::mt19937_64 rng(saat);
    Problem p;
    for (int t = 0; t < (gaeste + 7) / 8; ++t)
        p.tische.push_back({QString::number(t + 1), Form::Rund, 8, false});
    std::vector<int> haushalt;
    while (int(p.gaeste.size()) < gaeste) {
        const int groesse = std::min<int>(gaeste - int(p.gaeste.size()), 1 + int(rng() % 4));
        const int erster = int(p.gaeste.size());
        for (int k = 0; k < groesse; ++k) {
            Gast g;
            g.name = QStringLiteral("G%1").arg(p.gaeste.size());
            g.geschlecht = 1 + int(rng() % 2);
            p.gaeste.push_back(g);
            haushalt.push_back(erster);
            if (k > 0)
                p.wuensche.push_back({erster, erster + k, Art::GleicherTisch, 1});
        }
    }
    for (int i = 0; i < gaeste; ++i) {
        const int j = std::clamp(i + int(rng() % 21) - 10, 0, gaeste - 1);
        if (haushalt[j] != haushalt[i])
            p.wuensche.push_back({i, j, Art::GernGleicherTisch, 1 + int(rng() % 5)});
    }
    return p;
}

// A small party of every kind at once: households, all kinds of wishes
// (to oneself too), locked guests, guests of honour and a head table,
// Herr/Frau, ratings and alone, on at most eight seats, so that every plan
// can be tried.
Problem kleinesFest(uint64_t saat, Plan &start)
{
    std::mt19937_64 r(saat);
    const auto zahl = [&](int von, int bis) { return von + int(r() % uint64_t(bis - von + 1)); };
    Problem p;
    const int tn = zahl(1, 3);
    int sitze = 0;
    for (int t = 0; t < tn; ++t) {
        Tisch tisch{QString::number(t + 1), Form(zahl(0, 2)), zahl(1, 4), false};
        tisch.ehrentisch = tisch.form == Form::Ehrentafel && zahl(0, 1);
        sitze += tisch.plaetze;
        p.tische.push_back(tisch);
    }
    while (sitze > 8) {
        --sitze;
        if (--p.tische.back().plaetze == 0)
            p.tische.pop_back();
    }
    const int n = std::min(sitze, zahl(2, 6));
    start.assign(n, Platz{});
    for (int i = 0; i < n; ++i) {
        Gast g;
        g.name = QString::number(i);
        g.geschlecht = zahl(0, 2);
        g.ehrengast = zahl(0, 5) == 0;
        for (int k = 0; k < 6; ++k)
            g.wert[k] = zahl(0, 2) == 0 ? keinWert : zahl(1, 2);
        p.gaeste.push_back(g);
    }
    int i = 0;
    for (int t = 0; t < int(p.tische.size()) && i < n; ++t)
        for (int s = 0; s < p.tische[t].plaetze && i < n; ++s)
            if (zahl(0, 3))
                start[i++] = {t, s};
    for (int k = 0; k < n; ++k)
        p.gaeste[k].fest = start[k].tisch >= 0 && zahl(0, 6) == 0;
    const int wn = zahl(0, 8);
    for (int k = 0; k < wn; ++k) {
        Wunsch w;
        w.a = zahl(0, n - 1);
        w.b = zahl(0, n - 1);
        if (w.a == w.b && zahl(0, 3))
            w.b = (w.a + 1) % n;
        w.art = Art(zahl(0, letzteArt));
        if (istHart(w.art) && zahl(0, 2))
            w.art = Art(zahl(5, 6));
        w.gewicht = zahl(1, 10);
        p.wuensche.push_back(w);
    }
    p.einstellungen.wechselGewicht = zahl(0, 2) ? 0 : zahl(1, 5);
    p.einstellungen.alleinGewicht = zahl(0, 2) ? 0 : zahl(1, 5);
    for (int &g : p.einstellungen.wertGewicht)
        g = zahl(0, 3) ? 0 : zahl(1, 5);
    return p;
}

// Every plan that keeps the hard wishes and the locked seats: the best that
// seats everyone, and the best that leaves someone out (INT64_MIN: none).
void allePlaene(const Problem &p, const Plan &start, int64_t &bestesVoll, Plan &bestLeer, int64_t &bestesLeer)
{
    std::vector<Platz> sitze;
    for (int t = 0; t < int(p.tische.size()); ++t)
        for (int s = 0; s < p.tische[t].plaetze; ++s)
            sitze.push_back({t, s});
    std::vector<char> frei(sitze.size(), 1);
    const int n = int(p.gaeste.size());
    Plan plan(n);
    bestesVoll = bestesLeer = INT64_MIN;
    std::function<void(int, bool)> weiter = [&](int i, bool leer) {
        if (i == n) {
            const Guete g = guete(p, plan);
            if (g.harteVerletzt)
                return;
            if (!leer)
                bestesVoll = std::max(bestesVoll, g.wert);
            else if (g.wert > bestesLeer) {
                bestesLeer = g.wert;
                bestLeer = plan;
            }
            return;
        }
        for (size_t k = 0; k < sitze.size(); ++k)
            if (frei[k] && (!p.gaeste[i].fest || sitze[k] == start[i])) {
                frei[k] = 0;
                plan[i] = sitze[k];
                weiter(i + 1, leer);
                frei[k] = 1;
            }
        if (!p.gaeste[i].fest) {
            plan[i] = Platz{};
            weiter(i + 1, true);
        }
    };
    weiter(0, false);
}

// Whether the process a pidfd stands for has ended (the descriptor is
// readable then); the pidfd names that very process, whatever has the
// number since.
bool beendet(int pidfd)
{
    pollfd f{pidfd, POLLIN, 0};
    return poll(&f, 1, 0) == 1 && (f.revents & POLLIN);
}

} // namespace

// Leaves event 4 with three guests, two tables and one wish, stored at version 1. The checks on
// indexes, seats and names further down depend on exactly this plan.
void TestSitzplanAngriff::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // The command line gets no login among its arguments; it takes it from this file.
    // levelsThroughTheCli() overwrites it later to run as the helper.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", m_db->name(), "localhost"});
    // Event 4 is the one the tests load and save. No plan is stored for event 5, so sp_plan holds
    // a single row and stand() begins with "4:" and the version.
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit Müller'), (5, 'Brunch')")));
    const QList<int> gaeste = seatingGuests(*m_db);
    QVERIFY(!gaeste.isEmpty());
    m_hans = gaeste[0];
    m_anna = gaeste[1];
    m_zoe = gaeste[2];
    m_speicher = std::make_unique<Speicher>(m_db->dm().db_connection());
    QString fehler;
    QVERIFY2(m_speicher->tabellenAnlegen(&fehler), qPrintable(fehler));
    PlanDaten d;
    QVERIFY2(m_speicher->laden(4, d, &fehler), qPrintable(fehler));
    d.tische = {{{QStringLiteral("Brauttisch"), Form::Ehrentafel, 4, true}, 100, 50, 0, 1},
                {{QStringLiteral("Tisch 1"), Form::Rund, 8, false}, 300, 250, 45, 1.5}};
    // tisch is an index into d.tische, not a database key, and seats count from 0; an unseated
    // guest has -1. Hans and Anna get seats 3 and 4 of "Tisch 1", Zoë seat 0 of the head table.
    d.gaeste[0].tisch = 1;
    d.gaeste[0].platz = 3;
    d.gaeste[1].tisch = 1;
    d.gaeste[1].platz = 4;
    d.gaeste[2].tisch = 0;
    d.gaeste[2].platz = 0;
    d.gaeste[2].ehrengast = true;
    d.wuensche = {{d.gaeste[0].gastPk, d.gaeste[1].gastPk, Art::Nebeneinander, 5}};
    // This first save makes version 1. A later save that goes through gives 2, and one broken off
    // must leave 1.
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    // A single row used as a barrier. A trigger that updates it stops as long as another
    // transaction holds the row. InnoDB is named because the barrier needs a row lock that lasts
    // until the end of a transaction.
    QVERIFY(m_db->exec(QStringLiteral("create table atk_sperre (x int) engine=InnoDB")));
    QVERIFY(m_db->exec(QStringLiteral("insert into atk_sperre values (0)")));
}

// Also runs after a failed test, so it may rely on nothing but the members. The helper is dropped
// through the admin connection, which does not depend on m_db.
void TestSitzplanAngriff::cleanup()
{
    if (!m_helfer.isEmpty())
        TestServer::adminExec(QStringLiteral("drop user if exists '%1'@'%'").arg(m_helfer));
    m_helfer.clear();
    m_speicher.reset();
    m_db.reset();
    m_messages.reset();
    m_home.reset();
}

// Example of the start after init(): "4:1 | 0:Brauttisch:4:", that is event 4 at version 1, then
// table 0 with its name and 4 seats. Seats are shown by table name instead of tisch_fk, so tables
// that were deleted and inserted again under new keys compare equal. concat_ws() skips nulls, so
// parts without rows vanish and a wholly empty plan gives an empty string. A guest without a table
// drops out of the seat part, because concat() with a null is null.
QString TestSitzplanAngriff::stand()
{
    return TestServer::adminValue(
        QStringLiteral(
            "select concat_ws(' | ', (select group_concat(concat(fest_fk, ':', version)) from `%1`.sp_plan), "
            "(select group_concat(concat(nr, ':', name, ':', plaetze, ':', x) order by nr) from `%1`.sp_tisch), "
            "(select group_concat(concat(s.gast_fk, '@', t.name, '/', s.platz, ':', s.fest, s.ehrengast) "
            "order by s.gast_fk) from `%1`.sp_gast s left join `%1`.sp_tisch t on t.tisch_pk = s.tisch_fk), "
            "(select group_concat(concat(gast_a, '-', gast_b, ':', art, ':', gewicht) order by wunsch_pk) "
            "from `%1`.sp_wunsch), "
            "(select group_concat(concat_ws(':', gast_pk, initialen, wert1, wert6, punkte) order by gast_pk) "
            "from `%1`.gast))")
            .arg(m_db->name()));
}

// Expects the plan as init() stored it: two tables and three guests. Afterwards Anna and Zoë sit
// on seats 1 and 2 of "Tisch 1" and Hans on seat 0 of the new "Tisch 2", and a stored result
// begins with "4:2 | 0:Tisch 1".
void TestSitzplanAngriff::aendere(PlanDaten &d)
{
    // Erasing the first table moves "Tisch 1" from index 1 to index 0, and the new table takes
    // index 1. The guests' indexes do not follow by themselves, which is why all three seats are
    // set anew below.
    d.tische.erase(d.tische.begin());
    d.tische.push_back({{QStringLiteral("Tisch 2"), Form::Eckig, 6, false}, 600, 0, 0, 1});
    d.gaeste[0].tisch = 1;
    d.gaeste[0].platz = 0;
    d.gaeste[1].tisch = 0;
    d.gaeste[1].platz = 1;
    d.gaeste[2].tisch = 0;
    d.gaeste[2].platz = 2;
    // Initials, rating and points are kept in gast, outside the sp_ tables. Changing them makes
    // the save update gast too, and gives a trigger on that table something to fire on.
    d.gaeste[2].initialen = QStringLiteral("ZöM");
    d.gaeste[1].wert[0] = 3;
    d.gaeste[0].punkte = 17;
    // Two wishes take the place of the one stored, so the save has a wish row to delete as well as
    // new ones to insert. The second names Hans; guestsChangedWhileThePlanIsOpenAreReadWithIt()
    // relies on it falling away with him.
    d.wuensche = {{d.gaeste[1].gastPk, d.gaeste[2].gastPk, Art::GleicherTisch, 1},
                  {d.gaeste[0].gastPk, d.gaeste[2].gastPk, Art::NichtNebeneinander, 4}};
}

int TestSitzplanAngriff::cli(const QStringList &args, QString *errText)
{
    QString o, e;
    QTextStream out(&o), err(&e);
    const int rc = runCli(QStringList{QStringLiteral("gastwerk-cli"), QStringLiteral("sitzplan")} + args, out, err);
    if (errText)
        *errText = e;
    return rc;
}

// Eight places with two endings each make 16 rows.
void TestSitzplanAngriff::saveBrokenOffAtEachStatementLeavesThePlan_data()
{
    QTest::addColumn<QString>("stelle"); // where the save is held: a trigger's time and table
    QTest::addColumn<bool>("abbrechen"); // true: connection killed there, false: the server refuses
    // Each entry is the middle of a "create trigger" statement: time, event and table. The last
    // one fires after the row is written, so by then old rows are gone and new ones are in place,
    // and all of it has to be undone.
    const QStringList stellen{QStringLiteral("BEFORE UPDATE ON sp_plan"), QStringLiteral("BEFORE DELETE ON sp_gast"),
                              QStringLiteral("BEFORE DELETE ON sp_wunsch"), QStringLiteral("BEFORE DELETE ON sp_tisch"),
                              QStringLiteral("BEFORE INSERT ON sp_tisch"),  QStringLiteral("BEFORE INSERT ON sp_gast"),
                              QStringLiteral("BEFORE UPDATE ON gast"),      QStringLiteral("AFTER INSERT ON sp_wunsch")};
    for (const QString &s : stellen) {
        QTest::newRow(qPrintable(QStringLiteral("killed ") + s)) << s << true;
        QTest::newRow(qPrintable(QStringLiteral("refused ") + s)) << s << false;
    }
}

// A trigger on the chosen table either runs into the barrier row, where the connection is killed,
// or raises an error as if the server refused the value. Both endings must give Fehler, the
// message that nothing was changed, and the same stand() as before.
void TestSitzplanAngriff::saveBrokenOffAtEachStatementLeavesThePlan()
{
    QFETCH(QString, stelle);
    QFETCH(bool, abbrechen);
    QString fehler;
    PlanDaten d;
    QVERIFY(m_speicher->laden(4, d, &fehler));
    const QString vorher = stand();
    aendere(d);
    // The trigger is made after the plan is loaded and before it is saved. Killed rows get the
    // update that blocks on atk_sperre; refused rows get a signal with SQLSTATE 45000, the state
    // for errors raised by the user.
    QVERIFY2(m_db->exec(QStringLiteral("create trigger atk_halt %1 for each row %2")
                           .arg(stelle, abbrechen ? QStringLiteral("update atk_sperre set x = x + 1")
                                                  : QStringLiteral("signal sqlstate '45000' set message_text = "
                                                                   "'Wert abgelehnt'")),
                       &fehler),
             qPrintable(fehler));
    // Starts with the value that must not come out: if the save were not run at all, the check for
    // Fehler below would catch it.
    Speicher::Ergebnis ergebnis = Speicher::Ergebnis::Gespeichert;
    if (abbrechen) {
        // Has to be asked before the save starts, since the connection is blocked from then on. It
        // is the connection the Speicher was built on.
        const QString ours = m_db->value(QStringLiteral("select connection_id()"));
        // The other session's first statement locks the barrier row, our save stops in the
        // trigger, and the second statement kills our connection at that point. Text in the return
        // value means that the other session itself had trouble.
        const QString anderer = TestServer::whileAnotherUserWaits(
            m_db->name(), ours, QStringLiteral("update atk_sperre set x = x + 1"),
            QStringLiteral("kill connection ") + ours, [&] { ergebnis = m_speicher->speichern(d, &fehler); });
        QVERIFY2(anderer.isEmpty(), qPrintable(anderer));
    } else {
        ergebnis = m_speicher->speichern(d, &fehler);
    }
    QCOMPARE(ergebnis, Speicher::Ergebnis::Fehler);
    QVERIFY2(fehler.startsWith(QStringLiteral("Der Sitzplan kann nicht gespeichert werden")), qPrintable(fehler));
    QVERIFY2(fehler.contains(QStringLiteral("nichts wurde geändert")), qPrintable(fehler));
    // The save had to raise the stored version, but the caller's copy must stay at 1. Otherwise
    // the second attempt with the same d below would be taken for a conflict.
    QCOMPARE(d.version, qint64(1));
    QCOMPARE(stand(), vorher);
    // Reading back through m_speicher is left to the refused rows; in the killed ones its
    // connection has just been cut.
    if (!abbrechen) {
        // The connection lives on: the plan read back is the old one.
        QVERIFY(m_db->exec(QStringLiteral("drop trigger atk_halt")));
        PlanDaten e;
        QVERIFY(m_speicher->laden(4, e, &fehler));
        QCOMPARE(e.version, qint64(1));
        QCOMPARE(e.tische.size(), size_t(2));
        // and the same change goes through now.
        QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
        QVERIFY(stand() != vorher);
    }
}

// The server committed the plan but its answer never arrived: the planner
// is told that nobody knows, and saving again (on a connection opened anew)
// finds the plan moved on and reloads it instead of writing it twice.
void TestSitzplanAngriff::answerOfCommitLost()
{
    QString fehler;
    PlanDaten d;
    QVERIFY(m_speicher->laden(4, d, &fehler));
    aendere(d);
    {
        // The scope ends the disturbance before the second save. armed() and fired() show that the
        // answer to the commit was really the thing that was lost; without them some other error
        // could pass for it.
        const LostCommitAnswer lost(m_db->dm().db_connection());
        QVERIFY(lost.armed());
        QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Fehler);
        QVERIFY(lost.fired());
    }
    QVERIFY2(fehler.contains("ob der Sitzplan gespeichert wurde, ist nicht bekannt"), qPrintable(fehler));
    const QString gespeichert = stand();
    // Version 2 and "Tisch 1" at number 0 prove that the first save was committed although
    // speichern() reported Fehler.
    QVERIFY2(gespeichert.startsWith("4:2 | 0:Tisch 1"), qPrintable(gespeichert));

    // d was loaded at version 1 and the stored plan is at 2, so this save is a conflict and writes
    // nothing.
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Konflikt);
    QCOMPARE(stand(), gespeichert);
    // Not "your change was not saved": it may have been, by the first save.
    QCOMPARE(fehler, "Der Sitzplan wurde inzwischen geändert, vielleicht schon durch Ihr letztes Speichern, dessen "
                     "Abschluss abgebrochen ist. Der Plan wird neu geladen; bitte prüfen Sie, ob Ihre Änderung darin "
                     "ist.");
    PlanDaten e;
    QVERIFY2(m_speicher->laden(4, e, &fehler), qPrintable(fehler));
    QCOMPARE(e.version, qint64(2));
    QCOMPARE(e.gaeste.at(2).initialen, QStringLiteral("ZöM"));
}

// The first row finishes the other save with a new table name. The second takes the version bump
// back, after which our save has nothing to conflict with.
void TestSitzplanAngriff::twoPlannersAtOnce_data()
{
    QTest::addColumn<QString>("andererSchluss"); // how the other planner's save, under way, ends
    QTest::addColumn<bool>("konflikt");
    QTest::newRow("other saves first") << QStringLiteral("update sp_tisch set name = 'Fremd' where nr = 0") << true;
    QTest::newRow("other breaks off") << QStringLiteral("rollback") << false;
}

// Ours starts while the other session holds the sp_plan row with its raised version, so it has to
// wait and its outcome depends on how the other one ends.
void TestSitzplanAngriff::twoPlannersAtOnce()
{
    QFETCH(QString, andererSchluss);
    QFETCH(bool, konflikt);
    QString fehler;
    PlanDaten d;
    QVERIFY(m_speicher->laden(4, d, &fehler));
    aendere(d);
    const QString vorher = stand();
    // The other planner's save has bumped the version and waits to finish
    // while ours starts.
    Speicher::Ergebnis ergebnis = Speicher::Ergebnis::Fehler;
    const QString ours = m_db->value(QStringLiteral("select connection_id()"));
    const QString anderer = TestServer::whileAnotherUserWaits(
        m_db->name(), ours, QStringLiteral("update sp_plan set version = version + 1 where fest_fk = 4"),
        andererSchluss, [&] { ergebnis = m_speicher->speichern(d, &fehler); });
    QVERIFY2(anderer.isEmpty(), qPrintable(anderer));
    if (konflikt) {
        QCOMPARE(ergebnis, Speicher::Ergebnis::Konflikt);
        QCOMPARE(fehler, Speicher::konfliktText());
        QCOMPARE(d.version, qint64(1));
        // The expected text is the old one with the other planner's work put in: "4:1 |
        // 0:Brauttisch" becomes "4:2 | 0:Fremd", and Zoë's seat "@Brauttisch/0" becomes
        // "@Fremd/0". Anything from aendere() that got through would show as a difference.
        QString erwartet = vorher;
        erwartet.replace(QStringLiteral("4:1 | 0:Brauttisch"), QStringLiteral("4:2 | 0:Fremd"));
        erwartet.replace(QStringLiteral("@Brauttisch/"), QStringLiteral("@Fremd/"));
        QCOMPARE(stand(), erwartet);
    } else {
        QCOMPARE(ergebnis, Speicher::Ergebnis::Gespeichert);
        // 2 and not 3: the other session's bump was rolled back, so ours counts from 1.
        QCOMPARE(d.version, qint64(2));
        PlanDaten e;
        QVERIFY(m_speicher->laden(4, e, &fehler));
        QCOMPARE(e.version, qint64(2));
        QCOMPARE(e.tische.at(1).tisch.name, QStringLiteral("Tisch 2"));
        QCOMPARE(e.gaeste.at(2).initialen, QStringLiteral("ZöM"));
    }
}

void TestSitzplanAngriff::valuesTheColumnsCannotHoldAreRefusedInGerman_data()
{
    QTest::addColumn<QString>("feld");
    QTest::addColumn<QString>("wert");
    // A fragment looked for inside the error text, not the whole message.
    QTest::addColumn<QString>("meldung"); // empty: stored
    QTest::newRow("table name 51") << "tisch" << QString(51, QChar(u'ä')) << "Der Tischname „";
    // The limit counts characters, not bytes: 50 umlauts take 100 bytes in UTF-8 and still fit,
    // while the 51 of the row above do not.
    QTest::newRow("table name 50 umlauts fit") << "tisch" << QString(50, QChar(u'ä')) << "";
    QTest::newRow("rating name 41") << "wert" << QString(41, QChar(u'x')) << "Der Name der Bewertung „";
    QTest::newRow("initials 11") << "kuerzel" << QStringLiteral("ABCDEFGHIJK") << "Das Kürzel von Anna Bärtschi „";
    QTest::newRow("40000 seats") << "plaetze" << "40000" << "kann nicht 40000 Plätze haben";
}

// The bad value is put on top of the valid changes of aendere(). A refusal must therefore hold
// back the good changes as well.
void TestSitzplanAngriff::valuesTheColumnsCannotHoldAreRefusedInGerman()
{
    QFETCH(QString, feld);
    QFETCH(QString, wert);
    QFETCH(QString, meldung);
    QString fehler;
    PlanDaten d;
    QVERIFY(m_speicher->laden(4, d, &fehler));
    const QString vorher = stand();
    aendere(d);
    // The indexes are those after aendere(): table 0 is "Tisch 1", table 1 is "Tisch 2" and guest
    // 1 is Anna, whose name the message about initials carries.
    if (feld == QLatin1String("tisch"))
        d.tische[0].tisch.name = wert;
    else if (feld == QLatin1String("wert"))
        d.wertNamen[5] = wert;
    else if (feld == QLatin1String("kuerzel"))
        d.gaeste[1].initialen = wert;
    else
        d.tische[1].tisch.plaetze = wert.toInt();
    const auto ergebnis = m_speicher->speichern(d, &fehler);
    // The value that just fits has to come back uncut, so it is read again from the database and
    // compared in full.
    if (meldung.isEmpty()) {
        QCOMPARE(ergebnis, Speicher::Ergebnis::Gespeichert);
        PlanDaten e;
        QVERIFY(m_speicher->laden(4, e, &fehler));
        QCOMPARE(e.tische[0].tisch.name, wert);
        return;
    }
    QCOMPARE(ergebnis, Speicher::Ergebnis::Fehler);
    QVERIFY2(fehler.startsWith(QStringLiteral("Der Sitzplan kann nicht gespeichert werden; nichts wurde geändert: ")),
             qPrintable(fehler));
    QVERIFY2(fehler.contains(meldung), qPrintable(fehler));
    QCOMPARE(d.version, qint64(1));
    QCOMPARE(stand(), vorher);
}

void TestSitzplanAngriff::hostileWeightsAreReadWithinTheDialogsRange_data()
{
    QTest::addColumn<QString>("sql"); // what a helper writes past the program
    QTest::addColumn<int>("wunsch");  // the wish's weight as read
    QTest::addColumn<QString>("einstellungen"); // Herr/Frau, alone, rating 1, rating 6 as read
    QTest::addColumn<QString>("meldung");
    QTest::newRow("wish at the column's top")
        << "update sp_wunsch set gewicht = 2147483647" << 100 << "0,0,0,0"
        << "Gespeicherte Gewichte außerhalb des erlaubten Bereichs wurden begrenzt (1 Wünsche auf 1 bis 100, 0 "
           "Einstellungen auf 0 bis 100).";
    QTest::newRow("wish at the column's bottom") << "update sp_wunsch set gewicht = -2147483648" << 1 << "0,0,0,0"
                                                 << "Gespeicherte Gewichte außerhalb des erlaubten Bereichs wurden "
                                                    "begrenzt (1 Wünsche auf 1 bis 100, 0 Einstellungen auf 0 bis 100).";
    QTest::newRow("settings past both ends")
        << "update sp_plan set wechsel_gewicht = 2147483647, allein_gewicht = -7, wert1_gewicht = 101, "
           "wert6_gewicht = -2147483648"
        << 5 << "100,0,100,0"
        << "Gespeicherte Gewichte außerhalb des erlaubten Bereichs wurden begrenzt (0 Wünsche auf 1 bis 100, 4 "
           "Einstellungen auf 0 bis 100).";
    QTest::newRow("the dialog's ends are kept")
        << "update sp_wunsch w join sp_plan p set w.gewicht = 100, p.wechsel_gewicht = 100, p.allein_gewicht = 0"
        << 100 << "100,0,0,0" << "";
}

// A helper writes weights straight into the tables, past the program: they
// are read as the nearest the dialog gives, the score stays within what
// such weights make, and the window and the command line say so.
void TestSitzplanAngriff::hostileWeightsAreReadWithinTheDialogsRange()
{
    QFETCH(QString, sql);
    QFETCH(int, wunsch);
    QFETCH(QString, einstellungen);
    QFETCH(QString, meldung);
    QVERIFY(m_db->exec(sql));
    const QString roh = stand();
    QString fehler;
    PlanDaten d;
    QVERIFY2(m_speicher->laden(4, d, &fehler), qPrintable(fehler));
    QCOMPARE(int(d.wuensche.size()), 1);
    QCOMPARE(d.wuensche[0].gewicht, wunsch);
    const Einstellungen &e = d.einstellungen;
    QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(e.wechselGewicht).arg(e.alleinGewicht).arg(e.wertGewicht[0]).arg(e.wertGewicht[5]),
             einstellungen);
    QCOMPARE(d.begrenzt, meldung);
    // Hans and Anna side by side: the wish is met, with its weight read.
    std::vector<int> index;
    Plan start;
    const Problem p = d.problem(false, index, start);
    const Bewertung b = bewerte(p, start);
    QVERIFY2(b.punkte >= wunsch && b.punkte <= int64_t(hoechstesGewicht) * 20, qPrintable(QString::number(b.punkte)));
    QString err;
    QCOMPARE(cli({QStringLiteral("guete"), QStringLiteral("Hochzeit Müller"), QStringLiteral("--sekunden"),
                  QStringLiteral("1")},
                 &err),
             0);
    QCOMPARE(err.contains(QStringLiteral("Gespeicherte Gewichte")), !meldung.isEmpty());
    // Reading wrote nothing back.
    QCOMPARE(stand(), roh);
}

// A helper writes a weight past the column's use, the same wish twice and a
// wish of a guest to himself. Reading counts the wish and its copy once
// each (as the program shows them), drops the wish to oneself, and the next
// save of the plan stores what the user saw: the weight the dialog allows,
// so that the stored score and the stored weights agree; the note is gone.
void TestSitzplanAngriff::hostileWishRowsAreReadAndTheNextSaveStoresWhatWasShown()
{
    QVERIFY(m_db->exec(QStringLiteral("update sp_wunsch set gewicht = 2147483647")));
    QVERIFY(m_db->exec(QStringLiteral("insert into sp_wunsch (fest_fk, gast_a, gast_b, art, gewicht) "
                                      "select fest_fk, gast_a, gast_b, art, 2147483647 from sp_wunsch")));
    QVERIFY(m_db->exec(QStringLiteral("insert into sp_wunsch (fest_fk, gast_a, gast_b, art, gewicht) "
                                      "select fest_fk, gast_a, gast_a, 2, 7 from sp_wunsch limit 1")));
    QString fehler;
    PlanDaten d;
    QVERIFY2(m_speicher->laden(4, d, &fehler), qPrintable(fehler));
    QCOMPARE(d.begrenzt, QStringLiteral("Gespeicherte Gewichte außerhalb des erlaubten Bereichs wurden begrenzt "
                                        "(2 Wünsche auf 1 bis 100, 0 Einstellungen auf 0 bis 100)."));
    std::vector<int> index;
    Plan start;
    const Problem p = d.problem(false, index, start);
    QCOMPARE(int(p.wuensche.size()), 2);
    // Hans and Anna side by side: both copies met, at the dialog's most.
    QCOMPARE(bewerte(p, start).punkte, int64_t(200));
    // Hans moves one seat on, beside Anna still.
    d.gaeste[0].platz = 5;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(gewicht order by wunsch_pk) from sp_wunsch")),
             QStringLiteral("100,100,7"));
    PlanDaten wieder;
    QVERIFY2(m_speicher->laden(4, wieder, &fehler), qPrintable(fehler));
    QCOMPARE(wieder.begrenzt, QString());
}

// The bound from the process the window starts is the bound computed here:
// on a plan the seat model proves best, the same figure.
void TestSitzplanAngriff::boundProcessAnswersAsTheSolverHere()
{
    SchrankeRechner::setProgramm(QStringLiteral(GASTWERK_CLI));
    Problem p = hochzeit(10, 3);
    p.tische.resize(3);
    p.tische[2].plaetze = 4;
    p.gaeste[4].fest = true;
    p.einstellungen = {2, {3, 0, 0, 0, 0, 0}, 4};
    for (size_t i = 0; i < p.gaeste.size(); ++i)
        p.gaeste[i].wert[0] = int(i % 3);
    const Plan plan = gierig(p);
    const Schranke hier = schranke(p, plan, 30);
    QVERIFY(hier.bekannt && hier.optimumBewiesen);
    SchrankeRechner r;
    std::optional<Schranke> dort;
    QVERIFY(r.starten(p, plan, 30, [&](const Schranke &s) { dort = s; }));
    QTRY_VERIFY_WITH_TIMEOUT(dort.has_value(), 120000);
    QVERIFY(!r.laeuft());
    QCOMPARE(QString::fromLatin1(schrankeText(*dort)), QString::fromLatin1(schrankeText(hier)));
    // The task read back is the task written.
    Problem q;
    Plan start;
    double sekunden = 0;
    QString fehler;
    QVERIFY2(aufgabeLesen(aufgabeText(p, plan, 30), q, start, sekunden, &fehler), qPrintable(fehler));
    QCOMPARE(sekunden, 30.0);
    QCOMPARE(aufgabeText(q, start, sekunden), aufgabeText(p, plan, 30));
    QVERIFY(start == plan);
    QCOMPARE(bewerte(q, start).punkte, bewerte(p, plan).punkte);
}

// Stopped while the solver works on a wedding it would spend ten minutes
// on: the process has ended when the stop returns, nothing of it runs on,
// and no answer comes later.
void TestSitzplanAngriff::stoppedBoundProcessIsGoneAtOnce()
{
    SchrankeRechner::setProgramm(QStringLiteral(GASTWERK_CLI));
    const Problem p = hochzeit(160, 7);
    const Plan plan = automatisch(p, {}, {0.3, 1, -1});
    SchrankeRechner r;
    bool geantwortet = false;
    QVERIFY(r.starten(p, plan, 600, [&](const Schranke &) { geantwortet = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(r.rechnet(), 60000);
    const qint64 pid = r.pid();
    QVERIFY(pid > 0);
    const int pidfd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    QVERIFY2(pidfd >= 0, strerror(errno));
    QVERIFY(!beendet(pidfd));
    QElapsedTimer uhr;
    uhr.start();
    r.abbrechen();
    const qint64 dauer = uhr.elapsed();
    QVERIFY(beendet(pidfd));
    close(pidfd);
    QVERIFY(!r.laeuft());
    QCOMPARE(r.pid(), qint64(0));
    QVERIFY2(dauer < 10000, qPrintable(QString::number(dauer)));
    QCoreApplication::processEvents();
    QVERIFY(!geantwortet);
}

void TestSitzplanAngriff::damagedBoundTaskIsRefused_data()
{
    QTest::addColumn<QByteArray>("aufgabe");
    QTest::newRow("no heading") << QByteArray("sekunden 1\nende\n");
    QTest::newRow("a wish to a guest not there") << QByteArray("gastwerk-schranke 1\nsekunden 1\ntisch 0 4 0\n"
                                                               "gast 0 0 0 -1 -1 - - - - - -\nwunsch 0 5 1 3\nende\n");
    QTest::newRow("a seat past the table") << QByteArray("gastwerk-schranke 1\nsekunden 1\ntisch 0 4 0\n"
                                                         "gast 0 0 0 0 9 - - - - - -\nende\n");
    QTest::newRow("a locked guest at a table but on no seat")
        << QByteArray("gastwerk-schranke 1\nsekunden 1\ntisch 0 4 0\ngast 0 0 1 0 -1 - - - - - -\n"
                      "gast 0 0 0 -1 -1 - - - - - -\nende\n");
    QTest::newRow("a seat at no table") << QByteArray("gastwerk-schranke 1\nsekunden 1\ntisch 0 4 0\n"
                                                      "gast 0 0 0 -1 2 - - - - - -\nende\n");
    QTest::newRow("settings whose sum overflows the score")
        << QByteArray("gastwerk-schranke 1\nsekunden 1\neinstellungen 1000000000 1000000000 0 0 0 0 0 0\n"
                      "tisch 2 2 1\ntisch 0 2 0\ngast 1 0 0 -1 -1 - - - - - -\ngast 2 0 0 -1 -1 - - - - - -\nende\n");
    QTest::newRow("a wish's weight past any plan's")
        << QByteArray("gastwerk-schranke 1\nsekunden 1\ntisch 0 4 0\ngast 0 0 0 -1 -1 - - - - - -\n"
                      "gast 0 0 0 -1 -1 - - - - - -\nwunsch 0 1 5 999999999\nende\n");
    QTest::newRow("a million seats and more")
        << QByteArray("gastwerk-schranke 1\nsekunden 1\n") + QByteArray("tisch 0 999 0\n").repeated(1002) + "ende\n";
    QTest::newRow("no time") << QByteArray("gastwerk-schranke 1\ntisch 0 4 0\nende\n");
    QTest::newRow("cut off") << QByteArray("gastwerk-schranke 1\nsekunden 1\ntisch 0 4 0\n");
}

// A task damaged on its way (or written by someone else) is refused with a
// German text, before any solver starts.
void TestSitzplanAngriff::damagedBoundTaskIsRefused()
{
    QFETCH(QByteArray, aufgabe);
    QProcess p;
    p.start(QStringLiteral(GASTWERK_CLI), {QStringLiteral("sitzplan"), QStringLiteral("schranke")});
    QVERIFY(p.waitForStarted());
    p.write(aufgabe);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    const QString fehler = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(fehler.startsWith(QStringLiteral("Die Aufgabe ist beschädigt (Zeile ")), qPrintable(fehler));
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
}

// One guest who would gladly sit with 20 000 others: a task of one megabyte.
// The process answers with a bound, in a space of 1 GB (the pairs of his
// friends alone would take some ten).
void TestSitzplanAngriff::boundOfAGuestWithThousandsOfFriendsStaysWithinMemory()
{
    Problem p;
    const int n = 20001;
    for (int t = 0; t < 21; ++t)
        p.tische.push_back({QString::number(t + 1), Form::Rund, 999, false});
    p.gaeste.resize(n);
    for (int i = 1; i < n; ++i)
        p.wuensche.push_back({0, i, Art::GernGleicherTisch, 1});
    QProcess prozess;
    prozess.setChildProcessModifier([] {
        const rlimit raum{rlim_t(1) << 30, rlim_t(1) << 30};
        setrlimit(RLIMIT_AS, &raum);
    });
    prozess.start(QStringLiteral(GASTWERK_CLI), {QStringLiteral("sitzplan"), QStringLiteral("schranke")});
    QVERIFY(prozess.waitForStarted());
    prozess.write(aufgabeText(p, Plan(n), 5));
    prozess.closeWriteChannel();
    QVERIFY(prozess.waitForFinished(120000));
    QCOMPARE(prozess.exitStatus(), QProcess::NormalExit);
    QCOMPARE(prozess.exitCode(), 0);
    Schranke s;
    QVERIFY(schrankeLesen(prozess.readAllStandardOutput(), s));
    // He and 998 friends at one table: no bound below that.
    QVERIFY(s.bekannt);
    QVERIFY2(s.wert >= 998, qPrintable(QString::number(s.wert)));
}

// A task of five million tables, well formed but longer than any party's:
// refused in German once the limit is read, before the rest fills the
// memory.
void TestSitzplanAngriff::boundTaskLongerThanAnyPartyIsRefused()
{
    QByteArray aufgabe("gastwerk-schranke 1\nsekunden 1\n");
    const QByteArray tisch("tisch 0 999 0\n");
    aufgabe.reserve(groessteAufgabe + 2 * 1024 * 1024);
    while (aufgabe.size() <= groessteAufgabe + 1024 * 1024)
        aufgabe += tisch;
    aufgabe += "ende\n";
    // The process stops reading half-way: a write into the closed pipe must
    // not end the test.
    const auto vorher = std::signal(SIGPIPE, SIG_IGN);
    QProcess p;
    p.start(QStringLiteral(GASTWERK_CLI), {QStringLiteral("sitzplan"), QStringLiteral("schranke")});
    QVERIFY(p.waitForStarted());
    p.write(aufgabe);
    p.closeWriteChannel();
    const bool fertig = p.waitForFinished(120000);
    std::signal(SIGPIPE, vorher);
    QVERIFY(fertig);
    QCOMPARE(p.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(),
             QStringLiteral("Die Aufgabe ist zu groß (höchstens 64 MB)."));
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
}

// The program that started the bound killed (a crash, the task manager):
// the process does not solve on for nobody, it ends with its parent.
void TestSitzplanAngriff::boundProcessEndsWithTheProgramThatStartedIt()
{
    QTemporaryDir ordner;
    QVERIFY(ordner.isValid());
    const Problem p = hochzeit(160, 7);
    const Plan plan = automatisch(p, {}, {0.3, 1, -1});
    QFile aufgabe(ordner.filePath(QStringLiteral("aufgabe")));
    QVERIFY(aufgabe.open(QIODevice::WriteOnly));
    aufgabe.write(aufgabeText(p, plan, 600));
    aufgabe.close();
    // A shell stands in for the window: it names itself as the parent, as
    // the window does, and starts the process.
    QProcess eltern;
    eltern.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("GASTWERK_SCHRANKE_ELTERN=$$ \"$0\" sitzplan schranke < \"$1\" > /dev/null & echo $!; wait"),
                  QStringLiteral(GASTWERK_CLI), aufgabe.fileName()});
    QVERIFY(eltern.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(eltern.canReadLine(), 60000);
    const pid_t kind = pid_t(eltern.readLine().trimmed().toInt());
    QVERIFY(kind > 0);
    const int pidfd = int(syscall(SYS_pidfd_open, kind, 0));
    QVERIFY2(pidfd >= 0, strerror(errno));
    QCOMPARE(::kill(pid_t(eltern.processId()), SIGKILL), 0);
    QVERIFY(eltern.waitForFinished(60000));
    pollfd f{pidfd, POLLIN, 0};
    const bool weg = poll(&f, 1, 60000) == 1;
    if (!weg)
        ::kill(kind, SIGKILL);
    close(pidfd);
    QVERIFY(weg);
}

void TestSitzplanAngriff::boundHoldsForEveryPlanAndNoPlanLeavingGuestsOutIsBest_data()
{
    QTest::addColumn<int>("saat");
    // Parties where leaving a guest out scores above every plan that seats
    // all (a guest alone, or beside one he would rather not meet, escapes
    // his loss), and a few where it does not.
    for (int saat : {165, 174, 202, 214, 229, 243, 263, 277, 1, 2, 3, 7})
        QTest::addRow("party %d", saat) << saat;
}

// Small parties tried plan by plan: the bound, from the seat model and from
// the models without seats, is never below the best plan that seats every
// guest, and proven best is that very score. A plan that leaves a guest out
// may score more, and is then never called best.
void TestSitzplanAngriff::boundHoldsForEveryPlanAndNoPlanLeavingGuestsOutIsBest()
{
    QFETCH(int, saat);
    Plan start;
    const Problem p = kleinesFest(uint64_t(saat), start);
    int64_t voll = 0, leer = 0;
    Plan leerPlan;
    allePlaene(p, start, voll, leerPlan, leer);
    const Schranke s = schranke(p, start, 20);
    const Schranke ohne = schrankeOhneSitze(p, start, 20);
    if (voll != INT64_MIN) {
        QVERIFY(s.bekannt && s.optimumBewiesen);
        QCOMPARE(s.wert, voll);
        QVERIFY2(!ohne.bekannt || ohne.wert >= voll, qPrintable(QStringLiteral("%1 < %2").arg(ohne.wert).arg(voll)));
    }
    if (leer == INT64_MIN)
        return;
    const Guete g = guete(p, leerPlan);
    QVERIFY(g.unplatziert > 0);
    for (const Schranke &b : {s, ohne}) {
        const QString kurz = gueteKurztext(g, b);
        const QString text = gueteText(p, g, &b).join(QLatin1Char('\n'));
        QVERIFY2(!kurz.contains(QStringLiteral("Bestmöglicher")), qPrintable(kurz));
        QVERIFY2(!text.contains(QStringLiteral("Bestmöglicher")), qPrintable(text));
        if (b.bekannt && !g.harteVerletzt && g.wert >= b.wert)
            QVERIFY2(kurz.endsWith(QStringLiteral(" · %1 Gäste ohne Platz").arg(g.unplatziert)), qPrintable(kurz));
    }
}

// Saving into a deleted event has to be Fehler and not Konflikt, since there is no newer plan to
// reload. It must not bring back rows for the event either.
void TestSitzplanAngriff::eventDeletedWhileThePlanIsOpen()
{

    QString fehler;
    PlanDaten d;
    QVERIFY(m_speicher->laden(4, d, &fehler));
    aendere(d);
    // As the main program deletes an event.
    QVERIFY(m_db->exec(QStringLiteral("delete from ordnung where stimme_fk = 4")));
    QVERIFY(m_db->exec(QStringLiteral("delete from stimme where stimme_pk = 4")));
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Fehler);
    QCOMPARE(fehler, QStringLiteral("Das Fest „Hochzeit Müller“ gibt es nicht mehr; der Sitzplan wurde nicht gespeichert."));
    QCOMPARE(stand(), QStringLiteral(""));
    // The test deletes from ordnung and stimme alone; the zeros show that the plan, its tables and
    // the guest list went with the event.
    QCOMPARE(m_db->value(QStringLiteral("select concat_ws(',', (select count(*) from sp_plan), "
                                        "(select count(*) from sp_tisch), (select count(*) from gast))")),
             QStringLiteral("0,0,0"));
}

// A change to the guest list is not a conflict. The save goes through, drops what belonged to the
// deleted guest, takes in the new one and brings d up to date.
void TestSitzplanAngriff::guestsChangedWhileThePlanIsOpenAreReadWithIt()
{
    QString fehler;
    PlanDaten d;
    QVERIFY(m_speicher->laden(4, d, &fehler));
    aendere(d);
    // Meanwhile Hans is deleted in the main program and Emil handed over.
    QVERIFY(execBound(*m_db, QStringLiteral("delete from person where person_pk = ?"), {m_hans}));
    const int emil = insertGuest(*m_db, QStringLiteral("Emmental"), QStringLiteral("Emil"));
    QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1 where person_pk = ?"), {emil}));
    QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {emil}));
    // The two 'x' stand where the other hand-over test passes the guest's name. The plan still
    // shows "Emil Emmental", so the name it displays does not come from here.
    QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {emil}));
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    // What the caller holds now is what is stored.
    QStringList namen;
    for (const GastZeile &g : d.gaeste)
        namen << g.anzeigename();
    QCOMPARE(namen, (QStringList{QStringLiteral("Anna Bärtschi"), QStringLiteral("Zoë Meier"),
                                 QStringLiteral("Emil Emmental")}));
    PlanDaten e;
    QVERIFY(m_speicher->laden(4, e, &fehler));
    QCOMPARE(d.version, e.version);
    // Of the two wishes from aendere(), Anna with Zoë stays, and Hans with Zoë went with Hans.
    QCOMPARE(int(d.wuensche.size()), 1);
    QCOMPARE(d.gaeste[1].tisch, e.gaeste[1].tisch);
    // With Hans gone, Zoë moves from index 2 to index 1 but keeps the seat 2 that aendere() gave
    // her. Emil now has index 2 and no table, hence -1 below.
    QCOMPARE(d.gaeste[1].platz, 2);
    QCOMPARE(d.gaeste[2].tisch, -1);
}

void TestSitzplanAngriff::cliKilledWhileItSavesLeavesThePlan_data()
{
    QTest::addColumn<QString>("befehl");
    QTest::newRow("automatic plan") << QStringLiteral("auto");
    QTest::newRow("re-seating with few moves") << QStringLiteral("neu-setzen");
}

void TestSitzplanAngriff::cliKilledWhileItSavesLeavesThePlan()
{
    QFETCH(QString, befehl);
    QString fehler;
    const QString vorher = stand();
    // Another user holds the wishes: the command line's save waits there,
    // after it has bumped the version and dropped the old seats.
    const QString name = QStringLiteral("sperre");
    {
        QSqlDatabase sperre = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        sperre.setHostName(TestServer::host());
        sperre.setUserName(TestServer::user());
        sperre.setDatabaseName(m_db->name());
        QVERIFY(sperre.open());
        QSqlQuery q(sperre);
        // The sessions in the database before the command starts.
        const QString vorherSitzungen = TestServer::adminValue(
            QStringLiteral("select group_concat(id) from information_schema.processlist where db = '%1'")
                .arg(m_db->name()));
        QVERIFY(q.exec(QStringLiteral("start transaction")));
        QVERIFY(q.exec(QStringLiteral("select * from sp_wunsch for update")));
        QProcess p;
        p.start(QStringLiteral(GASTWERK_CLI), {QStringLiteral("sitzplan"), befehl,
                                               QStringLiteral("Hochzeit Müller"), QStringLiteral("--sekunden"),
                                               QStringLiteral("0.1")});
        QVERIFY(p.waitForStarted());
        const QString db = m_db->name();
        const bool wartet = TestServer::waitFor([&] { return TestServer::rowLockWaits(db) > 0; });
        // The command's sessions, to know when the server has ended them.
        const QString sitzungen = TestServer::adminValue(
            QStringLiteral("select group_concat(id) from information_schema.processlist where db = '%1' "
                           "and id not in (%2)")
                .arg(db, vorherSitzungen));
        if (!wartet) {
            p.kill();
            p.waitForFinished();
            sperre.close();
        }
        // Otherwise: what the command said, and what the server was doing.
        QVERIFY2(wartet, qPrintable(QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput()) +
                                    TestServer::adminValue(QStringLiteral(
                                        "select group_concat(concat_ws(':', command, state, left(info, 70)) "
                                        "separator ' ; ') from information_schema.processlist"))));
        p.kill(); // SIGKILL
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(q.exec(QStringLiteral("rollback")));
        // The server ends the dead client's sessions, and rolls their
        // transaction back, when it notices.
        QVERIFY(TestServer::waitFor([&] {
            return sitzungen.isEmpty() ||
                   TestServer::adminValue(
                       QStringLiteral("select count(*) from information_schema.processlist where id in (%1)")
                           .arg(sitzungen)) == QLatin1String("0");
        }));
        sperre.close();
    }
    QSqlDatabase::removeDatabase(name);
    QCOMPARE(stand(), vorher);
    // And the next run stores a whole plan.
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Hochzeit Müller"), QStringLiteral("--sekunden"),
                  QStringLiteral("0.1")},
                 &fehler),
             0);
    QCOMPARE(m_db->value(QStringLiteral("select version from sp_plan where fest_fk = 4")), QStringLiteral("2"));
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from sp_plan")), QStringLiteral("1"));
}

void TestSitzplanAngriff::cliPdfOnAFullDiskKeepsTheEarlierFile_data()
{
    // A list rather than a string, because the A6 cards need an option beside the kind of PDF.
    QTest::addColumn<QStringList>("art");
    QTest::newRow("tische") << QStringList{"tische"};
    QTest::newRow("wer-sitzt-wo") << QStringList{"wer-sitzt-wo"};
    QTest::newRow("tischkarten") << QStringList{"tischkarten"};
    QTest::newRow("tischkarten --a6") << QStringList{"tischkarten", "--a6"};
    QTest::newRow("plan") << QStringList{"plan"};
}

// A limit on the file size plays the full disk. The command must report the failure with status 1,
// keep the earlier file byte for byte and leave no half-written one beside it.
void TestSitzplanAngriff::cliPdfOnAFullDiskKeepsTheEarlierFile()
{
    QFETCH(QStringList, art);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("plan.pdf"));
    const QStringList befehl = QStringList{QStringLiteral("pdf")} + art +
                               QStringList{QStringLiteral("Hochzeit Müller"), QStringLiteral("-o"), datei};
    {
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-earlier\n");
    }
    // By default this signal ends the process when a write goes past the limit. Ignored, it lets
    // the write fail with an error, which is what the command has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers the soft limit to 3000 bytes and leaves the hard one, so that the old value can be
    // set again.
    small.rlim_cur = 3000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString fehler;
    const int rc = cli(befehl, &fehler);
    // The limit holds for the whole test process, so it is lifted before the first check that
    // could leave the function.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QCOMPARE(rc, 1);
    QVERIFY2(fehler.contains(QStringLiteral("kann nicht geschrieben werden")), qPrintable(fehler));
    QFile f(datei);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("%PDF-earlier\n"));
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plan.pdf")});
    // With room on the disk the same command replaces it.
    QCOMPARE(cli(befehl, &fehler), 0);
    // The finished PDF is larger than the 3000 bytes allowed before, so the first run did hit the
    // limit.
    QVERIFY(QFileInfo(datei).size() > 3000);
}

void TestSitzplanAngriff::levelsThroughTheCli_data()
{
    // recht is the level handed to helfer::einladen(). autoStatus and autoFehler are what
    // "sitzplan auto" must return and print when it runs as that helper.
    QTest::addColumn<QString>("recht");
    QTest::addColumn<int>("autoStatus");
    QTest::addColumn<QString>("autoFehler");
    QTest::addColumn<bool>("vorDemPlan"); // invited before the seating tables existed
    QTest::newRow("LESEN") << "LESEN" << 1 << "Mit dem Recht LESEN kann der Sitzplan nicht geändert werden.\n"
                           << false;
    QTest::newRow("SCHREIBEN") << "SCHREIBEN" << 0 << "" << false;
    QTest::newRow("SCHREIBEN before the plan") << "SCHREIBEN" << 0 << "" << true;
}

// Invites a helper, logs the command line in as him, and lets him print and then plan. Printing
// must work at both levels and leave the plan alone; planning must change it exactly when the
// status is 0.
void TestSitzplanAngriff::levelsThroughTheCli()
{
    QFETCH(QString, recht);
    QFETCH(int, autoStatus);
    QFETCH(QString, autoFehler);
    QFETCH(bool, vorDemPlan);
    QString fehler;
    if (vorDemPlan)
        QVERIFY(m_db->exec(QStringLiteral("drop table sp_wunsch, sp_gast, sp_tisch, sp_plan"), &fehler));
    // A helper of that level, as the main program invites one; here without
    // TLS and with a known password, on the local server.
    m_helfer = QStringLiteral("ATK_") + recht;
    // Clears an account of the same name that an earlier, broken-off run may have left on the
    // server. m_helfer is set first, so cleanup() drops the account even if a check below fails.
    TestServer::adminExec(QStringLiteral("drop user if exists '%1'@'%'").arg(m_helfer));
    m_db->exec(QStringLiteral("delete from rolle where name = '%1'").arg(m_helfer));
    helfer::Invitation inv;
    QVERIFY2(helfer::einladen(m_db->dm().db_connection(), m_db->name(), m_helfer, recht, &inv, &fehler),
             qPrintable(fehler));
    if (vorDemPlan) {
        // The administrator opens the seating plan afterwards.
        QVERIFY2(m_speicher->tabellenAnlegen(&fehler), qPrintable(fehler));
        // Runs while the ini file still names root, so the plan exists before the helper comes to
        // it.
        QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Hochzeit Müller"), QStringLiteral("--sekunden"),
                      QStringLiteral("0.1")}),
                 0);
    }
    QVERIFY(TestServer::adminExec(QStringLiteral("alter user '%1'@'%' identified by 'geheim' require none").arg(m_helfer),
                                  &fehler));
    // From here on cli() works as the helper. stand() keeps reading through the admin connection
    // and does not depend on his rights.
    db_ini::write(db_ini::fileName(), DbSettings{m_helfer, "geheim", m_db->name(), "localhost"});
    const QString vorher = stand();

    // Every level reads and prints the plan.
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("wer.pdf"));
    QCOMPARE(cli({QStringLiteral("pdf"), QStringLiteral("wer-sitzt-wo"), QStringLiteral("Hochzeit Müller"),
                  QStringLiteral("-o"), datei},
                 &fehler),
             0);
    QVERIFY2(QFileInfo(datei).size() > 0, qPrintable(fehler));
    QCOMPARE(stand(), vorher);

    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Hochzeit Müller"), QStringLiteral("--sekunden"),
                  QStringLiteral("0.1")},
                 &fehler),
             autoStatus);
    QCOMPARE(fehler, autoFehler);
    // A refusal must leave the plan as it was. A success must show in it, if by nothing more than
    // the raised version.
    QCOMPARE(stand() == vorher, autoStatus != 0);
}

void TestSitzplanAngriff::handOverOfOneGuestTwiceAtOnceListsHimOnce()
{
    // Two main programs hand over the same event at once: the first is held
    // inside its insert, after it found Emil missing from the list; then the
    // second one starts.
    const int emil = insertGuest(*m_db, QStringLiteral("Emmental"), QStringLiteral("Emil"));
    QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {emil}));
    QVERIFY(m_db->exec(QStringLiteral("create trigger atk_halt before insert on gast for each row "
                                      "update atk_sperre set x = x + 1")));
    const QString db = m_db->name();
    std::atomic<int> fertig{0};
    QString fehler[2];
    auto uebergabe = [&](int nr) {
        const QString name = QStringLiteral("uebergabe_%1").arg(nr);
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            con.setHostName(TestServer::host());
            con.setUserName(TestServer::user());
            con.setDatabaseName(db);
            QSqlQuery q(con);
            if (!con.open() || !q.exec(QStringLiteral("call in_gastlist(%1, 'Emmental', 'Emil', 4)").arg(emil)))
                fehler[nr] = q.lastError().text() + con.lastError().text();
            con.close();
        }
        QSqlDatabase::removeDatabase(name);
        ++fertig;
    };
    const QString sperreName = QStringLiteral("sperre");
    {
        QSqlDatabase sperre = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), sperreName);
        sperre.setHostName(TestServer::host());
        sperre.setUserName(TestServer::user());
        sperre.setDatabaseName(db);
        QVERIFY(sperre.open());
        QSqlQuery q(sperre);
        QVERIFY(q.exec(QStringLiteral("start transaction")));
        QVERIFY(q.exec(QStringLiteral("update atk_sperre set x = x + 1")));
        std::thread erste(uebergabe, 0);
        const bool ersteWartet = TestServer::waitFor([&] { return TestServer::rowLockWaits(db) == 1; });
        std::thread zweite(uebergabe, 1);
        // The second waits too, in its own insert, having found Emil missing
        // as the first did: only the table's key can keep him off twice.
        const bool zweiteWartet = TestServer::waitFor([&] { return TestServer::rowLockWaits(db) >= 2; });
        q.exec(QStringLiteral("rollback"));
        erste.join();
        zweite.join();
        sperre.close();
        QVERIFY(ersteWartet);
        QVERIFY(zweiteWartet);
    }
    QSqlDatabase::removeDatabase(sperreName);
    QCOMPARE(fertig.load(), 2);
    QCOMPARE(fehler[0], QString());
    QCOMPARE(fehler[1], QString());
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from gast where fest_fk = 4 and person_fk = %1").arg(emil)),
             QStringLiteral("1"));
}

QTEST_MAIN(TestSitzplanAngriff)
#include "tst_sitzplan_angriff.moc"
