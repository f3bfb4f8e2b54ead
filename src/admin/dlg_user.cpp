#include "dlg_user.h"

#include "admin/dlg_user_mod.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

class OverrideCursor
{
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;
};

struct Section
{
    const char *caption;
    int width;
};

constexpr Section sections[10] = {{"ID", 30},        {"Username", 150},    {"Aktiv", 39},    {"Systemname", 150},
                                  {"GroupID", 60},   {"Gruppenname", 150}, {"Vorname", 100}, {"Name", 100},
                                  {"Nachname", 100}, {"Pirvileg", 50}};

// Empty or non-numeric text counts as 0.
int number(const QLineEdit *edit)
{
    return edit->text().trimmed().toInt();
}

} // namespace

Tdlg_user::Tdlg_user(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_user"));
    setWindowTitle(QStringLiteral("DB User Liste"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(928, 538);
    setProperty("help_keyword", QStringLiteral("Funktion"));

    auto *headerModel = new QStandardItemModel(0, 10, this);
    hct_user = new QHeaderView(Qt::Horizontal, this);
    hct_user->setObjectName(QStringLiteral("hct_user"));
    hct_user->setModel(headerModel);
    hct_user->setSectionResizeMode(QHeaderView::Interactive);
    hct_user->setStretchLastSection(false);
    for (int i = 0; i < 10; ++i) {
        headerModel->setHeaderData(i, Qt::Horizontal, QString::fromLatin1(sections[i].caption));
        hct_user->resizeSection(i, sections[i].width);
    }
    hct_user->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hct_user->setFixedHeight(hct_user->fontMetrics().height() + 8);

    stg_user = new QTableWidget(0, 10, this);
    stg_user->setObjectName(QStringLiteral("stg_user"));
    stg_user->horizontalHeader()->hide();
    stg_user->verticalHeader()->hide();
    stg_user->setSelectionBehavior(QAbstractItemView::SelectRows);
    stg_user->setSelectionMode(QAbstractItemView::SingleSelection);
    stg_user->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stg_user->setContextMenuPolicy(Qt::NoContextMenu); // the dialog's menu takes it

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    btn_ok = box->button(QDialogButtonBox::Ok);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));

    // Present but unused: the context menu is the way to the commands.
    btn_neu = new QPushButton(QStringLiteral("&Anlegen"), this);
    btn_neu->setObjectName(QStringLiteral("btn_neu"));
    btn_delete = new QPushButton(QStringLiteral("&Löschen"), this);
    btn_delete->setObjectName(QStringLiteral("btn_delete"));
    btn_mod = new QPushButton(QStringLiteral("Ä&ndern"), this);
    btn_mod->setObjectName(QStringLiteral("btn_mod"));
    lbl_user = new QLabel(QStringLiteral("Benutzer :"), this);
    lbl_user->setObjectName(QStringLiteral("lbl_user"));
    for (QWidget *w : std::initializer_list<QWidget *>{btn_neu, btn_delete, btn_mod, lbl_user}) {
        w->setVisible(false);
        w->setEnabled(false);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(hct_user);
    layout->addWidget(stg_user, 1);
    layout->addSpacing(8);
    layout->addWidget(box);

    pom_user = new QMenu(this);
    pom_user->setObjectName(QStringLiteral("pom_user"));
    auto item = [&](const char *name, const QString &caption, const QString &hint, void (Tdlg_user::*slot)()) {
        QAction *a = pom_user->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!hint.isEmpty()) {
            a->setStatusTip(hint);
            a->setToolTip(hint);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    NeuerUser1 = item("NeuerUser1", QStringLiteral("&Neuer User"), {}, &Tdlg_user::btn_neuClick);
    Userbearbeiten1 = item("Userbearbeiten1", QStringLiteral("User &bearbeiten"), {}, &Tdlg_user::btn_modClick);
    Userlschen1 = item("Userlschen1", QStringLiteral("User &löschen"), {}, &Tdlg_user::btn_deleteClick);
    pom_user->addSeparator()->setObjectName(QStringLiteral("N1"));
    mnu_aktiv = item("mnu_aktiv", QStringLiteral("User &aktivieren"), QStringLiteral("Benuzer aktivieren"),
                     &Tdlg_user::mnu_aktivClick);
    mnu_inaktiv = item("mnu_inaktiv", QStringLiteral("User &deaktvieren"), QStringLiteral("Benutzer deaktivieren"),
                       &Tdlg_user::mnu_inaktivClick);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pom_user->popup(mapToGlobal(pos)); });
    // The grid fills the dialog: its clicks reach the dialog's menu too.
    stg_user->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(stg_user, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pom_user->popup(stg_user->viewport()->mapToGlobal(pos)); });

    connect(hct_user, &QHeaderView::sectionResized, this, &Tdlg_user::setColumnWidths);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    setColumnWidths();

}

