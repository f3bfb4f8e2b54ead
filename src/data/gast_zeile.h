#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

// The guest's own row (table person) as every path that makes or corrects a
// guest writes it: the record card, db_pipe, the import and a companion made
// from the guest list. One place for which value goes to which column or
// parameter, so that the paths cannot drift apart.
namespace gast_zeile {

struct Werte
{
    QString strasse;
    int ort_fk = 0;
    QString name;
    QString vorname;
    bool hat_geburtsdatum = false; // else the layout's date for none is stored
    QDate geburtsdatum;
    int eintritsjahr = 0;
    bool eingeladen = false;
    int anrede_fk = 0;
    QString haus_nr;
    QString geworben;
    QString adr_zusatz;
    bool geschenk = false;
    bool danke = false;
    bool antwort = false;
};

// A column of the row and the value it stores.
struct Spalte
{
    QLatin1String name;
    QVariant wert;
};

// Every column of w with its stored value (texts composed and never NULL,
// the layout's date for none, flags as 0 or 1), in the order of the
// multi-row insert.
QList<Spalte> spalten(const Werte &w);
// The value w stores in the named column; an invalid QVariant for a column
// the row's values do not hold.
QVariant wert(const Werte &w, QLatin1String spalte);

// Inserts the row through the layout's procedure within the caller's
// transaction and returns the new key (0 when the server named none).
// Throws DbError.
int einfuegen(const Werte &w);

// Writes every column of w over the row person_pk (its remark and the
// columns of households and needs stay) within the caller's transaction;
// no row of that key is no error. Throws DbError.
void aendern(int person_pk, const Werte &w);

// A companion of a guest: his place, salutation, invitation and household,
// a name of its own and the rest of the row as the table leaves it empty.
struct Begleitung
{
    QVariant ort_fk;
    QVariant anrede_fk;
    QString name; // cut to the column's length here
    int haushalt_fk = 0;
    int begleitung_von = 0;
    QVariant eingeladen;
};
// Inserts the companion's row within the caller's transaction and returns
// its key. Throws DbError.
int begleitung_einfuegen(const Begleitung &b);

// The same row in a multi-row insert (the import writes hundreds at once):
// the statement up to "values ", the number of values a row has, and a
// row's values appended to werte in the statement's order, with the remark
// the procedure does not take (empty: none).
QString block_kopf();
inline constexpr int block_spalten = 15;
void block_werte(QVariantList &werte, const Werte &w, const QString &bemerkung);

} // namespace gast_zeile
