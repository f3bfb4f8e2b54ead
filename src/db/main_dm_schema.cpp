#include "main_dm.h"

// The schema script, run by the script runner with the rules of the MySQL
// command-line client. Every table is utf8mb4 so that any name or remark can
// be stored; column lengths are characters, so they stay as they were.
// The string parameters of the procedures name their character set too: they
// would otherwise take the database's default, which on servers set up for
// latin1 mangles or refuses names such as "Łukasz".
// in_person_data hands back the key of the row it inserted (LAST_INSERT_ID),
// not the highest key in the table: two users saving new guests at the same
// moment must each get their own guest back.
// Foreign-key checks are off while the tables are dropped and created, so
// that the script also renews a database that already holds its tables.
// Every table has a primary key (rolle and ordnung an invisible counter that
// nobody reads): a Galera cluster replicates rows by it, and servers set up
// for one refuse tables without. The first rows get their keys named: on a
// cluster each node hands out keys with a step of three from its own offset,
// and the event, salutation, number kind and place that the lists take when
// nothing is chosen are key 1 on every node.
// The names of events, salutations, number kinds and places are unique as
// the editors compare them: without the spaces around them, without regard
// to case or accents, in the collation stamm_regeln::namensvergleich names
// (put in where the script says {namensvergleich}), a name left empty being
// no name.
// The server's unique key on an invisible column holding that form decides,
// also between planners on two servers of a cluster; the column is computed
// by the server, so every statement reads and writes the tables as before.
// A place is its postal code together with its name.
const QString Tdm_main::scr_create_db = QString::fromUtf8(R"SQL(-- Gastwerk database layout 1.1.0.0
SET FOREIGN_KEY_CHECKS = 0;

DROP TABLE IF EXISTS `stimme`;
CREATE TABLE `stimme` (
  `stimme_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `art_stimme` varchar(15) DEFAULT NULL,
  `art_stimme_eindeutig` varchar(15) COLLATE {namensvergleich} GENERATED ALWAYS AS (nullif(trim(`art_stimme`),'')) STORED INVISIBLE,
  PRIMARY KEY (`stimme_pk`),
  UNIQUE KEY `stimme_name_eindeutig` (`art_stimme_eindeutig`)
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `anrede`;
CREATE TABLE `anrede` (
  `anrede_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `anrede_name` varchar(20) DEFAULT NULL,
  `anrede_name_eindeutig` varchar(20) COLLATE {namensvergleich} GENERATED ALWAYS AS (nullif(trim(`anrede_name`),'')) STORED INVISIBLE,
  PRIMARY KEY (`anrede_pk`),
  UNIQUE KEY `anrede_name_eindeutig` (`anrede_name_eindeutig`)
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `ort`;
CREATE TABLE `ort` (
  `ort_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `plz` varchar(10) DEFAULT NULL,
  `ortname` varchar(25) DEFAULT NULL,
  `plz_eindeutig` varchar(10) COLLATE {namensvergleich} GENERATED ALWAYS AS
    (if(nullif(trim(`plz`),'') is null and nullif(trim(`ortname`),'') is null, NULL, ifnull(trim(`plz`),'')))
    STORED INVISIBLE,
  `ortname_eindeutig` varchar(25) COLLATE {namensvergleich} GENERATED ALWAYS AS (ifnull(trim(`ortname`),'')) STORED INVISIBLE,
  PRIMARY KEY (`ort_pk`),
  UNIQUE KEY `ort_name_eindeutig` (`plz_eindeutig`, `ortname_eindeutig`)
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `person`;
CREATE TABLE `person` (
  `person_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `ort_fk` mediumint(9) NOT NULL,
  `anrede_fk` mediumint(9) NOT NULL,
  `name` varchar(50) DEFAULT NULL,
  `vorname` varchar(50) DEFAULT NULL,
  `strasse` varchar(100) DEFAULT NULL,
  `geburtsdatum` date DEFAULT NULL,
  `eintritsjahr` year(4) DEFAULT NULL,
  `eingeladen` tinyint(1) DEFAULT 0,
  `haus_nr` varchar(10) DEFAULT NULL,
  `geworben` varchar(50) DEFAULT NULL,
  `bemerkung` text DEFAULT NULL,
  `adr_zusatz` varchar(50) DEFAULT NULL,
  `geschenk` tinyint(1) DEFAULT 0,
  `danke` tinyint(1) DEFAULT 0,
  `antwort` tinyint(1) DEFAULT 0,
  `haushalt_fk` mediumint(9) DEFAULT NULL,
  `begleitung_von` mediumint(9) DEFAULT NULL,
  `altersgruppe` char(1) DEFAULT NULL,
  `ernaehrung` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`person_pk`),
  KEY `fk_anrede` (`anrede_fk`),
  KEY `fk_ort` (`ort_fk`),
  KEY `fk_person_haushalt` (`haushalt_fk`),
  KEY `fk_person_begleitung` (`begleitung_von`),
  CONSTRAINT `fk_anrede` FOREIGN KEY (`anrede_fk`) REFERENCES `anrede` (`anrede_pk`),
  CONSTRAINT `fk_ort` FOREIGN KEY (`ort_fk`) REFERENCES `ort` (`ort_pk`),
  CONSTRAINT `fk_person_haushalt` FOREIGN KEY (`haushalt_fk`) REFERENCES `haushalt` (`haushalt_pk`)
    ON DELETE SET NULL,
  CONSTRAINT `fk_person_begleitung` FOREIGN KEY (`begleitung_von`) REFERENCES `person` (`person_pk`)
    ON DELETE CASCADE
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `kategorie`;
CREATE TABLE `kategorie` (
  `kategorie_pk` mediumint(10) unsigned NOT NULL AUTO_INCREMENT,
  `fest_fk` mediumint(10) NOT NULL,
  `opt_name` varchar(100) NOT NULL,
  `wertung` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`kategorie_pk`),
  UNIQUE KEY `kategorie_pk_UNIQUE` (`kategorie_pk`),
  KEY `fk_fest_idx` (`fest_fk`),
  CONSTRAINT `fk_kategorie_stimme` FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4 COMMENT='Optionen die Kategorien';

DROP TABLE IF EXISTS `nummer`;
CREATE TABLE `nummer` (
  `nummer_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `art_nummer` varchar(15) DEFAULT NULL,
  `art_nummer_eindeutig` varchar(15) COLLATE {namensvergleich} GENERATED ALWAYS AS (nullif(trim(`art_nummer`),'')) STORED INVISIBLE,
  PRIMARY KEY (`nummer_pk`),
  UNIQUE KEY `nummer_name_eindeutig` (`art_nummer_eindeutig`)
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `ordnung`;
CREATE TABLE `ordnung` (
  `ordnung_pk` int(10) unsigned NOT NULL AUTO_INCREMENT INVISIBLE,
  `PERSON_FK` mediumint(9) NOT NULL,
  `STIMME_FK` mediumint(9) NOT NULL,
  PRIMARY KEY (`ordnung_pk`),
  UNIQUE KEY `ordnung_unique` (`PERSON_FK`,`STIMME_FK`),
  KEY `FK_STIMME` (`STIMME_FK`),
  KEY `FK_PERSON_ordnung` (`PERSON_FK`),
  CONSTRAINT `FK_PERSON_ordnung` FOREIGN KEY (`PERSON_FK`) REFERENCES `person` (`person_pk`)
    ON DELETE CASCADE ON UPDATE NO ACTION,
  CONSTRAINT `FK_STIMME` FOREIGN KEY (`STIMME_FK`) REFERENCES `stimme` (`stimme_pk`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `geschenk`;
CREATE TABLE `geschenk` (
  `geschenk_pk` mediumint(10) NOT NULL AUTO_INCREMENT,
  `person_fk` mediumint(10) NOT NULL,
  `was` varchar(250) NOT NULL,
  `wan` date DEFAULT NULL,
  `danke` bit(1) DEFAULT b'0',
  PRIMARY KEY (`geschenk_pk`),
  UNIQUE KEY `idgeschenk_pk_UNIQUE` (`geschenk_pk`),
  KEY `fk_geschenk_idx` (`person_fk`),
  CONSTRAINT `fk_geschenk` FOREIGN KEY (`person_fk`) REFERENCES `person` (`person_pk`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `rolle`;
CREATE TABLE `rolle` (
  `rolle_pk` int(10) unsigned NOT NULL AUTO_INCREMENT INVISIBLE,
  `name` varchar(20) DEFAULT NULL,
  `recht` varchar(20) DEFAULT NULL,
  PRIMARY KEY (`rolle_pk`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `telefon`;
CREATE TABLE `telefon` (
  `telefon_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `person_fk` mediumint(9) NOT NULL,
  `nummer_fk` mediumint(9) NOT NULL,
  `nummer` varchar(50) DEFAULT NULL,
  PRIMARY KEY (`telefon_pk`),
  KEY `fk_nummer` (`nummer_fk`),
  KEY `fk_person` (`person_fk`),
  CONSTRAINT `fk_nummer` FOREIGN KEY (`nummer_fk`) REFERENCES `nummer` (`nummer_pk`),
  CONSTRAINT `fk_person` FOREIGN KEY (`person_fk`) REFERENCES `person` (`person_pk`)
    ON DELETE CASCADE ON UPDATE NO ACTION
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `gast`;
CREATE TABLE `gast` (
  `gast_pk` mediumint(10) unsigned NOT NULL AUTO_INCREMENT,
  `fest_fk` mediumint(9) NOT NULL,
  `person_fk` mediumint(9) NOT NULL,
  `id` int(9) NOT NULL DEFAULT 0,
  `name` varchar(100) NOT NULL,
  `vorname` varchar(100) DEFAULT NULL,
  `initialen` varchar(10) DEFAULT NULL,
  `wert1` int(12) DEFAULT NULL,
  `wert2` int(12) DEFAULT NULL,
  `wert3` int(12) DEFAULT NULL,
  `wert4` int(12) DEFAULT NULL,
  `wert5` int(12) DEFAULT NULL,
  `wert6` int(12) DEFAULT NULL,
  `punkte` int(12) NOT NULL DEFAULT 0,
  PRIMARY KEY (`gast_pk`),
  UNIQUE KEY `gast_pk_UNIQUE` (`gast_pk`),
  UNIQUE KEY `gast_fest_person` (`fest_fk`, `person_fk`),
  KEY `fk_fest_idx` (`fest_fk`),
  KEY `fk_person_idx` (`person_fk`),
  CONSTRAINT `fk_fest` FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT `fk_pers_gast` FOREIGN KEY (`person_fk`) REFERENCES `person` (`person_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4 COMMENT='Bewertung der Gäste';

-- Households, companions, replies per event, meals and allergens.
DROP TABLE IF EXISTS `haushalt`;
CREATE TABLE `haushalt` (
  `haushalt_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `name` varchar(100) DEFAULT NULL,
  `anschrift` varchar(300) DEFAULT NULL,
  `briefanrede` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`haushalt_pk`)
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `person_allergen`;
CREATE TABLE `person_allergen` (
  `person_fk` mediumint(9) NOT NULL,
  `allergen` tinyint(4) NOT NULL,
  PRIMARY KEY (`person_fk`, `allergen`),
  CONSTRAINT `fk_allergen_person` FOREIGN KEY (`person_fk`) REFERENCES `person` (`person_pk`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `menue`;
CREATE TABLE `menue` (
  `menue_pk` mediumint(9) NOT NULL AUTO_INCREMENT,
  `fest_fk` mediumint(9) NOT NULL,
  `name` varchar(30) NOT NULL,
  PRIMARY KEY (`menue_pk`),
  UNIQUE KEY `menue_fest_name` (`fest_fk`, `name`),
  CONSTRAINT `fk_menue_fest` FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`) ON DELETE CASCADE
) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4;

DROP TABLE IF EXISTS `antwort`;
CREATE TABLE `antwort` (
  `person_fk` mediumint(9) NOT NULL,
  `fest_fk` mediumint(9) NOT NULL,
  `eingeladen` tinyint(1) NOT NULL DEFAULT 1,
  `gesendet` date DEFAULT NULL,
  `antwort` char(1) NOT NULL DEFAULT 'O',
  `antwort_am` date DEFAULT NULL,
  `antwort_wie` varchar(10) DEFAULT NULL,
  `menue_fk` mediumint(9) DEFAULT NULL,
  PRIMARY KEY (`person_fk`, `fest_fk`),
  KEY `fk_antwort_fest` (`fest_fk`),
  KEY `fk_antwort_menue` (`menue_fk`),
  CONSTRAINT `fk_antwort_person` FOREIGN KEY (`person_fk`) REFERENCES `person` (`person_pk`) ON DELETE CASCADE,
  CONSTRAINT `fk_antwort_fest` FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`) ON DELETE CASCADE,
  CONSTRAINT `fk_antwort_menue` FOREIGN KEY (`menue_fk`) REFERENCES `menue` (`menue_pk`) ON DELETE SET NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

SET FOREIGN_KEY_CHECKS = 1;

DROP VIEW IF EXISTS `v_geburtstagsliste`;
CREATE VIEW `v_geburtstagsliste` AS
select `p`.`person_pk` AS `PERSON_PK`, `p`.`name` AS `NAME`, `p`.`vorname` AS `VORNAME`,
       month(`p`.`geburtsdatum`) AS `MONAT`, dayofmonth(`p`.`geburtsdatum`) AS `TAG`,
       `p`.`geburtsdatum` AS `GEBURTSDATUM`, (year(curdate()) - year(`p`.`geburtsdatum`)) AS `ALT`,
       `p`.`eingeladen` AS `eingeladen`, `o`.`STIMME_FK` AS `STIMME_FK`
  from `person` `p`
  join `ordnung` `o` on `o`.`PERSON_FK` = `p`.`person_pk`;

DROP VIEW IF EXISTS `v_person`;
CREATE VIEW `v_person` AS
select `p`.`person_pk` AS `person_pk`, `p`.`ort_fk` AS `ort_fk`, `p`.`name` AS `name`, `p`.`vorname` AS `vorname`,
       `p`.`strasse` AS `str_name`, `o`.`plz` AS `plz`, `o`.`ortname` AS `ortname`,
       `p`.`geburtsdatum` AS `geburtsdatum`, date_format(`p`.`geburtsdatum`, '%W %d. %M. %Y') AS `format_gebdat`,
       `p`.`eintritsjahr` AS `eintritsjahr`, `p`.`eingeladen` AS `eingeladen`,
       if(`p`.`eingeladen` = 1, 'JA', 'NEIN') AS `format_eingeladen`,
       `p`.`haus_nr` AS `haus_nr`, `p`.`geworben` AS `geworben`, `p`.`adr_zusatz` AS `adr_zusatz`,
       `p`.`bemerkung` AS `bemerkung`, `p`.`anrede_fk` AS `anrede_fk`, `a`.`anrede_name` AS `anrede_name`,
       `p`.`geschenk` AS `geschenk`, `p`.`danke` AS `danke`, `p`.`antwort` AS `antwort`
  from `person` `p`
  join `ort` `o` on `o`.`ort_pk` = `p`.`ort_fk`
  join `anrede` `a` on `a`.`anrede_pk` = `p`.`anrede_fk`;

DROP VIEW IF EXISTS `v_person_export`;
CREATE VIEW `v_person_export` AS
select `r`.`STIMME_FK` AS `STIMME_FK`, `p`.`name` AS `NAME`, `p`.`vorname` AS `VORNAME`,
       `p`.`strasse` AS `STR_NAME`, `p`.`haus_nr` AS `HAUS_NR`, `p`.`eingeladen` AS `eingeladen`,
       `p`.`adr_zusatz` AS `ADR_ZUSATZ`, `o`.`plz` AS `PLZ`, `o`.`ortname` AS `ORTNAME`,
       `t`.`nummer_fk` AS `NUMMER_FK`, `t`.`nummer` AS `NUMMER`, `a`.`anrede_name` AS `ANREDE_NAME`,
       if(`p`.`eingeladen` = 1, 'ja', 'nein') AS `FORMAT_eingeladen`,
       if(`p`.`geschenk` = 1, 'ja', 'nein') AS `FORMAT_versendet`,
       if(`p`.`danke` = 1, 'ja', 'nein') AS `FORMAT_geschenkdanke`,
       if(`p`.`antwort` = 1, 'ja', 'nein') AS `FORMAT_geantwortet`
  from `person` `p`
  join `ort` `o` on `o`.`ort_pk` = `p`.`ort_fk`
  join `telefon` `t` on `t`.`person_fk` = `p`.`person_pk`
  join `anrede` `a` on `a`.`anrede_pk` = `p`.`anrede_fk`
  join `ordnung` `r` on `r`.`PERSON_FK` = `p`.`person_pk`;

DROP PROCEDURE IF EXISTS `in_gastlist`;
DROP PROCEDURE IF EXISTS `in_person_data`;
DROP PROCEDURE IF EXISTS `ordnung_in`;

DELIMITER ;;
CREATE PROCEDURE `in_gastlist`(IN pers_fk integer,
                               IN str_name varchar(100) CHARACTER SET utf8mb4,
                               IN str_vorname varchar(100) CHARACTER SET utf8mb4,
                               IN fest_fk integer)
BEGIN
  -- Once per event (a guest invited to two events belongs on both lists):
  -- the key gast_fest_person keeps a second hand-over of the same guest out,
  -- also one running at the same moment on another server of a cluster,
  -- where no lock of this server would reach. The second one changes
  -- nothing and is no error. The list number only orders the list; two
  -- hand-overs at once may give the same one.
  DECLARE v_max INT DEFAULT NULL;
  SET v_max = (SELECT max(g.id) FROM gast g WHERE g.fest_fk = fest_fk);
  INSERT INTO gast (fest_fk, id, person_fk, name, vorname)
  VALUES (fest_fk, IFNULL(v_max + 1, 0), pers_fk, str_name, str_vorname)
  ON DUPLICATE KEY UPDATE gast_pk = gast_pk;
END ;;

CREATE PROCEDURE `in_person_data`(IN STR varchar(100) CHARACTER SET utf8mb4, IN w_ORT INTEGER,
                                  IN N_NAME VARCHAR(50) CHARACTER SET utf8mb4,
                                  IN V_NAME VARCHAR(50) CHARACTER SET utf8mb4, IN GEB_DAT DATE,
                                  IN IN_JAHR SMALLINT, IN EHREN BOOLEAN, IN ANREDE INTEGER,
                                  IN HAUS VARCHAR(10) CHARACTER SET utf8mb4,
                                  IN GEWOB VARCHAR(50) CHARACTER SET utf8mb4,
                                  IN ADR_ZUSATZ VARCHAR(50) CHARACTER SET utf8mb4, IN GESCHENK BOOLEAN,
                                  IN DANKE BOOLEAN, IN antwort boolean, INOUT person_Nr integer)
BEGIN
  INSERT INTO person (strasse, ort_fk, name, vorname, geburtsdatum, eintritsjahr, eingeladen, anrede_fk,
                      haus_nr, geworben, adr_zusatz, geschenk, danke, antwort)
  VALUES (STR, w_ORT, N_NAME, V_NAME, GEB_DAT, IN_JAHR, EHREN, ANREDE, HAUS, GEWOB, ADR_ZUSATZ, GESCHENK,
          DANKE, antwort);
  SET person_Nr = LAST_INSERT_ID();
END ;;

CREATE PROCEDURE `ordnung_in`(IN person_id integer, IN kat varchar(15) CHARACTER SET utf8mb4)
BEGIN
  DECLARE v_stimme INT DEFAULT NULL;
  SET v_stimme = (SELECT s.stimme_pk FROM stimme s WHERE s.art_stimme COLLATE {namensvergleich} = kat);
  INSERT INTO ordnung (PERSON_FK, STIMME_FK) VALUES (person_id, v_stimme);
END ;;
DELIMITER ;

INSERT INTO `rolle` (`name`, `recht`) VALUES ('ver_db', '1.3.3.0');
INSERT INTO `rolle` (`name`, `recht`) VALUES ('ver_prog', '1.1.0.0');
INSERT INTO `rolle` (`name`, `recht`) VALUES ('root', 'ERWEITERT');
INSERT INTO `anrede` (`anrede_pk`, `anrede_name`) VALUES (1, 'Herr');
INSERT INTO `anrede` (`anrede_pk`, `anrede_name`) VALUES (2, 'Frau');
INSERT INTO `stimme` (`stimme_pk`, `art_stimme`) VALUES (1, 'Hochzeit');
INSERT INTO `nummer` (`nummer_pk`, `art_nummer`) VALUES (1, 'Tel.');
INSERT INTO `ort` (`ort_pk`, `plz`, `ortname`) VALUES (1, '3000', 'Bern');
)SQL");
