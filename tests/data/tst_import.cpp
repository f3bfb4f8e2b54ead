/*
 * Checks the guest import from the raw bytes of a CSV or vCard file to the rows in MySQL. The
 * bytes become a Tabelle with headings, rows and line numbers; erkenne maps the headings to
 * fields, planen turns both into a Plan of entries, bad rows, duplicates and master data still to
 * be created, and schreiben carries the plan out and answers with an Ergebnis. The first tests
 * stop before the database; the later ones set up a TestDatabase of their own and compare rows or
 * row counts before and after. Some go through runCli or start the command-line program as a
 * process instead of calling these functions.
 */
#include "../output/export_fixture.h"
#include "cli/cli_commands.h"
#include "data/db_pipe.h"
#include "data/karte_speichern.h"
#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "lost_answer.h"
#include "temp_file.h"
#include "output/export_dateien.h"
#include "platform/clock.h"
#include "test_env.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>

using namespace import_plan;
using import_zuordnung::Feld;

// Qt Test runs the private slots as tests, in the order of their declaration, so a test that is
// not declared here is not run. A slot ending in _data is no test itself: it fills the table whose
// rows the slot of the same name gets one by one through QFETCH, by column name and type.
class TestImport : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and, in a data-driven one, before each data row, so no row inherits a
    // home directory from the one before. remembersTheMappingPerLayout begins by expecting that
    // nothing is remembered.
    void init() { m_home = std::make_unique<TempHome>(); }
    // Qt Test calls this after a failed test as well, since QVERIFY and QCOMPARE just return from
    // the slot; the home directory therefore goes even when a test stops halfway.
    void cleanup() { m_home.reset(); }

    // Reading, without a database.
    void detectsSeparatorAndEncoding_data();
    void detectsSeparatorAndEncoding();
    void recognisesHeadings_data();
    void recognisesHeadings();
    void readsDatesAndSplitsStreets_data();
    void readsDatesAndSplitsStreets();
    void readsVCardValues_data();
    void readsVCardValues();
    void remembersTheMappingPerLayout();

    // Into the database.
    void importsEachKindOfFile_data();
    void importsEachKindOfFile();
    void streetLinesAndSalutations_data();
    void streetLinesAndSalutations();
    void handlesDuplicates_data();
    void handlesDuplicates();
    void listsBadRowsAndWritesNothing();
    void missingMasterDataStopsUntilCreated();
    void failureHalfWayLeavesTheDatabaseAsItWas_data();
    void failureHalfWayLeavesTheDatabaseAsItWas();
    void cliKilledHalfWayWritesNothing();
    void answerOfCommitLost();
    void masterDataChangedSincePlanning_data();
    void masterDataChangedSincePlanning();
    void masterDataWrittenMeanwhileIsRefused_data();
    void masterDataWrittenMeanwhileIsRefused();
    void remarkLongerThanItsColumnIsListed();
    void cellsNoNameHoldsAreListed_data();
    void cellsNoNameHoldsAreListed();
    void eventTooLongIsRefusedBeforeWriting();
    void completedGuestDeletedMeanwhile();
    void exportImportExportGivesTheSameBytes_data();
    void exportImportExportGivesTheSameBytes();
    void cliProbeAndRefusals();
    void cliTakesTheSeparatorGiven();
    void decomposedUmlautsAreStoredComposed();
    void cardAndImportWriteTheSameRow_data();
    void cardAndImportWriteTheSameRow();
    void namesTheKeyHoldsSameAreOneRow();
    void namesTheKeyHoldsApartAreTwoRows();

private:
    // Held by pointer so that init and cleanup decide its lifetime. As a plain member it would
    // live as long as the test object and be shared by every test.
    std::unique_ptr<TempHome> m_home;
};

namespace {

// GASTWERK_IMPORT_DIR has to be a macro for a string literal: it is joined with "/" at compile
// time, before QStringLiteral sees the text.
QString fixture(const QString &name)
{
    return QStringLiteral(GASTWERK_IMPORT_DIR "/") + name;
}

// Reads a file of the fixture directory. qFail records the failure but does not end the calling
// test, which goes on with the table as it stands here; of several messages the first one names
// the cause.
import_dateien::Tabelle lesen(const QString &name)
{
    import_dateien::Tabelle t;
    QString fehler;
    if (!import_dateien::lies_datei(fixture(name), t, &fehler))
        QTest::qFail(qPrintable(fehler), __FILE__, __LINE__);
    return t;
}

// The table of a file of dir holding bytes.
import_dateien::Tabelle lesenAus(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    import_dateien::Tabelle t;
    QString fehler;
    if (!import_dateien::lies_datei(writeTempFile(dir, name, bytes), t, &fehler))
        QTest::qFail(qPrintable(fehler), __FILE__, __LINE__);
    return t;
}

// Every guest as one line: fields, numbers (kind:number) and events, by name.
QStringList gaeste(TestDatabase &db)
{
    QSqlQuery q(db.dm().db_connection());
    // concat_ws leaves out a NULL together with its separator, which would move every later field
    // one place to the left; ifnull keeps such a field as an empty one. Numbers and events come in
    // the order of their keys, that is as they were written. person_pk breaks ties, as for the two
    // guests called Zbinden Beat in handlesDuplicates.
    q.exec(QStringLiteral(
        "select concat_ws('|', a.anrede_name, p.name, p.vorname, p.strasse, p.haus_nr, ifnull(p.adr_zusatz, ''),"
        " ifnull(o.plz, ''), o.ortname, ifnull(date_format(p.geburtsdatum, '%d.%m.%Y'), ''), ifnull(p.bemerkung, ''),"
        " (select ifnull(group_concat(concat(n.art_nummer, ':', t.nummer) order by t.telefon_pk separator ','), '')"
        "    from telefon t join nummer n on n.nummer_pk = t.nummer_fk where t.person_fk = p.person_pk),"
        " (select ifnull(group_concat(s.art_stimme order by s.stimme_pk separator ','), '')"
        "    from ordnung r join stimme s on s.stimme_pk = r.STIMME_FK where r.PERSON_FK = p.person_pk))"
        " from person p join ort o on o.ort_pk = p.ort_fk join anrede a on a.anrede_pk = p.anrede_fk"
        " order by p.name, p.vorname, p.person_pk"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Row counts of every table an import writes.
QString stand(TestDatabase &db)
{
    // The order of the tables matters elsewhere: masterDataWrittenMeanwhileIsRefused takes the
    // first three counts with section('/', 0, 2), and two tests build the same list through the
    // admin connection to compare it with this one. Counts show rows added or gone, not a value
    // changed within a row.
    QStringList out;
    for (const char *t : {"person", "telefon", "ordnung", "ort", "anrede", "nummer", "stimme"})
        out << QString::number(db.count(QString::fromLatin1(t)));
    return out.join(QLatin1Char('/'));
}

// Runs the command line inside this process and returns its exit code. The tests expect 0 for
// success, 1 for an import that is refused and 2 for an option value that is not accepted. Both
// texts are emptied first, so a test can use the same two strings for several calls and sees just
// the last one's output.
int cli(const QStringList &args, QString *out, QString *err)
{
    out->clear();
    err->clear();
    QTextStream o(out), e(err);
    return runCli(QStringList{"gastwerk-cli"} + args, o, e);
}

// Plans a fixture file with the recognised mapping, not a remembered one. planen takes no database
// as an argument, yet which places, events and guests it finds already there depends on the
// database, so the caller sets up its TestDatabase before calling this.
Plan planFuer(const QString &datei, const QStringList &feste = {QStringLiteral("Hochzeit")})
{
    const import_dateien::Tabelle t = lesen(datei);
    return planen(t, import_zuordnung::erkenne(t.kopf), feste);
}

} // namespace

void TestImport::detectsSeparatorAndEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("trenner");
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<QStringList>("zweiteZeile");
    QTest::newRow("semicolon, quoted separator")
        << QByteArray("Name;Vorname\n\"M\xc3\xbcller; Sohn\";J\xc3\xbcrg\n") << ";" << false
        << QStringList{"Müller; Sohn", "Jürg"};
    // The encoding mark must not lead away from UTF-8 or the comma. Inside a quoted cell two
    // quotes stand for one, so "Keller ""Lea""" is read as Keller "Lea".
    QTest::newRow("comma, doubled quotes, BOM")
        << QByteArray("\xef\xbb\xbfName,Vorname\n\"Keller \"\"Lea\"\"\",Lea\n") << "," << false
        << QStringList{"Keller \"Lea\"", "Lea"};
    // The byte 0xFC is ü in Windows-1252 and never occurs in UTF-8, so these bytes allow just one
    // of the two readings.
    QTest::newRow("tab, Windows-1252") << QByteArray("Name\tVorname\r\nM\xfcller\tJ\xfcrg\r\n") << "\t" << true
                                       << QStringList{"Müller", "Jürg"};
    // With the quoted text included the file holds three commas and three semicolons, a tie.
    // Outside the quotes three semicolons and no comma are left, which is why the semicolon has to
    // win.
    QTest::newRow("comma inside quotes does not win")
        << QByteArray("Name;Bemerkung\nA;\"x, y, z\"\nB;\"u, v\"\n") << ";" << false << QStringList{"A", "x, y, z"};
    // A line break between quotes belongs to the cell and does not end the row. It is kept as it
    // stood in the file, as CR LF and not shortened to LF.
    QTest::newRow("line break in quotes, CR LF")
        << QByteArray("Name;Bemerkung\r\nA;\"eins\r\nzwei\"\r\n") << ";" << false << QStringList{"A", "eins\r\nzwei"};
    // 0x80, 0x93 and 0x94 are the euro sign and the curly quotes in Windows-1252 but control
    // characters in ISO 8859-1, so a decoder for the latter would not pass this row.
    QTest::newRow("euro sign 0x80") << QByteArray("Name;Vorname\n\x80uro;\x93X\x94\n") << ";" << true
                                    << QStringList{"€uro", "“X”"};
}

void TestImport::detectsSeparatorAndEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, trenner);
    QFETCH(bool, windows1252);
    QFETCH(QStringList, zweiteZeile);
    // The name is handed over beside the bytes; no file of that name is opened.
    const import_dateien::Tabelle t = import_dateien::lies_bytes(bytes, QStringLiteral("x.csv"));
    QCOMPARE(t.trenner, trenner.at(0));
    QCOMPARE(t.kodierung == import_dateien::Kodierung::Windows1252, windows1252);
    QVERIFY(!t.zeilen.isEmpty());
    QCOMPARE(t.zeilen.first(), zweiteZeile);
    QCOMPARE(t.zeilennr.first(), 2);
    // The encoding can be switched: forced UTF-8 on Windows-1252 bytes loses
    // the umlauts, as the user would see in the preview.
    const auto andere = windows1252 ? import_dateien::Kodierung::Utf8 : import_dateien::Kodierung::Windows1252;
    const import_dateien::Tabelle umgestellt = import_dateien::lies_bytes(bytes, QStringLiteral("x.csv"), &andere);
    QCOMPARE(umgestellt.kodierung, andere);
    // Plain ASCII reads the same in both encodings, so a row without other characters has nothing
    // to lose and is not compared. value(0) gives an empty list where the wrongly decoded bytes
    // yield no row, while first() needs one to be there.
    if (zweiteZeile.join(QString()).contains(QRegularExpression(QStringLiteral("[^\\x{0}-\\x{7f}]"))))
        QVERIFY(umgestellt.zeilen.value(0) != zweiteZeile);
}

