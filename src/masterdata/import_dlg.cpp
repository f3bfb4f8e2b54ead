#include "import_dlg.h"

#include "app/app_help.h"
#include "app/gastwerk_app.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace import_plan;
using import_zuordnung::Feld;
using import_zuordnung::Spalte;

namespace {

const QString nicht_importieren = QStringLiteral("(nicht importieren)");

QString aktion_text(Aktion a)
{
    switch (a) {
    case Aktion::Ueberspringen:
        return QStringLiteral("Überspringen");
    case Aktion::Importieren:
        return QStringLiteral("Trotzdem importieren");
    case Aktion::Ergaenzen:
        return QStringLiteral("Nummern und Feste ergänzen");
    }
    return {};
}

QComboBox *aktion_box(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const Aktion a : {Aktion::Ueberspringen, Aktion::Importieren, Aktion::Ergaenzen})
        box->addItem(aktion_text(a), int(a));
    return box;
}

// The action of a duplicate is chosen in place: a chooser per row would
// cost a widget each, and a file of thousands of duplicates would take
// seconds to show.
class AktionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        QComboBox *box = aktion_box(parent);
        box->setObjectName(QStringLiteral("cmb_duplikat"));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        box->setCurrentIndex(box->findData(index.data(Qt::UserRole)));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        model->setData(index, box->currentData(), Qt::UserRole);
        model->setData(index, box->currentText(), Qt::DisplayRole);
    }
};

} // namespace

