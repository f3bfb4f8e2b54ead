#include "druck_befehl.h"

#include "output/druck_einstellungen.h"
#include "output/etiketten_bogen.h"

#include <QCommandLineParser>
#include <QLocale>

int bogenBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.value(0) != QLatin1String("liste")) {
        err << QStringLiteral("bogen liste [SUCHE]: die Etikettenbögen (Hersteller, Nummer, Größe, Raster), etwa "
                              "bogen liste 3475 oder bogen liste \"Herma 4464\".")
            << Qt::endl;
        return 2;
    }
    QString fehler;
    const QList<bogen::Bogen> alle = bogen::alle(bogen::vorlagenOrdner(), &fehler);
    if (!fehler.isEmpty())
        err << fehler << Qt::endl;
    if (alle.size() == 1)
        err << QStringLiteral("Keine Etikettenvorlagen in %1 (Paket glabels-data), nur der eigene Bogen.")
                   .arg(bogen::vorlagenOrdner())
            << Qt::endl;
    // "bogen liste Herma 4464" as well as "bogen liste \"Herma 4464\"".
    const QString suche = arguments.mid(1).join(QLatin1Char(' '));
    const QList<bogen::Bogen> treffer = bogen::suchen(alle, suche);
    for (const bogen::Bogen &b : treffer)
        out << b.hersteller << '\t' << b.nummer << '\t' << b.groesse() << '\t' << b.raster() << '\t' << b.papier
            << '\t' << b.beschreibung << Qt::endl;
    if (treffer.isEmpty()) {
        err << QStringLiteral("Kein Bogen passt zu \"%1\".").arg(suche) << Qt::endl;
        return 1;
    }
    return 0;
}

int druckBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const QCommandLineOption absender(QStringLiteral("absender"),
                                      QStringLiteral("Absenderzeile, Teile durch · oder Komma getrennt"),
                                      QStringLiteral("text"));
    const QCommandLineOption land(QStringLiteral("land"), QStringLiteral("Land des Absenders"),
                                  QStringLiteral("land"));
    const QCommandLineOption versatz(QStringLiteral("versatz"),
                                     QStringLiteral("Etiketten verschieben: mm nach rechts,unten (etwa 1.5,-0.5)"),
                                     QStringLiteral("rechts,unten"));
    parser.addOptions({absender, land, versatz});
    QStringList args = arguments;
    args.prepend(QStringLiteral("druck"));
    const QString befehl = arguments.value(0);
    if (!parser.parse(args) || (befehl != QLatin1String("zeigen") && befehl != QLatin1String("einstellen")) ||
        parser.positionalArguments().size() != 1) {
        err << QStringLiteral("druck zeigen | druck einstellen [--absender TEXT] [--land LAND] "
                              "[--versatz RECHTS,UNTEN]")
            << Qt::endl;
        return 2;
    }
    druck_einstellungen::Einstellungen e = druck_einstellungen::laden();
    if (befehl == QLatin1String("einstellen")) {
        if (parser.isSet(absender))
            e.absender = parser.value(absender).simplified();
        if (parser.isSet(land))
            e.absenderLand = parser.value(land).simplified();
        if (parser.isSet(versatz)) {
            const QStringList teile = parser.value(versatz).split(QLatin1Char(','));
            bool ok1 = false, ok2 = false;
            const double r = teile.value(0).trimmed().toDouble(&ok1);
            const double u = teile.value(1).trimmed().toDouble(&ok2);
            if (teile.size() != 2 || !ok1 || !ok2 || !druck_einstellungen::versatzGueltig(r) ||
                !druck_einstellungen::versatzGueltig(u)) {
                err << QStringLiteral("--versatz erwartet zwei Zahlen in mm zwischen -20 und 20, etwa 1.5,-0.5.")
                    << Qt::endl;
                return 2;
            }
            e.versatzRechtsMm = r;
            e.versatzUntenMm = u;
        }
        QString fehler;
        if (!druck_einstellungen::speichern(e, &fehler)) {
            err << fehler << Qt::endl;
            return 1;
        }
    }
    out << QStringLiteral("Absender: ") << e.absender << Qt::endl
        << QStringLiteral("Land: ") << e.absenderLand << Qt::endl
        << QStringLiteral("Versatz: %1 mm rechts, %2 mm unten")
               .arg(QLocale(QLocale::German).toString(e.versatzRechtsMm, 'f', 1),
                    QLocale(QLocale::German).toString(e.versatzUntenMm, 'f', 1))
        << Qt::endl
        << QStringLiteral("Bogen: %1, ab Etikett %2").arg(e.bogen).arg(e.start) << Qt::endl;
    return 0;
}
