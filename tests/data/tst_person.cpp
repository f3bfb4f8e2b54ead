/*
 * Writes, reads, changes and deletes guest rows through db_pipe and checks the outcome both
 * through get_person and by direct SQL on the same database. A Guest value stands for the long
 * parameter lists, and put, update and get spread it over the three calls, each of which has its
 * own order. The refusal tests expect -1, one box with the server's words kept to its details, and
 * unchanged data. The later deletion tests break the connection around the COMMIT through
 * sql_util::beforeCommit or LostCommitAnswer, and have to restore what they altered before they
 * count rows.
 */
#include "data/db_pipe.h"
#include "db/sql_util.h"
#include "fake_messages.h"
#include "guest_fixture.h"
#include "lost_answer.h"
#include "test_env.h"

#include <QSqlQuery>
#include <QTest>

// Reading, inserting, changing and deleting guest rows against the real server.
class TestPerson : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void putThenGetRoundTrip_data();
    void putThenGetRoundTrip();
    void putPersonKeysCountFromOne();
    void routinesKeepNamesInLatin1Database();
    void putPersonReturnsInsertedRowWhereProcedureGivesHighestKey();
    void putPersonRefusedWritesNothing_data();
    void putPersonRefusedWritesNothing();
    void upPersonWritesEveryField_data();
    void upPersonWritesEveryField();
    void upPersonUnknownGuestChangesNothing();
    void upPersonRefusedKeepsRow_data();
    void upPersonRefusedKeepsRow();
    void getPersonWithoutRowGivesEmptyValues();
    void getPersonNullColumnsReadEmpty();
    void getPersonErrorKeepsOutParameters();
    void delPersonRemovesNumbersAndEvents();
    void delPersonWithGiftIsRefused();
    void delPersonWhoseCommitAnswerIsLost_data();
    void delPersonWhoseCommitAnswerIsLost();

private:
    // Replaced for each test function and each data row, so the counts and the first box always
    // belong to the current run.
    std::unique_ptr<FakeMessages> m_messages;
};

