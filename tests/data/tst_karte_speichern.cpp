#include "data/karte_speichern.h"
#include "db/app_error.h"
#include "fake_messages.h"
#include "guest_fixture.h"
#include "lost_answer.h"
#include "other_planner.h"
#include "old_layout.h"
#include "test_env.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// The saves of the record card's pages without any widget, against the real
// server: every refusal and failure leaves the rows as they were.
class TestKarteSpeichern : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newGuestIsOneUnit();
    void decomposedLettersAreStoredComposed();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void serverRefusalRollsBackThePage_data();
    void serverRefusalRollsBackThePage();
    void eventsByKey_data();
    void eventsByKey();
    void giftsByKey();
    void giftDates_data();
    void giftDates();
    void killedConnectionLosesNothing();
    void answerOfCommitLost_data();
    void answerOfCommitLost();
    void giftsAnswerOfCommitLost_data();
    void giftsAnswerOfCommitLost();
    void lockWaitTimeoutLosesNothing();
    void rowDeletedMeanwhile_data();
    void rowDeletedMeanwhile();
    void valuesAtTheLimit_data();
    void valuesAtTheLimit();
    void refusalTexts_data();
    void refusalTexts();

    void twoPlannersOnOneGuest_data();
    void twoPlannersOnOneGuest();
    void changedAgainWhileAsked();
    void giftsAndRemarkOfTwoPlanners_data();
    void giftsAndRemarkOfTwoPlanners();
    void deadlockAtCommitLosesNothing_data();
    void deadlockAtCommitLosesNothing();
    void lockWaitTimeoutOnAPage_data();
    void lockWaitTimeoutOnAPage();
    void numberRemovedThatTheOtherChanged_data();
    void numberRemovedThatTheOtherChanged();
    void zeroDatesOfOlderRows();
    void storedTextTheCardShowsOnOneLine();

private:
    // Guest 1 "Müller Käthi" with two numbers, two gifts and event 1; the
    // values the card would show of it.
    karte::Person seed();
    QString state();
    // Guest 1's row, numbers and events as one line, read on another connection.
    QString guest();

    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
};

void TestKarteSpeichern::init()
{
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // With their keys named: a cluster node hands out keys in steps.
    QVERIFY(m_db->exec(QStringLiteral("insert into nummer (nummer_pk, art_nummer) values (2, 'Mobil')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (2, 'Taufe')")));
}

void TestKarteSpeichern::cleanup()
{
    m_db.reset();
    m_messages.reset();
}

