#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A stranger on an invited server's address: it greets every connection as
// a MySQL server would, with or without TLS among its capabilities, and asks
// for the clear-text login method: in its greeting, or (askAtOnce false)
// after a first login with the usual method, as a switch of method. It keeps
// every byte a client sends it. A client that logs in gets "access denied"
// in the end and the connection is closed, so a client that would hand over
// a password does not hang. Listens from construction until destruction, on
// its own thread.
class FakeMysqlServer
{
public:
    FakeMysqlServer(const QString &address, int port, bool offersTls, bool askAtOnce);
    // A stranger's own server, named in an invitation the stranger made (or
    // in a DB.ini without one): TLS with the stranger's certificate when
    // certificate and key are given, any login let in, and every statement
    // answered by asking the client for wantedFile, as LOAD DATA LOCAL
    // would. What the client sends inside TLS is kept as well.
    FakeMysqlServer(const QString &address, int port, const QString &certificate, const QString &key,
                    const QByteArray &wantedFile);
    ~FakeMysqlServer();
    FakeMysqlServer(const FakeMysqlServer &) = delete;
    FakeMysqlServer &operator=(const FakeMysqlServer &) = delete;

    bool listening() const { return m_listen >= 0; }
    QString error() const { return m_error; }
    // Everything clients have sent so far, and how many connections came.
    QByteArray received() const;
    int connections() const { return m_connections; }
    // How often the client was asked for the file (after a login let in).
    int filesAsked() const { return m_filesAsked; }

private:
    void serve();
    void talk(int fd);
    void letIn(int fd);
    bool listen(const QString &address, int port);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    bool m_offersTls;
    bool m_askAtOnce;
    QByteArray m_wantedFile;
    QString m_certificate, m_key;
    std::atomic<int> m_filesAsked{0};
    QString m_error;
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};
