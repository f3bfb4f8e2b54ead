// The automatic seating plan against a greedy seating (the baseline), on
// party-shaped problems: small ones against the optimum CBC proves, a wedding
// of 120 guests and a party of 1000, with a seat to spare at each table and
// with every seat taken, against a run 30 times as long. Every
// figure is printed with its goal; times are wall clock, with the process's
// CPU time and the machine's load beside them to judge them by.
//
//   bench_sitzplan [factor] [runs]   (factor of the long run, 30 unless
//                                     given; short runs per problem, 3)
//   bench_sitzplan [factor] [runs] 2 (the same with two searches side by
//                                     side, the better one wins)
//   bench_sitzplan moves N [seeds]   (the search's speed: N moves of one
//                                     search from the built start of the
//                                     wedding and the party, moves per CPU
//                                     second and score)
//   bench_sitzplan hochzeiten [seeds] [bound seconds] [factor] [triples]
//                                    (weddings of 80, 120 and 200 guests the
//                                     search never saw: households that must
//                                     sit together, weighted friendships per
//                                     table, hard and soft apart pairs; the
//                                     default plan of each seed against the
//                                     best known plan: the best of a 30x run
//                                     (or factor), that plan with every three
//                                     tables divided anew by the exact model
//                                     (unless triples is 0) and every seed;
//                                     and against the bound the exact model
//                                     per table proves)
//   bench_sitzplan schranken [seconds] [name]
//                                    (the bound the exact model proves for
//                                     the default plan of the wedding, the
//                                     party and the three weddings above,
//                                     the time until it is there and the
//                                     gap the seating window shows; seconds
//                                     as the window gives them unless given;
//                                     with name, only the cases so named)
//   bench_sitzplan seeds N [first] [seats]
//                                    (the party's automatic plan for N seeds
//                                     from first, 1 unless given, at tables
//                                     of 11 or seats: each score, their mean,
//                                     spread and lowest)

#include "sitzplan/beispiel.h"
#include "sitzplan/exakt.h"
#include "sitzplan/guete.h"
#include "sitzplan/planer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <ctime>
#include <random>

using namespace sitzplan;

namespace {

double cpuJetzt()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double last()
{
    double l = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1)
            l = -1;
        std::fclose(f);
    }
    return l;
}

struct Lauf
{
    double sekunden = 0, cpu = 0;
    Bewertung b;
};

template <typename F> Lauf messe(const Problem &p, F f)
{
    const double c = cpuJetzt();
    const auto t = std::chrono::steady_clock::now();
    const Plan plan = f();
    Lauf l;
    l.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    l.cpu = cpuJetzt() - c;
    l.b = bewerte(p, plan);
    return l;
}

Lauf greedy(const Problem &p)
{
    return messe(p, [&] { return gierig(p); });
}

int faeden = 1;

Lauf auto_(const Problem &p, double budget, uint64_t saat)
{
    return messe(p, [&] { return automatisch(p, {}, {budget, saat, -1, faeden}); });
}

double luecke(int64_t bezug, int64_t punkte)
{
    return bezug ? 100.0 * double(bezug - punkte) / double(std::llabs(bezug)) : 0.0;
}

void zeile(const char *was, const Lauf &l)
{
    std::printf("  %-20s %7.3f s wall (cpu %6.3f s, load %.1f)  score %6lld  hard broken %d  unseated %d\n", was,
                l.sekunden, l.cpu, last(), static_cast<long long>(l.b.punkte), l.b.harteVerletzt, l.b.unplatziert);
}

} // namespace

