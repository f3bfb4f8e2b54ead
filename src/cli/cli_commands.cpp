#include "cli_commands.h"
#include "cli/cli_optionen.h"
#include "cli/gaeste_befehl.h"
#include "cli/sitzplan_cli.h"

#include "data/db_access.h"
#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "data/helfer.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "output/export_dateien.h"
#include "output/report_ausgabe.h"
#include "db/sicherung.h"
#include "platform/abbruch.h"
#include "admin/user_db.h"
#include "platform/messages.h"
#include "platform/sharing.h"
#include "platform/private_server.h"
#include "server_befehl.h"
#include "import_befehl.h"
#include "data/import/import_dateien.h"
#include "teilen_befehl.h"
#include "druck_befehl.h"
#include "output/druck_auftraege.h"
#include "output/etiketten_druck.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>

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
    using msg::MessageService::show;
    msg::Answer show(msg::Kind kind, const QString &text) override
    {
        if (kind == msg::Kind::Error)
            failed = true;
        if (kind == msg::Kind::Information)
            return msg::Answer::Ok;
        m_err << text << Qt::endl;
        return msg::Answer::No;
    }
    msg::Answer showDetailed(msg::Kind kind, const QString &text, const QString &details) override
    {
        const msg::Answer answer = show(kind, text);
        if (!details.isEmpty())
            m_err << details << Qt::endl;
        return answer;
    }
    bool failed = false;

private:
    QTextStream &m_err;
};

// Asks before a step that deletes guests; a script (no terminal) has said
// so with --yes or does not get here.
bool confirmed(const QString &question, QTextStream &err, CliInput &in)
{
    err << question << QStringLiteral(" [j/N] ") << Qt::flush;
    const QString answer = in.readLine(true).trimmed().toLower();
    return answer == QLatin1String("j") || answer == QLatin1String("ja");
}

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

struct ExportChoice
{
    QString kind; // adressen, geburtstage, xml
    IdListe fest;
    IdListe nummer;
    bool nur_geladene = false;
    QString output;
    int person = 0; // pdf karte
    // Labels on a sheet, envelopes, the new guest list, letters.
    QString bogen;
    int start = 1;
    QString format;
    QString vorlage;
    bool neu = false;
    export_dateien::Kodierung kodierung = export_dateien::Kodierung::Windows1252;
    // What a Windows-1252 file could not hold, for the warning after writing.
    export_dateien::Verlust verlust;
};

// The sheet named on the command line, from the installed templates; null
// after the reason went to err.
bool bogenFinden(const QString &name, bogen::Bogen *b, QTextStream &err)
{
    const QList<bogen::Bogen> alle = bogen::alle();
    const bogen::Bogen *gefunden = bogen::finden(alle, name);
    if (!gefunden) {
        const QList<bogen::Bogen> aehnlich = bogen::suchen(alle, name);
        err << QStringLiteral("Kein Etikettenbogen \"%1\".").arg(name);
        if (!aehnlich.isEmpty() && aehnlich.size() <= 10) {
            QStringList namen;
            for (const bogen::Bogen &x : aehnlich)
                namen << x.name();
            err << QStringLiteral(" Gemeint: %1?").arg(namen.join(QStringLiteral(", ")));
        }
        err << QStringLiteral(" (bogen liste SUCHE zeigt die Bögen)") << Qt::endl;
        return false;
    }
    *b = *gefunden;
    return true;
}

// Sends reports to ausgabe while it lives.
struct AusgabeIn
{
    explicit AusgabeIn(report_ausgabe::Ausgabe *ausgabe) : vorher(report_ausgabe::ausgabe())
    {
        report_ausgabe::setAusgabe(ausgabe);
    }
    ~AusgabeIn() { report_ausgabe::setAusgabe(vorher); }
    AusgabeIn(const AusgabeIn &) = delete;
    AusgabeIn &operator=(const AusgabeIn &) = delete;
    report_ausgabe::Ausgabe *vorher;
};