Tdlg_import::Tdlg_import(const QString &path, QWidget *parent) : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("dlg_import"));
    setWindowTitle(QStringLiteral("Gäste importieren"));
    setProperty("help_context", help_context);
    resize(980, 720);

    auto *layout = new QVBoxLayout(this);
    auto *kopf = new QHBoxLayout;
    lbl_datei = new QLabel(this);
    lbl_datei->setObjectName(QStringLiteral("lbl_datei"));
    kopf->addWidget(lbl_datei, 1);
    kopf->addWidget(new QLabel(QStringLiteral("Zeichensatz:"), this));
    cmb_kodierung = new QComboBox(this);
    cmb_kodierung->setObjectName(QStringLiteral("cmb_kodierung"));
    cmb_kodierung->addItem(QStringLiteral("UTF-8"), int(import_dateien::Kodierung::Utf8));
    cmb_kodierung->addItem(QStringLiteral("Windows-1252"), int(import_dateien::Kodierung::Windows1252));
    kopf->addWidget(cmb_kodierung);
    kopf->addWidget(new QLabel(QStringLiteral("Trennzeichen:"), this));
    cmb_trenner = new QComboBox(this);
    cmb_trenner->setObjectName(QStringLiteral("cmb_trenner"));
    for (const QChar t : import_dateien::trenner())
        cmb_trenner->addItem(import_dateien::trenner_name(t), QString(t));
    kopf->addWidget(cmb_trenner);
    layout->addLayout(kopf);

    auto *vorschau = new QGroupBox(QStringLiteral("Vorschau und Zuordnung der Spalten"), this);
    auto *vl = new QVBoxLayout(vorschau);
    tbl_vorschau = new QTableWidget(vorschau);
    tbl_vorschau->setObjectName(QStringLiteral("tbl_vorschau"));
    tbl_vorschau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_vorschau->verticalHeader()->setDefaultSectionSize(22);
    vl->addWidget(tbl_vorschau);
    layout->addWidget(vorschau, 3);

    auto *unten = new QHBoxLayout;
    auto *festBox = new QGroupBox(QStringLiteral("Feste der Gäste"), this);
    auto *fl = new QVBoxLayout(festBox);
    lst_feste = new QListWidget(festBox);
    lst_feste->setObjectName(QStringLiteral("lst_feste"));
    fl->addWidget(lst_feste);
    unten->addWidget(festBox, 1);

    auto *planBox = new QGroupBox(QStringLiteral("Was der Import tut"), this);
    auto *pl = new QVBoxLayout(planBox);
    lbl_zusammenfassung = new QLabel(planBox);
    lbl_zusammenfassung->setObjectName(QStringLiteral("lbl_zusammenfassung"));
    pl->addWidget(lbl_zusammenfassung);
    lst_stammdaten = new QListWidget(planBox);
    lst_stammdaten->setObjectName(QStringLiteral("lst_stammdaten"));
    lst_stammdaten->setMaximumHeight(70);
    pl->addWidget(lst_stammdaten);
    auto *dl = new QHBoxLayout;
    dl->addWidget(new QLabel(QStringLiteral("Duplikate:"), planBox));
    dl->addStretch(1);
    dl->addWidget(new QLabel(QStringLiteral("Für alle:"), planBox));
    cmb_alle_duplikate = aktion_box(planBox);
    cmb_alle_duplikate->setObjectName(QStringLiteral("cmb_alle_duplikate"));
    dl->addWidget(cmb_alle_duplikate);
    pl->addLayout(dl);
    tbl_duplikate = new QTableWidget(0, 4, planBox);
    tbl_duplikate->setObjectName(QStringLiteral("tbl_duplikate"));
    tbl_duplikate->setHorizontalHeaderLabels(
        {QStringLiteral("Zeile"), QStringLiteral("Gast in der Datei"), QStringLiteral("Schon vorhanden"),
         QStringLiteral("Aktion")});
    tbl_duplikate->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tbl_duplikate->horizontalHeader()->setStretchLastSection(true);
    tbl_duplikate->verticalHeader()->hide();
    tbl_duplikate->setEditTriggers(QAbstractItemView::AllEditTriggers);
    tbl_duplikate->setItemDelegateForColumn(3, new AktionDelegate(tbl_duplikate));
    pl->addWidget(tbl_duplikate);
    lst_fehler = new QListWidget(planBox);
    lst_fehler->setObjectName(QStringLiteral("lst_fehler"));
    lst_fehler->setMaximumHeight(70);
    pl->addWidget(lst_fehler);
    chk_auslassen = new QCheckBox(QStringLiteral("Fehlerhafte Zeilen auslassen"), planBox);
    chk_auslassen->setObjectName(QStringLiteral("chk_auslassen"));
    pl->addWidget(chk_auslassen);
    // One answer for every household the import proposes; the list says which.
    chk_haushalte = new QCheckBox(planBox);
    chk_haushalte->setObjectName(QStringLiteral("chk_haushalte"));
    chk_haushalte->setChecked(true);
    pl->addWidget(chk_haushalte);
    unten->addWidget(planBox, 3);
    layout->addLayout(unten, 3);

    pgb_import = new QProgressBar(this);
    pgb_import->setObjectName(QStringLiteral("pgb_import"));
    pgb_import->setValue(0);
    layout->addWidget(pgb_import);
    auto *buttons = new QDialogButtonBox(this);
    btn_importieren = buttons->addButton(QStringLiteral("Importieren"), QDialogButtonBox::AcceptRole);
    btn_importieren->setObjectName(QStringLiteral("btn_importieren"));
    btn_abbrechen = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    btn_abbrechen->setObjectName(QStringLiteral("btn_abbrechen"));
    btn_zuordnung = buttons->addButton(QStringLiteral("Zuordnung speichern..."), QDialogButtonBox::ActionRole);
    btn_zuordnung->setObjectName(QStringLiteral("btn_zuordnung"));
    btn_hilfe = buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole);
    btn_hilfe->setObjectName(QStringLiteral("btn_hilfe"));
    layout->addWidget(buttons);

    connect(btn_importieren, &QPushButton::clicked, this, [this] { guarded([this] { importieren(); }); });
    connect(btn_abbrechen, &QPushButton::clicked, this, &Tdlg_import::reject);
    connect(btn_zuordnung, &QPushButton::clicked, this, [this] { zuordnungSpeichern(); });
    connect(btn_hilfe, &QPushButton::clicked, this, [] { AppHelp(help_context); });
    connect(cmb_kodierung, &QComboBox::activated, this, [this] {
        guarded([this] { setKodierung(import_dateien::Kodierung(cmb_kodierung->currentData().toInt())); });
    });
    connect(cmb_trenner, &QComboBox::activated, this, [this] {
        guarded([this] { setTrenner(cmb_trenner->currentData().toString().at(0)); });
    });
    connect(cmb_alle_duplikate, &QComboBox::activated, this, [this] {
        const Aktion a = Aktion(cmb_alle_duplikate->currentData().toInt());
        for (int r = 0; r < tbl_duplikate->rowCount(); ++r)
            setAktion(r, a);
    });
    connect(tbl_duplikate, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != 3)
            return;
        const qsizetype i = tbl_duplikate->item(item->row(), 0)->data(Qt::UserRole).toLongLong();
        const Aktion a = Aktion(item->data(Qt::UserRole).toInt());
        if (i >= 0 && i < m_plan.eintraege.size() && m_plan.eintraege.at(i).aktion != a) {
            m_plan.eintraege[i].aktion = a;
            item->setText(aktion_text(a));
            lbl_zusammenfassung->setText(zusammenfassung(m_plan, m_tabelle.zeilen.size()));
        }
    });
    connect(lst_feste, &QListWidget::itemChanged, this, [this] { guarded([this] { pruefen(); }); });

    db_pipe pipe;
    for (const QString &fest : pipe.get_stimme()) {
        if (fest.isEmpty())
            continue;
        auto *item = new QListWidgetItem(fest, lst_feste);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    for (const QString &art : pipe.get_nummer())
        if (!art.isEmpty())
            m_arten.append(art);
    for (const char *art : {"Tel.", "Handy", "E-Mail", "Fax", "Geschäft"})
        if (!m_arten.contains(QString::fromUtf8(art)))
            m_arten.append(QString::fromUtf8(art));

    lesen();
}

