#pragma once

#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The import of a guest file: a preview of its first rows with a field
// chooser over each column, the events for every guest, then what the import
// will do (new master data, duplicates with their action, rows that cannot
// be stored). The plan and the write are the core's; the window collects
// the choices and shows the outcome.
class Tdlg_import : public QDialog
{
    Q_OBJECT

public:
    // Reads path; the file's mapping comes from the memory of its layout,
    // else from its headings.
    explicit Tdlg_import(const QString &path, QWidget *parent = nullptr);

    // Rows of the file shown in the preview.
    static constexpr int vorschau_zeilen = 20;
    static constexpr int help_context = 140;

    bool gelesen() const { return m_gelesen; }
    const import_plan::Plan &plan() const { return m_plan; }
    const import_plan::Ergebnis &ergebnis() const { return m_ergebnis; }

    // Reads the file again in the encoding or with the separator (CSV
    // files), as the user switches them; the other choice stays.
    void setKodierung(import_dateien::Kodierung kodierung);
    void setTrenner(QChar trenner);
    void setZuordnung(int spalte, const import_zuordnung::Spalte &ziel);
    // The action of the duplicate in row zeile of the duplicate list.
    void setAktion(int zeile, import_plan::Aktion aktion);
    // Plans again with the current mapping and events.
    void pruefen();
    // Writes the mapping as a file gastwerk-cli import --zuordnung reads, to
    // a path the user chooses; false when cancelled or not written (told).
    bool zuordnungSpeichern();
    // Asks once for new master data, then writes; the dialog closes after
    // success.
    void importieren();

    // While the import writes, closing the window cancels it instead.
    void reject() override;

private:
    void lesen();
    void zeigeVorschau();
    void zeigePlan();
    import_zuordnung::Zuordnung zuordnung() const;
    QStringList feste() const;

    QString m_path;
    bool m_gelesen = false;
    bool m_geprueft = false; // m_plan is the file's, not the empty one of a failed check
    std::optional<import_dateien::Kodierung> m_kodierung; // chosen by the user
    std::optional<QChar> m_trenner;                      // chosen by the user
    bool m_laeuft = false;
    bool m_abbrechen = false;
    import_dateien::Tabelle m_tabelle;
    import_zuordnung::Zuordnung m_zuordnung;
    import_plan::Plan m_plan;
    import_plan::Ergebnis m_ergebnis;
    QStringList m_arten;

    QLabel *lbl_datei;
    QComboBox *cmb_kodierung;
    QComboBox *cmb_trenner;
    QTableWidget *tbl_vorschau;
    QListWidget *lst_feste;
    QLabel *lbl_zusammenfassung;
    QListWidget *lst_stammdaten;
    QTableWidget *tbl_duplikate;
    QComboBox *cmb_alle_duplikate;
    QListWidget *lst_fehler;
    QCheckBox *chk_auslassen;
    QCheckBox *chk_haushalte;
    QProgressBar *pgb_import;
    QPushButton *btn_importieren;
    QPushButton *btn_zuordnung;
    QPushButton *btn_hilfe;
    QPushButton *btn_abbrechen;
};
