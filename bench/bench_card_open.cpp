// Everything one record card reads when it opens (its seven lookup lists,
// the guest, its gifts, numbers, events and remark), through db_pipe and,
// interleaved in the same run, as the same statements sent by a plain
// QSqlQuery loop. Measured at 10 000 and at 100 000 guests; prints the
// medians, their ratio, the statements each sends and the EXPLAIN of every
// read by key. Creates the database gwbench_cardopen and drops it at the end.
// Needs MYSQL_UNIX_PORT pointing at a server where root logs in without a
// password (scripts/dbserver start).
//
//   bench_card_open [guests=100000] [rounds=200]

#include "bench_util.h"
#include "guest_generator.h"

#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

const QString schema = QStringLiteral("gwbench_cardopen");
const int places = 1500;

// Any box during the run is a failure of the benchmark.
// What a card holds after opening; compared between both ways of reading.
struct Card
{
    QStringList ort, plz, ortId, anrede, anredeId, nummer, nummerId;
    QStringList person;
    QStringList giftIds, giftDates, giftTexts, giftThanked;
    QStringList telIds, telKinds, telNumbers;
    QStringList events;
    QStringList remark;

    bool operator==(const Card &) const = default;
};

// Milliseconds spent in the seven lookup lists of the last card opened.
double lastLookupMs = 0;

Card openThroughPipe(db_pipe &pipe, int key)
{
    QElapsedTimer lookups;
    lookups.start();
    Card c;
    c.ort = pipe.get_ort();
    c.plz = pipe.get_plz();
    c.ortId = pipe.get_ort_id();
    c.anrede = pipe.get_anrede();
    c.anredeId = pipe.get_anrede_id();
    c.nummer = pipe.get_nummer();
    c.nummerId = pipe.get_nummer_id();
    lastLookupMs = lookups.nsecsElapsed() / 1e6;

    int ort_fk = 0, jahr = 0, anrede_fk = 0;
    QString plz;
    QString name, vorname, strasse, ortname, haus_nr, geworben, adr_zusatz, anrede_name;
    QDate geburtsdatum;
    bool eingeladen = false, geschenk = false, danke = false, antwort = false;
    pipe.get_person(key, ort_fk, name, vorname, strasse, plz, ortname, geburtsdatum, jahr, eingeladen, haus_nr,
                    anrede_fk, geworben, adr_zusatz, anrede_name, geschenk, danke, antwort);
    c.person = {QString::number(ort_fk),
                name,
                vorname,
                strasse,
                plz,
                ortname,
                geburtsdatum.toString(Qt::ISODate),
                QString::number(jahr),
                QString::number(eingeladen),
                haus_nr,
                geworben,
                adr_zusatz,
                QString::number(anrede_fk),
                anrede_name,
                QString::number(geschenk),
                QString::number(danke),
                QString::number(antwort)};

    pipe.get_geschenk(key, c.giftIds, c.giftDates, c.giftTexts, c.giftThanked);
    pipe.get_telefon(key, c.telIds, c.telKinds, c.telNumbers);
    pipe.get_person_kat(key, c.events);
    c.remark = pipe.get_bemerkung(key);
    return c;
}

// The baseline: the same statement texts, prepared, bound and read by column
// index with nothing around them. Like the card, an empty result still gives
// one empty entry.
class PlainLoop
{
public:
    explicit PlainLoop(QSqlDatabase db) : m_db(db) {}

    Card open(int key)
    {
        Card c;
        c.ort = list(Tdm_main::qry_ort, 2);
        c.plz = list(Tdm_main::qry_ort, 1);
        c.ortId = list(Tdm_main::qry_ort, 0);
        c.anrede = list(Tdm_main::qry_anrede, 1);
        c.anredeId = list(Tdm_main::qry_anrede, 0);
        c.nummer = list(Tdm_main::qry_nummer, 1);
        c.nummerId = list(Tdm_main::qry_nummer, 0);

        QSqlQuery p(m_db);
        p.prepare(Tdm_main::qry_person);
        p.bindValue(QStringLiteral(":pnummer"), key);
        check(p, p.exec());
        if (p.next()) {
            auto flag = [&](int i) { return QString::number(p.value(i).toInt() != 0); };
            const QDate d = p.value(5).toDate();
            auto number = [&](int i) { return QString::number(p.value(i).toInt()); };
            c.person = {number(10),
                        p.value(9).toString(),
                        p.value(14).toString(),
                        p.value(13).toString(),
                        number(12),
                        p.value(11).toString(),
                        (d.isValid() ? d : QDate(1899, 12, 30)).toString(Qt::ISODate),
                        number(4),
                        flag(3),
                        p.value(8).toString(),
                        p.value(7).toString(),
                        p.value(1).toString(),
                        number(16),
                        p.value(15).toString(),
                        flag(17),
                        flag(18),
                        flag(19)};
        }

        QSqlQuery g = byKey(Tdm_main::qry_geschenk, QStringLiteral(":person"), key);
        rows(g, {{&c.giftIds, 0}, {&c.giftDates, 2}, {&c.giftTexts, 3}, {&c.giftThanked, 5}});
        QSqlQuery t = byKey(Tdm_main::qry_telefon, QStringLiteral(":person"), key);
        rows(t, {{&c.telIds, 0}, {&c.telKinds, 1}, {&c.telNumbers, 2}});
        QSqlQuery k = byKey(Tdm_main::qry_kategorie, QStringLiteral(":person"), key);
        rows(k, {{&c.events, 0}});
        QSqlQuery b = byKey(Tdm_main::qry_bemerkung, QStringLiteral(":persid"), key);
        c.remark = {b.next() ? b.value(0).toString() : QString()};
        return c;
    }

private:
    static void check(const QSqlQuery &q, bool ok)
    {
        if (!ok)
            throw DbError(q.lastError().text());
    }

