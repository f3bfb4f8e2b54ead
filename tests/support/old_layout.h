#pragma once

// A database as the first layout (version 1.1.0.0) left it: postal codes
// stored as numbers. Made from a new test database by hand, past the code
// under test.

#include "test_env.h"

#include <QString>

// The master-data tables of layouts before 1.3.2.0: names without their
// unique keys.
inline bool dropNameKeys(TestDatabase &db)
{
    return db.exec(QStringLiteral("alter table stimme drop column art_stimme_eindeutig")) &&
           db.exec(QStringLiteral("alter table anrede drop column anrede_name_eindeutig")) &&
           db.exec(QStringLiteral("alter table nummer drop column art_nummer_eindeutig")) &&
           db.exec(QStringLiteral("alter table ort drop column plz_eindeutig, drop column ortname_eindeutig"));
}

// A database of layout 1.3.1.0.
inline bool makeLayout131(TestDatabase &db)
{
    return dropNameKeys(db) && db.exec(QStringLiteral("update rolle set recht = '1.3.1.0' where name = 'ver_db'"));
}

// A database of layout 1.3.2.0: the names' keys in the tables' collation.
inline bool makeLayout132(TestDatabase &db)
{
    return db.exec(QStringLiteral("alter table stimme modify column art_stimme_eindeutig varchar(15) collate "
                                  "utf8mb4_general_ci generated always as (nullif(trim(art_stimme), '')) stored "
                                  "invisible")) &&
           db.exec(QStringLiteral("alter table anrede modify column anrede_name_eindeutig varchar(20) collate "
                                  "utf8mb4_general_ci generated always as (nullif(trim(anrede_name), '')) stored "
                                  "invisible")) &&
           db.exec(QStringLiteral("alter table nummer modify column art_nummer_eindeutig varchar(15) collate "
                                  "utf8mb4_general_ci generated always as (nullif(trim(art_nummer), '')) stored "
                                  "invisible")) &&
           db.exec(QStringLiteral(
               "alter table ort modify column plz_eindeutig varchar(10) collate utf8mb4_general_ci generated always "
               "as (if(nullif(trim(plz), '') is null and nullif(trim(ortname), '') is null, null, "
               "ifnull(trim(plz), ''))) stored invisible, modify column ortname_eindeutig varchar(25) collate "
               "utf8mb4_general_ci generated always as (ifnull(trim(ortname), '')) stored invisible")) &&
           db.exec(QStringLiteral("create or replace procedure ordnung_in(in person_id integer, in kat varchar(15) "
                                  "character set utf8mb4) begin declare v_stimme int default null; "
                                  "set v_stimme = (select s.stimme_pk from stimme s where s.art_stimme = kat); "
                                  "insert into ordnung (person_fk, stimme_fk) values (person_id, v_stimme); end")) &&
           db.exec(QStringLiteral("update rolle set recht = '1.3.2.0' where name = 'ver_db'"));
}

// The tables of layouts before 1.3.1.0: rolle without any key, ordnung with
// only its unique key, gast without the key of a guest on an event's list.
inline bool dropAddedKeys(TestDatabase &db)
{
    return dropNameKeys(db) && db.exec(QStringLiteral("alter table rolle drop column rolle_pk")) &&
           db.exec(QStringLiteral("alter table ordnung drop column ordnung_pk")) &&
           db.exec(QStringLiteral("alter table gast drop index gast_fest_person"));
}

// The layout before households, replies and meals (1.2.1.0): its tables
// and person's columns taken away again, the tables without the later keys.
inline bool makePreviousLayout(TestDatabase &db)
{
    return dropAddedKeys(db) && db.exec(QStringLiteral("drop table antwort")) &&
           db.exec(QStringLiteral("drop table menue")) &&
           db.exec(QStringLiteral("drop table person_allergen")) &&
           db.exec(QStringLiteral("alter table person drop foreign key fk_person_haushalt, "
                                  "drop foreign key fk_person_begleitung")) &&
           db.exec(QStringLiteral("alter table person drop column haushalt_fk, drop column begleitung_von, "
                                  "drop column altersgruppe, drop column ernaehrung")) &&
           db.exec(QStringLiteral("drop table haushalt")) &&
           db.exec(QStringLiteral("update rolle set recht = '1.2.1.0' where name = 'ver_db'"));
}

