/*
 * Loads the whole guest list into flat arrays and serves it to a Qt view as a table. laden fills
 * the arrays, in which guests, households and events are known by index, not by key. neuAufbauen
 * derives the shown rows from them: it filters with passt, groups by household where that view is
 * chosen, and sorts. The setters and sort change one setting and then rebuild inside a model
 * reset, without touching the database. data and zeilenText both take their words from text, so
 * that the screen and the printed list agree. laden has to run first, as until then there are no
 * rows.
 */
#include "uebersicht_modell.h"

#include "data/db_access.h"
#include "data/gaeste.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <map>

using namespace db_access;

namespace {

// For large results that are walked once with next(). Forward-only must be set before exec,
// because Qt takes it as a hint for how the result is fetched. Each such query in laden is read to
// its end before the next one starts.
QSqlQuery vorwaerts(const QString &sql)
{
    QSqlQuery q = prepare(sql);
    q.setForwardOnly(true);
    exec(q);
    return q;
}

// One collator for all sort keys, made on first use: keys can only be compared with each other
// when they come from the same collator.
QCollator &deutsch()
{
    static QCollator c{QLocale(QLocale::German, QLocale::Germany)};
    return c;
}

// Code 0 (not on the event's list) falls to the default and gives an empty text, which text()
// leaves out when it counts a household's replies.
QString antwortText(char c)
{
    switch (c) {
    case 'Z':
        return QStringLiteral("zugesagt");
    case 'A':
        return QStringLiteral("abgesagt");
    case 'O':
        return QStringLiteral("offen");
    case 'N':
        return QStringLiteral("nicht eingeladen");
    default:
        return QString();
    }
}

} // namespace

GaesteModell::GaesteModell(QObject *parent) : QAbstractTableModel(parent) {}

