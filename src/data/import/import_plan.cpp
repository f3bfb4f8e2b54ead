#include "import_plan.h"

#include "data/gaeste.h"

#include "data/db_access.h"
#include "data/db_rows.h"
#include "data/feldregeln.h"
#include "data/gast_zeile.h"
#include "data/stamm_regeln.h"
#include "db/app_error.h"
#include "db/sql_util.h"
#include "platform/clock.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>

using namespace import_zuordnung;

namespace import_plan {

namespace {

using feldregeln::zeichen;

std::optional<bool> haekchen(const QString &text)
{
    const QString t = falte(text.trimmed());
    if (t.isEmpty() || t == QLatin1String("nein") || t == QLatin1String("no") || t == QLatin1String("0") ||
        t == QLatin1String("n") || t == QLatin1String("false") || t == QLatin1String("falsch"))
        return false;
    if (t == QLatin1String("ja") || t == QLatin1String("yes") || t == QLatin1String("1") || t == QLatin1String("j") ||
        t == QLatin1String("y") || t == QLatin1String("x") || t == QLatin1String("true") || t == QLatin1String("wahr"))
        return true;
    return std::nullopt;
}

QString crlf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString strassen_schluessel(const QString &strasse, const QString &haus_nr)
{
    QString s = falte(strasse + haus_nr);
    static const QRegularExpression notAlnum(QStringLiteral("[^a-z0-9]"));
    s.remove(notAlnum);
    s.replace(QLatin1String("strasse"), QLatin1String("str"));
    return s;
}

QString namens_schluessel(const Gast &g)
{
    return falte(g.name.trimmed()) + QChar(0x1F) + falte(g.vorname.trimmed());
}

QString ort_schluessel(const QString &plz, const QString &ort, bool plz_zahl)
{
    QString p = plz.trimmed();
    if (plz_zahl) {
        bool ok = false;
        const qlonglong n = p.toLongLong(&ok);
        p = ok && n != 0 ? QString::number(n) : QString();
    }
    return p + QChar(0x1F) + falte(ort.trimmed());
}

QString ort_text(const QString &plz, const QString &ort)
{
    const QString t = QString(plz.trimmed() + QLatin1Char(' ') + ort.trimmed()).trimmed();
    return t.isEmpty() ? QStringLiteral("(ohne PLZ und Ort)") : t;
}

QString anrede_text(const QString &anrede)
{
    // The salutation of a guest the file gives none stays empty: said so, as
    // it then stands empty in the salutation lists until one is chosen.
    return anrede.trimmed().isEmpty() ? QStringLiteral("(leer, für die Gäste ohne Anrede)") : anrede.trimmed();
}

} // namespace

int Plan::duplikate() const
{
    return int(std::count_if(eintraege.cbegin(), eintraege.cend(), [](const Eintrag &e) { return e.ist_duplikat; }));
}

QString zusammenfassung(const Plan &plan, qsizetype zeilen)
{
    int neu = 0, ergaenzt = 0, uebersprungen = 0, ohne_anrede = 0;
    for (const Eintrag &e : plan.eintraege) {
        if (e.fehlerhaft)
            continue;
        if (e.ist_duplikat && e.aktion == Aktion::Ueberspringen) {
            ++uebersprungen;
        } else if (e.ist_duplikat && e.aktion == Aktion::Ergaenzen) {
            ++ergaenzt;
        } else {
            ++neu;
            if (e.gast.anrede.trimmed().isEmpty())
                ++ohne_anrede;
        }
    }
    const auto anzahl = [](qsizetype n, const char *eins, const char *mehr) -> QString {
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? eins : mehr);
    };
    QStringList teile{anzahl(neu, "Gast wird importiert", "Gäste werden importiert")};
    if (ohne_anrede > 0)
        teile.last() += QStringLiteral(" (%1 davon ohne Anrede, sie bleibt leer)").arg(ohne_anrede);
    if (ergaenzt > 0)
        teile << anzahl(ergaenzt, "Gast wird ergänzt", "Gäste werden ergänzt");
    if (uebersprungen > 0)
        teile << anzahl(uebersprungen, "Duplikat wird übersprungen", "Duplikate werden übersprungen");
    teile << anzahl(plan.fehler.size(), "fehlerhafte Zeile", "fehlerhafte Zeilen");
    return teile.join(QStringLiteral(", ")) + QStringLiteral(" (") + anzahl(zeilen, "Zeile", "Zeilen") +
           QStringLiteral(" gelesen)");
}

