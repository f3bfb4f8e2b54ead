#include "../output/export_fixture.h"
#include "data/import/import_zuordnung.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "masterdata/import_dlg.h"
#include "temp_file.h"
#include "test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using import_plan::Aktion;

class TestImportDlg : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_messages = std::make_unique<FakeMessages>();
    }
    void cleanup()
    {
        m_messages.reset();
        m_home.reset();
    }

    void previewShowsMappingAndDuplicates();
    void importWritesTheChoicesAfterOneConfirmation_data();
    void importWritesTheChoicesAfterOneConfirmation();
    void refusesWithoutEventAndWithBadRows();
    void encodingCanBeSwitched();
    void separatorCanBeSwitched();
    void previewOfALargeFileShowsItsFirstRows();
    void connectionLostWhileWritingKeepsTheDatabase();
    void connectionLostWhileCheckingWritesNothing();
    void fullDiskKeepsTheRememberedMappings();
    void mappingIsSavedAsAFileTheCliReads();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
};

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(GASTWERK_IMPORT_DIR "/") + name;
}

QComboBox *spalte(Tdlg_import &dlg, int c)
{
    // The choosers of a preview read before are gone only then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dlg.findChild<QComboBox *>(QStringLiteral("cmb_spalte_%1").arg(c));
}

void festWaehlen(Tdlg_import &dlg, const QString &name)
{
    auto *liste = dlg.findChild<QListWidget *>("lst_feste");
    const auto items = liste->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    items.first()->setCheckState(Qt::Checked);
}

// Row counts of every table an import writes, read on a fresh connection.
QString stand(const QString &db)
{
    QStringList out;
    for (const char *t : {"person", "telefon", "ordnung", "ort", "anrede", "nummer", "stimme"})
        out << TestServer::adminValue(QStringLiteral("select count(*) from `%1`.%2").arg(db, QString::fromLatin1(t)));
    return out.join(QLatin1Char('/'));
}

QString gastDatei(const QTemporaryDir &dir, int zeilen)
{
    QByteArray gaeste("Name;Vorname;Strasse;PLZ;Ort;Handy\n");
    for (int i = 0; i < zeilen; ++i)
        gaeste += QStringLiteral("Gast%1;Vera;Weg %1;4000;Basel;079 %1\n").arg(i).toUtf8();
    return writeTempFile(dir, "gaeste.csv", gaeste);
}

} // namespace

void TestImportDlg::previewShowsMappingAndDuplicates()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    Tdlg_import dlg(fixture("duplikate.csv"));
    QVERIFY(dlg.gelesen());
    auto *vorschau = dlg.findChild<QTableWidget *>("tbl_vorschau");
    QCOMPARE(vorschau->columnCount(), 9);
    QCOMPARE(vorschau->rowCount(), 5); // the choosers, then four rows
    QCOMPARE(vorschau->item(1, 0)->text(), "MUELLER");
    QCOMPARE(spalte(dlg, 0)->currentText(), "Name");
    QCOMPARE(spalte(dlg, 7)->currentText(), "Nummer: Tel.");
    QCOMPARE(spalte(dlg, 8)->currentText(), "Nummer: Handy");
    auto *dup = dlg.findChild<QTableWidget *>("tbl_duplikate");
    QCOMPARE(dup->rowCount(), 2);
    // What will be imported: the rows less the duplicates skipped.
    auto *summary = dlg.findChild<QLabel *>("lbl_zusammenfassung");
    QCOMPARE(summary->text(), "2 Gäste werden importiert (2 davon ohne Anrede, sie bleibt leer), 2 Duplikate werden "
                              "übersprungen, 0 fehlerhafte Zeilen (4 Zeilen gelesen)");
    QCOMPARE(dup->item(0, 0)->text(), "2");
    QVERIFY(dup->item(0, 2)->text().contains("Karte 1"));
    QCOMPARE(dup->item(1, 2)->text(), "Zeile 4");
    auto *stamm = dlg.findChild<QListWidget *>("lst_stammdaten");
    QVERIFY(!stamm->findItems("Neue Nummernart: Handy", Qt::MatchExactly).isEmpty());

    // Leaving a column out plans again: without the mobile column no new kind.
    dlg.setZuordnung(8, {});
    QVERIFY(stamm->findItems("Neue Nummernart: Handy", Qt::MatchExactly).isEmpty());
    QCOMPARE(spalte(dlg, 8)->currentText(), "(nicht importieren)");
}

