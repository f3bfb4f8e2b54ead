#include "sitzplan/speicher.h"

#include "data/feldregeln.h"
#include "data/gaeste.h"
#include "data/stamm_regeln.h"
#include "db/app_error.h"
#include "db/sql_util.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <unordered_map>

namespace sitzplan {

namespace {

// The seating program's own tables. Seats and wishes hang on the guest's
// row of the event in gast, which goes with the guest and with the event;
// tables and settings hang on the event.
const char *const tabellenNamen[] = {"sp_plan", "sp_tisch", "sp_gast", "sp_wunsch"};
const char *const tabellen[] = {
    R"(CREATE TABLE IF NOT EXISTS `sp_plan` (
  `fest_fk` mediumint(9) NOT NULL,
  `version` bigint NOT NULL DEFAULT 0,
  `kennung` bigint NOT NULL DEFAULT 0,
  `wechsel_gewicht` int NOT NULL DEFAULT 0,
  `allein_gewicht` int NOT NULL DEFAULT 0,
  `wert1_name` varchar(40) DEFAULT NULL, `wert1_gewicht` int NOT NULL DEFAULT 0,
  `wert2_name` varchar(40) DEFAULT NULL, `wert2_gewicht` int NOT NULL DEFAULT 0,
  `wert3_name` varchar(40) DEFAULT NULL, `wert3_gewicht` int NOT NULL DEFAULT 0,
  `wert4_name` varchar(40) DEFAULT NULL, `wert4_gewicht` int NOT NULL DEFAULT 0,
  `wert5_name` varchar(40) DEFAULT NULL, `wert5_gewicht` int NOT NULL DEFAULT 0,
  `wert6_name` varchar(40) DEFAULT NULL, `wert6_gewicht` int NOT NULL DEFAULT 0,
  PRIMARY KEY (`fest_fk`),
  CONSTRAINT `fk_sp_plan_fest` FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='Sitzplan eines Festes')",
    R"(CREATE TABLE IF NOT EXISTS `sp_tisch` (
  `tisch_pk` int unsigned NOT NULL AUTO_INCREMENT,
  `fest_fk` mediumint(9) NOT NULL,
  `nr` int NOT NULL,
  `name` varchar(50) NOT NULL,
  `form` tinyint NOT NULL DEFAULT 0,
  `plaetze` smallint NOT NULL DEFAULT 8,
  `ehrentisch` tinyint(1) NOT NULL DEFAULT 0,
  `x` double NOT NULL DEFAULT 0, `y` double NOT NULL DEFAULT 0,
  `drehung` double NOT NULL DEFAULT 0, `groesse` double NOT NULL DEFAULT 1,
  PRIMARY KEY (`tisch_pk`),
  UNIQUE KEY `sp_tisch_nr` (`fest_fk`, `nr`),
  CONSTRAINT `fk_sp_tisch_fest` FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4)",
    R"(CREATE TABLE IF NOT EXISTS `sp_gast` (
  `gast_fk` mediumint(10) unsigned NOT NULL,
  `tisch_fk` int unsigned DEFAULT NULL,
  `platz` smallint DEFAULT NULL,
  `fest` tinyint(1) NOT NULL DEFAULT 0,
  `ehrengast` tinyint(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (`gast_fk`),
  UNIQUE KEY `sp_gast_sitz` (`tisch_fk`, `platz`),
  CONSTRAINT `fk_sp_gast_gast` FOREIGN KEY (`gast_fk`) REFERENCES `gast` (`gast_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT `fk_sp_gast_tisch` FOREIGN KEY (`tisch_fk`) REFERENCES `sp_tisch` (`tisch_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4)",
    R"(CREATE TABLE IF NOT EXISTS `sp_wunsch` (
  `wunsch_pk` int unsigned NOT NULL AUTO_INCREMENT,
  `fest_fk` mediumint(9) NOT NULL,
  `gast_a` mediumint(10) unsigned NOT NULL,
  `gast_b` mediumint(10) unsigned NOT NULL,
  `art` tinyint NOT NULL,
  `gewicht` int NOT NULL DEFAULT 1,
  `tischweit` tinyint(1) DEFAULT NULL,
  PRIMARY KEY (`wunsch_pk`),
  CONSTRAINT `fk_sp_wunsch_fest` FOREIGN KEY (`fest_fk`) REFERENCES `stimme` (`stimme_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT `fk_sp_wunsch_a` FOREIGN KEY (`gast_a`) REFERENCES `gast` (`gast_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT `fk_sp_wunsch_b` FOREIGN KEY (`gast_b`) REFERENCES `gast` (`gast_pk`)
    ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4)",
};

} // namespace

// An older program knows the kinds up to "nicht am selben Tisch" and reads
// any kind above as that one, a hard wish: "gern am selben Tisch" would
// keep the two apart, and its next save would store it so. The wishes about
// the table are stored as the seat wish of the same sense, soft like them
// ("in der Nähe", "nicht nebeneinander"), which an older program keeps
// and follows, with the mark that they mean the whole table.
GespeicherterWunsch gespeicherterWunsch(Art art, bool tischweit)
{
    if (tischweit && art == Art::GernGleicherTisch)
        return {int(Art::InDerNaehe), true};
    if (tischweit && art == Art::LieberNichtGleicherTisch)
        return {int(Art::NichtNebeneinander), true};
    return {int(art), false};
}

Art gelesenerWunsch(int art, bool tischweit)
{
    if (tischweit && art == int(Art::InDerNaehe))
        return Art::GernGleicherTisch;
    if (tischweit && art == int(Art::NichtNebeneinander))
        return Art::LieberNichtGleicherTisch;
    return Art(std::clamp(art, 0, letzteArt));
}

// One statement with positional values; the server's text on failure.
bool ausfuehren(QSqlQuery &q, const QString &sql, const QVariantList &werte, QString *fehler)
{
    // Preparing again drops the previous result of q, so a caller must have read all it needs from
    // the last statement before it passes the same query on.
    if (!q.prepare(sql)) {
        if (fehler)
            *fehler = q.lastError().text();
        return false;
    }
    // Values are bound purely by position: the list must follow the question marks from left to
    // right, or values land in the wrong columns.
    for (const QVariant &w : werte)
        q.addBindValue(w);
    if (!q.exec()) {
        if (fehler)
            *fehler = q.lastError().text();
        return false;
    }
    return true;
}