    QSqlQuery byKey(const QString &sql, const QString &parameter, int key)
    {
        QSqlQuery q(m_db);
        q.prepare(sql);
        q.bindValue(parameter, key);
        check(q, q.exec());
        return q;
    }

    static void rows(QSqlQuery &q, std::initializer_list<std::pair<QStringList *, int>> columns)
    {
        if (!q.next()) {
            for (const auto &[list, index] : columns)
                *list << QString();
            return;
        }
        do {
            for (const auto &[list, index] : columns)
                *list << q.value(index).toString();
        } while (q.next());
    }

    QStringList list(const QString &sql, int column)
    {
        QSqlQuery q(m_db);
        q.prepare(sql);
        check(q, q.exec());
        QStringList result;
        rows(q, {{&result, column}});
        return result;
    }

    QSqlDatabase m_db;
};

double percentile90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() * 9 / 10];
}

using Counters = std::map<QString, long long>;

Counters sessionCounters(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN ('Questions', 'Com_stmt_prepare', "
                               "'Com_stmt_execute', 'Com_stmt_close', 'Com_select', 'Bytes_sent')")))
        throw DbError(q.lastError().text());
    Counters c;
    while (q.next())
        c[q.value(0).toString()] = q.value(1).toLongLong();
    return c;
}

// What one call of work sends, without what reading the counters itself costs.
template <typename Work> Counters statementsOf(QSqlDatabase db, Work &&work)
{
    const Counters idle0 = sessionCounters(db);
    const Counters idle1 = sessionCounters(db);
    work();
    const Counters after = sessionCounters(db);
    Counters delta;
    for (const auto &[name, value] : after)
        delta[name] = (value - idle1.at(name)) - (idle1.at(name) - idle0.at(name));
    return delta;
}

QString describe(const Counters &c)
{
    return QStringLiteral("%1 statements executed (%2 prepared, %3 closed), %4 questions, %5 bytes from the server")
        .arg(c.at(QStringLiteral("Com_stmt_execute")))
        .arg(c.at(QStringLiteral("Com_stmt_prepare")))
        .arg(c.at(QStringLiteral("Com_stmt_close")))
        .arg(c.at(QStringLiteral("Questions")))
        .arg(c.at(QStringLiteral("Bytes_sent")));
}

bool measure(db_pipe &pipe, QSqlDatabase db, int guests, int rounds)
{
    PlainLoop plain(db);
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> anyGuest(1, guests);

    for (int i = 0; i < 10; ++i) { // warm caches and the connection
        const int key = anyGuest(rng);
        openThroughPipe(pipe, key);
        plain.open(key);
    }

    std::vector<double> ours, theirs, ourLookups;
    QElapsedTimer timer;
    int mismatches = 0;
    for (int i = 0; i < rounds; ++i) {
        const int key = anyGuest(rng);
        Card a, b;
        // Alternate which goes first so that neither profits from the other's caches.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (i % 2 == 0)) {
                timer.start();
                a = openThroughPipe(pipe, key);
                ours.push_back(timer.nsecsElapsed() / 1e6);
                ourLookups.push_back(lastLookupMs);
            } else {
                timer.start();
                b = plain.open(key);
                theirs.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        if (!(a == b))
            ++mismatches;
    }

    const int key = anyGuest(rng);
    const Counters pipeStatements = statementsOf(db, [&] { openThroughPipe(pipe, key); });
    const Counters loopStatements = statementsOf(db, [&] { plain.open(key); });

    const double m1 = bench::median(ours), m2 = bench::median(theirs);
    std::printf("\nCard open at %d guests, %d places, %d random guests:\n", guests, places, rounds);
    std::printf("  db_pipe:        median %.3f ms, 90%% under %.3f ms\n", m1, percentile90(ours));
    std::printf("    of which the seven lookup lists: median %.3f ms\n", bench::median(ourLookups));
    std::printf("  QSqlQuery loop: median %.3f ms, 90%% under %.3f ms\n", m2, percentile90(theirs));
    std::printf("  ratio db_pipe / loop: %.2f (goal <= 1.20); db_pipe under 10 ms: %s\n", m1 / m2,
                m1 < 10.0 ? "yes" : "NO");
    std::printf("  per card open, db_pipe:        %s\n", qPrintable(describe(pipeStatements)));
    std::printf("  per card open, QSqlQuery loop: %s\n", qPrintable(describe(loopStatements)));
    std::printf("  cards read differently by the two: %d\n", mismatches);
    return mismatches == 0;
}

