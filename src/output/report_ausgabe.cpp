#include "report_ausgabe.h"

#include "db/app_error.h"
#include "output/report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace report_ausgabe {

namespace {

Ausgabe *current = nullptr;

// A PDF text string that holds any text: UTF-16 with its byte order mark, in hex.
QByteArray textString(const QString &text)
{
    QByteArray hex("<FEFF");
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
    return hex + '>';
}

// The value of key in a dictionary's text (as Qt's writer puts it), or empty.
QByteArray entry(const QByteArray &text, const char *pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern)).match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

} // namespace

QString pdf_info_anhaengen(const QString &datei, const QList<QPair<QByteArray, QString>> &eintraege)
{
    QFile file(datei);
    if (!file.open(QIODevice::ReadWrite))
        return file.errorString();
    const qint64 size = file.size();
    // The trailer and the pointer to the cross-reference table close the file.
    const qint64 tailFrom = std::max<qint64>(0, size - 4096);
    if (!file.seek(tailFrom))
        return file.errorString();
    const QByteArray tail = file.read(size - tailFrom);
    const qsizetype trailerAt = tail.lastIndexOf("trailer");
    const qsizetype startxrefAt = tail.lastIndexOf("startxref");
    if (trailerAt < 0 || startxrefAt < trailerAt || !tail.trimmed().endsWith("%%EOF"))
        return QStringLiteral("kein vollständiges PDF");
    const QByteArray trailer = tail.mid(trailerAt, startxrefAt - trailerAt);
    const QByteArray sizeEntry = entry(trailer, R"(/Size\s+(\d+))");
    const QByteArray root = entry(trailer, R"(/Root\s+(\d+\s+\d+\s+R))");
    const QByteArray info = entry(trailer, R"(/Info\s+(\d+\s+\d+)\s+R)");
    const QByteArray id = entry(trailer, R"((/ID\s*\[[^\]]*\]))");
    bool ok = false;
    const qint64 previous = tail.mid(startxrefAt + 9).replace("%%EOF", "").trimmed().toLongLong(&ok);
    if (sizeEntry.isEmpty() || root.isEmpty() || !ok)
        return QStringLiteral("kein vollständiges PDF");

    // A new version of the information object (a new object when there was
    // none), its cross-reference entry and a trailer that points back to the
    // one before: an incremental update, which every reader applies. The
    // pages are neither read nor written again.
    const QList<QByteArray> number = info.simplified().split(' ');
    const QByteArray object = info.isEmpty() ? sizeEntry : number.value(0);
    const QByteArray generation = info.isEmpty() ? QByteArray("0") : number.value(1);
    const qint64 newSize = std::max(sizeEntry.toLongLong(), object.toLongLong() + 1);
    QByteArray created;
    if (!info.isEmpty() && file.seek(0)) {
        // Qt writes the information first; its creation date stays.
        const QByteArray head = file.read(4096);
        const QByteArray start = "\n" + object + ' ' + generation + " obj";
        const qsizetype at = head.indexOf(start);
        if (at >= 0)
            created = entry(head.mid(at, head.indexOf("endobj", at) - at), R"((/CreationDate\s*\([^)]*\)))");
    }
    QByteArray update;
    if (!tail.endsWith('\n'))
        update += '\n';
    const qint64 objectAt = size + update.size();
    update += object + ' ' + generation + " obj\n<<\n";
    for (const auto &[key, value] : eintraege)
        update += key + ' ' + textString(value) + '\n';
    if (!created.isEmpty())
        update += created + '\n';
    update += ">>\nendobj\n";
    const qint64 xrefAt = size + update.size();
    update += "xref\n" + object + " 1\n" +
              QByteArray::number(objectAt).rightJustified(10, '0') + ' ' + generation.rightJustified(5, '0') + " n\r\n";
    update += "trailer\n<<\n/Size " + QByteArray::number(newSize) + "\n/Info " + object + ' ' + generation +
              " R\n/Root " + root + "\n/Prev " + QByteArray::number(previous) + '\n';
    if (!id.isEmpty())
        update += id + '\n';
    update += ">>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    if (!file.seek(size) || file.write(update) != update.size() || !file.flush())
        return file.errorString();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

namespace {

// Qt's writer knows title and creator only: author, subject and producer are
// added to the written file's document information.
void setInfo(const QString &path, const QString &title)
{
    const QString failure = pdf_info_anhaengen(
        path, {{"/Title", title}, {"/Author", pdf_author}, {"/Subject", pdf_subject}, {"/Creator", pdf_creator},
               {"/Producer", pdf_producer}});
    if (!failure.isEmpty())
        throw AppError(failure);
}

} // namespace

QPageLayout blattLayout(const bericht::Report &report)
{
    const QSizeF mm = report.layout().blattMm;
    const bool quer = mm.width() > mm.height();
    return QPageLayout(QPageSize(quer ? mm.transposed() : mm, QPageSize::Millimeter),
                       quer ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

bool pdf_main(const bericht::Report &report, const PdfOptionen &optionen,
              const std::function<bool(int done, int total)> &progress)
{
    bool stopped = false;
    const int from = optionen.von > 0 ? optionen.von - 1 : 0;
    const int to = optionen.bis > 0 ? std::min(optionen.bis, report.pageCount()) - 1 : report.pageCount() - 1;
    const QString kannNicht = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(optionen.datei);
    // Written beside the target under a name of its own and renamed into
    // place only when whole: a cancel or a failure leaves an earlier file of
    // that name as it was. The temporary file goes in every other case.
    const QFileInfo ziel(optionen.datei);
    QTemporaryFile teil(ziel.absolutePath() + QStringLiteral("/.") + ziel.fileName() + QStringLiteral(".XXXXXX"));
    if (!teil.open())
        throw AppError(kannNicht + QLatin1Char(' ') + teil.errorString());
    const QString datei = teil.fileName();
    teil.close();
    // Written through a file of our own: the writer does not tell when the
    // disk is full, the file does.
    QFile ausgabe(datei);
    if (!ausgabe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(kannNicht + QLatin1Char(' ') + ausgabe.errorString());
    {
        QPdfWriter writer(&ausgabe);
        writer.setPageLayout(blattLayout(report));
        writer.setResolution(600);
        writer.setTitle(report.name());
        writer.setCreator(pdf_creator);
        const auto step = [&](int done, int total) {
            stopped = progress && !progress(done, total);
            return !stopped;
        };
        if (!report.render(writer, from, to, step))
            throw AppError(kannNicht);
    }
    const bool geschrieben = ausgabe.flush() && ausgabe.error() == QFileDevice::NoError;
    const QString grund = ausgabe.errorString();
    ausgabe.close();
    if (stopped)
        return false;
    if (!geschrieben)
        throw AppError(kannNicht + QLatin1Char(' ') + grund);
    if (QFileInfo(datei).size() <= 0)
        throw AppError(kannNicht);
    try {
        setInfo(datei, report.name());
    } catch (const AppError &e) {
        throw AppError(kannNicht + QLatin1Char(' ') + e.message());
    }
    // rename() replaces an existing target in one step; the permissions are
    // those a new file gets, not the temporary file's private ones.
    QFile::setPermissions(datei, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(datei).constData(), QFile::encodeName(optionen.datei).constData()) != 0)
        throw AppError(kannNicht + QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

void setAusgabe(Ausgabe *ausgabe)
{
    current = ausgabe;
}

Ausgabe *ausgabe()
{
    return current;
}

void DateiAusgabe::drucken(const bericht::Report &report)
{
    pdf(report);
}

void DateiAusgabe::pdf(const bericht::Report &report)
{
    if (pdf_main(report, PdfOptionen{m_datei}))
        ++written;
}

} // namespace report_ausgabe
