// The sharing dialog and accepting an invitation in the connection dialog,
// against a private server of the test sharing on a loopback address.
#include "app/db_frm.h"
#include "app/dlg_teilen.h"
#include "app/f_main.h"
#include "cli/cli_commands.h"
#include "db/db_ini.h"
#include "data/db_pipe.h"
#include "db/main_dm.h"
#include "data/helfer.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "platform/private_server.h"
#include "platform/sharing.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

class TestDlgTeilen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { m_messages->clear(); }
    void onlyTheExtendedLevelShares_data();
    void onlyTheExtendedLevelShares();
    void openWindowsGoOnAfterTheRestart();
    void helperIsNotOfferedToShare();
    void ownerIsOfferedTheSharingDialog();
    void namesAndFileEnding_data();
    void namesAndFileEnding();
    void shareInviteAcceptRemove();
    void clusterServersInTheInvitation();

private:
    QString folder() const { return m_base->path() + "/srv"; }
    std::unique_ptr<QTemporaryDir> m_base;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    QByteArray m_savedSocket;
};

void TestDlgTeilen::initTestCase()
{
    m_base = std::make_unique<QTemporaryDir>("/tmp/gwd-XXXXXX");
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_savedSocket = qgetenv("MYSQL_UNIX_PORT");
    private_server::Options options;
    options.folder = folder();
    options.fast = true;
    options.userManager = false;
    QVERIFY(private_server::start(options).ok());
    qputenv("MYSQL_UNIX_PORT", QFile::encodeName(private_server::Place{folder()}.socket()));
    QString out, err;
    QTextStream os(&out), es(&err);
    QCOMPARE(runCli({"gastwerk-cli", "create-db", "fest"}, os, es), 0);
}

void TestDlgTeilen::cleanupTestCase()
{
    sharing::forgetServers();
    if (m_base)
        private_server::stop(folder());
    if (m_savedSocket.isNull())
        qunsetenv("MYSQL_UNIX_PORT");
    else
        qputenv("MYSQL_UNIX_PORT", m_savedSocket);
    m_messages.reset();
    m_home.reset();
}

void TestDlgTeilen::onlyTheExtendedLevelShares_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("LESEN") << false;
    QTest::newRow("SCHREIBEN") << false;
    QTest::newRow("ERWEITERT") << true;
    QTest::newRow("erweitert") << false;
}

void TestDlgTeilen::onlyTheExtendedLevelShares()
{
    QFETCH(bool, enabled);
    TMain_Form form;
    form.set_rechte(QString::fromLatin1(QTest::currentDataTag()));
    QAction *share = form.action("act_teilen");
    QVERIFY(share);
    QCOMPARE(share->isEnabled(), enabled);
    QCOMPARE(share->text(), QStringLiteral("&Gemeinsam planen…"));
}

void TestDlgTeilen::openWindowsGoOnAfterTheRestart()
{
    // The owner's program, logged in to its private server, with its main
    // window and the sharing dialog open.
    Tdm_main dm;
    db_pipe pipe;
    QCOMPARE(pipe.open_plus("root", "", "fest", "localhost"), 0);
    QSqlQuery setup(dm.db_connection());
    QVERIFY(setup.exec("INSERT INTO ort (plz, ortname) VALUES (3011, 'Bern')"));
    QVERIFY(setup.exec("INSERT INTO anrede (anrede_name) VALUES ('Frau Dr.')"));
    QVERIFY(setup.exec("INSERT INTO person (ort_fk, anrede_fk, name, vorname) SELECT max(ort_pk), max(anrede_pk), "
                       "'Keller', 'Lena' FROM ort, anrede"));
    QVERIFY(setup.exec("INSERT INTO stimme (art_stimme) VALUES ('Verlobung')"));
    QVERIFY(setup.exec("INSERT INTO ordnung (person_fk, stimme_fk) SELECT max(person_pk), max(stimme_pk) "
                       "FROM person, stimme"));
    auto serverPid = [this] {
        QFile pid(private_server::Place{folder()}.pidFile());
        return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed() : QByteArray();
    };
    QByteArray pid = serverPid();
    TMain_Form form;
    form.show();
    const QString address = QStringLiteral("127.0.%1.%2")
                                .arg(QRandomGenerator::global()->bounded(1, 250))
                                .arg(QRandomGenerator::global()->bounded(2, 250));
    Tdlg_teilen dialog(folder(), "fest", &form, true);
    dialog.edt_adresse->setText(address);
    dialog.edt_port->setText(QString::number(sharing::freePort(address, 3306)));
    for (QPushButton *button : {dialog.btn_ein, dialog.btn_aus}) {
        m_messages->clear();
        button->click();
        QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->errors().join('\n')));
        QCOMPARE(sharing::current(folder()).has_value(), button == dialog.btn_ein);
        QVERIFY(serverPid() != pid); // restarted under the open connection
        pid = serverPid();
        // The next reads of the windows (the deletion list, the search) work
        // the first time.
        QStringList ids, names, firstnames, events;
        QCOMPARE(pipe.get_personen_liste(ids, names, firstnames, events), 1);
        QCOMPARE(names, QStringList{"Keller"});
        QCOMPARE(pipe.person_suche("kel", ids, names, firstnames), 1);
        QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->errors().join('\n')));
    }
    QSqlQuery after(dm.db_connection());
    QVERIFY(after.exec("DELETE FROM ordnung"));
    QVERIFY(after.exec("DELETE FROM person"));
}