void TestImport::recognisesHeadings_data()
{
    QTest::addColumn<QString>("kopf");
    // The field is written the way import_zuordnung::name spells it. What follows "Nummer:" is the
    // name of a number kind as the table nummer holds it.
    QTest::addColumn<QString>("feld");
    QTest::newRow("Nachname") << "Nachname" << "Name";
    QTest::newRow("Last Name") << "Last Name" << "Name";
    QTest::newRow("Given Name") << "Given Name" << "Vorname";
    QTest::newRow("E-Mail") << "E-Mail" << "Nummer:E-Mail";
    QTest::newRow("E-mail 1 - Value") << "E-mail 1 - Value" << "Nummer:E-Mail";
    // This column holds a label for the address in the column beside it. Mapped as a number, the
    // label would be stored as if it were an e-mail address, so the heading has to stay without a
    // field.
    QTest::newRow("E-mail 1 - Type") << "E-mail 1 - Type" << "";
    QTest::newRow("Handy") << "Handy" << "Nummer:Handy";
    QTest::newRow("Mobil") << "Mobil" << "Nummer:Handy";
    QTest::newRow("Mobile Phone") << "Mobile Phone" << "Nummer:Handy";
    QTest::newRow("Telefon") << "Telefon" << "Nummer:Tel.";
    QTest::newRow("PLZ") << "PLZ" << "PLZ";
    QTest::newRow("Postleitzahl") << "Postleitzahl" << "PLZ";
    QTest::newRow("Zip Code") << "Zip Code" << "PLZ";
    QTest::newRow("Straße") << "Straße" << "Strasse";
    QTest::newRow("Hausnr.") << "Hausnr." << "Hausnummer";
    QTest::newRow("Geburtstag") << "Geburtstag" << "Geburtsdatum";
    QTest::newRow("Birthday") << "Birthday" << "Geburtsdatum";
    QTest::newRow("City") << "City" << "Ort";
    QTest::newRow("Notes") << "Notes" << "Bemerkung";
    QTest::newRow("unknown") << "Lieblingsfarbe" << "";
}

void TestImport::recognisesHeadings()
{
    QFETCH(QString, kopf);
    QFETCH(QString, feld);
    // name gives an empty text for a heading that was not recognised, which is what the rows with
    // an empty feld expect.
    QCOMPARE(import_zuordnung::name(import_zuordnung::erkenne(kopf)), feld);
}

void TestImport::readsDatesAndSplitsStreets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("datum");
    // A two-digit year is the latest one not after today, so those rows
    // name the day they are read on.
    QTest::addColumn<QDate>("heute");
    // A row with four digits for the year leaves heute invalid, and the test then does not touch
    // the clock.
    QTest::newRow("German") << "24.12.1985" << QDate(1985, 12, 24) << QDate();
    // On 4 January 2027 the year 2090 is still to come, so 90 is read as 1990.
    QTest::newRow("German short") << "1.3.90" << QDate(1990, 3, 1) << QDate(2027, 1, 4);
    // On 31 December 2030 the first of March 2030 has passed and the date stays in this century.
    // The next row asks for 1 January 2031, one day after today, and falls back a hundred years to
    // 1931.
    QTest::newRow("two digits, this year") << "1.3.30" << QDate(2030, 3, 1) << QDate(2030, 12, 31);
    QTest::newRow("two digits, next year") << "1.1.31" << QDate(1931, 1, 1) << QDate(2030, 12, 31);
    // The 29th of February needs a leap year: 2000 was one and 1900 was not, so choosing the wrong
    // century would give no date at all here.
    QTest::newRow("two digits, new century") << "29.2.00" << QDate(2000, 2, 29) << QDate(2028, 2, 29);
    QTest::newRow("ISO") << "1988-02-29" << QDate(1988, 2, 29) << QDate();
    QTest::newRow("vCard compact") << "19600305" << QDate(1960, 3, 5) << QDate();
    QTest::newRow("vCard with time") << "1970-07-01T00:00:00Z" << QDate(1970, 7, 1) << QDate();
    // An invalid QDate is the answer for text that is no date. The day is not moved into March,
    // and two invalid dates compare as equal.
    QTest::newRow("31 February") << "31.02.1980" << QDate() << QDate();
    // A vCard may give a birthday without its year, here 24 December. There is no full date to
    // store, so it counts as none.
    QTest::newRow("no year") << "--1224" << QDate() << QDate();
    QTest::newRow("words") << "gestern" << QDate() << QDate();
}

void TestImport::readsDatesAndSplitsStreets()
{
    QFETCH(QString, text);
    QFETCH(QDate, datum);
    QFETCH(QDate, heute);
    // ScopedNow sets the clock for as long as it lives. The optional lets the data row decide
    // whether there is one and keeps it until the end of the test; an object made inside the if
    // would be gone before datum is called.
    std::optional<gw_clock::ScopedNow> tag;
    if (heute.isValid())
        tag.emplace(QDateTime(heute, QTime(12, 0)));
    // The namespace has to be written out: the variable datum fetched above hides the function of
    // the same name.
    QCOMPARE(import_plan::datum(text), datum);

    using P = std::pair<QString, QString>;
    // These five checks do not depend on the data row and are repeated with each one. The letter
    // after the digits goes along with the number.
    QCOMPARE(strasse_teilen(QStringLiteral("Bahnhofstraße 12a")), P("Bahnhofstraße", "12a"));
    // A range is one house number, with its dash and blanks, and is not cut down to the last
    // figure.
    QCOMPARE(strasse_teilen(QStringLiteral("Am Hang 3 - 5")), P("Am Hang", "3 - 5"));
    QCOMPARE(strasse_teilen(QStringLiteral("ul. Piotrkowska 12")), P("ul. Piotrkowska", "12"));
    QCOMPARE(strasse_teilen(QStringLiteral("Postfach")), P("Postfach", ""));
    // A number is split off at the end of the text alone. Here a word follows the 17, so the whole
    // text stays the street and the house number is empty.
    QCOMPARE(strasse_teilen(QStringLiteral("Strasse des 17. Juni")), P("Strasse des 17. Juni", ""));
}

// Nothing of a value is dropped, and a soft line break belongs to
// quoted-printable only (the vCard fuzz target writes such values back).
void TestImport::readsVCardValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("bemerkung");
    QTest::addColumn<QString>("telefon");
    // U+FFFF stands for no character but is a code point that can occur in a file, so it must not
    // be taken for a marker such as the end of input. The first one follows a backslash that
    // begins no known escape: the backslash goes and the code point stays.
    QTest::newRow("U+FFFF kept, escaped or not")
        << QByteArray("BEGIN:VCARD\r\nN:A;B\r\nNOTE:x\\\xef\xbf\xbfy\xef\xbf\xbfz\r\nTEL:1\r\nEND:VCARD\r\n")
        << QStringLiteral("B") << QStringLiteral("x\uFFFFy\uFFFFz") << QStringLiteral("1");
    // The words stand in the value, not in a parameter, so the "=" at the end is plain text. Taken
    // for a soft line break it would join the TEL line to the note, and the number 2 would be
    // lost.
    QTest::newRow("note naming quoted-printable, ending in =")
        << QByteArray("BEGIN:VCARD\r\nN:A;B\r\nNOTE:quoted-printable =\r\nTEL:2\r\nEND:VCARD\r\n")
        << QStringLiteral("B") << QStringLiteral("quoted-printable =") << QStringLiteral("2");
    // The "=" at the line end goes together with the line break, which joins "ein" and "s", and
    // =3D is the equals sign: the result is "eins=zwei".
    QTest::newRow("soft line break of quoted-printable")
        << QByteArray("BEGIN:VCARD\r\nN:A;B\r\nNOTE;ENCODING=QUOTED-PRINTABLE:ein=\r\ns=3Dzwei\r\nTEL:3\r\nEND:VCARD\r\n")
        << QStringLiteral("B") << QStringLiteral("eins=zwei") << QStringLiteral("3");
    // Found by fuzz_import_vcard: the first name kept the second blank.
    QTest::newRow("FN with two blanks, no N")
        << QByteArray("BEGIN:VCARD\r\nFN:Hans  Meier\r\nTEL:4\r\nEND:VCARD\r\n") << QStringLiteral("Hans")
        << QString() << QStringLiteral("4");
    // The first name ends at the blank, and the escaped line break after it must not cling to the
    // last name. The note consists of \N alone, the escape with a capital letter, and is read as a
    // line break too.
    QTest::newRow("FN with an escaped line break after the blank")
        << QByteArray("BEGIN:VCARD\r\nFN:Hans \\nMeier\r\nNOTE:\\N\r\nTEL:5\r\nEND:VCARD\r\n")
        << QStringLiteral("Hans") << QStringLiteral("\n") << QStringLiteral("5");
}

void TestImport::readsVCardValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, vorname);
    QFETCH(QString, bemerkung);
    QFETCH(QString, telefon);
    const import_dateien::Tabelle t = import_dateien::lies_bytes(bytes, QStringLiteral("x.vcf"));
    // One card gives one row, whatever number of lines it takes up in the file.
    QCOMPARE(t.zeilen.size(), 1);
    // A vCard is turned into the same kind of table as a CSV file, with headings supplied by the
    // reader, so the cells are looked up by heading. indexOf gives -1 for a heading that is not
    // there, and value(-1) then gives an empty text.
    QCOMPARE(t.zeilen.first().value(t.kopf.indexOf(QStringLiteral("Vorname"))), vorname);
    // Compared with its own trimmed form: whatever the last name is, no blank or line break from
    // splitting FN may be left at either end.
    QCOMPARE(t.zeilen.first().value(t.kopf.indexOf(QStringLiteral("Nachname"))).trimmed(),
             t.zeilen.first().value(t.kopf.indexOf(QStringLiteral("Nachname"))));
    QCOMPARE(t.zeilen.first().value(t.kopf.indexOf(QStringLiteral("Bemerkung"))), bemerkung);
    // Pins the place of the telephone column, which the next check uses as a plain index.
    QCOMPARE(t.kopf.indexOf(QStringLiteral("Tel.")), 9);
    QCOMPARE(t.zeilen.first().value(9), telefon);
}

