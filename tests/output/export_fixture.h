#pragma once

// A small guest list for the export tests, written straight into the test
// database. Events 1 "Hochzeit", 2 "Polterabend", 3 "Apéro Łódź" (key order
// differs from name order, and "Ł"/"ź" have no Windows-1252 byte); number
// kinds 1 "Tel.", 2 "E-Mail", 3 "Natel".
//  1 Müller Jürg      events 1, 2; Tel., E-Mail, Natel; no address supplement (NULL)
//  2 Kowalska Ewa     event 1; lives in Łódź; born 29.02.1988
//  3 Ackermann Ursula event 1; street, house number, supplement NULL; not invited
//  4 Zbinden Beat     event 1; saved without date of birth (30.12.1899)
//  5 Blaser Anna      event 3; born 01.03.1990
//  6 Gerber Hans      event 2; date of birth NULL
//  7 Ohnefest Otto    no event
//  8 Keller Lea       event 3; markup characters and typographic quotes, not invited

#include "../data/guest_fixture.h"

inline bool seedExportData(TestDatabase &db)
{
    const QStringList statements = {
        QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend'), (3, 'Apéro Łódź')"),
        QStringLiteral("insert into nummer (nummer_pk, art_nummer) values (2, 'E-Mail'), (3, 'Natel')"),
        QStringLiteral("insert into ort (ort_pk, plz, ortname) values (2, 8000, 'Zürich'), (3, 90001, 'Łódź')"),
        QStringLiteral(
            "insert into person (person_pk, anrede_fk, ort_fk, name, vorname, strasse, haus_nr, adr_zusatz,"
            " geburtsdatum, eingeladen, geschenk, danke, antwort) values"
            " (1, 1, 2, 'Müller', 'Jürg', 'Bahnhofstraße', '5a', NULL, '1960-03-05', 1, 0, 1, 0),"
            " (2, 2, 3, 'Kowalska', 'Ewa', 'ul. Piotrkowska', '12', 'c/o Nowak', '1988-02-29', 1, 1, 1, 1),"
            " (3, 2, 1, 'Ackermann', 'Ursula', NULL, NULL, NULL, '1975-02-28', 0, 0, 0, 1),"
            " (4, 1, 1, 'Zbinden', 'Beat', 'Marktgasse', '1', '', '1899-12-30', 1, 0, 0, 0),"
            " (5, 2, 1, 'Blaser', 'Anna', 'Kramgasse', '7', '', '1990-03-01', 1, 1, 0, 0),"
            " (6, 1, 1, 'Gerber', 'Hans', 'Aarstrasse', '2', '', NULL, 1, 0, 0, 0),"
            " (7, 1, 1, 'Ohnefest', 'Otto', 'Weg', '3', '', '1970-01-01', 1, 0, 0, 0),"
            " (8, 2, 1, 'Keller', 'Lea & <Co>', 'Gerechtigkeitsgasse', '9', '„Zum Bären“', '1985-12-24', 0, 0, 0, 0)"),
        QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values"
                       " (1, 1), (1, 2), (2, 1), (3, 1), (4, 1), (5, 3), (6, 2), (8, 3)"),
        QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values"
                       " (1, 1, '031 111 11 11'), (1, 2, 'juerg@example.ch'), (1, 3, '079 000 00 00'),"
                       " (2, 1, '+48 42 000 00 00'), (3, 2, 'u.ackermann@example.ch'), (4, 1, '031 222 22 22'),"
                       " (5, 1, '031 333 33 33'), (6, 1, '031 444 44 44'), (7, 1, '031 555 55 55'),"
                       " (8, 2, 'lea@example.ch')"),
    };
    for (const QString &statement : statements)
        if (!execBound(db, statement))
            return false;
    return true;
}

// Guest 9 Nummerlos Nina, event 1, no contact number or address at all.
inline bool addGuestWithoutNumber(TestDatabase &db)
{
    return execBound(db, QStringLiteral("insert into person (person_pk, anrede_fk, ort_fk, name, vorname, strasse,"
                                        " haus_nr, adr_zusatz, geburtsdatum, eingeladen, geschenk, danke, antwort)"
                                        " values (9, 2, 1, 'Nummerlos', 'Nina', 'Weg', '1', '', NULL, 1, 0, 0, 0)")) &&
           execBound(db, QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values (9, 1)"));
}