karte::Person TestKarteSpeichern::seed()
{
    // The guest, its numbers and gifts with keys 1 and 2 named, as the cases
    // below name them.
    m_db->exec(QStringLiteral("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) "
                              "values (1, 1, 1, 'Müller', 'Käthi')"));
    const int id = 1;
    m_db->exec(QStringLiteral("insert into telefon (telefon_pk, person_fk, nummer_fk, nummer) "
                              "values (1, %1, 1, '031'), (2, %1, 1, '079')")
                   .arg(id));
    m_db->exec(QStringLiteral("insert into geschenk (geschenk_pk, person_fk, was, wan, danke) "
                              "values (1, %1, 'Vase', '2016-12-24', 1), (2, %1, 'Buch', '2015-03-01', 0)")
                   .arg(id));
    m_db->exec(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values (%1, 1)").arg(id));
    karte::Person p;
    p.person_nr = id;
    p.name = QStringLiteral("Müller");
    p.vorname = QStringLiteral("Käthi");
    p.ort_id = 1;
    p.anrede_id = 1;
    p.feste = p.feste_gelesen = {1};
    p.nummern = {{1, 1, QStringLiteral("031")}, {2, 1, QStringLiteral("079")}};
    // As the card read it.
    p.gelesen = std::make_shared<karte::Person>(p);
    return p;
}

// Every row the card writes, in one text; read on a connection of its own,
// so that it also answers after ours was killed.
QString TestKarteSpeichern::state()
{
    return TestServer::adminValue(
        QStringLiteral(
            "select concat_ws(' / ', (select group_concat(concat(person_pk, ':', name, ',', vorname, ',', "
            "ifnull(strasse, ''), ',', ifnull(eintritsjahr, 0), ',', ifnull(bemerkung, '')) order by person_pk) "
            "from `%1`.person), "
            "(select group_concat(concat(telefon_pk, ':', nummer_fk, ',', nummer) order by telefon_pk) from `%1`.telefon), "
            "(select group_concat(concat(PERSON_FK, '-', STIMME_FK) order by STIMME_FK) from `%1`.ordnung), "
            "(select group_concat(concat(geschenk_pk, ':', was) order by geschenk_pk) from `%1`.geschenk))")
            .arg(m_db->name()));
}

QString TestKarteSpeichern::guest()
{
    return TestServer::adminValue(
        QStringLiteral("select concat_ws('|', name, vorname, ifnull(strasse, ''), ort_fk, anrede_fk, eingeladen, "
                       "(select group_concat(concat(nummer_fk, ':', nummer) order by telefon_pk) from `%1`.telefon), "
                       "(select group_concat(STIMME_FK order by STIMME_FK) from `%1`.ordnung)) "
                       "from `%1`.person where person_pk = 1")
            .arg(m_db->name()));
}

// A name pasted decomposed ("u" and a combining diaeresis, as some phones'
// and Macs' contacts hold it) is stored composed, as the import stores it,
// so the search for "Müller" finds it; saving again asks nothing. A name
// stored decomposed before stays as it is when another field is saved, and
// counts as read when it is typed anew.
void TestKarteSpeichern::decomposedLettersAreStoredComposed()
{
    karte::Person p = seed();
    p.name = QStringLiteral("Mu\u0308ller-Lu\u0308thi");
    QVERIFY(karte::speichere_person(p, false).ok);
    QCOMPARE(m_db->value("select hex(name) from person where person_pk = 1"),
             QString::fromLatin1(QStringLiteral("Müller-Lüthi").toUtf8().toHex().toUpper()));
    QCOMPARE(m_db->value("select count(*) from person where name like 'Müller%'"), "1");
    p.strasse = QStringLiteral("Ring");
    QVERIFY(karte::speichere_person(p, false).ok);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(guest().section('|', 0, 2), QStringLiteral("Müller-Lüthi|Käthi|Ring"));

    QVERIFY(execBound(*m_db, "update person set vorname = ? where person_pk = 1", {QStringLiteral("Ka\u0308thi")}));
    karte::Person q = p;
    q.name = QStringLiteral("Müller-Lüthi");
    q.strasse = QStringLiteral("Ring");
    q.vorname = QStringLiteral("Ka\u0308thi");
    q.gelesen = std::make_shared<karte::Person>(q);
    q.strasse = QStringLiteral("Gasse");
    QVERIFY(karte::speichere_person(q, false).ok);
    QCOMPARE(m_db->value("select hex(vorname) from person where person_pk = 1"),
             QString::fromLatin1(QStringLiteral("Ka\u0308thi").toUtf8().toHex().toUpper()));
    q.vorname = QStringLiteral("Käthe");
    QVERIFY(karte::speichere_person(q, false).ok);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(guest().section('|', 0, 2), QStringLiteral("Müller-Lüthi|Käthe|Gasse"));
}

void TestKarteSpeichern::newGuestIsOneUnit()
{
    karte::Person p;
    p.name = QStringLiteral("Neu");
    p.ort_id = 1;
    p.anrede_id = 2;
    p.jahr = QStringLiteral("1999");
    p.feste = {2, 1};
    p.nummern = {{0, 2, QStringLiteral("N0")}, {0, 0, QString()}};
    p.bemerkung = QStringLiteral("vor dem ersten Speichern\nzweite Zeile");
    const karte::Ergebnis e = karte::speichere_person(p, false);
    QVERIFY2(e.ok, qPrintable(m_messages->texts().join('\n')));
    QVERIFY(e.person_nr > 0);
    // The remark typed before the first save is stored with the guest; the untouched empty number row is none.
    QCOMPARE(state(), QStringLiteral("%1:Neu,,,1999,vor dem ersten Speichern\r\nzweite Zeile / %2:2,N0 / %1-1,%1-2")
                          .arg(e.person_nr)
                          .arg(m_db->value("select telefon_pk from telefon")));
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestKarteSpeichern::refusedBeforeWriting_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("feld");
    QTest::addColumn<QString>("message");

    QTest::newRow("year 1850") << "jahr 1850" << int(karte::Feld::jahr)
                               << "Im Feld \"Jahr erstes Treffen\" steht \"1850\". Erlaubt sind 0 (leer) oder ein "
                                  "Jahr von 1901 bis 2155.";
    QTest::newRow("year not a number") << "jahr 19a9" << int(karte::Feld::jahr)
                                       << "Im Feld \"Jahr erstes Treffen\" steht \"19a9\". Erlaubt sind 0 (leer) oder "
                                          "ein Jahr von 1901 bis 2155.";
    QTest::newRow("no salutation") << "anrede 0" << int(karte::Feld::anrede)
                                   << "Im Feld \"Anrede\" ist keine Anrede gewählt. Bitte eine Anrede wählen.";
    QTest::newRow("no place") << "ort 0" << int(karte::Feld::ort)
                              << "Im Feld \"Ort\" ist kein Ort gewählt. Bitte einen Ort wählen.";
    QTest::newRow("house number too long") << "haus 12345678901" << int(karte::Feld::hausnummer)
                                           << "Das Feld \"Hausnummer\" darf höchstens 10 Zeichen lang sein, es hat 11.";
    QTest::newRow("first name too long") << "vorname " + QString(51, QLatin1Char('x')) << int(karte::Feld::vorname)
                                         << "Das Feld \"Vorname\" darf höchstens 50 Zeichen lang sein, es hat 51.";
    QTest::newRow("NUL in the name") << QString("name Ab") + QChar(0) + "c" << int(karte::Feld::name)
                                     << "Das Feld \"Name\" enthält ein Nullzeichen (NUL); bitte entfernen.";
    QTest::newRow("right-to-left override in the first name")
        << QString::fromUtf16(u"vorname \u202Eexe.live") << int(karte::Feld::vorname)
        << "Das Feld \"Vorname\" enthält das unsichtbare Steuerzeichen U+202E; bitte entfernen.";
    QTest::newRow("tab in the address addition") << "zusatz a\tb" << int(karte::Feld::zusatz)
                                                 << "Das Feld \"Adresszusatz\" enthält einen Tabulator; bitte entfernen.";
    QTest::newRow("number without kind") << "art 0" << int(karte::Feld::nummer_art)
                                         << "In Zeile 2 der Nummern ist keine Nummerart gewählt. Bitte eine "
                                            "Nummerart wählen.";
}

// A value that cannot be stored: one German message naming the field, and
// not one row written, the valid changes of the same page included.
void TestKarteSpeichern::refusedBeforeWriting()
{
    QFETCH(QString, change);
    QFETCH(int, feld);
    QFETCH(QString, message);
    karte::Person p = seed();
    const QString before = state();
    p.strasse = QStringLiteral("Neue Strasse");
    p.nummern[0].text = QStringLiteral("031 neu");
    const QString wert = change.section(' ', 1);
    if (change.startsWith("jahr"))
        p.jahr = wert;
    else if (change.startsWith("anrede"))
        p.anrede_id = wert.toInt();
    else if (change.startsWith("ort"))
        p.ort_id = wert.toInt();
    else if (change.startsWith("haus"))
        p.hausnummer = wert;
    else if (change.startsWith("art"))
        p.nummern[1].art_id = 0;
    else if (change.startsWith("vorname"))
        p.vorname = wert;
    else if (change.startsWith("name"))
        p.name = wert;
    else if (change.startsWith("zusatz"))
        p.zusatz = wert;
    const karte::Ergebnis e = karte::speichere_person(p, true);
    QVERIFY(!e.ok);
    QCOMPARE(int(e.feld), feld);
    QCOMPARE(m_messages->errors(), QStringList(QStringLiteral("Die Daten wurden nicht gespeichert. ") + message));
    QCOMPARE(state(), before);
}

void TestKarteSpeichern::serverRefusalRollsBackThePage_data()
{
    QTest::addColumn<QString>("otherUser");
    QTest::addColumn<QString>("message");

    // A second user changes the master data between reading and saving.
    QTest::newRow("number kind deleted meanwhile")
        << "delete from `%1`.nummer where nummer_pk = 2"
        << "Der im Feld \"Nummerart\" gewählte Eintrag ist nicht (mehr) in der Datenbank vorhanden. "
           "Die Nummer kann nicht korrigiert werden.";
    QTest::newRow("event deleted meanwhile")
        << "delete from `%1`.stimme where stimme_pk = 2"
        << "Der im Feld \"Fest\" gewählte Eintrag ist nicht (mehr) in der Datenbank vorhanden. Der Person können "
           "keine Kategorien zugewisen werden.";
    QTest::newRow("salutation deleted meanwhile")
        << "delete from `%1`.anrede where anrede_pk = 2"
        << "Der im Feld \"Anrede\" gewählte Eintrag ist nicht (mehr) in der Datenbank vorhanden. Personendaten "
           "können nicht korrigiert werden.";
}

// The server refuses one write of the page: every other write of it is rolled
// back, the box is German and names the field.
void TestKarteSpeichern::serverRefusalRollsBackThePage()
{
    QFETCH(QString, otherUser);
    QFETCH(QString, message);
    karte::Person p = seed();
    const QString before = state();
    p.strasse = QStringLiteral("Neue Strasse");
    p.anrede_id = 2;
    p.feste = {1, 2};
    p.nummern[0].text = QStringLiteral("031 neu");
    p.nummern[1].art_id = 2;
    p.nummern.append({0, 1, QStringLiteral("neu")});
    QVERIFY(TestServer::adminExec(otherUser.arg(m_db->name())));
    const karte::Ergebnis e = karte::speichere_person(p, true);
    QVERIFY(!e.ok);
    QCOMPARE(e.person_nr, p.person_nr);
    QCOMPARE(m_messages->errors(), QStringList(message));
    QCOMPARE(state(), before);
}

void TestKarteSpeichern::eventsByKey_data()
{
    QTest::addColumn<QString>("otherUser");
    QTest::addColumn<bool>("earlierLayout"); // before the names' keys, which alone lets a name be there twice
    QTest::newRow("event renamed meanwhile")
        << "update `%1`.stimme set art_stimme = 'Feier' where stimme_pk = 1" << false;
    QTest::newRow("two events of one name")
        << "update `%1`.stimme set art_stimme = 'Hochzeit' where stimme_pk = 2" << true;
}

void TestKarteSpeichern::eventsByKey()
{
    QFETCH(QString, otherUser);
    QFETCH(bool, earlierLayout);
    if (earlierLayout)
        QVERIFY(dropNameKeys(*m_db));
    karte::Person p = seed();
    QVERIFY(TestServer::adminExec(otherUser.arg(m_db->name())));
    // An unchanged list leaves the rows alone (even their order).
    p.strasse = QStringLiteral("X");
    QVERIFY(karte::speichere_person(p, false).ok);
    QCOMPARE(m_db->value("select group_concat(STIMME_FK) from ordnung"), QStringLiteral("1"));
    // A changed list is written by key.
    p.feste = {2, 1};
    QVERIFY(karte::speichere_person(p, false).ok);
    QCOMPARE(m_db->value("select group_concat(STIMME_FK order by STIMME_FK) from ordnung"), QStringLiteral("1,2"));
    QVERIFY(m_messages->boxes().isEmpty());
}

// Rows are matched by key: whatever was removed or added, the rows left
// are exactly the grid's, and a refused row writes nothing at all.
void TestKarteSpeichern::giftsByKey()
{
    const int id = seed().person_nr;
    // Stored: 1 Vase, 2 Buch. The grid: Buch removed, Vase changed, a new row, a bad date in the last row.
    QList<karte::Geschenk> zeilen{{1, "24.12.2016", "Vase gross", "ja"},
                                  {0, "3.4.2019", "Kerze", "nein"},
                                  {0, "31.02.2019", "Tee", ""}};
    QVERIFY(!karte::speichere_geschenke(id, {1, 2}, zeilen).ok);
    QCOMPARE(m_db->value("select group_concat(concat(geschenk_pk, was) order by geschenk_pk) from geschenk"),
             QStringLiteral("1Vase,2Buch"));
    zeilen[2].datum = QStringLiteral("28.2.2019");
    QVERIFY(karte::speichere_geschenke(id, {1, 2}, zeilen).ok);
    QCOMPARE(m_db->value("select group_concat(concat(was, danke + 0) order by wan) from geschenk"),
             QStringLiteral("Vase gross1,Tee0,Kerze0"));
    // The only row emptied and a new gift typed in it.
    const QString keys = m_db->value("select group_concat(geschenk_pk) from geschenk");
    QList<int> gespeichert;
    for (const QString &k : keys.split(','))
        gespeichert << k.toInt();
    QVERIFY(karte::speichere_geschenke(id, gespeichert, {{0, "1.1.2021", "Uhr", ""}}).ok);
    QCOMPARE(m_db->value("select group_concat(was) from geschenk"), QStringLiteral("Uhr"));
    QCOMPARE(m_messages->errors().size(), 1);
}

void TestKarteSpeichern::giftDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("datum");
    QTest::newRow("usual") << "24.12.2016" << QDate(2016, 12, 24);
    QTest::newRow("short, blanks") << " 1.3.2015 " << QDate(2015, 3, 1);
    QTest::newRow("first year a DATE holds") << "1.1.1000" << QDate(1000, 1, 1);
    QTest::newRow("no such day") << "31.02.2019" << QDate();
    // Found by fuzz_geschenk_datum: year 999 was accepted.
    QTest::newRow("year 0999") << "29.3.0999" << QDate();
}

