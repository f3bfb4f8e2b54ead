/*
 * Exercises the guest functions in the namespace gaeste against a MySQL database and checks what
 * they return, what they refuse and which rows they leave. init() gives a test a fresh database,
 * fake message boxes and a fixed day; the test then inserts guests through guest(), puts them on
 * an event in ordnung, calls the functions and reads the tables back by SQL. The order matters: a
 * reply is refused for a guest who is not on the event's list, so the ordnung row comes first. Two
 * hooks are shared by the whole process, gaeste::heute and sql_util::beforeCommit, and must be
 * reset after use. Rival planners and broken connections are played on connections of their own.
 */
#include "data/db_pipe.h"
#include "data/gaeste.h"
#include "db/app_error.h"
#include "db/sql_util.h"
#include "fake_messages.h"
#include "guest_fixture.h"
#include "test_env.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <thread>

// Households, companions, replies and head counts against the real server.
class TestGaeste : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addressLines_data();
    void addressLines();
    void typedLinesWinUntilCleared();
    void typedLinesRefused_data();
    void typedLinesRefused();
    void householdsMoveAndEmptyOnesGo();
    void unknownGuestChangesNoHousehold();
    void companionNeedsNoAddress();
    void companionFollowsItsGuestOnAndOffAnEvent();
    void companionNameCutAsTheServerCounts_data();
    void companionNameCutAsTheServerCounts();
    void companionRefusedToAReadingHelper();
    void companionOfAGuestDeletedMeanwhile();
    void killedConnectionMakesNoHalfCompanion();
    void ageGroup_data();
    void ageGroup();
    void headCountsOfAWedding();
    void bulkRepliesOfTwentyGuests();
    void bulkRepliesRefused_data();
    void bulkRepliesRefused();
    void bulkRepliesAsRead_data();
    void bulkRepliesAsRead();
    void mealsAreUniquePerEvent();
    void allergensRefusedOutOfRange();
    void lengthsCountedAsTheServer();
    void needsOfASecondPlannerStay_data();
    void needsOfASecondPlannerStay();
    void secondPlannerMeanwhile_data();
    void secondPlannerMeanwhile();
    void secondPlannerAtTheSameMoment();
    void killedConnectionKeepsTheReply();

private:
    int guest(const QString &angaben); // "Frau Dr.|Eva|Weber|2020-01-01"
    // Declared before the database, so that implicit destruction runs in the order cleanup() uses
    // too: database first, messages last.
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
};

// Qt Test calls this before a test function, and again before each row of a data-driven one, so no
// row sees the guests or households of the row before it.
void TestGaeste::init()
{
    // A fixed day: a guest born 2012-06-16 is 17, one born 2012-06-15 is 18.
    gaeste::heute = [] { return QDate(2030, 6, 15); };
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // guest() looks a salutation up by its name, so a title used in a test must have a row here.
    // Herr and Frau are used without being inserted, so they have to come with the fresh schema.
    QVERIFY(m_db->exec("insert into anrede (anrede_pk, anrede_name) values (3, 'Herr Dr.'), (4, 'Frau Dr.'), (5, 'Familie')"));
    // Event 2 beside the wedding, which is event 1. Tests use it to show that lists, replies and
    // meals of one event leave the other alone.
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')"));
}

// Runs after a failed test as well, which is why the day is restored here and not at the end of
// the tests: gaeste::heute is global and would otherwise keep 2030 for whatever runs next.
void TestGaeste::cleanup()
{
    // The database goes first, while the fake messages still exist.
    m_db.reset();
    m_messages.reset();
    gaeste::heute = [] { return QDate::currentDate(); };
}

// Turns the short form into a row of person and returns its key. The fields are salutation, first
// name, surname and an optional birth date in ISO form.
int TestGaeste::guest(const QString &angaben)
{
    // split() keeps empty parts, so "Frau Dr.||Weber" has an empty first name and Weber stays at
    // index 2. value() gives an empty string past the end, so the birth date may be left out.
    const QStringList f = angaben.split('|');
    const int anrede = m_db->value("select anrede_pk from anrede where anrede_name = '" + f.value(0) + "'").toInt();
    // insertGuest() takes the surname before the first name, the reverse of the short form; then
    // come the place, here 1, and the salutation.
    const int id = insertGuest(*m_db, f.value(2), f.value(1), 1, anrede);
    // Without a date the column stays as inserted, and such a guest counts as an adult, as
    // ageGroup() shows.
    if (!f.value(3).isEmpty())
        execBound(*m_db, "update person set geburtsdatum = ? where person_pk = ?", {QDate::fromString(f.value(3), Qt::ISODate), id});
    return id;
}

// Expected lines and salutations. The label puts the name in the accusative, so Herr becomes
// Herrn, while the letter uses first names.
void TestGaeste::addressLines_data()
{
    QTest::addColumn<QStringList>("guests");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("salutation");
    QTest::newRow("one man") << QStringList{"Herr|Max|Müller"} << QStringList{"Herrn Max Müller"} << "Lieber Max";
    // The man is inserted first and the woman is still named first, so the order comes from the
    // salutation and not from the keys. The shared surname is written once, at the end.
    QTest::newRow("couple, man typed first")
        << QStringList{"Herr|Max|Müller", "Frau|Anna|Müller"} << QStringList{"Frau Anna und Herrn Max Müller"}
        << "Liebe Anna, lieber Max";
    QTest::newRow("family with a child")
        << QStringList{"Herr|Max|Müller", "Frau|Anna|Müller", "Frau|Lena|Müller|2020-03-01"}
        << QStringList{"Familie Müller"} << "Liebe Anna, liebe Lena, lieber Max";
    // No child is needed for "Familie": three people of one surname are enough, while two adults
    // are still named one by one.
    QTest::newRow("three adults") << QStringList{"Herr|Max|Müller", "Frau|Anna|Müller", "Herr|Tim|Müller"}
                                  << QStringList{"Familie Müller"} << "Liebe Anna, lieber Max, lieber Tim";
    // A title both hold is written once for the pair and the first names drop out. When one of the
    // two is a doctor, as in the next row, the first names stay, so that the title belongs to the
    // right person.
    QTest::newRow("both doctors") << QStringList{"Herr Dr.|Hans|Weber", "Frau Dr.|Eva|Weber"}
                                  << QStringList{"Herrn und Frau Dr. Weber"} << "Liebe Eva, lieber Hans";
    QTest::newRow("only he is a doctor")
        << QStringList{"Herr Dr.|Hans|Weber", "Frau|Eva|Weber"} << QStringList{"Frau Eva und Herrn Dr. Hans Weber"}
        << "Liebe Eva, lieber Hans";
    // Different surnames cannot share a line, so the result is a list of two lines, the woman's
    // first again.
    QTest::newRow("two names, two lines")
        << QStringList{"Herr|Max|Müller", "Frau|Anna|Schmidt"} << QStringList{"Frau Anna Schmidt", "Herrn Max Müller"}
        << "Liebe Anna, lieber Max";
    // The letter falls back on salutation and surname when there is no first name to use.
    QTest::newRow("no first name") << QStringList{"Frau Dr.||Weber"} << QStringList{"Frau Dr. Weber"}
                                   << "Liebe Frau Dr. Weber";
    QTest::newRow("a family on one card") << QStringList{"Familie||Schneider"} << QStringList{"Familie Schneider"}
                                          << "Liebe Familie Schneider";
}

