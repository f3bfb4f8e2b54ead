#include "data/db_pipe.h"
#include "data/import/import_dateien.h"
#include "db/main_dm.h"
#include "export_expected.h"
#include "export_fixture.h"
#include "fake_messages.h"
#include "output/export_dateien.h"
#include "output/id_liste.h"
#include "test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <csignal>
#include <sys/resource.h>

// The id list, the file writers on rows read from a seeded database, the
// extension rule and the all-or-nothing save.
class TestExportDateien : public QObject
{
    Q_OBJECT

private slots:
    void idListeParse_data();
    void idListeParse();
    void statementsHoldOnlyTheLists();

    void filesFromDatabase_data();
    void filesFromDatabase();
    void guestWithoutNumberListedOnce_data();
    void guestWithoutNumberListedOnce();
    void readFailureShowsBox_data();
    void readFailureShowsBox();

    void extension_data();
    void extension();
    void xmlReadsBackEveryValue_data();
    void xmlReadsBackEveryValue();

    void failedWriteLeavesEarlierFile();
    void missingFolderReportsReason();
    void xmlAsQtsWriterWroteIt_data();
    void xmlAsQtsWriterWroteIt();
    void streamedFileHasTheSameBytes_data();
    void streamedFileHasTheSameBytes();
    void streamRefusedHalfWayLeavesEarlierFile_data();
    void streamRefusedHalfWayLeavesEarlierFile();

    void cellsNeverBecomeFormulas_data();
    void cellsNeverBecomeFormulas();
    void importReadsEveryCellBack_data();
    void importReadsEveryCellBack();
    void utf8HoldsEveryNameAndCp1252NamesWhatItLost();
};

namespace {

// Enough rows for several pieces of the streamed writers, with characters
// that take two and three bytes and values the XML writer must escape.
ExportListen manyRows()
{
    ExportListen rows;
    for (int i = 0; i < 6000; ++i) {
        const QString n = QString::number(i);
        rows.append({QStringLiteral("Fest %1 \u20ac").arg(i / 2000), QStringLiteral("M\u00fcller") + n,
                     QStringLiteral("J\u00f6rg"), QStringLiteral("Stra\u00dfe <%1>").arg(i % 97), n,
                     i % 3 ? QString() : QStringLiteral("c/o A & B\r\nHof"), QStringLiteral("8000"),
                     QStringLiteral("Z\u00fcrich"), QStringLiteral("Telefon"), QStringLiteral("079 ") + n,
                     QStringLiteral("Herr"), QStringLiteral("ja"), QStringLiteral("nein"), QStringLiteral("ja"),
                     QStringLiteral("nein")});
    }
    return rows;
}

// Streams rows as kind ("adressen" or "xml") to out; false when out refused.
bool stream(const QString &kind, const ExportListen &rows, const export_dateien::Ausgabe &out)
{
    if (kind == "xml") {
        export_dateien::XmlDatei datei(out);
        for (qsizetype i = 0; i < rows.size(); ++i)
            datei.add(rows.row(i));
        return datei.finish().isEmpty() && !datei.failed();
    }
    export_dateien::AdressDatei datei(out);
    for (qsizetype i = 0; i < rows.size(); ++i)
        datei.add(rows.row(i));
    return datei.flush();
}

// The XML file as Qt's stream writer writes it, the way the files were
// written before the writer wrote the elements itself.
QByteArray xmlByQt(const ExportListen &rows)
{
    using export_dateien::xml_text;
    QString out;
    QXmlStreamWriter writer(&out);
    writer.writeStartElement("Adressdaten");
    QString group;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ExportZeile row = rows.row(i);
        if (i == 0 || row.stimme != group) {
            if (i > 0)
                writer.writeEndElement();
            writer.writeStartElement("Kategorie");
            writer.writeAttribute("name", xml_text(export_dateien::durch_cp1252(row.stimme)));
            group = row.stimme;
        }
        writer.writeStartElement("Person");
        writer.writeAttribute("nummer", QString::number(i + 1));
        const QStringList names{"anrede", "name",       "vorname", "strasse",           "nummer",
                                "adreszusatz", "plz",  "ort",     "kontaktart",        "kontakt",
                                "Eingeladen",  "Einladung_versant", "Verdankt", "Geantwortet"};
        const QStringList values{row.anrede,     row.name,       row.vorname, row.str_name,  row.haus_nr,
                                 row.adr_zusatz, row.plz,        row.ortname, row.nummer_art, row.nummer,
                                 row.eingeladen, row.versendet,  row.verdankt, row.geantwortet};
        for (qsizetype k = 0; k < names.size(); ++k) {
            const QStringList parts = xml_text(values.at(k)).split('\r');
            writer.writeStartElement(names.at(k));
            for (qsizetype p = 0; p < parts.size(); ++p) {
                if (p > 0)
                    writer.writeEntityReference("#13");
                writer.writeCharacters(parts.at(p));
            }
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    if (rows.size() > 0)
        writer.writeEndElement();
    writer.writeEndElement();
    return out.toUtf8();
}

} // namespace

void TestExportDateien::idListeParse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("list");
    QTest::newRow("several") << "1,3,4" << true << "(1, 3, 4)";
    QTest::newRow("blanks") << " 2 , 5" << true << "(2, 5)";
    QTest::newRow("zero and negative") << "0,-7" << true << "(0, -7)";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("empty entry") << "1,,3" << false << "";
    QTest::newRow("semicolon") << "1;3" << false << "";
    QTest::newRow("blank inside") << "1 3" << false << "";
    QTest::newRow("plus sign") << "+3" << false << "";
    QTest::newRow("fraction") << "1.5" << false << "";
    QTest::newRow("too large") << "99999999999" << false << "";
    QTest::newRow("statement") << "1) or (1=1" << false << "";
    QTest::newRow("arabic digits") << QString::fromUtf8("١") << false << "";
}