void TestKarteSpeichern::giftDates()
{
    QFETCH(QString, text);
    QFETCH(QDate, datum);
    QCOMPARE(karte::geschenk_datum(text), datum);
}

// The connection dies while the page's writes wait for a lock: nothing of
// the page stays, and the next save (on a new connection) writes it once.
void TestKarteSpeichern::killedConnectionLosesNothing()
{
    karte::Person p = seed();
    const QString before = state();
    p.strasse = QStringLiteral("Neue Strasse");
    p.nummern.append({0, 1, QStringLiteral("neu")});
    p.nummern[0].text = QStringLiteral("031 neu");
    const QString ours = m_db->value(QStringLiteral("select connection_id()"));
    karte::Ergebnis e;
    const QString failure = TestServer::whileAnotherUserWaits(
        m_db->name(), ours, QStringLiteral("select * from telefon where telefon_pk = 1 for update"),
        QStringLiteral("kill connection ") + ours, [&] { e = karte::speichere_person(p, true); });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!e.ok);
    QCOMPARE(m_messages->errors().size(), 1);
    QCOMPARE(state(), before);

    m_messages->clear();
    QVERIFY(karte::speichere_person(p, true).ok);
    QCOMPARE(m_db->value("select group_concat(concat(nummer_fk, nummer) order by telefon_pk) from telefon"),
             QStringLiteral("1031 neu,1079,1neu"));
    QCOMPARE(m_db->value("select strasse from person"), QStringLiteral("Neue Strasse"));
}

// The server committed but its answer never arrived. A new guest is looked
// for again, so that saving once more cannot make a second one; a changed
// guest cannot be told apart from the state before, which the box says
// instead of claiming that nothing was stored.
void TestKarteSpeichern::answerOfCommitLost_data()
{
    QTest::addColumn<bool>("neu");
    QTest::addColumn<bool>("trigger"); // a trigger writes the name otherwise
    QTest::addColumn<bool>("lockedOut"); // no new connection to look with
    QTest::addColumn<QString>("meanwhile"); // another planner, after the card read the guest
    QTest::newRow("new guest") << true << false << false << "";
    // The guest holds what the save wrote and just its new number: stored,
    // so that saving the card again cannot add the number a second time.
    QTest::newRow("changed guest") << false << false << false << "";
    // A number nobody on this card typed: whether ours is stored is not known.
    QTest::newRow("changed guest, a number added by another")
        << false << false << false << "insert into `%1`.telefon (person_fk, nummer_fk, nummer) values (1, 1, 'B')";
    // The row with the key the insert gave out is this save, whatever name
    // it carries: "not saved" would make the next save a second guest.
    QTest::newRow("new guest, name changed by a trigger") << true << true << false << "";
    // A new card has nothing to load again: the box names the key instead.
    QTest::newRow("new guest, no new connection") << true << false << true << "";
}

void TestKarteSpeichern::answerOfCommitLost()
{
    QFETCH(bool, neu);
    QFETCH(bool, trigger);
    QFETCH(bool, lockedOut);
    QFETCH(QString, meanwhile);
    QSqlDatabase con = m_db->dm().db_connection();
    auto back = qScopeGuard([&] {
        con.close();
        con.setUserName(TestServer::user());
        con.setPassword(TestServer::password());
        con.open();
        TestServer::adminExec(QStringLiteral("DROP USER IF EXISTS 'gwkarte'@'localhost'"));
    });
    if (lockedOut) {
        // Its open connection outlives the lock; a new one is refused.
        QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER 'gwkarte'@'localhost' IDENTIFIED BY 'pw'")));
        QVERIFY(TestServer::adminExec(QStringLiteral("GRANT ALL ON `%1`.* TO 'gwkarte'@'localhost'").arg(m_db->name())));
        con.close();
        con.setUserName(QStringLiteral("gwkarte"));
        con.setPassword(QStringLiteral("pw"));
        QVERIFY(con.open());
    }
    if (trigger)
        QVERIFY(m_db->exec(QStringLiteral("create trigger gross before insert on person for each row "
                                          "set new.name = upper(new.name)")));
    karte::Person p;
    if (neu) {
        p.name = QStringLiteral("Neu");
        p.ort_id = 1;
        p.anrede_id = 1;
        p.feste = {1};
        p.nummern = {{0, 1, QStringLiteral("N1")}};
    } else {
        p = seed();
        p.strasse = QStringLiteral("Neue Strasse");
        p.nummern.append({0, 1, QStringLiteral("N1")});
        p.feste = {2};
        if (!meanwhile.isEmpty())
            QVERIFY(TestServer::adminExec(meanwhile.arg(m_db->name())));
    }
    const LostCommitAnswer lost(m_db->dm().db_connection());
    QVERIFY(lost.armed());
    if (lockedOut)
        QVERIFY(TestServer::adminExec(QStringLiteral("ALTER USER 'gwkarte'@'localhost' ACCOUNT LOCK")));
    const karte::Ergebnis e = karte::speichere_person(p, true);
    QVERIFY(lost.fired());
    if (lockedOut) {
        QVERIFY(!e.ok);
        QCOMPARE(m_messages->errors().size(), 1);
        // The server ends the old session once it is done with its COMMIT
        // (on a cluster node that takes the cluster's round trip).
        QVERIFY(TestServer::waitFor([] {
            return TestServer::adminValue(
                       QStringLiteral("select count(*) from information_schema.processlist where user = 'gwkarte'")) ==
                   QLatin1String("0");
        }));
        QCOMPARE(TestServer::adminValue(QStringLiteral("select count(*) from `%1`.person").arg(m_db->name())), "1");
        const QString key =
            TestServer::adminValue(QStringLiteral("select person_pk from `%1`.person").arg(m_db->name()));
        QVERIFY2(m_messages->errors().first().endsWith(
                     QStringLiteral("ob die Daten gespeichert wurden, ist nicht bekannt. Der neue Gast hätte die Nummer "
                                    "%1 bekommen: bitte suchen Sie ihn in der Gästeliste, bevor Sie ihn nochmals "
                                    "speichern.")
                         .arg(key)),
                 qPrintable(m_messages->errors().first()));
    } else if (neu) {
        QVERIFY2(e.ok, qPrintable(m_messages->texts().join('\n')));
        QVERIFY(m_messages->boxes().isEmpty());
        QVERIFY(e.person_nr > 0);
        QCOMPARE(state(), QStringLiteral("%1:%3,,,0, / %2:1,N1 / %1-1")
                              .arg(e.person_nr)
                              .arg(m_db->value("select telefon_pk from telefon"))
                              .arg(trigger ? "NEU" : "Neu"));
    } else if (meanwhile.isEmpty()) {
        QVERIFY2(e.ok, qPrintable(m_messages->texts().join('\n')));
        QVERIFY(m_messages->boxes().isEmpty());
        QCOMPARE(guest(), QStringLiteral("Müller|Käthi|Neue Strasse|1|1|0|1:031,1:079,1:N1|2"));
    } else {
        QVERIFY(!e.ok);
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY2(m_messages->errors().first().contains("ob die Daten gespeichert wurden, ist nicht bekannt"),
                 qPrintable(m_messages->errors().first()));
        QCOMPARE(guest(), QStringLiteral("Müller|Käthi|Neue Strasse|1|1|0|1:031,1:079,1:B,1:N1|2"));
    }
}