void TestImportDlg::importWritesTheChoicesAfterOneConfirmation_data()
{
    QTest::addColumn<bool>("ja");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

void TestImportDlg::importWritesTheChoicesAfterOneConfirmation()
{
    QFETCH(bool, ja);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const int personen = db.count("person");
    Tdlg_import dlg(fixture("duplikate.csv"));
    festWaehlen(dlg, "Polterabend");
    // The first duplicate (Müller) gets his new number; the second Nora is skipped.
    auto *dup = dlg.findChild<QTableWidget *>("tbl_duplikate");
    dlg.setAktion(0, Aktion::Ergaenzen);
    QCOMPARE(dup->item(0, 3)->text(), "Nummern und Feste ergänzen");
    QCOMPARE(dlg.findChild<QLabel *>("lbl_zusammenfassung")->text(),
             "2 Gäste werden importiert (2 davon ohne Anrede, sie bleibt leer), 1 Gast wird ergänzt, 1 Duplikat wird "
             "übersprungen, 0 fehlerhafte Zeilen (4 Zeilen gelesen)");
    m_messages->answer(ja ? msg::Answer::Yes : msg::Answer::No);
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QVERIFY(m_messages->boxes().first().text.startsWith("Diese Stammdaten werden mit dem Import angelegt:"));
    QVERIFY(m_messages->boxes().first().text.contains("Neue Nummernart: Handy"));
    // Creating them is what the user came for: Enter answers Yes.
    QCOMPARE(m_messages->boxes().first().preset, msg::Answer::Yes);
    if (!ja) {
        QCOMPARE(db.count("person"), personen);
        QCOMPARE(db.count("nummer"), 3);
        QCOMPARE(dlg.result(), 0);
        return;
    }
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(m_messages->boxes().last().text, "2 Gäste importiert, 1 ergänzt, 1 übersprungen.");
    QCOMPARE(db.count("person"), personen + 2);
    QCOMPARE(db.value("select group_concat(t.nummer order by t.telefon_pk) from telefon t where t.person_fk = 1"),
             "031 111 11 11,juerg@example.ch,079 000 00 00,079 999 99 99");
    QCOMPARE(db.value("select count(*) from ordnung o join stimme s on s.stimme_pk = o.STIMME_FK"
                      " where s.art_stimme = 'Polterabend'"),
             "4"); // Müller and Gerber already, the two new guests
    // The mapping of this layout is remembered.
    QVERIFY(!import_zuordnung::gemerkt(QStringList{"Name", "Vorname", "Strasse", "Hausnummer", "PLZ", "Ort",
                                                   "Geburtsdatum", "Telefon", "Mobil"})
                 .isEmpty());
}

void TestImportDlg::refusesWithoutEventAndWithBadRows()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int personen = db.count("person");
    Tdlg_import dlg(fixture("falsches_datum.csv"));
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(m_messages->errors().first().contains("mindestens ein Fest"));
    festWaehlen(dlg, "Hochzeit");
    auto *fehler = dlg.findChild<QListWidget *>("lst_fehler");
    QCOMPARE(fehler->count(), 1);
    QCOMPARE(
        dlg.findChild<QLabel *>("lbl_zusammenfassung")->text(),
        "2 Gäste werden importiert (2 davon ohne Anrede, sie bleibt leer), 1 fehlerhafte Zeile (3 Zeilen gelesen)");
    QVERIFY(fehler->item(0)->text().startsWith("Zeile 3: Geburtsdatum \"31.02.1980\""));
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_messages->errors().size(), 2);
    QVERIFY(m_messages->errors().last().contains("Korrigieren Sie die Datei oder lassen Sie diese Zeilen aus."));
    QCOMPARE(db.count("person"), personen);
    dlg.findChild<QCheckBox *>("chk_auslassen")->setChecked(true);
    m_messages->answerYes(); // the file names no salutation: one is made for it
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QVERIFY(
        m_messages->texts().contains("Diese Stammdaten werden mit dem Import angelegt:\nNeue Anrede: (leer, für die "
                                     "Gäste ohne Anrede)\n\nImport fortsetzen?"));
    QCOMPARE(db.count("person"), personen + 2);
}

void TestImportDlg::encodingCanBeSwitched()
{
    TestDatabase db;
    REQUIRE_DB(db);
    Tdlg_import dlg(fixture("tabelle_1252.csv"));
    auto *kodierung = dlg.findChild<QComboBox *>("cmb_kodierung");
    auto *vorschau = dlg.findChild<QTableWidget *>("tbl_vorschau");
    QCOMPARE(kodierung->currentText(), "Windows-1252");
    QCOMPARE(vorschau->item(1, 1)->text(), "Müller");
    QVERIFY(vorschau->item(1, 9)->text().contains("⏎"));
    dlg.setKodierung(import_dateien::Kodierung::Utf8);
    QCOMPARE(kodierung->currentText(), "UTF-8");
    QVERIFY(vorschau->item(1, 1)->text() != "Müller");
}

