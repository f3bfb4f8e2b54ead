#include "person/dlg_wuensche.h"

#include <QCheckBox>
#include <QCollator>
#include <QCompleter>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using namespace sitzplan;

namespace person {

Tdlg_wuensche::Tdlg_wuensche(const PlanDaten &daten, QWidget *parent) : QDialog(parent), m_daten(daten)
{
    setObjectName(QStringLiteral("dlg_wuensche"));
    setWindowTitle(QStringLiteral("Wünsche – %1").arg(daten.festName));
    auto *lay = new QVBoxLayout(this);

    auto *zeile = new QHBoxLayout;
    cmbA = new QComboBox;
    cmbA->setObjectName(QStringLiteral("cmb_gast_a"));
    cmbB = new QComboBox;
    cmbB->setObjectName(QStringLiteral("cmb_gast_b"));
    // By family name, then first name, as a German list sorts (umlauts
    // beside their vowel, case ignored); the data is the guest's index.
    // Typing a part of a name finds the guest.
    QCollator deutsch(QLocale(QLocale::German, QLocale::Germany));
    deutsch.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> reihe(m_daten.gaeste.size());
    std::iota(reihe.begin(), reihe.end(), 0);
    std::stable_sort(reihe.begin(), reihe.end(), [&](int a, int b) {
        const GastZeile &x = m_daten.gaeste[a], &y = m_daten.gaeste[b];
        const int c = deutsch.compare(x.name, y.name);
        return c != 0 ? c < 0 : deutsch.compare(x.vorname, y.vorname) < 0;
    });
    for (QComboBox *cmb : {cmbA, cmbB}) {
        for (int i : reihe) {
            const GastZeile &g = m_daten.gaeste[i];
            cmb->addItem(g.vorname.isEmpty() ? g.name : g.name + QStringLiteral(", ") + g.vorname, i);
        }
        cmb->setEditable(true);
        cmb->setInsertPolicy(QComboBox::NoInsert);
        cmb->lineEdit()->setPlaceholderText(QStringLiteral("Gast suchen …"));
        cmb->completer()->setCompletionMode(QCompleter::PopupCompletion);
        cmb->completer()->setFilterMode(Qt::MatchContains);
        cmb->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    }
    cmbArt = new QComboBox;
    cmbArt->setObjectName(QStringLiteral("cmb_art"));
    for (int k = 0; k <= letzteArt; ++k)
        cmbArt->addItem(QStringLiteral("%1%2").arg(artText(Art(k)), istHart(Art(k)) ? QStringLiteral(" (muss)") : QString()), k);
    spnGewicht = new QSpinBox;
    spnGewicht->setObjectName(QStringLiteral("spn_gewicht"));
    spnGewicht->setRange(1, sitzplan::hoechstesGewicht);
    spnGewicht->setValue(5);
    spnGewicht->setPrefix(QStringLiteral("Gewicht "));
    auto *plus = new QPushButton(QStringLiteral("Hinzufügen"));
    plus->setObjectName(QStringLiteral("btn_hinzufuegen"));
    zeile->addWidget(cmbA, 2);
    zeile->addWidget(cmbArt, 1);
    zeile->addWidget(cmbB, 2);
    zeile->addWidget(spnGewicht);
    zeile->addWidget(plus);
    lay->addLayout(zeile);

    tabelle = new QTableWidget(0, 4);
    tabelle->setObjectName(QStringLiteral("tbl_wuensche"));
    tabelle->setHorizontalHeaderLabels(
        {QStringLiteral("Gast"), QStringLiteral("Wunsch"), QStringLiteral("mit Gast"), QStringLiteral("Gewicht")});
    tabelle->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(tabelle);
    auto *minus = new QPushButton(QStringLiteral("Entfernen"));
    minus->setObjectName(QStringLiteral("btn_entfernen"));
    lay->addWidget(minus, 0, Qt::AlignLeft);

    auto *regeln = new QGroupBox(QStringLiteral("Regeln für den automatischen Plan"));
    auto *grid = new QGridLayout(regeln);
    ckbWechsel = new QCheckBox(QStringLiteral("Herr und Frau abwechselnd"));
    ckbWechsel->setObjectName(QStringLiteral("ckb_wechsel"));
    spnWechsel = new QSpinBox;
    spnWechsel->setObjectName(QStringLiteral("spn_wechsel"));
    spnWechsel->setRange(1, sitzplan::hoechstesGewicht);
    spnWechsel->setValue(std::max(1, m_daten.einstellungen.wechselGewicht));
    ckbWechsel->setChecked(m_daten.einstellungen.wechselGewicht > 0);
    spnAllein = new QSpinBox;
    spnAllein->setObjectName(QStringLiteral("spn_allein"));
    spnAllein->setRange(0, sitzplan::hoechstesGewicht);
    spnAllein->setValue(m_daten.einstellungen.alleinGewicht);
    grid->addWidget(ckbWechsel, 0, 0);
    grid->addWidget(spnWechsel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Niemand allein unter Fremden, Gewicht")), 1, 0);
    grid->addWidget(spnAllein, 1, 1);
    for (int k = 0; k < 6; ++k) {
        edtWertName[k] = new QLineEdit(m_daten.wertNamen[k]);
        edtWertName[k]->setObjectName(QStringLiteral("edt_wert%1").arg(k + 1));
        edtWertName[k]->setPlaceholderText(QStringLiteral("Wert %1 (z. B. Altersgruppe)").arg(k + 1));
        spnWert[k] = new QSpinBox;
        spnWert[k]->setObjectName(QStringLiteral("spn_wert%1").arg(k + 1));
        spnWert[k]->setRange(0, sitzplan::hoechstesGewicht);
        spnWert[k]->setValue(m_daten.einstellungen.wertGewicht[k]);
        grid->addWidget(edtWertName[k], 2 + k, 0);
        grid->addWidget(spnWert[k], 2 + k, 1);
    }
    lay->addWidget(regeln);

    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    lay->addWidget(knoepfe);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(plus, &QPushButton::clicked, this, [this] {
        // A name typed that matches no guest adds nothing.
        const int a = cmbA->findText(cmbA->currentText()), b = cmbB->findText(cmbB->currentText());
        if (a < 0 || b < 0)
            return;
        hinzufuegen(cmbA->itemData(a).toInt(), cmbB->itemData(b).toInt(), Art(cmbArt->currentData().toInt()),
                    spnGewicht->value());
    });
    connect(minus, &QPushButton::clicked, this, [this] {
        const int r = tabelle->currentRow();
        if (r >= 0 && r < int(m_daten.wuensche.size())) {
            m_daten.wuensche.erase(m_daten.wuensche.begin() + r);
            tabelleFuellen();
        }
    });
    tabelleFuellen();
    resize(760, 620);
}

void Tdlg_wuensche::hinzufuegen(int a, int b, Art art, int gewicht)
{
    if (a < 0 || b < 0 || a == b || a >= int(m_daten.gaeste.size()) || b >= int(m_daten.gaeste.size()))
        return;
    m_daten.wuensche.push_back({m_daten.gaeste[a].gastPk, m_daten.gaeste[b].gastPk, art, gewicht});
    tabelleFuellen();
}

void Tdlg_wuensche::tabelleFuellen()
{
    tabelle->setRowCount(int(m_daten.wuensche.size()));
    for (int r = 0; r < int(m_daten.wuensche.size()); ++r) {
        const WunschZeile &w = m_daten.wuensche[r];
        const int a = m_daten.gastIndex(w.gastA), b = m_daten.gastIndex(w.gastB);
        tabelle->setItem(r, 0, new QTableWidgetItem(a >= 0 ? m_daten.gaeste[a].anzeigename() : QString()));
        tabelle->setItem(r, 1, new QTableWidgetItem(artText(w.art)));
        tabelle->setItem(r, 2, new QTableWidgetItem(b >= 0 ? m_daten.gaeste[b].anzeigename() : QString()));
        tabelle->setItem(r, 3, new QTableWidgetItem(istHart(w.art) ? QStringLiteral("muss") : QString::number(w.gewicht)));
    }
}

PlanDaten Tdlg_wuensche::ergebnis() const
{
    PlanDaten d = m_daten;
    d.einstellungen.wechselGewicht = ckbWechsel->isChecked() ? spnWechsel->value() : 0;
    d.einstellungen.alleinGewicht = spnAllein->value();
    for (int k = 0; k < 6; ++k) {
        d.wertNamen[k] = edtWertName[k]->text().trimmed();
        d.einstellungen.wertGewicht[k] = spnWert[k]->value();
    }
    return d;
}

} // namespace person