// The gifts page lost the answer to its COMMIT: when the guest has exactly
// the rows meant, the save counts, so that the page reads the new keys and
// a second save adds nothing. Rows another user wrote meanwhile leave it
// unknown, which the box says.
void TestKarteSpeichern::giftsAnswerOfCommitLost_data()
{
    QTest::addColumn<QString>("meanwhile"); // another user's statement before ours
    QTest::addColumn<bool>("known");
    QTest::newRow("nobody else wrote") << "" << true;
    QTest::newRow("another user added a gift")
        << "insert into `%1`.geschenk (person_fk, was, wan, danke) values (1, 'Uhr', '2021-01-01', 0)" << false;
}

void TestKarteSpeichern::giftsAnswerOfCommitLost()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, known);
    const karte::Person p = seed();
    QCOMPARE(p.person_nr, 1);
    if (!meanwhile.isEmpty())
        QVERIFY(TestServer::adminExec(meanwhile.arg(m_db->name())));
    // Vase changed, Buch deleted, Uhr new.
    const QList<karte::Geschenk> zeilen{{1, "24.12.2016", "Vase gross", "ja"}, {0, "1.1.2021", "Uhr", ""}};
    bool ok = false;
    {
        const LostCommitAnswer lost(m_db->dm().db_connection());
        QVERIFY(lost.armed());
        ok = karte::speichere_geschenke(1, {1, 2}, zeilen).ok;
        QVERIFY(lost.fired());
    }
    const QString gifts = QStringLiteral("select group_concat(concat(was, danke + 0) order by geschenk_pk) "
                                         "from `%1`.geschenk")
                              .arg(m_db->name());
    QCOMPARE(TestServer::adminValue(gifts), known ? "Vase gross1,Uhr0" : "Vase gross1,Uhr0,Uhr0");
    if (!known) {
        QVERIFY(!ok);
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY2(m_messages->errors().first().contains("ob die Daten gespeichert wurden, ist nicht bekannt"),
                 qPrintable(m_messages->errors().first()));
        return;
    }
    QVERIFY2(ok, qPrintable(m_messages->texts().join('\n')));
    QVERIFY(m_messages->boxes().isEmpty());
    // The page reads the keys anew and saves once more: nothing doubles.
    const QString uhr = TestServer::adminValue(
        QStringLiteral("select geschenk_pk from `%1`.geschenk where was = 'Uhr'").arg(m_db->name()));
    QVERIFY(karte::speichere_geschenke(1, {1, uhr.toInt()}, {zeilen[0], {uhr.toInt(), "1.1.2021", "Uhr", ""}}).ok);
    QCOMPARE(TestServer::adminValue(gifts), "Vase gross1,Uhr0");
}

// Another user holds a number longer than we wait: the statement alone is
// undone by the server, the card undoes the rest of the page, says so in
// German, and saving again writes the page once.
void TestKarteSpeichern::lockWaitTimeoutLosesNothing()
{
    karte::Person p = seed();
    const QString before = state();
    p.strasse = QStringLiteral("Neue Strasse");
    p.nummern.append({0, 1, QStringLiteral("neu")});
    p.nummern[0].text = QStringLiteral("031 neu");
    p.nummern[1].text = QStringLiteral("079 neu");
    QVERIFY(m_db->exec(QStringLiteral("set session innodb_lock_wait_timeout = 1")));
    karte::Ergebnis e;
    // The other user keeps the number until our save has given up on it.
    const QString otherName = QStringLiteral("other_user");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), otherName);
        other.setHostName(TestServer::host());
        other.setUserName(TestServer::user());
        other.setDatabaseName(m_db->name());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("start transaction")));
        QVERIFY(q.exec(QStringLiteral("select * from telefon where telefon_pk = 2 for update")));
        e = karte::speichere_person(p, true);
        QVERIFY(q.exec(QStringLiteral("rollback")));
        other.close();
    }
    QSqlDatabase::removeDatabase(otherName);
    QVERIFY(!e.ok);
    QCOMPARE(m_messages->errors(),
             QStringList(QStringLiteral("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment "
                                        "nochmals speichern. Die Nummer kann nicht korrigiert werden.")));
    QCOMPARE(state(), before);

    m_messages->clear();
    QVERIFY(karte::speichere_person(p, true).ok);
    QCOMPARE(m_db->value("select group_concat(concat(nummer_fk, nummer) order by telefon_pk) from telefon"),
             QStringLiteral("1031 neu,1079 neu,1neu"));
}

void TestKarteSpeichern::rowDeletedMeanwhile_data()
{
    QTest::addColumn<QString>("otherUser");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing deleted, nothing changed") << "" << "person gifts" << "";
    QTest::newRow("number deleted meanwhile")
        << "delete from `%1`.telefon where telefon_pk = 1" << "person"
        << "Die Nummer \"031 neu\" wurde inzwischen an anderer Stelle gelöscht. Die Nummer kann nicht korrigiert "
           "werden.";
    QTest::newRow("guest deleted meanwhile")
        << "delete from `%1`.geschenk where person_fk = 1;delete from `%1`.person where person_pk = 1" << "extra"
        << "Die Person wurde inzwischen an anderer Stelle gelöscht. Personendaten können nicht korrigiert werden.";
    QTest::newRow("gift deleted meanwhile")
        << "delete from `%1`.geschenk where geschenk_pk = 1" << "gifts"
        << "Das Geschenk \"Vase gross\" wurde inzwischen an anderer Stelle gelöscht. Datensatz der Geschenke kann "
           "nicht korrigiert werden.";
}

// A second user deletes a row the card still shows: the update finds nothing
// to change, which must not count as saved (the typed values would be gone
// without a word); the page is rolled back and the user told.
void TestKarteSpeichern::rowDeletedMeanwhile()
{
    QFETCH(QString, otherUser);
    QFETCH(QString, page);
    QFETCH(QString, message);
    karte::Person p = seed();
    for (const QString &sql : otherUser.split(';', Qt::SkipEmptyParts))
        QVERIFY(TestServer::adminExec(sql.arg(m_db->name())));
    const QString before = state();
    const bool changed = !message.isEmpty();
    if (changed) {
        p.strasse = QStringLiteral("Neue Strasse");
        p.nummern[0].text = QStringLiteral("031 neu");
        p.nummern[1].text = QStringLiteral("079 neu");
    }
    bool ok = true;
    if (page.contains("person"))
        ok = karte::speichere_person(p, true).ok && ok;
    if (page.contains("extra"))
        ok = karte::speichere_person(p, false).ok && ok;
    if (page.contains("gifts")) {
        const QList<karte::Geschenk> zeilen{{1, "24.12.2016", changed ? "Vase gross" : "Vase", "ja"},
                                            {2, "1.3.2015", changed ? "Buch neu" : "Buch", ""}};
        ok = karte::speichere_geschenke(p.person_nr, {1, 2}, zeilen).ok && ok;
    }
    QCOMPARE(ok, !changed);
    QCOMPARE(m_messages->errors(), changed ? QStringList(message) : QStringList());
    QCOMPARE(state(), before);
}