// The pieces laid out for real stationery; false after the failure went to
// err or when there was nothing to write.
bool writeNewPdf(const ExportChoice &choice, QTextStream &err, CliInput &in, bool ja)
{
    const druck_einstellungen::Einstellungen e = druck_einstellungen::laden();
    const druck_auftraege::Auswahl auswahl{choice.fest, choice.nur_geladene};
    try {
        // Printed all the same (a script goes on), but said: such a label
        // or envelope would not reach them.
        if (choice.kind == QLatin1String("etiketten") || choice.kind == QLatin1String("umschlaege")) {
            const QStringList ohne = druck_auftraege::ohneAnschrift(auswahl);
            if (!ohne.isEmpty())
                err << QStringLiteral("Ohne Straße oder Ort: %1. Gedruckt wird nur der Name.")
                           .arg(ohne.join(QStringLiteral(", ")))
                    << Qt::endl;
        }
        if (choice.kind == QLatin1String("etiketten")) {
            bogen::Bogen b;
            if (!bogenFinden(choice.bogen, &b, err))
                return false;
            if (choice.start > b.zellen.size()) {
                err << QStringLiteral("--start %1: der Bogen %2 hat nur %3 Etiketten.")
                           .arg(choice.start)
                           .arg(b.name())
                           .arg(b.zellen.size())
                    << Qt::endl;
                return false;
            }
            return druck_auftraege::ausgeben(druck_auftraege::etiketten(auswahl, b, choice.start, e), true);
        }
        if (choice.kind == QLatin1String("umschlaege")) {
            druck_auftraege::Umschlag u;
            druck_auftraege::umschlag(choice.format, &u);
            return druck_auftraege::ausgeben(druck_auftraege::umschlaege(auswahl, u, e), true);
        }
        if (choice.kind == QLatin1String("gaesteliste"))
            return druck_auftraege::ausgeben(
                druck_auftraege::gaesteliste(auswahl, choice.nummer, QDate::currentDate()), true);
        // dankbriefe
        QString vorlage = druck_auftraege::standardVorlage();
        QString fehler;
        if (!choice.vorlage.isEmpty() && !druck_auftraege::vorlageLesen(choice.vorlage, &vorlage, &fehler)) {
            err << fehler << Qt::endl;
            return false;
        }
        // A field written wrong ("{Vornamen}") would stand in every letter.
        const QStringList unbekannt = druck_auftraege::unbekannteFelder(vorlage);
        if (!unbekannt.isEmpty()) {
            const QString satz = QStringLiteral("Der Brieftext enthält %1: kein Feld, das steht so in jedem Brief.")
                                     .arg(unbekannt.join(QStringLiteral(", ")));
            if (!ja && !(in.isTerminal() && confirmed(satz + QStringLiteral(" Trotzdem schreiben?"), err, in))) {
                err << satz << QStringLiteral(" Kein Dankbrief geschrieben (--yes schreibt trotzdem).") << Qt::endl;
                return false;
            }
        }
        const druck_auftraege::Briefe briefe = druck_auftraege::dankbriefe(auswahl, vorlage, e, QDate::currentDate());
        if (briefe.anzahl == 0) {
            err << QStringLiteral("Kein Geschenk ist offen: kein Dankbrief zu schreiben.") << Qt::endl;
            return false;
        }
        if (!druck_auftraege::ausgeben(briefe.vorlage, true))
            return false;
        const QString frage = QStringLiteral("%1 Dankbriefe geschrieben. Die %2 Geschenke darin als verdankt markieren?")
                                  .arg(briefe.anzahl)
                                  .arg(briefe.geschenke.size());
        if (ja || (in.isTerminal() && confirmed(frage, err, in))) {
            druck_auftraege::alsVerdanktMarkieren(briefe.geschenke);
            err << QStringLiteral("%1 Geschenke als verdankt markiert.").arg(briefe.geschenke.size()) << Qt::endl;
        } else {
            err << QStringLiteral("Die Geschenke bleiben offen (--yes markiert sie nach dem Schreiben als verdankt).")
                << Qt::endl;
        }
        return true;
    } catch (const DbError &fehler) {
        err << fehler.message() << Qt::endl;
        return false;
    }
}

// Writes the report the program's PDF path writes for the same choice;
// false after the failure went to err.
bool writePdf(db_pipe &pipe, const ExportChoice &choice)
{
    report_ausgabe::DateiAusgabe datei(choice.output);
    report_ausgabe::Ausgabe *previous = report_ausgabe::ausgabe();
    report_ausgabe::setAusgabe(&datei);
    struct Restore
    {
        report_ausgabe::Ausgabe *ausgabe;
        ~Restore() { report_ausgabe::setAusgabe(ausgabe); }
    } restore{previous};
    if (choice.kind == QLatin1String("gaesteliste"))
        return pipe.print_mListe(choice.fest, choice.nummer, choice.nur_geladene, true) == 0 && datei.written == 1;
    if (choice.kind == QLatin1String("etiketten"))
        return pipe.print_etikette(choice.fest, choice.nur_geladene) == 0 && datei.written == 1;
    if (choice.kind == QLatin1String("geburtstage")) {
        pipe.print_geb_list(choice.nur_geladene, choice.fest, true);
        return datei.written == 1;
    }
    return pipe.print_person(choice.person, true) == 0 && datei.written == 1;
}

// Reads the birthday rows and builds the file the program's command writes
// for the same choice; false after the error went to err.
bool geburtstagBytes(db_pipe &pipe, ExportChoice &choice, QByteArray &bytes)
{
    GeburtstagListen rows;
    if (pipe.geburtstag_liste(choice.fest, choice.nur_geladene, rows) < 0)
        return false;
    bytes = export_dateien::geburtstage(rows, choice.kodierung, &choice.verlust);
    return true;
}

