#include "dlg_teilen.h"

#include "db/db_ini.h"

#include "data/helfer.h"
#include "db/main_dm.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/private_server.h"
#include "platform/sharing.h"
#include "wait_cursor.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPushButton *button(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
}

const QString invitationFilter = QStringLiteral("Gastwerk-Einladung (*.gastwerk);;Alle Dateien (*)");

} // namespace

Tdlg_teilen::Tdlg_teilen(const QString &folder, const QString &schema, QWidget *parent, bool fast)
    : QDialog(parent), m_folder(folder), m_schema(schema), m_fast(fast)
{
    setObjectName(QStringLiteral("dlg_teilen"));
    setWindowTitle(QStringLiteral("Gemeinsam planen"));
    setProperty("help_context", help_context);

    auto *shareBox = new QGroupBox(QStringLiteral("1. Datenbank teilen"));
    lbl_status = new QLabel;
    lbl_status->setObjectName(QStringLiteral("lbl_status"));
    lbl_status->setWordWrap(true);
    edt_adresse = new QLineEdit;
    edt_adresse->setObjectName(QStringLiteral("edt_adresse"));
    edt_adresse->setPlaceholderText(sharing::defaultAddress());
    edt_port = new QLineEdit;
    edt_port->setObjectName(QStringLiteral("edt_port"));
    edt_port->setPlaceholderText(QStringLiteral("3306 oder der nächste freie"));
    btn_ein = button(QStringLiteral("btn_ein"), QStringLiteral("Teilen einschalten"));
    btn_aus = button(QStringLiteral("btn_aus"), QStringLiteral("Teilen ausschalten"));
    auto *shareForm = new QFormLayout;
    shareForm->addRow(QStringLiteral("Adresse dieses Computers"), edt_adresse);
    shareForm->addRow(QStringLiteral("Port"), edt_port);
    auto *shareButtons = new QHBoxLayout;
    shareButtons->addStretch();
    shareButtons->addWidget(btn_ein);
    shareButtons->addWidget(btn_aus);
    auto *shareLayout = new QVBoxLayout(shareBox);
    shareLayout->addWidget(lbl_status);
    shareLayout->addLayout(shareForm);
    shareLayout->addLayout(shareButtons);

    auto *inviteBox = new QGroupBox(QStringLiteral("2. Helfer einladen"));
    edt_name = new QLineEdit;
    edt_name->setObjectName(QStringLiteral("edt_name"));
    edt_name->setPlaceholderText(QStringLiteral("etwa Trauzeugin Lena"));
    lbl_konto = new QLabel;
    lbl_konto->setObjectName(QStringLiteral("lbl_konto"));
    cmb_recht = new QComboBox;
    cmb_recht->setObjectName(QStringLiteral("cmb_recht"));
    cmb_recht->addItem(QStringLiteral("LESEN – Gäste ansehen, drucken, Sitzordnung"), QStringLiteral("LESEN"));
    cmb_recht->addItem(QStringLiteral("SCHREIBEN – auch Gäste anlegen, ändern, löschen"), QStringLiteral("SCHREIBEN"));
    cmb_recht->addItem(QStringLiteral("ERWEITERT – alles, auch Feste und Rechte"), QStringLiteral("ERWEITERT"));
    cmb_recht->setCurrentIndex(1);
    edt_weitere = new QLineEdit;
    edt_weitere->setObjectName(QStringLiteral("edt_weitere"));
    edt_weitere->setPlaceholderText(QStringLiteral("nur bei einem Cluster, etwa db2, db3:3307"));
    edt_weitere->setToolTip(QStringLiteral("Die anderen Server des Clusters, mit Komma getrennt. Die Einladung nennt "
                                           "sie nach dieser Adresse; der Helfer wird mit dem ersten verbunden, der "
                                           "antwortet."));
    btn_einladen = button(QStringLiteral("btn_einladen"), QStringLiteral("Einladung speichern…"));
    mem_anleitung = new QPlainTextEdit;
    mem_anleitung->setObjectName(QStringLiteral("mem_anleitung"));
    mem_anleitung->setReadOnly(true);
    mem_anleitung->setMinimumHeight(170);
    mem_anleitung->setPlaceholderText(
        QStringLiteral("Hier steht nach dem Einladen, welche Datei Sie wem und wie geben."));
    auto *inviteForm = new QFormLayout;
    inviteForm->addRow(QStringLiteral("Name des Helfers"), edt_name);
    inviteForm->addRow(QString(), lbl_konto);
    inviteForm->addRow(QStringLiteral("Recht"), cmb_recht);
    inviteForm->addRow(QStringLiteral("Weitere Server"), edt_weitere);
    auto *inviteButtons = new QHBoxLayout;
    inviteButtons->addStretch();
    inviteButtons->addWidget(btn_einladen);
    auto *inviteLayout = new QVBoxLayout(inviteBox);
    inviteLayout->addLayout(inviteForm);
    inviteLayout->addLayout(inviteButtons);
    inviteLayout->addWidget(mem_anleitung);

    auto *listBox = new QGroupBox(QStringLiteral("3. Eingeladene Helfer"));
    lst_helfer = new QTreeWidget;
    lst_helfer->setObjectName(QStringLiteral("lst_helfer"));
    lst_helfer->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Recht")});
    lst_helfer->setRootIsDecorated(false);
    lst_helfer->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lst_helfer->setMaximumHeight(120);
    btn_entfernen = button(QStringLiteral("btn_entfernen"), QStringLiteral("Helfer entfernen"));
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(lst_helfer);
    auto *listButtons = new QHBoxLayout;
    listButtons->addStretch();
    listButtons->addWidget(btn_entfernen);
    listLayout->addLayout(listButtons);

    btn_hilfe = button(QStringLiteral("btn_hilfe"), QStringLiteral("Hilfe"));
    btn_schliessen = button(QStringLiteral("btn_schliessen"), QStringLiteral("Schliessen"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btn_hilfe);
    bottom->addWidget(btn_schliessen);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(shareBox);
    layout->addWidget(inviteBox);
    layout->addWidget(listBox);
    layout->addLayout(bottom);
    resize(560, 640);

    connect(btn_ein, &QPushButton::clicked, this, &Tdlg_teilen::teilenEin);
    connect(btn_aus, &QPushButton::clicked, this, &Tdlg_teilen::teilenAus);
    connect(btn_einladen, &QPushButton::clicked, this, &Tdlg_teilen::einladen);
    connect(edt_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        QString ignored;
        const QString konto = helfer::kontoname(text, &ignored);
        lbl_konto->setText(text.trimmed().isEmpty() ? QString()
                           : konto.isEmpty()        ? QStringLiteral("Kein gültiger Name")
                                                    : QStringLiteral("Konto: %1").arg(konto));
    });
    connect(btn_entfernen, &QPushButton::clicked, this, &Tdlg_teilen::entfernen);
    connect(btn_schliessen, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_hilfe, &QPushButton::clicked, this, [this] { emit helpRequested(help_context); });
    refresh();
}

