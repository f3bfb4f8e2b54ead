#pragma once

// Label sheets as sold in shops, read at run time from the label templates
// of the free desktops (Debian's glabels-data): maker, number, the sheet's
// paper and every label cell in millimetres. Also the program's own 2 × 8
// layout under the name "Gastwerk Standard".

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

namespace bogen {

struct Bogen
{
    QString hersteller;
    QString nummer;
    QString beschreibung;
    QString papier; // "A4", "US-Letter"
    QSizeF blattMm;
    QSizeF etikettMm;
    double eckeMm = 0; // radius of round corners
    double randMm = 0; // the template's margin inside a label
    // Every label on the sheet, counted row by row from the top left.
    QList<QRectF> zellen;
    int spalten = 0;
    int zeilen = 0;
    // A template that only names another of the same maker ("equiv"),
    // before it is resolved.
    QString gleichWie;

    // "Zweckform 3475"; the program's own layout is "Gastwerk Standard".
    QString name() const;
    // "70,1 × 36 mm"
    QString groesse() const;
    // "3 × 8"
    QString raster() const;
};

struct Gelesen
{
    QList<Bogen> boegen;
    // Templates of shapes or papers the labels are not printed on (round,
    // oval and CD labels; papers other than A4 and Letter).
    int uebergangen = 0;
    // Empty unless the file is not well-formed XML of label templates.
    QString fehler;
};

// One template file's text. Nothing in it is trusted: lengths must be
// finite and positive, a sheet holds at most 1000 labels.
Gelesen lesen(const QByteArray &xml);

// A length with its unit ("70mm", "1.5in", "3.2cm", "2pc", "198.57pt"; a bare
// number is in points) in millimetres; false when it is none.
bool laenge(QStringView text, double *mm);

// Where the templates lie: $GASTWERK_ETIKETTEN_VORLAGEN, else the folder
// glabels-data installs.
QString vorlagenOrdner();

// Every sheet of the folder's template files with "equiv" entries resolved,
// sorted by maker and number, "Gastwerk Standard" first. fehler gets the
// files that could not be read (the others are still used).
QList<Bogen> alle(const QString &ordner = vorlagenOrdner(), QString *fehler = nullptr);

// The program's own layout: 2 × 8 labels of 93 × 35 mm, 12 mm from the left
// and 3 mm from the top of an A4 sheet.
Bogen standard();

// The sheets whose maker and number hold every word of text ("3475",
// "L7163", "Herma 4464"), in the order given; all for an empty text.
QList<Bogen> suchen(const QList<Bogen> &boegen, const QString &text);

// The sheet of that name ("Zweckform 3475", case and blanks aside); null when none.
const Bogen *finden(const QList<Bogen> &boegen, const QString &name);

} // namespace bogen
