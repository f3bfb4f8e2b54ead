#include "data/db_pipe.h"
#include "db/app_error.h"
#include "fake_messages.h"
#include "guest_fixture.h"
#include "old_layout.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

// Contact numbers, event assignments, gifts, remarks and the guest list of
// a guest against the real server.
class TestDetail : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void detailReads_data();
    void detailReads();
    void writesReportErrors_data();
    void writesReportErrors();
    void refusedWritesChangeNothing_data();
    void refusedWritesChangeNothing();
    void contactNumbers();
    void eventAssignments();
    void gifts();
    void remarks();
    void remarkErrors();
    void guestList();
    void guestListErrorsAreRaised();

private:
    std::unique_ptr<FakeMessages> m_messages;
};

namespace {

// The lists a read appends to, each holding two entries beforehand.
struct Lists
{
    QList<QStringList> lists;
    explicit Lists(int count) : lists(count, QStringList{"alt", "alt"}) {}
    QStringList &operator[](int i) { return lists[i]; }

    // Entry i of every list joined by "|": one text per row.
    QStringList rows() const
    {
        QStringList result;
        for (qsizetype i = 0; i < lists.first().size(); ++i) {
            QStringList row;
            for (const QStringList &l : lists)
                row << (i < l.size() ? l.at(i) : QStringLiteral("<fehlt>"));
            result << row.join('|');
        }
        return result;
    }
};

// The guest 1 ("Müller Hans") and, by state, its detail rows.
struct ReadCase
{
    int listCount;
    std::function<int(db_pipe &, int, Lists &)> read;
    QString table;
};

const std::map<QString, ReadCase> &readCases()
{
    static const std::map<QString, ReadCase> cases{
        {"get_telefon", {3, [](db_pipe &p, int g, Lists &l) { return p.get_telefon(g, l[0], l[1], l[2]); }, "telefon"}},
        {"get_geschenk",
         {4, [](db_pipe &p, int g, Lists &l) { return p.get_geschenk(g, l[0], l[1], l[2], l[3]); }, "geschenk"}},
        {"get_person_kat", {1, [](db_pipe &p, int g, Lists &l) { return p.get_person_kat(g, l[0]); }, "ordnung"}},
    };
    return cases;
}

// Rows of a gift with a description full of characters that must arrive as typed.
// The keys of a table's rows in the order the server handed them out (on a
// cluster node they step by the cluster's size).
QStringList keysOf(TestDatabase &db, const QString &table)
{
    return db.value(QStringLiteral("select group_concat(%1_pk order by %1_pk) from %1").arg(table))
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString giftText()
{
    return QStringLiteral("\"Wein\" für O'Brien; 50% \\ _ 🍷");
}

} // namespace

void TestDetail::init()
{
    m_messages = std::make_unique<FakeMessages>();
}

void TestDetail::cleanup()
{
    m_messages.reset();
}

void TestDetail::detailReads_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("state"); // "none", "rows" or "error"
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("get_telefon without numbers")
        << "get_telefon"
        << "none" << 1 << QStringList{"alt|alt|alt", "alt|alt|alt", "||"} << "";
    // Rows 9 and 5 are written in that order; they come back by key.
    QTest::newRow("get_telefon two numbers")
        << "get_telefon"
        << "rows" << 2 << QStringList{"alt|alt|alt", "alt|alt|alt", "5|1|031 123 45 67", "9|2|" + hostileText()} << "";
    QTest::newRow("get_telefon error") << "get_telefon"
                                       << "error" << -1 << QStringList{"alt|alt|alt", "alt|alt|alt"}
                                       << ". Die Telefontabelle kann nicht gelesen werden.";

    QTest::newRow("get_geschenk without gifts")
        << "get_geschenk"
        << "none" << 1 << QStringList{"alt|alt|alt|alt", "alt|alt|alt|alt", "|||"} << "";
    // By date, a gift without date first; NULL thanked reads "nein".
    QTest::newRow("get_geschenk three gifts")
        << "get_geschenk"
        << "rows" << 3
        << QStringList{"alt|alt|alt|alt", "alt|alt|alt|alt", "2||Buch|nein", "3|02.01.2015|" + giftText() + "|nein",
                       "1|24.12.2016|Vase|ja"}
        << "";
    QTest::newRow("get_geschenk error") << "get_geschenk"
                                        << "error" << -1 << QStringList{"alt|alt|alt|alt", "alt|alt|alt|alt"}
                                        << ". Die Geschenke können nicht gelesen werden.";

