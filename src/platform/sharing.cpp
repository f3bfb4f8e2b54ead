#include "sharing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sharing {
namespace {

struct Remembered
{
    int port = 0;
    QString ca;
};

QHash<QString, Remembered> &remembered()
{
    static QHash<QString, Remembered> servers;
    return servers;
}

QString key(const QString &server)
{
    return server.trimmed().toLower();
}

bool fillAddress(const QString &address, int port, sockaddr_storage &storage, socklen_t &length)
{
    std::memset(&storage, 0, sizeof storage);
    const QByteArray text = address.toLatin1();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(quint16(port));
        length = sizeof(sockaddr_in);
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(quint16(port));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Runs openssl with a private umask, so no key is ever readable by others,
// not even for the moment before its mode is set.
bool openssl(const QStringList &arguments, QString *error)
{
    const QString program =
        private_server::findProgram({QStringLiteral("openssl")}, private_server::defaultSearchPath());
    if (program.isEmpty()) {
        *error = QStringLiteral("Das Programm openssl wurde nicht gefunden. Installieren Sie das Paket openssl "
                                "(sudo apt install openssl).");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const mode_t saved = ::umask(077);
    process.start(program, arguments);
    const bool started = process.waitForStarted(10000);
    ::umask(saved);
    if (!started || !process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("Das Zertifikat des Servers kann nicht erstellt werden: %1")
                     .arg(QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool ownerOnly(const QString &file)
{
    return QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

// The authority is made once and kept (invitations carry it); the server's
// certificate is made anew for each address, signed by the same authority.
bool makeCertificates(const QString &folder, const QString &address, QString *error)
{
    const Certificates files{folder};
    if (!QDir().mkpath(folder + QStringLiteral("/tls")) ||
        !QFile::setPermissions(folder + QStringLiteral("/tls"),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("Der Ordner %1/tls kann nicht angelegt werden.").arg(folder);
        return false;
    }
    const QStringList curve{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!QFileInfo::exists(files.ca()) || !QFileInfo::exists(files.caKey())) {
        QFile::remove(files.ca());
        QFile::remove(files.caKey());
        const QString name =
            QStringLiteral("/CN=Gastwerk %1 %2")
                .arg(QString::fromLocal8Bit(qgetenv("USER")), QString::number(QDateTime::currentSecsSinceEpoch()));
        if (!openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                         << curve
                         << QStringList{QStringLiteral("-keyout"), files.caKey(), QStringLiteral("-out"), files.ca(),
                                        QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"), name,
                                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE")},
                     error))
            return false;
    }
    QTemporaryDir work(folder + QStringLiteral("/tls/neu-XXXXXX"));
    const QString request = work.filePath(QStringLiteral("server.csr"));
    const QString extensions = work.filePath(QStringLiteral("ext.cnf"));
    const QString key = work.filePath(QStringLiteral("server-key.pem"));
    const QString certificate = work.filePath(QStringLiteral("server.pem"));
    QFile ext(extensions);
    sockaddr_storage probe;
    socklen_t probeLength = 0;
    const bool isIp = fillAddress(address, 1, probe, probeLength);
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write(QStringLiteral("subjectAltName=%1:%2\nbasicConstraints=CA:FALSE\n")
                      .arg(isIp ? QStringLiteral("IP") : QStringLiteral("DNS"), address)
                      .toUtf8()) < 0) {
        *error = QStringLiteral("Im Ordner %1 kann nicht geschrieben werden.").arg(folder);
        return false;
    }
    ext.close();
    if (!openssl(QStringList{QStringLiteral("req")}
                     << curve
                     << QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), request,
                                    QStringLiteral("-subj"), QStringLiteral("/CN=") + address},
                 error) ||
        !openssl(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                             QStringLiteral("-CA"), files.ca(), QStringLiteral("-CAkey"), files.caKey(),
                             QStringLiteral("-set_serial"), QString::number(QDateTime::currentMSecsSinceEpoch()),
                             QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-extfile"), extensions,
                             QStringLiteral("-out"), certificate},
                 error))
        return false;
    QFile::remove(files.serverKey());
    QFile::remove(files.server());
    if (!ownerOnly(key) || !QFile::rename(key, files.serverKey()) || !QFile::rename(certificate, files.server()) ||
        !ownerOnly(files.caKey())) {
        *error = QStringLiteral("Das Zertifikat des Servers kann nicht in %1 abgelegt werden.").arg(folder);
        return false;
    }
    return true;
}

bool writeChoice(const QString &folder, const Address &address)
{
    QSaveFile file(Certificates{folder}.choice());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("[Teilen]\nadresse=%1\nport=%2\n").arg(address.address).arg(address.port).toUtf8());
    return file.commit();
}

// The system tables give root, without a password, also to 127.0.0.1, ::1
// and the machine's name. On a listening server those would be doors for
// anyone who reaches the port from this machine: root keeps the socket only.
bool rootOnSocketOnly(const QString &folder, QString *error)
{
    const QString connection = QStringLiteral("gastwerk-teilen-root");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QStringLiteral("root"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + private_server::Place{folder}.socket());
        bool ok = db.open();
        QStringList accounts;
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("SELECT User, Host FROM mysql.user WHERE (User = 'root' OR User = '') "
                                             "AND Host <> 'localhost'"));
        while (ok && query.next())
            accounts << QStringLiteral("'%1'@'%2'").arg(query.value(0).toString(), query.value(1).toString());
        if (ok && !accounts.isEmpty())
            ok = query.exec(QStringLiteral("DROP USER ") + accounts.join(QStringLiteral(", ")));
        if (!ok)
            *error = QStringLiteral("Der Verwalter des eigenen Servers kann nicht auf diesen Computer beschränkt "
                                    "werden: %1")
                         .arg(query.lastError().isValid() ? query.lastError().text() : db.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return error->isEmpty();
}

private_server::Outcome restart(const private_server::Options &options)
{
    if (private_server::isRunning(options.folder)) {
        const private_server::Outcome stopped = private_server::stop(options.folder);
        if (!stopped.ok())
            return stopped;
    }
    return private_server::start(options);
}

} // namespace

std::optional<Address> current(const QString &folder)
{
    QFile file(Certificates{folder}.choice());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Address address;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("adresse"))
            address.address = value;
        else if (name == QLatin1String("port"))
            address.port = value.toInt();
    }
    if (address.address.isEmpty() || address.port <= 0 || address.port > 65535)
        return std::nullopt;
    return address;
}

