#include "person/person_fenster.h"

#include "person/dlg_tisch_gast.h"
#include "person/dlg_wuensche.h"
#include "app/app_help.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "db/app_error.h"
#include "output/report.h"
#include "output/report_commands.h"
#include "sitzplan/berichte.h"
#include "sitzplan/grundriss.h"
#include "sitzplan/guete.h"
#include "sitzplan/kueche.h"

#include <QFileInfo>
#include <QToolButton>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>
#include <QStatusBar>
#include <atomic>
#include <numeric>
#include <thread>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneWheelEvent>
#include <cmath>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtMath>

using namespace sitzplan;

namespace person {

const QString PersonFenster::titel = QStringLiteral("Sitzreigen Personenverwaltung");
const QString PersonFenster::registryKey = QStringLiteral("Software/Quenbrik/sitzreigen/person");

// One computation of the bound. It runs in a process of its own, which a
// stop ends at once; where the command line program is missing, in a
// thread that touches nothing else, so that the window may stop waiting or
// close while the solver runs out its time.
struct PersonFenster::GueteLauf
{
    Problem problem;
    Plan plan;
    qint64 version = 0;
    double sekunden = 0;
    QElapsedTimer uhr;
    std::atomic<bool> abbruch{false};
    std::atomic<bool> fertig{false};
    Schranke schranke;
};

namespace {

// The PDF file the user picks for vorschlag, ".pdf" added where missing;
// empty when cancelled or an existing file is not to be replaced. The
// platform dialog is told not to ask about an existing file: the question
// is ours, so that it is the same wherever the name came from.
QString pdfZiel(QWidget *parent, const QString &vorschlag)
{
    QString datei =
        dlg::saveFileUnconfirmed(parent, QStringLiteral("PDF speichern"), vorschlag, QStringLiteral("PDF (*.pdf)"));
    if (datei.isEmpty())
        return {};
    if (!datei.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        datei += QStringLiteral(".pdf");
    if (QFileInfo::exists(datei) &&
        !msg::confirm(QStringLiteral("Die Datei %1 gibt es schon. Soll sie ersetzt werden?").arg(datei)))
        return {};
    return datei;
}

} // namespace

void PersonFenster::pdf(int bericht)
{
    const QString vorschlag = dateiVorschlag(m_daten, Bericht(bericht));
    const QString datei = pdfZiel(this, vorschlag);
    if (datei.isEmpty())
        return;
    QString fehler;
    if (!schreibePdf(m_daten, Bericht(bericht), datei, &fehler))
        msg::error(fehler);
}

void PersonFenster::drucken(int bericht)
{
    try {
        const SitzplanBericht b = erstelleBericht(m_daten, Bericht(bericht));
        report_commands::drucken(*b.report, this);
    } catch (const AppError &e) {
        msg::error(e.message(), e.details());
    }
}

namespace {

const QString gastMime = QStringLiteral("application/x-gastwerk-gast");

QMimeData *gastDaten(int gastPk)
{
    auto *mime = new QMimeData;
    mime->setData(gastMime, QByteArray::number(gastPk));
    return mime;
}

int gastAus(const QMimeData *mime)
{
    return mime && mime->hasFormat(gastMime) ? mime->data(gastMime).toInt() : 0;
}

class Undo : public QUndoCommand
{
public:
    Undo(PersonFenster *f, PlanDaten vorher, PlanDaten nachher, const QString &text)
        : QUndoCommand(text), m_f(f), m_vorher(std::move(vorher)), m_nachher(std::move(nachher))
    {
    }
    void redo() override
    {
        if (m_erst)
            m_erst = false;
        else
            m_f->anwenden(m_nachher);
    }
    void undo() override { m_f->anwenden(m_vorher); }

private:
    PersonFenster *m_f;
    PlanDaten m_vorher, m_nachher;
    bool m_erst = true;
};

class SitzItem : public QGraphicsEllipseItem
{
public:
    SitzItem(PersonFenster *f, int tisch, int platz, int gast, QGraphicsItem *parent)
        : QGraphicsEllipseItem(-18, -18, 36, 36, parent), m_f(f), m_tisch(tisch), m_platz(platz), m_gast(gast)
    {
        setAcceptDrops(true);
        setData(0, QStringLiteral("sitz"));
        setData(1, tisch);
        setData(2, platz);
    }

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *e) override { e->setAccepted(gastAus(e->mimeData()) > 0); }
    void dropEvent(QGraphicsSceneDragDropEvent *e) override
    {
        m_f->setzeGast(gastAus(e->mimeData()), m_tisch, m_platz);
        e->acceptProposedAction();
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override { e->setAccepted(m_gast > 0); }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (m_gast <= 0 || QLineF(e->screenPos(), e->buttonDownScreenPos(Qt::LeftButton)).length() <
                               QApplication::startDragDistance())
            return;
        auto *drag = new QDrag(e->widget());
        drag->setMimeData(gastDaten(m_gast));
        drag->exec(Qt::MoveAction);
    }

private:
    PersonFenster *m_f;
    int m_tisch, m_platz, m_gast;
};

class TischItem : public QGraphicsRectItem
{
public:
    TischItem(PersonFenster *f, int tisch) : m_f(f), m_tisch(tisch)
    {
        setFlag(ItemIsMovable);
        setFlag(ItemIsSelectable);
        setAcceptDrops(true);
        setData(0, QStringLiteral("tisch"));
        setData(1, tisch);
    }
    QGraphicsItem *form = nullptr;

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *e) override { e->setAccepted(gastAus(e->mimeData()) > 0); }
    void dropEvent(QGraphicsSceneDragDropEvent *e) override
    {
        m_f->setzeGast(gastAus(e->mimeData()), m_tisch, -1);
        e->acceptProposedAction();
    }
    // Shift + wheel turns the table, Ctrl + wheel resizes it.
    void wheelEvent(QGraphicsSceneWheelEvent *e) override
    {
        const TischZeile &z = m_f->daten().tische[m_tisch];
        const int schritt = e->delta() > 0 ? 1 : -1;
        if (e->modifiers() & Qt::ShiftModifier)
            m_f->tischAendern(m_tisch, z.tisch.plaetze, std::fmod(z.drehung + 15 * schritt + 360, 360), z.groesse);
        else if (e->modifiers() & Qt::ControlModifier)
            m_f->tischAendern(m_tisch, z.tisch.plaetze, z.drehung, std::clamp(z.groesse + 0.1 * schritt, 0.5, 3.0));
        else
            return e->ignore();
        e->accept();
    }
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *e) override
    {
        const TischZeile z = m_f->daten().tische[m_tisch];
        QMenu menu;
        QAction *mehr = menu.addAction(QStringLiteral("Ein Platz mehr"));
        QAction *weniger = menu.addAction(QStringLiteral("Ein Platz weniger"));
        QAction *drehen = menu.addAction(QStringLiteral("Um 15° drehen"));
        QAction *groesser = menu.addAction(QStringLiteral("Größer"));
        QAction *kleiner = menu.addAction(QStringLiteral("Kleiner"));
        menu.addSeparator();
        QAction *name = menu.addAction(QStringLiteral("Name und Plätze …"));
        QAction *weg = menu.addAction(QStringLiteral("Tisch entfernen"));
        QAction *a = menu.exec(e->screenPos());
        if (a == mehr)
            m_f->tischAendern(m_tisch, z.tisch.plaetze + 1, z.drehung, z.groesse);
        else if (a == weniger && z.tisch.plaetze > 1)
            m_f->tischAendern(m_tisch, z.tisch.plaetze - 1, z.drehung, z.groesse);
        else if (a == drehen)
            m_f->tischAendern(m_tisch, z.tisch.plaetze, std::fmod(z.drehung + 15, 360), z.groesse);
        else if (a == groesser)
            m_f->tischAendern(m_tisch, z.tisch.plaetze, z.drehung, std::min(3.0, z.groesse + 0.1));
        else if (a == kleiner)
            m_f->tischAendern(m_tisch, z.tisch.plaetze, z.drehung, std::max(0.5, z.groesse - 0.1));
        else if (a == weg)
            m_f->tischEntfernen(m_tisch);
        else if (a == name)
            m_f->tischBearbeiten(m_tisch);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        QGraphicsRectItem::mouseReleaseEvent(e);
        const TischZeile &z = m_f->daten().tische[m_tisch];
        if (QPointF(z.x, z.y) != pos())
            m_f->tischVerschieben(m_tisch, pos().x(), pos().y());
    }

private:
    PersonFenster *m_f;
    int m_tisch;
};

