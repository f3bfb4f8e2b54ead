/*
 * Fills the selection lists for events, number kinds, salutations, places and guests, and turns a
 * key into its name or an event name into its key. The list getters differ in statement, columns,
 * error sentence and error entry and share lookupList for the rest; the single-value getters run
 * inside reported and read one row. Name lists and key lists come from separate calls, so a pair
 * matches by index only while both runs return the same rows in the same order.
 */
#include "db_pipe.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "db_rows.h"
#include "stamm_regeln.h"

#include <QList>
#include <QSqlRecord>
#include <QVariant>

#include <functional>
#include <optional>

using namespace db_access;

namespace {

// One lookup list: per row the texts of columns joined by one blank, an
// empty result giving one empty entry. On a database error the box is shown
// and the list comes back as far as it was filled, followed by errorEntry
// where the list has one (so that the name and key lists of events and of
// number kinds keep the same length when both fail).
QStringList lookupList(const QString &statement, const QStringList &columns, const QString &sentence,
                       const std::optional<QString> &errorEntry, const std::function<void(QSqlQuery &)> &bind = {})
{
    // Declared outside the lambda so that rows read before an error are still there afterwards.
    QStringList list;
    const bool read = reported(sentence, false, [&] {
        QSqlQuery query = prepare(statement);
        if (bind)
            bind(query);
        exec(query);
        // Places can be thousands of rows: find the columns once, not per row.
        QList<int> indexes;
        // Positions are kept in the order of columns, which is also the order of the parts in an
        // entry.
        for (const QString &column : columns)
            indexes << query.record().indexOf(column);
        db_rows::each(
            query,
            [&] {
                // At least one column is required, since first() needs an element. With plz 1234
                // and ortname Adorf the entry becomes "1234 Adorf"; with one column the loop does
                // not run and no blank is added. An empty second column leaves the blank at the
                // end.
                QString entry = query.value(indexes.first()).toString();
                for (qsizetype i = 1; i < indexes.size(); ++i)
                    entry += QLatin1Char(' ') + query.value(indexes.at(i)).toString();
                list << entry;
            },
            [&] { list << QString(); });
        return true;
    });
    // Applies only after an error: if two rows had been read, the list ends with three entries
    // where there is an errorEntry and with two where there is none. An empty QString counts as an
    // entry; std::nullopt adds nothing.
    if (!read && errorEntry)
        list << *errorEntry;
    return list;
}

// The first row's column as text; empty text when there is no row.
QString firstText(const QString &statement, const QString &parameter, const QVariant &value, const QString &column)
{
    QSqlQuery query = prepare(statement);
    // Bound as it comes, without textParam; the callers here pass numbers.
    query.bindValue(parameter, value);
    exec(query);
    return db_rows::next(query) ? text(query, column) : QString();
}

} // namespace

QStringList db_pipe::get_stimme()
{
    return lookupList(Tdm_main::qry_stimme, {QStringLiteral("art_stimme")},
                      QStringLiteral(". Die Stimmen können nicht ausgelesen werden."), QString());
}

// After an error the extra entry is "0" where get_stimme has an empty one, so the key list holds a
// number at that place. An empty table gives one empty entry in both.
QStringList db_pipe::get_stimme_id()
{
    return lookupList(Tdm_main::qry_stimme, {QStringLiteral("stimme_pk")},
                      QStringLiteral(". Die Stimmenschlüssel können nicht ausgelesen werden."), QStringLiteral("0"));
}

QStringList db_pipe::get_nummer()
{
    return lookupList(Tdm_main::qry_nummer, {QStringLiteral("art_nummer")},
                      QStringLiteral(". Die Nummerarten können nicht ausgelesen werden."), QString());
}

QStringList db_pipe::get_nummer_id()
{
    return lookupList(Tdm_main::qry_nummer, {QStringLiteral("nummer_pk")},
                      QStringLiteral(". Die Nummerartenschlüssel können nicht ausgelesen werden."),
                      QStringLiteral("0"));
}

// No extra entry after an error: the list is then empty or holds the rows read so far.
QStringList db_pipe::get_anrede()
{
    return lookupList(Tdm_main::qry_anrede, {QStringLiteral("anrede_name")},
                      QStringLiteral(". Die Anreden können nicht ausgelesen werden."), std::nullopt);
}

