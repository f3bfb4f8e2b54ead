#include "galera_cluster.h"

#include "test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const provider = "/usr/lib/galera/libgalera_smm.so";

} // namespace

QString GaleraCluster::start(const QString &sourceDir)
{
    m_script = sourceDir + QStringLiteral("/scripts/galera");
    if (!QFileInfo::exists(QString::fromLatin1(provider))) {
        m_skipped = true;
        return QStringLiteral("galera-4 is not installed (no %1); scripts/setup installs it")
            .arg(QString::fromLatin1(provider));
    }
    QByteArray dir = QByteArrayLiteral("/tmp/gwgal-XXXXXX");
    if (!mkdtemp(dir.data()))
        return QStringLiteral("cannot make a temporary folder");
    m_dir = QString::fromLocal8Bit(dir);

    // The guard: waits for the end of the pipe, then stops the nodes and
    // removes the folder, whatever ended this process.
    // The write end is closed on exec: the nodes started below must not
    // inherit it, or the pipe would outlive this process.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return QStringLiteral("cannot make a pipe");
    const QByteArray script = m_script.toLocal8Bit();
    const QByteArray guardCommand =
        QByteArrayLiteral("cat >/dev/null; \"$0\" stop \"$1\" >/dev/null 2>&1; rm -rf \"$1\"");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        setsid();
        execl("/bin/bash", "bash", "-c", guardCommand.constData(), script.constData(), dir.constData(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        return QStringLiteral("cannot start the guard process");
    }
    m_guard = pid;
    m_guardPipe = fds[1];

    QElapsedTimer clock;
    clock.start();
    QProcess galera;
    galera.start(QStringLiteral("bash"), {m_script, QStringLiteral("start"), m_dir});
    // Up to three minutes: a loaded machine joins slowly, a broken one never.
    if (!galera.waitForFinished(420000)) {
        galera.kill();
        galera.waitForFinished();
        return QStringLiteral("the cluster did not come up in time: ") +
               QString::fromLocal8Bit(galera.readAllStandardError());
    }
    if (galera.exitStatus() != QProcess::NormalExit || galera.exitCode() != 0)
        return QStringLiteral("scripts/galera start failed: ") + QString::fromLocal8Bit(galera.readAllStandardError());
    m_startMs = clock.elapsed();
    m_sockets = QString::fromLocal8Bit(galera.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (m_sockets.size() != 3)
        return QStringLiteral("scripts/galera named %1 sockets").arg(m_sockets.size());
    return QString();
}

void GaleraCluster::stop()
{
    if (m_guardPipe >= 0) {
        close(m_guardPipe);
        m_guardPipe = -1;
    }
    if (m_guard > 0) {
        int status = 0;
        waitpid(m_guard, &status, 0);
        m_guard = -1;
    }
}

int GaleraCluster::port(int n) const
{
    QFile file(m_dir + QStringLiteral("/node%1/ports").arg(n));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(QStringLiteral("^port=(\\d+)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(file.readAll())).captured(1).toInt();
}

bool GaleraCluster::kill(int n)
{
    QProcess galera;
    galera.start(QStringLiteral("bash"), {m_script, QStringLiteral("kill"), m_dir, QString::number(n)});
    return galera.waitForFinished(60000) && galera.exitCode() == 0;
}

OnSocket::OnSocket(const QString &socket) : m_saved(qgetenv("MYSQL_UNIX_PORT")), m_savedSocket(TestServer::socket())
{
    qputenv("MYSQL_UNIX_PORT", socket.toLocal8Bit());
    TestServer::setSocket(socket);
}

OnSocket::~OnSocket()
{
    TestServer::setSocket(m_savedSocket);
    if (m_saved.isNull())
        qunsetenv("MYSQL_UNIX_PORT");
    else
        qputenv("MYSQL_UNIX_PORT", m_saved);
}
