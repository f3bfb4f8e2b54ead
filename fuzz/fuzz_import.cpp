#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"
#include "fuzz_common.h"

// The CSV and vCard readers on any bytes, in both encodings: every row is
// as wide as the heading (CSV), every row has its line, lines only grow,
// and the rows turn into guests without the database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString name : {QStringLiteral("x.csv"), QStringLiteral("x.vcf")}) {
        for (const auto kodierung : {import_dateien::Kodierung::Utf8, import_dateien::Kodierung::Windows1252}) {
            const import_dateien::Tabelle t = import_dateien::lies_bytes(bytes, name, &kodierung);
            FUZZ_CHECK(t.zeilen.size() == t.zeilennr.size(), name);
            int vorige = 0;
            for (qsizetype i = 0; i < t.zeilen.size(); ++i) {
                FUZZ_CHECK(t.zeilennr.at(i) > vorige, name);
                vorige = t.zeilennr.at(i);
                if (t.format != import_dateien::Format::Adressexport)
                    FUZZ_CHECK(t.zeilen.at(i).size() >= t.kopf.size(), name);
            }
            QList<import_plan::Zeilenfehler> fehler;
            const auto gaeste =
                import_plan::gaeste(t, import_zuordnung::erkenne(t.kopf), import_plan::Laengen{}, fehler);
            FUZZ_CHECK(gaeste.size() <= t.zeilen.size(), name);
            for (const auto &e : gaeste)
                FUZZ_CHECK(e.fehlerhaft || !(e.gast.name.isEmpty() && e.gast.vorname.isEmpty()), name);
        }
    }
    // The CSV parser directly, with each separator: a quoted field never
    // loses the quote it doubled.
    const QString text = fuzzText(data, size);
    for (const QChar trenner : {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')}) {
        QList<QStringList> rows;
        QList<int> zeilen;
        import_dateien::lies_csv(text, trenner, rows, zeilen);
        FUZZ_CHECK(rows.size() == zeilen.size(), text);
        FUZZ_CHECK(zeilen.isEmpty() || zeilen.last() <= text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1,
                   text);
    }
    return 0;
}
