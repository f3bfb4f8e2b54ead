/*
 * Encodes digits as a barcode with libzint and hands the bars out through a function table, so a
 * loader has to resolve just one unmangled symbol.
 */
#include "druck_modul.h"

#include <zint.h>

#include <memory>

namespace {

QList<QPointF> ean8Bars(const QByteArray &seven)
{
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    QList<QPointF> bars;
    if (!symbol)
        return bars;
    symbol->symbology = BARCODE_EANX;
    symbol->show_hrt = 0;
    // Codes below ZINT_ERROR are warnings and still yield bars. The symbol owns the rectangles, so
    // their values are copied before it is freed.
    if (ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char *>(seven.constData()),
                                          int(seven.size()), 0) >= ZINT_ERROR ||
        !symbol->vector)
        return bars;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        bars << QPointF(r->x, r->width);
    return bars;
}

const druck_modul::Funktionen functions{ean8Bars};

} // namespace

extern "C" Q_DECL_EXPORT const druck_modul::Funktionen *gastwerk_druck()
{
    return &functions;
}
