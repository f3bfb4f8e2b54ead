#include "fuzz_common.h"
#include "output/etiketten_bogen.h"

#include <QRectF>

#include <cmath>

// The reader of label sheet templates on any bytes: it never fails, and
// every sheet it hands back can be printed on: finite cells of the label's
// size on the paper, at most 1000 of them, in reading order, and the grid
// counts its rows and columns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    const bogen::Gelesen gelesen = bogen::lesen(xml);
    FUZZ_CHECK(gelesen.fehler.isEmpty() || gelesen.boegen.isEmpty(), gelesen.fehler);
    for (const bogen::Bogen &b : gelesen.boegen) {
        FUZZ_CHECK(!b.hersteller.isEmpty() && !b.nummer.isEmpty(), b.name());
        if (!b.gleichWie.isEmpty()) {
            FUZZ_CHECK(b.zellen.isEmpty(), b.name());
            continue;
        }
        FUZZ_CHECK(!b.zellen.isEmpty() && b.zellen.size() <= 1000, QString::number(b.zellen.size()));
        FUZZ_CHECK(b.etikettMm.width() > 0 && b.etikettMm.height() > 0, b.name());
        FUZZ_CHECK(b.randMm >= 0 && b.randMm <= std::min(b.etikettMm.width(), b.etikettMm.height()) / 2, b.name());
        FUZZ_CHECK(b.spalten >= 1 && b.zeilen >= 1 && b.spalten * b.zeilen >= b.zellen.size(), b.raster());
        const QRectF blatt = QRectF(QPointF(0, 0), b.blattMm).adjusted(-1, -1, 1, 1);
        for (qsizetype i = 0; i < b.zellen.size(); ++i) {
            const QRectF &z = b.zellen.at(i);
            FUZZ_CHECK(std::isfinite(z.left()) && std::isfinite(z.top()) && blatt.contains(z), b.name());
            FUZZ_CHECK(z.size() == b.etikettMm, b.name());
            if (i > 0) {
                const QRectF &v = b.zellen.at(i - 1);
                FUZZ_CHECK(v.top() < z.top() + 0.5 && (std::abs(v.top() - z.top()) >= 0.5 || v.left() <= z.left()),
                           b.name());
            }
        }
    }
    return 0;
}
