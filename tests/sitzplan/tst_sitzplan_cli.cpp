#include "../data/guest_fixture.h"
#include "../output/pdf_reader.h"
#include "cli/cli_commands.h"
#include "db/db_ini.h"
#include "fake_messages.h"
#include "sitzplan/speicher.h"
#include "test_env.h"

#include <QRegularExpression>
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
    void pdfsNameEachGuestAtTheirTable_data();
    void pdfsNameEachGuestAtTheirTable();
    void unknownEventIsAnError();
    void optionsInFrontOfTheCommand_data();
    void optionsInFrontOfTheCommand();
    void headTableSeatsTheCoupleAndGuestsOfHonour();
    void renewedOrRestoredDatabaseHoldsNoSeatOfAnotherGuest_data();
    void renewedOrRestoredDatabaseHoldsNoSeatOfAnotherGuest();

private:
    // Reads on a connection of its own: the command line's data module
    // takes over the program-wide one while it runs.
    QString wert(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("pruefer")));
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }
    int cli(const QStringList &args, QString *errText = nullptr);
    int gastwerkCli(const QStringList &args, QString *errText = nullptr);
    // Who sits where, by name, and every seating row that points past its
    // guest or its event (must be 0).
    QString sitzordnung()
    {
        return wert(QStringLiteral("select group_concat(p.name, '@', t.name order by p.name) from sp_gast s "
                                   "join gast g on g.gast_pk = s.gast_fk join person p on p.person_pk = g.person_fk "
                                   "join sp_tisch t on t.tisch_pk = s.tisch_fk"));
    }
    QString verwaist()
    {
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
    QTemporaryDir m_dir;
};

void TestSitzplanCli::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", m_db->name(), "localhost"});
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Gartenfest')")));
    const QStringList namen{QStringLiteral("Ammann"), QStringLiteral("Bühler"), QStringLiteral("Cavelti"),
                            QStringLiteral("Däster"), QStringLiteral("Egli"), QStringLiteral("Frei"),
                            QStringLiteral("Gerber")};
    for (int i = 0; i < namen.size(); ++i) {
        const int p = insertGuest(*m_db, namen.at(i), QStringLiteral("V%1").arg(i), 1, 1 + i % 2);
        QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = ? where person_pk = ?"),
                          {i == 6 ? 0 : 1, p})); // Gerber is not invited
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}));
    }
    Speicher s(m_db->dm().db_connection());
    QString fehler;
    QVERIFY(s.tabellenAnlegen(&fehler));
    PlanDaten d;
    QVERIFY(s.laden(4, d, &fehler));
    d.tische = {{{QStringLiteral("Rosen"), Form::Rund, 4, false}, 0, 0, 0, 1},
                {{QStringLiteral("Tulpen"), Form::Eckig, 4, false}, 0, 0, 0, 1}};
    auto pk = [&](int i) { return d.gaeste[i].gastPk; };
    d.wuensche = {{pk(0), pk(1), Art::GleicherTisch, 1}, {pk(1), pk(2), Art::GleicherTisch, 1},
                  {pk(0), pk(3), Art::NichtGleicherTisch, 1}, {pk(3), pk(0), Art::Nebeneinander, 90}};
    QCOMPARE(s.speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QSqlDatabase pruefer = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("pruefer"));
    pruefer.setHostName(TestServer::host());
    pruefer.setUserName(TestServer::user());
    pruefer.setDatabaseName(m_db->name());
    QVERIFY(pruefer.open());
}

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
    const int rc = runCli(QStringList{QStringLiteral("gastwerk-cli"), QStringLiteral("sitzplan")} + args, out, err);
    if (errText)
        *errText = e;
    return rc;
}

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
        return wert(QStringLiteral("select s.tisch_fk from sp_gast s join gast g on g.gast_pk = s.gast_fk "
                                          "join person p on p.person_pk = g.person_fk where p.name = '%1'").arg(name));
    };
    QCOMPARE(tisch(QStringLiteral("Ammann")), tisch(QStringLiteral("Bühler")));
    QCOMPARE(tisch(QStringLiteral("Bühler")), tisch(QStringLiteral("Cavelti")));
    QVERIFY(tisch(QStringLiteral("Ammann")) != tisch(QStringLiteral("Däster")));
}

namespace {
class Eingabe : public CliInput
{
public:
    explicit Eingabe(QStringList lines) : m_lines(std::move(lines)) {}
    bool isTerminal() const override { return false; }
    QString readLine(bool) override { return m_lines.isEmpty() ? QString() : m_lines.takeFirst(); }

private:
    QStringList m_lines;
};
} // namespace

