#include "sitzplan/exakt.h"
#include "sitzplan/cbc_modell.h"

#include <coin/Cbc_C_Interface.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace sitzplan {

ExaktErgebnis loeseExakt(const Problem &problem, const Plan &start, double sekunden)
{
    ExaktErgebnis ergebnis;
    const int n = int(problem.gaeste.size());
    const int tn = int(problem.tische.size());
    std::vector<int> erster(tn + 1, 0); // first global seat of each table
    for (int t = 0; t < tn; ++t)
        erster[t + 1] = erster[t] + problem.tische[t].plaetze;
    const int sn = erster[tn];
    if (sn < n)
        return ergebnis;
    std::vector<Platz> sitz(sn);
    for (int t = 0; t < tn; ++t)
        for (int s = 0; s < problem.tische[t].plaetze; ++s)
            sitz[erster[t] + s] = {t, s};
    auto naehe = [&](int p, int grenze) {
        std::vector<int> result;
        const Platz a = sitz[p];
        for (int s = 0; s < problem.tische[a.tisch].plaetze; ++s)
            if (s != a.platz && abstand(problem.tische[a.tisch], a.platz, s) <= grenze)
                result.push_back(erster[a.tisch] + s);
        return result;
    };

    CbcModell mo;
    Cbc_setObjSense(mo.m, -1);
    Cbc_setLogLevel(mo.m, 0);
    Cbc_setMaximumSeconds(mo.m, sekunden);
    double konstante = 0;

    std::vector<std::vector<int>> x(n, std::vector<int>(sn));
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < sn; ++p)
            x[i][p] = mo.spalte(0);
    for (int i = 0; i < n; ++i) {
        std::vector<int> cols(x[i]);
        mo.zeile(cols, std::vector<double>(sn, 1.0), 'E', 1);
        if (problem.gaeste[i].fest && i < int(start.size()) && start[i].tisch >= 0)
            mo.zeile({x[i][erster[start[i].tisch] + start[i].platz]}, {1.0}, 'E', 1);
    }
    for (int p = 0; p < sn; ++p) {
        std::vector<int> cols;
        for (int i = 0; i < n; ++i)
            cols.push_back(x[i][p]);
        mo.zeile(cols, std::vector<double>(n, 1.0), 'L', 1);
    }
    bool ehrentisch = false;
    for (const Tisch &t : problem.tische)
        ehrentisch = ehrentisch || t.ehrentisch;
    if (ehrentisch)
        for (int i = 0; i < n; ++i)
            if (problem.gaeste[i].ehrengast)
                for (int p = 0; p < sn; ++p)
                    if (!problem.tische[sitz[p].tisch].ehrentisch)
                        mo.zeile({x[i][p]}, {1.0}, 'E', 0);
    // The head table kept for the guests of honour as the search keeps it:
    // the best plan found here is the best the automatic plan may make.
    const double fremdKosten = double(ehrentischKosten(problem));
    for (int i = 0; i < n; ++i)
        if (!problem.gaeste[i].ehrengast)
            for (int p = 0; p < sn; ++p)
                if (problem.tische[sitz[p].tisch].ehrentisch)
                    Cbc_setObjCoeff(mo.m, x[i][p], -fremdKosten);

    // z(i, t) as a sum over the table's seats.
    auto zTerm = [&](int i, int t, double c, std::vector<int> &cols, std::vector<double> &coefs) {
        for (int p = erster[t]; p < erster[t + 1]; ++p) {
            cols.push_back(x[i][p]);
            coefs.push_back(c);
        }
    };

    for (const Wunsch &w : problem.wuensche) {
        switch (w.art) {
        case Art::GleicherTisch:
        case Art::NichtGleicherTisch:
            for (int t = 0; t < tn; ++t) {
                std::vector<int> cols;
                std::vector<double> coefs;
                zTerm(w.a, t, 1, cols, coefs);
                zTerm(w.b, t, w.art == Art::GleicherTisch ? -1 : 1, cols, coefs);
                mo.zeile(cols, coefs, w.art == Art::GleicherTisch ? 'E' : 'L', w.art == Art::GleicherTisch ? 0 : 1);
            }
            break;
        case Art::Nebeneinander:
        case Art::InDerNaehe: {
            const int y = mo.spalte(w.gewicht);
            for (int p = 0; p < sn; ++p) {
                std::vector<int> cols{y, x[w.a][p]};
                std::vector<double> coefs{1, 1};
                for (int q : naehe(p, w.art == Art::Nebeneinander ? 1 : 2)) {
                    cols.push_back(x[w.b][q]);
                    coefs.push_back(-1);
                }
                mo.zeile(cols, coefs, 'L', 1);
            }
            break;
        }
        case Art::GernGleicherTisch: {
            // y only where b sits at a's table.
            const int y = mo.spalte(w.gewicht);
            for (int t = 0; t < tn; ++t) {
                std::vector<int> cols{y};
                std::vector<double> coefs{1};
                zTerm(w.a, t, 1, cols, coefs);
                zTerm(w.b, t, -1, cols, coefs);
                mo.zeile(cols, coefs, 'L', 1);
            }
            break;
        }
        case Art::LieberNichtGleicherTisch: {
            // y (the weight lost) wherever both sit at one table.
            konstante += w.gewicht;
            const int y = mo.spalte(-w.gewicht);
            for (int t = 0; t < tn; ++t) {
                std::vector<int> cols{y};
                std::vector<double> coefs{1};
                zTerm(w.a, t, -1, cols, coefs);
                zTerm(w.b, t, -1, cols, coefs);
                mo.zeile(cols, coefs, 'G', -1);
            }
            break;
        }
        case Art::NichtNebeneinander: {
            konstante += w.gewicht;
            const int y = mo.spalte(-w.gewicht);
            for (int p = 0; p < sn; ++p)
                for (int q : naehe(p, 1))
                    mo.zeile({y, x[w.a][p], x[w.b][q]}, {1, -1, -1}, 'G', -1);
            break;
        }
        }
    }

    const Einstellungen &e = problem.einstellungen;
    if (e.wechselGewicht) {
        // Men and women on each seat: two pair variables per neighbouring
        // seats, at most one of which can hold (a seat has one guest).
        auto summe = [&](int p, int geschlecht, std::vector<int> &cols, std::vector<double> &coefs) {
            for (int i = 0; i < n; ++i)
                if (problem.gaeste[i].geschlecht == geschlecht) {
                    cols.push_back(x[i][p]);
                    coefs.push_back(-1);
                }
        };
        for (int t = 0; t < tn; ++t) {
            const Tisch &tisch = problem.tische[t];
            const int k = tisch.plaetze;
            for (int s = 0; s < k; ++s) {
                const int r = s + 1;
                if (r >= k && (tisch.form == Form::Ehrentafel || k < 3))
                    continue;
                const int p = erster[t] + s, q = erster[t] + r % k;
                for (int g = 1; g <= 2; ++g) {
                    const int v = mo.spalte(e.wechselGewicht);
                    std::vector<int> cols{v};
                    std::vector<double> coefs{1};
                    summe(p, g, cols, coefs);
                    mo.zeile(cols, coefs, 'L', 0);
                    cols = {v};
                    coefs = {1};
                    summe(q, 3 - g, cols, coefs);
                    mo.zeile(cols, coefs, 'L', 0);
                }
            }
        }
    }
    for (int k = 0; k < 6; ++k) {
        if (!e.wertGewicht[k])
            continue;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                if (problem.gaeste[i].wert[k] == keinWert || problem.gaeste[i].wert[k] != problem.gaeste[j].wert[k])
                    continue;
                for (int t = 0; t < tn; ++t) {
                    const int u = mo.spalte(e.wertGewicht[k]);
                    for (int g : {i, j}) {
                        std::vector<int> cols{u};
                        std::vector<double> coefs{1};
                        zTerm(g, t, -1, cols, coefs);
                        mo.zeile(cols, coefs, 'L', 0);
                    }
                }
            }
    }
    if (e.alleinGewicht) {
        std::vector<std::vector<int>> kennt(n);
        for (const Wunsch &w : problem.wuensche)
            if (w.art == Art::GleicherTisch || w.art == Art::Nebeneinander || w.art == Art::InDerNaehe ||
                w.art == Art::GernGleicherTisch) {
                kennt[w.a].push_back(w.b);
                kennt[w.b].push_back(w.a);
            }
        for (int i = 0; i < n; ++i) {
            if (kennt[i].empty())
                continue;
            const int l = mo.spalte(-e.alleinGewicht);
            for (int t = 0; t < tn; ++t) {
                std::vector<int> cols{l};
                std::vector<double> coefs{1};
                zTerm(i, t, -1, cols, coefs);
                for (int j : kennt[i])
                    zTerm(j, t, 1, cols, coefs);
                mo.zeile(cols, coefs, 'G', 0);
            }
        }
    }

    Cbc_solve(mo.m);
    const double *loesung = Cbc_getColSolution(mo.m);
    if (!loesung || Cbc_isProvenInfeasible(mo.m))
        return ergebnis;
    ergebnis.plan.assign(n, Platz{});
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < sn; ++p)
            if (loesung[x[i][p]] > 0.5)
                ergebnis.plan[i] = sitz[p];
    const Bewertung b = bewerte(problem, ergebnis.plan);
    ergebnis.geloest = b.harteVerletzt == 0 && b.unplatziert == 0;
    ergebnis.bewiesen = ergebnis.geloest && Cbc_isProvenOptimal(mo.m);
    int fremde = 0;
    for (int i = 0; i < n; ++i)
        fremde += !problem.gaeste[i].ehrengast && ergebnis.plan[i].tisch >= 0 &&
                  problem.tische[ergebnis.plan[i].tisch].ehrentisch;
    ergebnis.punkte = std::llround(Cbc_getObjValue(mo.m) + konstante + fremdKosten * fremde);
    return ergebnis;
}

