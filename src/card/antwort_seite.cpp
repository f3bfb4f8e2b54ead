#include "card/antwort_seite.h"

#include "card/f_karteikarte.h"
#include "data/db_access.h"
#include "data/feldregeln.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/zeichen_grenze.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Spalte { sp_fest, sp_eingeladen, sp_gesendet, sp_antwort, sp_am, sp_wie, sp_menue, sp_anzahl };

const QStringList wege{QString(), QStringLiteral("Brief"), QStringLiteral("Telefon"), QStringLiteral("Mail")};

// A date cell: the stored day ticked, or else today unticked, ready to be ticked.
DatumMitHaken *datumZelle(QTableWidget *tabelle, const QDate &tag)
{
    auto *zelle = new DatumMitHaken(tabelle);
    zelle->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    if (tag.isValid())
        zelle->setDate(tag);
    else {
        zelle->setDate(gaeste::heute());
        zelle->setChecked(false);
    }
    return zelle;
}

} // namespace

AntwortSeite::AntwortSeite(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tab_antworten"));
    // The card keeps its size: what does not fit scrolls.
    auto *aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    aussen->addWidget(scroll);
    auto *inhalt = new QWidget;
    scroll->setWidget(inhalt);
    auto *layout = new QVBoxLayout(inhalt);
    sgr_antworten = new QTableWidget(0, sp_anzahl, inhalt);
    sgr_antworten->setObjectName(QStringLiteral("sgr_antworten"));
    sgr_antworten->setHorizontalHeaderLabels({QStringLiteral("Fest"), QStringLiteral("Eingeladen"),
                                              QStringLiteral("Einladung gesendet"), QStringLiteral("Antwort"),
                                              QStringLiteral("Antwort am"), QStringLiteral("per"),
                                              QStringLiteral("Menü")});
    sgr_antworten->verticalHeader()->hide();
    sgr_antworten->horizontalHeader()->setStretchLastSection(true);
    sgr_antworten->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(sgr_antworten, 1);

    auto *unten = new QHBoxLayout;
    auto *bedarf = new QGroupBox(QStringLiteral("Essen und Allergien"), inhalt);
    auto *grid = new QGridLayout(bedarf);
    grid->addWidget(new QLabel(QStringLiteral("Altersgruppe:"), bedarf), 0, 0);
    cob_altersgruppe = new QComboBox(bedarf);
    cob_altersgruppe->setObjectName(QStringLiteral("cob_altersgruppe"));
    cob_altersgruppe->addItem(QStringLiteral("nach Geburtsdatum"), QString());
    cob_altersgruppe->addItem(QStringLiteral("Erwachsen"), QStringLiteral("E"));
    cob_altersgruppe->addItem(QStringLiteral("Kind"), QStringLiteral("K"));
    grid->addWidget(cob_altersgruppe, 0, 1, 1, 2);
    for (int i = 0; i < 14; ++i) {
        auto *c = new QCheckBox(gaeste::allergene().at(i), bedarf);
        c->setObjectName(QStringLiteral("chb_allergen_%1").arg(i + 1));
        chb_allergene << c;
        grid->addWidget(c, 1 + i / 4, i % 4);
        connect(c, &QCheckBox::toggled, this, [this] {
            if (m_intern == 0)
                emit geaendert();
        });
    }
    grid->addWidget(new QLabel(QStringLiteral("Sonst:"), bedarf), 5, 0);
    edt_ernaehrung = new QLineEdit(bedarf);
    edt_ernaehrung->setObjectName(QStringLiteral("edt_ernaehrung"));
    zeichen_grenze::setzen(edt_ernaehrung, feldregeln::laenge("person", "ernaehrung"));
    edt_ernaehrung->setPlaceholderText(QStringLiteral("etwa vegan, kein Alkohol"));
    grid->addWidget(edt_ernaehrung, 5, 1, 1, 3);
    unten->addWidget(bedarf, 3);

    auto *haushalt = new QGroupBox(QStringLiteral("Haushalt"), inhalt);
    auto *hl = new QVBoxLayout(haushalt);
    lbl_haushalt = new QLabel(haushalt);
    lbl_haushalt->setObjectName(QStringLiteral("lbl_haushalt"));
    lbl_haushalt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_haushalt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_haushalt->setWordWrap(true);
    haushalt->setMaximumWidth(240);
    hl->addWidget(lbl_haushalt, 1);
    btn_anschrift = new QPushButton(QStringLiteral("Anschrift bearbeiten..."), haushalt);
    btn_anschrift->setObjectName(QStringLiteral("btn_anschrift"));
    hl->addWidget(btn_anschrift);
    btn_begleitung = new QPushButton(QStringLiteral("Begleitung hinzufügen"), haushalt);
    btn_begleitung->setObjectName(QStringLiteral("btn_begleitung"));
    hl->addWidget(btn_begleitung);
    unten->addWidget(haushalt, 2);
    layout->addLayout(unten);

    connect(cob_altersgruppe, &QComboBox::currentIndexChanged, this, [this] {
        if (m_intern == 0)
            emit geaendert();
    });
    connect(edt_ernaehrung, &QLineEdit::textEdited, this, &AntwortSeite::geaendert);
    connect(btn_begleitung, &QPushButton::clicked, this, &AntwortSeite::neueBegleitung);
    connect(btn_anschrift, &QPushButton::clicked, this, &AntwortSeite::anschriftBearbeiten);
}

