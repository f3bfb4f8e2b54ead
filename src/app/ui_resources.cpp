#include "ui_resources.h"

#include <QtGlobal>

void init_ui_resources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Q_INIT_RESOURCE(gastwerk);
}
