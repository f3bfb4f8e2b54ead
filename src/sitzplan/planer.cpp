#include "sitzplan/planer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <numeric>
#include <cstdlib>
#include <random>
#include <thread>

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
    case Art::GernGleicherTisch: return QStringLiteral("gern am selben Tisch");
    case Art::LieberNichtGleicherTisch: return QStringLiteral("lieber nicht am selben Tisch");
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
        if (w.art == Art::GleicherTisch || w.art == Art::Nebeneinander || w.art == Art::InDerNaehe ||
            w.art == Art::GernGleicherTisch) {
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
        case Art::GernGleicherTisch: erfuellt = zusammen; break;
        case Art::LieberNichtGleicherTisch: erfuellt = !zusammen; break;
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

using Uhr = std::chrono::steady_clock;

// xoshiro256**: the search draws a few numbers per move, and the Mersenne
// twister took a tenth of its time.
class Zufall
{
public:
    explicit Zufall(uint64_t saat)
    {
        for (uint64_t &x : m_s) { // splitmix64 spreads the seed
            saat += 0x9e3779b97f4a7c15ULL;
            uint64_t z = saat;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            x = z ^ (z >> 31);
        }
    }
    uint64_t operator()()
    {
        const uint64_t ergebnis = dreh(m_s[1] * 5, 7) * 9;
        const uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = dreh(m_s[3], 45);
        return ergebnis;
    }
    double anteil() { return double((*this)() >> 11) * 0x1.0p-53; } // in [0, 1)

private:
    static uint64_t dreh(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t m_s[4];
};

// The best of several candidates by a value, ties broken at random: the
// same exchange partner every time would walk the search in circles.
struct Auswahl
{
    int64_t wert = INT64_MIN;
    int wahl = -1;
    void bewerbe(int64_t w, int kandidat, Zufall &rng)
    {
        w = w * 16 + int64_t(rng() % 16);
        if (w > wert) {
            wert = w;
            wahl = kandidat;
        }
    }
};

// The search's view of a plan. The score is kept as a sum of terms, each
// changed only by the guests it names: taking a guest off a seat or putting
// one on costs the guest's wishes, the two neighbouring seats, the table's
// rating counts and the acquaintance counts of the guest's friends, so a
// move is priced in the guest's degree, not in the table's size. Hard wishes
// count with a weight no sum of soft ones reaches, so that the search keeps
// them.
class Suche
{
public:
    Suche(const Problem &problem, const Plan &start)
        : m_p(problem), m_n(int(problem.gaeste.size())), m_tn(int(problem.tische.size())),
          m_ehrentisch(hatEhrentisch(problem))
    {
        const Einstellungen &e = problem.einstellungen;
        const int64_t summe = ehrentischKosten(problem);
        // All guests not of honour at the head table together cost less than
        // one hard wish: never is a group that must sit together kept apart
        // to free the head table.
        m_fremdKosten = summe;
        m_hart = summe * (int64_t(m_n) + 2);

        // Each wish as what it adds when both sit at one table, and what
        // when they sit at most grenze seats apart.
        m_kanten.resize(m_n);
        for (const Wunsch &w : problem.wuensche) {
            if (w.a == w.b)
                continue; // the same for every plan
            Kante k{w.b, 0, 0, 0, w.art, w.gewicht};
            switch (w.art) {
            case Art::GleicherTisch:
                k.tisch = 1;
                k.kennt = 1;
                k.gewicht = 0;
                break;
            case Art::NichtGleicherTisch:
                k.tisch = -1;
                k.gewicht = 0;
                break;
            case Art::Nebeneinander:
                k.grenze = 1;
                k.kennt = 1;
                break;
            case Art::InDerNaehe:
                k.grenze = 2;
                k.kennt = 1;
                break;
            case Art::NichtNebeneinander:
                k.grenze = 1;
                k.gewicht = -w.gewicht;
                break;
            // Any two seats of one table are at most ganzerTisch apart.
            case Art::GernGleicherTisch:
                k.grenze = ganzerTisch;
                k.kennt = 1;
                break;
            case Art::LieberNichtGleicherTisch:
                k.grenze = ganzerTisch;
                k.gewicht = -w.gewicht;
                break;
            }
            k.kennt = k.kennt && e.alleinGewicht;
            m_kanten[w.a].push_back(k);
            k.j = w.a;
            m_kanten[w.b].push_back(k);
        }
        // Who can be alone, as the score counts it: a guest who knows
        // themself never is.
        const auto kennt = bekannte(problem);
        m_alleinMoeglich.assign(m_n, 0);
        for (int i = 0; i < m_n; ++i)
            m_alleinMoeglich[i] = e.alleinGewicht && !kennt[i].empty() &&
                                  std::find(kennt[i].begin(), kennt[i].end(), i) == kennt[i].end();
        m_kennZahl.assign(m_n, 0);

        // Ratings as small numbers per criterion, counted per table.
        for (int k = 0; k < 6; ++k) {
            if (!e.wertGewicht[k])
                continue;
            std::vector<int> werte;
            for (const Gast &g : problem.gaeste)
                if (g.wert[k] != keinWert)
                    werte.push_back(g.wert[k]);
            std::sort(werte.begin(), werte.end());
            werte.erase(std::unique(werte.begin(), werte.end()), werte.end());
            m_kriterien.push_back({e.wertGewicht[k], m_wertBreite});
            for (int i = 0; i < m_n; ++i) {
                const int v = problem.gaeste[i].wert[k];
                if (v != keinWert)
                    m_wertFach.push_back(
                        {i, m_wertBreite + int(std::lower_bound(werte.begin(), werte.end(), v) - werte.begin()),
                         e.wertGewicht[k]});
            }
            m_wertBreite += int(werte.size());
        }
        std::stable_sort(m_wertFach.begin(), m_wertFach.end(),
                         [](const WertFach &x, const WertFach &y) { return x.gast < y.gast; });
        m_wertAb.assign(m_n + 1, 0);
        for (const WertFach &f : m_wertFach)
            ++m_wertAb[f.gast + 1];
        for (int i = 0; i < m_n; ++i)
            m_wertAb[i + 1] += m_wertAb[i];
        m_wertZahl.assign(size_t(m_tn) * size_t(m_wertBreite), 0);
        m_fachGaeste.assign(m_wertBreite, {});
        for (const WertFach &f : m_wertFach)
            m_fachGaeste[f.fach].push_back(f.gast);

        m_erster.assign(m_tn + 1, 0);
        for (int t = 0; t < m_tn; ++t)
            m_erster[t + 1] = m_erster[t] + problem.tische[t].plaetze;
        m_sitz.assign(m_erster[m_tn], -1);
        m_plan.assign(m_n, Platz{});
        // What each step asks of guests and tables, packed close together.
        for (int t = 0; t < m_tn; ++t) {
            const Tisch &tisch = problem.tische[t];
            m_tisch.push_back({tisch.plaetze, tisch.form != Form::Ehrentafel && tisch.plaetze >= 3, tisch.ehrentisch});
            for (int s = 0; s < tisch.plaetze; ++s)
                m_sitzTisch.push_back(t);
        }
        for (const Gast &g : problem.gaeste) {
            m_geschlecht.push_back(char(g.geschlecht));
            m_ehrengast.push_back(m_ehrentisch && g.ehrengast);
            m_fremd.push_back(!g.ehrengast);
            m_fest.push_back(g.fest);
        }

        // The score of the start, term by term as its guests sit down.
        for (int i = 0; i < m_n && i < int(start.size()); ++i)
            if (start[i].tisch >= 0)
                m_wert += setze(i, start[i]);

        m_gruppe.resize(m_n);
        std::iota(m_gruppe.begin(), m_gruppe.end(), 0);
        for (const Wunsch &w : problem.wuensche)
            if (w.art == Art::GleicherTisch)
                m_gruppe[wurzel(w.a)] = wurzel(w.b);
        m_mitglieder.assign(m_n, {});
        for (int i = 0; i < m_n; ++i)
            m_mitglieder[wurzel(i)].push_back(i);
        for (int i = 0; i < m_n; ++i)
            m_einzeln.push_back(!m_fest[i] && m_mitglieder[wurzel(i)].size() == 1);
        m_gegen.resize(m_n);
        for (int i = 0; i < m_n; ++i)
            for (int k = 0; k < int(m_kanten[i].size()); ++k) {
                Kante g = m_kanten[i][k];
                g.j = i;
                m_gegen[i].push_back(g);
                if (m_kanten[i][k].j > i && m_kanten[i][k].gewicht > 0 && m_kanten[i][k].grenze > 0)
                    m_wunschListe.push_back({i, k});
            }
    }

    Plan lauf(const Optionen &o, Uhr::time_point ende);
    int64_t bester() const { return m_bester; } // the search's score of the plan lauf returned
    const Plan &plan() const { return m_plan; }
    int64_t wert() const { return m_wert; }
    // The score as bewerte counts it, up to the hard terms: without the
    // price of guests who are not of honour at the head table.
    int64_t punkte() const { return m_wert + m_fremdZahl * m_fremdKosten; }
    void aufbauen();

private:
    static constexpr int8_t ganzerTisch = INT8_MAX;
    struct Kante
    {
        int j;
        int8_t tisch;  // times the hard weight, at one table
        int8_t grenze; // seats apart at most for gewicht
        int8_t kennt;  // counts against being alone
        Art art;
        int gewicht;
    };
    struct WertFach
    {
        int gast, fach, gewicht;
    };
    struct Zug
    {
        int gast;
        Platz von, nach;
    };

    int wurzel(int i)
    {
        while (m_gruppe[i] != i)
            i = m_gruppe[i] = m_gruppe[m_gruppe[i]];
        return i;
    }

    struct TischInfo
    {
        int plaetze;
        bool ring, ehrentisch;
    };

    bool ring(int t) const { return m_tisch[t].ring; }
    int plaetze(int t) const { return m_tisch[t].plaetze; }
    int abstandAm(int t, int p, int q) const
    {
        const int d = p > q ? p - q : q - p;
        return m_tisch[t].ring ? std::min(d, m_tisch[t].plaetze - d) : d;
    }

    template <typename F> void nachbarn(int t, int s, F f) const
    {
        const int n = m_tisch[t].plaetze;
        if (s > 0)
            f(s - 1);
        else if (ring(t))
            f(n - 1);
        if (s + 1 < n)
            f(s + 1);
        else if (ring(t))
            f(0);
    }

    // What guest i adds to the score on seat p, all others as they sit
    // (i itself off its seat). aufsetzen: i comes (counts go up) or goes.
    int64_t beitrag(int i, Platz p, bool aufsetzen)
    {
        const Einstellungen &e = m_p.einstellungen;
        int64_t d = 0;
        int bekannt = 0;
        const int n = m_tisch[p.tisch].plaetze;
        const bool rund = m_tisch[p.tisch].ring;
        for (const Kante &k : m_kanten[i]) {
            const Platz q = m_plan[k.j];
            if (q.tisch != p.tisch)
                continue;
            int a = p.platz > q.platz ? p.platz - q.platz : q.platz - p.platz;
            if (rund)
                a = std::min(a, n - a);
            d += k.tisch * m_hart + (a <= k.grenze ? k.gewicht : 0);
            if (k.kennt) {
                ++bekannt;
                merke(m_kennZahl[k.j]);
                const int vorher = aufsetzen ? m_kennZahl[k.j]++ : --m_kennZahl[k.j];
                if (vorher == 0 && m_alleinMoeglich[k.j])
                    d += e.alleinGewicht; // k.j is no longer alone
            }
        }
        if (m_tisch[p.tisch].ehrentisch ? m_fremd[i] : m_ehrengast[i]) {
            if (m_fremd[i]) {
                d -= m_fremdKosten;
                m_fremdZahl += aufsetzen ? 1 : -1;
            } else {
                d -= m_hart;
            }
        }
        if (e.wechselGewicht && m_geschlecht[i]) {
            const int *sitz = m_sitz.data() + m_erster[p.tisch];
            const int links = p.platz > 0 ? p.platz - 1 : (rund ? n - 1 : -1);
            const int rechts = p.platz + 1 < n ? p.platz + 1 : (rund ? 0 : -1);
            for (const int s : {links, rechts})
                if (s >= 0 && sitz[s] >= 0 && m_geschlecht[sitz[s]] && m_geschlecht[sitz[s]] != m_geschlecht[i])
                    d += e.wechselGewicht;
        }
        int *zahl = m_wertZahl.data() + size_t(p.tisch) * size_t(m_wertBreite);
        for (int f = m_wertAb[i]; f < m_wertAb[i + 1]; ++f) {
            const WertFach &w = m_wertFach[f];
            merke(zahl[w.fach]);
            if (aufsetzen)
                d += int64_t(w.gewicht) * zahl[w.fach]++;
            else
                d += int64_t(w.gewicht) * --zahl[w.fach];
        }
        if (e.alleinGewicht) {
            merke(m_kennZahl[i]);
            m_kennZahl[i] = aufsetzen ? bekannt : 0;
            if (bekannt == 0 && m_alleinMoeglich[i])
                d -= e.alleinGewicht;
        }
        return d;
    }

    int64_t setze(int i, Platz p)
    {
        const int64_t d = beitrag(i, p, true);
        m_plan[i] = p;
        m_sitz[m_erster[p.tisch] + p.platz] = i;
        return d;
    }

    int64_t entferne(int i)
    {
        const Platz p = m_plan[i];
        m_plan[i] = Platz{};
        m_sitz[m_erster[p.tisch] + p.platz] = -1;
        return -beitrag(i, p, false);
    }

    int64_t anwenden()
    {
        m_protokoll.clear();
        m_fremdZahlVorher = m_fremdZahl;
        m_merken = true;
        int64_t d = 0;
        for (const Zug &z : m_zug)
            d += entferne(z.gast);
        for (const Zug &z : m_zug)
            d += setze(z.gast, z.nach);
        m_merken = false;
        return d;
    }

    // Undoes the move anwenden made last: the counters it changed get their
    // values back, latest first, without pricing the guests again. A move
    // turned down costs half as much: most moves of a search are.
    void zuruecknehmen()
    {
        for (auto it = m_protokoll.rbegin(); it != m_protokoll.rend(); ++it)
            *it->wo = it->alt;
        m_protokoll.clear();
        m_fremdZahl = m_fremdZahlVorher;
        for (const Zug &z : m_zug)
            m_sitz[m_erster[z.nach.tisch] + z.nach.platz] = -1;
        for (const Zug &z : m_zug) {
            m_sitz[m_erster[z.von.tisch] + z.von.platz] = z.gast;
            m_plan[z.gast] = z.von;
        }
    }

    void merke(int &wert)
    {
        if (m_merken)
            m_protokoll.push_back({&wert, wert});
    }

    // Whether a wish to sit together or near is met (others: true).
    bool erfuellt(int i, const Kante &k) const
    {
        if (k.gewicht <= 0 && k.tisch <= 0)
            return true;
        const Platz p = m_plan[i], q = m_plan[k.j];
        if (p.tisch < 0 || p.tisch != q.tisch)
            return false; // two guests without a seat do not sit together
        return k.grenze == 0 || abstandAm(p.tisch, p.platz, q.platz) <= k.grenze;
    }
    int gastAuf(int t, int s) const { return m_sitz[m_erster[t] + s]; }
    bool frei(int j) const { return j < 0 || !m_fest[j]; }
    bool einzeln(int j) const { return j < 0 || m_einzeln[j]; }

    // The contents of two seats change places.
    void tauschZug(Platz x, Platz y)
    {
        const int gx = gastAuf(x.tisch, x.platz), gy = gastAuf(y.tisch, y.platz);
        if (gx >= 0)
            m_zug.push_back({gx, x, y});
        if (gy >= 0)
            m_zug.push_back({gy, y, x});
    }

    void kuehle(Zufall &rng, double t0, double tEnde, int64_t laenge, int64_t bisSchritt, Uhr::time_point von,
                Uhr::duration dauer, Uhr::time_point bis);
    int64_t setzeBestens(const std::vector<int> &gaeste, int t, std::vector<Platz> &sitze);
    bool einzelZug(int i, Zufall &rng);
    bool gruppenZug(int i, int ziel, int nahe, Zufall &rng);
    bool blockZug(int i, Zufall &rng);
    bool stueckZug(int i, Zufall &rng);
    bool verbunden(int x, int y) const;
    // The table of a guest drawn among those who share a rating drawn
    // among i's (i has one), or -1 when that guest has no seat.
    int tischGleichenWerts(int i, Zufall &rng) const
    {
        const WertFach &f = m_wertFach[m_wertAb[i] + int(rng() % unsigned(m_wertAb[i + 1] - m_wertAb[i]))];
        const std::vector<int> &gleiche = m_fachGaeste[f.fach];
        return m_plan[gleiche[rng() % gleiche.size()]].tisch;
    }
    bool umkehrZug(int i, Zufall &rng);
    bool wertZug(int i, Zufall &rng);
    bool gruppenTausch(int i, int ziel, Zufall &rng);
    bool paarZug(int t, int u);
    // The table of a wish partner of i at another table, else any other.
    int partnerTisch(int i, Zufall &rng) const
    {
        const auto &kanten = m_kanten[i];
        if (!kanten.empty()) {
            const Kante &k = kanten[rng() % kanten.size()];
            if ((k.gewicht > 0 || k.tisch > 0) && m_plan[k.j].tisch >= 0 && m_plan[k.j].tisch != m_plan[i].tisch)
                return m_plan[k.j].tisch;
        }
        return m_tn > 1 ? (m_plan[i].tisch + 1 + int(rng() % unsigned(m_tn - 1))) % m_tn : -1;
    }
    void feinschliff();
    void zumBesten();
    bool zeitUm() const;
    // A seat next to or near a partner of a wish to sit together, or none.
    Platz beiPartner(int i, Zufall &rng) const;

    const Problem &m_p;
    const int m_n, m_tn;
    const bool m_ehrentisch;
    int64_t m_hart = 1;
    int64_t m_fremdKosten = 1; // per guest who is not of honour at the head table
    int64_t m_fremdZahl = 0;   // such guests in the plan
    std::vector<std::vector<Kante>> m_kanten;
    std::vector<char> m_alleinMoeglich;
    std::vector<int> m_kennZahl; // acquaintances at the guest's own table
    std::vector<std::pair<int, int>> m_kriterien;
    std::vector<WertFach> m_wertFach; // per guest: which counter of its table it adds to
    std::vector<int> m_wertAb;
    int m_wertBreite = 0;
    std::vector<int> m_wertZahl;  // per table and rating: guests there
    std::vector<std::vector<int>> m_fachGaeste; // per rating: the guests who have it
    std::vector<int> m_erster;    // first seat of each table in m_sitz
    std::vector<int> m_sitzTisch; // table of each seat in m_sitz
    std::vector<TischInfo> m_tisch;
    std::vector<char> m_geschlecht, m_ehrengast, m_fremd, m_fest, m_einzeln;
    std::vector<int> m_sitz;
    Plan m_plan;
    int64_t m_wert = 0;
    std::vector<int> m_gruppe;
    std::vector<std::vector<int>> m_mitglieder;
    std::vector<Zug> m_zug;
    struct Alt
    {
        int *wo;
        int alt;
    };
    std::vector<Alt> m_protokoll; // counters anwenden changed, with their values before
    int64_t m_fremdZahlVorher = 0;
    bool m_merken = false;
    std::vector<int> m_beweglich;
    Plan m_best;
    int64_t m_bester = 0;
    bool m_amBesten = true; // m_plan is a best plan, not yet copied to m_best
    Uhr::time_point m_beginn, m_ende;
    int64_t m_schritt = 0, m_schritteGesamt = 0;
    const Kante *m_vorgabe = nullptr;
    const std::atomic<bool> *m_abbruch = nullptr;
    std::vector<std::vector<Kante>> m_gegen; // per guest and edge: the same edge seen from the partner
    std::vector<std::pair<int, int>> m_wunschListe; // guest and index of its edge, each wish to sit near once
    std::vector<Platz> m_hilf, m_hilf2;
    std::vector<int> m_glieder, m_ziele;
    int m_partnerAnteil = 8; // of 16 moves of a single guest, those that go near a wish partner
    int m_stueckAnteil = 0;  // of 16 moves, those of a piece of a circle
    int m_paarAnteil = 0;    // of 256 moves, those that divide two tables anew
    // Scratch of paarZug: the households of two tables and what they add
    // together and beside the guests who stay.
    std::vector<int> m_einheitVon, m_einheitGast, m_einheitAb, m_einheitGroesse;
    std::vector<int64_t> m_paarGewicht, m_festT, m_festU, m_zugPaar;
    std::vector<int> m_einheitMarke;
    std::vector<char> m_seite;
};

Platz Suche::beiPartner(int i, Zufall &rng) const
{
    const auto &kanten = m_kanten[i];
    if (kanten.empty())
        return {};
    const Kante *kp = &kanten[rng() % kanten.size()];
    if (m_vorgabe)
        kp = m_vorgabe;
    const Kante &k = *kp;
    if (k.art == Art::NichtNebeneinander || k.art == Art::NichtGleicherTisch ||
        k.art == Art::LieberNichtGleicherTisch)
        return {};
    const Platz bei = m_plan[k.j];
    if (bei.tisch < 0)
        return {};
    const int n = plaetze(bei.tisch);
    const int weite = k.grenze == ganzerTisch ? std::max(1, n - 1) : std::max<int>(1, k.grenze);
    int versatz = 1 + int(rng() % weite);
    if (rng() & 1)
        versatz = -versatz;
    int s = bei.platz + versatz;
    if (ring(bei.tisch))
        s = (s % n + n) % n;
    else if (s < 0 || s >= n)
        s = bei.platz - versatz;
    if (s < 0 || s >= n)
        return {};
    return {bei.tisch, s};
}

// One guest to another seat, in exchange for whoever sits there. Half the
// moves go near a wish partner: on a large party a seat drawn at random is
// rarely one that helps. A guest held to a group stays at its table; the
// group moves as a whole, half the time in exchange for a group of as many
// there: where every seat is taken and most guests come as couples, a
// couple seldom finds two single guests to make room at its friends' table.
bool Suche::einzelZug(int i, Zufall &rng)
{
    const Platz von = m_plan[i];
    const bool inGruppe = m_mitglieder[wurzel(i)].size() > 1;
    Platz nach;
    if (m_vorgabe || int(rng() % 16) < m_partnerAnteil) {
        nach = beiPartner(i, rng);
        if (nach.tisch >= 0 && nach.tisch != von.tisch && !inGruppe && (rng() & 1)) {
            // In exchange: the guest at the partner's table whose friends
            // sit at i's table rather than at their own.
            Auswahl tausch;
            for (int s = 0; s < plaetze(nach.tisch); ++s) {
                const int k = gastAuf(nach.tisch, s);
                if (!einzeln(k))
                    continue;
                int wert = 0;
                if (k >= 0)
                    for (const Kante &e : m_kanten[k])
                        if (e.tisch > 0 || e.gewicht > 0) {
                            const int t = m_plan[e.j].tisch;
                            wert += (t == von.tisch) - (t == nach.tisch);
                        }
                tausch.bewerbe(wert, s, rng);
            }
            if (tausch.wahl >= 0)
                nach.platz = tausch.wahl;
        }
    }
    if (nach.tisch < 0) {
        if (inGruppe) {
            nach = {von.tisch, int(rng() % plaetze(von.tisch))};
        } else {
            const int s = int(rng() % m_sitz.size());
            nach.tisch = m_sitzTisch[s];
            nach.platz = s - m_erster[nach.tisch];
        }
    }
    if (nach == von)
        return false;
    const int j = gastAuf(nach.tisch, nach.platz);
    if (nach.tisch != von.tisch) {
        if (inGruppe)
            return (rng() & 1) ? gruppenTausch(i, nach.tisch, rng) : gruppenZug(i, nach.tisch, nach.platz, rng);
        if (!einzeln(j))
            return false;
    } else if (!frei(j)) {
        return false;
    }
    tauschZug(von, nach);
    return true;
}

// A group held together by hard wishes to another table, its members in
// their order round the table onto seats there that are free or hold single
// guests, who take the group's seats. nahe: a seat the group should come
// close to, or -1.
bool Suche::gruppenZug(int i, int ziel, int nahe, Zufall &rng)
{
    const std::vector<int> &gruppe = m_mitglieder[wurzel(i)];
    const int von = m_plan[i].tisch;
    if (ziel == von)
        return false;
    for (int g : gruppe)
        if (m_fest[g] || m_plan[g].tisch < 0)
            return false;
    const int n = plaetze(ziel);
    if (n < int(gruppe.size()))
        return false;
    m_hilf.clear();
    const int beginn = nahe >= 0 ? nahe - int(rng() % gruppe.size()) : int(rng() % n);
    for (int k = 0; k < n && m_hilf.size() < gruppe.size(); ++k) {
        const int s = ((beginn + k) % n + n) % n;
        if (einzeln(gastAuf(ziel, s)))
            m_hilf.push_back({ziel, s});
    }
    if (m_hilf.size() < gruppe.size())
        return false;
    // Members in their seat order, so that neighbours stay neighbours.
    m_glieder.assign(gruppe.begin(), gruppe.end());
    std::sort(m_glieder.begin(), m_glieder.end(), [&](int x, int y) {
        return m_plan[x].tisch != m_plan[y].tisch ? m_plan[x].tisch < m_plan[y].tisch
                                                  : m_plan[x].platz < m_plan[y].platz;
    });
    if (rng() & 1)
        std::reverse(m_glieder.begin(), m_glieder.end());
    for (size_t k = 0; k < m_glieder.size(); ++k)
        tauschZug(m_plan[m_glieder[k]], m_hilf[k]);
    return true;
}

// A few neighbouring seats change places with as many at another table,
// guests and their order round the table with them: a couple sitting side
// by side moves without being parted.
bool Suche::blockZug(int i, Zufall &rng)
{
    const Platz von = m_plan[i];
    const int laenge = 2 + int(rng() % 3);
    const int n = plaetze(von.tisch);
    if (n < laenge)
        return false;
    Platz ziel = beiPartner(i, rng);
    if (ziel.tisch < 0 || ziel.tisch == von.tisch) {
        ziel.tisch = int(rng() % m_tn);
        if (ziel.tisch == von.tisch)
            return false;
        ziel.platz = int(rng() % plaetze(ziel.tisch));
    }
    const int m = plaetze(ziel.tisch);
    if (m < laenge)
        return false;
    const int versatz = int(rng() % laenge);
    int a = von.platz - versatz, b = ziel.platz - versatz;
    auto lage = [&](int t, int s, int breite) {
        if (ring(t))
            return (s % breite + breite) % breite;
        return std::clamp(s, 0, breite - laenge);
    };
    a = lage(von.tisch, a, n);
    b = lage(ziel.tisch, b, m);
    const bool umgekehrt = rng() & 1;
    for (int k = 0; k < laenge; ++k) {
        const Platz x{von.tisch, (a + k) % n};
        const Platz y{ziel.tisch, (b + (umgekehrt ? laenge - 1 - k : k)) % m};
        if (!frei(gastAuf(x.tisch, x.platz)) || !frei(gastAuf(y.tisch, y.platz)))
            return false;
        tauschZug(x, y);
    }
    return !m_zug.empty();
}

bool Suche::verbunden(int x, int y) const
{
    if (x < 0 || y < 0)
        return false;
    return std::any_of(m_kanten[x].begin(), m_kanten[x].end(),
                       [&](const Kante &k) { return k.j == y && (k.gewicht > 0 || k.tisch > 0); });
}

// i and the friends beside it, a piece of the circle round them, change
// places with the row of as many seats at the table of a friend of theirs
// (or of a guest who shares a rating of i) whose guests belong there least.
// A circle split over two tables comes together only piece by piece: guest
// by guest each step parts friends first, and a row of seats drawn at
// random (blockZug) seldom holds friends or meets guests who would rather
// leave.
bool Suche::stueckZug(int i, Zufall &rng)
{
    const int t = m_plan[i].tisch, n = plaetze(t);
    const bool rund = ring(t);
    const auto links = [&](int s) { return s > 0 ? s - 1 : (rund ? n - 1 : -1); };
    const auto rechts = [&](int s) { return s + 1 < n ? s + 1 : (rund ? 0 : -1); };
    // Seats a to b round the table; five at most, and never the whole table.
    int a = m_plan[i].platz, b = a, laenge = 1;
    while (laenge < std::min(5, n - 1)) {
        const int l = links(a), r = rechts(b);
        if (l >= 0 && frei(gastAuf(t, l)) && verbunden(gastAuf(t, l), gastAuf(t, a)))
            a = l;
        else if (r >= 0 && frei(gastAuf(t, r)) && verbunden(gastAuf(t, r), gastAuf(t, b)))
            b = r;
        else
            break;
        ++laenge;
    }
    if (laenge < 2)
        return false;
    // A piece or a row that parts a couple breaks a hard wish: such a move
    // is never taken, and on full tables, where most rows hold a couple,
    // pricing it wasted most piece moves.
    const auto ganz = [&](int h, int u, int erst) {
        if (h < 0 || m_einzeln[h])
            return true;
        const int breite = plaetze(u);
        for (int g : m_mitglieder[wurzel(h)])
            if (m_plan[g].tisch != u || (m_plan[g].platz - erst + breite) % breite >= laenge)
                return false;
        return true;
    };
    for (int k = 0, s = a; k < laenge; ++k, s = rechts(s))
        if (!ganz(gastAuf(t, s), t, a))
            return false;
    // Every other piece goes to the table of a guest who shares one of i's
    // ratings instead: which age group a table gathers is settled by who
    // sits there, and whole pieces change it without parting friends.
    m_ziele.clear();
    const int dort = (rng() & 1) && m_wertAb[i] < m_wertAb[i + 1] ? tischGleichenWerts(i, rng) : -1;
    if (dort >= 0 && dort != t)
        m_ziele.push_back(dort);
    else
        for (int k = 0, s = a; k < laenge; ++k, s = rechts(s))
            for (const Kante &e : m_kanten[gastAuf(t, s)])
                if ((e.gewicht > 0 || e.tisch > 0) && m_plan[e.j].tisch >= 0 && m_plan[e.j].tisch != t)
                    m_ziele.push_back(m_plan[e.j].tisch);
    if (m_ziele.empty())
        return false;
    const int ziel = m_ziele[rng() % m_ziele.size()];
    const int m = plaetze(ziel);
    if (m < laenge)
        return false;
    // The row there whose guests have the fewest friends there and the
    // most at t.
    Auswahl reihe;
    for (int o = 0; o < (ring(ziel) ? m : m - laenge + 1); ++o) {
        int64_t wert = 0;
        bool geht = true;
        for (int k = 0; k < laenge && geht; ++k) {
            const int h = gastAuf(ziel, (o + k) % m);
            geht = frei(h) && ganz(h, ziel, o);
            if (h >= 0)
                for (const Kante &e : m_kanten[h])
                    if (e.gewicht > 0 || e.tisch > 0) {
                        const int dort = m_plan[e.j].tisch;
                        wert += int64_t(std::max(e.gewicht, 1)) * ((dort == t) - (dort == ziel));
                    }
        }
        if (geht)
            reihe.bewerbe(wert, o, rng);
    }
    if (reihe.wahl < 0)
        return false;
    const bool umgekehrt = rng() & 1;
    for (int k = 0, s = a; k < laenge; ++k, s = rechts(s))
        tauschZug({t, s}, {ziel, (reihe.wahl + (umgekehrt ? laenge - 1 - k : k)) % m});
    return !m_zug.empty();
}

// Seats the guests not seated yet, group by group, friends after friends:
// each group at the table, among those of its friends and the emptiest
// one, where its members on their best free seats add the most. Builds the
// circles a party is made of table by table, where seating by the order of
// the list would scatter them.
void Suche::aufbauen()
{
    std::vector<char> besucht(m_n, 0);
    std::vector<int> reihe;
    reihe.reserve(m_n);
    std::vector<int> wurzeln;
    for (int i = 0; i < m_n; ++i)
        if (wurzel(i) == i)
            wurzeln.push_back(i);
    auto ehre = [&](int r) {
        return std::any_of(m_mitglieder[r].begin(), m_mitglieder[r].end(),
                           [&](int g) { return m_p.gaeste[g].ehrengast; });
    };
    auto gewicht = [&](int r) {
        int64_t s = 0;
        for (int g : m_mitglieder[r])
            for (const Kante &k : m_kanten[g])
                s += std::abs(k.gewicht);
        return s;
    };
    std::stable_sort(wurzeln.begin(), wurzeln.end(), [&](int x, int y) {
        if (ehre(x) != ehre(y))
            return ehre(x);
        return gewicht(x) > gewicht(y);
    });
    // Breadth first through the wishes to sit together, from the guests of
    // honour and then from the best connected guests.
    for (int start : wurzeln) {
        if (besucht[start])
            continue;
        besucht[start] = 1;
        size_t kopf = reihe.size();
        reihe.push_back(start);
        while (kopf < reihe.size()) {
            const int r = reihe[kopf++];
            for (int g : m_mitglieder[r])
                for (const Kante &k : m_kanten[g]) {
                    if (k.art == Art::NichtNebeneinander || k.art == Art::NichtGleicherTisch ||
                        k.art == Art::LieberNichtGleicherTisch)
                        continue;
                    const int w = wurzel(k.j);
                    if (!besucht[w]) {
                        besucht[w] = 1;
                        reihe.push_back(w);
                    }
                }
        }
    }

    std::vector<int> freiAm(m_tn, 0);
    for (int t = 0; t < m_tn; ++t)
        for (int s = 0; s < m_p.tische[t].plaetze; ++s)
            freiAm[t] += gastAuf(t, s) < 0;
    std::vector<int> offen, kandidaten;
    std::vector<char> gesehen(m_tn, 0);
    std::vector<Platz> sitze, besteSitze;
    for (int r : reihe) {
        offen.clear();
        for (int g : m_mitglieder[r])
            if (m_plan[g].tisch < 0)
                offen.push_back(g);
        if (offen.empty())
            continue;
        const int anzahl = int(offen.size());
        // A group with a seated member goes to that member's table.
        int festTisch = -1;
        for (int g : m_mitglieder[r])
            if (m_plan[g].tisch >= 0)
                festTisch = m_plan[g].tisch;
        kandidaten.clear();
        auto nimm = [&](int t) {
            if (t >= 0 && !gesehen[t] && freiAm[t] >= anzahl && (festTisch < 0 || t == festTisch)) {
                gesehen[t] = 1;
                kandidaten.push_back(t);
            }
        };
        nimm(festTisch);
        for (int g : offen)
            for (const Kante &k : m_kanten[g])
                nimm(m_plan[k.j].tisch);
        // The emptiest table; the head table only when no other has room.
        int leerster = -1;
        auto leerer = [&](int t) {
            if (leerster < 0)
                return true;
            if (m_tisch[t].ehrentisch != m_tisch[leerster].ehrentisch)
                return !m_tisch[t].ehrentisch;
            return freiAm[t] > freiAm[leerster];
        };
        for (int t = 0; t < m_tn; ++t)
            if (freiAm[t] >= anzahl && (festTisch < 0 || t == festTisch) && leerer(t))
                leerster = t;
        nimm(leerster);
        if (m_ehrentisch && ehre(r))
            for (int t = 0; t < m_tn; ++t)
                if (m_p.tische[t].ehrentisch)
                    nimm(t);
        for (int t : kandidaten)
            gesehen[t] = 0;

        if (kandidaten.empty()) {
            // No table holds the whole group: its members one by one where
            // there is room (the plan then breaks a wish and says so).
            for (int g : offen)
                for (int t = 0; t < m_tn && m_plan[g].tisch < 0; ++t)
                    if (freiAm[t] > 0) {
                        setzeBestens({g}, t, sitze);
                        --freiAm[t];
                    }
            continue;
        }
        int64_t besterWert = INT64_MIN;
        int besterTisch = -1;
        for (int t : kandidaten) {
            const int64_t wert = setzeBestens(offen, t, sitze);
            for (int g : offen)
                m_wert += entferne(g);
            if (wert > besterWert) {
                besterWert = wert;
                besterTisch = t;
                besteSitze = sitze;
            }
        }
        for (size_t k = 0; k < offen.size(); ++k)
            m_wert += setze(offen[k], besteSitze[k]);
        freiAm[besterTisch] -= anzahl;
    }
}

// Puts the guests one after the other on the free seat of table t where
// each adds the most; returns what they added, leaves them seated.
int64_t Suche::setzeBestens(const std::vector<int> &gaeste, int t, std::vector<Platz> &sitze)
{
    sitze.clear();
    int64_t summe = 0;
    for (int g : gaeste) {
        int64_t bester = INT64_MIN;
        int besterPlatz = -1;
        for (int s = 0; s < m_p.tische[t].plaetze; ++s) {
            if (gastAuf(t, s) >= 0)
                continue;
            const int64_t d = setze(g, {t, s});
            entferne(g);
            if (d > bester) {
                bester = d;
                besterPlatz = s;
            }
        }
        summe += setze(g, {t, besterPlatz});
        sitze.push_back({t, besterPlatz});
    }
    m_wert += summe;
    return summe;
}

// The guests of a row of seats round the table sit in reverse order: who
// sits at the table stays, only the neighbours change, as in a tour whose
// crossing legs are undone.
bool Suche::umkehrZug(int i, Zufall &rng)
{
    const Platz von = m_plan[i];
    const int n = plaetze(von.tisch);
    if (n < 3)
        return false;
    const int laenge = 3 + int(rng() % std::max(1, n / 2 - 1));
    if (laenge > n)
        return false;
    int a = von.platz - int(rng() % laenge);
    a = ring(von.tisch) ? (a % n + n) % n : std::clamp(a, 0, n - laenge);
    for (int k = 0; k < laenge / 2; ++k) {
        const Platz x{von.tisch, (a + k) % n}, y{von.tisch, (a + laenge - 1 - k) % n};
        if (!frei(gastAuf(x.tisch, x.platz)) || !frei(gastAuf(y.tisch, y.platz)))
            return false;
        tauschZug(x, y);
    }
    return !m_zug.empty();
}

// i to the table of a guest who shares one of its ratings, in exchange for
// the guest there who adds least to that table and most to i's: the
// ratings a table has in common are a matter of who sits there, which a
// move toward a wish partner seldom changes for the better.
bool Suche::wertZug(int i, Zufall &rng)
{
    if (m_wertAb[i] == m_wertAb[i + 1])
        return false;
    if (!einzeln(i))
        return gruppenTausch(i, tischGleichenWerts(i, rng), rng);
    const Platz von = m_plan[i];
    const int ziel = tischGleichenWerts(i, rng);
    if (ziel < 0 || ziel == von.tisch)
        return false;
    const int *hier = m_wertZahl.data() + size_t(von.tisch) * size_t(m_wertBreite);
    const int *dort = m_wertZahl.data() + size_t(ziel) * size_t(m_wertBreite);
    Auswahl tausch;
    for (int s = 0; s < plaetze(ziel); ++s) {
        const int k = gastAuf(ziel, s);
        if (!einzeln(k))
            continue;
        int64_t wert = 0;
        if (k >= 0) {
            for (int x = m_wertAb[k]; x < m_wertAb[k + 1]; ++x)
                wert += int64_t(m_wertFach[x].gewicht) * (hier[m_wertFach[x].fach] - dort[m_wertFach[x].fach]);
            for (const Kante &e : m_kanten[k])
                if (e.tisch > 0 || e.gewicht > 0) {
                    const int t = m_plan[e.j].tisch;
                    wert += int64_t(std::max(e.gewicht, 1)) * ((t == von.tisch) - (t == ziel));
                }
        }
        tausch.bewerbe(wert, s, rng);
    }
    if (tausch.wahl < 0)
        return false;
    tauschZug(von, {ziel, tausch.wahl});
    return true;
}

// The group of i (a couple, a family) changes tables with a group of as
// many at table ziel, member for member on each other's seats: most guests
// come as couples, and a couple can neither go where only single guests
// make room nor take single guests' places without parting the circles it
// leaves.
bool Suche::gruppenTausch(int i, int ziel, Zufall &rng)
{
    const int wi = wurzel(i);
    const std::vector<int> &gruppe = m_mitglieder[wi];
    const int von = m_plan[i].tisch;
    for (int g : gruppe)
        if (m_fest[g] || m_plan[g].tisch != von)
            return false;
    if (ziel < 0 || ziel == von)
        return false;
    const int *hier = m_wertZahl.data() + size_t(von) * size_t(m_wertBreite);
    const int *dort = m_wertZahl.data() + size_t(ziel) * size_t(m_wertBreite);
    Auswahl andere;
    for (int s = 0; s < plaetze(ziel); ++s) {
        const int k = gastAuf(ziel, s);
        if (k < 0)
            continue;
        const int wk = wurzel(k);
        const std::vector<int> &glieder = m_mitglieder[wk];
        // Each group once: at the seat of its first member.
        if (wk == wi || glieder.size() != gruppe.size() || glieder.front() != k)
            continue;
        int64_t wert = 0;
        bool geht = true;
        for (int h : glieder) {
            if (m_fest[h] || m_plan[h].tisch != ziel) {
                geht = false;
                break;
            }
            for (int x = m_wertAb[h]; x < m_wertAb[h + 1]; ++x)
                wert += int64_t(m_wertFach[x].gewicht) * (hier[m_wertFach[x].fach] - dort[m_wertFach[x].fach]);
            for (const Kante &e : m_kanten[h])
                if (e.tisch <= 0 && e.gewicht > 0) {
                    const int t = m_plan[e.j].tisch;
                    wert += int64_t(e.gewicht) * ((t == von) - (t == ziel));
                }
        }
        if (geht)
            andere.bewerbe(wert, wk, rng);
    }
    if (andere.wahl < 0)
        return false;
    // Members in their seat order on both sides, so that neighbours stay
    // neighbours.
    const auto reihe = [&](const std::vector<int> &g, std::vector<Platz> &sitze) {
        sitze.clear();
        for (int h : g)
            sitze.push_back(m_plan[h]);
        std::sort(sitze.begin(), sitze.end(), [](Platz x, Platz y) { return x.platz < y.platz; });
    };
    reihe(gruppe, m_hilf);
    reihe(m_mitglieder[andere.wahl], m_hilf2);
    if (rng() & 1)
        std::reverse(m_hilf2.begin(), m_hilf2.end());
    for (size_t k = 0; k < m_hilf.size(); ++k)
        tauschZug(m_hilf[k], m_hilf2[k]);
    return true;
}


// The households of tables t and u divided anew between the two: the best
// of all divisions that fit, by what the wishes at table level add (a wish
// for seats near as half its weight, the seats come later). Households of
// every size change tables this way, a couple for two single guests or a
// family of four for a couple and two friends, where exchanges of one or
// two at a time each part friends first. Fills m_zug with the guests who
// change tables, on the seats the others leave; false when no division is
// better than the one there or the tables hold too many households to try
// them all.
bool Suche::paarZug(int t, int u)
{
    if (t == u || t < 0 || u < 0)
        return false;
    constexpr int meiste = 16;
    if (int(m_einheitMarke.size()) != m_n)
        m_einheitMarke.assign(m_n, -1);
    m_einheitVon.clear();   // per household: its root
    m_einheitAb.clear();    // per household: its first member in m_einheitGast
    m_einheitGast.clear();
    m_einheitGroesse.clear();
    m_seite.clear();        // per household: 1 at t, 0 at u
    int festAmT = 0, festAmU = 0;
    bool zuViele = false;
    for (const int tisch : {t, u})
        for (int s = 0; s < plaetze(tisch); ++s) {
            const int g = gastAuf(tisch, s);
            if (g < 0)
                continue;
            const int r = wurzel(g);
            if (m_einheitMarke[r] == -1) {
                bool beweglich = true;
                for (int h : m_mitglieder[r])
                    beweglich = beweglich && !m_fest[h] && m_plan[h].tisch == tisch;
                if (beweglich && int(m_einheitVon.size()) < meiste) {
                    m_einheitMarke[r] = int(m_einheitVon.size());
                    m_einheitVon.push_back(r);
                    m_einheitAb.push_back(int(m_einheitGast.size()));
                    for (int h : m_mitglieder[r])
                        m_einheitGast.push_back(h);
                    m_einheitGroesse.push_back(int(m_mitglieder[r].size()));
                    m_seite.push_back(tisch == t);
                } else {
                    zuViele = zuViele || beweglich;
                    m_einheitMarke[r] = -2;
                }
            }
            if (m_einheitMarke[r] == -2)
                ++(tisch == t ? festAmT : festAmU);
        }
    const int m = int(m_einheitVon.size());
    m_einheitAb.push_back(int(m_einheitGast.size()));
    const auto aufraeumen = [&] {
        for (const int tisch : {t, u})
            for (int s = 0; s < plaetze(tisch); ++s)
                if (const int g = gastAuf(tisch, s); g >= 0)
                    m_einheitMarke[wurzel(g)] = -1;
    };
    if (zuViele || m < 2) {
        aufraeumen();
        return false;
    }

    // What two households add at one table, and what each adds beside the
    // guests who stay at t and at u.
    m_paarGewicht.assign(size_t(m) * size_t(m), 0);
    m_festT.assign(m, 0);
    m_festU.assign(m, 0);
    for (int a = 0; a < m; ++a)
        for (int x = m_einheitAb[a]; x < m_einheitAb[a + 1]; ++x) {
            const int g = m_einheitGast[x];
            for (const Kante &k : m_kanten[g]) {
                const int64_t v = k.tisch * m_hart +
                                  (k.grenze == ganzerTisch ? k.gewicht : k.gewicht > 0 ? (k.gewicht + 1) / 2 : 0);
                if (v == 0)
                    continue;
                const int b = m_einheitMarke[wurzel(k.j)];
                if (b >= 0) {
                    if (b != a)
                        m_paarGewicht[size_t(a) * m + b] += v;
                } else if (m_plan[k.j].tisch == t) {
                    m_festT[a] += v;
                } else if (m_plan[k.j].tisch == u) {
                    m_festU[a] += v;
                }
            }
            for (const int tisch : {t, u})
                if (m_tisch[tisch].ehrentisch ? m_fremd[g] : m_ehrengast[g])
                    (tisch == t ? m_festT : m_festU)[a] -= m_fremd[g] ? m_fremdKosten : m_hart;
        }
    const auto wertVon = [&](uint32_t maske) {
        int64_t w = 0;
        for (int a = 0; a < m; ++a) {
            const bool amT = (maske >> a) & 1;
            w += amT ? m_festT[a] : m_festU[a];
            for (int b = a + 1; b < m; ++b)
                if (amT == bool((maske >> b) & 1))
                    w += m_paarGewicht[size_t(a) * m + b];
        }
        return w;
    };
    uint32_t jetzt = 0;
    int gesamt = 0;
    for (int a = 0; a < m; ++a) {
        jetzt |= uint32_t(m_seite[a]) << a;
        gesamt += m_einheitGroesse[a];
    }
    const int platzT = plaetze(t) - festAmT, platzU = plaetze(u) - festAmU;
    const int64_t wertJetzt = wertVon(jetzt);

    // Every division once, in Gray code order: each step moves one
    // household, and its pull toward t (what it adds there less what at u)
    // is kept up for all.
    m_zugPaar.assign(m, 0);
    int64_t w = 0;
    for (int a = 0; a < m; ++a) {
        w += m_festU[a];
        for (int b = 0; b < m; ++b)
            if (b != a) {
                m_zugPaar[a] -= m_paarGewicht[size_t(a) * m + b];
                if (b > a)
                    w += m_paarGewicht[size_t(a) * m + b];
            }
    }
    int amT = 0;
    uint32_t maske = 0, beste = jetzt;
    int64_t besterWert = wertJetzt;
    const auto passt = [&] { return amT <= platzT && gesamt - amT <= platzU; };
    if (passt() && w > besterWert) {
        besterWert = w;
        beste = maske;
    }
    for (uint32_t k = 1; k < (uint32_t(1) << m); ++k) {
        const int a = std::countr_zero(k);
        const int64_t *zeile = m_paarGewicht.data() + size_t(a) * m;
        if ((maske >> a) & 1) {
            w += m_festU[a] - m_festT[a] - m_zugPaar[a];
            amT -= m_einheitGroesse[a];
            for (int b = 0; b < m; ++b)
                m_zugPaar[b] -= 2 * zeile[b];
        } else {
            w += m_festT[a] - m_festU[a] + m_zugPaar[a];
            amT += m_einheitGroesse[a];
            for (int b = 0; b < m; ++b)
                m_zugPaar[b] += 2 * zeile[b];
        }
        maske ^= uint32_t(1) << a;
        if (passt() && w > besterWert) {
            besterWert = w;
            beste = maske;
        }
    }
    aufraeumen();
    if (beste == jetzt)
        return false;

    // Who stays keeps the seat; who comes takes the seats left, household
    // by household side by side.
    for (const int tisch : {t, u}) {
        const bool zielT = tisch == t;
        m_hilf.clear();
        for (int s = 0; s < plaetze(tisch); ++s) {
            const int g = gastAuf(tisch, s);
            if (g < 0)
                m_hilf.push_back({tisch, s});
        }
        for (int a = 0; a < m; ++a)
            if (bool(m_seite[a]) == zielT && bool((beste >> a) & 1) != zielT)
                for (int x = m_einheitAb[a]; x < m_einheitAb[a + 1]; ++x)
                    m_hilf.push_back(m_plan[m_einheitGast[x]]);
        std::sort(m_hilf.begin(), m_hilf.end(), [](Platz x, Platz y) { return x.platz < y.platz; });
        size_t frei = 0;
        for (int a = 0; a < m; ++a)
            if (bool(m_seite[a]) != zielT && bool((beste >> a) & 1) == zielT)
                for (int x = m_einheitAb[a]; x < m_einheitAb[a + 1]; ++x) {
                    const int g = m_einheitGast[x];
                    m_zug.push_back({g, m_plan[g], m_hilf[frei++]});
                }
    }
    return !m_zug.empty();
}

bool Suche::zeitUm() const
{
    if (m_abbruch && m_abbruch->load(std::memory_order_relaxed))
        return true;
    return m_schritteGesamt == INT64_MAX && Uhr::now() >= m_ende;
}

// Every pair of tables divided anew (paarZug) while one gains: what the
// cooling leaves, a household at the wrong one of two tables, it seldom
// finds in its last steps. Kept to plans of up to 40 tables, where a sweep
// over all pairs costs a few milliseconds.
void Suche::feinschliff()
{
    if (m_tn > 40)
        return;
    for (int runde = 0; runde < 8; ++runde) {
        bool besser = false;
        for (int t = 0; t < m_tn; ++t)
            for (int u = t + 1; u < m_tn; ++u) {
                if (m_abbruch && m_abbruch->load(std::memory_order_relaxed))
                    return;
                m_zug.clear();
                if (!paarZug(t, u))
                    continue;
                const int64_t delta = anwenden();
                if (delta <= 0) {
                    zuruecknehmen();
                    continue;
                }
                m_wert += delta;
                besser = true;
                if (m_wert > m_bester) {
                    m_bester = m_wert;
                    m_amBesten = true;
                }
            }
        if (!besser)
            return;
    }
}

// Back to the best plan seen, to go on from there.
void Suche::zumBesten()
{
    if (m_amBesten)
        return;
    for (int g : m_beweglich)
        m_wert += entferne(g);
    for (int g : m_beweglich)
        m_wert += setze(g, m_best[g]);
    m_amBesten = true;
}

Plan Suche::lauf(const Optionen &o, Uhr::time_point ende)
{
    Zufall rng(o.saat);
    m_beweglich.clear();
    for (int i = 0; i < m_n; ++i)
        if (!m_p.gaeste[i].fest && m_plan[i].tisch >= 0)
            m_beweglich.push_back(i);
    m_best = m_plan;
    m_bester = m_wert;
    m_amBesten = true;
    if (m_beweglich.empty() || m_tn == 0)
        return m_best;

    // Start temperature from the size of typical soft changes.
    double summe = 1;
    int weiche = 0;
    for (const Wunsch &w : m_p.wuensche)
        if (!istHart(w.art)) {
            summe += std::abs(w.gewicht);
            ++weiche;
        }
    const double mittel = summe / std::max(1, weiche);
    // Measured on party-shaped problems (bench_sitzplan): small plans need
    // the heat to leave a local best; from the built start of a larger one
    // a hot search only scatters the circles again. A wedding-sized plan
    // is heated up three times, each time from the best plan so far, which
    // frees it from a poor choice of who shares a table more often than
    // one long cooling does; a large party needs every step of one
    // cooling, cooler at its start than a wedding's and a little hotter
    // at its end (of six pairs tried, the best in 9.5 s).
    const bool klein = m_n <= 40, gross = m_n > 300;
    const double hitze = klein ? 2.0 : gross ? 0.4 : 0.5;
    const double t0 = std::max(1.0, hitze * mittel);
    const double tEnde = klein ? 0.05 : gross ? 0.3 : 0.2;
    const int runden = klein || gross ? 1 : 3;
    m_partnerAnteil = gross ? 14 : 8;
    // Measured on the party of bench_sitzplan (12 seeds of 9.5 s): a piece
    // move in sixteen raised the mean score by 0.5 %, one in eight no
    // further. The wedding, whose plans reach the long run's score without
    // it, keeps its moves as they were.
    m_stueckAnteil = gross ? 1 : 0;
    // Measured on the weddings of bench_sitzplan (households who must sit
    // together at full tables, 200 guests): six moves in 256 that divide
    // two tables anew, with the rounds a little hotter than before, kept
    // each of 32 seeds within 0.3 % of the best known plan, where before
    // the lowest of 4 was 3.2 % below it; two in 256 or four left a seed
    // in 16 about 1 % below, eight gained nothing more.
    m_paarAnteil = m_tn <= 40 && !klein ? 6 : 0;

    m_beginn = Uhr::now();
    m_ende = ende;
    m_abbruch = o.abbruch;
    m_schritt = 0;
    m_schritteGesamt = o.schritte < 0 ? INT64_MAX : o.schritte;
    const bool nachZeit = m_schritteGesamt == INT64_MAX;
    // Each round cools from the best plan so far and ends with every pair
    // of tables divided anew. Up to the usual time (or moves) the rounds
    // share it out; a longer run makes those same rounds first and goes on
    // with more of their length, so that it never ends below the shorter
    // one (with a number of moves exactly: the shorter run's moves are the
    // first of the longer one's).
    const int64_t grund = grundSchritte(m_n);
    const int64_t rundenSchritte =
        nachZeit ? 0 : std::max<int64_t>(1, std::min(m_schritteGesamt, grund) / runden);
    const double gesamt = std::chrono::duration<double>(ende - m_beginn).count();
    const double mehr = std::max(0.0, o.sekunden - rechenzeit(m_n));
    // A run asked for more than the usual time but started late still
    // makes rounds that cool (of 10 ms at least).
    const double rundenSekunden = mehr > 0 ? std::max(0.01, (gesamt - mehr) / runden) : std::max(0.0, gesamt / runden);
    const auto rundenDauer = std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(rundenSekunden));
    for (int runde = 0;; ++runde) {
        zumBesten();
        bool ganz;
        if (nachZeit) {
            // The last of the usual rounds ends with the time.
            const auto von = Uhr::now();
            const bool letzte = runde + 1 >= runden && mehr <= 0;
            const auto bis = letzte ? ende : std::min(ende, von + rundenDauer);
            kuehle(rng, t0, tEnde, 0, 0, von, letzte ? ende - von : rundenDauer, bis);
            ganz = !(m_abbruch && m_abbruch->load(std::memory_order_relaxed)) && (bis < ende || letzte);
        } else {
            const int64_t von = m_schritt, bis = std::min(m_schritteGesamt, von + rundenSchritte);
            kuehle(rng, t0, tEnde, rundenSchritte, bis, {}, {}, {});
            ganz = m_schritt >= von + rundenSchritte && !(m_abbruch && m_abbruch->load(std::memory_order_relaxed));
        }
        if (!ganz)
            break;
        feinschliff();
        if (zeitUm() || m_schritt >= m_schritteGesamt)
            break;
    }
    if (m_amBesten)
        m_best = m_plan;
    return m_best;
}

// Anneals from t0 to tEnde over laenge moves, or over the time dauer from
// von; stops at the move bisSchritt or at the time bis. A round cut short
// cools as the whole round would, so that its moves are those of the
// round's beginning.
// A third of the guests moved are drawn from the wishes not met yet: late
// in the search most guests sit well, and a guest drawn at random mostly
// has nothing to gain.
void Suche::kuehle(Zufall &rng, double t0, double tEnde, int64_t laenge, int64_t bisSchritt, Uhr::time_point von,
                   Uhr::duration dauerGanz, Uhr::time_point bis)
{
    const bool nachZeit = m_schritteGesamt == INT64_MAX;
    const double dauer = std::chrono::duration<double>(dauerGanz).count();
    const int64_t erster = m_schritt;
    if (nachZeit)
        bisSchritt = INT64_MAX;
    double temperatur = t0;
    for (; m_schritt < bisSchritt; ++m_schritt) {
        if (((m_schritt - erster) & 31) == 0) {
            double anteil;
            if (nachZeit) {
                const auto jetzt = Uhr::now();
                if (jetzt >= bis || (m_abbruch && m_abbruch->load(std::memory_order_relaxed)))
                    break;
                anteil = dauer > 0 ? std::chrono::duration<double>(jetzt - von).count() / dauer : 1.0;
            } else {
                if (m_abbruch && m_abbruch->load(std::memory_order_relaxed))
                    break;
                anteil = double(m_schritt - erster) / double(std::max<int64_t>(1, laenge));
            }
            temperatur = t0 * std::pow(tEnde / t0, std::min(anteil, 0.999999));
        }
        int i = m_beweglich[rng() % m_beweglich.size()];
        if (int(rng() % 16) < 6 && !m_wunschListe.empty()) {
            for (int versuch = 0; versuch < 4; ++versuch) {
                const auto [a, kante] = m_wunschListe[rng() % m_wunschListe.size()];
                const Kante &k = m_kanten[a][kante];
                if (!erfuellt(a, k)) {
                    if (rng() & 1) {
                        i = a;
                        m_vorgabe = &k;
                    } else {
                        i = k.j;
                        m_vorgabe = &m_gegen[a][kante];
                    }
                    break;
                }
            }
            if (m_fest[i] || m_plan[i].tisch < 0) {
                m_vorgabe = nullptr;
                continue;
            }
        }
        m_zug.clear();
        const unsigned art = unsigned(rng() % 16);
        bool zug;
        if (m_paarAnteil && int(rng() % 256) < m_paarAnteil)
            zug = paarZug(m_plan[i].tisch, partnerTisch(i, rng));
        else if (m_stueckAnteil && int(rng() % 16) < m_stueckAnteil)
            zug = stueckZug(i, rng);
        else if (art < 2)
            zug = blockZug(i, rng);
        else if (art < 3)
            zug = umkehrZug(i, rng);
        else if (art >= 14 && m_wertBreite > 0)
            zug = wertZug(i, rng);
        else if (art < 6 && m_mitglieder[wurzel(i)].size() > 1)
            zug = gruppenZug(i, int(rng() % m_tn), -1, rng);
        else
            zug = einzelZug(i, rng);
        m_vorgabe = nullptr;
        if (!zug || m_zug.empty())
            continue;
        const int64_t delta = anwenden();
        if (delta >= 0 || rng.anteil() < std::exp(double(delta) / temperatur)) {
            if (delta < 0 && m_amBesten) {
                zuruecknehmen();
                m_best = m_plan;
                anwenden();
                m_amBesten = false;
            }
            m_wert += delta;
            if (m_wert > m_bester) {
                m_bester = m_wert;
                m_amBesten = true;
            }
        } else {
            zuruecknehmen();
        }
    }
}

} // namespace

