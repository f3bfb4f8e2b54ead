#pragma once

// The kitchen's sheet: per table and for the whole event the number of
// each meal, and every guest's allergens and dietary needs by seat, from
// the replies where the database holds them (older layouts hold none: the
// sheet then lists the seats only).

#include "sitzplan/berichte.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <map>

namespace sitzplan {

struct KuechenAngabe
{
    QString menue;        // empty: none chosen
    QStringList allergene; // in the EU order
    QString ernaehrung;
};

struct Kueche
{
    bool menues = false, allergene = false, ernaehrung = false; // which the database holds
    std::map<int, KuechenAngabe> proPerson;                      // by person_pk
};

// "Gluten", "Krebstiere", … for 1 to 14.
QString allergenName(int allergen);

// Reads the event's meals, allergens and dietary needs; tables or columns
// the database lacks are left out. False with the server's text.
bool kuecheLaden(QSqlDatabase db, int festPk, Kueche &kueche, QString *fehler);

// "3 × Fisch, 2 × Vegetarisch, 1 ohne Menü" for these guests (gast rows).
// tisch -1: the whole event, seated or not; ohnePlatz: those without a seat.
inline constexpr int ohnePlatz = -2;
QString menueZahlen(const PlanDaten &d, const Kueche &k, int tisch);

SitzplanBericht erstelleKuechenblatt(const PlanDaten &d, const Kueche &k);
bool schreibeKuechenblatt(const PlanDaten &d, const Kueche &k, const QString &datei, QString *fehler);

} // namespace sitzplan