namespace {

// A refusal because another session's write came first: a deadlock (1213,
// also a cluster's failed certification at COMMIT) or a lock held longer
// than the server waits (1205). The server has rolled the whole
// transaction back, or this save does.
bool istKonflikt(const QSqlError &grund)
{
    const QString code = grund.nativeErrorCode();
    return code == QLatin1String("1213") || code == QLatin1String("1205");
}

// Opens db anew after its server was lost: with several servers (the nodes
// of a cluster) the first that answers and belongs to its cluster, as at
// the start.
void neuOeffnen(QSqlDatabase &db)
{
    db.close();
    if (sql_util::oeffnen(db))
        sql_util::sitzungEinrichten(db);
}

// The mark of a plan's row, drawn at random and never 0 (0 is "no row").
qint64 neueKennung()
{
    // The shift leaves 62 random bits, so the result lies between 1 and 2^62 and fits a signed
    // bigint without turning negative.
    return qint64(QRandomGenerator::global()->generate64() >> 2) + 1;
}

// A missing rating becomes a typed NULL and not 0, because 0 is a rating of its own and would
// count as equal to another guest's 0.
QVariant wertOderNull(const std::optional<int> &w)
{
    return w ? QVariant(*w) : QVariant(QMetaType(QMetaType::Int));
}

} // namespace

QString GastZeile::anzeigename() const
{
    // Without a first name the family name stands alone, so that no leading blank appears.
    return vorname.isEmpty() ? name : vorname + QLatin1Char(' ') + name;
}

bool PlanDaten::ehrentischOhneEhrengast() const
{
    return std::any_of(tische.begin(), tische.end(), [](const TischZeile &t) { return t.tisch.ehrentisch; }) &&
           std::none_of(gaeste.begin(), gaeste.end(), [](const GastZeile &g) { return g.platzierbar() && g.ehrengast; });
}

QString initialenAus(const QString &vorname, const QString &name)
{
    QString result;
    for (const QString &teil : {vorname, name})
        for (const QString &wort : teil.split(QRegularExpression(QStringLiteral("[\\s-]+")), Qt::SkipEmptyParts))
            if (wort.at(0).isLetter())
                result += wort.at(0).toUpper();
    return feldregeln::gekuerzt(result, feldregeln::laenge("gast", "initialen"));
}

// Translates a guest's database key into the position in gaeste, or -1 when the plan has no such
// guest. Callers must test for that before they index with it.
int PlanDaten::gastIndex(int gastPk) const
{
    for (int i = 0; i < int(gaeste.size()); ++i)
        if (gaeste[i].gastPk == gastPk)
            return i;
    return -1;
}

// Builds the planner's input from the guests that can be seated, leaving out the rest, so planner
// indexes and positions in gaeste differ. With three guests of whom the middle one cannot be
// seated, index is {0, -1, 1} and gastVonIndex is {0, 2}. The caller keeps gastVonIndex and gives
// it to uebernehme to find the way back. start gets one entry per planner guest.
Problem PlanDaten::problem(bool nurUnplatzierte, std::vector<int> &gastVonIndex, Plan &start) const
{
    Problem p;
    p.einstellungen = einstellungen;
    // Tables are copied without gaps and in order, so a table number means the same table in the
    // problem and in the plan data; only guests need translating.
    for (const TischZeile &t : tische)
        p.tische.push_back(t.tisch);
    std::vector<int> index(gaeste.size(), -1);
    gastVonIndex.clear();
    start.clear();
    for (int i = 0; i < int(gaeste.size()); ++i) {
        const GastZeile &g = gaeste[i];
        if (!g.platzierbar())
            continue;
        // Taken before the push_back at the end of the loop, so the current size is the index this
        // guest is about to get.
        index[i] = int(p.gaeste.size());
        gastVonIndex.push_back(i);
        Gast pg;
        pg.name = g.anzeigename();
        const QString anrede = g.anrede.toLower();
        // Only the beginning is compared, in lower case, so a form of address with a title behind
        // it, such as "Herr Dr.", still counts. Anything else, an empty one included, is 0 for
        // unknown.
        pg.geschlecht = anrede.startsWith(QStringLiteral("herr")) ? 1 : anrede.startsWith(QStringLiteral("frau")) ? 2 : 0;
        pg.ehrengast = g.ehrengast;
        for (int k = 0; k < 6; ++k)
            pg.wert[k] = g.wert[k] ? *g.wert[k] : keinWert;
        // A seat counts only when the table exists and still has that seat number. At a table with
        // 8 places the numbers 0 to 7 are valid; a guest stored on 8 starts as unseated.
        const bool sitzt = g.tisch >= 0 && g.tisch < int(tische.size()) && g.platz >= 0 &&
                           g.platz < tische[g.tisch].tisch.plaetze;
        // Only a guest with a valid seat can be locked, since there is nothing to hold otherwise.
        // With nurUnplatzierte every seated guest is locked for this run, so the planner can only
        // place those still without a seat; the guest's own fest flag stays as it is.
        pg.fest = sitzt && (g.fest || nurUnplatzierte);
        start.push_back(sitzt ? Platz{g.tisch, g.platz} : Platz{});
        p.gaeste.push_back(pg);
    }
    for (const WunschZeile &w : wuensche) {
        // Wishes are kept by guest key and become planner indexes here. A wish is left out when
        // one of its guests is gone or cannot be seated, or when both ends are the same guest. The
        // test for a negative position has to come first, because index is read with it.
        const int a = gastIndex(w.gastA), b = gastIndex(w.gastB);
        if (a < 0 || b < 0 || index[a] < 0 || index[b] < 0 || a == b)
            continue;
        p.wuensche.push_back({index[a], index[b], w.art, w.gewicht});
    }
    return p;
}

