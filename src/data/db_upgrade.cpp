#include "db_upgrade.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "helfer.h"
#include "stamm_regeln.h"
#include "platform/sharing.h"
#include "platform/messages.h"

#include "db/sql_util.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace db_access;

namespace db_upgrade {

namespace {

struct Schritt
{
    const char *von;
    const char *nach;
    // Each statement may run a second time on a database where it ran
    // before: the server commits every layout change on its own, so a step
    // cut short is simply run again.
    std::initializer_list<const char *> statements;
    // Procedures whose body changed: made again from the layout script, so
    // that an upgraded database runs the same code as a new one.
    std::initializer_list<const char *> prozeduren = {};
    // Work beyond statements, run as the step's last part; throws DbError.
    void (*danach)() = nullptr;
    // A check before the step changes anything; throws DbError.
    void (*davor)() = nullptr;
    // Mends rows that the step's new keys would refuse, before its
    // statements; adds what it changed, in German, to the list. Throws DbError.
    void (*ordnen)(QStringList &) = nullptr;
};

// A procedure's text as the layout script creates it, without the script's
// delimiter.
QString prozedurText(const char *name)
{
    const QString skript = stamm_regeln::namensvergleich_einsetzen(Tdm_main::scr_create_db);
    const qsizetype anfang = skript.indexOf(QStringLiteral("CREATE PROCEDURE `%1`").arg(QLatin1String(name)));
    const qsizetype ende = anfang < 0 ? -1 : skript.indexOf(QStringLiteral("END ;;"), anfang);
    if (ende < 0)
        throw DbError(QStringLiteral("Die Prozedur %1 fehlt im Aufbau der Datenbank.").arg(QLatin1String(name)));
    return skript.mid(anfang, ende + 3 - anfang);
}

// Sent as plain text: the server does not take routine bodies as prepared
// statements.
void direkt(const QString &sql)
{
    QSqlQuery query(connection());
    if (!query.exec(sql))
        throw sql_util::dbError(query.lastError());
}

// Helpers invited before could make and drop procedures, and one made by a
// helper ran in the owner's session with the owner's rights: their rights
// are mended (also on the whole server), code they left is removed.
void helferAbsichern()
{
    QString fehler;
    if (!helfer::absichern(connection(), &fehler))
        throw DbError(fehler);
}

// "create table if not exists" leaves a table someone made before under the
// same name. Where it lacks a column or key the program relies on (writes
// of replies count on the key (person, event) to find the row they change),
// the step stops before it changes anything, rather than end at the new
// version with writes that fail or rows found twice.
void gastmodellPruefen()
{
    struct Tabelle
    {
        const char *name;
        QStringList spalten;
        QString schluessel; // a unique key over these columns, in this order
    };
    const Tabelle tabellen[] = {
        {"haushalt", {"haushalt_pk", "name", "anschrift", "briefanrede"}, "haushalt_pk"},
        {"person_allergen", {"person_fk", "allergen"}, "person_fk,allergen"},
        {"menue", {"menue_pk", "fest_fk", "name"}, "fest_fk,name"},
        {"antwort",
         {"person_fk", "fest_fk", "eingeladen", "gesendet", "antwort", "antwort_am", "antwort_wie", "menue_fk"},
         "person_fk,fest_fk"},
    };
    for (const Tabelle &t : tabellen) {
        QSqlQuery c = prepare(QStringLiteral("select lower(column_name) from information_schema.columns where "
                                             "table_schema = database() and table_name = :t"));
        c.bindValue(QStringLiteral(":t"), QLatin1String(t.name));
        exec(c);
        QStringList da;
        while (c.next())
            da << c.value(0).toString();
        if (da.isEmpty())
            continue;
        QStringList fehlt;
        for (const QString &s : t.spalten)
            if (!da.contains(s))
                fehlt << s;
        QSqlQuery k = prepare(QStringLiteral("select lower(group_concat(column_name order by seq_in_index)) from "
                                             "information_schema.statistics where table_schema = database() and "
                                             "table_name = :t and non_unique = 0 group by index_name"));
        k.bindValue(QStringLiteral(":t"), QLatin1String(t.name));
        exec(k);
        bool schluessel = false;
        while (k.next())
            schluessel = schluessel || k.value(0).toString() == t.schluessel;
        if (!schluessel)
            fehlt << QStringLiteral("eindeutiger Schlüssel (%1)").arg(QString(t.schluessel).replace(QLatin1Char(','),
                                                                                                  QStringLiteral(", ")));
        if (!fehlt.isEmpty())
            throw DbError(QStringLiteral("Die Tabelle „%1“ gibt es in der Datenbank schon, aber nicht so, wie das "
                                         "Programm sie braucht (es fehlt: %2). Bitte sie umbenennen oder entfernen, "
                                         "dann noch einmal anpassen.")
                              .arg(QLatin1String(t.name), fehlt.join(QStringLiteral(", "))));
    }
}

// The master-data names as the key compares them (see the layout script):
// one column for events, salutations and number kinds; a place's postal
// code together with its name.
struct Stammname
{
    const char *tabelle;
    const char *key;
    const char *art;        // the German word in the report
    const char *spalte;     // the name (a place's name)
    const char *plz;        // a place's postal code, else nullptr
};

const Stammname stammnamen[] = {
    {"stimme", "stimme_pk", "Fest", "art_stimme", nullptr},
    {"anrede", "anrede_pk", "Anrede", "anrede_name", nullptr},
    {"nummer", "nummer_pk", "Nummerart", "art_nummer", nullptr},
    {"ort", "ort_pk", "Ort", "ortname", "plz"},
};

// The comparison form of table alias a's row as the key's columns hold it
// (see the layout script), one expression per column, in the keys'
// collation; the first is NULL for a row without a name. Kept apart, not
// joined into one text: that collation takes control characters as
// nothing, so no separator would keep postal code and name apart.
QStringList vergleichsform(const Stammname &t, const QString &a, const QString &vergleich)
{
    const QString name = a + QLatin1Char('.') + QLatin1String(t.spalte);
    if (!t.plz)
        return {QStringLiteral("nullif(trim(%1), '') collate %2").arg(name, vergleich)};
    const QString plz = a + QLatin1Char('.') + QLatin1String(t.plz);
    return {QStringLiteral("if(nullif(trim(%1), '') is null and nullif(trim(%2), '') is null, null, "
                           "ifnull(trim(%1), '')) collate %3")
                .arg(plz, name, vergleich),
            QStringLiteral("ifnull(trim(%1), '') collate %2").arg(name, vergleich)};
}

// The first n characters of text as the server counts them (one for each
// character, also for those Qt holds in two halves), never half of one.
QString zeichenLinks(const QString &text, int n)
{
    qsizetype i = 0;
    for (int gezaehlt = 0; i < text.size() && gezaehlt < n; ++gezaehlt)
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

// Names that were there twice before their key: the first row (lowest
// key) keeps its name, each later one gets " (2)", " (3)", … (cut to the
// column's width, and a number no other row holds), so that every row
// stays with every guest, number and list that refers to it, and the
// planners can merge or rename them in the editor. Run again after a stop
// it finds only those not yet renamed.
void stammnamenOrdnen(QStringList &bericht)
{
    const QString vergleich = stamm_regeln::namensvergleich();
    for (const Stammname &t : stammnamen) {
        QSqlQuery breite = prepare(QStringLiteral(
            "select character_maximum_length from information_schema.columns where table_schema = database() "
            "and table_name = :t and column_name = :c"));
        breite.bindValue(QStringLiteral(":t"), QLatin1String(t.tabelle));
        breite.bindValue(QStringLiteral(":c"), QLatin1String(t.spalte));
        exec(breite);
        const int laenge = breite.next() ? breite.value(0).toInt() : 0;
        const QStringList form = vergleichsform(t, QStringLiteral("a"), vergleich);
        const QStringList formB = vergleichsform(t, QStringLiteral("b"), vergleich);
        QStringList spalten, gleich;
        for (int i = 0; i < formB.size(); ++i) {
            spalten << QStringLiteral("%1 as f%2").arg(formB.at(i)).arg(i);
            gleich << QStringLiteral("%1 = d.f%2").arg(form.at(i)).arg(i);
        }
        // The later rows of every name, oldest first. Grouped, not each row
        // against every other: a table of many thousand places is found
        // through in a moment, not in minutes.
        QSqlQuery spaeter =
            run(QStringLiteral("select a.%1, a.%2%3 from %4 a join (select %5, min(b.%1) as erster from %4 b "
                               "where %6 is not null group by %7 having count(*) > 1) d "
                               "on %8 and a.%1 > d.erster order by a.%1")
                    .arg(QLatin1String(t.key), QLatin1String(t.spalte),
                         t.plz ? QStringLiteral(", a.") + QLatin1String(t.plz) : QString(), QLatin1String(t.tabelle),
                         spalten.join(QStringLiteral(", ")), formB.first(), formB.join(QStringLiteral(", ")),
                         gleich.join(QStringLiteral(" and "))));
        struct Zeile
        {
            QVariant key;
            QString name, plz;
        };
        QList<Zeile> zeilen;
        while (spaeter.next())
            zeilen.append({spaeter.value(0), spaeter.value(1).toString(),
                           t.plz ? spaeter.value(2).toString() : QString()});
        for (const Zeile &z : std::as_const(zeilen)) {
            const QString alt = z.name.trimmed();
            for (int n = 2;; ++n) {
                const QString zusatz = QStringLiteral(" (%1)").arg(n);
                const QString neu =
                    (laenge > 0 ? zeichenLinks(alt, qMax(0, laenge - int(zusatz.size()))).trimmed() : alt) + zusatz;
                // The server compares: a free name is one no other row holds
                // in the same comparison form.
                QSqlQuery frei = prepare(
                    t.plz ? QStringLiteral("select count(*) from %1 a where %2 = ifnull(trim(:plz), '') and "
                                           "%3 = trim(:neu)")
                                .arg(QLatin1String(t.tabelle), form.at(0), form.at(1))
                          : QStringLiteral("select count(*) from %1 a where %2 = trim(:neu)")
                                .arg(QLatin1String(t.tabelle), form.at(0)));
                if (t.plz)
                    frei.bindValue(QStringLiteral(":plz"), z.plz);
                frei.bindValue(QStringLiteral(":neu"), neu);
                exec(frei);
                if (frei.next() && frei.value(0).toLongLong() > 0)
                    continue;
                QSqlQuery umbenennen = prepare(QStringLiteral("update %1 set %2 = :neu where %3 = :key")
                                                   .arg(QLatin1String(t.tabelle), QLatin1String(t.spalte),
                                                        QLatin1String(t.key)));
                umbenennen.bindValue(QStringLiteral(":neu"), neu);
                umbenennen.bindValue(QStringLiteral(":key"), z.key);
                exec(umbenennen);
                const QString vorher = t.plz ? QString(z.plz.trimmed() + QLatin1Char(' ') + alt).trimmed() : alt;
                const QString nachher = t.plz ? QString(z.plz.trimmed() + QLatin1Char(' ') + neu).trimmed() : neu;
                bericht << QStringLiteral("%1 \"%2\" (Nr. %3) gab es mehrfach und heißt jetzt \"%4\".")
                               .arg(QLatin1String(t.art), vorher, z.key.toString(), nachher);
                break;
            }
        }
    }
}

// Postal codes are text: "04109" keeps its zero. Stored numbers become their
// digits unchanged; nobody can tell which of them lost a zero.
const Schritt schritte[] = {
    // The hand-over also puts a guest on the list of a second event.
    {"1.1.0.0", "1.2.0.0", {"alter table ort modify plz varchar(10) null default null"}, {"in_gastlist"}},
    // An earlier release adapted databases to 1.2.0.0 without the new
    // hand-over (guests reached the first event's list only) and made new
    // ones without its lock (two hand-overs at once listed a guest twice).
    {"1.2.0.0", "1.2.1.0", {}, {"in_gastlist"}},
    // The procedures made again by the owner: whoever ran an earlier step is
    // their definer, and with it the one whose rights they run with.
    {"1.2.1.0", "1.2.2.0", {}, {"in_gastlist", "in_person_data", "ordnung_in"}, helferAbsichern},
    // A new guest's first name took 30 characters where the column takes
    // 50: a guest imported with a longer one could never be made anew.
    {"1.2.2.0", "1.2.3.0", {}, {"in_person_data"}},
    // Households, companions, age groups, replies per event, meals and
    // allergens: new tables and nullable columns only, so that guests,
    // events and flags stay exactly as they were and older programs keep
    // working on the database.
    {"1.2.3.0",
     "1.3.0.0",
     {"create table if not exists haushalt (haushalt_pk mediumint(9) not null auto_increment, "
      "name varchar(100) default null, anschrift varchar(300) default null, briefanrede varchar(200) default null, "
      "primary key (haushalt_pk)) engine=InnoDB default charset=utf8mb4",
      "alter table person add column if not exists haushalt_fk mediumint(9) default null, "
      "add column if not exists begleitung_von mediumint(9) default null, "
      "add column if not exists altersgruppe char(1) default null, "
      "add column if not exists ernaehrung varchar(200) default null",
      "alter table person add constraint fk_person_haushalt foreign key if not exists (haushalt_fk) "
      "references haushalt (haushalt_pk) on delete set null",
      "alter table person add constraint fk_person_begleitung foreign key if not exists (begleitung_von) "
      "references person (person_pk) on delete cascade",
      "create table if not exists person_allergen (person_fk mediumint(9) not null, allergen tinyint(4) not null, "
      "primary key (person_fk, allergen), constraint fk_allergen_person foreign key (person_fk) "
      "references person (person_pk) on delete cascade) engine=InnoDB default charset=utf8mb4",
      "create table if not exists menue (menue_pk mediumint(9) not null auto_increment, "
      "fest_fk mediumint(9) not null, name varchar(30) not null, primary key (menue_pk), "
      "unique key menue_fest_name (fest_fk, name), constraint fk_menue_fest foreign key (fest_fk) "
      "references stimme (stimme_pk) on delete cascade) engine=InnoDB default charset=utf8mb4",
      "create table if not exists antwort (person_fk mediumint(9) not null, fest_fk mediumint(9) not null, "
      "eingeladen tinyint(1) not null default 1, gesendet date default null, "
      "antwort char(1) not null default 'O', antwort_am date default null, antwort_wie varchar(10) default null, "
      "menue_fk mediumint(9) default null, primary key (person_fk, fest_fk), key fk_antwort_fest (fest_fk), "
      "key fk_antwort_menue (menue_fk), "
      "constraint fk_antwort_person foreign key (person_fk) references person (person_pk) on delete cascade, "
      "constraint fk_antwort_fest foreign key (fest_fk) references stimme (stimme_pk) on delete cascade, "
      "constraint fk_antwort_menue foreign key (menue_fk) references menue (menue_pk) on delete set null) "
      "engine=InnoDB default charset=utf8mb4"},
     {},
     nullptr,
     gastmodellPruefen},
    // A primary key on every table, for clusters that replicate rows by it;
    // the new columns are invisible, so every statement reads and writes the
    // tables as before.
    {"1.3.0.0",
     "1.3.1.0",
     {"alter table rolle add column if not exists rolle_pk int(10) unsigned not null auto_increment invisible "
      "primary key first",
      "alter table ordnung add column if not exists ordnung_pk int(10) unsigned not null auto_increment invisible "
      "primary key first",
      // A guest on an event's list twice (two hand-overs at once) keeps the
      // first row (lowest key); later copies go, with seats and wishes of the
      // seating plan made on those copies.
      "delete g from gast g join gast k on k.fest_fk = g.fest_fk and k.person_fk = g.person_fk "
      "and k.gast_pk < g.gast_pk",
      "alter table gast add unique key if not exists gast_fest_person (fest_fk, person_fk)"},
     {"in_gastlist"}},
    // Master-data names unique by a key of the server (see the layout
    // script), which holds across the servers of a cluster where no lock
    // does; names there twice are renamed first, and the renaming reported.
    {"1.3.1.0",
     "1.3.2.0",
     {"alter table stimme add column if not exists art_stimme_eindeutig varchar(15) collate {namensvergleich} generated always as "
      "(nullif(trim(art_stimme), '')) stored invisible, "
      "add unique key if not exists stimme_name_eindeutig (art_stimme_eindeutig)",
      "alter table anrede add column if not exists anrede_name_eindeutig varchar(20) collate {namensvergleich} generated always as "
      "(nullif(trim(anrede_name), '')) stored invisible, "
      "add unique key if not exists anrede_name_eindeutig (anrede_name_eindeutig)",
      "alter table nummer add column if not exists art_nummer_eindeutig varchar(15) collate {namensvergleich} generated always as "
      "(nullif(trim(art_nummer), '')) stored invisible, "
      "add unique key if not exists nummer_name_eindeutig (art_nummer_eindeutig)",
      "alter table ort add column if not exists plz_eindeutig varchar(10) collate {namensvergleich} generated always as "
      "(if(nullif(trim(plz), '') is null and nullif(trim(ortname), '') is null, null, ifnull(trim(plz), ''))) "
      "stored invisible, "
      "add column if not exists ortname_eindeutig varchar(25) collate {namensvergleich} generated always as (ifnull(trim(ortname), '')) "
      "stored invisible, "
      "add unique key if not exists ort_name_eindeutig (plz_eindeutig, ortname_eindeutig)"},
     {},
     nullptr,
     nullptr,
     stammnamenOrdnen},
    // The names' keys compared in the tables' collation, which gives every
    // character beyond the first plane one weight ("Party 🎉" was "Party
    // 🎂") and takes "ß" as "s"; now in the collation every check compares
    // in; the hand-over to an event by its name compares the same way.
    // Names that the new one takes as one ("Straße" and "Strasse") are
    // renamed first, as in the step before; names that step renamed because
    // the old collation took them as one keep their new names.
    {"1.3.2.0",
     "1.3.3.0",
     {"alter table stimme modify column art_stimme_eindeutig varchar(15) collate {namensvergleich} generated always "
      "as (nullif(trim(art_stimme), '')) stored invisible",
      "alter table anrede modify column anrede_name_eindeutig varchar(20) collate {namensvergleich} generated always "
      "as (nullif(trim(anrede_name), '')) stored invisible",
      "alter table nummer modify column art_nummer_eindeutig varchar(15) collate {namensvergleich} generated always "
      "as (nullif(trim(art_nummer), '')) stored invisible",
      "alter table ort modify column plz_eindeutig varchar(10) collate {namensvergleich} generated always as "
      "(if(nullif(trim(plz), '') is null and nullif(trim(ortname), '') is null, null, ifnull(trim(plz), ''))) "
      "stored invisible, "
      "modify column ortname_eindeutig varchar(25) collate {namensvergleich} generated always as "
      "(ifnull(trim(ortname), '')) stored invisible"},
     {"ordnung_in"},
     nullptr,
     nullptr,
     stammnamenOrdnen},
};

// A database reached through an invitation is the owner's: its helpers do
// not change its layout (they may not make procedures).
bool eingeladen()
{
    return !sharing::caFor(sharing::serverOf(connection().hostName())).isEmpty();
}

} // namespace

QString aktuelle_version()
{
    return QString::fromLatin1(std::end(schritte)[-1].nach);
}

QString db_version()
{
    QSqlQuery query = prepare(Tdm_main::qry_version);
    query.bindValue(QStringLiteral(":ver"), QStringLiteral("ver_db"));
    exec(query);
    return query.next() ? text(query, QStringLiteral("recht")).trimmed() : QString();
}

QStringList schritte_ab(const QString &version)
{
    QStringList result;
    QString stand = version;
    for (const Schritt &s : schritte) {
        if (stand == QLatin1String(s.von)) {
            stand = QLatin1String(s.nach);
            result << stand;
        }
    }
    return result;
}

Ergebnis ausfuehren()
{
    Ergebnis e;
    try {
        e.von = db_version();
        e.nach = e.von;
        if (!schritte_ab(e.von).isEmpty() && eingeladen()) {
            e.ok = false;
            e.fehler = QStringLiteral("Den Aufbau der Datenbank passt nur an, wer sie teilt (auf dessen Computer).");
            return e;
        }
        for (const Schritt &s : schritte) {
            if (e.nach != QLatin1String(s.von))
                continue;
            if (s.davor)
                s.davor();
            // In one transaction: the renaming is whole or not at all.
            const auto ordnen = [&] {
                Transaction transaction;
                QStringList bericht;
                s.ordnen(bericht);
                transaction.commit();
                e.hinweise << bericht;
                return !bericht.isEmpty();
            };
            if (s.ordnen)
                ordnen();
            for (int versuch = 1;; ++versuch) {
                try {
                    for (const char *statement : s.statements)
                        run(stamm_regeln::namensvergleich_einsetzen(QString::fromUtf8(statement)));
                    break;
                } catch (const DbError &) {
                    // Other planners keep working while the layout changes:
                    // a name written twice since the renaming makes the new
                    // key fail. It is renamed as well, and the key tried
                    // again; any other refusal stands.
                    if (!s.ordnen || versuch == 3 || !ordnen())
                        throw;
                }
            }
            for (const char *name : s.prozeduren) {
                // Replaced in one statement: the procedure never goes missing,
                // and the rights given on it stay.
                direkt(QStringLiteral("CREATE OR REPLACE") + prozedurText(name).mid(6));
            }
            if (s.danach)
                s.danach();
            Transaction transaction;
            QSqlQuery query = prepare(Tdm_main::qry_set_db_version);
            query.bindValue(QStringLiteral(":neu"), QLatin1String(s.nach));
            query.bindValue(QStringLiteral(":alt"), QLatin1String(s.von));
            exec(query);
            transaction.commit();
            e.nach = QLatin1String(s.nach);
        }
    } catch (const DbError &error) {
        e.ok = false;
        e.fehler = error.message();
    }
    return e;
}

bool beim_anmelden(const QString &rolle)
{
    // Only an administrator is asked; other levels work on the older layout
    // without a word (the postcodes then keep what the number column holds).
    if (rolle != QLatin1String("ERWEITERT"))
        return false;
    // Nor a helper: the owner adapts the database.
    if (eingeladen())
        return false;
    QString version;
    try {
        version = db_version();
    } catch (const DbError &error) {
        msg::error(error.message() + QStringLiteral(" Datenbankversion kann nicht ermittelt werden"), error.details());
        return false;
    }
    if (schritte_ab(version).isEmpty())
        return version == aktuelle_version();
    if (!msg::confirm(QStringLiteral("Die Datenbank hat den Aufbau %1, dieses Programm arbeitet mit %2. "
                                     "Soll die Datenbank jetzt angepasst werden?")
                          .arg(version, aktuelle_version())))
        return false;
    const Ergebnis e = ausfuehren();
    // Renamed rows are told in any case: the planners find them under their new names.
    const QString umbenannt =
        e.hinweise.isEmpty() ? QString() : QLatin1Char('\n') + e.hinweise.join(QLatin1Char('\n'));
    if (!e.ok) {
        msg::error(e.fehler + QStringLiteral(" Die Datenbank kann nicht angepasst werden.") + umbenannt);
        return false;
    }
    msg::information(QStringLiteral("Die Datenbank wurde auf den Aufbau %1 angepasst.").arg(e.nach) + umbenannt);
    return true;
}

} // namespace db_upgrade