void TestDlgTeilen::helperIsNotOfferedToShare()
{
    TempHome helperHome;
    DbSettings invited;
    invited.user = "Gotte";
    invited.server = "192.0.2.7";
    invited.port = 3307;
    invited.ca = helperHome.path() + "/DB-ca.pem";
    QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
    db_ini::write(helperHome.dbIniFile(), invited);
    TMain_Form form;
    form.set_rechte("ERWEITERT");
    QAction *share = form.action("act_teilen");
    QVERIFY(share && share->isEnabled());
    share->trigger();
    QCOMPARE(m_messages->boxes().size(), 1);
    QVERIFY2(m_messages->boxes().first().text.contains("als Helfer mit der Datenbank auf 192.0.2.7"),
             qPrintable(m_messages->boxes().first().text));
    QVERIFY(!QFileInfo::exists(private_server::defaultFolder()));
}

// On the owner's computer the command opens the sharing dialog over the
// main window, and nothing is asked before it.
void TestDlgTeilen::ownerIsOfferedTheSharingDialog()
{
    TMain_Form form;
    form.set_rechte("ERWEITERT");
    QString opened;
    QWidget *over = nullptr;
    FakeDialogs dialogs;
    dialogs.answerDialog([&](QDialog &dialog) {
        opened = dialog.objectName() + " " + dialog.windowTitle();
        over = dialog.parentWidget();
        return int(QDialog::Rejected);
    });
    form.action("act_teilen")->trigger();
    QCOMPARE(opened, "dlg_teilen Gemeinsam planen");
    QCOMPARE(over, &form);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
}

void TestDlgTeilen::namesAndFileEnding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");  // in the file dialog
    QTest::addColumn<QString>("konto");  // empty: refused before the file dialog
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("says");   // the guidance, or the error box
    QTest::newRow("blank, no ending") << "Trauzeugin Lena" << "lena" << "Trauzeugin_Lena" << "lena.gastwerk"
                                      << "Trauzeugin Lena (Konto Trauzeugin_Lena)";
    QTest::newRow("umlauts, with ending") << "Jürg Müller" << "juerg.gastwerk" << "Juerg_Mueller"
                                          << "juerg.gastwerk" << "Jürg Müller (Konto Juerg_Mueller)";
    QTest::newRow("plain name") << "Gotte" << "gotte" << "Gotte" << "gotte.gastwerk" << "Einladung für Gotte, Recht";
    QTest::newRow("no letter") << "***" << "stern" << "" << "" << "kein Konto";
    QTest::newRow("root") << "root" << "root" << "" << "" << "vorbehalten";
}

