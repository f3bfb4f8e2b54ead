#include "etiketten_bogen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace bogen {

namespace {

constexpr int hoechstensZellen = 1000;
// The largest file glabels-data installs holds about 100 kB; a file far
// beyond that is no template and is not read into memory.
constexpr qint64 hoechstensBytes = 4 * 1024 * 1024;

// The papers labels come on; the templates name them by these ids.
bool papierGroesse(const QString &id, QSizeF *mm)
{
    if (id == QLatin1String("A4"))
        *mm = QSizeF(210, 297);
    else if (id == QLatin1String("US-Letter"))
        *mm = QSizeF(215.9, 279.4);
    else
        return false;
    return true;
}

bool positiv(QStringView text, double *mm)
{
    return laenge(text, mm) && *mm > 0;
}

bool nichtNegativ(QStringView text, double *mm)
{
    if (text.isEmpty()) {
        *mm = 0;
        return true;
    }
    return laenge(text, mm) && *mm >= 0;
}

QString wort(QStringView text)
{
    return text.toString().simplified().toCaseFolded();
}

// The cells of all layouts in reading order: by row from the top, then from
// the left. Two cells count as one row when their tops differ by less than
// half a millimetre (templates give positions in points, rounded).
void ordnen(Bogen &b)
{
    std::stable_sort(b.zellen.begin(), b.zellen.end(), [](const QRectF &l, const QRectF &r) {
        if (std::abs(l.top() - r.top()) >= 0.5)
            return l.top() < r.top();
        return l.left() < r.left();
    });
    QList<double> tops, lefts;
    for (const QRectF &z : b.zellen) {
        if (std::none_of(tops.begin(), tops.end(), [&](double t) { return std::abs(t - z.top()) < 0.5; }))
            tops << z.top();
        if (std::none_of(lefts.begin(), lefts.end(), [&](double l) { return std::abs(l - z.left()) < 0.5; }))
            lefts << z.left();
    }
    b.zeilen = int(tops.size());
    b.spalten = int(lefts.size());
}

// Reads one Label-rectangle element with its layouts into b; false when a
// value is missing or out of range.
bool rechteck(QXmlStreamReader &xml, Bogen &b)
{
    const QXmlStreamAttributes a = xml.attributes();
    double w = 0, h = 0, round = 0;
    if (!positiv(a.value(QLatin1String("width")), &w) || !positiv(a.value(QLatin1String("height")), &h) ||
        !nichtNegativ(a.value(QLatin1String("round")), &round)) {
        xml.skipCurrentElement();
        return false;
    }
    b.etikettMm = QSizeF(w, h);
    b.eckeMm = std::min(round, std::min(w, h) / 2);
    bool gut = true;
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes e = xml.attributes();
        if (xml.name() == QLatin1String("Markup-margin")) {
            double rand = 0;
            if (nichtNegativ(e.value(QLatin1String("size")), &rand))
                b.randMm = std::min(rand, std::min(w, h) / 2);
        } else if (xml.name() == QLatin1String("Layout")) {
            bool nxOk = false, nyOk = false;
            const int nx = e.value(QLatin1String("nx")).toInt(&nxOk);
            const int ny = e.value(QLatin1String("ny")).toInt(&nyOk);
            double x0 = 0, y0 = 0, dx = 0, dy = 0;
            if (!nxOk || !nyOk || nx < 1 || ny < 1 || qint64(nx) * ny > hoechstensZellen ||
                !nichtNegativ(e.value(QLatin1String("x0")), &x0) ||
                !nichtNegativ(e.value(QLatin1String("y0")), &y0) ||
                !nichtNegativ(e.value(QLatin1String("dx")), &dx) ||
                !nichtNegativ(e.value(QLatin1String("dy")), &dy) ||
                b.zellen.size() + qint64(nx) * ny > hoechstensZellen) {
                gut = false;
            } else {
                for (int r = 0; r < ny; ++r)
                    for (int c = 0; c < nx; ++c)
                        b.zellen << QRectF(x0 + c * dx, y0 + r * dy, w, h);
            }
        }
        xml.skipCurrentElement();
    }
    return gut && !b.zellen.isEmpty();
}

} // namespace

