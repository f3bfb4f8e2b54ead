/*
 * Calls the reading methods of db_pipe on a TestDatabase and checks both what they return and
 * which message boxes they raise. The data-driven tests carry only strings: a method name leads
 * through lookupByName to the call and through tableOf to the table, whose rows come from
 * threeRows or are removed or broken first. The state of the database must be set up before
 * db_pipe is asked, and the boxes are looked at last. A FakeMessages object made anew for each run
 * records the boxes, so a lookup that succeeds can be held to have shown none.
 */
#include "data/db_pipe.h"
#include "data/gaeste.h"
#include "fake_messages.h"
#include "guest_fixture.h"
#include "old_layout.h"
#include "test_env.h"

#include <QTest>

#include <functional>
#include <map>

// Master-data lookups of db_pipe against the real server.
class TestLookup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listLookups_data();
    void listLookups();
    void namesAndKeysPairByPosition();
    void guestsOfEventByName();
    void eventsByNameAsTheKeyTellsThemApart();
    void guestsOfEventError();
    void singleValues_data();
    void singleValues();

private:
    // Made in init and destroyed in cleanup, so it exists exactly while a test body runs; the
    // tests dereference it without a check.
    std::unique_ptr<FakeMessages> m_messages;
};

namespace {

using ListLookup = std::function<QStringList(db_pipe &)>;

// Turns the method name of a data row into a call. Each entry is a pointer to a member function
// wrapped so that it takes the db_pipe object as its argument. The names must match those in
// tableOf, since both maps are read with at(), which throws for a key it does not hold.
const std::map<QString, ListLookup> &lookupByName()
{
    // Built once at the first call and then handed out by reference, so looking up a method copies
    // nothing.
    static const std::map<QString, ListLookup> lookups{
        {"get_stimme", &db_pipe::get_stimme},
        {"get_stimme_id", &db_pipe::get_stimme_id},
        {"get_nummer", &db_pipe::get_nummer},
        {"get_nummer_id", &db_pipe::get_nummer_id},
        {"get_anrede", &db_pipe::get_anrede},
        {"get_anrede_id", &db_pipe::get_anrede_id},
        {"get_ort", &db_pipe::get_ort},
        {"get_plz", &db_pipe::get_plz},
        {"get_ort_id", &db_pipe::get_ort_id},
        {"get_plz_ort", &db_pipe::get_plz_ort},
        {"get_namenliste", &db_pipe::get_namenliste},
        {"get_namenliste_id", &db_pipe::get_namenliste_id},
    };
    return lookups;
}

// Three rows per master table, written with keys out of name order so that
// the order of each list shows.
const std::map<QString, QStringList> &threeRows()
{
    // The statements of a table run in the order given. The delete has to come first because the
    // tables may already hold rows with the keys used here, such as event 1. Guests need no
    // delete, as a new database holds none, but their rows point at place 1 and salutations 1 and
    // 2, which must therefore still be there.
    static const std::map<QString, QStringList> rows{
        {"stimme",
         {"delete from stimme",
          "insert into stimme (stimme_pk, art_stimme) values (5, 'Brunch'), (1, 'Hochzeit'), (2, 'Polterabend')"}},
        {"nummer",
         {"delete from nummer",
          "insert into nummer (nummer_pk, art_nummer) values (2, 'E-Mail'), (5, 'Natel'), (1, 'Tel.')"}},
        {"anrede",
         {"delete from anrede",
          "insert into anrede (anrede_pk, anrede_name) values (5, 'Familie'), (2, 'Frau'), (1, 'Herr')"}},
        {"ort",
         {"delete from ort",
          "insert into ort (ort_pk, plz, ortname) values (1, 3001, 'Bern'), (2, 5000, 'Aarau'), (3, 3000, 'Bern')"}},
        {"person",
         {"insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values "
          "(7, 1, 1, 'Müller', 'Hans'), (3, 1, 2, 'Meier', 'Zoë'), (9, 1, 2, 'Müller', 'Anna')"}},
    };
    return rows;
}

// Tells which table feeds a lookup, so that a name list and its key list are tested against the
// same rows. The result serves three uses in listLookups: the table to empty, the key into
// threeRows, and the table to break.
const std::map<QString, QString> &tableOf()
{
    static const std::map<QString, QString> tables{
        {"get_stimme", "stimme"},    {"get_stimme_id", "stimme"},  {"get_nummer", "nummer"},
        {"get_nummer_id", "nummer"}, {"get_anrede", "anrede"},     {"get_anrede_id", "anrede"},
        {"get_ort", "ort"},          {"get_plz", "ort"},           {"get_ort_id", "ort"},
        {"get_plz_ort", "ort"},      {"get_namenliste", "person"}, {"get_namenliste_id", "person"},
    };
    return tables;
}

} // namespace

