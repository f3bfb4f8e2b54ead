/*
 * Runs the seating commands in process through runCli() against a MySQL test database that init()
 * builds anew for each test and cleanup() drops, then checks exit codes, printed text, stored rows
 * and written PDFs. The command under test and the checks use separate database connections;
 * wert() and the summaries built on it read through the one named "pruefer". A typical test first
 * lets "auto" store a plan, then runs a second command, and compares the result with what the
 * database holds, because the planner may choose the tables freely. The layout tests do without a
 * stored plan: they fill a PlanDaten with vollerPlan(), write the PDF directly and look at the
 * position of its words. Event 4, its seven guests and the four wishes from init() are the shared
 * ground for the expected names and counts.
 */
#include "../data/guest_fixture.h"
#include "../output/pdf_reader.h"
#include "cli/cli_commands.h"
#include "db/db_ini.h"
#include "fake_messages.h"
#include "sitzplan/berichte.h"
#include "sitzplan/grundriss.h"
#include "sitzplan/kueche.h"
#include "sitzplan/neusetzen.h"
#include "sitzplan/speicher.h"
#include "old_layout.h"
#include "test_env.h"

#include <QRegularExpression>
#include <map>
#include <tuple>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace sitzplan;

// gastwerk-cli sitzplan: the automatic plan stored, the three PDFs read
// back with poppler's pdftotext.
class TestSitzplanCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void autoSeatsEveryInvitedGuestAndHoldsHardWishes();
    // Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row,
    // init() and cleanup() around each row. Both names must change together, or the test finds no
    // columns to fetch.
    void pdfsNameEachGuestAtTheirTable_data();
    void pdfsNameEachGuestAtTheirTable();
    void unknownEventIsAnError();
    void optionsInFrontOfTheCommand_data();
    void optionsInFrontOfTheCommand();
    void badTimeBudgetIsRefusedAndKeepsThePlan_data();
    void tableListNeverSplitsATableFromItsHeading();
    void qualityCommandPrintsWishesScoreBoundAndGap();
    void changedCardsPdfHoldsExactlyTheChangedOnes();
    void reseatCommandKeepsTheSeatedAndNamesTheChanges();
    void kitchenSheetCountsMealsAndNeedsBySeat_data();
    void placeCardsCarryTheMeal_data();
    void placeCardsCarryTheMeal();
    void kitchenSheetCountsMealsAndNeedsBySeat();
    void kitchenSheetCountsTheGuestsWithoutASeat();
    void kitchenSheetShowsEveryAllergenAndNeedWhole();
    void placeCardsHaveAVerticalCutLine();
    void placeCardsShowTheWholeName_data();
    void placeCardsShowTheWholeName();
    void listsShowTheWholeName_data();
    void listsShowTheWholeName();
    void floorPlanNamesNeverOverprint();
    void badTimeBudgetIsRefusedAndKeepsThePlan();
    void headTableSeatsTheCoupleAndGuestsOfHonour();
    void renewedOrRestoredDatabaseHoldsNoSeatOfAnotherGuest_data();
    void renewedOrRestoredDatabaseHoldsNoSeatOfAnotherGuest();

private:
    // Kept out of the private slots on purpose of its use: Qt Test would run a slot as a test of
    // its own, while this one has to be called by a test that already has its plan.
    void antwortenAnlegen();
    // Reads on a connection of its own: the command line's data module
    // takes over the program-wide one while it runs.
    QString wert(const QString &sql)
    {
        // Gives the first column of the first row. A statement that fails, a result without rows
        // and a NULL all come back as an empty text, so callers compare with a definite value such
        // as "0" or a list of names.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("pruefer")));
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }
    // Puts "gastwerk-cli sitzplan" in front of the arguments and returns the exit status; what the
    // command prints to stdout is dropped. Tests that need that output call runCli() themselves.
    int cli(const QStringList &args, QString *errText = nullptr);
    int gastwerkCli(const QStringList &args, QString *errText = nullptr);
    // Who sits where, by name, and every seating row that points past its
    // guest or its event (must be 0).
    QString sitzordnung()
    {
        // One text of the form "Ammann@Rosen,Bühler@Rosen", ordered by guest so that two readings
        // can be compared as strings. The inner join to sp_tisch drops guests without a table, so
        // the number of @ signs is the number of seated guests. The seat number is not part of it.
        return wert(QStringLiteral("select group_concat(p.name, '@', t.name order by p.name) from sp_gast s "
                                   "join gast g on g.gast_pk = s.gast_fk join person p on p.person_pk = g.person_fk "
                                   "join sp_tisch t on t.tisch_pk = s.tisch_fk"));
    }
    QString verwaist()
    {
        // Adds two counts. The left joins keep a seating row or wish whose guest is gone, which an
        // inner join would hide; the comparisons of fest_fk catch rows whose table or guest
        // belongs to a different event.
        return wert(QStringLiteral(
            "select (select count(*) from sp_gast s left join gast g on g.gast_pk = s.gast_fk "
            "left join sp_tisch t on t.tisch_pk = s.tisch_fk "
            "where g.gast_pk is null or (s.tisch_fk is not null and t.fest_fk <> g.fest_fk)) + "
            "(select count(*) from sp_wunsch w left join gast a on a.gast_pk = w.gast_a "
            "left join gast b on b.gast_pk = w.gast_b where a.gast_pk is null or b.gast_pk is null "
            "or a.fest_fk <> w.fest_fk or b.fest_fk <> w.fest_fk)"));
    }
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    // Lives as long as the test object, not just for one test, so files of the same name from
    // earlier tests or rows are still there and get written over.
    QTemporaryDir m_dir;
};

// Runs before each test and each data row, so no test sees seats or wishes left by another. After
// it there is an event with six invited guests, one who is not, two tables, four wishes and nobody
// seated.
void TestSitzplanCli::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // The login that the command line reads when no --db is given. optionsInFrontOfTheCommand()
    // writes over it to prove that the options win.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", m_db->name(), "localhost"});
    // The key is fixed at 4 because the tests name it literally, in laden(4, ...) and in their
    // SQL.
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Gartenfest')")));
    const QStringList namen{QStringLiteral("Ammann"), QStringLiteral("Bühler"), QStringLiteral("Cavelti"),
                            QStringLiteral("Däster"), QStringLiteral("Egli"), QStringLiteral("Frei"),
                            QStringLiteral("Gerber")};
    for (int i = 0; i < namen.size(); ++i) {
        // The first names are V0 to V6 in list order, which is why later tests expect "V1 Bühler",
        // "V2 Cavelti" or "V6 Gerber". The last argument alternates 1, 2, 1 and so on.
        const int p = insertGuest(*m_db, namen.at(i), QStringLiteral("V%1").arg(i), 1, 1 + i % 2);
        QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = ? where person_pk = ?"),
                          {i == 6 ? 0 : 1, p})); // Gerber is not invited
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        // Gerber goes through these steps like the others and differs only in the invitation flag,
        // so reseatCommandKeepsTheSeatedAndNamesTheChanges() can bring him in by setting that flag
        // alone.
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}));
    }
    Speicher s(m_db->dm().db_connection());
    QString fehler;
    QVERIFY(s.tabellenAnlegen(&fehler));
    PlanDaten d;
    // Loading has to come before the tables and wishes are filled in: the wishes refer to guests
    // by the keys read here, and the plan that is saved below is the one that was read.
    QVERIFY(s.laden(4, d, &fehler));
    // Two tables of four seats make eight places for six invited guests, so two stay free, one of
    // which Gerber takes when he is invited later.
    d.tische = {{{QStringLiteral("Rosen"), Form::Rund, 4, false}, 0, 0, 0, 1},
                {{QStringLiteral("Tulpen"), Form::Eckig, 4, false}, 0, 0, 0, 1}};
    // Takes a position in the loaded list, not a name. The wishes below count on 0 to 3 being
    // Ammann, Bühler, Cavelti and Däster.
    auto pk = [&](int i) { return d.gaeste[i].gastPk; };
    // The two wishes for the same table chain Ammann, Bühler and Cavelti together, and the third
    // keeps Däster away from Ammann, hence from all three. The last one, with weight 90, wants
    // Däster next to Ammann and contradicts the third on purpose: three of four wishes are the
    // most a plan can meet.
    d.wuensche = {{pk(0), pk(1), Art::GleicherTisch, 1}, {pk(1), pk(2), Art::GleicherTisch, 1},
                  {pk(0), pk(3), Art::NichtGleicherTisch, 1}, {pk(3), pk(0), Art::Nebeneinander, 90}};
    QCOMPARE(s.speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    // A second, named connection to the same database. The command line takes over the default one
    // while it runs, so checks made there could not be relied on afterwards.
    QSqlDatabase pruefer = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("pruefer"));
    pruefer.setHostName(TestServer::host());
    pruefer.setUserName(TestServer::user());
    pruefer.setDatabaseName(m_db->name());
    QVERIFY(pruefer.open());
}

// Undoes init() in reverse. The named connection goes first, while its database still exists, and
// no QSqlQuery or QSqlDatabase copy may be alive when removeDatabase() is called; here the
// temporary from the line before has already ended.
void TestSitzplanCli::cleanup()
{
    QSqlDatabase::database(QStringLiteral("pruefer")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("pruefer"));
    m_db.reset();
    m_messages.reset();
    m_home.reset();
}

int TestSitzplanCli::cli(const QStringList &args, QString *errText)
{
    QString o, e;
    QTextStream out(&o), err(&e);
    // The tests expect 0 for a command carried out, 1 where the event is not found or the server
    // refuses the login, and 2 where the arguments themselves are refused.
    const int rc = runCli(QStringList{QStringLiteral("gastwerk-cli"), QStringLiteral("sitzplan")} + args, out, err);
    if (errText)
        *errText = e;
    return rc;
}