// Takes over a computed plan. gastVonIndex, plan and problem must stem from the same call of
// problem(), since entry k of each stands for the same guest; with a mapping from other guest data
// the seats would go to the wrong people.
void PlanDaten::uebernehme(const std::vector<int> &gastVonIndex, const Plan &plan, const Problem &problem)
{
    const Bewertung b = bewerte(problem, plan);
    for (GastZeile &g : gaeste)
        if (!g.platzierbar()) {
            // These guests are not part of the planner's result, so an old seat of theirs would
            // otherwise remain and could collide with a guest newly placed there.
            g.tisch = g.platz = -1;
            g.punkte = 0;
        }
    // Bounded by both lengths: if the plan is shorter than the mapping, the remaining guests keep
    // their seats and points.
    for (int k = 0; k < int(gastVonIndex.size()) && k < int(plan.size()); ++k) {
        GastZeile &g = gaeste[gastVonIndex[k]];
        g.tisch = plan[k].tisch;
        g.platz = plan[k].platz;
        g.punkte = b.gastPunkte[k];
    }
}

QString PlanDaten::tischAendern(int tisch, const QString &name, int plaetze)
{
    if (tisch < 0 || tisch >= int(tische.size()))
        return QStringLiteral("Diesen Tisch gibt es nicht mehr.");
    const QString neu = name.simplified();
    if (neu.isEmpty())
        return QStringLiteral("Der Tisch braucht einen Namen oder eine Nummer.");
    if (const int laenge = feldregeln::laenge("sp_tisch", "name"); feldregeln::zeichen(neu) > laenge)
        return QStringLiteral("Der Name des Tisches ist länger als %1 Zeichen.").arg(laenge);
    for (int t = 0; t < int(tische.size()); ++t)
        if (t != tisch && tische[t].tisch.name.compare(neu, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Einen Tisch „%1“ gibt es schon.").arg(neu);
    if (plaetze < 1 || plaetze > plaetzeHoechstens)
        return QStringLiteral("Ein Tisch hat 1 bis %1 Plätze.").arg(plaetzeHoechstens);
    tische[tisch].tisch.name = neu;
    tische[tisch].tisch.plaetze = plaetze;
    for (GastZeile &g : gaeste)
        if (g.tisch == tisch && g.platz >= plaetze) {
            g.tisch = g.platz = -1;
            g.fest = false;
        }
    return {};
}

QString PlanDaten::gastAendern(int gastPk, const QString &initialen, const std::array<std::optional<int>, 6> &wert)
{
    const int i = gastIndex(gastPk);
    if (i < 0)
        return QStringLiteral("Diesen Gast gibt es im Plan nicht mehr.");
    GastZeile &g = gaeste[i];
    const QString kurz = initialen.simplified();
    if (const int laenge = feldregeln::laenge("gast", "initialen"); feldregeln::zeichen(kurz) > laenge)
        return QStringLiteral("Initialen haben höchstens %1 Zeichen.").arg(laenge);
    g.initialen = kurz.isEmpty() ? initialenAus(g.vorname, g.name) : kurz;
    g.wert = wert;
    return {};
}

PlanDaten::Abgleich PlanDaten::gastAbgleichen(const GastZeile &gelesen, const QString &initialen,
                                              const std::array<std::optional<int>, 6> &wert,
                                              abgleich::Antworten &antworten)
{
    const int i = gastIndex(gelesen.gastPk);
    if (i < 0 || gaeste[i].personPk != gelesen.personPk)
        return Abgleich::weg;
    GastZeile &g = gaeste[i];
    // Initials compare as the dialog stores them: blanks around and between
    // stored ones (another program's list) are no edit of the user's.
    const auto wieGespeichert = [](const QString &text, const GastZeile &x) {
        const QString kurz = text.simplified();
        return kurz.isEmpty() ? initialenAus(x.vorname, x.name) : kurz;
    };
    const QString getippt = wieGespeichert(initialen, g);
    const auto zahl = [](const std::optional<int> &w) { return w ? QVariant(*w) : QVariant(QMetaType(QMetaType::Int)); };
    const QString wo = QStringLiteral("gast/%1").arg(g.gastPk);
    abgleich::Feld f;
    f.spalte = QStringLiteral("initialen");
    f.name = QStringLiteral("Das Kürzel von %1").arg(g.anzeigename());
    f.gelesen = wieGespeichert(gelesen.initialen, gelesen);
    f.eingabe = getippt;
    std::array<abgleich::Wahl, 7> wahl{};
    wahl[0] = abgleich::entscheide(wo, f, wieGespeichert(g.initialen, g), antworten);
    for (int k = 0; k < 6 && wahl[k] != abgleich::Wahl::abgebrochen; ++k) {
        abgleich::Feld w;
        w.spalte = QStringLiteral("wert%1").arg(k + 1);
        w.name = QStringLiteral("Der Wert \"%1\" von %2").arg(wertName(k), g.anzeigename());
        w.gelesen = zahl(gelesen.wert[k]);
        w.eingabe = zahl(wert[k]);
        wahl[k + 1] = abgleich::entscheide(wo, w, zahl(g.wert[k]), antworten);
    }
    if (std::find(wahl.begin(), wahl.end(), abgleich::Wahl::abgebrochen) != wahl.end())
        return Abgleich::abgebrochen;
    // Set only once every question is answered: Escape leaves the plan as read.
    if (wahl[0] == abgleich::Wahl::schreiben)
        g.initialen = getippt;
    for (int k = 0; k < 6; ++k)
        if (wahl[k + 1] == abgleich::Wahl::schreiben)
            g.wert[k] = wert[k];
    return Abgleich::uebernommen;
}

QString PlanDaten::wertName(int k) const
{
    // The range test guards the array access. A rating without a name gets a numbered one counted
    // from 1, so k = 0 shows as "Wert 1".
    const QString name = k >= 0 && k < 6 ? wertNamen[k].trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Wert %1").arg(k + 1) : name;
}

bool Speicher::tabellenAnlegen(QString *fehler)
{
    // Only the missing ones: readers and writers of the guest list have no
    // right to create tables, not even when the table exists already.
    QSqlQuery q(m_db);
    QStringList vorhanden;
    if (q.exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
                              "AND table_name IN ('sp_plan', 'sp_tisch', 'sp_gast', 'sp_wunsch')")))
        while (q.next())
            vorhanden << q.value(0).toString().toLower();
    QStringList neu;
    for (int i = 0; i < int(std::size(tabellen)); ++i) {
        if (vorhanden.contains(QLatin1String(tabellenNamen[i])))
            continue;
        if (!q.exec(QString::fromUtf8(tabellen[i]))) {
            if (fehler)
                *fehler = QStringLiteral("Die Tabellen des Sitzplans fehlen in der Datenbank und können nicht "
                                         "angelegt werden; bitte den Sitzplan einmal mit dem Recht ERWEITERT "
                                         "öffnen. (%1)")
                              .arg(q.lastError().text());
            return false;
        }
        neu << QLatin1String(tabellenNamen[i]);
    }
    // Plans stored before the plan's row had its mark.
    if (vorhanden.contains(QLatin1String("sp_plan")) &&
        q.exec(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = DATABASE() "
                              "AND table_name = 'sp_plan' AND column_name = 'kennung'")) &&
        !q.next() &&
        !q.exec(QStringLiteral("ALTER TABLE `sp_plan` ADD COLUMN IF NOT EXISTS `kennung` bigint NOT NULL DEFAULT 0 "
                               "AFTER `version`"))) {
        if (fehler)
            *fehler = QStringLiteral("Die Tabellen des Sitzplans sind älter als dieses Programm und können nicht "
                                     "angepasst werden; bitte den Sitzplan einmal mit dem Recht ERWEITERT "
                                     "öffnen. (%1)")
                          .arg(q.lastError().text());
        return false;
    }
    // Wishes about the table only are stored for older programs as the seat
    // wish of the same sense, marked here; a helper who may not add the
    // mark keeps working and stores them as before.
    m_tischweit = 0;
    if (!tischweitDa(q) &&
        q.exec(QStringLiteral("ALTER TABLE `sp_wunsch` ADD COLUMN IF NOT EXISTS `tischweit` tinyint(1) "
                              "DEFAULT NULL AFTER `gewicht`")))
        m_tischweit = 1;
    // Helpers with SCHREIBEN change the plan too; those invited before these
    // tables existed got no grant on them. Only the administrator may grant:
    // for anyone else this finds nobody or is refused, and changes nothing.
    // They are known by what their invitation let them write (the guests),
    // not by the table rolle: an ERWEITERT helper edits that one.
    QStringList schreiber;
    if (!neu.isEmpty() &&
        q.exec(QStringLiteral("SELECT User FROM mysql.tables_priv WHERE Host = '%' AND Db = DATABASE() "
                              "AND Table_name = 'person' AND FIND_IN_SET('Insert', Table_priv) > 0")))
        while (q.next())
            if (QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$")).match(q.value(0).toString()).hasMatch())
                schreiber << q.value(0).toString();
    for (const QString &tabelle : neu)
        for (const QString &wer : schreiber)
            q.exec(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON `%1` TO '%2'@'%'").arg(tabelle, wer));
    return true;
}

// An empty list can mean that there are no events or that the query failed; only in the second
// case is fehler set.
QStringList Speicher::feste(QString *fehler)
{
    verbinden();
    QStringList result;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT art_stimme FROM stimme ORDER BY art_stimme"))) {
        if (fehler)
            *fehler = q.lastError().text();
        return result;
    }
    while (q.next())
        result << q.value(0).toString();
    return result;
}