// Qt Test calls init before each data row as well as before each plain test function, so boxes
// recorded for one row cannot be counted for the next.
void TestLookup::init()
{
    m_messages = std::make_unique<FakeMessages>();
}

void TestLookup::cleanup()
{
    m_messages.reset();
}

void TestLookup::listLookups_data()
{
    // The values streamed into a row must follow the order and the types of these columns.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("state"); // "empty", "three" or "error"
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("sentence");

    // One entry here becomes three data rows, one for each state, so the twelve lookups below give
    // 36 runs.
    struct Lookup
    {
        const char *method;
        QStringList three;
        QStringList onError; // what follows the entries read before the error
        const char *sentence;
    };
    // The expected orders differ by table. Events, number kinds and salutations come by key: 1
    // Hochzeit, 2 Polterabend, 5 Brunch, although Brunch is first in the alphabet. Places come by
    // name and then postcode, so the keys read 2, 3, 1. Guests come by name and then first name,
    // so the keys read 3, 9, 7. A name list and its key list must keep the same order.
    const Lookup lookups[] = {
        {"get_stimme", {"Hochzeit", "Polterabend", "Brunch"}, {""}, ". Die Stimmen können nicht ausgelesen werden."},
        {"get_stimme_id", {"1", "2", "5"}, {"0"}, ". Die Stimmenschlüssel können nicht ausgelesen werden."},
        {"get_nummer", {"Tel.", "E-Mail", "Natel"}, {""}, ". Die Nummerarten können nicht ausgelesen werden."},
        {"get_nummer_id", {"1", "2", "5"}, {"0"}, ". Die Nummerartenschlüssel können nicht ausgelesen werden."},
        {"get_anrede", {"Herr", "Frau", "Familie"}, {}, ". Die Anreden können nicht ausgelesen werden."},
        {"get_anrede_id", {"1", "2", "5"}, {}, ". Die Anreden id's können nicht ausgelesen werden."},
        {"get_ort", {"Aarau", "Bern", "Bern"}, {}, ". Die Orte können nicht ausgelesen werden."},
        {"get_plz", {"5000", "3000", "3001"}, {}, ". Die Postleitzahlen können nicht ausgelesen werden."},
        {"get_ort_id", {"2", "3", "1"}, {}, ". Die Orteschlüssel können nicht ausgelesen werden."},
        {"get_plz_ort", {"5000 Aarau", "3000 Bern", "3001 Bern"}, {}, ". Die Orte können nicht ausgelesen werden."},
        {"get_namenliste",
         {"Meier Zoë", "Müller Anna", "Müller Hans"},
         {},
         ". Personenliste kann nicht erstellt werden."},
        {"get_namenliste_id", {"3", "9", "7"}, {}, ". Die Personenschlüssel können nicht ausgelesen werden."},
    };
    for (const Lookup &l : lookups) {
        const QString sentence = QString::fromUtf8(l.sentence);
        // An empty table is expected to give a list with one empty string, not an empty list, and
        // this holds for the key lists too, where the entry is "" and not "0". The empty sentence
        // means that no box may appear.
        QTest::addRow("%s empty table", l.method) << l.method << "empty" << QStringList{""} << QString();
        QTest::addRow("%s three rows", l.method) << l.method << "three" << l.three << QString();
        QTest::addRow("%s error", l.method) << l.method << "error" << l.onError << sentence;
    }
}

