/*
 * Keeps guests, their households, food needs and event replies in the database, and derives
 * address blocks, counts and a tab-separated export from them. The functions that change several
 * guests share a pattern: drop duplicate keys, open a Transaction, let alle_da refuse empty or
 * unknown keys, write, then commit; an AppError thrown on the way leaves before the commit. The
 * table ordnung says who is on an event's list, while a row in antwort is optional, and a guest
 * without one counts as invited and open. Saves that get the values as they were read compare them
 * with the stored ones, so that another planner's change is reported or merged. The age rule
 * starts from heute and is applied in SQL through gruppeSql, whose :grenze each such query must
 * bind.
 */
#include "gaeste.h"
#include "platform/clock.h"

#include "db/app_error.h"
#include "db_access.h"
#include "db_rows.h"
#include "feldregeln.h"
#include "gast_zeile.h"
#include "output/adress_format.h"
#include "output/export_dateien.h"
#include "platform/messages.h"
#include "stamm_regeln.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QVariant>

#include <algorithm>

using namespace db_access;

namespace gaeste {

// The current day as a replaceable function: assigning another one moves the child limit in
// kindGrenze and the reply day that setze_antworten stores.
std::function<QDate()> heute = [] { return gw_clock::today(); };

namespace {

// A child is under 18 on the day: born after this date.
QDate kindGrenze()
{
    // gruppeSql compares with a strict >, so a guest whose 18th birthday is today was born exactly
    // on this date and is already an adult; one born a day later is still a child.
    return heute().addYears(-18);
}

// The age group of p as SQL ('E' or 'K'); binds :grenze.
const QString gruppeSql = QStringLiteral("coalesce(p.altersgruppe, if(p.geburtsdatum > :grenze, 'K', 'E'))");

// The free text of a guest's needs fits its column, counted as the server counts.
void ernaehrung_pruefen(const QString &text)
{
    // The limit comes from the column's rule, so message and check cannot disagree. Text of
    // exactly that length passes.
    if (const int laenge = feldregeln::laenge("person", "ernaehrung"); feldregeln::zeichen(text) > laenge)
        throw AppError(QStringLiteral("Die Ernährung ist länger als %1 Zeichen.").arg(laenge));
}

// Joins keys for an SQL "in (...)" list: {4, 9} gives "4,9". The values are ints, so the text
// holds nothing but digits, signs and commas. An empty list gives empty text, and "in ()" is a
// syntax error on the server, so callers rule that out first, through alle_da or a check of their
// own.
QString liste(const QList<int> &keys)
{
    QStringList parts;
    for (int k : keys)
        parts << QString::number(k);
    return parts.join(QLatin1Char(','));
}

// Keeps the first occurrence of each key and the order of the input: {3, 1, 3} becomes {3, 1}. The
// search through the result is linear, which suits selections made by hand rather than very large
// lists.
QList<int> eindeutig(const QList<int> &keys)
{
    QList<int> result;
    for (int k : keys)
        if (!result.contains(k))
            result << k;
    return result;
}

// An invalid date becomes a NULL of type QDate, so "no date" is stored as NULL and gleich can
// recognise it with isNull().
QVariant datum(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
}

// Empty text becomes NULL. Columns written through here therefore have one form of "nothing",
// which lies_haushalt reads as "no typed name" and setze_bedarf folds back to '' when it compares.
QVariant nullbar(const QString &s)
{
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// Zero and negative keys mean "none" and become NULL, the reverse of toInt(), which reads a NULL
// key as 0. A foreign key column would refuse a literal 0.
QVariant nullbar(int key)
{
    return key > 0 ? QVariant(key) : QVariant(QMetaType(QMetaType::Int));
}

// Guests of keys that exist; AppError naming the first that does not.
void alle_da(const QList<int> &personen)
{
    // Refusing the empty list here also protects the statements that callers build with liste()
    // after this check.
    if (personen.isEmpty())
        throw AppError(QStringLiteral("Keine Gäste angegeben."));
    // One query fetches the keys that exist; the loop below then goes through the input in its own
    // order, so for {4, 9, 7} with 9 and 7 missing the message names 9.
    QSqlQuery q = run(QStringLiteral("select person_pk from person where person_pk in (%1)").arg(liste(personen)));
    QSet<int> da;
    while (q.next())
        da.insert(q.value(0).toInt());
    for (int p : personen)
        if (!da.contains(p))
            throw AppError(QStringLiteral("Den Gast %1 gibt es nicht.").arg(p));
}

// Splits a stored salutation into its word ("Herr") and what follows (a title: "Dr.").
struct Anrede
{
    // wort is empty unless the salutation is that of a man or a woman. The three flags are set
    // from the word before it is cleared, so familie can be true while wort is empty.
    QString wort, titel;
    bool frau = false, herr = false, familie = false;
};

// Splits at the first blank after collapsing white space: "Herr Prof. Dr." gives the word "Herr"
// and the title "Prof. Dr.". The word is compared without regard to case, and the address form
// "Herrn" counts as "Herr".
Anrede zerlegt(const QString &anrede)
{
    Anrede a;
    const QString t = anrede.simplified();
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    a.wort = space < 0 ? t : t.left(space);
    a.titel = space < 0 ? QString() : t.mid(space + 1);
    a.herr = a.wort.compare(QLatin1String("Herr"), Qt::CaseInsensitive) == 0 ||
             a.wort.compare(QLatin1String("Herrn"), Qt::CaseInsensitive) == 0;
    a.frau = a.wort.compare(QLatin1String("Frau"), Qt::CaseInsensitive) == 0;
    a.familie = a.wort.compare(QLatin1String("Familie"), Qt::CaseInsensitive) == 0;
    // "Familie", "Firma" and the like are no salutation of a person.
    if (!a.herr && !a.frau) {
        // Without Herr or Frau in front the split above was wrong for a bare title: "Dr. med." had
        // become the word "Dr." and the title "med.". The whole text is taken as the title
        // instead; anything else, such as "Firma", leaves both parts empty.
        a.titel = t.startsWith(QLatin1String("Dr")) || t.startsWith(QLatin1String("Prof")) ? t : QString();
        a.wort.clear();
    }
    return a;
}

// The salutation as an address says it: "Herrn", "Frau".
QString imAnschreiben(const Anrede &a)
{
    return a.herr ? QStringLiteral("Herrn") : a.frau ? QStringLiteral("Frau") : QString();
}

// Joins the parts with single blanks and drops the blank ones, so a missing title or first name
// leaves no gap: {"Herrn", "", "Max", "Huber"} gives "Herrn Max Huber".
QString verbunden(std::initializer_list<QString> teile)
{
    QStringList t;
    for (const QString &s : teile)
        if (!s.trimmed().isEmpty())
            t << s.trimmed();
    return t.join(QLatin1Char(' '));
}

// Reads the members that anschrift_aus and standardname work on. where is put into the statement
// as it is and must contain :key, so it has to be a fixed text of the caller, with the value
// passed in key. The order by person_pk matters: the stable sort in anschrift_aus keeps it among
// members of equal rank.
QList<Mitglied> lies_mitglieder(const QString &where, const QVariant &key)
{
    QSqlQuery q = prepare(QStringLiteral("select p.person_pk, a.anrede_name, p.vorname, p.name, p.begleitung_von, ") +
                          gruppeSql +
                          QStringLiteral(" as gruppe from person p join anrede a on a.anrede_pk = p.anrede_fk where ") +
                          where + QStringLiteral(" order by p.person_pk"));
    // gruppeSql contains :grenze, so it has to be bound although the caller's condition does not
    // mention it.
    q.bindValue(QStringLiteral(":grenze"), kindGrenze());
    q.bindValue(QStringLiteral(":key"), key);
    exec(q);
    QList<Mitglied> result;
    while (q.next()) {
        Mitglied m;
        m.person = q.value(0).toInt();
        m.anrede = q.value(1).toString();
        m.vorname = q.value(2).toString();
        m.name = q.value(3).toString();
        // A companion is recognised only by pointing to a host; the callers leave such members out
        // of names and addresses.
        m.begleitung = !q.value(4).isNull();
        m.kind = q.value(5).toString() == QLatin1String("K");
        result << m;
    }
    return result;
}

// The name of a household nobody has named, built without companions. One person gives the full
// name, "Anna Huber"; several sharing one surname give "Familie Huber"; different surnames are
// listed in member order, "Huber / Meier". Without any surname among several members the result is
// empty.
QString standardname(const QList<Mitglied> &mitglieder)
{
    QStringList namen;
    for (const Mitglied &m : mitglieder)
        if (!m.begleitung && !m.name.trimmed().isEmpty() && !namen.contains(m.name.trimmed()))
            namen << m.name.trimmed();
    // Counts people rather than surnames, because two members named Huber also leave a single
    // entry in namen and must become a family, not the first member's full name.
    int personen = 0;
    for (const Mitglied &m : mitglieder)
        personen += m.begleitung ? 0 : 1;
    if (personen == 1) {
        for (const Mitglied &m : mitglieder)
            if (!m.begleitung)
                return verbunden({m.vorname, m.name});
    }
    return namen.size() == 1 ? QStringLiteral("Familie ") + namen.constFirst() : namen.join(QStringLiteral(" / "));
}

// Reads a household and fills in whatever was not typed by hand. An unknown key returns a
// default-constructed Haushalt, whose pk was never set.
Haushalt lies_haushalt(int pk)
{
    Haushalt h;
    QSqlQuery q = prepare(QStringLiteral("select haushalt_pk, name, anschrift, briefanrede from haushalt "
                                         "where haushalt_pk = :pk"));
    q.bindValue(QStringLiteral(":pk"), pk);
    exec(q);
    if (!q.next())
        return h;
    h.pk = pk;
    h.name = q.value(1).toString();
    const QList<Mitglied> m = lies_mitglieder(QStringLiteral("p.haushalt_fk = :key"), pk);
    for (const Mitglied &x : m)
        h.personen << x.person;
    const Anschrift gebaut = anschrift_aus(m);
    // NULL means "build it from the members", anything else was typed. An empty but non-NULL text
    // therefore counts as typed and is not replaced by the built one; haushalt_beschriften writes
    // NULL to go back to the built form.
    h.zeilen_von_hand = !q.value(2).isNull();
    h.anrede_von_hand = !q.value(3).isNull();
    // The lines are stored as one text joined with line feeds, the same separator
    // haushalt_beschriften uses.
    h.zeilen = h.zeilen_von_hand ? q.value(2).toString().split(QLatin1Char('\n')) : gebaut.zeilen;
    h.briefanrede = h.anrede_von_hand ? q.value(3).toString() : gebaut.briefanrede;
    if (h.name.isEmpty())
        h.name = standardname(m);
    return h;
}

// Households that lost every member go away.
void leere_entfernen(const QList<int> &haushalte)
{
    // No household was left behind, and an empty list would make the statement below invalid.
    if (haushalte.isEmpty())
        return;
    // The condition sits in the delete itself, so a household from the list that still has a
    // member, companions included, stays. It has to run after the members were moved.
    run(QStringLiteral("delete from haushalt where haushalt_pk in (%1) and not exists "
                       "(select 1 from person p where p.haushalt_fk = haushalt.haushalt_pk)")
            .arg(liste(haushalte)));
}

// The households the guests and their companions belong to now. It must be called before
// haushalt_fk is changed, since afterwards the old household can no longer be found from the
// person.
QList<int> haushalte_von(const QList<int> &personen)
{
    QList<int> result;
    // A single arg() fills both places of %1, here and in the other statements that name the list
    // twice.
    QSqlQuery q = run(QStringLiteral("select distinct haushalt_fk from person where haushalt_fk is not null and "
                                     "(person_pk in (%1) or begleitung_von in (%1))")
                          .arg(liste(personen)));
    while (q.next())
        result << q.value(0).toInt();
    return result;
}

// Builds the state from the current row of q, which must have selected antwortSpalten, since the
// values are looked up by column name. person and fest are passed in because a left join without a
// match has no reply row to read them from.
AntwortStand stand_aus(const QSqlQuery &q, int person, int fest)
{
    AntwortStand s;
    s.person = person;
    s.fest = fest;
    s.vorhanden = !q.value(QStringLiteral("vorhanden")).isNull();
    // Without a row the remaining fields keep the defaults of AntwortStand, which
    // speichere_antwort later takes as the values that were read.
    if (!s.vorhanden)
        return s;
    s.eingeladen = q.value(QStringLiteral("eingeladen")).toInt() != 0;
    s.gesendet = q.value(QStringLiteral("gesendet")).toDate();
    s.antwort = aus_code(q.value(QStringLiteral("antwort")).toString());
    s.antwort_am = q.value(QStringLiteral("antwort_am")).toDate();
    s.antwort_wie = q.value(QStringLiteral("antwort_wie")).toString();
    // A NULL meal reads as 0, which nullbar turns back into NULL and menueName shows as "keins".
    s.menue = q.value(QStringLiteral("menue_fk")).toInt();
    return s;
}

// Needs the table antwort under the alias a. person_fk is selected as vorhanden because it is NULL
// exactly when the left join found no reply.
const QString antwortSpalten = QStringLiteral(
    "a.person_fk as vorhanden, a.eingeladen, a.gesendet, a.antwort, a.antwort_am, a.antwort_wie, a.menue_fk");

// One field of a reply: its column, caption, value as stored and as shown.
struct Feld
{
    // Goes into the SQL text and also names the placeholders in speichere_antwort, so it must be
    // the exact column name.
    const char *spalte;
    const char *titel;
    // The value as bound to the statement, with NULL for "nothing"; gleich compares these.
    QVariant (*wert)(const AntwortStand &);
    // The wording for the collision message. For the meal it may ask the server for the name, so
    // it is not meant for plain comparisons.
    QString (*zeige)(const AntwortStand &);
};

QString zeigeDatum(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("leer");
}

// A key without a row is shown as its number, so a message can still say something about a meal
// that has been deleted.
QString menueName(int pk)
{
    if (pk <= 0)
        return QStringLiteral("keins");
    QSqlQuery q = prepare(QStringLiteral("select name from menue where menue_pk = :pk"));
    q.bindValue(QStringLiteral(":pk"), pk);
    exec(q);
    return q.next() ? q.value(0).toString() : QString::number(pk);
}

// The position in this table is the field's number: uebernimm copies by the same index, 0 for
// eingeladen up to 5 for menue_fk. A new or moved entry needs the same change there, and a new
// column also belongs in antwortSpalten, stand_aus and the insert of speichere_antwort.
const Feld felder[] = {
    {"eingeladen", "Eingeladen", [](const AntwortStand &s) { return QVariant(s.eingeladen ? 1 : 0); },
     [](const AntwortStand &s) { return s.eingeladen ? QStringLiteral("ja") : QStringLiteral("nein"); }},
    {"gesendet", "Einladung gesendet", [](const AntwortStand &s) { return datum(s.gesendet); },
     [](const AntwortStand &s) { return zeigeDatum(s.gesendet); }},
    {"antwort", "Antwort", [](const AntwortStand &s) { return QVariant(QString(code(s.antwort))); },
     [](const AntwortStand &s) { return text(s.antwort); }},
    {"antwort_am", "Antwort am", [](const AntwortStand &s) { return datum(s.antwort_am); },
     [](const AntwortStand &s) { return zeigeDatum(s.antwort_am); }},
    {"antwort_wie", "Antwort per", [](const AntwortStand &s) { return nullbar(s.antwort_wie); },
     [](const AntwortStand &s) { return s.antwort_wie.isEmpty() ? QStringLiteral("leer") : s.antwort_wie; }},
    {"menue_fk", "Menü", [](const AntwortStand &s) { return nullbar(s.menue); },
     [](const AntwortStand &s) { return menueName(s.menue); }},
};

// By the stored values: a meal by its key, without asking the server for its name.
bool gleich(const Feld &f, const AntwortStand &a, const AntwortStand &b)
{
    const QVariant x = f.wert(a), y = f.wert(b);
    // NULL never equals a value: with no meal on one side and meal 5 on the other the first
    // comparison already fails and no name is fetched. When both are NULL the shown texts agree,
    // for instance "leer" and "leer".
    if (x.isNull() || y.isNull() || x.typeId() != y.typeId())
        return x.isNull() == y.isNull() && f.zeige(a) == f.zeige(b);
    return x == y;
}

// For messages only. concat_ws skips a NULL part, so a guest without a first name gets no leading
// blank, and an unknown key is shown as its number.
QString gastName(int person)
{
    QSqlQuery q = prepare(QStringLiteral("select concat_ws(' ', vorname, name) from person where person_pk = :p"));
    q.bindValue(QStringLiteral(":p"), person);
    exec(q);
    return q.next() ? q.value(0).toString() : QString::number(person);
}

// Returns the key as text when the event does not exist; zu_fest relies on this to tell a missing
// event from one whose list already holds the guests.
QString festName(int fest)
{
    QSqlQuery q = prepare(QStringLiteral("select art_stimme from stimme where stimme_pk = :f"));
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    return q.next() ? q.value(0).toString() : QString::number(fest);
}

// True only when both seating tables exist, since the export joins one to the other.
bool sitzplanDa()
{
    QSqlQuery q = run(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                     "and table_name in ('sp_gast', 'sp_tisch')"));
    return q.next() && q.value(0).toInt() == 2;
}

} // namespace

namespace {

// A reply's stored code and its word.
struct AntwortName
{
    Antwort antwort;
    char code;
    const char *wort;
};
// The stored character and the word for each reply. The entry for offen has to stay first, because
// name_von falls back to the first one.
constexpr AntwortName antwortNamen[] = {
    {Antwort::offen, 'O', "offen"}, {Antwort::zugesagt, 'Z', "zugesagt"}, {Antwort::abgesagt, 'A', "abgesagt"}};

const AntwortName &name_von(Antwort a)
{
    for (const AntwortName &n : antwortNamen)
        if (n.antwort == a)
            return n;
    return antwortNamen[0];
}

} // namespace

QChar code(Antwort a)
{
    return QLatin1Char(name_von(a).code);
}

// Looks at the first character only and minds the case. Everything but Z and A, including empty
// text from a NULL column, reads as open, so a caller that knows another code, such as the N in
// wie_gelesen, must test for it before.
Antwort aus_code(const QString &s)
{
    const QChar c = s.isEmpty() ? QChar() : s.at(0);
    return c == QLatin1Char('Z') ? Antwort::zugesagt : c == QLatin1Char('A') ? Antwort::abgesagt : Antwort::offen;
}

QString text(Antwort a)
{
    return QString::fromLatin1(name_von(a).wort);
}

// Reads a reply typed by a person, ignoring case and surrounding blanks. Empty input counts as
// open and succeeds; for an unknown word it returns false and leaves *a as it was.
bool aus_text(const QString &wort, Antwort *a)
{
    const QString w = wort.trimmed().toLower();
    if (w == QLatin1String("zugesagt") || w == QLatin1String("zusage") || w == QLatin1String("ja") ||
        w == QLatin1String("z")) {
        *a = Antwort::zugesagt;
        return true;
    }
    if (w == QLatin1String("abgesagt") || w == QLatin1String("absage") || w == QLatin1String("nein") ||
        w == QLatin1String("a")) {
        *a = Antwort::abgesagt;
        return true;
    }
    if (w == QLatin1String("offen") || w == QLatin1String("o") || w.isEmpty()) {
        *a = Antwort::offen;
        return true;
    }
    return false;
}

// The stored allergen number is the position plus one: 1 is "Gluten", 14 is "Weichtiere".
// Reordering the names would change the meaning of the stored rows, and another length needs the 1
// to 14 checks in setze_allergene and setze_bedarf changed too. The list is built on the first
// call and lives until the program ends.
const QStringList &allergene()
{
    static const QStringList namen{
        QStringLiteral("Gluten"),   QStringLiteral("Krebstiere"), QStringLiteral("Eier"),
        QStringLiteral("Fisch"),    QStringLiteral("Erdnüsse"),   QStringLiteral("Soja"),
        QStringLiteral("Milch"),    QStringLiteral("Schalenfrüchte"), QStringLiteral("Sellerie"),
        QStringLiteral("Senf"),     QStringLiteral("Sesam"),      QStringLiteral("Sulfite"),
        QStringLiteral("Lupinen"),  QStringLiteral("Weichtiere")};
    return namen;
}

// Builds the address lines and the greeting from the members, without touching the database.
// Companions are skipped, and when nobody else is left both results stay empty. Neither text
// depends on the order of the input except among members of the same rank.
Anschrift anschrift_aus(const QList<Mitglied> &alle)
{
    // Women first, as German letters name a couple; then men, then the rest.
    QList<Mitglied> m;
    for (const Mitglied &x : alle)
        if (!x.begleitung)
            m << x;
    const auto rang = [](const Mitglied &x) {
        const Anrede a = zerlegt(x.anrede);
        return a.frau ? 0 : a.herr ? 1 : 2;
    };
    // The sort must be stable: two women, or two men, stay in the order the caller gave, so the
    // same household gets the same address each time.
    std::stable_sort(m.begin(), m.end(), [&](const Mitglied &a, const Mitglied &b) { return rang(a) < rang(b); });
    Anschrift result;
    if (m.isEmpty())
        return result;
    // A card that stands for a whole family: "Familie Schneider".
    const auto familie = [](const Mitglied &x) {
        // The family card is recognised by the salutation or by a surname that begins with
        // "Familie" and a blank, because either of the two fields may carry the word.
        return zerlegt(x.anrede).familie || x.name.startsWith(QLatin1String("Familie "));
    };
    const auto familienname = [](const Mitglied &x) {
        // Does not double the word: "Familie Schneider" stays as it is and "Schneider" becomes
        // "Familie Schneider".
        return x.name.startsWith(QLatin1String("Familie ")) ? x.name.trimmed()
                                                            : QStringLiteral("Familie ") + x.name.trimmed();
    };
    const auto einzeln = [&](const Mitglied &x) {
        if (familie(x))
            return familienname(x);
        const Anrede a = zerlegt(x.anrede);
        return verbunden({imAnschreiben(a), a.titel, x.vorname, x.name});
    };
    bool kinder = false;
    QStringList namen;
    // Collects the distinct surnames in the sorted order and notes whether there is a child; both
    // decide the form of the address below.
    for (const Mitglied &x : m) {
        kinder = kinder || x.kind;
        if (!namen.contains(x.name.trimmed()))
            namen << x.name.trimmed();
    }
    if (m.size() == 1) {
        result.zeilen << einzeln(m.constFirst());
    } else if (kinder || m.size() > 2) {
        // A child or a third person makes it a family address with each surname once: Anna Huber,
        // Max Meier and the child Lea Huber give "Familie Huber und Meier".
        result.zeilen << QStringLiteral("Familie ") + namen.join(QStringLiteral(" und "));
    } else if (namen.size() == 1) {
        // Two adults with one surname. If both carry the same title it is written once, "Herrn und
        // Frau Dr. Huber"; otherwise both are named and the surname follows the second, "Frau Anna
        // und Herrn Max Huber". The sort has already put the woman at position 0, so testing a for
        // Frau and b for Herr finds a mixed couple in either input order.
        const Anrede a = zerlegt(m.at(0).anrede), b = zerlegt(m.at(1).anrede);
        if (!a.titel.isEmpty() && a.titel == b.titel && a.frau && b.herr)
            result.zeilen << verbunden({QStringLiteral("Herrn und Frau"), a.titel, namen.constFirst()});
        else
            result.zeilen << verbunden({imAnschreiben(a), a.titel, m.at(0).vorname}) + QStringLiteral(" und ") +
                                 verbunden({imAnschreiben(b), b.titel, m.at(1).vorname, namen.constFirst()});
    } else {
        // Two adults with different surnames get a line each, the woman's first.
        for (const Mitglied &x : m)
            result.zeilen << einzeln(x);
    }
    QStringList anreden;
    // Each member gets a greeting of their own, in the order of the address. A family card is
    // greeted as a family, a guest with a first name by that name, and one without it by title and
    // surname.
    for (const Mitglied &x : m) {
        const Anrede a = zerlegt(x.anrede);
        if (familie(x))
            anreden << QStringLiteral("liebe ") + familienname(x);
        else if (!x.vorname.trimmed().isEmpty())
            anreden << (a.herr ? QStringLiteral("lieber ") : a.frau ? QStringLiteral("liebe ") : QStringLiteral("hallo ")) +
                           x.vorname.trimmed();
        else
            anreden << (a.herr ? QStringLiteral("lieber Herr ") : QStringLiteral("liebe Frau ")) +
                           verbunden({a.titel, x.name});
    }
    QString s = anreden.join(QStringLiteral(", "));
    // The parts were built in lower case because they follow a comma; only the very first letter
    // is raised, giving "Liebe Anna, lieber Max".
    if (!s.isEmpty())
        s[0] = s.at(0).toUpper();
    result.briefanrede = s;
    return result;
}

bool modell_da()
{
    QSqlQuery q = run(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                     "and table_name in ('haushalt', 'antwort', 'menue', 'person_allergen')"));
    // All four tables must be there; a database with only some of them counts as not having the
    // model.
    return q.next() && q.value(0).toInt() == 4;
}

