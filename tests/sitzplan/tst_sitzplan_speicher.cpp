#include "../data/guest_fixture.h"
#include "fake_messages.h"
#include "data/feldregeln.h"
#include "sitzplan/speicher.h"
#include "test_env.h"

#include <QSqlDatabase>
#include <QTest>
#include <QUuid>

using namespace sitzplan;

// The seating plan in the database: its own tables, the round trip, two
// planners on one event, guests and events deleted by the main program, a
// connection lost in the middle of a save.
class TestSitzplanSpeicher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fieldRulesAreTheColumns();
    void lengthsCountedAsTheServer();
    void planIsStoredAndReadBack();
    void eventFoundByItsName();
    void tableWishesStaySoftAndOfTheirSenseForAnOlderProgram();
    void secondPlannerIsRefusedAndNothingOverwritten();
    void deletionInTheMainProgramTakesSeatsAndWishes_data();
    void deletionInTheMainProgramTakesSeatsAndWishes();
    void staleCopyWithADeletedGuestSavesWithoutHim();
    void killedConnectionLeavesThePlanAsItWas();
    void guestsNoLongerInvitedAreMarkedAndNeverSeated();
    void automaticPlanHoldsHardWishesAfterTheRoundTrip();

private:
    // A planner's plan as read now.
    PlanDaten lade(Speicher &speicher);
    // Two tables, seats for Hans and Anna, a wish between them.
    void fuelle(PlanDaten &d);

    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Speicher> m_speicher;
    int m_fest = 4;
    int m_hans = 0, m_anna = 0, m_zoe = 0;
};

void TestSitzplanSpeicher::init()
{
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    QVERIFY(m_db->exec(QStringLiteral("update stimme set art_stimme = 'Verlobung' where stimme_pk = 1")));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit'), (5, 'Brunch')")));
    m_hans = insertGuest(*m_db, QStringLiteral("Müller"), QStringLiteral("Hans Peter"));
    m_anna = insertGuest(*m_db, QStringLiteral("Bärtschi"), QStringLiteral("Anna"), 1, 2);
    m_zoe = insertGuest(*m_db, QStringLiteral("Meier"), QStringLiteral("Zoë"), 1, 2);
    QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1")));
    for (int p : {m_hans, m_anna, m_zoe}) {
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'alt', 'alt', 4)"), {p}));
    }
    m_speicher = std::make_unique<Speicher>(m_db->dm().db_connection());
    QString fehler;
    QVERIFY2(m_speicher->tabellenAnlegen(&fehler), qPrintable(fehler));
    QVERIFY2(m_speicher->tabellenAnlegen(&fehler), qPrintable(fehler)); // once more: nothing to do
}

// The one table of field lengths is the layout's: each rule's column, of the
// main program and of the seating program, holds exactly its characters.
void TestSitzplanSpeicher::fieldRulesAreTheColumns()
{
    qsizetype n = 0;
    const feldregeln::Regel *regeln = feldregeln::alle(n);
    QVERIFY(n > 10);
    for (qsizetype i = 0; i < n; ++i) {
        const feldregeln::Regel &r = regeln[i];
        const QString laenge = m_db->value(
            QStringLiteral("select character_maximum_length from information_schema.columns where table_schema = "
                           "database() and table_name = '%1' and column_name = '%2'")
                .arg(QLatin1String(r.tabelle), QLatin1String(r.spalte)));
        QVERIFY2(laenge == QString::number(r.laenge),
                 qPrintable(QStringLiteral("%1.%2: %3").arg(QLatin1String(r.tabelle), QLatin1String(r.spalte), laenge)));
    }
    // The six names of the ratings share the first one's rule.
    for (int k = 2; k <= 6; ++k)
        QCOMPARE(m_db->value(QStringLiteral("select character_maximum_length from information_schema.columns where "
                                            "table_schema = database() and table_name = 'sp_plan' and column_name = "
                                            "'wert%1_name'")
                                 .arg(k)),
                 QString::number(feldregeln::laenge("sp_plan", "wert1_name")));
}

