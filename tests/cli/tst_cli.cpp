#include "cli/cli_commands.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "test_env.h"

#include <QTest>

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TempHome>(); }
    void cleanup() { m_home.reset(); }

    void createDbThenCheck();
    void errorsGoToStderr_data();
    void errorsGoToStderr();

private:
    int run(const QStringList &args, QString *out, QString *err);
    std::unique_ptr<TempHome> m_home;
};

int TestCli::run(const QStringList &args, QString *out, QString *err)
{
    out->clear();
    err->clear();
    QTextStream o(out), e(err);
    return runCli(QStringList{"gastwerk-cli"} + args, o, e);
}

void TestCli::createDbThenCheck()
{
    const QString name = TestServer::uniqueName("gwcli");
    QString out, err;
    QCOMPARE(run({"create-db", name}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(run({"create-db", name}, &out, &err), 1);
    QVERIFY(err.contains("existiert bereits"));
    QCOMPARE(run({"create-db", "--force", name}, &out, &err), 0);

    // The user comes from DB.ini unless an option overrides it.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", name, "localhost"});
    QCOMPARE(run({"check"}, &out, &err), 0);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.at(6), "Schema: " + name);
    QCOMPARE(lines.at(7), "Programmversion: 1.1.0.0");
    QCOMPARE(lines.at(8), "Datenbankversion: 1.1.0.0");
    QCOMPARE(lines.at(9), "Rechte: ERWEITERT");
    QVERIFY(TestServer::adminExec("DROP DATABASE " + Tdm_main::quoteIdentifier(name)));
}

void TestCli::errorsGoToStderr_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stderrEnds");
    QTest::addColumn<int>("status");
    QTest::newRow("wrong password") << QStringList{"check", "--password", "Geheim123"}
                                    << ". Benutzername oder Passwort ist falsch.\n" << 1;
    QTest::newRow("missing database") << QStringList{"check", "gibt_es_nicht_17"}
                                      << ". Benutzername oder Passwort ist falsch.\n" << 1;
    QTest::newRow("create-db login refused") << QStringList{"create-db", "x", "--password", "Geheim123"}
                                             << ". Anmeldung an Datenbank nicht möglich.\n" << 1;
    QTest::newRow("unknown command") << QStringList{"drop"} << "" << 2;
}

void TestCli::errorsGoToStderr()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stderrEnds);
    QFETCH(int, status);
    QString out, err;
    QCOMPARE(run(args, &out, &err), status);
    QVERIFY2(err.endsWith(stderrEnds), qPrintable(err));
    QVERIFY(!err.contains("Geheim123") && !out.contains("Geheim123"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
