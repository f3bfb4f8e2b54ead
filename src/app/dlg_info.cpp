/*
 * Builds a fixed-size information box in code and fills two of its labels from the database
 * whenever the window is activated. The constructor runs once and leaves the version labels with
 * only their captions. After that event() drives the reads: showing the dialog clears the failure
 * flag, and an activation calls FormActivate unless the last read failed. Two flags are needed
 * because a failed read opens a box, which takes the activation away and gives it back.
 */
#include "dlg_info.h"

#include "data/db_pipe.h"
#include "ui_resources.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

const QString Tdlg_info::maker = QStringLiteral("Quenbrik");
// The maker's page; the address is ours to choose and kept in one place.
const QString Tdlg_info::web_page = QStringLiteral("https://quenbrik.example/gastwerk");

Tdlg_info::Tdlg_info(QWidget *parent) : QDialog(parent)
{
    init_ui_resources();
    setObjectName(QStringLiteral("dlg_info"));
    setWindowTitle(QStringLiteral("Info über Rufregister"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(298, 379);
    setProperty("help_context", help_context);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);

    // Each label belongs to the panel and carries its member's name as object name, so findChild
    // can locate it.
    const auto label = [panel](const char *name, const QString &text) {
        auto *l = new QLabel(text, panel);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    ProgramIcon = label("ProgramIcon", QString());
    ProgramIcon->setFixedSize(33, 33);
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/gastwerk.svg")).pixmap(33, 33));
    ProductName = label("ProductName", QStringLiteral("Gastwerk"));
    QFont big = ProductName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    ProductName->setFont(big);
    Version = label("Version", QStringLiteral("Version   64 Bit"));
    lbl_client = label("lbl_client", QStringLiteral("Client : 2.0.0.13"));
    lbl_prog = label("lbl_prog", QStringLiteral("Programm : "));
    lbl_db = label("lbl_db", QStringLiteral("Datenbank : "));
    lbl_hersteller = label("lbl_hersteller", maker);
    Comments = label("Comments",
                     QStringLiteral("Das Programm erleichtert das Planen von Partys und anderen Festen. Man kann jedem Gast "
                                    "seine Geschenke zu ordnen. Weiter kann der Stand der Einladung einfach registrieren. "
                                    "Die Adressverwaltung ist wie ein Karteikasten aufgebaut. Jeder Gast hat eine eigene "
                                    "Karteikarte. Mit diesem Programm werden die Gäste ideal auf die Plätze verteilt."));
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1 = label("Label1", QStringLiteral("Weitere Informationen :"));
    // Both places of %1 take the same address, so the visible text and the link target cannot
    // differ.
    LinkLabel1 = label("LinkLabel1", QStringLiteral("<a href=\"%1\">%1</a>").arg(web_page));
    LinkLabel1->setTextFormat(Qt::RichText);
    LinkLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Must stay off: a label that opens links itself does not emit linkActivated, and
    // LinkLabel1LinkClick would no longer be called.
    LinkLabel1->setOpenExternalLinks(false);
    connect(LinkLabel1, &QLabel::linkActivated, this, &Tdlg_info::LinkLabel1LinkClick);

    auto *head = new QHBoxLayout;
    head->addWidget(ProgramIcon, 0, Qt::AlignTop);
    head->addSpacing(8);
    head->addWidget(ProductName, 1);
    auto *inner = new QVBoxLayout(panel);
    // Tight: the fixed size must hold the whole comment.
    inner->setSpacing(3);
    // With the outer margins of 8 these leave 298 - 16 - 20 = 262 pixels, less the panel's frame,
    // for the wrapped comment. Wider margins mean more lines, and the window cannot grow for them.
    inner->setContentsMargins(10, 8, 10, 8);
    inner->addLayout(head);
    for (QLabel *l : {Version, lbl_client, lbl_prog, lbl_db, lbl_hersteller})
        inner->addWidget(l);
    inner->addWidget(Comments, 1);
    inner->addWidget(Label1);
    inner->addWidget(LinkLabel1);

    btn_ok = new QPushButton(QStringLiteral("OK"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(panel, 1);
    layout->addWidget(btn_ok, 0, Qt::AlignHCenter);
}

bool Tdlg_info::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Closing a read's error box activates the dialog again, as often as
        // the platform likes: after a failed read no activation reads again
        // while the dialog stays open, or a database that is gone would give
        // box after box. Showing the dialog anew tries again.
        if (!m_failed)
            FormActivate();
    } else if (event->type() == QEvent::Show) {
        m_failed = false;
    }
    // The branches above only observe: QDialog must still get both events, or its own handling of
    // showing and activation is lost.
    return QDialog::event(event);
}

void Tdlg_info::FormActivate()
{
    // An activation while the boxes of this read are up reads nothing either.
    if (m_reading)
        return;
    // Covers the time in which m_failed is not yet set: a box opened by one of the two reads runs
    // its own event loop, and closing it can activate the dialog while this method is still
    // running.
    m_reading = true;
    db_pipe pipe;
    static const QString unknown = QStringLiteral("?.?.?.?");
    const QString prog = pipe.get_prog_ver();
    lbl_prog->setText(QStringLiteral("Programm : ") + prog);
    const QString db = pipe.get_db_ver();
    lbl_db->setText(QStringLiteral("Datenbank : ") + db);
    // One failed read is enough. If the program version arrives but the database version is
    // "?.?.?.?", the first label keeps its value and further activations still read nothing. The
    // comparison depends on db_pipe returning exactly this text.
    m_failed = prog == unknown || db == unknown;
    m_reading = false;
}

void Tdlg_info::LinkLabel1LinkClick(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}
