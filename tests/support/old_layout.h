#pragma once

// A database as the first layout (version 1.1.0.0) left it: postal codes
// stored as numbers. Made from a new test database by hand, past the code
// under test.

#include "test_env.h"

#include <QString>

inline bool makeOldLayout(TestDatabase &db)
{
    return db.exec(QStringLiteral("alter table ort modify plz int(11) default null")) &&
           db.exec(QStringLiteral("update rolle set recht = '1.1.0.0' where name = 'ver_db'")) &&
           db.exec(QStringLiteral("insert into ort (ort_pk, plz, ortname) values (7, 4109, 'Leipzig')"));
}

inline QString plzColumnType(TestDatabase &db)
{
    return db.value(QStringLiteral("select column_type from information_schema.columns where table_schema = "
                                   "database() and table_name = 'ort' and column_name = 'plz'"));
}
