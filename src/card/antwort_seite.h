#pragma once

#include "data/gaeste.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The record card's page "Antworten": for every event the guest belongs to
// whether he is invited, when the invitation went out, his reply (when, how)
// and meal; below it his age group, allergens and other needs, and the
// household he is addressed with. The page collects values; the core writes
// them (only what changed, only where still as read).
class AntwortSeite : public QWidget
{
    Q_OBJECT

public:
    explicit AntwortSeite(QWidget *parent = nullptr);

    // Shows the guest (0: an unsaved card, nothing to show), read when the
    // page is shown. False after a read failed (box shown).
    bool zeige(int person);
    // Writes what the user changed; false after a refusal or failure (box shown), the typed values kept.
    bool speichern();
    void sperren(bool nurLesen);

    int person() const { return m_person; }

    QTableWidget *sgr_antworten;
    QComboBox *cob_altersgruppe;
    QList<QCheckBox *> chb_allergene;
    QLineEdit *edt_ernaehrung;
    QLabel *lbl_haushalt;
    QPushButton *btn_begleitung, *btn_anschrift;

signals:
    // The user changed a value.
    void geaendert();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool lesen();
    gaeste::AntwortStand zeile(int row) const;
    gaeste::Bedarf bedarf() const;
    void neueBegleitung();
    void anschriftBearbeiten();

    int m_person = 0;
    bool m_offen = false; // not read since zeige
    bool m_nurLesen = false;
    int m_intern = 0;
    QList<gaeste::AntwortStand> m_gelesen;
    gaeste::Bedarf m_bedarfGelesen;
};
