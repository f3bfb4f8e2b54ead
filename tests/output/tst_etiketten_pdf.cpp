// Labels on real sheets and window envelopes, written through gastwerk-cli
// and read back with poppler: every address lies in its label cell (the
// cells computed here from the template file itself), the first in the
// start cell; a long name is made smaller, never cut; an envelope's address
// lies in the window of its format.

#include "../data/guest_fixture.h"
#include "datei_fixture.h"
#include "fake_messages.h"
#include "pdf_reader.h"
#include "test_env.h"

#include "cli/cli_commands.h"
#include "output/druck_auftraege.h"
#include "output/druck_einstellungen.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

const QString vorlagen = QStringLiteral("/usr/share/libglabels-3.0/templates");

class KeineEingabe : public CliInput
{
public:
    bool isTerminal() const override { return false; }
    QString readLine(bool) override { return {}; }
};

int cli(const QStringList &args, QString *err)
{
    KeineEingabe in;
    QString out;
    err->clear();
    QTextStream o(&out), e(err);
    return runCli(QStringList{"gastwerk-cli"} + args, o, e, in, nullptr);
}

double laenge(QString v)
{
    static const QList<std::pair<QString, double>> einheiten{
        {"pt", 25.4 / 72}, {"in", 25.4}, {"mm", 1.0}, {"cm", 10.0}};
    for (const auto &[name, faktor] : einheiten)
        if (v.endsWith(name))
            return v.chopped(2).toDouble() * faktor;
    return v.toDouble() * 25.4 / 72;
}

QString attribut(const QString &tag, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    return re.match(tag).captured(1);
}

// The cells of brand's part as its template file gives them (following an
// equiv), row by row: read with nothing of the program's reader.
QList<QRectF> zellenAusDatei(const QString &datei, const QString &brand, QString part)
{
    QFile f(vorlagen + QLatin1Char('/') + datei);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    for (int schritt = 0; schritt < 3; ++schritt) {
        const QRegularExpression start(
            QStringLiteral("<Template[^>]*brand=\"%1\"[^>]*part=\"%2\"[^>]*>").arg(brand, QRegularExpression::escape(part)));
        const QRegularExpressionMatch m = start.match(text);
        if (!m.hasMatch())
            return {};
        const QString equiv = attribut(m.captured(0), QStringLiteral("equiv"));
        if (!equiv.isEmpty()) {
            part = equiv;
            continue;
        }
        const QString body = text.mid(m.capturedEnd(), text.indexOf(QLatin1String("</Template>"), m.capturedEnd()) -
                                                            m.capturedEnd());
        const QRegularExpressionMatch label = QRegularExpression(QStringLiteral("<Label-rectangle[^>]*>")).match(body);
        const double w = laenge(attribut(label.captured(0), "width"));
        const double h = laenge(attribut(label.captured(0), "height"));
        QList<QRectF> zellen;
        for (auto it = QRegularExpression(QStringLiteral("<Layout[^>]*>")).globalMatch(body); it.hasNext();) {
            const QString l = it.next().captured(0);
            for (int r = 0; r < attribut(l, "ny").toInt(); ++r)
                for (int c = 0; c < attribut(l, "nx").toInt(); ++c)
                    zellen << QRectF(laenge(attribut(l, "x0")) + c * laenge(attribut(l, "dx")),
                                     laenge(attribut(l, "y0")) + r * laenge(attribut(l, "dy")), w, h);
        }
        return zellen;
    }
    return {};
}

bool innen(const PdfWord &w, const QRectF &r)
{
    return w.x >= r.left() && w.right <= r.right() && w.y >= r.top() && w.bottom <= r.bottom();
}

// Guest i: "Herrn / Vor<i> Name<i> / Weg<i> <i> / <plz> Ort<i>", in name order.
bool gaesteAnlegen(TestDatabase &db, int anzahl)
{
    for (int i = 1; i <= anzahl; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        if (!execBound(db, QStringLiteral("insert into ort (ort_pk, plz, ortname) values (?, ?, ?)"),
                       {100 + i, QStringLiteral("10%1").arg(n), QStringLiteral("Ort%1").arg(n)}) ||
            !execBound(db, QStringLiteral("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, strasse,"
                                          " haus_nr, eingeladen) values (?, ?, 1, ?, ?, ?, ?, 1)"),
                       {100 + i, 100 + i, QStringLiteral("Name%1").arg(n), QStringLiteral("Vor%1").arg(n),
                        QStringLiteral("Weg%1").arg(n), n}) ||
            !execBound(db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 1)"), {100 + i}))
            return false;
    }
    return true;
}

} // namespace

