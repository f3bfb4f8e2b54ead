#include "sitzplan/guete.h"

#include "sitzplan/cbc_modell.h"
#include "sitzplan/exakt.h"

#include <coin/Cbc_C_Interface.h>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace sitzplan {

Guete guete(const Problem &problem, const Plan &plan)
{
    Guete g;
    const Bewertung b = bewerte(problem, plan);
    g.punkte = b.punkte;
    g.harteVerletzt = b.harteVerletzt;
    g.unplatziert = b.unplatziert;
    g.wuensche = int(problem.wuensche.size());
    g.nichtErfuellt = b.unerfuellt;
    g.erfuellt = g.wuensche - int(b.unerfuellt.size());
    for (int k = 0; k < g.wuensche; ++k)
        if (!istHart(problem.wuensche[k].art) &&
            std::find(b.unerfuellt.begin(), b.unerfuellt.end(), k) == b.unerfuellt.end())
            g.ausWuenschen += problem.wuensche[k].gewicht;
    // The other sources each as the score with that one term taken out.
    const auto ohne = [&](auto aendern) {
        Problem p = problem;
        aendern(p.einstellungen);
        return b.punkte - bewerte(p, plan).punkte;
    };
    g.ausWechsel = ohne([](Einstellungen &e) { e.wechselGewicht = 0; });
    g.ausWerten = ohne([](Einstellungen &e) { e.wertGewicht = {}; });
    g.ausAllein = ohne([](Einstellungen &e) { e.alleinGewicht = 0; });
    for (int i = 0; i < int(problem.gaeste.size()) && i < int(plan.size()); ++i)
        g.fremdeAmEhrentisch += plan[i].tisch >= 0 && plan[i].tisch < int(problem.tische.size()) &&
                                problem.tische[plan[i].tisch].ehrentisch && !problem.gaeste[i].ehrengast;
    g.wert = g.punkte - ehrentischKosten(problem) * g.fremdeAmEhrentisch;
    return g;
}

namespace {

using Modell = CbcModell;

// Wishes that ask for seats, not only for the table.
bool sitzWunsch(Art art)
{
    return art == Art::Nebeneinander || art == Art::InDerNaehe || art == Art::NichtNebeneinander;
}

// Guests held together by "must sit at the same table", as units in the
// order of their first guest: einheit per guest, the guests per unit.
void einheitenBilden(const Problem &problem, std::vector<int> &einheit, std::vector<std::vector<int>> &mitglieder)
{
    const int n = int(problem.gaeste.size());
    std::vector<int> wurzel(n);
    for (int i = 0; i < n; ++i)
        wurzel[i] = i;
    const auto finde = [&](int i) {
        while (wurzel[i] != i)
            i = wurzel[i] = wurzel[wurzel[i]];
        return i;
    };
    for (const Wunsch &w : problem.wuensche)
        if (w.art == Art::GleicherTisch && w.a != w.b) {
            const int a = finde(w.a), b = finde(w.b);
            wurzel[std::max(a, b)] = std::min(a, b);
        }
    einheit.assign(n, -1);
    mitglieder.clear();
    for (int i = 0; i < n; ++i) {
        const int r = finde(i);
        if (einheit[r] < 0) {
            einheit[r] = int(mitglieder.size());
            mitglieder.emplace_back();
        }
        einheit[i] = einheit[r];
        mitglieder[einheit[i]].push_back(i);
    }
}

// What both models of tables start from: guests, tables, the largest one
// and the units. None where no plan seats every guest and keeps every
// hard wish (too few seats, a unit no table holds): the bound stays unknown.
struct Tischrahmen
{
    int n = 0, tn = 0, un = 0, groessterTisch = 0;
    std::vector<int> einheit;
    std::vector<std::vector<int>> mitglieder;
};

std::optional<Tischrahmen> tischrahmen(const Problem &problem)
{
    Tischrahmen r;
    r.n = int(problem.gaeste.size());
    r.tn = int(problem.tische.size());
    int sitze = 0;
    for (const Tisch &t : problem.tische) {
        sitze += t.plaetze;
        r.groessterTisch = std::max(r.groessterTisch, t.plaetze);
    }
    if (r.n == 0 || r.tn == 0 || sitze < r.n)
        return std::nullopt;
    einheitenBilden(problem, r.einheit, r.mitglieder);
    r.un = int(r.mitglieder.size());
    for (const auto &m : r.mitglieder)
        if (int(m.size()) > r.groessterTisch)
            return std::nullopt;
    return r;
}

// Runs the solver on mo, not at all where a stop was asked for meanwhile:
// the highest objective it proved possible. None when stopped (s says so),
// proven infeasible or without a finite figure.
std::optional<double> loesen(Modell &mo, Schranke &s, const std::atomic<bool> *abbruch)
{
    if (abbruch && abbruch->load()) {
        s.abgebrochen = true;
        return std::nullopt;
    }
    Cbc_solve(mo.m);
    if (abbruch && abbruch->load()) {
        s.abgebrochen = true;
        return std::nullopt;
    }
    if (Cbc_isProvenInfeasible(mo.m))
        return std::nullopt;
    const double oben = std::max(Cbc_getBestPossibleObjValue(mo.m), Cbc_getObjValue(mo.m));
    if (!std::isfinite(oben) || std::abs(oben) > 1e15)
        return std::nullopt;
    return oben;
}

// Herr and Frau side by side, at most: the pairs of neighbouring seats
// there are, one per guest seated (a row or ring of them has no more), and
// two per guest of the sex there are fewer of.
double wechselPaareHoechstens(const Problem &problem)
{
    int paare = 0, herren = 0, frauen = 0;
    for (const Tisch &t : problem.tische)
        paare += t.plaetze < 2 ? 0 : t.form != Form::Ehrentafel && t.plaetze >= 3 ? t.plaetze : t.plaetze - 1;
    for (const Gast &g : problem.gaeste) {
        herren += g.geschlecht == 1;
        frauen += g.geschlecht == 2;
    }
    return double(std::min({paare, int(problem.gaeste.size()), 2 * std::min(herren, frauen)}));
}

// How many guests hold each value of rating k.
std::map<int, int> wertGruppen(const Problem &problem, int k)
{
    std::map<int, int> gruppen;
    for (const Gast &g : problem.gaeste)
        if (g.wert[k] != keinWert)
            ++gruppen[g.wert[k]];
    return gruppen;
}

// Same-rating pairs as weights of unit pairs (two of one unit always share
// their table), while there are few enough of them for the model of pairs;
// false, and nothing added, when there are more.
bool wertPaareAlsGewichte(const Problem &problem, const std::vector<int> &einheit,
                          std::map<std::pair<int, int>, double> &gewichte, double &konstante)
{
    const Einstellungen &e = problem.einstellungen;
    const int n = int(problem.gaeste.size());
    size_t anzahl = 0;
    for (int k = 0; k < 6; ++k) {
        if (e.wertGewicht[k] <= 0)
            continue;
        for (const auto &[wert, m] : wertGruppen(problem, k)) {
            (void)wert;
            anzahl += size_t(m) * size_t(m - 1) / 2;
        }
    }
    if (anzahl > 20000)
        return false;
    for (int k = 0; k < 6; ++k) {
        if (e.wertGewicht[k] <= 0)
            continue;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const int wi = problem.gaeste[i].wert[k];
                if (wi == keinWert || wi != problem.gaeste[j].wert[k])
                    continue;
                const int a = einheit[i], b = einheit[j];
                if (a == b)
                    konstante += e.wertGewicht[k];
                else
                    gewichte[{std::min(a, b), std::max(a, b)}] += e.wertGewicht[k];
            }
    }
    return true;
}