namespace {

// The guest fields as the card holds them.
struct Guest
{
    QString strasse;
    // Place 1 and salutation 1 are in a new database from the start, so a Guest left at its
    // defaults satisfies both foreign keys.
    int ort_fk = 1;
    QString name;
    QString vorname;
    // Decides whether geburtsdatum counts. When it is false the date is ignored and 30.12.1899 is
    // stored.
    bool hatDatum = true;
    QDate geburtsdatum;
    int jahr = 0;
    bool eingeladen = false;
    int anrede_fk = 1;
    QString haus_nr;
    QString geworben;
    QString adr_zusatz;
    bool geschenk = false;
    bool danke = false;
    bool antwort = false;
    // Read only: from the place and salutation rows.
    QString plz;
    QString ortname;
    QString anrede_name;
};

// Gives the key of the new row, or -1 if the server refused it. Neighbouring arguments often share
// a type, so two of them swapped here would still compile; the round-trip test is what would show
// it.
int put(db_pipe &pipe, const Guest &g)
{
    return pipe.put_person(g.strasse, g.ort_fk, g.name, g.vorname, g.hatDatum, g.geburtsdatum, g.jahr, g.eingeladen,
                           g.anrede_fk, g.haus_nr, g.geworben, g.adr_zusatz, g.geschenk, g.danke, g.antwort);
}

// Gives back nummer, or -1 on an error. The order of the arguments is not that of put_person: the
// name comes before the street here, and the invitation flag before the year.
int update(db_pipe &pipe, int nummer, const Guest &g)
{
    return pipe.up_person(nummer, g.name, g.vorname, g.strasse, g.ort_fk, g.adr_zusatz, g.haus_nr, g.hatDatum,
                          g.geburtsdatum, g.eingeladen, g.jahr, g.geworben, g.anrede_fk, g.geschenk, g.danke,
                          g.antwort);
}

// Overwrites g with the row that was read. The result is nummer even if there is no such row, and
// -1 on an error, when the fields of g keep their values.
int get(db_pipe &pipe, int nummer, Guest &g)
{
    const int result = pipe.get_person(nummer, g.ort_fk, g.name, g.vorname, g.strasse, g.plz, g.ortname, g.geburtsdatum,
                                       g.jahr, g.eingeladen, g.haus_nr, g.anrede_fk, g.geworben, g.adr_zusatz,
                                       g.anrede_name, g.geschenk, g.danke, g.antwort);
    // get_person has no flag for a missing date, so it is derived from the date itself: 30.12.1899
    // lies before 1.1.1900 and gives false, 17.5.1970 gives true.
    g.hatDatum = g.geburtsdatum >= QDate(1900, 1, 1);
    return result;
}

// Every field that the card writes, compared one by one for readable failures.
void compareWritten(const Guest &actual, const Guest &expected)
{
    // A failing QCOMPARE returns only from this helper. The test is marked as failed, but its body
    // goes on after the call.
    QCOMPARE(actual.strasse, expected.strasse);
    QCOMPARE(actual.ort_fk, expected.ort_fk);
    QCOMPARE(actual.name, expected.name);
    QCOMPARE(actual.vorname, expected.vorname);
    QCOMPARE(actual.geburtsdatum, expected.hatDatum ? expected.geburtsdatum : QDate(1899, 12, 30));
    QCOMPARE(actual.jahr, expected.jahr);
    QCOMPARE(actual.eingeladen, expected.eingeladen);
    QCOMPARE(actual.anrede_fk, expected.anrede_fk);
    QCOMPARE(actual.haus_nr, expected.haus_nr);
    QCOMPARE(actual.geworben, expected.geworben);
    QCOMPARE(actual.adr_zusatz, expected.adr_zusatz);
    QCOMPARE(actual.geschenk, expected.geschenk);
    QCOMPARE(actual.danke, expected.danke);
    QCOMPARE(actual.antwort, expected.antwort);
}

// The ordinary guest that serves as the starting row in most tests. Over this guest and the next
// two, each of the four flags has its own pattern of on and off, so two flags swapped in a
// parameter list would show in at least one of them.
Guest plainGuest()
{
    Guest g;
    g.strasse = "Bahnhofstrasse";
    g.name = "Müller";
    g.vorname = "Hans";
    g.geburtsdatum = QDate(1970, 5, 17);
    g.jahr = 1985;
    g.eingeladen = true;
    g.haus_nr = "12a";
    g.geworben = "Verein";
    g.adr_zusatz = "Postfach";
    g.antwort = true;
    return g;
}

// Puts quotes, backslashes, wildcards and emojis into the text fields, and sets all four flags
// opposite to those of plainGuest. Place 1 is kept, so no extra row is needed before it is stored.
Guest hostileGuest()
{
    Guest g;
    g.strasse = hostileText() + "strasse";
    g.name = hostileText();
    g.vorname = "Zoë 😀 '\\";
    g.geburtsdatum = QDate(2001, 2, 28);
    g.jahr = 2020;
    g.anrede_fk = 2;
    g.haus_nr = "1'\\;%_🎉";
    g.geworben = "\"; drop table person; --";
    g.adr_zusatz = "c/o ß_%'";
    g.geschenk = true;
    g.danke = true;
    return g;
}

// Carries a real date with hatDatum off, to show that the flag decides and not the date. House
// number, geworben and address addition stay null strings. Place 2 has to be inserted before this
// guest can be stored.
Guest otherGuest()
{
    Guest g;
    g.strasse = "Seeweg";
    g.ort_fk = 2;
    g.name = "Meier";
    g.vorname = "Anna";
    g.hatDatum = false;
    g.geburtsdatum = QDate(1999, 9, 9);
    g.eingeladen = false;
    g.anrede_fk = 2;
    g.geschenk = true;
    g.danke = false;
    g.antwort = true;
    return g;
}

// Columns of a guest as the server holds them, for what the interface cannot show.
QString rawRow(TestDatabase &db, int nummer)
{
    // concat_ws leaves out NULL values together with their separator, so a NULL in one of these
    // columns shortens the text and fails the comparison. The year appears here as the server
    // prints it, 0000, where get_person gives 0.
    return db.value(QStringLiteral("select concat_ws('|', geburtsdatum, eintritsjahr, eingeladen, geschenk, danke, "
                                   "antwort) from person where person_pk = %1")
                        .arg(nummer));
}

} // namespace