// The guest list takes guests back from the plan and hands them out.
class GastListe : public QTreeWidget
{
public:
    explicit GastListe(PersonFenster *f) : m_f(f)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        QTreeWidgetItem *item = currentItem();
        if (!item)
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(gastDaten(item->data(0, Qt::UserRole).toInt()));
        drag->exec(Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent *e) override { e->setAccepted(gastAus(e->mimeData()) > 0); }
    void dragMoveEvent(QDragMoveEvent *e) override { e->setAccepted(gastAus(e->mimeData()) > 0); }
    void dropEvent(QDropEvent *e) override
    {
        const int gast = gastAus(e->mimeData());
        if (gast > 0 && e->source() != this)
            m_f->setzeGast(gast, -1, -1);
        e->acceptProposedAction();
    }

private:
    PersonFenster *m_f;
};

} // namespace

PersonFenster::PersonFenster(QSqlDatabase db, int festPk, bool schreiben, QWidget *parent)
    : QMainWindow(parent), m_speicher(db), m_festPk(festPk), m_schreiben(schreiben)
{
    setObjectName(QStringLiteral("f_person"));
    setWindowTitle(titel);
    setProperty("help_context", hilfeKontext);
    m_undo = new QUndoStack(this);
    m_szene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_szene);
    m_view->setObjectName(QStringLiteral("view_plan"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setAcceptDrops(true);
    m_view->setDragMode(QGraphicsView::RubberBandDrag);

    auto *links = new QWidget;
    auto *lay = new QVBoxLayout(links);
    m_suche = new QLineEdit;
    m_suche->setObjectName(QStringLiteral("edt_suche"));
    m_suche->setPlaceholderText(QStringLiteral("Gast suchen …"));
    m_filter = new QComboBox;
    m_filter->setObjectName(QStringLiteral("cmb_tisch"));
    m_liste = new GastListe(this);
    m_liste->setObjectName(QStringLiteral("lst_gaeste"));
    m_liste->setHeaderLabels({QStringLiteral("Gast"), QStringLiteral("Initialen"), QStringLiteral("Anrede"),
                              QStringLiteral("Ort"), QStringLiteral("Platz"), QStringLiteral("Punkte")});
    m_liste->setRootIsDecorated(false);
    m_liste->setContextMenuPolicy(Qt::CustomContextMenu);
    lay->addWidget(m_suche);
    lay->addWidget(m_filter);
    lay->addWidget(m_liste);
    auto *split = new QSplitter;
    split->addWidget(links);
    split->addWidget(m_view);
    split->setStretchFactor(1, 3);
    setCentralWidget(split);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lbl_status"));
    statusBar()->addWidget(m_status);
    m_gueteLabel = new QLabel;
    m_gueteLabel->setObjectName(QStringLiteral("lbl_guete"));
    m_gueteBalken = new QProgressBar;
    m_gueteBalken->setObjectName(QStringLiteral("bar_guete"));
    m_gueteBalken->setRange(0, 100);
    m_gueteBalken->setFormat(QStringLiteral("Bestmöglicher Plan wird berechnet … %p %"));
    m_gueteBalken->setMinimumWidth(260);
    m_gueteBalken->hide();
    m_gueteStopp = new QToolButton;
    m_gueteStopp->setObjectName(QStringLiteral("btn_guete_abbrechen"));
    m_gueteStopp->setText(QStringLiteral("Abbrechen"));
    m_gueteStopp->hide();
    statusBar()->addPermanentWidget(m_gueteLabel);
    statusBar()->addPermanentWidget(m_gueteBalken);
    statusBar()->addPermanentWidget(m_gueteStopp);
    m_gueteTakt = new QTimer(this);
    m_gueteTakt->setInterval(100);
    connect(m_gueteTakt, &QTimer::timeout, this, [this] { gueteTakt(); });
    connect(m_gueteStopp, &QToolButton::clicked, this, [this] { gueteAbbrechen(); });

    connect(m_suche, &QLineEdit::textChanged, this, [this] { listeFuellen(); });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { listeFuellen(); });
    connect(m_liste, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { gastBearbeiten(item->data(0, Qt::UserRole).toInt()); });
    connect(m_liste, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *item = m_liste->itemAt(pos);
        if (!item || !m_schreiben)
            return;
        const int i = m_daten.gastIndex(item->data(0, Qt::UserRole).toInt());
        QMenu menu;
        QAction *ehre = menu.addAction(QStringLiteral("Ehrengast (Brauttisch)"));
        ehre->setCheckable(true);
        ehre->setChecked(m_daten.gaeste[i].ehrengast);
        QAction *fest = menu.addAction(QStringLiteral("Auf diesem Platz festhalten"));
        fest->setCheckable(true);
        fest->setChecked(m_daten.gaeste[i].fest);
        QAction *weg = menu.addAction(QStringLiteral("Zurück in die Liste"));
        QAction *werte = menu.addAction(QStringLiteral("Initialen und Werte …"));
        QAction *gewaehlt = menu.exec(m_liste->viewport()->mapToGlobal(pos));
        if (gewaehlt == werte)
            return gastBearbeiten(m_daten.gaeste[i].gastPk);
        PlanDaten neu = m_daten;
        if (gewaehlt == ehre)
            neu.gaeste[i].ehrengast = !neu.gaeste[i].ehrengast;
        else if (gewaehlt == fest)
            neu.gaeste[i].fest = !neu.gaeste[i].fest;
        else if (gewaehlt == weg) {
            setzeGast(m_daten.gaeste[i].gastPk, -1, -1);
            return;
        } else
            return;
        aendern(neu, gewaehlt->text());
    });
    erstelleAktionen();
    neuLaden();
    resize(1200, 800);
    // Where the window was when it was closed last; missing or damaged
    // values leave the first placement.
    try {
        platform::Registry registry;
        if (registry.keyExists(registryKey)) {
            const int breite = registry.readInteger(registryKey, QStringLiteral("width"));
            const int hoehe = registry.readInteger(registryKey, QStringLiteral("height"));
            const QPoint ecke(registry.readInteger(registryKey, QStringLiteral("left")),
                              registry.readInteger(registryKey, QStringLiteral("top")));
            if (breite >= 200 && hoehe >= 150) {
                resize(breite, hoehe);
                move(ecke);
            }
        }
    } catch (const std::exception &) {
    }
}

