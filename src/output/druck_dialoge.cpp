#include "druck_dialoge.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

// --- BogenBild ----------------------------------------------------------------

BogenBild::BogenBild(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("img_bogen"));
    setMinimumSize(200, 260);
    setCursor(Qt::PointingHandCursor);
}

void BogenBild::setBogen(const bogen::Bogen &b)
{
    m_bogen = b;
    m_start = std::clamp(m_start, 1, std::max(1, int(b.zellen.size())));
    update();
}

void BogenBild::setStart(int start)
{
    m_start = std::clamp(start, 1, std::max(1, int(m_bogen.zellen.size())));
    update();
}

QRectF BogenBild::blatt() const
{
    const QSizeF mm = m_bogen.blattMm.isEmpty() ? QSizeF(210, 297) : m_bogen.blattMm;
    const double massstab = std::min((width() - 12) / mm.width(), (height() - 12) / mm.height());
    const QSizeF groesse = mm * massstab;
    return QRectF(QPointF((width() - groesse.width()) / 2, (height() - groesse.height()) / 2), groesse);
}

int BogenBild::etikettBei(const QPointF &punkt) const
{
    const QRectF b = blatt();
    if (m_bogen.blattMm.isEmpty())
        return 0;
    const double massstab = b.width() / m_bogen.blattMm.width();
    const QPointF mm = (punkt - b.topLeft()) / massstab;
    for (int i = 0; i < m_bogen.zellen.size(); ++i)
        if (m_bogen.zellen.at(i).contains(mm))
            return i + 1;
    return 0;
}

void BogenBild::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = blatt();
    p.fillRect(rect(), palette().window());
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::white);
    p.drawRect(b);
    if (m_bogen.blattMm.isEmpty())
        return;
    const double massstab = b.width() / m_bogen.blattMm.width();
    QFont klein = font();
    klein.setPointSizeF(std::max(5.0, std::min(9.0, m_bogen.etikettMm.height() * massstab / 3)));
    p.setFont(klein);
    for (int i = 0; i < m_bogen.zellen.size(); ++i) {
        const QRectF &z = m_bogen.zellen.at(i);
        const QRectF r(b.left() + z.left() * massstab, b.top() + z.top() * massstab, z.width() * massstab,
                       z.height() * massstab);
        const double ecke = m_bogen.eckeMm * massstab;
        const bool belegt = i + 1 < m_start;
        const bool erstes = i + 1 == m_start;
        p.setPen(QPen(erstes ? QColor(0, 90, 200) : QColor(90, 90, 90), erstes ? 2 : 1));
        p.setBrush(belegt ? QBrush(QColor(200, 200, 200), Qt::BDiagPattern)
                          : (erstes ? QBrush(QColor(220, 235, 255)) : QBrush(Qt::white)));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), ecke, ecke);
        if (!belegt && r.height() > 10) {
            p.setPen(erstes ? QColor(0, 60, 160) : QColor(150, 150, 150));
            p.drawText(r, Qt::AlignCenter, erstes ? QStringLiteral("Start %1").arg(i + 1) : QString::number(i + 1));
        }
    }
}

void BogenBild::mousePressEvent(QMouseEvent *event)
{
    const int etikett = etikettBei(event->position());
    if (etikett > 0) {
        setStart(etikett);
        emit startGewaehlt(etikett);
    }
}

// --- Tdlg_bogen ---------------------------------------------------------------