// For the bound at once: what a unit gains with each other unit at its
// table, wishes and (where the model of pairs leaves them out) pairs of
// one rating; pairs of one rating inside units in innen.
struct WertPartner
{
    const Problem &problem;
    const std::vector<int> &einheit;
    bool aktiv;
    double innen = 0;
    std::vector<std::map<int, std::vector<int>>> gruppen; // per rating: the guests of each value

    WertPartner(const Problem &p, const std::vector<int> &e, bool a) : problem(p), einheit(e), aktiv(a), gruppen(6)
    {
        if (!aktiv)
            return;
        for (int k = 0; k < 6; ++k) {
            if (problem.einstellungen.wertGewicht[k] <= 0)
                continue;
            for (int i = 0; i < int(problem.gaeste.size()); ++i)
                if (problem.gaeste[i].wert[k] != keinWert)
                    gruppen[k][problem.gaeste[i].wert[k]].push_back(i);
            for (const auto &[wert, wer] : gruppen[k]) {
                (void)wert;
                for (size_t a = 0; a < wer.size(); ++a)
                    for (size_t b = a + 1; b < wer.size(); ++b)
                        if (einheit[wer[b]] == einheit[wer[a]])
                            innen += problem.einstellungen.wertGewicht[k];
            }
        }
    }
    // Fills mit per other unit, and names them.
    std::vector<int> sammle(int u, const std::vector<int> &glieder, std::vector<double> &mit,
                            const std::vector<int> &partner, const std::map<std::pair<int, int>, double> &gesamt) const
    {
        std::vector<int> andere;
        const auto dazu = [&](int v, double g) {
            if (mit[v] == 0)
                andere.push_back(v);
            mit[v] += g;
        };
        for (int v : partner)
            dazu(v, gesamt.at({std::min(u, v), std::max(u, v)}));
        if (aktiv)
            for (int k = 0; k < 6; ++k)
                for (int i : glieder) {
                    const auto g = gruppen[k].find(problem.gaeste[i].wert[k]);
                    if (g == gruppen[k].end())
                        continue;
                    for (int j : g->second)
                        if (einheit[j] != u)
                            dazu(einheit[j], problem.einstellungen.wertGewicht[k]);
                }
        std::vector<int> echt;
        for (int v : andere)
            if (mit[v] > 0)
                echt.push_back(v);
            else
                mit[v] = 0;
        return echt;
    }
};

// Herr/Frau side by side in the model of pairs: each guest has at most two
// neighbours, and every wish beside a guest not of the other sex met takes
// one of them; every such pair has a Herr and a Frau, each counted once by
// their sex. The pairs' weight goes into the objective.
void wechselImPaarModell(const Problem &problem, Modell &mo,
                         const std::vector<std::vector<std::pair<int, int>>> &nebenMit, double hoechstens)
{
    const int n = int(problem.gaeste.size());
    int groessterTisch = 0;
    for (const Tisch &t : problem.tische)
        groessterTisch = std::max(groessterTisch, t.plaetze);
    const double grad = std::min(2, groessterTisch - 1);
    const auto anders = [&](int i, int j) {
        const int a = problem.gaeste[i].geschlecht, b = problem.gaeste[j].geschlecht;
        return a != 0 && b != 0 && a != b;
    };
    std::vector<int> herren, frauen;
    for (int i = 0; i < n; ++i) {
        const int g = problem.gaeste[i].geschlecht;
        if (g != 1 && g != 2)
            continue;
        const int h = mo.spalte(0, grad, false);
        std::vector<int> cols{h};
        for (const auto &[spalte, j] : nebenMit[i])
            if (!anders(i, j))
                cols.push_back(spalte);
        mo.zeile(cols, std::vector<double>(cols.size(), 1.0), 'L', grad);
        (g == 1 ? herren : frauen).push_back(h);
    }
    const int paare = mo.spalte(problem.einstellungen.wechselGewicht, hoechstens, false);
    for (const auto *seite : {&herren, &frauen}) {
        std::vector<int> cols{paare};
        std::vector<double> coefs{1};
        for (int h : *seite) {
            cols.push_back(h);
            coefs.push_back(-1);
        }
        mo.zeile(cols, coefs, 'L', 0);
    }
}

