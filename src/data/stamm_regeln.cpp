#include "stamm_regeln.h"

#include "feldregeln.h"

#include "db_access.h"

#include "db/sql_util.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using namespace db_access;

namespace stamm_regeln {

namespace {

struct Regel
{
    const char *tabelle;
    const char *key;
    QStringList spalten;  // together unique
    const char *art;      // "Das Fest", in the refusal
};

const Regel *regel(const QString &tabelle)
{
    static const Regel regeln[] = {
        {"stimme", "stimme_pk", {QStringLiteral("art_stimme")}, "Das Fest"},
        {"anrede", "anrede_pk", {QStringLiteral("anrede_name")}, "Die Anrede"},
        {"nummer", "nummer_pk", {QStringLiteral("art_nummer")}, "Die Nummerart"},
        {"ort", "ort_pk", {QStringLiteral("plz"), QStringLiteral("ortname")}, "Der Ort"},
    };
    for (const Regel &r : regeln)
        if (tabelle.compare(QLatin1String(r.tabelle), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// Who uses a row: the statement counting them, and the words for one and many.
struct Nutzer
{
    const char *zaehlen;
    const char *einer;
    const char *viele;
};

QList<Nutzer> nutzer(const QString &tabelle)
{
    if (tabelle == QLatin1String("stimme"))
        return {{"select count(*) from ordnung where STIMME_FK = :key", "Gast", "Gästen"},
                {"select count(*) from kategorie where fest_fk = :key", "Kategorie", "Kategorien"}};
    if (tabelle == QLatin1String("anrede"))
        return {{"select count(*) from person where anrede_fk = :key", "Gast", "Gästen"}};
    if (tabelle == QLatin1String("ort"))
        return {{"select count(*) from person where ort_fk = :key", "Gast", "Gästen"}};
    if (tabelle == QLatin1String("nummer"))
        return {{"select count(*) from telefon where nummer_fk = :key", "Nummer von Gästen", "Nummern von Gästen"}};
    return {};
}

QString wert(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// "ifnull(trim(plz), '') = :plz and …" in the keys' collation.
QString bedingung(const Regel &r, const QString &vergleich)
{
    QStringList bedingungen;
    for (const QString &s : r.spalten)
        bedingungen << QStringLiteral("ifnull(trim(%1), '') collate %2 = :%1").arg(s, vergleich);
    return bedingungen.join(QStringLiteral(" and "));
}

} // namespace

QString namensvergleich(const QSqlDatabase &db)
{
    // A server that does not know the collation refuses its name (1273).
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("select convert('' using utf8mb4) collate %1")
                       .arg(QLatin1String(namensvergleich_name))))
        return QLatin1String(namensvergleich_name);
    if (query.lastError().nativeErrorCode() == QLatin1String("1273"))
        return QLatin1String(namensvergleich_ersatz);
    throw sql_util::dbError(query.lastError());
}

QString namensvergleich()
{
    return namensvergleich(connection());
}

QString namensvergleich_einsetzen(const QString &sql, const QSqlDatabase &db)
{
    const QString platz = QStringLiteral("{namensvergleich}");
    return sql.contains(platz) ? QString(sql).replace(platz, namensvergleich(db)) : sql;
}

QString namensvergleich_einsetzen(const QString &sql)
{
    return namensvergleich_einsetzen(sql, connection());
}

QString anzeige(const QString &tabelle, const QVariantMap &werte)
{
    const Regel *r = regel(tabelle);
    if (!r)
        return QString();
    QStringList teile;
    for (const QString &s : r->spalten)
        if (const QString w = wert(werte.value(s)); !w.isEmpty())
            teile << w;
    return teile.join(QLatin1Char(' '));
}

QString duplikat_text(const QString &tabelle, const QVariantMap &werte)
{
    const Regel *r = regel(tabelle);
    if (!r)
        return QString();
    return QStringLiteral("%1 \"%2\" gibt es schon; jeder Name darf nur einmal vorkommen.")
        .arg(QString::fromUtf8(r->art), anzeige(tabelle, werte));
}

bool gleich(const QString &tabelle, const QVariantMap &a, const QVariantMap &b)
{
    const Regel *r = regel(tabelle);
    if (!r)
        return false;
    const QString vergleich = namensvergleich();
    for (const QString &s : r->spalten) {
        QSqlQuery query = prepare(QStringLiteral("select cast(:a as char character set utf8mb4) collate %1 = "
                                                 "cast(:b as char character set utf8mb4)")
                                      .arg(vergleich));
        query.bindValue(QStringLiteral(":a"), wert(a.value(s)));
        query.bindValue(QStringLiteral(":b"), wert(b.value(s)));
        exec(query);
        if (!query.next() || query.value(0).toInt() != 1)
            return false;
    }
    return true;
}

QVariant vorhanden(const QString &tabelle, const QVariantMap &werte)
{
    const Regel *r = regel(tabelle);
    if (!r || anzeige(tabelle, werte).isEmpty())
        return QVariant();
    QSqlQuery query = prepare(QStringLiteral("select %1 from %2 where %3 order by %1 limit 1")
                                  .arg(QLatin1String(r->key), QLatin1String(r->tabelle),
                                       bedingung(*r, namensvergleich())));
    for (const QString &s : r->spalten)
        query.bindValue(QLatin1Char(':') + s, wert(werte.value(s)));
    exec(query);
    return query.next() ? query.value(0) : QVariant();
}

QString duplikat(const QString &tabelle, const QVariant &key, const QVariantMap &werte)
{
    const Regel *r = regel(tabelle);
    if (!r)
        return QString();
    // A row without any name is no name to keep apart.
    if (anzeige(tabelle, werte).isEmpty())
        return QString();
    // As the table's unique key compares: around spaces gone, an empty
    // postal code the same as none.
    QString statement = QStringLiteral("select count(*) from %1 where %2")
                            .arg(QLatin1String(r->tabelle), bedingung(*r, namensvergleich()));
    const bool eigeneZeile = !key.isNull() && key.toLongLong() > 0;
    if (eigeneZeile)
        statement += QStringLiteral(" and %1 <> :key").arg(QLatin1String(r->key));
    QSqlQuery query = prepare(statement);
    for (const QString &s : r->spalten)
        query.bindValue(QLatin1Char(':') + s, wert(werte.value(s)));
    if (eigeneZeile)
        query.bindValue(QStringLiteral(":key"), key.toLongLong());
    exec(query);
    const bool gibtEs = query.next() && query.value(0).toLongLong() > 0;
    return gibtEs ? duplikat_text(tabelle, werte) : QString();
}

QString unzulaessig(const QString &tabelle, const QVariantMap &werte)
{
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        const feldregeln::Regel *r = feldregeln::finde(tabelle, it.key());
        if (!r || it.value().isNull())
            continue;
        const QString text = it.value().toString();
        const QString feld = QString::fromUtf8(r->feld);
        QString grund = feldregeln::zu_lang(feld, text, r->laenge);
        if (grund.isEmpty())
            grund = feldregeln::unerlaubt(feld, text);
        if (!grund.isEmpty())
            return grund;
    }
    return QString();
}

QVariantMap gespeichert(const QString &tabelle, const QVariantMap &werte)
{
    const Regel *r = regel(tabelle);
    QVariantMap result = werte;
    if (!r)
        return result;
    for (const QString &s : r->spalten) {
        const auto it = result.find(s);
        if (it != result.end() && !it->isNull() && it->typeId() == QMetaType::QString)
            *it = it->toString().trimmed();
    }
    return result;
}

QString abgewiesen(const QString &tabelle, const QVariant &key, const QVariantMap &werte, int code)
{
    if (!regel(tabelle) || anzeige(tabelle, werte).isEmpty())
        return QString();
    if (code == 1062)
        return duplikat_text(tabelle, werte);
    if (code != 1213 && code != 1205)
        return QString();
    // A conflict with another planner's write of the same name (on a
    // cluster the other server's row wins at certification): the name is
    // there now, read afresh.
    try {
        return duplikat(tabelle, key, werte);
    } catch (const DbError &) {
        return QString();
    }
}

QString verwendung(const QString &tabelle, const QVariant &key, const QVariantMap &werte)
{
    QStringList teile;
    for (const Nutzer &n : nutzer(tabelle.toLower())) {
        QSqlQuery query = prepare(QString::fromUtf8(n.zaehlen));
        query.bindValue(QStringLiteral(":key"), key.toLongLong());
        exec(query);
        const qlonglong anzahl = query.next() ? query.value(0).toLongLong() : 0;
        if (anzahl > 0)
            teile << QStringLiteral("%1 %2").arg(anzahl).arg(QString::fromUtf8(anzahl == 1 ? n.einer : n.viele));
    }
    if (teile.isEmpty())
        return QString();
    return QStringLiteral("%1 ist %2 zugeordnet.").arg(anzeige(tabelle, werte), teile.join(QStringLiteral(" und ")));
}

} // namespace stamm_regeln