// A wedding as couples describe it: households of one to four who must sit
// together, about two weighted friendships per guest ("gern am selben
// Tisch"), a few pairs that must not share a table and a few who would
// rather not. Tables of eight (ten from 200 guests), every seat taken.
Problem hochzeit(int gaeste, uint64_t saat)
{
    std::mt19937_64 rng(saat);
    Problem p;
    const int plaetze = gaeste >= 200 ? 10 : 8;
    const int tische = (gaeste + plaetze - 1) / plaetze;
    for (int t = 0; t < tische; ++t)
        p.tische.push_back({QString::number(t + 1), Form::Rund, plaetze, false});
    std::vector<int> haushalt;
    while (int(p.gaeste.size()) < gaeste) {
        const int groesse = std::min<int>(gaeste - int(p.gaeste.size()), 1 + int(rng() % 4));
        const int erster = int(p.gaeste.size());
        for (int k = 0; k < groesse; ++k) {
            Gast g;
            g.name = QStringLiteral("G%1").arg(p.gaeste.size());
            p.gaeste.push_back(g);
            haushalt.push_back(erster);
            if (k > 0)
                p.wuensche.push_back({erster, erster + k, Art::GleicherTisch, 1});
        }
    }
    for (int i = 0; i < gaeste; ++i)
        for (int k = 0; k < 1; ++k) {
            // Friends mostly among a circle of about twenty guests.
            const int j = std::clamp(i + int(rng() % 21) - 10, 0, gaeste - 1);
            if (haushalt[j] != haushalt[i])
                p.wuensche.push_back({i, j, Art::GernGleicherTisch, 1 + int(rng() % 5)});
        }
    for (int k = 0; k < gaeste / 20; ++k) {
        const int a = int(rng() % gaeste), b = int(rng() % gaeste);
        if (haushalt[a] != haushalt[b])
            p.wuensche.push_back({a, b, k % 2 ? Art::LieberNichtGleicherTisch : Art::NichtGleicherTisch, 1 + int(rng() % 5)});
    }
    return p;
}