void TestPerson::init()
{
    m_messages = std::make_unique<FakeMessages>();
}

void TestPerson::cleanup()
{
    m_messages.reset();
}

void TestPerson::putThenGetRoundTrip_data()
{
    // The number selects the guest: 0 is plainGuest, 1 is hostileGuest and 2 is otherGuest.
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("raw");
    QTest::newRow("plain guest") << 0 << "1970-05-17|1985|1|0|0|1";
    QTest::newRow("quotes, umlauts, emoji") << 1 << "2001-02-28|2020|0|1|1|0";
    QTest::newRow("no date of birth") << 2 << "1899-12-30|0000|0|1|0|1";
}

// What put_person writes comes back from get_person unchanged, with the
// place and salutation of the keys; a missing date is 30.12.1899.
void TestPerson::putThenGetRoundTrip()
{
    QFETCH(int, variant);
    QFETCH(QString, raw);

    TestDatabase db;
    REQUIRE_DB(db);
    // Needed before the third guest is written, as the foreign key on ort_fk refuses a place that
    // does not exist.
    QVERIFY(db.exec("insert into ort (ort_pk, plz, ortname) values (2, 8001, 'Zürich')"));
    const Guest written = variant == 0 ? plainGuest() : variant == 1 ? hostileGuest() : otherGuest();

    db_pipe pipe;
    const int nummer = put(pipe, written);
    // The table was empty before, so this query finds just one row and its key must be the one
    // that put_person returned.
    QCOMPARE(QString::number(nummer), db.value("select person_pk from person"));
    QCOMPARE(rawRow(db, nummer), raw);
    // Empty texts are stored as empty text, not NULL.
    QCOMPARE(db.value("select count(*) from person where strasse is null or name is null or vorname is null or "
                      "haus_nr is null or geworben is null or adr_zusatz is null"),
             "0");

    Guest read;
    // A value that is in no test guest, so a read that leaves the name alone cannot pass.
    read.name = "vorher";
    QCOMPARE(get(pipe, nummer, read), nummer);
    compareWritten(read, written);
    QCOMPARE(read.plz, written.ort_fk == 1 ? "3000" : "8001");
    QCOMPARE(read.ortname, written.ort_fk == 1 ? "Bern" : "Zürich");
    QCOMPARE(read.anrede_name, written.anrede_fk == 1 ? "Herr" : "Frau");
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(db.count("person"), 1);
}

void TestPerson::putPersonKeysCountFromOne()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    // The keys the server handed out, in order; on a cluster node they step
    // by the cluster's size.
    const int first = put(pipe, plainGuest());
    const int second = put(pipe, hostileGuest());
    // Only a positive first key and a larger second one are asked for, so keys 1 and 2 pass as
    // well as 1 and 4.
    QVERIFY(first > 0);
    QVERIFY(second > first);
    // Both keys must be those really in the table, with no further row beside them.
    QCOMPARE(db.value("select group_concat(person_pk order by person_pk) from person"),
             QStringLiteral("%1,%2").arg(first).arg(second));
    QCOMPARE(db.value(QStringLiteral("select name from person where person_pk = %1").arg(first)), plainGuest().name);
    QCOMPARE(m_messages->texts(), QStringList());
}

