#include "sicherung.h"

#include "db/main_dm.h"
#include "db/sql_util.h"
#include "platform/abbruch.h"
#include "platform/private_server.h"
#include "platform/sharing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

namespace sicherung {

namespace {

QString tool(const QString &name, const QString &older)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(older) : found;
}

QString fehlendesWerkzeug(const QString &name)
{
    return QStringLiteral("Das Programm %1 ist nicht installiert (Paket mariadb-client).").arg(name);
}

// A restore's scratch database is known as in use by a named lock that the
// restore holds from before the database is made until it is gone; the
// server frees it when the restore's connection ends, however it ends.
QString sperrName(const QString &scratch)
{
    return QStringLiteral("gastwerk:") + scratch;
}

// The server's own sentence from a tool's error output: the line of the
// error (the tool may tell more around it), never longer than a box can
// show, since it can quote much of a failed statement.
QString serverSatz(const QString &text)
{
    constexpr int hoechstens = 300;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString satz = text.trimmed();
    for (const QString &line : lines)
        if (line.trimmed().startsWith(QLatin1String("ERROR"))) {
            satz = line.trimmed();
            break;
        }
    if (satz.size() > hoechstens)
        satz = satz.left(hoechstens) + QStringLiteral(" …");
    return satz;
}

// How the program's own connection reaches settings.server: the private
// server's socket (the client library reads MYSQL_UNIX_PORT only once, maybe
// before the private server was started, so it is named each time), or for
// a server reached through an invitation its port and the authority its
// certificate must come from. The tools and the restore's own connection
// take the same way, so they reach the same server.
struct Weg
{
    QString socket;
    int port = 0;
    QString ca;
};

Weg wegZu(const DbSettings &settings)
{
    Weg weg;
    weg.port = settings.port > 0 ? settings.port : sharing::portFor(settings.server);
    weg.ca = !settings.ca.isEmpty() ? settings.ca : sharing::caFor(settings.server);
    const QString socket = private_server::connectOptions(settings.server);
    if (weg.ca.isEmpty() && socket.startsWith(QLatin1String("UNIX_SOCKET=")))
        weg.socket = socket.mid(12);
    return weg;
}

// The login reaches the tools as an option file that exists only in memory
// (memfd): the child opens it through /dev/fd, nothing is written to a
// folder, and it is gone with the last process holding it, however that
// process ends. On the command line or in the environment the password
// could be read by others.
class Anmeldung
{
public:
    ~Anmeldung()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool schreiben(const DbSettings &settings)
    {
        m_fd = ::memfd_create("gastwerk-anmeldung", MFD_CLOEXEC);
        // The tools ignore an option file that others could write to.
        if (m_fd < 0 || ::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0)
            return false;
        // Option values in double quotes keep blanks and '#'; a backslash
        // starts an escape there, so it is doubled.
        auto quoted = [](QString value) -> QString {
            value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            value.replace(QLatin1Char('"'), QLatin1String("\\\""));
            return QLatin1Char('"') + value + QLatin1Char('"');
        };
        const Weg weg = wegZu(settings);
        QString text = QLatin1String("[client]\nuser=") + quoted(settings.user) + QLatin1String("\npassword=") +
                       quoted(settings.pwd) + QLatin1String("\nhost=") + quoted(sharing::hostName(settings.server)) +
                       QLatin1String("\ndefault-character-set=utf8mb4\n");
        // The tools read the system's option files, whose socket would win
        // over the one the program's own connection uses.
        if (!weg.socket.isEmpty())
            text += QLatin1String("socket=") + quoted(weg.socket) + QLatin1Char('\n');
        // A server reached through an invitation: its port, TLS and its
        // certificate checked, as the program's own connections do.
        if (weg.port > 0)
            text += QLatin1String("port=") + QString::number(weg.port) + QLatin1Char('\n');
        if (!weg.ca.isEmpty()) {
            // ssl-verify-server-cert also refuses a server without TLS
            // before anything is sent. The tools have no option that forbids
            // the clear-text login, but its method is a module of the client
            // library: from a folder without modules none can be loaded.
            m_ohneModule = std::make_unique<QTemporaryDir>();
            text += QLatin1String("ssl-ca=") + quoted(weg.ca) + QLatin1String("\nssl-verify-server-cert\n");
            if (m_ohneModule->isValid())
                text += QLatin1String("plugin-dir=") + quoted(m_ohneModule->path()) + QLatin1Char('\n');
        }
        const QByteArray bytes = text.toUtf8();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // Must come first on the tool's command line.
    QString argument() const { return QStringLiteral("--defaults-extra-file=/dev/fd/%1").arg(m_fd); }
    // The child keeps the descriptor across exec and dies with this process.
    void vorbereiten(QProcess &process) const
    {
        const int fd = m_fd;
        process.setChildProcessModifier([fd] {
            ::fcntl(fd, F_SETFD, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
    }

private:
    int m_fd = -1;
    std::unique_ptr<QTemporaryDir> m_ohneModule;
};

// Registers the running tool for the signal handler for as long as it runs.
struct LaufendesKind
{
    explicit LaufendesKind(const QProcess &process) { platform::abbruch::setKind(pid_t(process.processId())); }
    ~LaufendesKind() { platform::abbruch::setKind(0); }
};

QString failure(QProcess &process, const QString &what)
{
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("%1 wurde abgebrochen.").arg(what);
    const QString text = serverSatz(QString::fromLocal8Bit(process.readAllStandardError()));
    return text.isEmpty() ? QStringLiteral("%1 ist fehlgeschlagen (Status %2).").arg(what).arg(process.exitCode())
                          : QStringLiteral("%1 meldet: %2").arg(what, text);
}

void stoppen(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(-1);
}

// The server a connection is on, as the server itself tells it.
QString welcherServer(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("select concat_ws(':', @@hostname, @@port, @@socket, @@server_id)")) &&
                   query.next()
               ? query.value(0).toString()
               : QString();
}

// The German sentence for a refusal of the server, its own words after it:
// these messages are one text, for the terminal as for the box.
QString fehlerVon(const QSqlError &error)
{
    const QString text = sql_util::errorText(error);
    return sql_util::deutsch(error.nativeErrorCode().toInt(), text) + QStringLiteral(" (der Server meldet: ") + text +
           QLatin1Char(')');
}

// A connection of its own, so a restore never changes the default database
// or the session settings of the program's connection.
class Verbindung
{
public:
    explicit Verbindung(const DbSettings &settings)
        : m_name(QStringLiteral("sicherung_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        const Weg weg = wegZu(settings);
        // An invited server only with TLS and its certificate checked, as
        // every connection of the program; any other reached as the
        // program's own connection reaches it: a server name that carries
        // options of the client library (a socket, a module folder) is no
        // name, and a server over the network may not ask for the password
        // in clear text.
        const sharing::Target to = sharing::target(settings.server, weg.port, weg.ca);
        db.setHostName(to.hostName);
        db.setPort(to.port);
        if (!weg.ca.isEmpty())
            db.setConnectOptions(to.options);
        else
            db.setConnectOptions(!weg.socket.isEmpty() ? QStringLiteral("UNIX_SOCKET=") + weg.socket : QString());
        db.setUserName(settings.user);
        db.setPassword(settings.pwd);
        // Each server of a list in turn, as the program's own connection.
        m_offen = sql_util::oeffnen(db);
        if (m_offen) {
            sql_util::sitzungEinrichten(db);
            m_server = welcherServer(db);
        } else {
            m_fehler = fehlerVon(db.lastError());
        }
    }
    ~Verbindung()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool offen() const { return m_offen; }
    // After the server dropped the connection (killed, timed out) a clean-up
    // must still reach it: a new one under the same name.
    bool sicherOffen()
    {
        if (run(QStringLiteral("DO 1")))
            return true;
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
        m_offen = db.open();
        if (m_offen)
            sql_util::sitzungEinrichten(db);
        else
            m_fehler = fehlerVon(db.lastError());
        // The restore's locks and its scratch database are on the server it
        // began on: a connection that came back on another (a name that now
        // leads to another node, or a node that left its cluster) must not
        // go on there.
        if (m_offen && (sql_util::getrennt(db) || welcherServer(db) != m_server)) {
            db.close();
            m_offen = false;
            m_fehler = QStringLiteral("Der Datenbankserver, auf dem die Wiederherstellung begonnen hat, ist nicht "
                                      "mehr erreichbar; auf einem anderen Server wird sie nicht fortgesetzt");
        }
        // The locks go with the old connection, once the server has ended
        // it: a killed session may hold them a moment longer, and nobody
        // else takes names made for this restore.
        for (const QString &scratch : std::as_const(m_sperren))
            m_offen = m_offen && sperren(scratch, false, 30);
        return m_offen;
    }
    // Marks scratch as used by this restore for as long as the connection
    // lives: a clean-up on another connection leaves it alone.
    bool sperren(const QString &scratch, bool merken = true, int warten = 0)
    {
        const auto got = rows(QStringLiteral("select get_lock(?, %1)").arg(warten), {sperrName(scratch)});
        if (!got || got->isEmpty() || got->first().at(0) != QLatin1String("1"))
            return false;
        if (merken)
            m_sperren << scratch;
        return true;
    }
    QString fehler() const { return m_fehler; }

    bool run(const QString &sql, QString *error = nullptr)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        m_antwortVerloren = false;
        if (query.exec(sql))
            return true;
        m_fehler = fehlerVon(query.lastError());
        m_antwortVerloren = sql_util::outcomeUnknown(query.lastError());
        if (error)
            *error = m_fehler;
        return false;
    }
    // The last statement run failed after it reached the server: whether the
    // server carried it out is not known.
    bool antwortVerloren() const { return m_antwortVerloren; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Rows of a query, each as its columns' texts; nullopt when it fails.
    std::optional<QList<QStringList>> rows(const QString &sql, const QStringList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(sql);
        for (const QString &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            m_fehler = fehlerVon(query.lastError());
            return std::nullopt;
        }
        QList<QStringList> result;
        while (query.next()) {
            QStringList row;
            for (int c = 0; c < query.record().count(); ++c)
                row << query.value(c).toString();
            result << row;
        }
        return result;
    }

private:
    QString m_name;
    QString m_fehler;
    bool m_offen = false;
    QString m_server; // the server the connection was first opened on
    bool m_antwortVerloren = false;
    QStringList m_sperren;
};

QString q(const QString &name)
{
    return Tdm_main::quoteIdentifier(name);
}

// Several servers in settings.server (the nodes of a cluster, each "host" or
// "host:port", separated by commas): mariadb-dump and mariadb take one
// server, and the client library given the whole list would take a node that
// answers but has left its cluster. The first that answers and belongs to its
// cluster is chosen, as the program's own connection chooses
// (sql_util::oeffnen), and every connection and tool of one backup or
// restore then goes to that one server: the checks for other sessions and
// the swap must see the same server the dump is played into. When none
// answers, the first is named, whose refusal the caller then reports.
DbSettings einServer(const DbSettings &settings)
{
    static const QRegularExpression mitPort(QStringLiteral("^(.+):(\\d+)$"));
    if (!settings.server.contains(QLatin1Char(','))) {
        // One server with its port: the tools take the port apart from the
        // name, and "host:3307" as a name reaches no server.
        DbSettings eins = settings;
        if (const QRegularExpressionMatch m = mitPort.match(settings.server.trimmed()); m.hasMatch()) {
            if (eins.ca.isEmpty())
                eins.ca = sharing::caFor(settings.server);
            eins.server = m.captured(1);
            eins.port = m.captured(2).toInt();
        }
        return eins;
    }
    DbSettings basis = settings;
    // An invitation's port and authority are kept under the whole list.
    if (basis.ca.isEmpty())
        basis.ca = sharing::caFor(settings.server);
    if (basis.port <= 0)
        basis.port = sharing::portFor(settings.server);
    std::optional<DbSettings> erster;
    for (const QString &eintrag : settings.server.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        DbSettings eins = basis;
        const QRegularExpressionMatch m = mitPort.match(eintrag.trimmed());
        eins.server = m.hasMatch() ? m.captured(1) : eintrag.trimmed();
        if (m.hasMatch())
            eins.port = m.captured(2).toInt();
        if (!erster)
            erster = eins;
        Verbindung probe(eins);
        if (probe.offen() && !sql_util::getrennt(probe.db()))
            return eins;
    }
    return erster ? *erster : settings;
}

// A view or routine as SHOW CREATE gives it, to be made again elsewhere.
struct Definition
{
    QString art; // VIEW, PROCEDURE, FUNCTION
    QString name;
    QString sqlMode;
    QString text;
};

// The objects of a database besides its tables, read with that database as
// the current one so the views name their tables without it.
std::optional<QList<Definition>> definitionen(Verbindung &con, const QString &schema)
{
    if (!con.run(QStringLiteral("USE ") + q(schema)))
        return std::nullopt;
    QList<Definition> result;
    const auto views = con.rows(QStringLiteral("select table_name from information_schema.views "
                                               "where table_schema = ? order by table_name"),
                                {schema});
    if (!views)
        return std::nullopt;
    for (const QStringList &view : *views) {
        const auto text = con.rows(QStringLiteral("SHOW CREATE VIEW ") + q(view.at(0)));
        if (!text || text->isEmpty())
            return std::nullopt;
        result << Definition{QStringLiteral("VIEW"), view.at(0), QString(), text->first().at(1)};
    }
    const auto routines = con.rows(QStringLiteral("select routine_name, routine_type from information_schema.routines "
                                                  "where routine_schema = ? order by routine_name"),
                                   {schema});
    if (!routines)
        return std::nullopt;
    for (const QStringList &routine : *routines) {
        const auto text = con.rows(QStringLiteral("SHOW CREATE ") + routine.at(1) + QLatin1Char(' ') + q(schema) +
                                   QLatin1Char('.') + q(routine.at(0)));
        if (!text || text->isEmpty())
            return std::nullopt;
        result << Definition{routine.at(1), routine.at(0), text->first().at(1), text->first().at(2)};
    }
    return result;
}

std::optional<QStringList> tabellen(Verbindung &con, const QString &schema)
{
    const auto rows = con.rows(QStringLiteral("select table_name from information_schema.tables "
                                              "where table_schema = ? and table_type <> 'VIEW' order by table_name"),
                               {schema});
    if (!rows)
        return std::nullopt;
    QStringList names;
    for (const QStringList &row : *rows)
        names << row.at(0);
    return names;
}

// Takes `weg` out of `schema` and puts `neu` in. Views may build on each
// other, so they are made again until no more succeed.
bool ersetzen(Verbindung &con, const QString &schema, const QList<Definition> &weg, const QList<Definition> &neu,
              const QString &sqlMode, QString *error)
{
    if (!con.run(QStringLiteral("USE ") + q(schema), error))
        return false;
    for (const QList<Definition> *list : {&weg, &neu})
        for (const Definition &d : *list)
            if (!con.run(QStringLiteral("DROP %1 IF EXISTS %2").arg(d.art, q(d.name)), error))
                return false;
    QList<Definition> views;
    for (const Definition &d : neu) {
        if (d.art == QLatin1String("VIEW")) {
            views << d;
            continue;
        }
        const bool made =
            con.run(QStringLiteral("SET SESSION sql_mode = '%1'").arg(d.sqlMode), error) && con.run(d.text, error);
        con.run(QStringLiteral("SET SESSION sql_mode = '%1'").arg(sqlMode));
        if (!made)
            return false;
    }
    while (!views.isEmpty()) {
        QList<Definition> open;
        for (const Definition &d : std::as_const(views))
            if (!con.run(d.text, error))
                open << d;
        if (open.size() == views.size())
            return false;
        views = open;
    }
    return true;
}

QString zufall()
{
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

// mariadb-dump sets a routine's database to the character set the routine
// was made under, and back, naming the database the dump came from. Played as
// written, that changes another database (or fails when it is gone) and, cut
// off between the two lines, leaves it changed. Without its name the line
// changes the scratch database the file is played into. Only whole lines of
// that form are touched, so a routine's body keeps what it says.
QByteArray ohneFremdeDatenbank(QByteArray chunk)
{
    static const QByteArray befehl = "ALTER DATABASE `";
    static const QByteArray zeile = '\n' + befehl;
    qsizetype start = chunk.startsWith(befehl) ? 0 : chunk.indexOf(zeile);
    while (start >= 0) {
        if (chunk.at(start) == '\n')
            ++start;
        qsizetype pos = start + befehl.size();
        while (pos < chunk.size() && chunk.at(pos) != '\n') {
            if (chunk.at(pos) == '`') {
                if (pos + 1 < chunk.size() && chunk.at(pos + 1) == '`') {
                    pos += 2;
                    continue;
                }
                break;
            }
            ++pos;
        }
        const qsizetype nameStart = start + befehl.size() - 1;
        if (pos < chunk.size() && chunk.at(pos) == '`' &&
            QByteArrayView(chunk).sliced(pos + 1).startsWith(" CHARACTER SET "))
            chunk.remove(nameStart, pos + 1 - nameStart);
        start = chunk.indexOf(zeile, start);
    }
    return chunk;
}

bool spielen(const QString &program, const DbSettings &settings, const QString &schema, const QString &file,
             const Fortschritt &fortschritt, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 kann nicht gelesen werden: %2.").arg(file, in.errorString());
        return false;
    }
    Anmeldung login;
    if (!login.schreiben(settings)) {
        *error = QStringLiteral("Die Anmeldedaten für mariadb können nicht übergeben werden.");
        return false;
    }
    QProcess restore;
    login.vorbereiten(restore);
    restore.setStandardOutputFile(QProcess::nullDevice());
    restore.start(program, {login.argument(), QStringLiteral("--batch"), QStringLiteral("--database=") + schema});
    if (!restore.waitForStarted()) {
        *error = program + QLatin1String(": ") + restore.errorString();
        return false;
    }
    LaufendesKind kind(restore);
    const qint64 total = in.size();
    qint64 done = 0;
    while (!in.atEnd()) {
        // Whole lines only, so a statement is never split between two chunks.
        QByteArray chunk = in.read(1 << 20);
        if (!chunk.isEmpty() && !chunk.endsWith('\n') && !in.atEnd())
            chunk += in.readLine();
        if (chunk.isEmpty() && in.error() != QFile::NoError) {
            stoppen(restore);
            *error = QStringLiteral("%1 kann nicht gelesen werden: %2.").arg(file, in.errorString());
            return false;
        }
        const qsizetype gelesen = chunk.size();
        chunk = ohneFremdeDatenbank(std::move(chunk));
        restore.write(chunk);
        while (restore.bytesToWrite() > 0 && restore.state() == QProcess::Running)
            restore.waitForBytesWritten(100);
        if (restore.state() != QProcess::Running)
            break;
        done += gelesen;
        if (fortschritt && !fortschritt(done, total)) {
            stoppen(restore);
            *error = abgebrochen();
            return false;
        }
    }
    restore.closeWriteChannel();
    while (restore.state() != QProcess::NotRunning && !restore.waitForFinished(100))
        if (fortschritt && !fortschritt(done, total)) {
            stoppen(restore);
            *error = abgebrochen();
            return false;
        }
    if (restore.exitStatus() != QProcess::NormalExit || restore.exitCode() != 0) {
        *error = failure(restore, QStringLiteral("mariadb"));
        return false;
    }
    return true;
}

QStringList sortiert(QStringList list)
{
    list.sort();
    list.removeDuplicates();
    return list;
}

// Whether the server is done with the restore's RENAME TABLE from a
// connection whose answer was lost: the server may still be at it (waiting
// for a table in use) or not have begun, and would move the tables after
// anyone looked where they lie. That connection, known by its id or by the
// scratch database its RENAME names, is stopped and awaited.
// The server a connection is on and the user it runs as: after a lost
// answer the new connection may have gone to another server of a cluster
// (a host list), where the old connection's id names somebody else's.
const QString werBinIch = QStringLiteral("select concat_ws(':', @@hostname, @@port, @@socket, @@server_id), user()");

bool tauschVorbei(Verbindung &con, const QString &verbindung, const QString &scratch, const QStringList &server)
{
    // Elsewhere nothing here tells whether the old connection is done.
    const auto hier = con.rows(werBinIch);
    if (!hier || hier->isEmpty() || hier->first() != server)
        return false;
    const QString offen = QStringLiteral("select id from information_schema.processlist where id <> connection_id() "
                                         "and user = substring_index(user(), '@', 1) "
                                         "and (id = ? or (info like 'RENAME TABLE %' and locate(?, info) > 0))");
    for (int i = 0; i < 600; ++i) {
        const auto rows = con.rows(offen, {verbindung, q(scratch)});
        if (!rows)
            return false;
        if (rows->isEmpty())
            return true;
        // A statement the server has not come to yet is given two seconds:
        // killed unread, it would leave the restore half-way for no reason.
        if (i >= 20) {
            for (const QStringList &row : *rows)
                con.run(QStringLiteral("KILL CONNECTION ") + row.at(0));
        }
        QThread::msleep(100);
    }
    return false;
}

// Why the target's tables cannot be swapped now: other sessions hold them
// (LOCK TABLES, a statement running on them) or wait for one that does.
// Empty when nobody uses them; the server's error when it cannot be asked.
QString inGebrauch(Verbindung &con, const QString &schema)
{
    const auto offen = con.rows(QStringLiteral("SHOW OPEN TABLES FROM %1 WHERE In_use > 0").arg(q(schema)));
    const auto wartend = con.rows(
        QStringLiteral("select count(*) from information_schema.processlist where id <> connection_id() "
                       "and state like 'Waiting for table%' and (db = ? or locate(?, info) > 0)"),
        {schema, schema});
    if (!offen || !wartend)
        return con.fehler();
    QStringList tabellen;
    for (const QStringList &row : *offen)
        tabellen << row.value(1);
    const int warten = wartend->isEmpty() ? 0 : wartend->first().value(0).toInt();
    if (tabellen.isEmpty() && warten == 0)
        return QString();
    return QStringLiteral("Die Datenbank %1 wird gerade von einer anderen Sitzung benutzt (%2). Die Tabellen werden "
                          "nicht ausgetauscht; bitte später noch einmal versuchen.")
        .arg(schema, tabellen.isEmpty() ? QStringLiteral("eine Sitzung wartet auf ihre Tabellen")
                                        : QStringLiteral("Tabellen in Gebrauch: ") + sortiert(tabellen).join(QStringLiteral(", ")));
}

// The RENAME TABLE that swaps the tables failed. When its answer broke off
// after it reached the server, the server may have swapped them all the
// same (it moves every table or none): where the backup's tables lie, once
// that statement is over, tells. True when they are in the target; false
// with *unveraendert still set when they are not, false with an error and
// *unveraendert cleared when nobody can tell.
bool getauscht(Verbindung &con, const QString &sqlError, const QString &schema, const QString &alt,
               const QString &neu, bool neueDa, bool alteDa, const QString &verbindung, const QStringList &server,
               QString *error, bool *unveraendert)
{
    if (!con.antwortVerloren()) {
        // Never carried out; but the connection may be gone (killed), and
        // the clean-up after this needs one.
        con.sicherOffen();
        return false;
    }
    // Without tables of its own the backup moved none: the old ones tell.
    const QString zeuge = neueDa ? neu : alt;
    const auto rest =
        con.sicherOffen() && tauschVorbei(con, verbindung, zeuge, server) ? tabellen(con, zeuge) : std::nullopt;
    if (!rest) {
        *unveraendert = false;
        *error = QStringLiteral("Die Verbindung zum Server brach beim Austausch der Tabellen ab (%1). Ob die "
                                "Datenbank %2 wiederhergestellt ist, ist nicht bekannt: bitte prüfen Sie sie.")
                     .arg(sqlError, schema);
        if (alteDa)
            *error += QStringLiteral(" Ist sie es, liegen ihre alten Tabellen in %1.").arg(alt);
        return false;
    }
    return rest->isEmpty() == neueDa;
}

// Whether the server keeps a comment per database (MariaDB 10.5 on); an
// older one gets scratch databases without it, which are then never taken
// for leftovers.
bool kommentare(Verbindung &con)
{
    const auto rows = con.rows(QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                                              "'information_schema' and table_name = 'SCHEMATA' and column_name = "
                                              "'SCHEMA_COMMENT'"));
    return rows && !rows->isEmpty() && rows->first().at(0) != QLatin1String("0");
}

QString kommentar(Verbindung &con)
{
    return kommentare(con) ? QStringLiteral(" COMMENT '%1'").arg(hilfsKommentar) : QString();
}

// The scratch databases of earlier restores of schema that no running
// restore holds (its lock) or works in (a connection there, which also
// covers a restore by an older program without the lock). A database of
// the scratch name's form that a restore did not mark is someone's own.
bool resteVon(Verbindung &con, const QString &schema, QList<Rest> *reste, QString *error)
{
    reste->clear();
    if (!kommentare(con))
        return true;
    static const QRegularExpression form(QStringLiteral("^(.*)_(neu|alt)_[0-9a-f]{8}$"));
    const QString base = schema.left(40);
    auto like = [](QString text) {
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('%'), QLatin1String("\\%"));
        text.replace(QLatin1Char('_'), QLatin1String("\\_"));
        return text;
    };
    const auto rows = con.rows(
        QStringLiteral("select s.schema_name, (select count(*) from information_schema.tables t where "
                       "t.table_schema = s.schema_name and t.table_name = 'person' and t.table_type <> 'VIEW') "
                       "from information_schema.schemata s where (s.schema_name like ? or s.schema_name like ?) "
                       "and s.schema_comment = ? "
                       "and is_used_lock(concat('gastwerk:', s.schema_name)) is null "
                       "and not exists (select 1 from information_schema.processlist p where p.id <> connection_id() "
                       "and (p.db = s.schema_name or locate(s.schema_name, p.info) > 0)) "
                       "order by s.schema_name"),
        {like(base) + QStringLiteral("\\_neu\\_%"), like(base) + QStringLiteral("\\_alt\\_%"), hilfsKommentar});
    if (!rows) {
        *error = con.fehler();
        return false;
    }
    for (const QStringList &row : *rows) {
        const auto m = form.match(row.at(0));
        if (!m.hasMatch() || m.captured(1) != base)
            continue;
        Rest rest{row.at(0), 0};
        if (row.at(1).toInt() > 0) {
            const auto guests = con.rows(QStringLiteral("select count(*) from %1.person").arg(q(rest.name)));
            rest.gaeste = guests && !guests->isEmpty() ? guests->first().at(0).toLongLong() : 0;
        }
        *reste << rest;
    }
    return true;
}

bool wiederherstellenIntern(const DbSettings &gegeben, const QString &schema, const QString &file, QString *error,
                            const Fortschritt &fortschritt, bool *unveraendert)
{
    const QString program = tool(QStringLiteral("mariadb"), QStringLiteral("mysql"));
    if (program.isEmpty()) {
        *error = fehlendesWerkzeug(QStringLiteral("mariadb"));
        return false;
    }
    Inhalt inhalt;
    if (!pruefen(file, &inhalt, error))
        return false;
    const DbSettings settings = einServer(gegeben);
    Verbindung con(settings);
    if (!con.offen()) {
        *error = con.fehler() + QStringLiteral(". Anmeldung an Datenbank nicht möglich.");
        return false;
    }
    const auto mode = con.rows(QStringLiteral("select @@session.sql_mode"));
    if (!mode || mode->isEmpty()) {
        *error = con.fehler();
        return false;
    }
    const QString sqlMode = mode->first().at(0);
    const QString base = schema.left(40);
    const QString neu = base + QStringLiteral("_neu_") + zufall();
    const QString alt = base + QStringLiteral("_alt_") + zufall();
    QString sqlError;
    if (!con.sperren(neu) || !con.sperren(alt)) {
        *error = QStringLiteral("Die Hilfsdatenbanken der Wiederherstellung können nicht reserviert werden: %1.")
                     .arg(con.fehler());
        return false;
    }
    if (!con.run(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4%2").arg(q(neu), kommentar(con)), &sqlError)) {
        *error = QStringLiteral("Die Hilfsdatenbank %1 kann nicht angelegt werden: %2.").arg(neu, sqlError);
        return false;
    }
    // Whatever happens below, the scratch database goes; on success it only
    // holds the views and routines that were made again in the target.
    struct Wegraeumen
    {
        Verbindung &con;
        QString neu;
        ~Wegraeumen()
        {
            if (con.sicherOffen())
                con.run(QStringLiteral("DROP DATABASE IF EXISTS ") + q(neu));
        }
    } wegraeumen{con, neu};

    if (!spielen(program, settings, neu, file, fortschritt, error))
        return false;

    // The file must have made what it declares, no more and no less.
    const auto neueTabellen = tabellen(con, neu);
    const auto neueDefinitionen = definitionen(con, neu);
    if (!neueTabellen || !neueDefinitionen) {
        *error = con.fehler();
        return false;
    }
    QStringList sichten, routinen;
    for (const Definition &d : *neueDefinitionen)
        (d.art == QLatin1String("VIEW") ? sichten : routinen) << d.name;
    if (sortiert(*neueTabellen) != sortiert(inhalt.tabellen) || sortiert(sichten) != sortiert(inhalt.sichten) ||
        sortiert(routinen) != sortiert(inhalt.routinen)) {
        *error = QStringLiteral("%1 hat nicht alle Tabellen, Sichten und Prozeduren angelegt, die die Sicherung "
                                "enthält.")
                     .arg(file);
        return false;
    }

    // A seating window still open on the old database holds a plan version
    // that the restored plan may have too; its next save would then pass the
    // version check and write the old plan's guest keys over the restored
    // rows. The restored plans' counters move on, so that save is refused.
    if (neueTabellen->contains(QStringLiteral("sp_plan")) &&
        !con.run(QStringLiteral("UPDATE %1.`sp_plan` SET `version` = `version` + 1 + FLOOR(RAND() * 1000000000000)")
                     .arg(q(neu)),
                 &sqlError)) {
        *error = QStringLiteral("Der Sitzplan der Sicherung kann nicht übernommen werden: %1.").arg(sqlError);
        return false;
    }

    const auto vorher = con.rows(QStringLiteral("select count(*) from information_schema.schemata where schema_name = ?"),
                                 {schema});
    if (!vorher || vorher->isEmpty()) {
        *error = con.fehler();
        return false;
    }
    if (!con.run(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4").arg(q(schema)), &sqlError)) {
        *error = QStringLiteral("Die Datenbank %1 kann nicht angelegt werden: %2.").arg(schema, sqlError);
        return false;
    }
    // A target made here for the restore goes again when the restore fails
    // with the target unchanged, so a refusal leaves no empty database
    // behind; only while it is still empty, in case someone else began to
    // use it meanwhile.
    struct NeuesZiel
    {
        Verbindung &con;
        QString schema;
        bool angelegt;
        bool *unveraendert;
        bool fertig = false;
        ~NeuesZiel()
        {
            if (fertig || !angelegt || !*unveraendert || !con.sicherOffen())
                return;
            const auto objekte = con.rows(QStringLiteral("select (select count(*) from information_schema.tables "
                                                         "where table_schema = ?) + (select count(*) from "
                                                         "information_schema.routines where routine_schema = ?)"),
                                          {schema, schema});
            if (objekte && !objekte->isEmpty() && objekte->first().at(0) == QLatin1String("0"))
                con.run(QStringLiteral("DROP DATABASE IF EXISTS ") + q(schema));
        }
    } neuesZiel{con, schema, vorher->first().at(0) == QLatin1String("0"), unveraendert};
    // The views and routines are made in the target after the swap; whether
    // the user may do that there is tried first, with a stand-in of each.
    const QString probe = q(schema) + QStringLiteral(".") + q(QStringLiteral("gw_probe_") + zufall());
    if ((!sichten.isEmpty() && !(con.run(QStringLiteral("CREATE VIEW %1 AS SELECT 1 AS x").arg(probe), &sqlError) &&
                                 con.run(QStringLiteral("DROP VIEW %1").arg(probe), &sqlError))) ||
        (!routinen.isEmpty() && !(con.run(QStringLiteral("CREATE PROCEDURE %1() BEGIN END").arg(probe), &sqlError) &&
                                  con.run(QStringLiteral("DROP PROCEDURE %1").arg(probe), &sqlError)))) {
        *error = QStringLiteral("In der Datenbank %1 dürfen keine Sichten oder Prozeduren angelegt werden: %2.")
                     .arg(schema, sqlError);
        return false;
    }
    const auto alteTabellen = tabellen(con, schema);
    const auto alteDefinitionen = definitionen(con, schema);
    if (!alteTabellen || !alteDefinitionen) {
        *error = con.fehler();
        return false;
    }
    if (!alteTabellen->isEmpty() &&
        !con.run(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4%2").arg(q(alt), kommentar(con)), &sqlError)) {
        *error = QStringLiteral("Die Hilfsdatenbank %1 kann nicht angelegt werden: %2.").arg(alt, sqlError);
        return false;
    }
    // One RENAME TABLE moves every table at once or none: the target never
    // holds a mix of old and new tables. A program that still uses the
    // target makes it wait, not hang.
    auto tausch = [&](const QString &von, const QString &nach, const QStringList &namen) {
        QStringList parts;
        for (const QString &t : namen)
            parts << q(von) + QLatin1Char('.') + q(t) + QStringLiteral(" TO ") + q(nach) + QLatin1Char('.') + q(t);
        return parts;
    };
    con.run(QStringLiteral("SET SESSION lock_wait_timeout = 30"));
    // A table of the target that another session has locked or is using
    // now would hold the swap up: on a cluster without any limit (a schema
    // change there ignores lock_wait_timeout and cannot be stopped), and
    // every later change would queue behind it. Refused before it starts.
    if (const QString belegt = inGebrauch(con, schema); !belegt.isEmpty()) {
        if (!alteTabellen->isEmpty())
            con.run(QStringLiteral("DROP DATABASE IF EXISTS ") + q(alt));
        *error = belegt;
        return false;
    }
    const auto server = con.rows(werBinIch);
    const QStringList hin = tausch(schema, alt, *alteTabellen) + tausch(neu, schema, *neueTabellen);
    const QStringList zurueck = tausch(schema, neu, *neueTabellen) + tausch(alt, schema, *alteTabellen);
    const auto verbindung = con.rows(QStringLiteral("select connection_id()"));
    const QString id = verbindung && !verbindung->isEmpty() ? verbindung->first().at(0) : QString();
    if (vorTausch)
        vorTausch(con.db());
    if (!hin.isEmpty() && !con.run(QStringLiteral("RENAME TABLE ") + hin.join(QStringLiteral(", ")), &sqlError) &&
        !getauscht(con, sqlError, schema, alt, neu, !neueTabellen->isEmpty(), !alteTabellen->isEmpty(), id,
                   server && !server->isEmpty() ? server->first() : QStringList(), error, unveraendert)) {
        if (!*unveraendert)
            return false;
        if (!alteTabellen->isEmpty())
            con.run(QStringLiteral("DROP DATABASE IF EXISTS ") + q(alt));
        *error = QStringLiteral("Die Tabellen können nicht ausgetauscht werden: %1.").arg(sqlError);
        return false;
    }
    *unveraendert = false;
    if (!ersetzen(con, schema, *alteDefinitionen, *neueDefinitionen, sqlMode, &sqlError)) {
        // Put the old database back as it was.
        QString rueckError;
        const bool zurueckOk =
            (con.sicherOffen() || (rueckError = con.fehler(), false)) &&
            (zurueck.isEmpty() ||
             con.run(QStringLiteral("RENAME TABLE ") + zurueck.join(QStringLiteral(", ")), &rueckError)) &&
            ersetzen(con, schema, *neueDefinitionen, *alteDefinitionen, sqlMode, &rueckError);
        if (!zurueckOk) {
            *error = QStringLiteral("Die Sichten und Prozeduren können nicht angelegt werden: %1. Die alte Datenbank "
                                    "kann nicht zurückgestellt werden (%2); ihre Tabellen liegen in %3.")
                         .arg(sqlError, rueckError, alteTabellen->isEmpty() ? schema : alt);
            return false;
        }
        *unveraendert = true;
        if (!alteTabellen->isEmpty())
            con.run(QStringLiteral("DROP DATABASE IF EXISTS ") + q(alt));
        *error = QStringLiteral("Die Sichten und Prozeduren können nicht angelegt werden: %1.").arg(sqlError);
        return false;
    }
    if (!alteTabellen->isEmpty())
        con.run(QStringLiteral("DROP DATABASE IF EXISTS ") + q(alt));
    neuesZiel.fertig = true;
    return true;
}

} // namespace

namespace {

// Writes every byte of data to fd; false with errno saying why when the file
// takes fewer (a full disk, the file size limit).
bool ganz(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype rest = data.size();
    while (rest > 0) {
        const ssize_t n = ::write(fd, p, size_t(rest));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        rest -= n;
    }
    return true;
}

} // namespace

bool sichern(const DbSettings &gegeben, const QString &schema, const QString &file, QString *error,
             const Fortschritt &fortschritt)
{
    auto fail = [&](const QString &reason) {
        *error = nichtGesichert(reason);
        return false;
    };
    const QString program = tool(QStringLiteral("mariadb-dump"), QStringLiteral("mysqldump"));
    if (program.isEmpty())
        return fail(fehlendesWerkzeug(QStringLiteral("mariadb-dump")));
    const QFileInfo target(file);
    if (target.isDir())
        return fail(QStringLiteral("%1 ist ein Ordner.").arg(file));
    const DbSettings settings = einServer(gegeben);
    Anmeldung login;
    if (!login.schreiben(settings))
        return fail(QStringLiteral("Die Anmeldedaten für mariadb-dump können nicht übergeben werden."));

    // Written beside the target as a file without a name (O_TMPFILE), which
    // vanishes however the process ends, and given the target's name only when
    // whole. The dump holds every guest's address: nobody else may read it.
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray partName = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                                  QLatin1Char('.') + zufall() + QStringLiteral(".teil"));
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const bool unnamed = fd >= 0;
    if (!unnamed) // a file system without unnamed files: a named one, removed on every way out we see
        fd = ::open(partName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(QStringLiteral("%1 kann nicht angelegt werden: %2.")
                        .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    QFile out;
    out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    if (!unnamed)
        platform::abbruch::setDatei(partName);
    struct Teil
    {
        QFile &out;
        QByteArray name;
        ~Teil()
        {
            platform::abbruch::setDatei(QByteArray());
            out.close();
            if (!name.isEmpty())
                ::unlink(name.constData());
        }
    } teil{out, unnamed ? QByteArray() : partName};

    QProcess dump;
    login.vorbereiten(dump);
    dump.start(program, {login.argument(), QStringLiteral("--single-transaction"), QStringLiteral("--routines"),
                         QStringLiteral("--triggers"), QStringLiteral("--no-tablespaces"),
                         QStringLiteral("--skip-dump-date"), QStringLiteral("--"), schema});
    if (!dump.waitForStarted())
        return fail(program + QLatin1String(": ") + dump.errorString());
    LaufendesKind kind(dump);
    // Written as it comes, so a large database never sits in memory whole;
    // every write must take all its bytes (a full disk takes fewer).
    QByteArray head, tail;
    qint64 done = 0;
    auto take = [&]() -> bool {
        const QByteArray chunk = dump.readAllStandardOutput();
        if (chunk.isEmpty())
            return true;
        if (head.size() < 1024)
            head += chunk.left(1024 - head.size());
        tail = QByteArray(tail + chunk).right(4096);
        if (!ganz(out.handle(), chunk))
            return false;
        done += chunk.size();
        return true;
    };
    // Told once at the start, so even a quick dump shows its window and can
    // be cancelled.
    if (fortschritt && !fortschritt(0, 0)) {
        stoppen(dump);
        *error = abgebrochen();
        return false;
    }
    bool running = true;
    while (running) {
        // The caller's progress may run the event loop, which can reap the
        // tool; waitForFinished then answers false for good.
        running = dump.state() != QProcess::NotRunning && !dump.waitForFinished(100);
        if (!take()) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            stoppen(dump);
            return fail(QStringLiteral("%1 kann nicht ganz geschrieben werden: %2.").arg(file, reason));
        }
        if (running && fortschritt && !fortschritt(done, 0)) {
            stoppen(dump);
            *error = abgebrochen();
            return false;
        }
    }
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return fail(failure(dump, QStringLiteral("mariadb-dump")));
    // A dump that stopped early (server gone, tool killed) lacks its last line.
    const QByteArray lastLine = tail.trimmed().mid(tail.trimmed().lastIndexOf('\n') + 1);
    if ((!head.contains("-- MariaDB dump") && !head.contains("-- MySQL dump")) ||
        !lastLine.startsWith("-- Dump completed"))
        return fail(QStringLiteral("Die Ausgabe von mariadb-dump ist unvollständig."));
    if (::fsync(out.handle()) != 0)
        return fail(QStringLiteral("%1 kann nicht ganz geschrieben werden: %2.")
                        .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, partName.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail(QStringLiteral("%1 kann nicht angelegt werden: %2.")
                            .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        teil.name = partName;
        platform::abbruch::setDatei(partName);
    }
    out.close();
    if (::rename(partName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("%1 kann nicht ersetzt werden: %2.")
                        .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    teil.name.clear();
    return true;
}

bool pruefen(const QString &file, Inhalt *inhalt, QString *error)
{
    QFile in(file);
    if (!QFileInfo(file).isFile() || !in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 kann nicht gelesen werden.").arg(file);
        return false;
    }
    // Newer tools put a sandbox-mode line in front of the heading.
    const QByteArray start = QByteArray("\n") + in.peek(1024);
    if (!start.contains("\n-- MariaDB dump") && !start.contains("\n-- MySQL dump")) {
        *error = QStringLiteral("%1 ist keine Sicherung von gastwerk-cli sichern.").arg(file);
        return false;
    }
    // A statement that picks a database of its own would write there and not
    // into the target; the client's own commands could do the same. Only the
    // character set lines of mariadb-dump may name one: they are played into
    // the scratch database without it.
    static const QRegularExpression eigeneDatenbank(
        QStringLiteral("^\\s*(/\\*!\\d*\\s*)?(USE\\b|CONNECT\\b|\\\\[ur]|(CREATE|DROP)\\s+(DATABASE|SCHEMA)\\b|"
                       "ALTER\\s+(DATABASE|SCHEMA)\\b(?!\\s`(?:[^`]|``)+`\\sCHARACTER SET ))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tabelle(QStringLiteral("^CREATE TABLE `((?:[^`]|``)+)`"));
    static const QRegularExpression sicht(QStringLiteral("^/\\*!50001 (?:CREATE .*)?VIEW `((?:[^`]|``)+)`"));
    static const QRegularExpression routine(QStringLiteral("^CREATE\\b.*\\b(?:PROCEDURE|FUNCTION) `((?:[^`]|``)+)`"));
    Inhalt found;
    QByteArray last;
    qint64 number = 0;
    while (!in.atEnd()) {
        const QByteArray raw = in.readLine();
        ++number;
        if (raw.isEmpty() && in.error() != QFile::NoError) {
            *error = QStringLiteral("%1 kann nicht gelesen werden: %2.").arg(file, in.errorString());
            return false;
        }
        // Data lines can be long; only the start of a line names anything.
        const QString line = QString::fromUtf8(raw.left(512));
        if (eigeneDatenbank.match(line).hasMatch()) {
            *error = QStringLiteral("%1 wählt in Zeile %2 eine eigene Datenbank (%3) und wird nicht eingespielt: "
                                    "eine Sicherung von gastwerk-cli sichern enthält die Objekte einer Datenbank "
                                    "ohne deren Namen.")
                         .arg(file)
                         .arg(number)
                         .arg(line.trimmed().left(60));
            return false;
        }
        auto unquote = [](QString name) { return name.replace(QLatin1String("``"), QLatin1String("`")); };
        if (const auto m = tabelle.match(line); m.hasMatch())
            found.tabellen << unquote(m.captured(1));
        else if (const auto v = sicht.match(line); v.hasMatch())
            found.sichten << unquote(v.captured(1));
        else if (const auto r = routine.match(line); r.hasMatch())
            found.routinen << unquote(r.captured(1));
        if (!raw.trimmed().isEmpty())
            last = raw.trimmed();
    }
    if (!last.startsWith("-- Dump completed")) {
        *error = QStringLiteral("%1 ist unvollständig (die Schlusszeile von mariadb-dump fehlt) und wird nicht "
                                "eingespielt.")
                     .arg(file);
        return false;
    }
    // Older tools make a stand-in table for each view first.
    found.sichten.removeDuplicates();
    for (const QString &view : std::as_const(found.sichten))
        found.tabellen.removeAll(view);
    found.tabellen.removeDuplicates();
    found.routinen.removeDuplicates();
    if (inhalt)
        *inhalt = found;
    return true;
}

bool vorbereiten(const QString &file, QString *error)
{
    if (tool(QStringLiteral("mariadb"), QStringLiteral("mysql")).isEmpty()) {
        *error = fehlendesWerkzeug(QStringLiteral("mariadb"));
        return false;
    }
    return pruefen(file, nullptr, error);
}

bool ziel(const DbSettings &settings, const QString &schema, Ziel *ziel, QString *error)
{
    Verbindung con(einServer(settings));
    if (!con.offen()) {
        *error = con.fehler() + QStringLiteral(". Anmeldung an Datenbank nicht möglich.");
        return false;
    }
    const auto rows =
        con.rows(QStringLiteral("select (select count(*) from information_schema.schemata where schema_name = ?), "
                                "(select count(*) from information_schema.tables where table_schema = ?) + "
                                "(select count(*) from information_schema.routines where routine_schema = ?), "
                                "(select count(*) from information_schema.tables where table_schema = ? "
                                "and table_name = 'person' and table_type <> 'VIEW')"),
                 {schema, schema, schema, schema});
    if (!rows || rows->isEmpty()) {
        *error = con.fehler();
        return false;
    }
    *ziel = Ziel{};
    ziel->existiert = rows->first().at(0).toInt() > 0;
    ziel->objekte = rows->first().at(1).toInt();
    if (rows->first().at(2).toInt() > 0) {
        const auto guests = con.rows(QStringLiteral("select count(*) from %1.person").arg(q(schema)));
        if (!guests || guests->isEmpty()) {
            *error = con.fehler();
            return false;
        }
        ziel->gaeste = guests->first().at(0).toLongLong();
    }
    return true;
}

std::function<void(const QSqlDatabase &)> vorTausch;

const QString hilfsKommentar = QStringLiteral("Gastwerk: Hilfsdatenbank einer Wiederherstellung");

bool reste(const DbSettings &settings, const QString &schema, QList<Rest> *reste, QString *error)
{
    Verbindung con(einServer(settings));
    if (!con.offen()) {
        *error = con.fehler() + QStringLiteral(". Anmeldung an Datenbank nicht möglich.");
        return false;
    }
    return resteVon(con, schema, reste, error);
}

bool aufraeumen(const DbSettings &settings, const QString &schema, QList<Rest> *entfernt, QString *error)
{
    Verbindung con(einServer(settings));
    if (!con.offen()) {
        *error = con.fehler() + QStringLiteral(". Anmeldung an Datenbank nicht möglich.");
        return false;
    }
    QList<Rest> found;
    if (!resteVon(con, schema, &found, error))
        return false;
    for (const Rest &rest : std::as_const(found)) {
        // Held while it goes: a restore that picked the same name meanwhile
        // waits for nothing, it fails to reserve it.
        if (!con.sperren(rest.name, false))
            continue;
        QString sqlError;
        const bool weg = con.run(QStringLiteral("DROP DATABASE IF EXISTS ") + q(rest.name), &sqlError);
        con.rows(QStringLiteral("select release_lock(?)"), {sperrName(rest.name)});
        if (!weg) {
            *error = QStringLiteral("Die Hilfsdatenbank %1 kann nicht entfernt werden: %2.").arg(rest.name, sqlError);
            return false;
        }
        if (entfernt)
            *entfernt << rest;
    }
    return true;
}

QString resteHinweis(const QList<Rest> &reste)
{
    QStringList names;
    for (const Rest &rest : reste)
        names << (rest.gaeste > 0 ? QStringLiteral("%1 (%2 %3)")
                                        .arg(rest.name)
                                        .arg(rest.gaeste)
                                        .arg(rest.gaeste == 1 ? QStringLiteral("Gast") : QStringLiteral("Gäste"))
                                  : rest.name);
    return (reste.size() == 1
                ? QStringLiteral("Eine abgebrochene Wiederherstellung hat die Hilfsdatenbank %1 auf dem Server "
                                 "zurückgelassen.")
                : QStringLiteral("Abgebrochene Wiederherstellungen haben die Hilfsdatenbanken %1 auf dem Server "
                                 "zurückgelassen."))
        .arg(names.join(QStringLiteral(", ")));
}

QString resteFrage(const QList<Rest> &reste)
{
    return resteHinweis(reste) + QStringLiteral(" Entfernen? Keine laufende Wiederherstellung braucht sie.");
}

QString resteEntfernt(const QList<Rest> &entfernt)
{
    if (entfernt.isEmpty())
        return QStringLiteral("Keine zurückgelassenen Hilfsdatenbanken gefunden.");
    QStringList names;
    for (const Rest &rest : entfernt)
        names << rest.name;
    return QStringLiteral("Entfernt: %1.").arg(names.join(QStringLiteral(", ")));
}

bool wiederherstellen(const DbSettings &settings, const QString &schema, const QString &file, QString *error,
                      const Fortschritt &fortschritt)
{
    bool unveraendert = true;
    if (wiederherstellenIntern(settings, schema, file, error, fortschritt, &unveraendert))
        return true;
    if (unveraendert && *error != abgebrochen())
        *error += QStringLiteral(" Nichts wiederhergestellt, die Datenbank %1 ist unverändert.").arg(schema);
    return false;
}

QString gesichert(const QString &schema, const QString &file)
{
    return QStringLiteral("Datenbank %1 in %2 gesichert.").arg(schema, file);
}

QString nichtGesichert(const QString &error)
{
    return error + QStringLiteral(" Sicherung nicht geschrieben, eine frühere Datei bleibt unverändert.");
}

QString wiederhergestellt(const QString &schema, const QString &file)
{
    return QStringLiteral("Datenbank %1 aus %2 wiederhergestellt.").arg(schema, file);
}

QString nichtLeer(const QString &schema)
{
    return QStringLiteral("Datenbank %1 ist nicht leer (--force ersetzt ihren Inhalt, alle Gäste darin werden "
                          "gelöscht).")
        .arg(schema);
}

QString ersetzenFrage(const QString &schema, qint64 gaeste)
{
    Q_UNUSED(gaeste)
    return QStringLiteral("Inhalt der Datenbank %1 ersetzen? Alle Gäste darin werden gelöscht.").arg(schema);
}

QString ersetzenZweiteFrage(const QString &schema, qint64 gaeste)
{
    return QStringLiteral("Wirklich? Die %1 Gäste der Datenbank %2 werden durch die Sicherung ersetzt und sind "
                          "danach nicht mehr da.")
        .arg(gaeste)
        .arg(schema);
}

QString abgebrochen()
{
    return QStringLiteral("Abgebrochen, nichts geändert.");
}

} // namespace sicherung