// Everything is read into locals first, and the members are replaced only after the last query. A
// DbError on the way therefore leaves the model with its former data and no reset begun.
void GaesteModell::laden()
{
    QList<Fest> feste;
    QSqlQuery f = run(QStringLiteral("select stimme_pk, art_stimme from stimme order by stimme_pk"));
    QHash<int, int> festIndex;
    while (f.next()) {
        festIndex.insert(f.value(0).toInt(), int(feste.size()));
        feste.append({f.value(0).toInt(), f.value(1).toString()});
    }
    // The width of one guest's stretch in antworten and menues: guest g's cell for event fi is g *
    // e + fi, so with 3 events guest 2 and event 1 meet in cell 7. code() and menue() compute the
    // same position from m_feste.
    const size_t e = size_t(feste.size());

    std::vector<Gast> gaeste;
    // Guest keys to indices: a plain array, the keys being dense.
    std::vector<int> gastIndex;
    // Gaps in the keys hold -1, and a key outside the array gives -1 too, so rows that point to an
    // unknown guest are dropped by the callers' checks.
    const auto index = [&gastIndex](int pk) { return pk >= 0 && pk < int(gastIndex.size()) ? gastIndex[size_t(pk)] : -1; };
    std::vector<Haushalt> haushalte;
    QHash<int, int> haushaltIndex;
    // Households come before the guests, since each guest looks up his household's index while he
    // is read.
    QSqlQuery h = vorwaerts(QStringLiteral("select haushalt_pk, name from haushalt"));
    while (h.next()) {
        haushaltIndex.insert(h.value(0).toInt(), int(haushalte.size()));
        haushalte.push_back({h.value(0).toInt(), h.value(1).toString(), {}});
    }
    // Few plain statements over whole tables, each value packed into one
    // number where it can be: joins and per-row subqueries cost the server
    // more than the program's arrays cost here.
    QSqlQuery p = prepare(QStringLiteral("select p.person_pk, p.name, p.vorname, p.haushalt_fk, coalesce(p.altersgruppe, "
                                         "if(p.geburtsdatum > :grenze, 'K', 'E')) = 'K', p.begleitung_von "
                                         "from person p"));
    p.setForwardOnly(true);
    // The limit is today's date 18 years ago. Only a later birthday makes a child, so somebody
    // turning 18 today is already 'E'. A typed altersgruppe goes before the date of birth; with
    // neither, the comparison is NULL and if() yields 'E'.
    p.bindValue(QStringLiteral(":grenze"), gaeste::heute().addYears(-18));
    exec(p);
    while (p.next()) {
        Gast g;
        g.pk = p.value(0).toInt();
        g.name = p.value(1).toString();
        g.vorname = p.value(2).toString();
        g.haushalt = p.value(3).isNull() ? -1 : haushaltIndex.value(p.value(3).toInt(), -1);
        g.gruppe = p.value(4).toInt() == 1 ? 'K' : 'E';
        g.begleitung = !p.value(5).isNull();
        g.wirt = p.value(5).toInt();
        // Grows by half the old size beyond what is needed, so that rising keys do not resize it
        // for each guest: from size 100, key 100 gives 151 slots. The new slots start as -1,
        // meaning no guest.
        if (g.pk >= int(gastIndex.size()))
            gastIndex.resize(size_t(g.pk) + 1 + gastIndex.size() / 2, -1);
        // The guest is appended at the end of the loop, so the present size is the index he is
        // about to get.
        gastIndex[size_t(g.pk)] = int(gaeste.size());
        if (g.haushalt >= 0)
            haushalte[size_t(g.haushalt)].mitglieder.push_back(int(gaeste.size()));
        gaeste.push_back(std::move(g));
    }
    // The first number of each guest.
    QSqlQuery tel = vorwaerts(QStringLiteral("select person_fk, nummer from telefon order by person_fk, telefon_pk"));
    // The order by puts one guest's numbers next to each other with the lowest telefon_pk first.
    // Comparing with the previous key is then enough to skip the later ones.
    int vorige = -1;
    while (tel.next()) {
        const int pk = tel.value(0).toInt();
        if (pk == vorige)
            continue;
        vorige = pk;
        const int g = index(pk);
        if (g >= 0)
            gaeste[size_t(g)].telefon = tel.value(1).toString();
    }
    // Can only be sized once all guests are read. 0 stands for "not on the list" in antworten and
    // for "no meal" in menues.
    std::vector<char> antworten(gaeste.size() * e, 0);
    std::vector<int> menues(gaeste.size() * e, 0);
    // The assignments must be read before the replies: they set 'O', and the reply loop below
    // skips a cell still at 0. Key packing: person 5 and event 3 arrive as 83886083, from which >>
    // 24 gives 5 and & 0xffffff gives 3. An event key has to fit into 24 bits, or it would spill
    // into the person's.
    QSqlQuery o = vorwaerts(QStringLiteral("select (PERSON_FK << 24) | STIMME_FK from ordnung"));
    while (o.next()) {
        const qlonglong v = o.value(0).toLongLong();
        const int g = index(int(v >> 24)), fi = festIndex.value(int(v & 0xffffff), -1);
        if (g >= 0 && fi >= 0)
            antworten[size_t(g) * e + size_t(fi)] = 'O';
    }
    // Here the reply's letter takes the low 8 bits, so the event starts at bit 8 and the person at
    // bit 32: person 5, event 3, 'Z' (90) is 21474837338. A guest who is not invited gets 'N'
    // whatever reply is stored.
    QSqlQuery a = vorwaerts(QStringLiteral("select (((person_fk << 24) | fest_fk) << 8) | ascii(if(eingeladen = 0, 'N', "
                                           "antwort)) from antwort"));
    while (a.next()) {
        const qlonglong v = a.value(0).toLongLong();
        const int g = index(int(v >> 32)), fi = festIndex.value(int((v >> 8) & 0xffffff), -1);
        if (g < 0 || fi < 0)
            continue;
        char &c = antworten[size_t(g) * e + size_t(fi)];
        if (c == 0) // a reply without the assignment: not on the list
            continue;
        const char code = char(v & 0xff);
        // Any other letter counts as an open reply, so that the filter and antwortText meet no
        // code they do not know.
        c = code == 'N' || code == 'Z' || code == 'A' ? code : 'O';
    }
    // A meal is kept even where the guest is not on the event's list. It does not show, because
    // passt drops him once that event is chosen, and menuesGelesen asks for the code first.
    QSqlQuery mz = vorwaerts(QStringLiteral("select (person_fk << 24) | fest_fk, menue_fk from antwort where menue_fk is "
                                            "not null"));
    while (mz.next()) {
        const qlonglong v = mz.value(0).toLongLong();
        const int g = index(int(v >> 24)), fi = festIndex.value(int(v & 0xffffff), -1);
        if (g >= 0 && fi >= 0)
            menues[size_t(g) * e + size_t(fi)] = mz.value(1).toInt();
    }
    QHash<int, QString> menueNamen;
    QSqlQuery m = vorwaerts(QStringLiteral("select menue_pk, name from menue"));
    while (m.next())
        menueNamen.insert(m.value(0).toInt(), m.value(1).toString());
    QHash<quint64, QString> tische;
    // The join would fail on a database without the seating tables, so both must exist before it
    // runs. Otherwise tische stays empty and the table column is blank.
    QSqlQuery da = run(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                      "and table_name in ('sp_gast', 'sp_tisch')"));
    if (da.next() && da.value(0).toInt() == 2) {
        QSqlQuery t = run(QStringLiteral("select g.person_fk, g.fest_fk, t.name from gast g join sp_gast sg on "
                                         "sg.gast_fk = g.gast_pk join sp_tisch t on t.tisch_pk = sg.tisch_fk"));
        while (t.next()) {
            const int g = index(t.value(0).toInt()), fi = festIndex.value(t.value(1).toInt(), -1);
            // Keyed by the two indices, not the database keys, so the entries are valid only
            // together with the arrays of this same load. A second table for the same guest and
            // event replaces the first.
            if (g >= 0 && fi >= 0)
                tische.insert(quint64(g) << 32 | quint64(fi), t.value(2).toString());
        }
    }
    // Households without a typed name are named after their members.
    for (Haushalt &x : haushalte) {
        if (!x.name.isEmpty())
            continue;
        QStringList namen;
        int personen = 0;
        int einer = -1;
        for (int g : x.mitglieder) {
            // Companions do not shape the name: a guest with his companion is still one person
            // here.
            if (gaeste[size_t(g)].begleitung)
                continue;
            ++personen;
            einer = g;
            if (!namen.contains(gaeste[size_t(g)].name))
                namen << gaeste[size_t(g)].name;
        }
        // One person gives "Anna Müller", several with one surname "Familie Müller", several
        // surnames "Müller / Meier" in the order the members were read. A household without
        // members, or with companions only, keeps an empty name.
        x.name = personen == 1 ? QString(gaeste[size_t(einer)].vorname + QLatin1Char(' ') + gaeste[size_t(einer)].name).trimmed()
                 : namen.size() == 1 ? QStringLiteral("Familie ") + namen.constFirst()
                                     : namen.join(QStringLiteral(" / "));
    }
    std::vector<QCollatorSortKey> nameKeys, haushaltKeys;
    nameKeys.reserve(gaeste.size());
    for (Gast &g : gaeste) {
        nameKeys.push_back(deutsch().sortKey(g.name + QLatin1Char(' ') + g.vorname));
        // Needs the household names finished above. Folded the same way as setSuche folds the
        // typed text, so that a plain contains() ignores case.
        g.suche = QString(g.name + QLatin1Char(' ') + g.vorname + QLatin1Char(' ') +
                   (g.haushalt >= 0 ? haushalte[size_t(g.haushalt)].name : QString()) + QLatin1Char(' ') + g.telefon)
                      .toCaseFolded();
    }
    // A companion sorts right after his guest, by the guest's name.
    for (size_t g = 0; g < gaeste.size(); ++g) {
        // The companion's key becomes equal to his guest's, and neuAufbauen breaks that tie by
        // begleitung. A companion whose guest was not loaded keeps the key of his own name.
        const int wirt = gaeste[g].begleitung ? index(gaeste[g].wirt) : -1;
        if (wirt >= 0)
            nameKeys[g] = nameKeys[size_t(wirt)];
    }
    for (const Haushalt &x : haushalte)
        haushaltKeys.push_back(deutsch().sortKey(x.name));

    beginResetModel();
    // Has to be compared before m_feste is overwritten in the next line.
    const bool andereFeste = feste.size() != m_feste.size();
    m_feste = std::move(feste);
    m_gaeste = std::move(gaeste);
    m_haushalte = std::move(haushalte);
    m_nameKeys = std::move(nameKeys);
    // Made when first sorted by: most never are.
    m_vornameKeys.clear();
    // Clearing is needed even if the number of guests stays the same: neuAufbauen tells missing
    // keys by the size alone and would go on using the old ones.
    m_einzelKeys.clear();
    m_haushaltKeys = std::move(haushaltKeys);
    m_antworten = std::move(antworten);
    m_menues = std::move(menues);
    m_menueNamen = std::move(menueNamen);
    m_tische = std::move(tische);
    // The chosen event no longer exists: back to all events.
    if (festIndex.value(m_fest, -1) < 0)
        m_fest = 0;
    // From sp_antworten on, the column numbers depend on the number of events. With 3 events the
    // meal is column 8, with 4 it is 9, so a kept number would sort by another column.
    if (andereFeste && m_sortSpalte >= sp_antworten)
        m_sortSpalte = sp_name;
    neuAufbauen();
    endResetModel();
}