bool AntwortSeite::zeige(int person)
{
    // Read when the page is shown: opening a card costs nothing for it.
    m_person = person;
    m_offen = true;
    if (isVisible() || person < 1)
        return lesen();
    return true;
}

void AntwortSeite::showEvent(QShowEvent *event)
{
    if (m_offen)
        lesen();
    QWidget::showEvent(event);
}

bool AntwortSeite::lesen()
{
    m_offen = false;
    const int person = m_person;
    ++m_intern;
    struct Ende
    {
        int &n;
        ~Ende() { --n; }
    } ende{m_intern};
    m_gelesen.clear();
    sgr_antworten->setRowCount(0);
    lbl_haushalt->clear();
    m_bedarfGelesen = {};
    if (person < 1) {
        setEnabled(false);
        return true;
    }
    setEnabled(true);
    QList<QPair<QString, gaeste::AntwortStand>> antworten;
    gaeste::Haushalt haushalt;
    QHash<int, QList<gaeste::Menue>> menues;
    bool alt = false;
    const bool ok = db_access::reported(QStringLiteral(" Die Antworten können nicht gelesen werden."), false, [&] {
        if (!gaeste::modell_da()) {
            alt = true;
            return true;
        }
        antworten = gaeste::antworten_von(person);
        for (const auto &a : antworten)
            menues.insert(a.second.fest, gaeste::menues(a.second.fest));
        m_bedarfGelesen = gaeste::bedarf_von(person);
        haushalt = gaeste::haushalt_von(person);
        return true;
    });
    if (!ok || alt) {
        setEnabled(false);
        if (alt)
            lbl_haushalt->setText(QStringLiteral("Die Datenbank hat noch den älteren Aufbau ohne Antworten je Fest; "
                                                 "ein Benutzer mit dem Recht ERWEITERT passt sie beim Anmelden an."));
        return ok;
    }
    sgr_antworten->setRowCount(int(antworten.size()));
    for (int r = 0; r < antworten.size(); ++r) {
        const gaeste::AntwortStand &s = antworten.at(r).second;
        m_gelesen << s;
        auto *fest = new QTableWidgetItem(antworten.at(r).first);
        fest->setFlags(Qt::ItemIsEnabled);
        sgr_antworten->setItem(r, sp_fest, fest);
        auto *eingeladen = new QCheckBox(sgr_antworten);
        eingeladen->setChecked(s.eingeladen);
        sgr_antworten->setCellWidget(r, sp_eingeladen, eingeladen);
        auto *gesendet = datumZelle(sgr_antworten, s.gesendet);
        sgr_antworten->setCellWidget(r, sp_gesendet, gesendet);
        auto *antwort = new QComboBox(sgr_antworten);
        antwort->addItems({QStringLiteral("offen"), QStringLiteral("zugesagt"), QStringLiteral("abgesagt")});
        antwort->setCurrentIndex(int(s.antwort));
        sgr_antworten->setCellWidget(r, sp_antwort, antwort);
        auto *am = datumZelle(sgr_antworten, s.antwort_am);
        sgr_antworten->setCellWidget(r, sp_am, am);
        auto *wie = new QComboBox(sgr_antworten);
        wie->addItems(wege);
        wie->setCurrentIndex(std::max(0, int(wege.indexOf(s.antwort_wie))));
        sgr_antworten->setCellWidget(r, sp_wie, wie);
        auto *menue = new QComboBox(sgr_antworten);
        menue->addItem(QString(), 0);
        for (const gaeste::Menue &m : menues.value(s.fest))
            menue->addItem(m.name, m.pk);
        menue->setCurrentIndex(std::max(0, menue->findData(s.menue)));
        menue->setEnabled(menue->count() > 1);
        sgr_antworten->setCellWidget(r, sp_menue, menue);
        const auto changed = [this] {
            if (m_intern == 0)
                emit geaendert();
        };
        connect(eingeladen, &QCheckBox::toggled, this, changed);
        connect(gesendet, &DatumMitHaken::userChanged, this, changed);
        connect(am, &DatumMitHaken::userChanged, this, changed);
        connect(wie, &QComboBox::currentIndexChanged, this, changed);
        connect(menue, &QComboBox::currentIndexChanged, this, changed);
        // A reply given today is dated today unless the user says otherwise.
        connect(antwort, &QComboBox::currentIndexChanged, this, [this, am, changed](int i) {
            if (m_intern > 0)
                return;
            if (i > 0 && !am->isChecked())
                am->setDate(gaeste::heute());
            changed();
        });
    }
    sgr_antworten->resizeColumnsToContents();
    cob_altersgruppe->setCurrentIndex(std::max(0, cob_altersgruppe->findData(m_bedarfGelesen.altersgruppe)));
    for (int i = 0; i < 14; ++i)
        chb_allergene.at(i)->setChecked(m_bedarfGelesen.allergene.contains(i + 1));
    edt_ernaehrung->setText(m_bedarfGelesen.ernaehrung);
    QString text = haushalt.zeilen.join(QLatin1Char('\n'));
    if (!haushalt.briefanrede.isEmpty())
        text += QStringLiteral("\n\nBriefanrede: ") + haushalt.briefanrede;
    if (haushalt.personen.size() > 1)
        text = QStringLiteral("%1 (%2 Personen)\n\n").arg(haushalt.name).arg(haushalt.personen.size()) + text;
    lbl_haushalt->setText(text);
    btn_begleitung->setEnabled(!m_nurLesen && m_bedarfGelesen.begleitung_von == 0);
    btn_anschrift->setEnabled(!m_nurLesen);
    return true;
}