Haushalt haushalt(int haushalt_pk)
{
    return lies_haushalt(haushalt_pk);
}

// A guest without a household gets one made up for display, with the guest as only member and no
// key of a stored row. An unknown guest gives an empty Haushalt.
Haushalt haushalt_von(int person)
{
    QSqlQuery q = prepare(QStringLiteral("select haushalt_fk from person where person_pk = :p"));
    q.bindValue(QStringLiteral(":p"), person);
    exec(q);
    if (!q.next())
        return {};
    if (!q.value(0).isNull())
        return lies_haushalt(q.value(0).toInt());
    Haushalt h;
    const QList<Mitglied> m = lies_mitglieder(QStringLiteral("p.person_pk = :key"), person);
    const Anschrift a = anschrift_aus(m);
    h.personen << person;
    h.zeilen = a.zeilen;
    h.briefanrede = a.briefanrede;
    h.name = standardname(m);
    return h;
}

// Puts the guests and their companions into a new household and returns its key. The order
// matters: the old households are noted before the move, and the emptied ones are deleted after
// it. Guests may come from different households, and those keep any members who were not chosen.
int haushalt_bilden(const QList<int> &eingabe, const QString &name)
{
    const QList<int> personen = eindeutig(eingabe);
    Transaction t;
    alle_da(personen);
    const QList<int> vorher = haushalte_von(personen);
    QSqlQuery neu = prepare(QStringLiteral("insert into haushalt (name) values (:name)"));
    // A blank name is stored as NULL, so lies_haushalt goes on deriving the name from the members.
    neu.bindValue(QStringLiteral(":name"), nullbar(name.trimmed()));
    exec(neu);
    const int pk = neu.lastInsertId().toInt();
    QSqlQuery rein = prepare(
        QStringLiteral("update person set haushalt_fk = :h where person_pk in (%1) or begleitung_von in (%1)")
            .arg(liste(personen)));
    rein.bindValue(QStringLiteral(":h"), pk);
    exec(rein);
    leere_entfernen(vorher);
    t.commit();
    return pk;
}