void TestImport::remembersTheMappingPerLayout()
{
    const QStringList kopf = {"Spalte A", "Spalte B", "Telefon"};
    QVERIFY(import_zuordnung::gemerkt(kopf).isEmpty());
    // One entry for each heading, in the same order. Telefon is given the kind Natel on purpose:
    // recognition would make it "Tel.", so Natel can come back just from what was remembered.
    const import_zuordnung::Zuordnung z = {{Feld::Name, {}}, {Feld::Vorname, {}}, {Feld::Nummer, "Natel"}};
    import_zuordnung::merken(kopf, z);
    QCOMPARE(import_zuordnung::gemerkt(kopf), z);
    // Another layout has its own memory.
    QVERIFY(import_zuordnung::gemerkt({"Spalte A", "Spalte B"}).isEmpty());
}

void TestImport::importsEachKindOfFile_data()
{
    QTest::addColumn<QString>("datei");
    // Each line has the form gaeste builds: salutation, name, first name, street, number,
    // addition, postcode, place, birth date, remark, numbers, events. The lines are sorted by
    // name, not in the order of the file.
    QTest::addColumn<QStringList>("erwartet");
    QTest::newRow("spreadsheet, Windows-1252, quoted line break")
        << "tabelle_1252.csv"
        << QStringList{
               "Herr|Müller|Jürg|Bahnhofstraße|5a||8000|Zürich|05.03.1960|Kommt mit Begleitung;\r\nbringt "
               "Kuchen|Handy:079 111 11 11,E-Mail:juerg@example.ch|Hochzeit",
               "Frau|Zbinden|Käthi|Marktgasse|1||3000|Bern|01.03.1990||E-Mail:kaethi@example.ch|Hochzeit"};
    QTest::newRow("English web address book")
        << "webadressbuch.csv"
        << QStringList{"|Blaser|Anna|Kramgasse|7||3000|Bern|30.12.1899|||Hochzeit",
                       "|Nowak|Łukasz|ul. Piotrkowska|12||90001|Łódź|29.02.1988|Says \"hi\"|E-Mail:lukasz@example.pl,"
                       "Tel.:+48 600 000 000|Hochzeit"};
    QTest::newRow("phone vCard 3.0")
        << "telefon_30.vcf"
        << QStringList{"Herr|Gerber|Hans|Aarstrasse|2||3000|Bern|01.07.1970|Onkel, mütterlicherseits\r\nsieht "
                       "schlecht am Abend|Handy:079 444 44 44,Tel.:031 444 44 44|Hochzeit"};
    QTest::newRow("vCard 4.0, number as URI")
        << "web_40.vcf"
        << QStringList{"|Blaser|Anna|Kramgasse|7|Hinterhaus|3000|Bern|01.03.1990||Handy:+41-79-333-33-33,"
                       "E-Mail:anna@example.ch|Hochzeit"};
    QTest::newRow("vCard 2.1 quoted-printable")
        << "alt_21.vcf"
        << QStringList{"|Müller|Jürg|Bahnhofstraße|5a||8000|Zürich|05.03.1960||Handy:079 111 11 11,Tel.:031 111 11 "
                       "11,E-Mail:juerg@example.ch|Hochzeit"};
}

void TestImport::importsEachKindOfFile()
{
    QFETCH(QString, datei);
    QFETCH(QStringList, erwartet);
    TestDatabase db;
    REQUIRE_DB(db);
    // Taken before planning, so the comparison after the refused write covers planen as well as
    // schreiben.
    const QString vorher = stand(db);
    const Plan plan = planFuer(datei);
    QVERIFY(plan.fehler.isEmpty());
    QCOMPARE(plan.duplikate(), 0);
    // Without the confirmation for the new master data nothing is written.
    if (plan.stammdaten_fehlen()) {
        // The second argument allows new master data to be created, the third allows bad rows to
        // be left out. With both false a plan that has something to create must be refused as a
        // whole, not written as far as it goes.
        const Ergebnis nein = schreiben(plan, false, false);
        QVERIFY(!nein.ok);
        QVERIFY2(nein.fehler.contains("Stammdaten"), qPrintable(nein.fehler));
        QCOMPARE(stand(db), vorher);
    }
    // The same plan is written after the refusal: a refused write leaves the plan usable.
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));
    // neu counts the guests written as new rows.
    QCOMPARE(erg.neu, erwartet.size());
    QCOMPARE(gaeste(db), erwartet);
}

void TestImport::streetLinesAndSalutations_data()
{
    QTest::addColumn<QString>("datei");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("erwartet"); // salutation|street|number|addition
    QTest::addColumn<QString>("summary");
    // Guests without a salutation are counted in the summary because the write puts them under an
    // empty salutation; the user learns this before agreeing.
    const QString ohne =
        "1 Gast wird importiert (1 davon ohne Anrede, sie bleibt leer), 0 fehlerhafte Zeilen (1 Zeile gelesen)";
    const QString mit = "1 Gast wird importiert, 0 fehlerhafte Zeilen (1 Zeile gelesen)";
    // The first line of the cell is split into street and number, so "Am Mühlbach 7" gives 7
    // although no column for the house number exists. The second line becomes the addition.
    QTest::newRow("second line of the street cell")
        << "a.csv"
        << QByteArray("Anrede;Name;Vorname;Strasse;PLZ;Ort\nFrau;Huber;Eva;\"Am M\xc3\xbc"
                      "hlbach 7\nHinterhaus\";3000;Bern\n")
        << "Frau|Am Mühlbach|7|Hinterhaus" << mit;
    // The lines after the first come before the text of the addition column, joined by a comma and
    // a blank: "Hinterhaus", "2. Stock", then "c/o Meier". The 2 of "2. Stock" is not taken for a
    // house number, which has a column of its own here.
    QTest::newRow("CR LF and three lines, number column and addition column")
        << "b.csv"
        << QByteArray("Anrede;Name;Vorname;Strasse;Hausnummer;Adresszusatz;PLZ;Ort\r\n"
                      "Herr;Huber;Max;\"Am M\xc3\xbc"
                      "hlbach\r\nHinterhaus\r\n2. Stock\";7;c/o Meier;3000;Bern\r\n")
        << "Herr|Am Mühlbach|7|Hinterhaus, 2. Stock, c/o Meier" << mit;
    // The card carries no salutation as text; GENDER:F is read as "Frau". With no address in the
    // card the other three fields stay empty.
    QTest::newRow("vCard 4 with GENDER")
        << "c.vcf" << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nN:Huber;Eva;;;\r\nGENDER:F\r\nEND:VCARD\r\n")
        << "Frau|||" << mit;
    // The expected text begins with "|", an empty salutation. The test uses that first character
    // to decide what neue_anreden has to hold.
    QTest::newRow("vCard without a salutation")
        << "d.vcf" << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Huber;Eva;;;\r\nEND:VCARD\r\n") << "|||" << ohne;
}

// A street cell of several lines gives the address addition; a card's
// salutation comes from the card, or stays empty and the plan says so.
void TestImport::streetLinesAndSalutations()
{
    QFETCH(QString, datei);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, erwartet);
    QFETCH(QString, summary);
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    const import_dateien::Tabelle t = lesenAus(dir, datei, bytes);
    const Plan plan = planen(t, import_zuordnung::erkenne(t.kopf), {QStringLiteral("Hochzeit")});
    QVERIFY(plan.fehler.isEmpty());
    QCOMPARE(zusammenfassung(plan, t.zeilen.size()), summary);
    // For a guest without salutation the plan announces one new entry under a display text in
    // brackets. For "Frau" and "Herr" the list is empty, as the new database already has both.
    QCOMPARE(plan.neue_anreden,
             erwartet.startsWith('|') ? QStringList{"(leer, für die Gäste ohne Anrede)"} : QStringList());
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));
    QCOMPARE(db.value("select concat_ws('|', ifnull(a.anrede_name, ''), ifnull(p.strasse, ''), ifnull(p.haus_nr, ''), "
                      "ifnull(p.adr_zusatz, '')) from person p join anrede a on a.anrede_pk = p.anrede_fk "
                      "where p.name = 'Huber'"),
             erwartet);
    // No salutation named "(ohne Anrede)" or the like is made.
    QCOMPARE(db.value("select count(*) from anrede where anrede_name like '(%'"), "0");
}

void TestImport::handlesDuplicates_data()
{
    QTest::addColumn<int>("aktion");
    QTest::addColumn<QStringList>("erwartet");
    // muellerAlt and zbindenAlt stop before the event list, so each row below can add the events,
    // and for Müller a further number, that its action leads to. nora and zbindenNeu are complete
    // lines.
    const QString muellerAlt = "Herr|Müller|Jürg|Bahnhofstraße|5a||8000|Zürich|05.03.1960||Tel.:031 111 11 11,"
                               "E-Mail:juerg@example.ch,Natel:079 000 00 00";
    const QString zbindenAlt = "Herr|Zbinden|Beat|Marktgasse|1||3000|Bern|30.12.1899||Tel.:031 222 22 22";
    const QString nora = "|Neu|Nora|Weg|1||3000|Bern|02.02.2002||Tel.:031 777 77 77|Hochzeit";
    const QString zbindenNeu = "|Zbinden|Beat|Andere Gasse|4||3000|Bern|30.12.1899||Tel.:031 222 22 22|Hochzeit";
    // Of the two duplicates nothing is taken, not even the new mobile number for Müller. Nora's
    // first row and Zbinden at the other street are no duplicates and go in.
    QTest::newRow("skip") << int(Aktion::Ueberspringen)
                          << QStringList{muellerAlt + "|Hochzeit,Polterabend", nora, zbindenAlt + "|Hochzeit",
                                         zbindenNeu};
    // The duplicates become guests of their own, in the spelling of the file: MUELLER,
    // Bahnhofstr., NORA. MUELLER comes before Müller because the third letter E sorts before l.
    QTest::newRow("import anyway")
        << int(Aktion::Importieren)
        << QStringList{"|MUELLER|jürg|Bahnhofstr.|5a||8000|Zürich|30.12.1899||Tel.:031 111 11 11,Handy:079 999 99 "
                       "99|Hochzeit",
                       muellerAlt + "|Hochzeit,Polterabend",
                       nora, "|neu|NORA|Anderswo|9||3000|Bern|02.02.2002||Handy:078 777 77 77|Hochzeit",
                       zbindenAlt + "|Hochzeit", zbindenNeu};
    // For Müller the file has Tel. 031 111 11 11 and Handy 079 999 99 99, as the row above shows.
    // The first is there already and is not doubled, nor is the event Hochzeit; the Handy number
    // is added at the end. Nora is completed within the file: her second row adds its number to
    // the guest the first one makes.
    QTest::newRow("add numbers and events")
        << int(Aktion::Ergaenzen)
        << QStringList{muellerAlt + ",Handy:079 999 99 99|Hochzeit,Polterabend",
                       "|Neu|Nora|Weg|1||3000|Bern|02.02.2002||Tel.:031 777 77 77,Handy:078 777 77 77|Hochzeit",
                       zbindenAlt + "|Hochzeit", zbindenNeu};
}

