#include "cli/cli_commands.h"
#include "data/gaeste.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "masterdata/import_dlg.h"
#include "temp_file.h"
#include "test_env.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The import and the new guest fields: households formed from the file
// (same address, a household column, a family in one row) after one
// answer, age group, allergens, needs, reply and meal; values that cannot
// be stored refuse the whole file.
class TestImportHaushalte : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void householdsFromTheFile_data();
    void householdsFromTheFile();
    void newFieldsAreStored();
    void badValuesRefuseTheFile_data();
    void badValuesRefuseTheFile();
    void previewOffersTheHouseholdsOnce_data();
    void previewOffersTheHouseholdsOnce();

private:
    int import(const QByteArray &csv, const QStringList &options);
    QString households();

    QString m_out, m_err;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dir;
};

void TestImportHaushalte::init()
{
    gaeste::heute = [] { return QDate(2030, 6, 15); };
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", m_db->name(), "localhost"});
}

void TestImportHaushalte::cleanup()
{
    m_db.reset();
    m_messages.reset();
    m_home.reset();
    gaeste::heute = [] { return QDate::currentDate(); };
}

int TestImportHaushalte::import(const QByteArray &csv, const QStringList &options)
{
    const QString file = writeTempFile(m_dir, "gaeste.csv", csv);
    m_out.clear();
    m_err.clear();
    QTextStream o(&m_out), e(&m_err);
    CliInput in;
    const int rc = runCli(QStringList{"gastwerk-cli", "import", file, "--fest", "Hochzeit"} + options, o, e, in, nullptr);
    o.flush();
    e.flush();
    // The command ran on a data module of its own; the checks read through the test's again.
    dm_main = &m_db->dm();
    return rc;
}

// Each household as "name: first names" with its address lines, sorted.
QString TestImportHaushalte::households()
{
    QStringList out;
    const QStringList keys = m_db->value("select group_concat(haushalt_pk order by haushalt_pk) from haushalt")
                                 .split(',', Qt::SkipEmptyParts);
    for (const QString &k : keys) {
        const gaeste::Haushalt h = gaeste::haushalt(k.toInt());
        out << h.name + ": " + h.zeilen.join(" / ");
    }
    return out.join(" | ");
}

void TestImportHaushalte::householdsFromTheFile_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("form");
    QTest::addColumn<QString>("result");
    const QByteArray kopf = "Anrede;Name;Vorname;Strasse;PLZ;Ort\n";
    QTest::newRow("same address") << kopf + "Frau;Müller;Anna;Ringweg 5;3000;Bern\nHerr;Müller;Max;ringweg 5;3000;"
                                            "Bern\nFrau;Weber;Eva;Ringweg 7;3000;Bern\n"
                                  << true << "Familie Müller: Frau Anna und Herrn Max Müller";
    // One house, two flats: the address supplement tells the neighbours apart.
    QTest::newRow("same house, other flats")
        << QByteArray("Anrede;Name;Vorname;Strasse;Adresszusatz;PLZ;Ort\nFrau;Müller;Anna;Ringweg 5;Wohnung 3;3000;"
                      "Bern\nHerr;Müller;Max;Ringweg 5;wohnung 3;3000;Bern\nFrau;Weber;Eva;Ringweg 5;Wohnung 7;3000;"
                      "Bern\nHerr;Weber;Tim;Ringweg 5;Wohnung 8;3000;Bern\n")
        << true << "Familie Müller: Frau Anna und Herrn Max Müller";
    QTest::newRow("same address, not wanted")
        << kopf + "Frau;Müller;Anna;Ringweg 5;3000;Bern\nHerr;Müller;Max;Ringweg 5;3000;Bern\n" << false << "";
    QTest::newRow("household column")
        << QByteArray("Anrede;Name;Vorname;Strasse;PLZ;Ort;Haushalt\nHerr;Weber;Tim;Alpweg 1;3000;Bern;WG "
                      "Alpweg\nFrau;Berg;Ida;Alpweg 1a;3000;Bern;WG Alpweg\nFrau;Weber;Eva;Ringweg 7;3000;Bern;\n")
        << true << "WG Alpweg: Frau Ida Berg / Herrn Tim Weber";
    QTest::newRow("a family in one row") << kopf + "Frau;Familie Schneider;;Seeweg 2;3000;Bern\n" << true
                                         << "Familie Schneider: Familie Schneider";
}

void TestImportHaushalte::householdsFromTheFile()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, form);
    QFETCH(QString, result);
    QCOMPARE(import(csv, form ? QStringList{"--haushalte"} : QStringList{}), 0);
    QVERIFY2(m_err.isEmpty(), qPrintable(m_err));
    QVERIFY2(m_out.contains("Haushalt"), qPrintable(m_out)); // offered either way
    QCOMPARE(households(), result);
    QCOMPARE(m_db->value("select count(*) from person where haushalt_fk is not null"),
             QString::number(result.isEmpty() ? 0 : result.contains("Schneider") ? 1 : 2));
}

