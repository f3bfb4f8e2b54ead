#include "sitzplan/planer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>

namespace sitzplan {

bool istHart(Art art)
{
    return art == Art::GleicherTisch || art == Art::NichtGleicherTisch;
}

QString artText(Art art)
{
    switch (art) {
    case Art::GleicherTisch: return QStringLiteral("am selben Tisch");
    case Art::Nebeneinander: return QStringLiteral("nebeneinander");
    case Art::InDerNaehe: return QStringLiteral("in der Nähe");
    case Art::NichtNebeneinander: return QStringLiteral("nicht nebeneinander");
    case Art::NichtGleicherTisch: return QStringLiteral("nicht am selben Tisch");
    }
    return QString();
}

int abstand(const Tisch &tisch, int p, int q)
{
    const int d = std::abs(p - q);
    if (tisch.form == Form::Ehrentafel || tisch.plaetze < 3)
        return d;
    return std::min(d, tisch.plaetze - d);
}

namespace {

bool gegengeschlecht(const Gast &a, const Gast &b)
{
    return a.geschlecht != 0 && b.geschlecht != 0 && a.geschlecht != b.geschlecht;
}

bool hatEhrentisch(const Problem &problem)
{
    return std::any_of(problem.tische.begin(), problem.tische.end(), [](const Tisch &t) { return t.ehrentisch; });
}

// Who knows whom: partners of the wishes to sit together or near.
std::vector<std::vector<int>> bekannte(const Problem &problem)
{
    std::vector<std::vector<int>> result(problem.gaeste.size());
    for (const Wunsch &w : problem.wuensche)
        if (w.art == Art::GleicherTisch || w.art == Art::Nebeneinander || w.art == Art::InDerNaehe) {
            result[w.a].push_back(w.b);
            result[w.b].push_back(w.a);
        }
    return result;
}

// Seat pairs side by side, each once.
template<typename F>
void nachbarpaare(const Tisch &tisch, F f)
{
    const int n = tisch.plaetze;
    for (int s = 0; s + 1 < n; ++s)
        f(s, s + 1);
    if (tisch.form != Form::Ehrentafel && n >= 3)
        f(n - 1, 0);
}

} // namespace

Bewertung bewerte(const Problem &problem, const Plan &plan)
{
    Bewertung b;
    const int n = int(problem.gaeste.size());
    b.gastPunkte.assign(n, 0);
    auto sitzt = [&](int i) { return i < int(plan.size()) && plan[i].tisch >= 0; };
    auto tischVon = [&](int i) { return sitzt(i) ? plan[i].tisch : -1; };

    for (int i = 0; i < n; ++i)
        if (!sitzt(i))
            ++b.unplatziert;

    for (int k = 0; k < int(problem.wuensche.size()); ++k) {
        const Wunsch &w = problem.wuensche[k];
        const bool zusammen = sitzt(w.a) && sitzt(w.b) && tischVon(w.a) == tischVon(w.b);
        const int d = zusammen ? abstand(problem.tische[tischVon(w.a)], plan[w.a].platz, plan[w.b].platz) : INT_MAX;
        bool erfuellt = false;
        switch (w.art) {
        case Art::GleicherTisch: erfuellt = zusammen; break;
        case Art::NichtGleicherTisch: erfuellt = !zusammen; break;
        case Art::Nebeneinander: erfuellt = d == 1; break;
        case Art::InDerNaehe: erfuellt = d <= 2; break;
        case Art::NichtNebeneinander: erfuellt = d != 1; break;
        }
        if (!erfuellt) {
            b.unerfuellt.push_back(k);
            if (istHart(w.art))
                ++b.harteVerletzt;
        } else if (!istHart(w.art)) {
            b.punkte += w.gewicht;
            b.gastPunkte[w.a] += w.gewicht;
            b.gastPunkte[w.b] += w.gewicht;
        }
    }

    // Overfull seats and guests of honour off the head table.
    std::vector<std::vector<int>> belegt(problem.tische.size());
    for (int t = 0; t < int(problem.tische.size()); ++t)
        belegt[t].assign(problem.tische[t].plaetze, -1);
    const bool ehrentisch = hatEhrentisch(problem);
    for (int i = 0; i < n; ++i) {
        if (!sitzt(i))
            continue;
        const Platz p = plan[i];
        if (p.tisch >= int(problem.tische.size()) || p.platz < 0 || p.platz >= problem.tische[p.tisch].plaetze ||
            belegt[p.tisch][p.platz] >= 0) {
            ++b.harteVerletzt;
            continue;
        }
        belegt[p.tisch][p.platz] = i;
        if (ehrentisch && problem.gaeste[i].ehrengast && !problem.tische[p.tisch].ehrentisch)
            ++b.harteVerletzt;
    }

    const Einstellungen &e = problem.einstellungen;
    for (int t = 0; t < int(problem.tische.size()); ++t) {
        const std::vector<int> &sitze = belegt[t];
        if (e.wechselGewicht)
            nachbarpaare(problem.tische[t], [&](int p, int q) {
                if (sitze[p] >= 0 && sitze[q] >= 0 && gegengeschlecht(problem.gaeste[sitze[p]], problem.gaeste[sitze[q]])) {
                    b.punkte += e.wechselGewicht;
                    b.gastPunkte[sitze[p]] += e.wechselGewicht;
                    b.gastPunkte[sitze[q]] += e.wechselGewicht;
                }
            });
        for (int p = 0; p < int(sitze.size()); ++p)
            for (int q = p + 1; q < int(sitze.size()); ++q) {
                if (sitze[p] < 0 || sitze[q] < 0)
                    continue;
                const Gast &x = problem.gaeste[sitze[p]];
                const Gast &y = problem.gaeste[sitze[q]];
                for (int k = 0; k < 6; ++k)
                    if (e.wertGewicht[k] && x.wert[k] != keinWert && x.wert[k] == y.wert[k]) {
                        b.punkte += e.wertGewicht[k];
                        b.gastPunkte[sitze[p]] += e.wertGewicht[k];
                        b.gastPunkte[sitze[q]] += e.wertGewicht[k];
                    }
            }
    }
    if (e.alleinGewicht) {
        const auto kennt = bekannte(problem);
        for (int i = 0; i < n; ++i) {
            if (!sitzt(i) || kennt[i].empty())
                continue;
            const bool jemand = std::any_of(kennt[i].begin(), kennt[i].end(),
                                            [&](int j) { return sitzt(j) && tischVon(j) == tischVon(i); });
            if (!jemand) {
                b.punkte -= e.alleinGewicht;
                b.gastPunkte[i] -= e.alleinGewicht;
            }
        }
    }
    return b;
}

namespace {

// The search's view of a plan: seats per table, scores per table. The score
// of a plan is the sum of its tables' scores; hard wishes count with a
// weight no sum of soft ones reaches, so that the search keeps them.
class Suche
{
public:
    Suche(const Problem &problem, const Plan &start)
        : m_p(problem), m_kennt(bekannte(problem)), m_ehrentisch(hatEhrentisch(problem))
    {
        const int n = int(problem.gaeste.size());
        int64_t summe = 1;
        for (const Wunsch &w : problem.wuensche)
            summe += std::abs(w.gewicht);
        const Einstellungen &e = problem.einstellungen;
        summe += int64_t(std::abs(e.wechselGewicht) + std::abs(e.alleinGewicht)) * 2 * n;
        for (int g : e.wertGewicht)
            summe += int64_t(std::abs(g)) * n * 16;
        m_hart = summe;
        m_wuensche.resize(n);
        for (int k = 0; k < int(problem.wuensche.size()); ++k) {
            m_wuensche[problem.wuensche[k].a].push_back(k);
            m_wuensche[problem.wuensche[k].b].push_back(k);
        }
        m_sitze.resize(problem.tische.size());
        for (int t = 0; t < int(problem.tische.size()); ++t)
            m_sitze[t].assign(problem.tische[t].plaetze, -1);
        m_plan = start;
        m_plan.resize(n);
        for (int i = 0; i < n; ++i)
            if (m_plan[i].tisch >= 0)
                m_sitze[m_plan[i].tisch][m_plan[i].platz] = i;
        // Groups held together by hard wishes.
        m_gruppe.resize(n);
        std::iota(m_gruppe.begin(), m_gruppe.end(), 0);
        for (const Wunsch &w : problem.wuensche)
            if (w.art == Art::GleicherTisch)
                m_gruppe[wurzel(w.a)] = wurzel(w.b);
        m_mitglieder.assign(n, {});
        for (int i = 0; i < n; ++i)
            m_mitglieder[wurzel(i)].push_back(i);
        m_tischWert.resize(problem.tische.size());
        for (int t = 0; t < int(problem.tische.size()); ++t)
            m_tischWert[t] = tischWert(t);
    }

