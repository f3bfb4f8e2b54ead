#include "lost_answer.h"

#include "db/sql_util.h"
#include "test_env.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QSet<int> openSockets()
{
    QSet<int> sockets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(entry));
        // readlink() writes no terminator; the zeroed array and the spare byte supply it.
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
            sockets.insert(entry.toInt());
    }
    return sockets;
}

// Opens db anew and tells the socket it got, or -1.
int ownSocket(QSqlDatabase db)
{
    db.close();
    // Must follow the close: if old socket 7 were still listed and the reopened one got number 7
    // again, the difference would be empty.
    const QSet<int> before = openSockets();
    if (!db.open())
        return -1;
    const QSet<int> added = openSockets() - before;
    return added.size() == 1 ? *added.begin() : -1;
}

} // namespace

bool loseNextAnswer(QSqlDatabase db)
{
    const int fd = ownSocket(db);
    return fd >= 0 && ::shutdown(fd, SHUT_RD) == 0;
}

LostCommitAnswer::LostCommitAnswer(QSqlDatabase db)
{
    m_fd = ownSocket(db);
    if (m_fd < 0)
        return;
    QSqlQuery thread(db);
    if (thread.exec(QStringLiteral("select connection_id()")) && thread.next())
        m_thread = thread.value(0).toString();
    const int fd = m_fd;
    std::shared_ptr<bool> fired = m_fired;
    sql_util::beforeCommit = [fd, fired](const QSqlDatabase &) {
        if (*fired)
            return;
        *fired = true;
        ::shutdown(fd, SHUT_RD);
    };
}

LostCommitAnswer::~LostCommitAnswer()
{
    sql_util::beforeCommit = nullptr;
    if (!*m_fired || m_thread.isEmpty())
        return;
    // The COMMIT sits in the server's queue; its transaction ends when the
    // thread gets to it.
    const QString thread = m_thread;
    TestServer::waitFor([&thread] { return !TestServer::transactionOpen(thread); });
}