void TestKarteSpeichern::valuesAtTheLimit_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    const QString emoji = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("name of 50 emoji") << "name" << emoji.repeated(50) << "";
    QTest::newRow("name of 51 emoji") << "name" << emoji.repeated(51)
                                      << "Die Daten wurden nicht gespeichert. Das Feld \"Name\" darf höchstens 50 "
                                         "Zeichen lang sein, es hat 51.";
    // The column's 50, as the import stores them: such a guest is saved on
    // the card again, and made anew by the card.
    QTest::newRow("first name of 50") << "vorname" << QStringLiteral("é").repeated(49) + emoji << "";
    QTest::newRow("new guest, first name of 50") << "neu" << QStringLiteral("Ä").repeated(50) << "";
    // A database not yet adapted, whose procedure takes 30 (users other than
    // an administrator keep working on it).
    QTest::newRow("new guest, first name of 31, older layout")
        << "alt" << QStringLiteral("Ä").repeated(31)
        << "Die Daten wurden nicht gespeichert. Das Feld \"Vorname\" darf höchstens 30 Zeichen lang sein, es hat 31.";
    QTest::newRow("new guest, first name of 30, older layout") << "alt" << QStringLiteral("Ä").repeated(30) << "";
    QTest::newRow("number of 50 umlauts and emoji") << "nummer" << QStringLiteral("ä").repeated(25) + emoji.repeated(25)
                                                    << "";
    QTest::newRow("gift of 250 emoji") << "was" << emoji.repeated(250) << "";
    // 65500 bytes as typed, 66000 as stored with CR LF.
    QTest::newRow("remark over the limit by its line breaks")
        << "bemerkung" << QString(QLatin1Char('a')).repeated(65000) + QString(QLatin1Char('\n')).repeated(500)
        << "Die Daten wurden nicht gespeichert. Die Bemerkungen sind zu lang.";
}

// Lengths are the server's: characters, not UTF-16 units; bytes of the text
// as stored. What fits is stored unchanged, what does not is refused before
// writing.
void TestKarteSpeichern::valuesAtTheLimit()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    karte::Person p = seed();
    const QString before = state();
    bool ok = false;
    QString stored;
    if (field == "name") {
        p.name = value;
        ok = karte::speichere_person(p, false).ok;
        stored = m_db->value("select name from person");
    } else if (field == "vorname") {
        p.vorname = value;
        ok = karte::speichere_person(p, false).ok;
        stored = m_db->value("select vorname from person");
    } else if (field == "neu" || field == "alt") {
        if (field == "alt")
            QVERIFY(m_db->exec(QStringLiteral(
                "create or replace procedure in_person_data(IN STR varchar(100), IN w_ORT INTEGER, IN N_NAME "
                "VARCHAR(50), IN V_NAME VARCHAR(30), IN GEB_DAT DATE, IN IN_JAHR SMALLINT, IN EHREN BOOLEAN, IN "
                "ANREDE INTEGER, IN HAUS VARCHAR(10), IN GEWOB VARCHAR(50), IN ADR_ZUSATZ VARCHAR(50), IN GESCHENK "
                "BOOLEAN, IN DANKE BOOLEAN, IN antwort boolean, INOUT person_Nr integer) BEGIN INSERT INTO person "
                "(strasse, ort_fk, name, vorname, geburtsdatum, eintritsjahr, eingeladen, anrede_fk, haus_nr, "
                "geworben, adr_zusatz, geschenk, danke, antwort) VALUES (STR, w_ORT, N_NAME, V_NAME, GEB_DAT, "
                "IN_JAHR, EHREN, ANREDE, HAUS, GEWOB, ADR_ZUSATZ, GESCHENK, DANKE, antwort); SET person_Nr = "
                "LAST_INSERT_ID(); END")));
        karte::Person neu = p;
        neu.person_nr = 0;
        neu.vorname = value;
        neu.feste_gelesen.clear();
        for (karte::Nummer &n : neu.nummern)
            n.telefon_pk = 0;
        const karte::Ergebnis e = karte::speichere_person(neu, false);
        ok = e.ok;
        stored = m_db->value(QStringLiteral("select vorname from person where person_pk = %1").arg(e.person_nr));
    } else if (field == "nummer") {
        p.nummern[0].text = value;
        ok = karte::speichere_person(p, true).ok;
        stored = m_db->value("select nummer from telefon where telefon_pk = 1");
    } else if (field == "was") {
        ok = karte::speichere_geschenke(p.person_nr, {1, 2}, {{1, "24.12.2016", value, "ja"}, {2, "1.3.2015", "Buch", ""}})
                 .ok;
        stored = m_db->value("select was from geschenk where geschenk_pk = 1");
    } else {
        ok = karte::speichere_bemerkung(p.person_nr, value).ok;
    }
    QCOMPARE(m_messages->errors(), message.isEmpty() ? QStringList() : QStringList(message));
    QCOMPARE(ok, message.isEmpty());
    if (ok)
        QCOMPARE(stored, value);
    else
        QCOMPARE(state(), before);
}

void TestKarteSpeichern::refusalTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("text");
    QTest::newRow("1452") << 1452
                          << "Cannot add or update a child row: a foreign key constraint fails (`feierbuch`.`person`, "
                             "CONSTRAINT `fk_anrede` FOREIGN KEY (`anrede_fk`) REFERENCES `anrede` (`anrede_pk`))"
                          << "Der im Feld \"Anrede\" gewählte Eintrag ist nicht (mehr) in der Datenbank vorhanden";
    QTest::newRow("1451") << 1451
                          << "Cannot delete or update a parent row: a foreign key constraint fails (`f`.`telefon`, "
                             "CONSTRAINT `fk_nummer` FOREIGN KEY (`nummer_fk`) REFERENCES `nummer` (`nummer_pk`))"
                          << "Der Eintrag wird im Feld \"Nummerart\" noch verwendet";
    QTest::newRow("1264") << 1264 << "Out of range value for column 'eintritsjahr' at row 1"
                          << "Der Wert im Feld \"Jahr erstes Treffen\" liegt ausserhalb des erlaubten Bereichs";
    QTest::newRow("1406") << 1406 << "Data too long for column 'haus_nr' at row 1"
                          << "Der Text im Feld \"Hausnummer\" ist zu lang";
    QTest::newRow("1062") << 1062 << "Duplicate entry '1-1' for key 'ordnung_unique'"
                          << "Der Eintrag im Feld \"Fest\" ist doppelt vorhanden";
    QTest::newRow("1205") << 1205 << "Lock wait timeout exceeded; try restarting transaction"
                          << "Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals "
                             "speichern";
    QTest::newRow("other errors keep the server's text") << 1146 << "Table 'x.person' doesn't exist"
                                                         << "Table 'x.person' doesn't exist";
}

void TestKarteSpeichern::refusalTexts()
{
    QFETCH(int, code);
    QFETCH(QString, server);
    QFETCH(QString, text);
    QCOMPARE(karte::fehlertext(DbError(server, code)), text);
}

