#include "import_dateien.h"

#include "output/adress_format.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace import_dateien {

namespace {

using adress_format::aus_cp1252;

bool gueltiges_utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

const QString &export_kopf = adress_format::kopf;

} // namespace

Kodierung erkenne_kodierung(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Kodierung::Utf8;
    return gueltiges_utf8(bytes) ? Kodierung::Utf8 : Kodierung::Windows1252;
}

QString dekodiere(const QByteArray &bytes, Kodierung kodierung)
{
    if (kodierung == Kodierung::Windows1252)
        return aus_cp1252(bytes);
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Invalid sequences become U+FFFD instead of cutting the text short.
    return QString::fromUtf8(view);
}

QChar erkenne_trenner(QStringView text)
{
    const QChar kandidaten[3] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(',')};
    // Counts per line of the first lines, outside quotes.
    QList<std::array<int, 3>> zeilen;
    std::array<int, 3> aktuell{};
    bool quoted = false;
    for (qsizetype i = 0; i < text.size() && zeilen.size() < 30; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            if (aktuell != std::array<int, 3>{})
                zeilen.append(aktuell);
            aktuell = {};
        } else if (!quoted) {
            for (int k = 0; k < 3; ++k)
                if (c == kandidaten[k])
                    ++aktuell[k];
        }
    }
    if (aktuell != std::array<int, 3>{})
        zeilen.append(aktuell);
    int best = -1;
    long bestScore = 0;
    for (int k = 0; k < 3; ++k) {
        if (zeilen.isEmpty() || zeilen.first()[k] == 0)
            continue;
        // Lines that split into as many fields as the heading count most;
        // a separator found in every line beats one found in a few.
        long score = 0;
        for (const auto &z : zeilen)
            score += z[k] == zeilen.first()[k] ? 1000 + z[k] : (z[k] > 0 ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    return best < 0 ? QLatin1Char(';') : kandidaten[best];
}

void lies_csv(QStringView text, QChar trenner, QList<QStringList> &rows, QList<int> &zeilen)
{
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const int start = line;
        QStringList fields;
        QString field;
        bool leer = true;
        for (;;) {
            if (i < n && text.at(i) == QLatin1Char('"')) {
                leer = false;
                ++i;
                for (;;) {
                    if (i >= n)
                        break;
                    const QChar c = text.at(i);
                    if (c == QLatin1Char('"')) {
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            field += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !(i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))))
                        ++line;
                    field += c;
                    ++i;
                }
            }
            // Unquoted text, also what follows a closing quote.
            while (i < n) {
                const QChar c = text.at(i);
                if (c == trenner || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                    break;
                field += c;
                leer = false;
                ++i;
            }
            fields.append(field);
            field.clear();
            if (i < n && text.at(i) == trenner) {
                leer = false;
                ++i;
                continue;
            }
            break;
        }
        if (i < n && text.at(i) == QLatin1Char('\r'))
            ++i;
        if (i < n && text.at(i) == QLatin1Char('\n'))
            ++i;
        ++line;
        if (!leer) {
            rows.append(fields);
            zeilen.append(start);
        }
    }
}

// --- vCard ------------------------------------------------------------------------