PersonFenster::~PersonFenster()
{
    if (m_lauf)
        m_lauf->abbruch = true;
    if (m_rechner)
        m_rechner->abbrechen();
}

void PersonFenster::gueteBerechnen(double sekunden)
{
    if (m_lauf)
        m_lauf->abbruch = true; // its figure would be of the plan before
    if (m_rechner)
        m_rechner->abbrechen();
    auto lauf = std::make_shared<GueteLauf>();
    std::vector<int> index;
    lauf->problem = m_daten.problem(false, index, lauf->plan);
    lauf->version = m_daten.version;
    // Long enough for weddings to close or come near; the window is not
    // kept waiting meanwhile.
    lauf->sekunden = sekunden > 0 ? sekunden : std::clamp(double(lauf->problem.gaeste.size()) / 10.0, 2.0, 10.0);
    lauf->uhr.start();
    m_lauf = lauf;
    m_gueteLabel->setText(QString());
    m_gueteBalken->setValue(0);
    m_gueteBalken->show();
    m_gueteStopp->show();
    if (!m_rechner)
        m_rechner = std::make_unique<SchrankeRechner>();
    const bool imProzess = SchrankeRechner::vorhanden() &&
                           m_rechner->starten(lauf->problem, lauf->plan, lauf->sekunden, [lauf](const Schranke &s) {
                               lauf->schranke = s;
                               lauf->fertig = true;
                           });
    if (!imProzess)
        std::thread([lauf] {
            lauf->schranke = schranke(lauf->problem, lauf->plan, lauf->sekunden, &lauf->abbruch);
            lauf->fertig = true;
        }).detach();
    m_gueteTakt->start();
}

qint64 PersonFenster::gueteProzess() const
{
    return m_rechner ? m_rechner->pid() : 0;
}

bool PersonFenster::gueteRechnet() const
{
    return m_rechner && m_rechner->rechnet();
}

void PersonFenster::gueteAbbrechen()
{
    if (!m_lauf)
        return;
    m_lauf->abbruch = true;
    m_lauf.reset();
    // The process ends here and now, the solver with it.
    if (m_rechner)
        m_rechner->abbrechen();
    m_gueteTakt->stop();
    m_gueteBalken->hide();
    m_gueteStopp->hide();
    m_gueteLabel->setText(QStringLiteral("Berechnung abgebrochen"));
    m_gueteLabel->setToolTip(QString());
}

void PersonFenster::gueteTakt()
{
    if (!m_lauf) {
        m_gueteTakt->stop();
        return;
    }
    m_gueteBalken->setValue(std::min(99, int(double(m_lauf->uhr.elapsed()) / (m_lauf->sekunden * 10.0))));
    if (!m_lauf->fertig)
        return;
    const std::shared_ptr<GueteLauf> lauf = std::move(m_lauf);
    m_gueteTakt->stop();
    m_gueteBalken->hide();
    m_gueteStopp->hide();
    if (lauf->version != m_daten.version) {
        m_gueteLabel->setText(QStringLiteral("Der Plan wurde geändert: Güte neu berechnen"));
        m_gueteLabel->setToolTip(QString());
        return;
    }
    const Guete g = guete(lauf->problem, lauf->plan);
    m_gueteLabel->setText(gueteKurztext(g, lauf->schranke));
    m_gueteLabel->setToolTip(gueteText(lauf->problem, g, &lauf->schranke).join(QLatin1Char('\n')));
}

QString PersonFenster::gueteKurz() const
{
    return m_gueteLabel->text();
}

QString PersonFenster::gueteVoll() const
{
    return m_gueteLabel->toolTip();
}

void PersonFenster::closeEvent(QCloseEvent *e)
{
    try {
        platform::Registry registry;
        registry.createKey(registryKey);
        const QRect r = windowState() == Qt::WindowNoState ? QRect(pos(), size()) : normalGeometry();
        registry.writeInteger(registryKey, QStringLiteral("left"), r.x());
        registry.writeInteger(registryKey, QStringLiteral("top"), r.y());
        registry.writeInteger(registryKey, QStringLiteral("width"), r.width());
        registry.writeInteger(registryKey, QStringLiteral("height"), r.height());
        registry.sync();
    } catch (const std::exception &) {
        // A size not kept is no reason to keep the window open.
    }
    // Nobody sees the figure any more: its process ends with the window,
    // not when the window's object goes.
    if (m_lauf)
        gueteAbbrechen();
    QMainWindow::closeEvent(e);
}