// A model without tables, of which units share a table: one variable per
// pair of units that matters (friends, friends of friends, pairs that
// would rather not meet, pairs of one rating). Whoever shares a table with
// two guests shares it with both, and the guests a unit meets fill at most
// the seats it leaves at the largest table. No numbering of tables to
// try through, so on weddings whose tables are alike it closes where the
// model per table does not. Terms about tables themselves (Herr/Frau, the
// head table, guests alone) are counted at their most, so it stays a bound.
Schranke paarSchranke(const Problem &problem, const Plan &start, double sekunden, const std::atomic<bool> *abbruch)
{
    Schranke s;
    s.tischModell = true;
    const std::optional<Tischrahmen> rahmen = tischrahmen(problem);
    if (!rahmen)
        return s;
    const auto &[n, tn, un, groessterTisch, einheit, mitglieder] = *rahmen;
    const Einstellungen &e = problem.einstellungen;
    double konstante = 0;
    std::map<std::pair<int, int>, double> gewichte; // by unit pair, smaller first
    std::set<std::pair<int, int>> getrennt;
    std::map<std::pair<int, int>, std::pair<double, double>> sitzGewichte; // by guest pair: beside, near
    std::map<std::pair<int, int>, double> sitzEinheiten;                   // their weight by unit pair
    const auto paar = [](int a, int b) { return std::pair{std::min(a, b), std::max(a, b)}; };
    for (const Wunsch &w : problem.wuensche) {
        if (w.a == w.b) {
            if (w.art == Art::NichtGleicherTisch)
                return s;
            if (w.art == Art::InDerNaehe || w.art == Art::NichtNebeneinander || w.art == Art::GernGleicherTisch)
                konstante += w.gewicht;
            continue;
        }
        s.sitzeGeschaetzt = s.sitzeGeschaetzt || sitzWunsch(w.art);
        const int a = einheit[w.a], b = einheit[w.b];
        switch (w.art) {
        case Art::GleicherTisch:
            break;
        case Art::NichtGleicherTisch:
            if (a == b)
                return s;
            getrennt.insert(paar(a, b));
            break;
        case Art::Nebeneinander:
        case Art::InDerNaehe: {
            // Met only where the two share the table, and a guest has two
            // seats beside him and four within two seats.
            auto &sitz = sitzGewichte[paar(w.a, w.b)];
            (w.art == Art::Nebeneinander ? sitz.first : sitz.second) += w.gewicht;
            if (a != b)
                sitzEinheiten[paar(a, b)] += w.gewicht;
            break;
        }
        case Art::GernGleicherTisch:
            if (a == b)
                konstante += w.gewicht;
            else
                gewichte[paar(a, b)] += w.gewicht;
            break;
        case Art::NichtNebeneinander:
            konstante += w.gewicht;
            break;
        case Art::LieberNichtGleicherTisch:
            if (a != b) {
                konstante += w.gewicht;
                gewichte[paar(a, b)] -= w.gewicht;
            }
            break;
        }
    }
    // Weights below zero would turn what is left out here into a gain.
    if (e.wechselGewicht < 0 || e.alleinGewicht < 0)
        return s;
    // Herr/Frau side by side: at the model's own count below, here at most
    // what the seats and the two sexes allow.
    const double wechselHoechstens = e.wechselGewicht ? double(e.wechselGewicht) * wechselPaareHoechstens(problem) : 0;
    if (e.wechselGewicht)
        s.sitzeGeschaetzt = true;
    // Pairs of one rating who share a table: while they are few enough,
    // pairs like the friends' (they then compete for the same seats);
    // otherwise a guest has at most the seats of the largest table less
    // one, or the others of his value, at his table.
    std::map<std::pair<int, int>, double> ohneWerte = gewichte;
    for (const auto &[p, g] : sitzEinheiten)
        ohneWerte[p] += g;
    double wertKonstante = 0;
    const bool wertImSchnell = !wertPaareAlsGewichte(problem, einheit, gewichte, konstante);
    if (wertImSchnell)
        for (int k = 0; k < 6; ++k) {
            if (e.wertGewicht[k] <= 0)
                continue;
            for (const auto &[wert, m] : wertGruppen(problem, k)) {
                (void)wert;
                wertKonstante += double(e.wertGewicht[k]) * double(m) * (std::min(groessterTisch, m) - 1) / 2;
            }
        }
    // Everything two units gain together, at the table or on their seats.
    std::map<std::pair<int, int>, double> gesamt = gewichte;
    for (const auto &[p, g] : sitzEinheiten)
        gesamt[p] += g;
    // Friends by wishes: whoever sits with two of them sits with both. Pairs
    // of one rating only share the seats (their triangles would be too
    // many for the solver's seconds).
    std::vector<std::vector<int>> freunde(un), partner(un);
    for (const auto &[p, g] : ohneWerte)
        if (g > 0) {
            freunde[p.first].push_back(p.second);
            freunde[p.second].push_back(p.first);
        }
    for (const auto &[p, g] : gesamt)
        if (g > 0) {
            partner[p.first].push_back(p.second);
            partner[p.second].push_back(p.first);
        }
    // A bound at once, without the solver: each unit meets at most the
    // friends who fill the seats it leaves, the most rewarding first (a part
    // of the last one counted), and each pair is counted from both sides.
    // Pairs of one rating too many for the model come in here, for the
    // seats they take from friends.
    double schnell = 0;
    const WertPartner wertPartner(problem, einheit, wertImSchnell);
    std::vector<double> mit(un, 0.0);
    for (int u = 0; u < un; ++u) {
        std::vector<std::pair<double, int>> wer; // (weight per seat, other unit)
        const std::vector<int> andere = wertPartner.sammle(u, mitglieder[u], mit, partner[u], gesamt);
        for (int v : andere) {
            wer.push_back({mit[v] / double(mitglieder[v].size()), v});
            mit[v] = 0;
        }
        std::sort(wer.begin(), wer.end(), std::greater<>());
        double frei = groessterTisch - int(mitglieder[u].size());
        for (const auto &[jeSitz, v] : wer) {
            const double nimmt = std::min(frei, double(mitglieder[v].size()));
            schnell += jeSitz * nimmt / 2;
            frei -= nimmt;
            if (frei <= 0)
                break;
        }
    }
    for (const auto &[p, g] : sitzGewichte)
        if (einheit[p.first] == einheit[p.second])
            schnell += g.first + g.second;
    s.bekannt = true;
    s.wert = int64_t(std::floor(schnell + konstante + wechselHoechstens + wertPartner.innen + 1e-6));
    konstante += wertKonstante;
    // Counted before the pairs of friends are made: a guest with many
    // friends has the square of them, more than memory holds.
    size_t dreiecke = 0;
    for (const auto &f : freunde)
        dreiecke += f.size() * (f.size() - 1) / 2;
    if (gesamt.size() + getrennt.size() > 100000 || dreiecke > 200000)
        return s; // too large to help within seconds
    // The pairs: all above, and friends of friends, who share the table
    // whenever a guest sits with both.
    std::set<std::pair<int, int>> paare;
    for (const auto &[p, g] : gesamt)
        paare.insert(p);
    for (const auto &p : getrennt)
        paare.insert(p);
    for (int u = 0; u < un; ++u)
        for (size_t a = 0; a < freunde[u].size(); ++a)
            for (size_t b = a + 1; b < freunde[u].size(); ++b)
                paare.insert(paar(freunde[u][a], freunde[u][b]));
    if (paare.size() > 100000)
        return s;

    Modell mo;
    Cbc_setObjSense(mo.m, -1);
    Cbc_setLogLevel(mo.m, 0);
    Cbc_setMaximumSeconds(mo.m, sekunden);
    std::map<std::pair<int, int>, int> x;
    std::vector<std::vector<int>> nachbarn(un);
    for (const auto &p : paare) {
        const auto g = gewichte.find(p);
        x[p] = mo.spalte(g != gewichte.end() ? g->second : 0.0, getrennt.count(p) ? 0 : 1);
        nachbarn[p.first].push_back(p.second);
        nachbarn[p.second].push_back(p.first);
    }
    // Seat wishes per pair of guests: beside implies near; each guest has
    // at most two beside him and four within two seats (fewer at a small
    // table).
    std::vector<std::vector<int>> daneben(n), nahe(n);
    std::vector<std::vector<std::pair<int, int>>> nebenMit(n); // (beside column, other guest)
    for (const auto &[p, g] : sitzGewichte) {
        const int neben = mo.spalte(g.first, 1, false), nah = mo.spalte(g.second, 1, false);
        nebenMit[p.first].push_back({neben, p.second});
        nebenMit[p.second].push_back({neben, p.first});
        mo.zeile({neben, nah}, {1, -1}, 'L', 0);
        const int a = einheit[p.first], b = einheit[p.second];
        if (a != b) {
            mo.zeile({nah, x[paar(a, b)]}, {1, -1}, 'L', 0);
        }
        for (int i : {p.first, p.second}) {
            daneben[i].push_back(neben);
            nahe[i].push_back(nah);
        }
    }
    if (e.wechselGewicht)
        wechselImPaarModell(problem, mo, nebenMit, wechselHoechstens / e.wechselGewicht);
    for (int i = 0; i < n; ++i) {
        if (int(daneben[i].size()) > std::min(2, groessterTisch - 1))
            mo.zeile(daneben[i], std::vector<double>(daneben[i].size(), 1.0), 'L', std::min(2, groessterTisch - 1));
        if (int(nahe[i].size()) > std::min(4, groessterTisch - 1))
            mo.zeile(nahe[i], std::vector<double>(nahe[i].size(), 1.0), 'L', std::min(4, groessterTisch - 1));
    }
    for (int u = 0; u < un; ++u) {
        if (nachbarn[u].empty())
            continue;
        std::vector<int> cols;
        std::vector<double> coefs;
        for (int v : nachbarn[u]) {
            cols.push_back(x[paar(u, v)]);
            coefs.push_back(double(mitglieder[v].size()));
        }
        mo.zeile(cols, coefs, 'L', groessterTisch - int(mitglieder[u].size()));
        // Sharing the table with two friends, then the two share it too.
        for (size_t a = 0; a < freunde[u].size(); ++a)
            for (size_t b = a + 1; b < freunde[u].size(); ++b)
                mo.zeile({x[paar(u, freunde[u][a])], x[paar(u, freunde[u][b])], x[paar(freunde[u][a], freunde[u][b])]},
                         {1, 1, -1}, 'L', 1);
    }
    // The plan in hand as the first solution.
    bool startGanz = int(start.size()) >= n;
    std::vector<int> tischVon(un, -1);
    for (int i = 0; startGanz && i < n; ++i) {
        int &tv = tischVon[einheit[i]];
        startGanz = start[i].tisch >= 0 && start[i].tisch < tn && (tv < 0 || tv == start[i].tisch);
        tv = start[i].tisch;
    }
    if (startGanz) {
        std::vector<int> cols;
        std::vector<double> werte;
        for (const auto &[p, spalte] : x)
            if (tischVon[p.first] == tischVon[p.second]) {
                cols.push_back(spalte);
                werte.push_back(1);
            }
        Cbc_setMIPStartI(mo.m, int(cols.size()), cols.data(), werte.data());
    }
    // Proven infeasible only when the plan's friends overfill every table:
    // the bound at once stands then.
    const std::optional<double> oben = loesen(mo, s, abbruch);
    if (!oben)
        return s;
    s.wert = std::min(s.wert, int64_t(std::floor(*oben + konstante + 1e-6)));
    return s;
}

