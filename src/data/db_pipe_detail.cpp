/*
 * Reads and writes what hangs on a guest's card and exchanges the guest list with the seating
 * program. A member hands a statement from Tdm_main and its values to the helpers at the top,
 * which bind, run and, where asked, commit it. Database errors leave the helpers as exceptions and
 * end in reported, which gives the caller the fallback value, or in raised, which takes none.
 * Reads into caller-supplied lists append without clearing, so fresh lists are needed if entries
 * with the same index are to belong to one row.
 */
#include "db_pipe.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "db_rows.h"
#include "stamm_regeln.h"

#include <QVariant>

#include <initializer_list>
#include <utility>

using namespace db_access;

namespace {

using Binding = std::pair<const char *, QVariant>;

// Binds by name, so the order of the bindings does not matter, but each name must match a
// placeholder in the statement. The query comes back unexecuted: the caller decides whether a
// transaction surrounds exec.
QSqlQuery prepared(const QString &statement, std::initializer_list<Binding> bindings)
{
    QSqlQuery query = prepare(statement);
    for (const Binding &b : bindings) {
        // Only text goes through textParam; numbers, dates and flags are bound unchanged. With
        // :person = 7 the variant holds an int and is passed on as it is.
        const bool isText = b.second.userType() == QMetaType::QString;
        query.bindValue(QLatin1String(b.first), isText ? db_rows::textParam(b.second.toString()) : b.second);
    }
    return query;
}

// A write of one row in a transaction of its own.
void writeInTransaction(const QString &statement, std::initializer_list<Binding> bindings)
{
    // Prepared before the transaction begins, so a statement that fails here has opened none. If
    // exec throws, commit is not reached.
    QSqlQuery query = prepared(statement, bindings);
    Transaction transaction;
    exec(query);
    transaction.commit();
}

// A write that the connection commits by itself.
void writeAlone(const QString &statement, std::initializer_list<Binding> bindings)
{
    QSqlQuery query = prepared(statement, bindings);
    exec(query);
}

// Opens a read with one parameter.
QSqlQuery opened(const QString &statement, const char *parameter, const QVariant &value)
{
    QSqlQuery query = prepared(statement, {{parameter, value}});
    exec(query);
    return query;
}

} // namespace

// --- Contact numbers ---------------------------------------------------------

int db_pipe::get_telefon(int person, QStringList &telefon_pk, QStringList &nummer_fk, QStringList &nummer)
{
    // An error after some rows can leave those rows in the lists although -1 comes back, because
    // the lambda writes straight into the caller's lists.
    return reported(QStringLiteral(". Die Telefontabelle kann nicht gelesen werden."), -1, [&] {
        QSqlQuery query = opened(Tdm_main::qry_telefon, ":person", person);
        return db_rows::each(
            query,
            [&] {
                telefon_pk << text(query, QStringLiteral("telefon_pk"));
                nummer_fk << text(query, QStringLiteral("nummer_fk"));
                nummer << text(query, QStringLiteral("nummer"));
            },
            [&] {
                // Runs for an empty result: all three lists get one empty entry and so stay
                // equally long.
                telefon_pk << QString();
                nummer_fk << QString();
                nummer << QString();
            });
    });
}

// Returns the person handed in, not the key of the new row; whoever needs telefon_pk has to read
// the numbers again.
int db_pipe::put_telefon(int nummer_art, int person, const QString &nummer)
{
    return reported(QStringLiteral(". Die Nummer kann nicht abgelegt werden."), -1, [&] {
        writeInTransaction(Tdm_main::qry_telefon_in,
                           {{":nummer_art", nummer_art}, {":person", person}, {":nummer", nummer}});
        return person;
    });
}

int db_pipe::up_telefon(int telefon_pk, int nummer_art, const QString &nummer)
{
    return reported(QStringLiteral(". Die Nummer kann nicht korrigiert werden."), -1, [&] {
        writeInTransaction(Tdm_main::qry_telefon_update,
                           {{":nummer_art", nummer_art}, {":nummer", nummer}, {":id", telefon_pk}});
        return telefon_pk;
    });
}

