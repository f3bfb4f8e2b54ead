// Label sheets read from label template files: lengths and their units,
// equivalent sheets, reading order, what is left out, and the sheets of the
// templates Debian installs.

#include "output/etiketten_bogen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

const QString probeOrdner = QStringLiteral(GASTWERK_BOGEN_DIR);

QByteArray datei(const QString &name)
{
    QFile f(probeOrdner + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool nahe(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

} // namespace

class TstEtikettenBogen : public QObject
{
    Q_OBJECT

private slots:
    void laenge_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gut");
        QTest::addColumn<double>("mm");
        QTest::newRow("points without unit") << "72" << true << 25.4;
        QTest::newRow("points") << "198.570pt" << true << 70.05108;
        QTest::newRow("millimetres") << "3.2mm" << true << 3.2;
        QTest::newRow("centimetres") << "0.45cm" << true << 4.5;
        QTest::newRow("inches") << "0.0625in" << true << 1.5875;
        QTest::newRow("picas") << "6pc" << true << 25.4;
        QTest::newRow("blank before unit") << " 12 mm " << true << 12.0;
        QTest::newRow("negative") << "-5mm" << true << -5.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("unit alone") << "mm" << false << 0.0;
        QTest::newRow("unknown unit") << "5km" << false << 0.0;
        QTest::newRow("not finite") << "nan" << false << 0.0;
        QTest::newRow("infinite") << "infmm" << false << 0.0;
        QTest::newRow("absurd") << "1e300" << false << 0.0;
    }
    void laenge()
    {
        QFETCH(QString, text);
        QFETCH(bool, gut);
        QFETCH(double, mm);
        double wert = -1;
        QCOMPARE(bogen::laenge(text, &wert), gut);
        if (gut)
            QVERIFY2(std::abs(wert - mm) < 1e-4, qPrintable(QString::number(wert)));
    }

    void einDatei()
    {
        const bogen::Gelesen g = bogen::lesen(datei(QStringLiteral("a-templates.xml")));
        QVERIFY2(g.fehler.isEmpty(), qPrintable(g.fehler));
        // Round, A3, off the sheet, too many cells, cells on top of each
        // other, no width.
        QCOMPARE(g.uebergangen, 6);
        QStringList namen;
        for (const bogen::Bogen &b : g.boegen)
            namen << b.name();
        QCOMPARE(namen, QStringList({"Probe L10", "Probe Versetzt", "Probe Kette", "Probe Kreis1", "Probe Kreis2",
                                     "Probe Ohne"}));

        const bogen::Bogen &letter = g.boegen.at(0);
        QCOMPARE(letter.papier, QStringLiteral("US-Letter"));
        QCOMPARE(letter.blattMm, QSizeF(215.9, 279.4));
        QCOMPARE(letter.zellen.size(), 30);
        QCOMPARE(letter.raster(), QStringLiteral("3 × 10"));
        QVERIFY(nahe(letter.eckeMm, 3.175));
        QVERIFY(nahe(letter.randMm, 1.5875));
        QVERIFY(nahe(letter.zellen.at(1).left(), 4.7625 + 69.85));
        QVERIFY(nahe(letter.zellen.at(3).top(), 12.7 + 25.4));
        QVERIFY(nahe(letter.zellen.last().bottom(), 12.7 + 254));
        QCOMPARE(letter.groesse(), QStringLiteral("66,7 × 25,4 mm"));

        // Row by row across both layouts.
        const bogen::Bogen &versetzt = g.boegen.at(1);
        const QList<QPointF> ecken{{10, 10}, {110, 10}, {60, 40}, {160, 40}, {10, 70}, {110, 70}, {60, 100}, {160, 100}};
        QCOMPARE(versetzt.zellen.size(), ecken.size());
        for (int i = 0; i < ecken.size(); ++i)
            QCOMPARE(versetzt.zellen.at(i).topLeft(), ecken.at(i));
        QCOMPARE(versetzt.zeilen, 4);
        QCOMPARE(g.boegen.at(2).gleichWie, QStringLiteral("Mitte"));
        QVERIFY(g.boegen.at(2).zellen.isEmpty());
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other root") << QByteArray("<Glabels-paper-sizes/>");
        QTest::newRow("cut off") << datei(QStringLiteral("kaputt-templates.xml"));
        QTest::newRow("binary") << QByteArray("\x00\xff<Glabels-templates>", 20);
    }
    void malformed()
    {
        QFETCH(QByteArray, xml);
        const bogen::Gelesen g = bogen::lesen(xml);
        QVERIFY(!g.fehler.isEmpty());
        // A file cut short gives none of its sheets, not the first half.
        QVERIFY(g.boegen.isEmpty());
    }

    void equivAcrossFiles()
    {
        QString fehler;
        const QList<bogen::Bogen> boegen = bogen::alle(probeOrdner, &fehler);
        QVERIFY2(fehler.contains(QLatin1String("kaputt-templates.xml")), qPrintable(fehler));
        QStringList namen;
        for (const bogen::Bogen &b : boegen)
            namen << b.name();
        // Cycles and missing targets are left out; the standard comes first.
        QCOMPARE(namen, QStringList({"Gastwerk Standard", "Probe Grund", "Probe Kette", "Probe L10", "Probe Mitte",
                                     "Probe Versetzt"}));
        const bogen::Bogen *kette = bogen::finden(boegen, QStringLiteral("  probe   KETTE "));
        QVERIFY(kette);
        QCOMPARE(kette->nummer, QStringLiteral("Kette"));
        QCOMPARE(kette->zellen.size(), 24);
        QVERIFY(nahe(kette->etikettMm.width(), 70) && nahe(kette->etikettMm.height(), 36));
        QVERIFY(nahe(kette->zellen.at(0).top(), 4.5));
        QVERIFY(nahe(kette->randMm, 5 * 25.4 / 72));
        QVERIFY(kette->gleichWie.isEmpty());
        // Its own description is empty: the sheet's is taken.
        QCOMPARE(kette->beschreibung, QStringLiteral("ground"));
        QCOMPARE(bogen::finden(boegen, QStringLiteral("Probe Mitte"))->beschreibung, QStringLiteral("in the middle"));
        QVERIFY(!bogen::finden(boegen, QStringLiteral("Probe Kreis1")));
    }

    // Files in the folder that are no templates: each named, the good ones
    // still read, none read without end or whole into memory.
    void filesThatAreNoTemplates_data()
    {
        QTest::addColumn<QString>("art");
        QTest::newRow("link to an endless device") << "geraet";
        QTest::newRow("huge file") << "riesig";
        QTest::newRow("folder of that name") << "ordner";
    }
    void filesThatAreNoTemplates()
    {
        QFETCH(QString, art);
        QTemporaryDir ordner;
        QVERIFY(QFile::copy(probeOrdner + QStringLiteral("/a-templates.xml"), ordner.filePath("a-templates.xml")));
        const QString boese = ordner.filePath(QStringLiteral("boese-templates.xml"));
        if (art == QLatin1String("geraet"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), boese));
        if (art == QLatin1String("riesig")) {
            // Begins as a template file and goes on (sparse: takes no disk).
            QFile f(boese);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(datei(QStringLiteral("a-templates.xml")).left(200));
            QVERIFY(f.resize(64 * 1024 * 1024));
        }
        if (art == QLatin1String("ordner"))
            QVERIFY(QDir().mkpath(boese));
        QString fehler;
        const QList<bogen::Bogen> boegen = bogen::alle(ordner.path(), &fehler);
        QVERIFY(bogen::finden(boegen, QStringLiteral("Probe Versetzt")));
        if (art == QLatin1String("riesig"))
            QVERIFY2(fehler.contains(QStringLiteral("boese-templates.xml: zu groß")), qPrintable(fehler));
        if (art == QLatin1String("geraet"))
            QVERIFY2(fehler.contains(QStringLiteral("boese-templates.xml: keine gewöhnliche Datei")),
                     qPrintable(fehler));
        QVERIFY2(!fehler.contains(QLatin1String("a-templates.xml")), qPrintable(fehler));
    }

    void standardLayout()
    {
        const bogen::Bogen s = bogen::standard();
        QCOMPARE(s.name(), QStringLiteral("Gastwerk Standard"));
        QCOMPARE(s.zellen.size(), 16);
        QCOMPARE(s.zellen.at(0), QRectF(12, 3, 93, 35));
        QCOMPARE(s.zellen.at(1), QRectF(105, 3, 93, 35));
        QCOMPARE(s.zellen.at(15), QRectF(105, 248, 93, 35));
    }

    // The sheets a couple buys, as Debian's templates describe them.
    void installedSheets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("zellen");
        QTest::addColumn<QString>("raster");
        QTest::addColumn<QRectF>("erste");
        QTest::addColumn<double>("ecke");
        const double pt = 25.4 / 72;
        QTest::newRow("Zweckform 3475") << "Zweckform 3475" << 24 << "3 × 8"
                                        << QRectF(0, 12.566 * pt, 198.570 * pt, 102.121 * pt) << 0.0;
        // An equiv of Avery 7163.
        QTest::newRow("Avery L7163") << "Avery L7163" << 14 << "2 × 7" << QRectF(9.5 * pt, 43 * pt, 280.9 * pt, 108 * pt)
                                     << 5 * pt;
        QTest::newRow("Herma 4464") << "Herma 4464" << 24 << "3 × 8" << QRectF(0, 0, 199 * pt, 105 * pt) << 0.0;
    }
    void installedSheets()
    {
        QFETCH(QString, name);
        QFETCH(int, zellen);
        QFETCH(QString, raster);
        QFETCH(QRectF, erste);
        QFETCH(double, ecke);
        static const QList<bogen::Bogen> boegen = bogen::alle(QStringLiteral("/usr/share/libglabels-3.0/templates"));
        QVERIFY2(boegen.size() > 1000, qPrintable(QString::number(boegen.size())));
        const bogen::Bogen *b = bogen::finden(boegen, name);
        QVERIFY(b);
        QCOMPARE(b->zellen.size(), zellen);
        QCOMPARE(b->raster(), raster);
        QVERIFY(nahe(b->zellen.at(0).left(), erste.left()) && nahe(b->zellen.at(0).top(), erste.top()));
        QVERIFY(nahe(b->etikettMm.width(), erste.width()) && nahe(b->etikettMm.height(), erste.height()));
        QVERIFY(nahe(b->eckeMm, ecke));
        QVERIFY(!bogen::suchen(boegen, name.section(QLatin1Char(' '), 1)).isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("treffer");
        QTest::newRow("number") << "l10" << QStringList{"Probe L10"};
        QTest::newRow("maker and number") << "probe ver" << QStringList{"Probe Versetzt"};
        QTest::newRow("words in any order") << "Grund Probe" << QStringList{"Probe Grund"};
        QTest::newRow("none") << "Herma 4464" << QStringList{};
        QTest::newRow("all") << "  " << QStringList{"Gastwerk Standard", "Probe Grund", "Probe Kette", "Probe L10",
                                                     "Probe Mitte", "Probe Versetzt"};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, treffer);
        QStringList namen;
        for (const bogen::Bogen &b : bogen::suchen(bogen::alle(probeOrdner), text))
            namen << b.name();
        QCOMPARE(namen, treffer);
    }
};

QTEST_GUILESS_MAIN(TstEtikettenBogen)
#include "tst_etiketten_bogen.moc"