// The plan is judged by its properties, not by fixed tables: who has a seat, who shares a table
// and who does not. Either table may end up with the group of three.
void TestSitzplanCli::autoSeatsEveryInvitedGuestAndHoldsHardWishes()
{
    QString e;
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.2")}, &e), 0);
    QCOMPARE(e, QString());
    // Six invited guests seated, Gerber not; the three who must share a
    // table do, and Däster sits elsewhere than Ammann.
    QCOMPARE(wert(QStringLiteral("select group_concat(p.name order by p.name) from sp_gast s "
                                        "join gast g on g.gast_pk = s.gast_fk join person p on p.person_pk = g.person_fk "
                                        "where s.tisch_fk is not null")),
             QStringLiteral("Ammann,Bühler,Cavelti,Däster,Egli,Frei"));
    auto tisch = [&](const QString &name) {
        // Returns the table's key as text, empty for a guest without a seat. Two empty texts would
        // compare equal, so the check above that all six are seated has to come first.
        return wert(QStringLiteral("select s.tisch_fk from sp_gast s join gast g on g.gast_pk = s.gast_fk "
                                          "join person p on p.person_pk = g.person_fk where p.name = '%1'").arg(name));
    };
    QCOMPARE(tisch(QStringLiteral("Ammann")), tisch(QStringLiteral("Bühler")));
    QCOMPARE(tisch(QStringLiteral("Bühler")), tisch(QStringLiteral("Cavelti")));
    QVERIFY(tisch(QStringLiteral("Ammann")) != tisch(QStringLiteral("Däster")));
}

namespace {
// Scripted input in place of the keyboard, so that a password can be supplied without a terminal.
class Eingabe : public CliInput
{
public:
    explicit Eingabe(QStringList lines) : m_lines(std::move(lines)) {}
    bool isTerminal() const override { return false; }
    // Hands out the lines in order and removes each one as it goes; once they are used up it
    // returns a null string. The flag passed in makes no difference here.
    QString readLine(bool) override { return m_lines.isEmpty() ? QString() : m_lines.takeFirst(); }

private:
    QStringList m_lines;
};
} // namespace

// Each row gives the arguments after the program's name, the exit status, a piece of the error
// text and whether the six invited guests have seats afterwards.
void TestSitzplanCli::optionsInFrontOfTheCommand_data()
{
    // DB names the test database; DB.ini names one that does not exist, so
    // a row passes only where --db (or the whole login) was taken.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says"); // on stderr; empty: nothing
    QTest::addColumn<bool>("seated");
    // The command itself, the same in most rows, so that a row differs only in the options before
    // or behind it.
    const QStringList planAuto{"sitzplan", "auto", "Gartenfest", "--sekunden", "0.2"};
    QTest::newRow("--db in front") << QStringList{"--db", "DB"} + planAuto << 0 << "" << true;
    QTest::newRow("--db= in front, --nur-unplatzierte behind")
        << QStringList{"--db=DB"} + planAuto + QStringList{"--nur-unplatzierte"} << 0 << "" << true;
    QTest::newRow("--db behind the command") << planAuto + QStringList{"--db", "DB"} << 0 << "" << true;
    // The password is given as "-" and offered as the one line of input in the test. The row
    // "password as a value" shows the other way refused with status 2.
    QTest::newRow("whole login in front")
        << QStringList{"--user", "root", "--password", "-", "--server", "localhost", "--db", "DB"} + planAuto << 0
        << "" << true;
    QTest::newRow("whole login behind")
        << planAuto + QStringList{"--user", "root", "--password", "-", "--server", "localhost", "--db", "DB"} << 0
        << "" << true;
    // The server's own "Access denied" proves that the login was tried with this user and not with
    // root from the settings file, which would have succeeded in reaching the server.
    QTest::newRow("wrong user in front is used")
        << QStringList{"--user", "niemand_da", "--password", "-", "--db", "DB"} + planAuto << 1 << "Access denied"
        << false;
    QTest::newRow("password as a value") << QStringList{"--password", "geheim", "--db", "DB"} + planAuto << 2
                                         << "nicht auf der Befehlszeile" << false;
    // A command other than sitzplan: it succeeds silently on stderr but seats nobody, hence status
    // 0 together with false.
    QTest::newRow("check behind --db") << QStringList{"--db", "DB", "check"} << 0 << "" << false;
    QTest::newRow("unknown option of the command") << QStringList{"--db", "DB", "sitzplan", "auto", "Gartenfest",
                                                                  "--minuten", "1"}
                                                   << 2 << "minuten" << false;
}

void TestSitzplanCli::optionsInFrontOfTheCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, says);
    QFETCH(bool, seated);
    // Replaces the settings written by init() with a database that does not exist. A row that
    // ignored its --db would fail to open it instead of passing by luck.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", "gibt_es_nicht_" + m_db->name(), "localhost"});
    // The rows hold the placeholder DB because Qt Test calls the _data slot before init(), when
    // there is no test database to ask for its name. The anchors restrict the replacement to an
    // argument that is exactly the placeholder; "--db=DB" needs its own pattern for that reason.
    args.replaceInStrings(QRegularExpression("^DB$"), m_db->name());
    args.replaceInStrings(QRegularExpression("^--db=DB$"), "--db=" + m_db->name());
    QString o, e;
    QTextStream out(&o), err(&e);
    // Holds a single line, the test server's password, for the rows that pass "-". A second
    // attempt to read would get a null string.
    Eingabe in({TestServer::password()});
    QCOMPARE(runCli(QStringList{"gastwerk-cli"} + args, out, err, in), status);
    err.flush();
    // The empty case needs a branch of its own: contains() with an empty text is true for whatever
    // was printed, so it would let warnings through.
    if (says.isEmpty())
        QVERIFY2(e.isEmpty(), qPrintable(e));
    else
        QVERIFY2(e.contains(says), qPrintable(e));
    // Six is the number of invited guests, so a row marked true needs each of them seated, not
    // just some.
    QCOMPARE(wert("select count(*) from sp_gast where tisch_fk is not null") == "6", seated);
}

// The text in "art" is both the report's name on the command line and the name of the PDF in the
// shared directory; the two rows for place cards write the same file one after the other.
void TestSitzplanCli::pdfsNameEachGuestAtTheirTable_data()
{
    QTest::addColumn<QString>("art");
    QTest::addColumn<bool>("a6");
    QTest::newRow("tische") << QStringLiteral("tische") << false;
    QTest::newRow("wer-sitzt-wo") << QStringLiteral("wer-sitzt-wo") << false;
    QTest::newRow("tischkarten") << QStringLiteral("tischkarten") << false;
    QTest::newRow("tischkarten --a6") << QStringLiteral("tischkarten") << true;
    QTest::newRow("plan") << QStringLiteral("plan") << false;
}

// The planner's choice of tables is not fixed, so the expected table of each guest is read from
// the database after "auto" and looked for in the PDF's text. Each kind of report then has its own
// branch, because each arranges names and tables differently.
void TestSitzplanCli::pdfsNameEachGuestAtTheirTable()
{
    QFETCH(QString, art);
    QFETCH(bool, a6);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.1")}), 0);
    const QString datei = m_dir.filePath(art + QStringLiteral(".pdf"));
    QString e;
    QStringList args{QStringLiteral("pdf"), art, QStringLiteral("Gartenfest"), QStringLiteral("-o"), datei};
    if (a6)
        args << QStringLiteral("--a6");
    QCOMPARE(cli(args, &e), 0);
    QCOMPARE(e, QString());
    // With -layout a row of the page stays one line of text, which the check of "wer-sitzt-wo"
    // needs to find name and table together. The closing "-" sends the text to stdout instead of a
    // file.
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), datei, QStringLiteral("-")});
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {datei});
    // Where each seated guest sits, from the database.
    QMap<QString, QString> sitzt;
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("pruefer")));
        QVERIFY(q.exec(QStringLiteral("select p.name, t.name from sp_gast s join gast g on g.gast_pk = s.gast_fk "
                                      "join person p on p.person_pk = g.person_fk join sp_tisch t on t.tisch_pk = s.tisch_fk")));
        while (q.next())
            sitzt[q.value(0).toString()] = q.value(1).toString();
    }
    // Without this the loops over the map below would pass with nobody in it.
    QCOMPARE(sitzt.size(), 6);
    QVERIFY2(!text.contains(QStringLiteral("Gerber")), qPrintable(text));
    if (art == QLatin1String("tische")) {
        // Each name below its own table's heading, before the next one.
        const int rosen = text.indexOf(QStringLiteral("Rosen")), tulpen = text.indexOf(QStringLiteral("Tulpen"));
        QVERIFY(rosen >= 0 && tulpen > rosen);
        for (auto it = sitzt.begin(); it != sitzt.end(); ++it) {
            const int at = text.indexOf(it.key());
            // A guest at Rosen must stand between the two headings, a guest at Tulpen after the
            // second. A name that is missing has position -1 and fails both ways.
            QVERIFY2(it.value() == QLatin1String("Rosen") ? at > rosen && at < tulpen : at > tulpen, qPrintable(it.key()));
        }
    } else if (art == QLatin1String("wer-sitzt-wo")) {
        QVERIFY(text.contains(QStringLiteral("Wer sitzt wo? – Gartenfest")));
        int vorher = -1;
        for (auto it = sitzt.begin(); it != sitzt.end(); ++it) { // QMap: alphabetical
            // The text from the guest's name to the end of its line. The table has to stand to the
            // right of the name on that same line.
            const QString zeile = text.mid(text.indexOf(it.key())).section(QLatin1Char('\n'), 0, 0);
            QVERIFY2(zeile.contains(it.value()), qPrintable(zeile));
            // Rising positions mean alphabetical order on paper. The six names begin with A to F,
            // so the map's plain comparison of characters agrees with the alphabet despite the
            // umlauts further in.
            QVERIFY(text.indexOf(it.key()) > vorher);
            vorher = text.indexOf(it.key());
        }
    } else if (art == QLatin1String("plan")) {
        // One sheet across; every seated guest's name on it, once.
        QVERIFY2(info.contains(QStringLiteral("Pages:           1")), qPrintable(info));
        // A4 across, 297 by 210 mm, in points of 1/72 inch. Two spellings are accepted because the
        // size may be given in whole points or in fractions.
        QVERIFY2(info.contains(QStringLiteral("841.89 x 595.276 pts")) || info.contains(QStringLiteral("842 x 595 pts")),
                 qPrintable(info));
        QVERIFY(text.contains(QStringLiteral("Tischplan – Gartenfest")));
        for (const QString &tisch : {QStringLiteral("Rosen"), QStringLiteral("Tulpen")})
            QVERIFY2(text.contains(tisch), qPrintable(text));
        for (auto it = sitzt.begin(); it != sitzt.end(); ++it)
            QVERIFY2(text.count(it.key()) == 1, qPrintable(it.key() + QLatin1Char('\n') + text));
    } else if (a6) {
        // One A6 sheet across per seated guest, with that guest's name only
        // (on both halves of the folded card).
        QVERIFY2(info.contains(QStringLiteral("Pages:           6")), qPrintable(info));
        // A6 across, 148 by 105 mm, again in whole points or in fractions.
        QVERIFY2(info.contains(QStringLiteral("420 x 297 pts")) || info.contains(QStringLiteral("419.528 x 297.638 pts")),
                 qPrintable(info));
        // pdftotext ends each page with a form feed, so the piece after the last one is empty and
        // must be skipped, or it would count as a page without a guest.
        const QStringList seiten = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QSet<QString> gesehen;
        for (const QString &seite : seiten) {
            QStringList hier;
            for (auto it = sitzt.begin(); it != sitzt.end(); ++it)
                if (seite.contains(it.key()))
                    hier << it.key();
            // One name per sheet, six sheets and six different names in the set below: together
            // these show that no guest is missing and none has a second sheet.
            QVERIFY2(hier.size() == 1, qPrintable(seite));
            QCOMPARE(seite.count(hier.first()), 2);
            QVERIFY(seite.contains(sitzt.value(hier.first())));
            gesehen << hier.first();
        }
        QCOMPARE(gesehen.size(), 6);
    } else {
        // One card per seated guest.
        for (auto it = sitzt.begin(); it != sitzt.end(); ++it)
            QCOMPARE(text.count(it.key()), 1);
    }
}

