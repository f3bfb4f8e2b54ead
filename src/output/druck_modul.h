#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

// The part of the report output that needs libzint: a module of its own,
// loaded when the first report with barcodes is written, so that the
// program's start does not load it.
namespace druck_modul {

struct Funktionen
{
    // The bars of the EAN-8 code of seven digits (the eighth is the check
    // digit): per bar its left edge and width, in the library's units.
    // Empty when the digits cannot be encoded.
    QList<QPointF> (*ean8_balken)(const QByteArray &seven);
};

// Loads the module on first use. Raises AppError when it cannot be loaded.
const Funktionen &funktionen();

} // namespace druck_modul

// The one symbol the module exports.
extern "C" {
using gastwerk_druck_fn = const druck_modul::Funktionen *(*)();
}
