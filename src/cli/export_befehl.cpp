#include "export_befehl.h"
#include "platform/clock.h"

#include "cli/cli_commands.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "output/druck_auftraege.h"
#include "output/druck_einstellungen.h"
#include "output/etiketten_bogen.h"
#include "output/etiketten_druck.h"
#include "output/report_ausgabe.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QIODevice>
#include <QPointF>

namespace export_befehl {

namespace {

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
            return druck_auftraege::ausgeben(druck_auftraege::gaesteliste(auswahl, choice.nummer, gw_clock::today()),
                                             true);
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
        const druck_auftraege::Briefe briefe = druck_auftraege::dankbriefe(auswahl, vorlage, e, gw_clock::today());
        if (briefe.anzahl == 0) {
            err << QStringLiteral("Kein Geschenk ist offen: kein Dankbrief zu schreiben.") << Qt::endl;
            return false;
        }
        if (!druck_auftraege::ausgeben(briefe.vorlage, true))
            return false;
        const QString frage =
            QStringLiteral("%1 Dankbriefe geschrieben. Die %2 Geschenke darin als verdankt markieren?")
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

} // namespace

int waehlen(const QCommandLineParser &parser, const QStringList &positional, ExportChoice &choice, QTextStream &err)
{
    const bool isPdf = positional.value(0) == QLatin1String("pdf");
    const bool isCard = isPdf && positional.value(1) == QLatin1String("karte");
    choice.kind = positional.value(1);
    if (isPdf) {
        const QStringList kinds = {QStringLiteral("gaesteliste"), QStringLiteral("etiketten"),
                                   QStringLiteral("geburtstage"), QStringLiteral("karte"),
                                   QStringLiteral("umschlaege"),  QStringLiteral("dankbriefe"),
                                   QStringLiteral("kalibrierung")};
        bool numberOk = true;
        choice.person = positional.value(2).toInt(&numberOk);
        if (!kinds.contains(choice.kind) || (isCard && (!numberOk || positional.size() != 3))) {
            err << QStringLiteral("pdf erwartet gaesteliste, etiketten, geburtstage, umschlaege, dankbriefe, "
                                  "kalibrierung oder karte NUMMER.")
                << Qt::endl;
            return 2;
        }
        const bool aufBogen = choice.kind == QLatin1String("etiketten") || choice.kind == QLatin1String("kalibrierung");
        if ((parser.isSet(QStringLiteral("bogen")) && !aufBogen) ||
            (parser.isSet(QStringLiteral("start")) && !parser.isSet(QStringLiteral("bogen"))) ||
            (parser.isSet(QStringLiteral("format")) != (choice.kind == QLatin1String("umschlaege"))) ||
            (parser.isSet(QStringLiteral("vorlage")) && choice.kind != QLatin1String("dankbriefe")) ||
            (parser.isSet(QStringLiteral("neu")) && choice.kind != QLatin1String("gaesteliste")) ||
            (choice.kind == QLatin1String("kalibrierung") && !parser.isSet(QStringLiteral("bogen")))) {
            err << QStringLiteral("--bogen gilt für etiketten und kalibrierung (dort nötig), --start nur mit "
                                  "--bogen, --format für umschlaege (dort nötig), --vorlage für dankbriefe, --neu "
                                  "für die gaesteliste.")
                << Qt::endl;
            return 2;
        }
        choice.bogen = parser.value(QStringLiteral("bogen"));
        choice.vorlage = parser.value(QStringLiteral("vorlage"));
        choice.neu = parser.isSet(QStringLiteral("neu"));
        choice.format = parser.value(QStringLiteral("format"));
        if (parser.isSet(QStringLiteral("start"))) {
            bool ok = false;
            choice.start = parser.value(QStringLiteral("start")).toInt(&ok);
            if (!ok || choice.start < 1) {
                err << QStringLiteral("--start erwartet die Nummer eines Etiketts ab 1.") << Qt::endl;
                return 2;
            }
        }
        druck_auftraege::Umschlag u;
        if (parser.isSet(QStringLiteral("format")) && !druck_auftraege::umschlag(choice.format, &u)) {
            err << QStringLiteral("--format erwartet DL, C6/5, C6 oder C5.") << Qt::endl;
            return 2;
        }
        if (!parser.isSet(QStringLiteral("o")) || parser.value(QStringLiteral("o")) == QLatin1String("-")) {
            err << QStringLiteral("pdf braucht -o DATEI.pdf.") << Qt::endl;
            return 2;
        }
        // Text on a page needs the fonts of a GUI application (main makes one for pdf).
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            err << QStringLiteral("pdf braucht eine QGuiApplication.") << Qt::endl;
            return 1;
        }
        if ((parser.isSet(QStringLiteral("nummer")) && choice.kind != QLatin1String("gaesteliste")) ||
            (isCard && (parser.isSet(QStringLiteral("fest")) || parser.isSet(QStringLiteral("nur-geladene"))))) {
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
    if (!parser.isSet(QStringLiteral("o"))) {
        err << QStringLiteral("export braucht -o DATEI (oder -o - für die Standardausgabe).") << Qt::endl;
        return 2;
    }
    choice.output = parser.value(QStringLiteral("o"));
    const bool birthdays = choice.kind == QLatin1String("geburtstage");
    if (isPdf) {
    } else if (birthdays && parser.isSet(QStringLiteral("nummer"))) {
        err << QStringLiteral("--nummer gilt nicht für die Geburtstagsliste.") << Qt::endl;
        return 2;
    }
    if (!isPdf && !birthdays && parser.isSet(QStringLiteral("nur-geladene"))) {
        err << QStringLiteral("--nur-geladene gilt nur für die Geburtstagsliste.") << Qt::endl;
        return 2;
    }
    for (const auto &[option, list] :
         {std::pair{QStringLiteral("fest"), &choice.fest}, std::pair{QStringLiteral("nummer"), &choice.nummer}}) {
        if (!parser.isSet(option))
            continue;
        bool ok = false;
        *list = IdListe::parse(parser.value(option), &ok);
        if (!ok) {
            err << QStringLiteral("--%1 erwartet ganze Zahlen, durch Kommas getrennt (etwa 1,3), nicht \"%2\".")
                       .arg(option, parser.value(option))
                << Qt::endl;
            return 2;
        }
    }
    choice.nur_geladene = parser.isSet(QStringLiteral("nur-geladene"));
    if (parser.isSet(QStringLiteral("kodierung"))) {
        const QString k = parser.value(QStringLiteral("kodierung")).trimmed().toLower();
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
    return 0;
}

int kalibrierung(const ExportChoice &choice, QTextStream &err)
{
    bogen::Bogen b;
    if (!bogenFinden(choice.bogen, &b, err))
        return 1;
    const druck_einstellungen::Einstellungen e = druck_einstellungen::laden();
    report_ausgabe::DateiAusgabe datei(choice.output);
    const AusgabeIn ausgabe(&datei);
    try {
        druck_auftraege::ausgeben(etiketten_druck::kalibrierung(b, QPointF(e.versatzRechtsMm, e.versatzUntenMm)), true);
    } catch (const AppError &fehler) {
        err << fehler.message() << Qt::endl;
        return 1;
    }
    return datei.written == 1 ? 0 : 1;
}

bool pdf(db_pipe &pipe, const ExportChoice &choice, QTextStream &err, CliInput &in, bool ja)
{
    const bool neu = !choice.bogen.isEmpty() || choice.neu || choice.kind == QLatin1String("umschlaege") ||
                     choice.kind == QLatin1String("dankbriefe");
    report_ausgabe::DateiAusgabe datei(choice.output);
    bool written = false;
    if (neu) {
        const AusgabeIn ausgabe(&datei);
        written = writeNewPdf(choice, err, in, ja) && datei.written == 1;
    } else {
        written = writePdf(pipe, choice);
    }
    pipe.close_db();
    return written;
}

int exportieren(db_pipe &pipe, ExportChoice &choice, QTextStream &out, QTextStream &err, QIODevice *binaryOut)
{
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
        const bool read =
            file.ok() && streamExport(pipe, choice, [&file](QByteArrayView piece) { return file.write(piece); });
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

} // namespace export_befehl
