#pragma once

#include <QString>

class QSqlError;

// Why a login to a database server failed, told in words a couple
// understands. The client library says it in English and with numbers; a
// server that is down, a database that is missing and a server that offers
// no encryption all looked like "wrong password" before. One place decides
// it for the program's login, the connection dialog and gastwerk-cli.
namespace anmeldefehler {

enum class Art {
    Keiner,
    // The server offers no TLS: nothing was sent, the password least of all.
    KeineVerschluesselung,
    // TLS, but not with the invitation's certificate (another authority, or
    // a certificate for another name or address).
    FremdesZertifikat,
    // The server asked for the password in clear text; it was not sent.
    Klartext,
    NichtErreichbar,
    DatenbankFehlt,
    // The account, or the whole server, has no connection left.
    ZuVieleVerbindungen,
    // The server refused user and password: the message the program always had.
    PasswortFalsch,
    Anderer,
};

struct Befund
{
    Art art = Art::Keiner;
    // German, for a box of its own; for PasswortFalsch and Anderer the
    // caller keeps its own sentence behind the server's text.
    QString text;
};

// The client library's error number and text of a failed connect to server,
// database schema (empty: none asked for), invited: the connection was made
// with the invitation's authority (TLS required).
Befund einordnen(int code, const QString &error, const QString &server, const QString &schema, bool invited);
Befund einordnen(const QSqlError &error, const QString &server, const QString &schema, bool invited);

} // namespace anmeldefehler
