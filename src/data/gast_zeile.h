#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

// The guest's own row (table person) as every path that makes a guest writes
// it: the record card, db_pipe and the import. One place for
// which value goes to which parameter, so that the paths cannot drift apart.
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

// Inserts the row through the layout's procedure within the caller's
// transaction and returns the new key (0 when the server named none).
// Throws DbError.
int einfuegen(const Werte &w);

// The same row in a multi-row insert (the import writes hundreds at once):
// the statement up to "values ", the number of values a row has, and a
// row's values appended to werte in the statement's order, with the remark
// the procedure does not take (empty: none).
QString block_kopf();
inline constexpr int block_spalten = 15;
void block_werte(QVariantList &werte, const Werte &w, const QString &bemerkung);

} // namespace gast_zeile