// Reads the rows of the address or XML export and hands the file the
// program's command writes for the same choice to ausgabe as they arrive;
// false when the read failed (its box went to err) or ausgabe refused.
bool streamExport(db_pipe &pipe, ExportChoice &choice, const export_dateien::Ausgabe &ausgabe)
{
    if (choice.kind == QLatin1String("xml")) {
        export_dateien::XmlDatei datei(ausgabe);
        if (pipe.export_person(choice.fest, choice.nummer, [&datei](const ExportZeile &row) { datei.add(row); }) < 0)
            return false;
        datei.finish();
        return !datei.failed();
    }
    export_dateien::AdressDatei datei(ausgabe, choice.kodierung);
    if (pipe.export_person(choice.fest, choice.nummer, [&datei](const ExportZeile &row) { datei.add(row); }) < 0)
        return false;
    choice.verlust = datei.verlust();
    return datei.flush();
}

QString fileFailureSentence(const QString &kind)
{
    if (kind == QLatin1String("geburtstage"))
        return QStringLiteral(" Die Geburtstagsliste konte nicht erstellt werden");
    if (kind == QLatin1String("xml"))
        return QStringLiteral(". XML-Export kann nicht erstellt werden.");
    return QStringLiteral(" Exportdatei konnte nicht angelegt werden");
}

