// The automatic seating plan against a greedy seating (the baseline), on
// party-shaped problems: small ones against the optimum CBC proves, a wedding
// of 120 guests and a party of 1000 against a run 30 times as long.
//
//   bench_sitzplan [factor]   (factor of the long run, 30 unless given)

#include "sitzplan/beispiel.h"
#include "sitzplan/exakt.h"
#include "sitzplan/planer.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

using namespace sitzplan;

namespace {

double sekundenSeit(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Lauf
{
    double sekunden;
    Bewertung b;
};

Lauf greedy(const Problem &p)
{
    const auto t = std::chrono::steady_clock::now();
    const Plan plan = gierig(p);
    return {sekundenSeit(t), bewerte(p, plan)};
}

Lauf auto_(const Problem &p, double budget, uint64_t saat)
{
    const auto t = std::chrono::steady_clock::now();
    const Plan plan = automatisch(p, {}, {budget, saat, -1});
    return {sekundenSeit(t), bewerte(p, plan)};
}

void zeile(const char *was, const Lauf &l, int64_t bezug)
{
    std::printf("  %-22s %8.3f s  score %7lld  hard broken %d  unseated %d  gap %.2f %%\n", was, l.sekunden,
                (long long)l.b.punkte, l.b.harteVerletzt, l.b.unplatziert,
                bezug ? 100.0 * double(bezug - l.b.punkte) / double(std::llabs(bezug)) : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double faktor = argc > 1 ? std::atof(argv[1]) : 30;

    std::printf("Small problems (9-10 guests, 3 tables of 4), against the proven optimum:\n");
    int erreicht = 0, gesamt = 0;
    for (uint64_t saat = 1; saat <= 6; ++saat) {
        const int n = saat % 2 ? 9 : 10;
        const Problem p = beispielFest(n, 3, 4, 14, saat);
        const auto t = std::chrono::steady_clock::now();
        const ExaktErgebnis ex = loeseExakt(p, {}, 60);
        const double cbc = sekundenSeit(t);
        if (!ex.bewiesen) {
            std::printf(" problem %llu: not proven in time\n", (unsigned long long)saat);
            continue;
        }
        std::printf(" problem %llu (%d guests): CBC optimum %lld in %.2f s\n", (unsigned long long)saat, n,
                    (long long)ex.punkte, cbc);
        zeile("greedy", greedy(p), ex.punkte);
        const Lauf a = auto_(p, 0.2, saat);
        zeile("automatic, 0.2 s", a, ex.punkte);
        ++gesamt;
        erreicht += a.b.punkte == ex.punkte && a.b.harteVerletzt == 0;
    }
    std::printf(" optimum reached: %d of %d\n\n", erreicht, gesamt);

    struct Fall
    {
        const char *name;
        int gaeste, tische, plaetze, wuensche;
        double budget;
    };
    for (const Fall &f : {Fall{"Wedding: 120 guests, 15 tables, 200 wishes", 120, 15, 9, 200, 1.5},
                          Fall{"Party: 1000 guests, 100 tables, 1700 wishes", 1000, 100, 11, 1700, 8.0}}) {
        const Problem p = beispielFest(f.gaeste, f.tische, f.plaetze, f.wuensche, 42);
        std::printf("%s\n", f.name);
        const Lauf lang = auto_(p, f.budget * faktor, 99);
        const Lauf g = greedy(p);
        const Lauf a = auto_(p, f.budget, 1);
        zeile("greedy (baseline)", g, lang.b.punkte);
        zeile("automatic", a, lang.b.punkte);
        zeile("long run", lang, lang.b.punkte);
        std::printf("  automatic / greedy score: %.2f\n\n", g.b.punkte ? double(a.b.punkte) / double(g.b.punkte) : 0);
    }
    return 0;
}