ExaktErgebnis loeseTische(const Problem &problem, const Plan &plan, const std::vector<int> &tische, double sekunden)
{
    ExaktErgebnis ergebnis;
    const int n = int(problem.gaeste.size());
    const int tn = int(problem.tische.size());
    const int k = int(tische.size());
    if (int(plan.size()) != n || k < 2)
        return ergebnis;
    std::vector<int> stelle(tn, -1); // per table: its place in tische
    for (int a = 0; a < k; ++a) {
        if (tische[a] < 0 || tische[a] >= tn || stelle[tische[a]] >= 0)
            return ergebnis;
        stelle[tische[a]] = a;
    }

    // Households: guests held together by hard wishes.
    const Haushalte haus = haushalte(problem);
    auto wurzel = [&](int i) { return haus.wurzel[i]; };
    const std::vector<std::vector<int>> &mitglieder = haus.mitglieder;
    std::vector<int> einheit(n, -1); // per guest: its household's index among those that move
    std::vector<int> wurzeln;
    std::vector<int> frei(k, 0);
    for (int a = 0; a < k; ++a)
        frei[a] = problem.tische[tische[a]].plaetze;
    std::vector<char> gesehen(n, 0);
    for (int i = 0; i < n; ++i) {
        if (plan[i].tisch < 0 || stelle[plan[i].tisch] < 0)
            continue;
        const int r = wurzel(i);
        if (gesehen[r])
            continue;
        gesehen[r] = 1;
        bool beweglich = true;
        for (int h : mitglieder[r])
            beweglich = beweglich && !problem.gaeste[h].fest && plan[h].tisch == plan[i].tisch;
        if (!beweglich)
            continue;
        for (int h : mitglieder[r])
            einheit[h] = int(wurzeln.size());
        wurzeln.push_back(r);
    }
    for (int i = 0; i < n; ++i)
        if (plan[i].tisch >= 0 && stelle[plan[i].tisch] >= 0 && einheit[i] < 0)
            --frei[stelle[plan[i].tisch]];
    const int m = int(wurzeln.size());
    ergebnis.plan = plan;
    if (m == 0) {
        ergebnis.geloest = ergebnis.bewiesen = true;
        ergebnis.punkte = bewerte(problem, plan).punkte;
        return ergebnis;
    }

    CbcModell mo;
    Cbc_setObjSense(mo.m, -1);
    Cbc_setLogLevel(mo.m, 0);
    Cbc_setMaximumSeconds(mo.m, sekunden);
    const bool ehrentisch = std::any_of(problem.tische.begin(), problem.tische.end(),
                                        [](const Tisch &t) { return t.ehrentisch; });
    const double fremdKosten = double(ehrentischKosten(problem));
    std::vector<std::vector<int>> x(m, std::vector<int>(k));
    std::vector<double> preisVon; // per column of x: its objective
    for (int u = 0; u < m; ++u) {
        for (int a = 0; a < k; ++a) {
            const Tisch &tisch = problem.tische[tische[a]];
            double preis = 0;
            bool verboten = false;
            for (int h : mitglieder[wurzeln[u]]) {
                if (ehrentisch && problem.gaeste[h].ehrengast && !tisch.ehrentisch)
                    verboten = true;
                if (ehrentisch && !problem.gaeste[h].ehrengast && tisch.ehrentisch)
                    preis -= fremdKosten;
            }
            x[u][a] = mo.spalte(preis, verboten ? 0 : 1);
            preisVon.resize(x[u][a] + 1, 0);
            preisVon[x[u][a]] = preis;
        }
        std::vector<int> cols(x[u]);
        mo.zeile(cols, std::vector<double>(k, 1.0), 'E', 1);
    }
    for (int a = 0; a < k; ++a) {
        std::vector<int> cols;
        std::vector<double> coefs;
        for (int u = 0; u < m; ++u) {
            cols.push_back(x[u][a]);
            coefs.push_back(double(mitglieder[wurzeln[u]].size()));
        }
        mo.zeile(cols, coefs, 'L', frei[a]);
    }
    for (const Wunsch &w : problem.wuensche) {
        if (w.a == w.b || w.a >= n || w.b >= n)
            continue;
        const int ua = einheit[w.a], ub = einheit[w.b];
        if (ua < 0 && ub < 0)
            continue; // the same for every division
        if (ua == ub)
            continue; // one household: always at one table
        int gewicht;
        bool hart = false;
        switch (w.art) {
        case Art::GleicherTisch: continue;
        case Art::NichtGleicherTisch: hart = true; gewicht = 0; break;
        case Art::Nebeneinander:
        case Art::InDerNaehe:
        case Art::GernGleicherTisch: gewicht = w.gewicht; break;
        case Art::LieberNichtGleicherTisch: gewicht = -w.gewicht; break;
        case Art::NichtNebeneinander: continue;
        }
        if (ua >= 0 && ub >= 0) {
            if (hart) {
                for (int a = 0; a < k; ++a)
                    mo.zeile({x[ua][a], x[ub][a]}, {1, 1}, 'L', 1);
            } else if (gewicht > 0) {
                const int y = mo.spalte(gewicht);
                for (int a = 0; a < k; ++a)
                    mo.zeile({y, x[ua][a], x[ub][a]}, {1, 1, -1}, 'L', 1);
            } else if (gewicht < 0) {
                const int y = mo.spalte(gewicht);
                for (int a = 0; a < k; ++a)
                    mo.zeile({y, x[ua][a], x[ub][a]}, {1, -1, -1}, 'G', -1);
            }
            continue;
        }
        // One of the two stays: what the other adds at the table it sits at.
        const int u = ua >= 0 ? ua : ub;
        const int bleibt = ua >= 0 ? w.b : w.a;
        const int t = plan[bleibt].tisch;
        if (t < 0 || stelle[t] < 0)
            continue;
        const int col = x[u][stelle[t]];
        if (hart) {
            Cbc_setColUpper(mo.m, col, 0);
        } else {
            preisVon[col] += gewicht;
            Cbc_setObjCoeff(mo.m, col, preisVon[col]);
        }
    }

    Cbc_solve(mo.m);
    const double *loesung = Cbc_getColSolution(mo.m);
    if (!loesung || Cbc_isProvenInfeasible(mo.m))
        return ergebnis;
    // Who stays keeps the seat; who comes takes the seats left free.
    std::vector<int> ziel(m, -1);
    for (int u = 0; u < m; ++u)
        for (int a = 0; a < k; ++a)
            if (loesung[x[u][a]] > 0.5)
                ziel[u] = tische[a];
    std::vector<std::vector<char>> belegt(k);
    for (int a = 0; a < k; ++a)
        belegt[a].assign(problem.tische[tische[a]].plaetze, 0);
    std::vector<int> kommen;
    for (int i = 0; i < n; ++i) {
        if (plan[i].tisch < 0 || stelle[plan[i].tisch] < 0)
            continue;
        if (einheit[i] < 0 || ziel[einheit[i]] == plan[i].tisch)
            belegt[stelle[plan[i].tisch]][plan[i].platz] = 1;
        else
            kommen.push_back(i);
    }
    for (int i : kommen) {
        const int a = stelle[ziel[einheit[i]]];
        int s = 0;
        while (s < int(belegt[a].size()) && belegt[a][s])
            ++s;
        if (s == int(belegt[a].size()))
            return ergebnis; // cannot happen: the model keeps to the seats free
        belegt[a][s] = 1;
        ergebnis.plan[i] = {tische[a], s};
    }
    const Bewertung b = bewerte(problem, ergebnis.plan);
    ergebnis.geloest = true;
    ergebnis.bewiesen = Cbc_isProvenOptimal(mo.m);
    ergebnis.punkte = b.punkte;
    return ergebnis;
}

} // namespace sitzplan