namespace {

struct Eigenschaft
{
    QString name;                 // upper case, group dropped
    QHash<QString, QString> para; // upper-case keys; bare 2.1 types under TYPE
    QString wert;                 // raw value (unescaped later)
    int zeile = 0;
};

QByteArray quoted_printable(QStringView text)
{
    QByteArray out;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '=' && i + 2 < raw.size()) {
            const auto hex = [](char h) {
                return h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            };
            const int hi = hex(raw.at(i + 1));
            const int lo = hex(raw.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Splits at unescaped sep; with unescape the parts lose their backslashes.
QStringList teile(const QString &wert, QChar sep)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < wert.size(); ++i) {
        const QChar c = wert.at(i);
        if (c == QLatin1Char('\\') && i + 1 < wert.size()) {
            const QChar d = wert.at(++i);
            if (d == QLatin1Char('n') || d == QLatin1Char('N'))
                cur += QLatin1Char('\n');
            else
                cur += d;
            continue;
        }
        if (c == sep) {
            out.append(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.append(cur);
    return out;
}

// Every character kept, U+FFFF included (no splitting character to spare).
QString ohne_escape(const QString &wert)
{
    QString out;
    out.reserve(wert.size());
    for (qsizetype i = 0; i < wert.size(); ++i) {
        QChar c = wert.at(i);
        if (c == QLatin1Char('\\') && i + 1 < wert.size()) {
            c = wert.at(++i);
            if (c == QLatin1Char('n') || c == QLatin1Char('N'))
                c = QLatin1Char('\n');
        }
        out += c;
    }
    return out;
}

Eigenschaft zerlege(const QString &line, int zeile)
{
    Eigenschaft e;
    e.zeile = zeile;
    // The name and parameters end at the first colon outside quotes.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && line.at(i) == QLatin1Char(':')) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return e;
    e.wert = line.mid(colon + 1);
    const QStringList parts = line.left(colon).split(QLatin1Char(';'));
    QString name = parts.value(0).trimmed().toUpper();
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name = name.mid(dot + 1);
    e.name = name;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        QString key = eq < 0 ? QString() : p.left(eq).trimmed().toUpper();
        QString value = eq < 0 ? p : p.mid(eq + 1).trimmed();
        value.remove(QLatin1Char('"'));
        if (eq < 0) {
            const QString upper = value.toUpper();
            key = upper == QLatin1String("QUOTED-PRINTABLE") || upper == QLatin1String("BASE64") ? QStringLiteral("ENCODING")
                                                                                                    : QStringLiteral("TYPE");
        }
        QString &slot = e.para[key];
        slot = slot.isEmpty() ? value.toUpper() : slot + QLatin1Char(',') + value.toUpper();
        if (key == QLatin1String("CHARSET"))
            slot = value;
    }
    return e;
}

QString wert_text(const Eigenschaft &e)
{
    if (e.para.value(QStringLiteral("ENCODING")) == QLatin1String("QUOTED-PRINTABLE")) {
        const QByteArray bytes = quoted_printable(e.wert);
        const QString charset = e.para.value(QStringLiteral("CHARSET")).toUpper();
        if (charset.isEmpty() || charset == QLatin1String("UTF-8") || charset == QLatin1String("UTF8"))
            return erkenne_kodierung(bytes) == Kodierung::Utf8 ? dekodiere(bytes, Kodierung::Utf8)
                                                                 : aus_cp1252(bytes);
        return aus_cp1252(bytes);
    }
    return e.wert;
}

QString nummer_art(const Eigenschaft &e)
{
    if (e.name == QLatin1String("EMAIL"))
        return QStringLiteral("E-Mail");
    const QStringList types = e.para.value(QStringLiteral("TYPE")).split(QLatin1Char(','));
    if (types.contains(QLatin1String("CELL")))
        return QStringLiteral("Handy");
    if (types.contains(QLatin1String("FAX")))
        return QStringLiteral("Fax");
    if (types.contains(QLatin1String("WORK")))
        return QStringLiteral("Geschäft");
    return QStringLiteral("Tel.");
}

} // namespace

Tabelle lies_vcard(QStringView text)
{
    Tabelle t;
    t.format = Format::VCard;
    t.kopf = {QStringLiteral("Anrede"),     QStringLiteral("Nachname"),     QStringLiteral("Vorname"),
              QStringLiteral("Strasse"),    QStringLiteral("Adresszusatz"), QStringLiteral("PLZ"),
              QStringLiteral("Ort"),        QStringLiteral("Geburtsdatum"), QStringLiteral("Bemerkung")};
    const int fest = t.kopf.size();

    // Physical lines, unfolded: a line beginning with a blank continues the
    // one before; a quoted-printable value ending in "=" goes on below.
    QList<std::pair<QString, int>> logisch;
    const QStringList lines = text.toString().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!logisch.isEmpty() && !line.isEmpty() && (line.at(0) == QLatin1Char(' ') || line.at(0) == QLatin1Char('\t'))) {
            logisch.last().first += line.mid(1);
            continue;
        }
        // Only the parameters say so: a note that mentions the word and ends
        // in "=" must not swallow the next property.
        if (!logisch.isEmpty() && logisch.last().first.endsWith(QLatin1Char('=')) &&
            QStringView(logisch.last().first)
                .left(std::max<qsizetype>(logisch.last().first.indexOf(QLatin1Char(':')), 0))
                .contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive)) {
            logisch.last().first.chop(1);
            logisch.last().first += line;
            continue;
        }
        if (!line.isEmpty())
            logisch.append({line, int(i + 1)});
    }

    struct Karte
    {
        QStringList felder;
        QList<std::pair<QString, QString>> nummern;
        int zeile = 0;
        bool hat_n = false;
        bool adr_home = false;
        QString geschlecht; // GENDER of vCard 4: M, F
    };
    QList<Karte> karten;
    std::optional<Karte> offen;
    for (const auto &[line, nr] : logisch) {
        const Eigenschaft e = zerlege(line, nr);
        if (e.name == QLatin1String("BEGIN") && e.wert.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            offen = Karte{};
            offen->felder = QStringList(fest);
            offen->zeile = nr;
            continue;
        }
        if (!offen)
            continue;
        Karte &k = *offen;
        if (e.name == QLatin1String("END")) {
            // Without a salutation in N the card's GENDER gives the right one.
            if (k.felder[0].isEmpty() && k.geschlecht == QLatin1String("M"))
                k.felder[0] = QStringLiteral("Herr");
            else if (k.felder[0].isEmpty() && k.geschlecht == QLatin1String("F"))
                k.felder[0] = QStringLiteral("Frau");
            karten.append(k);
            offen.reset();
            continue;
        }
        const QString wert = wert_text(e);
        if (e.name == QLatin1String("N")) {
            const QStringList n = teile(wert, QLatin1Char(';'));
            k.felder[1] = n.value(0).trimmed();
            k.felder[2] = n.value(1).trimmed();
            k.felder[0] = n.value(3).trimmed();
            k.hat_n = !k.felder[1].isEmpty() || !k.felder[2].isEmpty();
        } else if (e.name == QLatin1String("FN") && !k.hat_n) {
            const QString fn = ohne_escape(wert).trimmed();
            const qsizetype sp = fn.lastIndexOf(QLatin1Char(' '));
            // Trimmed as the parts of N are: "Anna  Blaser" has no blank in the
            // first name, "Anna \nBlaser" no line break in the name.
            k.felder[1] = sp < 0 ? fn : fn.mid(sp + 1).trimmed();
            k.felder[2] = sp < 0 ? QString() : fn.left(sp).trimmed();
        } else if (e.name == QLatin1String("ADR")) {
            const bool home = e.para.value(QStringLiteral("TYPE")).contains(QLatin1String("HOME"));
            if (k.felder[3].isEmpty() && k.felder[6].isEmpty() ? true : (home && !k.adr_home)) {
                const QStringList a = teile(wert, QLatin1Char(';'));
                QString zusatz = a.value(1).trimmed();
                if (zusatz.isEmpty())
                    zusatz = a.value(0).trimmed();
                k.felder[3] = a.value(2).trimmed();
                k.felder[4] = zusatz;
                k.felder[5] = a.value(5).trimmed();
                k.felder[6] = a.value(3).trimmed();
                k.adr_home = home;
            }
        } else if (e.name == QLatin1String("GENDER")) {
            k.geschlecht = ohne_escape(wert).trimmed().left(1).toUpper();
        } else if (e.name == QLatin1String("BDAY")) {
            k.felder[7] = ohne_escape(wert).trimmed();
        } else if (e.name == QLatin1String("NOTE")) {
            k.felder[8] = ohne_escape(wert);
        } else if (e.name == QLatin1String("TEL") || e.name == QLatin1String("EMAIL")) {
            QString v = ohne_escape(wert).trimmed();
            if (v.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                v = v.mid(4);
            if (v.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                v = v.mid(7);
            if (!v.isEmpty())
                k.nummern.append({nummer_art(e), v});
        }
    }

    // One column per kind and position: a card's second mobile number goes
    // into "Handy 2".
    QStringList spalten;
    for (const Karte &k : karten) {
        QHash<QString, int> count;
        for (const auto &[art, v] : k.nummern) {
            const int c = ++count[art];
            const QString name = c == 1 ? art : art + QLatin1Char(' ') + QString::number(c);
            if (!spalten.contains(name))
                spalten.append(name);
        }
    }
    t.kopf += spalten;
    for (const Karte &k : karten) {
        QStringList row = k.felder;
        row.resize(fest + spalten.size());
        QHash<QString, int> count;
        for (const auto &[art, v] : k.nummern) {
            const int c = ++count[art];
            row[fest + spalten.indexOf(c == 1 ? art : art + QLatin1Char(' ') + QString::number(c))] = v;
        }
        t.zeilen.append(row);
        t.zeilennr.append(k.zeile);
    }
    return t;
}

// --- Own address export -----------------------------------------------------------

bool ist_adressexport(QStringView text)
{
    const qsizetype first = text.indexOf(QLatin1Char('\n'));
    if (first < 0)
        return false;
    QStringView second = text.sliced(first + 1);
    const qsizetype end = second.indexOf(QLatin1Char('\n'));
    second = end < 0 ? second : second.left(end);
    if (second.endsWith(QLatin1Char('\r')))
        second.chop(1);
    return second == export_kopf && !text.left(first).contains(QLatin1Char('\t'));
}

Tabelle lies_adressexport(QStringView text)
{
    Tabelle t;
    t.format = Format::Adressexport;
    t.trenner = QLatin1Char('\t');
    t.zeile_je_nummer = true;
    t.kopf = export_kopf.split(QLatin1Char('\t'));
    t.kopf.append(QStringLiteral("Fest"));
    const QStringList lines = text.toString().split(QLatin1Char('\n'));
    QString gruppe;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line == export_kopf)
            continue;
        if (!line.contains(QLatin1Char('\t'))) {
            gruppe = line;
            continue;
        }
        QStringList row = line.split(QLatin1Char('\t'));
        row.resize(13);
        for (QString &zelle : row)
            zelle = adress_format::ohne_schutz(zelle);
        row.append(adress_format::ohne_schutz(gruppe));
        t.zeilen.append(row);
        t.zeilennr.append(int(i + 1));
    }
    return t;
}