inline bool makeOldLayout(TestDatabase &db)
{
    return makePreviousLayout(db) && db.exec(QStringLiteral("alter table ort modify plz int(11) default null")) &&
           db.exec(QStringLiteral("update rolle set recht = '1.1.0.0' where name = 'ver_db'")) &&
           db.exec(QStringLiteral("insert into ort (ort_pk, plz, ortname) values (7, 4109, 'Leipzig')")) &&
           // The hand-over of that layout: a guest reached only the first
           // event's list handed over.
           db.exec(QStringLiteral("drop procedure in_gastlist")) &&
           db.exec(QStringLiteral(
               "create procedure in_gastlist(in pers_fk integer, in str_name varchar(100), "
               "in str_vorname varchar(100), in fest_fk integer) begin "
               "if (select count(*) from gast g where g.person_fk = pers_fk) = 0 then "
               "insert into gast (fest_fk, id, person_fk, name, vorname) values (fest_fk, "
               "ifnull((select max(g.id) from gast g where g.fest_fk = fest_fk) + 1, 0), pers_fk, str_name, "
               "str_vorname); end if; end"));
}

// A database an earlier release adapted to 1.2.0.0: postal codes as text,
// the hand-over still that of the first layout.
inline bool makeAdaptedLayout(TestDatabase &db)
{
    return makeOldLayout(db) && db.exec(QStringLiteral("alter table ort modify plz varchar(10) null default null")) &&
           db.exec(QStringLiteral("update rolle set recht = '1.2.0.0' where name = 'ver_db'"));
}

// A database of layout 1.2.1.0: the current hand-over, tables without keys.
inline bool makeLayout121(TestDatabase &db)
{
    return makePreviousLayout(db);
}

// The base tables of the database without a primary key, comma-separated.
inline QString tablesWithoutPrimaryKey(TestDatabase &db)
{
    return db.value(QStringLiteral(
        "select ifnull(group_concat(t.table_name order by t.table_name), '') from information_schema.tables t "
        "where t.table_schema = database() and t.table_type = 'BASE TABLE' and not exists (select 1 from "
        "information_schema.table_constraints c where c.table_schema = t.table_schema and c.table_name = "
        "t.table_name and c.constraint_type = 'PRIMARY KEY')"));
}

// Whether the tables and columns of households and replies are all there.
inline bool hasGuestModel(TestDatabase &db)
{
    return db.value(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                   "and table_name in ('haushalt', 'person_allergen', 'menue', 'antwort')")) ==
               QLatin1String("4") &&
           db.value(QStringLiteral("select count(*) from information_schema.columns where table_schema = database() "
                                   "and table_name = 'person' and column_name in ('haushalt_fk', 'begleitung_von', "
                                   "'altersgruppe', 'ernaehrung')")) == QLatin1String("4");
}

// Whether in_gastlist is the procedure a new database gets (a second
// hand-over of a guest changes nothing), not the first layout's.
inline bool hasCurrentHandOver(TestDatabase &db)
{
    return db.value(QStringLiteral("select count(*) from information_schema.routines where routine_schema = "
                                   "database() and routine_name = 'in_gastlist' and routine_definition like "
                                   "'%ON DUPLICATE KEY%'")) == QLatin1String("1");
}

inline QString plzColumnType(TestDatabase &db)
{
    return db.value(QStringLiteral("select column_type from information_schema.columns where table_schema = "
                                   "database() and table_name = 'ort' and column_name = 'plz'"));
}
