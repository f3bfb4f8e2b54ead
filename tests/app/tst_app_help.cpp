#include "app/app_help.h"
#include "app/db_frm.h"
#include "app/dlg_info.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "card/dlg_name.h"
#include "card/f_karteikarte.h"
#include "card/kat_zuordnen.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "masterdata/import_commands.h"
#include "masterdata/import_dlg.h"
#include "output/auswahl_dlg.h"
#include "output/export_commands.h"
#include "platform/help_launch.h"
#include "platform/messagebox_widgets.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include "output/report_commands.h"

#include <QTest>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

// The help viewer, F1 and the help buttons of every window, and the table
// of help contexts against the pages.
class TestAppHelp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void f1TwiceLeavesOneViewerAtTheSecondContext();
    void closingTheMainWindowClosesTheViewer();
    void f1OnAQuestionOpensItsPage();
    void helpButtonsReachTheViewer_data();
    void helpButtonsReachTheViewer();
    void everyContextOfAWindowHasAPage_data();
    void everyContextOfAWindowHasAPage();
    void pagesLinkOnlyToPagesThatExist();
    void viewerNavigatesAndSearches();
    void windowsLaunchParameters();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TMain_Form> m_form;
};

namespace {

int viewersOpen()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == THelpViewer::caption && w->isVisible())
            ++n;
    return n;
}

// Runs the modal dialog through the dialog service: act on it, then close it.
struct DialogAnswer
{
    explicit DialogAnswer(std::function<void(QDialog &)> act)
    {
        m_dialogs.answerDialogs([act](QDialog &dialog) {
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            act(dialog);
            return int(QDialog::Rejected);
        });
    }
    FakeDialogs m_dialogs;
};

} // namespace