// Takes the guests and their companions out without giving them a new household; as in
// haushalt_bilden, the old ones are read before the update and removed afterwards if nobody is
// left.
void aus_haushalt(const QList<int> &eingabe)
{
    const QList<int> personen = eindeutig(eingabe);
    Transaction t;
    alle_da(personen);
    const QList<int> vorher = haushalte_von(personen);
    run(QStringLiteral("update person set haushalt_fk = null where person_pk in (%1) or begleitung_von in (%1)")
            .arg(liste(personen)));
    leere_entfernen(vorher);
    t.commit();
}

// Writes both columns on every call. A missing value stores NULL and so returns that text to the
// built form, which means a caller who changes only the lines must pass the typed greeting again
// to keep it. Both texts are checked before anything is written.
void haushalt_beschriften(int haushalt_pk, const std::optional<QStringList> &zeilen,
                          const std::optional<QString> &briefanrede)
{
    // The lines go on labels, envelopes and letters as a name or address
    // does: held to the same characters and to their columns' length.
    const auto pruefen = [](const char *spalte, const QString &text, const QStringList &teile) {
        // The length is measured on the joined text as the column holds it, so three lines of 10
        // characters count as 32. The characters are checked line by line instead, because the
        // line feeds that join them are control characters and would be refused themselves.
        QString grund = feldregeln::zu_lang("haushalt", spalte, text);
        for (qsizetype i = 0; grund.isEmpty() && i < teile.size(); ++i)
            grund = feldregeln::unerlaubt(QString::fromUtf8(feldregeln::regel("haushalt", spalte).feld), teile.at(i));
        if (!grund.isEmpty())
            throw AppError(grund);
    };
    if (zeilen)
        pruefen("anschrift", zeilen->join(QLatin1Char('\n')), *zeilen);
    if (briefanrede)
        pruefen("briefanrede", *briefanrede, {*briefanrede});
    Transaction t;
    QSqlQuery q = prepare(QStringLiteral("update haushalt set anschrift = :z, briefanrede = :b where haushalt_pk = :pk"));
    // Must use the separator at which lies_haushalt splits the text again.
    q.bindValue(QStringLiteral(":z"), zeilen ? QVariant(zeilen->join(QLatin1Char('\n')))
                                             : QVariant(QMetaType(QMetaType::QString)));
    q.bindValue(QStringLiteral(":b"), briefanrede ? QVariant(*briefanrede) : QVariant(QMetaType(QMetaType::QString)));
    q.bindValue(QStringLiteral(":pk"), haushalt_pk);
    exec(q);
    t.commit();
}

