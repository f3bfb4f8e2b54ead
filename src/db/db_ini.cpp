#include "db_ini.h"

#include "app_error.h"
#include "platform/messages.h"
#include "platform/password_protect.h"
#include "platform/paths.h"
#include "platform/sharing.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace db_ini {
namespace {

const QString section = QStringLiteral("DB");

bool isSectionHeader(const QString &trimmed, QString *name)
{
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return false;
    *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

QStringList readLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw AppError(f.errorString());
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

QString getpfad()
{
    return platform::localAppDataFolder();
}

QString fileName()
{
    return getpfad() + QStringLiteral("/DB.ini");
}

Lesen read(const QString &file, DbSettings &settings, QString *error)
{
    if (!QFileInfo::exists(file))
        return Lesen::Fehlt;
    try {
        DbSettings read;
        QString current;
        for (const QString &line : readLines(file)) {
            const QString t = line.trimmed();
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
                continue;
            if (isSectionHeader(t, &current))
                continue;
            if (current.compare(section, Qt::CaseInsensitive) != 0)
                continue;
            const int eq = t.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = t.left(eq).trimmed().toLower();
            const QString value = t.mid(eq + 1).trimmed();
            if (key == QLatin1String("user"))
                read.user = value;
            else if (key == QLatin1String("name"))
                read.name = value;
            else if (key == QLatin1String("server"))
                read.server = value;
            else if (key == QLatin1String("port"))
                read.port = value.toInt();
            else if (key == QLatin1String("ca"))
                read.ca = value;
            else if (key == QLatin1String("pwd")) {
                const std::optional<QString> plain = platform::unprotectSecret(value);
                if (!plain)
                    throw AppError(QStringLiteral("Das gespeicherte Passwort kann nicht entschlüsselt werden"));
                read.pwd = *plain;
            }
        }
        settings = read;
        // Every connection to this server from now on checks its certificate.
        sharing::rememberServer(read.server, read.port, read.ca);
        return Lesen::Gelesen;
    } catch (const std::exception &e) {
        const auto *app = dynamic_cast<const AppError *>(&e);
        if (error)
            *error = (app ? app->message() : QString::fromLocal8Bit(e.what())) +
                     QStringLiteral(". Datenbankeinstieg kann nicht ermittelt werden.");
        return Lesen::Unlesbar;
    }
}

int get_db(const QString &file, DbSettings &settings)
{
    QString error;
    switch (read(file, settings, &error)) {
    case Lesen::Gelesen:
        return 0;
    case Lesen::Fehlt:
        return -1;
    case Lesen::Unlesbar:
        break;
    }
    msg::error(error);
    return -1;
}

DbSettings readOrDefaults(const QString &file)
{
    DbSettings settings;
    get_db(file, settings);
    return settings;
}

void write(const QString &file, const DbSettings &settings)
{
    QString protectedPwd;
    try {
        protectedPwd = platform::protectSecret(settings.pwd);
    } catch (const std::runtime_error &e) {
        throw AppError(QString::fromUtf8(e.what()));
    }
    QStringList ours = {
        QStringLiteral("user=") + settings.user,
        QStringLiteral("pwd=") + protectedPwd,
        QStringLiteral("name=") + settings.name,
        QStringLiteral("server=") + settings.server,
    };
    if (settings.port > 0)
        ours << QStringLiteral("port=") + QString::number(settings.port);
    if (!settings.ca.isEmpty())
        ours << QStringLiteral("ca=") + settings.ca;

    // Keep whatever else the file holds; replace section DB in place.
    QStringList out;
    bool written = false;
    if (QFileInfo::exists(file)) {
        QString current;
        bool inOurs = false;
        for (const QString &line : readLines(file)) {
            const QString t = line.trimmed();
            QString name;
            if (isSectionHeader(t, &name)) {
                current = name;
                inOurs = current.compare(section, Qt::CaseInsensitive) == 0;
                out << line;
                if (inOurs && !written) {
                    out << ours;
                    written = true;
                }
                continue;
            }
            if (inOurs) {
                const QString key = t.section(QLatin1Char('='), 0, 0).trimmed().toLower();
                if (key == QLatin1String("user") || key == QLatin1String("pwd") || key == QLatin1String("name") ||
                    key == QLatin1String("server") || key == QLatin1String("port") || key == QLatin1String("ca"))
                    continue;
            }
            out << line;
        }
        while (!out.isEmpty() && out.last().trimmed().isEmpty())
            out.removeLast();
    }
    if (!written) {
        if (!out.isEmpty())
            out << QString();
        out << QLatin1Char('[') + section + QLatin1Char(']') << ours;
    }

    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw AppError(f.errorString());
    f.write((out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!f.commit())
        throw AppError(f.errorString());
}

std::optional<QString> serverListe(const QString &typed, QString *error)
{
    const auto refuse = [error](const QString &why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Nothing, as ever, is this computer's own server.
    if (typed.trimmed().isEmpty())
        return QString();
    // A name or IPv4 address with an optional port, or an IPv6 address
    // (its colons leave no room for a port).
    static const QRegularExpression named(QStringLiteral("^([A-Za-z0-9._-]+)(?::([^:]*))?$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*(%[A-Za-z0-9_.-]+)?$"));
    const QStringList typedEntries = typed.split(QLatin1Char(','));
    // A cluster has a handful of servers; a list of thousands (from an
    // invitation made to harm) would have each of them tried in turn.
    if (typedEntries.size() > hoechstensServer)
        return refuse(QStringLiteral("Die Liste nennt %1 Server, höchstens %2 sind möglich.")
                          .arg(typedEntries.size())
                          .arg(hoechstensServer));
    QStringList entries;
    QSet<QString> seen;
    for (const QString &raw : typedEntries) {
        if (raw.trimmed().isEmpty())
            return refuse(QStringLiteral("In der Liste der Server ist ein Eintrag leer. Mehrere Server werden mit "
                                         "je einem Komma getrennt, etwa: db1.example.org, db2.example.org:3307"));
        QString entry = raw.trimmed();
        const QRegularExpressionMatch m = named.match(entry);
        if (!m.hasMatch() && !ipv6.match(entry).hasMatch())
            return refuse(QStringLiteral("„%1“ ist kein Server. Ein Server ist ein Name oder eine Adresse "
                                         "(etwa db1.example.org oder 192.168.1.20), mit „:Port“ dahinter, "
                                         "wenn er nicht den üblichen Port 3306 hat.")
                              .arg(entry));
        if (m.hasMatch() && m.capturedStart(2) >= 0) {
            // Digits only: a number reader would also pass blanks, signs
            // and other scripts' digits, which no connection reads as a port.
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
            const int port = digits.match(m.captured(2)).hasMatch() ? m.captured(2).toInt() : 0;
            if (port < 1 || port > 65535)
                return refuse(QStringLiteral("Der Port in „%1“ muss eine Zahl von 1 bis 65535 sein.")
                                  .arg(entry));
            // Kept as the number it is, so that it is the same entry however
            // it was typed.
            entry = m.captured(1) + QLatin1Char(':') + QString::number(port);
        }
        if (seen.contains(entry.toLower()))
            return refuse(QStringLiteral("„%1“ steht zweimal in der Liste der Server.").arg(entry));
        seen.insert(entry.toLower());
        entries << entry;
    }
    return entries.join(QLatin1Char(','));
}

QStringList serverEintraege(const QString &server)
{
    QStringList entries;
    for (const QString &raw : server.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

} // namespace db_ini