void PersonFenster::erstelleAktionen()
{
    QToolBar *bar = addToolBar(QStringLiteral("Sitzplan"));
    bar->setObjectName(QStringLiteral("tb_sitzplan"));
    auto neu = [&](const QString &name, const QString &text, const QKeySequence &taste, bool schreibt,
                   std::function<void()> f, const QString &tipp = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!tipp.isEmpty())
            a->setToolTip(tipp);
        a->setShortcut(taste);
        a->setEnabled(!schreibt || m_schreiben);
        connect(a, &QAction::triggered, this, f);
        bar->addAction(a);
        addAction(a);
        return a;
    };
    // Undo and redo keep their short captions, so that no button after them
    // moves when the change to undo is another: the change is in the tooltip.
    auto *undo = new QAction(QStringLiteral("Rückgängig"), this);
    undo->setObjectName(QStringLiteral("act_undo"));
    undo->setShortcut(QKeySequence::Undo);
    auto *redo = new QAction(QStringLiteral("Wiederholen"), this);
    redo->setObjectName(QStringLiteral("act_redo"));
    redo->setShortcut(QKeySequence::Redo);
    const auto stand = [this, undo, redo] {
        undo->setEnabled(m_undo->canUndo());
        redo->setEnabled(m_undo->canRedo());
        undo->setToolTip(m_undo->canUndo() ? QStringLiteral("Rückgängig: %1").arg(m_undo->undoText())
                                           : QStringLiteral("Nichts rückgängig zu machen"));
        redo->setToolTip(m_undo->canRedo() ? QStringLiteral("Wiederholen: %1").arg(m_undo->redoText())
                                           : QStringLiteral("Nichts zu wiederholen"));
    };
    connect(undo, &QAction::triggered, m_undo, &QUndoStack::undo);
    connect(redo, &QAction::triggered, m_undo, &QUndoStack::redo);
    connect(m_undo, &QUndoStack::indexChanged, this, stand);
    connect(m_undo, &QUndoStack::cleanChanged, this, stand);
    stand();
    if (m_schreiben) {
        bar->addAction(undo);
        bar->addAction(redo);
        addAction(undo);
        addAction(redo);
    }
    bar->addSeparator();
    neu(QStringLiteral("act_tisch_rund"), QStringLiteral("Rund"), {}, true,
        [this] { tischHinzufuegen(Form::Rund, 8); }, QStringLiteral("Runden Tisch hinzufügen"));
    neu(QStringLiteral("act_tisch_eckig"), QStringLiteral("Eckig"), {}, true,
        [this] { tischHinzufuegen(Form::Eckig, 8); }, QStringLiteral("Eckigen Tisch hinzufügen"));
    neu(QStringLiteral("act_tisch_ehren"), QStringLiteral("Brauttisch"), {}, true,
        [this] { tischHinzufuegen(Form::Ehrentafel, 6); }, QStringLiteral("Brauttisch hinzufügen"));
    bar->addSeparator();
    neu(QStringLiteral("act_wuensche"), QStringLiteral("Wünsche …"), {}, true, [this] { wuenscheBearbeiten(); });
    neu(QStringLiteral("act_auto"), QStringLiteral("Automatisch"), {}, true, [this] { automatisch(false); },
        QStringLiteral("Automatisch setzen"));
    neu(QStringLiteral("act_auto_rest"), QStringLiteral("Rest setzen"), {}, true, [this] { automatisch(true); },
        QStringLiteral("Nur Unplatzierte setzen"));
    neu(QStringLiteral("act_neu_setzen"), QStringLiteral("Neu setzen"), {}, true, [this] { neuSetzen(); },
        QStringLiteral("Neu setzen mit wenig Änderungen: nach Absagen und Zusagen"));
    neu(QStringLiteral("act_guete"), QStringLiteral("Güte"), {}, false, [this] { gueteBerechnen(); },
        QStringLiteral("Wie gut ist der Plan? Erfüllte Wünsche und Abstand zum bestmöglichen Plan"));
    bar->addSeparator();
    // Printing and PDF: one button each, with every output in its menu.
    struct Ausgabe
    {
        const char *name;
        QString text;
        Bericht art;
    };
    const Ausgabe ausgaben[] = {
        {"plan", QStringLiteral("Tischplan"), Bericht::Plan},
        {"tische", QStringLiteral("Liste je Tisch"), Bericht::Tische},
        {"wer", QStringLiteral("Wer sitzt wo?"), Bericht::WerSitztWo},
        {"karten", QStringLiteral("Tischkarten (10 je A4)"), Bericht::Tischkarten},
        {"karten_a6", QStringLiteral("Tischkarten (gefaltet, A6)"), Bericht::TischkartenA6},
    };
    for (const bool alsPdf : {false, true}) {
        auto *menu = new QMenu(this);
        menu->setObjectName(alsPdf ? QStringLiteral("mnu_pdf") : QStringLiteral("mnu_drucken"));
        for (const Ausgabe &a : ausgaben) {
            auto *act = menu->addAction(a.text);
            act->setObjectName(QStringLiteral("act_%1_%2")
                                   .arg(alsPdf ? QStringLiteral("pdf") : QStringLiteral("drucken"),
                                        QLatin1String(a.name)));
            const Bericht art = a.art;
            connect(act, &QAction::triggered, this,
                    [this, art, alsPdf] { alsPdf ? pdf(int(art)) : drucken(int(art)); });
            addAction(act);
        }
        {
            auto *act = menu->addAction(QStringLiteral("Küchenblatt"));
            act->setObjectName(alsPdf ? QStringLiteral("act_pdf_kueche") : QStringLiteral("act_drucken_kueche"));
            connect(act, &QAction::triggered, this, [this, alsPdf] { kuechenblatt(alsPdf); });
            addAction(act);
        }
        if (alsPdf) {
            auto *act = menu->addAction(QStringLiteral("Geänderte Tischkarten"));
            act->setObjectName(QStringLiteral("act_pdf_geaendert"));
            connect(act, &QAction::triggered, this, [this] { pdfGeaenderteKarten(); });
            addAction(act);
        }
        auto *knopf = new QToolButton(bar);
        knopf->setObjectName(alsPdf ? QStringLiteral("btn_pdf") : QStringLiteral("btn_drucken"));
        knopf->setText(alsPdf ? QStringLiteral("PDF") : QStringLiteral("Drucken"));
        knopf->setMenu(menu);
        knopf->setPopupMode(QToolButton::InstantPopup);
        bar->addWidget(knopf);
    }
    bar->addSeparator();
    neu(QStringLiteral("act_zoom_plus"), QStringLiteral("+"), QKeySequence::ZoomIn, false,
        [this] { m_view->scale(1.25, 1.25); }, QStringLiteral("Vergrößern"));
    neu(QStringLiteral("act_zoom_minus"), QStringLiteral("−"), QKeySequence::ZoomOut, false,
        [this] { m_view->scale(0.8, 0.8); }, QStringLiteral("Verkleinern"));
    neu(QStringLiteral("act_einpassen"), QStringLiteral("Einpassen"), {}, false, [this] {
        m_view->fitInView(m_szene->itemsBoundingRect().adjusted(-20, -20, 20, 20), Qt::KeepAspectRatio);
    });
    neu(QStringLiteral("act_hilfe"), QStringLiteral("Hilfe"), QKeySequence::HelpContents, false,
        [] { AppHelp(hilfeKontext); });
    // Reading the guests again and taking the replies: one button with its
    // choices, so that the toolbar keeps every button in view.
    auto *zusagen = new QMenu(this);
    zusagen->setObjectName(QStringLiteral("mnu_zusagen"));
    {
        auto *act = zusagen->addAction(QStringLiteral("Neu laden"));
        act->setObjectName(QStringLiteral("act_neu_laden"));
        act->setShortcut(QKeySequence::Refresh);
        connect(act, &QAction::triggered, this, [this] { neuLaden(); });
        addAction(act);
        zusagen->addSeparator();
    }
    for (const bool auchOffene : {false, true}) {
        auto *act = zusagen->addAction(auchOffene ? QStringLiteral("Zusagen und offene übernehmen")
                                                  : QStringLiteral("Zusagen übernehmen"));
        act->setObjectName(auchOffene ? QStringLiteral("act_zusagen_offene") : QStringLiteral("act_zusagen"));
        connect(act, &QAction::triggered, this, [this, auchOffene] { zusagenUebernehmen(auchOffene); });
        addAction(act);
    }
    auto *zusagenKnopf = new QToolButton(bar);
    zusagenKnopf->setObjectName(QStringLiteral("btn_zusagen"));
    zusagenKnopf->setText(QStringLiteral("Gäste"));
    zusagenKnopf->setToolTip(QStringLiteral("Gäste neu laden oder die Zusagen des Festes übernehmen"));
    zusagenKnopf->setMenu(zusagen);
    zusagenKnopf->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(zusagenKnopf);
}

