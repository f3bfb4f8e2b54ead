#include "cli_commands.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gastwerk-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QFile binaryOut;
    binaryOut.open(stdout, QIODevice::WriteOnly);
    return runCli(QCoreApplication::arguments(), out, err, &binaryOut);
}
