#pragma once

// What the master-data editors refuse before they write, and how a refused
// delete is told: by table name ("stimme", "anrede", "nummer", "ort"); other
// tables (the rights table) have no such rules.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace stamm_regeln {

// The collation the master-data names are told apart in, by their unique
// keys and by every check below: case and accents do not count ("Zürich" =
// "zurich"), "ß" is "ss", and every character has a weight of its own, so
// "Party 🎉" and "Party 🎂" are two names (the tables' own collation gives
// all characters beyond the first plane one weight, and takes "ß" as "s").
inline constexpr const char namensvergleich_name[] = "utf8mb4_uca1400_ai_ci";
// For a server without it (MariaDB before 10.10): the nearest older one.
inline constexpr const char namensvergleich_ersatz[] = "utf8mb4_unicode_520_ci";

// The collation of the two that db's server knows. Throws DbError.
QString namensvergleich(const QSqlDatabase &db);
// The same on dm_main's connection. Throws DbError.
QString namensvergleich();
// sql with that collation where it says {namensvergleich}: a statement
// that finds a row by its name finds it as the key tells names apart
// ("Party 🎂" is not "Party 🎉"). Throws DbError.
QString namensvergleich_einsetzen(const QString &sql, const QSqlDatabase &db);
QString namensvergleich_einsetzen(const QString &sql);

// The row as the user sees it in messages: "Hochzeit", "3000 Bern".
QString anzeige(const QString &tabelle, const QVariantMap &werte);

// The German refusal when another row of the table already holds the name
// that must be unique (the event's, salutation's, number kind's name; a
// place's postal code together with its name), compared as the unique key
// compares them (namensvergleich, without the spaces around them); empty
// when the row may be written. An early word for the user only: the
// table's unique key is what keeps the names apart, also between planners
// writing at the same moment.
// key: the row's own key, or a null QVariant for a row not yet written.
// Throws DbError.
QString duplikat(const QString &tabelle, const QVariant &key, const QVariantMap &werte);

// The key of the row that holds werte's name as the table's unique key
// compares it (the lowest, on a database of an earlier layout that may hold
// it twice); null when there is none or werte has no name. For a writer
// that takes an existing row of the same name rather than make one.
// Throws DbError.
QVariant vorhanden(const QString &tabelle, const QVariantMap &werte);

// The German refusal of a value the row's columns cannot hold (too long, or
// a character no name holds: feldregeln), naming the field; empty when every
// value may be written.
QString unzulaessig(const QString &tabelle, const QVariantMap &werte);

// The values as they are stored: the names without the spaces around
// them, as the table's unique key and the checks above compare them.
QVariantMap gespeichert(const QString &tabelle, const QVariantMap &werte);

// The German refusal of a write of werte that the server refused with the
// error code: the duplicate's text for a duplicate key (1062), and for a
// conflict with another planner (1213, 1205; on a cluster the other
// server's row of the same name won) when the name is there now; empty
// when the refusal is about something else. key as for duplikat.
QString abgewiesen(const QString &tabelle, const QVariant &key, const QVariantMap &werte, int code);

// Whether two rows of the table collide in the same way (for two new rows
// typed before either is written); the server compares. Throws DbError.
bool gleich(const QString &tabelle, const QVariantMap &a, const QVariantMap &b);
// The refusal text for werte (the same as duplikat gives).
QString duplikat_text(const QString &tabelle, const QVariantMap &werte);

// Why a row cannot be deleted, in German, with the number of rows that use
// it ("Hochzeit ist 30 Gästen zugeordnet."); empty when nothing uses it.
// Throws DbError.
QString verwendung(const QString &tabelle, const QVariant &key, const QVariantMap &werte);

} // namespace stamm_regeln