    // get_person_kat counts the whole list, not the rows it appended.
    QTest::newRow("get_person_kat without events") << "get_person_kat"
                                                   << "none" << 3 << QStringList{"alt", "alt", ""} << "";
    QTest::newRow("get_person_kat one event") << "get_person_kat"
                                              << "rows" << 3 << QStringList{"alt", "alt", "Hochzeit"} << "";
    QTest::newRow("get_person_kat error") << "get_person_kat"
                                          << "error" << -1 << QStringList{"alt", "alt"}
                                          << " Die Kategorien können nicht aus der Datenbank gelesen werden.";
}

// The detail reads append to the caller's lists; a guest without rows gets
// one empty entry in each list, an error keeps what the lists held.
void TestDetail::detailReads()
{
    QFETCH(QString, method);
    QFETCH(QString, state);
    QFETCH(int, result);
    QFETCH(QStringList, rows);
    QFETCH(QString, sentence);

    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    const int anna = insertGuest(db, "Meier", "Anna");
    // Anna's rows must never show up in Hans's lists.
    QVERIFY(execBound(db, "insert into telefon (person_fk, nummer_fk, nummer) values (?, 1, 'Anna')", {anna}));
    QVERIFY(execBound(db, "insert into geschenk (geschenk_pk, person_fk, was) values (20, ?, 'Anna')", {anna}));
    QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 1)", {anna}));
    const ReadCase &c = readCases().at(method);
    if (state == "rows") {
        QVERIFY(db.exec("insert into nummer (nummer_pk, art_nummer) values (2, 'E-Mail')"));
        QVERIFY(execBound(db,
                          "insert into telefon (telefon_pk, person_fk, nummer_fk, nummer) values "
                          "(9, ?, 2, ?), (5, ?, 1, '031 123 45 67')",
                          {hans, hostileText(), hans}));
        QVERIFY(execBound(db,
                          "insert into geschenk (geschenk_pk, person_fk, wan, was, danke) values "
                          "(1, ?, '2016-12-24', 'Vase', 1), (2, ?, NULL, 'Buch', NULL), (3, ?, '2015-01-02', ?, 0)",
                          {hans, hans, hans, giftText()}));
        QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 1)", {hans}));
    } else if (state == "error") {
        QVERIFY(breakTable(db, c.table));
    }

    db_pipe pipe;
    Lists lists(c.listCount);
    QCOMPARE(c.read(pipe, hans, lists), result);
    QCOMPARE(lists.rows(), rows);
    if (sentence.isEmpty())
        QCOMPARE(m_messages->texts(), QStringList());
    else
        QCOMPARE(m_messages->errors(), QStringList{missingTable(db, c.table) + sentence});
}

void TestDetail::writesReportErrors_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("put_telefon") << "put_telefon"
                                 << "telefon"
                                 << ". Die Nummer kann nicht abgelegt werden.";
    QTest::newRow("up_telefon") << "up_telefon"
                                << "telefon"
                                << ". Die Nummer kann nicht korrigiert werden.";
    QTest::newRow("del_telefon") << "del_telefon"
                                 << "telefon"
                                 << ". Die Nummer kann nicht gelöscht werden.";
    QTest::newRow("put_kat_ordnung") << "put_kat_ordnung"
                                     << "ordnung"
                                     << " Der Person können keine Kategorien zugewisen werden.";
    QTest::newRow("del_person_kat") << "del_person_kat"
                                    << "ordnung"
                                    << " Die Kategorien zur Person können nicht gelöscht werden.";
    QTest::newRow("put_kategorie") << "put_kategorie"
                                   << "ordnung"
                                   << " Die Kategorie kann nicht in die Datenbank geschrieben werden.";
    QTest::newRow("put_geschenk") << "put_geschenk"
                                  << "geschenk"
                                  << ". Datensatz Geschenk kann nicht in DB geschrieben werden.";
    QTest::newRow("up_geschenk") << "up_geschenk"
                                 << "geschenk"
                                 << ". Datensatz der Geschenke kann nicht korrigiert werden.";
    QTest::newRow("del_geschenk") << "del_geschenk"
                                  << "geschenk"
                                  << ". Datensatz kann nicht aus der Tabelle Geschenke gelöscht werden.";
}