Tabelle lies_bytes(const QByteArray &bytes, const QString &name, const Kodierung *kodierung, const QChar *trenner)
{
    const Kodierung k = kodierung ? *kodierung : erkenne_kodierung(bytes);
    const QString text = dekodiere(bytes, k);
    Tabelle t;
    const QString probe = text.left(4096).trimmed();
    if (name.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive) ||
        probe.startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive)) {
        t = lies_vcard(text);
    } else if (ist_adressexport(text)) {
        t = lies_adressexport(text);
    } else {
        t.format = Format::Csv;
        t.trenner = trenner ? *trenner : erkenne_trenner(text);
        QList<QStringList> rows;
        QList<int> zeilen;
        lies_csv(text, t.trenner, rows, zeilen);
        if (!rows.isEmpty()) {
            t.kopf = rows.takeFirst();
            zeilen.removeFirst();
        }
        for (QString &h : t.kopf)
            h = h.trimmed();
        const qsizetype breite = t.kopf.size();
        for (QStringList &r : rows)
            if (r.size() < breite)
                r.resize(breite);
        t.zeilen = std::move(rows);
        t.zeilennr = std::move(zeilen);
    }
    // Every cell composed, as typed on a keyboard (also what a vCard encodes
    // in quoted-printable): "u" with a combining diaeresis, as some phones
    // and Macs write contacts, would be stored so and then match no search
    // for "müller" and no guest on file.
    for (QStringList &r : t.zeilen)
        for (QString &zelle : r)
            zelle = zelle.normalized(QString::NormalizationForm_C);
    t.kodierung = k;
    return t;
}