// A table name and initials of emoji hold as many as the columns do, not
// half of them; one more is refused in the table's words.
void TestSitzplanSpeicher::lengthsCountedAsTheServer()
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    PlanDaten d = lade(*m_speicher);
    fuelle(d);
    QCOMPARE(d.tischAendern(0, emoji.repeated(51), 4), QStringLiteral("Der Name des Tisches ist länger als 50 Zeichen."));
    QCOMPARE(d.tischAendern(0, emoji.repeated(50), 4), QString());
    QCOMPARE(d.gastAendern(d.gaeste[1].gastPk, emoji.repeated(11), {}),
             QStringLiteral("Initialen haben höchstens 10 Zeichen."));
    QCOMPARE(d.gastAendern(d.gaeste[1].gastPk, emoji.repeated(10), {}), QString());
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    const PlanDaten e = lade(*m_speicher);
    QCOMPARE(e.tische[0].tisch.name, emoji.repeated(50));
    QCOMPARE(e.gaeste[1].initialen, emoji.repeated(10));
    // Initials made from a long name stop at the column's length.
    QCOMPARE(initialenAus(QStringLiteral("A B C D E F"), QStringLiteral("G H I J K L")), QStringLiteral("ABCDEFGHIJ"));
}

void TestSitzplanSpeicher::cleanup()
{
    m_speicher.reset();
    m_db.reset();
    m_messages.reset();
}

// The seating program opens an event by its name: of two whose names
// differ only in their emoji, the one of that name (case does not count).
void TestSitzplanSpeicher::eventFoundByItsName()
{
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (7, 'Party 🎉'), (8, 'Party 🎂')"));
    Speicher speicher(m_db->dm().db_connection());
    QString fehler;
    QCOMPARE(speicher.festSuchen(QStringLiteral("Party 🎂"), &fehler), 8);
    QCOMPARE(speicher.festSuchen(QStringLiteral("party 🎉"), &fehler), 7);
    QCOMPARE(speicher.festSuchen(QStringLiteral("Party 🎈"), &fehler), 0);
    QCOMPARE(fehler, QString());
}

PlanDaten TestSitzplanSpeicher::lade(Speicher &speicher)
{
    PlanDaten d;
    QString fehler;
    if (!speicher.laden(m_fest, d, &fehler))
        QTest::qFail(qPrintable(fehler), __FILE__, __LINE__);
    return d;
}

void TestSitzplanSpeicher::fuelle(PlanDaten &d)
{
    d.tische = {{{QStringLiteral("Brauttisch"), Form::Ehrentafel, 4, true}, 100, 50, 0, 1},
                {{QStringLiteral("Tisch 1"), Form::Rund, 8, false}, 300, 250, 45, 1.5}};
    d.gaeste[0].tisch = 1;
    d.gaeste[0].platz = 3;
    d.gaeste[0].fest = true;
    d.gaeste[1].tisch = 1;
    d.gaeste[1].platz = 4;
    d.gaeste[1].wert[2] = 7;
    d.gaeste[2].ehrengast = true;
    d.gaeste[2].initialen = QStringLiteral("ZM!");
    d.wuensche = {{d.gaeste[0].gastPk, d.gaeste[1].gastPk, Art::Nebeneinander, 5},
                  {d.gaeste[0].gastPk, d.gaeste[2].gastPk, Art::NichtGleicherTisch, 1}};
    d.einstellungen.wechselGewicht = 2;
    d.einstellungen.wertGewicht[2] = 3;
    d.wertNamen[2] = QStringLiteral("Sprache");
}