// Households made by hand: the lines are built from the members' salutations
// and names as they are stored.
void TestGaeste::addressLines()
{
    QFETCH(QStringList, guests);
    QFETCH(QStringList, lines);
    QFETCH(QString, salutation);
    QList<int> keys;
    for (const QString &g : guests)
        keys << guest(g);
    // The members go in the order of the test row, so a dependence on that order would show in the
    // lines compared below.
    const int pk = gaeste::haushalt_bilden(keys);
    // The two counts belong together: the first shows that the household has members, the second
    // that none of the guests was left out.
    QCOMPARE(m_db->value("select count(distinct haushalt_fk) from person where haushalt_fk = " + QString::number(pk)),
             "1");
    QCOMPARE(m_db->value("select count(*) from person where haushalt_fk = " + QString::number(pk)),
             QString::number(keys.size()));
    const gaeste::Haushalt h = gaeste::haushalt(pk);
    QCOMPARE(h.zeilen, lines);
    QCOMPARE(h.briefanrede, salutation);
    // Looking the household up through a member must give the same lines as looking it up by its
    // own key.
    QCOMPARE(gaeste::haushalt_von(keys.first()).zeilen, lines);
    // Nothing was typed by hand: the columns stay empty.
    QCOMPARE(m_db->value("select count(*) from haushalt where anschrift is null and briefanrede is null"), "1");
}

// Typed text takes precedence over generated text for as long as the columns hold something.
// Storing std::nullopt empties them, and the lines are built from the members again.
void TestGaeste::typedLinesWinUntilCleared()
{
    const int pk = gaeste::haushalt_bilden({guest("Herr|Max|Müller"), guest("Frau|Anna|Müller")});
    gaeste::haushalt_beschriften(pk, QStringList{"Familie", "Anna und Max Müller"}, QStringLiteral("Ihr Lieben"));
    // The lines share one column, joined by a line feed, and are split again on reading. That line
    // feed also counts towards the column's length.
    QCOMPARE(m_db->value("select anschrift from haushalt"), "Familie\nAnna und Max Müller");
    gaeste::Haushalt h = gaeste::haushalt(pk);
    QCOMPARE(h.zeilen, QStringList({"Familie", "Anna und Max Müller"}));
    QCOMPARE(h.briefanrede, "Ihr Lieben");
    QVERIFY(h.zeilen_von_hand && h.anrede_von_hand);
    // Passing std::nullopt means "build it again", not "leave it as it is", so both typed texts
    // are gone after this call.
    gaeste::haushalt_beschriften(pk, std::nullopt, std::nullopt);
    h = gaeste::haushalt(pk);
    QCOMPARE(h.zeilen, QStringList{"Frau Anna und Herrn Max Müller"});
    QCOMPARE(m_db->value("select count(*) from haushalt where anschrift is null and briefanrede is null"), "1");
}

// An empty list or a null string stands for "not typed", so each row puts one faulty text to the
// test and the reason must name that field.
void TestGaeste::typedLinesRefused_data()
{
    QTest::addColumn<QStringList>("zeilen");
    QTest::addColumn<QString>("briefanrede");
    QTest::addColumn<QString>("grund");
    QTest::newRow("a tab in a line") << QStringList{"Familie\tMüller"} << QString()
                                     << "Das Feld \"Anschrift\" enthält einen Tabulator; bitte entfernen.";
    // The length 11 is given because a plain C string would end at the NUL: five letters of Liebe,
    // the NUL, a space and the four of Anna.
    QTest::newRow("a NUL in the salutation")
        << QStringList() << QString::fromLatin1("Liebe\0 Anna", 11)
        << "Das Feld \"Briefanrede\" enthält ein Nullzeichen (NUL); bitte entfernen.";
    // U+202E makes the text after it run from right to left on screen, so the reader would see
    // something other than what is stored.
    QTest::newRow("text turned around") << QStringList{"Herrn", QString::fromUtf16(u"\u202Eexe.live")} << QString()
                                        << "Das Feld \"Anschrift\" enthält das unsichtbare Steuerzeichen U+202E; bitte "
                                           "entfernen.";
    // 150 and 150 characters make 300, and the line feed that joins the two lines is the 301st.
    // Counting the lines without it would let this text through.
    QTest::newRow("301 characters") << QStringList{QString("a").repeated(150), QString("b").repeated(150)} << QString()
                                    << "Das Feld \"Anschrift\" darf höchstens 300 Zeichen lang sein, es hat 301.";
    // 201 emoji are 402 UTF-16 units. The message must say 201, which shows that characters are
    // counted and not QString units.
    QTest::newRow("201 characters of salutation")
        << QStringList() << QString::fromUcs4(U"\U0001F355", 1).repeated(201)
        << "Das Feld \"Briefanrede\" darf höchstens 200 Zeichen lang sein, es hat 201.";
}

// Lines typed by hand for the labels and the letter are held to what a name
// or address holds (no control characters, none that turn the text around)
// and to their columns' length: refused with the German reason, the
// household as it was.
void TestGaeste::typedLinesRefused()
{
    QFETCH(QStringList, zeilen);
    QFETCH(QString, briefanrede);
    QFETCH(QString, grund);
    const int pk = gaeste::haushalt_bilden({guest("Herr|Max|Müller"), guest("Frau|Anna|Müller")});
    // Both columns are filled beforehand, so a refused save that had already cleared or replaced
    // one of them would be seen.
    gaeste::haushalt_beschriften(pk, QStringList{"Familie Müller"}, QStringLiteral("Ihr Lieben"));
    try {
        gaeste::haushalt_beschriften(pk, zeilen.isEmpty() ? std::nullopt : std::optional<QStringList>(zeilen),
                                     briefanrede.isNull() ? std::nullopt : std::optional<QString>(briefanrede));
        QFAIL("the lines were stored");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), grund);
    }
    // concat() gives NULL as soon as one part is NULL, so the comparison also fails if just one of
    // the two columns was emptied.
    QCOMPARE(
        m_db->value(QString("select concat(anschrift, '|', briefanrede) from haushalt where haushalt_pk = %1").arg(pk)),
        "Familie Müller|Ihr Lieben");
}

// A guest belongs to one household at a time: forming a new one takes him out of the old one, and
// a household that loses its last member is deleted.
void TestGaeste::householdsMoveAndEmptyOnesGo()
{
    const int max = guest("Herr|Max|Müller"), anna = guest("Frau|Anna|Müller"), eva = guest("Frau|Eva|Weber");
    const int first = gaeste::haushalt_bilden({max, anna});
    // Anna still belongs to the first household and is listed twice. She must move once, and the
    // repeated key must do no harm.
    const int second = gaeste::haushalt_bilden({anna, eva, anna}, QStringLiteral("WG Weber"));
    // Max stays with the first household, Anna and Eva share the second, so %4 stands twice in the
    // expected text.
    QCOMPARE(m_db->value(QString("select group_concat(person_pk, ':', haushalt_fk order by person_pk) from person")),
             QString("%1:%2,%3:%4,%5:%4").arg(max).arg(first).arg(anna).arg(second).arg(eva));
    QCOMPARE(gaeste::haushalt(second).name, "WG Weber");
    // Max is the last one in the first household since Anna moved, so taking him out must delete
    // the household's row as well.
    gaeste::aus_haushalt({max});
    QCOMPARE(m_db->value("select count(*) from haushalt where haushalt_pk = " + QString::number(first)), "0");
    QCOMPARE(m_db->value("select count(*) from person where haushalt_fk is null"), "1");
    // A guest without a household is one of his own.
    const gaeste::Haushalt alone = gaeste::haushalt_von(max);
    // Key 0 marks a household that has no row in the table. Its name and lines are made from the
    // guest alone.
    QCOMPARE(alone.pk, 0);
    QCOMPARE(alone.zeilen, QStringList{"Herrn Max Müller"});
    QCOMPARE(alone.name, "Max Müller");
}

