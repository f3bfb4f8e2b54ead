#include "import_befehl.h"

#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"
#include "db/app_error.h"

#include <algorithm>

namespace import_befehl {

int ausfuehren(const Optionen &optionen, QTextStream &out, QTextStream &err)
{
    using namespace import_plan;
    import_dateien::Tabelle tabelle;
    QString fehler;
    if (!import_dateien::lies_datei(optionen.datei, tabelle, &fehler, nullptr,
                                    optionen.trenner.isNull() ? nullptr : &optionen.trenner)) {
        err << fehler << Qt::endl;
        return 1;
    }
    import_zuordnung::Zuordnung zuordnung;
    if (tabelle.format == import_dateien::Format::Adressexport)
        zuordnung = import_zuordnung::adressexport();
    if (!optionen.zuordnung.isEmpty()) {
        if (!import_zuordnung::lies_zuordnungsdatei(optionen.zuordnung, tabelle.kopf, zuordnung, &fehler)) {
            err << fehler << Qt::endl;
            return 1;
        }
    } else if (zuordnung.isEmpty()) {
        zuordnung = import_zuordnung::erkenne(tabelle.kopf);
    }
    if (std::none_of(zuordnung.cbegin(), zuordnung.cend(), [](const import_zuordnung::Spalte &s) {
            return s.feld == import_zuordnung::Feld::Name || s.feld == import_zuordnung::Feld::Vorname;
        })) {
        err << QStringLiteral("Keine Spalte der Datei ist Name oder Vorname zugeordnet. Nichts importiert.")
            << Qt::endl;
        return 1;
    }

    Plan plan = planen(tabelle, zuordnung, optionen.feste);
    const Aktion aktion = optionen.duplikate == QLatin1String("importieren") ? Aktion::Importieren
                          : optionen.duplikate == QLatin1String("ergaenzen") ? Aktion::Ergaenzen
                                                                              : Aktion::Ueberspringen;
    alle_duplikate(plan, aktion);

    out << optionen.datei << QStringLiteral(": ") << zusammenfassung(plan, tabelle.zeilen.size()) << Qt::endl;
    for (qsizetype c = 0; c < tabelle.kopf.size(); ++c)
        out << QStringLiteral("  %1 -> %2")
                   .arg(tabelle.kopf.at(c),
                        c < zuordnung.size() && zuordnung.at(c).feld != import_zuordnung::Feld::Keins
                            ? import_zuordnung::name(zuordnung.at(c))
                            : QStringLiteral("(nicht importiert)"))
            << Qt::endl;
    for (const QString &o : plan.neue_orte)
        out << QStringLiteral("Neuer Ort: ") << o << Qt::endl;
    for (const QString &a : plan.neue_anreden)
        out << QStringLiteral("Neue Anrede: ") << a << Qt::endl;
    for (const QString &a : plan.neue_arten)
        out << QStringLiteral("Neue Nummernart: ") << a << Qt::endl;
    for (const QString &f : plan.neue_feste)
        out << QStringLiteral("Neues Fest: ") << f << Qt::endl;
    const QString wie = aktion == Aktion::Importieren ? QStringLiteral("wird trotzdem importiert")
                        : aktion == Aktion::Ergaenzen ? QStringLiteral("ergänzt den Gast")
                                                      : QStringLiteral("wird übersprungen");
    for (const Eintrag &e : std::as_const(plan.eintraege))
        if (e.ist_duplikat)
            out << QStringLiteral("Zeile %1: %2 %3 ist schon da (%4), %5")
                       .arg(e.gast.zeile)
                       .arg(e.gast.name, e.gast.vorname, e.duplikat.beschreibung, wie)
                << Qt::endl;
    for (const HaushaltVorschlag &h : std::as_const(plan.haushalte)) {
        QStringList wer;
        for (qsizetype i : h.eintraege)
            wer << QStringLiteral("Zeile %1").arg(plan.eintraege.at(i).gast.zeile);
        out << QStringLiteral("Haushalt%1 (%2): %3%4")
                   .arg(h.name.isEmpty() ? QString() : QStringLiteral(" ") + h.name, h.grund,
                        wer.join(QStringLiteral(", ")),
                        optionen.haushalte ? QString() : QStringLiteral(" (--haushalte bildet ihn)"))
            << Qt::endl;
    }
    plan.haushalte_bilden = optionen.haushalte;
    for (const Zeilenfehler &f : std::as_const(plan.fehler))
        err << QStringLiteral("Zeile %1: %2").arg(f.zeile).arg(f.grund) << Qt::endl;

    if (!plan.fehler.isEmpty()) {
        err << QStringLiteral("%1 Zeilen können nicht gespeichert werden. Nichts importiert.").arg(plan.fehler.size())
            << Qt::endl;
        return 1;
    }
    if (plan.feste.isEmpty() && std::any_of(plan.eintraege.cbegin(), plan.eintraege.cend(), [](const Eintrag &e) {
            return e.gast.feste.isEmpty();
        })) {
        err << QStringLiteral("Jeder Gast braucht mindestens ein Fest (--fest NAME). Nichts importiert.") << Qt::endl;
        return 1;
    }
    if (plan.stammdaten_fehlen() && !optionen.neu_anlegen) {
        err << QStringLiteral("Es fehlen Stammdaten (siehe oben); --neu-anlegen legt sie an. Nichts importiert.")
            << Qt::endl;
        return 1;
    }
    if (optionen.probe) {
        const int dup = plan.duplikate();
        out << QStringLiteral("Probe: %1 neue Gäste, %2 Duplikate; nichts geschrieben.")
                   .arg(aktion == Aktion::Importieren ? plan.eintraege.size() : plan.eintraege.size() - dup)
                   .arg(dup)
            << Qt::endl;
        return 0;
    }
    const Ergebnis erg = schreiben(plan, optionen.neu_anlegen, false);
    if (!erg.ok) {
        err << erg.fehler << Qt::endl;
        return 1;
    }
    out << QStringLiteral("%1 Gäste importiert, %2 ergänzt, %3 übersprungen, %4 Nummern.")
               .arg(erg.neu)
               .arg(erg.ergaenzt)
               .arg(erg.uebersprungen)
               .arg(erg.nummern)
        << Qt::endl;
    return 0;
}

} // namespace import_befehl