void TestSitzplanSpeicher::planIsStoredAndReadBack()
{
    PlanDaten d = lade(*m_speicher);
    QCOMPARE(d.festName, QStringLiteral("Hochzeit"));
    QCOMPARE(int(d.gaeste.size()), 3);
    // Names as the card shows them now, not the copy handed over; initials
    // from the names; salutation and place from the card.
    QCOMPARE(d.gaeste[0].anzeigename(), QStringLiteral("Hans Peter Müller"));
    QCOMPARE(d.gaeste[0].initialen, QStringLiteral("HPM"));
    QCOMPARE(d.gaeste[1].anrede, m_db->value(QStringLiteral("select anrede_name from anrede where anrede_pk = 2")));
    QCOMPARE(d.gaeste[1].ort, m_db->value(QStringLiteral("select ortname from ort where ort_pk = 1")));
    fuelle(d);
    d.wuensche.push_back({d.gaeste[1].gastPk, d.gaeste[2].gastPk, Art::GernGleicherTisch, 7});
    d.wuensche.push_back({d.gaeste[2].gastPk, d.gaeste[0].gastPk, Art::LieberNichtGleicherTisch, 3});
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(d.version, qint64(1));

    const PlanDaten e = lade(*m_speicher);
    QCOMPARE(e.version, qint64(1));
    QCOMPARE(int(e.tische.size()), 2);
    QCOMPARE(e.tische[0].tisch.name, QStringLiteral("Brauttisch"));
    QCOMPARE(e.tische[0].tisch.form, Form::Ehrentafel);
    QVERIFY(e.tische[0].tisch.ehrentisch);
    QCOMPARE(e.tische[1].tisch.plaetze, 8);
    QCOMPARE(e.tische[1].drehung, 45.0);
    QCOMPARE(e.tische[1].groesse, 1.5);
    QCOMPARE((std::array{e.gaeste[0].tisch, e.gaeste[0].platz, e.gaeste[1].tisch, e.gaeste[1].platz,
                         e.gaeste[2].tisch}),
             (std::array{1, 3, 1, 4, -1}));
    QVERIFY(e.gaeste[0].fest && !e.gaeste[1].fest && e.gaeste[2].ehrengast);
    QCOMPARE(e.gaeste[1].wert[2], std::optional<int>(7));
    QCOMPARE(e.gaeste[1].wert[0], std::optional<int>());
    QCOMPARE(e.gaeste[2].initialen, QStringLiteral("ZM!"));
    QCOMPARE(int(e.wuensche.size()), 4);
    QCOMPARE(e.wuensche[1].art, Art::NichtGleicherTisch);
    QCOMPARE(e.wuensche[0].gewicht, 5);
    // The soft table wishes keep kind and weight.
    QCOMPARE(e.wuensche[2].art, Art::GernGleicherTisch);
    QCOMPARE(e.wuensche[2].gewicht, 7);
    QCOMPARE(e.wuensche[3].art, Art::LieberNichtGleicherTisch);
    QCOMPARE(e.wuensche[3].gewicht, 3);
    QCOMPARE(e.wertNamen[2], QStringLiteral("Sprache"));
    QCOMPARE(e.einstellungen.wertGewicht[2], 3);
    QCOMPARE(e.einstellungen.wechselGewicht, 2);
    // The seating program's columns of gast, nothing of the main program's.
    QCOMPARE(m_db->value(QStringLiteral("select concat_ws('|', name, initialen, wert3) from gast where person_fk = %1")
                             .arg(m_anna)),
             QStringLiteral("alt|AB|7"));
}

void TestSitzplanSpeicher::secondPlannerIsRefusedAndNothingOverwritten()
{
    QSqlDatabase zweite = QSqlDatabase::cloneDatabase(m_db->dm().db_connection(), QStringLiteral("zweiter_planer"));
    {
        QVERIFY(zweite.open());
        Speicher anderer(zweite);
        PlanDaten meins = lade(*m_speicher);
        PlanDaten seins = lade(anderer);
        fuelle(seins);
        QString fehler;
        QCOMPARE(anderer.speichern(seins, &fehler), Speicher::Ergebnis::Gespeichert);

        meins.tische = {{{QStringLiteral("Mein Tisch"), Form::Eckig, 6, false}, 0, 0, 0, 1}};
        meins.gaeste[2].tisch = 0;
        meins.gaeste[2].platz = 0;
        QCOMPARE(m_speicher->speichern(meins, &fehler), Speicher::Ergebnis::Konflikt);
        QCOMPARE(fehler, Speicher::konfliktText());
        QCOMPARE(m_db->value(QStringLiteral("select group_concat(name) from sp_tisch")),
                 QStringLiteral("Brauttisch,Tisch 1"));
        QCOMPARE(m_db->value(QStringLiteral("select version from sp_plan")), QStringLiteral("1"));

        // Reloaded, the change goes through.
        meins = lade(*m_speicher);
        QCOMPARE(meins.gaeste[0].tisch, 1);
        meins.gaeste[2].tisch = 1;
        meins.gaeste[2].platz = 0;
        QCOMPARE(m_speicher->speichern(meins, &fehler), Speicher::Ergebnis::Gespeichert);
        QCOMPARE(anderer.speichern(seins, &fehler), Speicher::Ergebnis::Konflikt);
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from sp_gast where tisch_fk is not null")),
                 QStringLiteral("3"));
    }
    zweite.close();
    zweite = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("zweiter_planer"));
}