// A list of guests is handled as a whole: one unknown key and nobody is moved.
void TestGaeste::unknownGuestChangesNoHousehold()
{
    const int max = guest("Herr|Max|Müller"), anna = guest("Frau|Anna|Müller");
    const int pk = gaeste::haushalt_bilden({max, anna});
    // The known guest stands before the unknown one on purpose. Code that moved guests one after
    // the other would have touched Anna before it failed at 9999, and the counts below would show
    // it.
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::haushalt_bilden({anna, 9999}));
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::aus_haushalt({anna, 9999}));
    // One household key in the list also shows that the refused call left no new, empty household
    // behind.
    QCOMPARE(m_db->value("select group_concat(haushalt_pk) from haushalt"), QString::number(pk));
    QCOMPARE(m_db->value("select count(*) from person where haushalt_fk = " + QString::number(pk)), "2");
}

// A companion takes the host's place, household, events and replies; he has
// no street, is left out of the address lines and goes with his host.
void TestGaeste::companionNeedsNoAddress()
{
    // A place with its own key, so the 7 found on the companion later must come from Max and not
    // from a default.
    QVERIFY(m_db->exec("insert into ort (ort_pk, plz, ortname) values (7, '04109', 'Leipzig')"));
    const int max = insertGuest(*m_db, "Müller", "Max", 7, 1);
    QVERIFY(m_db->exec(QString("update person set strasse = 'Ring', eingeladen = 1 where person_pk = %1").arg(max)));
    // Max is on two events but answers for event 1. The companion must get both list entries and
    // one reply, which is the "1Z" below.
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1), (%1, 2)").arg(max)));
    gaeste::setze_antworten(1, {max}, gaeste::Antwort::zugesagt, std::nullopt);
    const int b = gaeste::begleitung_anlegen(max);
    QCOMPARE(m_db->value(QString("select concat_ws('|', name, ifnull(vorname, '-'), ifnull(strasse, '-'), ort_fk, "
                                 "begleitung_von, eingeladen) from person where person_pk = %1")
                             .arg(b)),
             QString("Begleitung von Max Müller|-|-|7|%1|1").arg(max));
    // Max had no household. Making the companion forms one, and a single distinct key among the
    // people shows that both are in it.
    QCOMPARE(m_db->value(QString("select count(distinct haushalt_fk) from person where haushalt_fk is not null")), "1");
    QCOMPARE(m_db->value(QString("select group_concat(stimme_fk order by stimme_fk) from ordnung where person_fk = %1")
                             .arg(b)),
             "1,2");
    // With two arguments group_concat() joins them without a separator, so event 1 and reply Z
    // read "1Z".
    QCOMPARE(m_db->value(QString("select group_concat(fest_fk, antwort) from antwort where person_fk = %1").arg(b)),
             "1Z");
    QCOMPARE(gaeste::haushalt_von(b).zeilen, QStringList{"Herrn Max Müller"});
    QCOMPARE(gaeste::zahlen(1).zugesagt, 2);
    // A companion cannot bring a companion, so there are no chains to follow when replies or list
    // entries are passed on.
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::begleitung_anlegen(b));
    // Deleted by plain SQL and not through gaeste, so it is the schema that takes the companion
    // and both replies along.
    QVERIFY(m_db->exec(QString("delete from person where person_pk = %1").arg(max)));
    QCOMPARE(m_db->count("person"), 0);
    QCOMPARE(m_db->count("antwort"), 0);
}

// "Begleitung von " takes 15 of the 50 characters, which leaves 35 for first name, space and
// surname. In the second row 29 letters, the space and abcd use 34, the four-byte character is the
// 35th, and xyz falls away.
void TestGaeste::companionNameCutAsTheServerCounts_data()
{
    const QString pizza = QString::fromUcs4(U"\U0001F355", 1);
    const QString tsuchiyoshi = QString::fromUcs4(U"\U00020BB7", 1); // the 𠮷 of 𠮷田
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    // 42 characters as the server counts them, 67 UTF-16 units: all of it fits.
    QTest::newRow("emoji fit whole") << pizza.repeated(25) << "X"
                                     << "Begleitung von " + pizza.repeated(25) + " X";
    // The 50th character is one of four UTF-8 bytes: kept whole, never half of it.
    QTest::newRow("4-byte character at the end")
        << QString("a").repeated(29) << "abcd" + tsuchiyoshi + "xyz"
        << "Begleitung von " + QString("a").repeated(29) + " abcd" + tsuchiyoshi;
    // 35 of the 40 letters fit, so the cut falls inside the first name and neither the space nor
    // the surname is stored.
    QTest::newRow("ascii cut at 50") << QString("a").repeated(40) << "Müller"
                                     << "Begleitung von " + QString("a").repeated(35);
}

// The companion's name is made from its guest's and cut to what the column
// holds, counted as the server counts: no character is split, none is lost
// that would have fitted.
void TestGaeste::companionNameCutAsTheServerCounts()
{
    QFETCH(QString, vorname);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    const int gast = insertGuest(*m_db, name, vorname);
    const int b = gaeste::begleitung_anlegen(gast);
    QCOMPARE(m_db->value(QString("select name from person where person_pk = %1").arg(b)), stored);
    // Asked of the server itself, so the limit is checked in its way of counting and not in the
    // program's.
    QVERIFY(m_db->value(QString("select char_length(name) from person where person_pk = %1").arg(b)).toInt() <= 50);
}

// A helper who may only read is refused by the server at the first write:
// a German sentence, and neither a companion nor a household is left.
void TestGaeste::companionRefusedToAReadingHelper()
{
    const int max = guest("Herr|Max|Müller");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(max)));
    // Cut to 30 because MySQL accepts at most 32 characters in a user name.
    const QString user = TestServer::uniqueName(QStringLiteral("gwlesen")).left(30);
    QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'pw'").arg(user)));
    // The guard is made before the pipe and so is destroyed after it: the helper's connection
    // closes first, then the user is dropped. It also runs when a check below leaves the function
    // early.
    auto drop = qScopeGuard([&] { TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user)); });
    QVERIFY(
        TestServer::adminExec(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'localhost'").arg(m_db->name(), user)));
    // begleitung_anlegen() is given no connection. It can be refused for lack of rights only if it
    // works on the one opened here as the helper.
    db_pipe pipe;
    QCOMPARE(pipe.open_plus(user, QStringLiteral("pw"), m_db->name(), TestServer::host()), 0);
    try {
        gaeste::begleitung_anlegen(max);
        QFAIL("the companion was made by a helper who may only read");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith("Dem Benutzer fehlt auf dem Datenbankserver das Recht dazu"),
                 qPrintable(e.message()));
    }
    // Max and his list entry are what was there before. A household would be the likeliest
    // leftover, since Max has none and one has to be formed for the pair.
    QCOMPARE(m_db->value("select count(*) from person"), "1");
    QCOMPARE(m_db->value("select count(*) from haushalt"), "0");
    QCOMPARE(m_db->value("select count(*) from ordnung"), "1");
}