void TestImportHaushalte::newFieldsAreStored()
{
    const QByteArray csv = "Anrede;Name;Vorname;Strasse;PLZ;Ort;Altersgruppe;Allergene;Ernährung;Zusage;Menü\n"
                           "Frau;Müller;Lena;Ringweg 5;3000;Bern;Kind;Erdnüsse, 7;;ja;Kinderteller\n"
                           "Herr;Müller;Max;Ringweg 9;3000;Bern;;;vegan;nein;\n"
                           "Frau;Weber;Eva;Ringweg 7;3000;Bern;Erwachsen;;;;Fisch\n";
    const int rc = import(csv, {});
    QVERIFY2(rc == 0 && m_err.isEmpty(), qPrintable(m_err + m_out));
    QCOMPARE(m_db->value("select group_concat(concat_ws('|', vorname, ifnull(altersgruppe, '-'), ifnull(ernaehrung, "
                         "'-')) order by vorname separator ' ') from person"),
             "Eva|E|- Lena|K|- Max|-|vegan");
    QCOMPARE(m_db->value("select group_concat(pa.allergen order by pa.allergen) from person_allergen pa join person p "
                         "on p.person_pk = pa.person_fk where p.vorname = 'Lena'"),
             "5,7");
    QCOMPARE(m_db->value("select group_concat(concat_ws('|', p.vorname, a.antwort, ifnull(m.name, '-'), "
                         "ifnull(a.antwort_am, '-')) order by p.vorname separator ' ') from antwort a join person p on "
                         "p.person_pk = a.person_fk left join menue m on m.menue_pk = a.menue_fk where a.fest_fk = 1"),
             "Eva|O|Fisch|- Lena|Z|Kinderteller|2030-06-15 Max|A|-|2030-06-15");
    QCOMPARE(m_db->value("select group_concat(name order by menue_pk) from menue where fest_fk = 1"),
             "Kinderteller,Fisch");
    const gaeste::Zahlen z = gaeste::zahlen(1);
    QCOMPARE(z.zugesagt, 1);
    QCOMPARE(z.kinder, 1);
}

void TestImportHaushalte::badValuesRefuseTheFile_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown allergen") << QByteArray("Name;Vorname;Allergene\nMüller;Anna;Nüsse\nWeber;Eva;Milch\n")
                                      << "Allergen \"Nüsse\" ist keines der 14 Allergene";
    QTest::newRow("allergen out of range") << QByteArray("Name;Vorname;Allergene\nMüller;Anna;15\n")
                                           << "Allergen \"15\" ist keines der 14 Allergene";
    QTest::newRow("reply") << QByteArray("Name;Vorname;Zusage\nMüller;Anna;vielleicht\n")
                           << "Zusage \"vielleicht\" ist weder zugesagt, abgesagt noch offen";
    QTest::newRow("age group") << QByteArray("Name;Vorname;Altersgruppe\nMüller;Anna;Teen\n")
                               << "Altersgruppe \"Teen\" ist weder Kind noch Erwachsen";
    QTest::newRow("meal too long") << QByteArray("Name;Vorname;Menü\nMüller;Anna;") + QByteArray(31, 'x') + "\n"
                                   << "Menü ist länger als 30 Zeichen";
}

void TestImportHaushalte::badValuesRefuseTheFile()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QCOMPARE(import(csv, {"--haushalte"}), 1);
    QVERIFY2(m_err.contains(message), qPrintable(m_err));
    QCOMPARE(m_db->count("person"), 0);
    QCOMPARE(m_db->count("antwort"), 0);
    QCOMPARE(m_db->count("person_allergen"), 0);
}

void TestImportHaushalte::previewOffersTheHouseholdsOnce_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("unticked") << false;
}

// The preview names the households; the one box decides for all of them.
void TestImportHaushalte::previewOffersTheHouseholdsOnce()
{
    QFETCH(bool, ticked);
    const QString file = writeTempFile(m_dir, "paare.csv",
                                       "Anrede;Name;Vorname;Strasse;PLZ;Ort\nFrau;Müller;Anna;Ringweg 5;3000;Bern\n"
                                       "Herr;Müller;Max;Ringweg 5;3000;Bern\nFrau;Weber;Eva;Seeweg 1;3000;Bern\n"
                                       "Herr;Weber;Tim;Seeweg 1;3000;Bern\n");
    Tdlg_import dlg(file);
    QVERIFY(dlg.gelesen());
    auto *liste = dlg.findChild<QListWidget *>("lst_feste");
    liste->findItems("Hochzeit", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    auto *box = dlg.findChild<QCheckBox *>("chk_haushalte");
    QVERIFY(box);
    QVERIFY(!box->isHidden());
    QCOMPARE(box->text(), "2 Haushalte bilden (Gäste mit gleicher Anschrift)");
    QVERIFY(box->toolTip().contains("Anna Müller, Max Müller"));
    QVERIFY(box->isChecked());
    box->setChecked(ticked);
    dlg.findChild<QPushButton *>("btn_importieren")->click();
    QCOMPARE(m_db->count("person"), 4);
    QCOMPARE(m_db->count("haushalt"), ticked ? 2 : 0);
    QCOMPARE(m_db->value("select count(distinct haushalt_fk) from person"), ticked ? "2" : "0");
}

QTEST_MAIN(TestImportHaushalte)
#include "tst_import_haushalte.moc"
