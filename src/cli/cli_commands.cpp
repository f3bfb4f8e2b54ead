#include "cli_commands.h"
#include "cli/cli_optionen.h"
#include "cli/datenbank_befehle.h"
#include "cli/export_befehl.h"
#include "cli/gaeste_befehl.h"
#include "cli/sitzplan_cli.h"

#include "data/db_access.h"
#include "data/db_pipe.h"
#include "data/helfer.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "platform/abbruch.h"
#include "platform/messages.h"
#include "platform/private_server.h"
#include "server_befehl.h"
#include "import_befehl.h"
#include "teilen_befehl.h"
#include "druck_befehl.h"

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
    // Notices stay quiet; the rest goes to err. A question is printed and
    // answered No: what deletes asks through confirmed() before, not by a box.
    msg::Answer show(const msg::Request &request) override
    {
        const msg::Kind kind = request.okOnly ? msg::Kind::Information : request.kind;
        if (kind == msg::Kind::Error)
            failed = true;
        msg::Answer answer = msg::Answer::Ok;
        if (kind != msg::Kind::Information) {
            m_err << request.text << Qt::endl;
            answer = msg::Answer::No;
        }
        if (!request.details.isEmpty())
            m_err << request.details << Qt::endl;
        return answer;
    }
    bool failed = false;

private:
    QTextStream &m_err;
};

struct Session
{
    Tdm_main dm;
    db_pipe pipe;
};

// Accepts the invitation in file into DB.ini; false after the reason went to err.
bool einladungAnnehmen(const QString &file, DbSettings *settings, QTextStream &out, QTextStream &err)
{
    helfer::Invitation invitation;
    QString error;
    if (!helfer::lesen(file, &invitation, &error) || !helfer::annehmen(invitation, db_ini::fileName(), settings, &error)) {
        err << error << Qt::endl;
        return false;
    }
    out << QStringLiteral("Einladung angenommen: %1 an %2 Port %3, gespeichert in %4.")
               .arg(settings->user, settings->server)
               .arg(settings->port)
               .arg(db_ini::fileName())
        << Qt::endl;
    return true;
}

} // namespace

bool confirmed(const QString &question, QTextStream &err, CliInput &in)
{
    err << question << QStringLiteral(" [j/N] ") << Qt::flush;
    const QString answer = in.readLine(true).trimmed().toLower();
    return answer == QLatin1String("j") || answer == QLatin1String("ja");
}

bool CliInput::isTerminal() const
{
    return isatty(STDIN_FILENO);
}

QString CliInput::readLine(bool echo)
{
    termios saved{};
    const bool silent = !echo && isTerminal() && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (silent) {
        termios noEcho = saved;
        noEcho.c_lflag &= ~tcflag_t(ECHO);
        // Ctrl+C at the prompt must not leave the terminal without echo.
        platform::abbruch::setTerminal(&saved);
        tcsetattr(STDIN_FILENO, TCSANOW, &noEcho);
    }
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    const QString line = QString::fromLocal8Bit(in.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (silent) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        platform::abbruch::setTerminal(nullptr);
        std::fputc('\n', stderr);
    }
    return line;
}

namespace {

} // namespace