QStringList db_pipe::get_anrede_id()
{
    return lookupList(Tdm_main::qry_anrede, {QStringLiteral("anrede_pk")},
                      QStringLiteral(". Die Anreden id's können nicht ausgelesen werden."), std::nullopt);
}

QStringList db_pipe::get_ort()
{
    return lookupList(Tdm_main::qry_ort, {QStringLiteral("ortname")},
                      QStringLiteral(". Die Orte können nicht ausgelesen werden."), std::nullopt);
}

QStringList db_pipe::get_plz()
{
    return lookupList(Tdm_main::qry_ort, {QStringLiteral("plz")},
                      QStringLiteral(". Die Postleitzahlen können nicht ausgelesen werden."), std::nullopt);
}

QStringList db_pipe::get_ort_id()
{
    return lookupList(Tdm_main::qry_ort, {QStringLiteral("ort_pk")},
                      QStringLiteral(". Die Orteschlüssel können nicht ausgelesen werden."), std::nullopt);
}

QStringList db_pipe::get_plz_ort()
{
    return lookupList(Tdm_main::qry_ort, {QStringLiteral("plz"), QStringLiteral("ortname")},
                      QStringLiteral(". Die Orte können nicht ausgelesen werden."), std::nullopt);
}

QStringList db_pipe::get_namenliste()
{
    return lookupList(Tdm_main::qry_namen_liste, {QStringLiteral("name"), QStringLiteral("vorname")},
                      QStringLiteral(". Personenliste kann nicht erstellt werden."), std::nullopt);
}

// Runs a different statement from get_namenliste, so both statements must keep the same order if
// entries are to be paired by index.
QStringList db_pipe::get_namenliste_id()
{
    return lookupList(Tdm_main::qry_namen_liste_id, {QStringLiteral("person_pk")},
                      QStringLiteral(". Die Personenschlüssel können nicht ausgelesen werden."), std::nullopt);
}

// The lambda holds stimme by reference, which is enough because lookupList calls it before
// returning and does not keep it.
QStringList db_pipe::get_stimmenname(const QString &stimme)
{
    return lookupList(
        stamm_regeln::namensvergleich_einsetzen(Tdm_main::qry_namen_list_stimme), {QStringLiteral("namen")},
        QStringLiteral(" Die Namen können nicht aus der Datenbank gelesen werden"), std::nullopt,
        [&](QSqlQuery &query) { query.bindValue(QStringLiteral(":stimme"), db_rows::textParam(stimme)); });
}

// A single blank means a database error, an empty text means that no row was found.
QString db_pipe::get_pername(int nummer)
{
    return reported(QStringLiteral(" Der Name der Person konnte nicht ermittelt werden"), QStringLiteral(" "), [&] {
        return firstText(Tdm_main::qry_person_name, QStringLiteral(":nummer"), nummer, QStringLiteral("text"));
    });
}

// An error comes back as the text DB-Fehler, which a caller must not take for a stored name; an
// unknown key gives an empty text.
QString db_pipe::get_stimme_name(int num)
{
    return reported(
        QStringLiteral(" Der Name der Stimme kann nicht ermitelt werden"), QStringLiteral("DB-Fehler"), [&] {
            return firstText(Tdm_main::qry_stimme_name, QStringLiteral(":num"), num, QStringLiteral("art_stimme"));
        });
}

QString db_pipe::get_nummer_name(int num)
{
    return reported(
        QStringLiteral(" Der Name der Nummer kann nicht ermitelt werden"), QStringLiteral("DB-Fehler"), [&] {
            return firstText(Tdm_main::qry_nummer_name, QStringLiteral(":num"), num, QStringLiteral("art_nummer"));
        });
}

// 0 says that no row matched the name, -1 that the database failed; rule out both before using the
// result as a key.
int db_pipe::get_kat_id(const QString &stimme)
{
    return reported(QStringLiteral(" Die Nummer der Kategorie kann nicht ermittelt werden."), -1, [&] {
        QSqlQuery query = prepare(stamm_regeln::namensvergleich_einsetzen(Tdm_main::qry_get_katnummer));
        query.bindValue(QStringLiteral(":stimme"), db_rows::textParam(stimme));
        exec(query);
        return db_rows::next(query) ? integer(query, QStringLiteral("stimme_pk")) : 0;
    });
}
