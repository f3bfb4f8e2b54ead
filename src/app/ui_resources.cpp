#include "ui_resources.h"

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
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral("-symbolic.svg"));
}
