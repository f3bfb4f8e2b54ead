#include "anschrift.h"

#include "data/db_access.h"
#include "data/gaeste.h"
#include "output/id_liste.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace anschrift {

namespace {

QString zusammen(const QStringList &teile)
{
    QStringList voll;
    for (const QString &t : teile)
        if (!t.trimmed().isEmpty())
            voll << t.trimmed();
    return voll.join(QLatin1Char(' '));
}

bool istFamilie(const QString &anrede)
{
    return anrede.trimmed().compare(QLatin1String("Familie"), Qt::CaseInsensitive) == 0;
}

bool istHerr(const QString &anrede)
{
    const QString a = anrede.trimmed();
    return a.compare(QLatin1String("Herr"), Qt::CaseInsensitive) == 0 ||
           a.startsWith(QLatin1String("Herr "), Qt::CaseInsensitive);
}

// The guest whose street, place and country the block carries.
const Gast &adresse(const Empfaenger &e)
{
    for (const Gast &g : e.gaeste)
        if (!g.strasse.trimmed().isEmpty())
            return g;
    return e.gaeste.constFirst();
}

QString familienName(const Empfaenger &e)
{
    if (!e.haushaltName.trimmed().isEmpty())
        return e.haushaltName.trimmed();
    return zusammen({QStringLiteral("Familie"), e.gaeste.constFirst().name});
}

QList<gaeste::Mitglied> mitglieder(const Empfaenger &e)
{
    QList<gaeste::Mitglied> m;
    for (const Gast &g : e.gaeste) {
        gaeste::Mitglied x;
        x.person = g.person;
        x.anrede = g.anrede;
        x.vorname = g.vorname;
        x.name = g.name;
        x.kind = g.kind;
        m << x;
    }
    return m;
}

// The name lines: one guest under a salutation line, a couple on one line
// when they share the name, else one line each; three or more, or a
// household with children, as the family.
QStringList namenszeilen(const Empfaenger &e)
{
    if (!e.anschrift.trimmed().isEmpty()) {
        QStringList zeilen;
        for (const QString &z : e.anschrift.split(QLatin1Char('\n')))
            if (!z.trimmed().isEmpty())
                zeilen << z.trimmed();
        return zeilen;
    }
    // Two or more: the household's lines, by the one rule the card and the
    // guest overview use too.
    if (e.gaeste.size() >= 2)
        return gaeste::anschrift_aus(mitglieder(e)).zeilen;
    const Gast &a = e.gaeste.constFirst();
    if (istFamilie(a.anrede))
        return {zusammen({QStringLiteral("Familie"), a.name})};
    QStringList zeilen;
    const QString anrede = anredeImAnschriftfeld(a.anrede);
    if (!anrede.isEmpty())
        zeilen << anrede;
    const QString name = zusammen({a.vorname, a.name});
    if (!name.isEmpty())
        zeilen << name;
    return zeilen;
}

} // namespace

QString anredeImAnschriftfeld(const QString &anrede)
{
    const QString a = anrede.simplified();
    if (istHerr(a))
        return QStringLiteral("Herrn") + a.mid(4);
    return a;
}

QStringList block(const Empfaenger &e, const QString &absenderLand)
{
    if (e.gaeste.isEmpty())
        return {};
    QStringList zeilen = namenszeilen(e);
    const Gast &a = adresse(e);
    for (const QString &z : {a.zusatz.trimmed(), zusammen({a.strasse, a.hausNr}), zusammen({a.plz, a.ort})})
        if (!z.isEmpty())
            zeilen << z;
    const QString land = a.land.trimmed();
    if (!land.isEmpty() && land.compare(absenderLand.trimmed(), Qt::CaseInsensitive) != 0)
        zeilen << land;
    return zeilen;
}

QString briefanrede(const Empfaenger &e)
{
    if (!e.briefanrede.trimmed().isEmpty())
        return e.briefanrede.trimmed();
    return gaeste::anschrift_aus(mitglieder(e)).briefanrede;
}

QString vornamen(const Empfaenger &e)
{
    QStringList namen;
    for (const Gast &g : e.gaeste)
        if (!g.vorname.trimmed().isEmpty())
            namen << g.vorname.trimmed();
    if (namen.size() < 2)
        return namen.value(0);
    const QString letzter = namen.takeLast();
    return namen.join(QStringLiteral(", ")) + QStringLiteral(" und ") + letzter;
}

bool mitHaushalten()
{
    QSqlQuery q = db_access::run(QStringLiteral("show tables like 'haushalt'"));
    return q.next();
}