int Speicher::festSuchen(const QString &name, QString *fehler)
{
    QSqlQuery q(m_db);
    QString sql;
    try {
        sql = stamm_regeln::namensvergleich_einsetzen(
            QStringLiteral("SELECT stimme_pk FROM stimme WHERE art_stimme COLLATE {namensvergleich} = ? "
                           "ORDER BY stimme_pk"),
            m_db);
    } catch (const DbError &e) {
        if (fehler)
            *fehler = e.serverText();
        return 0;
    }
    if (!ausfuehren(q, sql, {name}, fehler))
        return 0;
    return q.next() ? q.value(0).toInt() : 0;
}

bool Speicher::laden(int festPk, PlanDaten &ziel, QString *fehler)
{
    verbinden();
    QString text;
    auto scheitern = [&](const QString &was) {
        m_db.rollback();
        if (fehler)
            *fehler = QStringLiteral("Der Sitzplan kann nicht gelesen werden (%1): %2").arg(was, text);
        return false;
    };
    // Read into a copy: a failed read leaves the plan shown as it was.
    PlanDaten d;
    d.festPk = festPk;
    QSqlQuery q(m_db);
    // The plan's row first, outside the snapshot, so that it exists for the
    // version check of a later save. A reader may not write it; the save
    // makes it then, and a missing row reads as version 0.
    // The row's mark is drawn at random: a plan made again after the
    // database was renewed or restored counts its versions from the start
    // again, and a copy read before must not pass for it.
    ausfuehren(q, QStringLiteral("INSERT IGNORE INTO sp_plan (fest_fk, kennung) SELECT stimme_pk, ? FROM stimme "
                                 "WHERE stimme_pk = ?"),
               {neueKennung(), festPk}, &text);
    if (!q.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"))) {
        text = q.lastError().text();
        return scheitern(QStringLiteral("Transaktion"));
    }
    if (!ausfuehren(q, QStringLiteral("SELECT s.art_stimme, p.version, p.wechsel_gewicht, p.allein_gewicht, "
                                      "p.wert1_name, p.wert1_gewicht, p.wert2_name, p.wert2_gewicht, "
                                      "p.wert3_name, p.wert3_gewicht, p.wert4_name, p.wert4_gewicht, "
                                      "p.wert5_name, p.wert5_gewicht, p.wert6_name, p.wert6_gewicht, p.kennung "
                                      "FROM stimme s LEFT JOIN sp_plan p ON p.fest_fk = s.stimme_pk WHERE s.stimme_pk = ?"),
                    {festPk}, &text))
        return scheitern(QStringLiteral("Plan"));
    if (!q.next()) {
        text = QStringLiteral("Das Fest gibt es nicht mehr.");
        return scheitern(QStringLiteral("Fest"));
    }
    d.festName = q.value(0).toString();
    d.version = q.value(1).toLongLong();
    // Weights beyond the dialog's range, read as the nearest it allows.
    int begrenzteEinstellungen = 0, begrenzteWuensche = 0;
    const auto gewicht = [](const QVariant &v, int kleinstes, int &begrenzt) {
        const qint64 roh = v.toLongLong();
        const qint64 g = std::clamp<qint64>(roh, kleinstes, hoechstesGewicht);
        begrenzt += g != roh;
        return int(g);
    };
    d.einstellungen.wechselGewicht = gewicht(q.value(2), 0, begrenzteEinstellungen);
    d.einstellungen.alleinGewicht = gewicht(q.value(3), 0, begrenzteEinstellungen);
    for (int k = 0; k < 6; ++k) {
        d.wertNamen[k] = q.value(4 + 2 * k).toString();
        d.einstellungen.wertGewicht[k] = gewicht(q.value(5 + 2 * k), 0, begrenzteEinstellungen);
    }
    d.kennung = q.value(16).toLongLong();

    std::vector<int> tischPks;
    if (!ausfuehren(q, QStringLiteral("SELECT tisch_pk, name, form, plaetze, ehrentisch, x, y, drehung, groesse "
                                      "FROM sp_tisch WHERE fest_fk = ? ORDER BY nr"),
                    {festPk}, &text))
        return scheitern(QStringLiteral("Tische"));
    while (q.next()) {
        tischPks.push_back(q.value(0).toInt());
        TischZeile t;
        t.tisch.name = q.value(1).toString();
        t.tisch.form = Form(std::clamp(q.value(2).toInt(), 0, 2));
        t.tisch.plaetze = q.value(3).toInt();
        t.tisch.ehrentisch = q.value(4).toBool();
        t.x = q.value(5).toDouble();
        t.y = q.value(6).toDouble();
        t.drehung = q.value(7).toDouble();
        t.groesse = q.value(8).toDouble();
        d.tische.push_back(t);
    }

    if (!ausfuehren(
            q,
            QStringLiteral(
                "SELECT g.gast_pk, g.person_fk, p.name, p.vorname, g.initialen, a.anrede_name, o.ortname, "
                "g.wert1, g.wert2, g.wert3, g.wert4, g.wert5, g.wert6, g.punkte, p.eingeladen, "
                "EXISTS (SELECT 1 FROM ordnung r WHERE r.PERSON_FK = g.person_fk AND r.STIMME_FK = g.fest_fk), "
                "s.ehrengast, s.fest, s.tisch_fk, s.platz "
                "FROM gast g JOIN person p ON p.person_pk = g.person_fk "
                "LEFT JOIN anrede a ON a.anrede_pk = p.anrede_fk LEFT JOIN ort o ON o.ort_pk = p.ort_fk "
                "LEFT JOIN sp_gast s ON s.gast_fk = g.gast_pk WHERE g.fest_fk = ? ORDER BY g.id, g.gast_pk"),
            {festPk}, &text))
        return scheitern(QStringLiteral("Gäste"));
    while (q.next()) {
        GastZeile g;
        g.gastPk = q.value(0).toInt();
        g.personPk = q.value(1).toInt();
        g.name = q.value(2).toString();
        g.vorname = q.value(3).toString();
        g.initialen = q.value(4).toString();
        if (g.initialen.isEmpty())
            g.initialen = initialenAus(g.vorname, g.name);
        g.anrede = q.value(5).toString();
        g.ort = q.value(6).toString();
        for (int k = 0; k < 6; ++k)
            if (!q.value(7 + k).isNull())
                g.wert[k] = q.value(7 + k).toInt();
        g.punkte = q.value(13).toInt();
        g.eingeladen = q.value(14).toBool();
        g.imFest = q.value(15).toBool();
        g.ehrengast = q.value(16).toBool();
        g.fest = q.value(17).toBool();
        if (!q.value(18).isNull()) {
            const auto it = std::find(tischPks.begin(), tischPks.end(), q.value(18).toInt());
            if (it != tischPks.end()) {
                g.tisch = int(it - tischPks.begin());
                g.platz = q.value(19).toInt();
            }
        }
        d.gaeste.push_back(g);
    }

    if (!antwortenLesen(q, festPk, d, &text))
        return scheitern(QStringLiteral("Antworten"));
    // Who may not be seated (after his reply was read) loses his seat.
    for (GastZeile &g : d.gaeste)
        if (!g.platzierbar()) {
            g.tisch = -1;
            g.platz = -1;
        }

    if (!ausfuehren(q, QStringLiteral("SELECT gast_a, gast_b, art, gewicht, %1 FROM sp_wunsch WHERE fest_fk = ? "
                                      "ORDER BY wunsch_pk")
                           .arg(tischweitDa(q) ? QStringLiteral("tischweit") : QStringLiteral("NULL")),
                    {festPk}, &text))
        return scheitern(QStringLiteral("Wünsche"));
    while (q.next())
        d.wuensche.push_back({q.value(0).toInt(), q.value(1).toInt(),
                              gelesenerWunsch(q.value(2).toInt(), q.value(4).toInt() == 1),
                              gewicht(q.value(3), 1, begrenzteWuensche)});
    if (begrenzteEinstellungen + begrenzteWuensche)
        d.begrenzt = QStringLiteral("Gespeicherte Gewichte außerhalb des erlaubten Bereichs wurden begrenzt "
                                    "(%1 Wünsche auf 1 bis %3, %2 Einstellungen auf 0 bis %3).")
                         .arg(begrenzteWuensche)
                         .arg(begrenzteEinstellungen)
                         .arg(hoechstesGewicht);
    m_db.commit();
    ziel = std::move(d);
    return true;
}

