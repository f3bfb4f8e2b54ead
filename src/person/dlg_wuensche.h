#pragma once

// The wishes of a plan: pairs of guests with kind and weight, and the
// plan's preferences (Herr and Frau alternating, nobody alone, the six
// rating values with their names and weights).

#include "sitzplan/speicher.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace person {

class Tdlg_wuensche : public QDialog
{
    Q_OBJECT

public:
    Tdlg_wuensche(const sitzplan::PlanDaten &daten, QWidget *parent = nullptr);

    // Adds a wish between two guests (indexes into the plan's guests; the
    // pickers hold them sorted by name, each item's data its index).
    void hinzufuegen(int a, int b, sitzplan::Art art, int gewicht);
    sitzplan::PlanDaten ergebnis() const;

    QComboBox *cmbA, *cmbB, *cmbArt;
    QSpinBox *spnGewicht;
    QTableWidget *tabelle;
    QCheckBox *ckbWechsel;
    QSpinBox *spnWechsel, *spnAllein;
    QLineEdit *edtWertName[6];
    QSpinBox *spnWert[6];

private:
    void tabelleFuellen();
    sitzplan::PlanDaten m_daten;
};

} // namespace person