void TestExportDateien::idListeParse()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, list);
    bool parsed = !ok;
    const IdListe ids = IdListe::parse(typed, &parsed);
    QCOMPARE(parsed, ok);
    if (ok)
        QCOMPARE(ids.text(), list);
    QCOMPARE(IdListe().text(), QStringLiteral("(1)"));
}

void TestExportDateien::statementsHoldOnlyTheLists()
{
    const QString exportSql = Tdm_main::qry_person_export(IdListe({1, 3}), IdListe({2}));
    QVERIFY(exportSql.contains("where r.stimme_fk in (1, 3)\n and (t.nummer_fk in (2) or t.nummer_fk is null)\n"
                               " order by r.stimme_fk, a.name, a.vorname, t.nummer_fk, t.nummer"));
    const QString geladen = Tdm_main::qry_geb_liste(IdListe({4}), true);
    QVERIFY(geladen.endsWith("where stimme_fk in (4)\nand geburtsdatum is not null\nand geburtsdatum >= "
                             "'1900-01-01'\nand eingeladen <> 0\norder by monat, tag, name, vorname, geburtsdatum"));
    QVERIFY(!Tdm_main::qry_geb_liste(IdListe(), false).contains("eingeladen"));
}

void TestExportDateien::filesFromDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("fest");
    QTest::addColumn<QList<int>>("nummer");
    QTest::addColumn<bool>("geladen");
    QTest::addColumn<QString>("expected");
    const QList<int> all{1, 2, 3};
    QTest::newRow("addresses") << "adressen" << all << QList<int>{1, 2} << false << "adressen.tab";
    QTest::newRow("birthdays") << "geburtstage" << all << QList<int>{} << false << "geburtstage.txt";
    QTest::newRow("birthdays invited") << "geburtstage" << all << QList<int>{} << true << "geburtstage_geladen.txt";
    QTest::newRow("xml") << "xml" << all << QList<int>{1, 2} << false << "adressen.xml";
    QTest::newRow("addresses, no row") << "adressen" << QList<int>{9} << QList<int>{} << false << "leer.tab";
    QTest::newRow("birthdays, no row") << "geburtstage" << QList<int>{9} << QList<int>{} << false << "leer_geb.txt";
    QTest::newRow("xml, no row") << "xml" << QList<int>{9} << QList<int>{1} << false << "leer.xml";
}