Haushalte haushalte(const Problem &problem)
{
    const int n = int(problem.gaeste.size());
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
    Haushalte h{std::vector<int>(n), std::vector<std::vector<int>>(n)};
    for (int i = 0; i < n; ++i) {
        h.wurzel[i] = wurzel(i);
        h.mitglieder[h.wurzel[i]].push_back(i);
    }
    return h;
}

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

    const Haushalte haus = haushalte(problem);
    auto wurzel = [&](int i) { return haus.wurzel[i]; };
    const std::vector<std::vector<int>> &mitglieder = haus.mitglieder;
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
                    else if (w.art == Art::Nebeneinander || w.art == Art::InDerNaehe ||
                             w.art == Art::GernGleicherTisch)
                        wert += w.gewicht;
                    else if (w.art == Art::LieberNichtGleicherTisch)
                        wert -= w.gewicht;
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

namespace {

// When the search has to stop: a little before the time is up, so that
// handing back the plan and a step begun late do not run over it.
Uhr::time_point schluss(double sekunden)
{
    const double reserve = std::min(0.05 * sekunden, 0.1);
    return Uhr::now() +
           std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(std::max(0.0, sekunden - reserve)));
}

// Locked guests on their seats of start (when it is one), nobody else.
Plan nurFeste(const Problem &problem, const Plan &start)
{
    Plan plan(problem.gaeste.size());
    std::vector<int> erster(problem.tische.size() + 1, 0);
    for (size_t t = 0; t < problem.tische.size(); ++t)
        erster[t + 1] = erster[t] + problem.tische[t].plaetze;
    std::vector<char> belegt(erster.back(), 0);
    for (size_t i = 0; i < problem.gaeste.size() && i < start.size(); ++i) {
        const Platz p = start[i];
        if (problem.gaeste[i].fest && p.tisch >= 0 && p.tisch < int(problem.tische.size()) && p.platz >= 0 &&
            p.platz < problem.tische[p.tisch].plaetze && !belegt[erster[p.tisch] + p.platz]) {
            plan[i] = p;
            belegt[erster[p.tisch] + p.platz] = 1;
        }
    }
    return plan;
}

} // namespace