QStringList serverArguments(const QString &folder)
{
    const Certificates files{folder};
    const std::optional<Address> shared = current(folder);
    if (!shared || !QFileInfo::exists(files.server()) || !QFileInfo::exists(files.serverKey()))
        return {QStringLiteral("--skip-networking")};
    return {QStringLiteral("--bind-address=") + shared->address,
            QStringLiteral("--port=") + QString::number(shared->port),
            // root and the other accounts of the socket are "localhost"
            // accounts; without name lookups no network client is one.
            QStringLiteral("--skip-name-resolve"), QStringLiteral("--require-secure-transport=ON"),
            QStringLiteral("--ssl-ca=") + files.ca(), QStringLiteral("--ssl-cert=") + files.server(),
            QStringLiteral("--ssl-key=") + files.serverKey()};
}

QString defaultAddress()
{
    ifaddrs *all = nullptr;
    if (::getifaddrs(&all) != 0)
        return {};
    QString found;
    for (const ifaddrs *i = all; i && found.isEmpty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) ||
            !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text))
            found = QString::fromLatin1(text);
    }
    ::freeifaddrs(all);
    return found;
}

int freePort(const QString &address, int from)
{
    for (int port = from; port < from + 100 && port <= 65535; ++port) {
        sockaddr_storage storage;
        socklen_t length = 0;
        if (!fillAddress(address, port, storage, length))
            return 0;
        const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        // As the server binds: connections of a server that just ended may
        // linger (TIME_WAIT) without keeping the port from a new one.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return 0;
}

bool listens(const QString &address, int port, int timeoutMs)
{
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!fillAddress(address, port, storage, length))
        return false;
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected =
            ::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

Outcome enable(const private_server::Options &options, const QString &address, int port)
{
    Outcome outcome;
    Address chosen{address.trimmed(), port};
    if (chosen.address.isEmpty())
        chosen.address = defaultAddress();
    if (chosen.address.isEmpty()) {
        outcome.message = QStringLiteral("Dieser Computer ist mit keinem Netzwerk verbunden. Verbinden Sie ihn mit "
                                         "dem Netzwerk (WLAN oder Kabel), in dem auch Ihre Helfer sind, und "
                                         "versuchen Sie es noch einmal.");
        return outcome;
    }
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!fillAddress(chosen.address, 1, storage, length)) {
        outcome.message = QStringLiteral("\"%1\" ist keine Netzwerkadresse dieses Computers (etwa 192.168.1.20).")
                              .arg(chosen.address);
        return outcome;
    }
    const std::optional<Address> before = current(options.folder);
    const bool sameAsBefore = before && before->address == chosen.address &&
                              (chosen.port == 0 || chosen.port == before->port) &&
                              private_server::isRunning(options.folder);
    if (chosen.port == 0)
        chosen.port = sameAsBefore ? before->port : freePort(chosen.address);
    if (chosen.port <= 0 || chosen.port > 65535) {
        outcome.message = QStringLiteral("Auf %1 ist kein Port frei.").arg(chosen.address);
        return outcome;
    }
    if (!sameAsBefore && freePort(chosen.address, chosen.port) != chosen.port) {
        outcome.message = QStringLiteral("Port %1 auf %2 ist schon belegt oder die Adresse gehört nicht zu diesem "
                                         "Computer. Wählen Sie einen anderen Port.")
                              .arg(chosen.port)
                              .arg(chosen.address);
        return outcome;
    }
    QString error;
    if (!makeCertificates(options.folder, chosen.address, &error)) {
        outcome.message = error;
        return outcome;
    }
    // Locked down before the server listens: started as it is (socket
    // only unless it was shared already, then root is locked already).
    const private_server::Outcome running = private_server::start(options);
    if (!running.ok()) {
        outcome.message = running.message;
        return outcome;
    }
    if (!rootOnSocketOnly(options.folder, &error)) {
        outcome.message = error;
        return outcome;
    }
    if (!writeChoice(options.folder, chosen)) {
        outcome.message = QStringLiteral("Die Einstellung kann in %1 nicht gespeichert werden.").arg(options.folder);
        return outcome;
    }
    const private_server::Outcome started = restart(options);
    if (!started.ok() || !listens(chosen.address, chosen.port)) {
        // Not shared is safer than half shared: back to the socket.
        QFile::remove(Certificates{options.folder}.choice());
        restart(options);
        outcome.message = started.ok() ? QStringLiteral("Der Datenbankserver hört nicht auf %1, Port %2. Die "
                                                        "Datenbank bleibt ungeteilt.")
                                             .arg(chosen.address)
                                             .arg(chosen.port)
                                       : started.message;
        return outcome;
    }
    outcome.ok = true;
    outcome.address = chosen;
    return outcome;
}