void TestExportDateien::filesFromDatabase()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, fest);
    QFETCH(QList<int>, nummer);
    QFETCH(bool, geladen);
    QFETCH(QString, expected);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    FakeMessages messages;
    db_pipe pipe;
    QByteArray bytes;
    if (kind == "geburtstage") {
        GeburtstagListen rows;
        QCOMPARE(pipe.geburtstag_liste(IdListe(fest), geladen, rows), 0);
        bytes = export_dateien::geburtstage(rows);
    } else {
        ExportListen rows;
        QCOMPARE(pipe.export_person(IdListe(fest), IdListe(nummer), rows), 0);
        bytes = kind == "xml" ? export_dateien::xml(rows) : export_dateien::adressen(rows);
    }
    QVERIFY(messages.boxes().isEmpty());
    QVERIFY(sameBytes(bytes, expectedFile(expected), expected));
}

// A guest without any number stands once on the list, with empty number
// fields, among the rows of the chosen kinds; every other row stays as it was.
void TestExportDateien::guestWithoutNumberListedOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("ownRow");
    QTest::newRow("addresses") << "adressen" << "adressen.tab"
                               << QByteArray("Frau\tNummerlos\tNina\tWeg 1\t\t3000\tBern\t\t\tja\tnein\tnein\tnein\r\n");
    QTest::newRow("xml") << "xml" << "adressen.xml"
                         << QByteArray("<anrede>Frau</anrede><name>Nummerlos</name><vorname>Nina</vorname>"
                                       "<strasse>Weg</strasse><nummer>1</nummer><adreszusatz></adreszusatz>"
                                       "<plz>3000</plz><ort>Bern</ort><kontaktart></kontaktart><kontakt></kontakt>"
                                       "<Eingeladen>ja</Eingeladen><Einladung_versant>nein</Einladung_versant>"
                                       "<Verdankt>nein</Verdankt><Geantwortet>nein</Geantwortet>");
}

void TestExportDateien::guestWithoutNumberListedOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(QByteArray, ownRow);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QVERIFY(addGuestWithoutNumber(db));
    FakeMessages messages;
    ExportListen rows;
    QCOMPARE(db_pipe().export_person(IdListe({1, 2, 3}), IdListe({1, 2}), rows), 0);
    QVERIFY(messages.boxes().isEmpty());
    QByteArray bytes = kind == "xml" ? export_dateien::xml(rows) : export_dateien::adressen(rows);
    QCOMPARE(bytes.count(ownRow), 1);
    QCOMPARE(bytes.count("Nummerlos"), 1);
    if (kind == "xml") {
        // The running numbers after the new guest move on by one; the rest stays.
        QVERIFY(bytes.contains(QByteArray("<Person nummer=\"5\">").append(ownRow).append("</Person>")));
        QCOMPARE(bytes.count("<Person "), expectedFile(expected).count("<Person ") + 1);
        return;
    }
    // Between Müller and Zbinden in the Hochzeit group.
    const qsizetype at = bytes.indexOf(ownRow);
    QVERIFY(bytes.lastIndexOf("juerg@example.ch", at) > 0);
    QVERIFY(bytes.indexOf("Zbinden", at) > at);
    bytes.remove(at, ownRow.size());
    QVERIFY(sameBytes(bytes, expectedFile(expected), expected));
}

void TestExportDateien::readFailureShowsBox_data()
{
    QTest::addColumn<bool>("birthdays");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("export") << false << "telefon"
                            << " Die Daten für den Export können nicht aus der Datenbank gelesen werden";
    QTest::newRow("birthdays") << true << "v_geburtstagsliste"
                               << " Geburtstagsliste kann nicht zusammen gestellt werden";
}