// The model with a variable per household and table: guests who must share
// a table are one unit, so the solver never splits what no plan splits.
// Exact for wishes about tables, ratings and nobody alone; seat wishes and
// Herr/Frau counted as well as the guests' tables allow (so the bound holds
// for every plan). What makes it close on weddings: a friendship counts at
// a table only while both sit there, and the friends a unit meets at a
// table fit into the seats it leaves (a cut the plain model lacks, whose
// relaxation lets every friendship count); tables alike in size and form
// are interchangeable, so the solver looks at one order of them only; and
// the plan in hand is its first solution.
Schranke tischSchranke(const Problem &problem, const Plan &start, double sekunden, const std::atomic<bool> *abbruch)
{
    Schranke s;
    s.tischModell = true;
    const std::optional<Tischrahmen> rahmen = tischrahmen(problem);
    if (!rahmen)
        return s;
    const auto &[n, tn, un, groessterTisch, einheit, mitglieder] = *rahmen;
    const Einstellungen &e = problem.einstellungen;

    Modell mo;
    Cbc_setObjSense(mo.m, -1);
    Cbc_setLogLevel(mo.m, 0);
    Cbc_setMaximumSeconds(mo.m, sekunden);
    double konstante = 0;
    const bool ehrentisch = std::any_of(problem.tische.begin(), problem.tische.end(),
                                        [](const Tisch &t) { return t.ehrentisch; });
    const double fremdKosten = double(ehrentischKosten(problem));
    std::vector<std::vector<int>> z(un, std::vector<int>(tn));
    std::vector<int> festerTisch(un, -1);
    bool festKonflikt = false;
    for (int i = 0; i < n; ++i)
        if (problem.gaeste[i].fest && i < int(start.size()) && start[i].tisch >= 0 && start[i].tisch < tn) {
            int &f = festerTisch[einheit[i]];
            festKonflikt = festKonflikt || (f >= 0 && f != start[i].tisch);
            f = start[i].tisch;
        }
    if (festKonflikt)
        return s; // locked guests of one unit at two tables: no plan holds it
    for (int u = 0; u < un; ++u) {
        bool ehrengast = false;
        int fremde = 0;
        for (int i : mitglieder[u]) {
            ehrengast = ehrengast || problem.gaeste[i].ehrengast;
            fremde += !problem.gaeste[i].ehrengast;
        }
        for (int t = 0; t < tn; ++t) {
            const bool ehren = problem.tische[t].ehrentisch;
            const bool verboten = (ehrentisch && ehrengast && !ehren) ||
                                  int(mitglieder[u].size()) > problem.tische[t].plaetze ||
                                  (festerTisch[u] >= 0 && festerTisch[u] != t);
            z[u][t] = mo.spalte(ehren ? -fremdKosten * fremde : 0.0, verboten ? 0 : 1);
        }
        mo.zeile(z[u], std::vector<double>(tn, 1.0), 'E', 1);
    }
    // Units in several tables' terms: a guest's column is its unit's.
    const auto Z = [&](int i, int t) { return z[einheit[i]][t]; };
    for (int t = 0; t < tn; ++t) {
        std::vector<int> cols;
        std::vector<double> coefs;
        for (int u = 0; u < un; ++u) {
            cols.push_back(z[u][t]);
            coefs.push_back(double(mitglieder[u].size()));
        }
        mo.zeile(cols, coefs, 'L', problem.tische[t].plaetze);
    }

    // Tables of one size and form with nobody locked at them: any plan can
    // be relabelled so that their smallest units come in ascending order,
    // so the model asks for that order (a unit sits at the k-th such table
    // only if a smaller one sits at the one before).
    std::map<std::tuple<int, int, bool>, std::vector<int>> gleiche;
    for (int t = 0; t < tn; ++t)
        if (std::find(festerTisch.begin(), festerTisch.end(), t) == festerTisch.end())
            gleiche[{problem.tische[t].plaetze, int(problem.tische[t].form), problem.tische[t].ehrentisch}].push_back(t);
    // The rows grow with the square of the units: on a large party only the
    // first units' rows, the rest keep the first rule.
    size_t ordnungsBudget = 300000;
    for (const auto &[art, klasse] : gleiche) {
        (void)art;
        for (size_t k = 1; k < klasse.size(); ++k)
            for (int u = 0; u < un; ++u) {
                if (u < int(k)) {
                    Cbc_setColUpper(mo.m, z[u][klasse[k]], 0);
                    continue;
                }
                if (size_t(u) + 1 > ordnungsBudget)
                    continue;
                ordnungsBudget -= size_t(u) + 1;
                std::vector<int> cols{z[u][klasse[k]]};
                std::vector<double> coefs{1};
                for (int v = 0; v < u; ++v) {
                    cols.push_back(z[v][klasse[k - 1]]);
                    coefs.push_back(-1);
                }
                mo.zeile(cols, coefs, 'L', 0);
            }
    }

    std::vector<std::vector<int>> kennt(n);
    // The weight two units gain (or lose) at one table, all their wishes
    // together.
    std::map<std::pair<int, int>, double> paare;
    for (const Wunsch &w : problem.wuensche) {
        if (w.art == Art::GleicherTisch || w.art == Art::Nebeneinander || w.art == Art::InDerNaehe ||
            w.art == Art::GernGleicherTisch) {
            kennt[w.a].push_back(w.b);
            kennt[w.b].push_back(w.a);
        }
        if (w.a == w.b) {
            // The same in every plan where the guest has a seat.
            if (w.art == Art::NichtGleicherTisch)
                return s; // no plan keeps it
            if (w.art == Art::InDerNaehe || w.art == Art::NichtNebeneinander || w.art == Art::GernGleicherTisch)
                konstante += w.gewicht;
            continue;
        }
        s.sitzeGeschaetzt = s.sitzeGeschaetzt || sitzWunsch(w.art);
        const int a = einheit[w.a], b = einheit[w.b];
        switch (w.art) {
        case Art::GleicherTisch:
            break; // one unit
        case Art::NichtGleicherTisch:
            if (a == b)
                return s; // no plan keeps both
            for (int t = 0; t < tn; ++t)
                mo.zeile({z[a][t], z[b][t]}, {1.0, 1.0}, 'L', 1);
            break;
        case Art::Nebeneinander:
        case Art::InDerNaehe:
        case Art::GernGleicherTisch:
            if (a == b)
                konstante += w.gewicht;
            else
                paare[{std::min(a, b), std::max(a, b)}] += w.gewicht;
            break;
        case Art::NichtNebeneinander:
            konstante += w.gewicht;
            break;
        case Art::LieberNichtGleicherTisch:
            konstante += w.gewicht;
            if (a == b)
                konstante -= w.gewicht;
            else
                paare[{std::min(a, b), std::max(a, b)}] -= w.gewicht;
            break;
        }
    }
    // A pair that gains: a share per table, at most either unit's presence
    // there; the friends a unit meets at a table fill at most the seats it
    // leaves free. A pair that loses: at least both presences less one.
    std::vector<std::vector<std::pair<int, std::vector<int>>>> freunde(un); // (other unit, share per table)
    for (const auto &[paar, gewicht] : paare) {
        const auto [a, b] = paar;
        if (gewicht > 0) {
            std::vector<int> anteil(tn);
            for (int t = 0; t < tn; ++t) {
                anteil[t] = mo.spalte(gewicht, 1, false);
                mo.zeile({anteil[t], z[a][t]}, {1, -1}, 'L', 0);
                mo.zeile({anteil[t], z[b][t]}, {1, -1}, 'L', 0);
            }
            freunde[a].push_back({b, anteil});
            freunde[b].push_back({a, anteil});
        } else if (gewicht < 0) {
            const int y = mo.spalte(gewicht, 1, false);
            for (int t = 0; t < tn; ++t)
                mo.zeile({y, z[a][t], z[b][t]}, {1, -1, -1}, 'G', -1);
        }
    }
    for (int u = 0; u < un; ++u) {
        if (freunde[u].empty())
            continue;
        for (int t = 0; t < tn; ++t) {
            std::vector<int> cols{z[u][t]};
            std::vector<double> coefs{-double(problem.tische[t].plaetze - int(mitglieder[u].size()))};
            for (const auto &[v, anteil] : freunde[u]) {
                cols.push_back(anteil[t]);
                coefs.push_back(double(mitglieder[v].size()));
            }
            mo.zeile(cols, coefs, 'L', 0);
        }
    }
    if (e.wechselGewicht) {
        // Pairs of Herr and Frau side by side: at most the table's
        // neighbouring seats, and each guest in two such pairs at most.
        s.sitzeGeschaetzt = true;
        for (int t = 0; t < tn; ++t) {
            const Tisch &tisch = problem.tische[t];
            const int paare = tisch.plaetze < 2 ? 0
                              : tisch.form != Form::Ehrentafel && tisch.plaetze >= 3 ? tisch.plaetze
                                                                                     : tisch.plaetze - 1;
            if (paare == 0)
                continue;
            const int v = mo.spalte(e.wechselGewicht, paare, false);
            for (int geschlecht = 1; geschlecht <= 2; ++geschlecht) {
                std::vector<int> cols{v};
                std::vector<double> coefs{1};
                for (int i = 0; i < n; ++i)
                    if (problem.gaeste[i].geschlecht == geschlecht) {
                        cols.push_back(Z(i, t));
                        coefs.push_back(-2);
                    }
                mo.zeile(cols, coefs, 'L', 0);
            }
        }
    }
    // Pairs of one rating at one table, each a variable while they are few;
    // past that a looser count per value and table keeps the model small.
    // Two of one unit always share their table.
    size_t paarBudget = 4000;
    for (int k = 0; k < 6; ++k) {
        if (!e.wertGewicht[k])
            continue;
        std::map<int, std::vector<int>> gruppen;
        for (int i = 0; i < n; ++i)
            if (problem.gaeste[i].wert[k] != keinWert)
                gruppen[problem.gaeste[i].wert[k]].push_back(i);
        for (const auto &[wert, mit] : gruppen) {
            (void)wert;
            const size_t m = mit.size();
            if (m >= 2 && m * (m - 1) / 2 * size_t(tn) <= paarBudget) {
                paarBudget -= m * (m - 1) / 2 * size_t(tn);
                for (size_t a = 0; a < m; ++a)
                    for (size_t b = a + 1; b < m; ++b) {
                        if (einheit[mit[a]] == einheit[mit[b]]) {
                            konstante += e.wertGewicht[k];
                            continue;
                        }
                        for (int t = 0; t < tn; ++t) {
                            const int u = mo.spalte(e.wertGewicht[k], 1, false);
                            mo.zeile({u, Z(mit[a], t)}, {1, -1}, 'L', 0);
                            mo.zeile({u, Z(mit[b], t)}, {1, -1}, 'L', 0);
                        }
                    }
                continue;
            }
            // Many guests of one value: the pairs at a table of c of them
            // are c (c - 1) / 2, at most c times (seats - 1) / 2.
            for (int t = 0; t < tn; ++t) {
                const double rest = (std::min<double>(problem.tische[t].plaetze, double(m)) - 1) / 2;
                const int u = mo.spalte(e.wertGewicht[k], DBL_MAX, false);
                std::vector<int> cols{u};
                std::vector<double> coefs{1};
                for (int i : mit) {
                    cols.push_back(Z(i, t));
                    coefs.push_back(-rest);
                }
                mo.zeile(cols, coefs, 'L', 0);
            }
        }
    }
    if (e.alleinGewicht)
        for (int i = 0; i < n; ++i) {
            if (kennt[i].empty() || std::find(kennt[i].begin(), kennt[i].end(), i) != kennt[i].end())
                continue;
            const int l = mo.spalte(-e.alleinGewicht, 1, false);
            for (int t = 0; t < tn; ++t) {
                std::vector<int> cols{l, Z(i, t)};
                std::vector<double> coefs{1, -1};
                for (int j : kennt[i]) {
                    cols.push_back(Z(j, t));
                    coefs.push_back(1);
                }
                mo.zeile(cols, coefs, 'G', 0);
            }
        }

    // The plan in hand as the first solution, its interchangeable tables
    // put in the model's order; a plan that splits a unit or leaves a guest
    // without a seat is none.
    std::vector<int> tischVon(un, -1);
    bool startGanz = int(start.size()) >= n;
    for (int i = 0; startGanz && i < n; ++i) {
        const int t = start[i].tisch;
        int &tv = tischVon[einheit[i]];
        startGanz = t >= 0 && t < tn && (tv < 0 || tv == t);
        tv = t;
    }
    if (startGanz) {
        std::vector<int> neu(tn);
        for (int t = 0; t < tn; ++t)
            neu[t] = t;
        for (const auto &[art, klasse] : gleiche) {
            (void)art;
            std::vector<std::pair<int, int>> kleinste; // (smallest unit, table)
            for (int t : klasse) {
                int k = un;
                for (int u = 0; u < un && k == un; ++u)
                    if (tischVon[u] == t)
                        k = u;
                kleinste.push_back({k, t});
            }
            std::sort(kleinste.begin(), kleinste.end());
            for (size_t k = 0; k < klasse.size(); ++k)
                neu[kleinste[k].second] = klasse[k];
        }
        std::vector<int> cols;
        std::vector<double> werte;
        for (int u = 0; u < un; ++u) {
            cols.push_back(z[u][neu[tischVon[u]]]);
            werte.push_back(1);
        }
        Cbc_setMIPStartI(mo.m, int(cols.size()), cols.data(), werte.data());
    }

    const std::optional<double> oben = loesen(mo, s, abbruch);
    if (!oben)
        return s;
    s.bekannt = true;
    s.wert = int64_t(std::floor(*oben + konstante + 1e-6));
    return s;
}