int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *binaryOut)
{
    CliInput in;
    return runCli(arguments, out, err, in, binaryOut);
}
namespace {

// An invitation in front of a command with a parser of its own is accepted
// first, so that the command runs with it; false after the reason went to err.
bool einladungVorn(const QStringList &vorne, QTextStream &out, QTextStream &err)
{
    const QString file = cli_optionen::einladung(vorne);
    DbSettings accepted;
    return file.isEmpty() || einladungAnnehmen(file, &accepted, out, err);
}

// The commands of gastwerk-cli as --help lists them.
QString hilfetext()
{
    return QStringLiteral("Gastwerk Verwaltung\n\n"
                          "  create-db NAME   legt die Datenbank NAME an\n"
                          "  check [NAME]     zeigt Serverdaten, Versionen und Rechte\n"
                          "  upgrade [NAME]   passt den Aufbau einer älteren Datenbank an dieses\n"
                          "                   Programm an (einmal, Schritt für Schritt)\n"
                          "  export adressen|geburtstage|xml -o DATEI\n"
                          "                   schreibt die Adressliste, die Geburtstagsliste oder den\n"
                          "                   XML-Export wie das Programm; -o - schreibt auf die\n"
                          "                   Standardausgabe. Ohne --fest bzw. --nummer gilt der\n"
                          "                   Schlüssel 1, wie im Auswahldialog ohne Häkchen.\n"
                          "                   --kodierung utf-8 statt windows-1252 hält jeden Namen.\n"
                          "  pdf gaesteliste|etiketten|geburtstage -o DATEI.pdf\n"
                          "  pdf karte NUMMER -o DATEI.pdf\n"
                          "                   schreibt den Bericht als PDF, wie ihn das Programm druckt.\n"
                          "  pdf etiketten --bogen \"Zweckform 3475\" [--start N] -o DATEI.pdf\n"
                          "                   Etiketten auf einem Bogen aus dem Handel, ab Etikett N\n"
                          "                   (1 = oben links, zeilenweise); ein Etikett je Haushalt\n"
                          "  pdf kalibrierung --bogen NAME -o DATEI.pdf\n"
                          "                   Probeseite mit den Etikettenrahmen (Versatz prüfen)\n"
                          "  pdf umschlaege --format DL|C6/5|C6|C5 -o DATEI.pdf\n"
                          "                   Briefumschläge, Anschrift im Fenster nach DIN 5008\n"
                          "  pdf gaesteliste --neu [--nummer ...] -o DATEI.pdf\n"
                          "                   Gästeliste mit einer Zeile je Gast, Spaltenköpfen und Anzahl\n"
                          "  pdf dankbriefe [--vorlage DATEI] [--yes] -o DATEI.pdf\n"
                          "                   Dankbriefe für offene Geschenke; danach als verdankt\n"
                          "                   markieren (gefragt, mit --yes ohne Frage)\n"
                          "  bogen liste [SUCHE]\n"
                          "                   die Etikettenbögen (Hersteller, Nummer, Größe, Raster)\n"
                          "  druck zeigen | druck einstellen [--absender TEXT] [--land LAND] [--versatz R,U]\n"
                          "                   Absenderzeile und Druckerversatz für Etiketten und Briefe\n"
                          "  sichern DATEI    schreibt eine Sicherung der Datenbank (mariadb-dump); eine\n"
                          "                   frühere DATEI wird nur durch eine vollständige ersetzt\n"
                          "  wiederherstellen DATEI\n"
                          "                   spielt eine Sicherung in eine neue oder leere Datenbank\n"
                          "                   (--db NAME); --force ersetzt eine nicht leere. Die Sicherung\n"
                          "                   wird erst in eine Hilfsdatenbank gespielt und geprüft; bei\n"
                          "                   einem Fehler bleibt die Datenbank unverändert.\n"
                          "  aufraeumen       entfernt die Hilfsdatenbanken abgebrochener\n"
                          "                   Wiederherstellungen der Datenbank (--db NAME), nie die\n"
                          "                   einer laufenden\n"
                          "  server start|stopp|status\n"
                          "                   der eigene Datenbankserver (server --help)\n"
                          "  sitzplan auto|pdf ...\n"
                          "                   der Sitzplan eines Festes (sitzplan --help)\n"
                          "  import DATEI --fest NAME[,NAME] [--zuordnung DATEI] [--trenner ZEICHEN]\n"
                          "         [--duplikate ueberspringen|importieren|ergaenzen] [--neu-anlegen] [--probe]\n"
                          "         [--haushalte]\n"
                          "                   liest Gäste aus CSV, vCard oder dem Adressexport in einem\n"
                          "                   Schritt ein: alle Zeilen oder keine.\n"
                          "  menue, antwort, zahlen, haushalt, export antworten\n"
                          "                   Menüs, Antworten, Zahlen und Haushalte (menue --help)\n"
                          "  teilen ein|aus|status\n"
                          "                   die Datenbank mit Helfern im Netzwerk teilen (teilen --help)\n"
                          "  einladen NAME --recht LESEN|SCHREIBEN|ERWEITERT -o DATEI\n"
                          "                   lädt einen Helfer ein und schreibt seine Einladung\n"
                          "  helfer liste|entfernen NAME\n"
                          "                   die eingeladenen Helfer\n"
                          "  passwort         ändert das eigene Passwort auf dem Server und in DB.ini\n"
                          "                   (fragt das bisherige und zweimal das neue)\n"
                          "  --einladung DATEI [BEFEHL]\n"
                          "                   nimmt eine Einladung an (speichert sie in DB.ini) und\n"
                          "                   verbindet sich damit; ohne Befehl wie check\n\n"
                          "Ist DB.ini nicht lesbar, bricht jeder Befehl ab, ausser --user, --password -,\n"
                          "--server und --db (oder NAME) geben die ganze Verbindung an.");
}

// The commands that share the one parser (create-db, check, upgrade, export,
// pdf, sichern, wiederherstellen, aufraeumen, import, passwort): a run reads
// the words, refuses the options of another command, finds the login and
// hands the command to its file, step by step.
struct Verwaltung
{
    Verwaltung(QTextStream &out, QTextStream &err, CliInput &in, QIODevice *binaryOut);
    int lauf(const QStringList &arguments);

