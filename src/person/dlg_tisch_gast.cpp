#include "person/dlg_tisch_gast.h"

#include "data/feldregeln.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace sitzplan;

namespace person {

namespace {

QDialogButtonBox *knoepfe(QDialog *d)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

} // namespace

Tdlg_tisch::Tdlg_tisch(const TischZeile &tisch, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_tisch"));
    setWindowTitle(QStringLiteral("Tisch %1").arg(tisch.tisch.name));
    auto *form = new QFormLayout(this);
    edtName = new QLineEdit(tisch.tisch.name);
    edtName->setObjectName(QStringLiteral("edt_name"));
    edtName->setMaxLength(feldregeln::laenge("sp_tisch", "name"));
    spnPlaetze = new QSpinBox;
    spnPlaetze->setObjectName(QStringLiteral("spn_plaetze"));
    spnPlaetze->setRange(1, 60);
    spnPlaetze->setValue(tisch.tisch.plaetze);
    form->addRow(QStringLiteral("Name oder Nummer:"), edtName);
    form->addRow(QStringLiteral("Plätze:"), spnPlaetze);
    form->addRow(knoepfe(this));
}

Tdlg_gast::Tdlg_gast(const PlanDaten &daten, const GastZeile &gast, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_gast"));
    setWindowTitle(gast.anzeigename());
    auto *form = new QFormLayout(this);
    edtInitialen = new QLineEdit(gast.initialen);
    edtInitialen->setObjectName(QStringLiteral("edt_initialen"));
    edtInitialen->setMaxLength(feldregeln::laenge("gast", "initialen"));
    form->addRow(QStringLiteral("Initialen:"), edtInitialen);
    for (int k = 0; k < 6; ++k) {
        edtWert[k] = new QLineEdit(gast.wert[k] ? QString::number(*gast.wert[k]) : QString());
        edtWert[k]->setObjectName(QStringLiteral("edt_wert%1").arg(k + 1));
        edtWert[k]->setValidator(new QIntValidator(edtWert[k]));
        edtWert[k]->setPlaceholderText(QStringLiteral("kein Wert"));
        auto *label = new QLabel(daten.wertName(k) + QLatin1Char(':'));
        label->setObjectName(QStringLiteral("lbl_wert%1").arg(k + 1));
        form->addRow(label, edtWert[k]);
    }
    form->addRow(knoepfe(this));
}

std::array<std::optional<int>, 6> Tdlg_gast::werte() const
{
    std::array<std::optional<int>, 6> w;
    for (int k = 0; k < 6; ++k) {
        bool ok = false;
        const int v = edtWert[k]->text().trimmed().toInt(&ok);
        if (ok)
            w[k] = v;
    }
    return w;
}

} // namespace person
