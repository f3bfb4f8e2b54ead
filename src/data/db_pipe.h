#pragma once

#include <QString>
#include <QStringList>

// Data access. db_pipe holds no data of its own: every method works on the
// connection and the fixed statements of dm_main, so instances are
// interchangeable. Methods report a database error themselves (an error box
// made of the server's message and the method's sentence) and return their
// failure value, unless their comment says they raise.
class db_pipe
{
public:
    // --- Session -------------------------------------------------------------

    // 0, or -1 after the box ". Verbindung zur Datenbank kann nicht erstellt werden."
    int open_db();
    // 0, or -1 after the box ". Verbindung zur Datenbank kann nicht unterbrochen werden."
    int close_db();
    // Login without touching the database setting. 0, or -1 after the box
    // ". Anmeldung an Datenbank nicht möglich."
    int open_min(const QString &user, const QString &pwd, const QString &server);
    // Login into schema. 0, or -1 after the box ". Benutzername oder Passwort ist falsch."
    int open_plus(const QString &user, const QString &pwd, const QString &schema, const QString &server);
    // Raises AppError "… . Schema kann nicht ermittelt werden."
    bool exist_schema(const QString &schema);
    // Creates the database unless it exists, makes it current and runs the
    // schema script. Raises AppError "… . DB kann nicht angelegt werden."
    void create_db(const QString &schema);
    // Seven lines "Version: …" to "Schema: …". Raises AppError
    // "… . Systemdaten können nicht ausgelesen werden."
    QStringList get_system();
    // The version rows; "?.?.?.?" after an error box.
    QString get_prog_ver();
    QString get_db_ver();
    // 0 after the box "Index wurden erfolgreich neu erstellt", or -1.
    int new_index();

    // --- Rights ----------------------------------------------------------------

    // The rights level stored for user (upper-cased for the lookup), trimmed;
    // "LESEN" when there is no row or after an error box.
    QString get_rollename(const QString &user);
};
