#pragma once

#include "db/db_ini.h"

#include <QString>

// Backups of a whole database with the server's own client tools: a dump
// read in one transaction, so the guests in it belong together, with the
// views, procedures and functions of the schema.
namespace sicherung {

// Writes the dump of database `schema` to `file` (owner-only, replaced only
// once the dump is complete). False with the reason in error.
bool sichern(const DbSettings &settings, const QString &schema, const QString &file, QString *error);

// Whether file starts like a dump of mariadb-dump; false with the reason.
bool istSicherung(const QString &file, QString *error);

// Plays the dump of `file` into database `schema`, which the caller has
// created or emptied. False with the reason in error.
bool wiederherstellen(const DbSettings &settings, const QString &schema, const QString &file, QString *error);

} // namespace sicherung