// EXPLAIN of every read by key; true when each table is reached through an index.
bool explainByKeyReads(QSqlDatabase db, int key)
{
    const std::pair<const char *, QString> reads[] = {
        {"get_person (qry_person)",
         QString(Tdm_main::qry_person).replace(QLatin1String(":pnummer"), QString::number(key))},
        {"get_geschenk (qry_geschenk)",
         QString(Tdm_main::qry_geschenk).replace(QLatin1String(":person"), QString::number(key))},
        {"get_telefon (qry_telefon)",
         QString(Tdm_main::qry_telefon).replace(QLatin1String(":person"), QString::number(key))},
        {"get_person_kat (qry_kategorie)",
         QString(Tdm_main::qry_kategorie).replace(QLatin1String(":person"), QString::number(key))},
        {"get_bemerkung (qry_bemerkung)",
         QString(Tdm_main::qry_bemerkung).replace(QLatin1String(":persid"), QString::number(key))},
    };
    bool allIndexed = true;
    std::printf("\nEXPLAIN of the reads by key (guest %d):\n", key);
    for (const auto &[label, sql] : reads) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("EXPLAIN ") + sql))
            throw DbError(q.lastError().text());
        std::printf("  %s\n", label);
        while (q.next()) {
            const QString type = q.value(QStringLiteral("type")).toString();
            const QString index = q.value(QStringLiteral("key")).toString();
            const bool indexed = !index.isEmpty() && (type == QLatin1String("const") ||
                                                      type == QLatin1String("eq_ref") || type == QLatin1String("ref"));
            allIndexed = allIndexed && indexed;
            std::printf("    table %-8s type %-7s key %-18s rows %-4s %s  -> %s\n",
                        qPrintable(q.value(QStringLiteral("table")).toString()), qPrintable(type),
                        qPrintable(index.isEmpty() ? QStringLiteral("-") : index),
                        qPrintable(q.value(QStringLiteral("rows")).toString()),
                        qPrintable(q.value(QStringLiteral("Extra")).toString()), indexed ? "index" : "NO INDEX");
        }
    }
    std::printf("  every read by key served by an index: %s\n", allIndexed ? "yes" : "NO");
    return allIndexed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int guests = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT") || guests < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_card_open [guests] [rounds]; needs MYSQL_UNIX_PORT\n");
        return 2;
    }

    bench::PrintingMessages messages;
    const msg::ServiceScope inKraft(messages);
    Tdm_main dm;
    db_pipe pipe;

    bool ok = true;
    try {
        if (!bench::freshDatabase(pipe, schema))
            return 1;
        QSqlDatabase db = dm.db_connection();
        bench::fillMasterData(db, places);

        std::vector<int> sizes{std::min(10000, guests)};
        if (guests > sizes.back())
            sizes.push_back(guests);
        int filled = 0;
        for (int size : sizes) {
            QElapsedTimer t;
            t.start();
            const bench::GeneratedRows rows = bench::addGuests(db, filled + 1, size - filled, places, 20161224u + size);
            bench::exec(db, QStringLiteral("ANALYZE TABLE person, telefon, ordnung, geschenk"));
            std::printf("\nGenerated %d guests (%d numbers, %d event rows, %d gifts, %d remarks) in %.1f s; "
                        "%d guests in all\n",
                        rows.guests, rows.numbers, rows.events, rows.gifts, rows.remarks, t.elapsed() / 1000.0, size);
            filled = size;
            ok = measure(pipe, db, size, rounds) && ok;
        }
        ok = explainByKeyReads(db, filled / 2) && ok;
        bench::exec(db, QStringLiteral("DROP DATABASE ") + Tdm_main::quoteIdentifier(schema));
    } catch (const AppError &e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.message()));
        QSqlQuery(dm.db_connection())
            .exec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(schema));
        return 1;
    }
    return ok && messages.boxes == 0 ? 0 : 1;
}