// Older shared servers often default to latin1. Names pass through the
// stored procedures unchanged even when the database was created that way.
void TestPerson::routinesKeepNamesInLatin1Database()
{
    TestDatabase db(QStringLiteral("latin1"));
    REQUIRE_DB(db);
    // Makes sure that the database really has the character set under test; otherwise the
    // comparisons below would pass without proving much.
    QCOMPARE(db.value("select default_character_set_name from information_schema.schemata where schema_name = "
                      "database()"),
             "latin1");
    // Ł and ź do not exist in latin1, so a detour through that character set would change them. An
    // umlaut would survive it and show nothing.
    QVERIFY(execBound(db, "insert into stimme (art_stimme) values (?)", {QStringLiteral("Łódź-Fest")}));

    db_pipe pipe;
    Guest guest = plainGuest();
    guest.name = QStringLiteral("Dąbrowski");
    guest.vorname = QStringLiteral("Łukasz");
    guest.strasse = QStringLiteral("Ulica Żółta");
    const int nummer = put(pipe, guest);
    QVERIFY(nummer > 0);
    // The event is found by its name, so the name has to reach the comparison intact. The tables
    // are then read by direct SQL, which shows what was stored and not what db_pipe makes of it.
    QCOMPARE(pipe.put_kat_ordnung(nummer, QStringLiteral("Łódź-Fest")), 0);
    pipe.set_gastlist(nummer, guest.name, guest.vorname, 1);
    QCOMPARE(m_messages->texts(), QStringList());

    QCOMPARE(db.value(QStringLiteral("select concat(name, '|', vorname, '|', strasse) from person")),
             QStringLiteral("Dąbrowski|Łukasz|Ulica Żółta"));
    QCOMPARE(db.value(QStringLiteral("select s.art_stimme from ordnung o join stimme s on s.stimme_pk = "
                                     "o.stimme_fk")),
             QStringLiteral("Łódź-Fest"));
    QCOMPARE(db.value(QStringLiteral("select concat(name, '|', vorname) from gast")),
             QStringLiteral("Dąbrowski|Łukasz"));
}

// Older databases hold an in_person_data that hands back the highest key of
// the table. When another user saves a guest while ours is being inserted,
// that is the other guest; put_person still returns the row it inserted.
void TestPerson::putPersonReturnsInsertedRowWhereProcedureGivesHighestKey()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // The new database already has a procedure of this name, so it must go before the older form
    // can be created.
    QVERIFY(db.exec("drop procedure in_person_data"));
    QVERIFY(db.exec(R"(CREATE PROCEDURE `in_person_data`(IN STR varchar(100), IN w_ORT INTEGER, IN N_NAME VARCHAR(50),
        IN V_NAME VARCHAR(30), IN GEB_DAT DATE, IN IN_JAHR SMALLINT, IN EHREN BOOLEAN, IN ANREDE INTEGER,
        IN HAUS VARCHAR(10), IN GEWOB VARCHAR(50), IN ADR_ZUSATZ VARCHAR(50), IN GESCHENK BOOLEAN,
        IN DANKE BOOLEAN, IN antwort boolean, INOUT person_Nr integer)
      BEGIN
        INSERT INTO person (strasse, ort_fk, name, vorname, geburtsdatum, eintritsjahr, eingeladen, anrede_fk,
                            haus_nr, geworben, adr_zusatz, geschenk, danke, antwort)
        VALUES (STR, w_ORT, N_NAME, V_NAME, GEB_DAT, IN_JAHR, EHREN, ANREDE, HAUS, GEWOB, ADR_ZUSATZ, GESCHENK,
                DANKE, antwort);
        SELECT max(person_pk) INTO person_Nr FROM person;
      END)"));
    // db and db_pipe work on the same connection, which is also why the session variable
    // @person_Nr can be read through db further down. The id is read before put keeps that
    // connection waiting.
    const QString ourConnection = db.value("select connection_id()");

    // The other user holds the place row: our insert takes its key and then
    // waits at the foreign-key check until the other user has saved a guest
    // (the next key) and committed.
    db_pipe pipe;
    int nummer = 0;
    // The arguments are the lock the other user takes, the guest that user then saves, and the
    // call that has to wait meanwhile. An empty result means that the interplay worked; otherwise
    // the text says what went wrong.
    const QString failure = TestServer::whileAnotherUserWaits(
        db.name(), ourConnection, "select * from ort where ort_pk = 1 for update",
        "insert into person (ort_fk, anrede_fk, name, vorname) values (1, 1, 'Zweit', 'Nutzer')",
        [&] { nummer = put(pipe, plainGuest()); });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Müller having the lower key proves that our insert really came first and the other guest
    // after it. Without that order the highest key would be our own and the test would say
    // nothing.
    QCOMPARE(db.value("select group_concat(name order by person_pk) from person"), "Müller,Zweit");
    // what the old procedure hands back
    QCOMPARE(db.value("select @person_Nr"), db.value("select person_pk from person where name = 'Zweit'"));
    // The key of our own row is expected, although the procedure has just handed back the key of
    // 'Zweit'.
    QCOMPARE(nummer, db.value("select person_pk from person where name = 'Müller'").toInt());
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPerson::putPersonRefusedWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("serverSays");

    // The name of the database is known only while the test runs. Passing "%1" as the first
    // argument puts the placeholder back in its place, because arg with several strings replaces
    // all of them in one pass.
    const QString foreignKey = "Cannot add or update a child row: a foreign key constraint fails (`%1`.`person`, "
                               "CONSTRAINT `%2` FOREIGN KEY (`%3`) REFERENCES `%4` (`%5`))";
    // N_NAME is a parameter of the stored procedure, so the text is refused on the way in, before
    // the insert. up_person gets the same refusal for the column name instead.
    QTest::newRow("name of 51 characters") << "name"
                                           << "Data too long for column 'N_NAME' at row 0";
    QTest::newRow("first name of 51 characters") << "vorname"
                                                 << "Data too long for column 'V_NAME' at row 0";
    QTest::newRow("no place chosen") << "ort" << foreignKey.arg("%1", "fk_ort", "ort_fk", "ort", "ort_pk");
    QTest::newRow("no salutation chosen")
        << "anrede" << foreignKey.arg("%1", "fk_anrede", "anrede_fk", "anrede", "anrede_pk");
    QTest::newRow("table missing") << "table"
                                   << "Table '%1.person' doesn't exist";
}

