#pragma once

// The printed pieces that fit real stationery: labels on a chosen sheet,
// window envelopes, the guest list of one row per guest and the thank-you
// letters, each laid out from the database for the chosen events. The
// program's commands and gastwerk-cli hand the same templates to the output.

#include "output/druck_einstellungen.h"
#include "output/etiketten_bogen.h"
#include "output/id_liste.h"
#include "output/report.h"

#include <QDate>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

namespace druck_auftraege {

struct Auswahl
{
    IdListe fest;
    bool nurGeladene = false;
};

// --- Labels -----------------------------------------------------------------

// One label per recipient (household or guest) of the chosen events on sheet
// b from label start on. Throws DbError, and AppError when a block would be
// set smaller than kleinstePunkte in the sheet's labels.
bericht::Template etiketten(const Auswahl &auswahl, const bogen::Bogen &b, int start,
                            const druck_einstellungen::Einstellungen &e);

// The recipients of the chosen events whose address has no street or no
// place ("Olaf Ohneort"): their label or envelope would carry the name
// alone. Throws DbError.
QStringList ohneAnschrift(const Auswahl &auswahl);

// --- Envelopes --------------------------------------------------------------

struct Umschlag
{
    QString name; // "DL", "C6/5", "C6", "C5"
    QSizeF mm; // across
    QRectF fenster; // the window, from the top-left corner
};

// The four formats; name as typed ("c6/5" too); false when none.
QList<Umschlag> umschlaege();
bool umschlag(const QString &name, Umschlag *u);

// The zone of the window the address lines go in, below the sender line.
QRectF anschriftZone(const Umschlag &u);

// One envelope per recipient: the sender's lines at the top left, the
// sender line and the recipient's block in the window. Throws DbError.
bericht::Template umschlaege(const Auswahl &auswahl, const Umschlag &u,
                             const druck_einstellungen::Einstellungen &e);

// --- Guest list -------------------------------------------------------------

// One row per guest and event: name, first name, address, the numbers of the
// kinds in nummer (one column, wrapped), invited; where the database has
// them, reply and meal, and the table of the seating plan. Headings on every
// sheet, the count under each event, the total at the end. Throws DbError.
bericht::Template gaesteliste(const Auswahl &auswahl, const IdListe &nummer, const QDate &heute);

// --- Thank-you letters ------------------------------------------------------

struct Geschenk
{
    int geschenk = 0;
    int person = 0;
    QString gast; // "Müller Hans"
    QString was;
    QDate wann;
};

// The gifts of the chosen events' guests not yet thanked, by date. Throws DbError.
QList<Geschenk> dankOffen(const Auswahl &auswahl);

// The text every letter starts from, with its fields.
QString standardVorlage();

// The letter text for one recipient: {Anrede} (their letter salutation),
// {Vorname}, {Name}, {Geschenk} (the gifts, "die Vase und das Buch"),
// {Datum} (the days they were given) and {Heute} replaced; other braces stay.
QString brieftext(const QString &vorlage, const QString &anrede, const QString &vornamen, const QString &name,
                  const QList<Geschenk> &geschenke, const QDate &heute);

// What stands in braces in the template and is none of the fields above
// ("{Vornamen}", "{Foo}"), each once, in the order written: printed as it
// stands, so the user is asked first.
QStringList unbekannteFelder(const QString &vorlage);

struct Briefe
{
    bericht::Template vorlage;
    // The gifts the letters thank for, to be marked afterwards.
    QList<int> geschenke;
    int anzahl = 0;
};

// One A4 letter (DIN 5008 form B) per recipient with gifts not yet thanked:
// sender, sender line and address in the window, the date, the text.
// Throws DbError.
Briefe dankbriefe(const Auswahl &auswahl, const QString &vorlage, const druck_einstellungen::Einstellungen &e,
                  const QDate &heute);

// Marks the gifts thanked in one transaction: all of them or none. Gifts
// another planner marked (or deleted) since they were read leave everything
// as it was. vorCommit runs just before the commit (a test seam). Throws
// DbError.
void alsVerdanktMarkieren(const QList<int> &geschenke, const std::function<void()> &vorCommit = {});

// Reads a letter template file (UTF-8); false with the reason when it cannot.
bool vorlageLesen(const QString &datei, QString *text, QString *fehler);
// Writes it whole or leaves the earlier file; false with the reason.
bool vorlageSpeichern(const QString &datei, const QString &text, QString *fehler);

// --- Output -----------------------------------------------------------------

// Hands the laid-out pages to the output in force as a PDF, or to the
// printer; false when there was no page to write.
bool ausgeben(const bericht::Template &t, bool pdf);

} // namespace druck_auftraege