// Every write shows its own box with the server's message and returns -1.
void TestDetail::writesReportErrors()
{
    QFETCH(QString, method);
    QFETCH(QString, table);
    QFETCH(QString, sentence);

    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    QVERIFY(breakTable(db, table));

    db_pipe pipe;
    const std::map<QString, std::function<int()>> calls{
        {"put_telefon", [&] { return pipe.put_telefon(1, hans, "031"); }},
        {"up_telefon", [&] { return pipe.up_telefon(1, 1, "031"); }},
        {"del_telefon", [&] { return pipe.del_telefon(1, hans); }},
        {"put_kat_ordnung", [&] { return pipe.put_kat_ordnung(hans, "Hochzeit"); }},
        {"del_person_kat", [&] { return pipe.del_person_kat(hans); }},
        {"put_kategorie", [&] { return pipe.put_kategorie(hans, 1); }},
        {"put_geschenk", [&] { return pipe.put_geschenk(hans, QDate(2016, 12, 24), "Vase", true); }},
        {"up_geschenk", [&] { return pipe.up_geschenk(1, QDate(2016, 12, 24), "Vase", true); }},
        {"del_geschenk", [&] { return pipe.del_geschenk(1, hans); }},
    };
    QCOMPARE(calls.at(method)(), -1);
    QCOMPARE(m_messages->errors(), QStringList{missingTable(db, table) + sentence});
    QCOMPARE(m_messages->boxes().first().buttons, "OK");
}

void TestDetail::refusedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("serverSays");
    QTest::addColumn<QString>("sentence");

    const QString kat = " Der Person können keine Kategorien zugewisen werden.";
    const QString putGift = ". Datensatz Geschenk kann nicht in DB geschrieben werden.";
    QTest::newRow("put_kat_ordnung unknown event") << "kat unknown"
                                                   << "Column 'STIMME_FK' cannot be null" << kat;
    QTest::newRow("put_kat_ordnung event already assigned") << "kat twice"
                                                            << "Duplicate entry '%g-1' for key 'ordnung_unique'" << kat;
    QTest::newRow("put_kat_ordnung name of two events") << "kat shared"
                                                        << "Subquery returns more than 1 row" << kat;
    QTest::newRow("put_kat_ordnung name of 16 characters") << "kat long"
                                                           << "Data too long for column 'kat' at row 0" << kat;
    QTest::newRow("put_telefon without kind")
        << "telefon kind 0"
        << "Cannot add or update a child row: a foreign key constraint fails (`%1`.`telefon`, CONSTRAINT `fk_nummer` "
           "FOREIGN KEY (`nummer_fk`) REFERENCES `nummer` (`nummer_pk`))"
        << ". Die Nummer kann nicht abgelegt werden.";
    QTest::newRow("put_geschenk without guest")
        << "gift guest 0"
        << "Cannot add or update a child row: a foreign key constraint fails (`%1`.`geschenk`, CONSTRAINT "
           "`fk_geschenk` FOREIGN KEY (`person_fk`) REFERENCES `person` (`person_pk`) ON DELETE NO ACTION ON UPDATE "
           "NO ACTION)"
        << putGift;
    QTest::newRow("put_geschenk description of 251 characters") << "gift long"
                                                                << "Data too long for column 'was' at row 1" << putGift;
    QTest::newRow("up_geschenk description of 251 characters")
        << "gift long update"
        << "Data too long for column 'was' at row 1"
        << ". Datensatz der Geschenke kann nicht korrigiert werden.";
}

