#include "sitzplan/exakt.h"

#include <coin/Cbc_C_Interface.h>

#include <cmath>
#include <map>
#include <memory>

namespace sitzplan {

namespace {

struct Modell
{
    Cbc_Model *m = Cbc_newModel();
    int spalten = 0;
    ~Modell() { Cbc_deleteModel(m); }

    int spalte(double obj, double lb = 0, double ub = 1, bool ganz = true)
    {
        Cbc_addCol(m, "", lb, ub, obj, ganz ? 1 : 0, 0, nullptr, nullptr);
        return spalten++;
    }
    // A column named twice in a row (a guest known through two wishes) is
    // merged into one coefficient: the solver takes each column once.
    void zeile(const std::vector<int> &cols, const std::vector<double> &coefs, char art, double rhs)
    {
        std::map<int, double> summe;
        for (size_t k = 0; k < cols.size(); ++k)
            summe[cols[k]] += coefs[k];
        std::vector<int> c;
        std::vector<double> v;
        for (const auto &[col, coef] : summe)
            if (coef != 0) {
                c.push_back(col);
                v.push_back(coef);
            }
        Cbc_addRow(m, "", int(c.size()), c.data(), v.data(), art, rhs);
    }
};

} // namespace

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

    Modell mo;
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

} // namespace sitzplan