// The guest deleted by another planner after the list showed him: no
// companion without its guest, and the German reason.
void TestGaeste::companionOfAGuestDeletedMeanwhile()
{
    const int max = guest("Herr|Max|Müller");
    // The row is gone but max still holds its key, just as a list read earlier would.
    QVERIFY(m_db->exec(QString("delete from person where person_pk = %1").arg(max)));
    try {
        gaeste::begleitung_anlegen(max);
        QFAIL("a companion was made for a guest no longer there");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("Den Gast %1 gibt es nicht.").arg(max));
    }
    QCOMPARE(m_db->count("person"), 0);
    QCOMPARE(m_db->count("haushalt"), 0);
}

// The connection killed before the companion's transaction commits: no
// household, companion, event or reply of it is left, and the next try makes
// exactly one.
void TestGaeste::killedConnectionMakesNoHalfCompanion()
{
    const int max = guest("Herr|Max|Müller");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(max)));
    gaeste::setze_antworten(1, {max}, gaeste::Antwort::zugesagt, std::nullopt);
    // The hook gets the connection that is about to commit, and connection_id() has to be asked on
    // that very one. The kill is sent through the administrator's access. The server then rolls
    // back what was not committed.
    sql_util::beforeCommit = [](const QSqlDatabase &connection) {
        QSqlQuery id(connection);
        if (id.exec(QStringLiteral("select connection_id()")) && id.next())
            TestServer::adminExec(QStringLiteral("KILL CONNECTION ") + id.value(0).toString());
    };
    // A failed check leaves the function at once. Without the guard the hook would stay set and
    // kill the connections of later tests.
    auto zurueck = qScopeGuard([] { sql_util::beforeCommit = nullptr; });
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::begleitung_anlegen(max));
    // The hook must be gone before the second try below, which has to commit, so it is cleared
    // here and not at the end of the function.
    zurueck.dismiss();
    sql_util::beforeCommit = nullptr;
    // Read on a connection of its own: the killed one answers nothing.
    const QString name = QStringLiteral("nachher_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The block ends before removeDatabase() because Qt wants no QSqlDatabase or QSqlQuery
        // object using a connection when it is removed. The UUID keeps the name apart from other
        // connections.
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        con.setHostName(TestServer::host());
        con.setUserName(TestServer::user());
        con.setDatabaseName(m_db->name());
        QVERIFY2(con.open(), qPrintable(con.lastError().text()));
        QSqlQuery q(con);
        // Four figures in one row: people with the highest household key, households, list
        // entries, replies. "1:-|0|1|1" is Max without a household, with the entry and the reply
        // he had before.
        QVERIFY(q.exec("select (select concat(count(*), ':', ifnull(max(haushalt_fk), '-')) from person), (select "
                       "count(*) from haushalt), (select count(*) from ordnung), (select count(*) from antwort)"));
        QVERIFY(q.next());
        QCOMPARE(QString("%1|%2|%3|%4")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()),
                 "1:-|0|1|1");
    }
    QSqlDatabase::removeDatabase(name);
    // The same call again, now without the hook. It must succeed although the connection was
    // killed, and leave one companion, not a second beside a half-made first.
    const int b = gaeste::begleitung_anlegen(max);
    QCOMPARE(
        m_db->value("select group_concat(person_pk order by person_pk) from person where begleitung_von is not null"),
        QString::number(b));
    // Max's own reply and the copy his companion received.
    QCOMPARE(m_db->count("antwort"), 2);
}

// The link between guest and companion works in one direction: what is done to the guest's list
// entries is done to the companion's, but not the other way round.
void TestGaeste::companionFollowsItsGuestOnAndOffAnEvent()
{
    const int max = guest("Herr|Max|Müller"), anna = guest("Frau|Anna|Schmidt");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1), (%2, 1)").arg(max).arg(anna)));
    // Made before the replies are set, so the companion's acceptance has to come from Max's and
    // not from being copied at creation.
    const int companion = gaeste::begleitung_anlegen(max);
    gaeste::setze_antworten(1, {max, anna}, gaeste::Antwort::zugesagt, std::nullopt);
    // Gives pairs of person and event in a fixed order, such as "1:1,1:2", so that a list entry
    // too many shows as well as one missing.
    const auto lists = [&] {
        return m_db->value(QString("select group_concat(person_fk, ':', stimme_fk order by person_fk, stimme_fk) from "
                                   "ordnung where person_fk in (%1, %2)")
                               .arg(max)
                               .arg(companion));
    };
    // Max comes to the eve too: his companion with him.
    QCOMPARE(gaeste::zu_fest({max}, 2), 2);
    QCOMPARE(lists(), QString("%1:1,%1:2,%2:1,%2:2").arg(max).arg(companion));
    QCOMPARE(gaeste::zahlen(2).eingeladen, 2);
    // Max is taken off the wedding's list: his companion does not stay on it alone.
    QCOMPARE(gaeste::aus_fest({max}, 1), 2);
    QCOMPARE(lists(), QString("%1:2,%2:2").arg(max).arg(companion));
    // Leaving an event also deletes the replies given for it. Otherwise Max and his companion
    // would still count as accepted; only Anna's row may be left.
    QCOMPARE(m_db->value("select group_concat(person_fk) from antwort where fest_fk = 1"), QString::number(anna));
    QCOMPARE(gaeste::zahlen(1).eingeladen, 1);
    QCOMPARE(gaeste::zahlen(1).zugesagt, 1);
    // The companion alone may leave an event; the guest stays on it.
    QCOMPARE(gaeste::aus_fest({companion}, 2), 1);
    // Max keeps event 2 although his companion has left it.
    QCOMPARE(lists(), QString("%1:2").arg(max));
}

// An empty stored group means that the birth date decides. A chosen K or E overrides the date, and
// with neither the guest is an adult.
void TestGaeste::ageGroup_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("born");
    QTest::addColumn<QString>("group");
    QTest::newRow("17, from the birth date") << "" << "2012-06-16" << "K";
    QTest::newRow("18 today") << "" << "2012-06-15" << "E";
    QTest::newRow("no birth date") << "" << "" << "E";
    QTest::newRow("chosen child without birth date") << "K" << "" << "K";
    // Ten years old on the fixed day, so the date alone would give K.
    QTest::newRow("chosen adult although 10") << "E" << "2020-01-01" << "E";
}