// The database's rules refuse the write: the box carries the server's
// reason, the result is -1 and the tables are as before.
void TestDetail::refusedWritesChangeNothing()
{
    QFETCH(QString, method);
    QFETCH(QString, serverSays);
    QFETCH(QString, sentence);

    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    // A name of two events: only on a database of the layout before the names' keys.
    if (method == "kat shared")
        QVERIFY(dropNameKeys(db));
    QVERIFY(db.exec(method == "kat shared"
                        ? "insert into stimme (stimme_pk, art_stimme) values (2, 'Brunch'), (3, 'Brunch')"
                        : "insert into stimme (stimme_pk, art_stimme) values (2, 'Brunch'), (3, 'Apéro')"));
    QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 1)", {hans}));
    QVERIFY(execBound(db, "insert into geschenk (geschenk_pk, person_fk, wan, was) values (1, ?, '2016-12-24', 'Vase')",
                      {hans}));
    const QString snapshot =
        "select concat_ws('/', (select group_concat(concat(person_fk, '-', stimme_fk)) from ordnung), "
        "(select count(*) from telefon), (select group_concat(concat(wan, was)) from geschenk))";
    const QString before = db.value(snapshot);
    const QString tooLong = QString(250, QChar(u'ä')) + "x";

    db_pipe pipe;
    int result = 0;
    if (method == "kat unknown")
        result = pipe.put_kat_ordnung(hans, "Taufe");
    else if (method == "kat twice")
        result = pipe.put_kat_ordnung(hans, "Hochzeit");
    else if (method == "kat shared")
        result = pipe.put_kat_ordnung(hans, "Brunch");
    else if (method == "kat long")
        result = pipe.put_kat_ordnung(hans, "Hochzeitsfeierei");
    else if (method == "telefon kind 0")
        result = pipe.put_telefon(0, hans, "031");
    else if (method == "gift guest 0")
        result = pipe.put_geschenk(0, QDate(2017, 1, 1), "Buch", false);
    else if (method == "gift long")
        result = pipe.put_geschenk(hans, QDate(2017, 1, 1), tooLong, false);
    else
        result = pipe.up_geschenk(1, QDate(2017, 1, 1), tooLong, false);

    QCOMPARE(result, -1);
    // The row the server names in "Data too long" counts rows of earlier
    // statements on the connection as well: it says nothing to the user.
    const QRegularExpression row(QStringLiteral("at row \\d+"));
    // A German sentence in the box, the server's own words under its details.
    QCOMPARE(m_messages->errors().size(), 1);
    QString details = m_messages->boxes().first().details;
    // %1 stands for the database, %g for the guest's key.
    const QString says = QString(serverSays).replace("%1", db.name()).replace("%g", QString::number(hans));
    QCOMPARE(details.replace(row, QStringLiteral("at row N")), QString(says).replace(row, "at row N"));
    QVERIFY2(m_messages->errors().first().endsWith(sentence), qPrintable(m_messages->errors().first()));
    QVERIFY(!m_messages->errors().first().contains(says.left(20)));
    QCOMPARE(db.value(snapshot), before);
}

