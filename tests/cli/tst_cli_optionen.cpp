// Where the command starts on a command line with options in front of it.
#include "cli/cli_optionen.h"

#include <QTest>

class TestCliOptionen : public QObject
{
    Q_OBJECT

private slots:
    void aufteilen_data();
    void aufteilen();
    void einladungInFront();
};

void TestCliOptionen::aufteilen_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("vorne");
    QTest::addColumn<QString>("befehl");
    QTest::addColumn<QStringList>("rest");
    QTest::newRow("command alone") << QStringList{"sitzplan", "auto", "F"} << QStringList{} << "sitzplan"
                                   << QStringList{"auto", "F"};
    QTest::newRow("invitation in front")
        << QStringList{"--einladung", "e.gastwerk", "sitzplan", "auto", "Hochzeit", "--sekunden", "1"}
        << QStringList{"--einladung", "e.gastwerk"} << "sitzplan" << QStringList{"auto", "Hochzeit", "--sekunden", "1"};
    QTest::newRow("every login option in front")
        << QStringList{"--user", "u", "--password", "-", "--server", "s", "--db", "d", "helfer", "liste"}
        << QStringList{"--user", "u", "--password", "-", "--server", "s", "--db", "d"} << "helfer"
        << QStringList{"liste"};
    QTest::newRow("values with =") << QStringList{"--db=d", "-user=u", "check"} << QStringList{"--db=d", "-user=u"}
                                   << "check" << QStringList{};
    QTest::newRow("a value that looks like a command")
        << QStringList{"--db", "sitzplan", "check"} << QStringList{"--db", "sitzplan"} << "check" << QStringList{};
    QTest::newRow("an option of one command in front")
        << QStringList{"--sekunden", "1", "sitzplan"} << QStringList{} << "" << QStringList{"--sekunden", "1", "sitzplan"};
    QTest::newRow("options only") << QStringList{"--einladung", "e"} << QStringList{"--einladung", "e"} << ""
                                  << QStringList{};
    QTest::newRow("help") << QStringList{"--help"} << QStringList{} << "" << QStringList{"--help"};
}

void TestCliOptionen::aufteilen()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, vorne);
    QFETCH(QString, befehl);
    QFETCH(QStringList, rest);
    const cli_optionen::Aufteilung teile = cli_optionen::aufteilen(args);
    QCOMPARE(teile.vorne, vorne);
    QCOMPARE(teile.befehl, befehl);
    QCOMPARE(teile.rest, rest);
}

void TestCliOptionen::einladungInFront()
{
    const QStringList vorne{"--db", "d", "--einladung", "e.gastwerk", "--user=u"};
    QCOMPARE(cli_optionen::einladung(vorne), "e.gastwerk");
    QCOMPARE(cli_optionen::ohneEinladung(vorne), QStringList({"--db", "d", "--user=u"}));
    QCOMPARE(cli_optionen::einladung({"--einladung=x y.gastwerk"}), "x y.gastwerk");
    QCOMPARE(cli_optionen::ohneEinladung({"--einladung=x"}), QStringList());
}

QTEST_GUILESS_MAIN(TestCliOptionen)
#include "tst_cli_optionen.moc"
