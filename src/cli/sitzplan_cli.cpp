#include "cli/sitzplan_cli.h"

#include "cli/cli_optionen.h"

#include "data/db_pipe.h"
#include "data/rechte.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "platform/messages.h"
#include "sitzplan/berichte.h"
#include "sitzplan/guete.h"
#include "sitzplan/kueche.h"
#include "sitzplan/neusetzen.h"
#include "sitzplan/schranke_prozess.h"
#include "sitzplan/speicher.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>

#include <cmath>
#include <optional>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

// What a step returns when the command goes on; else it is the exit status.
constexpr int weiter = -1;

const QString hilfe = QStringLiteral(
    "gastwerk-cli sitzplan auto FEST [--nur-unplatzierte] [--sekunden S]\n"
    "                   setzt die Gäste des Festes automatisch und speichert den Plan\n"
    "gastwerk-cli sitzplan neu-setzen FEST [--sekunden S]\n"
    "                   setzt nach Absagen und Zusagen mit wenig Änderungen neu und nennt\n"
    "                   die Tischkarten und Tischlisten, die neu zu drucken sind\n"
    "gastwerk-cli sitzplan guete FEST [--sekunden S]\n"
    "                   zeigt, wie gut der gespeicherte Plan ist: erfüllte Wünsche, Punkte\n"
    "                   und die in S Sekunden bewiesene Grenze des bestmöglichen Plans\n"
    "gastwerk-cli sitzplan schranke\n"
    "                   rechnet für das Sitzplanfenster die Grenze des bestmöglichen Plans\n"
    "                   zu einer Aufgabe von der Standardeingabe\n"
    "gastwerk-cli sitzplan pdf plan|tische|wer-sitzt-wo|tischkarten|kueche [--a6] FEST -o DATEI.pdf\n"
    "                   schreibt den Tischplan, die Liste je Tisch, die Liste für den\n"
    "                   Eingang, die Tischkarten (zehn je A4 mit Schnittlinien,\n"
    "                   mit --a6 eine gefaltete Karte je A6-Blatt) oder das Küchenblatt\n"
    "                   (Menüs, Allergene und Ernährung je Tisch und Platz)");

const QString outputOption = QStringLiteral("output");
const QString restOption = QStringLiteral("nur-unplatzierte");
const QString zeitOption = QStringLiteral("sekunden");
const QString a6Option = QStringLiteral("a6");

// What a command line asks of the seating program, read and checked.
struct Auftrag
{
    enum class Art { Setzen, NeuSetzen, Guete, Pdf, Kueche };
    Art art = Art::Setzen;
    QString fest;
    sitzplan::Bericht bericht = sitzplan::Bericht::Plan;
    QString ziel;
    bool nurUnplatzierte = false;
    // Set only with --sekunden; each command has its own budget without it.
    std::optional<double> sekunden;
};