int Speicher::zusagenUebernehmen(int festPk, bool auchOffene, QString *fehler)
{
    verbinden();
    QString text;
    QSqlQuery q(m_db);
    if (!antwortenDa(q)) {
        return 0;
    }
    if (!ausfuehren(q,
                    QStringLiteral("SELECT p.person_pk, IFNULL(p.name, ''), p.vorname FROM ordnung o JOIN person p ON "
                                   "p.person_pk = o.PERSON_FK LEFT JOIN antwort a ON a.person_fk = o.PERSON_FK AND "
                                   "a.fest_fk = o.STIMME_FK WHERE o.STIMME_FK = ? AND IFNULL(a.eingeladen, 1) = 1 AND "
                                   "(a.antwort = 'Z' OR (? AND IFNULL(a.antwort, 'O') = 'O')) AND NOT EXISTS (SELECT 1 "
                                   "FROM gast g WHERE g.person_fk = p.person_pk AND g.fest_fk = o.STIMME_FK) ORDER BY "
                                   "p.begleitung_von IS NOT NULL, p.person_pk"),
                    {festPk, auchOffene ? 1 : 0}, &text)) {
        if (fehler)
            *fehler = QStringLiteral("Die Zusagen können nicht übernommen werden: %1").arg(text);
        return -1;
    }
    QList<QVariantList> neue;
    while (q.next())
        neue.append({q.value(0), q.value(1), q.value(2)});
    int n = 0;
    // One at a time through the hand-over's own procedure, whose key on the
    // event's list keeps a guest handed over meanwhile from being listed twice.
    for (const QVariantList &g : neue) {
        // On a cluster the same guest handed over at the same moment on
        // another node wins, and ours is refused as a deadlock: run again,
        // the hand-over finds him listed and adds nothing.
        bool gelistet = false;
        for (int versuch = 1; !gelistet && versuch <= 3; ++versuch) {
            gelistet = ausfuehren(q, QStringLiteral("CALL in_gastlist(?, ?, ?, ?)"),
                                  {g.at(0), g.at(1), g.at(2), festPk}, &text);
            if (!gelistet && q.lastError().nativeErrorCode() != QLatin1String("1213"))
                break;
        }
        // An open guest taken along is invited to the event (what a missing
        // reply means anyway), so that he can be seated.
        if (!gelistet ||
            !ausfuehren(q,
                        QStringLiteral("INSERT INTO antwort (person_fk, fest_fk) VALUES (?, ?) ON DUPLICATE KEY "
                                       "UPDATE person_fk = person_fk"),
                        {g.at(0), festPk}, &text)) {
            if (fehler)
                *fehler = QStringLiteral("Die Zusagen können nicht übernommen werden (%1 von %2 übernommen): %3")
                              .arg(n)
                              .arg(neue.size())
                              .arg(text);
            return -1;
        }
        ++n;
    }
    return n;
}