void TestExportDateien::readFailureShowsBox()
{
    QFETCH(bool, birthdays);
    QFETCH(QString, view);
    QFETCH(QString, sentence);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec((view.startsWith("v_") ? "drop view " : "drop table ") + view));
    FakeMessages messages;
    db_pipe pipe;
    ExportListen rows;
    GeburtstagListen geb;
    QCOMPARE(birthdays ? pipe.geburtstag_liste(IdListe(), false, geb) : pipe.export_person(IdListe(), IdListe(), rows),
             -1);
    QCOMPARE(messages.errors(), QStringList{missingTable(db, view) + sentence});
}

void TestExportDateien::extension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("xml");
    QTest::newRow("tab") << "/home/u/liste" << 1 << "/home/u/liste.tab"
                         << "/home/u/liste.xml";
    QTest::newRow("txt") << "/home/u/liste" << 2 << "/home/u/liste.txt"
                         << "/home/u/liste.xml";
    QTest::newRow("csv") << "/home/u/liste" << 3 << "/home/u/liste.csv"
                         << "/home/u/liste.xml";
    QTest::newRow("all files") << "/home/u/liste" << 4 << "/home/u/liste.csv"
                               << "/home/u/liste.xml";
    QTest::newRow("xml type") << "/home/u/liste" << 5 << "/home/u/liste.csv"
                              << "/home/u/liste.xml";
    QTest::newRow("own extension") << "/home/u/liste.dat" << 1 << "/home/u/liste.dat"
                                   << "/home/u/liste.dat";
    QTest::newRow("point in user folder") << "/home/hans.muster/liste" << 2 << "/home/hans.muster/liste.txt"
                                          << "/home/hans.muster/liste.xml";
    QTest::newRow("hidden folder") << "/home/u/.local/export" << 1 << "/home/u/.local/export.tab"
                                   << "/home/u/.local/export.xml";
}

void TestExportDateien::extension()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QString, text);
    QFETCH(QString, xml);
    QCOMPARE(export_dateien::mit_endung(typed, filter), text);
    QCOMPARE(export_dateien::mit_xml_endung(typed), xml);
}

// Cases the XML fuzzer found: a value the file cannot hold as it stands must
// neither break the file for every reader nor come back changed unnoticed.
void TestExportDateien::xmlReadsBackEveryValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("control character") << QStringLiteral("a\u0001b") << "a?b";
    QTest::newRow("NUL") << QString(QChar(0)) << "?";
    QTest::newRow("unpaired surrogate") << QString(QChar(0xD800)) + "x" << "?x";
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << "?";
    QTest::newRow("surrogate pair stays") << QStringLiteral("\U0001F389") << QStringLiteral("\U0001F389");
    QTest::newRow("CR LF stays") << "Zeile 1\r\nZeile 2\r" << "Zeile 1\r\nZeile 2\r";
    QTest::newRow("tab and markup stay") << "\t<a href=\"x\">&amp;</a>" << "\t<a href=\"x\">&amp;</a>";
}

void TestExportDateien::xmlReadsBackEveryValue()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    ExportListen rows;
    rows.append({value, value, "", "", "", "", value, "", "", "", "", "", "", "", ""});
    QXmlStreamReader reader(export_dateien::xml(rows));
    QStringList names, texts;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("Kategorie"))
            names << reader.attributes().value("name").toString();
        else if (reader.name() == QLatin1String("name") || reader.name() == QLatin1String("plz"))
            texts << reader.readElementText();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(texts, QStringList({readBack, readBack}));
    QCOMPARE(names, QStringList{export_dateien::xml_text(export_dateien::durch_cp1252(value))});
}

void TestExportDateien::failedWriteLeavesEarlierFile()
{
    // Running as root, no folder permission stops a write; a file-size limit
    // makes the disk refuse half-way, as a full disk would.
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.tab");
    QVERIFY(export_dateien::speichern(path, "good\r\n", nullptr));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = export_dateien::speichern(path, QByteArray(1000, 'x'), &error);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("good\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"liste.tab"});
}

void TestExportDateien::missingFolderReportsReason()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!export_dateien::speichern(dir.filePath("fehlt/liste.tab"), "x", &error));
    QVERIFY(!error.isEmpty());
}