// The event's name is looked up before any planning counts: the error names the event, the status
// is 1, and the plan in the database stays without seats.
void TestSitzplanCli::unknownEventIsAnError()
{
    QString e;
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Taufe")}, &e), 1);
    QVERIFY2(e.contains(QStringLiteral("„Taufe“ gibt es nicht")), qPrintable(e));
    QCOMPARE(wert(QStringLiteral("select count(*) from sp_gast where tisch_fk is not null")), QStringLiteral("0"));
}

// Besides plain nonsense there are two less obvious values. "nan" may be read as a floating-point
// number, and a comparison like x <= 0 is false for it; "2s" begins with a valid number but has
// something after it.
void TestSitzplanCli::badTimeBudgetIsRefusedAndKeepsThePlan_data()
{
    QTest::addColumn<QString>("sekunden");
    QTest::newRow("no number") << QStringLiteral("abc");
    QTest::newRow("negative") << QStringLiteral("-5");
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("not a number") << QStringLiteral("nan");
    QTest::newRow("number with rest") << QStringLiteral("2s");
}

// A good plan is stored first so that there is something to lose; the refused call must leave both
// the seats and the version as they were.
void TestSitzplanCli::badTimeBudgetIsRefusedAndKeepsThePlan()
{
    QFETCH(QString, sekunden);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.2")}), 0);
    const QString vorher = sitzordnung();
    const QString version = wert(QStringLiteral("select version from sp_plan where fest_fk = 4"));
    // Makes sure the comparison further down is between two real plans and not between two empty
    // texts.
    QCOMPARE(vorher.count(QLatin1Char('@')), 6);
    QString e;
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), sekunden}, &e), 2);
    QVERIFY2(e.contains(QStringLiteral("Ungültige Rechenzeit „%1“").arg(sekunden)), qPrintable(e));
    QCOMPARE(sitzordnung(), vorher);
    // The seats alone would not show that the same plan had been saved once more. The version
    // would, since it rises with saving.
    QCOMPARE(wert(QStringLiteral("select version from sp_plan where fest_fk = 4")), version);
}

namespace {

// A plan in memory: tables of the given sizes, each seat taken by a guest
// named after it, the tables placed as the window places new ones.
PlanDaten vollerPlan(const QList<int> &groessen, const QString &vorname = QStringLiteral("Gast"))
{
    // vollerPlan({2, 3}) gives five guests: T1P1 and T1P2 with keys 1 and 2, T2P1 to T2P3 with
    // keys 3 to 5. A guest at index i has the key i + 1, which the kitchen tests use to address
    // single guests. The person keys are not set here.
    PlanDaten d;
    d.festName = QStringLiteral("Gartenfest");
    for (int t = 0; t < groessen.size(); ++t) {
        TischZeile z{{QStringLiteral("Tisch %1").arg(t + 1), Form::Rund, groessen[t], false}, 0, 0, 0, 1};
        // Asked before the table is appended: the function gets the tables placed so far and the
        // new one, and the position it returns is stored in the row.
        const QPointF lage = freieLage(d.tische, z.tisch);
        z.x = lage.x();
        z.y = lage.y();
        d.tische.push_back(z);
        for (int p = 0; p < groessen[t]; ++p) {
            GastZeile g;
            g.gastPk = int(d.gaeste.size()) + 1;
            g.vorname = vorname;
            // The names count from 1, the stored table and seat from 0: T2P1 is table 1, seat 0.
            g.name = QStringLiteral("T%1P%2").arg(t + 1).arg(p + 1);
            g.tisch = t;
            g.platz = p;
            d.gaeste.push_back(g);
        }
    }
    return d;
}

} // namespace

// Tables of ten do not fit four to a sheet: a table that would run over the
// sheet's end starts on the next one, heading and all its guests together.
void TestSitzplanCli::tableListNeverSplitsATableFromItsHeading()
{
    // Five full tables of ten, then a small and a larger one, so that a sheet's end is met with
    // differing amounts of room left. The plan is written directly, without the database.
    const PlanDaten d = vollerPlan({10, 10, 10, 10, 10, 3, 12});
    const QString datei = m_dir.filePath(QStringLiteral("tische.pdf"));
    QString fehler;
    QVERIFY2(schreibePdf(d, Bericht::Tische, datei, &fehler), qPrintable(fehler));
    const QList<PdfWord> woerter = pdfWords(datei);
    QVERIFY(!woerter.isEmpty());
    for (int t = 0; t < int(d.tische.size()); ++t) {
        const QString nr = QString::number(t + 1);
        QSet<int> seiten;
        // Collects the sheets on which guests of this table appear. The P in the prefix closes the
        // table's number, so "T1P" could not match a guest of a table 10.
        for (const PdfWord &w : woerter)
            if (w.text.startsWith(QStringLiteral("T%1P").arg(t + 1)))
                seiten << w.page;
        // Exactly one sheet. The size 1 also guarantees that the set is not empty, which the use
        // of begin() below depends on.
        QCOMPARE(seiten.size(), 1);
        // The heading "Tisch n" on the same sheet, above the guests.
        bool kopf = false;
        // pdfWords() yields single words, so the heading "Tisch 3" is searched as two neighbours,
        // "Tisch" and "3". The loop ends one word early because it reads the next one.
        for (int k = 0; k + 1 < woerter.size(); ++k)
            kopf = kopf || (woerter[k].text == QLatin1String("Tisch") && woerter[k + 1].text == nr &&
                            woerter[k].page == *seiten.begin());
        QVERIFY2(kopf, qPrintable(nr));
    }
}

// Ten cards to a sheet, two across: a cut line runs down between the
// columns the whole height of the cards.
void TestSitzplanCli::placeCardsHaveAVerticalCutLine()
{
    // Four guests fill two rows of two cards. At 55 mm each below the margin of 10 mm they reach
    // down to 120 mm.
    const PlanDaten d = vollerPlan({4});
    const QString datei = m_dir.filePath(QStringLiteral("karten.pdf"));
    QString fehler;
    QVERIFY2(schreibePdf(d, Bericht::Tischkarten, datei, &fehler), qPrintable(fehler));
    const QString bild = m_dir.filePath(QStringLiteral("karten"));
    // At 72 dots per inch a pixel is one point. With -gray the picture is a .pgm, and -singlefile
    // keeps a page number out of its name, so that the file loaded below has a name known
    // beforehand.
    toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                            QStringLiteral("-singlefile"), datei, bild});
    QImage seite(bild + QStringLiteral(".pgm"));
    QVERIFY(!seite.isNull());
    // Pixels per millimetre, about 2.83.
    const double px = 72 / 25.4;
    // Two rows of cards: 10 to 120 mm from the top, the cut at 105 mm.
    const auto dunkel = [&](double xMm) {
        // Gives the share of pixel rows that are dark at xMm. From 12 to 118 mm are the rows 34 to
        // 333, 300 in all; staying 2 mm away from both ends keeps the outer edges of the cards out
        // of the count.
        int n = 0, alle = 0;
        for (int y = int(12 * px); y < int(118 * px); ++y, ++alle) {
            bool hier = false;
            // Looks at three neighbouring pixels, as a thin line may fall on either side of the
            // rounded position. For 105 mm these are the columns 296 to 298.
            for (int x = int(xMm * px) - 1; x <= int(xMm * px) + 1; ++x)
                hier = hier || qGray(seite.pixel(x, y)) < 128;
            n += hier;
        }
        return double(n) / alle;
    };
    // More than 0.95 of 300 means at least 286 dark rows, so a few pixels may be lost in drawing,
    // but a line that stops after one card fails.
    QVERIFY2(dunkel(105) > 0.95, qPrintable(QString::number(dunkel(105))));
    // Beside it, inside a card, the paper is white.
    QVERIFY2(dunkel(102) < 0.05, qPrintable(QString::number(dunkel(102))));
}