// Creates a companion for the guest and returns its key. The companion shares the host's
// household, events and replies from the start, so it appears on the same lists without further
// steps.
int begleitung_anlegen(int gast)
{
    Transaction t;
    QSqlQuery host = prepare(QStringLiteral("select ort_fk, anrede_fk, vorname, name, haushalt_fk, begleitung_von, "
                                            "eingeladen from person where person_pk = :p for update"));
    // The row is read "for update": a second call for the same host waits until this transaction
    // ends and then sees the household created here, instead of creating another one.
    host.bindValue(QStringLiteral(":p"), gast);
    exec(host);
    if (!host.next())
        throw AppError(QStringLiteral("Den Gast %1 gibt es nicht.").arg(gast));
    // Keeps the relation one level deep. The statements that take companions along look only for
    // begleitung_von equal to a chosen guest and would not find a companion's companion.
    if (!host.value(5).isNull())
        throw AppError(QStringLiteral("Eine Begleitung bringt keine eigene Begleitung mit."));
    // Reads as 0 when the column is NULL; the branch below then replaces it before it is used.
    int haushalt = host.value(4).toInt();
    if (host.value(4).isNull()) {
        // The companion is invited with the host: one address block, one letter.
        QSqlQuery neu = run(QStringLiteral("insert into haushalt (name) values (null)"));
        haushalt = neu.lastInsertId().toInt();
        QSqlQuery rein = prepare(QStringLiteral("update person set haushalt_fk = :h where person_pk = :p"));
        rein.bindValue(QStringLiteral(":h"), haushalt);
        rein.bindValue(QStringLiteral(":p"), gast);
        exec(rein);
    }
    // The values are passed by position. The host's names go into the placeholder name,
    // "Begleitung von Anna Huber", and gast links the new row to its host.
    const int pk = gast_zeile::begleitung_einfuegen(
        {host.value(0), host.value(1),
         QStringLiteral("Begleitung von ") + verbunden({host.value(2).toString(), host.value(3).toString()}), haushalt,
         gast, host.value(6)});
    // Puts the companion on each event list the host is on.
    QSqlQuery feste = prepare(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) select :neu, STIMME_FK from "
                                             "ordnung where PERSON_FK = :von"));
    feste.bindValue(QStringLiteral(":neu"), pk);
    feste.bindValue(QStringLiteral(":von"), gast);
    exec(feste);
    // Copies the host's replies, so the companion of a host who has accepted has accepted too.
    // menue_fk is not among the copied columns: the meal is chosen for each person.
    QSqlQuery antw = prepare(QStringLiteral("insert into antwort (person_fk, fest_fk, eingeladen, gesendet, antwort, "
                                            "antwort_am, antwort_wie) select :neu, fest_fk, eingeladen, gesendet, "
                                            "antwort, antwort_am, antwort_wie from antwort where person_fk = :von"));
    antw.bindValue(QStringLiteral(":neu"), pk);
    antw.bindValue(QStringLiteral(":von"), gast);
    exec(antw);
    t.commit();
    return pk;
}

// The rule of gruppeSql for values already in memory: a stored K or E wins, otherwise the date of
// birth decides, and without a valid one the guest is an adult. Both places have to change
// together.
QChar altersgruppe(const QString &gespeichert, const QDate &geburt, const QDate &stichtag)
{
    if (gespeichert == QLatin1String("K") || gespeichert == QLatin1String("E"))
        return gespeichert.at(0);
    return geburt.isValid() && geburt > stichtag.addYears(-18) ? QLatin1Char('K') : QLatin1Char('E');
}

// A null QChar clears the stored group, after which the date of birth decides again. The value is
// checked before the transaction opens.
void setze_altersgruppe(const QList<int> &personen, QChar gruppe)
{
    if (!gruppe.isNull() && gruppe != QLatin1Char('E') && gruppe != QLatin1Char('K'))
        throw AppError(QStringLiteral("Die Altersgruppe ist E (erwachsen) oder K (Kind)."));
    Transaction t;
    alle_da(personen);
    QSqlQuery q = prepare(
        QStringLiteral("update person set altersgruppe = :g where person_pk in (%1)").arg(liste(eindeutig(personen))));
    q.bindValue(QStringLiteral(":g"), gruppe.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString(gruppe)));
    exec(q);
    t.commit();
}

QList<Menue> menues(int fest)
{
    QSqlQuery q = prepare(QStringLiteral("select menue_pk, name from menue where fest_fk = :f order by menue_pk"));
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    QList<Menue> result;
    while (q.next())
        result << Menue{q.value(0).toInt(), q.value(1).toString()};
    return result;
}

// Adds the meals the event does not have yet and returns how many were new. Blank names are
// skipped. A name that is too long throws before the commit, so the meals inserted ahead of it are
// not committed either.
int menues_anlegen(int fest, const QStringList &namen)
{
    int neu = 0;
    Transaction t;
    for (const QString &roh : namen) {
        const QString name = roh.trimmed();
        if (name.isEmpty())
            continue;
        if (const int laenge = feldregeln::laenge("menue", "name"); feldregeln::zeichen(name) > laenge)
            throw AppError(
                QStringLiteral("Der Name des Menüs \"%1\" ist länger als %2 Zeichen.").arg(name).arg(laenge));
        // The key says whether the event has it already, also when a second
        // planner adds the same meal at this moment.
        QSqlQuery q = prepare(QStringLiteral("insert into menue (fest_fk, name) values (:f, :n) "
                                             "on duplicate key update menue_pk = menue_pk"));
        q.bindValue(QStringLiteral(":f"), fest);
        q.bindValue(QStringLiteral(":n"), name);
        exec(q);
        // An existing meal is only set to its own key, which changes no row, so just the real
        // inserts are counted: "Fisch" given twice for an event without meals adds 1.
        neu += q.numRowsAffected() == 1 ? 1 : 0;
    }
    t.commit();
    return neu;
}

QList<int> allergene_von(int person)
{
    QSqlQuery q = prepare(QStringLiteral("select allergen from person_allergen where person_fk = :p order by allergen"));
    q.bindValue(QStringLiteral(":p"), person);
    exec(q);
    QList<int> result;
    while (q.next())
        result << q.value(0).toInt();
    return result;
}

// Replaces the guest's whole set of allergens and the free text, whatever is stored at the moment.
// setze_bedarf is the variant that respects changes made since the values were read.
void setze_allergene(int person, const QList<int> &liste_neu, const QString &ernaehrung)
{
    // Checked before anything is deleted. The range is that of allergene(), whose names are found
    // at number minus one.
    for (int a : liste_neu)
        if (a < 1 || a > 14)
            throw AppError(QStringLiteral("Allergen %1 gibt es nicht (1 bis 14).").arg(a));
    ernaehrung_pruefen(ernaehrung);
    Transaction t;
    alle_da({person});
    QSqlQuery weg = prepare(QStringLiteral("delete from person_allergen where person_fk = :p"));
    weg.bindValue(QStringLiteral(":p"), person);
    exec(weg);
    // Duplicates are dropped because the insert is a plain one, and the same pair twice would be
    // stored twice or refused by a key.
    for (int a : eindeutig(liste_neu)) {
        QSqlQuery q = prepare(QStringLiteral("insert into person_allergen (person_fk, allergen) values (:p, :a)"));
        q.bindValue(QStringLiteral(":p"), person);
        q.bindValue(QStringLiteral(":a"), a);
        exec(q);
    }
    QSqlQuery e = prepare(QStringLiteral("update person set ernaehrung = :e where person_pk = :p"));
    e.bindValue(QStringLiteral(":e"), nullbar(ernaehrung.trimmed()));
    e.bindValue(QStringLiteral(":p"), person);
    exec(e);
    t.commit();
}