void TestSitzplanSpeicher::deletionInTheMainProgramTakesSeatsAndWishes_data()
{
    QTest::addColumn<QString>("loeschen");
    QTest::addColumn<QString>("rest"); // sp_gast, sp_wunsch, sp_tisch, sp_plan rows
    QTest::newRow("guest") << QStringLiteral("delete from person where name = 'Müller'") << QStringLiteral("2,0,2,1");
    QTest::newRow("event") << QStringLiteral("delete from ordnung where stimme_fk = 4;delete from stimme where stimme_pk = 4") << QStringLiteral("0,0,0,0");
}

void TestSitzplanSpeicher::deletionInTheMainProgramTakesSeatsAndWishes()
{
    QFETCH(QString, loeschen);
    QFETCH(QString, rest);
    PlanDaten d = lade(*m_speicher);
    fuelle(d);
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    // As the main program deletes: statements one by one.
    for (const QString &sql : loeschen.split(QLatin1Char(';'))) {
        QString fehler;
        QVERIFY2(m_db->exec(sql, &fehler), qPrintable(fehler));
    }
    QCOMPARE(m_db->value(QStringLiteral("select concat_ws(',', (select count(*) from sp_gast), "
                                        "(select count(*) from sp_wunsch), (select count(*) from sp_tisch), "
                                        "(select count(*) from sp_plan))")),
             rest);
}

void TestSitzplanSpeicher::staleCopyWithADeletedGuestSavesWithoutHim()
{
    PlanDaten d = lade(*m_speicher);
    fuelle(d);
    QVERIFY(execBound(*m_db, QStringLiteral("delete from person where person_pk = ?"), {m_hans}));
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from sp_gast s left join gast g on g.gast_pk = s.gast_fk "
                                        "where g.gast_pk is null or g.person_fk = %1").arg(m_hans)),
             QStringLiteral("0"));
    QCOMPARE(m_db->count(QStringLiteral("sp_wunsch")), 0);
    QCOMPARE(int(lade(*m_speicher).gaeste.size()), 2);
}

void TestSitzplanSpeicher::killedConnectionLeavesThePlanAsItWas()
{
    PlanDaten d = lade(*m_speicher);
    fuelle(d);
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);

    // The second save has bumped the version and dropped the old seats when
    // it waits for the wishes; then its connection is killed.
    d.gaeste[0].tisch = d.gaeste[1].tisch = -1;
    d.tische.pop_back();
    const QString ours = m_db->value(QStringLiteral("select connection_id()"));
    Speicher::Ergebnis ergebnis = Speicher::Ergebnis::Gespeichert;
    const QString anderer = TestServer::whileAnotherUserWaits(
        m_db->name(), ours, QStringLiteral("select * from sp_wunsch for update"),
        QStringLiteral("kill connection ") + ours, [&] { ergebnis = m_speicher->speichern(d, &fehler); });
    QVERIFY2(anderer.isEmpty(), qPrintable(anderer));
    QCOMPARE(ergebnis, Speicher::Ergebnis::Fehler);
    QVERIFY2(fehler.startsWith(QStringLiteral("Der Sitzplan kann nicht gespeichert werden")), qPrintable(fehler));
    const QString db = m_db->name();
    QCOMPARE(TestServer::adminValue(QStringLiteral("select concat_ws(',', (select version from `%1`.sp_plan), "
                                                   "(select count(*) from `%1`.sp_tisch), "
                                                   "(select count(*) from `%1`.sp_gast where tisch_fk is not null), "
                                                   "(select count(*) from `%1`.sp_wunsch))").arg(db)),
             QStringLiteral("1,2,2,2"));
    // Told in German, not in the server's words, and saved again it goes
    // through on the connection opened anew.
    QVERIFY2(fehler.endsWith(QStringLiteral("nichts wurde geändert: Die Verbindung zum Datenbankserver ist "
                                            "abgebrochen. Bitte versuchen Sie es nochmals.")),
             qPrintable(fehler));
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(TestServer::adminValue(QStringLiteral("select concat_ws(',', (select version from `%1`.sp_plan), "
                                                   "(select count(*) from `%1`.sp_tisch), "
                                                   "(select count(*) from `%1`.sp_gast where tisch_fk is not null), "
                                                   "(select count(*) from `%1`.sp_wunsch))")
                                        .arg(db)),
             QStringLiteral("2,1,0,2"));
}