Tdlg_bogen::Tdlg_bogen(QList<bogen::Bogen> boegen, const druck_einstellungen::Einstellungen &e, QWidget *parent)
    : QDialog(parent), m_alle(std::move(boegen)), m_einstellungen(e)
{
    setObjectName(QStringLiteral("dlg_bogen"));
    setWindowTitle(QStringLiteral("Etikettenbogen wählen"));
    auto *haupt = new QHBoxLayout(this);
    auto *links = new QVBoxLayout;
    haupt->addLayout(links, 3);
    edt_suche = new QLineEdit(this);
    edt_suche->setObjectName(QStringLiteral("edt_suche"));
    edt_suche->setPlaceholderText(QStringLiteral("Hersteller oder Nummer, etwa 3475, L7163, Herma 4464"));
    edt_suche->setClearButtonEnabled(true);
    links->addWidget(new QLabel(QStringLiteral("&Suchen:"), this));
    qobject_cast<QLabel *>(links->itemAt(0)->widget())->setBuddy(edt_suche);
    links->addWidget(edt_suche);
    tbl_boegen = new QTableWidget(0, 4, this);
    tbl_boegen->setObjectName(QStringLiteral("tbl_boegen"));
    tbl_boegen->setHorizontalHeaderLabels(
        {QStringLiteral("Hersteller"), QStringLiteral("Nummer"), QStringLiteral("Größe"), QStringLiteral("Raster")});
    tbl_boegen->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_boegen->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl_boegen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_boegen->verticalHeader()->hide();
    tbl_boegen->horizontalHeader()->setStretchLastSection(true);
    tbl_boegen->setColumnWidth(0, 130);
    tbl_boegen->setColumnWidth(1, 90);
    tbl_boegen->setColumnWidth(2, 110);
    links->addWidget(tbl_boegen, 1);
    lbl_bogen = new QLabel(this);
    lbl_bogen->setObjectName(QStringLiteral("lbl_bogen"));
    lbl_bogen->setWordWrap(true);
    links->addWidget(lbl_bogen);

    auto *rechts = new QVBoxLayout;
    haupt->addLayout(rechts, 2);
    img_bogen = new BogenBild(this);
    rechts->addWidget(img_bogen, 1);
    auto *form = new QFormLayout;
    spn_start = new QSpinBox(this);
    spn_start->setObjectName(QStringLiteral("spn_start"));
    spn_start->setToolTip(QStringLiteral("Das erste freie Etikett eines angebrochenen Bogens (1 = oben links, "
                                         "zeilenweise); auch durch Klick ins Bild"));
    form->addRow(QStringLiteral("Erstes freies &Etikett:"), spn_start);
    spn_rechts = new QDoubleSpinBox(this);
    spn_rechts->setObjectName(QStringLiteral("spn_rechts"));
    spn_unten = new QDoubleSpinBox(this);
    spn_unten->setObjectName(QStringLiteral("spn_unten"));
    for (QDoubleSpinBox *s : {spn_rechts, spn_unten}) {
        s->setRange(-20, 20);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" mm"));
        s->setLocale(QLocale(QLocale::German, QLocale::Germany));
    }
    spn_rechts->setValue(e.versatzRechtsMm);
    spn_unten->setValue(e.versatzUntenMm);
    form->addRow(QStringLiteral("Verschieben nach &rechts:"), spn_rechts);
    form->addRow(QStringLiteral("Verschieben nach &unten:"), spn_unten);
    rechts->addLayout(form);
    btn_probe = new QPushButton(QStringLiteral("&Probeseite drucken..."), this);
    btn_probe->setObjectName(QStringLiteral("btn_probe"));
    btn_probe->setToolTip(QStringLiteral("Druckt die Rahmen der Etiketten auf Normalpapier: auf einen Bogen gelegt "
                                         "und gegen das Licht gehalten zeigt sie, wie weit der Drucker verschiebt"));
    rechts->addWidget(btn_probe);
    auto *buttons = new QDialogButtonBox(this);
    btn_ok = buttons->addButton(QStringLiteral("&Drucken..."), QDialogButtonBox::AcceptRole);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_pdf = buttons->addButton(QStringLiteral("P&DF..."), QDialogButtonBox::AcceptRole);
    btn_pdf->setObjectName(QStringLiteral("btn_pdf"));
    btn_abbrechen = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    btn_abbrechen->setObjectName(QStringLiteral("btn_abbrechen"));
    rechts->addWidget(buttons);

    connect(btn_ok, &QPushButton::clicked, this, [this] {
        m_pdf = false;
        accept();
    });
    connect(btn_pdf, &QPushButton::clicked, this, [this] {
        m_pdf = true;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edt_suche, &QLineEdit::textChanged, this, &Tdlg_bogen::suchen);
    connect(tbl_boegen, &QTableWidget::currentCellChanged, this, [this](int zeile) { waehlen(zeile); });
    connect(img_bogen, &BogenBild::startGewaehlt, spn_start, &QSpinBox::setValue);
    connect(spn_start, &QSpinBox::valueChanged, img_bogen, &BogenBild::setStart);
    connect(btn_probe, &QPushButton::clicked, this, [this] { emit probeseite(m_gewaehlt, einstellungen()); });

    const bogen::Bogen *gemerkt = bogen::finden(m_alle, e.bogen);
    m_gewaehlt = gemerkt ? *gemerkt : m_alle.value(0, bogen::standard());
    suchen(QString());
    for (int i = 0; i < m_treffer.size(); ++i)
        if (m_treffer.at(i).name() == m_gewaehlt.name()) {
            tbl_boegen->setCurrentCell(i, 0);
            tbl_boegen->scrollToItem(tbl_boegen->item(i, 0), QAbstractItemView::PositionAtCenter);
        }
    waehlen(tbl_boegen->currentRow());
    spn_start->setValue(std::clamp(e.start, 1, std::max(1, int(m_gewaehlt.zellen.size()))));
    resize(820, 520);
}

