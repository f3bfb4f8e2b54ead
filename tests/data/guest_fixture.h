#pragma once

// Small builders for the guest data tests: rows written straight into the
// test database, past the code under test.

#include "test_env.h"

#include "db/main_dm.h"
#include "db/sql_util.h"

#include <QList>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QVariantList>

// Runs one statement with positional values bound, so any character goes in
// unchanged. Fails the running test on error.
inline bool execBound(TestDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db.dm().db_connection());
    bool ok = query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    ok = ok && query.exec();
    if (!ok)
        QTest::qFail(qPrintable(sql + QStringLiteral(": ") + sql_util::errorText(query.lastError())), __FILE__,
                     __LINE__);
    return ok;
}

// Inserts a guest living in place 1 ("3000 Bern") with salutation 1 ("Herr")
// unless told otherwise; returns its key.
inline int insertGuest(TestDatabase &db, const QString &name, const QString &vorname, int ort = 1, int anrede = 1)
{
    if (!execBound(db, QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname) values (?, ?, ?, ?)"),
                   {ort, anrede, name, vorname}))
        return -1;
    return db.value(QStringLiteral("select last_insert_id()")).toInt();
}

// Three guests (Hans Müller; Anna Bärtschi and Zoë Meier with salutation 2)
// invited to event 4 and handed over to the seating program; their keys, or
// an empty list when a statement failed (the running test fails then).
inline QList<int> seatingGuests(TestDatabase &db)
{
    const QList<int> keys{insertGuest(db, QStringLiteral("Müller"), QStringLiteral("Hans")),
                          insertGuest(db, QStringLiteral("Bärtschi"), QStringLiteral("Anna"), 1, 2),
                          insertGuest(db, QStringLiteral("Meier"), QStringLiteral("Zoë"), 1, 2)};
    if (keys.contains(-1) || !execBound(db, QStringLiteral("update person set eingeladen = 1")))
        return {};
    for (int p : keys)
        if (!execBound(db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4)"), {p}) ||
            !execBound(db, QStringLiteral("call in_gastlist(?, 'x', 'x', 4)"), {p}))
            return {};
    return keys;
}

// Renames table so that the next statement reading it fails.
inline bool breakTable(TestDatabase &db, const QString &table)
{
    return db.exec(QStringLiteral("rename table %1 to %1_weg").arg(table));
}

// What the user is told for a statement on a table that is not there (the
// server's own text goes under the box's details).
inline QString missingTable(const TestDatabase &db, const QString &table)
{
    Q_UNUSED(db)
    return QStringLiteral("Die Tabelle %1 fehlt in der Datenbank").arg(table);
}

// Text with everything that must reach the server as typed: quotes,
// backslash, statement and comment marks, LIKE wildcards, umlauts and a
// character outside the Basic Multilingual Plane.
inline QString hostileText()
{
    return QStringLiteral("O'Bri\"en\\; --%_Zoë 🎉");
}
