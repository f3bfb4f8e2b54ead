// The print and PDF commands end to end: selection dialog, the report, the
// print or export dialog, the file; cancelling and failures.

#include "card/f_karteikarte.h"
#include "export_fixture.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "output/auswahl_dlg.h"
#include "output/report_ausgabe.h"
#include "output/report_commands.h"
#include "pdf_antwort.h"
#include "pdf_reader.h"
#include "platform/dialogs.h"
#include "test_env.h"
#include "test_host.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestReportCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listCommands_data();
    void listCommands();
    void cancellingWritesNothing_data();
    void cancellingWritesNothing();
    void failureRaisesTheCommandsError();
    void card_data();
    void card();
    void pdfPageRange();
    void pdfSuggestsAndAsksBeforeReplacing_data();
    void pdfSuggestsAndAsksBeforeReplacing();
    void pdfCancelledWhileWritingKeepsTheEarlierFile();

private:
    // Triggers action and answers the selection dialog: tick events 0 and 1
    // and every number kind, then OK, or Cancel when cancel is set.
    void run(const QString &action, bool cancel = false);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestHost> m_form;
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_file;
    // What the dialogs saw and did.
    int m_printDialogs = 0, m_pdfDialogs = 0;
    bool m_accept = true;
    QVariant m_help;
    bool m_numbersShown = false, m_invitedEnabled = false;
    bool m_twoSided = false;
    int m_von = 0;
    // The names the PDF dialog came with; what the user types there (the
    // test's file when empty).
    QStringList m_suggested;
    QString m_typed;
};

void TestReportCommands::init()
{
    m_home = std::make_unique<TempHome>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    QVERIFY(seedExportData(*m_db));
    m_messages = std::make_unique<FakeMessages>();
    m_form = std::make_unique<TestHost>();
    report_commands::install(*m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_tmp = std::make_unique<QTemporaryDir>();
    m_file = m_tmp->filePath(QStringLiteral("bericht.pdf"));
    m_printDialogs = m_pdfDialogs = 0;
    m_accept = true;
    m_von = 0;
    m_suggested.clear();
    m_typed.clear();
    m_dialogs = std::make_unique<FakeDialogs>();
    // The print dialog's answer: a printer that writes a PDF file stands in for paper.
    m_dialogs->answerPrints([this](QPrinter &printer, const dlg::Request &r) {
        ++m_printDialogs;
        m_twoSided = r.twoSided;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_file);
        return m_accept;
    });
    m_dialogs->answerDialogs([this](QDialog &dialog) {
        if (dialog.objectName() != QLatin1String("dlg_pdf_export"))
            return int(QDialog::Rejected);
        ++m_pdfDialogs;
        QString suggested;
        const int result = answerPdfExport(dialog, {m_typed.isEmpty() ? m_file : m_typed, m_von, m_von, true}, &suggested);
        m_suggested << suggested;
        return m_accept ? result : int(QDialog::Rejected);
    });
}

void TestReportCommands::cleanup()
{
    m_dialogs.reset();
    report_ausgabe::setAusgabe(nullptr);
    m_form.reset();
    m_messages.reset();
    m_db.reset();
    m_home.reset();
    m_tmp.reset();
}

void TestReportCommands::run(const QString &action, bool cancel)
{
    bool answered = false;
    m_dialogs->answerDialog([&](QDialog &d) {
        if (auto *dlg = qobject_cast<Tdlg_auswahl *>(&d)) {
            answered = true;
            m_help = dlg->property("help_context");
            m_numbersShown = !dlg->chk_nummer.isEmpty() && dlg->chk_nummer.constFirst()->isVisibleTo(dlg);
            m_invitedEnabled = dlg->ckb_geladen->isEnabled();
            for (int i : {0, 1})
                dlg->chk_fest.at(i)->setChecked(true);
            for (QCheckBox *box : dlg->chk_nummer)
                box->setChecked(true);
            (cancel ? dlg->btn_abbrechen : dlg->btn_ok)->click();
        }
        return d.result();
    });
    m_form->action(action)->trigger();
    QVERIFY(answered);
}