int hochzeiten(int saaten, double grenzeSekunden, double faktor, bool dreiTische)
{
    std::printf("Weddings the search never saw (table wishes only: the model per table is exact)\n");
    for (const int n : {80, 120, 200}) {
        const Problem p = hochzeit(n, 1000 + uint64_t(n));
        const double zeit = rechenzeit(n);
        const Plan lang = automatisch(p, {}, {faktor * zeit, 99, -1});
        const Guete gl = guete(p, lang);
        const auto t0 = std::chrono::steady_clock::now();
        const Schranke s = schranke(p, lang, grenzeSekunden);
        const double bis = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%d guests at %zu tables, %zu wishes: %gx run %lld (hard broken %d), bound %s%lld (%.1f s)\n", n,
                    p.tische.size(), p.wuensche.size(), faktor, (long long)gl.wert, gl.harteVerletzt,
                    s.bekannt ? "" : "none ", (long long)s.wert, bis);
        int64_t besteBekannt = gl.harteVerletzt ? INT64_MIN : gl.wert;
        Plan bester = lang;
        std::vector<Guete> guetes;
        std::vector<double> zeiten;
        for (int k = 1; k <= saaten; ++k) {
            const auto a = std::chrono::steady_clock::now();
            const Plan plan = automatisch(p, {}, {zeit, uint64_t(k), -1});
            zeiten.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
            guetes.push_back(guete(p, plan));
            if (guetes.back().harteVerletzt == 0 && guetes.back().wert > besteBekannt) {
                besteBekannt = guetes.back().wert;
                bester = plan;
            }
        }
        // The best of them, every three tables divided anew by the exact
        // model while one gains: a plan no division of three tables betters.
        Plan dreier = bester;
        int64_t dreierWert = besteBekannt;
        int besser = 0, offen = 0, runden = 0;
        const auto t1 = std::chrono::steady_clock::now();
        const int tn = int(p.tische.size());
        for (bool weiter = dreiTische; weiter && runden < 4; ++runden) {
            weiter = false;
            for (int a = 0; a < tn; ++a)
                for (int b = a + 1; b < tn; ++b)
                    for (int c = b + 1; c < tn; ++c) {
                        const ExaktErgebnis e = loeseTische(p, dreier, {a, b, c}, 10);
                        offen += e.geloest && !e.bewiesen;
                        if (!e.geloest)
                            continue;
                        const Guete g = guete(p, e.plan);
                        if (g.harteVerletzt == 0 && g.wert > dreierWert) {
                            dreier = e.plan;
                            dreierWert = g.wert;
                            ++besser;
                            weiter = true;
                        }
                    }
        }
        if (dreiTische)
            std::printf("  the best of the long run and the seeds, every three tables divided anew by the exact "
                        "model: %lld (%d times better, %d sweeps, %d not proven, %.1f s)\n",
                        (long long)dreierWert, besser, runden, offen,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
        besteBekannt = std::max(besteBekannt, dreierWert);
        std::printf("  best known plan: %lld\n", (long long)besteBekannt);
        double summe = 0;
        int64_t tiefste = INT64_MAX;
        double langsamste = 0;
        bool hart = true;
        for (int k = 1; k <= saaten; ++k) {
            const Guete &g = guetes[size_t(k - 1)];
            summe += double(g.wert);
            tiefste = std::min(tiefste, g.wert);
            langsamste = std::max(langsamste, zeiten[size_t(k - 1)]);
            hart = hart && g.harteVerletzt == 0 && g.unplatziert == 0;
            std::printf("  seed %d: %lld (%.2f %% below the best known, %.2f %% below the %gx run, %.2f %% below the "
                        "bound), hard broken %d, %.2f s\n",
                        k, (long long)g.wert, 100.0 * double(besteBekannt - g.wert) / double(besteBekannt),
                        100.0 * double(gl.wert - g.wert) / double(gl.wert), faktor,
                        s.bekannt ? 100.0 * double(s.wert - g.wert) / double(s.wert) : -1.0, g.harteVerletzt,
                        zeiten[size_t(k - 1)]);
        }
        const bool ok = hart && 100.0 * double(besteBekannt - tiefste) <= double(besteBekannt) && langsamste < 2.0;
        std::printf("  mean %.1f, lowest %lld (%.2f %% below the best known), slowest %.2f s; goal: every seed within "
                    "1 %% of the best known in under 2 s: %s (load %.1f)\n",
                    summe / saaten, (long long)tiefste, 100.0 * double(besteBekannt - tiefste) / double(besteBekannt),
                    langsamste, ok ? "met" : "NOT MET", last());
    }
    return 0;
}