// Both models without seats, each a bound: the lower one holds. The model
// of pairs first (it closes on weddings of alike tables); where it proves
// the plan in hand best the other is not needed.
Schranke ohneSitze(const Problem &problem, const Plan &start, double sekunden, const std::atomic<bool> *abbruch)
{
    const auto t0 = std::chrono::steady_clock::now();
    Schranke s = paarSchranke(problem, start, sekunden / 2, abbruch);
    if (s.abgebrochen)
        return s;
    if (s.bekannt && int(start.size()) == int(problem.gaeste.size())) {
        const Guete g = guete(problem, start);
        if (g.harteVerletzt == 0 && g.unplatziert == 0 && g.wert >= s.wert)
            return s;
    }
    // A large party's model per table is too large for the solver to take
    // a step within seconds (its first relaxation alone takes minutes).
    if (problem.gaeste.size() * problem.tische.size() > 30000)
        return s;
    const double rest = sekunden - std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Schranke t = tischSchranke(problem, start, std::max(rest, sekunden / 4), abbruch);
    if (t.abgebrochen || !t.bekannt)
        return t.abgebrochen ? t : s;
    if (!s.bekannt || t.wert < s.wert)
        return t;
    return s;
}

} // namespace

Schranke schranke(const Problem &problem, const Plan &start, double sekunden, const std::atomic<bool> *abbruch)
{
    int sitze = 0;
    for (const Tisch &t : problem.tische)
        sitze += t.plaetze;
    // The seat model proves small plans best within seconds; beyond a few
    // hundred guest-seat pairs it rarely closes and its bound stays weak.
    const bool klein = int64_t(problem.gaeste.size()) * sitze <= 400;
    Schranke s;
    if (abbruch && abbruch->load()) {
        s.abgebrochen = true;
        return s;
    }
    if (!klein)
        return ohneSitze(problem, start, sekunden, abbruch);
    const ExaktErgebnis ex = loeseExakt(problem, start, sekunden / 2);
    if (abbruch && abbruch->load()) {
        s.abgebrochen = true;
        return s;
    }
    if (ex.geloest && ex.bewiesen) {
        s.bekannt = true;
        s.optimumBewiesen = true;
        s.bestesModell = guete(problem, ex.plan).wert;
        s.wert = s.bestesModell;
        return s;
    }
    // Not closed in time: the models without seats still give a bound.
    return ohneSitze(problem, start, sekunden / 2, abbruch);
}

