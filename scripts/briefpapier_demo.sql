-- Demo guests for the stationery screenshots: a couple and a family in
-- households, single guests, a long name, gifts still to be thanked.
CREATE TABLE IF NOT EXISTS `haushalt` (
  `haushalt_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `name` varchar(100) DEFAULT NULL,
  `anschrift` varchar(300) DEFAULT NULL,
  `briefanrede` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`haushalt_pk`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
alter table person add column if not exists `haushalt_fk` mediumint(9) NULL,
  add column if not exists `begleitung_von` mediumint(9) NULL,
  add column if not exists `altersgruppe` char(1) NULL,
  add column if not exists `ernaehrung` varchar(200) NULL;
insert into stimme (art_stimme) values ('Polterabend');
insert into nummer (art_nummer) values ('E-Mail'), ('Mobil');
insert into anrede (anrede_pk, anrede_name) values (3, 'Familie');
insert into ort (ort_pk, plz, ortname) values (2, '10115', 'Berlin'), (3, '60311', 'Frankfurt am Main'),
  (4, '80331', 'München'), (5, '20095', 'Hamburg'), (6, '50667', 'Köln');
insert into haushalt (haushalt_pk, name, briefanrede) values (1, 'Müllers', NULL), (2, 'Familie Schneider', NULL),
  (3, 'Oma Hilde', 'Liebe Oma Hilde');
insert into person (person_pk, anrede_fk, ort_fk, name, vorname, strasse, haus_nr, adr_zusatz, eingeladen,
                    haushalt_fk, altersgruppe) values
 (1, 2, 2, 'Müller', 'Anna', 'Lindenstraße', '12', '', 1, 1, 'E'),
 (2, 1, 2, 'Müller', 'Max', 'Lindenstraße', '12', '', 1, 1, 'E'),
 (3, 2, 3, 'Schneider', 'Petra', 'Zeil', '5', '3. OG links', 1, 2, 'E'),
 (4, 1, 3, 'Schneider', 'Jan', 'Zeil', '5', '3. OG links', 1, 2, 'E'),
 (5, 2, 3, 'Schneider', 'Mia', 'Zeil', '5', '3. OG links', 1, 2, 'K'),
 (6, 1, 4, 'Becker', 'Lukas', 'Sendlinger Straße', '7', '', 1, NULL, NULL),
 (7, 2, 5, 'Wagner', 'Hilde', 'Elbchaussee', '200', 'Seniorenresidenz am Park', 1, 3, 'E'),
 (8, 1, 6, 'von Hohenzollern-Sigmaringen', 'Friedrich-Wilhelm', 'Hohenstaufenring', '62', 'c/o Kanzlei Dr. Berg', 1, NULL, NULL),
 (9, 1, 2, 'Schulz', 'Tobias', 'Kastanienallee', '3', '', 1, NULL, NULL),
 (10, 2, 4, 'Hoffmann', 'Julia', 'Leopoldstraße', '88', '', 1, NULL, NULL),
 (11, 3, 6, 'Krause', '', 'Aachener Straße', '14', '', 1, NULL, NULL),
 (12, 1, 5, 'Richter', 'Paul', 'Mönckebergstraße', '9', '', 0, NULL, NULL);
insert into ordnung (person_fk, stimme_fk) values
 (1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 1), (7, 1), (8, 1), (9, 1), (10, 1), (11, 1), (12, 1), (1, 2), (2, 2);
insert into telefon (person_fk, nummer_fk, nummer) values
 (1, 1, '030 123 45 67'), (1, 2, 'anna.mueller@example.de'), (2, 3, '0171 234 56 78'), (3, 1, '069 765 43 21'),
 (6, 2, 'lukas.becker@gmail.com'), (6, 3, '0160 111 22 33'), (7, 1, '040 888 77 66'),
 (8, 2, 'f-w.hohenzollern@kanzlei-berg.example.de'), (9, 1, '030 555 44 33'),
 (10, 2, 'julia.hoffmann@example.de'), (11, 1, '0221 42 42 42');
insert into geschenk (person_fk, wan, was, danke) values
 (1, '2026-06-13', 'die Kristallvase', 0), (2, '2026-06-13', 'den Gutschein für das Weingut', 0),
 (3, '2026-06-13', 'das Fotobuch vom Polterabend', 0), (6, '2026-06-14', 'die Espressomaschine', 1),
 (7, '2026-06-13', 'die selbst gestrickte Decke', 0), (9, '2026-06-12', 'den Blumenstrauß', 1);
