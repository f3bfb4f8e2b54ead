/*
 * Writes test data as SQL text instead of bound values: Values turns each value into a literal,
 * and BulkInsert joins the literals into rows and sends them in batches. fillMasterData has to run
 * before addGuests, which draws its foreign keys from the key ranges written there. All random
 * choices of addGuests come from one generator in sequence, so adding, removing or moving a draw,
 * or changing the length of a list, changes the guests generated after it for the same seed. A
 * statement that fails ends the run through the DbError thrown by exec.
 */
#include "guest_generator.h"

#include "db/app_error.h"
#include "db/sql_util.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>

#include <random>

namespace bench {

namespace {

const char *const familyNames[] = {
    "Müller",     "Meier",      "Schmid",   "Keller",    "Weber",   "Huber",         "Schneider",  "Meyer",
    "Steiner",    "Fischer",    "Gerber",   "Brunner",   "Baumann", "Frei",          "Zimmermann", "Moser",
    "Widmer",     "Wyss",       "Graf",     "Roth",      "Bühler",  "Schärer",       "Häfliger",   "Zürcher",
    "Känzig",     "Lüthi",      "Jäggi",    "Bösch",     "Märki",   "Schönenberger", "Köhler",     "Krüger",
    "Groß",       "Weiß",       "Böhm",     "Löffler",   "Nägeli",  "Grünig",        "Stöckli",    "Wälti",
    "Hänni",      "Rüegg",      "Bärtschi", "Kübler",    "Schäfer", "Jünger",        "Fässler",    "Dürr",
    "Hofstetter", "von Gunten", "Imhof",    "Aebischer", "Zbinden", "Kälin",         "Schüpbach",  "Tschümperlin",
};

const char *const firstNames[] = {
    "Hans",   "Anna",  "Jürg",   "Zoë",     "Käthi",    "Ursula",    "René",   "Chloé",  "Lukas", "Mia",
    "Jörg",   "Björn", "Sören",  "Bärbel",  "Günter",   "Léa",       "Noé",    "Andrea", "Beat",  "Regula",
    "Reto",   "Urs",   "Verena", "Daniela", "Thomas",   "Martin",    "Monika", "Ruedi",  "Heidi", "Fritz",
    "Sandra", "Marco", "Céline", "Jérôme",  "Matthias", "Franziska", "Priska", "Sämi",   "Köbi",  "Müsli",
};

const char *const streets[] = {
    "Bahnhofstrasse", "Hauptstrasse",        "Dorfstrasse",    "Kirchweg",      "Schulstrasse",
    "Seestrasse",     "Lindenweg",           "Rosenweg",       "Gartenstrasse", "Grünaustrasse",
    "Rämistrasse",    "Zürichstrasse",       "Bärenplatz",     "Königstraße",   "Mühlegasse",
    "Kramgasse",      "Schützenmattstrasse", "Allmendstrasse", "Sonnenrain",    "Höheweg",
    "Brückenstraße",  "Am Mühlbach",         "Oberdorf",       "Gässli",
};

struct Town
{
    const char *name;
    // The first postal code of the town; fillMasterData counts up from it each time the town comes
    // round again.
    int plz;
};

const Town towns[] = {
    {"Bern", 3000},         {"Zürich", 8000},     {"Basel", 4000},       {"Luzern", 6000},
    {"St. Gallen", 9000},   {"Aarau", 5000},      {"Biel/Bienne", 2500}, {"Thun", 3600},
    {"Winterthur", 8400},   {"Chur", 7000},       {"Fribourg", 1700},    {"Solothurn", 4500},
    {"Schaffhausen", 8200}, {"Zug", 6300},        {"Olten", 4600},       {"Burgdorf", 3400},
    {"Langenthal", 4900},   {"Küsnacht", 8700},   {"Münsingen", 3110},   {"Köniz", 3098},
    {"Wädenswil", 8820},    {"Frauenfeld", 8500}, {"Rüti", 8630},        {"Zürich-Höngg", 8049},
    {"Baden", 5400},        {"München", 80331},   {"Köln", 50667},       {"Düsseldorf", 40210},
    {"Nürnberg", 90402},    {"Würzburg", 97070},  {"Lörrach", 79539},    {"Görlitz", 2826},
    {"Tübingen", 72070},    {"Göttingen", 37073}, {"Lübeck", 23552},     {"Saarbrücken", 66111},
    {"Osnabrück", 49074},   {"Konstanz", 78462},  {"Freiburg", 79098},   {"Überlingen", 88662},
};

const char *const gifts[] = {
    "Weinflasche",
    "Blumenstrauss",
    "Gutschein Buchhandlung",
    "Käseplatte",
    "Geschirrset",
    "Fondue-Caquelon",
    "Bild vom Künstler",
    "Hotelgutschein",
    "Kochbuch «Grossmutters Küche»",
    "Bargeld im Couvert",
    "Schokolade",
    "Olivenöl & Essig",
    "Vase",
    "Reisekoffer",
};

// Two of the ten entries are empty, so about one guest in five has no text here.
const char *const knownThrough[] = {"",         "",        "Verein",     "Arbeit", "Schule",
                                    "Nachbarn", "Familie", "Turnverein", "Chor",   "Studium"};

const char *const remarks[] = {
    "Vegetarier",          "Bringt Partnerin mit",
    "Allergie: Nüsse",     "Sitzt gern am Fenster",
    "Kommt später",        "Rollstuhl",
    "Spricht Französisch", "Nicht neben Onkel Fritz setzen",
    "Glutenfrei",          "Übernachtet im Hotel",
};

// At 1000 rows, 100000 guests take 100 INSERT statements for person. A larger value makes each
// statement longer, and the server refuses one that exceeds its max_allowed_packet.
const int rowsPerInsert = 1000;

// Values of a bulk INSERT: generated here, quoted by the driver.
class Values
{
public:
    explicit Values(QSqlDatabase db) : m_db(db) {}