void TestImport::handlesDuplicates()
{
    QFETCH(int, aktion);
    QFETCH(QStringList, erwartet);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    // Only Müller, Zbinden of the fixture matter here.
    QVERIFY(db.exec("delete from person where person_pk not in (1, 4)"));

    // Not const, because alle_duplikate below changes the entries of the plan.
    Plan plan = planFuer(QStringLiteral("duplikate.csv"));
    QVERIFY(plan.fehler.isEmpty());
    // Müller by street (Bahnhofstr. 5a = Bahnhofstraße 5a), the second Nora
    // by birth date within the file; Zbinden at another street is no match.
    QCOMPARE(plan.duplikate(), 2);
    // A duplicate points either to a guest in the database by its key, in person, or to an earlier
    // entry of the same file by its index from 0, in gast_index. Entry 3 repeats entry 2, that is
    // the fourth row repeats the third.
    QCOMPARE(plan.eintraege.at(0).duplikat.person, 1);
    QCOMPARE(plan.eintraege.at(3).duplikat.gast_index, 2);
    QVERIFY(!plan.eintraege.at(1).ist_duplikat);
    // Gives the duplicates the chosen action in one go. It has to come before schreiben, which
    // goes by the plan it is handed.
    alle_duplikate(plan, Aktion(aktion));
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));
    QCOMPARE(gaeste(db), erwartet);
}

void TestImport::listsBadRowsAndWritesNothing()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString vorher = stand(db);
    Plan plan = planFuer(QStringLiteral("falsches_datum.csv"));
    QCOMPARE(plan.fehler.size(), 1);
    QCOMPARE(plan.fehler.first().zeile, 3);
    QVERIFY2(plan.fehler.first().grund.contains("31.02.1980"), qPrintable(plan.fehler.first().grund));
    // New master data is allowed here, so the bad row is the sole reason left for refusing. One
    // such row holds back the good ones too.
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY(!erg.ok);
    QVERIFY2(erg.fehler.contains("Zeile 3: Geburtsdatum \"31.02.1980\" ist kein gültiges Datum"), qPrintable(erg.fehler));
    QCOMPARE(stand(db), vorher);

    // Left out on the user's word, the good rows go in.
    const Ergebnis ohne = schreiben(plan, true, true);
    QVERIFY2(ohne.ok, qPrintable(ohne.fehler));
    QCOMPARE(ohne.neu, 2);
    QCOMPARE(db.value("select group_concat(vorname order by vorname) from person"), "Anna,Carla");

    // The command line refuses the file as a whole.
    TestDatabase zweite;
    // The first database holds Anna and Carla by now, so the command line gets one where nothing
    // has been written.
    REQUIRE_DB(zweite);
    const QString leer = stand(zweite);
    QString out, err;
    QCOMPARE(cli({"import", fixture("falsches_datum.csv"), "--fest", "Hochzeit", "--db", zweite.name()}, &out, &err), 1);
    QVERIFY2(err.contains("Zeile 3:"), qPrintable(err));
    QCOMPARE(stand(zweite), leer);
}

void TestImport::missingMasterDataStopsUntilCreated()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString vorher = stand(db);
    QString out, err;
    const QStringList args = {"import", fixture("tabelle_1252.csv"), "--fest", "Hochzeit", "--db", db.name()};
    // The first run names on standard output what would be created, and on standard error the
    // option that allows it.
    QCOMPARE(cli(args, &out, &err), 1);
    QVERIFY2(out.contains("Neuer Ort: 8000 Zürich"), qPrintable(out));
    QVERIFY2(out.contains("Neue Nummernart: Handy"), qPrintable(out));
    QVERIFY2(out.contains("Neue Nummernart: E-Mail"), qPrintable(out));
    // The place is in the new database from the start, so it must not be announced. After the
    // second run there must still be a single Bern.
    QVERIFY(!out.contains("Neuer Ort: 3000 Bern"));
    QVERIFY2(err.contains("--neu-anlegen"), qPrintable(err));
    QCOMPARE(stand(db), vorher);

    // The same arguments plus the permission. What the first run listed is now created together
    // with the guests.
    QCOMPARE(cli(args + QStringList{"--neu-anlegen"}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(db.count("person"), 2);
    QCOMPARE(db.value("select count(*) from ort where ortname = 'Zürich' and plz = '8000'"), "1");
    QCOMPARE(db.value("select count(*) from ort where ortname = 'Bern'"), "1");
    // "Tel." belongs to the new database and keeps the lowest key; the two kinds from the file
    // follow in the order in which they were created.
    QCOMPARE(db.value("select group_concat(art_nummer order by nummer_pk) from nummer"), "Tel.,Handy,E-Mail");
    // An event that does not exist is master data as well.
    QCOMPARE(cli({"import", fixture("telefon_30.vcf"), "--fest", "Hochzeit,Polterabend", "--db", db.name()}, &out,
                 &err),
             1);
    QVERIFY2(out.contains("Neues Fest: Polterabend"), qPrintable(out));
    // Still the two guests of the first file: the event that does not exist held back the whole
    // second one.
    QCOMPARE(db.count("person"), 2);
}

void TestImport::failureHalfWayLeavesTheDatabaseAsItWas_data()
{
    QTest::addColumn<QString>("wie");
    // The part of the message that tells the causes apart. That nothing has changed must be said
    // in every case and is checked in the test itself.
    QTest::addColumn<QString>("meldung");
    QTest::newRow("server refuses a number") << "trigger" << "Telefon gesperrt";
    QTest::newRow("connection killed") << "kill" << "zurückgenommen";
    QTest::newRow("cancelled") << "cancel" << "abgebrochen";
    QTest::newRow("cancelled while numbers are written") << "cancel-nummern" << "abgebrochen";
}

void TestImport::failureHalfWayLeavesTheDatabaseAsItWas()
{
    QFETCH(QString, wie);
    QFETCH(QString, meldung);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const QString vorher = stand(db);

    // 1200 guests: three blocks of guests, then their numbers.
    QTemporaryDir dir;
    QByteArray viele("Name;Vorname;Strasse;PLZ;Ort;Telefon\n");
    for (int i = 0; i < 1200; ++i)
        viele += QStringLiteral("Gast%1;Vera;Weg %1;3000;Bern;031 %1\n").arg(i).toUtf8();
    // The one number the trigger refuses, in the last row, so 1200 rows come before it. In the
    // other cases there is no trigger and it is a number like any other.
    viele += "Letzte;Zoe;Weg 1;3000;Bern;VERBOTEN\n";
    const import_dateien::Tabelle tabelle = lesenAus(dir, "viele.csv", viele);
    const Plan plan = planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Hochzeit", "Polterabend"});
    QCOMPARE(plan.eintraege.size(), 1201);
    QVERIFY(plan.fehler.isEmpty());

    // Stays empty in the trigger case, and schreiben then runs without reporting progress.
    std::function<bool(int, int)> fortschritt;
    int aufrufe = 0;
    if (wie == "trigger") {
        // The last number is refused by the server after every guest row is in.
        QVERIFY(db.exec("create trigger kein_telefon before insert on telefon for each row "
                        "if new.nummer = 'VERBOTEN' then signal sqlstate '45000' set message_text = 'Telefon gesperrt'; "
                        "end if"));
    } else if (wie == "kill") {
        // The id of the connection the import writes on, asked for before the import starts. The
        // KILL is then sent over the admin connection.
        QSqlQuery q(db.dm().db_connection());
        QVERIFY2(q.exec("select connection_id()") && q.next(), qPrintable(q.lastError().text()));
        const QString id = q.value(0).toString();
        fortschritt = [&aufrufe, id](int erledigt, int) {
            ++aufrufe;
            // A range and not the exact value 500, since progress may come in blocks of 500 or
            // guest by guest. Either way at least 500 guests are in the open transaction when the
            // connection goes.
            if (erledigt >= 500 && erledigt < 1000) {
                QString e;
                if (!TestServer::adminExec("KILL CONNECTION " + id, &e))
                    qWarning() << "kill" << id << e;
            }
            // The callback does not cancel: the import has to end through the lost connection, and
            // abgebrochen must stay false.
            return true;
        };
    } else {
        // Progress: the 1201 guests, then the 1201 entries whose numbers
        // and events follow (500 a step).
        const int bis = wie == "cancel" ? 1000 : 1600;
        // Returning false cancels the import. With bis at 1000 the values 0 and 500 pass and 1000
        // stops it among the guests. With bis at 1600 the guests finish at 1201, and 1701, the
        // first step of the numbers, stops it. The total is 2 x 1201 = 2402.
        fortschritt = [&aufrufe, bis](int erledigt, int gesamt) {
            ++aufrufe;
            if (gesamt != 2402)
                qWarning() << "progress total" << gesamt;
            return gesamt == 2402 && erledigt < bis;
        };
    }
    const Ergebnis erg = schreiben(plan, true, false, fortschritt);
    QVERIFY(!erg.ok);
    // Cancelling is told apart from failing: the trigger and the killed connection give an error
    // without this flag.
    QCOMPARE(erg.abgebrochen, wie.startsWith("cancel"));
    if (wie == "cancel-nummern") {
        // Where the server interleaves the keys of a multi-row insert (lock
        // mode 2, as on a cluster) the guests go in row by row, each a step.
        if (db.value("select @@innodb_autoinc_lock_mode") == "2")
            QCOMPARE(aufrufe, 1203); // 0, 1, …, 1201, 1701
        else
            QCOMPARE(aufrufe, 5); // 0, 500, 1000, 1201, 1701
    }
    QVERIFY2(erg.fehler.contains(meldung), qPrintable(erg.fehler));
    QVERIFY2(erg.fehler.contains("unverändert"), qPrintable(erg.fehler));
    // The trigger case has no callback, so its counter stays at 0. In the others two calls or more
    // show that work had begun before the end came.
    if (wie != "trigger")
        QVERIFY(aufrufe >= 2);
    // Read on a fresh connection: nothing of the import stayed.
    QStringList counts;
    // The order must be that of stand, whose text is compared below. The form of arg with two
    // texts replaces both marks in one pass, so a mark within the database name would not be
    // filled in by the second.
    for (const char *table : {"person", "telefon", "ordnung", "ort", "anrede", "nummer", "stimme"})
        counts << TestServer::adminValue(QStringLiteral("select count(*) from %1.%2")
                                             .arg(Tdm_main::quoteIdentifier(db.name()), QString::fromLatin1(table)));
    QCOMPARE(counts.join('/'), vorher);
}

// The server committed the import but its answer never arrived: the
// message must not claim that nothing changed, for every guest is in.
void TestImport::answerOfCommitLost()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QTemporaryDir dir;
    const import_dateien::Tabelle tabelle =
        lesenAus(dir, "drei.csv",
                 "Name;Vorname;Strasse;PLZ;Ort;Telefon\nEins;Vera;Weg 1;3000;Bern;031 1\nZwei;Zoe;Weg 2;3000;Bern;\n"
                 "Drei;Udo;Weg 3;3000;Bern;031 3\n");
    const Plan plan = planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Hochzeit"});
    QVERIFY(plan.fehler.isEmpty());
    // Counted before the answer is lost; the count at the end goes over the admin connection and
    // must be higher by the three guests of the file.
    const int vorher = db.count("person");

    const LostCommitAnswer lost(db.dm().db_connection());
    // armed and fired guard the test itself: the first shows that the interception is in place,
    // the second that it took effect. Without them an import that failed for some other reason
    // could pass for one whose answer was lost.
    QVERIFY(lost.armed());
    const Ergebnis erg = schreiben(plan, true, false, {});
    QVERIFY(lost.fired());
    QVERIFY(!erg.ok);
    QVERIFY2(erg.fehler.contains("ob die Gäste gespeichert wurden, ist nicht bekannt"), qPrintable(erg.fehler));
    QVERIFY2(!erg.fehler.contains("unverändert"), qPrintable(erg.fehler));
    QCOMPARE(TestServer::adminValue(
                 QStringLiteral("select count(*) from %1.person").arg(Tdm_main::quoteIdentifier(db.name()))),
             QString::number(vorher + 3));
}

