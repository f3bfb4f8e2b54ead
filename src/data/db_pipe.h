#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

#include "output/export_daten.h"
#include "output/id_liste.h"

// Data access. db_pipe holds no data of its own: every method works on the
// connection and the fixed statements of dm_main, so instances are
// interchangeable. Methods report a database error themselves (an error box
// made of the server's message and the method's sentence) and return their
// failure value, unless their comment says they raise.
class db_pipe
{
public:
    // --- Session -------------------------------------------------------------

    // 0, or -1 after the box ". Verbindung zur Datenbank kann nicht erstellt werden."
    int open_db();
    // 0, or -1 after the box ". Verbindung zur Datenbank kann nicht unterbrochen werden."
    int close_db();
    // Login without touching the database setting. 0, or -1 after the box
    // ". Anmeldung an Datenbank nicht möglich."
    int open_min(const QString &user, const QString &pwd, const QString &server);
    // Login into schema. 0, or -1 after the box ". Benutzername oder Passwort ist falsch."
    int open_plus(const QString &user, const QString &pwd, const QString &schema, const QString &server);
    // Login into schema without any box: true when connected. Otherwise the
    // connection is closed with its database setting as before, so that the
    // way through open_min can follow. refused, when given, tells whether
    // the server refused the user's login (access denied: a wrong password
    // or user name), reason the server's text.
    bool try_open_plus(const QString &user, const QString &pwd, const QString &schema, const QString &server,
                       bool *refused = nullptr, QString *reason = nullptr);
    // Raises AppError "… . Schema kann nicht ermittelt werden."
    bool exist_schema(const QString &schema);
    // Creates the database unless it exists, makes it current and runs the
    // schema script. Raises AppError "… . DB kann nicht angelegt werden."
    void create_db(const QString &schema);
    // Seven lines "Version: …" to "Schema: …". Raises AppError
    // "… . Systemdaten können nicht ausgelesen werden."
    QStringList get_system();
    // The server the session is on, for the status line: its host name and
    // port, on a cluster the node's name first ("node2 (db2:3306)"). Empty
    // when it cannot be asked; never a box.
    QString server_name();
    // The version rows; "?.?.?.?" after an error box.
    QString get_prog_ver();
    QString get_db_ver();
    // 0 after the box "Index wurden erfolgreich neu erstellt", or -1.
    int new_index();

    // --- Rights ----------------------------------------------------------------

    // The rights level stored for user (upper-cased for the lookup), trimmed;
    // "LESEN" when there is no row or after an error box.
    QString get_rollename(const QString &user);

    // --- Users and rights administration -----------------------------------------
    // Each returns 0, or -1 after the box (the error's text and the sentence
    // given) once the transaction it started has been rolled back. The
    // accounts are MariaDB's: one per name and host. Where no host is given
    // the account from anywhere ('%') is meant if there is one, else the
    // name's first. Account statements run outside any transaction (the
    // server commits them at once); what follows a failed step is undone by
    // hand. A missing right is said in German.

    // The program's three levels, which the dialog's role choice stores as
    // the account's rolle row. Always 0.
    int get_rolle(QStringList &rollen);
    // Appends the server's role names (mysql.user, is_role 'Y').
    // " Rollen können nicht ausgelesen werden"
    int get_server_rollen(QStringList &rollen);
    // Removes the user's rolle row (name upper-cased, trimmed).
    // " Die Rolle kann dem Benutzer nicht entfernt werden"
    int del_grant(const QString &user);
    // Sets the level of the user's rolle row; a user without a row keeps none.
    // " Die Rolle kann nicht geändert werden"
    int up_grand(const QString &user, const QString &rolle);
    // Adds a rolle row. " Die Rolle kann dem Benutzer nicht zugewiesen werden"
    int set_grant(const QString &rolle, const QString &user);