QString Bogen::name() const
{
    return nummer.isEmpty() ? hersteller : hersteller + QLatin1Char(' ') + nummer;
}

QString Bogen::groesse() const
{
    // German figures: "70,1 × 36 mm".
    const auto zahl = [](double mm) {
        QLocale deutsch(QLocale::German, QLocale::Germany);
        deutsch.setNumberOptions(QLocale::OmitGroupSeparator);
        return deutsch.toString(std::round(mm * 10) / 10, 'g', 5);
    };
    return QStringLiteral("%1 × %2 mm").arg(zahl(etikettMm.width()), zahl(etikettMm.height()));
}

QString Bogen::raster() const
{
    return QStringLiteral("%1 × %2").arg(spalten).arg(zeilen);
}

bool laenge(QStringView text, double *mm)
{
    text = text.trimmed();
    struct Einheit
    {
        const char *name;
        double mm;
    };
    static const Einheit einheiten[] = {{"pt", 25.4 / 72}, {"in", 25.4}, {"mm", 1}, {"cm", 10}, {"pc", 25.4 / 6}};
    double faktor = 25.4 / 72;
    for (const Einheit &e : einheiten) {
        if (text.endsWith(QLatin1String(e.name))) {
            faktor = e.mm;
            text.chop(2);
            text = text.trimmed();
            break;
        }
    }
    bool ok = false;
    const double wert = text.toDouble(&ok);
    if (!ok || !std::isfinite(wert) || std::abs(wert) > 1e5)
        return false;
    *mm = wert * faktor;
    return true;
}

Gelesen lesen(const QByteArray &text)
{
    Gelesen ergebnis;
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Glabels-templates")) {
        ergebnis.fehler = xml.hasError() ? xml.errorString() : QStringLiteral("keine Etikettenvorlagen");
        return ergebnis;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Template")) {
            xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        Bogen b;
        b.hersteller = a.value(QLatin1String("brand")).toString().simplified();
        b.nummer = a.value(QLatin1String("part")).toString().simplified();
        b.beschreibung = a.value(QLatin1String("_description")).toString();
        if (b.beschreibung.isEmpty())
            b.beschreibung = a.value(QLatin1String("description")).toString();
        b.gleichWie = a.value(QLatin1String("equiv")).toString().simplified();
        b.papier = a.value(QLatin1String("size")).toString();
        bool gut = !b.hersteller.isEmpty() && !b.nummer.isEmpty();
        bool etikett = false;
        if (!b.gleichWie.isEmpty()) {
            xml.skipCurrentElement();
            if (gut)
                ergebnis.boegen << b;
            else
                ++ergebnis.uebergangen;
            continue;
        }
        gut = gut && papierGroesse(b.papier, &b.blattMm);
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Label-rectangle") && !etikett) {
                etikett = true;
                gut = rechteck(xml, b) && gut;
                continue;
            }
            // Round, oval and CD labels, and a second kind of label on one
            // sheet, are not printed on.
            if (xml.name().startsWith(QLatin1String("Label-")))
                gut = false;
            xml.skipCurrentElement();
        }
        gut = gut && etikett;
        if (gut) {
            // A cell off the sheet would print outside the paper.
            const QRectF blatt(QPointF(0, 0), b.blattMm);
            for (const QRectF &z : std::as_const(b.zellen))
                if (!blatt.adjusted(-1, -1, 1, 1).contains(z))
                    gut = false;
        }
        // Cells on top of each other (a step of 0 between several labels)
        // would print two addresses on one label.
        for (qsizetype i = 0; gut && i < b.zellen.size(); ++i)
            for (qsizetype j = i + 1; gut && j < b.zellen.size(); ++j) {
                const QRectF ueber = b.zellen.at(i).intersected(b.zellen.at(j));
                if (ueber.width() > 0.5 && ueber.height() > 0.5)
                    gut = false;
            }
        if (gut) {
            ordnen(b);
            ergebnis.boegen << b;
        } else {
            ++ergebnis.uebergangen;
        }
    }
    if (xml.hasError()) {
        ergebnis.fehler = QStringLiteral("Zeile %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        ergebnis.boegen.clear();
    }
    return ergebnis;
}

