#include "main_dm.h"

#include "output/id_liste.h"
#include "output/report_vorlagen.h"

#include <QAtomicInt>
#include <QPluginLoader>
#include <QStringList>
#include <QThreadPool>

#include <future>
#include <memory>


// Points to the module constructed last; a destructor clears it only if it still points to the
// object being destroyed.
Tdm_main *dm_main = nullptr;

namespace {

// The statements are kept line by line as the data module holds them.
QString sql(std::initializer_list<const char *> lines)
{
    // The line breaks also separate the words: "from rolle" and "where" on neighbouring lines
    // would otherwise run together. No break follows the last line, so code that appends to the
    // result brings its own.
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list.join(QLatin1Char('\n'));
}

// Gives each module its own connection name, db_connection_0, then db_connection_1. addDatabase
// with a name already in use would replace the existing connection.
QAtomicInt connectionCounter;

// The pending load of preload_driver(); used on the UI thread only.
std::shared_future<void> driverPreload;

} // namespace

void Tdm_main::preload_driver()
{
    // A shared_future stays valid after the load has finished, so this stops a second load for the
    // rest of the run, and several modules can wait on the same future.
    if (driverPreload.valid())
        return;
    // Library loading is thread-safe, and the plugin is loaded only once: the
    // driver factory later finds it in memory.
    auto load = std::make_shared<std::packaged_task<void()>>(
        [] { QPluginLoader(QStringLiteral("sqldrivers/qsqlmysql")).load(); });
    driverPreload = load->get_future().share();
    // A packaged_task can be moved but not copied, so the lambda shares ownership of it, which
    // also keeps the task alive after this function returns. The future becomes ready even if load
    // reports failure, so a waiting constructor does not hang.
    QThreadPool::globalInstance()->start([load] { (*load)(); });
}

