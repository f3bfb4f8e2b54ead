#pragma once

#include <QString>
#include <QTextStream>

class CliInput;
class db_pipe;
struct DbSettings;

// gastwerk-cli's commands on the database itself: create-db, upgrade, check,
// passwort, sichern, wiederherstellen and aufraeumen. Each returns the exit
// status (0, or 1 after the reason went to err or to the boxes).
namespace datenbank_befehle {

int sichern(db_pipe &pipe, const DbSettings &settings, const QString &file, QTextStream &out, QTextStream &err);

enum class Ersetzen { nein, ja, nachFrage };

int wiederherstellen(const DbSettings &settings, const QString &file, Ersetzen ersetzen, QTextStream &out,
                     QTextStream &err, CliInput &in);
int aufraeumen(const DbSettings &settings, QTextStream &out, QTextStream &err);

// Creates schema; an existing one only with force, at a terminal after a
// question unless ja.
int anlegen(db_pipe &pipe, const DbSettings &settings, const QString &schema, bool force, bool ja, CliInput &in,
            QTextStream &out, QTextStream &err);
// The upgrade steps on the open connection, which it closes.
int anpassen(db_pipe &pipe, const QString &schema, QTextStream &out, QTextStream &err);
// The user's own password, asked on in, on the open connection, which it closes.
int passwort(db_pipe &pipe, const DbSettings &settings, CliInput &in, QTextStream &out, QTextStream &err);
// Server, versions and rights on the open connection, which it closes.
void pruefen(db_pipe &pipe, const DbSettings &settings, QTextStream &out);

} // namespace datenbank_befehle