void TestAppHelp::init()
{
    m_home = std::make_unique<TempHome>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    m_messages = std::make_unique<FakeMessages>();
    m_form = std::make_unique<TMain_Form>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestAppHelp::cleanup()
{
    m_form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_messages.reset();
    m_db.reset();
    m_home.reset();
}

// F1 asks for the topic of the focused window; a second request closes the
// first viewer, so one viewer remains, at the second topic.
void TestAppHelp::f1TwiceLeavesOneViewerAtTheSecondContext()
{
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTest::keyClick(m_form.get(), Qt::Key_F1);
    QVERIFY(helpViewer());
    QCOMPARE(helpViewer()->context(), 100);
    QCOMPARE(helpViewer()->currentPage(), QStringLiteral("hauptfenster.html"));
    QPointer<THelpViewer> first = helpViewer();

    m_form->act_neuExecute();
    auto *karte = qobject_cast<Tf_child_form *>(m_form->mdiArea()->subWindowList().last()->widget());
    QVERIFY(karte);
    auto *feld = karte->findChild<QLineEdit *>(QStringLiteral("edt_name"));
    QVERIFY(feld);
    m_form->activateWindow();
    feld->setFocus();
    QTest::keyClick(feld, Qt::Key_F1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(first.isNull());
    QCOMPARE(viewersOpen(), 1);
    QCOMPARE(helpViewer()->context(), 121);
    QCOMPARE(helpViewer()->currentPage(), QStringLiteral("neuer_gast.html"));
    QCOMPARE(m_messages->texts(), QStringList());
}

// The real box of the deletion question: F1 on it opens the deletion page,
// and the box still waits for the answer.
void TestAppHelp::f1OnAQuestionOpensItsPage()
{
    QString page;
    bool sawBox = false;
    bool yes = true;
    {
        platform::WidgetMessageService boxes;
        const msg::ServiceScope inKraft(boxes);
        QTimer::singleShot(0, m_form.get(), [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            sawBox = true;
            QTest::keyClick(box, Qt::Key_F1);
            if (THelpViewer *v = helpViewer())
                page = v->currentPage();
            box->button(QMessageBox::No)->click();
        });
        yes = msg::confirm(QStringLiteral("Soll das Mitglied 'X' wirklich gelöscht werden?"), 18);
    }
    QVERIFY(sawBox);
    QVERIFY(!yes);
    QCOMPARE(page, QStringLiteral("loeschen.html"));
}

void TestAppHelp::closingTheMainWindowClosesTheViewer()
{
    m_form->action(QStringLiteral("acm_help"))->trigger();
    QPointer<THelpViewer> viewer = helpViewer();
    QVERIFY(viewer && viewer->isVisible());
    m_form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(viewer.isNull());
    QCOMPARE(viewersOpen(), 0);
}

// Every help button and F1 in the dialogs built so far: the viewer opens at
// the dialog's topic, usable while the dialog is modal (it belongs to it).
void TestAppHelp::helpButtonsReachTheViewer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("context");
    QTest::newRow("ribbon help button") << "ribbon" << 100;
    QTest::newRow("card Hilfe") << "card" << 104;
    QTest::newRow("name tree Hilfe") << "name" << 105;
    QTest::newRow("Fest zuordnen Hilfe") << "kat" << 102;
    QTest::newRow("connection dialog Hilfe") << "db" << 107;
    QTest::newRow("About F1") << "info" << 116;
    QTest::newRow("text export selection F1") << "export" << 108;
    QTest::newRow("import dialog F1") << "import" << Tdlg_import::help_context;
    QTest::newRow("import dialog Hilfe") << "import-button" << Tdlg_import::help_context;
}

void TestAppHelp::helpButtonsReachTheViewer()
{
    QFETCH(QString, how);
    QFETCH(int, context);
    int seen = 0;
    bool ownedByDialog = false;
    const auto look = [&](QWidget *dialog) {
        if (THelpViewer *v = helpViewer()) {
            seen = v->context();
            ownedByDialog = v->parentWidget() == dialog;
        }
    };
    const auto clickHelp = [&](QDialog &dialog) {
        QPushButton *button =
            dialog.findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^btn_(hilfe|help)$"))).value(0);
        QVERIFY(button && button->isEnabled());
        button->click();
        look(&dialog);
    };
    const auto pressF1 = [&](QDialog &dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget *target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QTest::keyClick(target, Qt::Key_F1);
        look(&dialog);
    };

    if (how == QLatin1String("ribbon")) {
        auto *button = m_form->findChild<QToolButton *>(QStringLiteral("rib_help"));
        QVERIFY(button);
        button->click();
        look(m_form.get());
        ownedByDialog = true;
    } else if (how == QLatin1String("card")) {
        m_form->act_neuExecute();
        auto *karte = qobject_cast<Tf_child_form *>(m_form->mdiArea()->subWindowList().last()->widget());
        karte->act_hilfe->trigger();
        look(m_form.get());
        ownedByDialog = true;
    } else if (how == QLatin1String("name")) {
        DialogAnswer answer(clickHelp);
        m_form->action(QStringLiteral("acm_offen"))->trigger();
    } else if (how == QLatin1String("kat")) {
        m_form->act_neuExecute();
        auto *karte = qobject_cast<Tf_child_form *>(m_form->mdiArea()->subWindowList().last()->widget());
        DialogAnswer answer(clickHelp);
        karte->spb_kategorieClick();
    } else if (how == QLatin1String("db")) {
        DialogAnswer answer([&](QDialog &dialog) {
            QVERIFY(qobject_cast<Tfrm_db *>(&dialog));
            clickHelp(dialog);
        });
        m_form->act_dbExecute();
    } else if (how == QLatin1String("info")) {
        DialogAnswer answer(pressF1);
        m_form->action(QStringLiteral("acm_info"))->trigger();
    } else if (how == QLatin1String("export")) {
        export_commands::install(*m_form);
        DialogAnswer answer([&](QDialog &dialog) {
            QVERIFY(qobject_cast<Tdlg_auswahl *>(&dialog));
            pressF1(dialog);
        });
        m_form->action(QStringLiteral("acm_export"))->trigger();
    } else if (how.startsWith(QLatin1String("import"))) {
        QTemporaryDir dir;
        QFile datei(dir.filePath(QStringLiteral("gaeste.csv")));
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write("Name;Vorname\nMeier;Anna\n");
        datei.close();
        FakeDialogs dialogs;
        dialogs.answerFile(datei.fileName());
        dialogs.answerDialog([&](QDialog &dialog) {
            // Shown as the program shows it: the help belongs to the window on top.
            FakeDialogs::showModal(dialog);
            [&] {
                QVERIFY(qobject_cast<Tdlg_import *>(&dialog));
                if (how == QLatin1String("import"))
                    pressF1(dialog);
                else
                    clickHelp(dialog);
            }();
            dialog.reject();
            return dialog.result();
        });
        m_form->action(QStringLiteral("acm_import"))->trigger();
    }
    QCOMPARE(seen, context);
    QVERIFY(ownedByDialog);
    m_messages->clear();
}

// Each row: a window of the program and the help context it carries. The
// windows that exist give their own constants; for those still to come the numbers they
// are to carry are listed, so their help works the day they arrive.
void TestAppHelp::everyContextOfAWindowHasAPage_data()
{
    QTest::addColumn<int>("context");
    QTest::newRow("main window") << TMain_Form::help_context;
    QTest::newRow("status bar") << TMain_Form::statusbar_help_context;
    QTest::newRow("splash window") << TSplashScreen::help_context;
    QTest::newRow("connection dialog") << Tfrm_db::help_context;
    QTest::newRow("About dialog") << Tdlg_info::help_context;
    QTest::newRow("record card") << Tf_child_form::help_context;
    QTest::newRow("new record card") << 121;
    QTest::newRow("name tree") << Tdlg_name::help_context;
    QTest::newRow("Fest zuordnen") << Tdlg_kat_zuordnen::help_context;
    QTest::newRow("selection dialog") << Tdlg_auswahl::help_context;
    QTest::newRow("selection: text export") << export_commands::help_export;
    QTest::newRow("selection: birthday list file") << export_commands::help_geb_liste;
    QTest::newRow("selection: XML export") << export_commands::help_xml;
    QTest::newRow("selection: seating hand-over") << TMain_Form::person_help_context;
    QTest::newRow("selection: labels, guest list print") << 110;
    QTest::newRow("selection: birthday list print") << 112;
    QTest::newRow("selection: guest list and birthday PDF") << 114;
    QTest::newRow("event editor, password dialog, rights editor") << 101;
    QTest::newRow("number-kind, salutation, place editors") << 100;
    QTest::newRow("search entry") << 103;
    QTest::newRow("search result") << 105;
    QTest::newRow("delete dialog") << 106;
    QTest::newRow("delete confirmation") << 18;
    QTest::newRow("import dialog") << Tdlg_import::help_context;
    QTest::newRow("labels on a sheet") << report_commands::help_etiketten_bogen;
    QTest::newRow("envelopes") << report_commands::help_umschlaege;
    QTest::newRow("thank-you letters") << report_commands::help_dankbriefe;
    QTest::newRow("guest list per guest") << report_commands::help_gaesteliste_neu;
}

void TestAppHelp::everyContextOfAWindowHasAPage()
{
    QFETCH(int, context);
    const QString page = app_help::pageFor(context);
    QVERIFY2(!page.isEmpty(), qPrintable(QString::number(context)));
    QVERIFY(QFile::exists(QStringLiteral(":/help/") + page));
    AppHelp(context);
    QVERIFY(helpViewer());
    QCOMPARE(helpViewer()->currentPage(), page);
    QVERIFY(!helpViewer()->txt_seite->documentTitle().isEmpty());
    QVERIFY(helpViewer()->txt_seite->toPlainText().size() > 200);
    // The page is in the contents list.
    bool listed = false;
    for (const app_help::Page &p : app_help::pages())
        listed = listed || p.file == page;
    QVERIFY(listed);
}

void TestAppHelp::pagesLinkOnlyToPagesThatExist()
{
    // Every page a context leads to is in the contents list.
    QStringList listed;
    for (const app_help::Page &page : app_help::pages())
        listed << page.file;
    for (int context : app_help::contexts())
        QVERIFY2(listed.contains(app_help::pageFor(context)), qPrintable(QString::number(context)));

    const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    for (const app_help::Page &page : app_help::pages()) {
        QFile file(QStringLiteral(":/help/") + page.file);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page.file));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY2(html.contains(QStringLiteral("<title>") + page.title + QStringLiteral("</title>")),
                 qPrintable(page.file));
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            QVERIFY2(QFile::exists(QStringLiteral(":/help/") + target), qPrintable(page.file + " -> " + target));
        }
    }
}

