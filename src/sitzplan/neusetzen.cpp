#include "sitzplan/neusetzen.h"

#include "sitzplan/guete.h"

#include <algorithm>
#include <set>

namespace sitzplan {

int umgesetzt(const Plan &start, const Plan &plan)
{
    int n = 0;
    for (size_t i = 0; i < start.size() && i < plan.size(); ++i)
        n += start[i].tisch >= 0 && !(start[i] == plan[i]);
    return n;
}

Plan neuSetzen(const Problem &problem, const Plan &start, const Optionen &optionen, int64_t schwelle)
{
    if (schwelle < 0) {
        int64_t summe = 0;
        int weiche = 0;
        for (const Wunsch &w : problem.wuensche)
            if (!istHart(w.art)) {
                summe += std::abs(w.gewicht);
                ++weiche;
            }
        schwelle = weiche ? std::max<int64_t>(1, 2 * summe / weiche) : 1;
    }
    // First nobody seated moves: the newcomers take the free seats.
    Problem fest = problem;
    for (size_t i = 0; i < fest.gaeste.size() && i < start.size(); ++i)
        fest.gaeste[i].fest = fest.gaeste[i].fest || start[i].tisch >= 0;
    Optionen haelfte = optionen;
    haelfte.sekunden = optionen.sekunden / 2;
    if (optionen.schritte >= 0)
        haelfte.schritte = optionen.schritte / 2;
    const Plan ruhig = automatisch(fest, start, haelfte);
    // Then a few of the seated may move as well: those the change concerns
    // (the newcomers' wish partners) and guests not of honour at the head
    // table, who may now find a seat elsewhere. The rest stay locked, so
    // that no gain of a point or two moves half the room.
    std::vector<char> frei(problem.gaeste.size(), 0);
    for (size_t i = 0; i < problem.gaeste.size(); ++i) {
        const bool neu = i >= start.size() || start[i].tisch < 0;
        frei[i] = neu || (ruhig[i].tisch >= 0 && problem.tische[ruhig[i].tisch].ehrentisch && !problem.gaeste[i].ehrengast);
    }
    for (const Wunsch &w : problem.wuensche) {
        const bool neuA = size_t(w.a) >= start.size() || start[w.a].tisch < 0;
        const bool neuB = size_t(w.b) >= start.size() || start[w.b].tisch < 0;
        if (!istHart(w.art) && (neuA || neuB))
            frei[w.a] = frei[w.b] = 1;
    }
    Problem teils = problem;
    for (size_t i = 0; i < teils.gaeste.size(); ++i)
        teils.gaeste[i].fest = teils.gaeste[i].fest || (!frei[i] && ruhig[i].tisch >= 0);
    const Plan bewegt = verbessere(teils, ruhig, haelfte);
    const Bewertung a = bewerte(problem, ruhig), b = bewerte(problem, bewegt);
    if (b.harteVerletzt != a.harteVerletzt || b.unplatziert != a.unplatziert)
        return b.harteVerletzt < a.harteVerletzt || (b.harteVerletzt == a.harteVerletzt && b.unplatziert < a.unplatziert)
                   ? bewegt
                   : ruhig;
    // Compared as the search compares them: a guest not of honour at the
    // head table costs more than any wish gains.
    const int mehr = umgesetzt(start, bewegt) - umgesetzt(start, ruhig);
    const int64_t gewinn = guete(problem, bewegt).wert - guete(problem, ruhig).wert;
    return gewinn > 0 && gewinn >= schwelle * std::max(1, mehr) ? bewegt : ruhig;
}

Aenderungen aenderungen(const PlanDaten &vorher, const PlanDaten &nachher)
{
    Aenderungen a;
    std::set<int> tische;
    // Before: any guest with a seat, also one who declined since (the
    // plan still holds the seat); after: guests seated who may be seated.
    const auto sass = [](const GastZeile &g) { return g.tisch >= 0; };
    const auto sitzt = [](const GastZeile &g) { return g.platzierbar() && g.tisch >= 0; };
    for (const GastZeile &g : nachher.gaeste) {
        const int k = vorher.gastIndex(g.gastPk);
        const GastZeile *alt = k >= 0 ? &vorher.gaeste[k] : nullptr;
        if (alt && alt->tisch == g.tisch && alt->platz == g.platz && alt->platzierbar() == g.platzierbar())
            continue;
        const bool vorherDa = alt && sass(*alt), jetztDa = sitzt(g);
        if (!vorherDa && !jetztDa)
            continue;
        if (vorherDa && jetztDa && alt->tisch == g.tisch && alt->platz == g.platz)
            continue;
        if (vorherDa)
            tische.insert(alt->tisch);
        if (jetztDa)
            tische.insert(g.tisch);
        if (jetztDa && (!vorherDa || alt->tisch != g.tisch))
            a.karten.push_back(g.gastPk);
        if (vorherDa && !jetztDa)
            a.weg.push_back(g.gastPk);
        a.umgesetzt += vorherDa && jetztDa;
        a.neu += !vorherDa && jetztDa;
    }
    // Guests deleted meanwhile leave their table's list too.
    for (const GastZeile &g : vorher.gaeste)
        if (sass(g) && nachher.gastIndex(g.gastPk) < 0) {
            tische.insert(g.tisch);
            a.weg.push_back(g.gastPk);
        }
    a.tische.assign(tische.begin(), tische.end());
    return a;
}

QString aenderungsText(const PlanDaten &d, const Aenderungen &a)
{
    if (a.leer())
        return QStringLiteral("Nichts hat sich geändert: kein Gast wurde umgesetzt.");
    QStringList saetze;
    saetze << QStringLiteral("%1 Gäste umgesetzt, %2 neu gesetzt, %3 ohne Platz.")
                  .arg(a.umgesetzt)
                  .arg(a.neu)
                  .arg(a.weg.size());
    QStringList karten;
    for (int pk : a.karten) {
        const int i = d.gastIndex(pk);
        if (i >= 0)
            karten << d.gaeste[i].anzeigename();
    }
    if (!karten.isEmpty())
        saetze << QStringLiteral("Neu drucken: Tischkarten von %1.").arg(karten.join(QStringLiteral(", ")));
    QStringList tische;
    for (int t : a.tische)
        if (t >= 0 && t < int(d.tische.size()))
            tische << d.tische[t].tisch.name;
    if (!tische.isEmpty())
        saetze << QStringLiteral("Listen der Tische %1.").arg(tische.join(QStringLiteral(", ")));
    return saetze.join(QLatin1Char(' '));
}

} // namespace sitzplan
