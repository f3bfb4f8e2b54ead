#include "data/db_pipe.h"
#include "data/rechte.h"
#include "fake_messages.h"
#include "test_env.h"

#include <QTest>

class TestRechte : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void getRollename_data();
    void getRollename();
    void getRollenameErrorGivesLesen();
    void actionStates_data();
    void actionStates();

private:
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
};

void TestRechte::init()
{
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
}

void TestRechte::cleanup()
{
    m_db.reset();
    m_messages.reset();
}

void TestRechte::getRollename_data()
{
    QTest::addColumn<QString>("row");  // values for (name, recht), empty for none
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("canWrite");

    QTest::newRow("root after creation") << "" << "root" << "ERWEITERT" << true;
    QTest::newRow("root written upper case") << "" << "ROOT" << "ERWEITERT" << true;
    QTest::newRow("no row") << "" << "gast" << "LESEN" << false;
    QTest::newRow("row in lower case, user mixed") << "('anna', 'SCHREIBEN')" << "Anna" << "SCHREIBEN" << true;
    QTest::newRow("mixed-case level stays as stored") << "('bert', 'Erweitert')" << "bert" << "Erweitert" << false;
    QTest::newRow("blanks around level") << "('carl', '  ERWEITERT  ')" << "carl" << "ERWEITERT" << true;
    QTest::newRow("empty level") << "('dora', '')" << "dora" << "LESEN" << false;
    QTest::newRow("null level") << "('emil', null)" << "emil" << "LESEN" << false;
    QTest::newRow("umlaut user") << "('JÖRG', 'SCHREIBEN')" << "jörg" << "SCHREIBEN" << true;
    QTest::newRow("quote in user name") << "('O''NEIL', 'SCHREIBEN')" << "o'neil" << "SCHREIBEN" << true;
}

void TestRechte::getRollename()
{
    QFETCH(QString, row);
    QFETCH(QString, user);
    QFETCH(QString, level);
    QFETCH(bool, canWrite);
    if (!row.isEmpty())
        QVERIFY(m_db->exec("insert into rolle (name, recht) values " + row));
    db_pipe pipe;
    const QString result = pipe.get_rollename(user);
    QCOMPARE(result, level);
    QCOMPARE(rechte::canWrite(result), canWrite);
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestRechte::getRollenameErrorGivesLesen()
{
    QVERIFY(m_db->exec("rename table rolle to rolle_alt"));
    db_pipe pipe;
    QCOMPARE(pipe.get_rollename("root"), "LESEN");
    QCOMPARE(m_messages->errors().size(), 1);
    QCOMPARE(m_messages->errors().first(),
             "Die Tabelle rolle fehlt in der Datenbank Die Rolle zum Benutzer kann nicht gefunden werden");
}

void TestRechte::actionStates_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("usable"); // of the gated actions, in the order below

    QTest::newRow("LESEN") << "LESEN" << QStringList{};
    QTest::newRow("typo counts as LESEN") << "ERWEITER" << QStringList{};
    QTest::newRow("empty counts as LESEN") << "" << QStringList{};
    QTest::newRow("SCHREIBEN") << "SCHREIBEN" << QStringList{"acm_neu", "acm_loeschen", "acm_ort", "acm_import"};
    QTest::newRow("ERWEITERT") << "ERWEITERT"
                               << QStringList{"acm_neu",    "acm_loeschen", "acm_ort",    "acm_stimme",
                                              "acm_nummer", "acm_anrede",   "acm_rechte", "act_db",
                                                             "acm_import"};
}

void TestRechte::actionStates()
{
    QFETCH(QString, level);
    QFETCH(QStringList, usable);
    const QStringList gated = {"acm_neu",    "acm_loeschen", "acm_ort",    "acm_stimme", "acm_nummer",
                               "acm_anrede", "acm_rechte",   "act_db",     "acm_pwd",    "acm_index",
                               "acm_user",   "acm_import"};
    const QStringList disabled = rechte::disabledActions(level) + rechte::alwaysDisabledActions();
    QStringList on;
    for (const QString &action : gated)
        if (!disabled.contains(action))
            on << action;
    QCOMPARE(on, usable);
}

QTEST_GUILESS_MAIN(TestRechte)
#include "tst_rechte.moc"
