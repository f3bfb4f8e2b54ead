#include "../data/guest_fixture.h"
#include "db/db_ini.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "person/person_fenster.h"
#include "sitzplan/speicher.h"
#include "test_env.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

using namespace sitzplan;

// The seating window when a change cannot be stored: the server refuses it,
// the connection is gone, the event or a guest was deleted in the main
// program meanwhile; every dialog cancelled; the event's name handed over
// with quotes, #, & and umlauts. Afterwards the window shows what the
// database holds and the user was told in German.
class TestPersonAngriff : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cancelOfEveryDialogChangesNothing_data();
    void cancelOfEveryDialogChangesNothing();
    void refusedChangeLeavesTheWindowAsTheDatabase_data();
    void refusedChangeLeavesTheWindowAsTheDatabase();
    void killedConnectionIsOpenedAgain();
    void guestDeletedMeanwhileLeavesTheWindowWithTheSave();
    void eventNameOfAnyKindIsHandedOver_data();
    void eventNameOfAnyKindIsHandedOver();

private:
    // What a plan holds, in one line.
    static QString abbild(const PlanDaten &d);
    QString gespeichert();

    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<person::PersonFenster> m_f;
    int m_hans = 0;
};

void TestPersonAngriff::init()
{
    m_messages = std::make_unique<FakeMessages>();
    m_dialogs = std::make_unique<FakeDialogs>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit Meier')")));
    const QList<int> gaeste = seatingGuests(*m_db);
    QVERIFY(!gaeste.isEmpty());
    m_hans = gaeste[0];
    Speicher s(m_db->dm().db_connection());
    QString fehler;
    QVERIFY2(s.tabellenAnlegen(&fehler), qPrintable(fehler));
    m_f = std::make_unique<person::PersonFenster>(m_db->dm().db_connection(), 4, true);
    m_f->tischHinzufuegen(Form::Rund, 4);
    m_f->setzeGast(m_f->daten().gaeste[0].gastPk, 0, -1);
    QCOMPARE(m_f->daten().version, qint64(2));
}

void TestPersonAngriff::cleanup()
{
    m_dialogs.reset();
    m_f.reset();
    m_db.reset();
    m_messages.reset();
}

QString TestPersonAngriff::abbild(const PlanDaten &d)
{
    QStringList teile{QString::number(d.version)};
    for (const TischZeile &t : d.tische)
        teile << t.tisch.name + QLatin1Char(':') + QString::number(t.tisch.plaetze);
    for (const GastZeile &g : d.gaeste)
        teile << QStringLiteral("%1@%2/%3").arg(g.anzeigename()).arg(g.tisch).arg(g.platz);
    teile << QString::number(d.wuensche.size());
    return teile.join(QLatin1Char('|'));
}

// The plan as a second planner reads it now.
QString TestPersonAngriff::gespeichert()
{
    QString ergebnis;
    {
        QSqlDatabase zweite = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("zweiter"));
        zweite.setHostName(TestServer::host());
        zweite.setUserName(TestServer::user());
        zweite.setDatabaseName(m_db->name());
        if (zweite.open()) {
            Speicher s(zweite);
            PlanDaten d;
            QString fehler;
            ergebnis = s.laden(4, d, &fehler) ? abbild(d) : fehler;
        }
        zweite.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zweiter"));
    return ergebnis;
}

void TestPersonAngriff::cancelOfEveryDialogChangesNothing_data()
{
    QTest::addColumn<QString>("aktion");
    QTest::newRow("PDF Tischliste") << "act_pdf_tische";
    QTest::newRow("PDF Wer sitzt wo?") << "act_pdf_wer";
    QTest::newRow("PDF Tischkarten") << "act_pdf_karten";
    QTest::newRow("PDF Tischkarten A6") << "act_pdf_karten_a6";
    QTest::newRow("PDF Tischplan") << "act_pdf_plan";
    QTest::newRow("Wünsche") << "act_wuensche";
    QTest::newRow("Tisch") << "tisch";
    QTest::newRow("Gast") << "gast";
}

void TestPersonAngriff::cancelOfEveryDialogChangesNothing()
{
    QFETCH(QString, aktion);
    QTemporaryDir dir;
    const QString vorher = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    int gefragt = 0;
    m_dialogs->answerFiles([&](const dlg::Request &) {
        ++gefragt;
        return QString();
    });
    m_dialogs->answerDialogs([&](QDialog &) {
        ++gefragt;
        return int(QDialog::Rejected);
    });
    const QString stand = gespeichert();
    const int schritte = m_f->undoStack()->count();
    if (aktion == QLatin1String("tisch"))
        m_f->tischBearbeiten(0);
    else if (aktion == QLatin1String("gast"))
        m_f->gastBearbeiten(m_f->daten().gaeste[0].gastPk);
    else
        m_f->findChild<QAction *>(aktion)->trigger();
    QDir::setCurrent(vorher);
    QCOMPARE(gefragt, 1);
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(gespeichert(), stand);
    QCOMPARE(abbild(m_f->daten()), stand);
    QCOMPARE(m_f->undoStack()->count(), schritte);
}

