/*
 * Reads the data for the person export and the birthday list. Both methods run a parameterless
 * statement through open_forward, look up the column positions once by name, then walk the rows a
 * single time and turn each value into text with text_at. The person export can hand its rows to a
 * callback one by one, which avoids holding them all; the birthday list is appended to the
 * caller's lists. Errors end in reported, which yields -1.
 */
#include "db_pipe.h"

#include "db/main_dm.h"
#include "db/sql_util.h"
#include "db_access.h"
#include "db_rows.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

using namespace db_access;

namespace {

// A statement without parameters, its rows fetched as the server sends them:
// the exports read up to hundreds of thousands of rows once, front to back.
QSqlQuery open_forward(const QString &statement)
{
    QSqlQuery query(connection());
    // Has to be set before exec to take effect. Afterwards the rows can only be stepped forwards,
    // so no caller may go back or read them twice.
    query.setForwardOnly(true);
    if (!query.exec(statement))
        throw sql_util::dbError(query.lastError());
    return query;
}

// Date columns become day.month.year, for example 2024-03-05 gives 05.03.2024, and a null date
// gives an empty string. Other types, date with time among them, take QVariant's own text form.
QString text_at(const QSqlQuery &query, int index)
{
    const QVariant v = query.value(index);
    return v.userType() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
}

} // namespace

// Collects a copy of every row; for large exports the callback overload needs far less memory.
int db_pipe::export_person(const IdListe &fest, const IdListe &nummer, ExportListen &rows)
{
    return export_person(fest, nummer, [&rows](const ExportZeile &row) { rows.append(row); });
}

// Calls each once per row while the query is still open. After an error the rows already delivered
// stay delivered, so a caller writing a file must treat it as incomplete when -1 comes back.
int db_pipe::export_person(const IdListe &fest, const IdListe &nummer,
                           const std::function<void(const ExportZeile &)> &each)
{
    return reported(QStringLiteral(" Die Daten für den Export können nicht aus der Datenbank gelesen werden"), -1, [&] {
        QSqlQuery query = open_forward(Tdm_main::qry_person_export(fest, nummer));
        // record() builds a new object on each call, so it is taken once, and the positions found
        // in it serve for all rows.
        const QSqlRecord record = query.record();
        const auto at = [&record](const char *column) { return record.indexOf(QLatin1String(column)); };
        const int stimme = at("stimme_fk"), name = at("name"), vorname = at("vorname"), str_name = at("str_name"),
                  haus_nr = at("haus_nr"), adr_zusatz = at("adr_zusatz"), plz = at("plz"), ortname = at("ortname"),
                  nummer_art = at("nummer_fk"), nummer_col = at("nummer"), anrede = at("anrede_name"),
                  eingeladen = at("FORMAT_eingeladen"), versendet = at("FORMAT_versendet"),
                  verdankt = at("FORMAT_geschenkdanke"), geantwortet = at("FORMAT_geantwortet");
        // One object is reused for all rows, and the loop reassigns these fields each time. A
        // callback that wants to keep a row must copy it, not store the reference.
        ExportZeile row;
        while (db_rows::next(query)) {
            row.stimme = text_at(query, stimme);
            row.name = text_at(query, name);
            row.vorname = text_at(query, vorname);
            row.str_name = text_at(query, str_name);
            row.haus_nr = text_at(query, haus_nr);
            row.adr_zusatz = text_at(query, adr_zusatz);
            row.plz = text_at(query, plz);
            row.ortname = text_at(query, ortname);
            row.nummer_art = text_at(query, nummer_art);
            row.nummer = text_at(query, nummer_col);
            row.anrede = text_at(query, anrede);
            row.eingeladen = text_at(query, eingeladen);
            row.versendet = text_at(query, versendet);
            row.verdankt = text_at(query, verdankt);
            row.geantwortet = text_at(query, geantwortet);
            each(row);
        }
        return 0;
    });
}

int db_pipe::geburtstag_liste(const IdListe &fest, bool nur_geladene, GeburtstagListen &rows)
{
    // The four lists grow together, one entry each per row. No rows means nothing is appended and
    // the result is still 0; there is no blank placeholder as in the person detail lists.
    return reported(QStringLiteral(" Geburtstagsliste kann nicht zusammen gestellt werden"), -1, [&] {
        QSqlQuery query = open_forward(Tdm_main::qry_geb_liste(fest, nur_geladene));
        const QSqlRecord record = query.record();
        const int name = record.indexOf(QStringLiteral("name")), vorname = record.indexOf(QStringLiteral("vorname")),
                  datum = record.indexOf(QStringLiteral("geburtsdatum")), alter = record.indexOf(QStringLiteral("alt"));
        while (db_rows::next(query)) {
            rows.name << text_at(query, name);
            rows.vorname << text_at(query, vorname);
            rows.geburtsdatum << text_at(query, datum);
            rows.alter << text_at(query, alter);
        }
        return 0;
    });
}