    // The result already carries its quotes and escapes, so it goes into a row as it is; quoting
    // it again would corrupt the value.
    QString text(const QString &s) const
    {
        QSqlField field(QString(), QMetaType(QMetaType::QString));
        field.setValue(s);
        return m_db.driver()->formatValue(field);
    }
    static QString number(long long n) { return QString::number(n); }
    // An ISO date holds only digits and hyphens, so plain quotes are enough and the driver is not
    // asked.
    static QString date(const QDate &d) { return QLatin1Char('\'') + d.toString(Qt::ISODate) + QLatin1Char('\''); }

private:
    QSqlDatabase m_db;
};

void exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DbError(sql_util::errorText(query.lastError()));
}

// Collects rows and sends them as multi-row INSERTs.
class BulkInsert
{
public:
    // head is the statement up to and including the column list; flush appends the word values and
    // the rows.
    BulkInsert(QSqlDatabase db, QString head) : m_db(db), m_head(std::move(head)) {}

    // The values must be finished SQL literals in the column order of the head, since they are
    // joined unchecked. The row that fills the batch also sends it, so add can throw DbError.
    void add(const QStringList &values)
    {
        m_rows << QLatin1Char('(') + values.join(QLatin1String(", ")) + QLatin1Char(')');
        ++m_count;
        if (m_rows.size() >= rowsPerInsert)
            flush();
    }
    // Has to be called once after the last add, because no destructor sends the remainder: of 2500
    // rows, add sends 2000 and the last 500 wait here.
    void flush()
    {
        // Without this, a row count that is an exact multiple of the batch size would end in an
        // INSERT with no rows, which is a syntax error.
        if (m_rows.isEmpty())
            return;
        exec(m_db, m_head + QLatin1String(" values ") + m_rows.join(QLatin1String(",\n")));
        m_rows.clear();
    }
    // Counts every row added, whether sent or still waiting; flush does not reset it.
    int count() const { return m_count; }

private:
    QSqlDatabase m_db;
    QString m_head;
    QStringList m_rows;
    int m_count = 0;
};

// N is deduced from the array, so a list can grow or shrink without a length to adjust elsewhere.
template <typename T, std::size_t N> const T &pick(const T (&list)[N], std::mt19937 &rng)
{
    return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// Both ends are included, and low must not exceed high. between(rng, 0, 9) > 0 is thus true nine
// times in ten.
int between(std::mt19937 &rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

QString ascii(QString s)
{
    const std::pair<const char *, const char *> map[] = {{"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"},
                                                         {"é", "e"},  {"è", "e"},  {"ë", "e"},  {" ", ""}};
    // Lower case comes first because the map lists only small letters: "Überall" would otherwise
    // keep its umlaut.
    s = s.toLower();
    for (const auto &[from, to] : map)
        s.replace(QString::fromUtf8(from), QLatin1String(to));
    return s;
}

} // namespace

// The keys are written explicitly and without gaps, because addGuests picks them by number: events
// 1 to 6, number kinds and salutations 1 to 4, places 1 to places.
void fillMasterData(QSqlDatabase db, int places)
{
    const Values v(db);
    exec(db, QStringLiteral("delete from stimme"));
    exec(db, QStringLiteral("delete from nummer"));
    exec(db, QStringLiteral("delete from anrede"));
    exec(db, QStringLiteral("delete from ort"));
    exec(db, QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (1, 'Hochzeit'), (2, 'Polterabend'), "
                            "(3, 'Apéro'), (4, 'Brunch'), (5, 'Taufe'), (6, 'Geburtstag')"));
    exec(db, QStringLiteral("insert into nummer (nummer_pk, art_nummer) values (1, 'Tel.'), (2, 'Natel'), "
                            "(3, 'E-Mail'), (4, 'Fax')"));
    exec(db, QStringLiteral("insert into anrede (anrede_pk, anrede_name) values (1, 'Herr'), (2, 'Frau'), "
                            "(3, 'Familie'), (4, 'Herr und Frau')"));
    BulkInsert ort(db, QStringLiteral("insert into ort (ort_pk, plz, ortname)"));
    const int townCount = int(std::size(towns));
    for (int i = 0; i < places; ++i) {
        // The remainder chooses the town and the quotient raises its postal code. With 40 towns, i
        // = 1499 gives town 19, Köniz, and 3098 + 37 = 3135 under the key 1500.
        const Town &t = towns[i % townCount];
        // Bern 3000, Zürich 8000, ..., then Bern 3001, Zürich 8001, ...
        ort.add({Values::number(i + 1), Values::number(t.plz + i / townCount), v.text(QString::fromUtf8(t.name))});
    }
    ort.flush();
}

// places must be at least 1 and no larger than the number given to fillMasterData. With the key
// checks off, the server would accept a guest whose place does not exist.
GeneratedRows addGuests(QSqlDatabase db, int firstKey, int count, int places, unsigned seed)
{
    std::mt19937 rng(seed);
    const Values v(db);
    BulkInsert person(db, QStringLiteral("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, strasse, "
                                         "geburtsdatum, eintritsjahr, eingeladen, haus_nr, geworben, bemerkung, "
                                         "adr_zusatz, geschenk, danke, antwort)"));
    BulkInsert telefon(db, QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer)"));
    BulkInsert ordnung(db, QStringLiteral("insert into ordnung (person_fk, stimme_fk)"));
    BulkInsert geschenk(db, QStringLiteral("insert into geschenk (person_fk, wan, was, danke)"));
    GeneratedRows rows;

    // Rows go out in batches per table, so a number's batch may reach the
    // server before its guest's: the keys are consistent by construction.
    exec(db, QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
    // One transaction around all batches spares the server a commit for every INSERT.
    exec(db, QStringLiteral("start transaction"));
    for (int key = firstKey; key < firstKey + count; ++key) {
        const QString name = QString::fromUtf8(pick(familyNames, rng));
        const QString vorname = QString::fromUtf8(pick(firstNames, rng));
        const bool hasBirthday = between(rng, 0, 9) > 0;
        // The offset reaches 29200 days, so birthdays run from 1930-01-01 to 2009-12-12. About one
        // guest in ten gets the fixed date 1899-12-30 instead.
        const QDate birthday = hasBirthday ? QDate(1930, 1, 1).addDays(between(rng, 0, 80 * 365)) : QDate(1899, 12, 30);
        QString remark;
        if (between(rng, 0, 1)) {
            remark = QString::fromUtf8(pick(remarks, rng));
            // A third of the remarks get a second line, which may repeat the first. The counter
            // below still rises by one, as it counts guests with a remark and not lines.
            if (between(rng, 0, 2) == 0)
                remark += QStringLiteral("\r\n") + QString::fromUtf8(pick(remarks, rng));
            ++rows.remarks;
        }
        // Drawn ahead of the row because the expression below tests it twice: 0 and 1 each stand
        // for one guest in ten, and the other eight get an empty addition.
        const int zusatz = between(rng, 0, 9);
        // The sixteen values match the column list of person by position alone, so a column added
        // or moved there must be added or moved here too.
        person.add({
            Values::number(key),
            Values::number(between(rng, 1, places)),
            Values::number(between(rng, 1, 4)),
            v.text(name),
            v.text(vorname),
            v.text(QString::fromUtf8(pick(streets, rng))),
            Values::date(birthday),
            Values::number(between(rng, 0, 3) ? between(rng, 1970, 2024) : 0),
            Values::number(between(rng, 0, 1)),
            v.text(QString::number(between(rng, 1, 120)) + (between(rng, 0, 5) ? QString() : QStringLiteral("a"))),
            v.text(QString::fromUtf8(pick(knownThrough, rng))),
            remark.isEmpty() ? QStringLiteral("NULL") : v.text(remark),
            v.text(zusatz == 0   ? QStringLiteral("Postfach")
                   : zusatz == 1 ? QStringLiteral("c/o ") + vorname
                                 : QString()),
            Values::number(between(rng, 0, 1)),
            Values::number(between(rng, 0, 1)),
            Values::number(between(rng, 0, 1)),
        });

        const int numbers = between(rng, 1, 3);
        for (int n = 0; n < numbers; ++n) {
            // The first number is always kind 1, so every guest has one of it. Later ones are
            // drawn from 2 to 4 and may repeat a kind.
            const int kind = n == 0 ? 1 : between(rng, 2, 4);
            QString text;
            if (kind == 3)
                text = ascii(vorname) + QLatin1Char('.') + ascii(name) + QStringLiteral("@example.ch");
            else
                text = QStringLiteral("0%1 %2 %3 %4")
                           .arg(kind == 2 ? between(rng, 76, 79) : between(rng, 21, 91))
                           .arg(between(rng, 100, 999))
                           .arg(between(rng, 10, 99))
                           .arg(between(rng, 10, 99));
            telefon.add({Values::number(key), Values::number(kind), v.text(text)});
        }

        const int firstEvent = between(rng, 1, 6);
        ordnung.add({Values::number(key), Values::number(firstEvent)});
        // The second event is the next one, with 6 wrapping round to 1, so it always differs from
        // the first and no guest gets the same event twice.
        if (between(rng, 0, 1))
            ordnung.add({Values::number(key), Values::number(firstEvent % 6 + 1)});

        const int giftCount = between(rng, 0, 3);
        // The dates run from 2010-01-01 to 2023-12-29, which is 5110 days later.
        for (int g = 0; g < giftCount; ++g)
            geschenk.add({Values::number(key), Values::date(QDate(2010, 1, 1).addDays(between(rng, 0, 14 * 365))),
                          v.text(QString::fromUtf8(pick(gifts, rng))), Values::number(between(rng, 0, 1))});
    }
    // The unfinished batches must go out before the commit, or the last rows of a table would be
    // missing.
    person.flush();
    telefon.flush();
    ordnung.flush();
    geschenk.flush();
    exec(db, QStringLiteral("commit"));
    // The setting belongs to the connection, which the caller goes on using. Turning it back on
    // does not check the rows already inserted.
    exec(db, QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));

    rows.guests = person.count();
    rows.numbers = telefon.count();
    rows.events = ordnung.count();
    rows.gifts = geschenk.count();
    return rows;
}

} // namespace bench