int GaesteModell::festIndex(int festPk) const
{
    for (int i = 0; i < m_feste.size(); ++i)
        if (m_feste.at(i).pk == festPk)
            return i;
    return -1;
}

// Walks the guests rather than the keys: the result is in loaded order, holds nobody twice, and
// unknown keys simply find no one.
std::vector<int> GaesteModell::gewaehlt(const QList<int> &personen, bool mitBegleitung) const
{
    const QSet<int> keys(personen.cbegin(), personen.cend());
    std::vector<int> result;
    for (size_t g = 0; g < m_gaeste.size(); ++g) {
        const Gast &x = m_gaeste[g];
        if (keys.contains(x.pk) || (mitBegleitung && x.begleitung && keys.contains(x.wirt)))
            result.push_back(int(g));
    }
    return result;
}

// The reply filter works only with an event chosen. Then a guest who is not on its list is out
// under every filter, also under alle; the search text applies in either case.
bool GaesteModell::passt(int g) const
{
    const int fi = festIndex();
    if (fi >= 0) {
        const char c = code(g, fi);
        if (c == 0)
            return false;
        switch (m_filter) {
        case Filter::offen:
            if (c != 'O')
                return false;
            break;
        case Filter::zugesagt:
            if (c != 'Z')
                return false;
            break;
        case Filter::abgesagt:
            if (c != 'A')
                return false;
            break;
        case Filter::nicht_eingeladen:
            if (c != 'N')
                return false;
            break;
        case Filter::alle:
            break;
        }
    }
    return m_suche.isEmpty() || m_gaeste[size_t(g)].suche.contains(m_suche);
}

