#include "private_server.h"

#include "sharing.h"

#include "platform/messages.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace private_server {
namespace {

// A unix socket path holds at most this many bytes (sun_path less its end).
constexpr int socket_path_max = int(sizeof(sockaddr_un::sun_path)) - 1;

// The socket this process pointed MYSQL_UNIX_PORT at, so that a later call
// tells its own setting from one the caller made.
QByteArray ownSocket;

Outcome failed(Failure failure, const QString &message, const QString &details = {})
{
    Outcome outcome;
    outcome.failure = failure;
    outcome.message = message;
    outcome.details = details;
    return outcome;
}

QString mkdirFailure(const QString &folder)
{
    return QStringLiteral("Der Ordner %1 für den eigenen Datenbankserver kann nicht privat gemacht werden (%2). "
                          "Der Server wird nicht gestartet, weil jeder, der den Ordner betreten kann, alle Gäste "
                          "lesen und ändern könnte. Legen Sie den Ordner als Ihren eigenen an (Eigentümer Sie, "
                          "Rechte 700: chmod 700 \"%1\") oder löschen Sie ihn, dann legt Gastwerk ihn neu an.")
        .arg(folder);
}

// Creates folder with mode 0700 and refuses it unless it belongs to this
// user and nobody else may enter it; an empty text means it is private.
QString makePrivate(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // The parents too are made for this user only, as they are new.
    const mode_t old = ::umask(077);
    const bool made = QDir().mkpath(folder);
    ::umask(old);
    if (!made)
        return mkdirFailure(folder).arg(QStringLiteral("er kann nicht angelegt werden"));
    ::chmod(path.constData(), 0700);
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0)
        return mkdirFailure(folder).arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (st.st_uid != ::getuid())
        return mkdirFailure(folder).arg(QStringLiteral("er gehört dem Benutzer mit der Nummer %1").arg(st.st_uid));
    if ((st.st_mode & 07777) != 0700)
        return mkdirFailure(folder).arg(
            QStringLiteral("seine Rechte bleiben %1").arg(QString::number(st.st_mode & 07777, 8)));
    return {};
}

// Holds an exclusive lock on the folder's lock file while it lives.
class StartLock
{
public:
    explicit StartLock(const QString &file)
        : m_fd(::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StartLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

qint64 readPid(const QString &folder)
{
    QFile file(Place{folder}.pidFile());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

// The process lives and is no zombie.
bool alive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end >= 0 && end + 2 < line.size() && line.at(end + 2) == 'Z')
            return false;
    }
    return true;
}

bool isMariadb(qint64 pid)
{
    if (!alive(pid))
        return false;
    // A stale pid file whose number now belongs to another program.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = comm.readAll().trimmed();
    return name == "mariadbd" || name == "mysqld";
}

// The unit of the user's service manager that runs the server of folder:
// one name per folder, so servers of different folders never meet.
QString unitName(const QString &folder)
{
    return QStringLiteral("gastwerk-mariadb-%1.service")
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1).toHex().left(12)));
}

// The user's service manager answers (it does in a desktop session, not in
// a plain su or a container).
bool userManagerReachable(const QStringList &searchPath, QString *systemdRun)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/systemd/private")))
        return false;
    *systemdRun = findProgram({QStringLiteral("systemd-run")}, searchPath);
    return !systemdRun->isEmpty();
}

// Starts program with arguments in a session of its own, detached: the
// grandchild of this process, so it never lingers as our zombie. Returns
// its pid, or 0.
pid_t spawnDetached(const QString &program, const QStringList &arguments)
{
    std::vector<std::string> strings;
    strings.push_back(QFile::encodeName(program).toStdString());
    for (const QString &a : arguments)
        strings.push_back(QFile::encodeName(a).toStdString());
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return 0;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return 0;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ssize_t ignored = ::write(pipeFds[1], &grandchild, sizeof grandchild);
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    pid_t grandchild = 0;
    if (::read(pipeFds[0], &grandchild, sizeof grandchild) != ssize_t(sizeof grandchild))
        grandchild = 0;
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return grandchild > 0 ? grandchild : 0;
}

