#include "db_pipe.h"

#include "db/main_dm.h"
#include "db/sql_util.h"
#include "db_access.h"
#include "db_rows.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <array>

using namespace db_access;

namespace {

// A statement without parameters, its rows fetched as the server sends them:
// the exports read up to hundreds of thousands of rows once, front to back.
QSqlQuery open_forward(const QString &statement)
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.exec(statement))
        throw DbError(sql_util::errorText(query.lastError()));
    return query;
}

// Reads the columns into the lists, row by row. Texts that recur share one
// copy: in the columns marked few (event, places, kinds, "ja"/"nein") every
// value is looked up among those seen; elsewhere a value equal to the one
// above (a guest listed again for a further number) shares it. An export of
// 200 000 rows would otherwise hold millions of equal small texts.
template <std::size_t N>
void read_rows(QSqlQuery &query, const std::array<const char *, N> &columns, const std::array<QStringList *, N> &lists,
               const std::array<bool, N> &few = {})
{
    std::array<int, N> index{};
    std::array<QSet<QString>, N> seen;
    const QSqlRecord record = query.record();
    for (std::size_t c = 0; c < N; ++c)
        index[c] = record.indexOf(QLatin1String(columns[c]));
    while (db_rows::next(query)) {
        for (std::size_t c = 0; c < N; ++c) {
            const QVariant v = query.value(index[c]);
            QString value =
                v.userType() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
            QStringList &list = *lists[c];
            if (few[c])
                list.append(*seen[c].insert(std::move(value)));
            else if (!list.isEmpty() && list.constLast() == value)
                list.append(list.constLast());
            else
                list.append(std::move(value));
        }
    }
}

} // namespace

int db_pipe::export_person(const IdListe &fest, const IdListe &nummer, ExportListen &rows)
{
    return reported(QStringLiteral(" Die Daten für den Export können nicht aus der Datenbank gelesen werden"), -1, [&] {
        QSqlQuery query = open_forward(Tdm_main::qry_person_export(fest, nummer));
        read_rows<15>(query,
                      {"stimme_fk", "name", "vorname", "str_name", "haus_nr", "adr_zusatz", "plz", "ortname",
                       "nummer_fk", "nummer", "anrede_name", "FORMAT_eingeladen", "FORMAT_versendet",
                       "FORMAT_geschenkdanke", "FORMAT_geantwortet"},
                      {&rows.stimme, &rows.name, &rows.vorname, &rows.str_name, &rows.haus_nr, &rows.adr_zusatz,
                       &rows.plz, &rows.ortname, &rows.nummer_art, &rows.nummer, &rows.anrede, &rows.eingeladen,
                       &rows.versendet, &rows.verdankt, &rows.geantwortet},
                      {true, false, false, false, false, true, true, true, true, false, true, true, true, true, true});
        return 0;
    });
}

int db_pipe::geburtstag_liste(const IdListe &fest, bool nur_geladene, GeburtstagListen &rows)
{
    return reported(QStringLiteral(" Geburtstagsliste kann nicht zusammen gestellt werden"), -1, [&] {
        QSqlQuery query = open_forward(Tdm_main::qry_geb_liste(fest, nur_geladene));
        read_rows<4>(query, {"name", "vorname", "geburtsdatum", "alt"},
                     {&rows.name, &rows.vorname, &rows.geburtsdatum, &rows.alter});
        return 0;
    });
}
