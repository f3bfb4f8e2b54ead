#include "admin/sec_dm.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "db/main_dm.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"

#include <QApplication>
#include <QByteArray>
#include <QFontMetrics>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

// Developer hooks for the start-up benchmark and the screenshots, never set
// in normal use: GASTWERK_SPLASH_MS overrides the splash minimum,
// GASTWERK_EXIT_WHEN_READY=1 prints "splash" once the splash window is on
// the screen and "ready", then ends the program, once the main window is
// ready for input. With it, "mark NAME NS" lines tell the benchmark when
// each step of the start was reached (CLOCK_MONOTONIC, the clock the
// benchmark started the process by), so that it can show where the time
// goes. They are kept until "ready": a line written at once would wake the
// benchmark in the middle of the start it measures.
bool benchmarkHooks()
{
    static const bool on = qEnvironmentVariableIntValue("GASTWERK_EXIT_WHEN_READY") == 1;
    return on;
}

QByteArray &marks()
{
    static QByteArray lines;
    return lines;
}

void mark(const char *step)
{
    if (!benchmarkHooks())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    marks().append("mark ").append(step).append(' ');
    marks().append(QByteArray::number(qint64(now.tv_sec) * 1000000000LL + now.tv_nsec)).append('\n');
}

int splashMinimum()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("GASTWERK_SPLASH_MS", &ok);
    return ok && ms >= 0 ? ms : TSplashScreen::default_minimum_ms;
}

void exitWhenExposed(TMain_Form *form)
{
    if (form->windowHandle() && form->windowHandle()->isExposed()) {
        mark("ready");
        std::fputs(marks().constData(), stdout);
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
    mark("main");
    GastwerkApp app(argc, argv);
    mark("app");
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("gastwerk"));
    platform::WidgetMessageService messages;
    const msg::ServiceScope boxes(messages);

    try {
        // Visible while the rest loads; it deletes itself when the main window closes it.
        // Nothing else runs before it is on the screen: the driver's loading
        // thread, started earlier, took the second core from the picture's
        // painting on a busy machine, and the picture has no text to translate.
        auto *splash = new TSplashScreen(splashMinimum());
        splash->showAndPaint();
        const bool benchmark = benchmarkHooks();
        if (benchmark) {
            mark("splash");
            std::printf("splash\n");
            std::fflush(stdout);
        }
        Tdm_main::preload_driver();
        app.loadGermanTranslations();
        // The fonts are set up (fontconfig's configuration read, the font
        // list built, the window font loaded) while the driver loads on the
        // second core: the main window needs them first thing, and the data
        // module would otherwise only wait for the driver here.
        QFontMetrics(QApplication::font()).height();
        mark("fonts");

        QGuiApplication::setApplicationDisplayName(QStringLiteral("Jubeltafel"));

        Tdm_sec dm_sec;
        Tdm_main dm_main_module;
        TMain_Form main_form;
        mark("window");
        if (benchmark)
            beiStartEnde(main_form, [&main_form] {
                mark("login");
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