Outcome disable(const private_server::Options &options)
{
    Outcome outcome;
    QFile::remove(Certificates{options.folder}.choice());
    if (private_server::isRunning(options.folder)) {
        const private_server::Outcome started = restart(options);
        if (!started.ok()) {
            outcome.message = started.message;
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}

QByteArray caCertificate(const QString &folder)
{
    QFile file(Certificates{folder}.ca());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void rememberServer(const QString &server, int port, const QString &caFile)
{
    if (caFile.isEmpty() && port == 0)
        remembered().remove(key(server));
    else
        remembered().insert(key(server), Remembered{port, caFile});
}

void forgetServers()
{
    remembered().clear();
}

namespace {

QStringList entriesOf(const QString &servers)
{
    QStringList entries;
    for (const QString &entry : servers.split(QLatin1Char(',')))
        if (!entry.trimmed().isEmpty())
            entries << key(entry);
    return entries;
}

// A server remembered as it was given, or some of the servers of a
// remembered list (one node of an invited cluster, named on its own): those
// are the invited servers still, reached only as the invitation says.
Remembered rememberedFor(const QString &server)
{
    const auto found = remembered().constFind(key(server));
    if (found != remembered().cend())
        return found.value();
    const QStringList wanted = entriesOf(server);
    if (wanted.isEmpty())
        return {};
    for (auto i = remembered().cbegin(); i != remembered().cend(); ++i) {
        const QStringList listed = entriesOf(i.key());
        if (listed.size() > 1 && std::all_of(wanted.begin(), wanted.end(),
                                             [&listed](const QString &w) { return listed.contains(w); }))
            return i.value();
    }
    return {};
}

} // namespace

int portFor(const QString &server)
{
    return rememberedFor(server).port;
}

QString caFor(const QString &server)
{
    return rememberedFor(server).ca;
}

QString tlsOptions(const QString &server)
{
    const QString ca = caFor(server);
    return ca.isEmpty() ? QString() : QStringLiteral("SSL_CA=") + ca;
}

bool ownComputer(const QString &server)
{
    const QString host = server.trimmed();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QString hostName(const QString &server)
{
    static const QRegularExpression options(QStringLiteral("[;={}\\x00-\\x1f\\x7f]"));
    return server.contains(options) ? QStringLiteral("ungueltiger-name.invalid") : server;
}

Target target(const QString &server, int port, const QString &caFile)
{
    Target to;
    to.hostName = hostName(server);
    to.port = port > 0 ? port : -1;
    if (caFile.isEmpty()) {
        to.options = private_server::connectOptions(server);
        // A server over the network without TLS: whoever answers on its
        // address may ask for the password in clear text (the clear-text and
        // dialog methods), and would get it. The other methods stay, a MySQL
        // server's among them.
        if (!ownComputer(server) && to.hostName == server)
            to.hostName = QStringLiteral("host=%1;restricted-auth=mysql_native_password,client_ed25519,"
                                         "caching_sha2_password,sha256_password")
                              .arg(server.trimmed());
        return to;
    }
    to.options = QStringLiteral("SSL_CA=") + caFile;
    // Read by the client library inside the connect call. Only the signs of
    // names and addresses pass into it: a server named with ';', '=' or
    // braces could add options of its own (another module folder, no TLS).
    // Servers of a cluster come as a list: each entry is checked on its
    // own, and each connection to one of them gets these options, so every
    // server must show a certificate for its own name before the login.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9.:_%-]+$"));
    // One entry that is no name makes the whole list a name no machine has.
    QStringList hosts;
    bool named = true;
    for (const QString &entry : server.split(QLatin1Char(','))) {
        const QString host = entry.trimmed();
        named = named && name.match(host).hasMatch();
        hosts << host;
    }
    to.hostName = QStringLiteral("host=%1;ssl-enforce=1;ssl-verify-server-cert=1;"
                                 "restricted-auth=mysql_native_password,client_ed25519")
                      .arg(named ? hosts.join(QLatin1Char(',')) : QStringLiteral("ungueltiger-name.invalid"));
    return to;
}

Target target(const QString &server)
{
    return target(server, portFor(server), caFor(server));
}

QString serverOf(const QString &hostName)
{
    if (!hostName.startsWith(QLatin1String("host=")))
        return hostName;
    return hostName.mid(5).section(QLatin1Char(';'), 0, 0);
}

} // namespace sharing
