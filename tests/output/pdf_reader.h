/*
 * Runs poppler's and zbar's programs as child processes and parses what they print into Qt values;
 * nothing is kept between calls. pdfWords turns a file into one flat list of placed words, which
 * wordsNamed and lineAt then search without starting a tool again. pdfInfo, pdfFonts and barcodes
 * each go back to the file itself.
 */
#pragma once

// Reads a written PDF back with poppler's and zbar's command-line tools, so
// the tests judge the file as any other program would see it.

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct PdfWord
{
    int page = 0; // from 1
    double x = 0, y = 0, right = 0, bottom = 0; // mm from the sheet's top-left corner
    QString text;
};

// Exit code and standard error are not looked at, and the wait ends after 60 seconds. A tool that
// cannot be started gives empty text, which the callers turn into an empty list or string.
inline QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QList<PdfWord> pdfWords(const QString &file)
{
    const QString xml = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // One pattern matches page starts and words alike, so both come in the order of the output and
    // a word belongs to the last page start seen.
    static const QRegularExpression token(
        QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = 0;
    // pdftotext measures in points, 72 to the inch: 595 becomes 595 * 25.4 / 72, about 209.9 mm.
    const double mm = 25.4 / 72;
    for (auto it = token.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        words << PdfWord{page, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                         m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm, text};
    }
    return words;
}

inline QList<PdfWord> wordsNamed(const QList<PdfWord> &words, const QString &text, int page = 0)
{
    QList<PdfWord> found;
    for (const PdfWord &w : words)
        if (w.text == text && (page == 0 || w.page == page))
            found << w;
    return found;
}

// The words of the line that starts at (x, y) inside a box width wide, joined by blanks.
inline QString lineAt(const QList<PdfWord> &words, int page, double x, double y, double width = 1000,
                      double tolerance = 0.3)
{
    QStringList parts;
    bool started = false;
    for (const PdfWord &w : words) {
        if (w.page != page || std::abs(w.y - y) > tolerance)
            continue;
        if (!started && std::abs(w.x - x) > tolerance)
            continue;
        // Once started, a word needs a left edge from x up to x + width: with x 20 and width 50,
        // one at 69.9 is taken and one at 70 is not.
        if (started && (w.x < x || w.x >= x + width))
            continue;
        started = true;
        parts << w.text;
    }
    return parts.join(QLatin1Char(' '));
}

inline QString pdfInfo(const QString &file, const QString &key)
{
    const QString out = toolOutput(QStringLiteral("pdfinfo"), {file});
    // key becomes part of the pattern unescaped; the multiline option lets ^ and $ match at each
    // line of the output. A key that is not found gives an empty string.
    const QRegularExpression line(QStringLiteral("^") + key + QStringLiteral(":\\s*(.*)$"),
                                  QRegularExpression::MultilineOption);
    return line.match(out).captured(1).trimmed();
}

// Rows of pdffonts below its header: name, type, encoding, emb, sub, uni, object, id.
inline QList<QStringList> pdfFonts(const QString &file)
{
    const QStringList lines = toolOutput(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'));
    QList<QStringList> rows;
    // The first two lines are the column names and a row of dashes.
    for (int i = 2; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            rows << lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return rows;
}

// What zbarimg decodes on page of file rendered at 300 dpi.
inline QString barcodes(const QString &file, int page)
{
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("seite"));
    // With -singlefile pdftoppm adds no page number to the name, so the picture is exactly
    // stem.png, as the zbarimg call expects.
    toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                                            QString::number(page), QStringLiteral("-l"), QString::number(page),
                                            QStringLiteral("-singlefile"), QStringLiteral("-png"), file, stem});
    return toolOutput(QStringLiteral("zbarimg"), {QStringLiteral("-q"), stem + QStringLiteral(".png")}).trimmed();
}