    // Appends each account's ten columns as text; returns the number of rows.
    // The accounts are MariaDB's (mysql.user, one row per name and host, roles
    // left out): name, host as system name, default role as group name,
    // active "Y" unless the account is locked, and as privilege the level of
    // its rolle row (empty without one); numbers and person names stay empty.
    // An account that may not read them gets a German box.
    // ". Benutzerliste konnte nicht erstellt werden"
    int get_user_liste(QStringList &uid, QStringList &gid, QStringList &name, QStringList &vorname, QStringList &m_name,
                       QStringList &nachname, QStringList &sys_name, QStringList &grp_name, QStringList &privileg,
                       QStringList &aktiv);
    // Reads the account named name (unchanged) at host: aktiv "Y" or "N"
    // (locked), its host as sys_name, its default role as grp_name. The
    // server keeps no numbers, person names or description, and shows no
    // password: those come back 0 and empty. No such account fails.
    // " Benutzerdaten können nicht gelesen werden"
    int get_user(const QString &name, int &uid, int &gid, QString &aktiv, QString &sys_name, QString &grp_name,
                 QString &password, QString &vorname, QString &m_name, QString &nachname, QString &beschrieb,
                 const QString &host = QString());
    // Creates the account name@sys_name ('%' when empty) with password
    // (never empty), grants it grp_name as its default role (none when
    // empty) and gives it the rolle row with level rolle, replacing a row the
    // name had. A failure after the account was made drops it again. Names
    // longer than 20 characters are refused (rolle keeps no more). The
    // numbers, person names and description are not kept: MariaDB has no
    // place for them. " Neuer Benutzer konnte nicht angelegt werden"
    int new_user(const QString &name, const QString &password, const QString &rolle, const QString &sys_name,
                 const QString &grp_name, int uid, int gid, const QString &beschrieb, const QString &vorname,
                 const QString &m_name, const QString &nachname);
    // Changes the account name@sys_name: grp_name becomes its default role
    // (empty: none), a non-empty password its password (empty: unchanged),
    // and it is unlocked. An account without a rolle row gets one with level
    // rolle (up_grand changes an existing row); a name longer than rolle
    // keeps is refused before anything changes, and a failing step undoes
    // the row added and the default role. Numbers, person names and
    // description are not kept. " Der Benutzer konnte nicht geändert werden"
    int up_user(const QString &name, const QString &password, const QString &rolle, const QString &sys_name,
                const QString &grp_name, int uid, int gid, const QString &beschrieb, const QString &vorname,
                const QString &m_name, const QString &nachname);
    // Drops the account; the rolle row of the name goes with its last
    // account. " Benutzer kann nicht gelöscht werden"
    int del_user(const QString &name, const QString &host = QString());
    // Accounts besides name@host that share its level (rolle row), -1 on
    // failure (said).
    int andere_konten(const QString &name, const QString &host = QString());
    // Unlocks (aktiv) or locks the account; a locked account cannot log in.
    // " Benutzer kann nicht aktiviert oder deaktiviert werden"
    int set_aktiv(const QString &name, bool aktiv, const QString &host = QString());

    // --- Master-data lookups ----------------------------------------------------
    // Each list is new and belongs to the caller. Name and key lists of one
    // table come in the same order, entry i of each describing the same row;
    // an empty table gives one empty entry. After an error box the list holds
    // the entries read before the error; the event and number-kind lists then
    // end with one more entry (empty for names, "0" for keys).

