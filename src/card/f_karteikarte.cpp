#include "f_karteikarte.h"

#include "app/command_host.h"
#include "app/gastwerk_app.h"
#include "app/hint.h"
#include "app/ui_resources.h"
#include "data/feldregeln.h"
#include "card/antwort_seite.h"
#include "card/card_dialogs.h"
#include "card/kat_zuordnen.h"
#include "data/db_pipe.h"
#include "data/karte_speichern.h"
#include "data/rechte.h"
#include "db/app_error.h"
#include "output/report_commands.h"
#include "platform/dialogs.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/zeichen_grenze.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

const QString Tf_child_form::registry_key = QStringLiteral("\\Software\\Quenbrik\\mitglieder");

namespace {

const QString datum_kurz = QStringLiteral("dd.MM.yyyy");
const QString datum_lang = QStringLiteral("dddd, d. MMMM yyyy");
const int zeilen_abstand = 22;
const int geschenk_max = feldregeln::laenge("geschenk", "was");

void setHint(QWidget *w, const QString &text)
{
    w->setToolTip(hint::shortPart(text));
    w->setStatusTip(hint::longPart(text));
}

// A field of the guest's row takes as many characters as its column holds.
void begrenzt(QLineEdit *edit, const char *spalte)
{
    const int laenge = feldregeln::laenge("person", spalte);
    zeichen_grenze::setzen(edit, laenge);
    setHint(edit, QStringLiteral("max %1 Zeichen").arg(laenge));
}

QLabel *label(const QString &text, QWidget *parent, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    return l;
}

template <typename W> W *placed(W *w, const char *name, int x, int y, int width, int height = 21)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

// A field the user cannot type in, shown on the window's background.
void greyed(QLineEdit *field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
}

int toInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString cell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// The editors of the gift grid: the date with a calendar to pick from,
// "ja"/"nein" for the thanked flag, plain text for the description.
class GeschenkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = nullptr;
        if (index.column() == 0) {
            auto *edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("edt_geschenk_datum"));
            QAction *pick =
                edit->addAction(command_icon(QStringLiteral("x-office-calendar")), QLineEdit::TrailingPosition);
            pick->setObjectName(QStringLiteral("act_kalender"));
            pick->setToolTip(QStringLiteral("Kalender"));
            QObject::connect(pick, &QAction::triggered, edit, [edit] {
                auto *calendar = new QCalendarWidget(edit);
                calendar->setObjectName(QStringLiteral("cal_geschenk"));
                calendar->setWindowFlags(Qt::Popup);
                calendar->setAttribute(Qt::WA_DeleteOnClose);
                calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
                const QDate typed = card::geschenkDatum(edit->text());
                calendar->setSelectedDate(typed.isValid() ? typed : gw_clock::today());
                QObject::connect(calendar, &QCalendarWidget::clicked, edit, [edit, calendar](const QDate &d) {
                    edit->setText(card::geschenkDatumText(d));
                    calendar->close();
                    edit->setFocus();
                });
                calendar->move(edit->mapToGlobal(QPoint(0, edit->height())));
                calendar->show();
            });
            editor = edit;
        } else if (index.column() == 2) {
            auto *box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("cob_geschenk_danke"));
            box->addItems({QStringLiteral("ja"), QStringLiteral("nein")});
            editor = box;
        } else {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        }
        card::releaseCommandKeys(editor);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const QString text = index.data().toString().toLower();
            box->setCurrentIndex(text == QLatin1String("ja") ? 0 : 1);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            model->setData(index, box->currentText());
            return;
        }
        if (index.column() == 0) {
            // A date typed without leading zeros is shown as the grid shows dates.
            auto *edit = static_cast<QLineEdit *>(editor);
            const QDate date = card::geschenkDatum(edit->text());
            model->setData(index, date.isValid() ? card::geschenkDatumText(date) : edit->text());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

// --- Date of birth -------------------------------------------------------------------------

DatumMitHaken::DatumMitHaken(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_haken = new QCheckBox(this);
    m_haken->setObjectName(QStringLiteral("dtp_geburt_haken"));
    m_datum = new QDateEdit(this);
    m_datum->setObjectName(QStringLiteral("dtp_geburt_datum"));
    m_datum->setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_datum->setCalendarPopup(true);
    m_datum->setMinimumDate(QDate(1900, 1, 1));
    m_datum->setDisplayFormat(datum_kurz);
    m_datum->setEnabled(false);
    layout->addWidget(m_haken);
    layout->addWidget(m_datum, 1);
    connect(m_haken, &QCheckBox::toggled, m_datum, &QWidget::setEnabled);
    connect(m_haken, &QCheckBox::clicked, this, &DatumMitHaken::userChanged);
    connect(m_datum, &QDateEdit::dateChanged, this, &DatumMitHaken::userChanged);
}

bool DatumMitHaken::isChecked() const
{
    return m_haken->isChecked();
}

void DatumMitHaken::setChecked(bool on)
{
    m_haken->setChecked(on);
}

QDate DatumMitHaken::date() const
{
    return m_datum->date();
}

void DatumMitHaken::setDate(const QDate &date)
{
    m_datum->setDate(date);
    m_haken->setChecked(true);
}

void DatumMitHaken::setDisplayFormat(const QString &format)
{
    m_datum->setDisplayFormat(format);
}

void DatumMitHaken::setDatumBreite(int pixels)
{
    m_datum->setFixedWidth(pixels);
    resize(m_haken->sizeHint().width() + layout()->spacing() + pixels, height());
}

QString DatumMitHaken::displayFormat() const
{
    return m_datum->displayFormat();
}

// --- Creation ------------------------------------------------------------------------------

Tf_child_form::Tf_child_form(CommandHost *owner) : QWidget(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("f_child_form"));
    ++m_intern;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(toolbar);
    Page_Child = new QTabWidget(this);
    Page_Child->setObjectName(QStringLiteral("Page_Child"));
    layout->addWidget(Page_Child, 1);
    buildAdresse();
    buildZusatz();
    buildGeschenk();
    buildBemerkung();
    tab_antworten = new AntwortSeite;
    Page_Child->addTab(tab_antworten, QStringLiteral("Antworten"));
    connect(tab_antworten, &AntwortSeite::geaendert, this, &Tf_child_form::markChanged);
    for (QLineEdit *field : findChildren<QLineEdit *>())
        card::releaseCommandKeys(field);
    card::releaseCommandKeys(mem_bemerkung);
    card::releaseCommandKeys(sgr_geschenk);
    resize(design_width, design_height);

    m_sub = new QMdiSubWindow;
    m_sub->setObjectName(QStringLiteral("karteikarte"));
    m_sub->setAttribute(Qt::WA_DeleteOnClose);
    m_sub->setWidget(this);
    m_sub->setWindowTitle(QStringLiteral("Karteikarte von "));
    m_owner->mdiArea()->addSubWindow(m_sub);
    // The child window's own hint adds its frame and title bar to the card's.
    m_sub->resize(m_sub->sizeHint());

    connect(m_owner->mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        // Only a change of the active card counts: the main window regaining
        // the focus after a dialog reports its card again, or none.
        if (!w)
            return;
        const bool neu = w == m_sub && !m_aktiv;
        m_aktiv = w == m_sub;
        if (neu)
            guarded([this] { FormActivate(); });
    });

    // Creation proper, in its order: size, data access, lookups, grid, rights.
    readSize();
    m_pipe = std::make_unique<db_pipe>();
    geschenk_ids.clear();
    nummer_zeilen.clear();
    loadLookups();
    sgr_geschenk->setColumnWidth(0, 100);
    sgr_geschenk->setColumnWidth(1, 300);
    sgr_geschenk->setColumnWidth(2, 50);
    recht = m_owner->sessionLevel();
    karteirechte(recht);
    Page_ChildChange(seite_adresse);
    geaendert = false;
    --m_intern;
}