void TestDlgTeilen::namesAndFileEnding()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, konto);
    QFETCH(QString, saved);
    QFETCH(QString, says);
    const QString address = QStringLiteral("127.0.%1.%2")
                                .arg(QRandomGenerator::global()->bounded(1, 250))
                                .arg(QRandomGenerator::global()->bounded(2, 250));
    private_server::Options options;
    options.folder = folder();
    options.fast = true;
    options.userManager = false;
    const sharing::Outcome shared = sharing::enable(options, address, sharing::freePort(address, 3306));
    QVERIFY2(shared.ok, qPrintable(shared.message));
    struct Unshare
    {
        private_server::Options options;
        ~Unshare() { sharing::disable(options); }
    } unshare{options};
    m_messages->clear();
    Tdlg_teilen dialog(folder(), "fest", nullptr, true);
    dialog.edt_name->setText(name);
    QCOMPARE(dialog.lbl_konto->text(), konto.isEmpty() ? QString("Kein gültiger Name") : QString("Konto: " + konto));
    int asked = 0;
    FakeDialogs dialogs;
    dialogs.answerFiles([&](const dlg::Request &) {
        ++asked;
        return m_base->filePath(typed);
    });
    dialog.btn_einladen->click();
    if (konto.isEmpty()) {
        QCOMPARE(asked, 0);
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY2(m_messages->errors().first().contains(says), qPrintable(m_messages->errors().first()));
        QVERIFY(!QFile::exists(m_base->filePath(typed)));
        QVERIFY(!QFile::exists(m_base->filePath(typed + ".gastwerk")));
        QCOMPARE(dialog.lst_helfer->topLevelItemCount(), 0);
        return;
    }
    QCOMPARE(asked, 1);
    QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->errors().join('\n')));
    QVERIFY(QFile::exists(m_base->filePath(saved)));
    if (saved != typed)
        QVERIFY(!QFile::exists(m_base->filePath(typed)));
    QVERIFY2(dialog.mem_anleitung->toPlainText().contains(says), qPrintable(dialog.mem_anleitung->toPlainText()));
    QVERIFY(dialog.mem_anleitung->toPlainText().contains(m_base->filePath(saved)));
    helfer::Invitation invitation;
    QString error;
    QVERIFY2(helfer::lesen(m_base->filePath(saved), &invitation, &error), qPrintable(error));
    QCOMPARE(invitation.user, konto);
    QCOMPARE(dialog.lst_helfer->topLevelItemCount(), 1);
    QCOMPARE(dialog.lst_helfer->topLevelItem(0)->text(0), konto);
    helfer::Verwalter verwalter(folder());
    QVERIFY(helfer::entfernen(verwalter.db(), "fest", konto, &error));
}

void TestDlgTeilen::shareInviteAcceptRemove()
{
    const QString address = QStringLiteral("127.0.%1.%2")
                                .arg(QRandomGenerator::global()->bounded(1, 250))
                                .arg(QRandomGenerator::global()->bounded(2, 250));
    const int port = sharing::freePort(address, 3306);
    Tdlg_teilen dialog(folder(), "fest", nullptr, true);
    QVERIFY(dialog.lbl_status->text().contains("Nicht geteilt"));
    QVERIFY(!dialog.btn_einladen->isEnabled());

    dialog.edt_adresse->setText(address);
    dialog.edt_port->setText(QString::number(port));
    dialog.btn_ein->click();
    QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->errors().join('\n')));
    QVERIFY(dialog.lbl_status->text().contains("Geteilt"));
    QVERIFY(dialog.lbl_status->text().contains(address));
    QVERIFY(sharing::listens(address, port));

    const QString file = m_base->filePath("mama.gastwerk");
    QString asked;
    FakeDialogs dialogs;
    dialogs.answerFiles([&](const dlg::Request &r) {
        asked = r.caption;
        return file;
    });
    dialog.edt_name->setText("Mama");
    dialog.cmb_recht->setCurrentIndex(dialog.cmb_recht->findData("LESEN"));
    dialog.btn_einladen->click();
    QCOMPARE(asked, QStringLiteral("Einladung speichern"));
    QVERIFY(QFile::exists(file));
    QVERIFY(dialog.mem_anleitung->toPlainText().contains(file));
    QVERIFY(dialog.mem_anleitung->toPlainText().contains("Passwort"));
    QCOMPARE(dialog.lst_helfer->topLevelItemCount(), 1);
    QCOMPARE(dialog.lst_helfer->topLevelItem(0)->text(1), QStringLiteral("LESEN"));

    {
        // The helper's computer: the connection dialog takes the invitation.
        TempHome helperHome;
        Tdm_main dm;
        Tfrm_db frm;
        frm.btn_einladung->click();
        QCOMPARE(asked, QStringLiteral("Einladung öffnen"));
        QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->errors().join('\n')));
        QCOMPARE(frm.edt_server->text(), address);
        QCOMPARE(frm.edt_user->text(), QStringLiteral("Mama"));
        QVERIFY2(frm.btn_ok->isEnabled(), qPrintable(frm.mem_db->toPlainText()));
        QVERIFY(frm.mem_db->toPlainText().contains("Mama@"));
        QVERIFY(frm.mem_db->toPlainText().contains("Verschlüsselt"));
        DbSettings saved;
        QCOMPARE(db_ini::get_db(helperHome.dbIniFile(), saved), 0);
        QCOMPARE(saved.port, port);
        QVERIFY(QFile::exists(saved.ca));
        dm.db_connection().close();
    }
    sharing::forgetServers();

    dialog.lst_helfer->setCurrentItem(dialog.lst_helfer->topLevelItem(0));
    m_messages->answerYes();
    dialog.btn_entfernen->click();
    QCOMPARE(dialog.lst_helfer->topLevelItemCount(), 0);

    dialog.btn_aus->click();
    QVERIFY(dialog.lbl_status->text().contains("Nicht geteilt"));
    QVERIFY(!sharing::listens(address, port));
}

