#include "cli_commands.h"

#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "platform/messages.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Boxes become lines on stderr with the program's exact texts; a failing
// step is remembered so the exit status tells.
class CliMessages : public msg::MessageService
{
public:
    explicit CliMessages(QTextStream &err) : m_err(err) {}
    msg::Answer show(msg::Kind kind, const QString &text) override
    {
        if (kind == msg::Kind::Error)
            failed = true;
        if (kind == msg::Kind::Information)
            return msg::Answer::Ok;
        m_err << text << Qt::endl;
        return msg::Answer::No;
    }
    bool failed = false;

private:
    QTextStream &m_err;
};

QString readPasswordFromTerminal(QTextStream &err)
{
    err << "Passwort: " << Qt::flush;
    termios saved{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    const QString password = QString::fromLocal8Bit(in.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err << Qt::endl;
    }
    return password;
}

struct Session
{
    Tdm_main dm;
    db_pipe pipe;
};

} // namespace

int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gastwerk Verwaltung\n\n"
                                                    "  create-db NAME   legt die Datenbank NAME an\n"
                                                    "  check [NAME]     zeigt Serverdaten, Versionen und Rechte"));
    parser.addHelpOption();
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Datenbankbenutzer"),
                                        QStringLiteral("name"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"), QStringLiteral("Passwort; '-' liest es ohne Echo vom Terminal"),
        QStringLiteral("passwort"));
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Server"), QStringLiteral("host"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
                                         QStringLiteral("create-db auch für eine bestehende Datenbank"));
    parser.addOptions({userOption, passwordOption, serverOption, forceOption});
    parser.addPositionalArgument(QStringLiteral("befehl"), QStringLiteral("create-db oder check"));

    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    if ((command != QLatin1String("create-db") && command != QLatin1String("check")) ||
        (command == QLatin1String("create-db") && positional.size() != 2) || positional.size() > 2) {
        err << parser.helpText();
        return 2;
    }

    CliMessages messages(err);
    msg::MessageService *previous = &msg::service();
    msg::setService(&messages);
    struct Restore
    {
        msg::MessageService *service;
        ~Restore() { msg::setService(service); }
    } restore{previous};

    DbSettings settings = db_ini::readOrDefaults(db_ini::fileName());
    if (parser.isSet(userOption))
        settings.user = parser.value(userOption);
    if (parser.isSet(passwordOption)) {
        settings.pwd = parser.value(passwordOption);
        if (settings.pwd == QLatin1String("-"))
            settings.pwd = readPasswordFromTerminal(err);
    }
    if (parser.isSet(serverOption))
        settings.server = parser.value(serverOption);
    const QString schema = positional.size() == 2 ? positional.at(1) : settings.name;

    Session session;
    db_pipe &pipe = session.pipe;
    try {
        if (command == QLatin1String("create-db")) {
            if (pipe.open_min(settings.user, settings.pwd, settings.server) != 0)
                return 1;
            if (pipe.exist_schema(schema) && !parser.isSet(forceOption)) {
                err << QStringLiteral("Datenbank %1 existiert bereits (--force legt sie trotzdem an).").arg(schema)
                    << Qt::endl;
                return 1;
            }
            pipe.create_db(schema);
            out << QStringLiteral("Datenbank %1 angelegt.").arg(schema) << Qt::endl;
            pipe.close_db();
            return 0;
        }

        if (pipe.open_plus(settings.user, settings.pwd, schema, settings.server) != 0)
            return 1;
        for (const QString &line : pipe.get_system())
            out << line << Qt::endl;
        out << QStringLiteral("Programmversion: ") << pipe.get_prog_ver() << Qt::endl;
        out << QStringLiteral("Datenbankversion: ") << pipe.get_db_ver() << Qt::endl;
        out << QStringLiteral("Rechte: ") << pipe.get_rollename(settings.user) << Qt::endl;
        pipe.close_db();
        return messages.failed ? 1 : 0;
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}