// Every list lookup: an empty table gives one empty entry, three rows come
// in the table's order, an error shows the box and returns what was read
// plus the extra entry where the list has one.
void TestLookup::listLookups()
{
    QFETCH(QString, method);
    QFETCH(QString, state);
    QFETCH(QStringList, expected);
    QFETCH(QString, sentence);

    TestDatabase db;
    REQUIRE_DB(db);
    const QString table = tableOf().at(method);
    if (state == "empty") {
        QVERIFY(db.exec("delete from " + table));
    } else if (state == "three") {
        // Run one at a time so that a failure prints the very statement the server refused.
        for (const QString &sql : threeRows().at(table))
            QVERIFY2(db.exec(sql), qPrintable(sql));
    } else {
        QVERIFY(breakTable(db, table));
    }

    db_pipe pipe;
    // The map entry is called with pipe as its object, which is the same as calling the named
    // method on it.
    QCOMPARE(lookupByName().at(method)(pipe), expected);
    if (sentence.isEmpty()) {
        QCOMPARE(m_messages->texts(), QStringList());
    } else {
        // The sentence column holds only the end of the box text, hence its leading full stop; the
        // beginning depends on the table and comes from missingTable. Comparing the whole list
        // also fails the test if a second error box appears.
        QCOMPARE(m_messages->errors(), QStringList{missingTable(db, table) + sentence});
        QCOMPARE(m_messages->boxes().first().buttons, "OK");
    }
}

// Names and keys are read separately and paired by position: a name with
// characters that need quoting still sits next to its own key.
void TestLookup::namesAndKeysPairByPosition()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // Holds a quote, a backslash, a semicolon, both LIKE wildcards, an accented letter and an
    // emoji, which takes four bytes in UTF-8.
    const QString oddName = QStringLiteral("O'B\\;%_ë🎉");
    // Key 7 is inserted before key 3, and 'Hochzeit' with key 1 is already there, so the expected
    // order 1, 3, 7 cannot come from the order of insertion.
    QVERIFY(execBound(db, "insert into stimme (stimme_pk, art_stimme) values (7, ?), (3, 'Brunch')", {oddName}));

    db_pipe pipe;
    const QStringList names = pipe.get_stimme();
    const QStringList keys = pipe.get_stimme_id();
    QCOMPARE(names, (QStringList{"Hochzeit", "Brunch", oddName}));
    QCOMPARE(keys, (QStringList{"1", "3", "7"}));
    // The same pair is checked in both directions: key 7 gives the odd name, and the odd name
    // gives key 7.
    QCOMPARE(pipe.get_stimme_name(7), oddName);
    QCOMPARE(pipe.get_kat_id(oddName), 7);
    QCOMPARE(m_messages->texts(), QStringList());
}

// The guests of every event with the given name, as "number name first name"
// ordered by name; an event without guests gives one empty entry. The name is
// compared, never used as a pattern or pasted into the statement.
void TestLookup::guestsOfEventByName()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString oddEvent = QStringLiteral("O'B\\;%_ë🎉");
    // Two events of one name: a database of the layout before the names' keys.
    QVERIFY(dropNameKeys(db));
    // Adds a second 'Hochzeit' with key 3 beside the existing key 1, which is why the keys on the
    // names have to be dropped before this statement.
    QVERIFY(execBound(db,
                      "insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend'), (3, 'Hochzeit'), "
                      "(4, 'Brunch'), (5, ?)",
                      {oddEvent}));
    const int hans = insertGuest(db, "Müller", "Hans");
    const int zoe = insertGuest(db, "Meier", "Zoë");
    const int odd = insertGuest(db, hostileText(), "😀");
    // The values are bound by position: Hans goes to events 1 and 2, Zoë to event 3 and the odd
    // guest to event 5. Event 4, 'Brunch', stays without guests on purpose.
    QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 1), (?, 2), (?, 3), (?, 5)",
                      {hans, hans, zoe, odd}));

    db_pipe pipe;
    // Hans comes from event 1 and Zoë from event 3, so both events of that name are merged into
    // one list. Meier stands before Müller although Hans was inserted first.
    QCOMPARE(pipe.get_stimmenname("Hochzeit"),
             (QStringList{QString("%1 Meier Zoë").arg(zoe), QString("%1 Müller Hans").arg(hans)}));
    QCOMPARE(pipe.get_stimmenname("Brunch"), QStringList{""});
    // Read as a pattern this would match 'Hochzeit' and return its guests. An unknown name gives
    // the same single empty entry as an event without guests.
    QCOMPARE(pipe.get_stimmenname("Hoch%"), QStringList{""});
    QCOMPARE(pipe.get_stimmenname("' or 1=1 -- "), QStringList{""});
    // The special characters must also still find the event that really bears them, so they may
    // not simply be stripped from the name.
    QCOMPARE(pipe.get_stimmenname(oddEvent), QStringList{QString("%1 %2 😀").arg(odd).arg(hostileText())});
    QCOMPARE(m_messages->texts(), QStringList());
}

