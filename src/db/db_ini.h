#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The connection settings as kept in DB.ini, section DB.
struct DbSettings
{
    QString user = QStringLiteral("root");
    QString pwd;
    QString name = QStringLiteral("feierbuch");
    // One server, or the servers of a cluster separated by commas (each a
    // name or address, with ":port" where it is not the usual one): the
    // session opens on the first that answers.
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

// The servers as typed for `server`: returns them as DB.ini keeps them
// (each entry trimmed, joined by commas without blanks), or nothing with the
// German reason in *error: an empty entry, a sign no server name has, a
// port that is not 1 to 65535, a server named twice, more than
// hoechstensServer servers. Nothing at all stays
// nothing: this computer's own server, as "localhost".
std::optional<QString> serverListe(const QString &typed, QString *error);
// The most servers a list may name.
constexpr int hoechstensServer = 32;
// The entries of a `server` value, trimmed, empty ones left out.
QStringList serverEintraege(const QString &server);

} // namespace db_ini