// The command-line import killed (SIGKILL) after its guests went to the
// server: the server rolls the open transaction back, nothing of the file
// stays. A trigger holds one number block until the kill is done, so the
// kill falls while every guest block is in the open transaction.
void TestImport::cliKilledHalfWayWritesNothing()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const QString vorher = stand(db);
    QTemporaryDir dir;
    QByteArray gross("Name;Vorname;Strasse;PLZ;Ort;Handy\n");
    // Each guest has a number of its own, so "079 1500" occurs once in the file, and one known row
    // meets the trigger below.
    for (int i = 0; i < 2000; ++i)
        gross += QStringLiteral("Gast%1;Vera;Weg %1;4000;Basel;079 %1\n").arg(i).toUtf8();
    const QString datei = writeTempFile(dir, "gross.csv", gross);

    // The number waits for a lock this test holds until the kill is done.
    const QString haltName = QStringLiteral("halt_") + db.name();
    // In MySQL the names of get_lock hold for the whole server, not for one database; the database
    // name in it keeps runs side by side from blocking one another. The 600 seconds are the
    // longest the insert waits.
    QVERIFY(db.exec(QStringLiteral("create trigger langsam before insert on telefon for each row "
                                   "if new.nummer = '079 1500' then do get_lock('%1', 600); end if")
                        .arg(haltName)));
    const QString halterName = QStringLiteral("halter");
    // Declared outside the block because the connection id is needed again after the lock has been
    // given back.
    QString id;
    {
        // A lock from get_lock belongs to one session and ends with it, so a connection of its own
        // holds it. The block ends the lives of halter and its query before removeDatabase, which
        // Qt requires: removing a connection still in use gives a warning and breaks its queries.
        QSqlDatabase halter = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), halterName);
        halter.setHostName(TestServer::host());
        halter.setUserName(TestServer::user());
        QVERIFY(halter.open());
        QSqlQuery q(halter);
        // With a waiting time of 0 the call answers at once; 1 means that the lock was obtained.
        QVERIFY(q.exec(QStringLiteral("select get_lock('%1', 0)").arg(haltName)) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);

        QProcess cli;
        // Started as a separate process: runCli works inside the test program, and SIGKILL would
        // end the test with it.
        cli.start(QStringLiteral(GASTWERK_CLI), {"--user", "root", "import", datei, "--fest", "Hochzeit",
                                                "--neu-anlegen", "--db", db.name()});
        QVERIFY(cli.waitForStarted());
        // A session waiting in get_lock shows the state "User lock". halter chose no database and
        // is not waiting, so the query finds the import's session and not the holder's.
        const QString wartet = QStringLiteral("select p.id from information_schema.processlist p where p.db = '%1'"
                                              " and p.state = 'User lock'")
                                   .arg(db.name());
        // The condition stores what it finds in id, so id names the waiting session when the wait
        // ends.
        QVERIFY2(TestServer::waitFor([&] { return !(id = TestServer::adminValue(wartet)).isEmpty(); }),
                 "the import never reached the held number");
        // Makes sure that the 2000 guests have gone to the server in the open transaction. With
        // fewer rows changed, an empty result at the end would say nothing about the rollback.
        QVERIFY(TestServer::rowsChangedBy(id) >= 2000);
        ::kill(pid_t(cli.processId()), SIGKILL);
        QVERIFY(cli.waitForFinished(30000));
        // CrashExit shows that the process died of the signal and did not end on its own before
        // it.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        halter.close();
    }
    QSqlDatabase::removeDatabase(halterName);
    // The server ends the dead connection once the held statement is done.
    QVERIFY(TestServer::waitFor([&] {
        return TestServer::adminValue(
                   QStringLiteral("select count(*) from information_schema.processlist where id = %1").arg(id)) ==
               QLatin1String("0");
    }));
    // Counted once the session has left the process list, so nothing it might still have written
    // can come after the count.
    QStringList counts;
    for (const char *table : {"person", "telefon", "ordnung", "ort", "anrede", "nummer", "stimme"})
        counts << TestServer::adminValue(QStringLiteral("select count(*) from %1.%2")
                                             .arg(Tdm_main::quoteIdentifier(db.name()), QString::fromLatin1(table)));
    QCOMPARE(counts.join('/'), vorher);
}

void TestImport::masterDataChangedSincePlanning_data()
{
    // A statement for the second user; %1 is filled in with the database name, because it is sent
    // over the admin connection.
    QTest::addColumn<QString>("otherUser");
    QTest::addColumn<bool>("neuAnlegen");
    QTest::addColumn<QString>("meldung");
    QTest::newRow("place renamed") << "update `%1`.ort set ortname = 'Bern-Stadt' where ort_pk = 1" << false
                                   << "Der Ort \"3000 Bern\" ist inzwischen nicht mehr in der Datenbank vorhanden";
    QTest::newRow("salutation renamed, creation allowed")
        << "update `%1`.anrede set anrede_name = 'Hr.' where anrede_pk = 1" << true
        << "Die Anrede \"Herr\" ist inzwischen nicht mehr in der Datenbank vorhanden";
    QTest::newRow("number kind renamed") << "update `%1`.nummer set art_nummer = 'Festnetz' where nummer_pk = 1"
                                         << false
                                         << "Die Nummernart \"Tel.\" ist inzwischen nicht mehr in der Datenbank "
                                            "vorhanden";
    QTest::newRow("event renamed") << "update `%1`.stimme set art_stimme = 'Heirat' where stimme_pk = 1" << false
                                   << "Das Fest \"Hochzeit\" ist inzwischen nicht mehr in der Datenbank vorhanden";
}

// A second user renames master data between the plan and the write: the
// import creates only what the plan listed and the user allowed, so it
// stops instead of making the entry again behind the user's back.
void TestImport::masterDataChangedSincePlanning()
{
    QFETCH(QString, otherUser);
    QFETCH(bool, neuAnlegen);
    QFETCH(QString, meldung);
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    const import_dateien::Tabelle tabelle =
        lesenAus(dir, "gaeste.csv",
                 "Anrede;Name;Vorname;Strasse;PLZ;Ort;Telefon\nHerr;Neu;Nina;Weg 1;3000;Bern;031 1\n");
    const Plan plan = planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Hochzeit"});
    QVERIFY(plan.fehler.isEmpty());
    // Herr, 3000 Bern, Tel. and Hochzeit are all found while planning, so the plan lists nothing
    // to create. The rename below therefore falls after the moment the plan was right.
    QVERIFY(!plan.stammdaten_fehlen());
    QVERIFY(TestServer::adminExec(otherUser.arg(db.name())));
    // Taken after the rename, so it describes what the import finds, not what the plan saw.
    const QString vorher = stand(db);
    const Ergebnis erg = schreiben(plan, neuAnlegen, false);
    QVERIFY(!erg.ok);
    QVERIFY2(erg.fehler.contains(meldung), qPrintable(erg.fehler));
    QVERIFY2(erg.fehler.contains("unverändert"), qPrintable(erg.fehler));
    QCOMPARE(stand(db), vorher);
}

void TestImport::masterDataWrittenMeanwhileIsRefused_data()
{
    QTest::addColumn<QString>("otherUser");
    QTest::addColumn<QString>("meldung");
    // The other user's spelling differs from the import's in case or in outer blanks: 'biel ',
    // 'DR.', ' taufe'. The key takes them for the same name all the same, and the message shows
    // the spelling of the import.
    QTest::newRow("place") << "insert into ort (plz, ortname) values ('2502', 'biel ')"
                           << "Der Ort \"2502 Biel\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("salutation") << "insert into anrede (anrede_name) values ('DR.')"
                                << "Die Anrede \"Dr.\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("event") << "insert into stimme (art_stimme) values (' taufe')"
                           << "Das Fest \"Taufe\" gibt es schon; jeder Name darf nur einmal vorkommen.";
}

