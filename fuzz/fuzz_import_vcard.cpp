#include "data/import/import_dateien.h"
#include "data/import/import_zuordnung.h"
#include "fuzz_common.h"

// The vCard reader of the import on any bytes: every row exactly as wide as
// the heading, the fixed columns first, one named column per number kind
// and position that some card fills, the cards in the order of their lines.
// The cards written back as vCard 3.0 (escaped, folded at 75 characters)
// read back to the same table, and the import's mapping recognises every
// column the reader names.

namespace {

using import_dateien::Tabelle;
using import_zuordnung::Feld;

constexpr int fest = 9;

QString escape(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(','))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

// Content lines fold after 75 units; the reader joins them again.
void zeile(QString &out, const QString &line)
{
    for (qsizetype i = 0; i < line.size(); i += 75) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += line.mid(i, 75) + QLatin1String("\r\n");
    }
}

QString typ(const QString &kopf)
{
    if (kopf.startsWith(QLatin1String("Handy")))
        return QStringLiteral("CELL");
    if (kopf.startsWith(QLatin1String("Fax")))
        return QStringLiteral("FAX");
    if (kopf.startsWith(QStringLiteral("Geschäft")))
        return QStringLiteral("WORK");
    return QStringLiteral("VOICE");
}

QString als_vcard(const Tabelle &t)
{
    QString out;
    for (const QStringList &row : t.zeilen) {
        zeile(out, QStringLiteral("BEGIN:VCARD"));
        zeile(out, QStringLiteral("VERSION:3.0"));
        zeile(out, QStringLiteral("N:%1;%2;;%3;").arg(escape(row.at(1)), escape(row.at(2)), escape(row.at(0))));
        if (!(row.at(3).isEmpty() && row.at(4).isEmpty() && row.at(5).isEmpty() && row.at(6).isEmpty()))
            zeile(out, QStringLiteral("ADR;TYPE=HOME:;%1;%2;%3;;%4;")
                           .arg(escape(row.at(4)), escape(row.at(3)), escape(row.at(6)), escape(row.at(5))));
        if (!row.at(7).isEmpty())
            zeile(out, QStringLiteral("BDAY:") + escape(row.at(7)));
        if (!row.at(8).isEmpty())
            zeile(out, QStringLiteral("NOTE:") + escape(row.at(8)));
        for (qsizetype c = fest; c < t.kopf.size(); ++c) {
            if (row.at(c).isEmpty())
                continue;
            // Both prefixes, as the reader drops one of each.
            if (t.kopf.at(c).startsWith(QLatin1String("E-Mail")))
                zeile(out, QStringLiteral("EMAIL:mailto:") + escape(row.at(c)));
            else
                zeile(out, QStringLiteral("TEL;TYPE=%1:tel:mailto:%2").arg(typ(t.kopf.at(c)), escape(row.at(c))));
        }
        zeile(out, QStringLiteral("END:VCARD"));
    }
    return out;
}

void pruefe(const Tabelle &t, const QString &text)
{
    FUZZ_CHECK(t.format == import_dateien::Format::VCard, text);
    FUZZ_CHECK(t.kopf.size() >= fest, text);
    FUZZ_CHECK(t.zeilen.size() == t.zeilennr.size(), text);
    const int letzte = int(text.count(QLatin1Char('\n'))) + 1;
    int vorige = 0;
    for (qsizetype i = 0; i < t.zeilen.size(); ++i) {
        FUZZ_CHECK(t.zeilen.at(i).size() == t.kopf.size(), text);
        FUZZ_CHECK(t.zeilennr.at(i) > vorige && t.zeilennr.at(i) <= letzte, text);
        vorige = t.zeilennr.at(i);
    }
    const import_zuordnung::Zuordnung z = import_zuordnung::erkenne(t.kopf);
    const Feld erwartet[fest] = {Feld::Anrede, Feld::Name,  Feld::Vorname,      Feld::Strasse,  Feld::Adresszusatz,
                                 Feld::PLZ,    Feld::Ort,   Feld::Geburtsdatum, Feld::Bemerkung};
    for (int c = 0; c < fest; ++c)
        FUZZ_CHECK(z.at(c).feld == erwartet[c], t.kopf.at(c));
    for (qsizetype c = fest; c < t.kopf.size(); ++c) {
        FUZZ_CHECK(t.kopf.indexOf(t.kopf.at(c)) == c, text);
        FUZZ_CHECK(z.at(c).feld == Feld::Nummer, t.kopf.at(c));
        bool gefuellt = false;
        for (const QStringList &row : t.zeilen)
            gefuellt = gefuellt || !row.at(c).isEmpty();
        FUZZ_CHECK(gefuellt, t.kopf.at(c));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = import_dateien::dekodiere(bytes, import_dateien::erkenne_kodierung(bytes));
    const Tabelle t = import_dateien::lies_vcard(text);
    pruefe(t, text);

    const QString geschrieben = als_vcard(t);
    const Tabelle wieder = import_dateien::lies_vcard(geschrieben);
    FUZZ_CHECK(wieder.kopf == t.kopf, geschrieben);
    FUZZ_CHECK(wieder.zeilen == t.zeilen, geschrieben);
    return 0;
}