    int wurzel(int i)
    {
        while (m_gruppe[i] != i)
            i = m_gruppe[i] = m_gruppe[m_gruppe[i]];
        return i;
    }

    int64_t tischWert(int t) const
    {
        const std::vector<int> &sitze = m_sitze[t];
        const Tisch &tisch = m_p.tische[t];
        const Einstellungen &e = m_p.einstellungen;
        int64_t wert = 0;
        for (int s = 0; s < int(sitze.size()); ++s) {
            const int i = sitze[s];
            if (i < 0)
                continue;
            if (m_ehrentisch && m_p.gaeste[i].ehrengast && !tisch.ehrentisch)
                wert -= m_hart;
            for (int k : m_wuensche[i]) {
                const Wunsch &w = m_p.wuensche[k];
                if (w.a != i)
                    continue; // each wish once, from its first guest
                if (m_plan[w.b].tisch != t)
                    continue;
                const int d = abstand(tisch, s, m_plan[w.b].platz);
                switch (w.art) {
                case Art::GleicherTisch: wert += m_hart; break;
                case Art::NichtGleicherTisch: wert -= m_hart; break;
                case Art::Nebeneinander: wert += d == 1 ? w.gewicht : 0; break;
                case Art::InDerNaehe: wert += d <= 2 ? w.gewicht : 0; break;
                case Art::NichtNebeneinander: wert -= d == 1 ? w.gewicht : 0; break;
                }
            }
            if (e.alleinGewicht && !m_kennt[i].empty() &&
                std::none_of(m_kennt[i].begin(), m_kennt[i].end(), [&](int j) { return m_plan[j].tisch == t; }))
                wert -= e.alleinGewicht;
            for (int q = s + 1; q < int(sitze.size()); ++q) {
                const int j = sitze[q];
                if (j < 0)
                    continue;
                for (int k = 0; k < 6; ++k)
                    if (e.wertGewicht[k] && m_p.gaeste[i].wert[k] != keinWert &&
                        m_p.gaeste[i].wert[k] == m_p.gaeste[j].wert[k])
                        wert += e.wertGewicht[k];
            }
        }
        if (e.wechselGewicht)
            nachbarpaare(tisch, [&](int p, int q) {
                if (sitze[p] >= 0 && sitze[q] >= 0 && gegengeschlecht(m_p.gaeste[sitze[p]], m_p.gaeste[sitze[q]]))
                    wert += e.wechselGewicht;
            });
        return wert;
    }

