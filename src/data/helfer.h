#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

struct DbSettings;

// Helpers: people on other computers invited to the shared database. Each
// has a server account of its own (reachable only over TLS, from anywhere),
// grants that match its rights level, and its row in table `rolle`.
namespace helfer {

// What a helper needs to connect; written to and read from an invitation
// file, an INI text:
//   [Einladung]
//   server=192.168.1.20          (or a cluster's: db1,db2:3307, commas between)
//   port=3306                    (for every server without its own)
//   name=feierbuch
//   user=TRAUZEUGE
//   pwd=...
//   recht=SCHREIBEN
//   [Zertifikat]
//   -----BEGIN CERTIFICATE----- ... (the server's authority, PEM)
struct Invitation
{
    QString server;
    int port = 0;
    QString name;
    QString user;
    QString pwd;
    QString recht;
    QByteArray ca;
};

struct Helper
{
    QString user;
    QString recht;
};

// The three levels as the program spells them.
QStringList levels();

// The account name for a helper called person ("Trauzeugin Lena" gives
// "Trauzeugin_Lena"): umlauts and accents written out in plain letters,
// blanks and dashes as '_', other signs left out, a letter first, at most 20
// characters (what `rolle` keeps). Empty, with the German reason in *error,
// when nothing usable is left or the name is root's.
QString kontoname(const QString &person, QString *error);

// The file name the invitation is saved under: with the ending ".gastwerk",
// which "Einladung öffnen…" looks for, added when it is missing.
QString einladungsdatei(const QString &file);

// Creates the account `user` with a strong random password, REQUIRE SSL and
// the grants of level on database schema, and its `rolle` row. On any
// failure nothing of it is left and the German reason is in *error. user
// may be a person's name: the account is named by kontoname().
bool einladen(QSqlDatabase db, const QString &schema, const QString &user, const QString &level, Invitation *out,
              QString *error);
// Whether a helper called person can be invited on the server of db: its
// account name, or empty with the German reason (no usable name, an account
// of that name exists already).
QString pruefen(QSqlDatabase db, const QString &person, QString *error);
// The accounts made for helpers, with their level from `rolle`.
QList<Helper> liste(QSqlDatabase db, const QString &schema, QString *error);
// Drops the account (and with it its grants), ends its open sessions and
// drops the `rolle` row.
bool entfernen(QSqlDatabase db, const QString &schema, const QString &user, QString *error);

// What the mending of the helpers' rights did.
struct Absicherung
{
    QStringList konten;   // helpers that lost rights (their sessions ended)
    QStringList entfernt; // "db.name" of code a helper made, dropped
    QStringList erneuert; // "db.name" of the program's own, made again by the owner
};

// No helper, at any level, may make or change code that other sessions run
// (procedures, functions, triggers, events, views), drop anything, or pass a
// right on: the owner's sessions run the program's procedures with every
// right of the server. Takes those rights from every helper account, on the
// whole server (accounts invited before this rule had them), ends the open
// sessions of those that lost any, and removes the code helpers made: the
// program's procedures and views are made again by the caller, anything else
// is dropped. Run as the server's administrator; an account that may not
// read the server's accounts has invited nobody and changes nothing.
bool absichern(QSqlDatabase db, QString *error, Absicherung *done = nullptr);
// The same on the private server of folder, as its administrator; run each
// time sharing is switched on.
bool absichernIn(const QString &folder, QString *error);

// The private server's administrator, through the socket of folder, on a
// connection of its own for the object's lifetime.
class Verwalter
{
public:
    explicit Verwalter(const QString &folder);
    ~Verwalter();
    Verwalter(const Verwalter &) = delete;
    Verwalter &operator=(const Verwalter &) = delete;
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QSqlDatabase db() const;

private:
    QString m_name;
    QString m_error;
};

// The whole invitation as the command and the dialog make it: the server of
// folder must be shared; the account is made, the file written; when the file
// cannot be written the account goes again. weitere: the other servers of
// a cluster the shared server belongs to (as typed for DB.ini, see
// db_ini::serverListe), named in the invitation after the shared address;
// a list that is refused leaves no account.
bool einladenInDatei(const QString &folder, const QString &schema, const QString &user, const QString &level,
                     const QString &file, Invitation *out, QString *error, const QString &weitere = {});

// The invitation file, readable by its owner only.
bool schreiben(const QString &file, const Invitation &invitation, QString *error);
bool lesen(const QString &file, Invitation *invitation, QString *error);

// An invitation naming several servers (a cluster): each that answers must
// show, over TLS, a certificate from the invitation's authority for its own
// name or address, checked with a login of no account and no password, so
// that nothing of the invitation goes out before. A server that does not
// answer now is let pass: each connection checks it as well. False with the
// German reason when one fails. One server is checked by the first
// connection, as always.
bool serverPruefen(const Invitation &invitation, QString *error);

// Accepting: checks the servers (serverPruefen; nothing is written when one
// fails), keeps the authority's certificate beside DB.ini, writes the
// connection to DB.ini (password protected as always) and makes this
// process's connections to that server use TLS checked against it.
bool annehmen(const Invitation &invitation, const QString &dbIniFile, DbSettings *settings, QString *error);

// The server this installation was invited to, when its DB.ini connects
// through an invitation (an authority beside it); empty otherwise. Such an
// installation is a helper's: it shares nothing and invites nobody, and
// has no private server of its own to start for that.
QString eingeladenZu(const QString &dbIniFile);
// What a helper is told who tries to share, invite or list helpers.
QString nurFuerDenGastgeber(const QString &server);

} // namespace helfer