void TestSitzplanSpeicher::guestsNoLongerInvitedAreMarkedAndNeverSeated()
{
    PlanDaten d = lade(*m_speicher);
    fuelle(d);
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    // Anna no longer invited, Zoë taken out of the event on her card.
    QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 0 where person_pk = ?"), {m_anna}));
    QVERIFY(execBound(*m_db, QStringLiteral("delete from ordnung where person_fk = ?"), {m_zoe}));
    d = lade(*m_speicher);
    QVERIFY(d.gaeste[0].platzierbar());
    QVERIFY(!d.gaeste[1].platzierbar() && !d.gaeste[1].eingeladen);
    QVERIFY(!d.gaeste[2].platzierbar() && !d.gaeste[2].imFest);
    QCOMPARE(d.gaeste[1].tisch, -1); // her stored seat is not shown as hers

    std::vector<int> index;
    Plan start;
    const Problem p = d.problem(false, index, start);
    QCOMPARE(int(p.gaeste.size()), 1);
    d.uebernehme(index, automatisch(p, start, {0.05, 1, -1}), p);
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(g.person_fk) from sp_gast s join gast g "
                                        "on g.gast_pk = s.gast_fk where s.tisch_fk is not null")),
             QString::number(m_hans));
}

void TestSitzplanSpeicher::automaticPlanHoldsHardWishesAfterTheRoundTrip()
{
    // Twelve more guests; a couple that must share a table, a pair that
    // must not, a guest of honour at the head table.
    for (int i = 0; i < 12; ++i) {
        const int p = insertGuest(*m_db, QStringLiteral("Gast%1").arg(i), QStringLiteral("V%1").arg(i), 1, 1 + i % 2);
        QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1 where person_pk = ?"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}));
    }
    PlanDaten d = lade(*m_speicher);
    QCOMPARE(int(d.gaeste.size()), 15);
    d.tische = {{{QStringLiteral("Brauttisch"), Form::Ehrentafel, 3, true}, 0, 0, 0, 1},
                {{QStringLiteral("1"), Form::Rund, 6, false}, 0, 0, 0, 1},
                {{QStringLiteral("2"), Form::Eckig, 6, false}, 0, 0, 0, 1}};
    d.gaeste[5].ehrengast = true;
    auto pk = [&](int i) { return d.gaeste[i].gastPk; };
    d.wuensche = {{pk(3), pk(4), Art::GleicherTisch, 1},  {pk(4), pk(6), Art::GleicherTisch, 1},
                  {pk(7), pk(8), Art::NichtGleicherTisch, 1}, {pk(7), pk(8), Art::Nebeneinander, 50},
                  {pk(5), pk(9), Art::Nebeneinander, 40}, {pk(3), pk(10), Art::NichtNebeneinander, 3}};
    d.einstellungen.wechselGewicht = 1;
    std::vector<int> index;
    Plan start;
    Problem p = d.problem(false, index, start);
    d.uebernehme(index, automatisch(p, start, {0.2, 7, -1}), p);
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);

    const PlanDaten e = lade(*m_speicher);
    p = e.problem(false, index, start);
    const Bewertung b = bewerte(p, start);
    QCOMPARE(b.harteVerletzt, 0);
    QCOMPARE(b.unplatziert, 0);
    QCOMPARE(e.gaeste[3].tisch, e.gaeste[6].tisch);
    QVERIFY(e.gaeste[7].tisch != e.gaeste[8].tisch);
    QCOMPARE(e.gaeste[5].tisch, 0);
    // Each guest's points are stored with the plan and add up to the score
    // (every soft wish counts for both its guests).
    int summe = 0;
    for (const GastZeile &g : e.gaeste)
        summe += g.punkte;
    QVERIFY(summe > 0);
    QCOMPARE(m_db->value(QStringLiteral("select sum(punkte) from gast where fest_fk = 4")).toInt(), summe);
}