void TestExportDateien::xmlAsQtsWriterWroteIt_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("no row") << QString();
    QTest::newRow("markup and quotes") << "<a href=\"x\">&amp;'</a> ]]>";
    QTest::newRow("tab and line breaks") << "a\tb\nc\r\nd\re";
    QTest::newRow("forbidden characters") << QStringLiteral("x\u0001\u000b") + QChar(0xFFFF) + QChar(0xD800);
    QTest::newRow("beyond the code page") << QStringLiteral("\u20ac \u0142 \U0001F389");
    QTest::newRow("empty") << "";
}

// The file's bytes stay what Qt's stream writer wrote: every value in every
// field and in the event name, and rows over several pieces.
void TestExportDateien::xmlAsQtsWriterWroteIt()
{
    QFETCH(QString, value);
    ExportListen rows;
    if (!value.isNull()) {
        rows = manyRows();
        for (int i = 0; i < 3; ++i)
            rows.append({value + QString::number(i), value, value, value, value, value, value, value, value, value,
                         value, value, value, value, value});
    }
    const QByteArray ours = export_dateien::xml(rows);
    const QByteArray qts = xmlByQt(rows);
    if (ours != qts) {
        qsizetype at = 0;
        while (at < ours.size() && at < qts.size() && ours.at(at) == qts.at(at))
            ++at;
        QFAIL(qPrintable("differ at " + QString::number(at) + ": " + ours.mid(at - 40, 80) + " | " +
                         qts.mid(at - 40, 80)));
    }
}

void TestExportDateien::streamedFileHasTheSameBytes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("addresses") << "adressen";
    QTest::newRow("xml") << "xml";
}

// The streamed file is the file built in memory, byte for byte, and it
// leaves in pieces: a writer that collected everything first would hand it
// over at the end in one.
void TestExportDateien::streamedFileHasTheSameBytes()
{
    QFETCH(QString, kind);
    const ExportListen rows = manyRows();
    const QByteArray whole = kind == "xml" ? export_dateien::xml(rows) : export_dateien::adressen(rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("liste");
    export_dateien::Zieldatei file(path);
    QVERIFY(file.ok());
    int pieces = 0;
    qsizetype largest = 0;
    QVERIFY(stream(kind, rows, [&](QByteArrayView piece) {
        ++pieces;
        largest = std::max(largest, piece.size());
        return file.write(piece);
    }));
    QVERIFY(file.commit());
    QVERIFY2(pieces >= 3, qPrintable(QString::number(pieces)));
    QVERIFY(largest < whole.size() / 2);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == whole);
}

void TestExportDateien::streamRefusedHalfWayLeavesEarlierFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("addresses") << "adressen";
    QTest::newRow("xml") << "xml";
}