int PersonFenster::zusagenUebernehmen(bool auchOffene)
{
    QString fehler;
    const int n = m_speicher.zusagenUebernehmen(m_festPk, auchOffene, &fehler);
    if (n < 0)
        msg::error(fehler);
    neuLaden();
    return n;
}

bool PersonFenster::neuLaden()
{
    QString fehler;
    if (!m_speicher.laden(m_festPk, m_daten, &fehler)) {
        msg::error(fehler);
        return false;
    }
    zeichnen();
    if (!m_daten.begrenzt.isEmpty())
        m_status->setText(m_daten.begrenzt);
    return true;
}

bool PersonFenster::anwenden(const PlanDaten &d)
{
    PlanDaten neu = d;
    neu.version = m_daten.version;
    neu.kennung = m_daten.kennung;
    QString fehler;
    const auto ergebnis = m_speicher.speichern(neu, &fehler);
    if (ergebnis == Speicher::Ergebnis::Gespeichert) {
        m_daten = neu;
        zeichnen();
        return true;
    }
    if (ergebnis == Speicher::Ergebnis::Konflikt) {
        m_konflikt = true;
        // A guest's edit is carried over to the plan read again instead.
        if (!m_konfliktStill)
            msg::warning(fehler);
    }
    else
        msg::error(fehler);
    // Snapshots of the old plan must not be played over the new one.
    m_undo->clear();
    // When even the reload fails, the drawing goes back to the plan held.
    if (!neuLaden())
        zeichnen();
    return false;
}

bool PersonFenster::aendern(const PlanDaten &neu, const QString &text)
{
    if (!m_schreiben)
        return false;
    const PlanDaten vorher = m_daten;
    if (!anwenden(neu))
        return false;
    m_undo->push(new Undo(this, vorher, m_daten, text));
    return true;
}

void PersonFenster::setzeGast(int gastPk, int tisch, int platz)
{
    const int i = m_daten.gastIndex(gastPk);
    if (i < 0 || !m_schreiben)
        return;
    PlanDaten neu = m_daten;
    GastZeile &g = neu.gaeste[i];
    if (tisch >= 0 && !g.platzierbar()) {
        msg::warning(QStringLiteral("%1 ist nicht (mehr) zum Essen eingeladen oder nicht mehr beim Fest %2 "
                                    "und wird nicht gesetzt.")
                         .arg(g.anzeigename(), neu.festName));
        return;
    }
    if (tisch < 0) {
        g.tisch = g.platz = -1;
        g.fest = false;
        aendern(neu, QStringLiteral("%1 zurück in die Liste").arg(g.anzeigename()));
        return;
    }
    auto belegtVon = [&](int t, int p) {
        for (int k = 0; k < int(neu.gaeste.size()); ++k)
            if (neu.gaeste[k].tisch == t && neu.gaeste[k].platz == p)
                return k;
        return -1;
    };
    if (platz < 0) {
        for (int p = 0; p < neu.tische[tisch].tisch.plaetze && platz < 0; ++p)
            if (belegtVon(tisch, p) < 0)
                platz = p;
        if (platz < 0) {
            msg::information(QStringLiteral("Am Tisch „%1“ ist kein Platz mehr frei.").arg(neu.tische[tisch].tisch.name));
            return;
        }
    }
    const int anderer = belegtVon(tisch, platz);
    if (anderer == i)
        return;
    if (anderer >= 0) {
        // Seat taken: the two swap (from the list, the other goes to the list).
        neu.gaeste[anderer].tisch = g.tisch;
        neu.gaeste[anderer].platz = g.platz;
    }
    g.tisch = tisch;
    g.platz = platz;
    aendern(neu, QStringLiteral("%1 an %2").arg(g.anzeigename(), neu.tische[tisch].tisch.name));
}

void PersonFenster::tischHinzufuegen(Form form, int plaetze)
{
    PlanDaten neu = m_daten;
    TischZeile z;
    z.tisch.form = form;
    z.tisch.plaetze = plaetze;
    z.tisch.ehrentisch = form == Form::Ehrentafel;
    z.tisch.name = form == Form::Ehrentafel ? QStringLiteral("Brauttisch")
                                            : QStringLiteral("Tisch %1").arg(neu.tische.size() + 1);
    // Never over a table there, the head table or one moved by hand.
    const QPointF lage = freieLage(neu.tische, z.tisch);
    z.x = lage.x();
    z.y = lage.y();
    neu.tische.push_back(z);
    aendern(neu, QStringLiteral("%1 hinzugefügt").arg(z.tisch.name));
}