// Rebuilds m_sicht and m_zeilen from the loaded arrays. Callers must wrap it in beginResetModel
// and endResetModel, since row numbers change their meaning.
void GaesteModell::neuAufbauen()
{
    m_sicht.clear();
    m_zeilen.clear();
    if (m_ansicht == Ansicht::gaeste) {
        m_sicht.reserve(m_gaeste.size());
        for (int g = 0; g < int(m_gaeste.size()); ++g)
            if (passt(g))
                m_sicht.push_back(g);
    } else {
        // A row holds just the members that pass, and a household with none gets no row. Hence no
        // entry of m_zeilen is empty, which front() relies on here and in text().
        for (const Haushalt &x : m_haushalte) {
            std::vector<int> z;
            for (int g : x.mitglieder)
                if (passt(g))
                    z.push_back(g);
            if (!z.empty())
                m_zeilen.push_back(std::move(z));
        }
        // Guests without a household follow as rows of one.
        for (int g = 0; g < int(m_gaeste.size()); ++g)
            if (m_gaeste[size_t(g)].haushalt < 0 && passt(g))
                m_zeilen.push_back({g});
        m_sicht.resize(m_zeilen.size());
        for (size_t i = 0; i < m_zeilen.size(); ++i)
            m_sicht[i] = int(i);
    }
    const int spalte = m_sortSpalte;
    const Qt::SortOrder folge = m_sortFolge;
    if (spalte == sp_vorname && m_vornameKeys.size() != m_gaeste.size()) {
        m_vornameKeys.clear();
        m_vornameKeys.reserve(m_gaeste.size());
        for (const Gast &g : m_gaeste)
            m_vornameKeys.push_back(deutsch().sortKey(g.vorname + QLatin1Char(' ') + g.name));
    }
    // Needed in the household view whatever the sort column, because schluessel falls back on
    // these keys for a guest without a household.
    if (m_ansicht == Ansicht::haushalte && m_einzelKeys.size() != m_gaeste.size()) {
        m_einzelKeys.clear();
        m_einzelKeys.reserve(m_gaeste.size());
        for (const Gast &g : m_gaeste)
            m_einzelKeys.push_back(deutsch().sortKey(g.vorname + QLatin1Char(' ') + g.name));
    }
    // A negative column leaves the rows in the order they were loaded.
    if (spalte >= 0) {
        const int fi = festIndex();
        const bool haushalte = m_ansicht == Ansicht::haushalte;
        // Turns an entry of m_sicht into a guest index. A household is thus ranked by its first
        // shown member.
        const auto erster = [&](int zeile) { return haushalte ? m_zeilen[size_t(zeile)].front() : zeile; };
        const auto schluessel = [&](int zeile) -> const QCollatorSortKey & {
            const int g = erster(zeile);
            if (spalte == sp_vorname)
                return m_vornameKeys[size_t(g)];
            // In the guest view sorted by household, those without one get their name key instead.
            // Their rank "0" against "1" has already set them apart, so a name is not compared
            // with a household's name there.
            if ((haushalte || spalte == sp_haushalt) && m_gaeste[size_t(g)].haushalt >= 0)
                return m_haushaltKeys[size_t(m_gaeste[size_t(g)].haushalt)];
            // A guest of his own is a household named "Anna Müller".
            return haushalte ? m_einzelKeys[size_t(g)] : m_nameKeys[size_t(g)];
        };
        // Columns without collation keys sort by a small rank, then by name.
        const auto rang = [&](int zeile) -> QString {
            const int g = erster(zeile);
            // Ranks compare by character code, not by German rules. The replies therefore come as
            // not on the list (0), 'A', 'N', 'O', 'Z'.
            if (spalte >= sp_antworten && spalte < spalteMenue())
                return QString(QChar(code(g, spalte - sp_antworten)));
            if (spalte == spalteMenue() && fi >= 0)
                return m_menueNamen.value(menue(g, fi));
            if (spalte == spalteGruppe())
                return QString(QChar(m_gaeste[size_t(g)].gruppe));
            if (spalte == spalteTisch() && fi >= 0)
                return m_tische.value(quint64(g) << 32 | quint64(fi));
            if (spalte == sp_telefon)
                return m_gaeste[size_t(g)].telefon;
            if (spalte == sp_feste)
                return gastText(g, sp_feste);
            // Guests without a household first.
            if (spalte == sp_haushalt && !haushalte)
                return m_gaeste[size_t(g)].haushalt >= 0 ? QStringLiteral("1") : QStringLiteral("0");
            return QString();
        };
        // The ranks are made once per row before sorting, as building one can be costly (sp_feste
        // joins the event names) and the comparison runs many times per row.
        const bool mitRang = spalte >= sp_telefon || (spalte == sp_haushalt && !haushalte);
        std::vector<QString> raenge;
        if (mitRang) {
            raenge.resize(m_sicht.size());
            for (size_t i = 0; i < m_sicht.size(); ++i)
                raenge[i] = rang(m_sicht[i]);
        }
        // Positions are sorted instead of the rows themselves, because raenge is indexed by
        // position in m_sicht.
        std::vector<size_t> ordnung(m_sicht.size());
        for (size_t i = 0; i < ordnung.size(); ++i)
            ordnung[i] = i;
        std::stable_sort(ordnung.begin(), ordnung.end(), [&](size_t a, size_t b) {
            int c = 0;
            if (mitRang)
                c = raenge[a].compare(raenge[b]);
            if (c == 0)
                c = schluessel(m_sicht[a]).compare(schluessel(m_sicht[b]));
            // Equal first names, or two households of the same name, are told apart by the name
            // key of the first guest.
            if (c == 0 && !mitRang && spalte != sp_name)
                c = m_nameKeys[size_t(erster(m_sicht[a]))].compare(m_nameKeys[size_t(erster(m_sicht[b]))]);
            // Descending turns the comparison round rather than the finished list, so ties fall
            // through to the companion rule in both directions. Equal rows must not answer true
            // both ways, or the sort's result is undefined.
            if (c != 0)
                return folge == Qt::AscendingOrder ? c < 0 : c > 0;
            // The same name: a guest before his companion, whichever the order.
            return !m_gaeste[size_t(erster(m_sicht[a]))].begleitung && m_gaeste[size_t(erster(m_sicht[b]))].begleitung;
        });
        // Applies the order found: rows {4, 7, 9} with positions {2, 0, 1} become {9, 4, 7}.
        std::vector<int> sortiert(m_sicht.size());
        for (size_t i = 0; i < ordnung.size(); ++i)
            sortiert[i] = m_sicht[ordnung[i]];
        m_sicht = std::move(sortiert);
    }
}

