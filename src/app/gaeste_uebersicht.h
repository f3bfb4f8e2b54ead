#pragma once

#include <QWidget>

class GaesteModell;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;
class TMain_Form;

// The guest overview of the main window (behind the cards): who is
// on which event and what he answered, filtered by event, reply and a
// search text, with the head counts of the chosen event above it. Several
// rows chosen at once change together (bulk edit); a double-click opens
// the card. The edits are made by the core; this window collects what the
// user chose and reads everything again afterwards.
class TGaesteUebersicht : public QWidget
{
    Q_OBJECT

public:
    static constexpr int help_context = 160;

    TGaesteUebersicht(TMain_Form *owner, QWidget *parent);

    // Reads guests and counts anew (after a login, an edit, a saved card).
    // False after a failure (box shown).
    bool aktualisieren();
    // Only the head counts of the chosen event (right away; refreshing the
    // list leaves them to the event loop, after the list is painted).
    void zahlenAktualisieren();
    // The level decides whether the bulk edit is offered.
    void setRecht(const QString &level);

    GaesteModell *modell() const { return m_modell; }
    // The guests of the chosen rows.
    QList<int> auswahl() const;

    // Bulk edits of the chosen rows (the menu's entries call these).
    void antwortSetzen(int antwort);
    void menueSetzen(int menue);
    void merkmalSetzen(int merkmal, bool an);
    void festZuordnen(int fest, bool dazu);
    void haushaltBilden();
    void ausHaushalt();
    // The list as the print and PDF commands put it out.
    void drucken(bool pdf);

    QComboBox *cob_fest, *cob_antwort, *cob_ansicht;
    QLineEdit *edt_suche;
    QLabel *lbl_zahlen;
    QTableView *tbl_gaeste;
    QToolButton *btn_bearbeiten, *btn_drucken, *btn_pdf, *btn_aktualisieren;

private:
    void festeFuellen();
    void menueAufbauen();
    int gewaehltesFest() const;
    // Runs a bulk edit of the chosen guests and reads everything again.
    template <typename Body> void bearbeiten(const QString &satz, Body &&body);

    TMain_Form *m_owner;
    GaesteModell *m_modell;
    QTimer *m_suchTimer;
    QTimer *m_zahlenTimer;
    bool m_schreiben = false;
};