void PersonFenster::tischVerschieben(int tisch, double x, double y)
{
    PlanDaten neu = m_daten;
    neu.tische[tisch].x = x;
    neu.tische[tisch].y = y;
    aendern(neu, QStringLiteral("%1 verschoben").arg(neu.tische[tisch].tisch.name));
}

void PersonFenster::tischAendern(int tisch, int plaetze, double drehung, double groesse)
{
    if (tisch < 0 || tisch >= int(m_daten.tische.size()) || plaetze < 1)
        return;
    PlanDaten neu = m_daten;
    TischZeile &z = neu.tische[tisch];
    z.tisch.plaetze = plaetze;
    z.drehung = drehung;
    z.groesse = groesse;
    for (GastZeile &g : neu.gaeste)
        if (g.tisch == tisch && g.platz >= plaetze) {
            g.tisch = g.platz = -1;
            g.fest = false;
        }
    aendern(neu, QStringLiteral("%1 geändert").arg(z.tisch.name));
}

void PersonFenster::tischEntfernen(int tisch)
{
    if (tisch < 0 || tisch >= int(m_daten.tische.size()))
        return;
    PlanDaten neu = m_daten;
    const QString name = neu.tische[tisch].tisch.name;
    neu.tische.erase(neu.tische.begin() + tisch);
    for (GastZeile &g : neu.gaeste) {
        if (g.tisch == tisch) {
            g.tisch = g.platz = -1;
            g.fest = false;
        } else if (g.tisch > tisch) {
            --g.tisch;
        }
    }
    aendern(neu, QStringLiteral("%1 entfernt").arg(name));
}

void PersonFenster::automatisch(bool nurUnplatzierte)
{
    rechnen(nurUnplatzierte ? 1 : 0);
}

void PersonFenster::neuSetzen()
{
    rechnen(2);
}

void PersonFenster::pdfGeaenderteKarten()
{
    if (m_aenderungen.karten.empty())
        return msg::information(QStringLiteral("Keine Tischkarte hat sich geändert."));
    const QString vorschlag = dateiVorschlag(m_daten, Bericht::Tischkarten).replace(
        QStringLiteral("Tischkarten"), QStringLiteral("Geänderte Tischkarten"));
    const QString datei = pdfZiel(this, vorschlag);
    if (datei.isEmpty())
        return;
    QString fehler;
    if (!schreibePdf(m_daten, Bericht::Tischkarten, datei, &fehler, &m_aenderungen.karten))
        msg::error(fehler);
}

void PersonFenster::kuechenblatt(bool alsPdf)
{
    Kueche kueche;
    QString fehler;
    if (!kuecheLaden(m_speicher.verbindung(), m_festPk, kueche, &fehler))
        return msg::error(fehler);
    if (!alsPdf) {
        try {
            const SitzplanBericht b = erstelleKuechenblatt(m_daten, kueche);
            report_commands::drucken(*b.report, this);
        } catch (const AppError &e) {
            msg::error(e.message());
        }
        return;
    }
    const QString vorschlag = dateiVorschlag(m_daten, Bericht::Plan).replace(QStringLiteral("Tischplan"),
                                                                              QStringLiteral("Küchenblatt"));
    const QString datei = pdfZiel(this, vorschlag);
    if (datei.isEmpty())
        return;
    if (!schreibeKuechenblatt(m_daten, kueche, datei, &fehler))
        msg::error(fehler);
}

void PersonFenster::rechnen(int modus)
{
    const bool nurUnplatzierte = modus == 1;
    // A head table nobody is of honour for stays empty: the couple's own
    // table is offered first.
    if (!nurUnplatzierte && !m_rechnet && m_schreiben && m_daten.ehrentischOhneEhrengast()) {
        Tdlg_brauttisch dlg(m_daten, this);
        if (dlg::run(dlg) == QDialog::Accepted && !dlg.gewaehlt().empty()) {
            PlanDaten neu = m_daten;
            for (int pk : dlg.gewaehlt())
                if (const int i = neu.gastIndex(pk); i >= 0)
                    neu.gaeste[i].ehrengast = true;
            if (!aendern(neu, QStringLiteral("Gäste an den Brauttisch")))
                return;
        }
    }
    // The window stays live while the search runs: the command given again
    // meanwhile would save a second plan over the first. Who may only read
    // gets no search whose plan could not be kept.
    if (m_rechnet || !m_schreiben)
        return;
    m_rechnet = true;
    auto frei = qScopeGuard([this] { m_rechnet = false; });
    PlanDaten neu = m_daten;
    std::vector<int> index;
    Plan start;
    const Problem p = neu.problem(nurUnplatzierte, index, start);
    const double sekunden = sitzplan::rechenzeit(int(p.gaeste.size()));
    // The search takes seconds: it runs beside the window, which keeps
    // drawing, shows how far it is and lets the user stop it.
    std::atomic<bool> abbruch{false};
    std::atomic<bool> fertig{false};
    Plan plan;
    {
        dlg::Request anfrage;
        anfrage.parent = this;
        anfrage.objectName = QStringLiteral("dlg_automatisch");
        anfrage.caption = QStringLiteral("Automatisch setzen");
        anfrage.label = QStringLiteral("Die Gäste werden auf die Plätze verteilt …");
        anfrage.cancelText = QStringLiteral("Abbrechen");
        anfrage.wholeProgram = true;
        anfrage.autoReset = false;
        anfrage.minimumDuration = 0;
        anfrage.onCancel = [&] { abbruch = true; };
        const std::unique_ptr<dlg::Progress> fortschritt = dlg::progress(anfrage);
        QEventLoop warten;
        QElapsedTimer uhr;
        uhr.start();
        QTimer takt;
        connect(&takt, &QTimer::timeout, &warten, [&] {
            // A window closed meanwhile wants no plan any more.
            if (!isVisible())
                abbruch = true;
            fortschritt->setValue(std::min(99, int(double(uhr.elapsed()) / (sekunden * 10.0))));
        });
        takt.start(100);
        std::jthread rechner([&] {
            plan = modus == 2 ? sitzplan::neuSetzen(p, start, {sekunden, 1, -1, 1, &abbruch})
                              : sitzplan::automatisch(p, start, {sekunden, 1, -1, 1, &abbruch});
            fertig = true;
            QMetaObject::invokeMethod(&warten, &QEventLoop::quit, Qt::QueuedConnection);
        });
        warten.exec();
        // The wait ended before the search did: the program is quitting
        // (which ends every loop waiting, this one at once when it starts
        // after the quit). The search stops rather than keeping the program
        // for seconds and then saving a plan nobody waits for.
        if (!fertig)
            abbruch = true;
    }
    if (abbruch || !isVisible()) {
        m_status->setText(QStringLiteral("Automatisches Setzen abgebrochen, der Plan ist unverändert"));
        return;
    }
    neu.uebernehme(index, plan, p);
    const PlanDaten vorher = m_daten;
    if (!aendern(neu, modus == 2 ? QStringLiteral("Neu gesetzt mit wenig Änderungen") : QStringLiteral("Automatisch gesetzt")))
        return;
    m_aenderungen = aenderungen(vorher, m_daten);
    const Bewertung b = bewerte(p, plan);
    QStringList offen;
    for (int k : b.unerfuellt) {
        const Wunsch &w = p.wuensche[k];
        offen << QStringLiteral("%1 – %2: %3").arg(p.gaeste[w.a].name, p.gaeste[w.b].name, artText(w.art));
    }
    // The score once, with where its points come from; then the wishes.
    const Guete g = sitzplan::guete(p, plan);
    QString text = QStringLiteral("Bewertung des Plans: %1 Punkte (%2).").arg(b.punkte).arg(punkteQuellen(p, g));
    if (b.unplatziert)
        text += QStringLiteral("\n%1 Gäste haben keinen Platz: es fehlen Plätze an den Tischen.").arg(b.unplatziert);
    if (g.wuensche == 0)
        text += QStringLiteral("\nEs gibt keine Wünsche.");
    else if (offen.isEmpty())
        text += QStringLiteral("\nAlle Wünsche sind erfüllt.");
    else
        text += QStringLiteral("\n%1 von %2 Wünschen erfüllt. Nicht erfüllte Wünsche:\n").arg(g.erfuellt).arg(g.wuensche) +
                offen.join(QLatin1Char('\n'));
    // How near the best plan this one is: computed beside the window,
    // shown in the status bar.
    text += QStringLiteral("\nWie nah der Plan am bestmöglichen ist, wird berechnet und unten rechts gezeigt.");
    if (modus == 2)
        text = aenderungsText(m_daten, m_aenderungen) + QStringLiteral("\n\n") + text;
    m_status->setText(QStringLiteral("%1 Punkte").arg(b.punkte));
    gueteBerechnen();
    msg::information(text);
}

