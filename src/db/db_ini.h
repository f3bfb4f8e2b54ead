#pragma once

#include <QString>

// The connection settings as kept in DB.ini, section DB.
struct DbSettings
{
    QString user = QStringLiteral("root");
    QString pwd;
    QString name = QStringLiteral("feierbuch");
    QString server = QStringLiteral("localhost");
    // Only for a server reached through an invitation: its port (0: the
    // default) and the file of the authority its certificate must come from;
    // with an authority every connection to server uses TLS.
    int port = 0;
    QString ca;
};

namespace db_ini {

// Where DB.ini lies: directly in the user's local application-data folder.
QString getpfad();
QString fileName();

// Reads section DB of the file into settings; missing keys keep the defaults.
// Returns 0, or -1 when the file does not exist. A file that cannot be read
// or a protected password that cannot be opened shows the error box
// "… . Datenbankeinstieg kann nicht ermittelt werden." and returns -1.
int get_db(const QString &file, DbSettings &settings);

// The same without a box: Fehlt when the file does not exist (settings keep
// their values), Unlesbar with the reason in error when it exists but cannot
// be read or its password cannot be opened (settings unchanged).
enum class Lesen { Gelesen, Fehlt, Unlesbar };
Lesen read(const QString &file, DbSettings &settings, QString *error);

// Defaults for every key that is missing, also when the file is missing.
DbSettings readOrDefaults(const QString &file);

// Writes the keys to section DB in the order user, pwd, name, server (then
// port and ca where set),
// the password in protected form; other sections and keys stay. Creates the
// file when missing. Throws AppError when it cannot be written.
void write(const QString &file, const DbSettings &settings);

} // namespace db_ini
