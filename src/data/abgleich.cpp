#include "abgleich.h"

#include "db_access.h"
#include "db_rows.h"
#include "platform/messages.h"

#include <QDate>
#include <QMetaType>
#include <QSqlQuery>
#include <QStringList>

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
    QSqlQuery q = prepare(QStringLiteral("select %1 from %2 where %3 = :key")
                              .arg(spalten.join(QStringLiteral(", ")), zeile.tabelle, zeile.schluessel));
    q.bindValue(QStringLiteral(":key"), zeile.key);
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
            plan.setzen.append({f.spalte, ausdruck(f), f.schreiben.isValid() ? f.schreiben : f.eingabe, server});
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
        bedingungen << (istText(s.bisher) ? QStringLiteral("binary %1 <=> binary :b%2")
                                          : QStringLiteral("%1 <=> :b%2"))
                           .arg(s.ausdruck)
                           .arg(i);
    }
    QSqlQuery q = prepare(QStringLiteral("update %1 set %2 where %3 = :key and %4")
                              .arg(zeile.tabelle, setzen.join(QStringLiteral(", ")), zeile.schluessel,
                                   bedingungen.join(QStringLiteral(" and "))));
    for (int i = 0; i < plan.setzen.size(); ++i) {
        q.bindValue(QStringLiteral(":w%1").arg(i), plan.setzen.at(i).wert);
        q.bindValue(QStringLiteral(":b%1").arg(i), plan.setzen.at(i).bisher);
    }
    q.bindValue(QStringLiteral(":key"), zeile.key);
    exec(q);
    return q.numRowsAffected() > 0;
}

bool vorhanden(const QString &tabelle, const QString &schluessel, const QVariant &key)
{
    QSqlQuery q = prepare(QStringLiteral("select count(*) from %1 where %2 = :key").arg(tabelle, schluessel));
    q.bindValue(QStringLiteral(":key"), key);
    exec(q);
    return db_rows::next(q) && q.value(0).toInt() > 0;
}

} // namespace abgleich
