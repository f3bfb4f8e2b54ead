#include "cli/gaeste_befehl.h"
#include "cli/cli_optionen.h"

#include "data/db_pipe.h"
#include "data/gaeste.h"
#include "data/rechte.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "output/export_dateien.h"
#include "platform/messages.h"

#include <QCommandLineParser>

namespace {

bool nummern(const QString &text, QList<int> *keys)
{
    for (const QString &t : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int k = t.trimmed().toInt(&ok);
        if (!ok || k < 1)
            return false;
        keys->append(k);
    }
    return !keys->isEmpty();
}

const QString hilfe = QStringLiteral(
    "gastwerk-cli menue FEST NAME[,NAME…]\n"
    "                   legt die Menüs eines Festes an (vorhandene bleiben)\n"
    "gastwerk-cli antwort FEST NUMMER[,NUMMER…] zugesagt|abgesagt|offen [--menue NAME]\n"
    "                   setzt die Antwort der Gäste (ihre Begleitungen antworten mit)\n"
    "gastwerk-cli zahlen FEST\n"
    "                   zeigt, wie viele eingeladen sind, zu- oder abgesagt haben, Menüs und Allergene\n"
    "gastwerk-cli haushalt NUMMER,NUMMER[,…] [--name NAME]\n"
    "                   fasst Gäste zu einem Haushalt zusammen und zeigt seine Anschrift\n"
    "gastwerk-cli export antworten FEST [--kodierung utf-8] -o DATEI\n"
    "                   schreibt die Antworten als Tabelle (Tabulator, eine Zeile je Gast)\n"
    "FEST ist der Name oder die Nummer des Festes.");

} // namespace

bool istGaesteBefehl(const QStringList &a)
{
    const QString b = a.value(0);
    return b == QLatin1String("menue") || b == QLatin1String("antwort") || b == QLatin1String("zahlen") ||
           b == QLatin1String("haushalt") || (b == QLatin1String("export") && a.value(1) == QLatin1String("antworten"));
}