    QStringList get_stimme();    // ". Die Stimmen können nicht ausgelesen werden."
    QStringList get_stimme_id(); // ". Die Stimmenschlüssel können nicht ausgelesen werden."
    QStringList get_nummer();    // ". Die Nummerarten können nicht ausgelesen werden."
    QStringList get_nummer_id(); // ". Die Nummerartenschlüssel können nicht ausgelesen werden."
    QStringList get_anrede();    // ". Die Anreden können nicht ausgelesen werden."
    QStringList get_anrede_id(); // ". Die Anreden id's können nicht ausgelesen werden."
    // Places by name, then postal code.
    QStringList get_ort();     // ". Die Orte können nicht ausgelesen werden."
    QStringList get_plz();     // ". Die Postleitzahlen können nicht ausgelesen werden."
    QStringList get_ort_id();  // ". Die Orteschlüssel können nicht ausgelesen werden."
    QStringList get_plz_ort(); // "3000 Bern"; ". Die Orte können nicht ausgelesen werden."
    // Guests by name, then first name.
    QStringList get_namenliste();    // "Muster Hans"; ". Personenliste kann nicht erstellt werden."
    QStringList get_namenliste_id(); // ". Die Personenschlüssel können nicht ausgelesen werden."
    // The guests of every event called stimme as "12 Muster Hans" (guest
    // number, family name, first name). " Die Namen können nicht aus der
    // Datenbank gelesen werden"
    QStringList get_stimmenname(const QString &stimme);

    // Single values; empty text or 0 when no row matches.
    // "Name Vorname"; " " after the box " Der Name der Person konnte nicht ermittelt werden".
    QString get_pername(int nummer);
    // "DB-Fehler" after the box " Der Name der Stimme kann nicht ermitelt werden".
    QString get_stimme_name(int num);
    // "DB-Fehler" after the box " Der Name der Nummer kann nicht ermitelt werden".
    QString get_nummer_name(int num);
    // The key of the event named stimme; -1 after the box
    // " Die Nummer der Kategorie kann nicht ermittelt werden."
    int get_kat_id(const QString &stimme);

    // --- Guest record ------------------------------------------------------------
    // A missing date of birth is written and read as 30.12.1899; the year of
    // the first meeting is 0 when empty. Each write is its own transaction.

    // Fills the out parameters from the guest's row and returns nummer; without
    // a row they all read empty (texts, 0, false, 30.12.1899; the postal code is text, as typed). -1 after the box
    // ". Personendaten können nicht ausgelesen werden.", the out parameters
    // keeping what they held.
    int get_person(int nummer, int &ort_fk, QString &name, QString &vorname, QString &str_name, QString &plz,
                   QString &ortname, QDate &geburtsdatum, int &eintritsjahr, bool &eingeladen, QString &haus_nr,
                   int &anrede_fk, QString &geworben, QString &adr_zusatz, QString &anrede_name, bool &geschenk,
                   bool &danke, bool &antwort);
    // Inserts a guest through in_person_data and returns its new number; -1
    // after the box ". Personendaten können nicht eingetragen werden."
    int put_person(const QString &strasse, int ort_fk, const QString &name, const QString &vorname,
                   bool hat_geburtsdatum, const QDate &geburtsdatum, int eintritsjahr, bool eingeladen, int anrede_fk,
                   const QString &haus_nr, const QString &geworben, const QString &adr_zusatz, bool geschenk,
                   bool danke, bool antwort);
    // Writes every field but the remark; returns nummer (also when no row has
    // it), -1 after the box ". Personendaten können nicht korrigiert werden."
    int up_person(int nummer, const QString &name, const QString &vorname, const QString &strasse, int ort_fk,
                  const QString &adr_zusatz, const QString &haus_nr, bool hat_geburtsdatum, const QDate &geburtsdatum,
                  bool eingeladen, int eintritsjahr, const QString &geworben, int anrede_fk, bool geschenk, bool danke,
                  bool antwort);
    // Deletes the guest with its numbers, events and guest-list rows (a guest
    // with gifts cannot be deleted); returns nummer, -1 after the box
    // " Mitglied konnte nicht aus der Datenbank entfernt werden"
    int del_person(int nummer);
    // The same, taking the guest's gifts with it in the one transaction: as
    // many as the user was told of (geschenke), no more; one added meanwhile
    // refuses the deletion and leaves everything.
    int del_person(int nummer, int geschenke);

