#pragma once

// The windows of printing on real stationery: choosing the label sheet and
// its first free label, the envelope and the sender line, and the gifts
// still to be thanked with the letter text. They collect the choice; the
// pieces are laid out by druck_auftraege.

#include "output/druck_auftraege.h"
#include "output/druck_einstellungen.h"
#include "output/etiketten_bogen.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The sheet drawn to scale with its labels; the labels before the start
// position are shown as used. A click on a label makes it the start.
class BogenBild : public QWidget
{
    Q_OBJECT

public:
    explicit BogenBild(QWidget *parent = nullptr);
    void setBogen(const bogen::Bogen &b);
    void setStart(int start);
    int start() const { return m_start; }
    // The label (from 1) under a point of the widget; 0 when none.
    int etikettBei(const QPointF &punkt) const;
    QSize sizeHint() const override { return {250, 330}; }

signals:
    void startGewaehlt(int start);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF blatt() const; // the sheet in widget coordinates
    bogen::Bogen m_bogen;
    int m_start = 1;
};

class Tdlg_bogen : public QDialog
{
    Q_OBJECT

public:
    // boegen: all sheets; the one named in e (else the first) is chosen.
    Tdlg_bogen(QList<bogen::Bogen> boegen, const druck_einstellungen::Einstellungen &e, QWidget *parent = nullptr);

    const bogen::Bogen &bogen() const { return m_gewaehlt; }
    int start() const;
    // The settings with this choice and the offset typed here.
    druck_einstellungen::Einstellungen einstellungen() const;

    QLineEdit *edt_suche;
    QTableWidget *tbl_boegen;
    BogenBild *img_bogen;
    QSpinBox *spn_start;
    QDoubleSpinBox *spn_rechts;
    QDoubleSpinBox *spn_unten;
    QLabel *lbl_bogen;
    QPushButton *btn_probe;
    QPushButton *btn_ok;
    QPushButton *btn_pdf;
    QPushButton *btn_abbrechen;
    // True when the user chose the PDF, false for the printer.
    bool alsPdf() const { return m_pdf; }

signals:
    // The calibration page is wanted for the chosen sheet and offset.
    void probeseite(const bogen::Bogen &b, const druck_einstellungen::Einstellungen &e);

private:
    void suchen(const QString &text);
    void waehlen(int zeile);

    QList<bogen::Bogen> m_alle;
    QList<bogen::Bogen> m_treffer;
    bogen::Bogen m_gewaehlt;
    druck_einstellungen::Einstellungen m_einstellungen;
    bool m_pdf = false;
};

class Tdlg_umschlag : public QDialog
{
    Q_OBJECT

public:
    Tdlg_umschlag(const druck_einstellungen::Einstellungen &e, QWidget *parent = nullptr);
    druck_auftraege::Umschlag umschlag() const;
    druck_einstellungen::Einstellungen einstellungen() const;
    // True when the user chose the PDF, false for the printer.
    bool alsPdf() const { return m_pdf; }

    QComboBox *cob_format;
    QLineEdit *edt_absender;
    QLineEdit *edt_land;
    QPushButton *btn_drucken;
    QPushButton *btn_pdf;
    QPushButton *btn_abbrechen;

private:
    druck_einstellungen::Einstellungen m_einstellungen;
    bool m_pdf = false;
};

// "Dank offen": the gifts not yet thanked and the letter text.
class Tdlg_dank : public QDialog
{
    Q_OBJECT

public:
    Tdlg_dank(const QList<druck_auftraege::Geschenk> &offen, const QString &vorlage, QWidget *parent = nullptr);
    void setGeschenke(const QList<druck_auftraege::Geschenk> &offen);
    QString vorlage() const;

    QTableWidget *tbl_geschenke;
    QPlainTextEdit *edt_vorlage;
    QPushButton *btn_laden;
    QPushButton *btn_speichern;
    QPushButton *btn_briefe;
    QPushButton *btn_schliessen;
};