// The disk refuses the streamed file after its first pieces: the writer
// stops, commit fails with the reason and the earlier file stays whole,
// without a temporary file left beside it.
void TestExportDateien::streamRefusedHalfWayLeavesEarlierFile()
{
    QFETCH(QString, kind);
    const ExportListen rows = manyRows();
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.tab");
    QVERIFY(export_dateien::speichern(path, "good\r\n", nullptr));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 400 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    export_dateien::Zieldatei file(path);
    int offered = 0;
    const bool streamed = stream(kind, rows, [&](QByteArrayView piece) {
        ++offered;
        return file.write(piece);
    });
    const bool committed = file.commit();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QVERIFY(!streamed);
    QVERIFY(!committed);
    QCOMPARE(offered, 2); // nothing offered after the refused piece
    QVERIFY(!file.errorString().isEmpty());
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("good\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"liste.tab"});
}

QTEST_GUILESS_MAIN(TestExportDateien)
#include "tst_export_dateien.moc"

// What a spreadsheet program would take as a formula gets an apostrophe in
// front; phone numbers and other text stay byte for byte.
void TestExportDateien::cellsNeverBecomeFormulas_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("hyperlink") << "=HYPERLINK(\"http://x\",\"y\")" << "'=HYPERLINK(\"http://x\",\"y\")";
    QTest::newRow("at") << "@SUM(1)" << "'@SUM(1)";
    QTest::newRow("sum") << "=1+1" << "'=1+1";
    QTest::newRow("plus formula") << "+1+1" << "'+1+1";
    QTest::newRow("minus formula") << "-2+3" << "'-2+3";
    QTest::newRow("minus call") << "-cmd|' /C calc'!A0" << "'-cmd|' /C calc'!A0";
    QTest::newRow("phone") << "+41 79 123 45 67" << "+41 79 123 45 67";
    QTest::newRow("phone brackets") << "+49 (0)30 1234-56" << "+49 (0)30 1234-56";
    QTest::newRow("lone dash") << "-" << "-";
    QTest::newRow("apostrophe name") << "'t Hooft" << "'t Hooft";
    QTest::newRow("apostrophe before formula") << "'=1" << "''=1";
    // A spreadsheet program skips blanks in front of a formula.
    QTest::newRow("tab start") << "\t=1" << "' =1";
    QTest::newRow("blank before formula") << " =1+1" << "' =1+1";
    QTest::newRow("no-break space before call") << "\u00a0-cmd|x" << "'\u00a0-cmd|x";
    QTest::newRow("blanks before phone") << "  +41 79 123 45 67" << "  +41 79 123 45 67";
    QTest::newRow("apostrophe before blank formula") << "' @x" << "'' @x";
    QTest::newRow("line break") << "Am M\u00fchlbach 7\r\nHinterhaus" << "Am M\u00fchlbach 7  Hinterhaus";
    QTest::newRow("nul") << QString("Ab") + QChar(0) + "c" << "Abc";
    QTest::newRow("right-to-left override") << QString::fromUtf16(u"\u202Eexe.live") << "exe.live";
    QTest::newRow("plain") << "M\u00fcller" << "M\u00fcller";
}

void TestExportDateien::cellsNeverBecomeFormulas()
{
    QFETCH(QString, value);
    QFETCH(QString, cell);
    ExportListen rows;
    rows.append({"Hochzeit", value, "Anna", "Weg", "1", "", "3000", "Bern", "Tel.", value, "Frau", "ja", "nein",
                 "nein", "nein"});
    for (const auto kodierung : {export_dateien::Kodierung::Windows1252, export_dateien::Kodierung::Utf8}) {
        const QByteArray file = export_dateien::adressen(rows, kodierung);
        const QString text = import_dateien::dekodiere(file, kodierung);
        const QStringList lines = text.split("\r\n");
        QCOMPARE(lines.size(), 4);
        const QStringList cells = lines.at(2).split('\t');
        QCOMPARE(cells.size(), 13);
        QCOMPARE(cells.at(1), cell);
        QCOMPARE(cells.at(8), cell);
    }
    GeburtstagListen geburtstage;
    geburtstage.name << value;
    geburtstage.vorname << "Anna";
    geburtstage.geburtsdatum << "01.02.1990";
    geburtstage.alter << "<1990>";
    const QString text = import_dateien::dekodiere(export_dateien::geburtstage(geburtstage),
                                                   import_dateien::Kodierung::Windows1252);
    QCOMPARE(text.split("\r\n").at(1).split('\t').at(0), cell);
}

// Gastwerk's own export comes back through the import as it left: the
// apostrophe that kept a cell from being a formula goes again, in either code.
void TestExportDateien::importReadsEveryCellBack_data()
{
    QTest::addColumn<int>("kodierung");
    QTest::newRow("windows-1252") << int(export_dateien::Kodierung::Windows1252);
    QTest::newRow("utf-8") << int(export_dateien::Kodierung::Utf8);
}

