#include "../output/export_fixture.h"
#include "data/import/import_zuordnung.h"
#include "fake_messages.h"
#include "masterdata/import_dlg.h"
#include "test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    void previewOfALargeFileShowsItsFirstRows();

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
    return dlg.findChild<QComboBox *>(QStringLiteral("cmb_spalte_%1").arg(c));
}

void festWaehlen(Tdlg_import &dlg, const QString &name)
{
    auto *liste = dlg.findChild<QListWidget *>("lst_feste");
    const auto items = liste->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    items.first()->setCheckState(Qt::Checked);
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
    QCOMPARE(dlg.findChild<QLabel *>("lbl_zusammenfassung")->text(), "4 Gäste aus 4 Zeilen, 2 Duplikate, 0 fehlerhafte Zeilen");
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
    m_messages->answer(ja ? msg::Answer::Yes : msg::Answer::No);
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QVERIFY(m_messages->boxes().first().text.startsWith("Diese Stammdaten werden mit dem Import angelegt:"));
    QVERIFY(m_messages->boxes().first().text.contains("Neue Nummernart: Handy"));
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
    QCOMPARE(dlg.findChild<QLabel *>("lbl_zusammenfassung")->text(), "3 Gäste aus 3 Zeilen, 0 Duplikate, 1 fehlerhafte Zeile");
    QVERIFY(fehler->item(0)->text().startsWith("Zeile 3: Geburtsdatum \"31.02.1980\""));
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_messages->errors().size(), 2);
    QVERIFY(m_messages->errors().last().contains("Korrigieren Sie die Datei oder lassen Sie diese Zeilen aus."));
    QCOMPARE(db.count("person"), personen);
    dlg.findChild<QCheckBox *>("chk_auslassen")->setChecked(true);
    m_messages->answerYes(); // the file names no salutation: one is made for it
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QVERIFY(m_messages->texts().contains("Diese Stammdaten werden mit dem Import angelegt:\nNeue Anrede: (ohne Anrede)"
                                         "\n\nImport fortsetzen?"));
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

void TestImportDlg::previewOfALargeFileShowsItsFirstRows()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    QFile f(dir.filePath("gross.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Nachname;Vorname;Mobil\n");
    for (int i = 0; i < 10000; ++i)
        f.write(QStringLiteral("Gast%1;Eva;079 %1\n").arg(i).toUtf8());
    f.close();
    Tdlg_import dlg(f.fileName());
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

QTEST_MAIN(TestImportDlg)
#include "tst_import_dlg.moc"
