// The labels PDF for 10 000 guests and the guest list PDF for 100 000 rows,
// made by the report renderer (prepare, paint, document information) against
// a bare QPdfWriter loop that draws the same strings at the same places.
// Each run is a child process of its own, so that its peak memory is its own.
//   bench_reports [ROUNDS=3]  prints the median time and the peak memory of each and the ratios
// Goals: time at most 1.3 times the bare loop's, peak memory at most 1.5 times.

#include "output/report.h"
#include "output/report_ausgabe.h"
#include "output/report_vorlagen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include <sys/resource.h>

namespace {

// At sixteen labels to a sheet, the bare loop fills 625 pages.
constexpr int labelCount = 10000;
constexpr int listRows = 100000;
// Row i of the list belongs to event i % 10, so each event gets 10 000 of the 100 000 rows,
// scattered through the input.
constexpr int events = 10;

// The running number makes each name distinct: name(7) takes index 7 % 6 = 1 and gives "Keller7".
QString name(int i)
{
    static const char *names[] = {"Müller", "Keller", "Zbinden", "Ackermann", "Schneider", "Brunner"};
    return QString::fromUtf8(names[i % 6]) + QString::number(i);
}

// Both renderers draw these rows, which keeps the comparison fair. Every third guest has a "c/o"
// line and the town in the fifth column; the others have the town in the fourth and a null fifth,
// so both four-line and three-line labels occur.
QList<QVariantList> labelRows()
{
    QList<QVariantList> rows;
    for (int i = 0; i < labelCount; ++i)
        rows << QVariantList{name(i), QStringLiteral("Hans"), QStringLiteral("Bahnhofstrasse %1").arg(i % 200),
                             i % 3 ? QStringLiteral("3000 Bern") : QStringLiteral("c/o Weber"),
                             i % 3 ? QVariant() : QVariant(QStringLiteral("8000 Zürich"))};
    return rows;
}

// The column order must match the field names given to setRows in ours() and the indexes bare()
// reads. Column 0 holds the event text that ties a row to its event.
QList<QVariantList> listRowsFor()
{
    QList<QVariantList> rows;
    for (int i = 0; i < listRows; ++i)
        rows << QVariantList{QStringLiteral("Fest %1").arg(i % events), name(i), QStringLiteral("Anna"),
                             QStringLiteral("Seeweg"), QString::number(i % 90), QStringLiteral("8000"),
                             QStringLiteral("Zürich"), QStringLiteral("079 %1").arg(i), QStringLiteral("ja")};
    return rows;
}

void ours(const QString &kind, const QString &file)
{
    // The report is given the addresses of these datasets, so they are declared before it and
    // destroyed after it.
    bericht::Dataset main, detail;
    std::unique_ptr<bericht::Report> r;
    if (kind == QLatin1String("labels")) {
        main = bericht::Dataset(QStringLiteral("frxDBDatasetEtiketten"));
        main.setRows({"name", "vname", "strasse", "zusatz", "ort"}, labelRows());
        r = std::make_unique<bericht::Report>(report_vorlagen::frp_etiketten());
        r->addDataset(&main);
    } else {
        main = bericht::Dataset(QStringLiteral("frxDBDatasetStimme"));
        QList<QVariantList> ev;
        for (int e = 0; e < events; ++e)
            ev << QVariantList{QStringLiteral("Fest %1").arg(e)};
        main.setRows({"art_stimme"}, ev);
        detail = bericht::Dataset(QStringLiteral("frxDBDatasetMitglied"));
        detail.setRows({"art_stimme", "NAME", "VORNAME", "STR_NAME", "HAUS_NR", "PLZ", "ORTNAME", "NUMMER",
                        "FORMAT_eingeladen"},
                       listRowsFor());
        // Both datasets carry art_stimme with the same texts, "Fest 0" to "Fest 9", so each guest
        // row has a matching event row.
        detail.setMaster(main.name(), QStringLiteral("art_stimme"));
        r = std::make_unique<bericht::Report>(report_vorlagen::frp_mitglieder());
        r->addDataset(&main);
        r->addDataset(&detail);
    }
    QElapsedTimer timer;
    timer.start();
    r->prepare();
    const qint64 prepared = timer.elapsed();
    report_ausgabe::pdf_main(*r, report_ausgabe::PdfOptionen{file});
    // This goes to stderr because the parent process parses stdout as the result.
    QTextStream(stderr) << "  (prepare " << prepared << " ms, painting and document information "
                        << timer.elapsed() - prepared << " ms)" << Qt::endl;
}

// The least a program does for the same sheets: one writer, one font, the
// strings at their baselines.
void bare(const QString &kind, const QString &file)
{
    QPdfWriter writer(file);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    writer.setResolution(600);
    // Declared after the writer, so it is destroyed first and ends painting while the writer still
    // exists. The PDF is therefore complete when bare() returns, within the time measured.
    QPainter p(&writer);
    // Device pixels per millimetre, 600 / 25.4 or about 23.6, which is why the resolution is set
    // beforehand.
    const double ppm = writer.logicalDpiX() / 25.4;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10);
    p.setFont(font);
    const double ascent = QFontMetricsF(font, &writer).ascent();
    // Callers give the top of a text line in millimetres; drawText wants the baseline in device
    // pixels, hence the scaling and the added ascent.
    const auto text = [&](double x, double y, const QString &s) { p.drawText(QPointF(x * ppm, y * ppm + ascent), s); };
    if (kind == QLatin1String("labels")) {
        const QList<QVariantList> rows = labelRows();
        for (int i = 0; i < rows.size(); ++i) {
            const int k = i % 16;
            // The writer starts with its first page open, so label 0 must not ask for another.
            if (i > 0 && k == 0)
                writer.newPage();
            // Labels run down two columns of eight. For k = 11 the column is 1 and the row 3, so x
            // = 12 + 93 + 5 = 110 and y = 3 + 105 = 108 mm.
            const double x = 12 + 93 * (k / 8) + 5, y = 3 + 35 * (k % 8);
            const QVariantList &r = rows.at(i);
            text(x, y + 4, r.at(0).toString() + QLatin1Char(' ') + r.at(1).toString());
            text(x, y + 11.5, r.at(2).toString());
            text(x, y + 18.25, r.at(3).toString());
            if (!r.at(4).isNull())
                text(x, y + 26, r.at(4).toString());
        }
        return;
    }
    QList<QVariantList> rows = listRowsFor();
    // Brings each event's scattered rows together, and being stable keeps them in input order
    // within the event. The comparison is by text, which equals numeric order only while event
    // numbers have one digit: "Fest 10" would sort before "Fest 2".
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantList &a, const QVariantList &b) {
        return a.at(0).toString() < b.at(0).toString();
    });
    double y = 10;
    QFont bold = font;
    bold.setPointSizeF(16);
    bold.setBold(true);
    p.setFont(bold);
    text(11, 11, QStringLiteral("Adressliste"));
    p.setFont(font);
    text(134, 10, QStringLiteral("15. Dezember 2026"));
    y += 9;
    QString event;
    // Starts a new page when h more millimetres would pass 287, and must be called before drawing
    // at y. A page holding only rows takes 46 of them: 10 + 46 * 6 = 286 fits, a 47th would end at
    // 292.
    const auto room = [&](double h) {
        if (y + h > 287) {
            writer.newPage();
            y = 10;
        }
    };
    for (const QVariantList &r : rows) {
        if (r.at(0).toString() != event) {
            // The gap separates events, so the first one gets none.
            if (!event.isEmpty()) {
                room(4);
                y += 4;
            }
            event = r.at(0).toString();
            room(7);
            text(10, y + 1, event);
            p.drawLine(QPointF(10 * ppm, (y + 6) * ppm), QPointF(200 * ppm, (y + 6) * ppm));
            y += 7;
        }
        room(6);
        text(10, y + 1, r.at(1).toString());
        text(45, y + 1, r.at(2).toString());
        text(76, y + 1, r.at(3).toString() + QLatin1Char(' ') + r.at(4).toString());
        text(120, y + 1, r.at(5).toString() + QLatin1Char(' ') + r.at(6).toString());
        text(159, y + 1, r.at(7).toString());
        text(191, y + 1, r.at(8).toString());
        y += 6;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    // Three arguments (who, kind, file) mark a child started by the loop below: it does one run,
    // prints milliseconds and megabytes, and ends.
    if (args.size() == 4) {
        QElapsedTimer timer;
        timer.start();
        if (args.at(1) == QLatin1String("ours"))
            ours(args.at(2), args.at(3));
        else
            bare(args.at(2), args.at(3));
        // ru_maxrss is the high-water mark of the whole process, in kilobytes on Linux, so two
        // runs in one process could not be told apart.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        out << timer.elapsed() << ' ' << usage.ru_maxrss / 1024 << Qt::endl;
        return 0;
    }
    // Rounds in turns, bare and ours alternating, medians reported: on a
    // loaded machine one run of each says little.
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 3;
    QTemporaryDir dir;
    for (const QString kind : {QStringLiteral("labels"), QStringLiteral("list")}) {
        std::vector<double> ms[2];
        double mb[2] = {};
        int pages[2] = {};
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                // Round 0 runs bare first, round 1 ours first, so neither always profits from
                // following the other.
                const int which = (turn + round) % 2;
                const QString who = which == 0 ? QStringLiteral("bare") : QStringLiteral("ours");
                const QString file = dir.filePath(who + kind + QStringLiteral(".pdf"));
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(app.applicationFilePath(), {who, kind, file});
                // No time limit; the default would give up after 30 seconds.
                child.waitForFinished(-1);
                const QStringList result =
                    QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
                ms[which].push_back(result.value(0).toDouble());
                // Unlike the time, memory is reported as the highest peak of all rounds.
                mb[which] = std::max(mb[which], result.value(1).toDouble());
                QProcess info;
                info.start(QStringLiteral("pdfinfo"), {file});
                info.waitForFinished();
                const QString text = QString::fromLatin1(info.readAllStandardOutput());
                static const QRegularExpression line(QStringLiteral("Pages:\\s*(\\d+)"));
                // Without a match the capture is empty and the count shows as 0. The counts are
                // only printed, to show whether both sides made equally many sheets.
                pages[which] = line.match(text).captured(1).toInt();
            }
        }
        std::sort(ms[0].begin(), ms[0].end());
        std::sort(ms[1].begin(), ms[1].end());
        // With an even number of rounds this takes the upper of the two middle values: of four,
        // the third.
        const double t[2] = {ms[0][ms[0].size() / 2], ms[1][ms[1].size() / 2]};
        // The goals are checked on the unrounded ratios, so 1.304 prints as 1.30 and still counts
        // as MISSED.
        out << (kind == QLatin1String("labels") ? "labels, 10 000 guests" : "guest list, 100 000 rows")
            << QStringLiteral(" (median of %1 runs each)").arg(rounds) << Qt::endl
            << QStringLiteral("  bare QPdfWriter: %1 ms, %2 pages, peak %3 MB").arg(t[0]).arg(pages[0]).arg(mb[0])
            << Qt::endl
            << QStringLiteral("  report renderer: %1 ms, %2 pages, peak %3 MB").arg(t[1]).arg(pages[1]).arg(mb[1])
            << Qt::endl
            << QStringLiteral("  time ratio %1 (goal at most 1.3) %2, memory ratio %3 (goal at most 1.5) %4")
                   .arg(t[1] / t[0], 0, 'f', 2)
                   .arg(t[1] / t[0] <= 1.3 ? "ok" : "MISSED")
                   .arg(mb[1] / mb[0], 0, 'f', 2)
                   .arg(mb[1] / mb[0] <= 1.5 ? "ok" : "MISSED")
            << Qt::endl;
    }
    return 0;
}