// Two events whose names differ only in a character beyond the first
// plane: each lookup by name finds the event of that name, not the other
// (case still does not count).
void TestLookup::eventsByNameAsTheKeyTellsThemApart()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // Some utf8mb4 collations treat all characters beyond the first plane as equal; under such a
    // comparison these two names would be the same event.
    QVERIFY(db.exec("insert into stimme (stimme_pk, art_stimme) values (4, 'Party 🎉'), (5, 'Party 🎂')"));
    const int hans = insertGuest(db, "Müller", "Hans");
    const int zoe = insertGuest(db, "Meier", "Zoë");
    // Both guests get the same value, so the single name expected from get_gastlist below can only
    // be due to the event.
    QVERIFY(execBound(db, "update person set eingeladen = 1 where person_pk in (?, ?)", {hans, zoe}));
    QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 4), (?, 5)", {hans, zoe}));
    db_pipe pipe;
    QCOMPARE(pipe.get_stimmenname("Party 🎂"), QStringList{QString("%1 Meier Zoë").arg(zoe)});
    QCOMPARE(pipe.get_stimmenname("party 🎉"), QStringList{QString("%1 Müller Hans").arg(hans)});
    QCOMPARE(pipe.get_kat_id("Party 🎂"), 5);
    QCOMPARE(pipe.get_kat_id("PARTY 🎉"), 4);
    // A third emoji that belongs to neither event must give 0, the answer for an unknown name, and
    // not the key of a similar one.
    QCOMPARE(pipe.get_kat_id("Party 🎈"), 0);
    // gaeste::fest_suchen has to agree with get_kat_id on the same names, including the one in
    // other case.
    QCOMPARE(gaeste::fest_suchen("Party 🎂"), 5);
    QCOMPARE(gaeste::fest_suchen("party 🎉"), 4);
    QStringList numbers, names, firstNames;
    // Returns the key of the event and hands the guests back through the three lists.
    QCOMPARE(pipe.get_gastlist("Party 🎂", numbers, names, firstNames), 5);
    QCOMPARE(names, QStringList{"Meier"});
    QCOMPARE(m_messages->texts(), QStringList());
}

// A failed read gives an empty list, while an event without guests gives one empty entry, so a
// caller can tell the two apart. Only the table linking guests to events is broken here; guests
// and events themselves stay readable.
void TestLookup::guestsOfEventError()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(breakTable(db, "ordnung"));
    db_pipe pipe;
    QCOMPARE(pipe.get_stimmenname("Hochzeit"), QStringList());
    QCOMPARE(m_messages->errors(),
             QStringList{missingTable(db, "ordnung") + " Die Namen können nicht aus der Datenbank gelesen werden"});
}

