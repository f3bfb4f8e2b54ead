// The windows of printing on real stationery, driven as a user would: the
// sheet chooser (search, the start position clicked in the picture, the
// choice remembered), labels through the main window's command, and the
// thank-you letters with the question before the gifts are marked thanked.

#include "export_fixture.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "pdf_antwort.h"
#include "pdf_reader.h"
#include "test_env.h"

#include "app/f_main.h"
#include "output/auswahl_dlg.h"
#include "output/druck_dialoge.h"
#include "output/druck_einstellungen.h"
#include "output/etiketten_bogen.h"
#include "output/report_ausgabe.h"
#include "output/report_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QComboBox>
#include <QPrinter>
#include <QPlainTextEdit>
#include <QDir>
#include <QFileInfo>

namespace {

// A point of the picture on label n (from 1).
QPoint aufEtikett(const BogenBild &bild, int n)
{
    // Asks the picture itself which label lies under a point, scanning row by row in steps of 2
    // pixels, so the test need not know the layout. The hit is moved 2 pixels inwards, away from
    // the label's edge. A hit is therefore at least (2, 2) and cannot be mistaken for the null
    // point returned when no label n is found.
    for (int y = 0; y < bild.height(); y += 2)
        for (int x = 0; x < bild.width(); x += 2)
            if (bild.etikettBei(QPointF(x, y)) == n)
                return QPoint(x + 2, y + 2);
    return {};
}

// Answers the program's dialogs in the order they come, one step each, each
// shown as the program shows it; every step says whether the dialog was its own.
class Antworten
{
public:
    using Schritt = std::function<bool(QWidget *)>;
    explicit Antworten(QList<Schritt> schritte) : m_schritte(std::move(schritte)) {}
    // Queues one handler per step, all before the command that opens the dialogs is triggered. The
    // handlers keep a pointer to this object, so it has to outlive the command.
    void starten(FakeDialogs &dialoge)
    {
        for (qsizetype i = 0; i < m_schritte.size(); ++i)
            dialoge.answerDialog([this, i](QDialog &dialog) {
                // The dialog is on screen before the step touches it, so its buttons and fields
                // react as they would for a user. What the step's click set as result is then
                // returned as the dialog's own.
                FakeDialogs::showModal(dialog);
                // A step that meets a dialog of another type returns false and is not counted, so
                // fertig() stays false when dialogs come in the wrong order.
                if (m_schritte.at(i)(&dialog))
                    ++m_beantwortet;
                return dialog.result();
            });
    }
    // True once every step has met its dialog. It also catches a command that stopped early and
    // never opened the later ones.
    bool fertig() const { return m_beantwortet == m_schritte.size(); }

private:
    QList<Schritt> m_schritte;
    qsizetype m_beantwortet = 0;
};

// The first step in the command tests here: picks the wedding in the event chooser and confirms.
Antworten::Schritt auswahlFest1()
{
    return [](QWidget *w) {
        auto *d = qobject_cast<Tdlg_auswahl *>(w);
        if (!d)
            return false;
        // Boxes are cleared as well as ticked, so an event that was preselected does not slip into
        // the result.
        for (QCheckBox *box : d->chk_fest)
            box->setChecked(box->text() == QLatin1String("Hochzeit"));
        d->btn_ok->click();
        return true;
    };
}

} // namespace

