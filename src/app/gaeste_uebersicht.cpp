#include "app/gaeste_uebersicht.h"

#include "app/command_host.h"
#include "card/f_karteikarte.h"
#include "data/db_access.h"
#include "data/gaeste.h"
#include "data/rechte.h"
#include "data/uebersicht_modell.h"
#include "db/app_error.h"
#include "output/report_commands.h"
#include "output/uebersicht_bericht.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TGaesteUebersicht::TGaesteUebersicht(CommandHost *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("frm_uebersicht"));
    setProperty("help_context", help_context);
    m_modell = new GaesteModell(this);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // Sized by the card area, however small the window is made.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    auto *leiste = new QHBoxLayout;
    cob_fest = new QComboBox(this);
    cob_fest->setObjectName(QStringLiteral("cob_fest"));
    cob_fest->setToolTip(QStringLiteral("Das Fest, dessen Gäste, Zahlen, Menüs und Tische gezeigt werden"));
    cob_antwort = new QComboBox(this);
    cob_antwort->setObjectName(QStringLiteral("cob_antwort"));
    cob_antwort->addItems({QStringLiteral("Alle Antworten"), QStringLiteral("offen"), QStringLiteral("zugesagt"),
                           QStringLiteral("abgesagt"), QStringLiteral("nicht eingeladen")});
    cob_ansicht = new QComboBox(this);
    cob_ansicht->setObjectName(QStringLiteral("cob_ansicht"));
    cob_ansicht->addItems({QStringLiteral("je Gast"), QStringLiteral("je Haushalt")});
    edt_suche = new QLineEdit(this);
    edt_suche->setObjectName(QStringLiteral("edt_suche"));
    edt_suche->setPlaceholderText(QStringLiteral("Suchen: Name, Haushalt, Telefon"));
    edt_suche->setClearButtonEnabled(true);
    const auto knopf = [this](QToolButton *&b, const char *name, const QString &text) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    };
    knopf(btn_bearbeiten, "btn_bearbeiten", QStringLiteral("Bearbeiten"));
    btn_bearbeiten->setPopupMode(QToolButton::InstantPopup);
    knopf(btn_drucken, "btn_drucken", QStringLiteral("Drucken..."));
    knopf(btn_pdf, "btn_pdf", QStringLiteral("PDF..."));
    knopf(btn_aktualisieren, "btn_aktualisieren", QStringLiteral("Aktualisieren"));
    btn_aktualisieren->setShortcut(QKeySequence::Refresh);
    leiste->addWidget(new QLabel(QStringLiteral("Fest:"), this));
    leiste->addWidget(cob_fest);
    leiste->addWidget(cob_antwort);
    leiste->addWidget(cob_ansicht);
    leiste->addWidget(edt_suche, 1);
    leiste->addWidget(btn_bearbeiten);
    leiste->addWidget(btn_drucken);
    leiste->addWidget(btn_pdf);
    leiste->addWidget(btn_aktualisieren);
    layout->addLayout(leiste);

    lbl_zahlen = new QLabel(this);
    lbl_zahlen->setObjectName(QStringLiteral("lbl_zahlen"));
    lbl_zahlen->setWordWrap(true);
    lbl_zahlen->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lbl_zahlen);

    tbl_gaeste = new QTableView(this);
    tbl_gaeste->setObjectName(QStringLiteral("tbl_gaeste"));
    tbl_gaeste->setModel(m_modell);
    tbl_gaeste->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_gaeste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tbl_gaeste->setSortingEnabled(true);
    tbl_gaeste->sortByColumn(GaesteModell::sp_name, Qt::AscendingOrder);
    tbl_gaeste->verticalHeader()->setDefaultSectionSize(tbl_gaeste->fontMetrics().height() + 6);
    tbl_gaeste->verticalHeader()->hide();
    tbl_gaeste->horizontalHeader()->setDefaultSectionSize(110);
    tbl_gaeste->setContextMenuPolicy(Qt::CustomContextMenu);
    tbl_gaeste->setWordWrap(false);
    layout->addWidget(tbl_gaeste, 1);

    m_zahlenTimer = new QTimer(this);
    m_zahlenTimer->setSingleShot(true);
    m_zahlenTimer->setInterval(0);
    connect(m_zahlenTimer, &QTimer::timeout, this, &TGaesteUebersicht::zahlenAktualisieren);
    m_suchTimer = new QTimer(this);
    m_suchTimer->setSingleShot(true);
    m_suchTimer->setInterval(150);
    connect(m_suchTimer, &QTimer::timeout, this, [this] { m_modell->setSuche(edt_suche->text()); });
    connect(edt_suche, &QLineEdit::textChanged, m_suchTimer, qOverload<>(&QTimer::start));
    connect(cob_fest, &QComboBox::currentIndexChanged, this, [this] {
        m_modell->setFest(gewaehltesFest());
        cob_antwort->setEnabled(gewaehltesFest() > 0);
        menueAufbauen();
        // The list first; the counts (a server round) right after it is painted.
        m_zahlenTimer->start();
    });
    connect(cob_antwort, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_modell->setFilter(GaesteModell::Filter(i)); });
    connect(cob_ansicht, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_modell->setAnsicht(GaesteModell::Ansicht(i)); });
    connect(tbl_gaeste, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        const int person = m_modell->person(index.row());
        if (person > 0)
            m_owner->open_karte(person, m_modell->titel(index.row()));
    });
    connect(tbl_gaeste, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (btn_bearbeiten->menu() && btn_bearbeiten->isEnabled())
            btn_bearbeiten->menu()->popup(tbl_gaeste->viewport()->mapToGlobal(at));
    });
    connect(btn_aktualisieren, &QToolButton::clicked, this, &TGaesteUebersicht::aktualisieren);
    connect(btn_drucken, &QToolButton::clicked, this, [this] { drucken(false); });
    connect(btn_pdf, &QToolButton::clicked, this, [this] { drucken(true); });
    setRecht(QString());
    menueAufbauen();
}