// A second planner adds the same master data while the import creates it:
// its row is written, not yet committed, when the import's is. The table's
// key makes the import wait for it and refuses the name in the editors'
// words; the import goes back whole and only the other's row is there.
void TestImport::masterDataWrittenMeanwhileIsRefused()
{
    QFETCH(QString, otherUser);
    QFETCH(QString, meldung);
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    const import_dateien::Tabelle tabelle =
        lesenAus(dir, "gaeste.csv",
                 "Anrede;Name;Vorname;Strasse;PLZ;Ort;Telefon\nDr.;Neu;Nina;Weg 1;2502;Biel;031 1\n");
    const Plan plan = planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Taufe"});
    QVERIFY(plan.fehler.isEmpty());
    // Dr., 2502 Biel and Taufe are not in the database yet, so the import has each of them to
    // create and can run into the other user's row.
    QVERIFY(plan.stammdaten_fehlen());
    // The counts of person, telefon and ordnung. The master data counts are left out because the
    // other user's row stays and raises one of them.
    const QString person = stand(db).section('/', 0, 2);
    // Declared outside because the import runs within the lambda handed to whileAnotherUserWaits,
    // while its result is checked after that call.
    Ergebnis erg;
    const QString error = TestServer::whileAnotherUserWaits(db.name(), db.value("select connection_id()"), otherUser,
                                                            "do 0", [&] { erg = schreiben(plan, true, false); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!erg.ok);
    QVERIFY2(erg.fehler.startsWith(meldung), qPrintable(erg.fehler));
    QVERIFY2(erg.fehler.contains("unverändert"), qPrintable(erg.fehler));
    QCOMPARE(stand(db).section('/', 0, 2), person);
    // One over all three tables: the other user's row. Had an entry that the import created before
    // the clash stayed, the sum would be 2 or more. trim is there for ' taufe', whose blank stands
    // in front.
    QCOMPARE(db.value("select (select count(*) from ort where ortname = 'Biel') + (select count(*) from anrede "
                      "where anrede_name = 'Dr.') + (select count(*) from stimme where trim(art_stimme) = 'Taufe')"),
             QStringLiteral("1"));
}

// A remark is limited by bytes: a row holding a longer one is listed before
// anything is written, like every other value that cannot be stored.
void TestImport::remarkLongerThanItsColumnIsListed()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    // 33000 characters, 66000 bytes.
    const import_dateien::Tabelle tabelle =
        lesenAus(dir, "lang.csv",
                 "Name;Vorname;PLZ;Ort;Bemerkung\nKurz;Kai;3000;Bern;ok\nLang;Lea;3000;Bern;" +
                     QStringLiteral("ü").repeated(33000).toUtf8() + "\n");
    const Plan plan = planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Hochzeit"});
    QCOMPARE(plan.fehler.size(), 1);
    QCOMPARE(plan.fehler.first().zeile, 3);
    QVERIFY2(plan.fehler.first().grund.contains("Bemerkung"), qPrintable(plan.fehler.first().grund));
    const QString vorher = stand(db);
    // New master data is allowed but leaving out bad rows is not, so the short remark of Kurz is
    // held back along with the long one.
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY(!erg.ok);
    QVERIFY2(erg.fehler.contains("Zeile 3: Bemerkung"), qPrintable(erg.fehler));
    QCOMPARE(stand(db), vorher);
    // With bad rows left out the same plan gives the one guest whose remark fits.
    const Ergebnis ohne = schreiben(plan, true, true);
    QVERIFY2(ohne.ok, qPrintable(ohne.fehler));
    QCOMPARE(db.value("select group_concat(name) from person"), "Kurz");
}

// A NUL, another control character or a mark that turns the text around is
// no part of a name: the row is listed with its line and never stored.
void TestImport::cellsNoNameHoldsAreListed_data()
{
    QTest::addColumn<QByteArray>("zeile");
    QTest::addColumn<QString>("grund");
    // The length has to be given: without it QByteArray would stop at the NUL and hold just "Ab".
    // The 19 bytes are 4 for the name, 3 for Lea, 4 for 3000, 4 for Bern and 4 semicolons.
    QTest::newRow("NUL in the name") << QByteArray("Ab\0c;Lea;3000;Bern;", 19)
                                     << "Das Feld \"Name\" enthält ein Nullzeichen (NUL); bitte entfernen.";
    QTest::newRow("right-to-left override in the first name")
        << QString::fromUtf16(u"Lang;\u202Eexe.live;3000;Bern;").toUtf8()
        << "Das Feld \"Vorname\" enthält das unsichtbare Steuerzeichen U+202E; bitte entfernen.";
    // \a is the escape for the bell, U+0007, and the letters after it are "rn", so the cell reads
    // "Be", bell, "rn".
    QTest::newRow("bell in the place") << QByteArray("Lang;Lea;3000;Be\arn;")
                                       << "Das Feld \"Ort\" enthält das unsichtbare Steuerzeichen U+0007; bitte "
                                          "entfernen.";
}

void TestImport::cellsNoNameHoldsAreListed()
{
    QFETCH(QByteArray, zeile);
    QFETCH(QString, grund);
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    // zeile is joined as a QByteArray, which knows its length, so a NUL within it gets into the
    // file instead of ending the text.
    const import_dateien::Tabelle tabelle =
        lesenAus(dir, "steuer.csv", "Name;Vorname;PLZ;Ort;Bemerkung\nKurz;Kai;3000;Bern;ok\n" + zeile + "\n");
    const Plan plan = planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Hochzeit"});
    QCOMPARE(plan.fehler.size(), 1);
    QCOMPARE(plan.fehler.first().zeile, 3);
    // The whole text is compared, so it must name the field by its heading and a control character
    // by its code point.
    QCOMPARE(plan.fehler.first().grund, grund);
    const QString vorher = stand(db);
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY(!erg.ok);
    QVERIFY2(erg.fehler.contains("Zeile 3: " + grund), qPrintable(erg.fehler));
    QCOMPARE(stand(db), vorher);
    const Ergebnis ohne = schreiben(plan, true, true);
    QVERIFY2(ohne.ok, qPrintable(ohne.fehler));
    QCOMPARE(db.value("select group_concat(name) from person"), "Kurz");
    QCOMPARE(db.value("select count(*) from person where instr(name, char(0)) > 0 or instr(vorname, char(0)) > 0"),
             "0");
}

// An event chosen for every guest that its column cannot hold is refused in
// German words naming the field, before anything is written, in the window's
// plan and on the command line.
void TestImport::eventTooLongIsRefusedBeforeWriting()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString vorher = stand(db);
    const QString fest = QStringLiteral("Hochzeitsfeier26"); // 16 characters
    const QString meldung = "„" + fest + "“: Das Feld \"Fest\" darf höchstens 15 Zeichen lang sein, es hat 16.";
    QTemporaryDir dir;
    const import_dateien::Tabelle tabelle = lesenAus(dir, "fest.csv", "Name;Vorname;PLZ;Ort\nKurz;Kai;3000;Bern\n");
    // The event belongs to no row, so it cannot go into plan.fehler with a line number. planen
    // throws a DbError instead, and reaching QFAIL means that it did not.
    try {
        planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {fest});
        QFAIL("planned an event its column cannot hold");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), meldung);
    }
    QString out, err;
    // --neu-anlegen is given so that the command cannot be refused merely because the event does
    // not exist yet; what remains is its length.
    QCOMPARE(cli({"import", writeTempFile(dir, "fest2.csv", "Name;Vorname;PLZ;Ort\nKurz;Kai;3000;Bern\n"), "--fest",
                  fest, "--neu-anlegen", "--db", db.name()},
                 &out, &err),
             1);
    QVERIFY2(err.contains(meldung), qPrintable(err));
    // "Data too long" is the server's own wording. Finding it would mean that the value was sent
    // and refused there instead of being checked beforehand.
    QVERIFY2(!err.contains("Data too long"), qPrintable(err));
    QCOMPARE(stand(db), vorher);
}

// The guest a duplicate row should complete is deleted by a second user
// after planning: the import stops, names the guest in German and leaves
// every row as it was.
void TestImport::completedGuestDeletedMeanwhile()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QVERIFY(db.exec("delete from person where person_pk not in (1, 4)"));
    Plan plan = planFuer(QStringLiteral("duplikate.csv"));
    // The first row of the file is matched with person 1, the guest that is deleted below.
    QCOMPARE(plan.eintraege.at(0).duplikat.person, 1);
    alle_duplikate(plan, Aktion::Ergaenzen);
    // The rows of geschenk go first, since rows still pointing at the guest could keep the second
    // statement from deleting it. Both run over the admin connection, as another user's would.
    for (const char *sql : {"delete from `%1`.geschenk where person_fk = 1", "delete from `%1`.person where person_pk = 1"})
        QVERIFY(TestServer::adminExec(QString::fromLatin1(sql).arg(db.name())));
    // Counted after the deletion: the import must neither bring the guest back nor write the other
    // rows of the file.
    const QString vorher = stand(db);
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY(!erg.ok);
    QVERIFY2(erg.fehler.startsWith("Der Gast \"Müller Jürg"), qPrintable(erg.fehler));
    QVERIFY2(erg.fehler.contains("ist inzwischen nicht mehr in der Datenbank vorhanden"), qPrintable(erg.fehler));
    QVERIFY2(erg.fehler.contains("unverändert"), qPrintable(erg.fehler));
    QCOMPARE(stand(db), vorher);
}

void TestImport::exportImportExportGivesTheSameBytes_data()
{
    QTest::addColumn<QString>("kodierung");
    QTest::newRow("windows-1252") << "windows-1252";
    QTest::newRow("utf-8") << "utf-8";
}

