/*
 * Hands a seating problem and its starting plan to a child process as lines of text and turns the
 * answer line back into a Schranke. aufgabeText and schrankeText write what aufgabeLesen and
 * schrankeLesen read, so a change of the fields or their order has to be made on both sides at
 * once. SchrankeRechner holds at most one process: starten ends an earlier one, the event loop
 * gathers the output in m_ausgabe, and the answer is read when the process has finished.
 */
#include "sitzplan/schranke_prozess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>

namespace sitzplan {

namespace {

constexpr const char *kopf = "gastwerk-schranke 1";

// Made at first use and handed out by reference, so that setProgramm writes and programm reads the
// same string, shared by all SchrankeRechner objects.
QString &programmPfad()
{
    static QString pfad;
    return pfad;
}

QByteArray zahl(int64_t n)
{
    return QByteArray::number(qlonglong(n));
}

// keinWert is INT_MIN, -2147483648, which the reader's lower limit of -1000000000 for ratings
// would refuse; the dash carries it past that check.
QByteArray wert(int w)
{
    return w == keinWert ? QByteArrayLiteral("-") : QByteArray::number(w);
}

// Reads the numbers of one line, all within [von, bis] ("-" for no value
// where erlaubtLeer).
bool zahlen(const QList<QByteArray> &teile, int ab, int anzahl, std::vector<int64_t> &aus, int64_t von, int64_t bis,
            bool erlaubtLeer = false)
{
    // Too few fields fail, further ones are ignored. A guest's six ratings start at field 6, so
    // that line needs at least 12 parts, its keyword included.
    if (teile.size() < ab + anzahl)
        return false;
    aus.clear();
    for (int k = ab; k < ab + anzahl; ++k) {
        if (erlaubtLeer && teile[k] == "-") {
            aus.push_back(keinWert);
            continue;
        }
        bool ok = false;
        const qlonglong n = teile[k].toLongLong(&ok);
        // The callers cast most of these numbers to int without another check, so the limits they
        // pass must fit an int there.
        if (!ok || n < von || n > bis)
            return false;
        aus.push_back(n);
    }
    return true;
}

} // namespace

QByteArray aufgabeText(const Problem &problem, const Plan &start, double sekunden)
{
    QByteArray t = QByteArray(kopf) + '\n';
    // 17 significant digits bring a double back unchanged when it is read again.
    t += "sekunden " + QByteArray::number(sekunden, 'g', 17) + '\n';
    const Einstellungen &e = problem.einstellungen;
    t += "einstellungen " + zahl(e.wechselGewicht) + ' ' + zahl(e.alleinGewicht);
    for (int w : e.wertGewicht)
        t += ' ' + zahl(w);
    t += '\n';
    for (const Tisch &tisch : problem.tische)
        t += "tisch " + zahl(int(tisch.form)) + ' ' + zahl(tisch.plaetze) + ' ' + zahl(tisch.ehrentisch) + '\n';
    for (size_t i = 0; i < problem.gaeste.size(); ++i) {
        const Gast &g = problem.gaeste[i];
        // A start shorter than the guest list is allowed: the guests beyond its end go out as -1
        // -1, without a seat.
        const Platz p = i < start.size() ? start[i] : Platz{};
        t += "gast " + zahl(g.geschlecht) + ' ' + zahl(g.ehrengast) + ' ' + zahl(g.fest) + ' ' + zahl(p.tisch) + ' ' +
             zahl(p.platz);
        for (int w : g.wert)
            t += ' ' + wert(w);
        t += '\n';
    }
    for (const Wunsch &w : problem.wuensche)
        t += "wunsch " + zahl(w.a) + ' ' + zahl(w.b) + ' ' + zahl(int(w.art)) + ' ' + zahl(w.gewicht) + '\n';
    t += "ende\n";
    return t;
}

// Reads into locals and hands them over only at the end, so a refused task leaves problem, start
// and sekunden as they were. Wishes must come after the guests they name; tables may stand
// anywhere, since seats are checked against them after the last line.
bool aufgabeLesen(const QByteArray &text, Problem &problem, Plan &start, double &sekunden, QString *fehler)
{
    Problem p;
    Plan plan;
    double zeit = 0;
    bool ende = false;
    const QList<QByteArray> zeilen = text.split('\n');
    const auto falsch = [&](int zeile) {
        if (fehler)
            *fehler = QStringLiteral("Die Aufgabe ist beschädigt (Zeile %1).").arg(zeile + 1);
        return false;
    };
    if (zeilen.value(0).trimmed() != kopf)
        return falsch(0);
    std::vector<int64_t> z;
    constexpr int64_t gross = 1000000000;
    // Weights far past what the window gives (1 to 100), yet small enough
    // that their sums, and the head table's cost made of all of them, stay
    // within the score's integers.
    constexpr int64_t schwer = 1000000;
    for (int k = 1; k < zeilen.size() && !ende; ++k) {
        const QList<QByteArray> teile = zeilen[k].simplified().split(' ');
        const QByteArray &was = teile.value(0);
        if (was == "sekunden") {
            bool ok = false;
            zeit = teile.value(1).toDouble(&ok);
            if (!ok || !std::isfinite(zeit) || zeit <= 0 || zeit > 86400)
                return falsch(k);
        } else if (was == "einstellungen") {
            if (!zahlen(teile, 1, 8, z, -schwer, schwer))
                return falsch(k);
            p.einstellungen.wechselGewicht = int(z[0]);
            p.einstellungen.alleinGewicht = int(z[1]);
            for (int w = 0; w < 6; ++w)
                p.einstellungen.wertGewicht[w] = int(z[2 + w]);
        } else if (was == "tisch") {
            if (!zahlen(teile, 1, 3, z, 0, 999) || z[0] > 2 || z[2] > 1)
                return falsch(k);
            p.tische.push_back({QString::number(p.tische.size() + 1), Form(z[0]), int(z[1]), z[2] != 0});
        } else if (was == "gast") {
            std::vector<int64_t> w;
            // The lower limit is -1 because table and seat use it for a guest without a seat. The
            // ratings get a vector of their own, as zahlen empties the one it fills.
            if (!zahlen(teile, 1, 5, z, -1, 999999) || z[0] > 2 || z[1] > 1 || z[2] > 1 ||
                !zahlen(teile, 6, 6, w, -gross, gross, true))
                return falsch(k);
            Gast g;
            g.name = QString::number(p.gaeste.size() + 1);
            g.geschlecht = int(z[0]);
            g.ehrengast = z[1] != 0;
            g.fest = z[2] != 0;
            for (int i = 0; i < 6; ++i)
                g.wert[i] = int(w[i]);
            p.gaeste.push_back(g);
            plan.push_back({int(z[3]), int(z[4])});
        } else if (was == "wunsch") {
            // Indexes count from 0 and are held against the guests read so far: after three guest
            // lines, 2 is the highest allowed.
            if (!zahlen(teile, 1, 4, z, 0, gross) || z[0] >= int64_t(p.gaeste.size()) ||
                z[1] >= int64_t(p.gaeste.size()) || z[2] > letzteArt || z[3] > schwer)
                return falsch(k);
            p.wuensche.push_back({int(z[0]), int(z[1]), Art(z[2]), int(z[3])});
        } else if (was == "ende") {
            ende = true;
        } else if (!was.isEmpty()) {
            return falsch(k);
        }
    }
    // Without its closing line the text was cut off. zeit is still 0 if no line gave the seconds,
    // so that line is required, while the settings may be missing and keep their defaults.
    if (!ende || zeit <= 0)
        return falsch(int(zeilen.size()) - 1);
    // More seats than any hall has: their count would no longer fit the
    // solver's integers.
    int64_t sitze = 0;
    for (const Tisch &t : p.tische)
        sitze += t.plaetze;
    if (sitze > 1000000)
        return falsch(int(zeilen.size()) - 1);
    // A guest has a seat of a table there, or none at all: a seat -1 at a
    // table would be read before the table's first seat.
    for (const Platz &pl : plan)
        if (pl.tisch >= int(p.tische.size()) || (pl.tisch < 0) != (pl.platz < 0) ||
            (pl.tisch >= 0 && pl.platz >= p.tische[pl.tisch].plaetze))
            return falsch(int(zeilen.size()) - 1);
    problem = std::move(p);
    start = std::move(plan);
    sekunden = zeit;
    return true;
}

QByteArray schrankeText(const Schranke &s)
{
    return "schranke " + zahl(s.bekannt) + ' ' + zahl(s.tischModell) + ' ' + zahl(s.sitzeGeschaetzt) + ' ' +
           zahl(s.abgebrochen) + ' ' + zahl(s.wert) + ' ' + zahl(s.bestesModell) + ' ' + zahl(s.optimumBewiesen) + '\n';
}

bool schrankeLesen(const QByteArray &text, Schranke &s)
{
    // Other lines of output, such as the one rechnet looks for, are skipped. The first answer line
    // decides: if it is damaged, no later one is tried.
    for (const QByteArray &zeile : text.split('\n')) {
        const QList<QByteArray> teile = zeile.simplified().split(' ');
        if (teile.value(0) != "schranke")
            continue;
        std::vector<int64_t> z;
        if (!zahlen(teile, 1, 7, z, INT64_MIN, INT64_MAX))
            return false;
        Schranke r;
        r.bekannt = z[0] != 0;
        r.tischModell = z[1] != 0;
        r.sitzeGeschaetzt = z[2] != 0;
        r.abgebrochen = z[3] != 0;
        r.wert = z[4];
        r.bestesModell = z[5];
        r.optimumBewiesen = z[6] != 0;
        s = r;
        return true;
    }
    return false;
}

SchrankeRechner::SchrankeRechner() = default;

SchrankeRechner::~SchrankeRechner()
{
    abbrechen();
}

void SchrankeRechner::setProgramm(const QString &pfad)
{
    programmPfad() = pfad;
}

QString SchrankeRechner::programm()
{
    if (!programmPfad().isEmpty())
        return programmPfad();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gastwerk-cli"));
}

bool SchrankeRechner::vorhanden()
{
    const QFileInfo f(programm());
    return f.isFile() && f.isExecutable();
}

bool SchrankeRechner::starten(const Problem &problem, const Plan &start, double sekunden,
                              std::function<void(const Schranke &)> fertig)
{
    abbrechen();
    m_prozess = std::make_unique<QProcess>();
    m_ausgabe.clear();
    m_fertig = std::move(fertig);
    QProcess *p = m_prozess.get();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // The output may arrive in pieces, so it is appended and not parsed before the end.
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [this, p] { m_ausgabe += p->readAllStandardOutput(); });
    QObject::connect(p, &QProcess::finished, p, [this, p](int code, QProcess::ExitStatus status) {
        m_ausgabe += p->readAllStandardOutput();
        Schranke s;
        // A readable answer alone is not enough: the process must also have ended normally with
        // code 0.
        if (status != QProcess::NormalExit || code != 0 || !schrankeLesen(m_ausgabe, s)) {
            s = Schranke{};
            s.gescheitert = true;
        }
        // Moved into a local first, so that the function stays alive while it runs even if
        // m_fertig is set anew meanwhile.
        const auto fertig = std::move(m_fertig);
        m_fertig = nullptr;
        if (fertig)
            fertig(s);
    });
    // The process ends with this one, whatever ends it: it checks that
    // this is still its parent.
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("GASTWERK_SCHRANKE_ELTERN"), QString::number(QCoreApplication::applicationPid()));
    p->setProcessEnvironment(umgebung);
    p->start(programm(), {QStringLiteral("sitzplan"), QStringLiteral("schranke")});
    // Blocks the caller for up to 10 seconds. On failure the callback is dropped, and the return
    // value alone tells of it.
    if (!p->waitForStarted(10000)) {
        m_prozess.reset();
        m_fertig = nullptr;
        return false;
    }
    p->write(aufgabeText(problem, start, sekunden));
    // The channel closes only after the buffered task has been written; the process then sees the
    // end of its input.
    p->closeWriteChannel();
    return true;
}

void SchrankeRechner::abbrechen()
{
    if (!m_prozess)
        return;
    m_fertig = nullptr;
    // Must come before the kill: waitForFinished can emit finished itself, and the handler would
    // then run in the middle of the stop.
    m_prozess->disconnect();
    if (m_prozess->state() != QProcess::NotRunning) {
        m_prozess->kill();
        m_prozess->waitForFinished(30000);
    }
    m_prozess.reset();
}

bool SchrankeRechner::laeuft() const
{
    // A finished process stays in m_prozess until the next start or stop, so the pointer alone
    // does not tell whether one runs.
    return m_prozess && m_prozess->state() != QProcess::NotRunning;
}

bool SchrankeRechner::rechnet() const
{
    // The line break is part of the search, so a line that has arrived only in part does not count
    // yet.
    return laeuft() && m_ausgabe.contains("rechnet\n");
}

qint64 SchrankeRechner::pid() const
{
    return laeuft() ? m_prozess->processId() : 0;
}

} // namespace sitzplan