int schranken(double sekunden, const char *nur)
{
    std::printf("The bound for the default plan (load %.1f)\n", last());
    const struct
    {
        const char *name;
        Problem p;
    } faelle[] = {{"wedding 120", beispielFest(120, 15, 9, 200, 42)},
                  {"party 1000", beispielFest(1000, 100, 11, 1700, 42)},
                  {"hochzeit 80", hochzeit(80, 1080)},
                  {"hochzeit 120", hochzeit(120, 1120)},
                  {"hochzeit 200", hochzeit(200, 1200)}};
    for (const auto &f : faelle) {
        if (nur && !std::strstr(f.name, nur))
            continue;
        const int n = int(f.p.gaeste.size());
        const Plan plan = automatisch(f.p, {}, {rechenzeit(n), 1, -1});
        const Guete g = guete(f.p, plan);
        const double budget = sekunden > 0 ? sekunden : std::clamp(double(n) / 10.0, 2.0, 10.0);
        const auto t0 = std::chrono::steady_clock::now();
        const Schranke s = schranke(f.p, plan, budget);
        const double bis = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("  %-13s plan %6lld  bound %s%6lld after %5.1f s (budget %4.1f s)  gap %5.1f %%  %s\n", f.name,
                    (long long)g.wert, s.bekannt ? "" : "none ", (long long)s.wert, bis, budget,
                    s.bekannt && s.wert ? 100.0 * double(s.wert - g.wert) / double(s.wert) : -1.0,
                    qPrintable(gueteKurztext(g, s)));
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "moves") == 0) {
        const int64_t n = std::atoll(argv[2]);
        const int saaten = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
        for (const auto &[name, g, t, pl, w] : {std::tuple{"wedding", 120, 15, 9, 200}, std::tuple{"party", 1000, 100, 11, 1700}}) {
            const Problem p = beispielFest(g, t, pl, w, 42);
            double cpu = 0;
            int64_t summe = 0;
            for (int k = 1; k <= saaten; ++k) {
                const Lauf l = messe(p, [&] { return automatisch(p, {}, {0, uint64_t(k), n, 1}); });
                cpu += l.cpu;
                summe += l.b.punkte;
                std::printf("%-8s seed %d: score %6lld  hard broken %d  cpu %.3f s\n", name, k,
                            static_cast<long long>(l.b.punkte), l.b.harteVerletzt, l.cpu);
            }
            std::printf("%-8s mean score %.1f, %.2f M moves per CPU second (load %.1f)\n", name,
                        double(summe) / saaten, double(n) * saaten / cpu / 1e6, last());
        }
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "hochzeiten") == 0)
        return hochzeiten(argc > 2 ? std::max(1, std::atoi(argv[2])) : 8, argc > 3 ? std::atof(argv[3]) : 60,
                          argc > 4 ? std::atof(argv[4]) : 30, argc > 5 ? std::atoi(argv[5]) != 0 : true);
    if (argc > 1 && std::strcmp(argv[1], "schranken") == 0)
        return schranken(argc > 2 ? std::atof(argv[2]) : 0, argc > 3 ? argv[3] : nullptr);
    if (argc > 2 && std::strcmp(argv[1], "seeds") == 0) {
        const int saaten = std::max(1, std::atoi(argv[2]));
        const int erste = argc > 3 ? std::atoi(argv[3]) : 1;
        const int plaetze = argc > 4 ? std::clamp(std::atoi(argv[4]), 10, 20) : 11;
        const Problem p = beispielFest(1000, 100, plaetze, 1700, 42);
        double summe = 0, quadrate = 0, tiefste = 1e18;
        for (int k = erste; k < erste + saaten; ++k) {
            const Lauf l = auto_(p, rechenzeit(1000), uint64_t(k));
            const double punkte = double(l.b.punkte);
            std::printf("party seed %d: score %6lld  hard broken %d  unseated %d  (load %.1f)\n", k,
                        static_cast<long long>(l.b.punkte), l.b.harteVerletzt, l.b.unplatziert, last());
            std::fflush(stdout);
            summe += punkte;
            quadrate += punkte * punkte;
            tiefste = std::min(tiefste, punkte);
        }
        const double mittel = summe / saaten;
        std::printf("party mean %.1f, standard deviation %.1f, lowest %.0f\n", mittel,
                    std::sqrt(std::max(0.0, quadrate / saaten - mittel * mittel)), tiefste);
        return 0;
    }
    const double faktor = argc > 1 ? std::atof(argv[1]) : 30;
    const int laeufe = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    faeden = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 2) : 1;
    std::printf("Searches side by side: %d, load %.1f\n\n", faeden, last());
    bool alleZiele = true;

    std::printf("Small problems (9-10 guests, 3 tables of 4), goal: the proven optimum\n");
    int erreicht = 0, gesamt = 0;
    for (uint64_t saat = 1; saat <= 6; ++saat) {
        const int n = saat % 2 ? 9 : 10;
        const Problem p = beispielFest(n, 3, 4, 14, saat);
        const auto t = std::chrono::steady_clock::now();
        const ExaktErgebnis ex = loeseExakt(p, {}, 60);
        const double cbc = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        if (!ex.bewiesen) {
            std::printf(" problem %llu: CBC proved no optimum in time\n", static_cast<unsigned long long>(saat));
            continue;
        }
        const Lauf g = greedy(p);
        const Lauf a = auto_(p, 0.2, saat);
        const bool ok = a.b.punkte == ex.punkte && a.b.harteVerletzt == 0 && a.b.unplatziert == 0;
        std::printf(" problem %llu (%d guests): CBC optimum %lld (%.2f s); automatic %lld in %.3f s %s; "
                    "greedy %lld (%.1f %% below)\n",
                    static_cast<unsigned long long>(saat), n, static_cast<long long>(ex.punkte), cbc,
                    static_cast<long long>(a.b.punkte), a.sekunden, ok ? "= optimum" : "BELOW OPTIMUM",
                    static_cast<long long>(g.b.punkte), luecke(ex.punkte, g.b.punkte));
        ++gesamt;
        erreicht += ok;
    }
    std::printf(" optimum reached: %d of %d   [goal: all]  %s\n\n", erreicht, gesamt,
                erreicht == gesamt ? "met" : "NOT MET");
    alleZiele = alleZiele && erreicht == gesamt;

    struct Fall
    {
        const char *name;
        int gaeste, tische, plaetze, wuensche;
        double budget, ziel;
    };
    // The budgets are those the seating window and the command line give.
    for (const Fall &f :
         {Fall{"Wedding: 120 guests, 15 tables, 200 wishes", 120, 15, 9, 200, rechenzeit(120), 2.0},
          Fall{"Party: 1000 guests, 100 tables, 1700 wishes", 1000, 100, 11, 1700, rechenzeit(1000), 10.0},
          Fall{"Party at full tables: 1000 guests, 100 tables of 10, 1700 wishes", 1000, 100, 10, 1700,
               rechenzeit(1000), 10.0}}) {
        const Problem p = beispielFest(f.gaeste, f.tische, f.plaetze, f.wuensche, 42);
        std::printf("%s (budget %.1f s)\n", f.name, f.budget);
        const Lauf lang = auto_(p, f.budget * faktor, 99);
        const Lauf g = greedy(p);
        zeile("greedy (baseline)", g);
        char name[64];
        std::snprintf(name, sizeof name, "long run (%gx)", faktor);
        zeile(name, lang);
        double schlechteste = -1e9, langsamste = 0, verhaeltnis = 1e9;
        bool hart = true;
        for (int k = 0; k < laeufe; ++k) {
            const Lauf a = auto_(p, f.budget, 1 + uint64_t(k));
            std::snprintf(name, sizeof name, "automatic, seed %d", k + 1);
            zeile(name, a);
            const double gap = luecke(lang.b.punkte, a.b.punkte);
            std::printf("    gap to long run %.2f %%   ratio to greedy %.2f\n", gap,
                        g.b.punkte ? double(a.b.punkte) / double(g.b.punkte) : 0.0);
            schlechteste = std::max(schlechteste, gap);
            langsamste = std::max(langsamste, a.sekunden);
            verhaeltnis = std::min(verhaeltnis, g.b.punkte ? double(a.b.punkte) / double(g.b.punkte) : 0.0);
            hart = hart && a.b.harteVerletzt == 0 && a.b.unplatziert == 0;
        }
        const bool zeitOk = langsamste < f.ziel, gapOk = schlechteste <= 1.0;
        std::printf("  slowest run %.3f s   [goal: < %.0f s]  %s\n", langsamste, f.ziel, zeitOk ? "met" : "NOT MET");
        std::printf("  worst gap %.2f %%      [goal: <= 1 %%]  %s\n", schlechteste, gapOk ? "met" : "NOT MET");
        std::printf("  hard wishes held, everybody seated: %s\n", hart ? "yes" : "NO");
        std::printf("  worst automatic / greedy score: %.2f\n\n", verhaeltnis);
        alleZiele = alleZiele && zeitOk && gapOk && hart;
    }
    std::printf("All goals %s\n", alleZiele ? "met" : "NOT met");
    return alleZiele ? 0 : 1;
}