void TestDlgTeilen::clusterServersInTheInvitation()
{
    const QString address = QStringLiteral("127.0.%1.%2")
                                .arg(QRandomGenerator::global()->bounded(1, 250))
                                .arg(QRandomGenerator::global()->bounded(2, 250));
    private_server::Options options;
    options.folder = folder();
    options.fast = true;
    options.userManager = false;
    const int port = sharing::freePort(address, 3306);
    const sharing::Outcome shared = sharing::enable(options, address, port);
    QVERIFY2(shared.ok, qPrintable(shared.message));
    struct Unshare
    {
        private_server::Options options;
        ~Unshare() { sharing::disable(options); }
    } unshare{options};
    m_messages->clear();
    Tdlg_teilen dialog(folder(), "fest", nullptr, true);
    const QString file = m_base->filePath("cluster.gastwerk");
    int asked = 0;
    FakeDialogs dialogs;
    dialogs.answerFiles([&](const dlg::Request &) {
        ++asked;
        return file;
    });
    dialog.edt_name->setText("Tante Erna");

    // A list that does not pass: the German reason, no file asked for, no account.
    dialog.edt_weitere->setText("db2,,db3");
    dialog.btn_einladen->click();
    QCOMPARE(asked, 0);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().startsWith("In der Liste der Server ist ein Eintrag leer."),
             qPrintable(m_messages->errors().first()));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(dialog.lst_helfer->topLevelItemCount(), 0);

    // A second server that does not answer now: named, and let pass.
    m_messages->clear();
    const int nobody = sharing::freePort(address, port + 1);
    const QString other = QStringLiteral("%1:%2").arg(address).arg(nobody);
    dialog.edt_weitere->setText(" " + other + " ");
    dialog.btn_einladen->click();
    QCOMPARE(asked, 1);
    QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->errors().join('\n')));
    helfer::Invitation invitation;
    QString error;
    QVERIFY2(helfer::lesen(file, &invitation, &error), qPrintable(error));
    const QString list = address + "," + other;
    QCOMPARE(invitation.server, list);
    QCOMPARE(invitation.port, port);

    {
        // The helper's connection dialog takes it and writes the list.
        TempHome helperHome;
        Tdm_main dm;
        Tfrm_db frm;
        frm.btn_einladung->click();
        QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->errors().join('\n')));
        QCOMPARE(frm.edt_server->text(), list);
        QVERIFY2(frm.btn_ok->isEnabled(), qPrintable(frm.mem_db->toPlainText()));
        QVERIFY(frm.mem_db->toPlainText().startsWith("Verschlüsselt, Zertifikat geprüft\n"));
        DbSettings saved;
        QCOMPARE(db_ini::get_db(helperHome.dbIniFile(), saved), 0);
        QCOMPARE(saved.server, list);
        QCOMPARE(saved.port, port);
        QVERIFY(QFile::exists(saved.ca));
        dm.db_connection().close();

        // Later only the first server typed: one of the invited servers,
        // kept with the invitation's TLS, also in DB.ini for the next start.
        QString tested;
        FakeDialogs dialogs;
        dialogs.answerDialog([&](QDialog &d) {
            auto *dlg = qobject_cast<Tfrm_db *>(&d);
            if (!dlg)
                return int(QDialog::Rejected);
            FakeDialogs::showModal(d);
            dlg->edt_server->setText(address);
            dlg->btn_test->click();
            tested = dlg->mem_db->toPlainText();
            if (dlg->btn_ok->isEnabled())
                dlg->btn_ok->click();
            else
                dlg->reject();
            return d.result();
        });
        run_db_dialog(nullptr, 0);
        QVERIFY2(tested.startsWith("Verschlüsselt, Zertifikat geprüft\n"), qPrintable(tested));
        DbSettings single;
        QCOMPARE(db_ini::get_db(helperHome.dbIniFile(), single), 0);
        QCOMPARE(single.server, address);
        QCOMPARE(single.port, port);
        QCOMPARE(single.ca, saved.ca);
        dm.db_connection().close();
    }
    sharing::forgetServers();
    helfer::Verwalter verwalter(folder());
    QVERIFY(helfer::entfernen(verwalter.db(), "fest", invitation.user, &error));
}

QTEST_MAIN(TestDlgTeilen)
#include "tst_dlg_teilen.moc"