Tdlg_user::~Tdlg_user() = default;

void Tdlg_user::setColumnWidths()
{
    for (int i = 0; i < 10; ++i)
        stg_user->setColumnWidth(i, hct_user->sectionSize(i) - (i < 4 ? 2 : 1));
}

bool Tdlg_user::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        if (m_skipActivation)
            m_skipActivation = false;
        else
            schreib();
    }
    return QDialog::event(e);
}

void Tdlg_user::schreib()
{
    OverrideCursor wait(Qt::BusyCursor);
    for (QStringList *list :
         {&m_uid, &m_gid, &m_name, &m_vorname, &m_m_name, &m_nachname, &m_sys_name, &m_grp_name, &m_privileg, &m_aktiv})
        list->clear();
    const int rows = m_pipe.get_user_liste(m_uid, m_gid, m_name, m_vorname, m_m_name, m_nachname, m_sys_name,
                                           m_grp_name, m_privileg, m_aktiv);
    m_skipActivation = rows < 0;
    stg_user->setRowCount(qMax(rows, 0));
    const QStringList *columns[10] = {&m_uid,      &m_name,    &m_aktiv,  &m_sys_name, &m_gid,
                                      &m_grp_name, &m_vorname, &m_m_name, &m_nachname, &m_privileg};
    for (int row = 0; row < stg_user->rowCount(); ++row)
        for (int col = 0; col < 10; ++col)
            stg_user->setItem(row, col, new QTableWidgetItem(columns[col]->value(row)));
}

QString Tdlg_user::selectedCell(int column) const
{
    const int row = stg_user->currentRow() < 0 ? 0 : stg_user->currentRow();
    const QTableWidgetItem *cell = stg_user->item(row, column);
    return cell ? cell->text() : QString();
}

QString Tdlg_user::selectedName() const
{
    return selectedCell(1);
}

void Tdlg_user::offerServerRoles(Tdlg_user_mod &dialog)
{
    QStringList rollen;
    if (m_pipe.get_server_rollen(rollen) == 0)
        dialog.setServerRoles(rollen);
}

void Tdlg_user::btn_neuClick()
{
    Tdlg_user_mod dialog(this);
    dialog.setWindowTitle(QStringLiteral("Benutzer anlegen"));
    QStringList rollen;
    m_pipe.get_rolle(rollen);
    dialog.cmb_rolle->addItems(rollen);
    dialog.cmb_rolle->setCurrentIndex(-1);
    offerServerRoles(dialog);
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    OverrideCursor wait(Qt::WaitCursor);
    if (m_pipe.new_user(dialog.edt_name->text(), dialog.edt_password->text(), dialog.cmb_rolle->currentText(),
                        dialog.edt_sys_name->text(), dialog.edt_grpname->text(), number(dialog.edt_id),
                        number(dialog.edt_grpid), dialog.edt_privilege->text(), dialog.edt_vorname->text(),
                        dialog.edt_m_name->text(), dialog.edt_nachname->text()) == 0) {
        schreib();
        msg::information(QStringLiteral("Benutzer wurde erfolgreich angelegt"));
    }
}