// The server's refusal reaches the user as the box of put_person, the result
// is -1 and no row is left behind.
void TestPerson::putPersonRefusedWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, serverSays);

    TestDatabase db;
    REQUIRE_DB(db);
    Guest g = plainGuest();
    // Fifty umlauts and one x make 51 characters.
    if (field == "name")
        g.name = QString(50, QChar(u'ü')) + "x";
    else if (field == "vorname")
        g.vorname = QString(50, QChar(u'é')) + "x";
    else if (field == "ort")
        g.ort_fk = 0;
    else if (field == "anrede")
        g.anrede_fk = 0;
    else
        QVERIFY(breakTable(db, "person"));

    db_pipe pipe;
    QCOMPARE(put(pipe, g), -1);
    // A German sentence, the server's own words under the details.
    QCOMPARE(m_messages->errors().size(), 1);
    // The details hold the server's message word for word once the database name is filled in; the
    // sentence itself must not repeat it.
    QCOMPARE(m_messages->boxes().first().details, QString(serverSays).replace("%1", db.name()));
    QVERIFY(m_messages->errors().first().endsWith(". Personendaten können nicht eingetragen werden."));
    QVERIFY(!m_messages->errors().first().contains(QString(serverSays).replace("%1", db.name())));
    // A refusal must leave the connection usable, so a valid guest is stored right after it. With
    // the person table broken there is nothing to count or to insert into.
    if (field != "table") {
        QCOMPARE(db.count("person"), 0);
        QVERIFY(put(pipe, plainGuest()) > 0);
        QCOMPARE(db.count("person"), 1);
    }
}

void TestPerson::upPersonWritesEveryField_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("expectedYear");
    QTest::addColumn<QString>("flags"); // invited, invitation sent, thanked, answered
    QTest::addColumn<bool>("hatDatum");
    QTest::addColumn<QString>("raw");
    // The four flags stand in the same order as the last four values of the raw text.
    QTest::newRow("year 0, flags off, no date") << 0 << 0 << "0000" << false << "1899-12-30|0000|0|0|0|0";
    QTest::newRow("four-digit year") << 1987 << 1987 << "1010" << true << "1975-03-04|1987|1|0|1|0";
    // The server reads two-digit years from 70 to 99 as 1970 to 1999, so 99 is stored as 1999.
    QTest::newRow("two-digit year by the server's rule") << 99 << 1999 << "0101" << true << "1975-03-04|1999|0|1|0|1";
}

