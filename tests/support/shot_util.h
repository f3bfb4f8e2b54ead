#pragma once

// Helpers of the screenshot programs (scripts/screenshots): they run under
// Xvfb against the demo database named in DB.ini.

#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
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

// What is really on the screen where the window is, popups and the area
// extra included.
inline bool grabScreen(QWidget *window, const QString &file, QTextStream &err, const QRect &extra = QRect())
{
    QRect area = window->frameGeometry();
    if (extra.isValid())
        area = area.united(extra);
    const QPixmap picture = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (picture.isNull() || !picture.save(file)) {
        err << "cannot write " << file << '\n';
        return false;
    }
    return true;
}

// No box is expected on the way to the pictures; one that appears is
// reported and answered No, which ends the run with a failure.
class NoBoxes : public msg::MessageService
{
public:
    explicit NoBoxes(QTextStream &err) : m_err(err) {}
    msg::Answer show(const msg::Request &request) override
    {
        m_err << "unexpected box: " << request.text << '\n';
        failed = true;
        return msg::Answer::No;
    }
    bool failed = false;

private:
    QTextStream &m_err;
};

// Logs pipe in to the database of DB.ini.
inline bool openDemoDatabase(db_pipe &pipe)
{
    const DbSettings settings = db_ini::readOrDefaults(db_ini::fileName());
    return pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server) == 0;
}

// The opening of a picture program of the demo database: the folder for the
// pictures (its only argument) into out, then pipe logged in. 0 when both
// went well, else the exit code to end with.
inline int openDemoShots(const char *program, QTextStream &err, QDir &out, db_pipe &pipe)
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        err << "usage: " << program << " <out-dir>\n";
        return 2;
    }
    out = QDir(args.at(1));
    return openDemoDatabase(pipe) ? 0 : 1;
}