void Tdlg_bogen::suchen(const QString &text)
{
    const QString vorher = m_gewaehlt.name();
    m_treffer = bogen::suchen(m_alle, text);
    const QSignalBlocker block(tbl_boegen);
    tbl_boegen->setRowCount(int(m_treffer.size()));
    int wieder = -1;
    for (int i = 0; i < m_treffer.size(); ++i) {
        const bogen::Bogen &b = m_treffer.at(i);
        const QStringList spalten{b.hersteller, b.nummer, b.groesse(), b.raster()};
        for (int c = 0; c < spalten.size(); ++c)
            tbl_boegen->setItem(i, c, new QTableWidgetItem(spalten.at(c)));
        if (b.name() == vorher)
            wieder = i;
    }
    if (wieder < 0 && !m_treffer.isEmpty())
        wieder = 0;
    tbl_boegen->setCurrentCell(wieder, 0);
    waehlen(wieder);
    btn_ok->setEnabled(!m_treffer.isEmpty());
    btn_pdf->setEnabled(!m_treffer.isEmpty());
}

void Tdlg_bogen::waehlen(int zeile)
{
    if (zeile < 0 || zeile >= m_treffer.size())
        return;
    m_gewaehlt = m_treffer.at(zeile);
    img_bogen->setBogen(m_gewaehlt);
    spn_start->setRange(1, std::max(1, int(m_gewaehlt.zellen.size())));
    img_bogen->setStart(spn_start->value());
    lbl_bogen->setText(QStringLiteral("%1: %2, %3 Etiketten zu %4 (%5), Papier %6")
                           .arg(m_gewaehlt.name(), m_gewaehlt.beschreibung)
                           .arg(m_gewaehlt.zellen.size())
                           .arg(m_gewaehlt.groesse(), m_gewaehlt.raster(), m_gewaehlt.papier));
}

int Tdlg_bogen::start() const
{
    return spn_start->value();
}

druck_einstellungen::Einstellungen Tdlg_bogen::einstellungen() const
{
    druck_einstellungen::Einstellungen e = m_einstellungen;
    e.bogen = m_gewaehlt.name();
    e.start = start();
    e.versatzRechtsMm = spn_rechts->value();
    e.versatzUntenMm = spn_unten->value();
    return e;
}

// --- Tdlg_umschlag ------------------------------------------------------------