// The result serves as the gelesen argument of setze_bedarf later on. NULL texts come back empty
// and a missing host as 0, and an unknown guest gives the defaults with no allergens.
Bedarf bedarf_von(int person)
{
    Bedarf b;
    QSqlQuery q = prepare(QStringLiteral("select altersgruppe, ernaehrung, begleitung_von from person where person_pk = :p"));
    q.bindValue(QStringLiteral(":p"), person);
    exec(q);
    if (q.next()) {
        b.altersgruppe = q.value(0).toString();
        b.ernaehrung = q.value(1).toString();
        b.begleitung_von = q.value(2).toInt();
    }
    b.allergene = allergene_von(person);
    return b;
}

// Saves the difference between what was read and what is wanted now. Text fields collide when
// someone else changed them meanwhile; allergens are merged one by one, since adding or removing a
// number does not depend on the others.
void setze_bedarf(int person, const Bedarf &gelesen, const Bedarf &neu)
{
    if (!neu.altersgruppe.isEmpty() && neu.altersgruppe != QLatin1String("E") && neu.altersgruppe != QLatin1String("K"))
        throw AppError(QStringLiteral("Die Altersgruppe ist E (erwachsen) oder K (Kind)."));
    for (int a : neu.allergene)
        if (a < 1 || a > 14)
            throw AppError(QStringLiteral("Allergen %1 gibt es nicht (1 bis 14).").arg(a));
    // The trimmed text is measured because the trimmed text is what gets stored.
    ernaehrung_pruefen(neu.ernaehrung.trimmed());
    Transaction t;
    alle_da({person});
    // Only what this save changes, and only where it still holds what was
    // read: a second planner's allergen or text stays where this save left
    // it alone, and one he changed that this save changes too is not
    // overwritten unseen.
    QStringList anders;
    // Updates one column only if it still holds the value that was read. With "vegan" read,
    // "vegetarisch" wanted and "vegan, ohne Nuss" stored by then, the update matches no row and
    // the field is noted in anders. An unchanged field is not written at all.
    const auto feld = [&](const char *spalte, const QString &titel, const QString &alt, const QString &wert) {
        if (alt == wert)
            return;
        QSqlQuery q = prepare(QStringLiteral("update person set %1 = :neu where person_pk = :p and ifnull(%1, '') = :alt")
                                  .arg(QLatin1String(spalte)));
        q.bindValue(QStringLiteral(":neu"), nullbar(wert));
        q.bindValue(QStringLiteral(":p"), person);
        // Empty, not null: a null string would be bound as NULL and match nothing.
        q.bindValue(QStringLiteral(":alt"), alt.isEmpty() ? QStringLiteral("") : alt);
        exec(q);
        // No affected row has two possible causes, another value in the column or the wanted value
        // already there, so the column is read again to tell them apart.
        if (q.numRowsAffected() > 0)
            return;
        QSqlQuery jetzt = prepare(QStringLiteral("select ifnull(%1, '') from person where person_pk = :p")
                                      .arg(QLatin1String(spalte)));
        jetzt.bindValue(QStringLiteral(":p"), person);
        exec(jetzt);
        const QString dort = jetzt.next() ? jetzt.value(0).toString() : QString();
        // If the other planner stored the same text there is nothing to report.
        if (dort != wert)
            anders << QStringLiteral("%1: dort „%2“").arg(titel, dort);
    };
    feld("altersgruppe", QStringLiteral("Altersgruppe"), gelesen.altersgruppe, neu.altersgruppe);
    feld("ernaehrung", QStringLiteral("Sonst"), gelesen.ernaehrung, neu.ernaehrung.trimmed());
    // Both fields are tried before this point so that the message names each collision. Throwing
    // here leaves before the commit, so a field that could be updated is not committed on its own.
    if (!anders.isEmpty())
        throw AppError(QStringLiteral("Inzwischen an anderer Stelle geändert (%1); Essen und Allergien nicht "
                                      "gespeichert.")
                           .arg(anders.join(QStringLiteral("; "))));
    // Only the differences are written. With {1, 7} read, {1, 3} wanted and {1, 7, 9} stored, 7 is
    // deleted and 3 inserted, leaving {1, 3, 9}: the 9 someone else added survives.
    for (int a : gelesen.allergene)
        if (!neu.allergene.contains(a)) {
            QSqlQuery q = prepare(QStringLiteral("delete from person_allergen where person_fk = :p and allergen = :a"));
            q.bindValue(QStringLiteral(":p"), person);
            q.bindValue(QStringLiteral(":a"), a);
            exec(q);
        }
    for (int a : neu.allergene)
        if (!gelesen.allergene.contains(a)) {
            // The key says whether a second planner noted it too.
            QSqlQuery q = prepare(QStringLiteral("insert ignore into person_allergen (person_fk, allergen) values (:p, :a)"));
            q.bindValue(QStringLiteral(":p"), person);
            q.bindValue(QStringLiteral(":a"), a);
            exec(q);
        }
    t.commit();
}

// One entry for each event the guest is on the list of, with the event's name. The left join keeps
// events without a reply; their state has vorhanden false.
QList<QPair<QString, AntwortStand>> antworten_von(int person)
{
    QSqlQuery q = prepare(QStringLiteral("select s.stimme_pk, s.art_stimme, ") + antwortSpalten +
                          QStringLiteral(" from ordnung o join stimme s on s.stimme_pk = o.STIMME_FK "
                                         "left join antwort a on a.person_fk = o.PERSON_FK and a.fest_fk = o.STIMME_FK "
                                         "where o.PERSON_FK = :p order by s.stimme_pk"));
    q.bindValue(QStringLiteral(":p"), person);
    exec(q);
    QList<QPair<QString, AntwortStand>> result;
    while (q.next())
        result.append({q.value(1).toString(), stand_aus(q, person, q.value(0).toInt())});
    return result;
}

// The one-row subselect x on the left side of the join yields exactly one row even when there is
// no reply. stand_aus then finds vorhanden NULL and returns the defaults, so "no reply yet" needs
// no separate case.
AntwortStand lies_antwort(int person, int fest)
{
    QSqlQuery q = prepare(QStringLiteral("select ") + antwortSpalten +
                          QStringLiteral(" from (select 1) x left join antwort a on a.person_fk = :p and a.fest_fk = :f"));
    q.bindValue(QStringLiteral(":p"), person);
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    q.next();
    return stand_aus(q, person, fest);
}

namespace {

// Copies field i of von into ziel.
void uebernimm(AntwortStand &ziel, const AntwortStand &von, int i)
{
    // The numbers are positions in the table felder; the default branch takes the last one, the
    // meal.
    switch (i) {
    case 0:
        ziel.eingeladen = von.eingeladen;
        break;
    case 1:
        ziel.gesendet = von.gesendet;
        break;
    case 2:
        ziel.antwort = von.antwort;
        break;
    case 3:
        ziel.antwort_am = von.antwort_am;
        break;
    case 4:
        ziel.antwort_wie = von.antwort_wie;
        break;
    default:
        ziel.menue = von.menue;
        break;
    }
}

} // namespace