void GaesteModell::setAnsicht(Ansicht a)
{
    if (a == m_ansicht)
        return;
    beginResetModel();
    m_ansicht = a;
    neuAufbauen();
    endResetModel();
    // The first three columns have other titles in the household view, which the view must ask for
    // again.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// A key that is not among the events acts like 0: festIndex gives -1, so nothing is filtered by
// reply and meal and table stay blank.
void GaesteModell::setFest(int festPk)
{
    if (festPk == m_fest)
        return;
    beginResetModel();
    m_fest = festPk;
    neuAufbauen();
    endResetModel();
}

// The filter is remembered while no event is chosen and takes effect as soon as setFest picks one.
void GaesteModell::setFilter(Filter f)
{
    if (f == m_filter)
        return;
    beginResetModel();
    m_filter = f;
    neuAufbauen();
    endResetModel();
}

void GaesteModell::setSuche(const QString &text)
{
    // Normalised before the comparison, so typing a space at the end causes no reset.
    const QString s = text.trimmed().toCaseFolded();
    if (s == m_suche)
        return;
    beginResetModel();
    m_suche = s;
    neuAufbauen();
    endResetModel();
}

// Sorts from the loaded order, not from the rows as they stand, so an earlier sort has no
// influence on ties.
void GaesteModell::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    m_sortSpalte = column;
    m_sortFolge = order;
    neuAufbauen();
    endResetModel();
}