void Tdlg_import::lesen()
{
    QString fehler;
    m_gelesen = import_dateien::lies_datei(m_path, m_tabelle, &fehler, m_kodierung ? &*m_kodierung : nullptr,
                                           m_trenner ? &*m_trenner : nullptr);
    if (!m_gelesen) {
        msg::error(fehler);
        return;
    }
    cmb_kodierung->setCurrentIndex(cmb_kodierung->findData(int(m_tabelle.kodierung)));
    const bool csv = m_tabelle.format == import_dateien::Format::Csv;
    cmb_trenner->setEnabled(csv);
    btn_zuordnung->setEnabled(m_tabelle.format != import_dateien::Format::Adressexport);
    cmb_trenner->setCurrentIndex(csv ? cmb_trenner->findData(QString(m_tabelle.trenner)) : -1);
    if (m_tabelle.format == import_dateien::Format::Adressexport) {
        m_zuordnung = import_zuordnung::adressexport();
    } else {
        m_zuordnung = import_zuordnung::gemerkt(m_tabelle.kopf);
        if (m_zuordnung.isEmpty())
            m_zuordnung = import_zuordnung::erkenne(m_tabelle.kopf);
    }
    for (const Spalte &s : std::as_const(m_zuordnung))
        if (s.feld == Feld::Nummer && !m_arten.contains(s.art))
            m_arten.append(s.art);
    const QString art = m_tabelle.format == import_dateien::Format::VCard         ? QStringLiteral("vCard")
                        : m_tabelle.format == import_dateien::Format::Adressexport ? QStringLiteral("Gastwerk-Adressexport")
                        : m_tabelle.trenner == QLatin1Char('\t')                   ? QStringLiteral("Text, Tabulator")
                                                    : QStringLiteral("CSV, Trennzeichen \"%1\"").arg(m_tabelle.trenner);
    lbl_datei->setText(QStringLiteral("%1 (%2, %3 Zeilen)")
                           .arg(QFileInfo(m_path).fileName(), art)
                           .arg(m_tabelle.zeilen.size()));
    zeigeVorschau();
    pruefen();
}

void Tdlg_import::setKodierung(import_dateien::Kodierung kodierung)
{
    m_kodierung = kodierung;
    lesen();
}

void Tdlg_import::setTrenner(QChar trenner)
{
    m_trenner = trenner;
    lesen();
}