void Tdlg_user::btn_modClick()
{
    const QString name = selectedName();
    Tdlg_user_mod dialog(this);
    dialog.setChanging();
    int uid = 0, gid = 0;
    QString aktiv, sys_name, grp_name, password, vorname, mittel, nachname, beschrieb;
    const int read = m_pipe.get_user(name, uid, gid, aktiv, sys_name, grp_name, password, vorname, mittel, nachname,
                                     beschrieb, selectedCell(3));
    dialog.edt_name->setText(name);
    // MariaDB numbers neither accounts nor groups: a 0 would pretend one.
    dialog.edt_id->setText(uid ? QString::number(uid) : QString());
    dialog.edt_grpid->setText(gid ? QString::number(gid) : QString());
    dialog.edt_sys_name->setText(sys_name);
    dialog.edt_grpname->setText(grp_name);
    dialog.edt_password->setText(password);
    dialog.edt_vorname->setText(vorname);
    dialog.edt_m_name->setText(mittel);
    dialog.edt_nachname->setText(nachname);
    dialog.edt_privilege->setText(beschrieb);
    dialog.edt_name->setReadOnly(true);

    const QString level = m_pipe.get_rollename(name);
    QStringList rollen;
    m_pipe.get_rolle(rollen);
    dialog.cmb_rolle->addItems(rollen);
    dialog.cmb_rolle->setCurrentIndex(-1);
    for (int i = 0; i < rollen.size(); ++i)
        if (rollen[i].trimmed() == level)
            dialog.cmb_rolle->setCurrentIndex(i);

    if (read == 0)
        offerServerRoles(dialog);
    if (read != 0 || dlg::run(dialog) != QDialog::Accepted)
        return;
    OverrideCursor wait(Qt::WaitCursor);
    if (m_pipe.up_user(dialog.edt_name->text(), dialog.edt_password->text(), dialog.cmb_rolle->currentText(),
                       dialog.edt_sys_name->text(), dialog.edt_grpname->text(), number(dialog.edt_id),
                       number(dialog.edt_grpid), dialog.edt_privilege->text(), dialog.edt_vorname->text(),
                       dialog.edt_m_name->text(), dialog.edt_nachname->text()) == 0 &&
        m_pipe.up_grand(dialog.edt_name->text(), dialog.cmb_rolle->currentText()) == 0) {
        schreib();
        msg::information(QStringLiteral("Benutzer wurde erfolgreich Geändert"));
    }
}

void Tdlg_user::btn_deleteClick()
{
    const QString name = selectedName();
    const QString host = selectedCell(3);
    const QString level = selectedCell(9);
    OverrideCursor wait(Qt::WaitCursor);
    if (!msg::confirm(QStringLiteral("Soll der Benutzer ") + name + QStringLiteral(" wirklich gelöscht werden")))
        return;
    // Other accounts of the name (another host, other case) keep the level
    // they share with this one.
    const int andere = m_pipe.andere_konten(name, host);
    if (andere < 0)
        return;
    if (andere == 0 && m_pipe.del_grant(name) != 0)
        return;
    if (m_pipe.del_user(name, host) != 0) {
        // The account stays: so does its level.
        if (andere == 0 && !level.isEmpty())
            m_pipe.set_grant(level, name);
        return;
    }
    schreib();
    msg::information(QStringLiteral("Benutzer wurde erfolgreich gelöscht"));
}

void Tdlg_user::aktiv(bool flag)
{
    m_pipe.set_aktiv(selectedName(), flag, selectedCell(3));
    schreib();
}

void Tdlg_user::mnu_aktivClick()
{
    aktiv(true);
}

void Tdlg_user::mnu_inaktivClick()
{
    aktiv(false);
}