// Saves a reply by comparing three states: what the window read, what it wants, and what is
// stored. Each round writes only if the fields to be changed still hold the values read; otherwise
// it rereads, merges and tries again, at most three times. Failures come back in fehler instead of
// being thrown as DbError.
Ergebnis speichere_antwort(const AntwortStand &gelesen_in, const AntwortStand &neu_in)
{
    Ergebnis e;
    // Both copies move on with each merge, while neu_in stays the planner's own input, from which
    // the changed fields are taken again.
    AntwortStand gelesen = gelesen_in, neu = neu_in;
    constexpr int anzahl = int(std::size(felder));
    // What this save changes, as the window had it; kept through a merge.
    QList<int> geaendert;
    for (int i = 0; i < anzahl; ++i)
        if (!gleich(felder[i], gelesen, neu))
            geaendert << i;
    bool gefragt = false;
    try {
        for (int runde = 0; runde < 3; ++runde) {
            // The changed fields that still differ from the last known state. After a merge a
            // field drops out if the other planner stored the same value, and when none is left
            // the save has succeeded without a write.
            QList<int> offen;
            for (int i : geaendert)
                if (!gleich(felder[i], gelesen, neu))
                    offen << i;
            if (offen.isEmpty()) {
                e.ok = true;
                return e;
            }
            Transaction t;
            bool geschrieben = false;
            // When no reply was known the whole row is inserted; the primary case of a first reply
            // needs no comparison.
            if (!gelesen.vorhanden) {
                QSqlQuery ins = prepare(QStringLiteral(
                    "insert into antwort (person_fk, fest_fk, eingeladen, gesendet, antwort, antwort_am, antwort_wie, "
                    "menue_fk) values (:p, :f, :eingeladen, :gesendet, :antwort, :antwort_am, :antwort_wie, :menue_fk)"));
                ins.bindValue(QStringLiteral(":p"), neu.person);
                ins.bindValue(QStringLiteral(":f"), neu.fest);
                // The placeholder names are built from the column names and have to match those
                // written out in the insert above.
                for (const Feld &f : felder)
                    ins.bindValue(QLatin1Char(':') + QLatin1String(f.spalte), f.wert(neu));
                // Called directly rather than through the helper exec(), so that a duplicate key
                // can be examined here and lead on to the update below instead of ending the save.
                if (ins.exec())
                    geschrieben = true;
                else if (ins.lastError().nativeErrorCode() != QLatin1String("1062"))
                    exec(ins); // raises the server's refusal
                // 1062: another planner stored a reply meanwhile; what he
                // left at "invited, open" does not collide with this save.
            }
            if (!geschrieben) {
                // set holds the new values and where the old ones, for the open fields only. A
                // change by someone else to any other field therefore does not stop this update.
                // The comparison uses <=> because = is not true for NULL against NULL, and an
                // empty date or meal would never match.
                QStringList set, where;
                for (int i : offen) {
                    set << QStringLiteral("%1 = :n_%1").arg(QLatin1String(felder[i].spalte));
                    where << QStringLiteral("%1 <=> :o_%1").arg(QLatin1String(felder[i].spalte));
                }
                QSqlQuery up = prepare(QStringLiteral("update antwort set ") + set.join(QStringLiteral(", ")) +
                                       QStringLiteral(" where person_fk = :p and fest_fk = :f and ") +
                                       where.join(QStringLiteral(" and ")));
                for (int i : offen) {
                    // Each column is bound twice, so the prefixes n_ for new and o_ for old keep
                    // the placeholders apart.
                    up.bindValue(QStringLiteral(":n_") + QLatin1String(felder[i].spalte), felder[i].wert(neu));
                    // A row that was missing when read held the defaults.
                    up.bindValue(QStringLiteral(":o_") + QLatin1String(felder[i].spalte), felder[i].wert(gelesen));
                }
                up.bindValue(QStringLiteral(":p"), neu.person);
                up.bindValue(QStringLiteral(":f"), neu.fest);
                exec(up);
                // Zero rows means that an open field no longer holds the value read, or that the
                // reply has been deleted.
                geschrieben = up.numRowsAffected() > 0;
            }
            if (geschrieben) {
                t.commit();
                e.ok = true;
                return e;
            }
            // Someone else was first: what he changed that this save changes too.
            const AntwortStand aktuell = lies_antwort(neu.person, neu.fest);
            // Ends this round's transaction before the planner is asked, so that it does not stay
            // open while the question waits for an answer.
            t.commit();
            QStringList kollisionen;
            // A real collision needs a stored value that is neither the one wanted nor the one
            // read. With offen read and zugesagt wanted, a stored abgesagt collides, while
            // zugesagt agrees already and offen was not touched.
            for (int i : offen)
                if (!gleich(felder[i], aktuell, neu) && !gleich(felder[i], aktuell, gelesen))
                    kollisionen << QStringLiteral("%1: dort „%2“, hier „%3“")
                                       .arg(QLatin1String(felder[i].titel), felder[i].zeige(aktuell),
                                            felder[i].zeige(neu));
            if (!kollisionen.isEmpty()) {
                const QString frage =
                    QStringLiteral("Die Antwort von %1 zum Fest „%2“ wurde inzwischen an anderer Stelle geändert (%3). "
                                   "Sollen die Werte von hier gespeichert werden?")
                        .arg(gastName(neu.person), festName(neu.fest), kollisionen.join(QStringLiteral("; ")));
                // The planner is asked once per save. If a later round collides again the save
                // gives up, because the consent was given for other values than those stored now.
                if (gefragt || !msg::confirm(frage)) {
                    e.fehler = QStringLiteral("Die Antwort wurde nicht gespeichert; an anderer Stelle gespeichert ist: ") +
                               kollisionen.join(QStringLiteral("; ")) + QLatin1Char('.');
                    return e;
                }
                gefragt = true;
            }
            // The other planner's values stay where this save changes nothing.
            AntwortStand ziel = aktuell;
            // Starts from the stored state and lays this planner's changed fields over it, always
            // from neu_in, so that a merge never builds on an earlier merge.
            for (int i : geaendert)
                uebernimm(ziel, neu_in, i);
            // The next round compares with what is stored now, and its insert or update is chosen
            // by whether that reply exists.
            gelesen = aktuell;
            neu = ziel;
        }
        e.fehler = QStringLiteral("Die Antwort wurde inzwischen mehrmals an anderer Stelle geändert und nicht "
                                  "gespeichert. Bitte noch einmal speichern.");
        msg::error(e.fehler);
        return e;
    } catch (const DbError &error) {
        // Covers each database error raised inside the rounds, including those from looking up
        // names for the question.
        e.fehler = error.message() + QStringLiteral(" Die Antwort kann nicht gespeichert werden.");
        msg::error(e.fehler);
        return e;
    }
}

namespace {

// Refuses a bulk change (AppError) when anders names guests another planner
// changed since the list was read.
void nicht_wie_gelesen(const QStringList &anders)
{
    if (!anders.isEmpty())
        throw AppError(QStringLiteral("Inzwischen an anderer Stelle geändert: %1; nichts geändert. Die Liste zeigt "
                                      "jetzt den neuen Stand.")
                           .arg(anders.join(QStringLiteral(", "))));
}

// Refuses (AppError) when a guest of gelesen holds another reply than the
// list showed and than the one being set. The rows are locked until the
// transaction ends, so no planner changes them between this look and the write.
void wie_gelesen(int fest, const Gelesen &gelesen, Antwort antwort)
{
    // Without a read state there is nothing to compare, and liste() would give an empty list.
    if (gelesen.isEmpty())
        return;
    // Reduces each guest's row to one letter: O without a reply, N when not invited, otherwise the
    // stored code. The guests are sorted by name for the message.
    QSqlQuery q = prepare(QStringLiteral("select o.PERSON_FK, if(a.person_fk is null, 'O', if(a.eingeladen = 0, 'N', "
                                         "a.antwort)), concat_ws(' ', p.vorname, p.name) from ordnung o join person p "
                                         "on p.person_pk = o.PERSON_FK left join antwort a on a.person_fk = o.PERSON_FK "
                                         "and a.fest_fk = o.STIMME_FK where o.STIMME_FK = :f and o.PERSON_FK in (%1) "
                                         "order by p.name, p.vorname, o.PERSON_FK for update")
                              .arg(liste(gelesen.keys())));
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    const char ziel = char(code(antwort).unicode());
    QStringList anders;
    QSet<int> da;
    while (q.next()) {
        const int person = q.value(0).toInt();
        da.insert(person);
        const QString c = q.value(1).toString();
        // N is kept apart before decoding, because aus_code would read it as open.
        char jetzt = c == QLatin1String("N") ? 'N' : char(code(aus_code(c)).unicode());
        // A guest who already has the wanted reply is no obstacle. If the list showed O and Z is
        // being set, a guest now at A is reported and one now at Z is not.
        if (jetzt != gelesen.value(person) && jetzt != ziel)
            anders << QStringLiteral("%1 (jetzt %2)")
                          .arg(q.value(2).toString(), jetzt == 'N' ? QStringLiteral("nicht eingeladen")
                                                                   : text(aus_code(QString(QLatin1Char(jetzt)))));
    }
    // Guests the query did not return are no longer on the event's list. An entry with the value 0
    // is not reported for that.
    for (auto i = gelesen.cbegin(); i != gelesen.cend(); ++i)
        if (i.value() != 0 && !da.contains(i.key()))
            anders << QStringLiteral("%1 (nicht mehr auf der Liste)").arg(gastName(i.key()));
    nicht_wie_gelesen(anders);
}

} // namespace

// Sets one reply for several guests of an event, and the meal too if one is given. All checks come
// before the first write: the guests exist, they are on the list, the event has the meal, and the
// replies are as the caller read them.
void setze_antworten(int fest, const QList<int> &eingabe, Antwort antwort, const std::optional<QString> &menue,
                     const Gelesen &gelesen)
{
    const QList<int> personen = eindeutig(eingabe);
    Transaction t;
    alle_da(personen);
    QSqlQuery fehlen = prepare(QStringLiteral("select p.person_pk from person p where p.person_pk in (%1) and not exists "
                                              "(select 1 from ordnung o where o.PERSON_FK = p.person_pk and "
                                              "o.STIMME_FK = :f) order by p.person_pk")
                                   .arg(liste(personen)));
    fehlen.bindValue(QStringLiteral(":f"), fest);
    exec(fehlen);
    // Collects all guests who are not on the list, so that the message names them together rather
    // than one per attempt.
    QStringList nicht;
    while (fehlen.next())
        nicht << fehlen.value(0).toString();
    if (!nicht.isEmpty())
        throw AppError(QStringLiteral("Nicht auf der Liste des Festes „%1“: %2; nichts geändert.")
                           .arg(festName(fest), nicht.join(QStringLiteral(", "))));
    // A missing menue leaves the stored meals alone. The key is looked up within this event, so a
    // meal of the same name at another event does not match.
    int menuePk = 0;
    if (menue) {
        QSqlQuery m = prepare(QStringLiteral("select menue_pk from menue where fest_fk = :f and name = :n"));
        m.bindValue(QStringLiteral(":f"), fest);
        m.bindValue(QStringLiteral(":n"), *menue);
        exec(m);
        if (!m.next())
            throw AppError(QStringLiteral("Das Fest „%1“ hat kein Menü „%2“; nichts geändert.").arg(festName(fest), *menue));
        menuePk = m.value(0).toInt();
    }
    // Has to run inside this transaction and before the insert, since the row locks it takes last
    // only until the commit.
    wie_gelesen(fest, gelesen, antwort);
    // Companions get the same reply as their host. The select below reads from ordnung, so a
    // companion who is not on this event's list gets no row.
    const QString wer = QStringLiteral("(o.PERSON_FK in (%1) or exists (select 1 from person b where b.person_pk = "
                                       "o.PERSON_FK and b.begleitung_von in (%1)))")
                            .arg(liste(personen));
    // Only the reply (and its day) changes; when it was sent, how it came and
    // what else another planner stored stay as they are.
    QSqlQuery q = prepare(QStringLiteral("insert into antwort (person_fk, fest_fk, antwort, antwort_am) "
                                         "select o.PERSON_FK, o.STIMME_FK, :a, :am from ordnung o where o.STIMME_FK = :f "
                                         "and ") +
                          wer +
                          QStringLiteral(" on duplicate key update antwort_am = if(antwort.antwort = values(antwort), "
                                         "antwort.antwort_am, values(antwort_am)), antwort = values(antwort)"));
    // The order in the update part above matters, because MySQL assigns from left to right:
    // antwort_am compares with the old reply, which would already be the new one if antwort came
    // first. A guest who accepted earlier and is set to accepted again thus keeps the original
    // day.
    q.bindValue(QStringLiteral(":a"), QString(code(antwort)));
    // An open reply has no day, so going back to open clears the date.
    q.bindValue(QStringLiteral(":am"), antwort == Antwort::offen ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(heute()));
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    // Runs after the insert, when each chosen guest has a reply row to update. Unlike the reply,
    // the meal is set for the chosen guests only, not for their companions.
    if (menue) {
        QSqlQuery m = prepare(QStringLiteral("update antwort set menue_fk = :m where fest_fk = :f and person_fk in (%1)")
                                  .arg(liste(personen)));
        m.bindValue(QStringLiteral(":m"), menuePk);
        m.bindValue(QStringLiteral(":f"), fest);
        exec(m);
    }
    t.commit();
}

