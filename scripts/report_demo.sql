-- Demo guests for the report screenshots (events 1 and 2, number kinds 1 to 3).
insert into stimme (art_stimme) values ('Polterabend'), ('Apéro'), ('Brunch');
insert into nummer (art_nummer) values ('E-Mail'), ('Natel');
insert into ort (ort_pk, plz, ortname) values (2, 8000, 'Zürich'), (3, 4051, 'Basel'), (4, 6003, 'Luzern');
insert into person (person_pk, anrede_fk, ort_fk, name, vorname, strasse, haus_nr, adr_zusatz, geburtsdatum,
                    eintritsjahr, geworben, eingeladen, geschenk, danke, antwort, bemerkung) values
 (1, 1, 2, 'Müller', 'Jürg', 'Bahnhofstrasse', '5a', '', '1960-03-05', 1998, 'Verein', 1, 1, 0, 1, NULL),
 (2, 2, 3, 'Keller', 'Anna', 'Rheingasse', '12', 'c/o Weber', '1975-07-21', 2004, '', 1, 0, 0, 0, NULL),
 (3, 1, 1, 'Ackermann', 'Urs', 'Marktgasse', '1', '', '1899-12-30', 0, '', 0, 0, 0, 0, NULL),
 (4, 2, 4, 'Zbinden', 'Lea', 'Seeweg', '7', '', '1988-02-29', 2010, 'Nachbarin', 1, 1, 1, 1, NULL),
 (5, 1, 1, 'Bachmann', 'Peter', 'Kramgasse', '44', '', '1952-11-02', 1990, '', 1, 0, 0, 0, NULL),
 (6, 2, 2, 'Schneider', 'Ruth', 'Limmatquai', '8', 'Postfach 12', '1969-01-15', 1995, '', 1, 1, 0, 0, NULL),
 (7, 1, 3, 'Gerber', 'Hans', 'Aeschenvorstadt', '3', '', '1981-05-30', 2015, '', 0, 0, 0, 0, NULL),
 (8, 2, 4, 'Frei', 'Monika', 'Hertensteinstrasse', '19', '', '1977-09-09', 2001, '', 1, 0, 0, 0, NULL),
 (9, 1, 1, 'Lehmann', 'Thomas', 'Aarbergergasse', '61', '', '1964-12-13', 1993, '', 1, 1, 1, 0, NULL),
 (10, 2, 2, 'Huber', 'Sandra', 'Seefeldstrasse', '102', '', '1990-04-01', 2018, '', 1, 0, 0, 0, NULL),
 (42, 1, 2, 'Brunner', 'Markus', 'Hauptstrasse', '42', '3. Stock', '1971-08-17', 1999, 'Anna Keller', 1, 1, 1, 0,
  'Isst kein Fleisch.\r\nBringt jedes Jahr Wein aus dem Wallis mit.\r\nSitzt gern neben Familie Keller.');
insert into ordnung (person_fk, stimme_fk) values
 (1, 1), (1, 2), (2, 1), (3, 1), (4, 2), (5, 1), (6, 2), (7, 1), (8, 2), (9, 1), (10, 2), (42, 1), (42, 2), (42, 3);
insert into telefon (person_fk, nummer_fk, nummer) values
 (1, 1, '044 111 11 11'), (1, 2, 'juerg.mueller@example.ch'), (2, 1, '061 222 22 22'), (3, 3, '079 333 33 33'),
 (4, 1, '041 444 44 44'), (5, 1, '031 555 55 55'), (6, 2, 'ruth@example.ch'), (7, 1, '061 777 77 77'),
 (8, 3, '078 888 88 88'), (9, 1, '031 999 99 99'), (10, 2, 'sandra.huber@example.ch'),
 (42, 1, '044 420 42 42'), (42, 2, 'markus.brunner@example.ch'), (42, 3, '079 420 42 42');
insert into geschenk (person_fk, wan, was, danke) values
 (42, '2024-12-24', 'Flasche Fendant', 1), (42, '2025-06-14', 'Blumenstrauss', 0);