void TestPerson::upPersonWritesEveryField()
{
    QFETCH(int, year);
    QFETCH(int, expectedYear);
    QFETCH(QString, flags);
    QFETCH(bool, hatDatum);
    QFETCH(QString, raw);

    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into ort (ort_pk, plz, ortname) values (2, 8001, 'Zürich')"));
    db_pipe pipe;
    const int nummer = put(pipe, plainGuest());
    // A second guest shows that the update stays with its own key. It uses place 2, which is why
    // that place is inserted first.
    const int untouched = put(pipe, otherGuest());
    QVERIFY(nummer > 0 && untouched > 0);
    // up_person has no parameter for this column, so the text must still be there after the
    // update.
    QVERIFY(db.exec(QString("update person set bemerkung = 'bleibt' where person_pk = %1").arg(nummer)));

    Guest changed = hostileGuest();
    changed.ort_fk = 2;
    changed.jahr = year;
    changed.eingeladen = flags.at(0) == '1';
    changed.geschenk = flags.at(1) == '1';
    changed.danke = flags.at(2) == '1';
    changed.antwort = flags.at(3) == '1';
    changed.hatDatum = hatDatum;
    changed.geburtsdatum = QDate(1975, 3, 4);
    // Success is reported by handing back the number of the guest.
    QCOMPARE(update(pipe, nummer, changed), nummer);
    QCOMPARE(rawRow(db, nummer), raw);

    Guest read;
    QCOMPARE(get(pipe, nummer, read), nummer);
    // Set only after the update, because the year is sent as 99 but comes back as 1999.
    changed.jahr = expectedYear;
    compareWritten(read, changed);
    QCOMPARE(read.ortname, "Zürich");
    QCOMPARE(db.value(QString("select bemerkung from person where person_pk = %1").arg(nummer)), "bleibt");

    Guest other;
    get(pipe, untouched, other);
    compareWritten(other, otherGuest());
    QCOMPARE(m_messages->texts(), QStringList());
}

// Giving back the number does not prove that a row was changed: with a key that does not exist the
// call still returns 42, shows no box, leaves the other guest alone and inserts nothing.
void TestPerson::upPersonUnknownGuestChangesNothing()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    const int nummer = put(pipe, plainGuest());
    const QString before = db.value("select concat_ws('|', name, vorname, strasse, eintritsjahr) from person");
    QCOMPARE(update(pipe, 42, hostileGuest()), 42);
    QCOMPARE(db.value("select concat_ws('|', name, vorname, strasse, eintritsjahr) from person"), before);
    QCOMPARE(db.value("select count(*) from person where person_pk = 42"), "0");
    QCOMPARE(QString::number(nummer), db.value("select person_pk from person"));
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPerson::upPersonRefusedKeepsRow_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("serverSays");
    QTest::newRow("name of 51 characters") << "name"
                                           << "Data too long for column 'name' at row 1";
    // The server's YEAR type takes 0 and the years 1901 to 2155, so 1800 is refused.
    QTest::newRow("year outside the server's range") << "jahr"
                                                     << "Out of range value for column 'eintritsjahr' at row 1";
    QTest::newRow("no place chosen")
        << "ort"
        << "Cannot add or update a child row: a foreign key constraint fails (`%1`.`person`, CONSTRAINT `fk_ort` "
           "FOREIGN KEY (`ort_fk`) REFERENCES `ort` (`ort_pk`))";
}