// A file of a program that separates by "|": not among the separators
// detected, so the user picks it and the preview, the mapping and the plan
// follow; the encoding chosen before stays.
void TestImportDlg::separatorCanBeSwitched()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    Tdlg_import dlg(writeTempFile(dir, "strich.txt",
                                  "Nachname|Vorname|Notiz\nM\xfcller|Hans|Onkel, Basel\nMeier|Anna|Cousine, Bern\n"));
    auto *trenner = dlg.findChild<QComboBox *>("cmb_trenner");
    auto *kodierung = dlg.findChild<QComboBox *>("cmb_kodierung");
    auto *vorschau = dlg.findChild<QTableWidget *>("tbl_vorschau");
    QVERIFY(trenner->isEnabled());
    QCOMPARE(trenner->currentText(), "Komma (,)"); // the data's commas mislead the detection
    QCOMPARE(vorschau->columnCount(), 1);
    QStringList angebot;
    for (int i = 0; i < trenner->count(); ++i)
        angebot << trenner->itemText(i);
    QCOMPARE(angebot, (QStringList{"Semikolon (;)", "Komma (,)", "Tabulator", "Senkrechter Strich (|)"}));
    QCOMPARE(kodierung->currentText(), "Windows-1252");
    dlg.setKodierung(import_dateien::Kodierung::Utf8);

    // Chosen as the user does: the box, then the activation.
    trenner->setCurrentIndex(3);
    emit trenner->activated(3);
    QCOMPARE(trenner->currentText(), "Senkrechter Strich (|)");
    QCOMPARE(kodierung->currentText(), "UTF-8");
    QCOMPARE(vorschau->columnCount(), 3);
    QCOMPARE(vorschau->rowCount(), 3);
    QCOMPARE(vorschau->item(2, 2)->text(), "Cousine, Bern");
    QCOMPARE(spalte(dlg, 0)->currentText(), "Name");
    QCOMPARE(spalte(dlg, 1)->currentText(), "Vorname");
    QVERIFY(dlg.findChild<QLabel *>("lbl_datei")->text().contains("Trennzeichen \"|\""));
    QCOMPARE(dlg.plan().eintraege.size(), 2);
    QCOMPARE(dlg.plan().eintraege.at(1).gast.vorname, "Anna");
    dlg.setKodierung(import_dateien::Kodierung::Windows1252);
    QCOMPARE(trenner->currentText(), "Senkrechter Strich (|)");
    QCOMPARE(dlg.plan().eintraege.at(0).gast.name, "Müller");

    // A vCard has no separator to choose.
    Tdlg_import karte(fixture("telefon_30.vcf"));
    QVERIFY(!karte.findChild<QComboBox *>("cmb_trenner")->isEnabled());
}

void TestImportDlg::previewOfALargeFileShowsItsFirstRows()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    QByteArray gross("Nachname;Vorname;Mobil\n");
    for (int i = 0; i < 10000; ++i)
        gross += QStringLiteral("Gast%1;Eva;079 %1\n").arg(i).toUtf8();
    Tdlg_import dlg(writeTempFile(dir, "gross.csv", gross));
    QCOMPARE(dlg.findChild<QTableWidget *>("tbl_vorschau")->rowCount(), Tdlg_import::vorschau_zeilen + 1);
    QVERIFY(dlg.findChild<QLabel *>("lbl_datei")->text().contains("10000 Zeilen"));
    QCOMPARE(dlg.plan().eintraege.size(), 10000);

    // Cancelled while it writes (the button pressed at the first progress
    // step), the import leaves nothing behind, the new master data included.
    festWaehlen(dlg, "Hochzeit");
    const QString vorher = QStringList{QString::number(db.count("person")), QString::number(db.count("telefon")),
                                       QString::number(db.count("nummer")), QString::number(db.count("ort")),
                                       QString::number(db.count("anrede"))}
                               .join('/');
    m_messages->answerYes();
    QTimer::singleShot(0, dlg.findChild<QPushButton *>("btn_abbrechen"), &QPushButton::click);
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_messages->boxes().last().text, "Import abgebrochen, die Datenbank ist unverändert.");
    QVERIFY(dlg.ergebnis().abgebrochen);
    QCOMPARE(dlg.result(), 0);
    const QString nachher = QStringList{QString::number(db.count("person")), QString::number(db.count("telefon")),
                                        QString::number(db.count("nummer")), QString::number(db.count("ort")),
                                        QString::number(db.count("anrede"))}
                                .join('/');
    QCOMPARE(nachher, vorher);
}