// The same group in the core's rule and in the head counts' SQL.
void TestGaeste::ageGroup()
{
    QFETCH(QString, stored);
    QFETCH(QString, born);
    QFETCH(QString, group);
    const QDate birth = QDate::fromString(born, Qt::ISODate);
    // The rule gets the day as an argument, while the SQL behind zahlen() must arrive at the same
    // one by itself. For a guest born on 2012-06-15, a day's difference between the two would
    // change the group.
    QCOMPARE(QString(gaeste::altersgruppe(stored, birth, gaeste::heute())), group);
    // An empty birth date leaves a trailing bar, which guest() reads as an empty fourth field and
    // so stores no date.
    const int id = guest("Frau|Lena|Müller|" + born);
    // Called just when a group was chosen, so the other rows test the column as a newly inserted
    // guest has it.
    if (!stored.isEmpty())
        gaeste::setze_altersgruppe({id}, stored.at(0));
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(id)));
    gaeste::setze_antworten(1, {id}, gaeste::Antwort::zugesagt, std::nullopt);
    const gaeste::Zahlen z = gaeste::zahlen(1);
    QCOMPARE(z.kinder, group == "K" ? 1 : 0);
    QCOMPARE(z.erwachsene, group == "E" ? 1 : 0);
    // The list to export is a third place that shows the group, at index 6 of a row. With a single
    // guest on the event, his is row 0.
    QCOMPARE(gaeste::export_zeilen(1).value(0).value(6), group == "K" ? "Kind" : "Erwachsen");
}

// A small wedding whose numbers are known: 8 on the list of the dinner, one
// of them not invited; 4 accepted (one child, one companion), 2 declined, 1 open.
void TestGaeste::headCountsOfAWedding()
{
    // The order fixes the indices used below: 0 Anna, 1 Max, 2 Lena, 3 Tim, 4 Eva, 5 Ole, 6 Ida.
    QList<int> g;
    for (const char *s : {"Frau|Anna|Müller", "Herr|Max|Müller", "Frau|Lena|Müller|2020-01-01", "Herr|Tim|Weber",
                          "Frau|Eva|Weber", "Herr|Ole|Berg", "Frau|Ida|Berg"})
        g << guest(QString::fromUtf8(s));
    for (int p : g)
        QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(p)));
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 2)").arg(g[3])));
    // The meals have to exist before the replies, because a reply naming a meal the event does not
    // have is refused.
    QCOMPARE(gaeste::menues_anlegen(1, {"Fleisch", "Fisch", "Vegetarisch", "Kinderteller"}), 4);
    gaeste::setze_antworten(1, {g[0]}, gaeste::Antwort::zugesagt, QStringLiteral("Vegetarisch"));
    gaeste::setze_antworten(1, {g[1]}, gaeste::Antwort::zugesagt, QStringLiteral("Fleisch"));
    gaeste::setze_antworten(1, {g[2]}, gaeste::Antwort::zugesagt, QStringLiteral("Kinderteller"));
    const int companion = gaeste::begleitung_anlegen(g[1]); // follows Max: accepted, no meal yet
    gaeste::setze_antworten(1, {g[3], g[4]}, gaeste::Antwort::abgesagt, std::nullopt);
    // Tim declined the wedding and accepts the eve. If replies were not kept per event, one of the
    // two would overwrite the other.
    gaeste::setze_antworten(2, {g[3]}, gaeste::Antwort::zugesagt, std::nullopt);
    // Ida stays on the list but is marked as not invited, so the count of invited guests and the
    // number of exported rows must differ by one.
    QVERIFY(m_db->exec(QString("insert into antwort (person_fk, fest_fk, eingeladen) values (%1, 1, 0)").arg(g[6])));
    gaeste::setze_allergene(g[0], {5, 7}, QStringLiteral("vegan"));
    gaeste::setze_allergene(g[2], {5}, QString());
    gaeste::setze_allergene(g[4], {1}, QString()); // declined: not counted
    gaeste::setze_allergene(g[5], {14}, QString()); // open: not counted
    QCOMPARE(gaeste::allergene_von(g[0]), QList<int>({5, 7}));

    const gaeste::Zahlen z = gaeste::zahlen(1);
    // Seven of eight are invited, without Ida. Anna, Max, Lena and the companion accepted, Tim and
    // Eva declined, Ole is open. The meals add up to 3 because the companion has none. Peanuts
    // come from Anna and Lena, milk from Anna. A meal nobody chose is listed with 0, while an
    // allergen nobody has among the accepted is left out.
    QCOMPARE(gaeste::zahlen_zeilen(z),
             QStringList({"Eingeladen: 7", "Zugesagt: 4", "Abgesagt: 2", "Offen: 1", "Erwachsene: 3", "Kinder: 1",
                          "Menü Fleisch: 1", "Menü Fisch: 0", "Menü Vegetarisch: 1", "Menü Kinderteller: 1",
                          "Allergen Erdnüsse: 2", "Allergen Milch: 1"}));
    QCOMPARE(gaeste::zahlen_zeilen(gaeste::zahlen(2)).mid(0, 4),
             QStringList({"Eingeladen: 1", "Zugesagt: 1", "Abgesagt: 0", "Offen: 0"}));

    const QList<QStringList> rows = gaeste::export_zeilen(1);
    // The export includes Ida, so it has all eight on the list and not the seven invited.
    QCOMPARE(rows.size(), 8);
    const gaeste::Haushalt h = gaeste::haushalt_von(companion);
    QStringList anna;
    // Found by first name and not by position, so that the check of the columns does not depend on
    // the sorting tested further down.
    for (const QStringList &r : rows)
        if (r.value(2) == "Anna")
            anna = r;
    QCOMPARE(anna, QStringList({"", "Müller", "Anna", "zugesagt", "Vegetarisch", "Erdnüsse, Milch; vegan", "Erwachsen", ""}));
    QCOMPARE(h.name, "Max Müller");
    QCOMPARE(rows.first().value(0), ""); // guests without a household first, by German rules
    // Max and his companion share the one household, which sorts last. Within it the name
    // beginning with "Begleitung" comes before Müller, so Max is the last row.
    QCOMPARE(rows.last().value(1), "Müller");
    QCOMPARE(rows.last().value(0), "Max Müller");
}

// The bulk edit of the overview and the command line: 20 guests in one
// statement, only the reply (and its day) written; companions follow.
void TestGaeste::bulkRepliesOfTwentyGuests()
{
    QList<int> keys;
    for (int i = 0; i < 20; ++i) {
        keys << insertGuest(*m_db, QString("Gast%1").arg(i), "X");
        QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(keys.last())));
    }
    // The first guest accepted long ago. Setting the same reply again must not replace the day he
    // gave it, nor the fields about sending the invitation and how he answered.
    QVERIFY(m_db->exec(QString("insert into antwort (person_fk, fest_fk, gesendet, antwort_wie, antwort, antwort_am) "
                               "values (%1, 1, '2030-01-02', 'Brief', 'Z', '2030-02-01')")
                           .arg(keys[0])));
    // The companion is not in the list of keys, so its reply can only come from following the
    // second guest.
    const int companion = gaeste::begleitung_anlegen(keys[1]);
    gaeste::setze_antworten(1, keys, gaeste::Antwort::zugesagt, std::nullopt);
    // 20 guests and the one companion.
    QCOMPARE(m_db->value("select count(*) from antwort where fest_fk = 1 and antwort = 'Z'"), "21");
    QCOMPARE(m_db->value(QString("select concat_ws('|', gesendet, antwort_wie, antwort_am) from antwort where "
                                 "person_fk = %1")
                             .arg(keys[0])),
             "2030-01-02|Brief|2030-02-01");
    // A reply that is new gets the fixed day set in init().
    QCOMPARE(m_db->value(QString("select antwort_am from antwort where person_fk = %1").arg(companion)), "2030-06-15");
    gaeste::setze_antworten(1, keys.mid(0, 10), gaeste::Antwort::offen, std::nullopt);
    // distinct folds equal rows together, so "O-" alone means that no open reply has kept a day.
    QCOMPARE(m_db->value("select group_concat(distinct concat(antwort, ifnull(antwort_am, '-'))) from antwort where "
                         "antwort = 'O'"),
             "O-");
    // The ten guests set back and the companion of the second, who is among them.
    QCOMPARE(gaeste::zahlen(1).offen, 11);
}

