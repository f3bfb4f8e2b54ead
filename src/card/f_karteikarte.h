#pragma once

#include "data/karte_speichern.h"

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHeaderView;
class QLineEdit;
class QListWidget;
class QMdiSubWindow;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;
class AntwortSeite;
class TMain_Form;
class db_pipe;

// A date of birth that may be missing: the check box says whether there is
// one, the date field holds it.
class DatumMitHaken : public QWidget
{
    Q_OBJECT

public:
    explicit DatumMitHaken(QWidget *parent = nullptr);

    bool isChecked() const;
    void setChecked(bool on);
    QDate date() const;
    // Also switches the check box on, as choosing a date does.
    void setDate(const QDate &date);
    void setDisplayFormat(const QString &format);
    QString displayFormat() const;
    // The width of the date field in pixels; the check box comes on top.
    void setDatumBreite(int pixels);

    QCheckBox *haken() const { return m_haken; }
    QDateEdit *datum() const { return m_datum; }

signals:
    // The user changed the check box or the date.
    void userChanged();

private:
    QCheckBox *m_haken;
    QDateEdit *m_datum;
};

// The record card of one guest, shown inside a child window of the main
// window's QMdiArea. Creating it prepares an empty card; zeig_person fills
// it with a stored guest. Saving writes the data of the active page only.
class Tf_child_form : public QWidget
{
    Q_OBJECT

public:
    static constexpr int help_context = 104;
    static constexpr int design_width = 692;
    static constexpr int design_height = 452;
    // The size of the last card closed, under the current user's registry.
    static const QString registry_key;

    enum Seite { seite_adresse = 0, seite_zusatz = 1, seite_geschenk = 2, seite_bemerkung = 3, seite_antworten = 4 };

    // Creates the card in a new child window of owner's QMdiArea, which owns
    // both; the child window is released when it closes. The card copies the
    // owner's rights level. Not shown yet.
    explicit Tf_child_form(TMain_Form *owner);
    ~Tf_child_form() override;

    QMdiSubWindow *subWindow() const { return m_sub; }
    // The design size of the card, without the child window's frame.
    QSize sizeHint() const override;

    // --- Card state ----------------------------------------------------------------

    int fenster_nr = 0;
    int person_nr = 0;
    int ort_id = 0;
    int anrede_id = 0;
    int geschenk_anzahl = 1;
    bool geaendert = false;
    QString recht;
    QStringList stimme_ids, ort_ids, plz_liste, anrede_ids, nummer_ids;
    QStringList geschenk_ids;
    // The keys of the events as read with the guest or written by the last
    // save; the list's entries carry theirs (Qt::UserRole).
    QList<int> feste_gelesen;
    // Set when a read of the card failed: the card no longer knows what is
    // stored, so it writes nothing and is locked.
    bool lesefehler = false;

    // One contact number: a kind list and a number field. The kind list
    // carries the chosen kind's key (property "art_id", 0 for none), the
    // field the key of its telefon row (property "telefon_pk", 0 when new).
    struct NummerZeile
    {
        QComboBox *art = nullptr;
        QLineEdit *nummer = nullptr;
    };
    std::vector<NummerZeile> nummer_zeilen;
    int nummer_anzahl() const { return int(nummer_zeilen.size()); }

    void setCaption(const QString &caption);
    QString caption() const;
    int helpContext() const { return m_helpContext; }
    void setHelpContext(int context)
    {
        m_helpContext = context;
        // F1 on the card reads it from here.
        setProperty("help_context", context);
    }

    // True when recht allows changing the card.
    bool darf_aendern() const;

    // --- Display -----------------------------------------------------------------------

    void zeig_person(int nummer);
    // False after a failed read (its box shown).
    bool read_telefon(int nummer);
    bool read_ehrung(int nummer);
    // Shows the stored values again (a new card: empty fields) and clears the mark.
    void zeig_gespeichert();
    // The events the card shows, by key, in list order.
    QList<int> feste_keys() const;

    // The question whether to save a marked card before it goes: true when
    // it may go (saved, or No: the changes are dropped), false when the save
    // failed or the question was left with Escape.
    bool frage_speichern();

    // --- Commands ------------------------------------------------------------------------

    void karteirechte(const QString &level);
    // False when nothing could be written because the guest is gone.
    bool act_speichernExecute();
    void act_abbrechenExecute();
    void act_plusExecute();
    void act_minusExecute();
    void act_druckenExecute();
    void act_pdfExecute();
    void spb_kategorieClick();
    void lbx_kategorieDblClick();
    void btn_datum_kurzClick();
    void btn_datum_langClick();

    // --- Controls -------------------------------------------------------------------------

    QToolBar *toolbar;
    QAction *act_speichern, *act_abbrechen, *act_plus, *act_minus, *act_drucken, *act_pdf, *act_hilfe;
    QTabWidget *Page_Child;
    QWidget *tab_adresse, *tab_zusatz, *tab_ehrungen, *tab_bemerkungen;
    QLineEdit *edt_pnummer;
    QListWidget *lbx_kategorie;
    QToolButton *spb_kategorie;
    QLineEdit *edt_name, *edt_vorname, *edt_strasse, *edt_hnummer, *edt_zusatz, *edt_plz;
    QComboBox *cob_anrede, *cob_ort;
    QScrollArea *nummer_bereich;
    QCheckBox *chb_ehren, *chb_einladung, *chb_danke, *chb_antwort;
    QLineEdit *edt_jahr, *edt_werbung;
    DatumMitHaken *dtp_geburt;
    QToolButton *btn_datum_kurz, *btn_datum_lang;
    QHeaderView *hec_ehre;
    QTableWidget *sgr_geschenk;
    QPlainTextEdit *mem_bemerkung;
    AntwortSeite *tab_antworten;

signals:
    // "Hilfe" on the card: the help topic of the card.
    void helpRequested(int context);
    // A save went through.
    void gespeichert();

protected:
    void closeEvent(QCloseEvent *event) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void buildAdresse();
    void buildZusatz();
    void buildGeschenk();
    void buildBemerkung();
    void readSize();
    void writeSize();
    void loadLookups();

    void markChanged();
    void removeNummerZeilen();
    void addNummerZeile(const QStringList &arten, const QString &art_id, const QString &telefon_pk,
                        const QString &text);
    karte::Person personWerte() const;
    bool speichernPerson(bool mit_nummern);
    bool speichernGeschenke();
    void zeigFeld(const karte::Ergebnis &e);
    // Remembers what the card shows right after reading the guest: a save
    // writes only what differs from it, while the stored rows still hold it.
    void merkeGelesen();
    QList<karte::Geschenk> geschenkZeilen() const;
    void leseFehler();
    void leeren();
    void Page_ChildChanging(int alt, int neu);
    void Page_ChildChange(int neu);
    void cob_ortChange(int index);
    void cob_anredeChange(int index);
    void hec_ehreSectionResize(int section, int oldSize, int newSize);
    void FormActivate();

    TMain_Form *m_owner;
    QMdiSubWindow *m_sub;
    std::unique_ptr<db_pipe> m_pipe;
    std::shared_ptr<const karte::Person> m_gelesen;
    QList<karte::Geschenk> m_geschenkeGelesen;
    std::optional<QString> m_bemerkungGelesen;
    int m_helpContext = help_context;
    int m_aktuelleSeite = 0;
    // Above 0 while the program itself fills controls: no change of the user.
    int m_intern = 0;
    bool m_aktiv = false;
};