class TstEtikettenPdf : public QObject, private DateiFixture
{
    Q_OBJECT

private slots:
    void init() { anfangen(); }
    void cleanup() { aufhoeren(); }

    void labelsInTheirCells_data()
    {
        QTest::addColumn<QString>("bogen");
        QTest::addColumn<QString>("datei");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("gaeste");
        // Three makers, three grids; an equiv; round corners; a used sheet.
        QTest::newRow("Zweckform 3475 from 1") << "Zweckform 3475" << "zweckform-iso-templates.xml" << 1 << 30;
        QTest::newRow("Zweckform 3475 from 17") << "Zweckform 3475" << "zweckform-iso-templates.xml" << 17 << 10;
        QTest::newRow("Avery L7163 from 6") << "Avery L7163" << "avery-iso-templates.xml" << 6 << 12;
        QTest::newRow("Herma 4464 from 24") << "Herma 4464" << "herma-iso-templates.xml" << 24 << 3;
        QTest::newRow("Avery 5160 Letter") << "Avery 5160" << "avery-us-templates.xml" << 2 << 5;
        // An equiv of Herma 4103, 3 × 7 with round corners.
        QTest::newRow("Herma 10007 from 10") << "Herma 10007" << "herma-iso-templates.xml" << 10 << 15;
        // One column of four large labels with round corners, rows apart.
        QTest::newRow("Herma 4284 from 2") << "Herma 4284" << "herma-iso-templates.xml" << 2 << 4;
    }
    void labelsInTheirCells()
    {
        QFETCH(QString, bogen);
        QFETCH(QString, datei);
        QFETCH(int, start);
        QFETCH(int, gaeste);
        const QList<QRectF> zellen =
            zellenAusDatei(datei, bogen.section(' ', 0, 0), bogen.section(' ', 1));
        QVERIFY(!zellen.isEmpty());
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, gaeste));
        const QString pdf = m_dir->filePath(QStringLiteral("etiketten.pdf"));
        QString err;
        QVERIFY2(cli({"pdf", "etiketten", "--bogen", bogen, "--start", QString::number(start), "--fest", "1", "--db",
                      db.name(), "-o", pdf},
                     &err) == 0, qPrintable(err));
        const QList<PdfWord> words = pdfWords(pdf);
        QVERIFY(!words.isEmpty());
        // Every word lies wholly inside one label cell.
        for (const PdfWord &w : words)
            QVERIFY2(std::any_of(zellen.begin(), zellen.end(), [&](const QRectF &z) { return innen(w, z); }),
                     qPrintable(QStringLiteral("%1 at %2,%3-%4,%5 (page %6) is in no cell")
                                    .arg(w.text)
                                    .arg(w.x)
                                    .arg(w.y)
                                    .arg(w.right)
                                    .arg(w.bottom)
                                    .arg(w.page)));
        // Guest i (in name order) in cell start + i - 1, then on from the
        // next sheet's first cell; each block whole in its cell.
        const int proBlatt = int(zellen.size());
        for (int i = 1; i <= gaeste; ++i) {
            const int platz = start - 1 + i - 1;
            const int seite = platz < proBlatt ? 1 : 2 + (platz - proBlatt) / proBlatt;
            const QRectF zelle = zellen.at(platz < proBlatt ? platz : (platz - proBlatt) % proBlatt);
            const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            for (const QString &wort : QStringList{"Vor" + n, "Name" + n, "Weg" + n, "10" + n, "Ort" + n}) {
                const QList<PdfWord> found = wordsNamed(words, wort);
                QVERIFY2(found.size() == 1, qPrintable(wort));
                QCOMPARE(found.at(0).page, seite);
                QVERIFY2(innen(found.at(0), zelle), qPrintable(wort));
            }
        }
        // The salutation line, once per label.
        QCOMPARE(wordsNamed(words, QStringLiteral("Herrn")).size(), gaeste);
        QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")).toInt(), 1 + (start - 1 + gaeste - 1) / proBlatt);
    }

    void longNameShrinksWithinItsCell()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 2));
        const QString lang = QStringLiteral("Hohenzollern-Sigmaringen-Wittelsbach-Oldenburg");
        QVERIFY(execBound(db, QStringLiteral("update person set name = ?, adr_zusatz = ? where person_pk = 102"),
                          {lang, QStringLiteral("c/o Verwaltung der Schlösser und Gärten")}));
        const QString pdf = m_dir->filePath(QStringLiteral("lang.pdf"));
        QString err;
        QVERIFY2(cli({"pdf", "etiketten", "--bogen", "Zweckform 3475", "--db", db.name(), "-o", pdf}, &err) == 0, qPrintable(err));
        const QList<QRectF> zellen = zellenAusDatei("zweckform-iso-templates.xml", "Zweckform", "3475");
        const QList<PdfWord> words = pdfWords(pdf);
        const QList<PdfWord> name = wordsNamed(words, lang);
        QCOMPARE(name.size(), 1);
        // Whole (not cut) and inside the first cell (it sorts first);
        // smaller than a short block.
        QVERIFY(innen(name.at(0), zellen.at(0)));
        const PdfWord kurz = wordsNamed(words, QStringLiteral("Name01")).value(0);
        QVERIFY(innen(kurz, zellen.at(1)));
        const double hoehe = name.at(0).bottom - name.at(0).y, normal = kurz.bottom - kurz.y;
        QVERIFY2(hoehe < normal * 0.9, qPrintable(QStringLiteral("%1 vs %2").arg(hoehe).arg(normal)));
        QVERIFY(wordsNamed(words, QStringLiteral("Gärten")).size() == 1);
        QVERIFY(innen(wordsNamed(words, QStringLiteral("Gärten")).at(0), zellen.at(0)));
        // The short block is centred vertically: as much room above as below.
        double oben = 1e9, unten = 0;
        for (const PdfWord &w : words)
            if (innen(w, zellen.at(1))) {
                oben = std::min(oben, w.y);
                unten = std::max(unten, w.bottom);
            }
        QVERIFY2(std::abs((oben - zellen.at(1).top()) - (zellen.at(1).bottom() - unten)) < 1.5,
                 qPrintable(QStringLiteral("%1 above, %2 below").arg(oben - zellen.at(1).top())
                                .arg(zellen.at(1).bottom() - unten)));
    }

    // A label too small for the address: refused with the guest named, no
    // file, rather than a sheet printed in type no one can read (or blank).
    void blockTooLargeForTheLabelRefused_data()
    {
        QTest::addColumn<QString>("bogen");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("gast");
        // An installed sheet of spine labels, 5.6 mm across.
        QTest::newRow("spine labels") << "Avery 5691-Spine"
                                      << "Vor01"
                                      << "Name01"
                                      << "Vor01 Name01";
        // Labels of 5 mm: nothing but margin.
        QTest::newRow("labels no larger than their margins") << "Probe Winzig"
                                                             << "Vor01"
                                                             << "Name01"
                                                             << "Vor01 Name01";
        // First name and name of the full column widths on an everyday sheet.
        const QString vorname = QStringLiteral("Annabell").repeated(6),
                      name = QStringLiteral("Wolkenkratzer").repeated(3);
        QTest::newRow("name far too long") << "Zweckform 3475" << vorname << name << vorname + QLatin1Char(' ') + name;
    }
    void blockTooLargeForTheLabelRefused()
    {
        QFETCH(QString, bogen);
        QFETCH(QString, vorname);
        QFETCH(QString, name);
        QFETCH(QString, gast);
        QTemporaryDir ordner;
        QFile vorlage(ordner.filePath(QStringLiteral("probe-templates.xml")));
        QVERIFY(vorlage.open(QIODevice::WriteOnly));
        vorlage.write("<Glabels-templates><Template brand=\"Probe\" part=\"Winzig\" size=\"A4\">"
                      "<Label-rectangle id=\"0\" width=\"5mm\" height=\"5mm\"><Layout nx=\"20\" ny=\"20\""
                      " x0=\"10mm\" y0=\"10mm\" dx=\"6mm\" dy=\"6mm\"/></Label-rectangle></Template>"
                      "</Glabels-templates>");
        vorlage.close();
        for (const QString &datei : QDir(vorlagen).entryList({QStringLiteral("*-templates.xml")}))
            QVERIFY(QFile::copy(vorlagen + QLatin1Char('/') + datei, ordner.filePath(datei)));
        qputenv("GASTWERK_ETIKETTEN_VORLAGEN", ordner.path().toLocal8Bit());
        const auto zurueck = qScopeGuard([] { qunsetenv("GASTWERK_ETIKETTEN_VORLAGEN"); });
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 3));
        QVERIFY(execBound(db, QStringLiteral("update person set vorname = ?, name = ? where person_pk = 101"),
                          {vorname, name}));
        const QString pdf = m_dir->filePath(QStringLiteral("etiketten.pdf"));
        QString err;
        QVERIFY(cli({"pdf", "etiketten", "--bogen", bogen, "--db", db.name(), "-o", pdf}, &err) != 0);
        QVERIFY2(err.contains(QStringLiteral("Die Anschrift von %1 passt nicht lesbar auf ein Etikett des Bogens %2")
                                  .arg(gast, bogen)),
                 qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
    }

    // The same for a window envelope: an address too long for the window
    // stops the run before any envelope is printed.
    void blockTooLargeForTheWindowRefused()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 2));
        const QString vorname = QStringLiteral("Annabell").repeated(6),
                      name = QStringLiteral("Wolkenkratzer").repeated(3);
        QVERIFY(execBound(db,
                          QStringLiteral("update person set vorname = ?, name = ?, strasse = ? where person_pk = 102"),
                          {vorname, name, QStringLiteral("Straße").repeated(16)}));
        const QString pdf = m_dir->filePath(QStringLiteral("umschlaege.pdf"));
        QString err;
        QVERIFY(cli({"pdf", "umschlaege", "--format", "DL", "--db", db.name(), "-o", pdf}, &err) != 0);
        QVERIFY2(
            err.contains(QStringLiteral("Die Anschrift von %1 %2 passt nicht lesbar in das Fenster des Umschlags DL")
                             .arg(vorname, name)),
            qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
    }

    // A sender too long for the line over the window is refused, before
    // any envelope; the sender's own lines stay in their corner.
    void senderTooLongForTheWindow()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 1));
        const QString lang =
            QStringLiteral("Prof. Dr. Maximiliane von Hohenzollern-Sigmaringen und Dr. Friedrich-Wilhelm "
                           "Oldenburg-Wittelsbach · c/o Kanzlei · Hauptstraße 100a · 10115 Berlin");
        QString err;
        QVERIFY2(cli({"druck", "einstellen", "--absender", lang}, &err) == 0, qPrintable(err));
        const QString pdf = m_dir->filePath(QStringLiteral("umschlaege.pdf"));
        QVERIFY(cli({"pdf", "umschlaege", "--format", "C6", "--db", db.name(), "-o", pdf}, &err) != 0);
        QVERIFY2(err.contains(QStringLiteral("Die Absenderzeile \"%1\" ist zu lang für das Fenster").arg(lang)),
                 qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
        // Shorter over the window, still long at the top left: in its corner.
        QVERIFY2(cli({"druck", "einstellen", "--absender",
                      "Maximiliane von Hohenzollern-Sigmaringen und Friedrich Oldenburg · Berlin"},
                     &err) == 0,
                 qPrintable(err));
        QVERIFY2(cli({"pdf", "umschlaege", "--format", "C6", "--db", db.name(), "-o", pdf}, &err) == 0,
                 qPrintable(err));
        druck_auftraege::Umschlag c6;
        QVERIFY(druck_auftraege::umschlag(QStringLiteral("C6"), &c6));
        for (const PdfWord &w : pdfWords(pdf))
            if (!innen(w, c6.fenster))
                QVERIFY2(innen(w, QRectF(10, 8, 80, 30).adjusted(-0.3, -0.3, 0.3, 0.3)), qPrintable(w.text));
    }

    // A guest without street or place is named before the run; the labels
    // and envelopes are still written.
    void guestWithoutAddressNamed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("labels") << QStringList{"pdf", "etiketten", "--bogen", "Zweckform 3475"};
        QTest::newRow("envelopes") << QStringList{"pdf", "umschlaege", "--format", "DL"};
    }
    void guestWithoutAddressNamed()
    {
        QFETCH(QStringList, args);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 3));
        QVERIFY(
            execBound(db, QStringLiteral("update person set strasse = NULL, haus_nr = NULL where person_pk = 102")));
        QVERIFY(execBound(db, QStringLiteral("update ort set plz = '', ortname = NULL where ort_pk = 103")));
        const QString pdf = m_dir->filePath(QStringLiteral("aus.pdf"));
        QString err;
        QVERIFY2(cli(args + QStringList{"--db", db.name(), "-o", pdf}, &err) == 0, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("Ohne Straße oder Ort: Vor02 Name02, Vor03 Name03.")), qPrintable(err));
        QCOMPARE(wordsNamed(pdfWords(pdf), QStringLiteral("Name01")).size(), 1);
    }

    void printerOffsetMovesLabels()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 1));
        QString err;
        const QString ohne = m_dir->filePath(QStringLiteral("ohne.pdf")), mit = m_dir->filePath(QStringLiteral("mit.pdf"));
        QVERIFY2(cli({"pdf", "etiketten", "--bogen", "Herma 4464", "--db", db.name(), "-o", ohne}, &err) == 0, qPrintable(err));
        QVERIFY2(cli({"druck", "einstellen", "--versatz", "1.5,-0.5"}, &err) == 0, qPrintable(err));
        QCOMPARE(druck_einstellungen::laden().versatzRechtsMm, 1.5);
        QVERIFY2(cli({"pdf", "etiketten", "--bogen", "Herma 4464", "--db", db.name(), "-o", mit}, &err) == 0, qPrintable(err));
        const PdfWord a = wordsNamed(pdfWords(ohne), QStringLiteral("Name01")).value(0);
        const PdfWord b = wordsNamed(pdfWords(mit), QStringLiteral("Name01")).value(0);
        QVERIFY(std::abs(b.x - a.x - 1.5) < 0.05 && std::abs(b.y - a.y + 0.5) < 0.05);
        // The calibration page draws the cells where the labels now go.
        const QString probe = m_dir->filePath(QStringLiteral("probe.pdf"));
        QVERIFY2(cli({"pdf", "kalibrierung", "--bogen", "Herma 4464", "-o", probe}, &err) == 0, qPrintable(err));
        QVERIFY(!wordsNamed(pdfWords(probe), QStringLiteral("Probeseite")).isEmpty());
        QCOMPARE(lineAt(pdfWords(probe), 1, wordsNamed(pdfWords(probe), QStringLiteral("Versatz")).value(0).x,
                        wordsNamed(pdfWords(probe), QStringLiteral("Versatz")).value(0).y, 60),
                 QStringLiteral("Versatz rechts 1,5 mm, unten -0,5 mm"));
    }

    // A settings file edited by hand (or by an older program) with an offset
    // that is no number or lies past the sheet: the labels stay in their
    // cells, the offset counts as none.
    void offsetFromFileOffTheSheetIgnored_data()
    {
        QTest::addColumn<QString>("rechts");
        QTest::addColumn<QString>("unten");
        QTest::newRow("not a number") << "nan"
                                      << "0";
        QTest::newRow("far right") << "5000"
                                   << "0";
        QTest::newRow("far up") << "0"
                                << "-400";
        QTest::newRow("endless") << "inf"
                                 << "-inf";
    }
    void offsetFromFileOffTheSheetIgnored()
    {
        QFETCH(QString, rechts);
        QFETCH(QString, unten);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 2));
        QString err;
        QVERIFY2(cli({"druck", "einstellen", "--versatz", "1,1"}, &err) == 0, qPrintable(err));
        QFile datei(druck_einstellungen::ablage());
        QVERIFY(datei.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(datei.readAll());
        datei.close();
        text.replace(QRegularExpression(QStringLiteral("versatz_rechts_mm=[^\n]*")), "versatz_rechts_mm=" + rechts)
            .replace(QRegularExpression(QStringLiteral("versatz_unten_mm=[^\n]*")), "versatz_unten_mm=" + unten);
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(text.toUtf8());
        datei.close();
        const druck_einstellungen::Einstellungen e = druck_einstellungen::laden();
        QCOMPARE(e.versatzRechtsMm, 0.0);
        QCOMPARE(e.versatzUntenMm, 0.0);
        const QString pdf = m_dir->filePath(QStringLiteral("etiketten.pdf"));
        QVERIFY2(cli({"pdf", "etiketten", "--bogen", "Zweckform 3475", "--db", db.name(), "-o", pdf}, &err) == 0,
                 qPrintable(err));
        const QList<QRectF> zellen = zellenAusDatei("zweckform-iso-templates.xml", "Zweckform", "3475");
        const QList<PdfWord> words = pdfWords(pdf);
        for (const QString &wort : {QStringLiteral("Name01"), QStringLiteral("Name02")}) {
            const QList<PdfWord> found = wordsNamed(words, wort);
            QVERIFY2(found.size() == 1, qPrintable(wort));
            QVERIFY2(innen(found.at(0), zellen.at(wort.endsWith('1') ? 0 : 1)), qPrintable(wort));
        }
    }

    void wrongChoicesRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("unknown sheet") << QStringList{"pdf", "etiketten", "--bogen", "Zweckform 99999", "-o", "x.pdf"}
                                       << "Kein Etikettenbogen";
        QTest::newRow("start past the sheet")
            << QStringList{"pdf", "etiketten", "--bogen", "Herma 4464", "--start", "25", "-o", "x.pdf"} << "nur 24";
        QTest::newRow("start zero") << QStringList{"pdf", "etiketten", "--bogen", "Herma 4464", "--start", "0", "-o",
                                                   "x.pdf"}
                                    << "--start erwartet";
        QTest::newRow("start without sheet") << QStringList{"pdf", "etiketten", "--start", "3", "-o", "x.pdf"}
                                             << "--start nur mit";
        QTest::newRow("envelope without format") << QStringList{"pdf", "umschlaege", "-o", "x.pdf"} << "--format";
        QTest::newRow("unknown format") << QStringList{"pdf", "umschlaege", "--format", "C4", "-o", "x.pdf"}
                                        << "--format erwartet";
        QTest::newRow("no match") << QStringList{"bogen", "liste", "Gibtsnicht 0000"} << "Kein Bogen passt";
        // No number or no end: every label would land beside its cell.
        QTest::newRow("offset not a number")
            << QStringList{"druck", "einstellen", "--versatz", "nan,0"} << "--versatz erwartet";
        QTest::newRow("offset endless") << QStringList{"druck", "einstellen", "--versatz", "0,inf"}
                                        << "--versatz erwartet";
    }
    void wrongChoicesRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, meldung);
        TestDatabase db;
        REQUIRE_DB(db);
        QString err;
        QVERIFY(cli(args + (args.first() == "pdf" ? QStringList{"--db", db.name()} : QStringList{}), &err) != 0);
        QVERIFY2(err.contains(meldung), qPrintable(err));
        QVERIFY(!QFile::exists(QStringLiteral("x.pdf")));
    }

    // An event without guests gives no empty sheet and no file.
    void nothingToPrint_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("labels") << QStringList{"pdf", "etiketten", "--bogen", "Herma 4464"};
        QTest::newRow("envelopes") << QStringList{"pdf", "umschlaege", "--format", "DL"};
    }
    void nothingToPrint()
    {
        QFETCH(QStringList, args);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 2));
        QVERIFY(execBound(db, QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (7, 'Leer')")));
        const QString pdf = m_dir->filePath(QStringLiteral("leer.pdf"));
        QString err;
        QCOMPARE(cli(args + QStringList{"--fest", "7", "--db", db.name(), "-o", pdf}, &err), 1);
        QVERIFY2(err.contains(QLatin1String("Keine Seite zu schreiben")), qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
    }

    void sheetList()
    {
        KeineEingabe in;
        QString out, err;
        QTextStream o(&out), e(&err);
        QCOMPARE(runCli({"gastwerk-cli", "bogen", "liste", "herma 4464"}, o, e, in, nullptr), 0);
        // Unquoted words search as one.
        QCOMPARE(runCli({"gastwerk-cli", "bogen", "liste", "Herma", "4464"}, o, e, in, nullptr), 0);
        o.flush();
        QCOMPARE(out, QStringLiteral("Herma\t4464\t70,2 × 37 mm\t3 × 8\tA4\tMailing Labels\n").repeated(2));
    }

    void envelopeAddressInWindow_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSizeF>("blatt");
        QTest::addColumn<QRectF>("fenster");
        // DIN 680: 90 × 45 mm, 20 mm from the left, 15 mm from the bottom;
        // on C5 50 mm from the top.
        QTest::newRow("DL") << "DL" << QSizeF(220, 110) << QRectF(20, 50, 90, 45);
        QTest::newRow("C6/5") << "C6/5" << QSizeF(229, 114) << QRectF(20, 54, 90, 45);
        QTest::newRow("C6") << "c6" << QSizeF(162, 114) << QRectF(20, 54, 90, 45);
        QTest::newRow("C5") << "C5" << QSizeF(229, 162) << QRectF(20, 50, 90, 45);
    }
    void envelopeAddressInWindow()
    {
        QFETCH(QString, format);
        QFETCH(QSizeF, blatt);
        QFETCH(QRectF, fenster);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(gaesteAnlegen(db, 3));
        QVERIFY(execBound(db, QStringLiteral("update person set adr_zusatz = 'Hinterhaus links' where person_pk = 102")));
        QString err;
        QVERIFY2(cli({"druck", "einstellen", "--absender", "Anna und Max Muster · Lindenweg 3 · 12345 Berlin"}, &err) == 0, qPrintable(err));
        const QString pdf = m_dir->filePath(QStringLiteral("umschlag.pdf"));
        QVERIFY2(cli({"pdf", "umschlaege", "--format", format, "--db", db.name(), "-o", pdf}, &err) == 0, qPrintable(err));
        QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
        const QString groesse = pdfInfo(pdf, QStringLiteral("Page size"));
        const QStringList pt = groesse.split(' ');
        QVERIFY2(std::abs(pt.value(0).toDouble() * 25.4 / 72 - blatt.width()) < 0.5 &&
                     std::abs(pt.value(2).toDouble() * 25.4 / 72 - blatt.height()) < 0.5,
                 qPrintable(groesse));
        const QList<PdfWord> words = pdfWords(pdf);
        for (int i = 1; i <= 3; ++i) {
            const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            for (const QString &wort : QStringList{"Herrn", "Vor" + n, "Name" + n, "Weg" + n, "Ort" + n}) {
                const QList<PdfWord> found = wordsNamed(words, wort, i);
                QVERIFY2(found.size() == 1, qPrintable(wort));
                QVERIFY2(innen(found.at(0), fenster),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(wort).arg(found.at(0).x).arg(found.at(0).y)));
            }
        }
        QVERIFY(innen(wordsNamed(words, QStringLiteral("Hinterhaus"), 2).value(0), fenster));
        // The sender line at the window's top, above the address; the
        // sender's lines also at the top left, outside the window.
        const QList<PdfWord> linden = wordsNamed(words, QStringLiteral("Lindenweg"), 1);
        QCOMPARE(linden.size(), 2);
        const PdfWord imFenster = innen(linden.at(0), fenster) ? linden.at(0) : linden.at(1);
        QVERIFY(innen(imFenster, fenster));
        QVERIFY(imFenster.bottom <= wordsNamed(words, QStringLiteral("Herrn"), 1).value(0).y);
        QVERIFY(imFenster.bottom - imFenster.y < 3.5);
    }
};

QTEST_MAIN(TstEtikettenPdf)
#include "tst_etiketten_pdf.moc"