bool sucheZaehltRichtig(const Problem &problem, const Plan &start, uint64_t saat, int64_t schritte)
{
    Suche suche(problem, start);
    const Plan plan = suche.lauf({0, saat, schritte}, Uhr::now());
    // Counted move by move against counted afresh, and both against bewerte.
    const Suche frisch(problem, suche.plan());
    const Suche anfang(problem, start), ende(problem, plan);
    return suche.wert() == frisch.wert() && suche.punkte() == frisch.punkte() &&
           ende.punkte() - anfang.punkte() == bewerte(problem, plan).punkte - bewerte(problem, start).punkte;
}

Plan verbessere(const Problem &problem, const Plan &start, const Optionen &optionen)
{
    const auto ende = schluss(optionen.sekunden);
    Suche suche(problem, start);
    return suche.lauf(optionen, ende);
}

int64_t ehrentischKosten(const Problem &problem)
{
    const Einstellungen &e = problem.einstellungen;
    const int64_t n = int64_t(problem.gaeste.size());
    int64_t summe = 1;
    for (const Wunsch &w : problem.wuensche)
        summe += std::abs(w.gewicht);
    summe += int64_t(std::abs(e.wechselGewicht) + std::abs(e.alleinGewicht)) * 2 * n;
    for (int g : e.wertGewicht)
        summe += int64_t(std::abs(g)) * n * 16;
    return summe;
}

