#pragma once

// Small dialogs of the seating window: a table's name and seat count, a
// guest's initials and rating values (labelled with the names the user
// gave them). They only collect values; the plan decides what is written.

#include "sitzplan/speicher.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QSpinBox;

namespace person {

class Tdlg_tisch : public QDialog
{
    Q_OBJECT

public:
    Tdlg_tisch(const sitzplan::TischZeile &tisch, QWidget *parent = nullptr);
    QLineEdit *edtName;
    QSpinBox *spnPlaetze;
};

class Tdlg_gast : public QDialog
{
    Q_OBJECT

public:
    Tdlg_gast(const sitzplan::PlanDaten &daten, const sitzplan::GastZeile &gast, QWidget *parent = nullptr);
    // Empty fields are no value.
    std::array<std::optional<int>, 6> werte() const;
    QLineEdit *edtInitialen;
    QLineEdit *edtWert[6];
};

// Who sits at the head table, asked when the plan is made while a head
// table has no guest of honour: the bride and groom, their witnesses. The
// guests checked become guests of honour.
class Tdlg_brauttisch : public QDialog
{
    Q_OBJECT

public:
    Tdlg_brauttisch(const sitzplan::PlanDaten &daten, QWidget *parent = nullptr);
    // gast_pk of the guests checked.
    std::vector<int> gewaehlt() const;
    QLineEdit *edtSuche;
    QListWidget *lstGaeste;
};

} // namespace person
