#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>

// The part of the report output that needs libqpdf (with GnuTLS behind it)
// and libzint: a module of its own, loaded when the first report is written,
// so that the program's start does not load them.
namespace druck_modul {

// Key ("/Title") and value of one entry of a PDF's document information.
using Eintraege = QList<QPair<QByteArray, QString>>;

struct Funktionen
{
    // Writes the PDF at source with info as its document information to
    // target, its page streams copied as they are. Empty, or the reason it
    // failed.
    QString (*pdf_info)(const QString &source, const QString &target, const Eintraege &info);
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