int64_t grundSchritte(int gaeste)
{
    // About what a wedding's search makes in the usual time.
    return int64_t(2500) * std::max(1, gaeste);
}

double rechenzeit(int gaeste)
{
    return gaeste > 300 ? 9.5 : 1.8;
}

Plan automatisch(const Problem &problem, const Plan &start, const Optionen &optionen)
{
    // The time is the whole command's: building the start comes out of it.
    const auto ende = schluss(optionen.sekunden);
    Suche suche(problem, nurFeste(problem, start));
    suche.aufbauen();
    // Two searches from the same start side by side, the better plan wins,
    // when asked for: where the second core is free it lessens the spread
    // from seed to seed, where it is busy each search gets half the moves
    // and ends worse (bench_sitzplan ... 2). With a fixed number of moves
    // each search makes them all, so the plan stays the same from run to run.
    if (optionen.faeden < 2)
        return suche.lauf(optionen, ende);
    Suche zweite = suche;
    Optionen andere = optionen;
    andere.saat = optionen.saat * 0x9e3779b97f4a7c15ULL + 0x2545f4914f6cdd1dULL;
    Plan zweiterPlan;
    Plan plan;
    {
        std::jthread faden([&] { zweiterPlan = zweite.lauf(andere, ende); });
        plan = suche.lauf(optionen, ende);
    }
    return zweite.bester() > suche.bester() ? zweiterPlan : plan;
}

} // namespace sitzplan
