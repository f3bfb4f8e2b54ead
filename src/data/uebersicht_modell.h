#pragma once

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The guest overview as a table: every guest (or every household) with his
// household, phone, events, the reply to each event, and for the chosen
// event his meal and table. Everything is read at once into compact arrays
// (a few statements, no per-row queries), so that filtering and sorting a
// hundred thousand guests happens in memory: sorting compares collation keys
// made once per guest with German rules. No widgets: the main window shows
// it in a view.
class GaesteModell : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Ansicht { gaeste, haushalte };
    // The reply filter: all, or those with this reply to the chosen event.
    enum class Filter { alle, offen, zugesagt, abgesagt, nicht_eingeladen };

    struct Fest
    {
        int pk = 0;
        QString name;
    };

    explicit GaesteModell(QObject *parent = nullptr);

    // Reads every guest anew, keeping view, filters and sort. Throws DbError.
    void laden();

    void setAnsicht(Ansicht a);
    Ansicht ansicht() const { return m_ansicht; }
    // The event whose meal and table are shown and whose list the filter
    // uses; 0: all guests, every event.
    void setFest(int festPk);
    int fest() const { return m_fest; }
    void setFilter(Filter f);
    void setSuche(const QString &text);

    const QList<Fest> &feste() const { return m_feste; }

    // Columns: name, first name, household, phone, events, one reply column
    // per event, meal, age group, table.
    enum Spalte { sp_name, sp_vorname, sp_haushalt, sp_telefon, sp_feste, sp_antworten };
    int spalteMenue() const { return sp_antworten + int(m_feste.size()); }
    int spalteGruppe() const { return spalteMenue() + 1; }
    int spalteTisch() const { return spalteMenue() + 2; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The guests of the rows (a household's row stands for all its members).
    QList<int> personen(const QList<int> &zeilen) const;
    // What the rows show of these guests' replies to the event, and of their
    // companions' ('O', 'Z', 'A', 'N' not invited, 0 not on its list): what a
    // bulk edit expects to find still stored.
    QHash<int, char> antwortenGelesen(const QList<int> &personen, int festPk) const;
    // The meals the rows show of these guests for the event (0: none), for the same purpose.
    QHash<int, int> menuesGelesen(const QList<int> &personen, int festPk) const;
    // The guest a row opens: the guest, or a household's first member.
    int person(int zeile) const;
    // The row text of a guest for the card's caption ("Müller Anna").
    QString titel(int zeile) const;
    // How many guests are shown (a household counts its members).
    int gaesteGezeigt() const;
    // The rows as shown, every column as text (printing).
    QList<QStringList> zeilenText() const;

private:
    struct Gast
    {
        int pk = 0;
        QString name, vorname, telefon, suche;
        int haushalt = -1; // index into m_haushalte, -1 for none
        char gruppe = 'E';
        bool begleitung = false;
        int wirt = 0; // a companion's guest (key)
    };
    struct Haushalt
    {
        int pk = 0;
        QString name;
        std::vector<int> mitglieder; // guest indices
    };

    // The reply code of guest g to event e: 0 not on its list, 'O', 'Z', 'A', 'N' (not invited).
    char code(int g, int e) const { return m_antworten[size_t(g) * m_feste.size() + e]; }
    int menue(int g, int e) const { return m_menues[size_t(g) * m_feste.size() + e]; }
    bool passt(int g) const;
    void neuAufbauen();
    QString text(int zeile, int spalte) const;
    QString gastText(int g, int spalte) const;
    int festIndex() const { return festIndex(m_fest); }
    // The column of the event festPk in the reply and meal codes, -1 when the list has none.
    int festIndex(int festPk) const;
    // The indices of these guests, and of their companions too where mitBegleitung.
    std::vector<int> gewaehlt(const QList<int> &personen, bool mitBegleitung) const;

    Ansicht m_ansicht = Ansicht::gaeste;
    int m_fest = 0;
    Filter m_filter = Filter::alle;
    QString m_suche;
    int m_sortSpalte = sp_name;
    Qt::SortOrder m_sortFolge = Qt::AscendingOrder;

    QList<Fest> m_feste;
    std::vector<Gast> m_gaeste;
    std::vector<QCollatorSortKey> m_nameKeys, m_vornameKeys, m_einzelKeys;
    std::vector<Haushalt> m_haushalte;
    std::vector<QCollatorSortKey> m_haushaltKeys;
    std::vector<char> m_antworten;
    std::vector<int> m_menues;
    QHash<int, QString> m_menueNamen;
    QHash<quint64, QString> m_tische; // (guest index << 32 | event index) -> table
    // The rows shown: guest indices, or (household view) indices into m_zeilen.
    std::vector<int> m_sicht;
    std::vector<std::vector<int>> m_zeilen; // household view: the guests of each row
};
