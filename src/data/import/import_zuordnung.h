#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which guest field each column of an import file fills.
namespace import_zuordnung {

enum class Feld {
    Keins,
    Anrede,
    Name,
    Vorname,
    Strasse,
    Hausnummer,
    Adresszusatz,
    PLZ,
    Ort,
    Geburtsdatum,
    JahrErstesTreffen,
    BekanntDurch,
    Bemerkung,
    Eingeladen,
    Versendet,
    Verdankt,
    Geantwortet,
    Nummer,    // a number of the kind art
    NummerArt, // the address export's kind column, for the number in NummerWert
    NummerWert,
    Fest, // the address export's event
    // Who is coming: the household a row belongs to (rows with the same
    // text form one), age group, needs, and the reply and meal for the
    // events chosen for every guest.
    Haushalt,
    Altersgruppe,
    Allergene,
    Ernaehrung,
    Zusage,
    Menue,
};

struct Spalte
{
    Feld feld = Feld::Keins;
    QString art; // Nummer: the number kind
    bool operator==(const Spalte &) const = default;
};
using Zuordnung = QList<Spalte>;

// The fields a column can be set to, in the order the dialog offers them
// (without Nummer, NummerArt, NummerWert and Fest), and their German names.
QList<Feld> felder();
QString feldname(Feld feld);
// The field of a German name as feldname gives it ("Nummer:Handy" names a
// number kind); false for an unknown name.
bool aus_name(const QString &name, Spalte &spalte);
QString name(const Spalte &spalte);

// Folds a text for comparing: lower case, umlauts as ae/oe/ue, ß as ss,
// other accents dropped.
QString falte(const QString &text);

// The field a heading names, German or English ("Nachname", "Last Name",
// "E-Mail 2", "Mobil", "Postleitzahl", …); Keins when unknown.
Spalte erkenne(const QString &kopf);
Zuordnung erkenne(const QStringList &kopf);
// The columns of Gastwerk's address export, its event last.
Zuordnung adressexport();

// A mapping file: one line "Überschrift=Feld" per column, Feld as feldname
// gives it or "Nummer:ART"; an empty Feld leaves the column out. Columns the
// file does not name are left out. False with the German reason.
bool lies_zuordnungsdatei(const QString &path, const QStringList &kopf, Zuordnung &zuordnung, QString *fehler);
QString als_text(const QStringList &kopf, const Zuordnung &zuordnung);
// Writes als_text to path (UTF-8). An earlier file of that name is replaced
// only when the new one is written whole; false with the German reason.
bool schreibe_zuordnungsdatei(const QString &path, const QStringList &kopf, const Zuordnung &zuordnung,
                              QString *fehler);

// The mapping last used for files with these headings, remembered in the
// user's settings; an empty list when none.
Zuordnung gemerkt(const QStringList &kopf);
// The settings file is replaced only when written whole, so a full disk
// keeps the mappings remembered before; false with the German reason then.
bool merken(const QStringList &kopf, const Zuordnung &zuordnung, QString *fehler = nullptr);

} // namespace import_zuordnung