    // What goes with a guest's card when it is deleted, for the question.
    struct LoeschUmfang
    {
        QString name; // name and first name
        QStringList feste;
        int nummern = 0;
        int geschenke = 0;
        int plaetze = 0;  // seats in seating plans
        int wuensche = 0; // seating wishes naming the guest
    };
    // False after the box " Mitglied konnte nicht aus der Datenbank entfernt
    // werden" (nothing is asked then); a guest that is gone gives an empty name.
    bool loesch_umfang(int nummer, LoeschUmfang &umfang);
    // "Soll das Mitglied '…' wirklich gelöscht werden?" with what goes with it.
    static QString loesch_frage(const LoeschUmfang &umfang);
    // Deletes the guest with what the question named (gefragt, from
    // loesch_umfang): an event, number, gift, seat or seating wish of the
    // guest added meanwhile refuses the deletion and leaves everything.
    int del_person(int nummer, const LoeschUmfang &gefragt);
    // Whether the guest's row still exists; true after the box
    // ". Personendaten können nicht ausgelesen werden." (nothing is known then).
    bool person_da(int nummer);

    // --- Search and deletion list ---------------------------------------------------------
    // Append to the caller's lists in step and return the number of rows
    // appended; -1 after the box, the lists keeping what was read.

    // The guests whose name and first name run together contain text, "%" and
    // "_" acting as wildcards, any case; by name, first name.
    // " Die gesuchten Daten konnten nicht aus der Datenbank gelesen werden."
    int person_suche(const QString &text, QStringList &ids, QStringList &names, QStringList &firstnames);
    // One row per guest and event assignment, by name, first name.
    // " Die Mitgliederliste konnte nicht erstellt werden"
    int get_personen_liste(QStringList &ids, QStringList &names, QStringList &firstnames, QStringList &events);
    // "%" + text + "%" upper-cased character by character: "ß" stays "ß"
    // (the server compares character by character and would never match "SS"
    // against it). Blanks are left out, as the statement leaves them out of
    // the names; "%", "_" and "!" get the escape "!", so that they are found
    // as typed.
    static QString suchmuster(const QString &text);
    // The same with Ä, Ö, Ü and ß written out as AE, OE, UE and SS, as the
    // statement writes out the names for its second comparison.
    static QString suchmuster_gefaltet(const QString &text);

    // --- Guest detail records ------------------------------------------------------
    // The reads append to the caller's lists (never clearing them) and return
    // the number of rows appended; no row appends one empty entry to each list
    // and counts 1. After an error box they return -1 and the lists keep what
    // was appended. Writes run in a transaction of their own unless noted.

    // ". Die Telefontabelle kann nicht gelesen werden."
    int get_telefon(int person, QStringList &telefon_pk, QStringList &nummer_fk, QStringList &nummer);
    // Returns person; ". Die Nummer kann nicht abgelegt werden."
    int put_telefon(int nummer_art, int person, const QString &nummer);
    // Returns telefon_pk; ". Die Nummer kann nicht korrigiert werden."
    int up_telefon(int telefon_pk, int nummer_art, const QString &nummer);
    // Returns telefon_pk; ". Die Nummer kann nicht gelöscht werden."
    int del_telefon(int telefon_pk, int person);

    // The names of the guest's events in the server's order; returns the size
    // of namen afterwards. " Die Kategorien können nicht aus der Datenbank gelesen werden."
    int get_person_kat(int person, QStringList &namen);
    // The same with the events' keys in step; no event appends nothing and
    // returns 0. -1 after the same box.
    int get_person_kat(int person, QStringList &namen, QList<int> &keys);
    // Assigns the event named kat through ordnung_in; 0.
    // " Der Person können keine Kategorien zugewisen werden."
    int put_kat_ordnung(int person, const QString &kat);
    // Removes every assignment of the guest; 0.
    // " Die Kategorien zur Person können nicht gelöscht werden."
    int del_person_kat(int person);
    // 0; " Die Kategorie kann nicht in die Datenbank geschrieben werden."
    int put_kategorie(int person, int kategorie);

