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
    ~FakeMysqlServer();
    FakeMysqlServer(const FakeMysqlServer &) = delete;
    FakeMysqlServer &operator=(const FakeMysqlServer &) = delete;

    bool listening() const { return m_listen >= 0; }
    QString error() const { return m_error; }
    // Everything clients have sent so far, and how many connections came.
    QByteArray received() const;
    int connections() const { return m_connections; }

private:
    void serve();
    void talk(int fd);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    bool m_offersTls;
    bool m_askAtOnce;
    QString m_error;
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};