Tdm_main::Tdm_main(QObject *parent)
    : QObject(parent), m_connectionName(QStringLiteral("db_connection_%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    // Without a preload the future is not valid, and waiting on it would be undefined; addDatabase
    // then loads the driver itself.
    if (driverPreload.valid())
        driverPreload.wait();
    // This registers the connection without opening it. The host name is a starting value that can
    // be changed before the connection is opened.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    db.setHostName(QStringLiteral("localhost"));
    dm_main = this;
}

Tdm_main::~Tdm_main()
{
    {
        // The handle lives in its own block because removeDatabase must run when no QSqlDatabase
        // object uses the connection any more. The argument false keeps the lookup from opening a
        // closed connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    // A module created later may have taken over dm_main, and its pointer must survive the end of
    // this one.
    if (dm_main == this)
        dm_main = nullptr;
}

// Returns a handle that shares the one connection, not a new connection. Callers must not keep it
// beyond the module's lifetime, and a closed connection comes back closed.
QSqlDatabase Tdm_main::db_connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// Doubles each backtick inside the name, so a backtick in a name cannot end the quoted identifier
// early.
QString Tdm_main::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

// The character set applies only when the database is created here; an existing one keeps its own.
// The text ends with a line break so that a script can follow directly.
QString Tdm_main::scr_create_schema(const QString &schema)
{
    const QString id = quoteIdentifier(schema);
    return QLatin1String("CREATE DATABASE IF NOT EXISTS ") + id +
           QLatin1String(" CHARACTER SET utf8mb4;\nUSE ") + id + QLatin1String(";\n");
}

const QString Tdm_main::scr_new_index;

// Gives one row with exist = 1 for a known schema and no row at all for an unknown one, since the
// same comparison also stands in the where clause. A caller has to test for the row.
const QString Tdm_main::qry_schema = sql({
    "select if(SCHEMA_NAME = :db, true, false) as exist",
    "from INFORMATION_SCHEMA.SCHEMATA",
    "where SCHEMA_NAME = :db",
});

// user() is the name and host the client came with, CURRENT_USER() the account the server matched
// it to. The two can differ, for example when an account for host % admits a client from a named
// host.
const QString Tdm_main::qry_system = sql({
    "select ",
    "  VERSION() as version, ",
    "  now() as zeit, ",
    "  user() as benutzer, ",
    "  CURRENT_USER() as angemeldet, ",
    "  SESSION_USER() as 'session', ",
    "  SYSTEM_USER() as system,",
    "  DATABASE() as 'schema';",
});

// Table rolle also holds versions: for such a row, name is ver_db or ver_prog and recht carries
// the version instead of a right.
const QString Tdm_main::qry_version = sql({
    "select recht from rolle",
    "where name = :ver",
});

// The comparison with :alt makes the step conditional: if the stored version is not the expected
// one, no row changes. Repeating a finished step from 3 to 4 finds 4 and does nothing.
const QString Tdm_main::qry_set_db_version = sql({
    "update rolle set recht = :neu",
    "where name = 'ver_db' and recht = :alt",
});

const QString Tdm_main::qry_get_rolle = sql({
    "select recht from rolle",
    "where name = :name",
});

// MariaDB's roles are rows of mysql.user; the program's levels are no
// roles of the server (they live in table rolle).
const QString Tdm_main::qry_rolle = sql({
    "select User rolle from mysql.user",
    "where is_role = 'Y'",
    "order by User",
});

// Selects by name alone, and the version rows live in the same table, so the name must be that of
// an account.
const QString Tdm_main::qry_del_rolle = sql({
    "delete from rolle",
    "where name = :user",
});

const QString Tdm_main::qry_up_rolle = sql({
    "update rolle",
    "set recht = :rol",
    "where name = :user",
});

// Without a column list the values go by position, so this relies on rolle having exactly the
// columns name and recht in this order.
const QString Tdm_main::qry_set_rolle = sql({
    "insert into rolle",
    "values",
    "(:user, :rol)",
});

// MariaDB keeps its accounts in mysql.user (one row per name and host) and
// whether one is locked only in mysql.global_priv; roles are no accounts.
const QString Tdm_main::qry_user_liste = sql({
    "select u.User user_name, u.Host host, u.default_role rolle,",
    "  if(ifnull(json_value(g.Priv, '$.account_locked'), 'false') in ('true', '1'), 'N', 'Y') aktiv",
    "from mysql.user u",
    "left join mysql.global_priv g on g.User = u.User and g.Host = u.Host",
    "where u.is_role = 'N' and u.User <> ''",
    "order by u.User, u.Host",
});

// Returns the version rows as well; tab_recht_filter is the condition that leaves them out.
const QString Tdm_main::qry_rolle_liste = sql({
    "select name, recht from rolle",
});

// One account as the list shows it; the server shows no password.
const QString Tdm_main::qry_user = sql({
    "select u.Host host, u.default_role rolle,",
    "  if(ifnull(json_value(g.Priv, '$.account_locked'), 'false') in ('true', '1'), 'N', 'Y') aktiv",
    "from mysql.user u",
    "left join mysql.global_priv g on g.User = u.User and g.Host = u.Host",
    "where u.is_role = 'N' and u.User = :name",
    "order by u.Host = '%' desc, u.Host",
});

// The rolle row of a new or changed account, unless it has one.
const QString Tdm_main::qry_neue_rolle = sql({
    "insert into rolle (name, recht)",
    "select :user, :rol from dual",
    "where not exists (select 1 from rolle where name = :user2)",
});

// Accounts sharing the rolle row of a name besides the one at host: rolle
// keeps the name upper-cased and trimmed, the server tells case apart.
const QString Tdm_main::qry_andere_hosts = sql({
    "select count(*) anzahl from mysql.user",
    "where is_role = 'N' and upper(trim(User)) = :key",
    "  and not (User = :name and Host = :host)",
});

// A bare condition without the word where, for use as a filter on rows of rolle.
const QString Tdm_main::tab_recht_filter = QStringLiteral("name not in( 'ver_db', 'ver_prog')");

const QString Tdm_main::qry_stimme = sql({
    "select STIMME_PK, ART_STIMME  from stimme",
    "order by stimme_pk",
});

const QString Tdm_main::qry_nummer = sql({
    "select NUMMER_PK, ART_NUMMER from nummer",
    "order by nummer_pk",
});

const QString Tdm_main::qry_anrede = sql({
    "select ANREDE_PK, ANREDE_NAME from anrede",
    "order by ANREDE_PK",
});

const QString Tdm_main::qry_ort = sql({
    "select ORT_PK, PLZ, ortname  ",
    "from ort",
    "order by ortname, plz",
});

const QString Tdm_main::qry_namen_liste = sql({
    "select name, vorname from person",
    "order by name, vorname",
});

const QString Tdm_main::qry_namen_liste_id = sql({
    "select PERSON_PK from person",
    "order by name, vorname",
});

const QString Tdm_main::qry_namen_list_stimme = sql({
    "select b.art_stimme, concat(a.person_fk, ' ',c.name, ' ',c.vorname) as namen",
    "from ordnung a",
    " inner join stimme b on b.stimme_pk = a.stimme_fk",
    " inner join person c on c.person_pk = a.person_fk",
    "where b.art_stimme collate {namensvergleich} = :stimme",
    "order by c.name, c.vorname",
});

// concat yields NULL as soon as one part is NULL, so a guest without a vorname value gives a row
// with an empty result, which differs from no row for an unknown key.
const QString Tdm_main::qry_person_name = sql({
    "select concat(name, ' ', vorname) as text from person",
    "where person_pk = :nummer",
});

const QString Tdm_main::qry_stimme_name = sql({
    "select ART_STIMME from stimme",
    "where STIMME_PK = :num",
});

const QString Tdm_main::qry_nummer_name = sql({
    "select ART_NUMMER from nummer",
    "where NUMMER_PK = :num",
});

const QString Tdm_main::qry_get_katnummer = sql({
    "select stimme_pk from stimme",
    "where art_stimme collate {namensvergleich} = :stimme",
});

// Reads the view v_person, which supplies place and salutation as text beside their keys.
// qry_person_ubdate writes to table person and takes the keys ORT_FK and ANREDE_FK, so the texts
// are for display.
const QString Tdm_main::qry_person = sql({
    "select",
    " person_pk,",
    " ADR_ZUSATZ,",
    " BEMERKUNG,",
    " eingeladen,",
    " EINTRITSJAHR,",
    " GEBURTSDATUM,",
    " format_gebdat,",
    " GEWORBEN,",
    " HAUS_NR,",
    " NAME,",
    " ORT_FK,",
    " ORTNAME,",
    " PLZ,",
    " STR_NAME,",
    " VORNAME,",
    " ANREDE_NAME,",
    " ANREDE_FK,",
    " geschenk,",
    " danke,",
    " antwort",
    "from v_person where person_pk = :pnummer",
});

// The session variable carries the key into the procedure and back out, and the last statement
// returns it in a column named @person_Nr. The adjacent literals form one single line, as no comma
// separates them.
const QString Tdm_main::stp_person_in = sql({
    "SET @person_Nr = :person_Nr; CALL in_person_data(:STR, :w_ORT, :N_NAME, :V_NAME, :GEB_DAT, :IN_JAHR, :EHREN, "
    ":ANREDE, :HAUS, :GEWOB, :ADR_ZUSATZ, :GESCHENK, :DANKE, :antwort, @person_Nr); SELECT CAST(@person_Nr AS "
    "SIGNED) AS '@person_Nr'",
});

// The last argument stays a session variable because the procedure hands a value back through it,
// which a bound value could not receive.
const QString Tdm_main::stp_person_in_call = sql({
    "CALL in_person_data(:STR, :w_ORT, :N_NAME, :V_NAME, :GEB_DAT, :IN_JAHR, :EHREN, :ANREDE, :HAUS, :GEWOB, "
    ":ADR_ZUSATZ, :GESCHENK, :DANKE, :antwort, @person_Nr)",
});

// The server keeps this value per connection, so inserts by other clients do not disturb it. It
// must be read before the next insert on the same connection.
const QString Tdm_main::stp_person_in_key = sql({"SELECT LAST_INSERT_ID() AS person_Nr"});

// Overwrites all the listed columns, so the caller has to bind the unchanged values too. BEMERKUNG
// is not among them; qry_up_bemerkung saves it separately.
const QString Tdm_main::qry_person_ubdate = sql({
    "update person",
    " set NAME = :name,",
    "       VORNAME = :vname,",
    "      STRASSE = :str,",
    "      ORT_FK = :ort,",
    "      ADR_ZUSATZ = :adrz,",
    "      HAUS_NR = :hnr,",
    "      GEBURTSDATUM = :geb_dat,",
    "      eingeladen = :ehren,",
    "      EINTRITSJAHR = :in_jahr,",
    "      GEWORBEN = :werbung,",
    "      ANREDE_FK = :anrede,",
    "      geschenk = :geschenk,",
    "      danke = :danke,",
    "      antwort = :antwort",
    "where PERSON_PK = :prn",
});

// Names table person alone; this text itself removes nothing from telefon, ordnung or geschenk.
const QString Tdm_main::qry_delete_person = sql({
    "delete from person",
    "where person_pk = :id",
});

// Name and first name without blanks, as typed ("Muster Max" and
// "MusterMax" alike); :suche as the server compares (ü = u), :gefaltet with
// ä, ö, ü and ß written out as ae, oe, ue and ss on both sides, so that
// "mueller" finds "Müller" and "müller" finds "Mueller". "!" escapes "%" and
// "_" in the patterns, which are text, not wildcards.
const QString Tdm_main::qry_person_suche = sql({
    "select a.person_pk, a.name, a.vorname",
    "from person a",
    "where replace(upper(concat(coalesce(a.name, ''), coalesce(a.vorname, ''))), ' ', '') like :suche escape '!'",
    "   or replace(replace(replace(replace(replace(replace(upper(concat(coalesce(a.name, ''), coalesce(a.vorname, ''))),",
    "      'Ä', 'AE'), 'Ö', 'OE'), 'Ü', 'UE'), 'ß', 'SS'), 'ẞ', 'SS'), ' ', '') like :gefaltet escape '!'",
    "order by a.name, a.vorname",
});

// One row per guest, whose events stand together in one column: the row
// picked is the whole card, which is what a deletion removes. A guest
// without any event is listed too.
const QString Tdm_main::qry_personen_liste = sql({
    "select a.person_pk, a.name, a.vorname,",
    " group_concat(c.art_stimme order by c.stimme_pk separator ', ') as art_stimme",
    "from person a",
    " left join ordnung b on b.person_fk = a.person_pk",
    " left join stimme c on c.stimme_pk = b.stimme_fk",
    "group by a.person_pk, a.name, a.vorname",
    "order by a.name, a.vorname, a.person_pk",
});

// Gives a row in either case, with anzahl 0 for an unknown key, so the caller must look at the
// value and not at the presence of a row.
const QString Tdm_main::qry_person_da = sql({
    "select count(*) as anzahl",
    "from person",
    "where person_pk = :id",
});

const QString Tdm_main::qry_telefon = sql({
    "select  telefon_pk, NUMMER_FK,  NUMMER from telefon",
    "where PERSON_FK = :person",
    "order by telefon_pk",
});

const QString Tdm_main::qry_telefon_in = sql({
    "insert into telefon",
    "(NUMMER_FK, PERSON_FK, NUMMER)",
    "values",
    "(:nummer_art, :person, :nummer)",
});

const QString Tdm_main::qry_telefon_update = sql({
    "update telefon",
    "set NUMMER_FK = :nummer_art,",
    "     NUMMER = :nummer",
    "where TELEFON_PK = :id",
});

// The guest's key is checked as well, so a telefon_pk belonging to another guest deletes nothing.
const QString Tdm_main::qry_telefon_delete = sql({
    "delete from telefon",
    "where TELEFON_PK = :id",
    "  and PERSON_FK = :person",
});

const QString Tdm_main::qry_kategorie = sql({
    "select art_stimme",
    "from ordnung a",
    " inner join stimme b on b.stimme_pk = a.stimme_fk",
    "where person_fk = :person",
});

// The guest's events with their keys, so that the card writes them back by key.
const QString Tdm_main::qry_kategorie_keys = sql({
    "select a.stimme_fk, art_stimme",
    "from ordnung a",
    " inner join stimme b on b.stimme_pk = a.stimme_fk",
    "where person_fk = :person",
});

const QString Tdm_main::stp_ordnung_in = sql({"CALL ordnung_in(:person_id, :kat)"});

// Clears all events of the guest at once, while qry_kat_in adds a single one per execution.
const QString Tdm_main::qry_del_kat = sql({
    "delete from ordnung",
    "where person_fk = :person",
});

const QString Tdm_main::qry_kat_in = sql({
    "insert into ordnung",
    "(person_fk, stimme_fk)",
    "values",
    "(:person, :kategorie)",
});

const QString Tdm_main::qry_geschenk = sql({
    "select",
    " a.geschenk_pk as id,",
    " a.wan as wan,",
    " DATE_FORMAT(a.wan, '%d.%m.%Y') AS format_wan,",
    " a.was as was,",
    " a.danke as danke,",
    " if((a.danke = 1), 'ja', 'nein') as format_danke",
    "from geschenk a",
    "where a.person_fk = :person",
    "order by a.wan",
});

const QString Tdm_main::qry_geschenk_in = sql({
    "insert into geschenk",
    "(person_fk, wan, was, danke)",
    "values",
    "(:pers_nr, :datum, :was, :danke)",
});

const QString Tdm_main::qry_geschenk_up = sql({
    " update geschenk",
    "  set wan = :wan,",
    "  was = :was,",
    "  danke = :danke",
    "where geschenk_pk = :pk",
});

// As with the phone numbers, the guest's key must match too, or no row is deleted.
const QString Tdm_main::qry_geschenk_del = sql({
    "delete from geschenk",
    " where geschenk_pk = :id",
    " and PERSON_FK = :person",
});

const QString Tdm_main::qry_bemerkung = sql({
    "select rtrim(bemerkung) as bemerkung from person",
    "where person_pk = :persid",
});

const QString Tdm_main::qry_up_bemerkung = sql({
    "update person",
    "set bemerkung = :text",
    "where person_pk = :prn",
});

const QString Tdm_main::qry_gastliste = sql({
    "select a.person_fk as person_pk, a.STIMME_FK as fest_pk, c.name as name, c.vorname as vorname, c.eingeladen",
    "from ordnung a",
    "  join stimme b on b.stimme_pk = a.STIMME_FK and b.art_stimme collate {namensvergleich} = :fest",
    "  join person c on c.person_pk = a.PERSON_FK and c.eingeladen = true",
});

const QString Tdm_main::stp_gast_in = sql({"CALL in_gastlist(:pers_fk, :str_name, :str_vorname, :fest_fk)"});

// Both lists end their order with columns that tell rows apart where the
// required order leaves ties (a guest's numbers, equal birthdays), so that the
// same choice always gives the same file, from the program and from
// gastwerk-cli alike.
//
// The guest lists read the tables, not v_person_export: the view joins the
// numbers as an inner join, so a guest without any number would be missing,
// while the number filter's "is null" shows such a guest is meant to be
// listed once, with empty number columns. The view stays as it is, since other
// programs on the same database (the seating program) may read it.
QString Tdm_main::qry_person_export(const IdListe &fest, const IdListe &nummer)
{
    // Each combination of event and number makes a row: a guest in two chosen events with three
    // matching numbers appears six times. The id lists must bring their own parentheses. Those
    // around the or are needed because and binds tighter; without them, guests without a number
    // would be listed for events not chosen. A guest whose numbers are all of other kinds matches
    // neither half and is left out.
    return sql({"select b.art_stimme as stimme_fk, a.name, a.vorname, a.strasse as str_name, a.haus_nr, a.adr_zusatz,",
                " o.plz, o.ortname, c.art_nummer as nummer_fk, t.nummer, n.anrede_name,",
                " if(a.eingeladen = 1, 'ja', 'nein') as FORMAT_eingeladen,",
                " if(a.geschenk = 1, 'ja', 'nein') as FORMAT_versendet,",
                " if(a.danke = 1, 'ja', 'nein') as FORMAT_geschenkdanke,",
                " if(a.antwort = 1, 'ja', 'nein') as FORMAT_geantwortet",
                " from person a", "  join ordnung r on r.PERSON_FK = a.person_pk",
                "  join stimme b on b.stimme_pk = r.STIMME_FK ", "  join ort o on o.ort_pk = a.ort_fk",
                "  join anrede n on n.anrede_pk = a.anrede_fk", "  left join telefon t on t.person_fk = a.person_pk",
                "  left join nummer c on c.nummer_pk = t.nummer_fk "}) +
           QStringLiteral("\nwhere r.stimme_fk in ") + fest.text() + QStringLiteral("\n and (t.nummer_fk in ") +
           nummer.text() +
           QStringLiteral(" or t.nummer_fk is null)\n order by r.stimme_fk, a.name, a.vorname, t.nummer_fk, t.nummer");
}

// A guest saved without a date of birth holds 30.12.1899, and any date
// before 1900 means no date: such guests belong no more on the list than
// those whose date is NULL.
QString Tdm_main::qry_geb_liste(const IdListe &fest, bool nur_geladene)
{
    // distinct shows a guest who belongs to several chosen events once, which works because the
    // event is not among the selected columns. Sorting by monat and tag before the full date puts
    // the list in calendar order regardless of the year of birth.
    QString text = sql({"select distinct NAME, VORNAME, GEBURTSDATUM, ALT, MONAT, TAG", "from v_geburtstagsliste"}) +
                   QStringLiteral("\nwhere stimme_fk in ") + fest.text() +
                   QStringLiteral("\nand geburtsdatum is not null\nand geburtsdatum >= '1900-01-01'");
    if (nur_geladene)
        text += QStringLiteral("\nand eingeladen <> 0");
    return text + QStringLiteral("\norder by monat, tag, name, vorname, geburtsdatum");
}

QString Tdm_main::qry_ListStimme(const IdListe &fest)
{
    // The last line ends in "in " so that the list, which includes its parentheses, can follow
    // directly.
    return sql({"select stimme_pk, art_stimme from stimme", "where stimme_pk in "}) + fest.text();
}

QString Tdm_main::qry_MitgliederListe(const IdListe &fest, const IdListe &nummer, bool nur_geladene)
{
    // As in the export, a guest takes one row per event and matching number, and the parentheses
    // around the or keep the event filter in force for guests without a number.
    QString text = sql({"select b.art_stimme, a.name, a.vorname, a.strasse as str_name,",
                        "a.haus_nr, a.adr_zusatz, a.eingeladen, o.plz, o.ortname, t.nummer,",
                        "if(a.eingeladen = 1, 'ja', 'nein') as format_eingeladen", "  from person a",
                        "   join ordnung r on r.PERSON_FK = a.person_pk", "   join stimme b on b.stimme_pk = r.STIMME_FK",
                        "   join ort o on o.ort_pk = a.ort_fk", "   join anrede n on n.anrede_pk = a.anrede_fk",
                        "   left join telefon t on t.person_fk = a.person_pk", "  where r.stimme_fk in "}) +
                   fest.text() + QStringLiteral("\n     and (t.nummer_fk in ") + nummer.text() +
                   QStringLiteral(" or t.nummer_fk is null)");
    // The comparison drops guests whose eingeladen is NULL as well as those with 0.
    if (nur_geladene)
        text += QStringLiteral("\n     and a.eingeladen <> false");
    return text + QStringLiteral("\n order by a.name, a.vorname");
}

QString Tdm_main::qry_etiketten(const IdListe &fest, bool nur_geladene)
{
    // Moves the town up when there is no address supplement, so the label has no gap: with an
    // empty adr_zusatz, zusatz is "12345 Ort" and ort is NULL; otherwise zusatz is the supplement
    // and ort the town. distinct leaves one label per guest across several events, while the
    // selected key keeps two guests with equal names and addresses apart.
    QString text = sql({"select distinct", "a.person_pk as person,", "a.name as name, a.vorname as vname,",
                        "concat(a.str_name, ' ', a.haus_nr) as strasse,",
                        "if(a.adr_zusatz = '', concat(a.plz, ' ', a.ortname), a.adr_zusatz) as zusatz,",
                        "if(a.adr_zusatz = '', null, concat(a.plz, ' ', a.ortname)) as ort", "from v_person a",
                        " inner join ordnung c on c.person_fk = a.person_pk", "where c.stimme_fk in "}) +
                   fest.text();
    // The column is written without a table alias, so its name must stay unique among v_person and
    // ordnung.
    if (nur_geladene)
        text += QStringLiteral("\nand eingeladen <> false");
    return text;
}

// The inner join leaves out numbers whose kind has no row in nummer, and the order of the rows is
// not fixed.
const QString Tdm_main::qry_telefon_name = sql({
    "select b.art_nummer, a.nummer from telefon a",
    " inner join nummer b on b.nummer_pk = a.nummer_fk",
    "where a.person_fk = :person",
});

// This and the three functions below pass on templates built in report_vorlagen. The class header
// merely forward-declares bericht::Template, so code that calls them needs its full definition.
bericht::Template Tdm_main::frp_mitglieder()
{
    return report_vorlagen::frp_mitglieder();
}

bericht::Template Tdm_main::frp_etiketten()
{
    return report_vorlagen::frp_etiketten();
}

bericht::Template Tdm_main::frp_geburtstag()
{
    return report_vorlagen::frp_geburtstag();
}

bericht::Template Tdm_main::frp_person()
{
    return report_vorlagen::frp_person();
}
