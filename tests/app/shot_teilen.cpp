// Pictures of sharing: the dialog "Gemeinsam planen" after inviting a
// helper, the invitation file, and the connection dialog that has just
// accepted it. A private server of its own in a temporary folder shares on a
// loopback address; it is stopped at the end.
//
//   gastwerk-shots-teilen <outdir>

#include "app/db_frm.h"
#include "app/dlg_teilen.h"
#include "app/gastwerk_app.h"
#include "cli/cli_commands.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"
#include "platform/private_server.h"
#include "platform/sharing.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    QTextStream err(stderr);
    if (app.arguments().size() != 2) {
        err << "usage: gastwerk-shots-teilen <outdir>\n";
        return 2;
    }
    const QString out = app.arguments().at(1);
    QTemporaryDir base(QStringLiteral("/tmp/gws-XXXXXX"));
    const QString folder = base.path() + QStringLiteral("/srv");
    private_server::Options options;
    options.folder = folder;
    options.fast = true;
    options.userManager = false;
    if (!private_server::start(options).ok()) {
        err << "server does not start\n";
        return 1;
    }
    struct Stop
    {
        QString folder;
        ~Stop() { private_server::stop(folder); }
    } stop{folder};
    qputenv("MYSQL_UNIX_PORT", QFile::encodeName(private_server::Place{folder}.socket()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base.path() + QStringLiteral("/helfer")));
    QString o, e;
    QTextStream os(&o), es(&e);
    if (runCli({QStringLiteral("gastwerk-cli"), QStringLiteral("create-db"), QStringLiteral("hochzeit")}, os, es) !=
        0) {
        err << "create-db: " << e << '\n';
        return 1;
    }
    const QString address = QStringLiteral("127.0.42.7");

    Tdlg_teilen dialog(folder, QStringLiteral("hochzeit"), nullptr, true);
    dialog.edt_adresse->setText(address);
    dialog.edt_port->setText(QString::number(sharing::freePort(address, 3306)));
    dialog.btn_ein->click();
    // Typed without the ending, as people do: saved as Mama.gastwerk and Lena.gastwerk.
    QStringList typed{base.path() + QStringLiteral("/Mama"), base.path() + QStringLiteral("/Lena")};
    const QString file = base.path() + QStringLiteral("/Lena.gastwerk");
    FakeDialogs dialogs;
    dialogs.answerFiles([&](const dlg::Request &) {
        return typed.isEmpty() ? file : typed.takeFirst();
    });
    for (const auto &[name, level] : {std::pair{"Mama", "LESEN"}, std::pair{"Trauzeugin Lena", "SCHREIBEN"}}) {
        dialog.edt_name->setText(QLatin1String(name));
        dialog.cmb_recht->setCurrentIndex(dialog.cmb_recht->findData(QLatin1String(level)));
        dialog.btn_einladen->click();
    }
    // The next one typed: the account the name gives shows below it.
    dialog.edt_name->setText(QStringLiteral("Jürg Müller"));
    dialog.show();
    QApplication::processEvents();
    if (!dialog.grab().save(out + QStringLiteral("/teilen.png"))) {
        err << "cannot write teilen.png\n";
        return 1;
    }
    dialog.hide();

    QFile invitation(file);
    if (!invitation.open(QIODevice::ReadOnly)) {
        err << "no invitation\n";
        return 1;
    }
    QPlainTextEdit text;
    text.setObjectName(QStringLiteral("einladung"));
    text.setWindowTitle(QStringLiteral("Lena.gastwerk"));
    text.setPlainText(QString::fromUtf8(invitation.readAll()));
    text.setReadOnly(true);
    text.resize(620, 420);
    text.show();
    QApplication::processEvents();
    if (!text.grab().save(out + QStringLiteral("/einladung.png"))) {
        err << "cannot write einladung.png\n";
        return 1;
    }
    text.hide();

    Tdm_main dm;
    Tfrm_db frm;
    frm.show();
    frm.btn_einladung->click();
    QApplication::processEvents();
    if (!frm.btn_ok->isEnabled()) {
        err << "connection with the invitation failed: " << frm.mem_db->toPlainText() << '\n';
        return 1;
    }
    if (!frm.grab().save(out + QStringLiteral("/verbindung_einladung.png"))) {
        err << "cannot write verbindung_einladung.png\n";
        return 1;
    }
    dm.db_connection().close();
    private_server::Options back = options;
    sharing::disable(back);
    return 0;
}