void TestGaeste::bulkRepliesRefused_data()
{
    QTest::addColumn<bool>("notOnTheList");
    QTest::addColumn<QString>("meal");
    QTest::addColumn<QString>("message");
    QTest::newRow("guest not on the event") << true << "" << "Nicht auf der Liste des Festes „Hochzeit“";
    QTest::newRow("meal of another event") << false << "Buffet" << "hat kein Menü „Buffet“";
}

// One guest or meal that does not fit refuses the whole call, and the guests who would have been
// fine get no reply either.
void TestGaeste::bulkRepliesRefused()
{
    QFETCH(bool, notOnTheList);
    QFETCH(QString, meal);
    QFETCH(QString, message);
    const int a = guest("Herr|Max|Müller"), b = guest("Frau|Anna|Müller");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(a)));
    // Anna is put on event 2 in the first case, so she is on a list, just not on that of the event
    // being answered.
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, %2)").arg(b).arg(notOnTheList ? 2 : 1)));
    // "Buffet" exists, but for event 2. The second case thus tests that the meal belongs to the
    // event, not merely that there is such a name.
    gaeste::menues_anlegen(2, {"Buffet"});
    try {
        gaeste::setze_antworten(1, {a, b}, gaeste::Antwort::zugesagt,
                                meal.isEmpty() ? std::nullopt : std::optional<QString>(meal));
        QFAIL("not refused");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Max was on the list in both cases. An empty table shows that his reply was not written
    // before the refusal.
    QCOMPARE(m_db->count("antwort"), 0);
}

void TestGaeste::bulkRepliesAsRead_data()
{
    // What a second planner does to the host's companion after the list was
    // read (companion open), and whether the hosts' acceptance is written.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << "" << "";
    // The new companion may or may not have a reply row yet, so the statement inserts one or
    // changes what is there. %1 is the companion's key.
    QTest::newRow("companion declined")
        << "insert into antwort (person_fk, fest_fk, antwort) values (%1, 1, 'A') on duplicate key update antwort = 'A'"
        << "Begleitung von Max Müller (jetzt abgesagt)";
    // The companion already has what the hosts' acceptance would give it, so although the row
    // changed since it was read, there is nothing to argue about.
    QTest::newRow("companion accepted too")
        << "insert into antwort (person_fk, fest_fk, antwort) values (%1, 1, 'Z') on duplicate key update antwort = 'Z'"
        << "";
    QTest::newRow("companion no longer invited")
        << "insert into antwort (person_fk, fest_fk, eingeladen) values (%1, 1, 0) on duplicate key update "
           "eingeladen = 0"
        << "Begleitung von Max Müller (jetzt nicht eingeladen)";
    QTest::newRow("companion off the list") << "delete from ordnung where person_fk = %1"
                                            << "Begleitung von Max Müller (nicht mehr auf der Liste)";
}

void TestGaeste::bulkRepliesAsRead()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    const int max = guest("Herr|Max|Müller"), anna = guest("Frau|Anna|Schmidt");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1), (%2, 1)").arg(max).arg(anna)));
    const int companion = gaeste::begleitung_anlegen(max);
    // What the caller's list showed, by guest. The companion is in it too, although it is not
    // among the guests passed on, because its row is written along with Max's.
    const gaeste::Gelesen gelesen{{max, 'O'}, {anna, 'O'}, {companion, 'O'}};
    if (!meanwhile.isEmpty())
        QVERIFY(m_db->exec(meanwhile.arg(companion)));
    // Taken after the second planner's statement, so it holds his change, which must survive a
    // refusal.
    const QString before = m_db->value("select group_concat(concat(person_fk, antwort, eingeladen) order by person_fk) "
                                       "from antwort");
    try {
        gaeste::setze_antworten(1, {max, anna}, gaeste::Antwort::zugesagt, std::nullopt, gelesen);
        // Reached only if the save did not throw, so a case with an expected message fails here.
        QVERIFY2(message.isEmpty(), "not refused");
        QCOMPARE(m_db->value(QString("select group_concat(person_fk order by person_fk) from antwort where antwort = "
                                     "'Z' and person_fk in (%1, %2)")
                                 .arg(max)
                                 .arg(anna)),
                 QString("%1,%2").arg(max).arg(anna));
    } catch (const AppError &e) {
        QVERIFY2(!message.isEmpty() && e.message().contains(message), qPrintable(e.message()));
        // Anna has nothing to do with the conflict and is still not written: the call stores the
        // replies of the whole list or of nobody.
        QCOMPARE(m_db->value("select group_concat(concat(person_fk, antwort, eingeladen) order by person_fk) from "
                             "antwort"),
                 before);
    }
}

void TestGaeste::mealsAreUniquePerEvent()
{
    // Spaces at the ends are cut off and a name given twice counts once, so three names make two
    // meals. The return value counts the new ones.
    QCOMPARE(gaeste::menues_anlegen(1, {"Fisch", " Fleisch ", "Fisch"}), 2);
    // Fisch is there already and is passed over without an error, so only Vegetarisch counts.
    QCOMPARE(gaeste::menues_anlegen(1, {"Fisch", "Vegetarisch"}), 1);
    QCOMPARE(gaeste::menues_anlegen(2, {"Fisch"}), 1);
    QCOMPARE(m_db->value("select group_concat(name order by menue_pk) from menue where fest_fk = 1"),
             "Fisch,Fleisch,Vegetarisch");
    // The 31st character is one too many. Salat would have been fine, but the total below stays at
    // 4, three meals for event 1 and one for event 2, so it was not stored either.
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::menues_anlegen(1, {"Salat", QString(31, 'x')}));
    QCOMPARE(m_db->count("menue"), 4);
}

// The allergens run from 1 to 14, and numbers and text are stored together or not at all.
void TestGaeste::allergensRefusedOutOfRange()
{
    const int a = guest("Herr|Max|Müller");
    gaeste::setze_allergene(a, {3}, "kein Alkohol");
    // 1 is allowed and 15 is not. The old 3 must still be there afterwards, so the old entries may
    // not be lost when the new ones are refused.
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::setze_allergene(a, {1, 15}, QString()));
    // Here the number is fine and the text is one character over 200. Finding 3 and the old text
    // below shows that neither part was written alone.
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::setze_allergene(a, {1}, QString(201, 'x')));
    QCOMPARE(m_db->value("select group_concat(allergen) from person_allergen"), "3");
    QCOMPARE(m_db->value("select ernaehrung from person"), "kein Alkohol");
}