void TestReportCommands::listCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<int>("help");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("word");
    QTest::newRow("guest list") << "acm_mListe" << false << 110 << true << "Adressliste" << "Polterabend";
    QTest::newRow("guest list pdf") << "acm_mitglieder_pdf" << true << 114 << true << "Adressliste" << "Polterabend";
    QTest::newRow("labels") << "acm_etiket" << false << 110 << false << "Etikette" << "Gerber";
    QTest::newRow("birthdays") << "acm_printGebList" << false << 112 << false << "Geburtstag" << "Kowalska";
    QTest::newRow("birthdays pdf") << "acm_geblist_pdf" << true << 114 << false << "Geburtstag" << "Kowalska";
}

void TestReportCommands::listCommands()
{
    QFETCH(QString, action);
    QFETCH(bool, pdf);
    QFETCH(int, help);
    QFETCH(bool, numbers);
    QFETCH(QString, title);
    QFETCH(QString, word);
    run(action);
    QCOMPARE(m_help.toInt(), help);
    QCOMPARE(m_numbersShown, numbers);
    QVERIFY(m_invitedEnabled);
    QCOMPARE(m_printDialogs, pdf ? 0 : 1);
    QCOMPARE(m_pdfDialogs, pdf ? 1 : 0);
    QVERIFY(m_messages->boxes().isEmpty());
    QVERIFY(QFile::exists(m_file));
    QVERIFY(!wordsNamed(pdfWords(m_file), word).isEmpty());
    if (pdf) {
        // Only our own export carries the full document information.
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Title")), title);
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Author")), QStringLiteral("Vireduvuru Programm"));
        QCOMPARE(m_dialogs->viewed(), QStringList{m_file});
    } else {
        QVERIFY(!m_twoSided);
    }
}

void TestReportCommands::cancellingWritesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("selection");
    for (const char *a : {"acm_mListe", "acm_mitglieder_pdf", "acm_etiket", "acm_printGebList", "acm_geblist_pdf"}) {
        QTest::addRow("%s selection", a) << a << true;
        QTest::addRow("%s dialog", a) << a << false;
    }
}

void TestReportCommands::cancellingWritesNothing()
{
    QFETCH(QString, action);
    QFETCH(bool, selection);
    m_accept = false;
    run(action, selection);
    QCOMPARE(m_printDialogs + m_pdfDialogs, selection ? 0 : 1);
    QVERIFY(!QFile::exists(m_file));
    QVERIFY(m_dialogs->viewed().isEmpty());
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestReportCommands::failureRaisesTheCommandsError()
{
    QVERIFY(breakTable(*m_db, QStringLiteral("person")));
    run(QStringLiteral("acm_mitglieder_pdf"));
    QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors.at(0).endsWith(QStringLiteral(" Die Liste der Vireduvuru kann nicht gedruckt werden")));
    QVERIFY2(errors.at(1).startsWith(QStringLiteral("Liste konnte nicht erstellt werden. Es ist ein Fehler")),
             qPrintable(errors.at(1)));
    m_messages->clear();
    // The labels let the database's error through to the application's handler.
    run(QStringLiteral("acm_etiket"));
    errors = m_messages->errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.at(0).contains(QStringLiteral(". Es ist ein Fehler in der Applikation aufgetreten.")),
             qPrintable(errors.at(0)));
    QCOMPARE(m_printDialogs + m_pdfDialogs, 0);
    QVERIFY(!QFile::exists(m_file));
}

void TestReportCommands::card_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("accept");
    QTest::newRow("print") << "act_drucken" << true;
    QTest::newRow("print cancelled") << "act_drucken" << false;
    QTest::newRow("pdf") << "act_pdf" << true;
    QTest::newRow("pdf cancelled") << "act_pdf" << false;
}

void TestReportCommands::card()
{
    QFETCH(QString, action);
    QFETCH(bool, accept);
    m_accept = accept;
    Tf_child_form *karte = m_form->open_karte(2, QStringLiteral("Kowalska Ewa"));
    QAction *a = karte->findChild<QAction *>(action);
    QVERIFY(a);
    QVERIFY(a->isEnabled());
    a->trigger();
    QCOMPARE(m_printDialogs + m_pdfDialogs, 1);
    QCOMPARE(QFile::exists(m_file), accept);
    if (action == QLatin1String("act_drucken"))
        QVERIFY(m_twoSided);
    if (accept) {
        const QList<PdfWord> words = pdfWords(m_file);
        QCOMPARE(lineAt(words, 1, 54, 61), QStringLiteral("Kowalska"));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("2"));
    }
    QVERIFY(m_messages->boxes().isEmpty());

    // A failing read: the method's box, then the card's error.
    QVERIFY(breakTable(*m_db, QStringLiteral("telefon")));
    a->trigger();
    const QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors.at(0).endsWith(QStringLiteral("Karteikarte kann nicht gedruckt werden")));
    QVERIFY(errors.at(1).startsWith(QStringLiteral("Die Personen Nummer ist ungültig. Es ist ein Fehler")));
}