// The connection dies (as when the server restarts) after the first block of
// guests went in: the user is told in German, nothing of the file stays, and
// the same dialog imports the file once the server answers again, once.
void TestImportDlg::connectionLostWhileWritingKeepsTheDatabase()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const QString vorher = stand(db.name());
    QTemporaryDir dir;
    Tdlg_import dlg(gastDatei(dir, 1200));
    QVERIFY(dlg.gelesen());
    festWaehlen(dlg, "Hochzeit");
    QSqlQuery q(db.dm().db_connection());
    QVERIFY(q.exec("select connection_id()") && q.next());
    const QString id = q.value(0).toString();
    bool getoetet = false;
    auto *balken = dlg.findChild<QProgressBar *>("pgb_import");
    const auto verbindung = connect(balken, &QProgressBar::valueChanged, this, [&](int wert) {
        if (wert >= 500 && !getoetet)
            getoetet = TestServer::adminExec("KILL CONNECTION " + id);
    });
    QVERIFY(dlg.plan().stammdaten_fehlen()); // Basel and the kind Handy
    m_messages->answerYes();
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QVERIFY(getoetet);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains("Der Import wurde zurückgenommen, die Datenbank ist unverändert."),
             qPrintable(m_messages->errors().first()));
    QCOMPARE(dlg.result(), 0);
    QCOMPARE(balken->value(), 0);
    QCOMPARE(stand(db.name()), vorher);

    disconnect(verbindung);
    m_messages->answerYes();
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_messages->boxes().last().text, "1200 Gäste importiert, 0 ergänzt, 0 übersprungen.");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(TestServer::adminValue(QStringLiteral("select count(*) from `%1`.person where vorname = 'Vera'")
                                        .arg(db.name())),
             "1200");
    QCOMPARE(TestServer::adminValue(QStringLiteral("select count(*) from `%1`.telefon t join `%1`.person p"
                                                   " on p.person_pk = t.person_fk where p.vorname = 'Vera'")
                                        .arg(db.name())),
             "1200");
}

// The connection dies before a check: the check fails (told), and Importieren
// then checks again instead of writing the empty plan of the failed check as
// "0 Gäste importiert".
void TestImportDlg::connectionLostWhileCheckingWritesNothing()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const QString vorher = stand(db.name());
    QTemporaryDir dir;
    Tdlg_import dlg(gastDatei(dir, 3));
    QSqlQuery q(db.dm().db_connection());
    QVERIFY(q.exec("select connection_id()") && q.next());
    QVERIFY(TestServer::adminExec("KILL CONNECTION " + q.value(0).toString()));
    q.finish();
    festWaehlen(dlg, "Hochzeit");
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().endsWith(" Der Import kann nicht geprüft werden."),
             qPrintable(m_messages->errors().first()));
    QCOMPARE(dlg.plan().eintraege.size(), 0);

    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(!m_messages->texts().join('\n').contains("importiert"));
    QCOMPARE(dlg.result(), 0);
    QCOMPARE(dlg.plan().eintraege.size(), 3);
    QCOMPARE(
        dlg.findChild<QLabel *>("lbl_zusammenfassung")->text(),
        "3 Gäste werden importiert (3 davon ohne Anrede, sie bleibt leer), 0 fehlerhafte Zeilen (3 Zeilen gelesen)");
    QCOMPARE(stand(db.name()), vorher);

    m_messages->answerYes();
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_messages->boxes().last().text, "3 Gäste importiert, 0 ergänzt, 0 übersprungen.");
}