QString startFailure(const QString &folder)
{
    return QStringLiteral("Der eigene Datenbankserver startet nicht. Die letzten Zeilen seines Protokolls stehen in "
                          "den Details, das ganze Protokoll in %1. Ist die Festplatte voll, schaffen Sie Platz und "
                          "starten Gastwerk neu; sonst hilft oft \"gastwerk-cli server stopp\" und ein neuer Start.")
        .arg(Place{folder}.errorLog());
}

// Creates the system tables beside the data folder and moves them in only
// when whole, so that an interrupted first start is simply repeated.
Outcome installSystemTables(const Place &place, const QStringList &searchPath)
{
    const QString installDb =
        findProgram({QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")}, searchPath);
    if (installDb.isEmpty())
        return failed(Failure::NoServerProgram,
                      QStringLiteral("Das Programm mariadb-install-db wurde nicht gefunden, der eigene "
                                     "Datenbankserver kann nicht eingerichtet werden. Installieren Sie das Paket "
                                     "mariadb-server-core (sudo apt install mariadb-server-core)."));
    // A data folder that holds anything already is never removed: the
    // tables are made in it as they are.
    QDir().rmdir(place.dataDir());
    const bool inPlace = QFileInfo::exists(place.dataDir());
    const QString fresh = inPlace ? place.dataDir() : place.dataDir() + QStringLiteral(".neu");
    if (!inPlace)
        QDir(fresh).removeRecursively();
    QProcess process;
    // Handed over in the environment: the install script splits its
    // arguments at blanks, and a home folder may hold one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), place.tmpDir());
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(place.installLog());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(installDb,
                  {QStringLiteral("--no-defaults"), QStringLiteral("--auth-root-authentication-method=normal"),
                   QStringLiteral("--skip-test-db"), QStringLiteral("--datadir=") + fresh});
    const bool done =
        process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!done) {
        process.kill();
        process.waitForFinished();
        if (!inPlace)
            QDir(fresh).removeRecursively();
        return failed(Failure::DoesNotStart,
                      QStringLiteral("Die Systemtabellen des eigenen Datenbankservers können nicht angelegt werden. "
                                     "Die letzten Zeilen des Protokolls stehen in den Details, das ganze in %1. Ist "
                                     "die Festplatte voll, schaffen Sie Platz und starten Gastwerk neu.")
                          .arg(place.installLog()),
                      lastLines(place.installLog()));
    }
    if (!inPlace && !QDir().rename(fresh, place.dataDir()))
        return failed(Failure::DoesNotStart,
                      QStringLiteral("Der Datenordner %1 kann nicht angelegt werden.").arg(place.dataDir()));
    return {};
}

} // namespace

QString defaultFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/gastwerk/mariadb"));
}

QStringList defaultSearchPath()
{
    QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const char *folder : {"/usr/sbin", "/usr/bin", "/usr/libexec", "/sbin", "/bin"})
        if (!path.contains(QLatin1String(folder)))
            path << QLatin1String(folder);
    return path;
}

QString findProgram(const QStringList &names, const QStringList &searchPath)
{
    for (const QString &name : names)
        for (const QString &folder : searchPath) {
            const QFileInfo info(folder + QLatin1Char('/') + name);
            if (info.isFile() && info.isExecutable())
                return info.absoluteFilePath();
        }
    return {};
}

bool answers(const QString &socket, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(socket);
    if (path.size() > socket_path_max)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // A MariaDB server greets every new connection first: a packet of
        // at least a 4-byte header and the protocol version.
        pollfd p{fd, POLLIN, 0};
        char greeting[5];
        if (::poll(&p, 1, timeoutMs) == 1 && ::recv(fd, greeting, sizeof greeting, MSG_WAITALL) == 5)
            answered = true;
    }
    ::close(fd);
    return answered;
}

bool isRunning(const QString &folder)
{
    return isMariadb(readPid(folder));
}

