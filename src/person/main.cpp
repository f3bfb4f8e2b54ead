// The seating program: "person Hochzeit#DB" opens the event Hochzeit of the
// database in DB.ini; without an argument the user picks the event.

#include "app/gastwerk_app.h"
#include "data/db_pipe.h"
#include "data/rechte.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "person/person_fenster.h"
#include "person/start.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"
#include "sitzplan/speicher.h"

int main(int argc, char *argv[])
{
    // The main program's application object: an error a handler lets escape
    // becomes a box, and Qt's own buttons read "Abbrechen", not "Cancel".
    GastwerkApp app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("gastwerk-person"));
    // Boxes and dialogs carry the program's title, not its file name.
    QApplication::setApplicationDisplayName(person::PersonFenster::titel);
    app.loadGermanTranslations();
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
    const QStringList args = app.arguments().mid(1);
    const QString fest = person::festFuerStart(args, args.isEmpty() ? speicher.feste() : QStringList());
    if (fest.isEmpty())
        return 0;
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