void TestKarteSpeichern::twoPlannersOnOneGuest_data()
{
    QTest::addColumn<QString>("other");   // planner B's statements, committed after A read the card
    QTest::addColumn<QString>("ours");    // planner A's changes on the card: field=value;...
    QTest::addColumn<QString>("answers"); // Y write ours, N keep B's, C Escape
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("stored");

    const QString b = "update `%1`.person set strasse = 'Bahnhofstr. 2' where person_pk = 1";
    const QString street = "Die Strasse wurde inzwischen von (leer) auf \"Bahnhofstr. 2\" geändert. Ihre Eingabe: "
                           "\"Dorfgasse 5\". Soll Ihre Eingabe gespeichert werden? Nein behält den geänderten Wert.";
    QTest::newRow("different fields both survive")
        << b << "name=Meier" << "" << "" << true << "Meier|Käthi|Bahnhofstr. 2|1|1|0|1:031,1:079|1";
    QTest::newRow("same field, the other's value kept")
        << b << "strasse=Dorfgasse 5;name=Meier" << "N" << street << true
        << "Meier|Käthi|Bahnhofstr. 2|1|1|0|1:031,1:079|1";
    QTest::newRow("same field, ours written")
        << b << "strasse=Dorfgasse 5;name=Meier" << "Y" << street << true
        << "Meier|Käthi|Dorfgasse 5|1|1|0|1:031,1:079|1";
    // Escape: not one field of the page is written, the other's change stays.
    QTest::newRow("same field, Escape writes nothing")
        << b << "strasse=Dorfgasse 5;name=Meier" << "C" << street << false
        << "Müller|Käthi|Bahnhofstr. 2|1|1|0|1:031,1:079|1";
    QTest::newRow("same field, same value") << "update `%1`.person set strasse = 'Dorfgasse 5'"
                                            << "strasse=Dorfgasse 5" << "" << "" << true
                                            << "Müller|Käthi|Dorfgasse 5|1|1|0|1:031,1:079|1";
    // A change of case is a change: the server's comparison would call them equal.
    QTest::newRow("case changed by the other")
        << "update `%1`.person set name = 'MÜLLER'" << "name=Müllerin" << "N"
        << "Der Name wurde inzwischen von \"Müller\" auf \"MÜLLER\" geändert. Ihre Eingabe: \"Müllerin\". Soll Ihre "
           "Eingabe gespeichert werden? Nein behält den geänderten Wert."
        << true << "MÜLLER|Käthi||1|1|0|1:031,1:079|1";
    QTest::newRow("place changed by both, shown by name")
        << "insert into `%1`.ort (ort_pk, plz, ortname) values (2, '8000', 'Zürich'), (3, '4000', 'Basel');"
           "update `%1`.person set ort_fk = 2"
        << "ort=3" << "Y"
        << "Der Ort wurde inzwischen von \"3000 Bern\" auf \"8000 Zürich\" geändert. Ihre Eingabe: \"4000 Basel\". "
           "Soll Ihre Eingabe gespeichert werden? Nein behält den geänderten Wert."
        << true << "Müller|Käthi||3|1|0|1:031,1:079|1";
    QTest::newRow("tick changed by both")
        << "update `%1`.person set eingeladen = 1" << "ehren=0;vorname=Kathrin" << "" << "" << true
        << "Müller|Kathrin||1|1|1|1:031,1:079|1";
    QTest::newRow("number changed by both")
        << "update `%1`.telefon set nummer = '031 B' where telefon_pk = 1" << "nummer0=031 A" << "N"
        << "Die Nummer wurde inzwischen von \"031\" auf \"031 B\" geändert. Ihre Eingabe: \"031 A\". Soll Ihre "
           "Eingabe gespeichert werden? Nein behält den geänderten Wert."
        << true << "Müller|Käthi||1|1|0|1:031 B,1:079|1";
    QTest::newRow("number kind by one, its text by the other")
        << "update `%1`.telefon set nummer = '031 B' where telefon_pk = 1" << "art0=2" << "" << "" << true
        << "Müller|Käthi||1|1|0|2:031 B,1:079|1";
    // A number the other planner added and one A added: both stay, once each.
    QTest::newRow("numbers added by both")
        << "insert into `%1`.telefon (person_fk, nummer_fk, nummer) values (1, 1, 'B neu')" << "neu=A neu" << ""
        << "" << true << "Müller|Käthi||1|1|0|1:031,1:079,1:B neu,1:A neu|1";
    QTest::newRow("events of both survive")
        << "insert into `%1`.ordnung values (1, 2)" << "feste=" << "" << "" << true
        << "Müller|Käthi||1|1|0|1:031,1:079|2";
    QTest::newRow("event added by both") << "insert into `%1`.ordnung values (1, 2)" << "feste=1,2" << "" << ""
                                         << true << "Müller|Käthi||1|1|0|1:031,1:079|1,2";
    QTest::newRow("guest deleted meanwhile")
        << "delete from `%1`.geschenk where person_fk = 1;delete from `%1`.person where person_pk = 1"
        << "strasse=Dorfgasse 5" << "" << "" << false << "";
}

// Planner A read the card, planner B changed the guest on another
// connection and committed, then A saves. What only one of them changed is
// kept from each; a field both changed is a question naming both values,
// and nothing is written before it is answered.
void TestKarteSpeichern::twoPlannersOnOneGuest()
{
    QFETCH(QString, other);
    QFETCH(QString, ours);
    QFETCH(QString, answers);
    QFETCH(QString, question);
    QFETCH(bool, ok);
    QFETCH(QString, stored);
    karte::Person p = seed();
    for (const QString &sql : other.split(';', Qt::SkipEmptyParts))
        QVERIFY(TestServer::adminExec(sql.arg(m_db->name())));
    for (const QString &change : ours.split(';')) {
        const QString feld = change.section('=', 0, 0);
        const QString wert = change.section('=', 1);
        if (feld == "name")
            p.name = wert;
        else if (feld == "vorname")
            p.vorname = wert;
        else if (feld == "strasse")
            p.strasse = wert;
        else if (feld == "ort")
            p.ort_id = wert.toInt();
        else if (feld == "ehren")
            p.ehren = wert == "1";
        else if (feld == "nummer0")
            p.nummern[0].text = wert;
        else if (feld == "art0")
            p.nummern[0].art_id = wert.toInt();
        else if (feld == "neu")
            p.nummern.append({0, 1, wert});
        else if (feld == "feste") {
            p.feste.clear();
            for (const QString &k : wert.split(',', Qt::SkipEmptyParts))
                p.feste << k.toInt();
        }
    }
    for (const QChar a : answers)
        m_messages->answer(a == 'Y' ? msg::Answer::Yes : a == 'N' ? msg::Answer::No : msg::Answer::Cancel);
    const karte::Ergebnis e = karte::speichere_person(p, true);
    QCOMPARE(e.ok, ok);
    QStringList questions;
    for (const FakeMessages::Box &box : m_messages->boxes())
        if (box.kind == msg::Kind::Confirmation) {
            questions << box.text;
            // Enter keeps the other's value; Escape leaves the question.
            QCOMPARE(box.preset, msg::Answer::No);
            QVERIFY(box.cancellable);
        }
    QCOMPARE(questions, question.isEmpty() ? QStringList() : QStringList(question));
    if (answers == "C") {
        QVERIFY(m_messages->errors().isEmpty());
        QCOMPARE(int(e.feld), int(karte::Feld::strasse));
    } else if (stored.isEmpty()) {
        QCOMPARE(m_messages->errors(), QStringList("Die Person wurde inzwischen an anderer Stelle gelöscht. "
                                                   "Personendaten können nicht korrigiert werden."));
    } else {
        QCOMPARE(m_messages->errors(), QStringList());
    }
    QCOMPARE(guest(), stored);
}

// A third change comes while the user answers: the guarded write finds the
// row changed again, the page is planned anew and the user asked about the
// new value; the first answer is not taken for it.
void TestKarteSpeichern::changedAgainWhileAsked()
{
    karte::Person p = seed();
    QVERIFY(TestServer::adminExec(QStringLiteral("update `%1`.person set strasse = 'B' where person_pk = 1")
                                      .arg(m_db->name())));
    p.strasse = QStringLiteral("A");
    p.nummern[1].text = QStringLiteral("079 A");
    m_messages->whileAsked([this] {
        QVERIFY(TestServer::adminExec(QStringLiteral("update `%1`.person set strasse = 'C' where person_pk = 1")
                                          .arg(m_db->name())));
    });
    m_messages->answerYes();
    m_messages->answerNo();
    QVERIFY(karte::speichere_person(p, true).ok);
    QCOMPARE(m_messages->texts().size(), 2);
    QVERIFY2(m_messages->texts().at(1).startsWith("Die Strasse wurde inzwischen von (leer) auf \"C\" geändert."),
             qPrintable(m_messages->texts().at(1)));
    QCOMPARE(guest(), QStringLiteral("Müller|Käthi|C|1|1|0|1:031,1:079 A|1"));
}

