#include "cli_commands.h"
#include "platform/abbruch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // Reports need fonts, which only a GUI application has; no display is needed.
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        pdf = pdf || qstrcmp(argv[i], "pdf") == 0;
    if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        pdf ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gastwerk-cli"));
    // Ctrl+C or SIGTERM during a backup, a restore or the password prompt
    // stops the client tool, removes an unfinished file and gives the
    // terminal its echo back.
    platform::abbruch::installieren();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QFile binaryOut;
    binaryOut.open(stdout, QIODevice::WriteOnly);
    return runCli(QCoreApplication::arguments(), out, err, &binaryOut);
}