gaeste::AntwortStand AntwortSeite::zeile(int r) const
{
    gaeste::AntwortStand s = m_gelesen.at(r);
    s.eingeladen = static_cast<QCheckBox *>(sgr_antworten->cellWidget(r, sp_eingeladen))->isChecked();
    const auto *gesendet = static_cast<DatumMitHaken *>(sgr_antworten->cellWidget(r, sp_gesendet));
    s.gesendet = gesendet->isChecked() ? gesendet->date() : QDate();
    s.antwort = gaeste::Antwort(static_cast<QComboBox *>(sgr_antworten->cellWidget(r, sp_antwort))->currentIndex());
    const auto *am = static_cast<DatumMitHaken *>(sgr_antworten->cellWidget(r, sp_am));
    s.antwort_am = am->isChecked() ? am->date() : QDate();
    s.antwort_wie = static_cast<QComboBox *>(sgr_antworten->cellWidget(r, sp_wie))->currentText();
    s.menue = static_cast<QComboBox *>(sgr_antworten->cellWidget(r, sp_menue))->currentData().toInt();
    return s;
}

gaeste::Bedarf AntwortSeite::bedarf() const
{
    gaeste::Bedarf b = m_bedarfGelesen;
    b.altersgruppe = cob_altersgruppe->currentData().toString();
    b.allergene.clear();
    for (int i = 0; i < 14; ++i)
        if (chb_allergene.at(i)->isChecked())
            b.allergene << i + 1;
    b.ernaehrung = edt_ernaehrung->text().trimmed();
    return b;
}