void TestKarteSpeichern::giftsAndRemarkOfTwoPlanners_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("page");    // gifts (A thanks for the book), remove (A removes it) or remark
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("stored");

    QTest::newRow("gift: description by B, thanks by A")
        << "update `%1`.geschenk set was = 'Vase (B)' where geschenk_pk = 2" << "gifts" << "" << "" << true
        << "Vase:1:2016-12-24,Vase (B):1:2015-03-01";
    QTest::newRow("gift: date by both, B's kept")
        << "update `%1`.geschenk set wan = '2015-04-01' where geschenk_pk = 2" << "gifts" << "N"
        << "Das Datum des Geschenks wurde inzwischen von \"01.03.2015\" auf \"01.04.2015\" geändert. Ihre Eingabe: "
           "\"02.03.2015\". Soll Ihre Eingabe gespeichert werden? Nein behält den geänderten Wert."
        << true << "Vase:1:2016-12-24,Buch:1:2015-04-01";
    QTest::newRow("gift deleted meanwhile")
        << "delete from `%1`.geschenk where geschenk_pk = 2" << "gifts" << "" << "" << false << "Vase:1:2016-12-24";
    const QString removed = "Das Geschenk \"Buch\" wurde inzwischen an anderer Stelle geändert, es ist jetzt: "
                            "01.03.2015, \"Buch (B)\", verdankt: nein. Soll es trotzdem gelöscht werden? Nein behält "
                            "das Geschenk.";
    const QString changedByB = "update `%1`.geschenk set was = 'Buch (B)' where geschenk_pk = 2";
    QTest::newRow("gift removed by A, changed by B, kept") << changedByB << "remove" << "N" << removed << true
                                                           << "Vase:1:2016-12-24,Buch (B):0:2015-03-01";
    QTest::newRow("gift removed by A, changed by B, removed") << changedByB << "remove" << "Y" << removed << true
                                                              << "Vase:1:2016-12-24";
    QTest::newRow("gift removed by A, changed by B, Escape") << changedByB << "remove" << "C" << removed << false
                                                             << "Vase:1:2016-12-24,Buch (B):0:2015-03-01";
    QTest::newRow("gift removed by A, unchanged") << "update `%1`.geschenk set was = 'Vase' where geschenk_pk = 1"
                                                  << "remove" << "" << "" << true << "Vase:1:2016-12-24";
    QTest::newRow("remark by both, ours written")
        << "update `%1`.person set bemerkung = 'von B'" << "remark" << "Y"
        << "Die Bemerkung wurde inzwischen von (leer) auf \"von B\" geändert. Ihre Eingabe: \"von A\nzwei\". Soll "
           "Ihre Eingabe gespeichert werden? Nein behält den geänderten Wert."
        << true << "von A\r\nzwei";
    QTest::newRow("remark by both, Escape") << "update `%1`.person set bemerkung = 'von B'" << "remark" << "C"
                                            << "Die Bemerkung wurde inzwischen von (leer) auf \"von B\" geändert. "
                                               "Ihre Eingabe: \"von A\nzwei\". Soll Ihre Eingabe gespeichert "
                                               "werden? Nein behält den geänderten Wert."
                                            << false << "von B";
    QTest::newRow("remark by B, name by A: remark untouched")
        << "update `%1`.person set bemerkung = 'von B'" << "remark unchanged" << "" << "" << true << "von B";
}

void TestKarteSpeichern::giftsAndRemarkOfTwoPlanners()
{
    QFETCH(QString, other);
    QFETCH(QString, page);
    QFETCH(QString, answers);
    QFETCH(QString, question);
    QFETCH(bool, ok);
    QFETCH(QString, stored);
    const karte::Person p = seed();
    // As the grid read them.
    const QList<karte::Geschenk> gelesen{{1, "24.12.2016", "Vase", "ja"}, {2, "01.03.2015", "Buch", "nein"}};
    QVERIFY(TestServer::adminExec(other.arg(m_db->name())));
    for (const QChar a : answers)
        m_messages->answer(a == 'Y' ? msg::Answer::Yes : a == 'N' ? msg::Answer::No : msg::Answer::Cancel);
    karte::Ergebnis e;
    QString now;
    if (page == "remove") {
        e = karte::speichere_geschenke(p.person_nr, {1, 2}, {gelesen[0]}, gelesen);
        now = TestServer::adminValue(QStringLiteral("select group_concat(concat(was, ':', danke + 0, ':', wan) "
                                                    "order by geschenk_pk) from `%1`.geschenk")
                                         .arg(m_db->name()));
    } else if (page == "gifts") {
        // A thanks for the book and moves its date by a day.
        const bool date = !question.isEmpty();
        e = karte::speichere_geschenke(p.person_nr, {1, 2},
                                       {gelesen[0], {2, date ? "02.03.2015" : "01.03.2015", "Buch", "ja"}}, gelesen);
        now = TestServer::adminValue(QStringLiteral("select group_concat(concat(was, ':', danke + 0, ':', wan) "
                                                    "order by geschenk_pk) from `%1`.geschenk")
                                         .arg(m_db->name()));
    } else {
        e = page == "remark" ? karte::speichere_bemerkung(p.person_nr, "von A\nzwei", QString())
                             : karte::speichere_bemerkung(p.person_nr, QString(), QString());
        now = TestServer::adminValue(
            QStringLiteral("select bemerkung from `%1`.person where person_pk = 1").arg(m_db->name()));
    }
    QCOMPARE(e.ok, ok);
    QStringList questions;
    for (const FakeMessages::Box &box : m_messages->boxes())
        if (box.kind == msg::Kind::Confirmation)
            questions << box.text;
    QCOMPARE(questions, question.isEmpty() ? QStringList() : QStringList(question));
    if (!ok && answers != "C")
        QCOMPARE(m_messages->errors(), QStringList("Das Geschenk \"Buch\" wurde inzwischen an anderer Stelle "
                                                   "gelöscht. Datensatz der Geschenke kann nicht korrigiert werden."));
    else
        QCOMPARE(m_messages->errors(), QStringList());
    QCOMPARE(now, stored);
}

void TestKarteSpeichern::deadlockAtCommitLosesNothing_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("other"); // the other planner's statement on a row the page wrote
    QTest::addColumn<QString>("stored");
    QTest::newRow("person") << "person" << "update person set vorname = 'Vreni' where person_pk = 1"
                            << "Müller|Vreni|Dorfgasse 5|1|1|0|1:031,1:079,1:neu|1";
    QTest::newRow("gifts") << "gifts" << "update geschenk set was = 'Buch (B)' where geschenk_pk = 2"
                           << "Vase:1,Buch (B):1,Uhr:0";
    QTest::newRow("remark") << "remark" << "update person set vorname = 'Vreni' where person_pk = 1" << "neu";
}