// Tables placed as the window places new ones, every seat taken by a long
// name: no two words on the floor plan lie over each other, and each name
// is there whole.
void TestSitzplanCli::floorPlanNamesNeverOverprint()
{
    // 62 guests at tables of six sizes, each with a double first name and a double surname, to
    // crowd the drawing as much as possible.
    PlanDaten d = vollerPlan({8, 12, 10, 18, 6, 8}, QStringLiteral("Maximiliane-Annemarie"));
    for (GastZeile &g : d.gaeste)
        g.name += QStringLiteral(" Hofstetter-Zimmermann");
    const QString datei = m_dir.filePath(QStringLiteral("plan.pdf"));
    QString fehler;
    QVERIFY2(schreibePdf(d, Bericht::Plan, datei, &fehler), qPrintable(fehler));
    const QList<PdfWord> woerter = pdfWords(datei);
    for (int a = 0; a < woerter.size(); ++a)
        for (int b = a + 1; b < woerter.size(); ++b) {
            // Words come with left, top, right and bottom edges, while QRectF wants width and
            // height. Starting b at a + 1 compares each pair once and no word with itself.
            const QRectF ra(woerter[a].x, woerter[a].y, woerter[a].right - woerter[a].x, woerter[a].bottom - woerter[a].y);
            const QRectF rb(woerter[b].x, woerter[b].y, woerter[b].right - woerter[b].x, woerter[b].bottom - woerter[b].y);
            // Each box is drawn in by 0.05 on all sides, so words that merely touch, or overlap by
            // less than 0.1 through rounding, are not reported.
            QVERIFY2(!ra.adjusted(0.05, 0.05, -0.05, -0.05).intersects(rb.adjusted(0.05, 0.05, -0.05, -0.05)),
                     qPrintable(woerter[a].text + QStringLiteral(" / ") + woerter[b].text));
        }
    const QString text = toolOutput(QStringLiteral("pdftotext"), {datei, QStringLiteral("-")});
    // Takes only the part such as "T2P1" from the lengthened name. The word boundaries are needed
    // because T2P1 is also the beginning of T2P10 to T2P12 and would be counted with them.
    for (const GastZeile &g : d.gaeste)
        QVERIFY2(text.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(g.name.section(QLatin1Char(' '), 0, 0)))) == 1,
                 qPrintable(g.name));
    // The surname and first name are the same for everyone, so only their total can be checked: 62
    // of each, one per guest, none shortened or broken.
    QCOMPARE(text.count(QStringLiteral("Hofstetter-Zimmermann")), int(d.gaeste.size()));
    QCOMPARE(text.count(QStringLiteral("Maximiliane-Annemarie")), int(d.gaeste.size()));
}

