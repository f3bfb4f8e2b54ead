#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"
#include "fuzz_common.h"
#include "output/adress_format.h"
#include "output/export_dateien.h"

// The reader of Gastwerk's own address export on any text: fourteen columns
// per row (the event last), rows in the order of their lines. Its rows
// written again by the export's own writer are recognised as an address
// export and read back to the same cells (as far as Windows-1252 holds
// them, without control characters, with a formula guard's apostrophe
// gone again), and writing those gives the same bytes once more. The rows are
// planned into guests without the database.

namespace {

using import_dateien::Tabelle;

constexpr int spalten = 14;

QByteArray als_export(const Tabelle &t)
{
    export_dateien::AdressDatei datei;
    for (const QStringList &row : t.zeilen) {
        ExportZeile z;
        z.anrede = row.at(0);
        z.name = row.at(1);
        z.vorname = row.at(2);
        // The export writes street, blank, house number.
        const QString &adresse = row.at(3);
        const qsizetype sp = adresse.lastIndexOf(QLatin1Char(' '));
        z.str_name = sp < 0 ? adresse : adresse.left(sp);
        z.haus_nr = sp < 0 ? QString() : adresse.mid(sp + 1);
        z.adr_zusatz = row.at(4);
        z.plz = row.at(5);
        z.ortname = row.at(6);
        z.nummer_art = row.at(7);
        z.nummer = row.at(8);
        z.eingeladen = row.at(9);
        z.versendet = row.at(10);
        z.verdankt = row.at(11);
        z.geantwortet = row.at(12);
        z.stimme = row.at(13);
        datei.add(z);
    }
    return datei.bytes();
}

// A cell as it comes back: control characters as the writer leaves them,
// the formula guard's apostrophe gone again, what Windows-1252 holds.
QString wie_gelesen(const QString &cell)
{
    return export_dateien::durch_cp1252(adress_format::ohne_schutz(adress_format::zelle(cell)));
}

void pruefe(const Tabelle &t, const QString &text)
{
    FUZZ_CHECK(t.format == import_dateien::Format::Adressexport, text);
    FUZZ_CHECK(t.kopf.size() == spalten, text);
    FUZZ_CHECK(t.zeilen.size() == t.zeilennr.size(), text);
    const int letzte = int(text.count(QLatin1Char('\n'))) + 1;
    int vorige = 0;
    for (qsizetype i = 0; i < t.zeilen.size(); ++i) {
        FUZZ_CHECK(t.zeilen.at(i).size() == spalten, text);
        FUZZ_CHECK(t.zeilennr.at(i) > vorige && t.zeilennr.at(i) <= letzte, text);
        vorige = t.zeilennr.at(i);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto cp1252 = import_dateien::Kodierung::Windows1252;
    const QString text = import_dateien::dekodiere(bytes, import_dateien::erkenne_kodierung(bytes));
    const Tabelle t = import_dateien::lies_adressexport(text);
    pruefe(t, text);

    const QByteArray geschrieben = als_export(t);
    const QString wieder_text = import_dateien::dekodiere(geschrieben, cp1252);
    FUZZ_CHECK(t.zeilen.isEmpty() || import_dateien::ist_adressexport(wieder_text), wieder_text);
    const Tabelle wieder = import_dateien::lies_adressexport(wieder_text);
    pruefe(wieder, wieder_text);
    FUZZ_CHECK(wieder.zeilen.size() == t.zeilen.size(), wieder_text);
    for (qsizetype i = 0; i < t.zeilen.size(); ++i) {
        for (int c = 0; c < spalten; ++c) {
            QString roh = t.zeilen.at(i).at(c);
            if (c == 3 && !roh.contains(QLatin1Char(' ')))
                roh += QLatin1Char(' ');
            const QString erwartet = wie_gelesen(roh);
            FUZZ_CHECK(wieder.zeilen.at(i).at(c) == erwartet, wieder_text);
        }
    }
    // Written again, the same bytes as the rows written as Windows-1252
    // holds them: two events that differ only in letters it lacks are one
    // event in the file, so the first writing may group them apart.
    Tabelle gefaltet = t;
    for (QStringList &row : gefaltet.zeilen)
        for (QString &cell : row)
            cell = wie_gelesen(cell);
    FUZZ_CHECK(als_export(wieder) == als_export(gefaltet), wieder_text);

    // As the import plans it: the rows of one guest are one guest.
    QList<import_plan::Zeilenfehler> fehler;
    const auto gaeste = import_plan::gaeste(t, import_zuordnung::adressexport(), import_plan::Laengen{}, fehler);
    FUZZ_CHECK(gaeste.size() <= t.zeilen.size(), text);
    return 0;
}