void TestAppHelp::viewerNavigatesAndSearches()
{
    AppHelp(115);
    THelpViewer *v = helpViewer();
    QCOMPARE(v->currentPage(), QStringLiteral("sitzordnung.html"));
    QVERIFY(!v->btn_zurueck->isEnabled());
    // A click in the contents list, then back and forward.
    QListWidgetItem *karte = v->lbx_inhalt->findItems(QStringLiteral("Die Karteikarte"), Qt::MatchExactly).value(0);
    QVERIFY(karte);
    emit v->lbx_inhalt->itemClicked(karte);
    QCOMPARE(v->currentPage(), QStringLiteral("karteikarte.html"));
    QVERIFY(v->btn_zurueck->isEnabled());
    v->btn_zurueck->click();
    QCOMPARE(v->currentPage(), QStringLiteral("sitzordnung.html"));
    QVERIFY(v->btn_vor->isEnabled());
    v->btn_vor->click();
    QCOMPARE(v->currentPage(), QStringLiteral("karteikarte.html"));

    // The search keeps the pages that hold every word.
    v->edt_suche->setText(QStringLiteral("platzhalter"));
    QStringList shown;
    for (int i = 0; i < v->lbx_inhalt->count(); ++i)
        if (!v->lbx_inhalt->item(i)->isHidden())
            shown << v->lbx_inhalt->item(i)->data(Qt::UserRole).toString();
    QCOMPARE(shown, QStringList{QStringLiteral("suche.html")});
    v->edt_suche->clear();
    int hidden = 0;
    for (int i = 0; i < v->lbx_inhalt->count(); ++i)
        hidden += v->lbx_inhalt->item(i)->isHidden() ? 1 : 0;
    QCOMPARE(hidden, 0);
}

void TestAppHelp::windowsLaunchParameters()
{
    QCOMPARE(help_launch::parameters(115), QStringLiteral("-mapid 115 .\\gastwerk_hilfe.chm"));
    QCOMPARE(help_launch::parameters(1), QStringLiteral("-mapid 1 .\\gastwerk_hilfe.chm"));
}

QTEST_MAIN(TestAppHelp)
#include "tst_app_help.moc"
