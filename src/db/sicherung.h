#pragma once

#include "db/db_ini.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// Backups of a whole database with the server's own client tools: a dump
// read in one transaction, so the guests in it belong together, with the
// views, procedures and functions of the schema. The same functions serve
// gastwerk-cli and the program's menu, with the same messages.
namespace sicherung {

// Told now and then while a tool runs: bytes done and, where known, the
// bytes in all (0: not known). Returning false stops the tool; the step then
// fails as cancelled and leaves everything as it was.
using Fortschritt = std::function<bool(qint64 done, qint64 total)>;

// The objects a backup file creates, by name.
struct Inhalt
{
    QStringList tabellen;
    QStringList sichten;
    QStringList routinen;
};

// What a database holds now.
struct Ziel
{
    bool existiert = false;
    int objekte = 0; // tables, views and routines
    qint64 gaeste = 0;
};

// Writes the dump of database `schema` to `file`: owner-only, checked to its
// last byte and to the dump's completion line before it replaces an earlier
// file, which any failure leaves untouched. False with the reason in error.
bool sichern(const DbSettings &settings, const QString &schema, const QString &file, QString *error,
             const Fortschritt &fortschritt = {});

// Reads file through: a complete dump (heading and completion line) of one
// database's objects that names no database of its own (USE, CREATE
// DATABASE). False with the reason in error.
bool pruefen(const QString &file, Inhalt *inhalt, QString *error);

// Everything that can be checked before a restore touches the server: the
// client tool is there and the file passes pruefen.
bool vorbereiten(const QString &file, QString *error);

// What database `schema` holds; false with the reason when the server
// cannot be asked.
bool ziel(const DbSettings &settings, const QString &schema, Ziel *ziel, QString *error);

// Replaces the content of database `schema` (created when missing) with the
// dump in `file`. The dump is played into a new database beside it and
// checked there; only then are the tables swapped in one RENAME TABLE and the
// views and routines put in place. Any failure leaves `schema` as it was.
bool wiederherstellen(const DbSettings &settings, const QString &schema, const QString &file, QString *error,
                      const Fortschritt &fortschritt = {});

// A scratch database a restore that ended half-way (killed, power gone)
// left on the server, and the guests in it.
struct Rest
{
    QString name;
    qint64 gaeste = 0;
};

// What a restore writes as the comment of its scratch databases. Only a
// database that bears it is ever taken for a leftover: a name alone can be
// a user's own copy ("fest_alt_20260612").
extern const QString hilfsKommentar;

// The scratch databases of restores of `schema` that no running restore
// uses; false with the reason when the server cannot be asked.
bool reste(const DbSettings &settings, const QString &schema, QList<Rest> *reste, QString *error);
// Removes them (never one a running restore uses); the removed ones in
// entfernt.
bool aufraeumen(const DbSettings &settings, const QString &schema, QList<Rest> *entfernt, QString *error);

// Tests break the restore's connection here, just before the tables are
// swapped.
extern std::function<void(const QSqlDatabase &)> vorTausch;

// The messages both front ends show.
QString gesichert(const QString &schema, const QString &file);
QString nichtGesichert(const QString &error);
QString wiederhergestellt(const QString &schema, const QString &file);
QString nichtWiederhergestellt(const QString &error, const QString &schema);
QString nichtLeer(const QString &schema);
QString ersetzenFrage(const QString &schema, qint64 gaeste);
QString ersetzenZweiteFrage(const QString &schema, qint64 gaeste);
QString abgebrochen();
QString resteHinweis(const QList<Rest> &reste);
QString resteFrage(const QList<Rest> &reste);
QString resteEntfernt(const QList<Rest> &entfernt);

} // namespace sicherung
