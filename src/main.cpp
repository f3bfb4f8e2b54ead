#include "platform/messagebox_widgets.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    platform::WidgetMessageService messages;
    msg::setService(&messages);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Gastwerk"));
    window.show();
    return app.exec();
}