// The words into parser, or the parser's own refusal.
int lesen(const QStringList &arguments, QCommandLineParser &parser, QTextStream &err)
{
    parser.setApplicationDescription(hilfe);
    parser.addHelpOption();
    const QCommandLineOption output(QStringList{QStringLiteral("o"), outputOption}, QStringLiteral("Zieldatei"),
                                    QStringLiteral("datei"));
    const QCommandLineOption rest(restOption, QStringLiteral("setzt nur Gäste ohne Platz, die anderen bleiben sitzen"));
    const QCommandLineOption zeit(zeitOption, QStringLiteral("Rechenzeit"), QStringLiteral("s"));
    const QCommandLineOption a6(a6Option, QStringLiteral("Tischkarten: eine gefaltete Karte je A6-Blatt"));
    parser.addOptions(cli_optionen::anmeldeoptionen());
    parser.addOptions({output, rest, zeit, a6});
    if (!parser.parse(QStringList{QStringLiteral("gastwerk-cli sitzplan")} + arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    return weiter;
}

// The seating window's bound, in a process of its own that the window
// ends when the user stops it: the task on standard input, the answer
// on standard output. No database is needed.
int schranke(QTextStream &out, QTextStream &err)
{
#ifdef __linux__
    // The window that started this process may die without ending it
    // (killed, crashed): the solver would run on for minutes for
    // nobody. This process ends with it, also when it died before this
    // line (then the parent is another one than the window named).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    bool genannt = false;
    const qlonglong eltern = qEnvironmentVariable("GASTWERK_SCHRANKE_ELTERN").toLongLong(&genannt);
    if (genannt && qlonglong(getppid()) != eltern)
        return 1;
#endif
    QFile eingabe;
    if (!eingabe.open(stdin, QIODevice::ReadOnly)) {
        err << QStringLiteral("Die Aufgabe kann nicht gelesen werden.") << Qt::endl;
        return 1;
    }
    QByteArray aufgabe;
    for (;;) {
        const QByteArray stueck = eingabe.read(sitzplan::groessteAufgabe + 1 - aufgabe.size());
        if (stueck.isEmpty())
            break;
        aufgabe += stueck;
        if (aufgabe.size() > sitzplan::groessteAufgabe) {
            err << QStringLiteral("Die Aufgabe ist zu groß (höchstens %1 MB).").arg(sitzplan::groessteAufgabe >> 20)
                << Qt::endl;
            return 2;
        }
    }
    sitzplan::Problem p;
    sitzplan::Plan start;
    double zeit = 0;
    QString fehler;
    if (!sitzplan::aufgabeLesen(aufgabe, p, start, zeit, &fehler)) {
        err << fehler << Qt::endl;
        return 2;
    }
    out << QStringLiteral("rechnet") << Qt::endl;
    const sitzplan::Schranke s = sitzplan::schranke(p, start, zeit);
    out << QString::fromLatin1(sitzplan::schrankeText(s));
    out.flush();
    return 0;
}

// The words and options of the command into a: the help or the reason on
// err when they do not fit.
int pruefen(const QCommandLineParser &parser, Auftrag &a, QTextStream &err)
{
    const QStringList pos = parser.positionalArguments();
    const bool isNeu = pos.value(0) == QLatin1String("neu-setzen") && pos.size() == 2 && !parser.isSet(restOption);
    const bool isAuto = (pos.value(0) == QLatin1String("auto") && pos.size() == 2) || isNeu;
    const bool isGuete = pos.value(0) == QLatin1String("guete") && pos.size() == 2 && !parser.isSet(restOption);
    const QStringList arten{QStringLiteral("tische"), QStringLiteral("wer-sitzt-wo"), QStringLiteral("tischkarten"),
                            QStringLiteral("plan"), QStringLiteral("kueche")};
    const bool isPdf = pos.value(0) == QLatin1String("pdf") && pos.size() == 3 && arten.contains(pos.at(1)) &&
                       parser.isSet(outputOption) && (!parser.isSet(a6Option) || pos.at(1) == arten.at(2));
    if (!isAuto && !isPdf && !isGuete) {
        err << parser.helpText();
        return 2;
    }
    // A budget that is no number, or none above zero, would run a few moves
    // and store a much worse plan over the one there.
    if (parser.isSet(zeitOption)) {
        bool ok = false;
        const double sekunden = parser.value(zeitOption).toDouble(&ok);
        if (!ok || !std::isfinite(sekunden) || sekunden <= 0 || sekunden > 3600) {
            err << QStringLiteral("Ungültige Rechenzeit „%1“: erwartet werden Sekunden über 0 (höchstens 3600).")
                       .arg(parser.value(zeitOption))
                << Qt::endl;
            return 2;
        }
        a.sekunden = sekunden;
    }
    if (isPdf && !qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        err << QStringLiteral("pdf braucht eine QGuiApplication.") << Qt::endl;
        return 1;
    }
    a.art = isNeu     ? Auftrag::Art::NeuSetzen
            : isAuto  ? Auftrag::Art::Setzen
            : isGuete ? Auftrag::Art::Guete
            : pos.at(1) == arten.at(4) ? Auftrag::Art::Kueche
                                       : Auftrag::Art::Pdf;
    if (isPdf)
        a.bericht = pos.at(1) == arten.at(0)   ? sitzplan::Bericht::Tische
                    : pos.at(1) == arten.at(1) ? sitzplan::Bericht::WerSitztWo
                    : pos.at(1) == arten.at(3) ? sitzplan::Bericht::Plan
                    : parser.isSet(a6Option)   ? sitzplan::Bericht::TischkartenA6
                                               : sitzplan::Bericht::Tischkarten;
    a.fest = pos.value(isPdf ? 2 : 1);
    a.ziel = parser.value(outputOption);
    a.nurUnplatzierte = parser.isSet(restOption);
    return weiter;
}

// The seating tables (made where missing) and the plan of the event: into
// festPk and d, the reason on err when there is none.
int planLaden(sitzplan::Speicher &speicher, const QString &fest, int &festPk, sitzplan::PlanDaten &d,
              QTextStream &err)
{
    QString fehler;
    if (!speicher.tabellenAnlegen(&fehler)) {
        err << fehler << Qt::endl;
        return 1;
    }
    festPk = speicher.festSuchen(fest, &fehler);
    if (festPk <= 0 || !speicher.laden(festPk, d, &fehler)) {
        err << (fehler.isEmpty() ? QStringLiteral("Das Fest „%1“ gibt es nicht.").arg(fest) : fehler) << Qt::endl;
        return 1;
    }
    if (!d.begrenzt.isEmpty())
        err << d.begrenzt << Qt::endl;
    return weiter;
}

int kuechenblatt(const QSqlDatabase &db, int festPk, const sitzplan::PlanDaten &d, const Auftrag &a,
                 QTextStream &err)
{
    sitzplan::Kueche kueche;
    QString fehler;
    if (!sitzplan::kuecheLaden(db, festPk, kueche, &fehler) ||
        !sitzplan::schreibeKuechenblatt(d, kueche, a.ziel, &fehler)) {
        err << fehler << Qt::endl;
        return 1;
    }
    return 0;
}

int pdf(const sitzplan::PlanDaten &d, const Auftrag &a, QTextStream &err)
{
    QString fehler;
    if (!sitzplan::schreibePdf(d, a.bericht, a.ziel, &fehler)) {
        err << fehler << Qt::endl;
        return 1;
    }
    return 0;
}

int guete(const sitzplan::PlanDaten &d, const Auftrag &a, QTextStream &out)
{
    std::vector<int> index;
    sitzplan::Plan plan;
    const sitzplan::Problem p = d.problem(false, index, plan);
    const sitzplan::Guete g = sitzplan::guete(p, plan);
    const sitzplan::Schranke s = sitzplan::schranke(p, plan, a.sekunden.value_or(10.0));
    for (const QString &zeile : sitzplan::gueteText(p, g, &s))
        out << zeile << Qt::endl;
    out << QStringLiteral("Wünsche erfüllt: %1 von %2").arg(g.erfuellt).arg(g.wuensche) << Qt::endl;
    out << QStringLiteral("Punkte: %1").arg(g.punkte) << Qt::endl;
    if (g.harteVerletzt) {
        out << QStringLiteral("Muss-Wünsche verletzt: %1").arg(g.harteVerletzt) << Qt::endl;
    } else if (s.bekannt) {
        const int64_t oben = s.wert + (g.punkte - g.wert);
        out << QStringLiteral("Beste bewiesene Grenze: %1%2")
                   .arg(oben)
                   .arg(s.tischModell ? QStringLiteral(" (nach Tischen gerechnet)") : QString())
            << Qt::endl;
        out << QStringLiteral("Abstand: %1").arg(std::max<int64_t>(0, s.wert - g.wert)) << Qt::endl;
    } else {
        out << QStringLiteral("Beste bewiesene Grenze: keine") << Qt::endl;
    }
    return 0;
}

// auto and neu-setzen: the new plan stored over d, then what it is worth.
int setzen(sitzplan::Speicher &speicher, sitzplan::PlanDaten &d, const Auftrag &a, QTextStream &out,
           QTextStream &err)
{
    const bool isNeu = a.art == Auftrag::Art::NeuSetzen;
    std::vector<int> index;
    sitzplan::Plan start;
    const sitzplan::Problem p = d.problem(a.nurUnplatzierte, index, start);
    const double sekunden = a.sekunden.value_or(sitzplan::rechenzeit(int(p.gaeste.size())));
    const sitzplan::Plan plan = isNeu ? sitzplan::neuSetzen(p, start, {sekunden, 1, -1})
                                      : sitzplan::automatisch(p, start, {sekunden, 1, -1});
    const sitzplan::PlanDaten alterPlan = d;
    d.uebernehme(index, plan, p);
    QString fehler;
    const auto ergebnis = speicher.speichern(d, &fehler);
    if (ergebnis != sitzplan::Speicher::Ergebnis::Gespeichert) {
        err << fehler << Qt::endl;
        return 1;
    }
    if (isNeu)
        out << sitzplan::aenderungsText(d, sitzplan::aenderungen(alterPlan, d)) << Qt::endl;
    const sitzplan::Bewertung b = sitzplan::bewerte(p, plan);
    out << QStringLiteral("Bewertung: %1 Punkte, %2 Gäste ohne Platz, %3 Wünsche nicht erfüllt, %4 davon Muss-Wünsche.")
               .arg(b.punkte)
               .arg(b.unplatziert)
               .arg(b.unerfuellt.size())
               .arg(b.harteVerletzt)
        << Qt::endl;
    return 0;
}

} // namespace

int runSitzplanCli(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in)
{
    QCommandLineParser parser;
    if (const int status = lesen(arguments, parser, err); status != weiter)
        return status;
    const QStringList pos = parser.positionalArguments();
    if (pos.value(0) == QLatin1String("schranke") && pos.size() == 1)
        return schranke(out, err);
    Auftrag auftrag;
    if (const int status = pruefen(parser, auftrag, err); status != weiter)
        return status;

    cli_optionen::Sitzung sitzung(err);
    if (const int status = sitzung.oeffnen(parser, in, err))
        return status;
    sitzplan::Speicher speicher(sitzung.dm.db_connection());
    int festPk = 0;
    sitzplan::PlanDaten d;
    if (const int status = planLaden(speicher, auftrag.fest, festPk, d, err); status != weiter)
        return status;
    switch (auftrag.art) {
    case Auftrag::Art::Kueche:
        return kuechenblatt(sitzung.dm.db_connection(), festPk, d, auftrag, err);
    case Auftrag::Art::Pdf:
        return pdf(d, auftrag, err);
    case Auftrag::Art::Guete:
        return guete(d, auftrag, out);
    case Auftrag::Art::Setzen:
    case Auftrag::Art::NeuSetzen:
        break;
    }
    if (!rechte::canWrite(sitzung.pipe.get_rollename(sitzung.login.user))) {
        err << QStringLiteral("Mit dem Recht LESEN kann der Sitzplan nicht geändert werden.") << Qt::endl;
        return 1;
    }
    return setzen(speicher, d, auftrag, out, err);
}