void TestDetail::contactNumbers()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    const int anna = insertGuest(db, "Meier", "Anna");
    QVERIFY(db.exec("insert into nummer (nummer_pk, art_nummer) values (2, 'E-Mail')"));

    db_pipe pipe;
    QCOMPARE(pipe.put_telefon(1, hans, "031 123 45 67"), hans);
    QCOMPARE(pipe.put_telefon(2, hans, hostileText()), hans);
    QCOMPARE(pipe.put_telefon(1, anna, "044"), anna);
    const QStringList t = keysOf(db, "telefon");
    QCOMPARE(t.size(), 3);
    QCOMPARE(db.value("select group_concat(concat(telefon_pk, ':', person_fk, ':', nummer_fk, ':', nummer) "
                      "order by telefon_pk separator '|') from telefon"),
             QString("%4:%1:1:031 123 45 67|%5:%1:2:%2|%6:%3:1:044")
                 .arg(hans)
                 .arg(hostileText())
                 .arg(anna)
                 .arg(t[0], t[1], t[2]));

    QCOMPARE(pipe.up_telefon(t[0].toInt(), 2, "hans@example.ch"), t[0].toInt());
    const int none = t[2].toInt() + 99;
    QCOMPARE(pipe.up_telefon(none, 2, "niemand"), none); // no row: nothing changes, no error
    QCOMPARE(pipe.del_telefon(t[2].toInt(), hans), t[2].toInt()); // Anna's number stays
    QCOMPARE(pipe.del_telefon(0, hans), 0);
    QCOMPARE(pipe.del_telefon(t[1].toInt(), hans), t[1].toInt());

    QStringList keys, kinds, numbers;
    QCOMPARE(pipe.get_telefon(hans, keys, kinds, numbers), 1);
    QCOMPARE(keys, QStringList{t[0]});
    QCOMPARE(kinds, QStringList{"2"});
    QCOMPARE(numbers, QStringList{"hans@example.ch"});
    QCOMPARE(db.count("telefon"), 2);
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestDetail::eventAssignments()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString oddEvent = QStringLiteral("O'B\\;%_ë🎉");
    QVERIFY(execBound(db, "insert into stimme (stimme_pk, art_stimme) values (2, 'Brunch'), (3, ?)", {oddEvent}));
    const int hans = insertGuest(db, "Müller", "Hans");
    const int anna = insertGuest(db, "Meier", "Anna");

    db_pipe pipe;
    QCOMPARE(pipe.put_kat_ordnung(hans, oddEvent), 0);
    QCOMPARE(pipe.put_kat_ordnung(hans, "Hochzeit"), 0);
    QCOMPARE(pipe.put_kategorie(hans, 2), 0);
    QCOMPARE(pipe.put_kat_ordnung(anna, "Hochzeit"), 0);

    QStringList names;
    QCOMPARE(pipe.get_person_kat(hans, names), 3);
    std::sort(names.begin(), names.end()); // the server's order
    QCOMPARE(names, (QStringList{"Brunch", "Hochzeit", oddEvent}));

    QCOMPARE(pipe.del_person_kat(hans), 0);
    QCOMPARE(db.value("select group_concat(concat(person_fk, '-', stimme_fk)) from ordnung"),
             QString("%1-1").arg(anna));
    QCOMPARE(pipe.del_person_kat(hans), 0); // nothing left is no error
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestDetail::gifts()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    const int anna = insertGuest(db, "Meier", "Anna");
    const QString longest = QString(249, QChar(u'ö')) + "🎁";

    db_pipe pipe;
    QCOMPARE(pipe.put_geschenk(hans, QDate(2016, 12, 24), longest, true), 0);
    QCOMPARE(pipe.put_geschenk(hans, QDate(2015, 1, 2), giftText(), false), 0);
    QCOMPARE(pipe.put_geschenk(hans, QDate(), QString(), false), 0);
    QCOMPARE(pipe.put_geschenk(anna, QDate(2016, 1, 1), "Anna", true), 0);
    const QStringList g = keysOf(db, "geschenk");
    QCOMPARE(g.size(), 4);
    // danke is a bit column: compared as a number.
    QCOMPARE(db.value("select group_concat(concat_ws(':', geschenk_pk, ifnull(wan, '-'), char_length(was), danke + 0) "
                      "order by geschenk_pk separator '|') from geschenk"),
             QString("%1:2016-12-24:250:1|%2:2015-01-02:29:0|%3:-:0:0|%4:2016-01-01:4:1")
                 .arg(g.value(0), g.value(1), g.value(2), g.value(3)));
    QCOMPARE(db.value("select count(*) from geschenk where was = '' and wan is null"), "1");

    QCOMPARE(pipe.up_geschenk(g[1].toInt(), QDate(2017, 3, 4), "Buch 📖", true), 0);
    QCOMPARE(pipe.up_geschenk(g[0].toInt(), QDate(2016, 12, 25), longest, false), 0);
    QCOMPARE(pipe.del_geschenk(g[3].toInt(), hans), 0); // Anna's gift stays
    QCOMPARE(pipe.del_geschenk(g[2].toInt(), hans), 0);

    QStringList ids, dates, texts, thanked;
    QCOMPARE(pipe.get_geschenk(hans, ids, dates, texts, thanked), 2);
    QCOMPARE(ids, (QStringList{g[0], g[1]}));
    QCOMPARE(dates, (QStringList{"25.12.2016", "04.03.2017"}));
    QCOMPARE(texts, (QStringList{longest, "Buch 📖"}));
    QCOMPARE(thanked, (QStringList{"nein", "ja"}));
    QCOMPARE(db.count("geschenk"), 3);
    QCOMPARE(m_messages->texts(), QStringList());
}

// The remark is stored as its lines joined by CR LF and read back as one
// entry without trailing blanks, line breaks included.
void TestDetail::remarks()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    const int anna = insertGuest(db, "Meier", "Anna");

    db_pipe pipe;
    pipe.set_bemerkung(hans, {"Zeile 1", "Zöë's \"2\"; 100% \\ _ 🎉", "", "Ende  ", "  "});
    QCOMPARE(db.value(QString("select hex(bemerkung) from person where person_pk = %1").arg(hans)),
             QString::fromLatin1(
                 QString("Zeile 1\r\nZöë's \"2\"; 100% \\ _ 🎉\r\n\r\nEnde  \r\n  ").toUtf8().toHex().toUpper()));
    QCOMPARE(pipe.get_bemerkung(hans), QStringList{"Zeile 1\r\nZöë's \"2\"; 100% \\ _ 🎉\r\n\r\nEnde  \r\n"});
    QCOMPARE(pipe.get_bemerkung(anna), QStringList{""}); // NULL
    QCOMPARE(pipe.get_bemerkung(99), QStringList{""});   // no guest

    pipe.set_bemerkung(hans, {});
    QCOMPARE(db.value(QString("select isnull(bemerkung) from person where person_pk = %1").arg(hans)), "0");
    QCOMPARE(pipe.get_bemerkung(hans), QStringList{""});
    QCOMPARE(db.value(QString("select isnull(bemerkung) from person where person_pk = %1").arg(anna)), "1");
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestDetail::remarkErrors()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    QVERIFY(breakTable(db, "person"));
    db_pipe pipe;
    QCOMPARE(pipe.get_bemerkung(hans), QStringList());
    pipe.set_bemerkung(hans, {"Text"});
    QCOMPARE(m_messages->errors(),
             (QStringList{missingTable(db, "person") + " Bemerkungen können nicht ausgelesen werden",
                          missingTable(db, "person") + " Bemerkungen können nicht gespeichert werden"}));
}