void TestReportCommands::pdfPageRange()
{
    QVERIFY(m_db->exec(QStringLiteral("update person set bemerkung = 'Vegetarisch' where person_pk = 2")));
    m_von = 2;
    Tf_child_form *karte = m_form->open_karte(2, QStringLiteral("Kowalska Ewa"));
    karte->findChild<QAction *>(QStringLiteral("act_pdf"))->trigger();
    QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("1"));
    const QList<PdfWord> words = pdfWords(m_file);
    QCOMPARE(lineAt(words, 1, 10, 10), QStringLiteral("Vegetarisch"));
    QVERIFY(wordsNamed(words, QStringLiteral("Karteikarte")).isEmpty());
}

// Each PDF command suggests the list's or the guest's name (in the folder of
// the PDF written last), adds ".pdf" to a name typed without it and asks
// before replacing that file: No leaves the earlier bytes and no stray file,
// Yes replaces them.
void TestReportCommands::pdfSuggestsAndAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("guest list") << "acm_mitglieder_pdf" << "liste" << "liste.pdf" << "Hochzeit-Polterabend.pdf";
    QTest::newRow("birthdays, own ending")
        << "acm_geblist_pdf" << "geb.PDF" << "geb.PDF" << "Geburtstage Hochzeit-Polterabend.pdf";
    QTest::newRow("birthdays, other ending")
        << "acm_geblist_pdf" << "geb.txt" << "geb.txt.pdf" << "Geburtstage Hochzeit-Polterabend.pdf";
    QTest::newRow("card") << "act_pdf" << "karte" << "karte.pdf" << "Kowalska Ewa.pdf";
}

void TestReportCommands::pdfSuggestsAndAsksBeforeReplacing()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, suggested);
    const QString path = m_tmp->filePath(written);
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    m_typed = m_tmp->filePath(typed);
    QAction *card = nullptr;
    if (action.startsWith(QLatin1String("act_")))
        card = m_form->open_karte(2, QStringLiteral("Kowalska Ewa"))->findChild<QAction *>(action);
    const auto trigger = [&] {
        if (card)
            card->trigger();
        else
            run(action);
    };

    m_messages->answerNo();
    trigger();
    QCOMPARE(m_suggested.size(), 1);
    QCOMPARE(QFileInfo(m_suggested.at(0)).fileName(), suggested);
    QCOMPARE(m_messages->texts(), QStringList{"Die Datei " + QDir::toNativeSeparators(path) +
                                              " existiert bereits. Soll sie überschrieben werden?"});
    QCOMPARE(m_messages->boxes().first().buttons, QStringLiteral("Yes|No"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("earlier"));
    file.close();
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    QVERIFY(m_dialogs->viewed().isEmpty());

    m_messages->clear();
    m_messages->answerYes();
    trigger();
    QCOMPARE(m_suggested.size(), 2);
    QCOMPARE(m_suggested.at(1), m_tmp->filePath(suggested));
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF"));
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    QCOMPARE(m_dialogs->viewed(), QStringList{path});
}

// Abbrechen in the progress window while the PDF is written, after the
// user agreed to replace an earlier file: the earlier file stays byte for
// byte, nothing half-written is left beside it, nothing is shown and no
// box tells of a success.
void TestReportCommands::pdfCancelledWhileWritingKeepsTheEarlierFile()
{
    {
        QFile earlier(m_file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    bool cancelled = false;
    m_dialogs->whileProgress([&](dlg::Progress &window) {
        window.cancel();
        cancelled = true;
    });
    m_messages->answerYes();
    m_form->open_karte(2, QStringLiteral("Kowalska Ewa"))->findChild<QAction *>(QStringLiteral("act_pdf"))->trigger();
    QVERIFY(cancelled);
    QCOMPARE(m_messages->boxes().size(), 1); // the question whether to replace
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("earlier"));
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(m_file).fileName()});
    QVERIFY(m_dialogs->viewed().isEmpty());
}

QTEST_MAIN(TestReportCommands)
#include "tst_report_commands.moc"