QList<Empfaenger> lesen(const IdListe &fest, bool nurGeladene, QHash<int, int> *begleitet)
{
    const bool haushalte = mitHaushalten();
    QString sql = QStringLiteral(
        "select distinct p.person_pk, a.anrede_name, p.vorname, p.name, p.strasse, p.haus_nr, p.adr_zusatz,"
        " o.plz, o.ortname");
    if (haushalte)
        sql += QStringLiteral(
            ", p.haushalt_fk, p.begleitung_von, h.name as h_name, h.anschrift as h_anschrift,"
            " h.briefanrede as h_briefanrede,"
            " (p.altersgruppe = 'K' or (p.altersgruppe is null and p.geburtsdatum >= '1900-01-01'"
            "   and timestampdiff(year, p.geburtsdatum, curdate()) < 18)) as ist_kind");
    sql += QStringLiteral(" from person p join ort o on o.ort_pk = p.ort_fk join anrede a on a.anrede_pk = p.anrede_fk"
                          " join ordnung r on r.person_fk = p.person_pk");
    if (haushalte)
        sql += QStringLiteral(" left join haushalt h on h.haushalt_pk = p.haushalt_fk");
    sql += QStringLiteral(" where r.stimme_fk in ") + fest.text();
    if (nurGeladene)
        sql += QStringLiteral(" and p.eingeladen <> 0");
    sql += QStringLiteral(" order by p.name, p.vorname, p.person_pk");
    QSqlQuery q = db_access::run(sql);

    struct Zeile
    {
        Gast gast;
        int haushalt = 0;
        int begleitet = 0;
        QString hName, hAnschrift, hBriefanrede;
    };
    QList<Zeile> zeilen;
    QSet<int> dabei;
    while (q.next()) {
        Zeile z;
        z.gast.person = db_access::integer(q, QStringLiteral("person_pk"));
        z.gast.anrede = db_access::text(q, QStringLiteral("anrede_name"));
        z.gast.vorname = db_access::text(q, QStringLiteral("vorname"));
        z.gast.name = db_access::text(q, QStringLiteral("name"));
        z.gast.strasse = db_access::text(q, QStringLiteral("strasse"));
        z.gast.hausNr = db_access::text(q, QStringLiteral("haus_nr"));
        z.gast.zusatz = db_access::text(q, QStringLiteral("adr_zusatz"));
        z.gast.plz = db_access::text(q, QStringLiteral("plz"));
        z.gast.ort = db_access::text(q, QStringLiteral("ortname"));
        if (haushalte) {
            z.haushalt = db_access::integer(q, QStringLiteral("haushalt_fk"));
            z.begleitet = db_access::integer(q, QStringLiteral("begleitung_von"));
            z.gast.kind = db_access::integer(q, QStringLiteral("ist_kind")) != 0;
            z.hName = db_access::text(q, QStringLiteral("h_name"));
            z.hAnschrift = db_access::text(q, QStringLiteral("h_anschrift"));
            z.hBriefanrede = db_access::text(q, QStringLiteral("h_briefanrede"));
        }
        dabei.insert(z.gast.person);
        zeilen << z;
    }

    QList<Empfaenger> alle;
    QHash<int, qsizetype> haushaltBei;
    for (const Zeile &z : std::as_const(zeilen)) {
        // A companion without a household of their own comes with the guest
        // who brings them, who is written to.
        if (z.haushalt == 0 && z.begleitet != 0 && dabei.contains(z.begleitet)) {
            if (begleitet)
                begleitet->insert(z.gast.person, z.begleitet);
            continue;
        }
        if (z.haushalt != 0) {
            const auto it = haushaltBei.constFind(z.haushalt);
            if (it != haushaltBei.constEnd()) {
                alle[*it].gaeste << z.gast;
                continue;
            }
            haushaltBei.insert(z.haushalt, alle.size());
        }
        Empfaenger e;
        e.haushalt = z.haushalt;
        e.haushaltName = z.hName;
        e.anschrift = z.hAnschrift;
        e.briefanrede = z.hBriefanrede;
        e.gaeste << z.gast;
        alle << e;
    }
    // Adults first, then in the order they were entered: "Frau Anna und
    // Herrn Max" as the couple was typed in.
    for (Empfaenger &e : alle)
        std::stable_sort(e.gaeste.begin(), e.gaeste.end(), [](const Gast &l, const Gast &r) {
            if (l.kind != r.kind)
                return !l.kind;
            return l.person < r.person;
        });
    return alle;
}

} // namespace anschrift