void Tdlg_import::zeigeVorschau()
{
    const int spalten = int(m_tabelle.kopf.size());
    const int zeilen = int(std::min<qsizetype>(vorschau_zeilen, m_tabelle.zeilen.size()));
    tbl_vorschau->clear();
    tbl_vorschau->setColumnCount(spalten);
    tbl_vorschau->setRowCount(zeilen + 1);
    tbl_vorschau->setHorizontalHeaderLabels(m_tabelle.kopf);
    QStringList zeilennr{QStringLiteral("Feld")};
    for (int r = 0; r < zeilen; ++r)
        zeilennr << QString::number(m_tabelle.zeilennr.value(r));
    tbl_vorschau->setVerticalHeaderLabels(zeilennr);
    const bool eigen = m_tabelle.format == import_dateien::Format::Adressexport;
    for (int c = 0; c < spalten; ++c) {
        auto *box = new QComboBox(tbl_vorschau);
        box->setObjectName(QStringLiteral("cmb_spalte_%1").arg(c));
        for (const Feld f : import_zuordnung::felder())
            box->addItem(f == Feld::Keins ? nicht_importieren : import_zuordnung::feldname(f),
                         import_zuordnung::name({f, {}}));
        for (const QString &art : std::as_const(m_arten))
            box->addItem(QStringLiteral("Nummer: ") + art, import_zuordnung::name({Feld::Nummer, art}));
        if (eigen)
            for (const Feld f : {Feld::NummerArt, Feld::NummerWert, Feld::Fest})
                box->addItem(import_zuordnung::feldname(f), import_zuordnung::name({f, {}}));
        const Spalte s = m_zuordnung.value(c);
        box->setCurrentIndex(std::max(0, box->findData(import_zuordnung::name(s))));
        box->setEnabled(!eigen);
        tbl_vorschau->setCellWidget(0, c, box);
        connect(box, &QComboBox::activated, this, [this, c, box] {
            Spalte ziel;
            import_zuordnung::aus_name(box->currentData().toString(), ziel);
            guarded([this, c, ziel] { setZuordnung(c, ziel); });
        });
        for (int r = 0; r < zeilen; ++r) {
            QString text = m_tabelle.zeilen.at(r).value(c);
            text.replace(QLatin1String("\r\n"), QStringLiteral(" ⏎ "));
            text.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
            tbl_vorschau->setItem(r + 1, c, new QTableWidgetItem(text));
        }
    }
    tbl_vorschau->resizeColumnsToContents();
    for (int c = 0; c < spalten; ++c)
        tbl_vorschau->setColumnWidth(c, std::clamp(tbl_vorschau->columnWidth(c), 110, 260));
}

void Tdlg_import::setZuordnung(int spalte, const Spalte &ziel)
{
    if (spalte < 0 || spalte >= m_zuordnung.size())
        return;
    m_zuordnung[spalte] = ziel;
    if (auto *box = qobject_cast<QComboBox *>(tbl_vorschau->cellWidget(0, spalte)))
        box->setCurrentIndex(std::max(0, box->findData(import_zuordnung::name(ziel))));
    pruefen();
}

import_zuordnung::Zuordnung Tdlg_import::zuordnung() const
{
    return m_zuordnung;
}

QStringList Tdlg_import::feste() const
{
    QStringList out;
    for (int i = 0; i < lst_feste->count(); ++i)
        if (lst_feste->item(i)->checkState() == Qt::Checked)
            out << lst_feste->item(i)->text();
    return out;
}

void Tdlg_import::pruefen()
{
    if (!m_gelesen)
        return;
    WaitCursor wait;
    try {
        m_plan = planen(m_tabelle, m_zuordnung, feste());
        m_geprueft = true;
    } catch (const DbError &e) {
        msg::error(e.message() + QStringLiteral(" Der Import kann nicht geprüft werden."), e.details());
        m_plan = {};
        m_geprueft = false;
    }
    alle_duplikate(m_plan, Aktion(cmb_alle_duplikate->currentData().toInt()));
    zeigePlan();
}