Tf_child_form::~Tf_child_form() = default;

void Tf_child_form::buildToolbar()
{
    toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("tbr_karte"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(16, 16));
    auto make = [this](QAction *&a, const char *name, const QString &caption, const QString &hintText, const char *icon,
                       const QKeySequence &key = QKeySequence()) {
        a = new QAction(command_icon(QString::fromLatin1(icon)), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint::shortPart(hintText));
        a->setStatusTip(hint::longPart(hintText));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // Each open card has its own; the one holding the focus answers.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        toolbar->addAction(a);
    };
    make(act_speichern, "act_speichern", QStringLiteral("&Speichern"),
         QStringLiteral("Speichern |Daten in DB schreiben"), "document-save", QKeySequence(Qt::CTRL | Qt::Key_S));
    make(act_abbrechen, "act_abbrechen", QStringLiteral("&Abbrechen"),
         QStringLiteral("Abbrechen |Verarbeitung abrechen"), "process-stop", QKeySequence(Qt::CTRL | Qt::Key_X));
    make(act_plus, "act_plus", QStringLiteral("&Hinzufügen"), QStringLiteral("Hinzufügen |Fügt ein Eintrag hinzu"),
         "list-add");
    make(act_minus, "act_minus", QStringLiteral("&Löschen"), QStringLiteral("Löschen| Löscht ein Eintrag"),
         "list-remove");
    toolbar->addSeparator();
    make(act_drucken, "act_drucken", QStringLiteral("&Drucken"), QStringLiteral("Drucken| Karteikarte Drucken"),
         "document-print");
    make(act_pdf, "act_pdf", QStringLiteral("PDF Datei..."),
         QStringLiteral("Person in PDF|Ausgabe der Personendaten im PDF Format"), "x-office-document");
    toolbar->addSeparator();
    make(act_hilfe, "act_hilfe", QStringLiteral("Hilfe"), QStringLiteral("Hilfe|Hilfe zu Karteikarte aufrufen"),
         "help-contents");

    connect(act_speichern, &QAction::triggered, this, [this] { guarded([this] { act_speichernExecute(); }); });
    connect(act_abbrechen, &QAction::triggered, this, [this] { act_abbrechenExecute(); });
    connect(act_plus, &QAction::triggered, this, [this] { guarded([this] { act_plusExecute(); }); });
    connect(act_minus, &QAction::triggered, this, [this] { guarded([this] { act_minusExecute(); }); });
    connect(act_drucken, &QAction::triggered, this, [this] { guarded([this] { act_druckenExecute(); }); });
    connect(act_pdf, &QAction::triggered, this, [this] { guarded([this] { act_pdfExecute(); }); });
    connect(act_hilfe, &QAction::triggered, this, [this] { emit helpRequested(help_context); });
}

