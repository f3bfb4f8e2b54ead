// The baseline of bench_startup: the smallest Qt widgets program with a main
// window. Prints "ready" and ends once the window is on the screen.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void exitWhenExposed(QMainWindow *window)
{
    if (window->windowHandle() && window->windowHandle()->isExposed()) {
        std::printf("ready\n");
        std::fflush(stdout);
        QCoreApplication::quit();
        return;
    }
    QTimer::singleShot(1, window, [window] { exitWhenExposed(window); });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Gastwerk"));
    window.resize(730, 589);
    window.show();
    QTimer::singleShot(0, &window, [&window] { exitWhenExposed(&window); });
    return app.exec();
}