void TestLookup::singleValues_data()
{
    // All values travel as text: number arguments are converted with toInt in singleValues, and
    // the key from get_kat_id is turned into a string before it is compared.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("broken"); // table renamed before the call
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("sentence");

    // Guest 1 is "Müller Hans", guest 2 has no first name (see singleValues).
    QTest::newRow("get_pername") << "get_pername"
                                 << "1"
                                 << ""
                                 << "Müller Hans"
                                 << "";
    QTest::newRow("get_pername unknown guest") << "get_pername"
                                               << "99"
                                               << ""
                                               << ""
                                               << "";
    // Guest 2 has the name 'Ohne', yet the expected result is empty: a first name that is NULL
    // empties the whole name, as one NULL does in SQL's concat.
    QTest::newRow("get_pername without first name") << "get_pername"
                                                    << "2"
                                                    << ""
                                                    << ""
                                                    << "";
    // An error gives a single blank, whereas an unknown guest gives an empty string. The lookups
    // for events and number kinds return "DB-Fehler" in this case.
    QTest::newRow("get_pername error") << "get_pername"
                                       << "1"
                                       << "person"
                                       << " "
                                       << " Der Name der Person konnte nicht ermittelt werden";
    QTest::newRow("get_stimme_name") << "get_stimme_name"
                                     << "1"
                                     << ""
                                     << "Hochzeit"
                                     << "";
    QTest::newRow("get_stimme_name unknown") << "get_stimme_name"
                                             << "99"
                                             << ""
                                             << ""
                                             << "";
    QTest::newRow("get_stimme_name error") << "get_stimme_name"
                                           << "1"
                                           << "stimme"
                                           << "DB-Fehler"
                                           << " Der Name der Stimme kann nicht ermitelt werden";
    QTest::newRow("get_nummer_name") << "get_nummer_name"
                                     << "1"
                                     << ""
                                     << "Tel."
                                     << "";
    QTest::newRow("get_nummer_name unknown") << "get_nummer_name"
                                             << "99"
                                             << ""
                                             << ""
                                             << "";
    QTest::newRow("get_nummer_name error") << "get_nummer_name"
                                           << "1"
                                           << "nummer"
                                           << "DB-Fehler"
                                           << " Der Name der Nummer kann nicht ermitelt werden";
    QTest::newRow("get_kat_id") << "get_kat_id"
                                << "Hochzeit"
                                << ""
                                << "1"
                                << "";
    QTest::newRow("get_kat_id unknown name") << "get_kat_id"
                                             << "Taufe"
                                             << ""
                                             << "0"
                                             << "";
    QTest::newRow("get_kat_id is no pattern") << "get_kat_id"
                                              << "Hoch%"
                                              << ""
                                              << "0"
                                              << "";
    // The quotes are part of the name that is looked up. No event is called that, so the answer is
    // 0 and not the key of some row.
    QTest::newRow("get_kat_id quotes") << "get_kat_id"
                                       << "x' or '1'='1"
                                       << ""
                                       << "0"
                                       << "";
    // For get_kat_id -1 stands for a failed query and 0 for a name that was not found.
    QTest::newRow("get_kat_id error") << "get_kat_id"
                                      << "Hochzeit"
                                      << "stimme"
                                      << "-1"
                                      << " Die Nummer der Kategorie kann nicht ermittelt werden.";
}

void TestLookup::singleValues()
{
    QFETCH(QString, method);
    QFETCH(QString, argument);
    QFETCH(QString, broken);
    QFETCH(QString, expected);
    QFETCH(QString, sentence);

    TestDatabase db;
    REQUIRE_DB(db);
    // Keys named: on a cluster node the first key need not be 1.
    QVERIFY(db.exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values (1, 1, 1, 'Müller', 'Hans')"));
    QVERIFY(db.exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values (2, 1, 1, 'Ohne', NULL)"));
    // Must come after the inserts above, which need the person table that one of the rows breaks.
    if (!broken.isEmpty())
        QVERIFY(breakTable(db, broken));

    db_pipe pipe;
    QString result;
    if (method == "get_pername")
        result = pipe.get_pername(argument.toInt());
    else if (method == "get_stimme_name")
        result = pipe.get_stimme_name(argument.toInt());
    else if (method == "get_nummer_name")
        result = pipe.get_nummer_name(argument.toInt());
    else
        result = QString::number(pipe.get_kat_id(argument));
    QCOMPARE(result, expected);
    if (sentence.isEmpty())
        QCOMPARE(m_messages->texts(), QStringList());
    else
        QCOMPARE(m_messages->errors(), QStringList{missingTable(db, broken) + sentence});
}

// Runs with a QCoreApplication and no window system. The moc file is included below because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