QString vorlagenOrdner()
{
    const QString ordner = qEnvironmentVariable("GASTWERK_ETIKETTEN_VORLAGEN");
    return ordner.isEmpty() ? QStringLiteral("/usr/share/libglabels-3.0/templates") : ordner;
}

Bogen standard()
{
    Bogen b;
    b.hersteller = QStringLiteral("Gastwerk Standard");
    b.beschreibung = QStringLiteral("Adressetiketten 2 × 8");
    b.papier = QStringLiteral("A4");
    b.blattMm = QSizeF(210, 297);
    b.etikettMm = QSizeF(93, 35);
    b.randMm = 4;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 2; ++c)
            b.zellen << QRectF(12 + c * 93, 3 + r * 35, 93, 35);
    b.spalten = 2;
    b.zeilen = 8;
    return b;
}

QList<Bogen> alle(const QString &ordner, QString *fehler)
{
    QList<Bogen> gelesen;
    QStringList fehlerhaft;
    const QDir dir(ordner);
    for (const QString &datei : dir.entryList({QStringLiteral("*-templates.xml")}, QDir::Files, QDir::Name)) {
        // A name that leads to a device or a pipe (a link to /dev/zero) would
        // be read without end.
        const QFileInfo info(dir.filePath(datei));
        if (!info.isFile()) {
            fehlerhaft << datei + QStringLiteral(": keine gewöhnliche Datei");
            continue;
        }
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly)) {
            fehlerhaft << datei + QStringLiteral(": ") + f.errorString();
            continue;
        }
        const QByteArray text = f.read(hoechstensBytes + 1);
        if (text.size() > hoechstensBytes) {
            fehlerhaft << datei + QStringLiteral(": zu groß für eine Etikettenvorlage");
            continue;
        }
        Gelesen g = lesen(text);
        if (!g.fehler.isEmpty())
            fehlerhaft << datei + QStringLiteral(": ") + g.fehler;
        gelesen << g.boegen;
    }
    // An "equiv" names a sheet of the same maker, perhaps in another file,
    // perhaps itself an equiv: followed until a sheet with labels is found.
    QHash<QString, int> index;
    for (int i = 0; i < gelesen.size(); ++i)
        index.insert(wort(gelesen.at(i).hersteller) + QLatin1Char('\x1f') + wort(gelesen.at(i).nummer), i);
    QList<Bogen> boegen;
    for (const Bogen &b : std::as_const(gelesen)) {
        const Bogen *ziel = &b;
        for (int schritt = 0; ziel && !ziel->gleichWie.isEmpty() && schritt < 16; ++schritt) {
            const auto it = index.constFind(wort(b.hersteller) + QLatin1Char('\x1f') + wort(ziel->gleichWie));
            ziel = it == index.constEnd() ? nullptr : &gelesen.at(*it);
        }
        if (!ziel || !ziel->gleichWie.isEmpty())
            continue;
        Bogen fertig = *ziel;
        fertig.hersteller = b.hersteller;
        fertig.nummer = b.nummer;
        fertig.gleichWie.clear();
        if (!b.beschreibung.isEmpty())
            fertig.beschreibung = b.beschreibung;
        boegen << fertig;
    }
    std::stable_sort(boegen.begin(), boegen.end(), [](const Bogen &l, const Bogen &r) {
        const int h = QString::localeAwareCompare(l.hersteller, r.hersteller);
        if (h != 0)
            return h < 0;
        return QString::compare(l.nummer, r.nummer, Qt::CaseInsensitive) < 0;
    });
    boegen.prepend(standard());
    if (fehler)
        *fehler = fehlerhaft.join(QLatin1Char('\n'));
    return boegen;
}

QList<Bogen> suchen(const QList<Bogen> &boegen, const QString &text)
{
    const QStringList woerter = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<Bogen> treffer;
    for (const Bogen &b : boegen) {
        const QString name = b.name();
        if (std::all_of(woerter.begin(), woerter.end(),
                        [&](const QString &w) { return name.contains(w, Qt::CaseInsensitive); }))
            treffer << b;
    }
    return treffer;
}

const Bogen *finden(const QList<Bogen> &boegen, const QString &name)
{
    const QString gesucht = wort(name);
    for (const Bogen &b : boegen)
        if (wort(b.name()) == gesucht)
            return &b;
    return nullptr;
}

} // namespace bogen