void Tdlg_import::zeigePlan()
{
    const int dup = m_plan.duplikate();
    lbl_zusammenfassung->setText(zusammenfassung(m_plan, m_tabelle.zeilen.size()));
    lst_stammdaten->clear();
    for (const QString &o : std::as_const(m_plan.neue_orte))
        lst_stammdaten->addItem(QStringLiteral("Neuer Ort: ") + o);
    for (const QString &a : std::as_const(m_plan.neue_anreden))
        lst_stammdaten->addItem(QStringLiteral("Neue Anrede: ") + a);
    for (const QString &a : std::as_const(m_plan.neue_arten))
        lst_stammdaten->addItem(QStringLiteral("Neue Nummernart: ") + a);
    for (const QString &f : std::as_const(m_plan.neue_feste))
        lst_stammdaten->addItem(QStringLiteral("Neues Fest: ") + f);
    lst_stammdaten->setVisible(lst_stammdaten->count() > 0);

    const QSignalBlocker still(tbl_duplikate);
    tbl_duplikate->setRowCount(0);
    tbl_duplikate->setRowCount(dup);
    int r = 0;
    for (qsizetype i = 0; i < m_plan.eintraege.size(); ++i) {
        const Eintrag &e = m_plan.eintraege.at(i);
        if (!e.ist_duplikat)
            continue;
        auto *zeile = new QTableWidgetItem(QString::number(e.gast.zeile));
        zeile->setData(Qt::UserRole, qlonglong(i));
        zeile->setFlags(zeile->flags() & ~Qt::ItemIsEditable);
        tbl_duplikate->setItem(r, 0, zeile);
        auto *gast = new QTableWidgetItem(
            QString(e.gast.name + QLatin1Char(' ') + e.gast.vorname + QStringLiteral(", ") + e.gast.strasse +
                    QLatin1Char(' ') + e.gast.haus_nr)
                .trimmed());
        gast->setFlags(gast->flags() & ~Qt::ItemIsEditable);
        tbl_duplikate->setItem(r, 1, gast);
        auto *da = new QTableWidgetItem(e.duplikat.beschreibung);
        da->setFlags(da->flags() & ~Qt::ItemIsEditable);
        tbl_duplikate->setItem(r, 2, da);
        auto *aktion = new QTableWidgetItem(aktion_text(e.aktion));
        aktion->setData(Qt::UserRole, int(e.aktion));
        tbl_duplikate->setItem(r, 3, aktion);
        ++r;
    }

    lst_fehler->clear();
    for (const Zeilenfehler &f : std::as_const(m_plan.fehler))
        lst_fehler->addItem(QStringLiteral("Zeile %1: %2").arg(f.zeile).arg(f.grund));
    lst_fehler->setVisible(!m_plan.fehler.isEmpty());
    chk_auslassen->setVisible(!m_plan.fehler.isEmpty());

    QStringList haushalte;
    for (const HaushaltVorschlag &h : std::as_const(m_plan.haushalte)) {
        QStringList wer;
        for (qsizetype i : h.eintraege)
            wer << QString(m_plan.eintraege.at(i).gast.vorname + QLatin1Char(' ') + m_plan.eintraege.at(i).gast.name)
                       .trimmed();
        haushalte << (h.name.isEmpty() ? QString() : h.name + QStringLiteral(": ")) + wer.join(QStringLiteral(", ")) +
                         QStringLiteral(" (") + h.grund + QLatin1Char(')');
    }
    chk_haushalte->setText(m_plan.haushalte.size() == 1
                               ? QStringLiteral("1 Haushalt bilden (Gäste mit gleicher Anschrift)")
                               : QStringLiteral("%1 Haushalte bilden (Gäste mit gleicher Anschrift)")
                                     .arg(m_plan.haushalte.size()));
    chk_haushalte->setToolTip(haushalte.join(QLatin1Char('\n')));
    chk_haushalte->setVisible(!m_plan.haushalte.isEmpty());
}

