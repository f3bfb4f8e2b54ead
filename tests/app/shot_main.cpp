// Saves pictures of the start-up and the main window for docs/screenshots:
// the splash window, the main window with each tab of the command bar, and
// the application menu opened. Runs the program's own start-up against the
// DB.ini of the current user, whose database must exist (scripts/screenshots
// prepares all that under Xvfb). Any message box counts as a failure.
//
//   gastwerk-shots-main <folder>

#include "admin/sec_dm.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "app/ribbon.h"
#include "db/main_dm.h"
#include "platform/messages.h"
#include "shot_util.h"

#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

namespace {

QTextStream err(stderr);

bool shoot(QWidget *window, const QString &file, const QRect &extra = QRect())
{
    return grabScreen(window, file, err, extra);
}

} // namespace

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    if (argc != 2) {
        err << "usage: gastwerk-shots-main <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    NoBoxes boxes(err);
    const msg::ServiceScope inKraft(boxes);
    bool ok = true;

    auto *splash = new TSplashScreen(1500);
    splash->showAndPaint();
    QTimer::singleShot(500, splash, [&] { ok &= shoot(splash, folder.filePath(QStringLiteral("splash.png"))); });
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Jubeltafel"));

    Tdm_sec dm_sec;
    Tdm_main dm_main_module;
    TMain_Form form;
    form.move(40, 30);
    QObject::connect(&form, &TMain_Form::startupFinished, &form, [&] {
        QTimer::singleShot(300, &form, [&] {
            Ribbon *ribbon = form.ribbon();
            const QStringList names = {QStringLiteral("daten"),   QStringLiteral("ausgeben"), QStringLiteral("fenster"),
                                       QStringLiteral("drucken"), QStringLiteral("tools"),    QStringLiteral("hilfe")};
            for (int tab = 0; tab < ribbon->tabBar()->count(); ++tab) {
                ribbon->setCurrentTab(tab);
                QApplication::processEvents();
                ok &= shoot(&form, folder.filePath(QStringLiteral("hauptfenster_") + names.value(tab) +
                                                   QStringLiteral(".png")));
            }
            ribbon->setCurrentTab(0);
            QMenu *menu = ribbon->appMenu();
            menu->popup(ribbon->appButton()->mapToGlobal(QPoint(0, ribbon->appButton()->height())));
            QTimer::singleShot(300, &form, [&, menu] {
                ok &= shoot(&form, folder.filePath(QStringLiteral("anwendungsmenue.png")), menu->geometry());
                menu->close();
                QApplication::quit();
            });
        });
    });
    form.show();
    app.exec();
    return ok && !boxes.failed ? 0 : 1;
}
