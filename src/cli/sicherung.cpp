#include "sicherung.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace sicherung {

namespace {

QString tool(const QString &name, const QString &older)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(older) : found;
}

// The login goes to the tools in an option file only its owner can read:
// on the command line or in the environment other users could see the
// password.
class LoginFile
{
public:
    bool write(const DbSettings &settings)
    {
        if (!m_file.open())
            return false;
        // Option values in double quotes keep blanks and '#'; a backslash
        // starts an escape there, so it is doubled.
        auto quoted = [](QString value) -> QString {
            value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            return QLatin1Char('"') + value + QLatin1Char('"');
        };
        QString text = QLatin1String("[client]\nuser=") + quoted(settings.user) + QLatin1String("\npassword=") +
                       quoted(settings.pwd) + QLatin1String("\nhost=") + quoted(settings.server) +
                       QLatin1String("\ndefault-character-set=utf8mb4\n");
        // The tools read the system's option files, whose socket would win
        // over the one the program's own connection takes from the environment.
        const QString socket = qEnvironmentVariable("MYSQL_UNIX_PORT");
        if (!socket.isEmpty())
            text += QLatin1String("socket=") + quoted(socket) + QLatin1Char('\n');
        // A server reached through an invitation: its port, TLS and its
        // certificate checked, as the program's own connections do.
        if (settings.port > 0)
            text += QLatin1String("port=") + QString::number(settings.port) + QLatin1Char('\n');
        if (!settings.ca.isEmpty())
            text += QLatin1String("ssl-ca=") + quoted(settings.ca) + QLatin1String("\nssl-verify-server-cert\n");
        const QByteArray bytes = text.toUtf8();
        return m_file.write(bytes) == bytes.size() && m_file.flush();
    }
    QString argument() const { return QLatin1String("--defaults-extra-file=") + m_file.fileName(); }

private:
    QTemporaryFile m_file; // created readable by its owner only
};

QString failure(QProcess &process, const QString &what)
{
    if (process.exitStatus() != QProcess::NormalExit)
        return what + QLatin1String(" wurde abgebrochen.");
    const QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return text.isEmpty() ? what + QStringLiteral(" ist fehlgeschlagen (Status %1).").arg(process.exitCode()) : text;
}

} // namespace

bool sichern(const DbSettings &settings, const QString &schema, const QString &file, QString *error)
{
    const QString program = tool(QStringLiteral("mariadb-dump"), QStringLiteral("mysqldump"));
    if (program.isEmpty()) {
        *error = QStringLiteral("mariadb-dump ist nicht installiert.");
        return false;
    }
    LoginFile login;
    if (!login.write(settings)) {
        *error = QStringLiteral("Die Anmeldedaten für mariadb-dump können nicht abgelegt werden.");
        return false;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // The dump holds every guest's address: nobody else may read it.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QProcess dump;
    dump.start(program, {login.argument(), QStringLiteral("--single-transaction"), QStringLiteral("--routines"),
                         QStringLiteral("--triggers"), QStringLiteral("--no-tablespaces"),
                         QStringLiteral("--skip-dump-date"), QStringLiteral("--"), schema});
    if (!dump.waitForStarted()) {
        *error = program + QLatin1String(": ") + dump.errorString();
        return false;
    }
    // Written as it comes, so a large database never sits in memory whole.
    bool written = true;
    while (!dump.waitForFinished(100))
        written = written && out.write(dump.readAllStandardOutput()) >= 0;
    written = written && out.write(dump.readAllStandardOutput()) >= 0;
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        *error = failure(dump, QStringLiteral("mariadb-dump"));
        return false; // the unfinished file is discarded, an older backup stays
    }
    if (!written || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool istSicherung(const QString &file, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 kann nicht gelesen werden: %2").arg(file, in.errorString());
        return false;
    }
    // Newer tools put a sandbox-mode line in front of the heading.
    const QByteArray head = QByteArray("\n") + in.read(512);
    if (!head.contains("\n-- MariaDB dump") && !head.contains("\n-- MySQL dump")) {
        *error = QStringLiteral("%1 ist keine Sicherung von gastwerk-cli sichern.").arg(file);
        return false;
    }
    return true;
}

bool wiederherstellen(const DbSettings &settings, const QString &schema, const QString &file, QString *error)
{
    const QString program = tool(QStringLiteral("mariadb"), QStringLiteral("mysql"));
    if (program.isEmpty()) {
        *error = QStringLiteral("mariadb ist nicht installiert.");
        return false;
    }
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
        *error = QStringLiteral("%1 kann nicht gelesen werden.").arg(file);
        return false;
    }
    LoginFile login;
    if (!login.write(settings)) {
        *error = QStringLiteral("Die Anmeldedaten für mariadb können nicht abgelegt werden.");
        return false;
    }
    QProcess restore;
    restore.setStandardInputFile(file);
    restore.setStandardOutputFile(QProcess::nullDevice());
    restore.start(program, {login.argument(), QStringLiteral("--batch"), QStringLiteral("--database=") + schema});
    if (!restore.waitForStarted()) {
        *error = program + QLatin1String(": ") + restore.errorString();
        return false;
    }
    restore.waitForFinished(-1);
    if (restore.exitStatus() != QProcess::NormalExit || restore.exitCode() != 0) {
        *error = failure(restore, QStringLiteral("mariadb"));
        return false;
    }
    return true;
}

} // namespace sicherung
