// Baseline of the ready figure of bench_startup: the least a database desktop
// program must do before a user can work: a main window with a status line
// that has logged in to the database. Prints "ready" once the window is exposed,
// and marks of the steps before (startup_mark.h).
//
//   bench_bare_db_window DATABASE

#include "startup_mark.h"

#include <QApplication>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void exitWhenExposed(QMainWindow *window)
{
    if (window->windowHandle() && window->windowHandle()->isExposed()) {
        bench::startupMark("ready");
        bench::printStartupMarks();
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
    bench::startupMark("main");
    QApplication app(argc, argv);
    bench::startupMark("app");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Gastwerk"));
    window.resize(730, 589);
    bench::startupMark("window");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    db.setHostName(QStringLiteral("localhost"));
    db.setUserName(QStringLiteral("root"));
    db.setDatabaseName(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""));
    if (!db.open())
        return 1;
    bench::startupMark("login");
    window.statusBar()->showMessage(QStringLiteral("Benutzer: root  Rechte: ERWEITERT  Datenbank: ") +
                                    db.databaseName());
    window.show();
    QTimer::singleShot(0, &window, [&window] { exitWhenExposed(&window); });
    return app.exec();
}