// An emoji is one character in the column, two UTF-16 units in the program:
// a meal of 30 and needs of 200 fit whole, one more is refused.
void TestGaeste::lengthsCountedAsTheServer()
{
    // Builds text in which one character is a surrogate pair, so its size() is twice n.
    const auto emoji = [](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QString::fromUcs4(U"\U0001F37D", 1);
        return s;
    };
    // 30 characters, but 60 units in the QString: a check against size() would refuse this meal.
    QCOMPARE(gaeste::menues_anlegen(1, {emoji(30)}), 1);
    QCOMPARE(m_db->value("select name from menue where fest_fk = 1"), emoji(30));
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::menues_anlegen(1, {emoji(31)}));
    const int a = guest("Herr|Max|Müller");
    gaeste::setze_allergene(a, {}, emoji(200));
    QCOMPARE(m_db->value("select ernaehrung from person"), emoji(200));
    QVERIFY_THROWS_EXCEPTION(AppError, gaeste::setze_allergene(a, {}, emoji(201)));
    QCOMPARE(m_db->value("select char_length(ernaehrung) from person"), "200");
}

namespace {

// A second planner on a connection of his own.
class ZweiterPlaner
{
public:
    // Opens a connection under a unique name, so it has its own session and transactions. Qt
    // allows a connection to be used only in the thread that made it, so the object must be
    // created in the thread that runs its statements. A failed open() shows at the first exec(),
    // which then returns false.
    explicit ZweiterPlaner(const QString &db)
        : m_name(QStringLiteral("planer_b_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        con.setHostName(TestServer::host());
        con.setUserName(TestServer::user());
        con.setDatabaseName(db);
        con.open();
    }
    ~ZweiterPlaner()
    {
        // The temporary object is gone at the end of the statement, so nothing refers to the
        // connection when it is removed. Closing it makes the server roll back a transaction still
        // open.
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Outside an explicit transaction a statement is committed at once and so is visible to the
    // other connection when this returns.
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }

private:
    // The name and not the QSqlDatabase is kept, since a member would still be using the
    // connection when the destructor removes it.
    QString m_name;
};

} // namespace

void TestGaeste::needsOfASecondPlannerStay_data()
{
    // Read: allergens 3 (Eier), 7 (Milch), text "vegan", group from the birth date.
    // Then a second planner's statement, then this save; the rows afterwards.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QList<int>>("allergens");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("stored"); // "allergens|text|group"
    QTest::addColumn<bool>("refused");
    // Our list of allergens lacks his 1, yet the 1 stays: the save applies the difference between
    // what was read and what is wanted, here none, and does not replace the whole list.
    QTest::newRow("he adds Gluten, we change the text")
        << "insert into person_allergen values (%1, 1)" << QList<int>{3, 7} << "vegan, kein Alkohol" << ""
        << "1,3,7|vegan, kein Alkohol|-" << false;
    QTest::newRow("he adds Gluten, we set the child group")
        << "insert into person_allergen values (%1, 1)" << QList<int>{3, 7} << "vegan" << "K" << "1,3,7|vegan|K"
        << false;
    // We removed 3 and he added 1. Applied to each other's result, 3 and 7 become 1 and 7.
    QTest::newRow("he adds Gluten, we take Eier away")
        << "insert into person_allergen values (%1, 1)" << QList<int>{7} << "vegan" << "" << "1,7|vegan|-" << false;
    // Our list still names 7 because it was there when read. It was not added by us, so it must
    // not be written back after he removed it.
    QTest::newRow("he takes Milch away, we add Senf")
        << "delete from person_allergen where person_fk = %1 and allergen = 7" << QList<int>{3, 7, 10} << "vegan"
        << "" << "3,10|vegan|-" << false;
    // Both want the same, so the second insertion is neither an error nor a duplicate row.
    QTest::newRow("both add Senf") << "insert into person_allergen values (%1, 10)" << QList<int>{3, 7, 10} << "vegan"
                                   << "" << "3,7,10|vegan|-" << false;
    QTest::newRow("he sets the child group, we change the text")
        << "update person set altersgruppe = 'K' where person_pk = %1" << QList<int>{3, 7} << "vegetarisch" << ""
        << "3,7|vegetarisch|K" << false;
    // The text was changed on both sides, which cannot be merged. The added 1 would not conflict,
    // but it must be missing afterwards: a refusal covers the whole save.
    QTest::newRow("both change the text")
        << "update person set ernaehrung = 'pescetarisch' where person_pk = %1" << QList<int>{3, 7, 1}
        << "vegetarisch" << "" << "3,7|pescetarisch|-" << true;
    QTest::newRow("both set the group")
        << "update person set altersgruppe = 'K' where person_pk = %1" << QList<int>{3, 7} << "vegan" << "E"
        << "3,7|vegan|K" << true;
}

// setze_bedarf() gets the state as read and the state wanted. Comparing both with the rows as they
// are now tells a change of ours from one made meanwhile.
void TestGaeste::needsOfASecondPlannerStay()
{
    QFETCH(QString, meanwhile);
    QFETCH(QList<int>, allergens);
    QFETCH(QString, text);
    QFETCH(QString, group);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    const int anna = guest("Frau|Anna|Müller");
    gaeste::setze_allergene(anna, {3, 7}, "vegan");
    const gaeste::Bedarf gelesen = gaeste::bedarf_von(anna);
    QCOMPARE(gelesen.allergene, (QList<int>{3, 7}));
    QVERIFY(m_db->exec(meanwhile.arg(anna)));
    // Starts as a copy of what was read, so a field the row leaves alone counts as unchanged.
    gaeste::Bedarf neu = gelesen;
    neu.allergene = allergens;
    neu.ernaehrung = text;
    neu.altersgruppe = group;
    try {
        gaeste::setze_bedarf(anna, gelesen, neu);
        QVERIFY2(!refused, "not refused");
    } catch (const AppError &e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QVERIFY2(e.message().contains("Inzwischen an anderer Stelle geändert"), qPrintable(e.message()));
    }
    // concat_ws() skips NULL, which would make a missing group vanish from the text, so it is
    // turned into "-".
    QCOMPARE(m_db->value(QString("select concat_ws('|', (select group_concat(allergen order by allergen) from "
                                 "person_allergen where person_fk = %1), ernaehrung, ifnull(altersgruppe, '-')) from "
                                 "person where person_pk = %1")
                             .arg(anna)),
             stored);
}

void TestGaeste::secondPlannerMeanwhile_data()
{
    QTest::addColumn<bool>("stored");    // a reply row existed when both read
    QTest::addColumn<QString>("other");  // what the second planner stores meanwhile
    QTest::addColumn<int>("answer");     // -1: no question
    QTest::addColumn<QString>("row");    // antwort|gesendet|antwort_wie afterwards
    QTest::addColumn<bool>("ok");
    // Answer 0 is No: the other planner's reply stays, and the save reports that it was not
    // stored.
    QTest::newRow("same field, keep theirs") << true << "antwort = 'A'" << 0 << "A|-|-" << false;
    QTest::newRow("same field, store ours") << true << "antwort = 'A'" << 1 << "Z|-|-" << true;
    QTest::newRow("other field merged") << true << "gesendet = '2030-01-05'" << -1 << "Z|2030-01-05|-" << true;
    // He stored what we want, so the save counts as done and nobody is asked.
    QTest::newRow("same value") << true << "antwort = 'Z'" << -1 << "Z|-|-" << true;
    // No row existed when both read, so ours would be an insertion. It has to notice the row made
    // meanwhile and add the reply to it without losing the date.
    QTest::newRow("row inserted meanwhile, other field") << false << "gesendet = '2030-01-05'" << -1
                                                         << "Z|2030-01-05|-" << true;
    QTest::newRow("row inserted meanwhile, same field") << false << "antwort = 'A'" << 0 << "A|-|-" << false;
}

// Two planners read the same reply; the second stores his first. The card's
// save writes only what it changed and only where the row still holds what
// it read.
void TestGaeste::secondPlannerMeanwhile()
{
    QFETCH(bool, stored);
    QFETCH(QString, other);
    QFETCH(int, answer);
    QFETCH(QString, row);
    QFETCH(bool, ok);
    const int a = guest("Frau|Anna|Müller");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(a)));
    // The row is made with its defaults, an open reply and nothing sent, so it differs from no row
    // only in being there.
    if (stored)
        QVERIFY(m_db->exec(QString("insert into antwort (person_fk, fest_fk) values (%1, 1)").arg(a)));
    const gaeste::AntwortStand read = gaeste::lies_antwort(a, 1);
    QCOMPARE(read.vorhanden, stored);
    // Just the reply differs from what was read, so it is the one field the save may write.
    gaeste::AntwortStand mine = read;
    mine.antwort = gaeste::Antwort::zugesagt;

    ZweiterPlaner b(m_db->name());
    if (stored)
        QVERIFY(b.exec(QString("update antwort set %1 where person_fk = %2").arg(other).arg(a)));
    else
        QVERIFY(b.exec(QString("insert into antwort set person_fk = %1, fest_fk = 1, %2").arg(a).arg(other)));
    // The answer must be ready before the save, because the question is asked inside
    // speichere_antwort(). For -1 none is prepared, and the check at the end makes sure that no
    // box appeared.
    if (answer == 1)
        m_messages->answerYes();
    else if (answer == 0)
        m_messages->answerNo();
    const gaeste::Ergebnis e = gaeste::speichere_antwort(read, mine);
    QCOMPARE(e.ok, ok);
    QCOMPARE(m_db->value(QString("select concat_ws('|', antwort, ifnull(gesendet, '-'), ifnull(antwort_wie, '-')) "
                                 "from antwort where person_fk = %1")
                             .arg(a)),
             row);
    if (answer < 0) {
        QVERIFY(m_messages->boxes().isEmpty());
    } else {
        // One question, naming both values, so the planner can tell which one he would be giving
        // up.
        QCOMPARE(m_messages->boxes().size(), 1);
        QVERIFY2(m_messages->texts().first().contains("Antwort: dort „abgesagt“, hier „zugesagt“"),
                 qPrintable(m_messages->texts().first()));
    }
}