bool Speicher::tischweitDa(QSqlQuery &q)
{
    if (m_tischweit == 0 &&
        q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE() "
                              "AND table_name = 'sp_wunsch' AND column_name = 'tischweit'")) &&
        q.next())
        m_tischweit = q.value(0).toInt() > 0 ? 1 : -1;
    return m_tischweit > 0;
}

bool Speicher::antwortenDa(QSqlQuery &q)
{
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                                 "table_name IN ('antwort', 'menue', 'person_allergen')")) &&
           q.next() && q.value(0).toInt() == 3;
}

bool Speicher::antwortenLesen(QSqlQuery &q, int festPk, PlanDaten &d, QString *text)
{
    // An older layout has no replies: every guest counts as coming.
    if (!antwortenDa(q))
        return true;
    if (!ausfuehren(q,
                    QStringLiteral("SELECT g.gast_pk, a.antwort, a.eingeladen, m.name, (SELECT GROUP_CONCAT(pa.allergen "
                                   "ORDER BY pa.allergen) FROM person_allergen pa WHERE pa.person_fk = g.person_fk), "
                                   "p.ernaehrung FROM gast g JOIN person p ON p.person_pk = g.person_fk LEFT JOIN "
                                   "antwort a ON a.person_fk = g.person_fk AND a.fest_fk = g.fest_fk LEFT JOIN menue m "
                                   "ON m.menue_pk = a.menue_fk AND m.fest_fk = a.fest_fk "
                                   "WHERE g.fest_fk = ?"),
                    {festPk}, text))
        return false;
    std::unordered_map<int, size_t> index;
    for (size_t i = 0; i < d.gaeste.size(); ++i)
        index.emplace(d.gaeste[i].gastPk, i);
    while (q.next()) {
        const auto it = index.find(q.value(0).toInt());
        if (it == index.end())
            continue;
        GastZeile &g = d.gaeste[it->second];
        // A reply to this event says more than the card's flag: whether he
        // is invited to it and whether he declined.
        if (!q.value(2).isNull()) {
            g.eingeladen = q.value(2).toInt() != 0;
            g.abgesagt = q.value(1).toString() == QLatin1String("A");
        }
        g.menue = q.value(3).toString();
        QStringList bedarf;
        for (const QString &a : q.value(4).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            bedarf << gaeste::allergene().value(a.toInt() - 1, a);
        g.allergene = bedarf.join(QStringLiteral(", "));
        if (!q.value(5).toString().isEmpty())
            g.allergene += (g.allergene.isEmpty() ? QString() : QStringLiteral("; ")) + q.value(5).toString();
    }
    return true;
}

void Speicher::verbinden()
{
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT 1")) || !sql_util::connectionLost(q.lastError()))
        return;
    q = QSqlQuery();
    neuOeffnen(m_db);
}

QString Speicher::konfliktText()
{
    return QStringLiteral("Der Sitzplan wurde inzwischen von jemand anderem geändert. Ihre Änderung wurde nicht "
                          "gespeichert; der Plan wird neu geladen.");
}

Speicher::Ergebnis Speicher::speichern(PlanDaten &d, QString *fehler)
{
    verbinden();
    const bool vielleichtSchonGespeichert = m_unbekanntFest == d.festPk && m_unbekanntVersion == d.version;
    m_unbekanntFest = 0;
    m_unbekanntVersion = -1;
    QString text;
    QSqlQuery q(m_db);
    // grund: the server's refusal. Another planner's save won over this one
    // (a deadlock, a lock held too long, or on a cluster the other node's
    // write certified first, which arrives as a deadlock at COMMIT): the
    // whole plan was rolled back, and that is the plan's conflict.
    auto scheitern = [&](const QString &was, const QSqlError &gemeldet) {
        // A server that left its cluster may first make a read wait and give
        // up as a lock wait: that is no other planner's save.
        const QSqlError grund = sql_util::imCluster(gemeldet, m_db);
        m_db.rollback();
        if (istKonflikt(grund)) {
            if (fehler)
                *fehler = konfliktText();
            return Ergebnis::Konflikt;
        }
        // The server was lost under the save (the connection broken off, or
        // its node left the cluster): the server dropped the unfinished
        // transaction, so nothing of it stays. The plan goes on on the
        // server the connection finds now, where the planner saves again.
        if (sql_util::connectionLost(grund)) {
            neuOeffnen(m_db);
            if (fehler)
                *fehler = QStringLiteral("Der Sitzplan kann nicht gespeichert werden (%1); nichts wurde geändert: %2. "
                                         "Bitte versuchen Sie es nochmals.")
                              .arg(was, sql_util::deutsch(grund.nativeErrorCode().toInt(), grund.databaseText()));
            return Ergebnis::Fehler;
        }
        if (fehler)
            *fehler = QStringLiteral("Der Sitzplan kann nicht gespeichert werden (%1); nichts wurde geändert: %2")
                          .arg(was, text);
        return Ergebnis::Fehler;
    };
    // Values the columns cannot hold are refused here, in words the user
    // knows, before anything is written.
    auto zuLang = [&](const QString &was, const QString &wert, int hoechstens) {
        if (fehler)
            *fehler = QStringLiteral("Der Sitzplan kann nicht gespeichert werden; nichts wurde geändert: %1 „%2“ ist "
                                     "zu lang (höchstens %3 Zeichen).")
                          .arg(was, wert)
                          .arg(hoechstens);
        return Ergebnis::Fehler;
    };
    for (const TischZeile &t : d.tische) {
        if (feldregeln::zeichen(t.tisch.name) > feldregeln::laenge("sp_tisch", "name"))
            return zuLang(QStringLiteral("Der Tischname"), t.tisch.name, feldregeln::laenge("sp_tisch", "name"));
        if (t.tisch.plaetze < 0 || t.tisch.plaetze > 999) {
            if (fehler)
                *fehler = QStringLiteral("Der Sitzplan kann nicht gespeichert werden; nichts wurde geändert: Der "
                                         "Tisch „%1“ kann nicht %2 Plätze haben (0 bis 999).")
                              .arg(t.tisch.name)
                              .arg(t.tisch.plaetze);
            return Ergebnis::Fehler;
        }
    }
    const int wertLaenge = feldregeln::laenge("sp_plan", "wert1_name");
    for (const QString &name : d.wertNamen)
        if (feldregeln::zeichen(name) > wertLaenge)
            return zuLang(QStringLiteral("Der Name der Bewertung"), name, wertLaenge);
    const int kurz = feldregeln::laenge("gast", "initialen");
    for (const GastZeile &g : d.gaeste)
        if (feldregeln::zeichen(g.initialen) > kurz)
            return zuLang(QStringLiteral("Das Kürzel von %1").arg(g.anzeigename()), g.initialen, kurz);

    if (!m_db.transaction()) {
        text = m_db.lastError().text();
        return scheitern(QStringLiteral("Transaktion"), m_db.lastError());
    }
    // The plan's row, when a reader opened the plan first (version 0).
    const qint64 kennung = d.kennung != 0 ? d.kennung : neueKennung();
    if (d.version == 0 &&
        !ausfuehren(q, QStringLiteral("INSERT IGNORE INTO sp_plan (fest_fk, kennung) SELECT stimme_pk, ? FROM stimme "
                                      "WHERE stimme_pk = ?"),
                    {kennung, d.festPk}, &text))
        return scheitern(QStringLiteral("Plan"), q.lastError());
    QVariantList planWerte{d.einstellungen.wechselGewicht, d.einstellungen.alleinGewicht};
    for (int k = 0; k < 6; ++k)
        planWerte << (d.wertNamen[k].isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(d.wertNamen[k]))
                  << d.einstellungen.wertGewicht[k];
    planWerte << d.festPk << d.version << kennung;
    if (!ausfuehren(q, QStringLiteral("UPDATE sp_plan SET version = version + 1, wechsel_gewicht = ?, "
                                      "allein_gewicht = ?, wert1_name = ?, wert1_gewicht = ?, wert2_name = ?, "
                                      "wert2_gewicht = ?, wert3_name = ?, wert3_gewicht = ?, wert4_name = ?, "
                                      "wert4_gewicht = ?, wert5_name = ?, wert5_gewicht = ?, wert6_name = ?, "
                                      "wert6_gewicht = ? WHERE fest_fk = ? AND version = ? AND kennung = ?"),
                    planWerte, &text))
        return scheitern(QStringLiteral("Plan"), q.lastError());
    if (q.numRowsAffected() != 1) {
        // No row at all: the event was deleted in the main program.
        const bool festDa = ausfuehren(q, QStringLiteral("SELECT 1 FROM stimme WHERE stimme_pk = ?"), {d.festPk},
                                       &text) &&
                            q.next();
        m_db.rollback();
        // After a lost answer "not saved" may be untrue: the version may
        // have moved on by that very save.
        if (fehler)
            *fehler = festDa && vielleichtSchonGespeichert
                          ? QStringLiteral("Der Sitzplan wurde inzwischen geändert, vielleicht schon durch Ihr letztes "
                                           "Speichern, dessen Abschluss abgebrochen ist. Der Plan wird neu geladen; "
                                           "bitte prüfen Sie, ob Ihre Änderung darin ist.")
                      : festDa ? konfliktText()
                               : QStringLiteral("Das Fest „%1“ gibt es nicht mehr; der Sitzplan wurde nicht "
                                              "gespeichert.")
                                   .arg(d.festName);
        return festDa ? Ergebnis::Konflikt : Ergebnis::Fehler;
    }
    // The event's guests as they are now, held until the end, so that no
    // deletion slips in between; those gone since the plan was read drop out,
    // those handed over meanwhile are read with the plan afterwards.
    if (!ausfuehren(q, QStringLiteral("SELECT gast_pk FROM gast WHERE fest_fk = ? FOR UPDATE"), {d.festPk}, &text))
        return scheitern(QStringLiteral("Gäste"), q.lastError());
    std::vector<int> gaesteJetzt;
    while (q.next())
        gaesteJetzt.push_back(q.value(0).toInt());
    bool andereGaeste = gaesteJetzt.size() != d.gaeste.size();
    for (const GastZeile &g : d.gaeste)
        andereGaeste = andereGaeste || std::find(gaesteJetzt.begin(), gaesteJetzt.end(), g.gastPk) == gaesteJetzt.end();
    if (!ausfuehren(q, QStringLiteral("DELETE s FROM sp_gast s JOIN gast g ON g.gast_pk = s.gast_fk "
                                      "WHERE g.fest_fk = ?"),
                    {d.festPk}, &text) ||
        !ausfuehren(q, QStringLiteral("DELETE FROM sp_wunsch WHERE fest_fk = ?"), {d.festPk}, &text) ||
        !ausfuehren(q, QStringLiteral("DELETE FROM sp_tisch WHERE fest_fk = ?"), {d.festPk}, &text))
        return scheitern(QStringLiteral("alter Plan"), q.lastError());
    std::vector<QVariant> tischPks;
    for (int t = 0; t < int(d.tische.size()); ++t) {
        const TischZeile &z = d.tische[t];
        if (!ausfuehren(q, QStringLiteral("INSERT INTO sp_tisch (fest_fk, nr, name, form, plaetze, ehrentisch, "
                                          "x, y, drehung, groesse) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {d.festPk, t, z.tisch.name, int(z.tisch.form), z.tisch.plaetze, z.tisch.ehrentisch ? 1 : 0,
                         z.x, z.y, z.drehung, z.groesse},
                        &text))
            return scheitern(QStringLiteral("Tisch %1").arg(z.tisch.name), q.lastError());
        tischPks.push_back(q.lastInsertId());
    }
    // Rows go in through a select on the guest's row, so that a guest
    // deleted meanwhile simply drops out, and only while the row still
    // belongs to the same person: a key handed out again (a database renewed
    // or restored meanwhile) never takes another guest's seat or wish.
    for (const GastZeile &g : d.gaeste) {
        const bool sitzt = g.platzierbar() && g.tisch >= 0 && g.tisch < int(tischPks.size());
        if (sitzt || g.ehrengast || g.fest) {
            if (!ausfuehren(q, QStringLiteral("INSERT INTO sp_gast (gast_fk, tisch_fk, platz, fest, ehrengast) "
                                              "SELECT gast_pk, ?, ?, ?, ? FROM gast WHERE gast_pk = ? AND fest_fk = ? "
                                              "AND person_fk = ?"),
                            {sitzt ? tischPks[g.tisch] : QVariant(QMetaType(QMetaType::UInt)),
                             sitzt ? QVariant(g.platz) : QVariant(QMetaType(QMetaType::Int)), g.fest ? 1 : 0,
                             g.ehrengast ? 1 : 0, g.gastPk, d.festPk, g.personPk},
                            &text))
                return scheitern(QStringLiteral("Platz von %1").arg(g.anzeigename()), q.lastError());
        }
        if (!ausfuehren(q, QStringLiteral("UPDATE gast SET initialen = ?, wert1 = ?, wert2 = ?, wert3 = ?, "
                                          "wert4 = ?, wert5 = ?, wert6 = ?, punkte = ? WHERE gast_pk = ? AND fest_fk = ? "
                                          "AND person_fk = ?"),
                        {g.initialen, wertOderNull(g.wert[0]), wertOderNull(g.wert[1]),
                         wertOderNull(g.wert[2]), wertOderNull(g.wert[3]), wertOderNull(g.wert[4]),
                         wertOderNull(g.wert[5]), g.punkte, g.gastPk, d.festPk, g.personPk},
                        &text))
            return scheitern(QStringLiteral("Gast %1").arg(g.anzeigename()), q.lastError());
    }
    const bool tischweit = tischweitDa(q);
    for (const WunschZeile &w : d.wuensche) {
        const int a = d.gastIndex(w.gastA), b = d.gastIndex(w.gastB);
        if (a < 0 || b < 0)
            continue;
        const GespeicherterWunsch z = gespeicherterWunsch(w.art, tischweit);
        if (!ausfuehren(q, QStringLiteral("INSERT INTO sp_wunsch (fest_fk, gast_a, gast_b, art, gewicht%1) "
                                          "SELECT ?, a.gast_pk, b.gast_pk, ?, ?%2 FROM gast a JOIN gast b "
                                          "ON b.gast_pk = ? AND b.fest_fk = ? AND b.person_fk = ? "
                                          "WHERE a.gast_pk = ? AND a.fest_fk = ? AND a.person_fk = ?")
                               .arg(z.tischweit ? QStringLiteral(", tischweit") : QString(),
                                    z.tischweit ? QStringLiteral(", 1") : QString()),
                        {d.festPk, z.art, w.gewicht, w.gastB, d.festPk, d.gaeste[b].personPk, w.gastA, d.festPk,
                         d.gaeste[a].personPk},
                        &text))
            return scheitern(QStringLiteral("Wunsch"), q.lastError());
    }
    if (sql_util::beforeCommit)
        sql_util::beforeCommit(m_db);
    if (!m_db.commit()) {
        const DbError abschluss = sql_util::commitError(m_db.lastError());
        if (!abschluss.outcomeUnknown()) {
            text = m_db.lastError().text();
            return scheitern(QStringLiteral("Abschluss"), m_db.lastError());
        }
        m_db.rollback();
        m_unbekanntFest = d.festPk;
        m_unbekanntVersion = d.version;
        // A second save is safe either way: had this one gone through, the
        // plan's version moved on and the second is refused and reloads.
        if (fehler)
            *fehler = QStringLiteral("Die Verbindung zur Datenbank ist beim Abschluss des Speicherns abgebrochen "
                                     "(%1); ob der Sitzplan gespeichert wurde, ist nicht bekannt. Speichern Sie "
                                     "nochmals: war er schon gespeichert, wird er stattdessen neu geladen.")
                          .arg(abschluss.message());
        return Ergebnis::Fehler;
    }
    ++d.version;
    d.kennung = kennung;
    // The stored plan as the others will read it; if this read fails, the
    // plan was written all the same.
    if (andereGaeste)
        laden(d.festPk, d, nullptr);
    return Ergebnis::Gespeichert;
}

} // namespace sitzplan