void TestPerson::upPersonRefusedKeepsRow()
{
    QFETCH(QString, field);
    QFETCH(QString, serverSays);

    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    const int nummer = put(pipe, plainGuest());
    QVERIFY(nummer > 0);
    Guest g = plainGuest();
    // A valid change beside the refused one. If the first name were written even though another
    // field fails, the comparison with plainGuest at the end would show it.
    g.vorname = "Geändert";
    if (field == "name")
        g.name = QString(51, QChar(u'ö'));
    else if (field == "jahr")
        g.jahr = 1800;
    else
        g.ort_fk = 0;

    // The whole update is refused: -1 is returned and a single box is shown.
    QCOMPARE(update(pipe, nummer, g), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    QCOMPARE(m_messages->boxes().first().details, QString(serverSays).replace("%1", db.name()));
    QVERIFY(m_messages->errors().first().endsWith(". Personendaten können nicht korrigiert werden."));
    QVERIFY(!m_messages->errors().first().contains(QString(serverSays).replace("%1", db.name())));
    Guest read;
    get(pipe, nummer, read);
    compareWritten(read, plainGuest());
}

void TestPerson::getPersonWithoutRowGivesEmptyValues()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    // Starts from filled fields so that a value left over from before would be noticed. The flags
    // are all turned on for the same reason.
    Guest g = hostileGuest();
    g.plz = "9999";
    g.ortname = g.anrede_name = "alt";
    g.eingeladen = g.geschenk = g.danke = g.antwort = true;
    // A missing row is no error: the number comes back and the fields are emptied.
    QCOMPARE(get(pipe, 77, g), 77);
    Guest empty;
    // With no row both keys read 0, not the 1 that a new Guest starts with.
    empty.ort_fk = empty.anrede_fk = 0;
    empty.hatDatum = false;
    compareWritten(g, empty);
    QCOMPARE(g.plz, QString());
    QCOMPARE(g.ortname, QString());
    QCOMPARE(g.anrede_name, QString());
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPerson::getPersonNullColumnsReadEmpty()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // The columns not named here take their defaults, and the named ones that may be empty are set
    // to NULL. The foreign keys still need real rows.
    QVERIFY(db.exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, eingeladen, geschenk, danke, "
                    "antwort) values (1, 1, 1, NULL, NULL, NULL, NULL, NULL, NULL)"));
    db_pipe pipe;
    Guest g = hostileGuest();
    g.eingeladen = g.geschenk = g.danke = g.antwort = true;
    QCOMPARE(get(pipe, 1, g), 1);
    // The keys keep their default of 1 because the row has them; a NULL flag must read as false
    // and a NULL text as empty.
    Guest empty;
    empty.hatDatum = false;
    compareWritten(g, empty);
    QCOMPARE(g.ortname, "Bern");
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPerson::getPersonErrorKeepsOutParameters()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // The guest is read through the view v_person, which depends on this table, so the error names
    // the view and not the missing table.
    QVERIFY(breakTable(db, "anrede"));
    db_pipe pipe;
    Guest g = hostileGuest();
    QCOMPARE(get(pipe, 1, g), -1);
    // After an error the caller keeps what it had, unlike in the case of a missing row, where the
    // fields are emptied.
    compareWritten(g, hostileGuest());
    QCOMPARE(m_messages->errors(), QStringList{"Eine Sicht der Datenbank verweist auf Tabellen oder Spalten, die "
                                               "fehlen. Personendaten können nicht ausgelesen werden."});
    QCOMPARE(m_messages->boxes().first().details,
             QString("View '%1.v_person' references invalid table(s) or column(s) or function(s) or "
                     "definer/invoker of view lack rights to use them")
                 .arg(db.name()));
}

// Numbers, events and guest-list rows go with the guest; other guests keep theirs.
void TestPerson::delPersonRemovesNumbersAndEvents()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    const int anna = insertGuest(db, "Meier", "Anna");
    // Both guests get the same kind of rows, so a deletion that reaches too far would take Anna's
    // as well.
    QVERIFY(execBound(db, "insert into telefon (person_fk, nummer_fk, nummer) values (?, 1, '031'), (?, 1, '044')",
                      {hans, anna}));
    QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 1), (?, 1)", {hans, anna}));
    // Only Hans stands on the guest list, which is why the table must be empty afterwards.
    QVERIFY(execBound(db, "insert into gast (fest_fk, person_fk, name) values (1, ?, 'Müller')", {hans}));

    db_pipe pipe;
    QCOMPARE(pipe.del_person(hans), hans);
    QCOMPARE(db.value("select group_concat(person_pk) from person"), QString::number(anna));
    QCOMPARE(db.value("select group_concat(person_fk) from telefon"), QString::number(anna));
    QCOMPARE(db.value("select group_concat(person_fk) from ordnung"), QString::number(anna));
    QCOMPARE(db.count("gast"), 0);
    QCOMPARE(pipe.del_person(hans), hans); // nothing left to delete is no error
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPerson::delPersonWithGiftIsRefused()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    QVERIFY(execBound(db, "insert into telefon (person_fk, nummer_fk, nummer) values (?, 1, '031')", {hans}));
    QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 1)", {hans}));
    QVERIFY(execBound(db, "insert into geschenk (person_fk, was) values (?, 'Vase')", {hans}));

    db_pipe pipe;
    // The gift blocks the deletion as a whole: the number and the event must still be there
    // afterwards, so nothing may be removed for good before the refusal.
    QCOMPARE(pipe.del_person(hans), -1);
    QCOMPARE(m_messages->errors(),
             QStringList{QString("Der Gast hat noch 1 Geschenk auf seiner Karteikarte. Bitte zuerst auf der Seite "
                                 "Geschenk die Geschenke löschen und die Karte speichern. Mitglied konnte nicht aus der "
                                 "Datenbank entfernt werden")});
    QCOMPARE(db.count("person"), 1);
    QCOMPARE(db.count("telefon"), 1);
    QCOMPARE(db.count("ordnung"), 1);
}