Schranke schrankeOhneSitze(const Problem &problem, const Plan &start, double sekunden, const std::atomic<bool> *abbruch)
{
    if (abbruch && abbruch->load()) {
        Schranke s;
        s.abgebrochen = true;
        return s;
    }
    return ohneSitze(problem, start, sekunden, abbruch);
}

QStringList gueteText(const Problem &problem, const Guete &g, const Schranke *s)
{
    QStringList zeilen;
    QStringList offen;
    for (int k : g.nichtErfuellt) {
        const Wunsch &w = problem.wuensche[k];
        offen << QStringLiteral("%1 – %2: %3%4")
                     .arg(problem.gaeste[w.a].name, problem.gaeste[w.b].name, artText(w.art),
                          istHart(w.art) ? QStringLiteral(" (muss)") : QString());
    }
    if (g.wuensche == 0)
        zeilen << QStringLiteral("Es gibt keine Wünsche.");
    else if (offen.isEmpty())
        zeilen << QStringLiteral("%1 von %2 Wünschen erfüllt.").arg(g.erfuellt).arg(g.wuensche);
    else
        zeilen << QStringLiteral("%1 von %2 Wünschen erfüllt; %3 nicht: %4")
                      .arg(g.erfuellt)
                      .arg(g.wuensche)
                      .arg(offen.size())
                      .arg(offen.join(QStringLiteral("; ")));
    zeilen << QStringLiteral("Bewertung: %1 Punkte (%2).").arg(g.punkte).arg(punkteQuellen(problem, g));
    if (g.fremdeAmEhrentisch)
        zeilen << QStringLiteral("%1 Gäste ohne Ehrenplatz sitzen am Brauttisch: an den anderen Tischen fehlen Plätze.")
                      .arg(g.fremdeAmEhrentisch);
    if (g.unplatziert)
        zeilen << QStringLiteral("%1 Gäste haben keinen Platz.").arg(g.unplatziert);
    if (g.harteVerletzt) {
        zeilen << QStringLiteral("Der Plan verletzt %1 Muss-Wünsche oder Plätze: so ist er kein gültiger Plan.")
                      .arg(g.harteVerletzt);
        return zeilen;
    }
    if (!s)
        return zeilen;
    if (s->abgebrochen) {
        zeilen << QStringLiteral("Die Berechnung des bestmöglichen Plans wurde abgebrochen.");
        return zeilen;
    }
    if (s->gescheitert) {
        zeilen << QStringLiteral("Die Berechnung des bestmöglichen Plans ist unerwartet beendet worden; ihre Grenze "
                                 "ist nicht bekannt.");
        return zeilen;
    }
    if (!s->bekannt) {
        zeilen << QStringLiteral("Wie nah der Plan am bestmöglichen ist, ließ sich nicht berechnen.");
        return zeilen;
    }
    // The bound holds for plans that seat every guest: one who is left out
    // escapes the points lost for sitting alone or beside someone unwanted,
    // so such a plan may reach it or lie above it, and is never called best.
    if (g.unplatziert && g.wert >= s->wert) {
        zeilen << QStringLiteral("Die Grenze gilt für Pläne, die alle Gäste setzen: kein solcher Plan erreicht mehr "
                                 "als %1 Punkte (bewiesen).")
                      .arg(s->wert + (g.punkte - g.wert));
        return zeilen;
    }
    if (g.wert >= s->wert) {
        zeilen << QStringLiteral("Bestmöglicher Plan: kein Plan erreicht mehr als %1 Punkte (bewiesen).")
                      .arg(s->wert + (g.punkte - g.wert));
        return zeilen;
    }
    const int64_t luecke = s->wert - g.wert;
    QString satz = s->wert > 0 ? QStringLiteral("Mindestens %1 % des bestmöglichen Plans: ")
                                     .arg(int(std::floor(100.0 * double(std::max<int64_t>(0, g.wert)) / double(s->wert))))
                               : QString();
    satz += QStringLiteral("kein Plan erreicht mehr als %1 Punkte (bewiesen), %2 Punkte mehr als dieser.")
                .arg(s->wert + (g.punkte - g.wert))
                .arg(luecke);
    zeilen << satz;
    if (s->tischModell && s->sitzeGeschaetzt)
        zeilen << QStringLiteral("Die Grenze ist nach Tischen gerechnet: Wünsche für Nachbarplätze und Herr/Frau "
                                 "zählen dort, sobald die Gäste am selben Tisch sitzen; der bestmögliche Plan kann "
                                 "darunter liegen.");
    return zeilen;
}