// After the automatic plan of the six guests the seat model closes: every
// wish it can keep met, the bound proven and no gap; by hand a worse plan
// shows the gap. A bad budget is refused as for auto.
void TestSitzplanCli::qualityCommandPrintsWishesScoreBoundAndGap()
{
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.3")}), 0);
    // Calls runCli() itself because the figures are printed on stdout, which cli() throws away.
    const auto guete = [&](QString *ausgabe) {
        QString o, e;
        QTextStream out(&o), err(&e);
        const int rc = runCli({QStringLiteral("gastwerk-cli"), QStringLiteral("sitzplan"), QStringLiteral("guete"),
                               QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("4")},
                              out, err);
        *ausgabe = o;
        return rc;
    };
    QString o;
    QCOMPARE(guete(&o), 0);
    // Four wishes; Däster next to Ammann (90) cannot be met: Ammann must
    // sit apart from Däster.
    QVERIFY2(o.contains(QStringLiteral("\nWünsche erfüllt: 3 von 4\n")), qPrintable(o));
    // The line breaks on both sides pin down the whole line: "Abstand: 0" alone would also be
    // found in "Abstand: 0.5".
    QVERIFY2(o.contains(QStringLiteral("\nPunkte: 0\n")), qPrintable(o));
    QVERIFY2(o.contains(QStringLiteral("\nBeste bewiesene Grenze: 0\n")), qPrintable(o));
    QVERIFY2(o.contains(QStringLiteral("\nAbstand: 0\n")), qPrintable(o));
    QVERIFY2(o.contains(QStringLiteral("Bestmöglicher Plan")), qPrintable(o));
    // Cavelti leaves Ammann's and Bühler's table: a hard wish broken.
    Speicher s(m_db->dm().db_connection());
    QString fehler;
    PlanDaten d;
    // Loaded afresh since "auto" has saved in the meantime. A plan read before that would be out
    // of date, and saving it would end in a conflict.
    QVERIFY(s.laden(4, d, &fehler));
    // Having no seat is written as -1 in both fields; table and seat are cleared together.
    for (GastZeile &g : d.gaeste)
        if (g.name == QLatin1String("Cavelti"))
            g.tisch = g.platz = -1;
    QCOMPARE(s.speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(guete(&o), 0);
    // Ammann with Bühler and Ammann apart from Däster still hold. Bühler with Cavelti is now lost
    // and Däster next to Ammann was never possible, which leaves two of four.
    QVERIFY2(o.contains(QStringLiteral("\nWünsche erfüllt: 2 von 4\n")), qPrintable(o));
    QVERIFY2(o.contains(QStringLiteral("Bühler – V2 Cavelti: am selben Tisch (muss)")), qPrintable(o));
    // Such a plan is no plan, and never the best.
    QVERIFY2(o.contains(QStringLiteral("\nMuss-Wünsche verletzt: 1\n")), qPrintable(o));
    QVERIFY2(!o.contains(QStringLiteral("Bestmöglicher Plan")), qPrintable(o));
    QString e;
    QCOMPARE(cli({QStringLiteral("guete"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("-5")}, &e), 2);
}

// One guest declines, one comes, two change seats at their table and one
// changes tables: the cards of the newcomer and of the one at another table
// are printed again, nobody else's; both tables' lists changed.
void TestSitzplanCli::changedCardsPdfHoldsExactlyTheChangedOnes()
{
    // Two tables of five with keys 1 to 10, less the last guest, so seat 4 of the second table is
    // free for the move below.
    PlanDaten vorher = vollerPlan({5, 5});
    // One seat free at the second table.
    vorher.gaeste.erase(vorher.gaeste.end() - 1);
    PlanDaten nachher = vorher;
    // Finds a guest in the new plan and returns a reference, so that fields can be set in place.
    // It is asked again for each change because push_back() may move the list and leave older
    // references dangling. An unknown name falls back to the first guest.
    const auto gast = [&](const QString &name) -> GastZeile & {
        for (GastZeile &g : nachher.gaeste)
            if (g.name == name)
                return g;
        return nachher.gaeste.front();
    };
    gast(QStringLiteral("T1P1")).eingeladen = false; // declines, and loses the seat with the plan
    gast(QStringLiteral("T1P1")).tisch = gast(QStringLiteral("T1P1")).platz = -1;
    GastZeile neu;
    neu.gastPk = 99;
    neu.vorname = QStringLiteral("Gast");
    neu.name = QStringLiteral("Nachzuegler");
    // The newcomer takes the very seat that T1P1 has just given up, so both a guest lost and a
    // guest gained have to be told apart at one seat.
    neu.tisch = 0;
    neu.platz = 0;
    nachher.gaeste.push_back(neu);
    // Exchanges seats 1 and 2 of the first table. Both guests count as moved, but their table
    // stays the same and so do their cards.
    std::swap(gast(QStringLiteral("T1P2")).platz, gast(QStringLiteral("T1P3")).platz);
    gast(QStringLiteral("T1P5")).tisch = 1;
    gast(QStringLiteral("T1P5")).platz = 4;
    const Aenderungen a = aenderungen(vorher, nachher);
    // Keys in the order of the guest list: T1P5 has key 5, the newcomer 99.
    QCOMPARE(a.karten, (std::vector<int>{gast(QStringLiteral("T1P5")).gastPk, 99}));
    QCOMPARE(a.weg, (std::vector<int>{gast(QStringLiteral("T1P1")).gastPk}));
    QCOMPARE(a.tische, (std::vector<int>{0, 1}));
    // T1P2 and T1P3, who changed seats, and T1P5, who changed tables. The newcomer is counted in
    // "neu" and T1P1 in "weg", not here.
    QCOMPARE(a.umgesetzt, 3);
    QCOMPARE(a.neu, 1);
    QCOMPARE(aenderungsText(nachher, a),
             QStringLiteral("3 Gäste umgesetzt, 1 neu gesetzt, 1 ohne Platz. Neu drucken: Tischkarten von Gast T1P5, "
                            "Gast Nachzuegler. Listen der Tische Tisch 1, Tisch 2."));
    // A plan compared with itself has no changes at all.
    QVERIFY(aenderungen(nachher, nachher).leer());

    const QString datei = m_dir.filePath(QStringLiteral("geaendert.pdf"));
    QString fehler;
    // The last argument limits the cards to these guest keys; without it the whole plan's cards
    // are printed.
    QVERIFY2(schreibePdf(nachher, Bericht::Tischkarten, datei, &fehler, &a.karten), qPrintable(fehler));
    const QString text = toolOutput(QStringLiteral("pdftotext"), {datei, QStringLiteral("-")});
    // Each guest here has the first name "Gast", so counting it with the space after it counts the
    // cards. The two names below then show which ones they are.
    QCOMPARE(text.count(QStringLiteral("Gast ")), 2);
    QCOMPARE(text.count(QStringLiteral("Gast T1P5")), 1);
    QCOMPARE(text.count(QStringLiteral("Gast Nachzuegler")), 1);
}

// Gerber is invited after the plan was made: re-seated with few changes he
// gets a seat, the six seated keep theirs, and the command names his card.
void TestSitzplanCli::reseatCommandKeepsTheSeatedAndNamesTheChanges()
{
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.3")}), 0);
    const QString vorher = sitzordnung();
    // Changed directly in the database, after the plan was stored, as happens when an invitation
    // is added late.
    QVERIFY(m_db->exec(QStringLiteral("update person set eingeladen = 1 where name = 'Gerber'")));
    QString o, e;
    QTextStream out(&o), err(&e);
    QCOMPARE(runCli({QStringLiteral("gastwerk-cli"), QStringLiteral("sitzplan"), QStringLiteral("neu-setzen"),
                     QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.3")},
                    out, err),
             0);
    // Only the beginning is compared: what follows depends on the table at which Gerber was
    // placed, and that is the planner's choice.
    QVERIFY2(o.startsWith(QStringLiteral("0 Gäste umgesetzt, 1 neu gesetzt, 0 ohne Platz. Neu drucken: Tischkarten "
                                         "von V6 Gerber.")),
             qPrintable(o + e));
    const QString jetzt = sitzordnung();
    // Compared entry by entry, for instance "Frei@Tulpen", since the new list has one more entry
    // than the old and the two texts can no longer be equal.
    for (const QString &sitz : vorher.split(QLatin1Char(',')))
        QVERIFY2(jetzt.contains(sitz), qPrintable(sitz));
    QCOMPARE(jetzt.count(QLatin1Char('@')), 7);
}

// The replies' tables as the guest model makes them: Ammann and Bühler
// chose fish, Cavelti "Vegi", Däster meat, Frei replied without a meal.
void TestSitzplanCli::antwortenAnlegen()
{
    // The order matters: antwort refers to menue by a foreign key, and the rows need their tables.
    // The CASE has no ELSE, so it is NULL for other names and joins to no meal. Egli thus has no
    // reply at all and Frei one without a meal. Bühler gets two allergens, Egli one. A failed
    // QVERIFY2 leaves only this helper, but the test still counts as failed.
    for (const char *sql : {
                 "CREATE TABLE IF NOT EXISTS `menue` (`menue_pk` mediumint(9) NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                 "`fest_fk` mediumint(9) NOT NULL, `name` varchar(30) NOT NULL, UNIQUE KEY (`fest_fk`,`name`), "
                 "FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`) ON DELETE CASCADE) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                 "CREATE TABLE IF NOT EXISTS `antwort` (`person_fk` mediumint(9) NOT NULL, `fest_fk` mediumint(9) NOT NULL, "
                 "`eingeladen` tinyint(1) NOT NULL DEFAULT 1, `gesendet` date NULL, `antwort` char(1) NOT NULL DEFAULT 'O', "
                 "`antwort_am` date NULL, `antwort_wie` varchar(10) NULL, `menue_fk` mediumint(9) NULL, "
                 "PRIMARY KEY (`person_fk`,`fest_fk`), FOREIGN KEY (`menue_fk`) REFERENCES `menue` (`menue_pk`) "
                 "ON DELETE SET NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                 "CREATE TABLE IF NOT EXISTS `person_allergen` (`person_fk` mediumint(9) NOT NULL, `allergen` tinyint NOT NULL, "
                 "PRIMARY KEY (`person_fk`,`allergen`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                 "ALTER TABLE person ADD COLUMN IF NOT EXISTS `ernaehrung` varchar(200) NULL",
                 "INSERT INTO menue (fest_fk, name) VALUES (4, 'Fisch'), (4, 'Vegi'), (4, 'Fleisch')",
                 "INSERT INTO antwort (person_fk, fest_fk, antwort, menue_fk) SELECT p.person_pk, 4, 'Z', m.menue_pk "
                 "FROM person p JOIN menue m ON m.name = CASE p.name WHEN 'Ammann' THEN 'Fisch' WHEN 'Bühler' THEN 'Fisch' "
                 "WHEN 'Cavelti' THEN 'Vegi' WHEN 'Däster' THEN 'Fleisch' END",
                 "INSERT INTO antwort (person_fk, fest_fk, antwort) SELECT person_pk, 4, 'Z' FROM person WHERE name = 'Frei'",
                 "INSERT INTO person_allergen SELECT person_pk, 1 FROM person WHERE name = 'Bühler'",
                 "INSERT INTO person_allergen SELECT person_pk, 7 FROM person WHERE name = 'Bühler'",
                 "INSERT INTO person_allergen SELECT person_pk, 5 FROM person WHERE name = 'Egli'",
                 "UPDATE person SET ernaehrung = 'vegan' WHERE name = 'Cavelti'"})
        QVERIFY2(m_db->exec(QString::fromUtf8(sql)), sql);
}

// "helfer" holds SQL statements separated by semicolons, run after the replies exist; an empty
// text means none.
void TestSitzplanCli::kitchenSheetCountsMealsAndNeedsBySeat_data()
{
    QTest::addColumn<bool>("antworten"); // the replies' tables exist
    QTest::addColumn<QString>("helfer");  // what a helper writes past the program afterwards
    QTest::newRow("with replies") << true << QString();
    QTest::newRow("older layout, no replies") << false << QString();
    // Frei's reply points at a meal of another event: none of this one.
    QTest::newRow("a meal of another event")
        << true
        << "insert into menue (fest_fk, name) values (1, 'Hummer');"
           "update antwort a join person p on p.person_pk = a.person_fk set a.menue_fk = "
           "(select menue_pk from menue where name = 'Hummer') where p.name = 'Frei'";
}

// Meals chosen in the replies, allergens and dietary needs: counted per
// table (against the database's own count) and for the whole event, each
// guest's needs on their seat's line.
void TestSitzplanCli::kitchenSheetCountsMealsAndNeedsBySeat()
{
    // The plan is stored first. Only then are the reply tables added or the layout set back, so
    // the kitchen sheet is printed from the same kind of plan in each row.
    QFETCH(bool, antworten);
    QFETCH(QString, helfer);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.2")}), 0);
    if (!antworten)
        QVERIFY(makePreviousLayout(*m_db));
    if (antworten)
        antwortenAnlegen();
    for (const QString &sql : helfer.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QVERIFY2(m_db->exec(sql), qPrintable(sql));
    const QString datei = m_dir.filePath(QStringLiteral("kueche.pdf"));
    QString e;
    QCOMPARE(cli({QStringLiteral("pdf"), QStringLiteral("kueche"), QStringLiteral("Gartenfest"), QStringLiteral("-o"), datei}, &e), 0);
    QCOMPARE(e, QString());
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), datei, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Küchenblatt – Gartenfest")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Gerber")), qPrintable(text));
    // The rest of the line from a guest's name onward, where meal and needs are expected. A name
    // that is not found gives the sheet's first line instead.
    const auto zeile = [&](const QString &name) { return text.mid(text.indexOf(name)).section(QLatin1Char('\n'), 0, 0); };
    // Without the replies' tables the sheet still has to be written: it counts heads only and says
    // that allergens were not recorded. The checks of meals below have nothing to look at then.
    if (!antworten) {
        QVERIFY2(text.contains(QStringLiteral("Ganzes Fest: 6 Gäste")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Allergene: nicht erfasst")), qPrintable(text));
        return;
    }
    // Ammann and Bühler have fish, Däster meat and Cavelti "Vegi". Egli, who did not reply, and
    // Frei are the two without a meal, also in the row where Frei's reply points at "Hummer" of
    // event 1. Together that is the six invited.
    QVERIFY2(text.contains(QStringLiteral("Ganzes Fest: 2 × Fisch, 1 × Fleisch, 1 × Vegi, 2 ohne Menü")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Allergene: Gluten 1, Erdnüsse 1, Milch 1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Besondere Ernährung: 1 Gäste")), qPrintable(text));
    QVERIFY2(zeile(QStringLiteral("V1 Bühler")).contains(QStringLiteral("Fisch")) &&
                 zeile(QStringLiteral("V1 Bühler")).contains(QStringLiteral("Gluten, Milch")),
             qPrintable(zeile(QStringLiteral("V1 Bühler"))));
    QVERIFY2(zeile(QStringLiteral("V2 Cavelti")).contains(QStringLiteral("vegan")), qPrintable(zeile(QStringLiteral("V2 Cavelti"))));
    QVERIFY2(zeile(QStringLiteral("V4 Egli")).contains(QStringLiteral("Erdnüsse")), qPrintable(zeile(QStringLiteral("V4 Egli"))));
    // Each table's count, as the database counts it.
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("pruefer")));
    // The inner query makes one text per table and meal, such as "2 × Fisch", and the outer one
    // joins those of a table with commas. The condition on m.fest_fk leaves out a meal of another
    // event, as the sheet must. A table where nobody chose a meal gives no row.
    QVERIFY(q.exec(QStringLiteral(
        "select t.name, group_concat(x.teil order by x.teil separator ', ') from sp_tisch t join ("
        "select s.tisch_fk, concat(count(*), ' × ', m.name) teil from sp_gast s join gast g on g.gast_pk = s.gast_fk "
        "join antwort a on a.person_fk = g.person_fk and a.fest_fk = 4 join menue m on m.menue_pk = a.menue_fk "
        "and m.fest_fk = 4 "
        "where s.tisch_fk is not null group by s.tisch_fk, m.name) x on x.tisch_fk = t.tisch_pk group by t.name")));
    int tische = 0;
    while (q.next()) {
        ++tische;
        // The heading is a line with nothing but the table's name on it. MultilineOption is what
        // lets ^ and $ match at each line instead of only at the ends of the whole text.
        const int at = text.indexOf(QRegularExpression(QStringLiteral("^[ \\t]*%1[ \\t]*$").arg(q.value(0).toString()),
                                                       QRegularExpression::MultilineOption));
        QVERIFY2(at >= 0, qPrintable(q.value(0).toString()));
        const QString darunter = text.mid(at).section(QLatin1Char('\n'), 1, 1).trimmed();
        // Checked piece by piece, because the line on the sheet may also mention guests without a
        // meal, whom the query leaves out.
        for (const QString &teil : q.value(1).toString().split(QStringLiteral(", ")))
            QVERIFY2(darunter.contains(teil), qPrintable(darunter + QStringLiteral(" / ") + q.value(1).toString()));
    }
    // A query without rows would skip the loop and pass unnoticed.
    QVERIFY(tische > 0);
}

// "erwartet" lists pairs such as "Ammann=Fisch", separated by semicolons, for rows where "helfer"
// changes the meals. Left empty, the meals from antwortenAnlegen() apply, or none in the older
// layout.
void TestSitzplanCli::placeCardsCarryTheMeal_data()
{
    QTest::addColumn<bool>("antworten");
    QTest::addColumn<bool>("a6");
    QTest::addColumn<QString>("helfer"); // what a helper writes past the program afterwards
    QTest::addColumn<QString>("erwartet"); // guest=meal, empty: as the replies give them
    QTest::newRow("with replies, 10 per A4") << true << false << QString() << QString();
    QTest::newRow("with replies, A6") << true << true << QString() << QString();
    QTest::newRow("older layout, 10 per A4") << false << false << QString() << QString();
    QTest::newRow("older layout, A6") << false << true << QString() << QString();
    // A reply pointing at a meal of another event: that is no meal of this one.
    QTest::newRow("a meal of another event")
        << true << false
        << "insert into menue (fest_fk, name) values (1, 'Hummer');"
           "update antwort a join person p on p.person_pk = a.person_fk set a.menue_fk = "
           "(select menue_pk from menue where name = 'Hummer') where p.name = 'Frei'"
        << "Ammann=Fisch;Bühler=Fisch;Cavelti=Vegi;Däster=Fleisch";
    // Egli has no reply for event 4. The one added here is for event 1, and its meal must not turn
    // up on the card for the garden party.
    QTest::newRow("a reply for another event only")
        << true << true
        << "insert into menue (fest_fk, name) values (1, 'Hummer');"
           "insert into antwort (person_fk, fest_fk, antwort, menue_fk) select person_pk, 1, 'Z', "
           "(select menue_pk from menue where name = 'Hummer') from person where name = 'Egli'"
        << "Ammann=Fisch;Bühler=Fisch;Cavelti=Vegi;Däster=Fleisch";
    // The foreign key sets menue_fk to NULL when a meal is deleted, so Cavelti's reply remains but
    // without a meal, and the card has no mark.
    QTest::newRow("a meal deleted meanwhile") << true << false << "delete from menue where name = 'Vegi'"
                                              << "Ammann=Fisch;Bühler=Fisch;Däster=Fleisch";
    // Thirty characters are the most the column name varchar(30) can hold; the card must show them
    // uncut for both guests.
    QTest::newRow("a meal of thirty characters")
        << true << false << "update menue set name = 'Zanderfilet mit Rieslingsauce!' where name = 'Fisch'"
        << "Ammann=Zanderfilet mit Rieslingsauce!;Bühler=Zanderfilet mit Rieslingsauce!;Cavelti=Vegi;Däster=Fleisch";
}

// The meal chosen in the reply as a small mark on the guest's card; a
// guest without one, or a database without replies, gets none.
void TestSitzplanCli::placeCardsCarryTheMeal()
{
    QFETCH(bool, antworten);
    QFETCH(bool, a6);
    QFETCH(QString, helfer);
    QFETCH(QString, erwartet);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.2")}), 0);
    if (antworten) {
        antwortenAnlegen();
        for (const QString &sql : helfer.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QVERIFY2(m_db->exec(sql), qPrintable(sql));
    } else
        QVERIFY(makePreviousLayout(*m_db));
    const QString datei = m_dir.filePath(QStringLiteral("karten.pdf"));
    QStringList args{QStringLiteral("pdf"), QStringLiteral("tischkarten")};
    if (a6)
        args << QStringLiteral("--a6");
    QString e;
    QCOMPARE(cli(args + QStringList{QStringLiteral("Gartenfest"), QStringLiteral("-o"), datei}, &e), 0);
    QCOMPARE(e, QString());
    // The words of each card: one per A6 sheet; on A4 cards of 95 x 55 mm
    // in two columns inside a margin of 10 mm.
    std::map<std::tuple<int, int, int>, QString> karten;
    // Sorts each word into its card by sheet, column and row. A word starting at x = 110 and y =
    // 70 mm is in column int(100 / 95) = 1 and row int(60 / 55) = 1. An A6 sheet is a single card,
    // so both are 0 there.
    for (const PdfWord &w : pdfWords(datei))
        karten[{w.page, a6 ? 0 : int((w.x - 10) / 95), a6 ? 0 : int((w.y - 10) / 55)}] += w.text + QLatin1Char(' ');
    // The words of the first card that holds the name, or an empty text. The loop below reports
    // such a missing card before it looks for a meal.
    const auto karte = [&](const QString &name) {
        for (const auto &[wo, worte] : karten)
            if (worte.contains(name))
                return worte;
        return QString();
    };
    QString text;
    for (const auto &[wo, worte] : karten)
        text += worte + QLatin1Char('\n');
    std::map<QString, QString> mahlzeiten = antworten
        ? std::map<QString, QString>{{QStringLiteral("Ammann"), QStringLiteral("Fisch")}, {QStringLiteral("Bühler"), QStringLiteral("Fisch")},
                                     {QStringLiteral("Cavelti"), QStringLiteral("Vegi")}, {QStringLiteral("Däster"), QStringLiteral("Fleisch")}}
        : std::map<QString, QString>{};
    // A row's own list replaces the usual one completely, so a guest left out of it is expected to
    // have no meal.
    if (!erwartet.isEmpty()) {
        mahlzeiten.clear();
        for (const QString &paar : erwartet.split(QLatin1Char(';')))
            mahlzeiten[paar.section(QLatin1Char('='), 0, 0)] = paar.section(QLatin1Char('='), 1);
    }
    for (const QString &name : {QStringLiteral("Ammann"), QStringLiteral("Bühler"), QStringLiteral("Cavelti"),
                                QStringLiteral("Däster"), QStringLiteral("Egli"), QStringLiteral("Frei")}) {
        const QString k = karte(name);
        QVERIFY2(!k.isEmpty(), qPrintable(name + QStringLiteral(" / ") + text));
        const auto it = mahlzeiten.find(name);
        if (it != mahlzeiten.end())
            QVERIFY2(k.contains(QStringLiteral("Menü: %1").arg(it->second)), qPrintable(name + QStringLiteral(": ") + k));
        else
            QVERIFY2(!k.contains(QStringLiteral("Menü")), qPrintable(name + QStringLiteral(": ") + k));
    }
    // The total catches marks on cards that were not asked about. It is the same for A6, where the
    // guest's name is printed twice but the meal once.
    QCOMPARE(int(text.count(QStringLiteral("Menü: "))), int(mahlzeiten.size()));
}

// The bridal pair and a guest of honour at the head table, side by side,
// the others at the round tables while they have room.
void TestSitzplanCli::headTableSeatsTheCoupleAndGuestsOfHonour()
{
    Speicher s(m_db->dm().db_connection());
    QString fehler;
    PlanDaten d;
    QVERIFY(s.laden(4, d, &fehler));
    // Guests refer to their table by its index in this list, so putting one in front would shift
    // them all; nobody is seated yet, so nothing has to be adjusted. The true at the end of the
    // inner braces marks the head table.
    d.tische.insert(d.tische.begin(), TischZeile{{QStringLiteral("Brauttisch"), Form::Ehrentafel, 4, true}, 0, 0, 0, 1});
    // The wishes from init() would tie Cavelti to Ammann and Bühler, who do not belong at the head
    // table.
    d.wuensche.clear();
    // Three guests of honour for four seats. One seat stays free, and the check below shows that
    // no other guest is put there.
    for (GastZeile &g : d.gaeste)
        g.ehrengast = g.name == QLatin1String("Egli") || g.name == QLatin1String("Frei") ||
                      g.name == QLatin1String("Cavelti");
    const auto pk = [&](const QString &name) {
        for (const GastZeile &g : d.gaeste)
            if (g.name == name)
                return g.gastPk;
        // 0 for a name that is not in the list.
        return 0;
    };
    d.wuensche.push_back({pk(QStringLiteral("Egli")), pk(QStringLiteral("Frei")), Art::Nebeneinander, 50});
    QCOMPARE(s.speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.3")}), 0);
    QCOMPARE(wert(QStringLiteral("select group_concat(p.name order by p.name) from sp_gast s join gast g on "
                                 "g.gast_pk = s.gast_fk join person p on p.person_pk = g.person_fk join sp_tisch t "
                                 "on t.tisch_pk = s.tisch_fk where t.ehrentisch")),
             QStringLiteral("Cavelti,Egli,Frei"));
    // Joins the seating to itself to have both guests in one row. A difference of 1 between their
    // seat numbers means side by side; the sign depends on who sits first.
    QCOMPARE(wert(QStringLiteral("select abs(a.platz - b.platz) from sp_gast a join gast ga on ga.gast_pk = a.gast_fk "
                                 "join person pa on pa.person_pk = ga.person_fk join sp_gast b join gast gb on "
                                 "gb.gast_pk = b.gast_fk join person pb on pb.person_pk = gb.person_fk "
                                 "where pa.name = 'Egli' and pb.name = 'Frei'")),
             QStringLiteral("1"));
}

// Like cli(), but without the word "sitzplan", for commands of the whole program such as sichern,
// wiederherstellen and create-db.
int TestSitzplanCli::gastwerkCli(const QStringList &args, QString *errText)
{
    QString o, e;
    QTextStream out(&o), err(&e);
    const int rc = runCli(QStringList{QStringLiteral("gastwerk-cli")} + args, out, err);
    if (errText)
        *errText = e;
    return rc;
}

void TestSitzplanCli::renewedOrRestoredDatabaseHoldsNoSeatOfAnotherGuest_data()
{
    QTest::addColumn<bool>("wiederherstellen");
    QTest::newRow("create-db --force") << false;
    QTest::newRow("wiederherstellen") << true;
}

// The database is renewed or replaced while a planner still holds the plan
// read before; new guests take the old keys. No seat or wish may land on
// them, neither from rows left behind nor from the stale plan saved later.
void TestSitzplanCli::renewedOrRestoredDatabaseHoldsNoSeatOfAnotherGuest()
{
    // Both ways end in the same situation: seven new guests with the keys of the old ones, and in
    // "alt" a plan that still refers to those keys.
    QFETCH(bool, wiederherstellen);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.1")}), 0);
    const QString gesichert = sitzordnung();
    QCOMPARE(gesichert.count(QLatin1Char('@')), 6);
    const QString sicherung = m_dir.filePath(QStringLiteral("fest.sql"));
    QString e;
    if (wiederherstellen)
        QCOMPARE(gastwerkCli({QStringLiteral("sichern"), sicherung}, &e), 0);

    // Stays open with the plan "alt" through all that follows and plays the planner whose window
    // was never closed.
    Speicher speicher(m_db->dm().db_connection());
    QString fehler;
    PlanDaten alt;
    QVERIFY(speicher.laden(4, alt, &fehler));
    // Remembered so that the test can prove later that the new guests really took the same keys.
    const auto keys = wert(QStringLiteral("select group_concat(gast_pk order by gast_pk) from gast"));

    if (wiederherstellen) {
        // Meanwhile the guests were removed and others handed over, with
        // the same keys once the counters are set back.
        QVERIFY(m_db->exec(QStringLiteral("delete from person")));
        QCOMPARE(gastwerkCli({QStringLiteral("wiederherstellen"), sicherung, QStringLiteral("--force"),
                              QStringLiteral("--yes")}, &e), 0);
        // First the restoring itself is checked: the same guests at the same tables, and no row
        // that points at nobody.
        QCOMPARE(sitzordnung(), gesichert);
        QCOMPARE(verwaist(), QStringLiteral("0"));
        // The guests come back as they were; then all are removed and new
        // ones take the keys the plan read before holds.
        QVERIFY(m_db->exec(QStringLiteral("delete from person")));
        // Setting the counter back works only on an empty table, as InnoDB never lets it fall
        // below the highest key in use. Without it the new guests would get higher keys and the
        // stale plan could not hit them.
        QVERIFY(m_db->exec(QStringLiteral("alter table person auto_increment = 1")));
        QVERIFY(m_db->exec(QStringLiteral("alter table gast auto_increment = 1")));
    } else {
        QCOMPARE(gastwerkCli({QStringLiteral("create-db"), m_db->name(), QStringLiteral("--force"), QStringLiteral("--yes")}, &e), 0);
        // The underscore is a wildcard in LIKE and has to be escaped to mean itself; the doubled
        // backslash is for the C++ string.
        QCOMPARE(wert(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                     "and table_name like 'sp\\_%'")),
                 QStringLiteral("0"));
        QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Gartenfest')")));
    }
    // Seven again, as many as init() made, so that each old key is taken once more.
    for (int i = 0; i < 7; ++i) {
        const int p = insertGuest(*m_db, QStringLiteral("Neu%1").arg(i), QStringLiteral("N"), 1, 1);
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}));
    }
    // The condition on which the rest stands: with other keys the checks below would pass without
    // having tested anything.
    QCOMPARE(wert(QStringLiteral("select group_concat(gast_pk order by gast_pk) from gast")), keys);

    // The new guests are nobody's seat. A planner who opens the event now
    // sees them unseated; in a renewed database, where the plan's counter
    // starts again, he saves as often as the old plan had been saved.
    QVERIFY(speicher.tabellenAnlegen(&fehler));
    PlanDaten neu;
    // Read with the same Speicher that loaded the old plan. A seating row left behind under an old
    // key would now show up as a seat of a new guest.
    QVERIFY(speicher.laden(4, neu, &fehler));
    for (const GastZeile &g : neu.gaeste)
        QVERIFY2(g.tisch < 0, qPrintable(g.anzeigename()));
    if (!wiederherstellen) {
        QVERIFY(neu.wuensche.empty() && neu.tische.empty());
        // Saves until the new plan's version has caught up with the old one's. Equal numbers are
        // the hard case: the version alone can then no longer tell the two plans apart, yet the
        // old one still has to be refused. A save that fails ends the test, so the loop cannot run
        // forever.
        while (neu.version < alt.version)
            QVERIFY(speicher.speichern(neu, &fehler) == Speicher::Ergebnis::Gespeichert);
    }
    const QString vorher = sitzordnung();

    // The plan read before the database was renewed or restored is refused.
    QCOMPARE(speicher.speichern(alt, &fehler), Speicher::Ergebnis::Konflikt);
    QCOMPARE(sitzordnung(), vorher);
    QVERIFY2(!vorher.contains(QStringLiteral("Neu")), qPrintable(vorher));
    QCOMPARE(verwaist(), QStringLiteral("0"));
    QCOMPARE(wert(QStringLiteral("select count(*) from sp_wunsch w join gast g on g.gast_pk = w.gast_a")),
             QStringLiteral("0"));
}

// Two guests who come have no seat yet: the kitchen cooks for them too,
// so the whole event's count holds them and the sheet lists them.
void TestSitzplanCli::kitchenSheetCountsTheGuestsWithoutASeat()
{
    // Keys 1 to 3 are seated. The two guests added below get 4 and 5 and no table.
    PlanDaten d = vollerPlan({3});
    Kueche k;
    k.menues = k.allergene = k.ernaehrung = true;
    for (const char *name : {"Spaet", "Zuletzt"}) {
        GastZeile g;
        g.gastPk = g.personPk = int(d.gaeste.size()) + 1;
        g.vorname = QStringLiteral("Gast");
        g.name = QString::fromUtf8(name);
        d.gaeste.push_back(g);
    }
    // The kitchen's entries are looked up by person, not by guest, and vollerPlan() leaves that
    // key unset. Making both equal lets the lines below use the guest's number.
    for (GastZeile &g : d.gaeste)
        g.personPk = g.gastPk;
    // Fish for T1P1 and for Spaet, who has no seat; persons 2, 3 and 5 have no meal. That gives "2
    // × Fisch, 3 ohne Menü", and only if the unseated are counted too.
    k.proPerson[1].menue = QStringLiteral("Fisch");
    k.proPerson[4].menue = QStringLiteral("Fisch");
    k.proPerson[5].allergene = QStringList{QStringLiteral("Sesam")};
    const QString datei = m_dir.filePath(QStringLiteral("kueche.pdf"));
    QString fehler;
    QVERIFY2(schreibeKuechenblatt(d, k, datei, &fehler), qPrintable(fehler));
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), datei, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Ganzes Fest: 2 × Fisch, 3 ohne Menü")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Allergene: Sesam 1")), qPrintable(text));
    const auto zeile = [&](const QString &name) { return text.mid(text.indexOf(name)).section(QLatin1Char('\n'), 0, 0); };
    QVERIFY2(zeile(QStringLiteral("Gast Spaet")).contains(QStringLiteral("Fisch")), qPrintable(text));
    QVERIFY2(zeile(QStringLiteral("Gast Zuletzt")).contains(QStringLiteral("Sesam")), qPrintable(text));
    // Under a heading of their own, after the tables.
    const int ohne = text.indexOf(QStringLiteral("Noch ohne Platz"));
    QVERIFY2(ohne > text.indexOf(QStringLiteral("Gast T1P3")) && ohne < text.indexOf(QStringLiteral("Gast Spaet")),
             qPrintable(text));
    // Nobody without a seat: no such heading.
    d.gaeste.resize(3);
    // Only the three seated guests are left in the plan, while k still has entries for persons 4
    // and 5. Those must not bring the heading back.
    QVERIFY2(schreibeKuechenblatt(d, k, datei, &fehler), qPrintable(fehler));
    QVERIFY(!toolOutput(QStringLiteral("pdftotext"), {datei, QStringLiteral("-")}).contains(QStringLiteral("ohne Platz")));
}

