// Many writers on one database: PROCESSES copies of this program (default 8)
// insert guests with numbers, events and gifts through db_pipe, change and
// delete their own guests, for SECONDS (default 20). Afterwards every guest
// must be in the database exactly as the process that wrote it last left
// it, no number, event or gift may belong to another guest, and every
// refusal (-1) must have shown its box. Prints operations per second and
// the check's result; exits 1 when the check fails.
//   bench_load [SECONDS] [PROCESSES]      (server from MYSQL_UNIX_PORT, user root)
// With GASTWERK_LOAD_SOCKETS="SOCKET1,SOCKET2" the processes take turns on
// these servers (nodes of one cluster), worker i on socket i modulo their
// number; the database is made and checked through MYSQL_UNIX_PORT.

#include "data/db_access.h"
#include "data/db_pipe.h"
#include "db/main_dm.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>

#include <cstdio>
#include <map>
#include <memory>

namespace {

const QString eventA = QStringLiteral("Last A");
const QString eventB = QStringLiteral("Last B");

class CountingMessages : public msg::MessageService
{
public:
    msg::Answer show(const msg::Request &request) override
    {
        if (request.kind == msg::Kind::Error) {
            ++errors;
            if (last.isEmpty())
                last = request.text;
        }
        return msg::Answer::No;
    }
    int errors = 0;
    QString last;
};

struct Guest
{
    QString name;
    QStringList numbers;
    QStringList events;
    QStringList gifts;
};

int worker(int index, const QString &db, int seconds)
{
    CountingMessages messages;
    const msg::ServiceScope inKraft(messages);
    Tdm_main dm;
    db_pipe pipe;
    if (pipe.open_plus(QStringLiteral("root"), QString(), db, QStringLiteral("localhost")) != 0)
        return 2;
    QRandomGenerator random(quint32(index * 7919 + 1));
    std::map<int, Guest> guests;
    int ops = 0, refusals = 0, counter = 0;
    auto refused = [&](int result) {
        ++ops;
        if (result < 0)
            ++refusals;
        return result < 0;
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        const int choice = int(random.bounded(100));
        if (choice < 45 || guests.empty()) {
            const QString tag = QStringLiteral("%1-%2").arg(index).arg(++counter);
            const int id = pipe.put_person(QString(), 1, QStringLiteral("Gast ") + tag, QStringLiteral("V"), false,
                                           QDate(), 0, false, 1, QString(), QString(), QString(), false, false, false);
            if (refused(id))
                continue;
            Guest g{QStringLiteral("Gast ") + tag, {}, {}, {}};
            for (int n = 0; n < 2; ++n) {
                const QString number = tag + QStringLiteral("-t") + QString::number(n);
                if (!refused(pipe.put_telefon(1, id, number)))
                    g.numbers << number;
            }
            const QString event = random.bounded(2) ? eventA : eventB;
            if (!refused(pipe.put_kat_ordnung(id, event)))
                g.events << event;
            if (random.bounded(3) == 0 &&
                !refused(pipe.put_geschenk(id, QDate(2024, 5, 1), tag + QStringLiteral("-g"), false)))
                g.gifts << tag + QStringLiteral("-g");
            guests[id] = g;
        } else {
            auto it = guests.begin();
            std::advance(it, random.bounded(int(guests.size())));
            if (choice < 80) {
                const QString name =
                    it->second.name.section(QLatin1Char('#'), 0, 0) + QStringLiteral("#") + QString::number(++counter);
                if (!refused(pipe.up_person(it->first, name, QStringLiteral("V"), QString(), 1, QString(), QString(),
                                            false, QDate(), false, 0, QString(), 1, false, false, false)))
                    it->second.name = name;
            } else if (!refused(pipe.del_person(it->first))) {
                guests.erase(it);
            }
        }
    }
    QJsonArray list;
    for (const auto &[id, g] : guests)
        list.append(QJsonObject{{"id", id},
                                {"name", g.name},
                                {"numbers", QJsonArray::fromStringList(g.numbers)},
                                {"events", QJsonArray::fromStringList(g.events)},
                                {"gifts", QJsonArray::fromStringList(g.gifts)}});
    const QJsonObject report{{"ops", ops},
                             {"refusals", refusals},
                             {"boxes", messages.errors},
                             {"firstBox", messages.last},
                             {"guests", list}};
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

QString joined(const QString &sql, int id)
{
    QSqlQuery q = db_access::prepare(sql);
    q.bindValue(QStringLiteral(":id"), id);
    db_access::exec(q);
    return q.next() ? q.value(0).toString() : QString();
}

QString sortedJoin(QJsonArray array)
{
    QStringList list;
    for (const auto &v : array)
        list << v.toString();
    list.sort();
    return list.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--worker"))
        return worker(args.value(2).toInt(), args.value(3), args.value(4).toInt());

    const int seconds = args.size() > 1 ? args.at(1).toInt() : 20;
    const int processes = args.size() > 2 ? args.at(2).toInt() : 8;
    CountingMessages messages;
    const msg::ServiceScope inKraft(messages);
    Tdm_main dm;
    db_pipe pipe;
    const QString db = QStringLiteral("gw_load_%1").arg(QCoreApplication::applicationPid());
    if (pipe.open_min(QStringLiteral("root"), QString(), QStringLiteral("localhost")) != 0) {
        std::fprintf(stderr, "no server (is MYSQL_UNIX_PORT set?)\n");
        return 2;
    }
    pipe.create_db(db);
    db_access::run(QStringLiteral("insert into stimme (art_stimme) values ('Last A'), ('Last B')"));

    std::vector<std::unique_ptr<QProcess>> workers;
    QElapsedTimer clock;
    clock.start();
    const QStringList sockets =
        qEnvironmentVariable("GASTWERK_LOAD_SOCKETS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < processes; ++i) {
        auto p = std::make_unique<QProcess>();
        if (!sockets.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MYSQL_UNIX_PORT"), sockets.at(i % sockets.size()));
            p->setProcessEnvironment(env);
        }
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), QString::number(i), db, QString::number(seconds)});
        workers.push_back(std::move(p));
    }
    QStringList problems;
    int ops = 0, refusals = 0, guestCount = 0, numberCount = 0, eventCount = 0, giftCount = 0;
    std::map<int, QJsonObject> expected;
    QSet<QString> firstBoxes;
    for (int i = 0; i < processes; ++i) {
        QProcess &p = *workers[size_t(i)];
        p.waitForFinished(-1);
        const QJsonObject report = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        if (p.exitCode() != 0 || report.isEmpty()) {
            problems
                << QStringLiteral("process %1 failed: %2").arg(i).arg(QString::fromLocal8Bit(p.readAllStandardError()));
            continue;
        }
        ops += report["ops"].toInt();
        refusals += report["refusals"].toInt();
        if (report["refusals"].toInt() != report["boxes"].toInt())
            problems << QStringLiteral("process %1: %2 refusals but %3 boxes")
                            .arg(i)
                            .arg(report["refusals"].toInt())
                            .arg(report["boxes"].toInt());
        for (const auto &v : report["guests"].toArray()) {
            const QJsonObject g = v.toObject();
            if (expected.count(g["id"].toInt()))
                problems << QStringLiteral("guest %1 claimed by two processes").arg(g["id"].toInt());
            expected[g["id"].toInt()] = g;
            numberCount += int(g["numbers"].toArray().size());
            eventCount += int(g["events"].toArray().size());
            giftCount += int(g["gifts"].toArray().size());
        }
        if (!report["firstBox"].toString().isEmpty())
            firstBoxes.insert(report["firstBox"].toString());
    }
    const double elapsed = double(clock.elapsed()) / 1000.0;
    guestCount = int(expected.size());

    for (const auto &[id, g] : expected) {
        const QString name = joined(QStringLiteral("select name from person where person_pk = :id"), id);
        if (name != g["name"].toString())
            problems
                << QStringLiteral("guest %1: name '%2', last written '%3'").arg(id).arg(name, g["name"].toString());
        const QString numbers = joined(
            QStringLiteral("select group_concat(nummer order by nummer) from telefon where person_fk = :id"), id);
        if (numbers != sortedJoin(g["numbers"].toArray()))
            problems << QStringLiteral("guest %1: numbers '%2'").arg(id).arg(numbers);
        const QString events = joined(QStringLiteral("select group_concat(s.art_stimme order by s.art_stimme) from "
                                                     "ordnung o join stimme s on s.stimme_pk = o.STIMME_FK "
                                                     "where o.PERSON_FK = :id"),
                                      id);
        if (events != sortedJoin(g["events"].toArray()))
            problems << QStringLiteral("guest %1: events '%2'").arg(id).arg(events);
        const QString gifts =
            joined(QStringLiteral("select group_concat(was order by was) from geschenk where person_fk = :id"), id);
        if (gifts != sortedJoin(g["gifts"].toArray()))
            problems << QStringLiteral("guest %1: gifts '%2'").arg(id).arg(gifts);
    }
    // Counted over the whole tables: a row of a deleted guest or one under a
    // wrong key would show here even where every guest above looked right.
    const std::pair<QString, int> totals[] = {{QStringLiteral("person"), guestCount},
                                              {QStringLiteral("telefon"), numberCount},
                                              {QStringLiteral("ordnung"), eventCount},
                                              {QStringLiteral("geschenk"), giftCount}};
    for (const auto &[table, count] : totals) {
        QSqlQuery q = db_access::run(QStringLiteral("select count(*) from ") + table);
        const int found = q.next() ? q.value(0).toInt() : -1;
        if (found != count)
            problems << QStringLiteral("%1: %2 rows, %3 written").arg(table).arg(found).arg(count);
    }
    db_access::run(QStringLiteral("drop database ") + Tdm_main::quoteIdentifier(db));

    std::printf("%d processes, %.1f s: %d operations, %.0f per second, %d refusals\n", processes, elapsed, ops,
                ops / elapsed, refusals);
    std::printf("saved: %d guests, %d numbers, %d event rows, %d gifts\n", guestCount, numberCount, eventCount,
                giftCount);
    for (const QString &box : std::as_const(firstBoxes))
        std::printf("first refusal of a process: %s\n", qPrintable(box));
    for (const QString &p : std::as_const(problems).mid(0, 20))
        std::printf("FAULT: %s\n", qPrintable(p));
    std::printf("check: %s\n", problems.isEmpty() ? "passed" : "FAILED");
    return problems.isEmpty() ? 0 : 1;
}