// A helper still on an older program shares the database: it knows the
// kinds up to "nicht am selben Tisch" and takes any kind above as that hard
// one, and its save writes back what it read. "Gern am selben Tisch" must
// never come out as "must sit apart", neither read nor after its save.
void TestSitzplanSpeicher::tableWishesStaySoftAndOfTheirSenseForAnOlderProgram()
{
    PlanDaten d = lade(*m_speicher);
    fuelle(d);
    const int hans = d.gaeste[0].gastPk, anna = d.gaeste[1].gastPk, zoe = d.gaeste[2].gastPk;
    d.wuensche.push_back({anna, zoe, Art::GernGleicherTisch, 7});
    d.wuensche.push_back({zoe, hans, Art::LieberNichtGleicherTisch, 3});
    QString fehler;
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    const auto arten = [](const PlanDaten &p) {
        QStringList a;
        for (const WunschZeile &w : p.wuensche)
            a << QStringLiteral("%1:%2").arg(int(w.art)).arg(w.gewicht);
        return a.join(QLatin1Char(','));
    };
    QCOMPARE(arten(lade(*m_speicher)), QStringLiteral("1:5,4:1,5:7,6:3"));
    // As the older program reads the rows: only the one hard wish there was.
    const QString alt = QStringLiteral("select group_concat(least(greatest(art, 0), 4), ':', gewicht order by "
                                       "wunsch_pk) from sp_wunsch where fest_fk = 4");
    QCOMPARE(m_db->value(alt), QStringLiteral("1:5,4:1,2:7,3:3"));
    // Its save: every wish deleted and written again as it read it.
    for (const char *sql : {"create temporary table alt_wunsch as select fest_fk, gast_a, gast_b, "
                            "least(greatest(art, 0), 4) art, gewicht, wunsch_pk from sp_wunsch",
                            "delete from sp_wunsch where fest_fk = 4",
                            "insert into sp_wunsch (fest_fk, gast_a, gast_b, art, gewicht) select fest_fk, gast_a, "
                            "gast_b, art, gewicht from alt_wunsch order by wunsch_pk"})
        QVERIFY2(m_db->exec(QString::fromUtf8(sql)), sql);
    // Then they are the seat wishes of the same sense, soft, weights kept.
    QCOMPARE(arten(lade(*m_speicher)), QStringLiteral("1:5,4:1,2:7,3:3"));
    // A kind stored as it is, as programs of the first soft table wishes
    // did, still reads as that kind.
    QVERIFY(execBound(*m_db, QStringLiteral("insert into sp_wunsch (fest_fk, gast_a, gast_b, art, gewicht) values "
                                            "(4, ?, ?, 5, 2)"),
                      {hans, anna}));
    QVERIFY(lade(*m_speicher).wuensche.back().art == Art::GernGleicherTisch);
    // Without the mark (a helper who may not add it) the plan still reads
    // and saves, the kind as it is.
    QVERIFY(m_db->exec(QStringLiteral("alter table sp_wunsch drop column tischweit")));
    Speicher ohneMarke(m_db->dm().db_connection());
    PlanDaten ohne;
    QVERIFY2(ohneMarke.laden(m_fest, ohne, &fehler), qPrintable(fehler));
    QCOMPARE(arten(ohne), QStringLiteral("1:5,4:1,2:7,3:3,5:2"));
    QCOMPARE(ohneMarke.speichern(ohne, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(m_db->value(alt), QStringLiteral("1:5,4:1,2:7,3:3,4:2"));
    // Tables made before the mark get it when the plan is opened.
    Speicher zweiter(m_db->dm().db_connection());
    QVERIFY2(zweiter.tabellenAnlegen(&fehler), qPrintable(fehler));
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                                        "database() and table_name = 'sp_wunsch' and column_name = 'tischweit'")),
             QStringLiteral("1"));
}

QTEST_MAIN(TestSitzplanSpeicher)
#include "tst_sitzplan_speicher.moc"