int TGaesteUebersicht::gewaehltesFest() const
{
    return cob_fest->currentData().toInt();
}

void TGaesteUebersicht::festeFuellen()
{
    const int vorher = gewaehltesFest();
    const QSignalBlocker still(cob_fest);
    cob_fest->clear();
    for (const GaesteModell::Fest &f : m_modell->feste())
        cob_fest->addItem(f.name, f.pk);
    cob_fest->addItem(QStringLiteral("Alle Gäste"), 0);
    const int i = cob_fest->findData(vorher);
    cob_fest->setCurrentIndex(vorher > 0 && i >= 0 ? i : 0);
    m_modell->setFest(gewaehltesFest());
    cob_antwort->setEnabled(gewaehltesFest() > 0);
}

bool TGaesteUebersicht::aktualisieren()
{
    const bool ok = db_access::reported(QStringLiteral(" Die Gästeübersicht kann nicht gelesen werden."), false, [this] {
        if (!gaeste::modell_da()) {
            lbl_zahlen->setText(QStringLiteral("Die Datenbank hat noch den älteren Aufbau ohne Haushalte und Antworten "
                                               "je Fest; ein Benutzer mit dem Recht ERWEITERT passt sie beim Anmelden "
                                               "an."));
            return true;
        }
        m_modell->laden();
        return true;
    });
    festeFuellen();
    if (ok)
        m_zahlenTimer->start();
    menueAufbauen();
    return ok;
}

void TGaesteUebersicht::zahlenAktualisieren()
{
    m_zahlenTimer->stop();
    const int fest = gewaehltesFest();
    if (fest <= 0) {
        lbl_zahlen->setText(QStringLiteral("%1 Gäste").arg(m_modell->gaesteGezeigt()));
        return;
    }
    try {
        if (!gaeste::modell_da())
            return;
        const gaeste::Zahlen z = gaeste::zahlen(fest);
        QStringList teile{QStringLiteral("<b>Eingeladen %1</b>").arg(z.eingeladen),
                          QStringLiteral("<b style=\"color:#1b7a2e\">Zugesagt %1</b>").arg(z.zugesagt),
                          QStringLiteral("<b style=\"color:#a12a1d\">Abgesagt %1</b>").arg(z.abgesagt),
                          QStringLiteral("<b style=\"color:#8a6d00\">Offen %1</b>").arg(z.offen),
                          QStringLiteral("Erwachsene %1").arg(z.erwachsene), QStringLiteral("Kinder %1").arg(z.kinder)};
        QStringList menues, allergene;
        for (const auto &[name, n] : z.menues)
            menues << QStringLiteral("%1 %2").arg(name.toHtmlEscaped()).arg(n);
        for (const auto &[name, n] : z.allergene)
            allergene << QStringLiteral("%1 %2").arg(name.toHtmlEscaped()).arg(n);
        QString text = teile.join(QStringLiteral(" &nbsp;·&nbsp; "));
        if (!menues.isEmpty())
            text += QStringLiteral("<br>Menüs: ") + menues.join(QStringLiteral(", "));
        if (!allergene.isEmpty())
            text += QStringLiteral("<br>Allergien: ") + allergene.join(QStringLiteral(", "));
        lbl_zahlen->setText(text);
    } catch (const DbError &e) {
        lbl_zahlen->setText(e.message().toHtmlEscaped());
    }
}