void TestSitzplanCli::optionsInFrontOfTheCommand_data()
{
    // DB names the test database; DB.ini names one that does not exist, so
    // a row passes only where --db (or the whole login) was taken.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says"); // on stderr; empty: nothing
    QTest::addColumn<bool>("seated");
    const QStringList planAuto{"sitzplan", "auto", "Gartenfest", "--sekunden", "0.2"};
    QTest::newRow("--db in front") << QStringList{"--db", "DB"} + planAuto << 0 << "" << true;
    QTest::newRow("--db= in front, --nur-unplatzierte behind")
        << QStringList{"--db=DB"} + planAuto + QStringList{"--nur-unplatzierte"} << 0 << "" << true;
    QTest::newRow("--db behind the command") << planAuto + QStringList{"--db", "DB"} << 0 << "" << true;
    QTest::newRow("whole login in front")
        << QStringList{"--user", "root", "--password", "-", "--server", "localhost", "--db", "DB"} + planAuto << 0
        << "" << true;
    QTest::newRow("whole login behind")
        << planAuto + QStringList{"--user", "root", "--password", "-", "--server", "localhost", "--db", "DB"} << 0
        << "" << true;
    QTest::newRow("wrong user in front is used")
        << QStringList{"--user", "niemand_da", "--password", "-", "--db", "DB"} + planAuto << 1 << "Access denied"
        << false;
    QTest::newRow("password as a value") << QStringList{"--password", "geheim", "--db", "DB"} + planAuto << 2
                                         << "nicht auf der Befehlszeile" << false;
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
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", "gibt_es_nicht_" + m_db->name(), "localhost"});
    args.replaceInStrings(QRegularExpression("^DB$"), m_db->name());
    args.replaceInStrings(QRegularExpression("^--db=DB$"), "--db=" + m_db->name());
    QString o, e;
    QTextStream out(&o), err(&e);
    Eingabe in({TestServer::password()});
    QCOMPARE(runCli(QStringList{"gastwerk-cli"} + args, out, err, in), status);
    err.flush();
    if (says.isEmpty())
        QVERIFY2(e.isEmpty(), qPrintable(e));
    else
        QVERIFY2(e.contains(says), qPrintable(e));
    QCOMPARE(wert("select count(*) from sp_gast where tisch_fk is not null") == "6", seated);
}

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
    QCOMPARE(sitzt.size(), 6);
    QVERIFY2(!text.contains(QStringLiteral("Gerber")), qPrintable(text));
    if (art == QLatin1String("tische")) {
        // Each name below its own table's heading, before the next one.
        const int rosen = text.indexOf(QStringLiteral("Rosen")), tulpen = text.indexOf(QStringLiteral("Tulpen"));
        QVERIFY(rosen >= 0 && tulpen > rosen);
        for (auto it = sitzt.begin(); it != sitzt.end(); ++it) {
            const int at = text.indexOf(it.key());
            QVERIFY2(it.value() == QLatin1String("Rosen") ? at > rosen && at < tulpen : at > tulpen, qPrintable(it.key()));
        }
    } else if (art == QLatin1String("wer-sitzt-wo")) {
        QVERIFY(text.contains(QStringLiteral("Wer sitzt wo? – Gartenfest")));
        int vorher = -1;
        for (auto it = sitzt.begin(); it != sitzt.end(); ++it) { // QMap: alphabetical
            const QString zeile = text.mid(text.indexOf(it.key())).section(QLatin1Char('\n'), 0, 0);
            QVERIFY2(zeile.contains(it.value()), qPrintable(zeile));
            QVERIFY(text.indexOf(it.key()) > vorher);
            vorher = text.indexOf(it.key());
        }
    } else if (art == QLatin1String("plan")) {
        // One sheet across; every seated guest's name on it, once.
        QVERIFY2(info.contains(QStringLiteral("Pages:           1")), qPrintable(info));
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
        QVERIFY2(info.contains(QStringLiteral("420 x 297 pts")) || info.contains(QStringLiteral("419.528 x 297.638 pts")),
                 qPrintable(info));
        const QStringList seiten = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QSet<QString> gesehen;
        for (const QString &seite : seiten) {
            QStringList hier;
            for (auto it = sitzt.begin(); it != sitzt.end(); ++it)
                if (seite.contains(it.key()))
                    hier << it.key();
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

void TestSitzplanCli::unknownEventIsAnError()
{
    QString e;
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Taufe")}, &e), 1);
    QVERIFY2(e.contains(QStringLiteral("„Taufe“ gibt es nicht")), qPrintable(e));
    QCOMPARE(wert(QStringLiteral("select count(*) from sp_gast where tisch_fk is not null")), QStringLiteral("0"));
}

// The bridal pair and a guest of honour at the head table, side by side,
// the others at the round tables while they have room.
void TestSitzplanCli::headTableSeatsTheCoupleAndGuestsOfHonour()
{
    Speicher s(m_db->dm().db_connection());
    QString fehler;
    PlanDaten d;
    QVERIFY(s.laden(4, d, &fehler));
    d.tische.insert(d.tische.begin(), TischZeile{{QStringLiteral("Brauttisch"), Form::Ehrentafel, 4, true}, 0, 0, 0, 1});
    d.wuensche.clear();
    for (GastZeile &g : d.gaeste)
        g.ehrengast = g.name == QLatin1String("Egli") || g.name == QLatin1String("Frei") ||
                      g.name == QLatin1String("Cavelti");
    const auto pk = [&](const QString &name) {
        for (const GastZeile &g : d.gaeste)
            if (g.name == name)
                return g.gastPk;
        return 0;
    };
    d.wuensche.push_back({pk(QStringLiteral("Egli")), pk(QStringLiteral("Frei")), Art::Nebeneinander, 50});
    QCOMPARE(s.speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.3")}), 0);
    QCOMPARE(wert(QStringLiteral("select group_concat(p.name order by p.name) from sp_gast s join gast g on "
                                 "g.gast_pk = s.gast_fk join person p on p.person_pk = g.person_fk join sp_tisch t "
                                 "on t.tisch_pk = s.tisch_fk where t.ehrentisch")),
             QStringLiteral("Cavelti,Egli,Frei"));
    QCOMPARE(wert(QStringLiteral("select abs(a.platz - b.platz) from sp_gast a join gast ga on ga.gast_pk = a.gast_fk "
                                 "join person pa on pa.person_pk = ga.person_fk join sp_gast b join gast gb on "
                                 "gb.gast_pk = b.gast_fk join person pb on pb.person_pk = gb.person_fk "
                                 "where pa.name = 'Egli' and pb.name = 'Frei'")),
             QStringLiteral("1"));
}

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
    QFETCH(bool, wiederherstellen);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.1")}), 0);
    const QString gesichert = sitzordnung();
    QCOMPARE(gesichert.count(QLatin1Char('@')), 6);
    const QString sicherung = m_dir.filePath(QStringLiteral("fest.sql"));
    QString e;
    if (wiederherstellen)
        QCOMPARE(gastwerkCli({QStringLiteral("sichern"), sicherung}, &e), 0);

    Speicher speicher(m_db->dm().db_connection());
    QString fehler;
    PlanDaten alt;
    QVERIFY(speicher.laden(4, alt, &fehler));
    const auto keys = wert(QStringLiteral("select group_concat(gast_pk order by gast_pk) from gast"));

    if (wiederherstellen) {
        // Meanwhile the guests were removed and others handed over, with
        // the same keys once the counters are set back.
        QVERIFY(m_db->exec(QStringLiteral("delete from person")));
        QCOMPARE(gastwerkCli({QStringLiteral("wiederherstellen"), sicherung, QStringLiteral("--force"),
                              QStringLiteral("--yes")}, &e), 0);
        QCOMPARE(sitzordnung(), gesichert);
        QCOMPARE(verwaist(), QStringLiteral("0"));
        // The guests come back as they were; then all are removed and new
        // ones take the keys the plan read before holds.
        QVERIFY(m_db->exec(QStringLiteral("delete from person")));
        QVERIFY(m_db->exec(QStringLiteral("alter table person auto_increment = 1")));
        QVERIFY(m_db->exec(QStringLiteral("alter table gast auto_increment = 1")));
    } else {
        QCOMPARE(gastwerkCli({QStringLiteral("create-db"), m_db->name(), QStringLiteral("--force"), QStringLiteral("--yes")}, &e), 0);
        QCOMPARE(wert(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                     "and table_name like 'sp\\_%'")),
                 QStringLiteral("0"));
        QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Gartenfest')")));
    }
    for (int i = 0; i < 7; ++i) {
        const int p = insertGuest(*m_db, QStringLiteral("Neu%1").arg(i), QStringLiteral("N"), 1, 1);
        QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}));
        QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}));
    }
    QCOMPARE(wert(QStringLiteral("select group_concat(gast_pk order by gast_pk) from gast")), keys);

    // The new guests are nobody's seat. A planner who opens the event now
    // sees them unseated; in a renewed database, where the plan's counter
    // starts again, he saves as often as the old plan had been saved.
    QVERIFY(speicher.tabellenAnlegen(&fehler));
    PlanDaten neu;
    QVERIFY(speicher.laden(4, neu, &fehler));
    for (const GastZeile &g : neu.gaeste)
        QVERIFY2(g.tisch < 0, qPrintable(g.anzeigename()));
    if (!wiederherstellen) {
        QVERIFY(neu.wuensche.empty() && neu.tische.empty());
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

QTEST_MAIN(TestSitzplanCli)
#include "tst_sitzplan_cli.moc"
