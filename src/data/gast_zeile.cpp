/*
 * Turns one guest's values into a row of table person along three routes: the layout's procedure,
 * the correction of an existing row, and a multi-row insert. The first two walk the parameter
 * table and look each value up by column name, while the multi-row insert takes names and values
 * straight from spalten in its order. A companion's row goes its own way, with a short insert that
 * names six columns. The functions keep no state between calls.
 */
#include "gast_zeile.h"

#include "data/db_access.h"
#include "data/db_rows.h"
#include "data/feldregeln.h"
#include "db/main_dm.h"

#include <QSqlQuery>
#include <QStringList>

namespace gast_zeile {

namespace {

// Which column each parameter of the layout's procedure and of the
// correction fills; the procedure takes the flags as booleans.
struct Parameter
{
    const char *spalte;
    const char *prozedur;
    const char *korrektur;
    bool flag = false;
};
// Binding goes by name, so the order here is free. Each spalte must match a name from spalten
// exactly: an unmatched one yields an invalid QVariant, which is bound as NULL.
constexpr Parameter parameter[] = {
    {"strasse", ":STR", ":str"},
    {"ort_fk", ":w_ORT", ":ort"},
    {"name", ":N_NAME", ":name"},
    {"vorname", ":V_NAME", ":vname"},
    {"geburtsdatum", ":GEB_DAT", ":geb_dat"},
    {"eintritsjahr", ":IN_JAHR", ":in_jahr"},
    {"eingeladen", ":EHREN", ":ehren", true},
    {"anrede_fk", ":ANREDE", ":anrede"},
    {"haus_nr", ":HAUS", ":hnr"},
    {"geworben", ":GEWOB", ":werbung"},
    {"adr_zusatz", ":ADR_ZUSATZ", ":adrz"},
    {"geschenk", ":GESCHENK", ":geschenk", true},
    {"danke", ":DANKE", ":danke", true},
    {"antwort", ":antwort", ":antwort", true},
};

QString namen(const QList<Spalte> &liste, const QString &muster)
{
    QStringList teile;
    for (const Spalte &s : liste)
        teile << muster.arg(s.name);
    return teile.join(QStringLiteral(", "));
}

} // namespace

// block_kopf takes the names and block_werte the values from this one list, so both stay in step.
// A further column also needs an entry in parameter and a higher block_spalten, now 14 columns
// plus the remark.
QList<Spalte> spalten(const Werte &w)
{
    // Composed (NFC), as the import reads every cell: a decomposed umlaut
    // would match no search and no guest on file.
    const auto textParam = [](const QString &t) {
        return db_rows::textParam(t.isNull() ? t : t.normalized(QString::NormalizationForm_C));
    };
    const auto flag = [](bool b) { return QVariant(int(b)); };
    return {
        {QLatin1String("ort_fk"), w.ort_fk},
        {QLatin1String("anrede_fk"), w.anrede_fk},
        {QLatin1String("name"), textParam(w.name)},
        {QLatin1String("vorname"), textParam(w.vorname)},
        {QLatin1String("strasse"), textParam(w.strasse)},
        {QLatin1String("geburtsdatum"), w.hat_geburtsdatum ? w.geburtsdatum : db_access::nullDate()},
        {QLatin1String("eintritsjahr"), w.eintritsjahr},
        {QLatin1String("eingeladen"), flag(w.eingeladen)},
        {QLatin1String("haus_nr"), textParam(w.haus_nr)},
        {QLatin1String("geworben"), textParam(w.geworben)},
        {QLatin1String("adr_zusatz"), textParam(w.adr_zusatz)},
        {QLatin1String("geschenk"), flag(w.geschenk)},
        {QLatin1String("danke"), flag(w.danke)},
        {QLatin1String("antwort"), flag(w.antwort)},
    };
}

QVariant wert(const Werte &w, QLatin1String spalte)
{
    for (const Spalte &s : spalten(w))
        if (s.name == spalte)
            return s.wert;
    return {};
}

int einfuegen(const Werte &w)
{
    using namespace db_access;
    QSqlQuery call = prepare(Tdm_main::stp_person_in_call);
    for (const Parameter &p : parameter) {
        const QVariant v = wert(w, QLatin1String(p.spalte));
        // The flags arrive from spalten as 0 or 1 and become booleans for the procedure only;
        // aendern binds the numbers.
        call.bindValue(QLatin1String(p.prozedur), p.flag ? QVariant(v.toBool()) : v);
    }
    exec(call);

    // The key comes from a statement of its own, which has to follow the call.
    QSqlQuery key = run(Tdm_main::stp_person_in_key);
    return db_rows::next(key) ? integer(key, QStringLiteral("person_Nr")) : 0;
}

void aendern(int person_pk, const Werte &w)
{
    QSqlQuery q = db_access::prepare(Tdm_main::qry_person_ubdate);
    for (const Parameter &p : parameter)
        q.bindValue(QLatin1String(p.korrektur), wert(w, QLatin1String(p.spalte)));
    q.bindValue(QStringLiteral(":prn"), person_pk);
    db_access::exec(q);
}

int begleitung_einfuegen(const Begleitung &b)
{
    QSqlQuery ein = db_access::prepare(QStringLiteral("insert into person (ort_fk, anrede_fk, name, haushalt_fk, "
                                                      "begleitung_von, eingeladen) values (?, ?, ?, ?, ?, ?)"));
    const QString name = feldregeln::gekuerzt(b.name, feldregeln::laenge("person", "name"));
    // The placeholders are positional, so this order must be that of the column list above.
    for (const QVariant &v :
         {b.ort_fk, b.anrede_fk, QVariant(name), QVariant(b.haushalt_fk), QVariant(b.begleitung_von), b.eingeladen})
        ein.addBindValue(v);
    db_access::exec(ein);
    return ein.lastInsertId().toInt();
}

QString block_kopf()
{
    // Default values suffice, since only the names are used.
    return QStringLiteral("insert into person (%1, bemerkung) values ").arg(namen(spalten({}), QStringLiteral("%1")));
}

// Appends without clearing, so rows collect in one list: two guests give 30 values.
void block_werte(QVariantList &werte, const Werte &w, const QString &bemerkung)
{
    for (const Spalte &s : spalten(w))
        werte << s.wert;
    // Last, as block_kopf names bemerkung after the other columns.
    werte << (bemerkung.isEmpty() ? QVariant() : QVariant(bemerkung));
}

} // namespace gast_zeile