// Key and person are both bound. The returned key says that the statement ran without error; how
// many rows it hit is not looked at here.
int db_pipe::del_telefon(int telefon_pk, int person)
{
    return reported(QStringLiteral(". Die Nummer kann nicht gelöscht werden."), -1, [&] {
        writeInTransaction(Tdm_main::qry_telefon_delete, {{":id", telefon_pk}, {":person", person}});
        return telefon_pk;
    });
}

// --- Event assignments ---------------------------------------------------------

int db_pipe::get_person_kat(int person, QStringList &namen)
{
    return reported(QStringLiteral(" Die Kategorien können nicht aus der Datenbank gelesen werden."), -1, [&] {
        QSqlQuery query = opened(Tdm_main::qry_kategorie, ":person", person);
        db_rows::each(
            query, [&] { namen << text(query, QStringLiteral("art_stimme")); }, [&] { namen << QString(); });
        // The length of the whole list, counting entries the caller already had and the empty one:
        // an empty list and a person without categories give 1.
        return int(namen.size());
    });
}

// Unlike the overload without keys, this appends nothing for a person without categories and
// returns 0. The result counts the rows read in this call, and keys and namen grow in step.
int db_pipe::get_person_kat(int person, QStringList &namen, QList<int> &keys)
{
    return reported(QStringLiteral(" Die Kategorien können nicht aus der Datenbank gelesen werden."), -1, [&] {
        QSqlQuery query = opened(Tdm_main::qry_kategorie_keys, ":person", person);
        int n = 0;
        while (db_rows::next(query)) {
            keys << integer(query, QStringLiteral("stimme_fk"));
            namen << text(query, QStringLiteral("art_stimme"));
            ++n;
        }
        return n;
    });
}

int db_pipe::put_kat_ordnung(int person, const QString &kat)
{
    return reported(QStringLiteral(" Der Person können keine Kategorien zugewisen werden."), -1, [&] {
        writeInTransaction(Tdm_main::stp_ordnung_in, {{":person_id", person}, {":kat", kat}});
        return 0;
    });
}

int db_pipe::del_person_kat(int person)
{
    return reported(QStringLiteral(" Die Kategorien zur Person können nicht gelöscht werden."), -1, [&] {
        writeInTransaction(Tdm_main::qry_del_kat, {{":person", person}});
        return 0;
    });
}

int db_pipe::put_kategorie(int person, int kategorie)
{
    return reported(QStringLiteral(" Die Kategorie kann nicht in die Datenbank geschrieben werden."), -1, [&] {
        writeInTransaction(Tdm_main::qry_kat_in, {{":person", person}, {":kategorie", kategorie}});
        return 0;
    });
}

// --- Gifts -----------------------------------------------------------------------

int db_pipe::get_geschenk(int person, QStringList &ids, QStringList &daten, QStringList &was, QStringList &danke)
{
    return reported(QStringLiteral(". Die Geschenke können nicht gelesen werden."), -1, [&] {
        QSqlQuery query = opened(Tdm_main::qry_geschenk, ":person", person);
        return db_rows::each(
            query,
            [&] {
                // All four columns are read as text. put_geschenk and up_geschenk take a QDate and
                // a bool instead, so these entries cannot be passed back as they are.
                ids << text(query, QStringLiteral("id"));
                daten << text(query, QStringLiteral("format_wan"));
                was << text(query, QStringLiteral("was"));
                danke << text(query, QStringLiteral("format_danke"));
            },
            [&] {
                ids << QString();
                daten << QString();
                was << QString();
                danke << QString();
            });
    });
}

// Runs without a transaction of its own, unlike up_geschenk and del_geschenk. The key of the new
// gift is not returned: 0 is success, -1 an error.
int db_pipe::put_geschenk(int person, const QDate &datum, const QString &was, bool danke)
{
    return reported(QStringLiteral(". Datensatz Geschenk kann nicht in DB geschrieben werden."), -1, [&] {
        writeAlone(Tdm_main::qry_geschenk_in,
                   {{":pers_nr", person}, {":datum", datum}, {":was", was}, {":danke", danke}});
        return 0;
    });
}

