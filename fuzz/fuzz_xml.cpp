/*
 * Builds export rows from the input, writes them with export_dateien::xml() and walks the file
 * with QXmlStreamReader in step with those rows. LLVMFuzzerTestOneInput() cuts the text into rows,
 * and fields() and children pair each value with the element expected at its place. xml_text()
 * works out what each element must read back as, so it has to replace the same characters as the
 * writer.
 */
#include "fuzz_common.h"
#include "output/export_dateien.h"

#include <QXmlStreamReader>

namespace {

// The value an XML 1.0 file can hold: its Char production, anything else
// one "?" like the code-page writers.
QString xml_text(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            // A valid pair is copied whole; i++ steps past its low half, which on its own would
            // become a "?".
            out += s.mid(i++, 2);
            continue;
        }
        const bool isChar =
            u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
        out += isChar ? QChar(u) : QLatin1Char('?');
    }
    return out;
}

const QStringList children{"anrede",   "name",       "vorname",    "strasse", "nummer",     "adreszusatz",
                           "plz",      "ort",        "kontaktart", "kontakt", "Eingeladen", "Einladung_versant",
                           "Verdankt", "Geantwortet"};

// Same order as children, because the two are compared by index. stimme is left out: it is checked
// as the name of the group.
QStringList fields(const ExportZeile &z)
{
    return {z.anrede,  z.name,       z.vorname, z.str_name,   z.haus_nr,   z.adr_zusatz, z.plz,
            z.ortname, z.nummer_art, z.nummer,  z.eingeladen, z.versendet, z.verdankt,   z.geantwortet};
}

} // namespace

// The XML writer on rows of any text, unpaired surrogates and control
// characters included: the file is well-formed and reads back as the rows,
// each value as the XML writer's value for it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList parts = fuzzUtf16(data, size).split(QLatin1Char('|'));
    ExportListen rows;
    // Twenty parts give two rows, the second with five fields from the input and ten empty ones.
    for (qsizetype i = 0; i < parts.size(); i += 15) {
        QStringList f = parts.mid(i, 15);
        while (f.size() < 15)
            f << QString();
        rows.append({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14]});
    }
    const QByteArray file = export_dateien::xml(rows);

    QXmlStreamReader reader(file);
    FUZZ_CHECK(reader.readNextStartElement() && reader.name() == QLatin1String("Adressdaten"), QString());
    qsizetype row = 0;
    QString gruppe;
    while (reader.readNextStartElement()) {
        FUZZ_CHECK(reader.name() == QLatin1String("Kategorie"), reader.name().toString());
        const QString name = reader.attributes().value(QLatin1String("name")).toString();
        while (reader.readNextStartElement()) {
            // row runs on across the groups, so the file must list the rows in the order of
            // rows.row().
            FUZZ_CHECK(row < rows.size(), QString());
            const ExportZeile z = rows.row(row);
            FUZZ_CHECK(name == xml_text(export_dateien::durch_cp1252(z.stimme)), name);
            FUZZ_CHECK(reader.attributes().value(QLatin1String("nummer")) == QString::number(row + 1), QString());
            const QStringList expected = fields(z);
            for (qsizetype c = 0; c < children.size(); ++c) {
                FUZZ_CHECK(reader.readNextStartElement() && reader.name() == children.at(c), children.at(c));
                const QString value = reader.readElementText();
                FUZZ_CHECK(value == xml_text(expected.at(c)), expected.at(c));
            }
            reader.skipCurrentElement();
            ++row;
        }
    }
    // readNextStartElement() returns false at an end tag and on a parse error alike, so only this
    // check tells a finished file from a broken one.
    FUZZ_CHECK(!reader.hasError(), reader.errorString());
    FUZZ_CHECK(row == rows.size(), QString::number(row));
    return 0;
}
