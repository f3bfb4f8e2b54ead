#include "admin/admin_commands.h"
#include "admin/sec_dm.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "db/main_dm.h"
#include "masterdata/masterdata_commands.h"
#include "masterdata/import_dlg.h"
#include "output/export_commands.h"
#include "output/report_commands.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"

#include <QByteArray>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// Developer hooks for the start-up benchmark and the screenshots, never set
// in normal use: GASTWERK_SPLASH_MS overrides the splash minimum,
// GASTWERK_EXIT_WHEN_READY=1 prints "splash" once the splash window is on
// the screen and "ready", then ends the program, once the main window is
// ready for input.
int splashMinimum()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("GASTWERK_SPLASH_MS", &ok);
    return ok && ms >= 0 ? ms : TSplashScreen::default_minimum_ms;
}

void exitWhenExposed(TMain_Form *form)
{
    if (form->windowHandle() && form->windowHandle()->isExposed()) {
        std::printf("ready\n");
        std::fflush(stdout);
        QCoreApplication::quit();
        return;
    }
    QTimer::singleShot(1, form, [form] { exitWhenExposed(form); });
}

} // namespace

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("gastwerk"));
    Tdm_main::preload_driver();
    app.loadGermanTranslations();
    platform::WidgetMessageService messages;
    msg::setService(&messages);

    try {
        // Visible while the rest loads; it deletes itself when the main window closes it.
        auto *splash = new TSplashScreen(splashMinimum());
        splash->showAndPaint();
        const bool benchmark = qEnvironmentVariableIntValue("GASTWERK_EXIT_WHEN_READY") == 1;
        if (benchmark) {
            std::printf("splash\n");
            std::fflush(stdout);
        }

        QGuiApplication::setApplicationDisplayName(QStringLiteral("Jubeltafel"));

        Tdm_sec dm_sec;
        Tdm_main dm_main_module;
        TMain_Form main_form;
        export_commands::install(main_form);
        masterdata_commands::install(main_form);
        import_commands::install(main_form);
        admin_commands::install(main_form);
        report_commands::install(main_form);
        if (benchmark)
            QObject::connect(&main_form, &TMain_Form::startupFinished, &main_form, [&main_form] {
                QTimer::singleShot(0, &main_form, [&main_form] { exitWhenExposed(&main_form); });
            });
        main_form.show();
        const int status = app.exec();
        if (SplashScreen)
            SplashScreen->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return status;
    } catch (const std::exception &e) {
        msg::error(error_text(e) + QStringLiteral(". Programm kann nicht gestartet werden."));
    } catch (...) {
        msg::error(unknown_error_text() + QStringLiteral(". Es ist ein schwerer Ausnahmefehler aufgetreten."));
    }
    return 1;
}