// The second planner holds the row while our save runs: our update waits for
// his commit and then finds his reply, not the one it read.
void TestGaeste::secondPlannerAtTheSameMoment()
{
    const int a = guest("Frau|Anna|Müller");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(a)));
    QVERIFY(m_db->exec(QString("insert into antwort (person_fk, fest_fk) values (%1, 1)").arg(a)));
    const gaeste::AntwortStand read = gaeste::lies_antwort(a, 1);
    gaeste::AntwortStand mine = read;
    mine.antwort = gaeste::Antwort::zugesagt;
    // Read here because the thread may not use this connection. It must be the one the save runs
    // on, or the thread would look for a statement that never shows up under that number.
    const QString ours = m_db->value("select connection_id()");
    const QString dbName = m_db->name();
    // 0 is starting, 1 the row is locked, 2 committed, -1 failed. The main thread saves at 1, and
    // 2 cannot be reached before that save is seen at the server.
    std::atomic<int> stage{0};
    // A plain string written by the thread. It may be read only after join().
    QString otherError;
    std::thread other([&] {
        ZweiterPlaner b(dbName);
        // The open transaction keeps the row locked after the update, so our save cannot pass
        // until it ends.
        bool okay = b.exec("start transaction") &&
                    b.exec(QString("update antwort set antwort = 'A' where person_fk = %1").arg(a));
        stage = okay ? 1 : -1;
        // Our save is under way once its update is the statement our
        // connection runs; the server lists that as it happens.
        bool waiting = false;
        // The number of tries is bounded, so a save that does not reach its update makes the test
        // fail and not hang.
        for (int i = 0; okay && !waiting && i < 20000; ++i) {
            waiting = TestServer::adminValue("select count(*) from information_schema.processlist where id = " + ours +
                                             " and info like 'update antwort%'") == "1";
            if (!waiting)
                QThread::yieldCurrentThread();
        }
        // Committed only once our update has been seen. If not, the destructor closes the
        // connection, the server rolls back, and the lock is released all the same.
        okay = okay && waiting && b.exec("commit");
        if (!okay)
            otherError = waiting ? QStringLiteral("commit failed") : QStringLiteral("our save never waited");
        stage = okay ? 2 : -1;
    });
    // Without this wait our save could run before the row is locked and would simply succeed.
    while (stage == 0)
        QThread::yieldCurrentThread();
    gaeste::Ergebnis e;
    // No is prepared in advance, since the main thread is inside the save when the question comes
    // up.
    m_messages->answerNo();
    if (stage == 1)
        e = gaeste::speichere_antwort(read, mine);
    other.join();
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    // The update found A where it had read O, asked, and was told to keep it: not stored, one box,
    // and A still in the row.
    QVERIFY(!e.ok);
    QCOMPARE(m_messages->boxes().size(), 1);
    QCOMPARE(m_db->value(QString("select antwort from antwort where person_fk = %1").arg(a)), "A");
}

// The connection is killed as the save commits: the box names the failure,
// no reply is stored, and saving again stores it once.
void TestGaeste::killedConnectionKeepsTheReply()
{
    const int a = guest("Frau|Anna|Müller");
    QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(a)));
    const gaeste::AntwortStand read = gaeste::lies_antwort(a, 1);
    gaeste::AntwortStand mine = read;
    mine.antwort = gaeste::Antwort::abgesagt;
    mine.antwort_wie = QStringLiteral("Telefon");
    // The same kill just before the commit as for the companion, this time on the save of a single
    // reply.
    sql_util::beforeCommit = [](const QSqlDatabase &connection) {
        QSqlQuery id(connection);
        if (id.exec(QStringLiteral("select connection_id()")) && id.next())
            TestServer::adminExec(QStringLiteral("KILL CONNECTION ") + id.value(0).toString());
    };
    const gaeste::Ergebnis first = gaeste::speichere_antwort(read, mine);
    // Cleared before the first check, so a failing one cannot leave the hook set. That is why no
    // guard is needed here.
    sql_util::beforeCommit = nullptr;
    QVERIFY(!first.ok);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().endsWith("Die Antwort kann nicht gespeichert werden."),
             qPrintable(m_messages->errors().first()));
    QCOMPARE(m_db->count("antwort"), 0);
    // The same two states are used again. They still fit, because the lost transaction left no
    // row, and the save makes its way although the earlier connection is dead.
    QVERIFY(gaeste::speichere_antwort(read, mine).ok);
    QCOMPARE(m_db->value("select concat(antwort, antwort_wie) from antwort"), "ATelefon");
    QCOMPARE(m_db->count("antwort"), 1);
}

// Runs with a QCoreApplication and needs no display; the message boxes are faked. The class is
// declared in a .cpp file, so its moc output has to be included here, after the class.
QTEST_GUILESS_MAIN(TestGaeste)
#include "tst_gaeste.moc"
