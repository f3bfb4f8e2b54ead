#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <utility>

class IdListe;
namespace bericht {
struct Template;
}

// The data module: owns the one database connection and every fixed SQL
// text of the program. db_pipe works on the instance dm_main only.
class Tdm_main : public QObject
{
    Q_OBJECT

public:
    // Registers itself as dm_main for its lifetime.
    explicit Tdm_main(QObject *parent = nullptr);
    ~Tdm_main() override;

    // Loads the driver plugin, with the client and TLS libraries it pulls in
    // (the largest single step of the start), on a pool thread while the UI
    // thread shows the splash and builds the windows. Only code is loaded
    // there: the next Tdm_main waits for it before it makes the connection,
    // and all database work stays on the UI thread. Call from the UI thread
    // after the application object exists (its destructor waits for the
    // pool, so the load never outlives it).
    static void preload_driver();

    // The connection; closed until a session operation connects it.
    QSqlDatabase db_connection() const;

    // Set when the server went away under a statement (a restart, a dropped
    // line): the next statement opens the connection again. The statement
    // that failed is never sent a second time; its box reports it.
    void set_connection_lost() { m_connectionLost = true; }
    bool take_connection_lost() { return std::exchange(m_connectionLost, false); }

signals:
    // The connection was opened (again): with a host list in DB.ini it may
    // now be on another server than before.
    void connected();

public:

    // Schema script and session statements.
    static const QString scr_create_db;
    static const QString scr_new_index;
    static const QString qry_schema;
    static const QString qry_system;
    static const QString qry_version;
    static const QString qry_get_rolle;
    // Raises the layout version by one upgrade step (:alt to :neu).
    static const QString qry_set_db_version;

    // Master-data lookups.
    static const QString qry_stimme;
    static const QString qry_nummer;
    static const QString qry_anrede;
    static const QString qry_ort;
    static const QString qry_namen_liste;
    static const QString qry_namen_liste_id;
    static const QString qry_namen_list_stimme;
    static const QString qry_person_name;
    static const QString qry_stimme_name;
    static const QString qry_nummer_name;
    static const QString qry_get_katnummer;

    // Guest record.
    static const QString qry_person;
    static const QString stp_person_in;
    // What put_person sends in place of stp_person_in: the same call as three
    // statements on one connection, since a multi-statement text hides the
    // errors of its later statements. The key is read as LAST_INSERT_ID of the
    // procedure's insert, which the caller sees after the CALL; it is right
    // also where in_person_data still hands back the highest key of the table.
    static const QString stp_person_in_call;
    static const QString stp_person_in_key;
    static const QString qry_person_ubdate;
    static const QString qry_delete_person;

    // Guest search and the deletion list.
    static const QString qry_person_suche;
    static const QString qry_personen_liste;
    static const QString qry_person_da;

    // Guest detail records.
    static const QString qry_telefon;
    static const QString qry_telefon_in;
    static const QString qry_telefon_update;
    static const QString qry_telefon_delete;
    static const QString qry_kategorie;
    static const QString qry_kategorie_keys;
    static const QString stp_ordnung_in;
    static const QString qry_del_kat;
    static const QString qry_kat_in;
    static const QString qry_geschenk;
    static const QString qry_geschenk_in;
    static const QString qry_geschenk_up;
    static const QString qry_geschenk_del;
    static const QString qry_bemerkung;
    static const QString qry_up_bemerkung;
    static const QString qry_gastliste;
    static const QString stp_gast_in;

    // Users and rights administration. The account statements themselves
    // are built by user_sql, since the server takes no parameters in them.
    static const QString qry_rolle;
    static const QString qry_del_rolle;
    static const QString qry_up_rolle;
    static const QString qry_set_rolle;
    static const QString qry_user_liste;
    static const QString qry_rolle_liste;
    static const QString qry_user;
    static const QString qry_neue_rolle;
    static const QString qry_andere_hosts;
    // The rights editor's rows: every rolle row but the version rows.
    static const QString tab_recht_filter;

    // Lists and exports: fixed lines with id lists pasted behind "in". The
    // lists are made of integers only, never of text.
    static QString qry_person_export(const IdListe &fest, const IdListe &nummer);
    static QString qry_geb_liste(const IdListe &fest, bool nur_geladene);

    // Printed reports: the statements behind their datasets and the templates.
    static QString qry_ListStimme(const IdListe &fest);
    static QString qry_MitgliederListe(const IdListe &fest, const IdListe &nummer, bool nur_geladene);
    static QString qry_etiketten(const IdListe &fest, bool nur_geladene);
    static const QString qry_telefon_name;
    static bericht::Template frp_mitglieder();
    static bericht::Template frp_etiketten();
    static bericht::Template frp_geburtstag();
    static bericht::Template frp_person();

    // The two statements that create_db puts in front of the schema script:
    // create the database unless it exists and make it current. The name is
    // quoted as an identifier, so any name creates exactly that database.
    static QString scr_create_schema(const QString &schema);
    static QString quoteIdentifier(const QString &name);

private:
    QString m_connectionName;
    bool m_connectionLost = false;
};

// The one data module of the running program (null when none exists).
extern Tdm_main *dm_main;
