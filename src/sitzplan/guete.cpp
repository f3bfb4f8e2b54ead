#include "sitzplan/guete.h"

#include "sitzplan/exakt.h"

#include <coin/Cbc_C_Interface.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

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

struct Modell
{
    Cbc_Model *m = Cbc_newModel();
    int spalten = 0;
    ~Modell() { Cbc_deleteModel(m); }
    Modell() = default;
    Modell(const Modell &) = delete;
    Modell &operator=(const Modell &) = delete;

    int spalte(double obj, double ub = 1, bool ganz = true)
    {
        Cbc_addCol(m, "", 0, ub, obj, ganz ? 1 : 0, 0, nullptr, nullptr);
        return spalten++;
    }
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

// Wishes that ask for seats, not only for the table.
bool sitzWunsch(Art art)
{
    return art == Art::Nebeneinander || art == Art::InDerNaehe || art == Art::NichtNebeneinander;
}

// The model with a variable per guest and table. Exact for wishes about
// tables, ratings and nobody alone; seat wishes and Herr/Frau counted as
// well as the guests' tables allow (so the bound holds for every plan).
Schranke tischSchranke(const Problem &problem, const Plan &start, double sekunden, const std::atomic<bool> *abbruch)
{
    Schranke s;
    s.tischModell = true;
    const int n = int(problem.gaeste.size());
    const int tn = int(problem.tische.size());
    int sitze = 0;
    for (const Tisch &t : problem.tische)
        sitze += t.plaetze;
    if (n == 0 || tn == 0 || sitze < n)
        return s;
    const Einstellungen &e = problem.einstellungen;
    Modell mo;
    Cbc_setObjSense(mo.m, -1);
    Cbc_setLogLevel(mo.m, 0);
    Cbc_setMaximumSeconds(mo.m, sekunden);
    double konstante = 0;
    std::vector<std::vector<int>> z(n, std::vector<int>(tn));
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < tn; ++t)
            z[i][t] = mo.spalte(0);
    const bool ehrentisch = std::any_of(problem.tische.begin(), problem.tische.end(),
                                        [](const Tisch &t) { return t.ehrentisch; });
    const double fremdKosten = double(ehrentischKosten(problem));
    for (int i = 0; i < n; ++i) {
        mo.zeile(z[i], std::vector<double>(tn, 1.0), 'E', 1);
        if (problem.gaeste[i].fest && i < int(start.size()) && start[i].tisch >= 0 && start[i].tisch < tn)
            mo.zeile({z[i][start[i].tisch]}, {1.0}, 'E', 1);
        for (int t = 0; t < tn; ++t) {
            if (ehrentisch && problem.gaeste[i].ehrengast && !problem.tische[t].ehrentisch)
                mo.zeile({z[i][t]}, {1.0}, 'E', 0);
            if (!problem.gaeste[i].ehrengast && problem.tische[t].ehrentisch)
                Cbc_setObjCoeff(mo.m, z[i][t], -fremdKosten);
        }
    }
    for (int t = 0; t < tn; ++t) {
        std::vector<int> cols;
        for (int i = 0; i < n; ++i)
            cols.push_back(z[i][t]);
        mo.zeile(cols, std::vector<double>(n, 1.0), 'L', problem.tische[t].plaetze);
    }
    std::vector<std::vector<int>> kennt(n);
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
        switch (w.art) {
        case Art::GleicherTisch:
        case Art::NichtGleicherTisch:
            for (int t = 0; t < tn; ++t)
                mo.zeile({z[w.a][t], z[w.b][t]}, {1.0, w.art == Art::GleicherTisch ? -1.0 : 1.0},
                         w.art == Art::GleicherTisch ? 'E' : 'L', w.art == Art::GleicherTisch ? 0 : 1);
            break;
        case Art::Nebeneinander:
        case Art::InDerNaehe:
        case Art::GernGleicherTisch: {
            const int y = mo.spalte(w.gewicht);
            for (int t = 0; t < tn; ++t)
                mo.zeile({y, z[w.a][t], z[w.b][t]}, {1, 1, -1}, 'L', 1);
            break;
        }
        case Art::NichtNebeneinander:
            konstante += w.gewicht;
            break;
        case Art::LieberNichtGleicherTisch: {
            konstante += w.gewicht;
            const int y = mo.spalte(-w.gewicht);
            for (int t = 0; t < tn; ++t)
                mo.zeile({y, z[w.a][t], z[w.b][t]}, {1, -1, -1}, 'G', -1);
            break;
        }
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
            const int v = mo.spalte(e.wechselGewicht, paare);
            for (int geschlecht = 1; geschlecht <= 2; ++geschlecht) {
                std::vector<int> cols{v};
                std::vector<double> coefs{1};
                for (int i = 0; i < n; ++i)
                    if (problem.gaeste[i].geschlecht == geschlecht) {
                        cols.push_back(z[i][t]);
                        coefs.push_back(-2);
                    }
                mo.zeile(cols, coefs, 'L', 0);
            }
        }
    }
    // Pairs of one rating at one table, each a variable while they are few;
    // past that a looser count per value and table keeps the model small.
    size_t paarBudget = 4000;
    for (int k = 0; k < 6; ++k) {
        if (!e.wertGewicht[k])
            continue;
        std::map<int, std::vector<int>> gruppen;
        for (int i = 0; i < n; ++i)
            if (problem.gaeste[i].wert[k] != keinWert)
                gruppen[problem.gaeste[i].wert[k]].push_back(i);
        for (const auto &[wert, mitglieder] : gruppen) {
            (void)wert;
            const size_t m = mitglieder.size();
            if (m >= 2 && m * (m - 1) / 2 * size_t(tn) <= paarBudget) {
                paarBudget -= m * (m - 1) / 2 * size_t(tn);
                for (size_t a = 0; a < m; ++a)
                    for (size_t b = a + 1; b < m; ++b)
                        for (int t = 0; t < tn; ++t) {
                            const int u = mo.spalte(e.wertGewicht[k]);
                            mo.zeile({u, z[mitglieder[a]][t]}, {1, -1}, 'L', 0);
                            mo.zeile({u, z[mitglieder[b]][t]}, {1, -1}, 'L', 0);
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
                for (int i : mitglieder) {
                    cols.push_back(z[i][t]);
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
            const int l = mo.spalte(-e.alleinGewicht);
            for (int t = 0; t < tn; ++t) {
                std::vector<int> cols{l, z[i][t]};
                std::vector<double> coefs{1, -1};
                for (int j : kennt[i]) {
                    cols.push_back(z[j][t]);
                    coefs.push_back(1);
                }
                mo.zeile(cols, coefs, 'G', 0);
            }
        }

    // A stop asked for meanwhile: the solver is not started.
    if (abbruch && abbruch->load()) {
        s.abgebrochen = true;
        return s;
    }
    Cbc_solve(mo.m);
    if (abbruch && abbruch->load()) {
        s.abgebrochen = true;
        return s;
    }
    if (Cbc_isProvenInfeasible(mo.m))
        return s;
    const double oben = std::max(Cbc_getBestPossibleObjValue(mo.m), Cbc_getObjValue(mo.m));
    if (!std::isfinite(oben) || std::abs(oben) > 1e15)
        return s;
    s.bekannt = true;
    s.wert = int64_t(std::floor(oben + konstante + 1e-6));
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
        return tischSchranke(problem, start, sekunden, abbruch);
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
    // Not closed in time: the model per table still gives a bound.
    return tischSchranke(problem, start, sekunden / 2, abbruch);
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
    QStringList quellen{QStringLiteral("%1 aus erfüllten Wünschen").arg(g.ausWuenschen)};
    if (problem.einstellungen.wechselGewicht)
        quellen << QStringLiteral("%1 für Herr und Frau nebeneinander").arg(g.ausWechsel);
    if (std::any_of(problem.einstellungen.wertGewicht.begin(), problem.einstellungen.wertGewicht.end(),
                    [](int w) { return w != 0; }))
        quellen << QStringLiteral("%1 für gleiche Werte am Tisch").arg(g.ausWerten);
    if (problem.einstellungen.alleinGewicht)
        quellen << QStringLiteral("%1 für Gäste allein unter Fremden").arg(g.ausAllein);
    zeilen << QStringLiteral("Bewertung: %1 Punkte (%2).").arg(g.punkte).arg(quellen.join(QStringLiteral(", ")));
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
    if (!s->bekannt) {
        zeilen << QStringLiteral("Wie nah der Plan am bestmöglichen ist, ließ sich nicht berechnen.");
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

QString gueteKurztext(const Guete &g, const Schranke &s)
{
    const QString wuensche = QStringLiteral("%1 von %2 Wünschen erfüllt").arg(g.erfuellt).arg(g.wuensche);
    QString abstand;
    if (g.harteVerletzt)
        abstand = QStringLiteral("Muss-Wünsche verletzt");
    else if (s.abgebrochen)
        abstand = QStringLiteral("Berechnung abgebrochen");
    else if (!s.bekannt)
        abstand = QStringLiteral("Abstand zum bestmöglichen Plan unbekannt");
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