// The disk is full when the mapping of the file's layout is remembered
// (file size limit, SIGXFSZ ignored so the write fails short): the guests
// are in, the user is told, and the mappings remembered before stay whole.
void TestImportDlg::fullDiskKeepsTheRememberedMappings()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    const QStringList frueher{"Nachname", "Vorname"};
    QVERIFY(import_zuordnung::merken(frueher, import_zuordnung::erkenne(frueher)));
    const QString ablage = m_home->path() + "/config/Quenbrik/gastwerk_import.conf";
    QFile conf(ablage);
    QVERIFY2(conf.open(QIODevice::ReadOnly), qPrintable(ablage));
    const QByteArray alt = conf.readAll();
    conf.close();
    QTemporaryDir dir;
    Tdlg_import dlg(gastDatei(dir, 3));
    festWaehlen(dlg, "Hochzeit");

    rlimit grenze{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &grenze), 0);
    const rlimit vorher = grenze;
    grenze.rlim_cur = rlim_t(alt.size() + 16);
    const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &grenze), 0);
    m_messages->answerYes();
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    setrlimit(RLIMIT_FSIZE, &vorher);
    std::signal(SIGXFSZ, xfsz);

    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(m_messages->texts().contains("3 Gäste importiert, 0 ergänzt, 0 übersprungen."));
    QCOMPARE(m_messages->boxes().last().text,
             "Die Zuordnung der Spalten kann nicht gemerkt werden: " + ablage +
                 " kann nicht geschrieben werden (Datenträger voll oder schreibgeschützt?). Die Gäste sind "
                 "trotzdem vollständig importiert.");
    QCOMPARE(db.value("select count(*) from person where vorname = 'Vera'"), "3");
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QCOMPARE(conf.readAll(), alt);
    QCOMPARE(QFileInfo(ablage).dir().entryList(QDir::Files | QDir::Hidden), QStringList{"gastwerk_import.conf"});
}

// The mapping chosen in the window, saved as a file: read back by the reader
// of gastwerk-cli import --zuordnung it gives the same mapping. A full disk
// keeps an earlier file of that name; a cancelled choice writes nothing.
void TestImportDlg::mappingIsSavedAsAFileTheCliReads()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QTemporaryDir dir;
    QString vorschlag, ziel = dir.filePath("natel.txt");
    FakeDialogs dialogs;
    dialogs.answerFiles([&](const dlg::Request &r) {
        vorschlag = r.proposal;
        return ziel;
    });
    Tdlg_import dlg(fixture("duplikate.csv"));
    dlg.setZuordnung(7, {});
    dlg.setZuordnung(8, {import_zuordnung::Feld::Nummer, "Natel"});
    auto *knopf = dlg.findChild<QPushButton *>("btn_zuordnung");
    QVERIFY(knopf->isEnabled());
    knopf->click();
    QCOMPARE(vorschlag, fixture("duplikate_zuordnung.txt"));
    QCOMPARE(m_messages->boxes().last().text,
             "Die Zuordnung ist in " + ziel + " gespeichert. gastwerk-cli import --zuordnung liest sie.");
    import_dateien::Tabelle t;
    QString fehler;
    QVERIFY(import_dateien::lies_datei(fixture("duplikate.csv"), t, &fehler));
    import_zuordnung::Zuordnung gelesen;
    QVERIFY2(import_zuordnung::lies_zuordnungsdatei(ziel, t.kopf, gelesen, &fehler), qPrintable(fehler));
    QCOMPARE(gelesen.size(), 9);
    QCOMPARE(import_zuordnung::name(gelesen.at(0)), "Name");
    QCOMPARE(gelesen.at(7), import_zuordnung::Spalte{});
    QCOMPARE(import_zuordnung::name(gelesen.at(8)), "Nummer:Natel");
    import_zuordnung::Zuordnung erwartet = import_zuordnung::erkenne(t.kopf);
    erwartet[7] = {};
    erwartet[8] = {import_zuordnung::Feld::Nummer, "Natel"};
    QCOMPARE(gelesen, erwartet);

    // The disk full half-way: the earlier file stays byte for byte.
    ziel = dir.filePath("alt.txt");
    const QByteArray alt = "Name=Name\nVorname=Vorname\n";
    QFile f(ziel);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(alt);
    f.close();
    rlimit grenze{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &grenze), 0);
    const rlimit vorher = grenze;
    grenze.rlim_cur = rlim_t(alt.size() + 10);
    const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &grenze), 0);
    knopf->click();
    setrlimit(RLIMIT_FSIZE, &vorher);
    std::signal(SIGXFSZ, xfsz);
    QVERIFY2(m_messages->errors().size() == 1, qPrintable(m_messages->texts().join('\n')));
    QVERIFY2(m_messages->errors().first().startsWith("Die Zuordnung kann nicht nach " + ziel + " geschrieben werden: "),
             qPrintable(m_messages->errors().first()));
    QVERIFY(m_messages->errors().first().endsWith("Eine frühere Datei dieses Namens ist unverändert."));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), alt);
    f.close();

    // Cancelled: nothing written, nothing said.
    const int kaesten = int(m_messages->boxes().size());
    ziel.clear();
    knopf->click();
    QCOMPARE(m_messages->boxes().size(), kaesten);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"alt.txt", "natel.txt"}));
}

QTEST_MAIN(TestImportDlg)
#include "tst_import_dlg.moc"