void Tdlg_teilen::refresh()
{
    const std::optional<sharing::Address> shared = sharing::current(m_folder);
    const bool on = shared && private_server::isRunning(m_folder);
    if (on) {
        lbl_status->setText(QStringLiteral("<b>Geteilt.</b> Helfer im selben Netzwerk erreichen die Datenbank unter "
                                           "%1, Port %2 – nur verschlüsselt und nur mit einer Einladung.")
                                .arg(shared->address)
                                .arg(shared->port));
        edt_adresse->setText(shared->address);
        edt_port->setText(QString::number(shared->port));
    } else {
        lbl_status->setText(QStringLiteral("<b>Nicht geteilt.</b> Die Datenbank ist nur auf diesem Computer "
                                           "erreichbar. Schalten Sie Teilen ein, bevor Sie jemanden einladen."));
    }
    btn_aus->setEnabled(on);
    btn_einladen->setEnabled(on);
    lst_helfer->clear();
    if (!private_server::isRunning(m_folder))
        return;
    helfer::Verwalter verwalter(m_folder);
    if (!verwalter.ok())
        return;
    QString error;
    for (const helfer::Helper &h : helfer::liste(verwalter.db(), m_schema, &error))
        lst_helfer->addTopLevelItem(new QTreeWidgetItem(QStringList{h.user, h.recht}));
    btn_entfernen->setEnabled(lst_helfer->topLevelItemCount() > 0);
}

void Tdlg_teilen::serverRestarted()
{
    // The server was restarted under the program's connection: the next
    // statement of any open window connects anew first, instead of failing
    // once with "server has gone away".
    if (dm_main)
        dm_main->set_connection_lost();
}

