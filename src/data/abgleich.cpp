#include "abgleich.h"

#include "db_access.h"
#include "db_rows.h"
#include "platform/messages.h"

#include <QDate>
#include <QMetaType>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

using namespace db_access;

namespace abgleich {
namespace {

bool istText(const QVariant &v)
{
    return v.userType() == QMetaType::QString;
}

bool istZahl(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QVariant imFenster(const Feld &f, const QVariant &server)
{
    return f.wie_gelesen ? f.wie_gelesen(server) : server;
}

QString ausdruck(const Feld &f)
{
    return f.ausdruck.isEmpty() ? f.spalte : f.ausdruck;
}

bool istZeit(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

// A date or time column is guarded by the server's text of it: older rows
// hold the zero date (or a day 0), which the driver reads as an invalid QDate
// and would bind as NULL, so the guard would never hold.
QString bewacht(const QString &ausdruck)
{
    return QStringLiteral("cast(%1 as char)").arg(ausdruck);
}

// The row's name in a where clause, and its values bound by binde_name().
QString name_bedingung(const Zeile &zeile)
{
    QString text = QStringLiteral("%1 = :key").arg(zeile.schluessel);
    for (int i = 0; i < zeile.auch.size(); ++i)
        text += QStringLiteral(" and binary %1 <=> binary :n%2").arg(zeile.auch.at(i).first).arg(i);
    return text;
}

void binde_name(QSqlQuery &q, const Zeile &zeile)
{
    q.bindValue(QStringLiteral(":key"), zeile.key);
    for (int i = 0; i < zeile.auch.size(); ++i)
        q.bindValue(QStringLiteral(":n%1").arg(i), zeile.auch.at(i).second);
}

QString gezeigt(const Feld &f, const QVariant &v)
{
    QString text = f.zeigen ? f.zeigen(v) : v.toString();
    if (text.isEmpty())
        return QStringLiteral("(leer)");
    // A long remark is named by its beginning.
    if (text.size() > 80)
        text = text.left(77) + QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString antwortSchluessel(const QString &wo, const Feld &f, const QVariant &jetzt)
{
    return wo + QLatin1Char('/') + f.spalte + QLatin1Char('/') + jetzt.toString() + QLatin1Char('/') +
           f.eingabe.toString();
}

} // namespace

bool gleich(const QVariant &a, const QVariant &b)
{
    const bool leerA = !a.isValid() || a.isNull();
    const bool leerB = !b.isValid() || b.isNull();
    if (leerA || leerB)
        return leerA && leerB;
    if (istText(a) || istText(b))
        return a.toString() == b.toString();
    if (istZahl(a) && istZahl(b))
        return a.toLongLong() == b.toLongLong();
    return a == b;
}

bool geaendert(const Feld &feld)
{
    return !feld.gelesen.isValid() || !gleich(feld.gelesen, feld.eingabe);
}

QString frage(const Feld &feld, const QVariant &gelesen, const QVariant &jetzt, const QVariant &eingabe)
{
    return QStringLiteral("%1 wurde inzwischen von %2 auf %3 geändert. Ihre Eingabe: %4. Soll Ihre Eingabe "
                          "gespeichert werden? Nein behält den geänderten Wert.")
        .arg(feld.name, gezeigt(feld, gelesen), gezeigt(feld, jetzt), gezeigt(feld, eingabe));
}

Wahl entscheide(const QString &wo, const Feld &f, const QVariant &jetzt, Antworten &antworten)
{
    const QVariant gelesen = f.gelesen.isValid() ? f.gelesen : jetzt;
    // Unchanged by the user, or already stored as typed: nothing to write.
    if (gleich(gelesen, f.eingabe) || gleich(jetzt, f.eingabe))
        return Wahl::nichts;
    if (gleich(jetzt, gelesen))
        return Wahl::schreiben;
    // Both sides changed it, to different values.
    const QString schluessel = antwortSchluessel(wo, f, jetzt);
    if (!antworten.contains(schluessel)) {
        const msg::Answer a = msg::askConflict(frage(f, gelesen, jetzt, f.eingabe));
        if (a == msg::Answer::Cancel)
            return Wahl::abgebrochen;
        antworten.insert(schluessel, a == msg::Answer::Yes);
    }
    return antworten.value(schluessel) ? Wahl::schreiben : Wahl::behalten;
}

Plan plane(const Zeile &zeile, Antworten &antworten)
{
    Plan plan;
    plan.jetzt.resize(zeile.felder.size());
    plan.behalten.fill(false, zeile.felder.size());
    QStringList spalten;
    for (const Feld &f : zeile.felder)
        spalten << ausdruck(f);
    if (spalten.isEmpty())
        return plan;
    const int n = int(spalten.size());
    for (const Feld &f : zeile.felder)
        spalten << bewacht(ausdruck(f));
    QSqlQuery q = prepare(QStringLiteral("select %1 from %2 where %3")
                              .arg(spalten.join(QStringLiteral(", ")), zeile.tabelle, name_bedingung(zeile)));
    binde_name(q, zeile);
    exec(q);
    if (!db_rows::next(q)) {
        plan.stand = Plan::weg;
        return plan;
    }
    const QString wo = zeile.tabelle + QLatin1Char('/') + zeile.key.toString();
    for (int i = 0; i < zeile.felder.size(); ++i) {
        const Feld &f = zeile.felder.at(i);
        const QVariant server = q.value(i);
        const QVariant jetzt = imFenster(f, server);
        plan.jetzt[i] = jetzt;
        switch (entscheide(wo, f, jetzt, antworten)) {
        case Wahl::nichts:
            break;
        case Wahl::behalten:
            plan.behalten[i] = true;
            break;
        case Wahl::abgebrochen:
            plan.stand = Plan::abgebrochen;
            plan.setzen.clear();
            plan.offen = i;
            return plan;
        case Wahl::schreiben:
            plan.setzen.append({f.spalte, ausdruck(f), f.schreiben.isValid() ? f.schreiben : f.eingabe,
                                istZeit(server) ? q.value(n + i) : server});
            break;
        }
    }
    plan.stand = plan.setzen.isEmpty() ? Plan::nichts : Plan::schreiben;
    return plan;
}

bool schreibe(const Zeile &zeile, const Plan &plan)
{
    if (plan.stand != Plan::schreiben)
        return plan.stand == Plan::nichts;
    QStringList setzen, bedingungen;
    for (int i = 0; i < plan.setzen.size(); ++i) {
        const Plan::Setzen &s = plan.setzen.at(i);
        setzen << QStringLiteral("%1 = :w%2").arg(s.spalte).arg(i);
        // Texts compare byte for byte: a change of case or of trailing
        // blanks by another planner is a change too.
        // A date held as the server's text compares by its text the same way.
        bedingungen << (istText(s.bisher) ? QStringLiteral("binary %1 <=> binary :b%2")
                                          : QStringLiteral("%1 <=> :b%2"))
                           .arg(s.ausdruck)
                           .arg(i);
    }
    QSqlQuery q = prepare(QStringLiteral("update %1 set %2 where %3 and %4%5")
                              .arg(zeile.tabelle, setzen.join(QStringLiteral(", ")), name_bedingung(zeile),
                                   bedingungen.join(QStringLiteral(" and ")),
                                   zeile.auch.isEmpty() ? QString() : QStringLiteral(" limit 1")));
    for (int i = 0; i < plan.setzen.size(); ++i) {
        q.bindValue(QStringLiteral(":w%1").arg(i), plan.setzen.at(i).wert);
        q.bindValue(QStringLiteral(":b%1").arg(i), plan.setzen.at(i).bisher);
    }
    binde_name(q, zeile);
    exec(q);
    return q.numRowsAffected() > 0;
}

bool steht(const Zeile &zeile, const Plan &plan)
{
    if (plan.stand != Plan::schreiben)
        return true;
    QStringList spalten;
    QList<const Feld *> felder;
    for (const Plan::Setzen &s : plan.setzen) {
        const auto f = std::find_if(zeile.felder.cbegin(), zeile.felder.cend(),
                                    [&](const Feld &x) { return x.spalte == s.spalte; });
        if (f == zeile.felder.cend())
            return false;
        spalten << ausdruck(*f);
        felder << &*f;
    }
    QSqlQuery q = prepare(QStringLiteral("select %1 from %2 where %3")
                              .arg(spalten.join(QStringLiteral(", ")), zeile.tabelle, name_bedingung(zeile)));
    binde_name(q, zeile);
    exec(q);
    if (!db_rows::next(q))
        return false;
    for (int i = 0; i < felder.size(); ++i)
        if (!gleich(imFenster(*felder.at(i), q.value(i)), felder.at(i)->eingabe))
            return false;
    return true;
}

std::optional<QVariantList> jetzt(const Zeile &zeile, const QStringList &spalten)
{
    QSqlQuery q = prepare(QStringLiteral("select %1 from %2 where %3")
                              .arg(spalten.join(QStringLiteral(", ")), zeile.tabelle, name_bedingung(zeile)));
    binde_name(q, zeile);
    exec(q);
    if (!db_rows::next(q))
        return std::nullopt;
    QVariantList werte;
    for (int i = 0; i < spalten.size(); ++i)
        werte << q.value(i);
    return werte;
}

bool loesche(const Zeile &zeile)
{
    // Two rows alike in every column of a table without a key: one goes.
    QSqlQuery q = prepare(QStringLiteral("delete from %1 where %2 limit 1").arg(zeile.tabelle, name_bedingung(zeile)));
    binde_name(q, zeile);
    exec(q);
    return q.numRowsAffected() > 0;
}

int anzahl(const QString &tabelle, const QString &schluessel, const QVariant &key)
{
    QSqlQuery q = prepare(QStringLiteral("select count(*) from %1 where %2 = :key").arg(tabelle, schluessel));
    q.bindValue(QStringLiteral(":key"), key);
    exec(q);
    return db_rows::next(q) ? q.value(0).toInt() : 0;
}

bool vorhanden(const QString &tabelle, const QString &schluessel, const QVariant &key)
{
    return anzahl(tabelle, schluessel, key) > 0;
}

} // namespace abgleich