int sichern(db_pipe &pipe, const DbSettings &settings, const QString &file, QTextStream &out, QTextStream &err)
{
    // Logging in first gives the program's own message for a wrong password
    // or a missing database.
    if (pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server) != 0)
        return 1;
    pipe.close_db();
    QString error;
    if (!sicherung::sichern(settings, settings.name, file, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << sicherung::gesichert(settings.name, file) << Qt::endl;
    return 0;
}

enum class Ersetzen { nein, ja, nachFrage };

int wiederherstellen(const DbSettings &settings, const QString &file, Ersetzen ersetzen, QTextStream &out,
                     QTextStream &err, CliInput &in)
{
    const QString &schema = settings.name;
    // Nothing is asked or touched for a file that cannot be played back.
    QString error;
    sicherung::Ziel ziel;
    if (!sicherung::vorbereiten(file, &error) || !sicherung::ziel(settings, schema, &ziel, &error)) {
        err << error << QStringLiteral(" Nichts wiederhergestellt, die Datenbank %1 ist unverändert.").arg(schema)
            << Qt::endl;
        return 1;
    }
    // What restores killed half-way left behind is named at the next one;
    // at a terminal the user may have it removed now.
    QList<sicherung::Rest> reste;
    if (sicherung::reste(settings, schema, &reste, &error) && !reste.isEmpty()) {
        if (in.isTerminal() && confirmed(sicherung::resteFrage(reste), err, in)) {
            QList<sicherung::Rest> entfernt;
            if (sicherung::aufraeumen(settings, schema, &entfernt, &error))
                err << sicherung::resteEntfernt(entfernt) << Qt::endl;
            else
                err << error << Qt::endl;
        } else {
            err << sicherung::resteHinweis(reste) << QStringLiteral(" gastwerk-cli aufraeumen entfernt sie.")
                << Qt::endl;
        }
    }
    if (ziel.objekte > 0) {
        if (ersetzen == Ersetzen::nein) {
            err << sicherung::nichtLeer(schema) << Qt::endl;
            return 1;
        }
        if (ersetzen == Ersetzen::nachFrage && !confirmed(sicherung::ersetzenFrage(schema, ziel.gaeste), err, in)) {
            err << sicherung::abgebrochen() << Qt::endl;
            return 1;
        }
    }
    if (!sicherung::wiederherstellen(settings, schema, file, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << sicherung::wiederhergestellt(schema, file) << Qt::endl;
    return 0;
}

int aufraeumen(const DbSettings &settings, QTextStream &out, QTextStream &err)
{
    QString error;
    QList<sicherung::Rest> entfernt;
    if (!sicherung::aufraeumen(settings, settings.name, &entfernt, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << sicherung::resteEntfernt(entfernt) << Qt::endl;
    return 0;
}

} // namespace

int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *binaryOut)
{
    CliInput in;
    return runCli(arguments, out, err, in, binaryOut);
}

int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in, QIODevice *binaryOut)
{
    // Commands with parsers of their own get their options and those in
    // front of the command word alike; an invitation in front is accepted
    // first, so the command runs with it.
    const cli_optionen::Aufteilung teile = cli_optionen::aufteilen(arguments.mid(1));
    using Befehl = int (*)(const QStringList &, QTextStream &, QTextStream &, CliInput &);
    static const QList<std::pair<QString, Befehl>> eigene{
        {QStringLiteral("server"), [](const QStringList &a, QTextStream &o, QTextStream &e,
                                      CliInput &) { return serverBefehl(a, o, e); }},
        {QStringLiteral("sitzplan"), &runSitzplanCli},
        {QStringLiteral("teilen"), [](const QStringList &a, QTextStream &o, QTextStream &e,
                                      CliInput &) { return teilenBefehl(a, o, e); }},
        {QStringLiteral("einladen"), [](const QStringList &a, QTextStream &o, QTextStream &e,
                                        CliInput &) { return einladenBefehl(a, o, e); }},
        {QStringLiteral("helfer"), [](const QStringList &a, QTextStream &o, QTextStream &e,
                                      CliInput &) { return helferBefehl(a, o, e); }},
        {QStringLiteral("bogen"), [](const QStringList &a, QTextStream &o, QTextStream &e,
                                     CliInput &) { return bogenBefehl(a, o, e); }},
        {QStringLiteral("druck"), [](const QStringList &a, QTextStream &o, QTextStream &e,
                                     CliInput &) { return druckBefehl(a, o, e); }},
    };
    // The guest commands ("export antworten" among them) parse their own options too.
    const QStringList gaesteArgumente = QStringList{teile.befehl} + teile.rest;
    if (istGaesteBefehl(gaesteArgumente)) {
        const QString file = cli_optionen::einladung(teile.vorne);
        if (!file.isEmpty()) {
            DbSettings accepted;
            if (!einladungAnnehmen(file, &accepted, out, err))
                return 1;
        }
        return gaesteBefehl(gaesteArgumente + cli_optionen::ohneEinladung(teile.vorne), out, err, in);
    }
    for (const auto &[name, befehl] : eigene) {
        if (teile.befehl != name)
            continue;
        const QString file = cli_optionen::einladung(teile.vorne);
        if (!file.isEmpty()) {
            DbSettings accepted;
            if (!einladungAnnehmen(file, &accepted, out, err))
                return 1;
        }
        return befehl(teile.rest + cli_optionen::ohneEinladung(teile.vorne), out, err, in);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Gastwerk Verwaltung\n\n"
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
                       "--server und --db (oder NAME) geben die ganze Verbindung an."));
    parser.addHelpOption();
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Datenbankbenutzer"),
                                        QStringLiteral("name"));
    // A password on the command line is visible to every user in the process
    // list, so only '-' is taken: the password is then read without echo.
    const QCommandLineOption passwordOption(
        QStringLiteral("password"),
        QStringLiteral("'-' liest das Passwort ohne Echo vom Terminal oder aus der Standardeingabe"),
        QStringLiteral("-"));
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Server"), QStringLiteral("host"));
    const QCommandLineOption forceOption(
        QStringLiteral("force"),
        QStringLiteral("create-db legt eine bestehende Datenbank neu an, wiederherstellen ersetzt eine nicht leere: "
                       "ALLE GÄSTE DARIN WERDEN GELÖSCHT"));
    const QCommandLineOption yesOption(QStringLiteral("yes"),
                                       QStringLiteral("fragt am Terminal nicht nach, bevor --force löscht"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Datenbank statt der aus DB.ini"),
                                      QStringLiteral("name"));
    const QCommandLineOption festOption(QStringLiteral("fest"), QStringLiteral("export: Schlüssel der Feste, etwa 1,3"),
                                        QStringLiteral("liste"));
    const QCommandLineOption nummerOption(QStringLiteral("nummer"),
                                          QStringLiteral("export adressen/xml: Schlüssel der Nummerarten, etwa 1,2"),
                                          QStringLiteral("liste"));
    const QCommandLineOption geladenOption(QStringLiteral("nur-geladene"),
                                           QStringLiteral("export geburtstage: nur geladene Gäste"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("export: Zieldatei, - für die Standardausgabe"),
                                          QStringLiteral("datei"));
    const QCommandLineOption kodierungOption(
        QStringLiteral("kodierung"),
        QStringLiteral("export adressen/geburtstage: windows-1252 (Vorgabe) oder utf-8 für Namen, die "
                       "Windows-1252 nicht kennt"),
        QStringLiteral("kodierung"));
    const QCommandLineOption zuordnungOption(QStringLiteral("zuordnung"),
                                             QStringLiteral("import: Zuordnung der Spalten (Überschrift=Feld je Zeile)"),
                                             QStringLiteral("datei"));
    const QCommandLineOption duplikateOption(QStringLiteral("duplikate"),
                                             QStringLiteral("import: ueberspringen (Vorgabe), importieren oder ergaenzen"),
                                             QStringLiteral("wie"));
    const QCommandLineOption trennerOption(
        QStringLiteral("trenner"),
        QStringLiteral("import: Trennzeichen der CSV-Datei (; , | oder tab) statt des erkannten"),
        QStringLiteral("zeichen"));
    const QCommandLineOption neuOption(QStringLiteral("neu-anlegen"),
                                       QStringLiteral("import: legt fehlende Orte, Anreden, Nummernarten und Feste an"));
    const QCommandLineOption haushalteOption(
        QStringLiteral("haushalte"),
        QStringLiteral("import: fasst Gäste mit gleicher Anschrift oder gleichem Haushalt zu Haushalten zusammen"));
    const QCommandLineOption probeOption(QStringLiteral("probe"),
                                         QStringLiteral("import: zeigt, was geschähe, und schreibt nichts"));
    const QCommandLineOption invitationOption(QStringLiteral("einladung"),
                                              QStringLiteral("nimmt die Einladung DATEI an und verbindet sich damit"),
                                              QStringLiteral("datei"));
    const QCommandLineOption bogenOption(QStringLiteral("bogen"),
                                         QStringLiteral("pdf etiketten: der Etikettenbogen, etwa \"Zweckform 3475\""),
                                         QStringLiteral("name"));
    const QCommandLineOption startOption(QStringLiteral("start"),
                                         QStringLiteral("pdf etiketten: erstes freies Etikett (1 = oben links)"),
                                         QStringLiteral("n"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("pdf umschlaege: DL, C6/5, C6 oder C5"), QStringLiteral("format"));
    const QCommandLineOption vorlageOption(QStringLiteral("vorlage"),
                                           QStringLiteral("pdf dankbriefe: Briefvorlage mit {Anrede}, {Geschenk} …"),
                                           QStringLiteral("datei"));
    const QCommandLineOption neuListeOption(QStringLiteral("neu"),
                                            QStringLiteral("pdf gaesteliste: eine Zeile je Gast, mit Spaltenköpfen"));
    parser.addOptions({userOption, passwordOption, serverOption, forceOption, yesOption, dbOption, festOption,
                       nummerOption, geladenOption, outputOption, zuordnungOption, duplikateOption, neuOption,
                       probeOption, invitationOption, trennerOption, bogenOption, startOption, formatOption,
                       vorlageOption, neuListeOption, kodierungOption, haushalteOption});
    parser.addPositionalArgument(QStringLiteral("befehl"),
                                 QStringLiteral("create-db, check, upgrade, export, sichern oder wiederherstellen"));

    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() && parser.isSet(invitationOption))
        positional << QStringLiteral("check");
    const QString command = positional.value(0);
    const bool isPdf = command == QLatin1String("pdf");
    const bool isExport = command == QLatin1String("export") || isPdf;
    const bool isCard = isPdf && positional.value(1) == QLatin1String("karte");
    const bool isBackup = command == QLatin1String("sichern") || command == QLatin1String("wiederherstellen");
    const bool isCleanup = command == QLatin1String("aufraeumen");
    const bool isUpgrade = command == QLatin1String("upgrade");
    const bool isImport = command == QLatin1String("import");
    const bool isPasswort = command == QLatin1String("passwort");
    if ((command != QLatin1String("create-db") && command != QLatin1String("check") && !isUpgrade && !isExport &&
         !isBackup && !isImport && !isPasswort && !isCleanup) ||
        (isPasswort && positional.size() != 1) || (isCleanup && positional.size() != 1) ||
        ((command == QLatin1String("create-db") || isBackup || isImport) && positional.size() != 2) ||
        positional.size() > (isCard ? 3 : 2)) {
        err << parser.helpText();
        return 2;
    }

    ExportChoice choice;
    if (isExport) {
        choice.kind = positional.value(1);
        if (isPdf) {
            const QStringList kinds = {QStringLiteral("gaesteliste"), QStringLiteral("etiketten"),
                                       QStringLiteral("geburtstage"), QStringLiteral("karte"),
                                       QStringLiteral("umschlaege"), QStringLiteral("dankbriefe"),
                                       QStringLiteral("kalibrierung")};
            bool numberOk = true;
            choice.person = positional.value(2).toInt(&numberOk);
            if (!kinds.contains(choice.kind) || (isCard && (!numberOk || positional.size() != 3))) {
                err << QStringLiteral("pdf erwartet gaesteliste, etiketten, geburtstage, umschlaege, dankbriefe, "
                                      "kalibrierung oder karte NUMMER.")
                    << Qt::endl;
                return 2;
            }
            const bool aufBogen = choice.kind == QLatin1String("etiketten") ||
                                  choice.kind == QLatin1String("kalibrierung");
            if ((parser.isSet(bogenOption) && !aufBogen) || (parser.isSet(startOption) && !parser.isSet(bogenOption)) ||
                (parser.isSet(formatOption) != (choice.kind == QLatin1String("umschlaege"))) ||
                (parser.isSet(vorlageOption) && choice.kind != QLatin1String("dankbriefe")) ||
                (parser.isSet(neuListeOption) && choice.kind != QLatin1String("gaesteliste")) ||
                (choice.kind == QLatin1String("kalibrierung") && !parser.isSet(bogenOption))) {
                err << QStringLiteral("--bogen gilt für etiketten und kalibrierung (dort nötig), --start nur mit "
                                      "--bogen, --format für umschlaege (dort nötig), --vorlage für dankbriefe, --neu "
                                      "für die gaesteliste.")
                    << Qt::endl;
                return 2;
            }
            choice.bogen = parser.value(bogenOption);
            choice.vorlage = parser.value(vorlageOption);
            choice.neu = parser.isSet(neuListeOption);
            choice.format = parser.value(formatOption);
            if (parser.isSet(startOption)) {
                bool ok = false;
                choice.start = parser.value(startOption).toInt(&ok);
                if (!ok || choice.start < 1) {
                    err << QStringLiteral("--start erwartet die Nummer eines Etiketts ab 1.") << Qt::endl;
                    return 2;
                }
            }
            druck_auftraege::Umschlag u;
            if (parser.isSet(formatOption) && !druck_auftraege::umschlag(choice.format, &u)) {
                err << QStringLiteral("--format erwartet DL, C6/5, C6 oder C5.") << Qt::endl;
                return 2;
            }
            if (!parser.isSet(outputOption) || parser.value(outputOption) == QLatin1String("-")) {
                err << QStringLiteral("pdf braucht -o DATEI.pdf.") << Qt::endl;
                return 2;
            }
            // Text on a page needs the fonts of a GUI application (main makes one for pdf).
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                err << QStringLiteral("pdf braucht eine QGuiApplication.") << Qt::endl;
                return 1;
            }
            if ((parser.isSet(nummerOption) && choice.kind != QLatin1String("gaesteliste")) ||
                (isCard && (parser.isSet(festOption) || parser.isSet(geladenOption)))) {
                err << QStringLiteral("--nummer gilt nur für die Gästeliste, --fest und --nur-geladene nicht für "
                                      "die Karte.")
                    << Qt::endl;
                return 2;
            }
        } else if (choice.kind != QLatin1String("adressen") && choice.kind != QLatin1String("geburtstage") &&
            choice.kind != QLatin1String("xml")) {
            err << QStringLiteral("export erwartet adressen, geburtstage oder xml.") << Qt::endl;
            return 2;
        }
        if (!parser.isSet(outputOption)) {
            err << QStringLiteral("export braucht -o DATEI (oder -o - für die Standardausgabe).") << Qt::endl;
            return 2;
        }
        choice.output = parser.value(outputOption);
        const bool birthdays = choice.kind == QLatin1String("geburtstage");
        if (isPdf) {
        } else if (birthdays && parser.isSet(nummerOption)) {
            err << QStringLiteral("--nummer gilt nicht für die Geburtstagsliste.") << Qt::endl;
            return 2;
        }
        if (!isPdf && !birthdays && parser.isSet(geladenOption)) {
            err << QStringLiteral("--nur-geladene gilt nur für die Geburtstagsliste.") << Qt::endl;
            return 2;
        }
        for (const auto &[option, list] :
             {std::pair{&festOption, &choice.fest}, std::pair{&nummerOption, &choice.nummer}}) {
            if (!parser.isSet(*option))
                continue;
            bool ok = false;
            *list = IdListe::parse(parser.value(*option), &ok);
            if (!ok) {
                err << QStringLiteral("--%1 erwartet ganze Zahlen, durch Kommas getrennt (etwa 1,3), nicht \"%2\".")
                           .arg(option->names().constFirst(), parser.value(*option))
                    << Qt::endl;
                return 2;
            }
        }
        choice.nur_geladene = parser.isSet(geladenOption);
        if (parser.isSet(kodierungOption)) {
            const QString k = parser.value(kodierungOption).trimmed().toLower();
            if (isPdf || choice.kind == QLatin1String("xml")) {
                err << QStringLiteral("--kodierung gilt nur für export adressen und geburtstage.") << Qt::endl;
                return 2;
            }
            if (k == QLatin1String("utf-8") || k == QLatin1String("utf8"))
                choice.kodierung = export_dateien::Kodierung::Utf8;
            else if (k != QLatin1String("windows-1252") && k != QLatin1String("cp1252")) {
                err << QStringLiteral("--kodierung erwartet utf-8 oder windows-1252.") << Qt::endl;
                return 2;
            }
        }
    } else if (parser.isSet(kodierungOption)) {
        err << QStringLiteral("--kodierung gilt nur für export adressen und geburtstage.") << Qt::endl;
        return 2;
    }
    import_befehl::Optionen importOptionen;
    if (isImport) {
        importOptionen.datei = positional.at(1);
        for (const QString &f : parser.value(festOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!f.trimmed().isEmpty())
                importOptionen.feste.append(f.trimmed());
        importOptionen.zuordnung = parser.value(zuordnungOption);
        importOptionen.duplikate = parser.isSet(duplikateOption) ? parser.value(duplikateOption)
                                                                 : QStringLiteral("ueberspringen");
        importOptionen.neu_anlegen = parser.isSet(neuOption);
        importOptionen.probe = parser.isSet(probeOption);
        importOptionen.haushalte = parser.isSet(haushalteOption);
        if (parser.isSet(trennerOption)) {
            QChar trenner;
            if (!import_dateien::trenner_aus_text(parser.value(trennerOption), trenner)) {
                err << QStringLiteral("--trenner erwartet ; , | oder tab.") << Qt::endl;
                return 2;
            }
            importOptionen.trenner = trenner;
        }
        if (!QStringList{QStringLiteral("ueberspringen"), QStringLiteral("importieren"), QStringLiteral("ergaenzen")}
                 .contains(importOptionen.duplikate)) {
            err << QStringLiteral("--duplikate erwartet ueberspringen, importieren oder ergaenzen.") << Qt::endl;
            return 2;
        }
        if (parser.isSet(nummerOption) || parser.isSet(geladenOption) || parser.isSet(outputOption)) {
            err << QStringLiteral("--nummer, --nur-geladene und -o gelten nicht für import.") << Qt::endl;
            return 2;
        }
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

    // The calibration page needs no database.
    if (isPdf && choice.kind == QLatin1String("kalibrierung")) {
        bogen::Bogen b;
        if (!bogenFinden(choice.bogen, &b, err))
            return 1;
        const druck_einstellungen::Einstellungen e = druck_einstellungen::laden();
        report_ausgabe::DateiAusgabe datei(choice.output);
        const AusgabeIn ausgabe(&datei);
        try {
            druck_auftraege::ausgeben(etiketten_druck::kalibrierung(b, QPointF(e.versatzRechtsMm, e.versatzUntenMm)),
                                      true);
        } catch (const AppError &fehler) {
            err << fehler.message() << Qt::endl;
            return 1;
        }
        return datei.written == 1 ? 0 : 1;
    }

    CliMessages messages(err);
    msg::MessageService *previous = &msg::service();
    msg::setService(&messages);
    struct Restore
    {
        msg::MessageService *service;
        ~Restore() { msg::setService(service); }
    } restore{previous};

    // A DB.ini that exists but cannot be read must not be replaced by the
    // defaults: that would back up, or empty, another database.
    DbSettings settings;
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
    const QString schema =
        positional.size() == 2 && !isExport && !isBackup && !isImport ? positional.at(1) : settings.name;

    // Server "localhost" is the user's private server, started here if need be.
    if (!private_server::prepareConnection(settings.server))
        return 1;

    Session session;
    db_pipe &pipe = session.pipe;
    try {
        if (command == QLatin1String("sichern"))
            return sichern(pipe, settings, positional.at(1), out, err);
        if (isCleanup)
            return aufraeumen(settings, out, err);
        if (command == QLatin1String("wiederherstellen")) {
            const Ersetzen ersetzen = !parser.isSet(forceOption)                    ? Ersetzen::nein
                                      : in.isTerminal() && !parser.isSet(yesOption) ? Ersetzen::nachFrage
                                                                                    : Ersetzen::ja;
            return wiederherstellen(settings, positional.at(1), ersetzen, out, err, in);
        }
        if (command == QLatin1String("create-db")) {
            if (pipe.open_min(settings.user, settings.pwd, settings.server) != 0)
                return 1;
            if (pipe.exist_schema(schema)) {
                if (!parser.isSet(forceOption)) {
                    err << QStringLiteral("Datenbank %1 existiert bereits (--force legt sie neu an und löscht dabei "
                                          "alle Gäste darin).")
                               .arg(schema)
                        << Qt::endl;
                    return 1;
                }
                if (in.isTerminal() && !parser.isSet(yesOption) &&
                    !confirmed(
                        QStringLiteral("Datenbank %1 neu anlegen? Alle Gäste darin werden gelöscht.").arg(schema), err,
                        in)) {
                    err << QStringLiteral("Abgebrochen, nichts geändert.") << Qt::endl;
                    return 1;
                }
            }
            pipe.create_db(schema);
            out << QStringLiteral("Datenbank %1 angelegt.").arg(schema) << Qt::endl;
            pipe.close_db();
            return 0;
        }

        if (pipe.open_plus(settings.user, settings.pwd, schema, settings.server) != 0)
            return 1;
        if (isUpgrade) {
            const QStringList due = db_upgrade::schritte_ab(db_upgrade::db_version());
            const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
            pipe.close_db();
            if (!e.ok) {
                err << e.fehler << QStringLiteral(" Die Datenbank kann nicht angepasst werden.") << Qt::endl;
                if (e.nach != e.von)
                    err << QStringLiteral("Angepasst bis Aufbau %1.").arg(e.nach) << Qt::endl;
                return 1;
            }
            if (due.isEmpty() && e.von != db_upgrade::aktuelle_version()) {
                err << QStringLiteral("Datenbank %1 hat den unbekannten Aufbau \"%2\"; nichts geändert.")
                           .arg(schema, e.von)
                    << Qt::endl;
                return 1;
            }
            if (e.von == e.nach)
                out << QStringLiteral("Datenbank %1 hat bereits den Aufbau %2.").arg(schema, e.nach) << Qt::endl;
            else
                out << QStringLiteral("Datenbank %1 von Aufbau %2 auf %3 angepasst.").arg(schema, e.von, e.nach)
                    << Qt::endl;
            return 0;
        }
        if (isPasswort) {
            // Asked, never taken from the command line: the old one (a wrong
            // one changes nothing), the new one twice.
            auto ask = [&](const QString &prompt) {
                if (in.isTerminal())
                    err << prompt << Qt::flush;
                const QString text = in.readLine(false);
                if (in.isTerminal())
                    err << Qt::endl;
                return text;
            };
            const QString alt = ask(QStringLiteral("Bisheriges Passwort: "));
            const QString neu = ask(QStringLiteral("Neues Passwort: "));
            const QString wieder = ask(QStringLiteral("Neues Passwort wiederholen: "));
            if (neu != wieder || neu.isEmpty()) {
                err << (neu.isEmpty() ? QStringLiteral("Ein leeres Passwort wird nicht angenommen.")
                                      : QStringLiteral("Das Passwort wurde falsch bestätigt"))
                    << Qt::endl;
                return 1;
            }
            // The server and DB.ini (when it holds this user) change together,
            // so the next start logs in with the new one.
            const int changed = user_db().update_pwd(settings.user, alt, neu);
            pipe.close_db();
            if (changed < 0)
                return 1;
            out << QStringLiteral("Das Passwort von %1 ist geändert.").arg(settings.user) << Qt::endl;
            if (!sharing::caFor(settings.server).isEmpty())
                out << QStringLiteral("Die Einladung gilt damit nicht mehr: für einen weiteren Computer bitten Sie "
                                      "um eine neue.")
                    << Qt::endl;
            return messages.failed ? 1 : 0;
        }
        if (isImport) {
            const int status = import_befehl::ausfuehren(importOptionen, out, err);
            pipe.close_db();
            return status;
        }
        if (isPdf) {
            const bool neu = !choice.bogen.isEmpty() || choice.neu || choice.kind == QLatin1String("umschlaege") ||
                             choice.kind == QLatin1String("dankbriefe");
            report_ausgabe::DateiAusgabe datei(choice.output);
            bool written = false;
            if (neu) {
                const AusgabeIn ausgabe(&datei);
                written = writeNewPdf(choice, err, in, parser.isSet(yesOption)) && datei.written == 1;
            } else {
                written = writePdf(pipe, choice);
            }
            pipe.close_db();
            if (!written && !messages.failed)
                err << QStringLiteral("Keine Seite zu schreiben: %1 bleibt ungeschrieben.").arg(choice.output)
                    << Qt::endl;
            return written ? 0 : 1;
        }
        if (isExport) {
            const bool toStdOut = choice.output == QLatin1String("-");
            if (toStdOut)
                out.flush();
            QIODevice *device = toStdOut ? (binaryOut ? binaryOut : out.device()) : nullptr;
            bool deviceFailed = toStdOut && !device;
            const auto toDevice = [&](QByteArrayView piece) {
                deviceFailed = deviceFailed || device->write(piece.data(), piece.size()) != piece.size();
                return !deviceFailed;
            };
            if (choice.kind == QLatin1String("geburtstage")) {
                QByteArray bytes;
                if (!geburtstagBytes(pipe, choice, bytes))
                    return 1;
                pipe.close_db();
                if (toStdOut) {
                    if (!deviceFailed)
                        toDevice(bytes);
                } else {
                    QString error;
                    if (!export_dateien::speichern(choice.output, bytes, &error)) {
                        err << error << fileFailureSentence(choice.kind) << Qt::endl;
                        return 1;
                    }
                }
            } else if (toStdOut) {
                if (!deviceFailed && !streamExport(pipe, choice, toDevice) && !deviceFailed)
                    return 1;
                pipe.close_db();
            } else {
                // The rows go to the file as they arrive; the earlier file
                // stays until the last of them is written.
                export_dateien::Zieldatei file(choice.output);
                const bool read = file.ok() && streamExport(pipe, choice, [&file](QByteArrayView piece) {
                                      return file.write(piece);
                                  });
                pipe.close_db();
                if (!file.ok() || (read && !file.commit())) {
                    err << file.errorString() << fileFailureSentence(choice.kind) << Qt::endl;
                    return 1;
                }
                if (!read)
                    return 1;
            }
            if (deviceFailed) {
                err << QStringLiteral("Standardausgabe") << fileFailureSentence(choice.kind) << Qt::endl;
                return 1;
            }
            if (!choice.verlust.gaeste().isEmpty())
                err << choice.verlust.warnung() << Qt::endl;
            return 0;
        }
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