void TestPersonAngriff::refusedChangeLeavesTheWindowAsTheDatabase_data()
{
    QTest::addColumn<QString>("vorher"); // what happens before the change, on another connection
    QTest::addColumn<QStringList>("meldungen"); // the boxes' beginnings
    QTest::newRow("server refuses") << "create trigger atk_nein before insert on sp_gast for each row "
                                       "signal sqlstate '45000' set message_text = 'abgelehnt'"
                                    << QStringList{QStringLiteral("Der Sitzplan kann nicht gespeichert werden (Platz von ")};
    QTest::newRow("event deleted")
        << "delete from `%2`.ordnung where stimme_fk = 4; delete from `%2`.stimme where stimme_pk = 4"
        << QStringList{QStringLiteral("Das Fest „Hochzeit Meier“ gibt es nicht mehr; der Sitzplan wurde nicht "
                                      "gespeichert."),
                       QStringLiteral("Der Sitzplan kann nicht gelesen werden (Fest): Das Fest gibt es nicht mehr.")};
}

void TestPersonAngriff::refusedChangeLeavesTheWindowAsTheDatabase()
{
    QFETCH(QString, vorher);
    QFETCH(QStringList, meldungen);
    const QString stand = abbild(m_f->daten());
    const QString ours = m_db->value(QStringLiteral("select connection_id()"));
    if (vorher.startsWith(QLatin1String("create trigger")))
        QVERIFY(m_db->exec(vorher));
    else
        for (const QString &sql : QString(vorher).replace(QStringLiteral("%1"), ours)
                                      .replace(QStringLiteral("%2"), m_db->name())
                                      .split(QLatin1Char(';')))
            QVERIFY(TestServer::adminExec(sql));
    m_f->setzeGast(m_f->daten().gaeste[1].gastPk, 0, -1);

    const QStringList texte = m_messages->texts();
    QCOMPARE(texte.size(), meldungen.size());
    for (int i = 0; i < texte.size(); ++i)
        QVERIFY2(texte[i].startsWith(meldungen[i]), qPrintable(texte[i]));
    // The window holds the plan it held (the stored one, where it can still
    // be read), and no undo step can replay the refused change.
    QCOMPARE(abbild(m_f->daten()), stand);
    if (meldungen.size() == 1)
        QCOMPARE(gespeichert(), stand);
    QVERIFY(!m_f->undoStack()->canUndo());
    QCOMPARE(m_f->gaesteListe()->topLevelItemCount() > 0, true);
}

// The server dropped the window's connection (restarted, killed): the next
// change opens it anew and is saved, instead of every change failing until
// the program is started again.
void TestPersonAngriff::killedConnectionIsOpenedAgain()
{
    const QString stand = abbild(m_f->daten());
    QVERIFY(TestServer::adminExec(QStringLiteral("kill connection ") +
                                  m_db->value(QStringLiteral("select connection_id()"))));
    m_f->setzeGast(m_f->daten().gaeste[1].gastPk, 0, -1);
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(abbild(m_f->daten()) != stand);
    QCOMPARE(gespeichert(), abbild(m_f->daten()));
    QVERIFY(m_f->undoStack()->canUndo());
}

void TestPersonAngriff::guestDeletedMeanwhileLeavesTheWindowWithTheSave()
{
    // Hans sits at table 1; the main program deletes his card, and a new
    // guest is handed over, while the plan is open.
    QVERIFY(execBound(*m_db, QStringLiteral("delete from person where person_pk = ?"), {m_hans}));
    const int emil = insertGuest(*m_db, QStringLiteral("Emmental"), QStringLiteral("Emil"));
    QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1 where person_pk = ?"), {emil}));
    QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {emil}));
    QVERIFY(execBound(*m_db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {emil}));
    m_f->setzeGast(m_f->daten().gaeste[2].gastPk, 0, -1);
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(abbild(m_f->daten()), gespeichert());
    QCOMPARE(abbild(m_f->daten()), QStringLiteral("3|Tisch 1:4|Anna Bärtschi@-1/-1|Zoë Meier@0/1|Emil Emmental@-1/-1|0"));
    QCOMPARE(m_f->gaesteListe()->topLevelItemCount(), 3);
}

void TestPersonAngriff::eventNameOfAnyKindIsHandedOver_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << QStringLiteral("\"Sommer\" 'Fest'");
    QTest::newRow("hash and ampersand") << QStringLiteral("Anna & Ben #2");
    QTest::newRow("ends in #DB") << QStringLiteral("Feier#DB");
    QTest::newRow("umlauts") << QStringLiteral("Grüße für Zoë");
}

void TestPersonAngriff::eventNameOfAnyKindIsHandedOver()
{
    // The real program as the main window's command starts it: the name
    // followed by "#DB" as its only argument.
    QFETCH(QString, name);
    TempHome home;
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", m_db->name(), "localhost", {}});
    QVERIFY(execBound(*m_db, QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (7, ?)"), {name}));
    QProcess person;
    person.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    person.start(QStringLiteral(PERSON_EXE), {name + QStringLiteral("#DB")});
    QVERIFY(person.waitForStarted());
    // Reading the plan leaves the event's plan row: that event was opened.
    QTRY_COMPARE_WITH_TIMEOUT(m_db->value(QStringLiteral("select group_concat(fest_fk) from sp_plan")),
                              QStringLiteral("4,7"), 20000);
    QCOMPARE(person.state(), QProcess::Running);
    person.kill();
    person.waitForFinished();
}

QTEST_MAIN(TestPersonAngriff)
#include "tst_person_angriff.moc"