bool Tdlg_import::zuordnungSpeichern()
{
    if (!m_gelesen || m_tabelle.format == import_dateien::Format::Adressexport)
        return false;
    const QFileInfo datei(m_path);
    const QString path = dlg::saveFile(this, QStringLiteral("Zuordnung speichern"),
                                       datei.dir().filePath(datei.completeBaseName() + QStringLiteral("_zuordnung.txt")),
                                       QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
    if (path.isEmpty())
        return false;
    QString fehler;
    if (!import_zuordnung::schreibe_zuordnungsdatei(path, m_tabelle.kopf, m_zuordnung, &fehler)) {
        msg::error(fehler);
        return false;
    }
    msg::information(QStringLiteral("Die Zuordnung ist in %1 gespeichert. gastwerk-cli import --zuordnung liest sie.")
                         .arg(QDir::toNativeSeparators(path)));
    return true;
}

void Tdlg_import::setAktion(int zeile, Aktion aktion)
{
    if (QTableWidgetItem *item = tbl_duplikate->item(zeile, 3))
        item->setData(Qt::UserRole, int(aktion));
}

void Tdlg_import::importieren()
{
    if (!m_gelesen || m_laeuft)
        return;
    // A check that failed (the connection lost) left an empty plan: writing
    // it would report "0 Gäste importiert". Check again and show the plan.
    if (!m_geprueft) {
        pruefen();
        return;
    }
    if (m_plan.feste.isEmpty() && std::any_of(m_plan.eintraege.cbegin(), m_plan.eintraege.cend(),
                                              [](const Eintrag &e) { return !e.fehlerhaft && e.gast.feste.isEmpty(); })) {
        msg::error(QStringLiteral("Bitte mindestens ein Fest wählen: jede Karteikarte braucht eines."));
        return;
    }
    if (std::none_of(m_zuordnung.cbegin(), m_zuordnung.cend(),
                     [](const Spalte &s) { return s.feld == Feld::Name || s.feld == Feld::Vorname; })) {
        msg::error(QStringLiteral("Keine Spalte ist Name oder Vorname zugeordnet."));
        return;
    }
    if (!m_plan.fehler.isEmpty() && !chk_auslassen->isChecked()) {
        QStringList zeilen;
        for (const Zeilenfehler &f : std::as_const(m_plan.fehler))
            zeilen << QStringLiteral("Zeile %1: %2").arg(f.zeile).arg(f.grund);
        msg::error(QStringLiteral("Diese Zeilen können nicht gespeichert werden:\n") + zeilen.join(QLatin1Char('\n')) +
                   QStringLiteral("\nKorrigieren Sie die Datei oder lassen Sie diese Zeilen aus."));
        return;
    }
    if (m_plan.stammdaten_fehlen()) {
        QStringList liste;
        for (int i = 0; i < lst_stammdaten->count(); ++i)
            liste << lst_stammdaten->item(i)->text();
        // Creating them is what the user came for: Enter answers Yes.
        if (!msg::confirmYes(QStringLiteral("Diese Stammdaten werden mit dem Import angelegt:\n") +
                             liste.join(QLatin1Char('\n')) + QStringLiteral("\n\nImport fortsetzen?")))
            return;
    }
    m_plan.haushalte_bilden = chk_haushalte->isChecked();
    m_laeuft = true;
    m_abbrechen = false;
    btn_importieren->setEnabled(false);
    pgb_import->setValue(0);
    m_ergebnis = schreiben(m_plan, true, chk_auslassen->isChecked(), [this](int erledigt, int gesamt) {
        pgb_import->setMaximum(std::max(1, gesamt));
        pgb_import->setValue(erledigt);
        QCoreApplication::processEvents();
        return !m_abbrechen;
    });
    m_laeuft = false;
    btn_importieren->setEnabled(true);
    if (!m_ergebnis.ok) {
        if (m_ergebnis.abgebrochen)
            msg::information(m_ergebnis.fehler);
        else
            msg::error(m_ergebnis.fehler);
        pgb_import->setValue(0);
        return;
    }
    msg::information(QStringLiteral("%1 Gäste importiert, %2 ergänzt, %3 übersprungen.")
                         .arg(m_ergebnis.neu)
                         .arg(m_ergebnis.ergaenzt)
                         .arg(m_ergebnis.uebersprungen));
    // The guests are in whatever happens to the memory of the mapping.
    QString fehler;
    if (m_tabelle.format != import_dateien::Format::Adressexport &&
        !import_zuordnung::merken(m_tabelle.kopf, m_zuordnung, &fehler))
        msg::warning(fehler + QStringLiteral(" Die Gäste sind trotzdem vollständig importiert."));
    accept();
}

void Tdlg_import::reject()
{
    if (m_laeuft) {
        m_abbrechen = true;
        return;
    }
    QDialog::reject();
}