// The invited guests of an event, for the seating program; an event without
// invited guests gives key 0 and one empty entry per list. A guest already on
// any event's list is not added again.
void TestDetail::guestList()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into stimme (stimme_pk, art_stimme) values (4, 'Brunch'), (5, 'Taufe')"));
    const int hans = insertGuest(db, "Müller", "Hans");
    const int anna = insertGuest(db, hostileText(), "Änne 😀");
    const int zoe = insertGuest(db, "Meier", "Zoë");
    QVERIFY(execBound(db, "update person set eingeladen = 1 where person_pk in (?, ?)", {hans, anna}));
    QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 4), (?, 4), (?, 4), (?, 5), (?, 1)",
                      {hans, anna, zoe, zoe, anna}));

    db_pipe pipe;
    QStringList numbers{"alt"}, names{"alt"}, firstNames{"alt"};
    QCOMPARE(pipe.get_gastlist("Brunch", numbers, names, firstNames), 4);
    QStringList rows;
    for (qsizetype i = 1; i < numbers.size(); ++i)
        rows << numbers.at(i) + "|" + names.at(i) + "|" + firstNames.at(i);
    std::sort(rows.begin(), rows.end()); // the server's order
    QCOMPARE(rows,
             (QStringList{QString("%1|Müller|Hans").arg(hans), QString("%1|%2|Änne 😀").arg(anna).arg(hostileText())}));
    QCOMPARE(numbers.first(), "alt");

    numbers = names = firstNames = QStringList{};
    QCOMPARE(pipe.get_gastlist("Taufe", numbers, names, firstNames), 0);
    QCOMPARE(numbers, QStringList{""});
    QCOMPARE(names, QStringList{""});
    QCOMPARE(firstNames, QStringList{""});
    QCOMPARE(pipe.get_gastlist("' or ''='", numbers, names, firstNames), 0);
    QCOMPARE(numbers.size(), 2);

    pipe.set_gastlist(anna, hostileText(), "Änne 😀", 4);
    pipe.set_gastlist(hans, "Müller", "Hans", 4);
    pipe.set_gastlist(anna, hostileText(), "Änne 😀", 4); // already on this event's list
    pipe.set_gastlist(anna, hostileText(), "Änne 😀", 1); // on another event's list: once there too
    QCOMPARE(db.value("select group_concat(concat_ws('|', fest_fk, person_fk, id, name, vorname) order by gast_pk "
                      "separator '/') from gast"),
             QString("4|%1|0|%2|Änne 😀/4|%3|1|Müller|Hans/1|%1|0|%2|Änne 😀").arg(anna).arg(hostileText()).arg(hans));
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestDetail::guestListErrorsAreRaised()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int hans = insertGuest(db, "Müller", "Hans");
    QVERIFY(breakTable(db, "ordnung"));
    QVERIFY(breakTable(db, "gast"));
    db_pipe pipe;
    QStringList numbers, names, firstNames;
    try {
        pipe.get_gastlist("Hochzeit", numbers, names, firstNames);
        QFAIL("no error raised");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), missingTable(db, "ordnung") + ". Die Gästeliste kann nicht gelesen werden.");
    }
    try {
        pipe.set_gastlist(hans, "Müller", "Hans", 1);
        QFAIL("no error raised");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), missingTable(db, "gast") + ". Person kann in die Gastliste nicht eingefügt werden");
    }
    QCOMPARE(m_messages->texts(), QStringList());
}

QTEST_GUILESS_MAIN(TestDetail)
#include "tst_detail.moc"
