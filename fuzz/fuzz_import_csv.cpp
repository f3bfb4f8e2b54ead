#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"
#include "fuzz_common.h"

// The CSV reader of the import on any bytes. Per separator: rows and their
// lines agree, lines only grow and stay inside the text, and the rows
// written back as a spreadsheet writes CSV (quotes only where needed) read
// back to the same cells on the lines the writing put them. Then the file as
// the import reads it: every row at least as wide as the heading, and the
// rows planned into guests without the database.

namespace {

using import_dateien::Tabelle;

// Line breaks as the reader counts them: CR LF once, a lone CR or LF once.
int umbrueche(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            ++n;
        else if (text.at(i) == QLatin1Char('\r') && !(i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')))
            ++n;
    }
    return n;
}

QString als_csv(const QList<QStringList> &rows, QChar trenner)
{
    QString out;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += trenner;
            const QString &f = row.at(c);
            // A lone empty field is a row only when quoted.
            const bool quote = f.contains(trenner) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')) ||
                               f.contains(QLatin1Char('\r')) || (row.size() == 1 && f.isEmpty());
            if (quote) {
                QString q = f;
                q.replace(QLatin1Char('"'), QLatin1String("\"\""));
                out += QLatin1Char('"') + q + QLatin1Char('"');
            } else {
                out += f;
            }
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

void pruefe_zeilen(const QList<QStringList> &rows, const QList<int> &zeilen, int letzte, const QString &text)
{
    FUZZ_CHECK(rows.size() == zeilen.size(), text);
    int vorige = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(!rows.at(i).isEmpty(), text);
        FUZZ_CHECK(zeilen.at(i) > vorige, text);
        vorige = zeilen.at(i);
    }
    FUZZ_CHECK(vorige <= letzte, text);
}

void pruefe_trenner(const QString &text, QChar trenner)
{
    QList<QStringList> rows;
    QList<int> zeilen;
    import_dateien::lies_csv(text, trenner, rows, zeilen);
    pruefe_zeilen(rows, zeilen, umbrueche(text) + 1, text);

    const QString geschrieben = als_csv(rows, trenner);
    QList<QStringList> wieder;
    QList<int> wieder_zeilen;
    import_dateien::lies_csv(geschrieben, trenner, wieder, wieder_zeilen);
    FUZZ_CHECK(wieder == rows, geschrieben);
    int zeile = 1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(wieder_zeilen.at(i) == zeile, geschrieben);
        zeile += 1 + umbrueche(rows.at(i).join(QLatin1Char(' ')));
    }
}

void pruefe_tabelle(const Tabelle &t, const QString &name)
{
    FUZZ_CHECK(t.zeilen.size() == t.zeilennr.size(), name);
    int vorige = t.format == import_dateien::Format::Csv ? 1 : 0; // line 1 is the heading
    for (qsizetype i = 0; i < t.zeilen.size(); ++i) {
        FUZZ_CHECK(t.zeilennr.at(i) > vorige, name);
        vorige = t.zeilennr.at(i);
        FUZZ_CHECK(t.zeilen.at(i).size() >= t.kopf.size(), name);
    }
    if (t.format == import_dateien::Format::Csv)
        FUZZ_CHECK(t.trenner == QLatin1Char(';') || t.trenner == QLatin1Char(',') || t.trenner == QLatin1Char('\t'),
                   name);

    QList<import_plan::Zeilenfehler> fehler;
    const auto gaeste = import_plan::gaeste(t, import_zuordnung::erkenne(t.kopf), import_plan::Laengen{}, fehler);
    FUZZ_CHECK(gaeste.size() <= t.zeilen.size(), name);
    for (const auto &e : gaeste)
        FUZZ_CHECK(e.fehlerhaft || !(e.gast.name.isEmpty() && e.gast.vorname.isEmpty()), name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = import_dateien::dekodiere(bytes, import_dateien::erkenne_kodierung(bytes));
    for (const QChar trenner : {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')})
        pruefe_trenner(text, trenner);

    // As the import reads a .csv file: decoding detected, then forced to
    // Windows-1252 as the dialog lets the user switch.
    pruefe_tabelle(import_dateien::lies_bytes(bytes, QStringLiteral("x.csv")), QStringLiteral("erkannt"));
    const auto cp1252 = import_dateien::Kodierung::Windows1252;
    pruefe_tabelle(import_dateien::lies_bytes(bytes, QStringLiteral("x.csv"), &cp1252), QStringLiteral("cp1252"));
    return 0;
}