namespace {

// What a command line asks of the guest commands, read and checked.
struct Auftrag
{
    QStringList pos;
    QString befehl;
    bool istExport = false;
    gaeste::Antwort antwort = gaeste::Antwort::offen;
    QList<int> personen;
    std::optional<QString> menue;
    QString name;
    bool utf8 = false;
    QString ziel;
};

// What a step returns when the command goes on; else it is the exit status.
constexpr int weiter = -1;

// The words into parser, the help or a refusal of the parser's own.
int lesen(const QStringList &arguments, QCommandLineParser &parser, QTextStream &out, QTextStream &err)
{
    parser.setApplicationDescription(hilfe);
    parser.addHelpOption();
    const QCommandLineOption menueOption(QStringLiteral("menue"), QStringLiteral("antwort: das gewählte Menü"),
                                         QStringLiteral("name"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("haushalt: sein Name"),
                                        QStringLiteral("name"));
    const QCommandLineOption kodierungOption(QStringLiteral("kodierung"),
                                             QStringLiteral("export: utf-8 statt Windows-1252"),
                                             QStringLiteral("name"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("export: Zieldatei, - für die Standardausgabe"),
                                          QStringLiteral("datei"));
    parser.addOptions(cli_optionen::anmeldeoptionen());
    parser.addOptions({menueOption, nameOption, kodierungOption, outputOption});
    if (!parser.parse(QStringList{QStringLiteral("gastwerk-cli")} + arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    return weiter;
}

// The words and options of the command, each where it belongs: into a; the
// help or the reason on err when they do not fit.
int pruefen(const QCommandLineParser &parser, Auftrag &a, QTextStream &err)
{
    a.pos = parser.positionalArguments();
    a.befehl = a.pos.value(0);
    a.istExport = a.befehl == QLatin1String("export");
    const QStringList &pos = a.pos;
    const QString &befehl = a.befehl;
    const bool istExport = a.istExport;
    const int erwartet = befehl == QLatin1String("antwort") ? 4
                         : befehl == QLatin1String("menue") ? 3
                         : befehl == QLatin1String("zahlen") || befehl == QLatin1String("haushalt") ? 2
                                                                                                     : 3;
    const QString menueOption = QStringLiteral("menue"), nameOption = QStringLiteral("name"),
                  kodierungOption = QStringLiteral("kodierung"), outputOption = QStringLiteral("output");
    const bool optionenPassen =
        (!parser.isSet(menueOption) || befehl == QLatin1String("antwort")) &&
        (!parser.isSet(nameOption) || befehl == QLatin1String("haushalt")) &&
        ((!parser.isSet(kodierungOption) && !parser.isSet(outputOption)) || istExport) &&
        (!istExport || parser.isSet(outputOption));
    if (pos.size() != erwartet || !optionenPassen) {
        err << parser.helpText();
        return 2;
    }
    if (befehl == QLatin1String("antwort") &&
        (!QStringList{QStringLiteral("zugesagt"), QStringLiteral("abgesagt"), QStringLiteral("offen")}.contains(
             pos.at(3)) ||
         !gaeste::aus_text(pos.at(3), &a.antwort))) {
        err << QStringLiteral("Die Antwort ist zugesagt, abgesagt oder offen, nicht \"%1\".").arg(pos.at(3)) << Qt::endl;
        return 2;
    }
    const QString nummernText = befehl == QLatin1String("antwort") ? pos.at(2)
                                : befehl == QLatin1String("haushalt") ? pos.at(1)
                                                                      : QString();
    if (!nummernText.isNull() && !nummern(nummernText, &a.personen)) {
        err << QStringLiteral("Die Gäste werden mit ihren Nummern angegeben, durch Kommas getrennt (etwa 3,7), nicht "
                              "\"%1\".")
                   .arg(nummernText)
            << Qt::endl;
        return 2;
    }
    a.utf8 = parser.value(kodierungOption).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
    if (parser.isSet(kodierungOption) && !a.utf8) {
        err << QStringLiteral("--kodierung kennt nur utf-8 (ohne die Angabe: Windows-1252).") << Qt::endl;
        return 2;
    }
    if (parser.isSet(menueOption))
        a.menue = parser.value(menueOption);
    a.name = parser.value(nameOption);
    a.ziel = parser.value(outputOption);
    return weiter;
}

// The replies export of the event into a.ziel ("-": standard output).
void antwortenSchreiben(int fest, const Auftrag &a, QTextStream &out)
{
    const QByteArray bytes = gaeste::export_datei(fest, a.utf8);
    if (a.ziel == QLatin1String("-")) {
        out.flush();
        QIODevice *device = out.device();
        if (device)
            device->write(bytes);
        else
            out << QString::fromUtf8(bytes);
        return;
    }
    QString fehler;
    if (!export_dateien::speichern(a.ziel, bytes, &fehler))
        throw AppError(fehler + QStringLiteral(" Die Antworten können nicht exportiert werden."));
}

// Runs the command on the open session. Throws AppError.
void ausfuehren(const Auftrag &a, QTextStream &out)
{
    const QStringList &pos = a.pos;
    const QString &befehl = a.befehl;
    int fest = 0;
    if (befehl != QLatin1String("haushalt")) {
        const QString festText = pos.at(a.istExport ? 2 : 1);
        fest = gaeste::fest_suchen(festText);
        if (fest <= 0)
            throw AppError(QStringLiteral("Das Fest „%1“ gibt es nicht.").arg(festText));
    }
    if (befehl == QLatin1String("menue")) {
        gaeste::menues_anlegen(fest, pos.at(2).split(QLatin1Char(',')));
        QStringList namen;
        for (const gaeste::Menue &m : gaeste::menues(fest))
            namen << m.name;
        out << QStringLiteral("Menüs: ") << namen.join(QStringLiteral(", ")) << Qt::endl;
    } else if (befehl == QLatin1String("antwort")) {
        gaeste::setze_antworten(fest, a.personen, a.antwort, a.menue);
        out << QStringLiteral("%1 Gäste: %2").arg(a.personen.size()).arg(gaeste::text(a.antwort)) << Qt::endl;
    } else if (befehl == QLatin1String("zahlen")) {
        for (const QString &zeile : gaeste::zahlen_zeilen(gaeste::zahlen(fest)))
            out << zeile << Qt::endl;
    } else if (befehl == QLatin1String("haushalt")) {
        const int pk = gaeste::haushalt_bilden(a.personen, a.name);
        for (const QString &zeile : gaeste::haushalt(pk).zeilen)
            out << zeile << Qt::endl;
    } else {
        antwortenSchreiben(fest, a, out);
    }
}

} // namespace

int gaesteBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in)
{
    QCommandLineParser parser;
    if (const int status = lesen(arguments, parser, out, err); status != weiter)
        return status;
    Auftrag auftrag;
    if (const int status = pruefen(parser, auftrag, err); status != weiter)
        return status;

    cli_optionen::Sitzung sitzung(err);
    if (const int status = sitzung.oeffnen(parser, in, err))
        return status;
    db_pipe &pipe = sitzung.pipe;
    const bool schreibt = auftrag.befehl != QLatin1String("zahlen") && !auftrag.istExport;
    if (schreibt && !rechte::canWrite(pipe.get_rollename(sitzung.login.user))) {
        err << QStringLiteral("Mit dem Recht LESEN kann nichts geändert werden.") << Qt::endl;
        pipe.close_db();
        return 1;
    }
    try {
        ausfuehren(auftrag, out);
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        pipe.close_db();
        return 1;
    }
    pipe.close_db();
    return 0;
}