bool AntwortSeite::speichern()
{
    if (m_person < 1 || m_nurLesen)
        return false;
    // Each event's reply on its own: one that collides leaves the others saved.
    bool alle = true;
    for (int r = 0; r < sgr_antworten->rowCount(); ++r) {
        const gaeste::AntwortStand neu = zeile(r);
        if (neu == m_gelesen.at(r))
            continue;
        const gaeste::Ergebnis e = gaeste::speichere_antwort(m_gelesen.at(r), neu);
        if (!e.ok)
            alle = false;
    }
    const gaeste::Bedarf b = bedarf();
    if (!(b == m_bedarfGelesen))
        alle = db_access::reported(QStringLiteral(" Essen und Allergien können nicht gespeichert werden."), false, [&] {
                   try {
                       gaeste::setze_bedarf(m_person, m_bedarfGelesen, b);
                   } catch (const DbError &) {
                       throw;
                   } catch (const AppError &e) {
                       msg::error(e.message());
                       return false;
                   }
                   return true;
               }) && alle;
    if (alle)
        lesen();
    return alle;
}

void AntwortSeite::sperren(bool nurLesen)
{
    m_nurLesen = nurLesen;
    sgr_antworten->setEnabled(!nurLesen);
    cob_altersgruppe->setEnabled(!nurLesen);
    for (QCheckBox *c : chb_allergene)
        c->setEnabled(!nurLesen);
    edt_ernaehrung->setReadOnly(nurLesen);
    btn_begleitung->setEnabled(!nurLesen && m_bedarfGelesen.begleitung_von == 0);
    btn_anschrift->setEnabled(!nurLesen);
}

void AntwortSeite::anschriftBearbeiten()
{
    if (m_person < 1 || m_nurLesen)
        return;
    gaeste::Haushalt h;
    if (!db_access::reported(QStringLiteral(" Die Anschrift kann nicht gelesen werden."), false, [&] {
            h = gaeste::haushalt_von(m_person);
            return true;
        }))
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlg_anschrift"));
    dialog.setWindowTitle(QStringLiteral("Anschrift des Haushalts"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Namenszeilen der Anschrift (leer: aus den Namen der Mitglieder):"),
                                 &dialog));
    auto *zeilen = new QPlainTextEdit(&dialog);
    zeilen->setObjectName(QStringLiteral("edt_zeilen"));
    zeilen->setPlaceholderText(h.zeilen.join(QLatin1Char('\n')));
    if (h.zeilen_von_hand)
        zeilen->setPlainText(h.zeilen.join(QLatin1Char('\n')));
    zeilen->setFixedHeight(zeilen->fontMetrics().height() * 5);
    layout->addWidget(zeilen);
    layout->addWidget(new QLabel(QStringLiteral("Briefanrede (leer: aus den Vornamen):"), &dialog));
    auto *anrede = new QLineEdit(&dialog);
    anrede->setObjectName(QStringLiteral("edt_briefanrede"));
    zeichen_grenze::setzen(anrede, feldregeln::laenge("haushalt", "briefanrede"));
    anrede->setPlaceholderText(h.briefanrede);
    if (h.anrede_von_hand)
        anrede->setText(h.briefanrede);
    layout->addWidget(anrede);
    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(knoepfe, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(knoepfe);
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    const QString text = zeilen->toPlainText().trimmed();
    if (const int laenge = feldregeln::laenge("haushalt", "anschrift"); feldregeln::zeichen(text) > laenge) {
        msg::error(QStringLiteral("Die Anschrift ist länger als %1 Zeichen.").arg(laenge));
        return;
    }
    try {
        // A guest of his own gets a household for the lines to belong to.
        const int pk = h.pk > 0 ? h.pk : gaeste::haushalt_bilden({m_person});
        gaeste::haushalt_beschriften(pk, text.isEmpty() ? std::nullopt : std::optional<QStringList>(text.split(QLatin1Char('\n'))),
                                     anrede->text().trimmed().isEmpty() ? std::nullopt
                                                                        : std::optional<QString>(anrede->text().trimmed()));
    } catch (const AppError &e) {
        msg::error(e.message() + QStringLiteral(" Die Anschrift kann nicht gespeichert werden."));
        return;
    }
    lesen();
}

void AntwortSeite::neueBegleitung()
{
    if (m_person < 1 || m_nurLesen)
        return;
    int neu = 0;
    try {
        neu = gaeste::begleitung_anlegen(m_person);
    } catch (const AppError &e) {
        msg::error(e.message() + QStringLiteral(" Die Begleitung kann nicht angelegt werden."));
        return;
    }
    msg::information(QStringLiteral("Die Begleitung hat die Nummer %1; ihr Name kann auf ihrer Karte eingetragen "
                                    "werden.")
                         .arg(neu));
    lesen();
}