void Tf_child_form::buildAdresse()
{
    tab_adresse = new QWidget;
    tab_adresse->setObjectName(QStringLiteral("tab_adresse"));
    Page_Child->addTab(tab_adresse, QStringLiteral("Name/Adresse"));
    QWidget *p = tab_adresse;

    label(QStringLiteral("Nummer"), p, 15, 10);
    edt_pnummer = placed(new QLineEdit(p), "edt_pnummer", 15, 26, 80);
    edt_pnummer->setReadOnly(true);
    greyed(edt_pnummer);
    label(QStringLiteral("Fest"), p, 120, 10);
    lbx_kategorie = placed(new QListWidget(p), "lbx_kategorie", 120, 26, 200, 38);
    spb_kategorie = placed(new QToolButton(p), "spb_kategorie", 324, 26, 23, 22);
    spb_kategorie->setIcon(command_icon(QStringLiteral("emblem-favorite")));
    setHint(spb_kategorie, QStringLiteral("Kategorien zuordnen| Person einer Kategorie zuordnen"));
    connect(spb_kategorie, &QToolButton::clicked, this, [this] { guarded([this] { spb_kategorieClick(); }); });
    connect(lbx_kategorie, &QListWidget::itemDoubleClicked, this,
            [this] { guarded([this] { lbx_kategorieDblClick(); }); });
    // A double-click on the empty part of the list opens the dialog too.
    lbx_kategorie->viewport()->installEventFilter(this);

    auto *gruppe = placed(new QGroupBox(QStringLiteral("Adressinformation"), p), "grp_adresse", 10, 70, 660, 150);
    label(QStringLiteral("Name"), gruppe, 10, 20);
    edt_name = placed(new QLineEdit(gruppe), "edt_name", 10, 36, 200);
    begrenzt(edt_name, "name");
    label(QStringLiteral("Vorname"), gruppe, 220, 20);
    edt_vorname = placed(new QLineEdit(gruppe), "edt_vorname", 220, 36, 160);
    begrenzt(edt_vorname, "vorname");
    label(QStringLiteral("Anrede"), gruppe, 390, 20);
    cob_anrede = placed(new QComboBox(gruppe), "cob_anrede", 390, 36, 120, 22);
    label(QStringLiteral("Strasse"), gruppe, 10, 62);
    edt_strasse = placed(new QLineEdit(gruppe), "edt_strasse", 10, 78, 300);
    label(QStringLiteral("Hausnummer"), gruppe, 320, 62);
    edt_hnummer = placed(new QLineEdit(gruppe), "edt_hnummer", 320, 78, 80);
    begrenzt(edt_hnummer, "haus_nr");
    label(QStringLiteral("Adresszusatz"), gruppe, 410, 62);
    edt_zusatz = placed(new QLineEdit(gruppe), "edt_zusatz", 410, 78, 240);
    begrenzt(edt_zusatz, "adr_zusatz");
    label(QStringLiteral("Postleitzahl"), gruppe, 10, 104);
    edt_plz = placed(new QLineEdit(gruppe), "edt_plz", 10, 120, 80);
    edt_plz->setReadOnly(true);
    greyed(edt_plz);
    label(QStringLiteral("Ort"), gruppe, 100, 104);
    cob_ort = placed(new QComboBox(gruppe), "cob_ort", 100, 120, 210, 22);

    label(QStringLiteral("Nummerart"), p, 15, 226);
    label(QStringLiteral("Nummer oder Adresse"), p, 165, 226);
    // Rows below one another in a scrolling area: a guest may have any
    // number of them.
    nummer_bereich = placed(new QScrollArea(p), "nummer_bereich", 10, 244, 420, 130);
    nummer_bereich->setFrameShape(QFrame::NoFrame);
    nummer_bereich->setWidgetResizable(false);
    auto *zeilen = new QWidget;
    zeilen->setObjectName(QStringLiteral("nummer_zeilen"));
    zeilen->resize(400, 0);
    nummer_bereich->setWidget(zeilen);
    // The rows sit on the page's own background.
    nummer_bereich->viewport()->setAutoFillBackground(false);
    zeilen->setAutoFillBackground(false);

    connect(edt_name, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    connect(edt_vorname, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    connect(edt_strasse, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    connect(edt_hnummer, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    connect(edt_zusatz, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    connect(cob_ort, &QComboBox::activated, this, [this](int i) { cob_ortChange(i); });
    connect(cob_anrede, &QComboBox::activated, this, [this](int i) { cob_anredeChange(i); });
}

void Tf_child_form::buildZusatz()
{
    tab_zusatz = new QWidget;
    tab_zusatz->setObjectName(QStringLiteral("tab_zusatz"));
    Page_Child->addTab(tab_zusatz, QStringLiteral("Zusatzinformation"));
    QWidget *p = tab_zusatz;

    auto *gruppe = placed(new QGroupBox(QStringLiteral("Einladungsinformation"), p), "grp_einladung", 10, 10, 250, 100);
    chb_ehren = placed(new QCheckBox(QStringLiteral("Zum Essen eingeladen"), gruppe), "chb_ehren", 10, 22, 220);
    chb_einladung = placed(new QCheckBox(QStringLiteral("Einladung versendet"), gruppe), "chb_einladung", 10, 46, 220);
    chb_danke = placed(new QCheckBox(QStringLiteral("Geschenk verdankt"), gruppe), "chb_danke", 10, 70, 220);
    chb_antwort = placed(new QCheckBox(QStringLiteral("Antwort erhalten"), p), "chb_antwort", 20, 118, 220);

    label(QStringLiteral("Jahr erstes Treffen"), p, 290, 14);
    edt_jahr = placed(new QLineEdit(p), "edt_jahr", 290, 30, 60);
    edt_jahr->setMaxLength(4);
    label(QStringLiteral("Geburtsdatum"), p, 290, 62);
    dtp_geburt = placed(new DatumMitHaken(p), "dtp_geburt", 290, 78, 97 + 24, 22);
    dtp_geburt->setDatumBreite(97);
    btn_datum_kurz = placed(new QToolButton(p), "btn_datum_kurz", 290, 104, 100, 22);
    btn_datum_kurz->setText(QStringLiteral("kurzes Datum"));
    btn_datum_lang = placed(new QToolButton(p), "btn_datum_lang", 394, 104, 100, 22);
    btn_datum_lang->setText(QStringLiteral("langes Datum"));
    auto *gruppeDatum = new QButtonGroup(p);
    for (QToolButton *b : {btn_datum_kurz, btn_datum_lang}) {
        b->setCheckable(true);
        gruppeDatum->addButton(b);
    }
    gruppeDatum->setExclusive(true);
    btn_datum_kurz->setChecked(true);
    connect(btn_datum_kurz, &QToolButton::clicked, this, &Tf_child_form::btn_datum_kurzClick);
    connect(btn_datum_lang, &QToolButton::clicked, this, &Tf_child_form::btn_datum_langClick);
    label(QStringLiteral("Bekannt durch :"), p, 290, 136);
    edt_werbung = placed(new QLineEdit(p), "edt_werbung", 290, 152, 300);
    begrenzt(edt_werbung, "geworben");

    for (QCheckBox *c : {chb_ehren, chb_einladung, chb_danke, chb_antwort})
        connect(c, &QCheckBox::clicked, this, &Tf_child_form::markChanged);
    connect(edt_jahr, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    connect(edt_werbung, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    connect(dtp_geburt, &DatumMitHaken::userChanged, this, &Tf_child_form::markChanged);
}

void Tf_child_form::buildGeschenk()
{
    tab_ehrungen = new QWidget;
    tab_ehrungen->setObjectName(QStringLiteral("tab_ehrungen"));
    Page_Child->addTab(tab_ehrungen, QStringLiteral("Geschenk"));
    auto *layout = new QVBoxLayout(tab_ehrungen);
    layout->setContentsMargins(0, 0, 0, 0);
    sgr_geschenk = new QTableWidget(1, 3, tab_ehrungen);
    sgr_geschenk->setObjectName(QStringLiteral("sgr_geschenk"));
    sgr_geschenk->setHorizontalHeaderLabels({QStringLiteral("wan"), QStringLiteral("was"), QStringLiteral("danke")});
    sgr_geschenk->verticalHeader()->hide();
    sgr_geschenk->setTabKeyNavigation(true);
    sgr_geschenk->setSelectionMode(QAbstractItemView::SingleSelection);
    sgr_geschenk->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    sgr_geschenk->setItemDelegate(new GeschenkDelegate(sgr_geschenk));
    hec_ehre = sgr_geschenk->horizontalHeader();
    hec_ehre->setObjectName(QStringLiteral("hec_ehre"));
    hec_ehre->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 1; ++r)
            sgr_geschenk->setItem(r, c, new QTableWidgetItem);
    layout->addWidget(sgr_geschenk);
    connect(hec_ehre, &QHeaderView::sectionResized, this, &Tf_child_form::hec_ehreSectionResize);
    connect(sgr_geschenk, &QTableWidget::itemChanged, this, &Tf_child_form::markChanged);
}

void Tf_child_form::buildBemerkung()
{
    tab_bemerkungen = new QWidget;
    tab_bemerkungen->setObjectName(QStringLiteral("tab_bemerkungen"));
    Page_Child->addTab(tab_bemerkungen, QStringLiteral("Bemerkungen"));
    auto *layout = new QVBoxLayout(tab_bemerkungen);
    layout->setContentsMargins(0, 0, 0, 0);
    mem_bemerkung = new QPlainTextEdit(tab_bemerkungen);
    mem_bemerkung->setObjectName(QStringLiteral("mem_bemerkung"));
    mem_bemerkung->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(mem_bemerkung);
    connect(mem_bemerkung, &QPlainTextEdit::textChanged, this, &Tf_child_form::markChanged);

    m_aktuelleSeite = Page_Child->currentIndex();
    connect(Page_Child, &QTabWidget::currentChanged, this, [this](int neu) {
        const int alt = m_aktuelleSeite;
        if (neu == alt || m_intern > 0) {
            m_aktuelleSeite = neu;
            return;
        }
        Page_ChildChanging(alt, neu);
    });
}

void Tf_child_form::readSize()
{
    try {
        platform::Registry registry;
        if (!registry.keyExists(registry_key)) {
            registry.createKey(registry_key);
            registry.sync();
            return;
        }
        // A value missing or unreadable (a damaged file) leaves the design size;
        // the next close writes both anew.
        if (registry.hasValue(registry_key, QStringLiteral("kindwidth"))) {
            const int breite = registry.readInteger(registry_key, QStringLiteral("kindwidth"));
            m_sub->resize(breite, m_sub->height());
            const int hoehe = registry.readInteger(registry_key, QStringLiteral("kindheight"));
            m_sub->resize(m_sub->width(), hoehe);
        }
    } catch (const std::exception &) {
    }
}

void Tf_child_form::writeSize()
{
    try {
        platform::Registry registry;
        if (!registry.keyExists(registry_key))
            return;
        const QSize size =
            m_sub->isMaximized() || m_sub->isMinimized() ? m_sub->normalGeometry().size() : m_sub->size();
        registry.writeInteger(registry_key, QStringLiteral("kindwidth"), size.width());
        registry.writeInteger(registry_key, QStringLiteral("kindheight"), size.height());
        registry.sync();
    } catch (const std::exception &e) {
        msg::error(error_text(e) + QStringLiteral(". Registrydaten konnten nicht gelesen werden."), error_details(e));
    }
}

void Tf_child_form::loadLookups()
{
    lbx_kategorie->clear();
    stimme_ids = m_pipe->get_stimme_id();
    cob_ort->clear();
    cob_ort->addItems(m_pipe->get_ort());
    plz_liste = m_pipe->get_plz();
    card::showPostalCodes(cob_ort, plz_liste);
    ort_ids = m_pipe->get_ort_id();
    nummer_ids = m_pipe->get_nummer_id();
    cob_anrede->clear();
    cob_anrede->addItems(m_pipe->get_anrede());
    anrede_ids = m_pipe->get_anrede_id();
    cob_ort->setCurrentIndex(-1);
    cob_anrede->setCurrentIndex(-1);
}

void Tf_child_form::setCaption(const QString &text)
{
    const QString caption = feldregeln::einzeilig(text);
    m_sub->setWindowTitle(caption);
    setWindowTitle(caption);
}

QString Tf_child_form::caption() const
{
    return m_sub->windowTitle();
}

bool Tf_child_form::darf_aendern() const
{
    return rechte::canWrite(recht) && !lesefehler;
}

// --- Display -----------------------------------------------------------------------------------

void Tf_child_form::zeig_person(int nummer)
{
    ++m_intern;
    struct Ende
    {
        int &n;
        ~Ende() { --n; }
    } ende{m_intern};

    int ort_fk = 0, jahr = 0, anrede_fk = 0;
    QString plz, name, vorname, strasse, ortname, haus_nr, geworben, zusatz, anrede_name;
    QDate geburt;
    bool eingeladen = false, geschenk = false, danke = false, antwort = false;
    const int r = m_pipe->get_person(nummer, ort_fk, name, vorname, strasse, plz, ortname, geburt, jahr, eingeladen,
                                     haus_nr, anrede_fk, geworben, zusatz, anrede_name, geschenk, danke, antwort);
    edt_pnummer->setText(QString::number(r));
    // Without its row (a failed read, or no such guest: every stored guest
    // has a place) the card knows nothing it could write back.
    if (r <= 0 || ort_fk <= 0) {
        leseFehler();
        return;
    }

    // Characters the card refuses as input (line breaks, marks that turn the
    // text around) are shown, and saved again, as one harmless line.
    edt_name->setText(feldregeln::einzeilig(name));
    edt_vorname->setText(feldregeln::einzeilig(vorname));
    edt_strasse->setText(feldregeln::einzeilig(strasse));
    edt_zusatz->setText(feldregeln::einzeilig(zusatz));
    edt_hnummer->setText(feldregeln::einzeilig(haus_nr));
    edt_plz->setText(plz);
    cob_ort->setCurrentIndex(int(ort_ids.indexOf(QString::number(ort_fk))));
    cob_anrede->setCurrentIndex(int(anrede_ids.indexOf(QString::number(anrede_fk))));
    if (!geburt.isValid() || geburt < QDate(1900, 1, 1))
        dtp_geburt->setChecked(false);
    else
        dtp_geburt->setDate(geburt);
    chb_ehren->setChecked(eingeladen);
    chb_einladung->setChecked(geschenk);
    chb_danke->setChecked(danke);
    chb_antwort->setChecked(antwort);
    edt_werbung->setText(feldregeln::einzeilig(geworben));
    edt_jahr->setText(QString::number(jahr));
    ort_id = cob_ort->currentIndex() >= 0 ? toInt(ort_ids.value(cob_ort->currentIndex())) : 0;
    anrede_id = cob_anrede->currentIndex() >= 0 ? toInt(anrede_ids.value(cob_anrede->currentIndex())) : 0;

    bool gelesen = read_ehrung(r);
    gelesen = read_telefon(r) && gelesen;

    QStringList feste;
    QList<int> keys;
    lbx_kategorie->clear();
    feste_gelesen.clear();
    if (m_pipe->get_person_kat(r, feste, keys) < 0) {
        gelesen = false;
    } else {
        for (int i = 0; i < feste.size(); ++i) {
            auto *item = new QListWidgetItem(feste.at(i), lbx_kategorie);
            item->setData(Qt::UserRole, keys.value(i));
        }
        feste_gelesen = keys;
    }
    const QStringList bemerkungen = m_pipe->get_bemerkung(r);
    QString bemerkung = bemerkungen.value(0);
    bemerkung.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mem_bemerkung->setPlainText(bemerkung);
    if (bemerkungen.isEmpty())
        gelesen = false;
    // The page has its own failure box and locks only itself.
    tab_antworten->zeige(r);
    if (!gelesen)
        leseFehler();
    else
        merkeGelesen();
}

void Tf_child_form::merkeGelesen()
{
    karte::Person p = personWerte();
    p.gelesen.reset();
    m_gelesen = std::make_shared<const karte::Person>(std::move(p));
    m_geschenkeGelesen = geschenkZeilen();
    m_bemerkungGelesen = mem_bemerkung->toPlainText();
}

bool Tf_child_form::read_telefon(int nummer)
{
    ++m_intern;
    QStringList telefon_pk, nummer_fk, nummern;
    const int n = m_pipe->get_telefon(nummer, telefon_pk, nummer_fk, nummern);
    // The kind names are the same for every row: read once per rebuild.
    const QStringList arten = n > 0 ? m_pipe->get_nummer() : QStringList();
    for (int i = 0; i < n; ++i)
        addNummerZeile(arten, nummer_fk.value(i), telefon_pk.value(i), nummern.value(i));
    --m_intern;
    return n >= 0;
}

void Tf_child_form::addNummerZeile(const QStringList &arten, const QString &art_id, const QString &telefon_pk,
                                   const QString &text)
{
    QWidget *zeilen = nummer_bereich->widget();
    const int i = nummer_anzahl();
    const int y = i * zeilen_abstand;
    NummerZeile z;
    z.art = new QComboBox(zeilen);
    z.art->setObjectName(QStringLiteral("cob_nummerart_%1").arg(i));
    z.art->setGeometry(5, y, 150, 21);
    z.art->addItems(arten);
    z.art->setCurrentIndex(art_id.isEmpty() ? -1 : int(nummer_ids.indexOf(art_id)));
    z.art->setProperty("art_id", toInt(art_id));
    z.art->setEnabled(darf_aendern());
    z.nummer = new QLineEdit(text, zeilen);
    z.nummer->setObjectName(QStringLiteral("edt_nummer_%1").arg(i));
    z.nummer->setGeometry(155, y, 230, 21);
    z.nummer->setProperty("telefon_pk", toInt(telefon_pk));
    z.nummer->setReadOnly(!darf_aendern());
    card::releaseCommandKeys(z.nummer);
    QComboBox *art = z.art;
    connect(art, &QComboBox::activated, this, [this, art](int index) {
        art->setProperty("art_id", toInt(nummer_ids.value(index)));
        markChanged();
    });
    connect(z.nummer, &QLineEdit::textEdited, this, &Tf_child_form::markChanged);
    nummer_zeilen.push_back(z);
    zeilen->resize(zeilen->width(), nummer_anzahl() * zeilen_abstand);
    z.art->show();
    z.nummer->show();
}

void Tf_child_form::removeNummerZeilen()
{
    for (NummerZeile &z : nummer_zeilen) {
        delete z.art;
        delete z.nummer;
    }
    nummer_zeilen.clear();
    nummer_bereich->widget()->resize(nummer_bereich->widget()->width(), 0);
}

bool Tf_child_form::read_ehrung(int nummer)
{
    ++m_intern;
    geschenk_ids.clear();
    QStringList daten, was, danke;
    const int n = m_pipe->get_geschenk(nummer, geschenk_ids, daten, was, danke);
    sgr_geschenk->setRowCount(qMax(n, 1));
    geschenk_anzahl = int(geschenk_ids.size());
    for (int r = 0; r < sgr_geschenk->rowCount(); ++r) {
        const QStringList werte = {daten.value(r), was.value(r), danke.value(r)};
        for (int c = 0; c < 3; ++c)
            sgr_geschenk->setItem(r, c, new QTableWidgetItem(werte[c]));
        // Each row carries the key of its stored gift: saving matches by key, not by position.
        sgr_geschenk->item(r, 0)->setData(Qt::UserRole, toInt(geschenk_ids.value(r)));
    }
    --m_intern;
    return n >= 0;
}

void Tf_child_form::btn_datum_kurzClick()
{
    dtp_geburt->setDisplayFormat(datum_kurz);
    dtp_geburt->setDatumBreite(97);
}

void Tf_child_form::btn_datum_langClick()
{
    dtp_geburt->setDisplayFormat(datum_lang);
    dtp_geburt->setDatumBreite(200);
}

void Tf_child_form::hec_ehreSectionResize(int section, int, int newSize)
{
    static const int grenze[3] = {200, 500, 100};
    if (section >= 0 && section < 3 && newSize > grenze[section])
        hec_ehre->resizeSection(section, grenze[section]);
}

// --- Rights and marking -------------------------------------------------------------------------

void Tf_child_form::karteirechte(const QString &level)
{
    if (rechte::canWrite(level))
        return;
    for (QAction *a : {act_speichern, act_abbrechen, act_plus, act_minus})
        a->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{cob_ort, cob_anrede, edt_pnummer, chb_ehren, chb_einladung,
                                                       chb_danke, chb_antwort, dtp_geburt, sgr_geschenk, spb_kategorie})
        w->setEnabled(false);
    for (QLineEdit *e : {edt_name, edt_vorname, edt_strasse, edt_hnummer, edt_zusatz, edt_jahr, edt_werbung})
        e->setReadOnly(true);
    mem_bemerkung->setReadOnly(true);
    tab_antworten->sperren(true);
    for (const NummerZeile &z : nummer_zeilen) {
        z.art->setEnabled(false);
        z.nummer->setReadOnly(true);
    }
}

void Tf_child_form::leseFehler()
{
    geaendert = false;
    if (lesefehler)
        return;
    lesefehler = true;
    karteirechte(QString());
    msg::error(QStringLiteral("Die Daten der Karteikarte konnten nicht vollständig gelesen werden. Die Karteikarte "
                              "zeigt nicht, was gespeichert ist, und speichert deshalb nichts. Bitte die Karteikarte "
                              "schliessen und neu öffnen."));
}

// Every edit of the user marks a card that may be changed; what the program
// fills in itself does not.
void Tf_child_form::markChanged()
{
    if (m_intern > 0 || !darf_aendern())
        return;
    geaendert = true;
}

void Tf_child_form::cob_ortChange(int index)
{
    edt_plz->setText(plz_liste.value(index));
    ort_id = toInt(ort_ids.value(index));
    markChanged();
}

void Tf_child_form::cob_anredeChange(int index)
{
    anrede_id = toInt(anrede_ids.value(index));
    markChanged();
}

// --- Pages, activation, closing -------------------------------------------------------------------

void Tf_child_form::Page_ChildChanging(int alt, int neu)
{
    if (geaendert) {
        {
            const QSignalBlocker still(Page_Child);
            Page_Child->setCurrentIndex(alt);
        }
        const msg::Answer antwort =
            msg::askSave(QStringLiteral("Es wurden noch nicht alle Daten gespeichert! Soll jetzt gespeichert werden?"));
        // Escape keeps the card on its page as it is; a save that fails
        // keeps it on the page it failed on, still marked.
        if (antwort == msg::Answer::Cancel)
            return;
        if (antwort == msg::Answer::Yes) {
            bool gespeichert = false;
            if (!guarded([&] { gespeichert = act_speichernExecute(); }) || !gespeichert)
                return;
        } else {
            zeig_gespeichert();
        }
        const QSignalBlocker still(Page_Child);
        Page_Child->setCurrentIndex(neu);
    }
    m_aktuelleSeite = neu;
    Page_ChildChange(neu);
}

void Tf_child_form::Page_ChildChange(int neu)
{
    if (neu == seite_zusatz || neu == seite_bemerkung || neu == seite_antworten) {
        act_plus->setEnabled(false);
        act_minus->setEnabled(false);
    } else if (darf_aendern()) {
        act_plus->setEnabled(true);
        act_minus->setEnabled(true);
    }
}

// Back to page "Name/Adresse". Leaving another page goes through the page
// change, so a marked card offers its save first instead of dropping the mark.
void Tf_child_form::FormActivate()
{
    if (Page_Child->currentIndex() != seite_adresse)
        Page_Child->setCurrentIndex(seite_adresse);
}

bool Tf_child_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lbx_kategorie->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        !lbx_kategorie->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        guarded([this] { lbx_kategorieDblClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QSize Tf_child_form::sizeHint() const
{
    return QSize(design_width, design_height);
}

bool Tf_child_form::frage_speichern()
{
    if (!geaendert)
        return true;
    const msg::Answer antwort = msg::askSave(QStringLiteral(
        "Es wurden noch Daten gefunden welche noch nicht gespeichert wurden! Sollen sie gespeichert werden?"));
    if (antwort == msg::Answer::Cancel)
        return false;
    if (antwort == msg::Answer::Yes) {
        // A save that fails leaves the card open with what was typed.
        bool gespeichert = false;
        return guarded([&] { gespeichert = act_speichernExecute(); }) && gespeichert;
    }
    geaendert = false;
    return true;
}

void Tf_child_form::closeEvent(QCloseEvent *event)
{
    if (!frage_speichern()) {
        event->ignore();
        return;
    }
    geaendert = false;
    m_owner->fenster_nr_minus();
    writeSize();
    event->accept();
}

// --- Commands ----------------------------------------------------------------------------------------

void Tf_child_form::act_abbrechenExecute()
{
    zeig_gespeichert();
}

void Tf_child_form::leeren()
{
    ++m_intern;
    for (QLineEdit *e : {edt_name, edt_vorname, edt_strasse, edt_hnummer, edt_zusatz, edt_plz, edt_jahr, edt_werbung})
        e->clear();
    cob_ort->setCurrentIndex(-1);
    cob_anrede->setCurrentIndex(-1);
    ort_id = 0;
    anrede_id = 0;
    for (QCheckBox *c : {chb_ehren, chb_einladung, chb_danke, chb_antwort})
        c->setChecked(false);
    dtp_geburt->setChecked(false);
    lbx_kategorie->clear();
    feste_gelesen.clear();
    removeNummerZeilen();
    geschenk_ids.clear();
    sgr_geschenk->setRowCount(1);
    for (int c = 0; c < 3; ++c)
        sgr_geschenk->setItem(0, c, new QTableWidgetItem);
    geschenk_anzahl = 0;
    mem_bemerkung->clear();
    tab_antworten->zeige(0);
    --m_intern;
}

void Tf_child_form::zeig_gespeichert()
{
    geaendert = false;
    if (lesefehler)
        return;
    if (person_nr < 1) {
        leeren();
        return;
    }
    ++m_intern;
    removeNummerZeilen();
    zeig_person(person_nr);
    --m_intern;
    geaendert = false;
}

void Tf_child_form::act_plusExecute()
{
    geaendert = true;
    if (Page_Child->currentIndex() == seite_geschenk) {
        ++m_intern;
        const int r = sgr_geschenk->rowCount();
        sgr_geschenk->insertRow(r);
        for (int c = 0; c < 3; ++c)
            sgr_geschenk->setItem(r, c, new QTableWidgetItem);
        --m_intern;
    } else if (Page_Child->currentIndex() == seite_adresse) {
        ++m_intern;
        addNummerZeile(m_pipe->get_nummer(), QString(), QString(), QString());
        --m_intern;
        nummer_zeilen.back().nummer->setFocus();
        nummer_bereich->ensureWidgetVisible(nummer_zeilen.back().nummer);
    }
}

void Tf_child_form::act_minusExecute()
{
    if (Page_Child->currentIndex() == seite_geschenk) {
        geaendert = true;
        ++m_intern;
        // The row goes with its key: the save deletes the stored gift no row holds any more.
        if (sgr_geschenk->rowCount() < 2) {
            for (int c = 0; c < 3; ++c)
                sgr_geschenk->setItem(0, c, new QTableWidgetItem);
            geschenk_anzahl = 0;
        } else {
            sgr_geschenk->removeRow(qMax(sgr_geschenk->currentRow(), 0));
        }
        --m_intern;
    } else if (Page_Child->currentIndex() == seite_adresse) {
        const QWidget *fokus = QApplication::focusWidget();
        int zeile = -1;
        for (int i = 0; i < nummer_anzahl(); ++i)
            if (fokus == nummer_zeilen[i].art || fokus == nummer_zeilen[i].nummer)
                zeile = i;
        if (zeile < 0)
            return;
        const NummerZeile &z = nummer_zeilen[zeile];
        const int telefon_pk = z.nummer->property("telefon_pk").toInt();
        if (telefon_pk > 0) {
            const QString was = z.nummer->text().trimmed().isEmpty() ? z.art->currentText() : z.nummer->text();
            if (!msg::confirm(QStringLiteral("Nummer %1 löschen?").arg(was)))
                return;
            std::optional<karte::Nummer> gelesen;
            if (m_gelesen)
                for (const karte::Nummer &n : m_gelesen->nummern)
                    if (n.telefon_pk == telefon_pk)
                        gelesen = n;
            if (!karte::loesche_nummer(telefon_pk, person_nr, gelesen))
                return;
        } else {
            geaendert = true;
        }
        // The other rows keep what was typed in them.
        struct Wert
        {
            QString art, pk, text;
        };
        std::vector<Wert> bleiben;
        for (int i = 0; i < nummer_anzahl(); ++i)
            if (i != zeile)
                bleiben.push_back({QString::number(nummer_zeilen[i].art->property("art_id").toInt()),
                                   QString::number(nummer_zeilen[i].nummer->property("telefon_pk").toInt()),
                                   nummer_zeilen[i].nummer->text()});
        ++m_intern;
        removeNummerZeilen();
        const QStringList arten = bleiben.empty() ? QStringList() : m_pipe->get_nummer();
        for (const Wert &w : bleiben)
            addNummerZeile(arten, w.art == QLatin1String("0") ? QString() : w.art, w.pk, w.text);
        --m_intern;
    }
}

void Tf_child_form::spb_kategorieClick()
{
    Tdlg_kat_zuordnen dialog(m_owner->dialogParent());
    connect(&dialog, &Tdlg_kat_zuordnen::helpRequested, this, &Tf_child_form::helpRequested);
    dialog.setCheckedKeys(feste_keys());
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    lbx_kategorie->clear();
    for (QCheckBox *box : dialog.boxes()) {
        if (!box->isChecked())
            continue;
        auto *item = new QListWidgetItem(box->text(), lbx_kategorie);
        item->setData(Qt::UserRole, box->property("stimme_id").toInt());
    }
    geaendert = true;
}

QList<int> Tf_child_form::feste_keys() const
{
    QList<int> keys;
    for (int i = 0; i < lbx_kategorie->count(); ++i)
        keys << lbx_kategorie->item(i)->data(Qt::UserRole).toInt();
    return keys;
}

void Tf_child_form::lbx_kategorieDblClick()
{
    if (darf_aendern())
        spb_kategorieClick();
}

// --- Saving ---------------------------------------------------------------------------------------------

// Only a save that went through clears the mark; any other outcome leaves
// the card as the user left it, with the keys of what is stored.
bool Tf_child_form::act_speichernExecute()
{
    if (lesefehler)
        return false;
    // Writing to a guest deleted meanwhile changes no row: nothing would be
    // saved, so the card says so and keeps what it shows.
    if (person_nr > 0 && !karte::gast_da(person_nr)) {
        msg::warning(QStringLiteral("Das Mitglied existiert nicht mehr in der Datenbank, es wurde inzwischen gelöscht. "
                                    "Die Daten der Karteikarte wurden nicht gespeichert."));
        return false;
    }
    bool ok = false;
    switch (Page_Child->currentIndex()) {
    case seite_adresse:
        ok = speichernPerson(true);
        break;
    case seite_zusatz:
        ok = speichernPerson(false);
        break;
    case seite_geschenk:
        ok = speichernGeschenke();
        break;
    case seite_bemerkung: {
        const karte::Ergebnis e =
            karte::speichere_bemerkung(person_nr, mem_bemerkung->toPlainText(), m_bemerkungGelesen);
        ok = e.ok;
        if (!ok)
            zeigFeld(e);
        break;
    }
    case seite_antworten:
        ok = tab_antworten->speichern();
        break;
    }
    if (ok) {
        // The card shows what is stored now, other planners' changes of
        // fields this save left alone included, and remembers it as read.
        zeig_gespeichert();
        emit gespeichert();
    }
    return ok;
}

karte::Person Tf_child_form::personWerte() const
{
    karte::Person p;
    p.person_nr = person_nr;
    p.name = edt_name->text();
    p.vorname = edt_vorname->text();
    p.strasse = edt_strasse->text();
    p.hausnummer = edt_hnummer->text();
    p.zusatz = edt_zusatz->text();
    p.werbung = edt_werbung->text();
    p.ort_id = ort_id;
    p.anrede_id = anrede_id;
    p.hat_geburt = dtp_geburt->isChecked();
    p.geburt = dtp_geburt->date();
    p.jahr = edt_jahr->text();
    p.ehren = chb_ehren->isChecked();
    p.einladung = chb_einladung->isChecked();
    p.danke = chb_danke->isChecked();
    p.antwort = chb_antwort->isChecked();
    p.feste = feste_keys();
    p.feste_gelesen = feste_gelesen;
    for (const NummerZeile &z : nummer_zeilen)
        p.nummern.append(
            {z.nummer->property("telefon_pk").toInt(), z.art->property("art_id").toInt(), z.nummer->text()});
    if (person_nr < 1)
        p.bemerkung = mem_bemerkung->toPlainText();
    p.gelesen = m_gelesen;
    return p;
}

bool Tf_child_form::speichernPerson(bool mit_nummern)
{
    const karte::Ergebnis e = karte::speichere_person(personWerte(), mit_nummern);
    if (!e.ok) {
        zeigFeld(e);
        return false;
    }
    person_nr = e.person_nr;
    edt_pnummer->setText(QString::number(person_nr));
    feste_gelesen = feste_keys();
    setCaption(edt_name->text() + QLatin1Char(' ') + edt_vorname->text());
    // The number rows take the keys the save gave them when the card reads the guest again.
    return true;
}

bool Tf_child_form::speichernGeschenke()
{
    QList<int> gespeichert;
    for (const QString &id : geschenk_ids)
        if (toInt(id) > 0)
            gespeichert << toInt(id);
    const karte::Ergebnis e = karte::speichere_geschenke(person_nr, gespeichert, geschenkZeilen(), m_geschenkeGelesen);
    if (!e.ok) {
        zeigFeld(e);
        return false;
    }
    return true;
}

QList<karte::Geschenk> Tf_child_form::geschenkZeilen() const
{
    QList<karte::Geschenk> zeilen;
    for (int r = 0; r < sgr_geschenk->rowCount(); ++r) {
        const QTableWidgetItem *erste = sgr_geschenk->item(r, 0);
        zeilen.append({erste ? erste->data(Qt::UserRole).toInt() : 0, cell(sgr_geschenk, r, 0),
                       cell(sgr_geschenk, r, 1), cell(sgr_geschenk, r, 2)});
    }
    return zeilen;
}

// Puts the cursor on the field a refusal named, on its page.
void Tf_child_form::zeigFeld(const karte::Ergebnis &e)
{
    QWidget *feld = nullptr;
    switch (e.feld) {
    case karte::Feld::keins:
        return;
    case karte::Feld::name: feld = edt_name; break;
    case karte::Feld::vorname: feld = edt_vorname; break;
    case karte::Feld::anrede: feld = cob_anrede; break;
    case karte::Feld::strasse: feld = edt_strasse; break;
    case karte::Feld::hausnummer: feld = edt_hnummer; break;
    case karte::Feld::zusatz: feld = edt_zusatz; break;
    case karte::Feld::ort: feld = cob_ort; break;
    case karte::Feld::fest: feld = lbx_kategorie; break;
    case karte::Feld::nummer_art:
    case karte::Feld::nummer:
        if (e.zeile >= 0 && e.zeile < nummer_anzahl())
            feld = e.feld == karte::Feld::nummer_art ? static_cast<QWidget *>(nummer_zeilen[e.zeile].art)
                                                     : nummer_zeilen[e.zeile].nummer;
        break;
    case karte::Feld::jahr: feld = edt_jahr; break;
    case karte::Feld::werbung: feld = edt_werbung; break;
    case karte::Feld::geschenk_datum:
    case karte::Feld::geschenk_was:
        sgr_geschenk->setCurrentCell(qMax(e.zeile, 0), e.feld == karte::Feld::geschenk_datum ? 0 : 1);
        feld = sgr_geschenk;
        break;
    case karte::Feld::bemerkung: feld = mem_bemerkung; break;
    }
    if (!feld)
        return;
    for (int seite = 0; seite < Page_Child->count(); ++seite) {
        if (Page_Child->widget(seite)->isAncestorOf(feld) && Page_Child->currentIndex() != seite) {
            // The card stays marked: no question on this move.
            ++m_intern;
            Page_Child->setCurrentIndex(seite);
            --m_intern;
            Page_ChildChange(seite);
        }
    }
    feld->setFocus();
    if (auto *scroll = qobject_cast<QScrollArea *>(nummer_bereich); scroll && nummer_bereich->widget()->isAncestorOf(feld))
        scroll->ensureWidgetVisible(feld);
}

void Tf_child_form::act_druckenExecute()
{
    if (!m_pipe)
        throw AppError(QStringLiteral("Verbindung zur DB unterbrochen"));
    if (m_pipe->print_person(person_nr, false) < 0)
        throw AppError(QStringLiteral("Die Personen Nummer ist ungültig"));
}

void Tf_child_form::act_pdfExecute()
{
    if (!m_pipe)
        throw AppError(QStringLiteral("Verbindung zur DB nicht möglich"));
    // The PDF is suggested under the guest's name, as the card is titled.
    const report_commands::PdfVorschlag name(caption().trimmed().isEmpty() ? QStringLiteral("Karteikarte")
                                                                              : caption());
    if (m_pipe->print_person(person_nr, true) < 0)
        throw AppError(QStringLiteral("Die Personen Nummer ist ungültig"));
}
