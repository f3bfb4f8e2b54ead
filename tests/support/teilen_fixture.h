#pragma once

#include "fake_messages.h"
#include "test_env.h"

#include "cli/cli_commands.h"
#include "platform/sharing.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

// The fixture of tests that share a server of their own on the network: a
// short folder for the servers (a socket path has room for 107 bytes), a
// home of its own, scripted boxes, and a loopback address and a free port of
// its own, so that tests of others running at once do not meet its servers.
// The socket the tests were started with is given back at the end.
class TeilenFixture
{
protected:
    // In initTestCase; muster names the folder ("/tmp/gwx-XXXXXX"). False
    // when there is no folder or no free port.
    bool anfangen(const QString &muster)
    {
        m_base = std::make_unique<QTemporaryDir>(muster);
        if (!m_base->isValid())
            return false;
        m_home = std::make_unique<TempHome>();
        m_messages = std::make_unique<FakeMessages>();
        m_address = QStringLiteral("127.0.%1.%2")
                        .arg(QRandomGenerator::global()->bounded(1, 250))
                        .arg(QRandomGenerator::global()->bounded(2, 250));
        m_port = sharing::freePort(m_address, 3306);
        return m_port > 0;
    }
    // The tests' connections go to the server at socket from here on.
    void socketSetzen(const QString &socket)
    {
        m_savedSocket = qgetenv("MYSQL_UNIX_PORT");
        qputenv("MYSQL_UNIX_PORT", QFile::encodeName(socket));
    }
    // In cleanupTestCase, once the servers are stopped.
    void aufhoeren()
    {
        if (m_savedSocket.isNull())
            qunsetenv("MYSQL_UNIX_PORT");
        else
            qputenv("MYSQL_UNIX_PORT", m_savedSocket);
        m_home.reset();
    }

    std::unique_ptr<QTemporaryDir> m_base;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    QByteArray m_savedSocket;
    QString m_address;
    int m_port = 0;
};

// gastwerk-cli with args, as a helper or the owner types it: the exit
// status, out and err as written; a failing call is logged with both.
inline int cli(const QStringList &args, QString *out = nullptr, QString *err = nullptr)
{
    QString o, e;
    QTextStream os(&o), es(&e);
    const int status = runCli(QStringList{"gastwerk-cli"} + args, os, es);
    os.flush();
    es.flush();
    if (out)
        *out = o;
    if (err)
        *err = e;
    if (status != 0)
        qInfo().noquote() << "gastwerk-cli" << args.join(' ') << "->" << status << o << e;
    return status;
}