    // Gifts by date: key, "24.12.2016", description, "ja"/"nein".
    // ". Die Geschenke können nicht gelesen werden."
    int get_geschenk(int person, QStringList &ids, QStringList &daten, QStringList &was, QStringList &danke);
    // Without a transaction of its own; 0.
    // ". Datensatz Geschenk kann nicht in DB geschrieben werden."
    int put_geschenk(int person, const QDate &datum, const QString &was, bool danke);
    // 0; ". Datensatz der Geschenke kann nicht korrigiert werden."
    int up_geschenk(int geschenk_pk, const QDate &wan, const QString &was, bool danke);
    // 0; ". Datensatz kann nicht aus der Tabelle Geschenke gelöscht werden."
    int del_geschenk(int geschenk_pk, int person);

    // A new list with one entry: the remark without trailing blanks (empty
    // when there is none); an empty list after the box
    // " Bemerkungen können nicht ausgelesen werden"
    QStringList get_bemerkung(int person);
    // Stores the lines joined by CR LF, without a transaction of its own.
    // " Bemerkungen können nicht gespeichert werden"
    void set_bemerkung(int person, const QStringList &lines);

    // The invited guests of the event named fest for the seating program;
    // returns the event's key (0 without a row). Shows no box: raises AppError
    // "… . Die Gästeliste kann nicht gelesen werden."
    int get_gastlist(const QString &fest, QStringList &person_pk, QStringList &namen, QStringList &vornamen);
    // Puts a guest on an event's guest list through in_gastlist, without a
    // transaction of its own; a guest already on any list is not added.
    // Raises AppError "… . Person kann in die Gastliste nicht eingefügt werden"
    void set_gastlist(int person, const QString &name, const QString &vorname, int fest_fk);

    // --- Lists and exports -----------------------------------------------------------
    // Append only existing rows to the caller's lists; NULL reads as empty
    // text. 0, or -1 after the box (the lists then hold what was read).

    // The guests of the events fest, once per contact number of the kinds
    // nummer and per event, by event key, name, first name.
    // " Die Daten für den Export können nicht aus der Datenbank gelesen werden"
    int export_person(const IdListe &fest, const IdListe &nummer, ExportListen &rows);
    // The same rows handed to each one by one as they arrive, for exports
    // too large to hold as lists. An error that each raises is not caught.
    int export_person(const IdListe &fest, const IdListe &nummer, const std::function<void(const ExportZeile &)> &each);
    // The guests of the events fest with a date of birth (none before 1900),
    // each name/first name/date once, by month and day; only the invited ones
    // when nur_geladene. " Geburtstagsliste kann nicht zusammen gestellt werden"
    int geburtstag_liste(const IdListe &fest, bool nur_geladene, GeburtstagListen &rows);

    // --- Printed reports -------------------------------------------------------------
    // Each prepares its report and hands it to the output in force
    // (report_ausgabe): the printer, or a PDF file when pdf is set.

    // The guest list by event. 0, or -1 after the box
    // "… Die Liste der Vireduvuru kann nicht gedruckt werden"
    int print_mListe(const IdListe &fest, const IdListe &nummer, bool nur_geladene, bool pdf);
    // One address label per guest of the events. 0; raises every error.
    int print_etikette(const IdListe &fest, bool nur_geladene);
    // The guests' birthdays by month and day; a failure shows the box
    // "… Geburtstagsliste kann nicht gedruckt werden."
    void print_geb_list(bool nur_geladene, const IdListe &fest, bool pdf);
    // The record card of guest nummer (empty fields when there is none). 0, or
    // -1 after the box "…Karteikarte kann nicht gedruckt werden"
    int print_person(int nummer, bool pdf);

private:
    // The deletion of a guest; alles: refused when the card holds more of
    // anything than gefragt names, else only more gifts.
    int loeschen(int nummer, const LoeschUmfang &gefragt, bool alles);
    // What goes with the card, read as it stands; raises DbError.
    static void umfang_lesen(int nummer, LoeschUmfang &umfang);
    static bool umfang_sitzplan();
    // "die Feste A, B", "2 Nummern", … for the question and the refusal.
    static QStringList umfang_teile(const LoeschUmfang &umfang);
};