// Counts the guests on the event's list who are invited. A missing reply row counts as invited and
// open through ifnull; a guest marked as not invited is in none of the figures.
Zahlen zahlen(int fest)
{
    Zahlen z;
    const QString von = QStringLiteral(
        " from ordnung o join person p on p.person_pk = o.PERSON_FK left join antwort a on a.person_fk = o.PERSON_FK "
        "and a.fest_fk = o.STIMME_FK where o.STIMME_FK = :f ");
    QSqlQuery q = prepare(QStringLiteral("select count(*), "
                                         "sum(a.antwort = 'Z'), sum(a.antwort = 'A'), sum(ifnull(a.antwort, 'O') = 'O'), "
                                         "sum(a.antwort = 'Z' and ") +
                          gruppeSql + QStringLiteral(" = 'K')") + von +
                          QStringLiteral("and ifnull(a.eingeladen, 1) = 1"));
    q.bindValue(QStringLiteral(":f"), fest);
    q.bindValue(QStringLiteral(":grenze"), kindGrenze());
    exec(q);
    // For an empty list count gives 0 while the sums give NULL, which toInt() reads as 0.
    if (q.next()) {
        z.eingeladen = q.value(0).toInt();
        z.zugesagt = q.value(1).toInt();
        z.abgesagt = q.value(2).toInt();
        z.offen = q.value(3).toInt();
        z.kinder = q.value(4).toInt();
        // kinder counts only children who have accepted, so the rest of the acceptances are
        // adults: 10 accepted with 3 children leaves 7.
        z.erwachsene = z.zugesagt - z.kinder;
    }
    // Each meal of the event is listed, also with 0 guests: the conditions on the reply stand in
    // the join, as a where would drop meals nobody chose. Counting o.PERSON_FK leaves out replies
    // of people who are not on the list.
    QSqlQuery m = prepare(QStringLiteral("select m.name, count(o.PERSON_FK) from menue m left join antwort a on "
                                         "a.menue_fk = m.menue_pk and a.fest_fk = m.fest_fk and a.antwort = 'Z' and "
                                         "a.eingeladen = 1 left join ordnung o on o.PERSON_FK = a.person_fk and "
                                         "o.STIMME_FK = a.fest_fk where m.fest_fk = :f group by m.menue_pk, m.name "
                                         "order by m.menue_pk"));
    m.bindValue(QStringLiteral(":f"), fest);
    exec(m);
    while (m.next())
        z.menues.append({m.value(0).toString(), m.value(1).toInt()});
    // Counts accepted guests per allergen, so one with two allergens appears in two lines and the
    // sum may exceed the number of guests. Allergens nobody has are not listed.
    QSqlQuery al = prepare(QStringLiteral("select pa.allergen, count(*) from ordnung o join antwort a on a.person_fk = "
                                          "o.PERSON_FK and a.fest_fk = o.STIMME_FK and a.antwort = 'Z' and "
                                          "a.eingeladen = 1 join person_allergen pa on pa.person_fk = o.PERSON_FK "
                                          "where o.STIMME_FK = :f group by pa.allergen order by pa.allergen"));
    al.bindValue(QStringLiteral(":f"), fest);
    exec(al);
    // The stored number minus one is the position in allergene(); a number outside the list is
    // shown as it is.
    while (al.next())
        z.allergene.append({allergene().value(al.value(0).toInt() - 1, al.value(0).toString()), al.value(1).toInt()});
    return z;
}

QStringList zahlen_zeilen(const Zahlen &z)
{
    QStringList l{QStringLiteral("Eingeladen: %1").arg(z.eingeladen), QStringLiteral("Zugesagt: %1").arg(z.zugesagt),
                  QStringLiteral("Abgesagt: %1").arg(z.abgesagt),     QStringLiteral("Offen: %1").arg(z.offen),
                  QStringLiteral("Erwachsene: %1").arg(z.erwachsene), QStringLiteral("Kinder: %1").arg(z.kinder)};
    for (const auto &[name, n] : z.menues)
        l << QStringLiteral("Menü %1: %2").arg(name).arg(n);
    for (const auto &[name, n] : z.allergene)
        l << QStringLiteral("Allergen %1: %2").arg(name).arg(n);
    return l;
}

// Finds an event by key or by name and returns 0 if there is none. Input that reads as a number is
// tried as a key first; among events of the same name the lowest key wins.
int fest_suchen(const QString &s)
{
    bool zahl = false;
    const int pk = s.trimmed().toInt(&zahl);
    QSqlQuery q = prepare(zahl ? QStringLiteral("select stimme_pk from stimme where stimme_pk = :s")
                               : stamm_regeln::namensvergleich_einsetzen(QStringLiteral(
                                     "select stimme_pk from stimme where art_stimme collate {namensvergleich} = :s "
                                     "order by stimme_pk")));
    q.bindValue(QStringLiteral(":s"), zahl ? QVariant(pk) : QVariant(s.trimmed()));
    exec(q);
    if (q.next())
        return q.value(0).toInt();
    // Text was already looked up as a name above, so only a number gets a second look.
    if (!zahl)
        return 0;
    // An event may be called "2025".
    QSqlQuery n = prepare(stamm_regeln::namensvergleich_einsetzen(QStringLiteral(
        "select stimme_pk from stimme where art_stimme collate {namensvergleich} = :s order by stimme_pk")));
    n.bindValue(QStringLiteral(":s"), s.trimmed());
    exec(n);
    return n.next() ? n.value(0).toInt() : 0;
}

// The order has to match the cells export_zeilen puts into each row, and its sort uses the first
// three columns.
QStringList export_ueberschrift()
{
    return {QStringLiteral("Haushalt"), QStringLiteral("Name"),         QStringLiteral("Vorname"),
            QStringLiteral("Antwort"),  QStringLiteral("Menü"),         QStringLiteral("Allergene"),
            QStringLiteral("Altersgruppe"), QStringLiteral("Tisch")};
}