void PersonFenster::tischBearbeiten(int tisch)
{
    if (!m_schreiben || tisch < 0 || tisch >= int(m_daten.tische.size()))
        return;
    Tdlg_tisch dlg(m_daten.tische[tisch], this);
    if (dlg::run(dlg) != QDialog::Accepted)
        return;
    PlanDaten neu = m_daten;
    const QString alt = neu.tische[tisch].tisch.name;
    if (const QString fehler = neu.tischAendern(tisch, dlg.edtName->text(), dlg.spnPlaetze->value());
        !fehler.isEmpty())
        return msg::warning(fehler);
    aendern(neu, QStringLiteral("%1 geändert").arg(alt));
}

void PersonFenster::gastBearbeiten(int gastPk)
{
    const int i = m_daten.gastIndex(gastPk);
    if (!m_schreiben || i < 0)
        return;
    // The guest as the dialog shows it: the save writes only what the user
    // changed of it, also when another planner saved the plan meanwhile.
    const GastZeile gelesen = m_daten.gaeste[i];
    GastZeile vorgabe = gelesen;
    for (;;) {
        Tdlg_gast dlg(m_daten, vorgabe, this);
        if (dlg::run(dlg) != QDialog::Accepted)
            return;
        const QString initialen = dlg.edtInitialen->text();
        const auto werte = dlg.werte();
        {
            PlanDaten probe = m_daten;
            if (const QString fehler = probe.gastAendern(gastPk, initialen, werte); !fehler.isEmpty())
                return msg::warning(fehler);
        }
        abgleich::Antworten antworten;
        bool offen = false;
        for (int versuch = 0; versuch < 5 && !offen; ++versuch) {
            PlanDaten neu = m_daten;
            const PlanDaten::Abgleich a = neu.gastAbgleichen(gelesen, initialen, werte, antworten);
            if (a == PlanDaten::Abgleich::weg)
                return msg::warning(QStringLiteral("Diesen Gast gibt es im Plan nicht mehr."));
            if (a == PlanDaten::Abgleich::abgebrochen) {
                offen = true;
                break;
            }
            m_konfliktStill = true;
            m_konflikt = false;
            const bool ok = aendern(neu, QStringLiteral("%1 geändert").arg(gelesen.anzeigename()));
            m_konfliktStill = false;
            // A conflict has read the plan again: the edit goes onto that one.
            if (ok || !m_konflikt)
                return;
        }
        if (!offen)
            return msg::warning(Speicher::konfliktText());
        // A question left with Escape wrote nothing: the dialog comes back with what was typed.
        vorgabe.initialen = initialen.simplified();
        vorgabe.wert = werte;
    }
}

void PersonFenster::wuenscheBearbeiten()
{
    Tdlg_wuensche dlg(m_daten, this);
    if (dlg::run(dlg) != QDialog::Accepted)
        return;
    aendern(dlg.ergebnis(), QStringLiteral("Wünsche geändert"));
}