int GaesteModell::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children; Qt expects 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_sicht.size());
}

int GaesteModell::columnCount(const QModelIndex &parent) const
{
    // The table column is the last one: with 3 events it is number 10, which makes 11 columns.
    return parent.isValid() ? 0 : spalteTisch() + 1;
}

QVariant GaesteModell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const bool haushalte = m_ansicht == Ansicht::haushalte;
    switch (section) {
    case sp_name:
        return haushalte ? QStringLiteral("Haushalt") : QStringLiteral("Name");
    case sp_vorname:
        return haushalte ? QStringLiteral("Mitglieder") : QStringLiteral("Vorname");
    case sp_haushalt:
        return haushalte ? QStringLiteral("Personen") : QStringLiteral("Haushalt");
    case sp_telefon:
        return QStringLiteral("Telefon");
    case sp_feste:
        return QStringLiteral("Feste");
    default:
        break;
    }
    // The switch has dealt with columns 0 to 4, so this is an event's column: section 6 is the
    // event at index 1. value() gives an empty name instead of failing beyond the list.
    if (section < spalteMenue())
        return m_feste.value(section - sp_antworten).name;
    if (section == spalteMenue())
        return QStringLiteral("Menü");
    if (section == spalteGruppe())
        return QStringLiteral("Altersgruppe");
    return QStringLiteral("Tisch");
}