// The program's own export, read back by the import and exported again,
// gives the same bytes; cells kept from being formulas come back as they were
// stored, a phone number as it is.
void TestImport::exportImportExportGivesTheSameBytes()
{
    QFETCH(QString, kodierung);
    // As a name this begins with "=", which a spreadsheet would run as a formula. The export puts
    // an apostrophe in front, checked below, and the import has to take it off again.
    const QString formel = QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
    QByteArray erste;
    {
        // The block ends the life of the source database before the target is made, so what the
        // second export writes can come from the file alone.
        TestDatabase quelle;
        REQUIRE_DB(quelle);
        QVERIFY(seedExportData(quelle));
        // The values are bound because the formula holds quotes, and because U+0141 then does not
        // depend on how a literal in the statement would be read.
        QVERIFY(execBound(quelle,
                          QStringLiteral("insert into person (person_pk, anrede_fk, ort_fk, name, vorname) values "
                                         "(50, 1, 1, ?, '@SUM(1)'), (51, 1, 1, 'Nowak', ?)"),
                          {formel, QString::fromUtf16(u"\u0141ukasz")}));
        QVERIFY(quelle.exec("insert into ordnung (person_fk, stimme_fk) values (50, 1), (51, 1)"));
        // The first is a number that looks like a formula, the second starts with "+" as a phone
        // number does. The first has to come back as stored, the second must stand in the file
        // without an apostrophe.
        QVERIFY(quelle.exec("insert into telefon (person_fk, nummer_fk, nummer) values (50, 1, '=1+1'), "
                            "(51, 1, '+41 79 123 45 67')"));
        QString out, err;
        QBuffer puffer(&erste);
        puffer.open(QIODevice::WriteOnly);
        QTextStream o(&out), e(&err);
        // With "-o -" the file goes to the device passed last, as bytes in the chosen encoding,
        // while messages go to the two text streams and do not mix with it.
        QCOMPARE(runCli({"gastwerk-cli", "export", "adressen", "--fest", "1,2,3", "--nummer", "1,2,3", "--kodierung",
                         kodierung, "--db", quelle.name(), "-o", "-"},
                        o, e, &puffer),
                 0);
    }
    // Two exports with nothing in them would be equal too; the size and the two cells below show
    // that there is something to compare.
    QVERIFY(erste.size() > 500);
    QVERIFY(erste.contains("'=HYPERLINK("));
    QVERIFY(erste.contains("\t+41 79 123 45 67\t"));
    QTemporaryDir dir;
    const QString datei = writeTempFile(dir, "adressen.tab", erste);

    TestDatabase ziel;
    REQUIRE_DB(ziel);
    QString out, err;
    // No --fest is given: the exported file carries the events itself, whereas a file without them
    // is refused, as cliProbeAndRefusals shows.
    QCOMPARE(cli({"import", datei, "--neu-anlegen", "--db", ziel.name()}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QVERIFY2(out.contains("Neues Fest: Polterabend"), qPrintable(out));
    QCOMPARE(ziel.count("person"), 9);
    QCOMPARE(ziel.value("select concat(vorname, ' ', t.nummer) from person p join telefon t on t.person_fk = "
                        "p.person_pk where p.name = '" + QString(formel).replace("'", "''") + "'"),
             QStringLiteral("@SUM(1) =1+1"));
    // Windows-1252 has no Ł, so the first export writes "?" in its place and the import reads just
    // that. The second export writes the same "?", which is why the bytes agree in this case as
    // well.
    QCOMPARE(ziel.value("select concat(vorname, ' ', t.nummer) from person p join telefon t on t.person_fk = "
                        "p.person_pk where p.name = 'Nowak'"),
             kodierung == "utf-8" ? QString::fromUtf16(u"\u0141ukasz +41 79 123 45 67")
                                  : QStringLiteral("?ukasz +41 79 123 45 67"));
    QByteArray zweite;
    QBuffer puffer(&zweite);
    puffer.open(QIODevice::WriteOnly);
    QTextStream o(&out), e(&err);
    // The import gave the events and number kinds it made the keys the
    // server handed out (on a cluster node in steps): all of them are chosen.
    const QString feste = ziel.value("select group_concat(stimme_pk order by stimme_pk) from stimme");
    const QString nummern = ziel.value("select group_concat(nummer_pk order by nummer_pk) from nummer");
    // Two commas mean three keys, as many as the "1,2,3" of the first export. One entry more or
    // fewer would change the columns of the file.
    QCOMPARE(feste.count(','), 2);
    QCOMPARE(nummern.count(','), 2);
    QCOMPARE(runCli({"gastwerk-cli", "export", "adressen", "--fest", feste, "--nummer", nummern, "--kodierung",
                     kodierung, "--db", ziel.name(), "-o", "-"},
                    o, e, &puffer),
             0);
    QCOMPARE(zweite, erste);
}

void TestImport::cliProbeAndRefusals()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const QString vorher = stand(db);
    QString out, err;
    // New master data and completing are both allowed, so --probe is what keeps the database
    // unchanged here.
    QCOMPARE(cli({"import", fixture("duplikate.csv"), "--fest", "Hochzeit", "--neu-anlegen", "--probe",
                  "--duplikate", "ergaenzen", "--db", db.name()},
                 &out, &err),
             0);
    QVERIFY2(out.contains("Zeile 2: MUELLER jürg ist schon da (Müller Jürg, Bahnhofstraße 5a (Karte 1)), ergänzt den Gast"),
             qPrintable(out));
    QVERIFY2(out.contains("Zeile 5: neu NORA ist schon da (Zeile 4)"), qPrintable(out));
    QVERIFY2(out.contains("nichts geschrieben"), qPrintable(out));
    // How many the import would write, not how many rows the file has.
    QVERIFY2(out.contains(": 2 Gäste werden importiert (2 davon ohne Anrede, sie bleibt leer), 2 Gäste werden "
                          "ergänzt, 0 fehlerhafte Zeilen (4 Zeilen gelesen)\n"),
             qPrintable(out));
    QCOMPARE(stand(db), vorher);

    // An unknown action is a mistake in the call itself and gives 2. The next two calls are well
    // formed and fail over their content, no event and a file that cannot be read, which gives 1.
    QCOMPARE(cli({"import", fixture("duplikate.csv"), "--fest", "Hochzeit", "--duplikate", "vielleicht", "--db",
                  db.name()},
                 &out, &err),
             2);
    QCOMPARE(cli({"import", fixture("duplikate.csv"), "--db", db.name()}, &out, &err), 1);
    QVERIFY2(err.contains("mindestens ein Fest"), qPrintable(err));
    QCOMPARE(cli({"import", fixture("fehlt.csv"), "--fest", "Hochzeit", "--db", db.name()}, &out, &err), 1);
    QVERIFY2(err.contains("kann nicht gelesen werden"), qPrintable(err));

    // A mapping file replaces the recognition: Mobil as "Natel", the
    // telephone column left out.
    QTemporaryDir dir;
    // Each line is heading=field, with the field in the spelling of import_zuordnung::name.
    // Nothing after the "=" leaves the column out. Natel appears here because Mobil would
    // otherwise be recognised as Handy.
    const QString map = writeTempFile(dir, "zuordnung.txt",
                                      "Name=Name\nVorname=Vorname\nStrasse=Strasse\nHausnummer=Hausnummer\nPLZ=PLZ\n"
                                      "Ort=Ort\nMobil=Nummer:Natel\nTelefon=\n");
    QCOMPARE(cli({"import", fixture("duplikate.csv"), "--fest", "Hochzeit", "--zuordnung", map,
                  "--duplikate", "importieren", "--neu-anlegen", "--db", db.name()},
                 &out, &err),
             0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // The condition person_pk > 8 picks out the guests this import wrote and leaves out the seeded
    // ones, which have Natel numbers too.
    QCOMPARE(db.value("select group_concat(concat(p.vorname, ':', t.nummer) order by t.telefon_pk) from telefon t"
                      " join person p on p.person_pk = t.person_fk join nummer n on n.nummer_pk = t.nummer_fk"
                      " where p.person_pk > 8 and n.art_nummer = 'Natel'"),
             "jürg:079 999 99 99,NORA:078 777 77 77");
    // Two in all, the two Natel numbers from above: nothing came from the column that was left
    // out.
    QCOMPARE(db.value("select count(*) from telefon t where t.person_fk > 8"), "2");
}

// "|" is never detected: given with --trenner the file reads as columns;
// without it nothing is mapped and nothing written.
void TestImport::cliTakesTheSeparatorGiven()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const QString vorher = stand(db);
    QTemporaryDir dir;
    // The byte 0xFC is ü in Windows-1252, so the file also shows that a given separator leaves the
    // detection of the encoding at work.
    const QString datei =
        writeTempFile(dir, "strich.txt", "Nachname|Vorname|Strasse|PLZ|Ort\nZ\xfcrcher|Hanspeter|Weg 3a|3000|Bern\n");
    QString out, err;
    QCOMPARE(cli({"import", datei, "--fest", "Hochzeit", "--db", db.name()}, &out, &err), 1);
    QVERIFY2(err.contains("Keine Spalte der Datei ist Name oder Vorname zugeordnet"), qPrintable(err));
    // "x" is not among the separators allowed, so the command stops with 2 before it deals with
    // the file's content.
    QCOMPARE(cli({"import", datei, "--fest", "Hochzeit", "--trenner", "x", "--db", db.name()}, &out, &err), 2);
    QVERIFY2(err.contains("--trenner erwartet ; , | oder tab."), qPrintable(err));
    // The import takes "|" but the export does not; the same option has a different set of values
    // for each command.
    QCOMPARE(cli({"export", "adressen", "--trenner", "|", "--db", db.name()}, &out, &err), 2);
    QCOMPARE(stand(db), vorher);
    QCOMPARE(cli({"import", datei, "--fest", "Hochzeit", "--trenner", "|", "--neu-anlegen", "--db", db.name()},
                 &out, &err),
             0);
    // The mapping in use is printed, one line for each heading, so the user can see how the
    // columns were taken.
    QVERIFY2(out.contains("  Nachname -> Name\n"), qPrintable(out));
    QCOMPARE(db.value("select concat_ws('|', p.name, p.vorname, p.strasse, p.haus_nr, o.plz, o.ortname) from person p"
                      " join ort o on o.ort_pk = p.ort_fk where p.vorname = 'Hanspeter'"),
             "Zürcher|Hanspeter|Weg|3a|3000|Bern");
}

// Contacts from some phones and Macs spell "ü" as "u" and a combining
// diaeresis. Stored so, the guest is found neither by "müller" nor by
// "mueller", and is no duplicate of the Müller already on file.
void TestImport::decomposedUmlautsAreStoredComposed()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QVERIFY(db.exec("delete from person where person_pk not in (1)"));
    const QString zerlegt = QStringLiteral("Name;Vorname;Strasse;Hausnummer;PLZ;Ort\n"
                                           "Mu\u0308ller;Ju\u0308rg;Bahnhofstra\u00dfe;5a;8000;Zu\u0308rich\n"
                                           "Ja\u0308ger;Zoe\u0308;Weg;1;3000;Bern\n");
    QTemporaryDir dir;
    const import_dateien::Tabelle t = lesenAus(dir, "zerlegt.csv", zerlegt.toUtf8());
    // Müller is found as person 1 just when the letters are composed before the comparison;
    // otherwise the plan would have no duplicate.
    Plan plan = planen(t, import_zuordnung::erkenne(t.kopf), {QStringLiteral("Hochzeit")});
    QVERIFY(plan.fehler.isEmpty());
    QCOMPARE(plan.duplikate(), 1);
    QCOMPARE(plan.eintraege.at(0).duplikat.person, 1);
    // Müller is skipped, so Jäger is the one new row and the query below can pick it by person_pk
    // <> 1.
    alle_duplikate(plan, Aktion::Ueberspringen);
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));
    // hex shows the bytes that are stored: a composed ä is C3A4, while an a with U+0308 would be
    // 61CC88. The two look alike when printed.
    QCOMPARE(db.value("select hex(concat(name, '|', vorname)) from person where person_pk <> 1"),
             QString::fromLatin1(QStringLiteral("J\u00e4ger|Zo\u00eb").toUtf8().toHex().toUpper()));
    QCOMPARE(db.value("select count(*) from person where name like '%j\u00e4ger%'"), "1");
    // A vCard may carry the decomposed letters in quoted-printable.
    const import_dateien::Tabelle v =
        lesenAus(dir, "qp.vcf",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ja=CC=88ger;Zoe=CC=88;;;\r\n"
                 "END:VCARD\r\n");
    // =CC=88 is the combining diaeresis in UTF-8, so the letters can be composed only after the
    // quoted-printable has been decoded.
    QCOMPARE(v.zeilen.size(), 1);
    QVERIFY2(v.zeilen.at(0).contains(QStringLiteral("J\u00e4ger")), qPrintable(v.zeilen.at(0).join('|')));
    QVERIFY2(v.zeilen.at(0).contains(QStringLiteral("Zo\u00eb")), qPrintable(v.zeilen.at(0).join('|')));
}