void TGaesteUebersicht::setRecht(const QString &level)
{
    m_schreiben = rechte::canWrite(level);
    btn_bearbeiten->setEnabled(m_schreiben);
}

QList<int> TGaesteUebersicht::auswahl() const
{
    QList<int> zeilen;
    for (const QModelIndex &i : tbl_gaeste->selectionModel()->selectedRows())
        zeilen << i.row();
    return m_modell->personen(zeilen);
}

template <typename Body> void TGaesteUebersicht::bearbeiten(const QString &satz, Body &&body)
{
    const QList<int> personen = auswahl();
    if (!m_schreiben || personen.isEmpty())
        return;
    try {
        body(personen);
    } catch (const AppError &e) {
        msg::error(e.message() + satz);
    }
    aktualisieren();
}

void TGaesteUebersicht::antwortSetzen(int antwort)
{
    const int fest = gewaehltesFest();
    if (fest <= 0)
        return;
    bearbeiten(QStringLiteral(" Die Antworten können nicht gesetzt werden."), [&](const QList<int> &p) {
        gaeste::setze_antworten(fest, p, gaeste::Antwort(antwort), std::nullopt, m_modell->antwortenGelesen(p, fest));
    });
}

void TGaesteUebersicht::menueSetzen(int menue)
{
    const int fest = gewaehltesFest();
    if (fest <= 0)
        return;
    bearbeiten(QStringLiteral(" Das Menü kann nicht gesetzt werden."),
               [&](const QList<int> &p) { gaeste::setze_menue(fest, p, menue, m_modell->menuesGelesen(p, fest)); });
}

void TGaesteUebersicht::merkmalSetzen(int merkmal, bool an)
{
    bearbeiten(QStringLiteral(" Die Angabe kann nicht gesetzt werden."),
               [&](const QList<int> &p) { gaeste::setze_merkmal(p, gaeste::Merkmal(merkmal), an); });
}

void TGaesteUebersicht::festZuordnen(int fest, bool dazu)
{
    bearbeiten(QStringLiteral(" Die Gäste können nicht zugeordnet werden."), [&](const QList<int> &p) {
        if (dazu)
            gaeste::zu_fest(p, fest);
        else
            gaeste::aus_fest(p, fest);
    });
}

void TGaesteUebersicht::haushaltBilden()
{
    bearbeiten(QStringLiteral(" Der Haushalt kann nicht gebildet werden."), [&](const QList<int> &p) {
        if (p.size() < 2)
            throw AppError(QStringLiteral("Für einen Haushalt mindestens zwei Gäste wählen."));
        gaeste::haushalt_bilden(p);
    });
}

void TGaesteUebersicht::ausHaushalt()
{
    bearbeiten(QStringLiteral(" Die Gäste können nicht aus dem Haushalt genommen werden."),
               [&](const QList<int> &p) { gaeste::aus_haushalt(p); });
}

