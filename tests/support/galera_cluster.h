#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A three-node Galera cluster of its own for one test program, made by
// scripts/galera in a short temporary folder (the sockets' paths must stay
// short). A guard process holds the read end of a pipe to this process and
// stops the nodes and removes the folder once the pipe closes: on a normal
// end, and also when the test program crashes or is killed.
class GaleraCluster
{
public:
    // Empty when the cluster is up; else why not (also when the machine
    // lacks galera-4, which skipped() then tells apart).
    QString start(const QString &sourceDir);
    void stop();
    ~GaleraCluster() { stop(); }

    bool skipped() const { return m_skipped; }
    // The unix socket of node n (1..3).
    QString socket(int n) const { return m_sockets.value(n - 1); }
    // The node's MariaDB port on 127.0.0.1, from its ports file.
    int port(int n) const;
    QString folder() const { return m_dir; }
    // Ends node n at once, as a crashed machine would.
    bool kill(int n);
    // How long the start took, in milliseconds.
    qint64 startMs() const { return m_startMs; }

private:
    QString m_script;
    QString m_dir;
    QStringList m_sockets;
    bool m_skipped = false;
    int m_guardPipe = -1;
    pid_t m_guard = -1;
    qint64 m_startMs = 0;
};

// Points the test's own server connections (MYSQL_UNIX_PORT, which
// TestServer and TestDatabase use) at another socket for the object's life.
class OnSocket
{
public:
    explicit OnSocket(const QString &socket);
    ~OnSocket();
    OnSocket(const OnSocket &) = delete;
    OnSocket &operator=(const OnSocket &) = delete;

private:
    QByteArray m_saved;
    QString m_savedSocket;
};