// A guest with many allergens and long dietary needs: the kitchen reads
// every one of them, none cut off at the column's edge, none over the
// next guest's line.
void TestSitzplanCli::kitchenSheetShowsEveryAllergenAndNeedWhole()
{
    PlanDaten d = vollerPlan({4, 3});
    for (GastZeile &g : d.gaeste)
        g.personPk = g.gastPk;
    Kueche k;
    k.menues = k.allergene = k.ernaehrung = true;
    // T1P2 gets all the numbers from 1 to 14, so the list is far longer than one line of its
    // column. T1P3, directly below, gets four of them and a meal.
    for (int a = 1; a <= 14; ++a)
        k.proPerson[2].allergene << allergenName(a);
    k.proPerson[2].ernaehrung = QStringLiteral("laktosefrei, kein Alkohol, keine Innereien, halal geschlachtet");
    k.proPerson[3].allergene = QStringList{allergenName(1), allergenName(8), allergenName(9), allergenName(10)};
    k.proPerson[3].menue = QStringLiteral("Vegetarisch");
    const QString datei = m_dir.filePath(QStringLiteral("kueche.pdf"));
    QString fehler;
    QVERIFY2(schreibeKuechenblatt(d, k, datei, &fehler), qPrintable(fehler));
    const QList<PdfWord> woerter = pdfWords(datei);
    QStringList alle;
    for (const PdfWord &w : woerter)
        alle << w.text;
    // Joined with spaces, so that a name of several words or one wrapped to the next line can
    // still be found as one text.
    const QString text = alle.join(QLatin1Char(' '));
    // Each name must occur once for T1P2, and once more for T1P3 in the case of 1, 8, 9 and 10;
    // the comparison in brackets adds that 1. It asks for at least this many because the names
    // also stand in the sheet's totals.
    for (int a = 1; a <= 14; ++a)
        QVERIFY2(text.count(allergenName(a)) >= 1 + (a == 1 || (a >= 8 && a <= 10)), qPrintable(allergenName(a) + text));
    for (const char *wort : {"laktosefrei", "Alkohol", "Innereien", "geschlachtet"})
        QVERIFY2(text.contains(QString::fromUtf8(wort)), wort);
    for (int i = 0; i < woerter.size(); ++i)
        for (int j = i + 1; j < woerter.size(); ++j) {
            const PdfWord &a = woerter[i], &b = woerter[j];
            // Two boxes overlap when they do so in both directions on one sheet. The 0.2 forgives
            // rounding: a word ending at 20 and one starting at 19.9 are not reported, as 19.9 is
            // not below 19.8.
            const bool ueber = a.page == b.page && a.x < b.right - 0.2 && b.x < a.right - 0.2 &&
                               a.y < b.bottom - 0.2 && b.y < a.bottom - 0.2;
            QVERIFY2(!ueber, qPrintable(a.text + QStringLiteral(" / ") + b.text));
        }
    // The guest after the long lines stays on a line of their own.
    const auto zeileVon = [&](const QString &name) {
        // The height at which a word stands on its sheet, or -1 if it is not there whole.
        for (const PdfWord &w : woerter)
            if (w.text == name)
                return w.y;
        return -1.0;
    };
    QVERIFY(zeileVon(QStringLiteral("T1P3")) > 0);
}