void TGaesteUebersicht::menueAufbauen()
{
    auto *menu = new QMenu(btn_bearbeiten);
    menu->setObjectName(QStringLiteral("mnu_bearbeiten"));
    const int fest = gewaehltesFest();
    const QString festName = cob_fest->currentText();
    QMenu *antwort = menu->addMenu(QStringLiteral("Antwort zu „%1“").arg(festName));
    antwort->setEnabled(fest > 0);
    const QStringList antworten{QStringLiteral("offen"), QStringLiteral("zugesagt"), QStringLiteral("abgesagt")};
    for (int i = 0; i < 3; ++i)
        antwort->addAction(antworten.at(i), this, [this, i] { antwortSetzen(i); })
            ->setObjectName(QStringLiteral("act_antwort_") + antworten.at(i));
    QMenu *menue = menu->addMenu(QStringLiteral("Menü zu „%1“").arg(festName));
    QList<gaeste::Menue> menues;
    if (fest > 0)
        db_access::reported(QString(), false, [&] {
            menues = gaeste::menues(fest);
            return true;
        });
    menue->setEnabled(!menues.isEmpty());
    for (const gaeste::Menue &m : menues)
        menue->addAction(m.name, this, [this, pk = m.pk] { menueSetzen(pk); });
    menue->addAction(QStringLiteral("kein Menü"), this, [this] { menueSetzen(0); });
    menu->addSeparator();
    for (int m = 0; m < 4; ++m) {
        QMenu *sub = menu->addMenu(gaeste::merkmal_text(gaeste::Merkmal(m)));
        sub->addAction(QStringLiteral("ja"), this, [this, m] { merkmalSetzen(m, true); })
            ->setObjectName(QStringLiteral("act_merkmal_%1_ja").arg(m));
        sub->addAction(QStringLiteral("nein"), this, [this, m] { merkmalSetzen(m, false); })
            ->setObjectName(QStringLiteral("act_merkmal_%1_nein").arg(m));
    }
    menu->addSeparator();
    QMenu *dazu = menu->addMenu(QStringLiteral("Zum Fest hinzufügen"));
    QMenu *weg = menu->addMenu(QStringLiteral("Vom Fest entfernen"));
    for (const GaesteModell::Fest &f : m_modell->feste()) {
        dazu->addAction(f.name, this, [this, pk = f.pk] { festZuordnen(pk, true); });
        weg->addAction(f.name, this, [this, pk = f.pk] { festZuordnen(pk, false); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Zu einem Haushalt zusammenfassen"), this, &TGaesteUebersicht::haushaltBilden)
        ->setObjectName(QStringLiteral("act_haushalt"));
    menu->addAction(QStringLiteral("Aus dem Haushalt nehmen"), this, &TGaesteUebersicht::ausHaushalt)
        ->setObjectName(QStringLiteral("act_aus_haushalt"));
    if (QMenu *alt = btn_bearbeiten->menu())
        alt->deleteLater();
    btn_bearbeiten->setMenu(menu);
}

void TGaesteUebersicht::drucken(bool pdf)
{
    const int fest = gewaehltesFest();
    UebersichtBericht::Inhalt inhalt;
    inhalt.titel = fest > 0 ? QStringLiteral("Gästeliste %1").arg(cob_fest->currentText())
                            : QStringLiteral("Gästeliste");
    if (cob_antwort->currentIndex() > 0 && fest > 0)
        inhalt.titel += QStringLiteral(" (%1)").arg(cob_antwort->currentText());
    if (fest > 0) {
        try {
            inhalt.zahlen = gaeste::zahlen_zeilen(gaeste::zahlen(fest));
        } catch (const DbError &e) {
            msg::error(e.message() + QStringLiteral(" Die Liste kann nicht gedruckt werden."));
            return;
        }
    }
    // The columns a list on paper needs: for one event its reply, else the events.
    QList<int> spalten{GaesteModell::sp_name, GaesteModell::sp_vorname, GaesteModell::sp_haushalt,
                       GaesteModell::sp_telefon};
    int antwortSpalte = GaesteModell::sp_feste;
    for (int i = 0; i < m_modell->feste().size(); ++i)
        if (m_modell->feste().at(i).pk == fest)
            antwortSpalte = GaesteModell::sp_antworten + i;
    spalten << antwortSpalte << m_modell->spalteMenue() << m_modell->spalteGruppe() << m_modell->spalteTisch();
    for (int c : spalten)
        inhalt.spalten << (c == antwortSpalte && fest > 0 ? QStringLiteral("Antwort")
                                                           : m_modell->headerData(c, Qt::Horizontal).toString());
    for (const QStringList &z : m_modell->zeilenText()) {
        QStringList row;
        for (int c : spalten)
            row << z.value(c);
        inhalt.zeilen << row;
    }
    inhalt.summe = m_modell->ansicht() == GaesteModell::Ansicht::haushalte
                       ? QStringLiteral("Summe: %1 Haushalte, %2 Gäste").arg(inhalt.zeilen.size()).arg(m_modell->gaesteGezeigt())
                       : QStringLiteral("Summe: %1 Gäste").arg(inhalt.zeilen.size());
    UebersichtBericht bericht(inhalt);
    try {
        const report_commands::PdfVorschlag name(inhalt.titel);
        if (pdf)
            report_commands::pdf(bericht.report(), this);
        else
            report_commands::drucken(bericht.report(), this);
    } catch (const AppError &e) {
        msg::error(e.message());
    }
}