Tdlg_umschlag::Tdlg_umschlag(const druck_einstellungen::Einstellungen &e, QWidget *parent)
    : QDialog(parent), m_einstellungen(e)
{
    setObjectName(QStringLiteral("dlg_umschlag"));
    setWindowTitle(QStringLiteral("Briefumschläge"));
    auto *form = new QFormLayout(this);
    cob_format = new QComboBox(this);
    cob_format->setObjectName(QStringLiteral("cob_format"));
    for (const druck_auftraege::Umschlag &u : druck_auftraege::umschlaege())
        cob_format->addItem(QStringLiteral("%1 (%2 × %3 mm)").arg(u.name).arg(u.mm.width()).arg(u.mm.height()),
                            u.name);
    cob_format->setCurrentIndex(std::max(0, cob_format->findData(e.umschlag)));
    form->addRow(QStringLiteral("&Format:"), cob_format);
    edt_absender = new QLineEdit(e.absender, this);
    edt_absender->setObjectName(QStringLiteral("edt_absender"));
    edt_absender->setPlaceholderText(QStringLiteral("Anna und Max Muster · Lindenweg 3 · 12345 Berlin"));
    edt_absender->setMinimumWidth(380);
    form->addRow(QStringLiteral("&Absenderzeile:"), edt_absender);
    edt_land = new QLineEdit(e.absenderLand, this);
    edt_land->setObjectName(QStringLiteral("edt_land"));
    edt_land->setToolTip(QStringLiteral("Gäste in einem anderen Land bekommen ihr Land als letzte Zeile"));
    form->addRow(QStringLiteral("&Land des Absenders:"), edt_land);
    auto *hinweis = new QLabel(QStringLiteral("Ein Umschlag je Haushalt, die Anschrift im Fenster nach DIN 5008; "
                                              "die Absenderzeile gilt auch für Dankbriefe."),
                               this);
    hinweis->setWordWrap(true);
    form->addRow(hinweis);
    auto *buttons = new QDialogButtonBox(this);
    btn_drucken = buttons->addButton(QStringLiteral("&Drucken..."), QDialogButtonBox::AcceptRole);
    btn_drucken->setObjectName(QStringLiteral("btn_drucken"));
    btn_pdf = buttons->addButton(QStringLiteral("&PDF..."), QDialogButtonBox::AcceptRole);
    btn_pdf->setObjectName(QStringLiteral("btn_pdf"));
    btn_abbrechen = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    btn_abbrechen->setObjectName(QStringLiteral("btn_abbrechen"));
    form->addRow(buttons);
    connect(btn_drucken, &QPushButton::clicked, this, [this] {
        m_pdf = false;
        accept();
    });
    connect(btn_pdf, &QPushButton::clicked, this, [this] {
        m_pdf = true;
        accept();
    });
    connect(btn_abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

druck_auftraege::Umschlag Tdlg_umschlag::umschlag() const
{
    druck_auftraege::Umschlag u;
    druck_auftraege::umschlag(cob_format->currentData().toString(), &u);
    return u;
}

druck_einstellungen::Einstellungen Tdlg_umschlag::einstellungen() const
{
    druck_einstellungen::Einstellungen e = m_einstellungen;
    e.umschlag = cob_format->currentData().toString();
    e.absender = edt_absender->text().simplified();
    e.absenderLand = edt_land->text().simplified();
    return e;
}

// --- Tdlg_dank ----------------------------------------------------------------

Tdlg_dank::Tdlg_dank(const QList<druck_auftraege::Geschenk> &offen, const QString &vorlage, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_dank"));
    setWindowTitle(QStringLiteral("Dank offen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Geschenke, für die noch nicht gedankt ist:"), this));
    tbl_geschenke = new QTableWidget(0, 3, this);
    tbl_geschenke->setObjectName(QStringLiteral("tbl_geschenke"));
    tbl_geschenke->setHorizontalHeaderLabels({QStringLiteral("Gast"), QStringLiteral("Geschenk"), QStringLiteral("Datum")});
    tbl_geschenke->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_geschenke->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_geschenke->verticalHeader()->hide();
    tbl_geschenke->setColumnWidth(0, 170);
    tbl_geschenke->setColumnWidth(1, 260);
    tbl_geschenke->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(tbl_geschenke, 1);
    layout->addWidget(new QLabel(QStringLiteral("Brieftext (Felder: {Anrede}, {Vorname}, {Name}, {Geschenk}, {Datum}, "
                                                "{Heute}):"),
                                 this));
    edt_vorlage = new QPlainTextEdit(vorlage, this);
    edt_vorlage->setObjectName(QStringLiteral("edt_vorlage"));
    layout->addWidget(edt_vorlage, 1);
    auto *zeile = new QHBoxLayout;
    btn_laden = new QPushButton(QStringLiteral("Vorlage &laden..."), this);
    btn_laden->setObjectName(QStringLiteral("btn_laden"));
    btn_speichern = new QPushButton(QStringLiteral("Vorlage &speichern..."), this);
    btn_speichern->setObjectName(QStringLiteral("btn_speichern"));
    btn_briefe = new QPushButton(QStringLiteral("&Briefe als PDF..."), this);
    btn_briefe->setObjectName(QStringLiteral("btn_briefe"));
    btn_briefe->setDefault(true);
    btn_schliessen = new QPushButton(QStringLiteral("Schliessen"), this);
    btn_schliessen->setObjectName(QStringLiteral("btn_schliessen"));
    zeile->addWidget(btn_laden);
    zeile->addWidget(btn_speichern);
    zeile->addStretch(1);
    zeile->addWidget(btn_briefe);
    zeile->addWidget(btn_schliessen);
    layout->addLayout(zeile);
    connect(btn_schliessen, &QPushButton::clicked, this, &QDialog::reject);
    setGeschenke(offen);
    resize(640, 520);
}

void Tdlg_dank::setGeschenke(const QList<druck_auftraege::Geschenk> &offen)
{
    tbl_geschenke->setRowCount(int(offen.size()));
    for (int i = 0; i < offen.size(); ++i) {
        const druck_auftraege::Geschenk &g = offen.at(i);
        tbl_geschenke->setItem(i, 0, new QTableWidgetItem(g.gast));
        tbl_geschenke->setItem(i, 1, new QTableWidgetItem(g.was));
        tbl_geschenke->setItem(i, 2, new QTableWidgetItem(g.wann.isValid() ? g.wann.toString(QStringLiteral("dd.MM.yyyy"))
                                                                           : QString()));
    }
    btn_briefe->setEnabled(!offen.isEmpty());
}

QString Tdlg_dank::vorlage() const
{
    return edt_vorlage->toPlainText();
}