    int64_t gesamt() const { return std::accumulate(m_tischWert.begin(), m_tischWert.end(), int64_t(0)); }

    void setze(int i, Platz p)
    {
        m_plan[i] = p;
        if (p.tisch >= 0)
            m_sitze[p.tisch][p.platz] = i;
    }

    // Swaps the contents of two seats (either may be empty).
    void tausche(Platz x, Platz y)
    {
        const int gx = m_sitze[x.tisch][x.platz];
        const int gy = m_sitze[y.tisch][y.platz];
        m_sitze[x.tisch][x.platz] = gy;
        m_sitze[y.tisch][y.platz] = gx;
        if (gx >= 0)
            m_plan[gx] = y;
        if (gy >= 0)
            m_plan[gy] = x;
    }

    Plan lauf(const Optionen &o)
    {
        std::mt19937_64 rng(o.saat);
        const int n = int(m_p.gaeste.size());
        std::vector<int> beweglich;
        for (int i = 0; i < n; ++i)
            if (!m_p.gaeste[i].fest && m_plan[i].tisch >= 0)
                beweglich.push_back(i);
        Plan best = m_plan;
        if (beweglich.empty() || m_p.tische.empty())
            return best;
        int64_t aktuell = gesamt();
        int64_t bester = aktuell;

        // Seats by number, for a uniform choice of a target seat.
        std::vector<Platz> alle;
        for (int t = 0; t < int(m_p.tische.size()); ++t)
            for (int s = 0; s < m_p.tische[t].plaetze; ++s)
                alle.push_back({t, s});

        // Start temperature from the size of typical soft changes.
        double summe = 1;
        for (const Wunsch &w : m_p.wuensche)
            if (!istHart(w.art))
                summe += std::abs(w.gewicht);
        // Small plans need the heat to leave a local best; on large ones a
        // hot start spends the whole time at random.
        const double hitze = m_p.gaeste.size() <= 200 ? 2.0 : 0.5;
        const double t0 = std::max(1.0, hitze * summe / std::max<size_t>(1, m_p.wuensche.size()));
        const double tEnde = 0.05;

        const auto beginn = std::chrono::steady_clock::now();
        const bool nachZeit = o.schritte < 0;
        const int64_t schritteGesamt = nachZeit ? INT64_MAX : o.schritte;
        double anteil = 0;
        std::uniform_real_distribution<double> zufall(0.0, 1.0);
        std::vector<Platz> zielSitze;
        std::vector<Platz> alteSitze;
        for (int64_t schritt = 0; schritt < schritteGesamt; ++schritt) {
            if ((schritt & 255) == 0) {
                if (nachZeit) {
                    const double verstrichen =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
                    anteil = verstrichen / o.sekunden;
                    if (anteil >= 1.0)
                        break;
                } else {
                    anteil = double(schritt) / double(schritteGesamt);
                }
            }
            const double temperatur = t0 * std::pow(tEnde / t0, anteil);
            const int i = beweglich[rng() % beweglich.size()];
            const std::vector<int> &gruppe = m_mitglieder[wurzel(i)];
            const Platz von = m_plan[i];

            if (gruppe.size() > 1 && (rng() & 1)) {
                // The whole group to another table, in exchange for single
                // guests and free seats there.
                const int ziel = int(rng() % m_p.tische.size());
                if (ziel == von.tisch)
                    continue;
                bool frei = true;
                for (int g : gruppe)
                    frei = frei && !m_p.gaeste[g].fest && m_plan[g].tisch == von.tisch;
                if (!frei)
                    continue;
                zielSitze.clear();
                for (int s = 0; s < m_p.tische[ziel].plaetze; ++s) {
                    const int j = m_sitze[ziel][s];
                    if (j < 0 || (!m_p.gaeste[j].fest && m_mitglieder[wurzel(j)].size() == 1))
                        zielSitze.push_back({ziel, s});
                }
                if (zielSitze.size() < gruppe.size())
                    continue;
                std::shuffle(zielSitze.begin(), zielSitze.end(), rng);
                alteSitze.clear();
                for (int g : gruppe)
                    alteSitze.push_back(m_plan[g]);
                const int64_t vorher = m_tischWert[von.tisch] + m_tischWert[ziel];
                for (size_t k = 0; k < gruppe.size(); ++k)
                    tausche(alteSitze[k], zielSitze[k]);
                const int64_t a = tischWert(von.tisch), b = tischWert(ziel);
                const int64_t delta = a + b - vorher;
                if (delta >= 0 || zufall(rng) < std::exp(double(delta) / temperatur)) {
                    m_tischWert[von.tisch] = a;
                    m_tischWert[ziel] = b;
                    aktuell += delta;
                } else {
                    for (size_t k = gruppe.size(); k-- > 0;)
                        tausche(alteSitze[k], zielSitze[k]);
                }
            } else {
                // Half the moves go next to or near a wish partner: on a
                // large party a seat drawn at random is rarely one that helps.
                Platz nach = alle[rng() % alle.size()];
                if (!m_wuensche[i].empty() && (rng() & 1)) {
                    const Wunsch &w = m_p.wuensche[m_wuensche[i][rng() % m_wuensche[i].size()]];
                    const Platz bei = m_plan[w.a == i ? w.b : w.a];
                    if (bei.tisch >= 0) {
                        const int n = m_p.tische[bei.tisch].plaetze;
                        const int versatz = int(rng() % 5) - 2;
                        nach = {bei.tisch, ((bei.platz + versatz) % n + n) % n};
                    }
                }
                if (nach == von)
                    continue;
                const int j = m_sitze[nach.tisch][nach.platz];
                if (j >= 0 && m_p.gaeste[j].fest)
                    continue;
                const int64_t vorher =
                    m_tischWert[von.tisch] + (nach.tisch != von.tisch ? m_tischWert[nach.tisch] : 0);
                tausche(von, nach);
                const int64_t a = tischWert(von.tisch);
                const int64_t b = nach.tisch != von.tisch ? tischWert(nach.tisch) : 0;
                const int64_t delta = a + b - vorher;
                if (delta >= 0 || zufall(rng) < std::exp(double(delta) / temperatur)) {
                    m_tischWert[von.tisch] = a;
                    if (nach.tisch != von.tisch)
                        m_tischWert[nach.tisch] = b;
                    aktuell += delta;
                } else {
                    tausche(von, nach);
                }
            }
            if (aktuell > bester) {
                bester = aktuell;
                best = m_plan;
            }
        }
        return best;
    }