// One row per guest on the event's list, including those not invited or without a reply, sorted by
// household, surname and first name.
QList<QStringList> export_zeilen(int fest)
{
    // A statement naming the seating tables fails where they do not exist, so the table column is
    // then selected as null. It stays in the result either way, because the values below are read
    // by position.
    const bool sitzplan = sitzplanDa();
    QSqlQuery q = prepare(
        QStringLiteral("select p.person_pk, p.haushalt_fk, h.name as hname, p.name, p.vorname, a.eingeladen, a.antwort, "
                       "m.name as menue, (select group_concat(pa.allergen order by pa.allergen) from person_allergen pa "
                       "where pa.person_fk = p.person_pk) as allergene, p.ernaehrung, ") +
        gruppeSql + QStringLiteral(" as gruppe, ") +
        (sitzplan ? QStringLiteral("(select t.name from gast g join sp_gast sg on sg.gast_fk = g.gast_pk join sp_tisch t "
                                   "on t.tisch_pk = sg.tisch_fk where g.person_fk = p.person_pk and g.fest_fk = "
                                   "o.STIMME_FK limit 1)")
                  : QStringLiteral("null")) +
        QStringLiteral(" as tisch from ordnung o join person p on p.person_pk = o.PERSON_FK left join haushalt h on "
                       "h.haushalt_pk = p.haushalt_fk left join antwort a on a.person_fk = o.PERSON_FK and a.fest_fk = "
                       "o.STIMME_FK left join menue m on m.menue_pk = a.menue_fk where o.STIMME_FK = :f"));
    q.bindValue(QStringLiteral(":f"), fest);
    q.bindValue(QStringLiteral(":grenze"), kindGrenze());
    exec(q);
    // Households without a typed name are named after their members.
    QHash<int, QString> haushaltNamen;
    QList<QStringList> rows;
    while (q.next()) {
        QString haushalt = q.value(2).toString();
        if (!q.value(1).isNull() && haushalt.isEmpty()) {
            // The derived name is kept per household, so a family of five costs one call of
            // lies_haushalt instead of five.
            const int h = q.value(1).toInt();
            if (!haushaltNamen.contains(h))
                haushaltNamen.insert(h, lies_haushalt(h).name);
            haushalt = haushaltNamen.value(h);
        }
        QStringList allergenNamen;
        // The numbers arrive as one text: "1,7" becomes "Gluten, Milch". An entry without a name
        // in the list is shown as stored.
        for (const QString &a : q.value(8).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            allergenNamen << allergene().value(a.toInt() - 1, a);
        QString bedarf = allergenNamen.join(QStringLiteral(", "));
        // The free text follows after a semicolon, "Gluten, Milch; vegan", or stands alone when
        // there are no allergens.
        if (!q.value(9).toString().isEmpty())
            bedarf += (bedarf.isEmpty() ? QString() : QStringLiteral("; ")) + q.value(9).toString();
        // The same rule as in zahlen: no reply row means invited.
        const bool eingeladen = q.value(5).isNull() || q.value(5).toInt() != 0;
        QStringList row;
        row << haushalt << q.value(3).toString() << q.value(4).toString()
            << (eingeladen ? text(aus_code(q.value(6).toString())) : QStringLiteral("nicht eingeladen"))
            << q.value(7).toString() << bedarf
            << (q.value(10).toString() == QLatin1String("K") ? QStringLiteral("Kind") : QStringLiteral("Erwachsen"))
            << q.value(11).toString();
        rows << row;
    }
    // Sorted here rather than by the server because the household name may have been derived
    // above, and with German rules so that umlauts do not end up after Z. Guests without a
    // household have an empty first cell and come first.
    QCollator deutsch{QLocale(QLocale::German, QLocale::Germany)};
    std::stable_sort(rows.begin(), rows.end(), [&](const QStringList &a, const QStringList &b) {
        for (int i : {0, 1, 2}) {
            const int c = deutsch.compare(a.at(i), b.at(i));
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    return rows;
}

QByteArray export_datei(int fest, bool utf8)
{
    QByteArray out;
    // Takes the cells by value because it changes them; the parameter hides the table felder of
    // this file.
    const auto zeile = [&](QStringList felder) {
        // The same cells as the address export: a tab or line break would start
        // a new column or row, a mark turning the text around would hide what a
        // name says, and a spreadsheet would run "=…" or "+…" as a formula.
        for (QString &f : felder)
            f = adress_format::zelle(f);
        const QString text = felder.join(QLatin1Char('\t'));
        // The encoding is applied line by line, for the heading as well as the rows, and no byte
        // order mark is put in front.
        out += utf8 ? text.toUtf8() : export_dateien::cp1252(text);
        out += "\r\n";
    };
    zeile(export_ueberschrift());
    for (const QStringList &r : export_zeilen(fest))
        zeile(r);
    return out;
}

QString merkmal_text(Merkmal m)
{
    switch (m) {
    case Merkmal::eingeladen:
        return QStringLiteral("Zum Essen eingeladen");
    case Merkmal::versendet:
        return QStringLiteral("Einladung versendet");
    case Merkmal::verdankt:
        return QStringLiteral("Geschenk verdankt");
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enumeration.
    case Merkmal::antwort_erhalten:
        break;
    }
    return QStringLiteral("Antwort erhalten");
}

void setze_merkmal(const QList<int> &eingabe, Merkmal m, bool an)
{
    const QList<int> personen = eindeutig(eingabe);
    // The column names do not all follow the enumerators: versendet is stored in geschenk and
    // verdankt in danke. These are columns of person, so the mark holds for the guest as a whole
    // and is separate from the replies per event in the table antwort.
    const char *spalte = m == Merkmal::eingeladen ? "eingeladen"
                         : m == Merkmal::versendet ? "geschenk"
                         : m == Merkmal::verdankt  ? "danke"
                                                   : "antwort";
    Transaction t;
    alle_da(personen);
    QSqlQuery q = prepare(QStringLiteral("update person set %1 = :v where person_pk in (%2)")
                              .arg(QLatin1String(spalte), liste(personen)));
    q.bindValue(QStringLiteral(":v"), an ? 1 : 0);
    exec(q);
    t.commit();
}

// Puts the guests and their companions on the event's list and returns the number of rows added.
// Guests already on it are left as they are and not counted.
int zu_fest(const QList<int> &eingabe, int fest)
{
    const QList<int> personen = eindeutig(eingabe);
    Transaction t;
    alle_da(personen);
    // The assignment's key says who is on the list already, also when a
    // second planner adds the same guest at this moment. Companions come along.
    QSqlQuery q = prepare(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) select p.person_pk, s.stimme_pk "
                                         "from person p join stimme s on s.stimme_pk = :f where p.person_pk in (%1) "
                                         "or p.begleitung_von in (%1) on duplicate key update PERSON_FK = PERSON_FK")
                              .arg(liste(personen)));
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    // The join with stimme yields nothing for an unknown event, but zero rows also result when
    // everyone is on the list already. festName tells the two apart by returning the bare key for
    // an event it cannot find.
    if (q.numRowsAffected() == 0 && festName(fest) == QString::number(fest))
        throw AppError(QStringLiteral("Das Fest %1 gibt es nicht.").arg(fest));
    const int n = q.numRowsAffected();
    t.commit();
    return n;
}

// Takes the guests and their companions off the list together with their replies to this event.
// The result counts the list entries removed, companions included, not the replies.
int aus_fest(const QList<int> &eingabe, int fest)
{
    const QList<int> personen = eindeutig(eingabe);
    Transaction t;
    alle_da(personen);
    // A companion comes with its guest: it does not stay on the list alone.
    const QString wer = QStringLiteral("(%2 in (%1) or %2 in (select b.person_pk from person b where b.begleitung_von in "
                                       "(%1)))")
                            .arg(liste(personen));
    // The first arg() filled %1 with the keys and left %2 open; it is filled here, and again
    // below, with the column name the respective table uses.
    QSqlQuery a = prepare(QStringLiteral("delete from antwort where fest_fk = :f and ") + wer.arg(QStringLiteral("person_fk")));
    a.bindValue(QStringLiteral(":f"), fest);
    exec(a);
    QSqlQuery q = prepare(QStringLiteral("delete from ordnung where STIMME_FK = :f and ") + wer.arg(QStringLiteral("PERSON_FK")));
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    const int n = q.numRowsAffected();
    t.commit();
    return n;
}

// Sets the meal of the chosen guests, without their companions; 0 takes the meal away. Guests who
// are not on the event's list are passed over silently, as the insert reads from ordnung.
void setze_menue(int fest, const QList<int> &eingabe, int menue, const QHash<int, int> &gelesen)
{
    const QList<int> personen = eindeutig(eingabe);
    Transaction t;
    alle_da(personen);
    // Makes sure the meal belongs to this event, as the key alone could be that of another event's
    // meal.
    if (menue > 0) {
        QSqlQuery m = prepare(QStringLiteral("select count(*) from menue where menue_pk = :m and fest_fk = :f"));
        m.bindValue(QStringLiteral(":m"), menue);
        m.bindValue(QStringLiteral(":f"), fest);
        exec(m);
        if (!m.next() || m.value(0).toInt() != 1)
            throw AppError(QStringLiteral("Das Fest „%1“ hat dieses Menü nicht; nichts geändert.").arg(festName(fest)));
    }
    if (!gelesen.isEmpty()) {
        // Locked until the end, so no planner changes them between this look and the write.
        QSqlQuery g = prepare(QStringLiteral("select o.PERSON_FK, ifnull(a.menue_fk, 0), concat_ws(' ', p.vorname, "
                                             "p.name) from ordnung o join person p on p.person_pk = o.PERSON_FK left "
                                             "join antwort a on a.person_fk = o.PERSON_FK and a.fest_fk = o.STIMME_FK "
                                             "where o.STIMME_FK = :f and o.PERSON_FK in (%1) order by p.name, "
                                             "p.vorname, o.PERSON_FK for update")
                                  .arg(liste(gelesen.keys())));
        g.bindValue(QStringLiteral(":f"), fest);
        exec(g);
        QStringList anders;
        while (g.next()) {
            const int jetzt = g.value(1).toInt();
            // Reported only when the stored meal is neither the one the list showed nor the one
            // being set. With 3 read and 5 wanted, a stored 4 stops the change, while 3 and 5 let
            // it pass; no meal counts as 0.
            if (jetzt != gelesen.value(g.value(0).toInt()) && jetzt != menue)
                anders << QStringLiteral("%1 (jetzt %2)").arg(g.value(2).toString(), menueName(jetzt));
        }
        nicht_wie_gelesen(anders);
    }
    // A guest without a reply gets a row that names only the meal, with the table's defaults for
    // the rest; for an existing reply nothing but the meal changes.
    QSqlQuery q = prepare(QStringLiteral("insert into antwort (person_fk, fest_fk, menue_fk) select o.PERSON_FK, "
                                         "o.STIMME_FK, :m from ordnung o where o.STIMME_FK = :f and o.PERSON_FK in (%1) "
                                         "on duplicate key update menue_fk = values(menue_fk)")
                              .arg(liste(personen)));
    // Turns 0 into NULL, so taking the meal away does not point to a row that does not exist.
    q.bindValue(QStringLiteral(":m"), nullbar(menue));
    q.bindValue(QStringLiteral(":f"), fest);
    exec(q);
    t.commit();
}

} // namespace gaeste
