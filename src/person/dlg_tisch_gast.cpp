#include "person/dlg_tisch_gast.h"

#include "data/feldregeln.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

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
    spnPlaetze->setRange(1, sitzplan::plaetzeHoechstens);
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

Tdlg_brauttisch::Tdlg_brauttisch(const sitzplan::PlanDaten &daten, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_brauttisch"));
    setWindowTitle(QStringLiteral("Brauttisch – %1").arg(daten.festName));
    auto *lay = new QVBoxLayout(this);
    auto *hinweis = new QLabel(QStringLiteral("Am Brauttisch sitzt noch niemand fest. Wer gehört an den Tisch des "
                                              "Brautpaars (Braut, Bräutigam, Trauzeugen)?"));
    hinweis->setWordWrap(true);
    lay->addWidget(hinweis);
    edtSuche = new QLineEdit;
    edtSuche->setObjectName(QStringLiteral("edt_suche"));
    edtSuche->setPlaceholderText(QStringLiteral("Gast suchen …"));
    lay->addWidget(edtSuche);
    lstGaeste = new QListWidget;
    lstGaeste->setObjectName(QStringLiteral("lst_brauttisch"));
    QCollator deutsch(QLocale(QLocale::German, QLocale::Germany));
    deutsch.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<const sitzplan::GastZeile *> reihe;
    for (const sitzplan::GastZeile &g : daten.gaeste)
        if (g.platzierbar())
            reihe.push_back(&g);
    std::stable_sort(reihe.begin(), reihe.end(), [&](const sitzplan::GastZeile *a, const sitzplan::GastZeile *b) {
        const int c = deutsch.compare(a->name, b->name);
        return c != 0 ? c < 0 : deutsch.compare(a->vorname, b->vorname) < 0;
    });
    for (const sitzplan::GastZeile *g : reihe) {
        auto *item = new QListWidgetItem(g->vorname.isEmpty() ? g->name : g->name + QStringLiteral(", ") + g->vorname,
                                         lstGaeste);
        item->setData(Qt::UserRole, g->gastPk);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lay->addWidget(lstGaeste);
    connect(edtSuche, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (int k = 0; k < lstGaeste->count(); ++k)
            lstGaeste->item(k)->setHidden(!lstGaeste->item(k)->text().contains(text.trimmed(), Qt::CaseInsensitive));
    });
    auto *knoepfe = new QDialogButtonBox;
    knoepfe->addButton(QStringLiteral("An den Brauttisch"), QDialogButtonBox::AcceptRole);
    knoepfe->addButton(QStringLiteral("Ohne Ehrengäste setzen"), QDialogButtonBox::RejectRole);
    lay->addWidget(knoepfe);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(420, 480);
}

std::vector<int> Tdlg_brauttisch::gewaehlt() const
{
    std::vector<int> result;
    for (int k = 0; k < lstGaeste->count(); ++k)
        if (lstGaeste->item(k)->checkState() == Qt::Checked)
            result.push_back(lstGaeste->item(k)->data(Qt::UserRole).toInt());
    return result;
}

} // namespace person
