#pragma once

#include "output/id_liste.h"

#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QScrollArea;
class QWidget;

// "Fest und Nummernarten": the events and the number kinds a list or export
// is made of, one check box per row of stimme and nummer carrying its key,
// and "Nur geladene Gäste". Every close turns the ticked boxes into the id
// lists fest_auswahl and nummer_auswahl; in single-event mode (radio_buttons)
// fest_auswahl is the chosen event's name instead. The caller reads them
// only when the result is Accepted.
class Tdlg_auswahl : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 105;
    // The boxes of one column the dialog grows for; more rows scroll.
    static constexpr int max_rows = 30;

    // Reads events and number kinds through a db_pipe of its own.
    explicit Tdlg_auswahl(QWidget *parent = nullptr);

    // Disables and hides the number-kind boxes; nummer_auswahl is then "(1)".
    void ohne_nummer();
    // Single-event mode: one radio item per event, the first one chosen.
    void radio_buttons();

    // The name a save dialog suggests for a list of this choice: the ticked
    // events' names as shown ("Hochzeit"; up to three joined by "-"), else
    // sonst; made fit to name a file.
    QString dateiVorschlag(const QString &sonst) const;

    // Sets the help topic the dialog opens with F1.
    void setHelpContext(int context);

    QPushButton *btn_ok;
    QPushButton *btn_abbrechen;
    QCheckBox *ckb_geladen;
    QGroupBox *rad_grp_fest;
    QList<QCheckBox *> chk_fest;
    QList<QCheckBox *> chk_nummer;
    int anz_fest = 0;
    int anz_nummer = 0;

    // Built on every close.
    QString fest_auswahl;
    QString nummer_auswahl;
    // The same lists as values, for the statements (check-box mode only).
    IdListe fest_ids;
    IdListe nummer_ids;

    void done(int result) override;

private:
    QCheckBox *addBox(QList<QCheckBox *> &column, int left, int row, const QString &name, const QString &key);
    void buildResults();
    void fitRows(int height);
    static QString caption(const QString &name);

    QScrollArea *m_area;
    QWidget *m_rows;
    QButtonGroup *m_radios;
};
