#include "ui_resources.h"

#include <QFile>

void init_ui_resources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Q_INIT_RESOURCE(gastwerk);
}

QIcon command_icon(const QString &name)
{
    init_ui_resources();
    // Bitmaps at the command bar's two sizes, read when first shown: an SVG
    // icon would load the SVG plugin and render while the program starts.
    const QString file = name + QStringLiteral("-symbolic");
    const QString small = QStringLiteral(":/icons/16/") + file + QStringLiteral(".png");
    if (!QFile::exists(small))
        return QIcon(QStringLiteral(":/icons/") + file + QStringLiteral(".svg"));
    QIcon icon;
    icon.addFile(small, QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/32/") + file + QStringLiteral(".png"), QSize(32, 32));
    return icon;
}

QIcon program_icon()
{
    init_ui_resources();
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/program/gastwerk-%1.png").arg(size), QSize(size, size));
    return icon;
}
