#include "db_pipe.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "db_rows.h"

#include <QSqlRecord>
#include <QVariant>

using namespace db_access;

namespace {

// A statement whose rows are read once, front to back: a search may list
// every guest.
QSqlQuery forward(const QString &sql)
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw sql_util::dbError(query.lastError());
    return query;
}

} // namespace

QString db_pipe::suchmuster(const QString &text)
{
    // Blanks go, as the statement drops them from the names.
    QString muster;
    muster.reserve(text.size() + 2);
    muster += QLatin1Char('%');
    // QString::toUpper applies the full mapping ("ß" -> "SS"); the simple one
    // maps each character to one character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, text.at(i + 1)));
            if (QChar::requiresSurrogates(upper)) {
                muster += QChar::highSurrogate(upper);
                muster += QChar::lowSurrogate(upper);
            } else {
                muster += c;
                muster += text.at(i + 1);
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char(' '))
            continue;
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            muster += QLatin1Char('!');
        muster += c.toUpper();
    }
    muster += QLatin1Char('%');
    return muster;
}

QString db_pipe::suchmuster_gefaltet(const QString &text)
{
    QString muster = suchmuster(text);
    muster.replace(QChar(0x00C4), QLatin1String("AE"));
    muster.replace(QChar(0x00D6), QLatin1String("OE"));
    muster.replace(QChar(0x00DC), QLatin1String("UE"));
    muster.replace(QChar(0x00DF), QLatin1String("SS"));
    muster.replace(QChar(0x1E9E), QLatin1String("SS"));
    return muster;
}

int db_pipe::person_suche(const QString &text, QStringList &ids, QStringList &names, QStringList &firstnames)
{
    const qsizetype vorher = ids.size();
    return reported(QStringLiteral(" Die gesuchten Daten konnten nicht aus der Datenbank gelesen werden."), -1, [&] {
        QSqlQuery query = forward(Tdm_main::qry_person_suche);
        query.bindValue(QStringLiteral(":suche"), suchmuster(text));
        query.bindValue(QStringLiteral(":gefaltet"), suchmuster_gefaltet(text));
        exec(query);
        // The server says how many rows it sends: the lists grow once.
        if (const int rows = query.size(); rows > 0) {
            ids.reserve(ids.size() + rows);
            names.reserve(names.size() + rows);
            firstnames.reserve(firstnames.size() + rows);
        }
        while (db_rows::next(query)) {
            ids << query.value(0).toString();
            names << query.value(1).toString();
            firstnames << query.value(2).toString();
        }
        return int(ids.size() - vorher);
    });
}

int db_pipe::get_personen_liste(QStringList &ids, QStringList &names, QStringList &firstnames, QStringList &events)
{
    return reported(QStringLiteral(" Die Mitgliederliste konnte nicht erstellt werden"), -1, [&] {
        QSqlQuery query = forward(Tdm_main::qry_personen_liste);
        exec(query);
        if (const int rows = query.size(); rows > 0) {
            for (QStringList *list : {&ids, &names, &firstnames, &events})
                list->reserve(list->size() + rows);
        }
        int anzahl = 0;
        while (db_rows::next(query)) {
            ids << query.value(0).toString();
            names << query.value(1).toString();
            firstnames << query.value(2).toString();
            events << query.value(3).toString();
            ++anzahl;
        }
        return anzahl;
    });
}

bool db_pipe::person_da(int nummer)
{
    return reported(QStringLiteral(". Personendaten können nicht ausgelesen werden."), true, [&] {
        QSqlQuery query = prepare(Tdm_main::qry_person_da);
        query.bindValue(QStringLiteral(":id"), nummer);
        exec(query);
        return db_rows::next(query) && integer(query, QStringLiteral("anzahl")) > 0;
    });
}