    // What a step returns when the run goes on; else it is the exit status.
    static constexpr int weiter = -1;
    // The words and the command they name.
    int lesen(const QStringList &arguments);
    // The options of export and import read, those of another command refused.
    int optionenPruefen();
    // DB.ini, an invitation to accept and the login options into settings.
    int anmeldedaten();
    // The command on the session's data access.
    int ausfuehren(db_pipe &pipe, const CliMessages &messages);

    QTextStream &out;
    QTextStream &err;
    CliInput &in;
    QIODevice *binaryOut;
    QCommandLineParser parser;
    const QCommandLineOption userOption{QStringLiteral("user"), QStringLiteral("Datenbankbenutzer"),
                                        QStringLiteral("name")};
    // A password on the command line is visible to every user in the process
    // list, so only '-' is taken: the password is then read without echo.
    const QCommandLineOption passwordOption{
        QStringLiteral("password"),
        QStringLiteral("'-' liest das Passwort ohne Echo vom Terminal oder aus der Standardeingabe"),
        QStringLiteral("-")};
    const QCommandLineOption serverOption{QStringLiteral("server"), QStringLiteral("Server"), QStringLiteral("host")};
    const QCommandLineOption forceOption{
        QStringLiteral("force"),
        QStringLiteral("create-db legt eine bestehende Datenbank neu an, wiederherstellen ersetzt eine nicht leere: "
                       "ALLE GÄSTE DARIN WERDEN GELÖSCHT")};
    const QCommandLineOption yesOption{QStringLiteral("yes"),
                                       QStringLiteral("fragt am Terminal nicht nach, bevor --force löscht")};
    const QCommandLineOption dbOption{QStringLiteral("db"), QStringLiteral("Datenbank statt der aus DB.ini"),
                                      QStringLiteral("name")};
    const QCommandLineOption festOption{QStringLiteral("fest"), QStringLiteral("export: Schlüssel der Feste, etwa 1,3"),
                                        QStringLiteral("liste")};
    const QCommandLineOption nummerOption{QStringLiteral("nummer"),
                                          QStringLiteral("export adressen/xml: Schlüssel der Nummerarten, etwa 1,2"),
                                          QStringLiteral("liste")};
    const QCommandLineOption geladenOption{QStringLiteral("nur-geladene"),
                                           QStringLiteral("export geburtstage: nur geladene Gäste")};
    const QCommandLineOption outputOption{QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("export: Zieldatei, - für die Standardausgabe"),
                                          QStringLiteral("datei")};
    const QCommandLineOption kodierungOption{
        QStringLiteral("kodierung"),
        QStringLiteral("export adressen/geburtstage: windows-1252 (Vorgabe) oder utf-8 für Namen, die "
                       "Windows-1252 nicht kennt"),
        QStringLiteral("kodierung")};
    const QCommandLineOption zuordnungOption{
        QStringLiteral("zuordnung"), QStringLiteral("import: Zuordnung der Spalten (Überschrift=Feld je Zeile)"),
        QStringLiteral("datei")};
    const QCommandLineOption duplikateOption{
        QStringLiteral("duplikate"), QStringLiteral("import: ueberspringen (Vorgabe), importieren oder ergaenzen"),
        QStringLiteral("wie")};
    const QCommandLineOption trennerOption{
        QStringLiteral("trenner"),
        QStringLiteral("import: Trennzeichen der CSV-Datei (; , | oder tab) statt des erkannten"),
        QStringLiteral("zeichen")};
    const QCommandLineOption neuOption{
        QStringLiteral("neu-anlegen"),
        QStringLiteral("import: legt fehlende Orte, Anreden, Nummernarten und Feste an")};
    const QCommandLineOption haushalteOption{
        QStringLiteral("haushalte"),
        QStringLiteral("import: fasst Gäste mit gleicher Anschrift oder gleichem Haushalt zu Haushalten zusammen")};
    const QCommandLineOption probeOption{QStringLiteral("probe"),
                                         QStringLiteral("import: zeigt, was geschähe, und schreibt nichts")};
    const QCommandLineOption invitationOption{QStringLiteral("einladung"),
                                              QStringLiteral("nimmt die Einladung DATEI an und verbindet sich damit"),
                                              QStringLiteral("datei")};
    const QCommandLineOption bogenOption{QStringLiteral("bogen"),
                                         QStringLiteral("pdf etiketten: der Etikettenbogen, etwa \"Zweckform 3475\""),
                                         QStringLiteral("name")};
    const QCommandLineOption startOption{QStringLiteral("start"),
                                         QStringLiteral("pdf etiketten: erstes freies Etikett (1 = oben links)"),
                                         QStringLiteral("n")};
    const QCommandLineOption formatOption{
        QStringLiteral("format"), QStringLiteral("pdf umschlaege: DL, C6/5, C6 oder C5"), QStringLiteral("format")};
    const QCommandLineOption vorlageOption{QStringLiteral("vorlage"),
                                           QStringLiteral("pdf dankbriefe: Briefvorlage mit {Anrede}, {Geschenk} …"),
                                           QStringLiteral("datei")};
    const QCommandLineOption neuListeOption{QStringLiteral("neu"),
                                            QStringLiteral("pdf gaesteliste: eine Zeile je Gast, mit Spaltenköpfen")};
    QStringList positional;
    QString command;
    bool isPdf = false, isExport = false, isCard = false, isBackup = false, isCleanup = false, isUpgrade = false,
         isImport = false, isPasswort = false;
    export_befehl::ExportChoice choice;
    import_befehl::Optionen importOptionen;
    DbSettings settings;
    QString schema;
};

Verwaltung::Verwaltung(QTextStream &out, QTextStream &err, CliInput &in, QIODevice *binaryOut)
    : out(out), err(err), in(in), binaryOut(binaryOut)
{
    parser.setApplicationDescription(hilfetext());
    parser.addHelpOption();
    parser.addOptions({userOption, passwordOption, serverOption, forceOption, yesOption, dbOption, festOption,
                       nummerOption, geladenOption, outputOption, zuordnungOption, duplikateOption, neuOption,
                       probeOption, invitationOption, trennerOption, bogenOption, startOption, formatOption,
                       vorlageOption, neuListeOption, kodierungOption, haushalteOption});
    parser.addPositionalArgument(QStringLiteral("befehl"),
                                 QStringLiteral("create-db, check, upgrade, export, sichern oder wiederherstellen"));
}

int Verwaltung::lauf(const QStringList &arguments)
{
    if (const int status = lesen(arguments); status != weiter)
        return status;
    if (const int status = optionenPruefen(); status != weiter)
        return status;
    // The calibration page needs no database.
    if (isPdf && choice.kind == QLatin1String("kalibrierung"))
        return export_befehl::kalibrierung(choice, err);

    CliMessages messages(err);
    const msg::ServiceScope boxes(messages);
    if (const int status = anmeldedaten(); status != weiter)
        return status;
    // Server "localhost" is the user's private server, started here if need be.
    if (!private_server::prepareConnection(settings.server))
        return 1;
    Session session;
    try {
        return ausfuehren(session.pipe, messages);
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

int Verwaltung::lesen(const QStringList &arguments)
{
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    positional = parser.positionalArguments();
    if (positional.isEmpty() && parser.isSet(invitationOption))
        positional << QStringLiteral("check");
    command = positional.value(0);
    isPdf = command == QLatin1String("pdf");
    isExport = command == QLatin1String("export") || isPdf;
    isCard = isPdf && positional.value(1) == QLatin1String("karte");
    isBackup = command == QLatin1String("sichern") || command == QLatin1String("wiederherstellen");
    isCleanup = command == QLatin1String("aufraeumen");
    isUpgrade = command == QLatin1String("upgrade");
    isImport = command == QLatin1String("import");
    isPasswort = command == QLatin1String("passwort");
    if ((command != QLatin1String("create-db") && command != QLatin1String("check") && !isUpgrade && !isExport &&
         !isBackup && !isImport && !isPasswort && !isCleanup) ||
        (isPasswort && positional.size() != 1) || (isCleanup && positional.size() != 1) ||
        ((command == QLatin1String("create-db") || isBackup || isImport) && positional.size() != 2) ||
        positional.size() > (isCard ? 3 : 2)) {
        err << parser.helpText();
        return 2;
    }
    return weiter;
}

int Verwaltung::optionenPruefen()
{
    if (isExport) {
        if (const int status = export_befehl::waehlen(parser, positional, choice, err))
            return status;
    } else if (parser.isSet(kodierungOption)) {
        err << QStringLiteral("--kodierung gilt nur für export adressen und geburtstage.") << Qt::endl;
        return 2;
    }
    if (isImport) {
        if (const int status = import_befehl::waehlen(parser, positional, importOptionen, err))
            return status;
    } else if (parser.isSet(zuordnungOption) || parser.isSet(duplikateOption) || parser.isSet(neuOption) ||
               parser.isSet(probeOption) || parser.isSet(trennerOption) || parser.isSet(haushalteOption)) {
        err << QStringLiteral("--zuordnung, --trenner, --duplikate, --neu-anlegen, --haushalte und --probe gelten nur "
                              "für import.")
            << Qt::endl;
        return 2;
    } else if (isExport) {
    } else if (parser.isSet(festOption) || parser.isSet(nummerOption) || parser.isSet(geladenOption) ||
               parser.isSet(outputOption)) {
        err << QStringLiteral("--fest, --nummer, --nur-geladene und -o gelten nur für export.") << Qt::endl;
        return 2;
    }
    return weiter;
}

int Verwaltung::anmeldedaten()
{
    // A DB.ini that exists but cannot be read must not be replaced by the
    // defaults: that would back up, or empty, another database.
    QString iniError;
    const bool iniBroken = db_ini::read(db_ini::fileName(), settings, &iniError) == db_ini::Lesen::Unlesbar;
    const bool wholeConnection = parser.isSet(userOption) && parser.isSet(passwordOption) &&
                                 parser.isSet(serverOption) &&
                                 (parser.isSet(dbOption) || (!isExport && !isBackup && positional.size() == 2));
    if (parser.isSet(invitationOption)) {
        if (!einladungAnnehmen(parser.value(invitationOption), &settings, out, err))
            return 1;
    } else if (iniBroken && !wholeConnection) {
        err << iniError
            << QStringLiteral(" gastwerk-cli bricht ab; ohne lesbare DB.ini geben --user, --password -, --server und "
                              "--db (oder NAME) die ganze Verbindung an.")
            << Qt::endl;
        return 1;
    }
    if (const int status = cli_optionen::anwenden(parser, settings, in, err))
        return status;
    schema = positional.size() == 2 && !isExport && !isBackup && !isImport ? positional.at(1) : settings.name;
    return weiter;
}

int Verwaltung::ausfuehren(db_pipe &pipe, const CliMessages &messages)
{
    if (command == QLatin1String("sichern"))
        return datenbank_befehle::sichern(pipe, settings, positional.at(1), out, err);
    if (isCleanup)
        return datenbank_befehle::aufraeumen(settings, out, err);
    if (command == QLatin1String("wiederherstellen")) {
        using datenbank_befehle::Ersetzen;
        const Ersetzen ersetzen = !parser.isSet(forceOption)                    ? Ersetzen::nein
                                  : in.isTerminal() && !parser.isSet(yesOption) ? Ersetzen::nachFrage
                                                                                : Ersetzen::ja;
        return datenbank_befehle::wiederherstellen(settings, positional.at(1), ersetzen, out, err, in);
    }
    if (command == QLatin1String("create-db"))
        return datenbank_befehle::anlegen(pipe, settings, schema, parser.isSet(forceOption), parser.isSet(yesOption),
                                          in, out, err);

    if (pipe.open_plus(settings.user, settings.pwd, schema, settings.server) != 0)
        return 1;
    if (isUpgrade)
        return datenbank_befehle::anpassen(pipe, schema, out, err);
    if (isPasswort) {
        const int status = datenbank_befehle::passwort(pipe, settings, in, out, err);
        return status != 0 || messages.failed ? 1 : 0;
    }
    if (isImport) {
        const int status = import_befehl::ausfuehren(importOptionen, out, err);
        pipe.close_db();
        return status;
    }
    if (isPdf) {
        const bool written = export_befehl::pdf(pipe, choice, err, in, parser.isSet(yesOption));
        if (!written && !messages.failed)
            err << QStringLiteral("Keine Seite zu schreiben: %1 bleibt ungeschrieben.").arg(choice.output) << Qt::endl;
        return written ? 0 : 1;
    }
    if (isExport)
        return export_befehl::exportieren(pipe, choice, out, err, binaryOut);
    datenbank_befehle::pruefen(pipe, settings, out);
    return messages.failed ? 1 : 0;
}

} // namespace

int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in, QIODevice *binaryOut)
{
    // Commands with parsers of their own get their options and those in
    // front of the command word alike; an invitation in front is accepted
    // first, so the command runs with it.
    const cli_optionen::Aufteilung teile = cli_optionen::aufteilen(arguments.mid(1));
    using Befehl = int (*)(const QStringList &, QTextStream &, QTextStream &, CliInput &);
    static const QList<std::pair<QString, Befehl>> eigene{
        {QStringLiteral("server"),
         [](const QStringList &a, QTextStream &o, QTextStream &e, CliInput &) { return serverBefehl(a, o, e); }},
        {QStringLiteral("sitzplan"), &runSitzplanCli},
        {QStringLiteral("teilen"),
         [](const QStringList &a, QTextStream &o, QTextStream &e, CliInput &) { return teilenBefehl(a, o, e); }},
        {QStringLiteral("einladen"),
         [](const QStringList &a, QTextStream &o, QTextStream &e, CliInput &) { return einladenBefehl(a, o, e); }},
        {QStringLiteral("helfer"),
         [](const QStringList &a, QTextStream &o, QTextStream &e, CliInput &) { return helferBefehl(a, o, e); }},
        {QStringLiteral("bogen"),
         [](const QStringList &a, QTextStream &o, QTextStream &e, CliInput &) { return bogenBefehl(a, o, e); }},
        {QStringLiteral("druck"),
         [](const QStringList &a, QTextStream &o, QTextStream &e, CliInput &) { return druckBefehl(a, o, e); }},
    };
    // The guest commands ("export antworten" among them) parse their own options too.
    const QStringList gaesteArgumente = QStringList{teile.befehl} + teile.rest;
    if (istGaesteBefehl(gaesteArgumente)) {
        if (!einladungVorn(teile.vorne, out, err))
            return 1;
        return gaesteBefehl(gaesteArgumente + cli_optionen::ohneEinladung(teile.vorne), out, err, in);
    }
    for (const auto &[name, befehl] : eigene) {
        if (teile.befehl != name)
            continue;
        if (!einladungVorn(teile.vorne, out, err))
            return 1;
        return befehl(teile.rest + cli_optionen::ohneEinladung(teile.vorne), out, err, in);
    }
    Verwaltung verwaltung(out, err, in, binaryOut);
    return verwaltung.lauf(arguments);
}
