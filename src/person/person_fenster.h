#pragma once

// The seating program's main window: the guest list beside the floor plan.
// Every change is a snapshot on the undo stack and is written at once under
// the plan's version; a change refused because someone else changed the plan
// reloads it.

#include "sitzplan/neusetzen.h"
#include "sitzplan/schranke_prozess.h"
#include "sitzplan/speicher.h"

#include <QMainWindow>
#include <QSqlDatabase>

#include <functional>
#include <memory>

class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QUndoStack;

namespace person {

class PersonFenster : public QMainWindow
{
    Q_OBJECT

public:
    static const QString titel;
    static constexpr int hilfeKontext = 132;
    static const QString registryKey;

    PersonFenster(QSqlDatabase db, int festPk, bool schreiben, QWidget *parent = nullptr);

    const sitzplan::PlanDaten &daten() const { return m_daten; }
    QUndoStack *undoStack() const { return m_undo; }
    QGraphicsScene *szene() const { return m_szene; }
    QTreeWidget *gaesteListe() const { return m_liste; }

    bool neuLaden();
    // The event's accepted guests (and the open ones) onto its list, then read again; how many came.
    int zusagenUebernehmen(bool auchOffene);
    // One change: from the current plan to neu. False when it was refused
    // (conflict or error, after the box); the plan shown is the stored one.
    bool aendern(const sitzplan::PlanDaten &neu, const QString &text);

    // The commands, also for the tests.
    void setzeGast(int gastPk, int tisch, int platz); // tisch -1: back to the list; platz -1: next free seat
    void tischHinzufuegen(sitzplan::Form form, int plaetze);
    void tischVerschieben(int tisch, double x, double y);
    // Seats, turn, size of a table; guests on seats that go return to the list.
    void tischAendern(int tisch, int plaetze, double drehung, double groesse);
    // The table goes, its guests return to the list.
    void tischEntfernen(int tisch);
    // Name and seat count of a table, initials and rating values of a
    // guest: through their dialogs, then stored like every other change.
    void tischBearbeiten(int tisch);
    void gastBearbeiten(int gastPk);
    void automatisch(bool nurUnplatzierte);
    // After declines and additions: the newcomers seated, the others moved
    // only where that gains clearly; what changed is listed and kept for
    // the PDF of just the changed place cards.
    void neuSetzen();
    const sitzplan::Aenderungen &letzteAenderungen() const { return m_aenderungen; }
    void pdfGeaenderteKarten();
    // The kitchen's sheet, as PDF or printed.
    void kuechenblatt(bool alsPdf);
    // How good the plan is: the wishes met and the score's sources at once,
    // the best bound the exact model proves beside the window, which stays
    // usable; its progress and a stop in the status bar.
    // sekunden 0: as long as the plan's size asks for.
    void gueteBerechnen(double sekunden = 0);
    void gueteAbbrechen();
    bool gueteLaeuft() const { return bool(m_lauf); }
    // The process computing the bound, for the tests: 0 when none runs;
    // rechnet once it has read its task.
    qint64 gueteProzess() const;
    bool gueteRechnet() const;
    // The figure shown in the status bar, and all of it (its tooltip).
    QString gueteKurz() const;
    QString gueteVoll() const;
    void wuenscheBearbeiten();

    // Writes one of the plan's PDFs (sitzplan::Bericht) to a file the user
    // picks, after asking before an existing file is replaced.
    void pdf(int bericht);
    // Prints one of them through the print dialog of report_commands.
    void drucken(int bericht);

    // Applies a snapshot without the undo stack (undo and redo use this).
    bool anwenden(const sitzplan::PlanDaten &d);

    ~PersonFenster() override;

protected:
    // Size and place are kept for the next start.
    void closeEvent(QCloseEvent *e) override;

private:
    // While a guest's edit is saved: a conflict is not reported but noted.
    bool m_konfliktStill = false;
    bool m_konflikt = false;
    void zeichnen();
    void listeFuellen();
    void erstelleAktionen();

    sitzplan::Speicher m_speicher;
    sitzplan::PlanDaten m_daten;
    int m_festPk;
    bool m_schreiben;
    bool m_rechnet = false; // the automatic plan is being computed
    sitzplan::Aenderungen m_aenderungen;
    void rechnen(int modus); // 0 all anew, 1 only the unseated, 2 with few changes
    QUndoStack *m_undo;
    QGraphicsScene *m_szene;
    QGraphicsView *m_view;
    QTreeWidget *m_liste;
    QLineEdit *m_suche;
    QComboBox *m_filter;
    QLabel *m_status;
    struct GueteLauf;
    std::shared_ptr<GueteLauf> m_lauf;
    std::unique_ptr<sitzplan::SchrankeRechner> m_rechner;
    QTimer *m_gueteTakt;
    QProgressBar *m_gueteBalken;
    QToolButton *m_gueteStopp;
    QLabel *m_gueteLabel;
    void gueteTakt();
};

} // namespace person