void TestExportDateien::importReadsEveryCellBack()
{
    QFETCH(int, kodierung);
    const auto k = export_dateien::Kodierung(kodierung);
    const QStringList values = {"=HYPERLINK(\"http://x\",\"y\")", "@SUM(1)", "'=1", "''@x", "'t Hooft",
                                "+41 79 123 45 67", "-", "+1+1", "M\u00fcller", "\u0141ukasz", "\u041f\u0435\u0442\u0440\u043e\u0432"};
    ExportListen rows;
    for (const QString &v : values)
        rows.append({"=Fest", v, v, v, "1", v, "3000", v, "Tel.", v, "Frau", "ja", "nein", "nein", "nein"});
    const import_dateien::Tabelle t = import_dateien::lies_bytes(export_dateien::adressen(rows, k), "a.tab");
    QCOMPARE(t.format, import_dateien::Format::Adressexport);
    QCOMPARE(t.kodierung, k);
    QCOMPARE(t.zeilen.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString v = k == export_dateien::Kodierung::Utf8 ? values.at(i) : export_dateien::durch_cp1252(values.at(i));
        const QStringList &row = t.zeilen.at(i);
        QCOMPARE(row.at(1), v);
        QCOMPARE(row.at(2), v);
        QCOMPARE(row.at(3), v + " 1");
        QCOMPARE(row.at(4), v);
        QCOMPARE(row.at(6), v);
        QCOMPARE(row.at(8), v);
        QCOMPARE(row.at(13), QString("=Fest"));
    }
}

// UTF-8 keeps Polish, Czech, Cyrillic and emoji as they are (with the
// byte-order mark spreadsheet programs know it by); Windows-1252 names each
// guest it could not hold, once.
void TestExportDateien::utf8HoldsEveryNameAndCp1252NamesWhatItLost()
{
    ExportListen rows;
    const auto add = [&rows](const QString &name, const QString &vorname, const QString &nummer) {
        rows.append({"Hochzeit", name, vorname, "Weg", "1", "", "3000", "Bern", "Tel.", nummer, "Herr", "ja", "nein",
                     "nein", "nein"});
    };
    add("Nowak", "\u0141ukasz", "1");
    add("Nowak", "\u0141ukasz", "2");
    add("M\u00fcller", "J\u00fcrg", "3");
    add("Dvo\u0159\u00e1k", "Anton\u00edn", "4");
    add("\u041f\u0435\u0442\u0440\u043e\u0432", "Ivan", "5");
    add("Sonne", "Mia", "\U0001F600");
    // The warning shows stored marks harmlessly, as the lists do.
    add("\u202Eexe.live", "Ma\u0142gorzata", "6");
    export_dateien::AdressDatei utf8({}, export_dateien::Kodierung::Utf8);
    export_dateien::AdressDatei cp1252;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        utf8.add(rows.row(i));
        cp1252.add(rows.row(i));
    }
    const QByteArray u = utf8.bytes();
    QVERIFY(u.startsWith("\xEF\xBB\xBF"));
    QVERIFY(u.contains(QString("Nowak\t\u0141ukasz").toUtf8()));
    QVERIFY(u.contains(QString("\u041f\u0435\u0442\u0440\u043e\u0432\tIvan").toUtf8()));
    QVERIFY(u.contains(QString("Dvo\u0159\u00e1k").toUtf8()));
    QVERIFY(u.contains(QString("\U0001F600").toUtf8()));
    QVERIFY(utf8.verlust().gaeste().isEmpty());

    QCOMPARE(cp1252.bytes(), export_dateien::adressen(rows));
    QVERIFY(cp1252.bytes().contains("Nowak\t?ukasz"));
    QVERIFY(cp1252.bytes().contains("Sonne\tMia\tWeg 1\t\t3000\tBern\tTel.\t?\t"));
    QCOMPARE(cp1252.verlust().gaeste(),
             (QStringList{"\u0141ukasz Nowak", "Anton\u00edn Dvo\u0159\u00e1k", "Ivan \u041f\u0435\u0442\u0440\u043e\u0432", "Mia Sonne",
                          "Ma\u0142gorzata exe.live"}));
    const QString warnung = cp1252.verlust().warnung();
    QVERIFY2(warnung.contains("\u0141ukasz Nowak, Anton\u00edn Dvo\u0159\u00e1k"), qPrintable(warnung));
    QVERIFY(warnung.contains("UTF-8"));
    QVERIFY2(!warnung.contains(QChar(0x202E)), qPrintable(warnung));
}