void Tdlg_teilen::teilenEin()
{
    private_server::Options options;
    options.folder = m_folder;
    options.fast = m_fast;
    sharing::Outcome outcome;
    {
        WaitCursor wait;
        outcome = sharing::enable(options, edt_adresse->text(), edt_port->text().toInt());
        // Helpers invited by an earlier version may hold rights no level has.
        if (outcome.ok && !helfer::absichernIn(m_folder, &outcome.message))
            outcome.ok = false;
    }
    serverRestarted();
    if (!outcome.ok)
        msg::error(outcome.message);
    refresh();
}

void Tdlg_teilen::teilenAus()
{
    private_server::Options options;
    options.folder = m_folder;
    options.fast = m_fast;
    sharing::Outcome outcome;
    {
        WaitCursor wait;
        outcome = sharing::disable(options);
    }
    serverRestarted();
    if (!outcome.ok)
        msg::error(outcome.message);
    refresh();
}

void Tdlg_teilen::einladen()
{
    const QString name = edt_name->text().trimmed();
    if (name.isEmpty()) {
        msg::information(QStringLiteral("Geben Sie zuerst den Namen des Helfers ein."));
        return;
    }
    // The name and the servers are checked before a file is chosen: a
    // refusal afterwards would have the user choose it again.
    QString error;
    if (!edt_weitere->text().trimmed().isEmpty() && !db_ini::serverListe(edt_weitere->text(), &error)) {
        msg::error(error);
        edt_weitere->setFocus();
        return;
    }
    QString konto;
    {
        helfer::Verwalter verwalter(m_folder);
        konto = verwalter.ok() ? helfer::pruefen(verwalter.db(), name, &error) : QString();
        if (!verwalter.ok())
            error = verwalter.error();
    }
    if (konto.isEmpty()) {
        msg::error(error);
        return;
    }
    const QString chosen = dlg::saveFile(this, QStringLiteral("Einladung speichern"), QDir::homePath(), invitationFilter);
    if (chosen.isEmpty())
        return;
    // The dialog asked before replacing the name as typed, not the one with
    // the ending.
    const QString file = helfer::einladungsdatei(chosen);
    if (file != chosen && QFileInfo::exists(file) &&
        !msg::confirm(QStringLiteral("Die Datei %1 gibt es schon. Soll sie ersetzt werden?").arg(file)))
        return;
    helfer::Invitation invitation;
    if (!helfer::einladenInDatei(m_folder, m_schema, name, cmb_recht->currentData().toString(), file, &invitation,
                                 &error, edt_weitere->text())) {
        msg::error(error);
        return;
    }
    const QString wer = invitation.user == name ? name : QStringLiteral("%1 (Konto %2)").arg(name, invitation.user);
    mem_anleitung->setPlainText(
        QStringLiteral("Die Einladung für %1, Recht %2, liegt in:\n%3\n\n"
                       "So geht es weiter:\n"
                       "1. Geben Sie diese Datei nur %4, am besten auf einem USB-Stick oder persönlich. "
                       "Sie enthält das Passwort – nicht per offener E-Mail verschicken.\n"
                       "2. %4 installiert Gastwerk, öffnet beim Start den Verbindungsdialog und wählt "
                       "„Einladung öffnen…“ und diese Datei.\n"
                       "3. Dieser Computer muss eingeschaltet und im selben Netzwerk sein, solange %4 plant.\n"
                       "4. Danach können Sie die Datei löschen.")
            .arg(wer, invitation.recht, file, name));
    edt_name->clear();
    refresh();
}

void Tdlg_teilen::entfernen()
{
    const QTreeWidgetItem *item = lst_helfer->currentItem();
    if (!item) {
        msg::information(QStringLiteral("Wählen Sie zuerst einen Helfer in der Liste."));
        return;
    }
    const QString name = item->text(0);
    if (!msg::confirm(QStringLiteral("%1 entfernen? Die Einladung von %1 gilt danach nicht mehr.").arg(name)))
        return;
    helfer::Verwalter verwalter(m_folder);
    QString error;
    if (!verwalter.ok())
        msg::error(verwalter.error());
    else if (!helfer::entfernen(verwalter.db(), m_schema, name, &error))
        msg::error(error);
    refresh();
}
