#include "report_ausgabe.h"

#include "db/app_error.h"
#include "output/druck_modul.h"
#include "output/report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace report_ausgabe {

namespace {

Ausgabe *current = nullptr;

// Qt's writer knows title and creator only: author, subject and producer are
// set in the written file's document information by the print module.
void setInfo(const QString &path, const QString &title)
{
    const QString target = path + QStringLiteral(".info");
    const QString failure = druck_modul::funktionen().pdf_info(
        path, target,
        {{"/Title", title}, {"/Author", pdf_author}, {"/Subject", pdf_subject}, {"/Creator", pdf_creator},
         {"/Producer", pdf_producer}});
    if (!failure.isEmpty()) {
        QFile::remove(target);
        throw AppError(failure);
    }
    QFile::remove(path);
    if (!QFile::rename(target, path))
        throw AppError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path));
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
