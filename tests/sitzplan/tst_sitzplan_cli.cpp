#include "../data/guest_fixture.h"
#include "../output/pdf_reader.h"
#include "cli/cli_commands.h"
#include "db/db_ini.h"
#include "fake_messages.h"
#include "sitzplan/speicher.h"
#include "test_env.h"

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

private:
    // Reads on a connection of its own: the command line's data module
    // takes over the program-wide one while it runs.
    QString wert(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("pruefer")));
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }
    int cli(const QStringList &args, QString *errText = nullptr);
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

void TestSitzplanCli::pdfsNameEachGuestAtTheirTable_data()
{
    QTest::addColumn<QString>("art");
    QTest::newRow("tische") << QStringLiteral("tische");
    QTest::newRow("wer-sitzt-wo") << QStringLiteral("wer-sitzt-wo");
    QTest::newRow("tischkarten") << QStringLiteral("tischkarten");
}

void TestSitzplanCli::pdfsNameEachGuestAtTheirTable()
{
    QFETCH(QString, art);
    QCOMPARE(cli({QStringLiteral("auto"), QStringLiteral("Gartenfest"), QStringLiteral("--sekunden"), QStringLiteral("0.1")}), 0);
    const QString datei = m_dir.filePath(art + QStringLiteral(".pdf"));
    QString e;
    QCOMPARE(cli({QStringLiteral("pdf"), art, QStringLiteral("Gartenfest"), QStringLiteral("-o"), datei}, &e), 0);
    QCOMPARE(e, QString());
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), datei, QStringLiteral("-")});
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

QTEST_MAIN(TestSitzplanCli)
#include "tst_sitzplan_cli.moc"