void PersonFenster::listeFuellen()
{
    const QString suche = m_suche->text().trimmed();
    const int filter = m_filter->currentData().toInt(); // -2 all, -1 unseated, else table
    m_liste->clear();
    std::vector<int> reihe(m_daten.gaeste.size());
    std::iota(reihe.begin(), reihe.end(), 0);
    // Unseated first, then by name.
    std::stable_sort(reihe.begin(), reihe.end(), [&](int a, int b) {
        const GastZeile &x = m_daten.gaeste[a], &y = m_daten.gaeste[b];
        if ((x.tisch < 0) != (y.tisch < 0))
            return x.tisch < 0;
        return sitzplan::alphabetischVor(x, y);
    });
    for (int i : reihe) {
        const GastZeile &g = m_daten.gaeste[i];
        if (!suche.isEmpty() && !g.anzeigename().contains(suche, Qt::CaseInsensitive) &&
            !g.initialen.contains(suche, Qt::CaseInsensitive))
            continue;
        if (filter == -1 && g.tisch >= 0)
            continue;
        if (filter >= 0 && g.tisch != filter)
            continue;
        QString platz = g.tisch >= 0 ? QStringLiteral("%1, Platz %2").arg(m_daten.tische[g.tisch].tisch.name).arg(g.platz + 1)
                                     : QString();
        if (!g.eingeladen)
            platz = QStringLiteral("nicht eingeladen");
        else if (!g.imFest)
            platz = QStringLiteral("nicht mehr beim Fest");
        else if (g.abgesagt)
            platz = QStringLiteral("abgesagt, kommt nicht");
        auto *item = new QTreeWidgetItem({g.name + (g.vorname.isEmpty() ? QString() : QStringLiteral(", ") + g.vorname),
                                          g.initialen, g.anrede, g.ort, platz, QString::number(g.punkte)});
        item->setData(0, Qt::UserRole, g.gastPk);
        if (!g.menue.isEmpty() || !g.allergene.isEmpty())
            item->setToolTip(0, QStringList{g.menue.isEmpty() ? QString() : QStringLiteral("Menü: ") + g.menue,
                                            g.allergene.isEmpty() ? QString() : QStringLiteral("Allergien: ") + g.allergene}
                                    .join(QLatin1Char('\n'))
                                    .trimmed());
        if (!g.platzierbar())
            for (int c = 0; c < 6; ++c)
                item->setForeground(c, Qt::gray);
        m_liste->addTopLevelItem(item);
    }
    for (int c = 0; c < 6; ++c)
        m_liste->resizeColumnToContents(c);
}

void PersonFenster::zeichnen()
{
    m_szene->clear();
    std::vector<std::vector<int>> belegt(m_daten.tische.size());
    for (int t = 0; t < int(m_daten.tische.size()); ++t)
        belegt[t].assign(std::max(0, m_daten.tische[t].tisch.plaetze), 0);
    for (const GastZeile &g : m_daten.gaeste)
        if (g.tisch >= 0 && g.platz >= 0 && g.platz < int(belegt[g.tisch].size()))
            belegt[g.tisch][g.platz] = g.gastPk;
    QFont klein;
    klein.setPixelSize(int(namenSchrift));
    for (int t = 0; t < int(m_daten.tische.size()); ++t) {
        const TischZeile &z = m_daten.tische[t];
        QSizeF groesse;
        sitzLage(z.tisch, 0, groesse);
        auto *item = new TischItem(this, t);
        const QRectF r(-groesse.width() / 2, -groesse.height() / 2, groesse.width(), groesse.height());
        item->setRect(r);
        item->setPen(Qt::NoPen);
        if (z.tisch.form == Form::Rund) {
            auto *kreis = new QGraphicsEllipseItem(r, item);
            kreis->setBrush(QColor(0xf3, 0xe9, 0xd2));
            kreis->setPen(QPen(QColor(0x8a, 0x6d, 0x3b), 2));
        } else {
            item->setBrush(z.tisch.ehrentisch ? QColor(0xf7, 0xdd, 0xe2) : QColor(0xf3, 0xe9, 0xd2));
            item->setPen(QPen(QColor(0x8a, 0x6d, 0x3b), 2));
        }
        auto *name = new QGraphicsSimpleTextItem(z.tisch.name, item);
        name->setPos(-name->boundingRect().width() / 2, -name->boundingRect().height() / 2);
        for (int s = 0; s < z.tisch.plaetze; ++s) {
            const QPointF lage = sitzLage(z.tisch, s, groesse);
            const int gast = belegt[t][s];
            auto *sitz = new SitzItem(this, t, s, gast, item);
            sitz->setPos(lage);
            sitz->setBrush(gast ? QColor(0xcf, 0xe3, 0xf6) : Qt::white);
            sitz->setPen(QPen(Qt::darkGray));
            if (gast) {
                const GastZeile &g = m_daten.gaeste[m_daten.gastIndex(gast)];
                auto *ini = new QGraphicsSimpleTextItem(g.initialen, sitz);
                ini->setPos(-ini->boundingRect().width() / 2, -ini->boundingRect().height() / 2);
                // Away from the table, so that the names of neighbours never
                // cover each other; a long one on two lines or smaller, whole
                // in the tooltip.
                const NamensLage l = namensLage(z.tisch, s);
                const NamensText text = namensText(g.anzeigename(), klein.family(), namensZeilen(z.tisch, s));
                const QFontMetricsF masse(klein);
                double oben = ersteZeile(l, int(text.zeilen.size()), masse.lineSpacing());
                for (const QString &zeile : text.zeilen) {
                    auto *voll = new QGraphicsSimpleTextItem(zeile, item);
                    voll->setFont(klein);
                    voll->setToolTip(g.anzeigename());
                    voll->setData(0, QStringLiteral("name"));
                    voll->setData(1, g.gastPk);
                    const double breite = masse.horizontalAdvance(zeile);
                    voll->setTransform(QTransform()
                                           .translate(l.anker.x(), l.anker.y())
                                           .rotate(l.drehung)
                                           .scale(text.mass, text.mass)
                                           .translate(l.mittig ? -breite / 2 : l.rechtsbuendig ? -breite : 0, oben));
                    oben += masse.lineSpacing();
                }
                sitz->setToolTip(g.anzeigename());
            }
        }
        item->setPos(z.x, z.y);
        item->setRotation(z.drehung);
        item->setScale(z.groesse > 0 ? z.groesse : 1);
        m_szene->addItem(item);
    }

    const int gewaehlt = m_filter->currentData().isValid() ? m_filter->currentData().toInt() : -2;
    m_filter->blockSignals(true);
    m_filter->clear();
    m_filter->addItem(QStringLiteral("Alle Gäste"), -2);
    m_filter->addItem(QStringLiteral("Ohne Platz"), -1);
    for (int t = 0; t < int(m_daten.tische.size()); ++t)
        m_filter->addItem(m_daten.tische[t].tisch.name, t);
    m_filter->setCurrentIndex(std::max(0, m_filter->findData(gewaehlt)));
    m_filter->blockSignals(false);
    listeFuellen();

    int sitzen = 0, platzierbar = 0;
    for (const GastZeile &g : m_daten.gaeste) {
        sitzen += g.tisch >= 0;
        platzierbar += g.platzierbar();
    }
    m_status->setText(QStringLiteral("%1: %2 von %3 Gästen haben einen Platz")
                          .arg(m_daten.festName)
                          .arg(sitzen)
                          .arg(platzierbar));
}

} // namespace person