// Most tests here open the main window, queue their steps with Antworten, trigger a menu action
// and then look at the PDF, the database and the remembered settings. The fakes for dialogs and
// messages stand in for the user, so no window waits for input.
class TstDruckDialoge : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    // Where the PDFs of a test go, whether exported or printed. It lies inside m_dir and
    // disappears with it.
    QString m_file;

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_messages = std::make_unique<FakeMessages>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("aus.pdf"));
        m_dialogs = std::make_unique<FakeDialogs>();
        // The handler reads m_file when the export dialog comes, not now, and uses this object,
        // which is one reason cleanup() takes the fake dialogs away first.
        m_dialogs->answerDialogs([this](QDialog &dialog) { return answerPdfExport(dialog, {m_file}); });
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(), with the output reset in between, before the
        // folder is removed.
        m_dialogs.reset();
        report_ausgabe::setAusgabe(nullptr);
        m_messages.reset();
        m_dir.reset();
        m_home.reset();
    }

    // Drives the chooser alone, without database or main window. The settings go in through the
    // constructor and come out through einstellungen(), so both directions can be checked.
    void sheetChooser()
    {
        druck_einstellungen::Einstellungen e;
        e.bogen = QStringLiteral("Herma 4464");
        e.start = 7;
        e.versatzRechtsMm = 1.5;
        Tdlg_bogen dialog(bogen::alle(), e);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The remembered choice comes back.
        QCOMPARE(dialog.bogen().name(), QStringLiteral("Herma 4464"));
        QCOMPARE(dialog.spn_start->value(), 7);
        QCOMPARE(dialog.spn_rechts->value(), 1.5);
        // Search by number; the sheet's picture follows.
        QTest::keyClicks(dialog.edt_suche, QStringLiteral("3475"));
        // Without at least one row the loop below would check nothing and still pass.
        QVERIFY(dialog.tbl_boegen->rowCount() >= 1);
        for (int r = 0; r < dialog.tbl_boegen->rowCount(); ++r)
            QVERIFY(dialog.tbl_boegen->item(r, 1)->text().contains(QLatin1String("3475")));
        // The number alone may match sheets of several makers; column 0 holds the maker and column
        // 1 the number, and the row is picked by the first.
        for (int r = 0; r < dialog.tbl_boegen->rowCount(); ++r)
            if (dialog.tbl_boegen->item(r, 0)->text() == QLatin1String("Zweckform"))
                dialog.tbl_boegen->setCurrentCell(r, 0);
        QCOMPARE(dialog.bogen().name(), QStringLiteral("Zweckform 3475"));
        // The highest start position follows the sheet: 24 labels on this one, so the 11 clicked
        // below is a valid start.
        QCOMPARE(dialog.spn_start->maximum(), 24);
        // A click on label 11 of the picture makes it the start.
        const QPoint punkt = aufEtikett(*dialog.img_bogen, 11);
        // A null point would mean label 11 was not found in the picture, and the click would then
        // land in the corner.
        QVERIFY(!punkt.isNull());
        QTest::mouseClick(dialog.img_bogen, Qt::LeftButton, {}, punkt);
        QCOMPARE(dialog.spn_start->value(), 11);
        // The click has to reach both the number field and the picture, which otherwise could show
        // different starts.
        QCOMPARE(dialog.img_bogen->start(), 11);
        const druck_einstellungen::Einstellungen neu = dialog.einstellungen();
        QCOMPARE(neu.bogen, QStringLiteral("Zweckform 3475"));
        QCOMPARE(neu.start, 11);
        // Searching for what no sheet is leaves nothing to confirm.
        dialog.edt_suche->setText(QStringLiteral("Gibtsnicht 0000"));
        // setText() replaced the 3475 typed earlier; keyClicks() would have added to it.
        QCOMPARE(dialog.tbl_boegen->rowCount(), 0);
        QVERIFY(!dialog.btn_ok->isEnabled() && !dialog.btn_pdf->isEnabled());
    }

    // Goes the user's way from the menu action through the event chooser to the sheet chooser,
    // then checks where the first name lands and what is remembered.
    void labelCommandRemembersTheSheet()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        TMain_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAction *befehl = form.findChild<QAction *>(QStringLiteral("acm_etiketten_bogen"));
        QVERIFY(befehl);
        Antworten antworten({auswahlFest1(), [](QWidget *w) {
                                 auto *d = qobject_cast<Tdlg_bogen *>(w);
                                 if (!d)
                                     return false;
                                 d->edt_suche->setText(QStringLiteral("Herma 4464"));
                                 // Set after the sheet has been searched for, because the sheet
                                 // limits which start positions the field accepts.
                                 d->spn_start->setValue(3);
                                 d->btn_pdf->click();
                                 return true;
                             }});
        // The answers must be queued first: trigger() does not return until the command has run
        // through its dialogs, so afterwards it is too late to give any.
        antworten.starten(*m_dialogs);
        befehl->trigger();
        QVERIFY(antworten.fertig());
        QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
        const QList<PdfWord> words = pdfWords(m_file);
        // Event 1: Ackermann, Kowalska, Müller, Zbinden; Ackermann in label 3.
        const PdfWord ackermann = wordsNamed(words, QStringLiteral("Ackermann")).value(0);
        const double pt = 25.4 / 72;
        // The third label of the top row, worked out in points and turned into mm: it starts at
        // 398 pt, about 140.4 mm, and measures 199 by 105 pt, about 70.2 by 37 mm. With start 3,
        // the first guest belongs there and the first two labels stay blank.
        const QRectF drittes(2 * 199 * pt, 0, 199 * pt, 105 * pt);
        QVERIFY2(drittes.contains(QRectF(ackermann.x, ackermann.y, ackermann.right - ackermann.x,
                                         ackermann.bottom - ackermann.y)),
                 qPrintable(QStringLiteral("%1,%2").arg(ackermann.x).arg(ackermann.y)));
        // Read back from the store and not from the dialog, so this shows that the choice outlives
        // the command.
        QCOMPARE(druck_einstellungen::laden().bogen, QStringLiteral("Herma 4464"));
        QCOMPARE(druck_einstellungen::laden().start, 3);
    }

    // A Letter sheet of labels with A4 chosen in the print dialog: asked
    // first; no prints nothing, yes prints as chosen.
    void otherPaperInThePrinterAsked_data()
    {
        QTest::addColumn<bool>("drucken");
        QTest::newRow("left") << false;
        QTest::newRow("printed anyway") << true;
    }
    void otherPaperInThePrinterAsked()
    {
        QFETCH(bool, drucken);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        // Takes the place of the print dialog: the printer writes a PDF to m_file, with A4 chosen
        // by the user against the Letter size of the labels. Returning true means the dialog was
        // confirmed.
        m_dialogs->answerPrints([this](QPrinter &printer, const dlg::Request &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_file);
            printer.setPageSize(QPageSize(QPageSize::A4));
            return true;
        });
        // The reply has to be laid down before the command starts, since the question comes while
        // it runs.
        if (drucken)
            m_messages->answerYes();
        else
            m_messages->answerNo();
        TMain_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Antworten antworten({auswahlFest1(), [](QWidget *w) {
                                 auto *d = qobject_cast<Tdlg_bogen *>(w);
                                 if (!d)
                                     return false;
                                 d->edt_suche->setText(QStringLiteral("Avery 5160"));
                                 // This button leads to the print dialog, whereas btn_pdf in the
                                 // test before exports a file.
                                 d->btn_ok->click();
                                 return true;
                             }});
        antworten.starten(*m_dialogs);
        form.findChild<QAction *>(QStringLiteral("acm_etiketten_bogen"))->trigger();
        QVERIFY(antworten.fertig());
        QVERIFY2(m_messages->texts().contains(QStringLiteral(
                     "Im Drucker ist das Papier A4 gewählt, gesetzt ist für US-Letter: was nahe am Rand liegt, fällt "
                     "vom Blatt oder sitzt nicht auf den Etiketten. Trotzdem drucken?")),
                 qPrintable(m_messages->texts().join('\n')));
        // The question comes in both rows; the answer alone decides whether a file is written.
        QCOMPARE(QFile::exists(m_file), drucken);
    }

    // Envelopes straight to the printer: the print dialog gets the envelope's
    // sheet, the address lands in the window; the sender line is remembered.
    void envelopesPrinted()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        // Unlike in the paper test, no page size is set here. The size found in the PDF below is
        // therefore the one the program gave the printer.
        m_dialogs->answerPrints([this](QPrinter &printer, const dlg::Request &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_file);
            return true;
        });
        TMain_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Antworten antworten({auswahlFest1(), [](QWidget *w) {
                                 auto *d = qobject_cast<Tdlg_umschlag *>(w);
                                 if (!d)
                                     return false;
                                 // Chosen by the stored key and not by position, so formats may be
                                 // added or sorted differently without breaking the test.
                                 d->cob_format->setCurrentIndex(d->cob_format->findData(QStringLiteral("C6")));
                                 d->edt_absender->setText(QStringLiteral("Lea Braut · Weg 1 · 3000 Bern"));
                                 d->btn_drucken->click();
                                 return true;
                             }});
        antworten.starten(*m_dialogs);
        form.findChild<QAction *>(QStringLiteral("acm_umschlaege"))->trigger();
        QVERIFY(antworten.fertig());
        QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("4"));
        // The text reads like "595 x 842 pts (A4)", so split at the spaces the width is part 0 and
        // the height part 2. C6 lying flat is 162 by 114 mm; 162 mm are 459.2 pt, and even rounded
        // to 459 pt that gives 161.9 mm, within the half millimetre allowed.
        const QStringList groesse = pdfInfo(m_file, QStringLiteral("Page size")).split(' ');
        QVERIFY(std::abs(groesse.value(0).toDouble() * 25.4 / 72 - 162) < 0.5 &&
                std::abs(groesse.value(2).toDouble() * 25.4 / 72 - 114) < 0.5);
        const QList<PdfWord> words = pdfWords(m_file);
        // The window in mm: from 20 to 110 across and from 54 to 99 down. The whole name must lie
        // within it.
        const QRectF fenster(20, 54, 90, 45);
        const PdfWord ackermann = wordsNamed(words, QStringLiteral("Ackermann"), 1).value(0);
        QVERIFY2(fenster.contains(QRectF(ackermann.x, ackermann.y, ackermann.right - ackermann.x,
                                         ackermann.bottom - ackermann.y)),
                 qPrintable(QStringLiteral("%1,%2").arg(ackermann.x).arg(ackermann.y)));
        QCOMPARE(druck_einstellungen::laden().absender, QStringLiteral("Lea Braut · Weg 1 · 3000 Bern"));
        QCOMPARE(druck_einstellungen::laden().umschlag, QStringLiteral("C6"));
    }

    void thankYouLetters_data()
    {
        QTest::addColumn<bool>("markieren");
        QTest::newRow("marked when asked") << true;
        QTest::newRow("left open") << false;
    }
    // Writes the letters from the window with both possible answers to the marking question, and
    // compares the list in the open window, the database and the PDF.
    void thankYouLetters()
    {
        QFETCH(bool, markieren);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        QVERIFY(execBound(db, QStringLiteral("insert into geschenk (geschenk_pk, person_fk, was, wan, danke) values"
                                             " (1, 1, 'die Vase', '2026-06-01', b'0'),"
                                             " (2, 2, 'das Buch', '2026-06-02', b'0'),"
                                             " (3, 5, 'den Korb', '2026-06-02', b'0')")));
        TMain_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (markieren)
            m_messages->answerYes();
        else
            m_messages->answerNo();
        // Start at -1, a count no table has, so a step that did not run cannot pass for an empty
        // list.
        int zeilen = -1, danach = -1;
        Antworten antworten({auswahlFest1(), [&](QWidget *w) {
                                 auto *d = qobject_cast<Tdlg_dank *>(w);
                                 if (!d)
                                     return false;
                                 zeilen = d->tbl_geschenke->rowCount();
                                 d->edt_vorlage->setPlainText(QStringLiteral("{Anrede},\ndanke für {Geschenk}!"));
                                 // The click returns after the letters are written and the
                                 // question is answered, so the row count taken next already shows
                                 // the outcome.
                                 d->btn_briefe->click();
                                 danach = d->tbl_geschenke->rowCount();
                                 d->btn_schliessen->click();
                                 return true;
                             }});
        antworten.starten(*m_dialogs);
        form.findChild<QAction *>(QStringLiteral("acm_dank_offen"))->trigger();
        QVERIFY(antworten.fertig());
        // Event 1's gifts: Müller's and Kowalska's; Blaser is on event 3.
        QCOMPARE(zeilen, 2);
        // Marked gifts leave the list while the window is still open; after a no, both remain.
        QCOMPARE(danach, markieren ? 0 : 2);
        QVERIFY(m_messages->texts().contains(
            QStringLiteral("2 Dankbriefe geschrieben. Die 2 Geschenke darin als verdankt markieren?")));
        // group_concat over no rows yields NULL, which is compared here with an empty string.
        QCOMPARE(db.value(QStringLiteral("select group_concat(geschenk_pk order by geschenk_pk) from geschenk"
                                         " where danke = b'1'")),
                 markieren ? QStringLiteral("1,2") : QString());
        const QList<PdfWord> words = pdfWords(m_file);
        // Page 1 goes to Kowalska, who comes before Müller and gave the book; the field is
        // replaced by the gift's text, without the braces.
        QCOMPARE(lineAt(words, 1, wordsNamed(words, QStringLiteral("danke"), 1).value(0).x,
                        wordsNamed(words, QStringLiteral("danke"), 1).value(0).y),
                 QStringLiteral("danke für das Buch!"));
        // The text is remembered for the next letters.
        QString text, fehler;
        // The text is kept in a file of its own next to the print settings and is read back with
        // the reader the templates go through.
        QVERIFY(druck_auftraege::vorlageLesen(
            QFileInfo(druck_einstellungen::ablage()).dir().filePath(QStringLiteral("gastwerk_dankbrief.txt")), &text,
            &fehler));
        QCOMPARE(text, QStringLiteral("{Anrede},\ndanke für {Geschenk}!"));
    }

    // A field written wrong is asked about before any letter is written;
    // no leaves everything as it was.
    void thankYouLetterWithUnknownFieldAsked()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        QVERIFY(execBound(db, QStringLiteral("insert into geschenk (geschenk_pk, person_fk, was, wan, danke) values"
                                             " (1, 1, 'die Vase', '2026-06-01', b'0')")));
        TMain_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // This no answers the question about the unknown field. It comes before the writing, so
        // the one about marking is not reached.
        m_messages->answerNo();
        int danach = -1;
        Antworten antworten({auswahlFest1(), [&](QWidget *w) {
                                 auto *d = qobject_cast<Tdlg_dank *>(w);
                                 if (!d)
                                     return false;
                                 d->edt_vorlage->setPlainText(QStringLiteral("{Anrede},\ndanke, {Vornamen}!"));
                                 d->btn_briefe->click();
                                 danach = d->tbl_geschenke->rowCount();
                                 d->btn_schliessen->click();
                                 return true;
                             }});
        antworten.starten(*m_dialogs);
        form.findChild<QAction *>(QStringLiteral("acm_dank_offen"))->trigger();
        QVERIFY(antworten.fertig());
        QVERIFY2(m_messages->texts().contains(QStringLiteral(
                     "Der Brieftext enthält {Vornamen}: kein Feld, das steht so in jedem Brief. Trotzdem schreiben?")),
                 qPrintable(m_messages->texts().join('\n')));
        // The gift is still listed, no PDF exists and nothing is marked: the no stopped the run
        // before its first effect.
        QCOMPARE(danach, 1);
        QVERIFY(!QFile::exists(m_file));
        QCOMPARE(db.value(QStringLiteral("select count(*) from geschenk where danke = b'1'")), QStringLiteral("0"));
    }
};

// These tests open real widgets, so the main() supplied here must create a QApplication;
// QTEST_MAIN does so when the program is built with Qt Widgets.
QTEST_MAIN(TstDruckDialoge)
#include "tst_druck_dialoge.moc"