bool lies_datei(const QString &path, Tabelle &tabelle, QString *fehler, const Kodierung *kodierung,
                const QChar *trenner)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (fehler)
            *fehler = QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (fehler)
            *fehler = QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString());
        return false;
    }
    tabelle = lies_bytes(bytes, QFileInfo(path).fileName(), kodierung, trenner);
    return true;
}

QList<QChar> trenner()
{
    return {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t'), QLatin1Char('|')};
}

QString trenner_name(QChar trenner)
{
    switch (trenner.unicode()) {
    case ';':
        return QStringLiteral("Semikolon (;)");
    case ',':
        return QStringLiteral("Komma (,)");
    case '\t':
        return QStringLiteral("Tabulator");
    case '|':
        return QStringLiteral("Senkrechter Strich (|)");
    }
    return QStringLiteral("\"%1\"").arg(trenner);
}

bool trenner_aus_text(const QString &text, QChar &trenner)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 || t == QLatin1String("\\t") ||
        t == QLatin1String("\t")) {
        trenner = QLatin1Char('\t');
        return true;
    }
    for (const QChar c : import_dateien::trenner())
        if (t == QString(c) || t.compare(trenner_name(c), Qt::CaseInsensitive) == 0) {
            trenner = c;
            return true;
        }
    return false;
}

} // namespace import_dateien