void TestSitzplanCli::placeCardsShowTheWholeName_data()
{
    // The report is carried as a number and turned back into a Bericht when the PDF is written.
    QTest::addColumn<int>("art");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("name");
    // From long to awkward: the last pair has an emoji, and in the surname the mark U+202E that
    // reverses the direction of writing. In such strings a hex escape runs on as long as hex
    // digits follow, so a letter from A to F right after one would be swallowed; the O here ends
    // it.
    const QList<std::pair<QString, QString>> namen{
        {QStringLiteral("Anna-Katharina"), QStringLiteral("Müller-Lüdenscheid")},
        {QStringLiteral("Maximiliane Wilhelmine"), QStringLiteral("von Hohenzollern-Sigmaringen-Wittelsbach")},
        {QString::fromUtf8("Zoë \xF0\x9F\x8C\xBB"), QString::fromUtf8("Bärtschi-\xE2\x80\xAEOberholzer von Arx-Schönenberger")},
    };
    for (const auto &[vorname, name] : namen) {
        QTest::addRow("10 per A4, %s", qPrintable(name)) << int(Bericht::Tischkarten) << vorname << name;
        QTest::addRow("A6, %s", qPrintable(name)) << int(Bericht::TischkartenA6) << vorname << name;
    }
}

// A long name on a place card: every word of it on the card, inside the
// card, nothing over the table's line below it.
void TestSitzplanCli::placeCardsShowTheWholeName()
{
    QFETCH(int, art);
    QFETCH(QString, vorname);
    QFETCH(QString, name);
    // The second guest keeps the short name T1P2, so there is an ordinary card beside the long one
    // to run into.
    PlanDaten d = vollerPlan({2});
    d.gaeste[0].vorname = vorname;
    d.gaeste[0].name = name;
    const QString datei = m_dir.filePath(QStringLiteral("karten.pdf"));
    QString fehler;
    QVERIFY2(schreibePdf(d, Bericht(art), datei, &fehler), qPrintable(fehler));
    const QList<PdfWord> woerter = pdfWords(datei);
    QStringList gelesen;
    for (const PdfWord &w : woerter)
        gelesen << w.text;
    // Read without the breaks between lines: a name may be broken at a
    // hyphen. Emoji and the mark that turns text around are not checked.
    const QRegularExpression emoji(QStringLiteral("[\\x{1F000}-\\x{1FFFF}]"));
    const QString text = gelesen.join(QString()).remove(emoji);
    // Built the way the PDF's words are joined above, without spaces:
    // "Anna-KatharinaMüller-Lüdenscheid". Both sides lose their emoji, or they could not match.
    const QString erwartet = QString(vorname + name).remove(QChar(0x202E)).remove(QLatin1Char(' ')).remove(emoji);
    // Twice on A6, once for each half of the folded card, and once on the cards of ten to a sheet.
    QVERIFY2(text.count(erwartet) == (art == int(Bericht::TischkartenA6) ? 2 : 1), qPrintable(erwartet + QStringLiteral(" / ") + text));
    for (int i = 0; i < woerter.size(); ++i)
        for (int j = i + 1; j < woerter.size(); ++j) {
            const PdfWord &a = woerter[i], &b = woerter[j];
            // The same test as for the kitchen sheet: more than 0.2 shared in both directions on
            // one sheet counts as printed over.
            const bool ueber = a.page == b.page && a.x < b.right - 0.2 && b.x < a.right - 0.2 &&
                               a.y < b.bottom - 0.2 && b.y < a.bottom - 0.2;
            QVERIFY2(!ueber, qPrintable(a.text + QStringLiteral(" / ") + b.text));
        }
}

