#pragma once

// Helpers of the screenshot programs (scripts/screenshots): they run under
// Xvfb against the demo database named in DB.ini.

#include "data/db_pipe.h"
#include "db/db_ini.h"

#include <QString>
#include <QTest>
#include <QTextStream>
#include <QWidget>

// Shows window, lets it settle, saves its picture to file and hides it again.
inline bool saveShot(QWidget &window, const QString &file, QTextStream &err)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        err << "window not shown: " << file << '\n';
        return false;
    }
    QTest::qWait(150);
    if (!window.grab().save(file)) {
        err << "cannot write " << file << '\n';
        return false;
    }
    window.hide();
    return true;
}

// Logs pipe in to the database of DB.ini.
inline bool openDemoDatabase(db_pipe &pipe)
{
    const DbSettings settings = db_ini::readOrDefaults(db_ini::fileName());
    return pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server) == 0;
}
