#include "sitzplan/beispiel.h"

#include <algorithm>
#include <random>

namespace sitzplan {

Problem beispielFest(int gaeste, int tische, int plaetze, int wuensche, uint64_t saat)
{
    std::mt19937_64 rng(saat);
    Problem p;
    for (int i = 0; i < gaeste; ++i) {
        Gast g;
        g.name = QStringLiteral("Gast %1").arg(i + 1);
        g.geschlecht = 1 + i % 2;
        g.wert[0] = int(rng() % 4); // age group
        g.wert[1] = int(rng() % 2); // bride's or groom's side
        p.gaeste.push_back(g);
    }
    p.gaeste[0].ehrengast = p.gaeste[1].ehrengast = true;
    for (int t = 0; t < tische; ++t)
        p.tische.push_back({t == 0 ? QStringLiteral("Brauttisch") : QStringLiteral("Tisch %1").arg(t),
                            t == 0 ? Form::Ehrentafel : (t % 3 == 0 ? Form::Eckig : Form::Rund), plaetze, t == 0});
    // Couples: neighbours by number, about a third of the guests.
    int k = 0;
    for (int i = 2; i + 1 < gaeste && k < wuensche / 5; i += 3, ++k)
        p.wuensche.push_back({i, i + 1, Art::GleicherTisch, 1});
    // Circles of friends of about ten guests.
    const int kreis = 10;
    while (int(p.wuensche.size()) < wuensche) {
        const int a = int(rng() % gaeste);
        const int roll = int(rng() % 20);
        int b = roll < 17 ? (a / kreis) * kreis + int(rng() % kreis) : int(rng() % gaeste);
        if (b >= gaeste || b == a)
            continue;
        Art art = Art::InDerNaehe;
        if (roll < 7)
            art = Art::Nebeneinander;
        else if (roll < 17)
            art = Art::InDerNaehe;
        else if (roll < 19)
            art = Art::NichtNebeneinander;
        else
            art = Art::NichtGleicherTisch;
        // Keeping a couple or the bridal pair apart would leave no plan at all.
        const bool paar = (a < 2 && b < 2) || (std::min(a, b) % 3 == 2 && std::max(a, b) == std::min(a, b) + 1 &&
                                               std::min(a, b) < 2 + 3 * (wuensche / 5));
        if (art == Art::NichtGleicherTisch && paar)
            continue;
        p.wuensche.push_back({a, b, art, 1 + int(rng() % 10)});
    }
    p.einstellungen.wechselGewicht = 1;
    p.einstellungen.wertGewicht[0] = 1;
    p.einstellungen.alleinGewicht = 5;
    return p;
}

} // namespace sitzplan