    const Plan &plan() const { return m_plan; }

private:
    const Problem &m_p;
    std::vector<std::vector<int>> m_kennt;
    bool m_ehrentisch;
    int64_t m_hart = 1;
    std::vector<std::vector<int>> m_wuensche;
    std::vector<std::vector<int>> m_sitze;
    Plan m_plan;
    std::vector<int> m_gruppe;
    std::vector<std::vector<int>> m_mitglieder;
    std::vector<int64_t> m_tischWert;
};

} // namespace

Plan gierig(const Problem &problem, const Plan &start)
{
    const int n = int(problem.gaeste.size());
    const int tn = int(problem.tische.size());
    Plan plan(n);
    std::vector<std::vector<int>> sitze(tn);
    for (int t = 0; t < tn; ++t)
        sitze[t].assign(problem.tische[t].plaetze, -1);
    for (int i = 0; i < n && i < int(start.size()); ++i) {
        const Platz p = start[i];
        if (problem.gaeste[i].fest && p.tisch >= 0 && p.tisch < tn && p.platz >= 0 &&
            p.platz < problem.tische[p.tisch].plaetze && sitze[p.tisch][p.platz] < 0) {
            plan[i] = p;
            sitze[p.tisch][p.platz] = i;
        }
    }

    std::vector<int> gruppe(n);
    std::iota(gruppe.begin(), gruppe.end(), 0);
    auto wurzel = [&](int i) {
        while (gruppe[i] != i)
            i = gruppe[i] = gruppe[gruppe[i]];
        return i;
    };
    for (const Wunsch &w : problem.wuensche)
        if (w.art == Art::GleicherTisch)
            gruppe[wurzel(w.a)] = wurzel(w.b);
    std::vector<std::vector<int>> mitglieder(n);
    for (int i = 0; i < n; ++i)
        mitglieder[wurzel(i)].push_back(i);
    std::vector<std::vector<int>> wuensche(n);
    for (int k = 0; k < int(problem.wuensche.size()); ++k) {
        wuensche[problem.wuensche[k].a].push_back(k);
        wuensche[problem.wuensche[k].b].push_back(k);
    }
    const bool ehrentisch = hatEhrentisch(problem);

    std::vector<int> reihe;
    for (int i = 0; i < n; ++i)
        if (wurzel(i) == i)
            reihe.push_back(i);
    auto ehre = [&](int r) {
        return std::any_of(mitglieder[r].begin(), mitglieder[r].end(),
                           [&](int g) { return problem.gaeste[g].ehrengast; });
    };
    std::stable_sort(reihe.begin(), reihe.end(), [&](int x, int y) {
        if (ehre(x) != ehre(y))
            return ehre(x);
        return mitglieder[x].size() > mitglieder[y].size();
    });

    auto frei = [&](int t) { return int(std::count(sitze[t].begin(), sitze[t].end(), -1)); };
    for (int r : reihe) {
        std::vector<int> offen;
        int festTisch = -1;
        for (int g : mitglieder[r])
            if (plan[g].tisch < 0)
                offen.push_back(g);
            else
                festTisch = plan[g].tisch;
        if (offen.empty())
            continue;
        int bester = -1;
        int64_t besterWert = INT64_MIN;
        for (int t = 0; t < tn; ++t) {
            if (frei(t) < int(offen.size()))
                continue;
            if (festTisch >= 0 && t != festTisch)
                continue;
            if (ehrentisch && ehre(r) != problem.tische[t].ehrentisch && ehre(r))
                continue;
            int64_t wert = 0;
            for (int g : offen)
                for (int k : wuensche[g]) {
                    const Wunsch &w = problem.wuensche[k];
                    const int partner = w.a == g ? w.b : w.a;
                    if (plan[partner].tisch != t)
                        continue;
                    if (w.art == Art::NichtGleicherTisch)
                        wert -= 1'000'000'000;
                    else if (w.art == Art::Nebeneinander || w.art == Art::InDerNaehe)
                        wert += w.gewicht;
                }
            // Guests without a wish for the head table keep its seats free.
            if (ehrentisch && problem.tische[t].ehrentisch && !ehre(r))
                wert -= 1'000'000;
            wert = wert * 1000 + frei(t);
            if (wert > besterWert) {
                besterWert = wert;
                bester = t;
            }
        }
        if (bester < 0) {
            // No table holds the whole group: its members one by one where
            // there is room (the plan then breaks a wish and says so).
            for (int g : offen)
                for (int t = 0; t < tn && plan[g].tisch < 0; ++t)
                    for (int s = 0; s < problem.tische[t].plaetze; ++s)
                        if (sitze[t][s] < 0) {
                            sitze[t][s] = g;
                            plan[g] = {t, s};
                            break;
                        }
            continue;
        }
        size_t k = 0;
        for (int s = 0; s < problem.tische[bester].plaetze && k < offen.size(); ++s)
            if (sitze[bester][s] < 0) {
                sitze[bester][s] = offen[k];
                plan[offen[k]] = {bester, s};
                ++k;
            }
    }
    return plan;
}

Plan verbessere(const Problem &problem, const Plan &start, const Optionen &optionen)
{
    Suche suche(problem, start);
    return suche.lauf(optionen);
}

Plan automatisch(const Problem &problem, const Plan &start, const Optionen &optionen)
{
    return verbessere(problem, gierig(problem, start), optionen);
}

} // namespace sitzplan