// Takes a guest index, not a row number. The order of the columns must match headerData's and
// rang's.
QString GaesteModell::gastText(int g, int spalte) const
{
    const Gast &x = m_gaeste[size_t(g)];
    const int fi = festIndex();
    switch (spalte) {
    case sp_name:
        return x.name;
    case sp_vorname:
        return x.vorname;
    case sp_haushalt:
        return x.haushalt >= 0 ? m_haushalte[size_t(x.haushalt)].name : QString();
    case sp_telefon:
        return x.telefon;
    case sp_feste: {
        QStringList namen;
        // 'N' counts too: a guest not invited is still on the event's list.
        for (int e = 0; e < m_feste.size(); ++e)
            if (code(g, e) != 0)
                namen << m_feste.at(e).name;
        return namen.join(QStringLiteral(", "));
    }
    default:
        break;
    }
    if (spalte < spalteMenue())
        return antwortText(code(g, spalte - sp_antworten));
    if (spalte == spalteMenue())
        return fi >= 0 ? m_menueNamen.value(menue(g, fi)) : QString();
    if (spalte == spalteGruppe())
        return x.gruppe == 'K' ? QStringLiteral("Kind") : QStringLiteral("Erwachsen");
    return fi >= 0 ? m_tische.value(quint64(g) << 32 | quint64(fi)) : QString();
}

// A row number outside the shown rows gives an empty text. In the household view the cell is put
// together from the members that passed the filter.
QString GaesteModell::text(int zeile, int spalte) const
{
    if (zeile < 0 || zeile >= int(m_sicht.size()))
        return QString();
    const int r = m_sicht[size_t(zeile)];
    if (m_ansicht == Ansicht::gaeste)
        return gastText(r, spalte);
    const std::vector<int> &z = m_zeilen[size_t(r)];
    const Gast &erster = m_gaeste[size_t(z.front())];
    // A row without a household is named as its sort key in m_einzelKeys is, first name first.
    if (spalte == sp_name)
        return erster.haushalt >= 0 ? m_haushalte[size_t(erster.haushalt)].name
                                    : QString(erster.vorname + QLatin1Char(' ') + erster.name).trimmed();
    if (spalte == sp_vorname) {
        QStringList namen;
        for (int g : z)
            namen << (m_gaeste[size_t(g)].vorname.isEmpty() ? m_gaeste[size_t(g)].name : m_gaeste[size_t(g)].vorname);
        return namen.join(QStringLiteral(", "));
    }
    if (spalte == sp_haushalt)
        return QString::number(z.size());
    if (spalte == sp_telefon) {
        for (int g : z)
            if (!m_gaeste[size_t(g)].telefon.isEmpty())
                return m_gaeste[size_t(g)].telefon;
        return QString();
    }
    // Several members: each value with how many have it ("2 zugesagt, 1 offen").
    std::map<QString, int> anzahl;
    QStringList folge;
    for (int g : z) {
        const QString t = gastText(g, spalte);
        if (t.isEmpty())
            continue;
        // The old count is 0 at the first sight of a value. folge keeps that order, as the map
        // would list the values alphabetically.
        if (anzahl[t]++ == 0)
            folge << t;
    }
    // A value stands without a number only if every member has it: two of two give "zugesagt", but
    // two of three with the third blank give "2 zugesagt".
    if (folge.size() <= 1 && (folge.isEmpty() || anzahl[folge.constFirst()] == int(z.size())))
        return folge.value(0);
    QStringList teile;
    for (const QString &t : folge)
        teile << QStringLiteral("%1 %2").arg(anzahl[t]).arg(t);
    return teile.join(QStringLiteral(", "));
}

