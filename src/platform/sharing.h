#pragma once

#include "platform/private_server.h"

#include <QString>

#include <optional>

// Sharing the private server with helpers on other computers. While shared,
// the server also listens on one network address, takes only encrypted
// (TLS) connections there and shows a certificate of its own authority; its
// root stays reachable through the socket only (root exists for
// "localhost" alone and names are not resolved). The choice is kept in the
// server's folder, so every later start of the server shares again until
// sharing is switched off.
namespace sharing {

struct Address
{
    QString address;
    int port = 0;
};

// The files of the authority and the server's certificate, kept in the
// server's folder; the keys are readable by their owner only.
struct Certificates
{
    QString folder;

    QString caKey() const { return folder + QStringLiteral("/tls/ca-key.pem"); }
    QString ca() const { return folder + QStringLiteral("/tls/ca.pem"); }
    QString serverKey() const { return folder + QStringLiteral("/tls/server-key.pem"); }
    QString server() const { return folder + QStringLiteral("/tls/server.pem"); }
    QString choice() const { return folder + QStringLiteral("/teilen.ini"); }
};

// Where the server of folder is shared; nothing while it is not.
std::optional<Address> current(const QString &folder);

// The server's network options: listening on the shared address with TLS
// required, or no network at all.
QStringList serverArguments(const QString &folder);

// The machine's first IPv4 address on a local network (not loopback);
// empty when it has none.
QString defaultAddress();
// The first port from `from` on that nothing listens on address.
int freePort(const QString &address, int from = 3306);
// Something accepts TCP connections on address:port.
bool listens(const QString &address, int port, int timeoutMs = 2000);

struct Outcome
{
    bool ok = false;
    QString message; // German, for the user
    Address address;
};

// Makes the authority and the server certificate once (openssl), records the
// choice and (re)starts the server so that it listens on address:port.
// An empty address takes defaultAddress(), port 0 the first free from 3306.
Outcome enable(const private_server::Options &options, const QString &address = {}, int port = 0);
// Back to the socket only: forgets the choice and restarts a running server.
Outcome disable(const private_server::Options &options);

// The certificate of the authority as text (for an invitation).
QByteArray caCertificate(const QString &folder);

// Connections of this process to a server that was reached through an
// invitation: its port and the authority its certificate must come from.
void rememberServer(const QString &server, int port, const QString &caFile);
void forgetServers();
int portFor(const QString &server);
QString caFor(const QString &server);
// How the connections of this process reach server. For a server of an
// invitation the host name is a connection string of the client library,
// the one way the driver lets us set what it has no option for: TLS is
// required (no fallback to a plain connection when the server offers none),
// the certificate is checked against the invitation's authority and against
// the server's name or address, and only the challenge-response methods may
// log in (the clear-text and dialog methods are refused). The client library
// checks all of that on the same connection, before it sends the login.
struct Target
{
    QString hostName;
    int port = -1;
    QString options;
};
Target target(const QString &server);
// The same for a server given with its port and authority (none: as above).
Target target(const QString &server, int port, const QString &caFile);
// The server a host name made by target stands for.
QString serverOf(const QString &hostName);
// A server name as the client libraries may take it for a host: one with the
// signs of a connection string or of another line (which would add options of
// its own: a folder of modules to load, no TLS) becomes a name no machine has.
QString hostName(const QString &server);
// The server is this computer's, reached through its socket ("" or localhost).
bool ownComputer(const QString &server);
// Qt's connection options for such a server (TLS, checked against the
// authority); empty for any other.
QString tlsOptions(const QString &server);

} // namespace sharing
