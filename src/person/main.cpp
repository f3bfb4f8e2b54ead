// The seating program: "person Hochzeit#DB" opens the event Hochzeit of the
// database in DB.ini; without an argument the user picks the event.

#include "data/db_pipe.h"
#include "data/rechte.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "person/person_fenster.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"
#include "sitzplan/speicher.h"

#include <QApplication>
#include <QInputDialog>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("gastwerk-person"));
    platform::WidgetMessageService boxes;
    msg::setService(&boxes);

    const DbSettings login = db_ini::readOrDefaults(db_ini::fileName());
    Tdm_main dm;
    db_pipe pipe;
    if (pipe.open_plus(login.user, login.pwd, login.name, login.server) != 0)
        return 1;
    sitzplan::Speicher speicher(dm.db_connection());
    QString fehler;
    if (!speicher.tabellenAnlegen(&fehler)) {
        msg::error(fehler);
        return 1;
    }
    QString fest;
    const QStringList args = app.arguments();
    if (args.size() > 1) {
        fest = args.at(1);
        if (fest.endsWith(QStringLiteral("#DB")))
            fest.chop(3);
    } else {
        bool ok = false;
        fest = QInputDialog::getItem(nullptr, person::PersonFenster::titel, QStringLiteral("Fest:"),
                                     speicher.feste(), 0, false, &ok);
        if (!ok)
            return 0;
    }
    const int festPk = speicher.festSuchen(fest, &fehler);
    if (festPk <= 0) {
        msg::error(fehler.isEmpty() ? QStringLiteral("Das Fest „%1“ gibt es in der Datenbank %2 nicht.")
                                          .arg(fest, login.name)
                                    : fehler);
        return 1;
    }
    person::PersonFenster fenster(dm.db_connection(), festPk, rechte::canWrite(pipe.get_rollename(login.user)));
    fenster.show();
    return app.exec();
}