// A deadlock with another planner refuses the page's COMMIT: every write of
// the page is rolled back, the user is told in German, the values stay for
// the next save, which writes them once; the other planner's change stays.
void TestKarteSpeichern::deadlockAtCommitLosesNothing()
{
    QFETCH(QString, page);
    QFETCH(QString, other);
    QFETCH(QString, stored);
    karte::Person p = seed();
    p.strasse = QStringLiteral("Dorfgasse 5");
    p.nummern.append({0, 1, QStringLiteral("neu")});
    const QList<karte::Geschenk> gelesen{{1, "24.12.2016", "Vase", "ja"}, {2, "01.03.2015", "Buch", "nein"}};
    const QList<karte::Geschenk> zeilen{gelesen[0], {2, "01.03.2015", "Buch", "ja"}, {0, "1.1.2021", "Uhr", ""}};
    const auto save = [&] {
        if (page == "person")
            return karte::speichere_person(p, true).ok;
        if (page == "gifts")
            return karte::speichere_geschenke(1, {1, 2}, zeilen, gelesen).ok;
        return karte::speichere_bemerkung(1, QStringLiteral("neu"), QString()).ok;
    };
    const auto now = [&] {
        if (page == "gifts")
            return TestServer::adminValue(QStringLiteral("select group_concat(concat(was, ':', danke + 0) order by "
                                                         "geschenk_pk) from `%1`.geschenk")
                                              .arg(m_db->name()));
        if (page == "remark")
            return TestServer::adminValue(
                QStringLiteral("select ifnull(bemerkung, '') from `%1`.person").arg(m_db->name()));
        return guest();
    };
    const QString before = now();
    {
        DeadlockAtCommit deadlock(m_db->name(), other);
        QVERIFY(deadlock.armed());
        QVERIFY(!save());
        QCOMPARE(deadlock.ourCode(), 1213);
        QCOMPARE(deadlock.otherOutcome(), QString());
    }
    QCOMPARE(m_messages->errors(),
             QStringList("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals "
                         "speichern. Die Daten können nicht gespeichert werden."));
    if (page != "gifts")
        QCOMPARE(now().replace("Vreni", "Käthi"), before);
    m_messages->clear();
    QVERIFY(save());
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(now(), stored);
}

void TestKarteSpeichern::lockWaitTimeoutOnAPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("lock");
    QTest::newRow("gifts") << "gifts" << "select * from geschenk where geschenk_pk = 2 for update";
    QTest::newRow("remark") << "remark" << "select * from person where person_pk = 1 for update";
}

// Another planner holds a row of the page longer than this connection waits
// (a short innodb_lock_wait_timeout of the session): the page is rolled
// back and the user told; once the other is done, saving writes it once.
void TestKarteSpeichern::lockWaitTimeoutOnAPage()
{
    QFETCH(QString, page);
    QFETCH(QString, lock);
    seed();
    const QList<karte::Geschenk> gelesen{{1, "24.12.2016", "Vase", "ja"}, {2, "01.03.2015", "Buch", "nein"}};
    const QList<karte::Geschenk> zeilen{{1, "24.12.2016", "Vase", "ja"}, {2, "01.03.2015", "Buch", "ja"},
                                        {0, "1.1.2021", "Uhr", ""}};
    const auto save = [&] {
        return page == "gifts" ? karte::speichere_geschenke(1, {1, 2}, zeilen, gelesen).ok
                               : karte::speichere_bemerkung(1, QStringLiteral("neu"), QString()).ok;
    };
    const QString query = QStringLiteral("select concat_ws(' / ', (select group_concat(concat(was, ':', danke + 0) "
                                         "order by geschenk_pk) from `%1`.geschenk), (select ifnull(bemerkung, '') "
                                         "from `%1`.person))")
                              .arg(m_db->name());
    const QString before = TestServer::adminValue(query);
    QVERIFY(m_db->exec(QStringLiteral("set session innodb_lock_wait_timeout = 1")));
    {
        OtherPlanner other(m_db->name());
        QVERIFY(other.ok());
        QVERIFY(other.exec(lock));
        QVERIFY(!save());
    }
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().startsWith("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in "
                                                      "einem Moment nochmals speichern."),
             qPrintable(m_messages->errors().first()));
    QCOMPARE(TestServer::adminValue(query), before);
    m_messages->clear();
    QVERIFY(save());
    QCOMPARE(TestServer::adminValue(query), page == "gifts" ? "Vase:1,Buch:1,Uhr:0 / " : "Vase:1,Buch:0 / neu");
}

void TestKarteSpeichern::numberRemovedThatTheOtherChanged_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deleted");
    const QString b = "update `%1`.telefon set nummer = '031 B', nummer_fk = 2 where telefon_pk = 1";
    QTest::newRow("unchanged: deleted without a question") << "" << "" << true;
    QTest::newRow("changed by B, deleted all the same") << b << "Y" << true;
    QTest::newRow("changed by B, kept") << b << "N" << false;
    QTest::newRow("changed by B, Escape") << b << "C" << false;
}

// A removes a number (at once, on "−") that B changed since A's card read it:
// the other planner's change is not deleted without a word.
void TestKarteSpeichern::numberRemovedThatTheOtherChanged()
{
    QFETCH(QString, other);
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    const karte::Person p = seed();
    if (!other.isEmpty())
        QVERIFY(TestServer::adminExec(other.arg(m_db->name())));
    if (!answer.isEmpty())
        m_messages->answer(answer == "Y" ? msg::Answer::Yes : answer == "N" ? msg::Answer::No : msg::Answer::Cancel);
    QCOMPARE(karte::loesche_nummer(1, p.person_nr, p.gelesen->nummern[0]), deleted);
    QCOMPARE(m_messages->texts(), answer.isEmpty() ? QStringList()
                                                   : QStringList("Die Nummer \"031\" wurde inzwischen an anderer "
                                                                 "Stelle geändert, sie ist jetzt: Mobil \"031 B\". "
                                                                 "Soll sie trotzdem gelöscht werden? Nein behält die "
                                                                 "Nummer."));
    QCOMPARE(m_db->value("select group_concat(nummer order by telefon_pk) from telefon"),
             deleted ? "079" : "031 B,079");
}

// Rows written by older programs may hold the zero date, which the card shows
// as no date. Giving such a guest or gift a date, or removing such a gift, is
// written once: the row is as read, no other planner changed it.
void TestKarteSpeichern::zeroDatesOfOlderRows()
{
    karte::Person p = seed();
    QVERIFY(m_db->exec(QStringLiteral("set session sql_mode = ''")));
    QVERIFY(m_db->exec(QStringLiteral("update person set geburtsdatum = '0000-00-00'")));
    QVERIFY(m_db->exec(QStringLiteral("update geschenk set wan = '0000-00-00'")));
    QCOMPARE(m_db->value("select count(*) from geschenk where wan = '0000-00-00'"), QStringLiteral("2"));

    p.hat_geburt = true;
    p.geburt = QDate(1970, 5, 1);
    const bool ok = karte::speichere_person(p, true).ok;
    QCOMPARE(m_messages->errors().join('|'), QString());
    QVERIFY(ok);
    QCOMPARE(m_db->value("select geburtsdatum from person"), QStringLiteral("1970-05-01"));

    const QList<karte::Geschenk> gelesen{{1, "", "Vase", "ja"}, {2, "", "Buch", "nein"}};
    // Vase gets a date, Buch is removed.
    const bool geschenke =
        karte::speichere_geschenke(p.person_nr, {1, 2}, {{1, "24.12.2016", "Vase", "ja"}}, gelesen).ok;
    QCOMPARE(m_messages->errors().join('|'), QString());
    QVERIFY(geschenke);
    QCOMPARE(m_db->value("select group_concat(concat(geschenk_pk, was, ',', wan) order by geschenk_pk) from geschenk"),
             QStringLiteral("1Vase,2016-12-24"));
}

// A name stored with a line break (an import) is shown by the card on one
// line. Changing it is no change of another planner: written, no question.
void TestKarteSpeichern::storedTextTheCardShowsOnOneLine()
{
    karte::Person p = seed();
    QVERIFY(m_db->exec(QStringLiteral("update person set name = 'Mül\\nler', strasse = 'Dorf\\r\\ngasse'")));
    auto gelesen = std::make_shared<karte::Person>(*p.gelesen);
    gelesen->name = QStringLiteral("Mül ler");
    gelesen->strasse = QStringLiteral("Dorf gasse");
    p.gelesen = gelesen;
    p.name = QStringLiteral("Meier");
    p.strasse = QStringLiteral("Dorf gasse");
    const bool ok = karte::speichere_person(p, true).ok;
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(ok);
    // The street nobody changed stays as stored.
    QCOMPARE(m_db->value("select concat(name, '|', hex(strasse)) from person"),
             QStringLiteral("Meier|") + QString::fromLatin1(QByteArray("Dorf\r\ngasse").toHex().toUpper()));
}

QTEST_GUILESS_MAIN(TestKarteSpeichern)
#include "tst_karte_speichern.moc"