void TestImport::cardAndImportWriteTheSameRow_data()
{
    QTest::addColumn<QStringList>("werte"); // name, first name, street, number, addition, born, year, by, remark, flags
    // One character beyond the first plane: a single code point, but two units in a QString and
    // four bytes in UTF-8. It shows whether a length is counted in characters or in units.
    const QString pizza = QString::fromUcs4(U"\U0001F355", 1);
    QTest::newRow("all fields") << QStringList{
        "Müller", "Käthi",  "Bahnhofstrasse",    "12a", "c/o Meier", "23.04.1961",
        "1988",   "Verein", "Grüsse aus Zürich", "1010"};
    // Only the name is given. It shows whether card and file agree on what an empty field becomes,
    // NULL or an empty text.
    QTest::newRow("empty fields") << QStringList{"Weber", "", "", "", "", "", "", "", "", "0000"};
    // Fifty pizzas are 50 characters but 100 units of a QString, so a limit counted in units would
    // refuse them. The 25 pairs of e and U+0301 are 50 code points as typed and 25 once composed.
    QTest::newRow("at the limits") << QStringList{pizza.repeated(50),
                                                  QString("e\u0301").repeated(25),
                                                  QString("s").repeated(100),
                                                  QString::fromUcs4(U"\U00020BB7", 1).repeated(10),
                                                  QString("z").repeated(50),
                                                  "29.02.2000",
                                                  "1901",
                                                  pizza.repeated(50),
                                                  pizza.repeated(1000),
                                                  "1111"};
}

// The same guest typed on a new card and read from a file gives the same row
// of person, column for column: one writer decides what each column holds.
void TestImport::cardAndImportWriteTheSameRow()
{
    QFETCH(QStringList, werte);
    TestDatabase db;
    REQUIRE_DB(db);
    FakeMessages messages;
    // The names belonging to the keys 1 are read from the database, since the file has to name
    // place, salutation and event while the card below sets the keys directly.
    const QString plz = db.value("select plz from ort where ort_pk = 1");
    const QString ort = db.value("select ortname from ort where ort_pk = 1");
    const QString anrede = db.value("select anrede_name from anrede where anrede_pk = 1");
    const QString fest = db.value("select art_stimme from stimme where stimme_pk = 1");
    // The last value of a row is four digits, one for each flag, in the order of the last four
    // headings of the file.
    const auto flag = [&](int i) { return werte.at(9).at(i) == QLatin1Char('1'); };
    const auto janein = [&](int i) { return flag(i) ? QStringLiteral("ja") : QStringLiteral("nein"); };
    QString csv = QStringLiteral("Anrede;Name;Vorname;Strasse;Hausnummer;Adresszusatz;PLZ;Ort;Geburtsdatum;"
                                 "Jahr erstes Treffen;Bekannt durch;Bemerkung;Eingeladen;Versendet;Verdankt;"
                                 "Geantwortet\n");
    csv +=
        QStringList{anrede,      werte.at(0), werte.at(1), werte.at(2), werte.at(3), werte.at(4), plz,       ort,
                    werte.at(5), werte.at(6), werte.at(7), werte.at(8), janein(0),   janein(1),   janein(2), janein(3)}
            .join(';') +
        "\n";
    QTemporaryDir dir;
    const import_dateien::Tabelle t = lesenAus(dir, "gast.csv", csv.toUtf8());
    Plan plan = planen(t, import_zuordnung::erkenne(t.kopf), {fest});
    // The message may be worked out even when the check holds, so first() must not be called on an
    // empty list.
    QVERIFY2(plan.fehler.isEmpty(), qPrintable(plan.fehler.isEmpty() ? QString() : plan.fehler.first().grund));
    QCOMPARE(plan.duplikate(), 0);
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));

    karte::Person p;
    p.name = werte.at(0);
    p.vorname = werte.at(1);
    p.strasse = werte.at(2);
    p.hausnummer = werte.at(3);
    p.zusatz = werte.at(4);
    // An empty text gives an invalid date, so hat_geburt tells the card whether geburt counts.
    p.hat_geburt = !werte.at(5).isEmpty();
    p.geburt = QDate::fromString(werte.at(5), QStringLiteral("dd.MM.yyyy"));
    p.jahr = werte.at(6);
    p.werbung = werte.at(7);
    p.bemerkung = werte.at(8);
    // The members pair with the headings like this: ehren with Eingeladen, einladung with
    // Versendet, danke with Verdankt, antwort with Geantwortet. The flags 1010 would show two of
    // them swapped if the pair differs in value.
    p.ehren = flag(0);
    p.einladung = flag(1);
    p.danke = flag(2);
    p.antwort = flag(3);
    p.ort_id = 1;
    p.anrede_id = 1;
    p.feste = {1};
    // Written after the import, so the card's row has the higher person_pk and comes second in the
    // query below.
    const karte::Ergebnis karte = karte::speichere_person(p, true);
    QVERIFY2(karte.ok, qPrintable(messages.texts().join('\n')));

    QSqlQuery q(db.dm().db_connection());
    // The columns are asked from the server, so one added to person later is compared without a
    // change here. The key is left out because it differs between the two rows.
    QVERIFY(q.exec("select column_name from information_schema.columns where table_schema = database() and "
                   "table_name = 'person' and column_name <> 'person_pk' order by ordinal_position"));
    QStringList spalten;
    // hex compares the stored bytes, so a collation cannot make two spellings equal, and a "|"
    // within a value cannot upset the split below. NULL is written out and stays apart from an
    // empty text, which gives an empty field.
    while (q.next())
        spalten << QStringLiteral("ifnull(hex(%1), 'NULL')").arg(q.value(0).toString());
    QVERIFY(q.exec(QStringLiteral("select concat_ws('|', %1) from person order by person_pk").arg(spalten.join(", "))));
    QStringList zeilen;
    while (q.next())
        zeilen << q.value(0).toString();
    QCOMPARE(zeilen.size(), 2);
    // The column's expression is put in front of both sides so that a failure names the column.
    // Row 0 is the import's, row 1 the card's.
    for (int i = 0; i < spalten.size(); ++i)
        QCOMPARE(spalten.at(i) + '=' + zeilen.at(1).section('|', i, i),
                 spalten.at(i) + '=' + zeilen.at(0).section('|', i, i));
    // One event for each of the two guests, so both ways also wrote the link and not just the row
    // of person.
    QCOMPARE(db.value("select count(*) from ordnung"), "2");
}

// Names the import tells apart but the server's key holds the same (an
// accent more or less, in one file or against a row there): one row, the
// one there or the first made, and the file is imported, not refused.
void TestImport::namesTheKeyHoldsSameAreOneRow()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into stimme (art_stimme) values ('Geburtstag')"));
    QTemporaryDir dir;
    const import_dateien::Tabelle tabelle = lesenAus(
        dir, "gaeste.csv",
        QStringLiteral("Anrede;Name;Vorname;PLZ;Ort;Telefon\n"
                       "Herr;Eins;Ede;8000;Z\u00fcrich;031 1\n"
                       "Herr;Zwei;Zora;8000;Zurich;031 2\n"
                       "Herr;Drei;Dora;3000;B\u00e9rn;031 3\n"
                       "Mme;Vier;Vera;8000;Zurich;031 4\n"
                       "Mm\u00e9;Fuenf;Fritz;8000;Zurich;031 5\n")
            .toUtf8());
    // The second event differs from the first by its ü alone, and the first is already in the
    // table.
    const Plan plan = planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Geburtstag", "Geb\u00fcrtstag"});
    QVERIFY(plan.fehler.isEmpty());
    const QString orte = db.value("select count(*) from ort");
    const QString anreden = db.value("select count(*) from anrede");
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));
    QCOMPARE(db.value("select count(*) from person"), "5");
    // One place more: Zürich is made for the first row, Zurich falls on it, and Bérn takes the
    // Bern that is there.
    QCOMPARE(db.value("select count(*) from ort"), QString::number(orte.toInt() + 1));
    QCOMPARE(db.value("select count(distinct ort_fk) from person where name <> 'Drei'"), "1");
    // This row says Zurich but gets Zürich: the spelling that was made first stays.
    QCOMPARE(db.value("select o.ortname from person p join ort o on o.ort_pk = p.ort_fk where p.name = 'Zwei'"),
             QStringLiteral("Z\u00fcrich"));
    QCOMPARE(db.value("select o.ortname from person p join ort o on o.ort_pk = p.ort_fk where p.name = 'Drei'"),
             "Bern");
    // Mme is made and Mmé falls on it, while Herr was there before.
    QCOMPARE(db.value("select count(*) from anrede"), QString::number(anreden.toInt() + 1));
    QCOMPARE(db.value("select count(distinct anrede_fk) from person where name in ('Vier', 'Fuenf')"), "1");
    QCOMPARE(db.value("select count(*) from stimme where art_stimme like 'Geb%'"), "1");
    // Both events chosen lead to the same stimme_fk, the row that was there before the import.
    QCOMPARE(db.value("select count(distinct stimme_fk) from ordnung"), "1");
}

// Names that differ only in a character beyond the first plane or in "ß"
// against "s" are two names for the key: the import makes a row for each,
// beside one already there, and takes the row of a name written with "ss".
void TestImport::namesTheKeyHoldsApartAreTwoRows()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into stimme (art_stimme) values ('Party 🎉')"));
    QVERIFY(db.exec("insert into ort (plz, ortname) values ('1000', 'Strauß')"));
    QTemporaryDir dir;
    const import_dateien::Tabelle tabelle = lesenAus(
        dir, "gaeste.csv",
        QStringLiteral("Anrede;Name;Vorname;PLZ;Ort;Telefon\n"
                       "Herr;Eins;Ede;1000;Straus;031 1\n"
                       "Herr;Zwei;Zora;1000;STRAUSS;031 2\n"
                       "Herr;Drei;Dora;1000;Strauß;031 3\n")
            .toUtf8());
    // The two events differ only in an emoji beyond the first plane; the first of them is already
    // in the table.
    const Plan plan =
        planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Party 🎉", "Party 🎂"});
    QVERIFY(plan.fehler.isEmpty());
    const QString orte = db.value("select count(*) from ort");
    const Ergebnis erg = schreiben(plan, true, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));
    QCOMPARE(db.value("select count(*) from person"), "3");
    // One place more, Straus. STRAUSS and Strauß both fall on the row put in above, because the
    // key takes ß and ss as equal but ß and a single s as different.
    QCOMPARE(db.value("select count(*) from ort"), QString::number(orte.toInt() + 1));
    QCOMPARE(db.value("select o.ortname from person p join ort o on o.ort_pk = p.ort_fk where p.name = 'Eins'"),
             "Straus");
    QCOMPARE(db.value("select group_concat(distinct o.ortname) from person p join ort o on o.ort_pk = p.ort_fk "
                      "where p.name in ('Zwei', 'Drei')"),
             QStringLiteral("Strauß"));
    QCOMPARE(db.value("select group_concat(art_stimme order by stimme_pk) from stimme where art_stimme like 'Party%'"),
             QStringLiteral("Party 🎉,Party 🎂"));
    QCOMPARE(db.value("select count(distinct stimme_fk) from ordnung"), "2");
    // Three guests with two events each, 3 x 2 = 6: here the two names are links of their own, not
    // one.
    QCOMPARE(db.value("select count(*) from ordnung"), "6");
}

// Starts with a QCoreApplication, so no display is needed. The moc file is included after it
// because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in the
// same unit.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
