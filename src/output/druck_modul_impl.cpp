#define POINTERHOLDER_TRANSITION 4
#include "druck_modul.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <zint.h>

#include <exception>
#include <memory>

namespace {

// Qt's writer knows title and creator only: the rest of the document
// information is set by qpdf in the written file.
QString pdfInfo(const QString &source, const QString &target, const druck_modul::Eintraege &entries)
{
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(source).constData());
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        for (const auto &[key, value] : entries)
            info.replaceKey(key.toStdString(), QPDFObjectHandle::newUnicodeString(value.toStdString()));
        // The writer keeps only the pointer and write() reads the name again,
        // so the bytes must live as long as the writer, not just this line.
        const QByteArray targetName = QFile::encodeName(target);
        QPDFWriter writer(pdf, targetName.constData());
        // The page streams are copied as Qt compressed them, not decoded and compressed anew.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        return {};
    } catch (const std::exception &e) {
        const QString reason = QString::fromLocal8Bit(e.what());
        return reason.isEmpty() ? QStringLiteral("qpdf") : reason;
    }
}

QList<QPointF> ean8Bars(const QByteArray &seven)
{
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    QList<QPointF> bars;
    if (!symbol)
        return bars;
    symbol->symbology = BARCODE_EANX;
    symbol->show_hrt = 0;
    if (ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char *>(seven.constData()),
                                          int(seven.size()), 0) >= ZINT_ERROR ||
        !symbol->vector)
        return bars;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        bars << QPointF(r->x, r->width);
    return bars;
}

const druck_modul::Funktionen functions{pdfInfo, ean8Bars};

} // namespace

extern "C" Q_DECL_EXPORT const druck_modul::Funktionen *gastwerk_druck()
{
    return &functions;
}