int db_pipe::up_geschenk(int geschenk_pk, const QDate &wan, const QString &was, bool danke)
{
    return reported(QStringLiteral(". Datensatz der Geschenke kann nicht korrigiert werden."), -1, [&] {
        writeInTransaction(Tdm_main::qry_geschenk_up,
                           {{":wan", wan}, {":was", was}, {":danke", danke}, {":pk", geschenk_pk}});
        return 0;
    });
}

int db_pipe::del_geschenk(int geschenk_pk, int person)
{
    return reported(QStringLiteral(". Datensatz kann nicht aus der Tabelle Geschenke gelöscht werden."), -1, [&] {
        writeInTransaction(Tdm_main::qry_geschenk_del, {{":id", geschenk_pk}, {":person", person}});
        return 0;
    });
}

// --- Remarks ---------------------------------------------------------------------

QStringList db_pipe::get_bemerkung(int person)
{
    // Three outcomes: an empty list after a database error, one empty entry without a row,
    // otherwise one entry with the whole remark, line breaks included.
    return reported(QStringLiteral(" Bemerkungen können nicht ausgelesen werden"), QStringList(), [&] {
        QSqlQuery query = opened(Tdm_main::qry_bemerkung, ":persid", person);
        return QStringList{db_rows::next(query) ? text(query, QStringLiteral("bemerkung")) : QString()};
    });
}

// The lines are joined into one text with CR LF between them, so two lines are stored in one
// field. get_bemerkung gives that field back as a single entry and does not split it again.
void db_pipe::set_bemerkung(int person, const QStringList &lines)
{
    reported(QStringLiteral(" Bemerkungen können nicht gespeichert werden"), false, [&] {
        writeAlone(Tdm_main::qry_up_bemerkung, {{":text", lines.join(QStringLiteral("\r\n"))}, {":prn", person}});
        return true;
    });
}

// --- Guest list for the seating program ----------------------------------------------

int db_pipe::get_gastlist(const QString &fest, QStringList &person_pk, QStringList &namen, QStringList &vornamen)
{
    return raised(QStringLiteral(". Die Gästeliste kann nicht gelesen werden."), [&] {
        // namensvergleich_einsetzen works on the statement text, so it has to run before prepare;
        // the value of fest is still bound as a parameter.
        QSqlQuery query = opened(stamm_regeln::namensvergleich_einsetzen(Tdm_main::qry_gastliste), ":fest", fest);
        int fest_pk = 0;
        bool first = true;
        db_rows::each(
            query,
            [&] {
                // The event key is taken from the first row alone, so the rows have to belong to
                // one event. Without a row it stays 0, and the lists get one empty entry each.
                if (first)
                    fest_pk = integer(query, QStringLiteral("fest_pk"));
                first = false;
                person_pk << text(query, QStringLiteral("person_pk"));
                namen << text(query, QStringLiteral("name"));
                vornamen << text(query, QStringLiteral("vorname"));
            },
            [&] {
                person_pk << QString();
                namen << QString();
                vornamen << QString();
            });
        return fest_pk;
    });
}

void db_pipe::set_gastlist(int person, const QString &name, const QString &vorname, int fest_fk)
{
    raised(QStringLiteral(". Person kann in die Gastliste nicht eingefügt werden"), [&] {
        // At most three runs: error 1213 in run 1 or 2 goes round again, in run 3 it is thrown on
        // to raised, and another code is thrown on at once. The loop needs no end condition
        // because a pass ends in return, in throw or in the next run.
        for (int versuch = 1;; ++versuch) {
            try {
                // Each run is a single write outside any transaction opened here, so a deadlock
                // takes no earlier work with it and repeating this one call is enough.
                writeAlone(Tdm_main::stp_gast_in, {{":pers_fk", person},
                                                   {":str_name", name},
                                                   {":str_vorname", vorname},
                                                   {":fest_fk", fest_fk}});
                return;
            } catch (const DbError &e) {
                // On a cluster, the same guest handed over at the same moment
                // on another server wins and ours is refused as a deadlock;
                // run again, the hand-over finds him listed and adds nothing.
                if (e.code() != 1213 || versuch == 3)
                    throw;
            }
        }
    });
}
