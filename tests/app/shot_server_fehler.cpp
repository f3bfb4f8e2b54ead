// Saves a picture of the error box of a private server that does not come
// up, its details (the log's last lines) opened, for the screenshots in
// docs/. The server really fails: its folder holds a data folder without
// system tables.
//
//   gastwerk-shots-serverfehler <out.png>

#include "app/gastwerk_app.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"
#include "platform/private_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    QApplication::setApplicationDisplayName(QStringLiteral("Jubeltafel"));
    const QStringList args = QApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: gastwerk-shots-serverfehler <out.png>\n";
        return 2;
    }
    QTemporaryDir base(QStringLiteral("/tmp/gw-shot-XXXXXX"));
    private_server::Options options;
    options.folder = base.path() + QStringLiteral("/mariadb");
    options.userManager = false;
    QDir().mkpath(options.folder + QStringLiteral("/data/mysql"));

    platform::WidgetMessageService messages;
    const msg::ServiceScope boxes(messages);
    int result = 1;
    QTimer::singleShot(0, &app, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            err << "no box came up\n";
            return;
        }
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        QApplication::processEvents();
        if (!box->grab().save(args.at(1)))
            err << "cannot write " << args.at(1) << '\n';
        else
            result = 0;
        box->accept();
    });
    qunsetenv("MYSQL_UNIX_PORT");
    if (private_server::prepareConnection(QStringLiteral("localhost"), options))
        err << "the server came up after all\n";
    return result;
}