QVariant GaesteModell::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    // The guest's key for whoever handles the row; 0 when there is none.
    if (role == Qt::UserRole)
        return person(index.row());
    return {};
}

// In the household view these are the members shown in the row, so those the filter or search left
// out are not among them. Invalid row numbers are skipped.
QList<int> GaesteModell::personen(const QList<int> &zeilen) const
{
    QList<int> result;
    for (int zeile : zeilen) {
        if (zeile < 0 || zeile >= int(m_sicht.size()))
            continue;
        const int r = m_sicht[size_t(zeile)];
        if (m_ansicht == Ansicht::gaeste)
            result << m_gaeste[size_t(r)].pk;
        else
            for (int g : m_zeilen[size_t(r)])
                result << m_gaeste[size_t(g)].pk;
    }
    return result;
}

// Code 0 is entered too, so "not on the list" can be told from a guest who was not found. An
// unknown event gives an empty result.
QHash<int, char> GaesteModell::antwortenGelesen(const QList<int> &personen, int festPk) const
{
    QHash<int, char> result;
    const int e = festIndex(festPk);
    if (e >= 0)
        for (int g : gewaehlt(personen, true))
            result.insert(m_gaeste[size_t(g)].pk, code(g, e));
    return result;
}

// Unlike the replies, this leaves out companions not named in personen, and guests who are not on
// the event's list.
QHash<int, int> GaesteModell::menuesGelesen(const QList<int> &personen, int festPk) const
{
    QHash<int, int> result;
    const int e = festIndex(festPk);
    if (e >= 0)
        for (int g : gewaehlt(personen, false))
            if (code(g, e) != 0)
                result.insert(m_gaeste[size_t(g)].pk, menue(g, e));
    return result;
}

// 0 for a row that does not exist. In a household's row it is the first member shown, who may
// change with the filter.
int GaesteModell::person(int zeile) const
{
    const QList<int> p = personen({zeile});
    return p.isEmpty() ? 0 : p.first();
}

QString GaesteModell::titel(int zeile) const
{
    const int pk = person(zeile);
    for (const Gast &g : m_gaeste)
        if (g.pk == pk)
            return QString(g.name + QLatin1Char(' ') + g.vorname).trimmed();
    return QString();
}

// Counts guests after filtering; in the household view m_sicht counts rows, so the members are
// added up instead.
int GaesteModell::gaesteGezeigt() const
{
    if (m_ansicht == Ansicht::gaeste)
        return int(m_sicht.size());
    int n = 0;
    for (const auto &z : m_zeilen)
        n += int(z.size());
    return n;
}

// Follows the present view, filter and sort order, without the column titles.
QList<QStringList> GaesteModell::zeilenText() const
{
    QList<QStringList> rows;
    rows.reserve(qsizetype(m_sicht.size()));
    for (int r = 0; r < int(m_sicht.size()); ++r) {
        QStringList row;
        for (int c = 0; c < columnCount(); ++c)
            row << text(r, c);
        rows << row;
    }
    return rows;
}