void TestPerson::delPersonWhoseCommitAnswerIsLost_data()
{
    // In the third case the deletion did go through, yet the result is -1, because the outcome
    // cannot be looked up and the user is told just that.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("deleted"); // whether the server took the COMMIT
    QTest::addColumn<QString>("told"); // the box, "" for none
    QTest::newRow("answer lost after the server's COMMIT") << "lost" << true << "";
    QTest::newRow("connection killed before it") << "killed" << false
                                                 << " Mitglied konnte nicht aus der Datenbank entfernt werden";
    QTest::newRow("answer lost, server out of reach for the check")
        << "gone" << true << " Ob der Gast gelöscht wurde, ist nicht bekannt; bitte prüfen Sie die Gästeliste.";
}

// The answer to the deletion's COMMIT does not come: the guest's row, read
// again, tells whether the deletion went through. A guest who is gone is no
// failure, one who stays is, and one nobody can look for is not called
// either.
void TestPerson::delPersonWhoseCommitAnswerIsLost()
{
    QFETCH(QString, how);
    QFETCH(bool, deleted);
    QFETCH(QString, told);
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    QVERIFY(execBound(db, "insert into telefon (person_fk, nummer_fk, nummer) values (?, 1, '031')", {hans}));
    // A QSqlDatabase copy refers to the same connection, so changes made through it also affect
    // db_pipe.
    QSqlDatabase connection = db.dm().db_connection();
    const QString options = connection.connectOptions();
    db_pipe pipe;
    int result = 0;
    if (how == "killed") {
        // Read in advance, because the hook has to name this connection while it is in the middle
        // of the deletion.
        const QString id = db.value(QStringLiteral("select connection_id()"));
        // Runs after the delete statements and before the COMMIT. The kill is sent by the
        // administrator's connection, and the server then rolls back the open transaction, so the
        // guest stays.
        sql_util::beforeCommit = [&](const QSqlDatabase &) {
            TestServer::adminExec(QStringLiteral("KILL CONNECTION ") + id);
        };
        result = pipe.del_person(hans);
        // The hook is global and captures local variables by reference, so it must be cleared
        // before this function ends.
        sql_util::beforeCommit = nullptr;
    } else {
        LostCommitAnswer lost(connection);
        // Together with fired() below this proves that the answer really was held back; otherwise
        // an ordinary deletion would pass as the lost case.
        QVERIFY(lost.armed());
        if (how == "gone") // no new connection reaches the server
            connection.setConnectOptions(QStringLiteral("UNIX_SOCKET=/nonexistent/gastwerk.sock"));
        result = pipe.del_person(hans);
        QVERIFY(lost.fired());
    }
    // Only a guest known to be gone counts as deleted: "lost" returns the number, "killed" and
    // "gone" return -1.
    QCOMPARE(result, how == "lost" ? hans : -1);
    // Counted on a new connection: the broken one is not opened again.
    connection.close();
    // The options from before have to be back in place, or the counts below could not reach the
    // server in the "gone" case.
    connection.setConnectOptions(options);
    // Guest and telephone number share one transaction, so both are gone or both remain.
    QCOMPARE(db.count("person"), deleted ? 0 : 1);
    QCOMPARE(db.count("telefon"), deleted ? 0 : 1);
    if (told.isEmpty()) {
        QCOMPARE(m_messages->errors(), QStringList());
    } else {
        // Only the end of the text is compared; what stands before it is left open and is printed
        // if the check fails.
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY2(m_messages->errors().first().endsWith(told), qPrintable(m_messages->errors().first()));
    }
}

QTEST_GUILESS_MAIN(TestPerson)
#include "tst_person.moc"