QDate datum(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression deutsch(QStringLiteral("^(\\d{1,2})\\.\\s*(\\d{1,2})\\.\\s*(\\d{2}|\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ].*)?$"));
    static const QRegularExpression kompakt(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T.*)?$"));
    if (const auto m = deutsch.match(t); m.hasMatch()) {
        int jahr = m.captured(3).toInt();
        if (m.captured(3).size() == 2) {
            // Two digits: the latest year not in the future.
            const int heute = gw_clock::today().year();
            jahr += (heute / 100) * 100;
            if (jahr > heute)
                jahr -= 100;
        }
        return QDate(jahr, m.captured(2).toInt(), m.captured(1).toInt());
    }
    if (const auto m = iso.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const auto m = kompakt.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

std::pair<QString, QString> strasse_teilen(const QString &text)
{
    static const QRegularExpression nummer(
        QStringLiteral("^(.*?\\S)\\s+(\\d+\\s*[a-zA-Z]?(?:\\s*[-/]\\s*\\d+\\s*[a-zA-Z]?)?)$"));
    const QString t = text.trimmed();
    if (const auto m = nummer.match(t); m.hasMatch())
        return {m.captured(1), m.captured(2)};
    return {t, QString()};
}

QList<Eintrag> gaeste(const import_dateien::Tabelle &tabelle, const Zuordnung &zuordnung, const Laengen &laengen,
                      QList<Zeilenfehler> &fehler)
{
    const bool hat_hausnummer =
        std::any_of(zuordnung.cbegin(), zuordnung.cend(), [](const Spalte &s) { return s.feld == Feld::Hausnummer; });
    const bool export_datei = tabelle.format == import_dateien::Format::Adressexport;
    QList<Eintrag> out;
    QHash<QString, qsizetype> gleiche; // address export: the guest's rows by all their fields
    for (qsizetype r = 0; r < tabelle.zeilen.size(); ++r) {
        const QStringList &row = tabelle.zeilen.at(r);
        const int zeile = tabelle.zeilennr.value(r);
        Gast g;
        g.zeile = zeile;
        QStringList gruende;
        QString art, wert, zusatz_aus_strasse;
        const auto laenge = [&gruende](const QString &text, int max, const QString &feld) {
            if (zeichen(text) > max)
                gruende << QStringLiteral("%1 ist länger als %2 Zeichen").arg(feld).arg(max);
        };
        // A name or address with a NUL or another control character is
        // refused with its line, never stored (a line break in the remark is
        // its own).
        for (qsizetype c = 0; c < zuordnung.size() && c < row.size(); ++c) {
            const Feld f = zuordnung.at(c).feld;
            if (f == Feld::Keins || f == Feld::Bemerkung)
                continue;
            QString roh = row.at(c);
            if (f == Feld::Strasse)
                roh.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (const QString grund = feldregeln::unerlaubt(feldname(f), roh.trimmed()); !grund.isEmpty())
                gruende << grund;
        }
        for (qsizetype c = 0; c < zuordnung.size() && c < row.size(); ++c) {
            const Spalte &s = zuordnung.at(c);
            const QString roh = row.at(c);
            const QString v = roh.trimmed();
            switch (s.feld) {
            case Feld::Keins:
                break;
            case Feld::Anrede:
                g.anrede = v;
                break;
            case Feld::Name:
                g.name = v;
                break;
            case Feld::Vorname:
                g.vorname = v;
                break;
            case Feld::Strasse:
                if (export_datei) {
                    // The export writes street, blank, house number: the
                    // last blank parts them again.
                    const qsizetype sp = roh.lastIndexOf(QLatin1Char(' '));
                    g.strasse = sp < 0 ? roh : roh.left(sp);
                    g.haus_nr = sp < 0 ? QString() : roh.mid(sp + 1);
                } else {
                    // A second line in the street's cell ("Am Mühlbach 7" over
                    // "Hinterhaus") is the address addition; the first is split
                    // as a street of one line.
                    QStringList zeilen = QString(v)
                                             .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                             .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                             .replace(QChar(0x2028), QLatin1Char('\n'))
                                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                    for (QString &z : zeilen)
                        z = z.trimmed();
                    zeilen.removeAll(QString());
                    const QString erste = zeilen.isEmpty() ? QString() : zeilen.takeFirst();
                    zusatz_aus_strasse = zeilen.join(QStringLiteral(", "));
                    if (!hat_hausnummer)
                        std::tie(g.strasse, g.haus_nr) = strasse_teilen(erste);
                    else
                        g.strasse = erste;
                }
                break;
            case Feld::Hausnummer:
                g.haus_nr = v;
                break;
            case Feld::Adresszusatz:
                g.adr_zusatz = v;
                break;
            case Feld::PLZ:
                g.plz = v;
                break;
            case Feld::Ort:
                g.ort = v;
                break;
            case Feld::Geburtsdatum:
                if (!v.isEmpty()) {
                    g.geburtsdatum = datum(v);
                    if (!g.geburtsdatum.isValid() || g.geburtsdatum.year() < 1000)
                        gruende << QStringLiteral("Geburtsdatum \"%1\" ist kein gültiges Datum").arg(v);
                }
                break;
            case Feld::JahrErstesTreffen:
                if (!v.isEmpty()) {
                    bool ok = false;
                    g.jahr = v.toInt(&ok);
                    if (!ok || g.jahr < 1901 || g.jahr > 2155)
                        gruende << QStringLiteral("Jahr erstes Treffen \"%1\" ist kein Jahr zwischen 1901 und 2155")
                                       .arg(v);
                }
                break;
            case Feld::BekanntDurch:
                g.geworben = v;
                break;
            case Feld::Bemerkung:
                if (!roh.trimmed().isEmpty())
                    g.bemerkung = g.bemerkung.isEmpty() ? crlf(roh.trimmed())
                                                        : g.bemerkung + QLatin1String("\r\n") + crlf(roh.trimmed());
                break;
            case Feld::Eingeladen:
            case Feld::Versendet:
            case Feld::Verdankt:
            case Feld::Geantwortet: {
                const auto h = haekchen(v);
                if (!h)
                    gruende << QStringLiteral("%1 \"%2\" ist weder ja noch nein").arg(feldname(s.feld), v);
                bool &ziel = s.feld == Feld::Eingeladen  ? g.eingeladen
                             : s.feld == Feld::Versendet ? g.versendet
                             : s.feld == Feld::Verdankt  ? g.verdankt
                                                         : g.geantwortet;
                ziel = h.value_or(false);
                break;
            }
            case Feld::Nummer:
                if (!v.isEmpty())
                    g.nummern.append({s.art, v});
                break;
            case Feld::NummerArt:
                art = v;
                break;
            case Feld::NummerWert:
                wert = v;
                break;
            case Feld::Fest:
                if (!v.isEmpty())
                    g.feste.append(v);
                break;
            case Feld::Haushalt:
                g.haushalt = v;
                laenge(v, laengen.haushalt, QStringLiteral("Haushalt"));
                break;
            case Feld::Altersgruppe: {
                const QString f = falte(v);
                if (f.isEmpty())
                    break;
                if (f == QLatin1String("k") || f == QLatin1String("kind") || f == QLatin1String("child") ||
                    f == QLatin1String("ja"))
                    g.altersgruppe = QStringLiteral("K");
                else if (f == QLatin1String("e") || f == QLatin1String("erwachsen") ||
                         f == QLatin1String("erwachsene") || f == QLatin1String("adult") || f == QLatin1String("nein"))
                    g.altersgruppe = QStringLiteral("E");
                else
                    gruende << QStringLiteral("Altersgruppe \"%1\" ist weder Kind noch Erwachsen").arg(v);
                break;
            }
            case Feld::Allergene: {
                static const QRegularExpression trenner(QStringLiteral("[,;/]+"));
                for (const QString &teil : v.split(trenner, Qt::SkipEmptyParts)) {
                    const QString t = teil.trimmed();
                    bool zahl = false;
                    int a = t.toInt(&zahl);
                    if (!zahl) {
                        a = 0;
                        for (int i = 0; i < 14; ++i)
                            if (falte(gaeste::allergene().at(i)) == falte(t))
                                a = i + 1;
                    }
                    if (a < 1 || a > 14)
                        gruende << QStringLiteral("Allergen \"%1\" ist keines der 14 Allergene").arg(t);
                    else if (!g.allergene.contains(a))
                        g.allergene.append(a);
                }
                break;
            }
            case Feld::Ernaehrung:
                g.ernaehrung = v;
                laenge(v, laengen.ernaehrung, QStringLiteral("Ernährung"));
                break;
            case Feld::Zusage:
                if (!v.isEmpty()) {
                    gaeste::Antwort a;
                    if (gaeste::aus_text(v, &a))
                        g.zusage = gaeste::code(a);
                    else
                        gruende << QStringLiteral("Zusage \"%1\" ist weder zugesagt, abgesagt noch offen").arg(v);
                }
                break;
            case Feld::Menue:
                g.menue = v;
                laenge(v, laengen.menue, QStringLiteral("Menü"));
                break;
            }
        }
        if (!wert.isEmpty())
            g.nummern.append({art, wert});
        if (!zusatz_aus_strasse.isEmpty())
            g.adr_zusatz =
                g.adr_zusatz.isEmpty() ? zusatz_aus_strasse : zusatz_aus_strasse + QStringLiteral(", ") + g.adr_zusatz;
        if (g.name.isEmpty() && g.vorname.isEmpty())
            gruende << QStringLiteral("Name und Vorname fehlen");
        laenge(g.name, laengen.name, QStringLiteral("Name"));
        laenge(g.vorname, laengen.vorname, QStringLiteral("Vorname"));
        laenge(g.strasse, laengen.strasse, QStringLiteral("Strasse"));
        laenge(g.haus_nr, laengen.haus_nr, QStringLiteral("Hausnummer"));
        laenge(g.adr_zusatz, laengen.adr_zusatz, QStringLiteral("Adresszusatz"));
        laenge(g.geworben, laengen.geworben, QStringLiteral("Bekannt durch"));
        laenge(g.ort, laengen.ortname, QStringLiteral("Ort"));
        laenge(g.anrede, laengen.anrede, QStringLiteral("Anrede"));
        if (g.bemerkung.toUtf8().size() > feldregeln::text_bytes)
            gruende << QStringLiteral("Bemerkung ist länger als %1 Bytes").arg(feldregeln::text_bytes);
        if (laengen.plz_zahl && !g.plz.isEmpty()) {
            static const QRegularExpression ziffern(QStringLiteral("^\\d{1,9}$"));
            if (!ziffern.match(g.plz).hasMatch())
                gruende << QStringLiteral("PLZ \"%1\" ist keine Zahl").arg(g.plz);
        } else {
            laenge(g.plz, laengen.plz, QStringLiteral("PLZ"));
        }
        for (const Nummer &n : g.nummern) {
            laenge(n.wert, laengen.nummer, QStringLiteral("Nummer \"%1\"").arg(n.wert));
            laenge(n.art, laengen.art, QStringLiteral("Nummernart \"%1\"").arg(n.art));
            if (n.art.isEmpty())
                gruende << QStringLiteral("Nummer \"%1\" ohne Art").arg(n.wert);
        }
        for (const QString &f : g.feste)
            laenge(f, laengen.fest, QStringLiteral("Fest \"%1\"").arg(f));

        if (tabelle.zeile_je_nummer && gruende.isEmpty()) {
            // The other fields of the row tell the guest; its numbers and
            // events come together.
            QStringList teile = row.mid(0, std::min<qsizetype>(row.size(), 7)) + row.mid(9, 4);
            const QString key = teile.join(QChar(0x1F));
            if (const auto it = gleiche.constFind(key); it != gleiche.constEnd()) {
                Gast &erster = out[it.value()].gast;
                for (const Nummer &n : g.nummern)
                    if (std::none_of(erster.nummern.cbegin(), erster.nummern.cend(),
                                     [&n](const Nummer &o) { return o.art == n.art && o.wert == n.wert; }))
                        erster.nummern.append(n);
                for (const QString &f : g.feste)
                    if (!erster.feste.contains(f))
                        erster.feste.append(f);
                continue;
            }
            gleiche.insert(key, out.size());
        }
        Eintrag e;
        e.gast = g;
        if (!gruende.isEmpty()) {
            e.fehlerhaft = true;
            fehler.append({zeile, gruende.join(QStringLiteral("; "))});
        }
        out.append(e);
    }
    return out;
}

namespace {

struct Stamm
{
    QHash<QString, int> orte, anreden, arten, feste; // by key, to their keys
    QStringList feste_namen;                          // as stored, by folded name in feste
};

// The lengths are the columns' (one table for every writer); only the type
// of the postal code differs between layouts.
Laengen laengen_lesen()
{
    Laengen l;
    QSqlQuery q = db_access::run(QStringLiteral(
        "select data_type from information_schema.columns"
        " where table_schema = database() and table_name = 'ort' and column_name = 'plz'"));
    if (q.next())
        l.plz_zahl = q.value(0).toString().toLower().contains(QLatin1String("int"));
    return l;
}

Stamm stamm_lesen(bool plz_zahl)
{
    Stamm s;
    QSqlQuery q = db_access::run(QStringLiteral("select ort_pk, plz, ortname from ort order by ort_pk"));
    while (q.next())
        s.orte.insert(ort_schluessel(q.value(1).toString(), q.value(2).toString(), plz_zahl), q.value(0).toInt());
    q = db_access::run(QStringLiteral("select anrede_pk, anrede_name from anrede order by anrede_pk"));
    while (q.next())
        s.anreden.insert(falte(q.value(1).toString().trimmed()), q.value(0).toInt());
    q = db_access::run(QStringLiteral("select nummer_pk, art_nummer from nummer order by nummer_pk"));
    while (q.next())
        s.arten.insert(falte(q.value(1).toString().trimmed()), q.value(0).toInt());
    q = db_access::run(QStringLiteral("select stimme_pk, art_stimme from stimme order by stimme_pk"));
    while (q.next()) {
        // The first of equal names wins, as ordnung_in finds it.
        const QString key = falte(q.value(1).toString().trimmed());
        if (!s.feste.contains(key))
            s.feste.insert(key, q.value(0).toInt());
    }
    return s;
}

} // namespace

Plan planen(const import_dateien::Tabelle &tabelle, const Zuordnung &zuordnung, const QStringList &feste)
{
    // The events every guest gets are refused before anything is read, in
    // the words of the card ("Das Feld "Fest" darf höchstens 15 Zeichen …").
    for (const QString &f : feste) {
        QString grund = feldregeln::zu_lang("stimme", "art_stimme", f.trimmed());
        if (grund.isEmpty())
            grund = feldregeln::unerlaubt(QStringLiteral("Fest"), f.trimmed());
        if (!grund.isEmpty())
            throw DbError(QStringLiteral("„%1“: %2").arg(f.trimmed(), grund));
    }
    Plan plan;
    const Laengen laengen = laengen_lesen();
    plan.eintraege = gaeste(tabelle, zuordnung, laengen, plan.fehler);
    plan.feste = feste;
    const Stamm stamm = stamm_lesen(laengen.plz_zahl);

    QSet<QString> gesehen;
    const auto neu = [&gesehen](QStringList &liste, const QString &prefix, const QString &text) {
        if (!gesehen.contains(prefix + text)) {
            gesehen.insert(prefix + text);
            liste.append(text);
        }
    };
    for (const QString &f : feste)
        if (!stamm.feste.contains(falte(f.trimmed())))
            neu(plan.neue_feste, QStringLiteral("f"), f.trimmed());
    for (const Eintrag &e : std::as_const(plan.eintraege)) {
        if (e.fehlerhaft)
            continue;
        const Gast &g = e.gast;
        if (!stamm.orte.contains(ort_schluessel(g.plz, g.ort, laengen.plz_zahl)))
            neu(plan.neue_orte, QStringLiteral("o") + ort_schluessel(g.plz, g.ort, laengen.plz_zahl),
                ort_text(g.plz, g.ort));
        if (!stamm.anreden.contains(falte(g.anrede)))
            neu(plan.neue_anreden, QStringLiteral("a") + falte(g.anrede), anrede_text(g.anrede));
        for (const Nummer &n : g.nummern)
            if (!stamm.arten.contains(falte(n.art)))
                neu(plan.neue_arten, QStringLiteral("n") + falte(n.art), n.art);
        for (const QString &f : g.feste)
            if (!stamm.feste.contains(falte(f)))
                neu(plan.neue_feste, QStringLiteral("f") + falte(f), f);
    }
    // Guests that the names in the place and salutation lists would create
    // twice differ only in case: the folded key makes them one.

    struct Bekannt
    {
        int person;
        QString strasse;
        QDate geburtsdatum;
        QString text;
    };
    QHash<QString, QList<Bekannt>> datenbank;
    QSqlQuery q = db_access::run(QStringLiteral(
        "select person_pk, name, vorname, strasse, haus_nr, geburtsdatum from person order by person_pk"));
    while (q.next()) {
        Gast g;
        g.name = q.value(1).toString();
        g.vorname = q.value(2).toString();
        const QDate d = q.value(5).toDate();
        const QString str = QString(q.value(3).toString() + QLatin1Char(' ') + q.value(4).toString()).trimmed();
        datenbank[namens_schluessel(g)].append(
            {q.value(0).toInt(), strassen_schluessel(q.value(3).toString(), q.value(4).toString()),
             d.isValid() && d.year() >= 1900 ? d : QDate(),
             QStringLiteral("%1 %2%3 (Karte %4)")
                 .arg(g.name, g.vorname, str.isEmpty() ? QString() : QStringLiteral(", ") + str)
                 .arg(q.value(0).toInt())});
    }
    QHash<QString, QList<qsizetype>> datei;
    for (qsizetype i = 0; i < plan.eintraege.size(); ++i) {
        Eintrag &e = plan.eintraege[i];
        if (e.fehlerhaft)
            continue;
        const QString key = namens_schluessel(e.gast);
        const QString str = strassen_schluessel(e.gast.strasse, e.gast.haus_nr);
        const auto passt = [&](const QString &andere_str, const QDate &andere_geb) {
            return (!str.isEmpty() && str == andere_str) ||
                   (e.gast.geburtsdatum.isValid() && e.gast.geburtsdatum == andere_geb);
        };
        for (const Bekannt &b : datenbank.value(key)) {
            if (passt(b.strasse, b.geburtsdatum)) {
                e.ist_duplikat = true;
                e.duplikat = {b.person, -1, b.text};
                break;
            }
        }
        if (!e.ist_duplikat) {
            for (const qsizetype j : datei.value(key)) {
                const Gast &o = plan.eintraege.at(j).gast;
                if (passt(strassen_schluessel(o.strasse, o.haus_nr), o.geburtsdatum)) {
                    e.ist_duplikat = true;
                    e.duplikat = {0, int(j), QStringLiteral("Zeile %1").arg(o.zeile)};
                    break;
                }
            }
        }
        if (e.ist_duplikat)
            e.aktion = Aktion::Ueberspringen;
        datei[key].append(i);
    }
    plan.haushalte = haushalte_vorschlagen(plan.eintraege);
    return plan;
}

QList<HaushaltVorschlag> haushalte_vorschlagen(const QList<Eintrag> &eintraege)
{
    QList<HaushaltVorschlag> result;
    QHash<QString, qsizetype> nachName, nachAnschrift;
    QList<HaushaltVorschlag> anschriften;
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const Eintrag &e = eintraege.at(i);
        if (e.fehlerhaft)
            continue;
        const Gast &g = e.gast;
        // The file names the household.
        if (!g.haushalt.isEmpty()) {
            const QString key = falte(g.haushalt);
            if (!nachName.contains(key)) {
                nachName.insert(key, result.size());
                result.append({g.haushalt, {}, QStringLiteral("Spalte Haushalt")});
            }
            result[nachName.value(key)].eintraege.append(i);
            continue;
        }
        // One row for a whole family.
        const bool familie = falte(g.anrede) == QLatin1String("familie") ||
                             falte(g.name).startsWith(QLatin1String("familie "));
        if (familie) {
            const QString name = falte(g.name).startsWith(QLatin1String("familie "))
                                     ? g.name
                                     : QStringLiteral("Familie ") + g.name;
            result.append({name, {i}, QStringLiteral("Familie in einer Zeile")});
            continue;
        }
        if (g.strasse.isEmpty())
            continue;
        // The supplement ("Wohnung 3", "c/o") tells neighbours in one house apart.
        const QString key = falte(g.strasse) + QChar(0x1F) + falte(g.haus_nr) + QChar(0x1F) + falte(g.adr_zusatz) +
                            QChar(0x1F) + falte(g.plz) + QChar(0x1F) + falte(g.ort);
        if (!nachAnschrift.contains(key)) {
            nachAnschrift.insert(key, anschriften.size());
            const QString zusatz = g.adr_zusatz.trimmed().isEmpty() ? QString() : QStringLiteral(", ") + g.adr_zusatz;
            anschriften.append({QString(), {},
                                QStringLiteral("gleiche Anschrift %1%2, %3")
                                    .arg(QString(g.strasse + QLatin1Char(' ') + g.haus_nr).simplified(), zusatz,
                                         QString(g.plz + QLatin1Char(' ') + g.ort).simplified())});
        }
        anschriften[nachAnschrift.value(key)].eintraege.append(i);
    }
    for (const HaushaltVorschlag &v : std::as_const(anschriften))
        if (v.eintraege.size() > 1)
            result.append(v);
    return result;
}

void alle_duplikate(Plan &plan, Aktion aktion)
{
    for (Eintrag &e : plan.eintraege)
        if (e.ist_duplikat)
            e.aktion = aktion;
}

// --- Writing --------------------------------------------------------------------------

namespace {

// Rows per multi-row insert: large enough that the round trips do not
// count, small enough for any max_allowed_packet.
constexpr int block = 500;

using db_rows::textParam;

int einfuegen(const QString &sql, const QVariantList &werte)
{
    QSqlQuery q = db_access::prepare(sql);
    for (const QVariant &v : werte)
        q.addBindValue(v);
    db_access::exec(q);
    return q.lastInsertId().toInt();
}

// A multi-row insert as one text with the values escaped by the driver:
// the server takes such a statement several times faster than the same
// rows as thousands of bound parameters.
int block_einfuegen(const QString &kopf, const QVariantList &werte, int spalten)
{
    QSqlDatabase db = db_access::connection();
    const QSqlDriver *driver = db.driver();
    QString sql = kopf;
    sql.reserve(kopf.size() + werte.size() * 16);
    QSqlField feld;
    for (qsizetype i = 0; i < werte.size(); ++i) {
        if (i % spalten == 0)
            sql += i == 0 ? QStringLiteral("(") : QStringLiteral("),(");
        else
            sql += QLatin1Char(',');
        const QVariant &v = werte.at(i);
        if (v.isNull()) {
            sql += QLatin1String("NULL");
        } else if (v.userType() == QMetaType::Int) {
            sql += QString::number(v.toInt());
        } else {
            feld.setMetaType(v.metaType());
            feld.setValue(v);
            sql += driver->formatValue(feld);
        }
    }
    sql += QLatin1Char(')');
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw sql_util::dbError(q.lastError());
    return q.lastInsertId().toInt();
}

QString nummer_schluessel(int art, const QString &wert)
{
    QString w = falte(wert);
    w.remove(QLatin1Char(' '));
    return QString::number(art) + QChar(0x1F) + w;
}

class Abbruch
{
};

} // namespace

namespace {

// Households, age groups, needs, replies and meals of the imported guests,
// inside the import's transaction. ziel: the guest of each entry (0: none).
void wer_kommt(const Plan &plan, const QList<int> &ziel, const QList<int> &alle_feste)
{
    bool noetig = plan.haushalte_bilden && !plan.haushalte.isEmpty();
    for (const Eintrag &e : plan.eintraege)
        noetig = noetig || (!e.fehlerhaft && (e.gast.hat_bedarf() || !e.gast.zusage.isNull() || !e.gast.menue.isEmpty()));
    if (!noetig)
        return;
    if (!gaeste::modell_da())
        throw DbError(QStringLiteral("Die Datenbank hat noch den älteren Aufbau ohne Haushalte und Antworten je Fest; "
                                     "ein Benutzer mit dem Recht ERWEITERT passt sie beim Anmelden an."));
    const auto ausfuehren = [](const QString &sql, const QVariantList &werte) {
        QSqlQuery q = db_access::prepare(sql);
        for (const QVariant &w : werte)
            q.addBindValue(w);
        db_access::exec(q);
        return q;
    };
    QHash<QPair<int, QString>, int> menues;
    for (qsizetype i = 0; i < plan.eintraege.size(); ++i) {
        const int person = ziel.value(i);
        const Gast &g = plan.eintraege.at(i).gast;
        if (!person || plan.eintraege.at(i).fehlerhaft)
            continue;
        if (!g.altersgruppe.isEmpty())
            ausfuehren(QStringLiteral("update person set altersgruppe = ? where person_pk = ?"), {g.altersgruppe, person});
        if (!g.ernaehrung.isEmpty())
            ausfuehren(QStringLiteral("update person set ernaehrung = ? where person_pk = ?"), {g.ernaehrung, person});
        for (int a : g.allergene)
            ausfuehren(QStringLiteral("insert into person_allergen (person_fk, allergen) values (?, ?) on duplicate "
                                      "key update allergen = allergen"),
                       {person, a});
        if (g.zusage.isNull() && g.menue.isEmpty())
            continue;
        // The reply and meal belong to the events chosen for every guest.
        for (int fest : alle_feste) {
            QVariant menue(QMetaType(QMetaType::Int));
            if (!g.menue.isEmpty()) {
                const QPair<int, QString> key{fest, g.menue};
                if (!menues.contains(key)) {
                    ausfuehren(QStringLiteral("insert into menue (fest_fk, name) values (?, ?) on duplicate key "
                                              "update menue_pk = menue_pk"),
                               {fest, g.menue});
                    QSqlQuery m = ausfuehren(QStringLiteral("select menue_pk from menue where fest_fk = ? and name = ?"),
                                             {fest, g.menue});
                    menues.insert(key, m.next() ? m.value(0).toInt() : 0);
                }
                menue = menues.value(key);
            }
            const QString antwort = g.zusage.isNull() ? QStringLiteral("O") : QString(g.zusage);
            ausfuehren(QStringLiteral("insert into antwort (person_fk, fest_fk, antwort, antwort_am, menue_fk) values "
                                      "(?, ?, ?, ?, ?) on duplicate key update antwort = if(?, values(antwort), "
                                      "antwort.antwort), menue_fk = ifnull(values(menue_fk), antwort.menue_fk)"),
                       {person, fest, antwort,
                        !g.zusage.isNull() && g.zusage != QLatin1Char('O') ? QVariant(gaeste::heute())
                                                                            : QVariant(QMetaType(QMetaType::QDate)),
                        menue, g.zusage.isNull() ? 0 : 1});
        }
    }
    if (!plan.haushalte_bilden)
        return;
    for (const HaushaltVorschlag &v : plan.haushalte) {
        QList<int> personen;
        for (qsizetype i : v.eintraege)
            if (ziel.value(i) && !personen.contains(ziel.value(i)))
                personen << ziel.value(i);
        // Rows skipped as duplicates leave too few to share an address.
        if (personen.isEmpty() || (v.name.isEmpty() && personen.size() < 2))
            continue;
        QSqlQuery h = ausfuehren(QStringLiteral("insert into haushalt (name) values (?)"),
                                 {v.name.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(v.name)});
        const int pk = h.lastInsertId().toInt();
        QStringList ids;
        for (int p : personen)
            ids << QString::number(p);
        ausfuehren(QStringLiteral("update person set haushalt_fk = ? where person_pk in (%1)").arg(ids.join(QLatin1Char(','))),
                   {pk});
    }
}

} // namespace

Ergebnis schreiben(const Plan &plan, bool neu_anlegen, bool fehlerhafte_auslassen,
                   const std::function<bool(int, int)> &fortschritt)
{
    Ergebnis erg;
    if (!plan.fehler.isEmpty() && !fehlerhafte_auslassen) {
        QStringList zeilen;
        for (const Zeilenfehler &f : plan.fehler)
            zeilen << QStringLiteral("Zeile %1: %2").arg(f.zeile).arg(f.grund);
        erg.fehler = QStringLiteral("Diese Zeilen können nicht gespeichert werden:\n") + zeilen.join(QLatin1Char('\n')) +
                     QStringLiteral("\nNichts importiert.");
        return erg;
    }
    if (plan.stammdaten_fehlen() && !neu_anlegen) {
        QStringList teile;
        if (!plan.neue_orte.isEmpty())
            teile << QStringLiteral("Orte: ") + plan.neue_orte.join(QStringLiteral(", "));
        if (!plan.neue_anreden.isEmpty())
            teile << QStringLiteral("Anreden: ") + plan.neue_anreden.join(QStringLiteral(", "));
        if (!plan.neue_arten.isEmpty())
            teile << QStringLiteral("Nummernarten: ") + plan.neue_arten.join(QStringLiteral(", "));
        if (!plan.neue_feste.isEmpty())
            teile << QStringLiteral("Feste: ") + plan.neue_feste.join(QStringLiteral(", "));
        erg.fehler = QStringLiteral("Diese Stammdaten gibt es noch nicht:\n") + teile.join(QLatin1Char('\n')) +
                     QStringLiteral("\nNichts importiert.");
        return erg;
    }
    if (plan.feste.isEmpty() && std::any_of(plan.eintraege.cbegin(), plan.eintraege.cend(), [](const Eintrag &e) {
            return !e.fehlerhaft && e.gast.feste.isEmpty();
        })) {
        erg.fehler = QStringLiteral("Jeder Gast braucht mindestens ein Fest. Nichts importiert.");
        return erg;
    }

    // The master rows this import created, for a conflict told as a duplicate.
    QList<std::pair<QString, QVariantMap>> angelegt;
    try {
        db_access::Transaction transaction;
        const Laengen laengen = laengen_lesen();
        Stamm stamm = stamm_lesen(laengen.plz_zahl);
        const auto fertig = [&](int erledigt, int gesamt) {
            if (fortschritt && !fortschritt(erledigt, gesamt))
                throw Abbruch();
        };

        // Only master data the plan listed and the user allowed is created:
        // an entry a second user renamed or deleted since planning is not
        // silently made again.
        const auto erlaubt = [&](const QStringList &liste, const QString &text, const QString &art) {
            const QString key = falte(text.trimmed());
            if (neu_anlegen && std::any_of(liste.cbegin(), liste.cend(),
                                           [&key](const QString &l) { return falte(l.trimmed()) == key; }))
                return;
            throw DbError(QStringLiteral("%1 \"%2\" ist inzwischen nicht mehr in der Datenbank vorhanden "
                                         "(an anderer Stelle geändert oder gelöscht). Bitte die Datei neu prüfen.")
                              .arg(art, text.trimmed()));
        };

        // The places by key: the plan lists each by the text of its first row.
        QSet<QString> neue_orte;
        if (neu_anlegen)
            for (const Eintrag &e : plan.eintraege)
                if (!e.fehlerhaft && plan.neue_orte.contains(ort_text(e.gast.plz, e.gast.ort)))
                    neue_orte.insert(ort_schluessel(e.gast.plz, e.gast.ort, laengen.plz_zahl));

        // A new master row: the table's unique key refuses a name another
        // planner wrote since the plan (here or on another server of a
        // cluster), in the editors' words, and the whole import goes back.
        // A name the server holds already in another spelling the import
        // tells apart ("Zurich" where "Zürich" is, or both in one file) is
        // the same row for the key: that row is taken.
        const auto anlegen = [&](const QString &tabelle, const QVariantMap &werte, const QString &sql,
                                 const QVariantList &binds) {
            if (const QVariant da = stamm_regeln::vorhanden(tabelle, werte); !da.isNull())
                return da.toInt();
            try {
                const int key = einfuegen(sql, binds);
                angelegt.append({tabelle, werte});
                return key;
            } catch (const DbError &e) {
                if (const QString text = stamm_regeln::abgewiesen(tabelle, QVariant(), werte, e.code());
                    !text.isEmpty())
                    throw DbError(text);
                throw;
            }
        };

        // Master data first, so every key below exists.
        const auto stimme = [&](const QString &name) {
            const QString key = falte(name.trimmed());
            if (!stamm.feste.contains(key))
                erlaubt(plan.neue_feste, name, QStringLiteral("Das Fest"));
            if (!stamm.feste.contains(key))
                stamm.feste.insert(key, anlegen(QStringLiteral("stimme"), {{QStringLiteral("art_stimme"), name.trimmed()}},
                                                QStringLiteral("insert into stimme (art_stimme) values (?)"),
                                                {name.trimmed()}));
            return stamm.feste.value(key);
        };
        QList<int> alle_feste;
        for (const QString &f : plan.feste)
            alle_feste.append(stimme(f));

        QList<qsizetype> neue; // indexes of the entries written as new guests
        QList<int> ziel(plan.eintraege.size(), 0);
        QList<int> ort_fk(plan.eintraege.size(), 0), anrede_fk(plan.eintraege.size(), 0);
        for (qsizetype i = 0; i < plan.eintraege.size(); ++i) {
            const Eintrag &e = plan.eintraege.at(i);
            if (e.fehlerhaft)
                continue;
            if (e.ist_duplikat && e.aktion == Aktion::Ueberspringen) {
                ++erg.uebersprungen;
                continue;
            }
            const Gast &g = e.gast;
            for (const QString &f : g.feste)
                stimme(f);
            for (const Nummer &n : g.nummern) {
                const QString key = falte(n.art);
                if (!stamm.arten.contains(key))
                    erlaubt(plan.neue_arten, n.art, QStringLiteral("Die Nummernart"));
                if (!stamm.arten.contains(key))
                    stamm.arten.insert(key, anlegen(QStringLiteral("nummer"),
                                                    {{QStringLiteral("art_nummer"), n.art.trimmed()}},
                                                    QStringLiteral("insert into nummer (art_nummer) values (?)"),
                                                    {n.art.trimmed()}));
            }
            if (e.ist_duplikat && e.aktion == Aktion::Ergaenzen)
                continue;
            const QString okey = ort_schluessel(g.plz, g.ort, laengen.plz_zahl);
            if (!stamm.orte.contains(okey)) {
                if (!neue_orte.contains(okey))
                    erlaubt({}, ort_text(g.plz, g.ort), QStringLiteral("Der Ort"));
                QVariant plz = g.plz.trimmed().isEmpty() ? QVariant() : QVariant(g.plz.trimmed());
                stamm.orte.insert(okey, anlegen(QStringLiteral("ort"),
                                                {{QStringLiteral("plz"), plz},
                                                 {QStringLiteral("ortname"), g.ort.trimmed()}},
                                                QStringLiteral("insert into ort (plz, ortname) values (?, ?)"),
                                                {plz, textParam(g.ort.trimmed())}));
            }
            ort_fk[i] = stamm.orte.value(okey);
            const QString akey = falte(g.anrede);
            if (!stamm.anreden.contains(akey))
                erlaubt(plan.neue_anreden, anrede_text(g.anrede), QStringLiteral("Die Anrede"));
            if (!stamm.anreden.contains(akey))
                stamm.anreden.insert(akey, anlegen(QStringLiteral("anrede"),
                                                   {{QStringLiteral("anrede_name"), g.anrede.trimmed()}},
                                                   QStringLiteral("insert into anrede (anrede_name) values (?)"),
                                                   {textParam(g.anrede.trimmed())}));
            anrede_fk[i] = stamm.anreden.value(akey);
            neue.append(i);
        }

        // A multi-row insert hands out consecutive keys from the first one
        // unless the server interleaves them (lock mode 2): then row by row.
        QSqlQuery modus = db_access::run(
            QStringLiteral("select @@innodb_autoinc_lock_mode, @@auto_increment_increment"));
        modus.next();
        const int zeilen_je_block = modus.value(0).toInt() == 2 ? 1 : block;
        const int schritt = std::max(1, modus.value(1).toInt());

        // Progress counts the new guests, then every entry whose numbers and
        // events are written: the second half takes as long as the first, and
        // the user can cancel there too.
        const int gesamt = int(neue.size());
        const int schritte = gesamt + int(plan.eintraege.size());
        fertig(0, schritte);
        for (qsizetype start = 0; start < neue.size(); start += zeilen_je_block) {
            const int n = int(std::min<qsizetype>(zeilen_je_block, neue.size() - start));
            QVariantList werte;
            werte.reserve(n * 16);
            for (int k = 0; k < n; ++k) {
                const qsizetype i = neue.at(start + k);
                const Gast &g = plan.eintraege.at(i).gast;
                gast_zeile::block_werte(werte,
                                        {g.strasse, ort_fk.at(i), g.name, g.vorname, g.geburtsdatum.isValid(),
                                         g.geburtsdatum, g.jahr, g.eingeladen, anrede_fk.at(i), g.haus_nr, g.geworben,
                                         g.adr_zusatz, g.versendet, g.verdankt, g.geantwortet},
                                        g.bemerkung);
            }
            const int erster = block_einfuegen(gast_zeile::block_kopf(), werte, gast_zeile::block_spalten);
            for (int k = 0; k < n; ++k)
                ziel[neue.at(start + k)] = erster + k * schritt;
            fertig(int(start + n), schritte);
        }
        erg.neu = gesamt;

        // Where each duplicate's numbers and events go.
        for (qsizetype i = 0; i < plan.eintraege.size(); ++i) {
            const Eintrag &e = plan.eintraege.at(i);
            if (e.fehlerhaft || !e.ist_duplikat || e.aktion != Aktion::Ergaenzen)
                continue;
            ziel[i] = e.duplikat.person ? e.duplikat.person : ziel.value(e.duplikat.gast_index);
            if (ziel[i])
                ++erg.ergaenzt;
            else
                ++erg.uebersprungen;
        }

        // What the completed guests hold already, so nothing is doubled.
        QSet<QString> hat_nummer;
        QSet<std::pair<int, int>> hat_fest;
        QSet<int> ergaenzte;
        for (qsizetype i = 0; i < plan.eintraege.size(); ++i)
            if (plan.eintraege.at(i).ist_duplikat && plan.eintraege.at(i).aktion == Aktion::Ergaenzen &&
                plan.eintraege.at(i).duplikat.person)
                ergaenzte.insert(ziel.at(i));
        if (!ergaenzte.isEmpty()) {
            QStringList ids;
            for (const int p : ergaenzte)
                ids << QString::number(p);
            // Held until the commit, so no second user deletes them meanwhile;
            // one deleted since planning stops the import with its name.
            QSet<int> da;
            QSqlQuery vorhanden = db_access::run(QStringLiteral("select person_pk from person where person_pk in (") +
                                                 ids.join(QLatin1Char(',')) + QStringLiteral(") lock in share mode"));
            while (vorhanden.next())
                da.insert(vorhanden.value(0).toInt());
            for (const Eintrag &e : plan.eintraege)
                if (!e.fehlerhaft && e.ist_duplikat && e.aktion == Aktion::Ergaenzen && e.duplikat.person &&
                    !da.contains(e.duplikat.person))
                    throw DbError(QStringLiteral("Der Gast \"%1\" ist inzwischen nicht mehr in der Datenbank "
                                                 "vorhanden (an anderer Stelle gelöscht). Bitte die Datei neu prüfen.")
                                      .arg(e.duplikat.beschreibung));
            QSqlQuery q = db_access::run(QStringLiteral("select person_fk, nummer_fk, nummer from telefon where person_fk in (") +
                                         ids.join(QLatin1Char(',')) + QLatin1Char(')'));
            while (q.next())
                hat_nummer.insert(QString::number(q.value(0).toInt()) + QChar(0x1E) +
                                  nummer_schluessel(q.value(1).toInt(), q.value(2).toString()));
            q = db_access::run(QStringLiteral("select PERSON_FK, STIMME_FK from ordnung where PERSON_FK in (") +
                               ids.join(QLatin1Char(',')) + QLatin1Char(')'));
            while (q.next())
                hat_fest.insert({q.value(0).toInt(), q.value(1).toInt()});
        }

        QVariantList telefon, ordnung;
        int telefon_zeilen = 0, ordnung_zeilen = 0;
        const auto telefon_schreiben = [&](bool alles) {
            while (telefon_zeilen >= block || (alles && telefon_zeilen > 0)) {
                const int n = std::min(block, telefon_zeilen);
                block_einfuegen(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values "),
                                telefon.mid(0, n * 3), 3);
                telefon.remove(0, n * 3);
                telefon_zeilen -= n;
            }
            while (ordnung_zeilen >= block || (alles && ordnung_zeilen > 0)) {
                const int n = std::min(block, ordnung_zeilen);
                block_einfuegen(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values "),
                                ordnung.mid(0, n * 2), 2);
                ordnung.remove(0, n * 2);
                ordnung_zeilen -= n;
            }
        };
        for (qsizetype i = 0; i < plan.eintraege.size(); ++i) {
            const int person = ziel.at(i);
            if (!person)
                continue;
            const Gast &g = plan.eintraege.at(i).gast;
            for (const Nummer &n : g.nummern) {
                const int art = stamm.arten.value(falte(n.art));
                const QString key = QString::number(person) + QChar(0x1E) + nummer_schluessel(art, n.wert);
                if (hat_nummer.contains(key))
                    continue;
                hat_nummer.insert(key);
                telefon << person << art << n.wert;
                ++telefon_zeilen;
                ++erg.nummern;
            }
            QList<int> feste = alle_feste;
            for (const QString &f : g.feste)
                feste.append(stamm.feste.value(falte(f.trimmed())));
            for (const int f : feste) {
                if (hat_fest.contains({person, f}))
                    continue;
                hat_fest.insert({person, f});
                ordnung << person << f;
                ++ordnung_zeilen;
            }
            telefon_schreiben(false);
            if ((i + 1) % block == 0)
                fertig(gesamt + int(i + 1), schritte);
        }
        telefon_schreiben(true);
        wer_kommt(plan, ziel, alle_feste);
        fertig(schritte, schritte);
        transaction.commit();
        erg.ok = true;
    } catch (const Abbruch &) {
        erg.abgebrochen = true;
        erg.fehler = QStringLiteral("Import abgebrochen, die Datenbank ist unverändert.");
    } catch (const DbError &e) {
        // On a cluster a name another server wrote at the same moment comes
        // as a conflict with whichever statement, or the COMMIT, runs when
        // the other server's row arrives; the import is rolled back then,
        // and a name now there is told as the duplicate it is.
        QString schonDa;
        if (!e.outcomeUnknown())
            for (const auto &[tabelle, werte] : std::as_const(angelegt))
                if (schonDa.isEmpty())
                    schonDa = stamm_regeln::abgewiesen(tabelle, QVariant(), werte, e.code());
        // The server's sentence comes without a full stop, the program's own with one.
        const QString satz = e.message().endsWith(QLatin1Char('.')) ? e.message() : e.message() + QLatin1Char('.');
        // Another planner's write came first (a deadlock, a lock held too
        // long, or on a cluster the other node's write certified first,
        // which arrives as a deadlock at COMMIT): the server rolled the whole
        // import back, and the same file can simply be imported again.
        const bool konflikt = e.code() == 1213 || e.code() == 1205;
        if (!schonDa.isEmpty())
            erg.fehler = schonDa + QStringLiteral(" Der Import wurde zurückgenommen, die Datenbank ist unverändert.");
        else if (e.outcomeUnknown())
            erg.fehler = satz + QStringLiteral(" Die Verbindung zur Datenbank ist beim Abschluss des Imports "
                                               "abgebrochen; ob die Gäste gespeichert wurden, ist nicht "
                                               "bekannt. Bitte prüfen Sie die Gästeliste, bevor Sie "
                                               "nochmals importieren.");
        else
            erg.fehler = satz + QStringLiteral(" Der Import wurde zurückgenommen, die Datenbank ist unverändert.") +
                         (konflikt ? QStringLiteral(" Bitte importieren Sie die Datei nochmals.") : QString());
    }
    if (!erg.ok) {
        erg.neu = erg.ergaenzt = erg.nummern = 0;
    }
    return erg;
}

} // namespace import_plan
