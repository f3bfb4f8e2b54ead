// The names people give their helpers, made into account names, and the
// invitation's file name.
#include "data/helfer.h"

#include <QTest>

class TestHelfer : public QObject
{
    Q_OBJECT

private slots:
    void kontoname_data();
    void kontoname();
    void einladungsdatei_data();
    void einladungsdatei();
};

void TestHelfer::kontoname_data()
{
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("konto"); // empty: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("plain") << "Mama" << "Mama" << "";
    QTest::newRow("blank") << "Trauzeugin Lena" << "Trauzeugin_Lena" << "";
    QTest::newRow("umlauts and sharp s") << "Jürg Müller-Weiß" << "Juerg_Mueller_Weiss" << "";
    QTest::newRow("capital umlaut") << "Ömer Özil" << "Oemer_Oezil" << "";
    QTest::newRow("accents") << "Zoë Hélène" << "Zoe_Helene" << "";
    QTest::newRow("blanks around and between") << "  Tante   Erna  " << "Tante_Erna" << "";
    QTest::newRow("signs left out") << "Onkel (Bruno)!" << "Onkel_Bruno" << "";
    QTest::newRow("digit first") << "2. Trauzeuge" << "h2_Trauzeuge" << "";
    QTest::newRow("longer than 20") << "Brautjungfer Anna-Lena aus Bern" << "Brautjungfer_Anna_Le" << "";
    QTest::newRow("no letter at all") << "*** ###" << "" << "kein Konto";
    QTest::newRow("empty") << "   " << "" << "kein Konto";
    QTest::newRow("root") << "Root" << "" << "vorbehalten";
}

void TestHelfer::kontoname()
{
    QFETCH(QString, person);
    QFETCH(QString, konto);
    QFETCH(QString, reason);
    QString error;
    QCOMPARE(helfer::kontoname(person, &error), konto);
    QVERIFY(konto.size() <= 20);
    if (konto.isEmpty())
        QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestHelfer::einladungsdatei_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("without ending") << "/tmp/lena" << "/tmp/lena.gastwerk";
    QTest::newRow("with ending") << "/tmp/lena.gastwerk" << "/tmp/lena.gastwerk";
    QTest::newRow("ending in capitals") << "/tmp/LENA.GASTWERK" << "/tmp/LENA.GASTWERK";
    QTest::newRow("another ending") << "/tmp/lena.txt" << "/tmp/lena.txt.gastwerk";
    QTest::newRow("nothing chosen") << "" << "";
}

void TestHelfer::einladungsdatei()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QCOMPARE(helfer::einladungsdatei(typed), saved);
}

QTEST_GUILESS_MAIN(TestHelfer)
#include "tst_helfer.moc"