QString lastLines(const QString &file, int lines)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The tail is enough: a log of weeks must not be read whole.
    const qint64 tail = 64 * 1024;
    if (f.size() > tail)
        f.seek(f.size() - tail);
    QStringList all = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    while (!all.isEmpty() && all.constLast().trimmed().isEmpty())
        all.removeLast();
    return all.mid(qMax<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

Outcome start(const Options &options)
{
    const Place place{QDir::cleanPath(QDir(options.folder).absolutePath())};
    if (QFile::encodeName(place.socket()).size() > socket_path_max)
        return failed(Failure::NotPrivate,
                      QStringLiteral("Der Pfad %1 ist zu lang für den Anschluss des Datenbankservers (höchstens %2 "
                                     "Zeichen). Wählen Sie mit XDG_DATA_HOME einen kürzeren Ordner.")
                          .arg(place.socket())
                          .arg(socket_path_max));
    const QString notPrivate = makePrivate(place.folder);
    if (!notPrivate.isEmpty())
        return failed(Failure::NotPrivate, notPrivate);

    // Two starts at once must not both launch a server on the same data.
    const StartLock lock(place.lockFile());
    if (!lock.held())
        return failed(Failure::NotPrivate, mkdirFailure(place.folder).arg(QStringLiteral("keine Sperrdatei")));

    const QDeadlineTimer deadline(options.timeoutMs);
    if (isRunning(place.folder)) {
        // Started already, perhaps still recovering: wait for it, never start a second.
        while (!deadline.hasExpired()) {
            if (answers(place.socket())) {
                Outcome outcome;
                outcome.socket = place.socket();
                return outcome;
            }
            if (!isRunning(place.folder))
                break;
            QThread::msleep(100);
        }
        if (isRunning(place.folder))
            return failed(Failure::DoesNotStart,
                          QStringLiteral("Der eigene Datenbankserver läuft (Prozess %1), antwortet aber nicht. "
                                         "Warten Sie einen Moment und starten Gastwerk neu; hilft das nicht, beenden "
                                         "Sie ihn mit \"gastwerk-cli server stopp\".")
                              .arg(readPid(place.folder)),
                          lastLines(place.errorLog()));
    }

    const QStringList searchPath = options.searchPath.isEmpty() ? defaultSearchPath() : options.searchPath;
    const QString server = findProgram({QStringLiteral("mariadbd"), QStringLiteral("mysqld")}, searchPath);
    if (server.isEmpty())
        return failed(Failure::NoServerProgram,
                      QStringLiteral("Der Datenbankserver mariadbd wurde nicht gefunden (gesucht in %1). Gastwerk "
                                     "braucht ihn für Ihre eigene Datenbank. Installieren Sie das Paket "
                                     "mariadb-server-core (sudo apt install mariadb-server-core) und starten "
                                     "Gastwerk neu.")
                          .arg(searchPath.join(QLatin1Char(':'))));

    // A folder from an earlier version has none yet.
    if (!QDir().mkpath(place.tmpDir()))
        return failed(Failure::NotPrivate,
                      QStringLiteral("Der Ordner %1 für die Zwischendateien des Datenbankservers kann nicht angelegt "
                                     "werden. Ist die Festplatte voll, schaffen Sie Platz und starten Gastwerk neu.")
                          .arg(place.tmpDir()));

    if (!QFileInfo::exists(place.dataDir() + QStringLiteral("/mysql"))) {
        const Outcome installed = installSystemTables(place, searchPath);
        if (!installed.ok())
            return installed;
    }

    QStringList arguments{QStringLiteral("--no-defaults"),
                          QStringLiteral("--datadir=") + place.dataDir(),
                          QStringLiteral("--socket=") + place.socket(),
                          QStringLiteral("--pid-file=") + place.pidFile(),
                          QStringLiteral("--log-error=") + place.errorLog(),
                          QStringLiteral("--tmpdir=") + place.tmpDir(),
                          QStringLiteral("--character-set-server=utf8mb4"),
                          QStringLiteral("--collation-server=utf8mb4_general_ci"),
                          QStringLiteral("--innodb-buffer-pool-size=64M"),
                          QStringLiteral("--innodb-log-file-size=16M"),
                          QStringLiteral("--skip-log-bin"),
                          // A table's DATA or INDEX DIRECTORY would let whoever may
                          // create a table (a helper) have this user's server write
                          // files anywhere in the user's home.
                          QStringLiteral("--symbolic-links=0")};
    arguments << sharing::serverArguments(place.folder);
    if (::getuid() == 0)
        arguments << QStringLiteral("--user=root");
    if (options.fast)
        arguments << QStringLiteral("--innodb-flush-log-at-trx-commit=2");
    QFile::remove(place.pidFile());

    pid_t pid = 0;
    QString systemdRun;
    bool unit = options.userManager && userManagerReachable(searchPath, &systemdRun);
    if (unit) {
        // A unit of the user's service manager: logging out stops it with
        // SIGTERM, on which the server shuts down cleanly.
        QProcess run;
        run.start(systemdRun,
                  QStringList{QStringLiteral("--user"), QStringLiteral("--quiet"), QStringLiteral("--collect"),
                              QStringLiteral("--unit=") + unitName(place.folder),
                              QStringLiteral("--property=TimeoutStopSec=300"), QStringLiteral("--")}
                      << server << arguments);
        // A service manager that refuses still leaves the detached start:
        // the server then runs until it is stopped by hand.
        unit = run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        if (!unit)
            run.kill();
    }
    if (!unit) {
        pid = spawnDetached(server, arguments);
        if (pid == 0)
            return failed(Failure::DoesNotStart, startFailure(place.folder),
                          QString::fromLocal8Bit(std::strerror(errno)));
    }

    // The wait starts now: making the system tables may have taken long.
    const QDeadlineTimer answerDeadline(options.timeoutMs);
    while (!answerDeadline.hasExpired()) {
        if (answers(place.socket(), 1000)) {
            Outcome outcome;
            outcome.socket = place.socket();
            outcome.launched = true;
            return outcome;
        }
        // A server that ended gives up at once instead of after the wait.
        // Our own child may not have become the server program yet: it only
        // has to live; a pid from the file must be the server.
        if (pid ? !alive(pid) : (readPid(place.folder) && !isRunning(place.folder)))
            break;
        QThread::msleep(100);
    }
    return failed(Failure::DoesNotStart, startFailure(place.folder), lastLines(place.errorLog()));
}

Outcome stop(const QString &folder, int timeoutMs)
{
    const Place place{QDir::cleanPath(QDir(folder).absolutePath())};
    const qint64 pid = readPid(place.folder);
    if (!isMariadb(pid))
        return {};
    ::kill(pid_t(pid), SIGTERM);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!isMariadb(pid))
            return {};
        QThread::msleep(100);
    }
    return failed(Failure::DoesNotStop,
                  QStringLiteral("Der eigene Datenbankserver (Prozess %1) hat sich nicht beendet. Warten Sie einen "
                                 "Moment und versuchen Sie es noch einmal.")
                      .arg(pid),
                  lastLines(place.errorLog()));
}

bool namesPrivateServer(const QString &server)
{
    const QString host = server.trimmed();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray given = qgetenv("MYSQL_UNIX_PORT");
    return given.isEmpty() || given == ownSocket;
}

QString connectOptions(const QString &server)
{
    const QString host = server.trimmed();
    const QString socket = qEnvironmentVariable("MYSQL_UNIX_PORT");
    if (socket.isEmpty() || (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0))
        return {};
    return QStringLiteral("UNIX_SOCKET=") + socket;
}

bool prepareConnection(const QString &server, const Options &options)
{
    if (!namesPrivateServer(server))
        return true;
    const Outcome outcome = start(options);
    if (!outcome.ok()) {
        msg::error(outcome.message, outcome.details);
        return false;
    }
    ownSocket = QFile::encodeName(outcome.socket);
    qputenv("MYSQL_UNIX_PORT", ownSocket);
    return true;
}

} // namespace private_server