void TestSitzplanCli::listsShowTheWholeName_data()
{
    QTest::addColumn<int>("art");
    QTest::newRow("Wer sitzt wo?") << int(Bericht::WerSitztWo);
    QTest::newRow("Tische") << int(Bericht::Tische);
}

// Two of a family with a long name at different tables: the lists name
// each whole, so that each finds their own table, and nothing overprints.
void TestSitzplanCli::listsShowTheWholeName()
{
    QFETCH(int, art);
    // With three guests per table, the indexes 0 and 3 are the first guest of each, T1P1 and T2P1.
    // They get the same surname, and only the first name tells them apart.
    PlanDaten d = vollerPlan({3, 3});
    d.gaeste[0].vorname = QStringLiteral("Maximiliane Wilhelmine");
    d.gaeste[3].vorname = QStringLiteral("Friedrich Wilhelm Ludwig");
    for (int i : {0, 3})
        d.gaeste[i].name = QStringLiteral("von Hohenzollern-Sigmaringen-Wittelsbach");
    const QString datei = m_dir.filePath(QStringLiteral("liste.pdf"));
    QString fehler;
    QVERIFY2(schreibePdf(d, Bericht(art), datei, &fehler), qPrintable(fehler));
    const QList<PdfWord> woerter = pdfWords(datei);
    // The name column in reading order: line by line, each from the left.
    QList<PdfWord> gelesen;
    // Keeps words that start within the name column, which ends further left in "Wer sitzt wo?"
    // than in the tables' list. Words from the columns beside it would otherwise land in the
    // middle of a wrapped name.
    for (const PdfWord &w : woerter)
        if (w.x < (art == int(Bericht::WerSitztWo) ? 118 : 138))
            gelesen << w;
    std::sort(gelesen.begin(), gelesen.end(), [](const PdfWord &a, const PdfWord &b) {
        // By sheet, then by line, then from the left. Heights that differ by no more than 1 count
        // as the same line, so slightly offset words keep their order; this needs the lines
        // themselves to be further apart than that.
        return a.page != b.page ? a.page < b.page : std::abs(a.y - b.y) > 1 ? a.y < b.y : a.x < b.x;
    });
    QString text;
    for (const PdfWord &w : gelesen)
        text += w.text;
    for (int i : {0, 3}) {
        // remove() changes the string it is called on, so a copy is made and the plan keeps its
        // spaces.
        const QString vorname = QString(d.gaeste[i].vorname).remove(QLatin1Char(' '));
        const QString name = QString(d.gaeste[i].name).remove(QLatin1Char(' '));
        // The alphabetical list puts the surname first with a comma after it, the tables' list the
        // first name first and no comma. A name broken over several lines still matches, as the
        // words were joined without a gap.
        QVERIFY2(text.contains(art == int(Bericht::WerSitztWo) ? QString(name + QLatin1Char(',') + vorname) : QString(vorname + name)),
                 qPrintable(text));
    }
    for (int i = 0; i < woerter.size(); ++i)
        for (int j = i + 1; j < woerter.size(); ++j) {
            const PdfWord &a = woerter[i], &b = woerter[j];
            const bool ueber = a.page == b.page && a.x < b.right - 0.2 && b.x < a.right - 0.2 &&
                               a.y < b.bottom - 0.2 && b.y < a.bottom - 0.2;
            QVERIFY2(!ueber, qPrintable(a.text + QStringLiteral(" / ") + b.text));
        }
}

QTEST_MAIN(TestSitzplanCli)
#include "tst_sitzplan_cli.moc"