QString punkteQuellen(const Problem &problem, const Guete &g)
{
    QStringList quellen{QStringLiteral("%1 aus erfüllten Wünschen").arg(g.ausWuenschen)};
    if (problem.einstellungen.wechselGewicht)
        quellen << QStringLiteral("%1 für Herr und Frau nebeneinander").arg(g.ausWechsel);
    if (std::any_of(problem.einstellungen.wertGewicht.begin(), problem.einstellungen.wertGewicht.end(),
                    [](int w) { return w != 0; }))
        quellen << QStringLiteral("%1 für gleiche Werte am Tisch").arg(g.ausWerten);
    if (problem.einstellungen.alleinGewicht)
        quellen << QStringLiteral("%1 für Gäste allein unter Fremden").arg(g.ausAllein);
    return quellen.join(QStringLiteral(", "));
}

QString gueteKurztext(const Guete &g, const Schranke &s)
{
    const QString wuensche = QStringLiteral("%1 von %2 Wünschen erfüllt").arg(g.erfuellt).arg(g.wuensche);
    QString abstand;
    if (g.harteVerletzt)
        abstand = QStringLiteral("Muss-Wünsche verletzt");
    else if (s.abgebrochen)
        abstand = QStringLiteral("Berechnung abgebrochen");
    else if (s.gescheitert)
        abstand = QStringLiteral("Berechnung gescheitert");
    else if (!s.bekannt)
        abstand = QStringLiteral("Abstand zum bestmöglichen Plan unbekannt");
    else if (g.unplatziert && g.wert >= s.wert)
        abstand = QStringLiteral("%1 Gäste ohne Platz").arg(g.unplatziert);
    else if (g.wert >= s.wert)
        abstand = QStringLiteral("Bestmöglicher Plan");
    else if (s.wert > 0)
        abstand = QStringLiteral("mindestens %1 % des bestmöglichen Plans%2")
                      .arg(int(std::floor(100.0 * double(std::max<int64_t>(0, g.wert)) / double(s.wert))))
                      .arg(s.tischModell && s.sitzeGeschaetzt ? QStringLiteral(" (nach Tischen gerechnet)") : QString());
    else
        abstand = QStringLiteral("höchstens %1 Punkte möglich").arg(s.wert + (g.punkte - g.wert));
    return wuensche + QStringLiteral(" · ") + abstand;
}

} // namespace sitzplan
