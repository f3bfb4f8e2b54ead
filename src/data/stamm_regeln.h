#pragma once

// What the master-data editors refuse before they write, and how a refused
// delete is told: by table name ("stimme", "anrede", "nummer", "ort"); other
// tables (the rights table) have no such rules.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace stamm_regeln {

// The row as the user sees it in messages: "Hochzeit", "3000 Bern".
QString anzeige(const QString &tabelle, const QVariantMap &werte);

// The German refusal when another row of the table already holds the name
// that must be unique (the event's, salutation's, number kind's name; a
// place's postal code together with its name), compared as the server
// compares texts (case-insensitive); empty when the row may be written.
// key: the row's own key, or a null QVariant for a row not yet written.
// Throws DbError.
QString duplikat(const QString &tabelle, const QVariant &key, const QVariantMap &werte);

// The German refusal of a value the row's columns cannot hold (too long, or
// a character no name holds: feldregeln), naming the field; empty when every
// value may be written.
QString unzulaessig(const QString &tabelle, const QVariantMap &werte);

// Locks every row of the table, and the gaps between them, in the
// transaction open on the connection: another user's check and write of the
// same table wait until this transaction ends, so that a check and the write
// after it are one step and two users cannot both add the same name. Nothing
// for a table without such rules. Throws DbError.
void sperren(const QString &tabelle);

// Whether two rows of the table collide in the same way (for two new rows
// typed before either is written).
bool gleich(const QString &tabelle, const QVariantMap &a, const QVariantMap &b);
// The refusal text for werte (the same as duplikat gives).
QString duplikat_text(const QString &tabelle, const QVariantMap &werte);

// Why a row cannot be deleted, in German, with the number of rows that use
// it ("Hochzeit ist 30 Gästen zugeordnet."); empty when nothing uses it.
// Throws DbError.
QString verwendung(const QString &tabelle, const QVariant &key, const QVariantMap &werte);

} // namespace stamm_regeln
