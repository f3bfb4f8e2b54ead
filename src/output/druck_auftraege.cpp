#include "druck_auftraege.h"

#include "data/db_access.h"
#include "db/app_error.h"
#include "output/anschrift.h"
#include "output/etiketten_druck.h"
#include "output/report_ausgabe.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace bericht;

namespace druck_auftraege {

namespace {

QFont schrift(double punkte, bool fett = false)
{
    QFont font(resolvedFamily(QStringLiteral("Arial")));
    font.setPointSizeF(punkte);
    font.setBold(fett);
    font.setKerning(false);
    return font;
}

// Text is measured at the resolution the PDF is written in; lines are
// broken here once and painted as broken, so a printer of another
// resolution draws the same lines and nothing is cut.
constexpr double messDpi = 600;
constexpr double messPpm = messDpi / 25.4;

const QImage &messGeraet()
{
    static const QImage bild = [] {
        QImage b(1, 1, QImage::Format_RGB32);
        b.setDotsPerMeterX(int(std::lround(messDpi / 0.0254)));
        b.setDotsPerMeterY(int(std::lround(messDpi / 0.0254)));
        return b;
    }();
    return bild;
}

double zeilenHoeheMm(const QFont &font)
{
    return QFontMetricsF(font, &messGeraet()).height() / messPpm;
}

double breiteMm(const QString &text, const QFont &font)
{
    return QFontMetricsF(font, &messGeraet()).horizontalAdvance(text) / messPpm;
}

// text broken into lines no wider than widthMm (a little less, for the
// rounding of other devices); a word longer than a line is broken anywhere.
QStringList umbrechen(const QString &text, const QFont &font, double widthMm)
{
    QStringList zeilen;
    const double breite = widthMm * 0.98 * messPpm;
    for (QString absatz : text.split(QLatin1Char('\n'))) {
        absatz = absatz.trimmed();
        if (absatz.isEmpty()) {
            zeilen << QString();
            continue;
        }
        QTextLayout layout(absatz, font, const_cast<QImage *>(&messGeraet()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(breite);
            zeilen << absatz.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return zeilen;
}

Object bild(const QRectF &mm, Zeichnung zeichnen)
{
    Object o;
    o.kind = ObjectKind::Bild;
    o.mm = mm;
    o.zeichnen = std::move(zeichnen);
    return o;
}

// Lines painted from the box's top left, one line height apart; right
// aligned when rechts.
Object zeilen(const QRectF &mm, const QStringList &text, const QFont &font, bool rechts = false)
{
    return bild(mm, [text, font, rechts](QPainter &p, const QRectF &box, double) {
        p.save();
        p.setFont(font);
        p.setPen(Qt::black);
        const QFontMetricsF m(font, p.device());
        double y = box.top();
        for (const QString &z : text) {
            const double x = rechts ? box.right() - m.horizontalAdvance(z) : box.left();
            p.drawText(QPointF(x, y + m.ascent()), z);
            y += m.height();
        }
        p.restore();
    });
}

Object linie(double x, double y, double breite, double staerke = 0.2)
{
    return bild(QRectF(x, y, breite, staerke), [](QPainter &p, const QRectF &box, double) {
        p.fillRect(box, Qt::black);
    });
}

Page seite(int nummer, QList<Object> objekte)
{
    Page p;
    p.name = QStringLiteral("Seite%1").arg(nummer);
    p.margins = QMarginsF(0, 0, 0, 0);
    p.objects = std::move(objekte);
    return p;
}

QList<QStringList> bloecke(const QList<anschrift::Empfaenger> &empfaenger, const QString &land)
{
    QList<QStringList> alle;
    for (const anschrift::Empfaenger &e : empfaenger)
        alle << anschrift::block(e, land);
    return alle;
}

QString langesDatum(const QDate &d)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(d, QStringLiteral("d. MMMM yyyy"));
}

// "a", "a und b", "a, b und c"
QString aufzaehlen(const QStringList &teile)
{
    if (teile.size() < 2)
        return teile.value(0);
    QStringList vorne = teile;
    const QString letzter = vorne.takeLast();
    return vorne.join(QStringLiteral(", ")) + QStringLiteral(" und ") + letzter;
}

// name is one of the program's own table names, never typed text.
bool tabelleDa(const char *name)
{
    QSqlQuery q = db_access::run(QStringLiteral("show tables like '%1'").arg(QLatin1String(name)));
    return q.next();
}

// Whether the program's own table has a row for one of the events (fest is
// the id list's text, digits and commas only).
bool zeilenFuer(const char *name, const QString &fest)
{
    if (!tabelleDa(name))
        return false;
    QSqlQuery q = db_access::run(
        QStringLiteral("select 1 from %1 where fest_fk in %2 limit 1").arg(QLatin1String(name), fest));
    return q.next();
}

// Every cell of a sheet, every window of one format is the same size: a
// block too large for it would be set too small to read (or not at all on
// a label narrower than its margins), and a sheet or envelope wasted. The
// first such recipient is named, and nothing is printed.
void lesbar(const QList<anschrift::Empfaenger> &empfaenger, const QList<QStringList> &alle, const QRectF &feldMm,
            const QString &wohin, const QString &abhilfe)
{
    for (qsizetype i = 0; i < alle.size(); ++i) {
        if (alle.at(i).isEmpty() ||
            etiketten_druck::punkteImFeld(feldMm, alle.at(i)) >= etiketten_druck::kleinstePunkte)
            continue;
        const anschrift::Gast &g = empfaenger.at(i).gaeste.constFirst();
        throw AppError(QStringLiteral("Die Anschrift von %1 passt nicht lesbar %2: sie bräuchte weniger als %3 "
                                      "Punkt. Bitte %4; nichts ist gedruckt.")
                           .arg(QString(g.vorname + QLatin1Char(' ') + g.name).trimmed(), wohin)
                           .arg(etiketten_druck::kleinstePunkte)
                           .arg(abhilfe));
    }
}

// The sender line over the window (7 points where it fits): a line too
// long for it would be set too small for the post to read.
void absenderzeileLesbar(const QString &absender, const QRectF &feldMm)
{
    const QString zeile = absender.simplified();
    if (zeile.isEmpty() || etiketten_druck::punkteImFeld(feldMm, {zeile}, 7) >= etiketten_druck::kleinstePunkte)
        return;
    throw AppError(QStringLiteral("Die Absenderzeile \"%1\" ist zu lang für das Fenster: sie bräuchte weniger als %2 "
                                  "Punkt. Bitte kürzen (etwa ohne Land oder Zusatz); nichts ist gedruckt.")
                       .arg(zeile)
                       .arg(etiketten_druck::kleinstePunkte));
}

} // namespace

// --- Labels -----------------------------------------------------------------

bericht::Template etiketten(const Auswahl &auswahl, const bogen::Bogen &b, int start,
                            const druck_einstellungen::Einstellungen &e)
{
    const QList<anschrift::Empfaenger> empfaenger = anschrift::lesen(auswahl.fest, auswahl.nurGeladene);
    const QList<QStringList> alle = bloecke(empfaenger, e.absenderLand);
    if (!b.zellen.isEmpty())
        lesbar(empfaenger, alle, etiketten_druck::textfeld(b, b.zellen.constFirst()),
               QStringLiteral("auf ein Etikett des Bogens %1 (%2)").arg(b.name(), b.groesse()),
               QStringLiteral("einen Bogen mit größeren Etiketten wählen oder die Anschrift kürzen"));
    return etiketten_druck::etiketten(b, alle, start, QPointF(e.versatzRechtsMm, e.versatzUntenMm));
}

QStringList ohneAnschrift(const Auswahl &auswahl)
{
    QStringList namen;
    for (const anschrift::Empfaenger &e : anschrift::lesen(auswahl.fest, auswahl.nurGeladene)) {
        const bool strasse = std::any_of(e.gaeste.begin(), e.gaeste.end(),
                                         [](const anschrift::Gast &g) { return !g.strasse.trimmed().isEmpty(); });
        const bool ort = std::any_of(e.gaeste.begin(), e.gaeste.end(), [](const anschrift::Gast &g) {
            return !g.plz.trimmed().isEmpty() || !g.ort.trimmed().isEmpty();
        });
        if (!e.gaeste.isEmpty() && (!strasse || !ort))
            namen << QString(e.gaeste.constFirst().vorname + QLatin1Char(' ') + e.gaeste.constFirst().name).trimmed();
    }
    return namen;
}

// --- Envelopes --------------------------------------------------------------

QList<Umschlag> umschlaege()
{
    // The window of DIN 680: 90 × 45 mm, 20 mm from the left; 15 mm from the
    // bottom where the letter is folded twice, 50 mm from the top of a C5
    // that holds it folded once.
    return {
        {QStringLiteral("DL"), QSizeF(220, 110), QRectF(20, 110 - 15 - 45, 90, 45)},
        {QStringLiteral("C6/5"), QSizeF(229, 114), QRectF(20, 114 - 15 - 45, 90, 45)},
        {QStringLiteral("C6"), QSizeF(162, 114), QRectF(20, 114 - 15 - 45, 90, 45)},
        {QStringLiteral("C5"), QSizeF(229, 162), QRectF(20, 50, 90, 45)},
    };
}

bool umschlag(const QString &name, Umschlag *u)
{
    for (const Umschlag &x : umschlaege())
        if (x.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            *u = x;
            return true;
        }
    return false;
}

QRectF anschriftZone(const Umschlag &u)
{
    // Below the 5 mm of the sender line, 5 mm in from the window's edges.
    return u.fenster.adjusted(5, 7, -5, -3);
}

bericht::Template umschlaege(const Auswahl &auswahl, const Umschlag &u, const druck_einstellungen::Einstellungen &e)
{
    const QList<anschrift::Empfaenger> empfaenger = anschrift::lesen(auswahl.fest, auswahl.nurGeladene);
    Template t;
    t.name = QStringLiteral("Umschläge %1").arg(u.name);
    t.blattMm = u.mm;
    const QStringList absender = druck_einstellungen::absenderZeilen(e.absender);
    const QRectF zone = anschriftZone(u);
    const QList<QStringList> alle = bloecke(empfaenger, e.absenderLand);
    lesbar(empfaenger, alle, zone, QStringLiteral("in das Fenster des Umschlags %1").arg(u.name),
           QStringLiteral("die Anschrift kürzen"));
    const QRectF absenderFeld(u.fenster.left() + 5, u.fenster.top() + 1.5, u.fenster.width() - 10, 4);
    if (std::any_of(alle.begin(), alle.end(), [](const QStringList &b) { return !b.isEmpty(); }))
        absenderzeileLesbar(e.absender, absenderFeld);
    int n = 0;
    for (const QStringList &block : alle) {
        if (block.isEmpty())
            continue;
        QList<Object> o;
        // The sender's lines at the top left stay in their corner, however
        // long, clear of the window.
        if (!absender.isEmpty())
            o << bild(QRectF(10, 8, 80, 30), [absender](QPainter &p, const QRectF &box, double ppm) {
                etiketten_druck::zeichneBlock(p, box, absender, ppm, false, 9);
            });
        if (!e.absender.trimmed().isEmpty())
            o << bild(absenderFeld, [line = e.absender.simplified()](QPainter &p, const QRectF &box, double ppm) {
                etiketten_druck::zeichneBlock(p, box, {line}, ppm, false, 7);
            });
        o << bild(zone, [block](QPainter &p, const QRectF &box, double ppm) {
            etiketten_druck::zeichneBlock(p, box, block, ppm, false, 11);
        });
        t.pages << seite(++n, o);
    }
    return t;
}

// --- Guest list -------------------------------------------------------------

bericht::Template gaesteliste(const Auswahl &auswahl, const IdListe &nummer, const QDate &heute)
{
    // Replies, meals and tables get a column only where the chosen events
    // have some: a couple who never used them sees the list as before.
    const bool antworten = zeilenFuer("antwort", auswahl.fest.text());
    const bool menues = antworten && zeilenFuer("menue", auswahl.fest.text());
    const bool tische = tabelleDa("sp_gast") && zeilenFuer("sp_tisch", auswahl.fest.text());

    QString sql = QStringLiteral(
        "select r.stimme_fk, s.art_stimme, p.person_pk, p.name, p.vorname, p.strasse, p.haus_nr, p.adr_zusatz,"
        " o.plz, o.ortname, p.eingeladen");
    if (antworten)
        sql += QStringLiteral(", coalesce(a.antwort, 'O') as antwort");
    if (menues)
        sql += QStringLiteral(", m.name as menue");
    if (tische)
        sql += QStringLiteral(", (select min(t.nr) from gast g join sp_gast sg on sg.gast_fk = g.gast_pk"
                              " join sp_tisch t on t.tisch_pk = sg.tisch_fk"
                              " where g.person_fk = p.person_pk and g.fest_fk = r.stimme_fk) as tisch");
    sql += QStringLiteral(" from person p join ordnung r on r.person_fk = p.person_pk"
                          " join stimme s on s.stimme_pk = r.stimme_fk join ort o on o.ort_pk = p.ort_fk");
    if (antworten)
        sql += QStringLiteral(" left join antwort a on a.person_fk = p.person_pk and a.fest_fk = r.stimme_fk");
    if (menues)
        sql += QStringLiteral(" left join menue m on m.menue_pk = a.menue_fk");
    sql += QStringLiteral(" where r.stimme_fk in ") + auswahl.fest.text();
    if (auswahl.nurGeladene)
        sql += QStringLiteral(" and p.eingeladen <> 0");
    sql += QStringLiteral(" order by r.stimme_fk, p.name, p.vorname, p.person_pk");

    // The numbers of the ticked kinds, per guest in the order of the kinds.
    QHash<int, QStringList> nummern;
    {
        QSqlQuery q = db_access::run(
            QStringLiteral("select t.person_fk, n.art_nummer, t.nummer from telefon t"
                           " join nummer n on n.nummer_pk = t.nummer_fk where t.nummer_fk in ") +
            nummer.text() +
            QStringLiteral(" and t.person_fk in (select person_fk from ordnung where stimme_fk in ") +
            auswahl.fest.text() + QStringLiteral(") order by t.person_fk, t.nummer_fk, t.telefon_pk"));
        while (q.next()) {
            const QString wert = db_access::text(q, QStringLiteral("nummer")).trimmed();
            if (!wert.isEmpty())
                nummern[db_access::integer(q, QStringLiteral("person_fk"))]
                    << db_access::text(q, QStringLiteral("art_nummer")) + QStringLiteral(": ") + wert;
        }
    }

    struct Spalte
    {
        QString titel;
        double breite;
    };
    QList<Spalte> spalten{{QStringLiteral("Name"), 30}, {QStringLiteral("Vorname"), 24},
                          {QStringLiteral("Adresse"), 48}, {QStringLiteral("Nummern"), 52},
                          {QStringLiteral("Eingeladen"), 18}};
    if (antworten)
        spalten << Spalte{QStringLiteral("Antwort"), 17};
    if (menues)
        spalten << Spalte{QStringLiteral("Menü"), 18};
    if (tische)
        spalten << Spalte{QStringLiteral("Tisch"), 10};
    const double links = 15, rechts = 195, oben = 12, unten = 285, luecke = 1.5;
    const QFont text = schrift(9), fett = schrift(9, true), gruppe = schrift(11, true), titel = schrift(16, true);
    // Every heading fits its column on one line; what the columns need more
    // than the sheet has comes off the wide ones (name, address, numbers),
    // whose text wraps.
    const double platz = rechts - links - luecke * (spalten.size() - 1);
    double summe = 0;
    for (const Spalte &s : spalten)
        summe += s.breite;
    QList<double> kopfBreite;
    for (Spalte &s : spalten) {
        // A reply ("abgesagt") never wraps either.
        const double wert = s.titel == QLatin1String("Antwort") ? breiteMm(QStringLiteral("abgesagt"), text) : 0;
        kopfBreite << std::max(breiteMm(s.titel, fett), wert) / 0.98 + 0.3;
        s.breite = std::max(s.breite * platz / summe, kopfBreite.last());
    }
    double zuviel = -platz, biegsam = 0;
    for (int i = 0; i < spalten.size(); ++i) {
        zuviel += spalten.at(i).breite;
        if (i < 4)
            biegsam += spalten.at(i).breite - kopfBreite.at(i);
    }
    for (int i = 0; i < 4 && zuviel > 0 && biegsam > 0; ++i)
        spalten[i].breite -= zuviel * (spalten.at(i).breite - kopfBreite.at(i)) / biegsam;

    const double zeile = zeilenHoeheMm(text);

    Template t;
    t.name = QStringLiteral("Gästeliste");
    QList<Object> objekte;
    double y = oben;
    const auto kopf = [&] {
        double x = links;
        qsizetype hoch = 1;
        for (const Spalte &s : spalten) {
            const QStringList z = umbrechen(s.titel, fett, s.breite);
            objekte << zeilen(QRectF(x, y, s.breite, z.size() * zeile), z, fett);
            x += s.breite + luecke;
            hoch = std::max(hoch, z.size());
        }
        y += hoch * zeilenHoeheMm(fett) + 0.8;
        objekte << linie(links, y, rechts - links);
        y += 1.2;
    };
    const auto neueSeite = [&] {
        t.pages << seite(int(t.pages.size()) + 1, objekte);
        objekte.clear();
        y = oben;
        kopf();
    };
    objekte << zeilen(QRectF(links, y, 100, 8), {QStringLiteral("Gästeliste")}, titel)
            << zeilen(QRectF(rechts - 60, y + 2, 60, 5), {langesDatum(heute)}, text, true);
    y += zeilenHoeheMm(titel) + 2;
    kopf();

    QSqlQuery q = db_access::run(sql);
    int fest = -1, proFest = 0;
    QString festName;
    QSet<int> alle;
    const auto summeFest = [&] {
        if (fest < 0)
            return;
        const double h = zeilenHoeheMm(fett) + 4;
        if (y + h > unten)
            neueSeite();
        y += 1;
        objekte << zeilen(QRectF(links, y, rechts - links, h),
                          {QStringLiteral("%1: %2 %3").arg(festName).arg(proFest).arg(proFest == 1 ? "Gast" : "Gäste")},
                          fett);
        y += h;
    };
    while (q.next()) {
        const int f = db_access::integer(q, QStringLiteral("stimme_fk"));
        QList<QStringList> zellen;
        const int person = db_access::integer(q, QStringLiteral("person_pk"));
        const QString strasse = QString(db_access::text(q, QStringLiteral("strasse")) + QLatin1Char(' ') +
                                        db_access::text(q, QStringLiteral("haus_nr")))
                                    .trimmed();
        const QString ort = QString(db_access::text(q, QStringLiteral("plz")) + QLatin1Char(' ') +
                                    db_access::text(q, QStringLiteral("ortname")))
                                .trimmed();
        QStringList adresse;
        for (const QString &teil : {strasse, db_access::text(q, QStringLiteral("adr_zusatz")).trimmed(), ort})
            if (!teil.isEmpty())
                adresse << teil;
        QStringList werte{db_access::text(q, QStringLiteral("name")), db_access::text(q, QStringLiteral("vorname")),
                          adresse.join(QLatin1Char('\n')), nummern.value(person).join(QLatin1Char('\n')),
                          db_access::integer(q, QStringLiteral("eingeladen")) != 0 ? QStringLiteral("ja")
                                                                                   : QStringLiteral("nein")};
        if (antworten) {
            const QString a = db_access::text(q, QStringLiteral("antwort"));
            werte << (a == QLatin1String("Z")   ? QStringLiteral("zugesagt")
                      : a == QLatin1String("A") ? QStringLiteral("abgesagt")
                                                : QStringLiteral("offen"));
        }
        if (menues)
            werte << db_access::text(q, QStringLiteral("menue"));
        if (tische)
            werte << db_access::text(q, QStringLiteral("tisch"));
        int hoechstens = 1;
        for (int i = 0; i < spalten.size(); ++i) {
            zellen << umbrechen(werte.at(i), text, spalten.at(i).breite);
            hoechstens = std::max(hoechstens, int(zellen.last().size()));
        }
        const double hoch = hoechstens * zeile + 1;
        // The room a row needs where it starts: all of it, unless it is
        // taller than half a sheet and goes on over the next anyway.
        const double braucht = hoch > (unten - oben) / 2 ? 3 * zeile + 1 : hoch;
        if (f != fest) {
            summeFest();
            fest = f;
            festName = db_access::text(q, QStringLiteral("art_stimme"));
            proFest = 0;
            // A heading never stands alone at the foot of a sheet.
            if (y + zeilenHoeheMm(gruppe) + 2 + braucht > unten)
                neueSeite();
            y += 1;
            objekte << zeilen(QRectF(links, y, rechts - links, zeilenHoeheMm(gruppe)), {festName}, gruppe);
            y += zeilenHoeheMm(gruppe) + 1;
        }
        if (y + braucht > unten)
            neueSeite();
        // A row taller than a whole sheet (a guest with dozens of numbers) is
        // the one row that goes on over the next sheet, rather than being
        // cut at the foot.
        for (qsizetype ab = 0;;) {
            const qsizetype jetzt =
                std::min<qsizetype>(hoechstens - ab, std::max<qsizetype>(1, qsizetype((unten - y - 1) / zeile)));
            double x = links;
            for (int i = 0; i < spalten.size(); ++i) {
                const QStringList teil = zellen.at(i).mid(ab, jetzt);
                objekte << zeilen(QRectF(x, y, spalten.at(i).breite, teil.size() * zeile), teil, text);
                x += spalten.at(i).breite + luecke;
            }
            ab += jetzt;
            if (ab >= hoechstens) {
                y += jetzt * zeile + 1;
                break;
            }
            neueSeite();
        }
        ++proFest;
        alle.insert(person);
    }
    summeFest();
    if (y + zeilenHoeheMm(fett) + 3 > unten)
        neueSeite();
    objekte << linie(links, y, rechts - links);
    y += 1.5;
    objekte << zeilen(QRectF(links, y, rechts - links, zeilenHoeheMm(fett)),
                      {QStringLiteral("Insgesamt: %1 %2").arg(alle.size()).arg(alle.size() == 1 ? "Gast" : "Gäste")},
                      fett);
    t.pages << seite(int(t.pages.size()) + 1, objekte);
    return t;
}

// --- Thank-you letters ------------------------------------------------------

QList<Geschenk> dankOffen(const Auswahl &auswahl)
{
    QString sql = QStringLiteral(
        "select g.geschenk_pk, g.person_fk, g.was, g.wan, p.name, p.vorname from geschenk g"
        " join person p on p.person_pk = g.person_fk"
        " where (g.danke is null or g.danke = 0)"
        " and g.person_fk in (select person_fk from ordnung where stimme_fk in ") +
                  auswahl.fest.text() + QStringLiteral(")");
    if (auswahl.nurGeladene)
        sql += QStringLiteral(" and p.eingeladen <> 0");
    sql += QStringLiteral(" order by g.wan is null, g.wan, p.name, p.vorname, g.geschenk_pk");
    QSqlQuery q = db_access::run(sql);
    QList<Geschenk> alle;
    while (q.next()) {
        Geschenk g;
        g.geschenk = db_access::integer(q, QStringLiteral("geschenk_pk"));
        g.person = db_access::integer(q, QStringLiteral("person_fk"));
        g.gast = QString(db_access::text(q, QStringLiteral("name")) + QLatin1Char(' ') +
                         db_access::text(q, QStringLiteral("vorname")))
                     .trimmed();
        g.was = db_access::text(q, QStringLiteral("was"));
        const QVariant wann = q.value(QStringLiteral("wan"));
        g.wann = wann.isNull() ? QDate() : wann.toDate();
        alle << g;
    }
    return alle;
}

QString standardVorlage()
{
    return QStringLiteral("{Anrede},\n\n"
                          "von Herzen danken wir für {Geschenk}. Wir haben uns sehr darüber gefreut, und noch mehr "
                          "darüber, dass ihr mit uns gefeiert habt.\n\n"
                          "Herzliche Grüße");
}

QString brieftext(const QString &vorlage, const QString &anrede, const QString &vornamen, const QString &name,
                  const QList<Geschenk> &geschenke, const QDate &heute)
{
    QStringList was, wann;
    for (const Geschenk &g : geschenke) {
        if (!g.was.trimmed().isEmpty())
            was << g.was.trimmed();
        const QString tag = g.wann.isValid() && g.wann.year() >= 1900 ? langesDatum(g.wann) : QString();
        if (!tag.isEmpty() && !wann.contains(tag))
            wann << tag;
    }
    const QHash<QString, QString> werte{{QStringLiteral("Anrede"), anrede},
                                        {QStringLiteral("Vorname"), vornamen},
                                        {QStringLiteral("Name"), name},
                                        {QStringLiteral("Geschenk"), aufzaehlen(was)},
                                        {QStringLiteral("Datum"), aufzaehlen(wann)},
                                        {QStringLiteral("Heute"), langesDatum(heute)}};
    // In one pass over the template: a value that itself holds a field's
    // name (a gift typed as "{Datum}") is printed as typed.
    static const QRegularExpression feld(QStringLiteral("\\{(\\w+)\\}"));
    QString text;
    qsizetype bis = 0;
    for (auto it = feld.globalMatch(vorlage); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto wert = werte.constFind(m.captured(1));
        if (wert == werte.constEnd())
            continue;
        text += QStringView(vorlage).mid(bis, m.capturedStart() - bis);
        text += *wert;
        bis = m.capturedEnd();
    }
    text += QStringView(vorlage).mid(bis);
    return text;
}

QStringList unbekannteFelder(const QString &vorlage)
{
    static const QSet<QString> bekannt{QStringLiteral("Anrede"),   QStringLiteral("Vorname"), QStringLiteral("Name"),
                                       QStringLiteral("Geschenk"), QStringLiteral("Datum"),   QStringLiteral("Heute")};
    static const QRegularExpression feld(QStringLiteral("\\{([^{}\\n]*)\\}"));
    QStringList unbekannt;
    for (auto it = feld.globalMatch(vorlage); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!bekannt.contains(m.captured(1)) && !unbekannt.contains(m.captured(0)))
            unbekannt << m.captured(0);
    }
    return unbekannt;
}

Briefe dankbriefe(const Auswahl &auswahl, const QString &vorlage, const druck_einstellungen::Einstellungen &e,
                  const QDate &heute)
{
    const QList<Geschenk> offen = dankOffen(auswahl);
    // Everyone who gave is written to, invited or not.
    QHash<int, int> begleitet;
    const QList<anschrift::Empfaenger> empfaenger = anschrift::lesen(auswahl.fest, false, &begleitet);
    QHash<int, int> wer; // guest -> recipient
    for (int i = 0; i < empfaenger.size(); ++i)
        for (const anschrift::Gast &g : empfaenger.at(i).gaeste)
            wer.insert(g.person, i);
    QHash<int, QList<Geschenk>> proEmpfaenger;
    // A companion's gifts are thanked in the letter to the guest they came with.
    for (const Geschenk &g : offen) {
        const int person = wer.contains(g.person) ? g.person : begleitet.value(g.person);
        if (wer.contains(person))
            proEmpfaenger[wer.value(person)] << g;
    }

    Briefe briefe;
    briefe.vorlage.name = QStringLiteral("Dankbriefe");
    const QStringList absender = druck_einstellungen::absenderZeilen(e.absender);
    const QFont text = schrift(11);
    const double links = 25, breite = 165;
    for (int i = 0; i < empfaenger.size(); ++i) {
        const QList<Geschenk> geschenke = proEmpfaenger.value(i);
        if (geschenke.isEmpty())
            continue;
        const anschrift::Empfaenger &an = empfaenger.at(i);
        QList<Object> o;
        // The letterhead: the sender, right.
        if (!absender.isEmpty())
            o << zeilen(QRectF(links + breite - 80, 15, 80, 25), absender, schrift(10), true);
        // Form B: the sender line at 45 mm, the address zone from 62.7 mm.
        absenderzeileLesbar(e.absender, QRectF(links, 46, 80, 4));
        if (!e.absender.trimmed().isEmpty())
            o << bild(QRectF(links, 46, 80, 4), [line = e.absender.simplified()](QPainter &p, const QRectF &box,
                                                                               double ppm) {
                etiketten_druck::zeichneBlock(p, box, {line}, ppm, false, 7);
            });
        const QStringList block = anschrift::block(an, e.absenderLand);
        lesbar({an}, {block}, QRectF(links, 62.7, 80, 27.3), QStringLiteral("in das Anschriftfeld des Briefs"),
               QStringLiteral("die Anschrift kürzen"));
        o << bild(QRectF(links, 62.7, 80, 27.3), [block](QPainter &p, const QRectF &box, double ppm) {
            etiketten_druck::zeichneBlock(p, box, block, ppm, false, 11);
        });
        o << zeilen(QRectF(125, 98.5, 65, 6), {langesDatum(heute)}, text, true);
        const QString brief = brieftext(vorlage, anschrift::briefanrede(an), anschrift::vornamen(an),
                                        an.gaeste.constFirst().name, geschenke, heute);
        // The text from 108 mm to the foot; a long one is set smaller so
        // that each letter stays one page.
        // Smaller than 6 points no one reads it; a text that needs less is
        // refused rather than cut off at the foot of the page.
        double punkte = 11;
        QStringList z;
        for (;; punkte -= 0.5) {
            z = umbrechen(brief, schrift(punkte), breite);
            if (z.size() * zeilenHoeheMm(schrift(punkte)) <= 280 - 108)
                break;
            if (punkte <= 6)
                throw AppError(
                    QStringLiteral("Der Brief an %1 ist zu lang für eine Seite, auch in kleinster Schrift. "
                                   "Bitte den Text kürzen; kein Dankbrief ist geschrieben.")
                        .arg(QString(an.gaeste.constFirst().vorname + QLatin1Char(' ') + an.gaeste.constFirst().name)
                                 .trimmed()));
        }
        o << zeilen(QRectF(links, 108, breite, 280 - 108), z, schrift(punkte));
        // Fold marks at 105 and 210 mm, the punch mark at the middle.
        o << linie(4, 105, 5) << linie(4, 210, 5) << linie(4, 148.5, 7);
        briefe.vorlage.pages << seite(int(briefe.vorlage.pages.size()) + 1, o);
        ++briefe.anzahl;
        for (const Geschenk &g : geschenke)
            briefe.geschenke << g.geschenk;
    }
    return briefe;
}

void alsVerdanktMarkieren(const QList<int> &geschenke, const std::function<void()> &vorCommit)
{
    if (geschenke.isEmpty())
        return;
    db_access::Transaction transaction;
    const IdListe liste(geschenke);
    QSqlQuery q = db_access::run(QStringLiteral("update geschenk set danke = b'1' where geschenk_pk in ") +
                                 liste.text() + QStringLiteral(" and (danke is null or danke = 0)"));
    const QSet<int> verschieden(geschenke.begin(), geschenke.end());
    if (q.numRowsAffected() != verschieden.size())
        throw DbError(QStringLiteral("Ein Teil der Geschenke wurde inzwischen von jemand anderem geändert oder "
                                     "gelöscht; keines ist als verdankt markiert."));
    if (vorCommit)
        vorCommit();
    transaction.commit();
}

bool vorlageLesen(const QString &datei, QString *text, QString *fehler)
{
    // A letter's text is a few kilobytes; a folder, a device or a file far
    // larger is not the template that was meant.
    constexpr qint64 hoechstensBytes = 1024 * 1024;
    const auto kannNicht = [&](const QString &grund) {
        *fehler = QStringLiteral("Die Briefvorlage %1 kann nicht gelesen werden: %2").arg(datei, grund);
        return false;
    };
    const QFileInfo info(datei);
    if (info.exists() && !info.isFile())
        return kannNicht(QStringLiteral("das ist keine Textdatei."));
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly))
        return kannNicht(f.errorString());
    const QByteArray bytes = f.read(hoechstensBytes + 1);
    if (bytes.size() > hoechstensBytes)
        return kannNicht(QStringLiteral("sie ist größer als 1 MB, das ist kein Brieftext."));
    // Read as anything but UTF-8 (a file saved as ANSI by an older editor),
    // every umlaut would be printed as a replacement sign in each letter.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString gelesen = utf8.decode(bytes);
    if (utf8.hasError())
        return kannNicht(QStringLiteral("sie ist nicht als UTF-8 gespeichert. Bitte im Editor mit der Kodierung "
                                        "UTF-8 speichern."));
    if (gelesen.startsWith(QChar(0xfeff)))
        gelesen.remove(0, 1);
    *text = gelesen.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return true;
}

bool vorlageSpeichern(const QString &datei, const QString &text, QString *fehler)
{
    QSaveFile f(datei);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        *fehler = QStringLiteral("Die Briefvorlage %1 kann nicht gespeichert werden: %2").arg(datei, f.errorString());
        return false;
    }
    return true;
}

// --- Output -----------------------------------------------------------------

bool ausgeben(const bericht::Template &t, bool pdf)
{
    if (t.pages.isEmpty() || !report_ausgabe::ausgabe())
        return false;
    Report report(t);
    report.prepare();
    if (report.pageCount() == 0)
        return false;
    if (pdf)
        report_ausgabe::ausgabe()->pdf(report);
    else
        report_ausgabe::ausgabe()->drucken(report);
    return true;
}

} // namespace druck_auftraege
