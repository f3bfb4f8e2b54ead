#include "karte_speichern.h"

#include "abgleich.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "db_access.h"
#include "db_rows.h"
#include "feldregeln.h"
#include "gast_zeile.h"
#include "platform/messages.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

using namespace db_access;

namespace karte {
namespace {

// A value the card cannot store: the message and where the cursor goes.
struct Abweisung
{
    QString text;
    Feld feld;
    int zeile = -1;
};

// A write that failed inside the page's transaction, with the sentence of
// the operation it belongs to.
struct Schreibfehler
{
    QString satz;
    DbError fehler;
};

// Runs one write of the page; a database error carries the operation's sentence out.
template <typename Body> void schritt(const QString &satz, Body &&body)
{
    try {
        body();
    } catch (const DbError &e) {
        throw Schreibfehler{satz, e};
    }
}

QSqlQuery vorbereitet(const QString &statement)
{
    return prepare(statement);
}

void binde(QSqlQuery &query, const char *name, const QVariant &value)
{
    const bool isText = value.userType() == QMetaType::QString;
    query.bindValue(QLatin1String(name), isText ? db_rows::textParam(value.toString()) : value);
}

// Prepares statement, binds each value to its name and runs it.
QSqlQuery ausgefuehrt(const QString &statement, std::initializer_list<std::pair<const char *, QVariant>> werte)
{
    QSqlQuery q = vorbereitet(statement);
    for (const auto &[name, wert] : werte)
        binde(q, name, wert);
    exec(q);
    return q;
}

// A new row without kind and text is no number (a guest without numbers shows one such row).
bool leer(const Nummer &n)
{
    return n.telefon_pk <= 0 && n.art_id <= 0 && n.text.trimmed().isEmpty();
}

using feldregeln::zeichen;

// A text the column cannot hold, or one with characters no name or address
// holds.
std::optional<Abweisung> pruefe_text(const QString &text, const char *tabelle, const char *spalte, Feld f)
{
    const feldregeln::Regel &r = feldregeln::regel(tabelle, spalte);
    const QString feld = QString::fromUtf8(r.feld);
    QString grund = feldregeln::zu_lang(feld, text, r.laenge);
    if (grund.isEmpty())
        grund = feldregeln::unerlaubt(feld, text);
    if (grund.isEmpty())
        return std::nullopt;
    return Abweisung{grund, f};
}

// A database not yet adapted to this program (only an administrator adapts
// it, other users keep working on it) may take fewer characters in the
// procedure that adds a guest than the columns hold: for a new guest those
// count. Unknown when the server does not say; the save then tries.
std::optional<Abweisung> pruefe_prozedur(const Person &p)
{
    const std::tuple<const char *, const QString *, const char *, Feld> parameter[] = {
        {"N_NAME", &p.name, "name", Feld::name},
        {"V_NAME", &p.vorname, "vorname", Feld::vorname},
        {"STR", &p.strasse, "strasse", Feld::strasse},
        {"HAUS", &p.hausnummer, "haus_nr", Feld::hausnummer},
        {"GEWOB", &p.werbung, "geworben", Feld::werbung},
        {"ADR_ZUSATZ", &p.zusatz, "adr_zusatz", Feld::zusatz},
    };
    try {
        QSqlQuery q = ausgefuehrt(QStringLiteral("select parameter_name, character_maximum_length from "
                                                 "information_schema.parameters where specific_schema = database() "
                                                 "and specific_name = 'in_person_data' and "
                                                 "character_maximum_length is not null"),
                                  {});
        while (db_rows::next(q)) {
            const QString name = q.value(0).toString();
            const int laenge = q.value(1).toInt();
            for (const auto &[parameter_name, text, spalte, feld] : parameter) {
                if (name.compare(QLatin1String(parameter_name), Qt::CaseInsensitive) != 0)
                    continue;
                const feldregeln::Regel &r = feldregeln::regel("person", spalte);
                if (laenge < r.laenge) {
                    const QString grund = feldregeln::zu_lang(QString::fromUtf8(r.feld), *text, laenge);
                    if (!grund.isEmpty())
                        return Abweisung{grund, feld};
                }
            }
        }
    } catch (const DbError &) {
    }
    return std::nullopt;
}

// The remark as stored: every line break as CR LF.
QString gespeichert_als(const QString &bemerkung)
{
    return QString(bemerkung).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// A text column holds its bytes of the stored form, the added CRs included.
bool zu_lang(const QString &bemerkung)
{
    return gespeichert_als(bemerkung).toUtf8().size() > feldregeln::text_bytes;
}

std::optional<Abweisung> pruefe_person(const Person &p, bool mit_nummern)
{
    const std::tuple<const QString *, const char *, Feld> texte[] = {
        {&p.name, "name", Feld::name},           {&p.vorname, "vorname", Feld::vorname},
        {&p.strasse, "strasse", Feld::strasse},  {&p.hausnummer, "haus_nr", Feld::hausnummer},
        {&p.zusatz, "adr_zusatz", Feld::zusatz}, {&p.werbung, "geworben", Feld::werbung},
    };
    for (const auto &[text, spalte, feld] : texte)
        if (auto a = pruefe_text(*text, "person", spalte, feld))
            return a;
    if (p.anrede_id <= 0)
        return Abweisung{QStringLiteral("Im Feld \"Anrede\" ist keine Anrede gewählt. Bitte eine Anrede wählen."),
                         Feld::anrede};
    if (p.ort_id <= 0)
        return Abweisung{QStringLiteral("Im Feld \"Ort\" ist kein Ort gewählt. Bitte einen Ort wählen."), Feld::ort};
    if (jahr_wert(p.jahr) < 0)
        return Abweisung{QStringLiteral("Im Feld \"Jahr erstes Treffen\" steht \"%1\". Erlaubt sind 0 (leer) oder "
                                        "ein Jahr von 1901 bis 2155.")
                             .arg(p.jahr.trimmed()),
                         Feld::jahr};
    if (p.hat_geburt && !p.geburt.isValid())
        return Abweisung{QStringLiteral("Das Feld \"Geburtsdatum\" enthält kein gültiges Datum."), Feld::keins};
    if (mit_nummern || p.person_nr < 1) {
        for (int i = 0; i < p.nummern.size(); ++i) {
            const Nummer &n = p.nummern.at(i);
            if (leer(n))
                continue;
            if (n.art_id <= 0)
                return Abweisung{QStringLiteral("In Zeile %1 der Nummern ist keine Nummerart gewählt. Bitte eine "
                                                "Nummerart wählen.")
                                     .arg(i + 1),
                                 Feld::nummer_art, i};
            if (auto a = pruefe_text(n.text, "telefon", "nummer", Feld::nummer)) {
                a->zeile = i;
                return a;
            }
        }
    }
    if (p.person_nr < 1 && zu_lang(p.bemerkung))
        return Abweisung{QStringLiteral("Die Bemerkungen sind zu lang."), Feld::bemerkung};
    return std::nullopt;
}

void zeige(const Abweisung &a)
{
    msg::error(QStringLiteral("Die Daten wurden nicht gespeichert. ") + a.text);
}

Ergebnis abgewiesen(const Abweisung &a, int person_nr)
{
    zeige(a);
    return Ergebnis{false, person_nr, a.feld, a.zeile};
}

// The new number rows; stored ones are planned rows of their own.
void schreibe_nummern(const QList<Nummer> &nummern, int person_nr)
{
    for (const Nummer &n : nummern) {
        if (leer(n) || n.telefon_pk > 0)
            continue;
        schritt(QStringLiteral(". Die Nummer kann nicht abgelegt werden."), [&] {
            ausgefuehrt(Tdm_main::qry_telefon_in, {{":nummer_art", n.art_id}, {":person", person_nr}, {":nummer", n.text}});
        });
    }
}

// The events as the card changed them since it read them: only the
// assignments the user added or removed are written, so those another
// planner made or removed meanwhile stay. One that is there already (added
// by both) is no error: the key of the table says it is there.
void schreibe_feste(const QList<int> &feste, const QList<int> &gelesen, int person_nr)
{
    for (int fest : gelesen) {
        if (feste.contains(fest))
            continue;
        schritt(QStringLiteral(" Die Kategorien zur Person können nicht gelöscht werden."), [&] {
            ausgefuehrt(QStringLiteral("delete from ordnung where person_fk = :person and stimme_fk = :kategorie"),
                        {{":person", person_nr}, {":kategorie", fest}});
        });
    }
    for (int fest : feste) {
        if (gelesen.contains(fest))
            continue;
        schritt(QStringLiteral(" Der Person können keine Kategorien zugewisen werden."), [&] {
            try {
                ausgefuehrt(Tdm_main::qry_kat_in, {{":person", person_nr}, {":kategorie", fest}});
            } catch (const DbError &e) {
                if (e.code() != 1062)
                    throw;
            }
        });
    }
}

// A stored row of the page, planned against what the card read.
struct Geplant
{
    abgleich::Zeile zeile;
    abgleich::Plan plan;
    // The operation's sentence, and the message when the row is gone.
    QString satz, weg;
    // Per field: where the cursor goes when its question is left.
    QList<Feld> felder;
    int zeile_nr = -1;
    // The caller's own index of the row.
    int eintrag = -1;
};

// Another planner changed a planned row again before it was written: the
// page is rolled back and planned anew.
struct NeuPlanen
{
};

QVariant alsText(const QVariant &v)
{
    return QVariant(v.isNull() ? QStringLiteral("") : v.toString());
}

// A name or address line as the card shows it: a line break or a mark that
// turns the text around, which an import may have stored, as the card's one line.
QVariant alsZeile(const QVariant &v)
{
    return QVariant(feldregeln::einzeilig(alsText(v).toString()).normalized(QString::NormalizationForm_C));
}

QVariant alsZahl(const QVariant &v)
{
    return QVariant(v.isNull() ? 0 : v.toInt());
}

QVariant alsBool(const QVariant &v)
{
    return QVariant(!v.isNull() && v.toLongLong() != 0);
}

QString jaNein(const QVariant &v)
{
    return v.toBool() ? QStringLiteral("ja") : QStringLiteral("nein");
}

// A date of birth as the card shows it: none before 1900.
QVariant alsGeburt(const QVariant &v)
{
    const QDate d = v.toDate();
    return QVariant(d.isValid() && d >= QDate(1900, 1, 1) ? d : QDate());
}

QVariant alsDatum(const QVariant &v)
{
    return QVariant(v.toDate());
}

QString datumText(const QVariant &v)
{
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("kein Datum");
}

// The remark as the card's text field gives it back: lines by LF, and a
// no-break space or a line or paragraph separator (pasted from another
// program) as the plain space and line break the field turns them into.
QVariant alsBemerkung(const QVariant &v)
{
    if (v.isNull())
        return QVariant(QStringLiteral(""));
    QString text = v.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return QVariant(text);
}

// The name of a chosen entry for the question; its key when it cannot be read.
std::function<QString(const QVariant &)> nachgeschlagen(const QString &select)
{
    return [select](const QVariant &key) {
        try {
            QSqlQuery q = ausgefuehrt(select, {{":key", key}});
            if (db_rows::next(q))
                return q.value(0).toString();
        } catch (const DbError &) {
        }
        return key.toString();
    };
}

abgleich::Feld feld(const QString &spalte, const QString &name, const QVariant &gelesen, const QVariant &eingabe,
                    std::function<QVariant(const QVariant &)> wie,
                    std::function<QString(const QVariant &)> zeigen = {}, const QVariant &schreiben = {})
{
    abgleich::Feld f;
    f.spalte = spalte;
    f.name = name;
    f.gelesen = gelesen;
    f.eingabe = eingabe;
    f.wie_gelesen = std::move(wie);
    f.zeigen = std::move(zeigen);
    f.schreiben = schreiben;
    return f;
}

QVariant geburt_wert(const Person &p)
{
    return QVariant(p.hat_geburt && p.geburt.isValid() ? p.geburt : QDate());
}

// The row's texts composed (NFC), as the import stores every cell and as a
// keyboard types them: a "u" with a combining diaeresis, pasted from some
// phones' or Macs' contacts, would match no search for "müller" and no guest
// on file. What was read is composed alike, so that a field left as it was
// stays unwritten and one stored decomposed still counts as read.
Person zusammengesetzt(const Person &p)
{
    Person z = p;
    for (QString Person::*m :
         {&Person::name, &Person::vorname, &Person::strasse, &Person::hausnummer, &Person::zusatz, &Person::werbung})
        if (!(p.*m).isNull())
            z.*m = (p.*m).normalized(QString::NormalizationForm_C);
    if (p.gelesen)
        z.gelesen = std::make_shared<const Person>(zusammengesetzt(*p.gelesen));
    return z;
}

gast_zeile::Werte zeilen_werte(const Person &p)
{
    return {p.strasse,   p.ort_id,     p.name,    p.vorname, p.hat_geburt, p.geburt, jahr_wert(p.jahr), p.ehren,
            p.anrede_id, p.hausnummer, p.werbung, p.zusatz,  p.einladung,  p.danke,  p.antwort};
}

// The guest's row: every field of the two pages, the read value beside the
// typed one, and what the row's writer stores for it.
Geplant person_zeile(const Person &p)
{
    const gast_zeile::Werte werte = zeilen_werte(p);
    const auto schreiben = [&](const char *spalte) { return gast_zeile::wert(werte, QLatin1String(spalte)); };
    const Person *g = p.gelesen.get();
    const auto gel = [g](auto wert) { return g ? QVariant(wert(*g)) : QVariant(); };
    Geplant z;
    z.zeile = {QStringLiteral("person"), QStringLiteral("person_pk"), p.person_nr, {}, {}};
    z.satz = QStringLiteral(". Personendaten können nicht korrigiert werden.");
    z.weg = QStringLiteral("Die Person wurde inzwischen an anderer Stelle gelöscht");
    const auto text = [&](const char *spalte, const QString &name, QString Person::*m, Feld kf) {
        z.zeile.felder << feld(QLatin1String(spalte), name, gel([m](const Person &x) { return x.*m; }), p.*m, alsZeile,
                               {}, schreiben(spalte));
        z.felder << kf;
    };
    const auto haken = [&](const char *spalte, const QString &name, bool Person::*m) {
        z.zeile.felder << feld(QLatin1String(spalte), name, gel([m](const Person &x) { return x.*m; }), p.*m, alsBool,
                               jaNein, schreiben(spalte));
        z.felder << Feld::keins;
    };
    text("name", QStringLiteral("Der Name"), &Person::name, Feld::name);
    text("vorname", QStringLiteral("Der Vorname"), &Person::vorname, Feld::vorname);
    text("strasse", QStringLiteral("Die Strasse"), &Person::strasse, Feld::strasse);
    text("haus_nr", QStringLiteral("Die Hausnummer"), &Person::hausnummer, Feld::hausnummer);
    text("adr_zusatz", QStringLiteral("Der Adresszusatz"), &Person::zusatz, Feld::zusatz);
    text("geworben", QStringLiteral("Das Feld \"Bekannt durch\""), &Person::werbung, Feld::werbung);
    z.zeile.felder << feld(QStringLiteral("ort_fk"), QStringLiteral("Der Ort"),
                           gel([](const Person &x) { return x.ort_id; }), p.ort_id, alsZahl,
                           nachgeschlagen(QStringLiteral("select concat_ws(' ', plz, ortname) from ort "
                                                         "where ort_pk = :key")),
                           schreiben("ort_fk"));
    z.felder << Feld::ort;
    z.zeile.felder << feld(QStringLiteral("anrede_fk"), QStringLiteral("Die Anrede"),
                           gel([](const Person &x) { return x.anrede_id; }), p.anrede_id, alsZahl,
                           nachgeschlagen(QStringLiteral("select anrede_name from anrede where anrede_pk = :key")),
                           schreiben("anrede_fk"));
    z.felder << Feld::anrede;
    z.zeile.felder << feld(QStringLiteral("geburtsdatum"), QStringLiteral("Das Geburtsdatum"),
                           gel([](const Person &x) { return geburt_wert(x); }), geburt_wert(p), alsGeburt, datumText,
                           schreiben("geburtsdatum"));
    z.felder << Feld::keins;
    z.zeile.felder << feld(QStringLiteral("eintritsjahr"), QStringLiteral("Das Jahr des ersten Treffens"),
                           gel([](const Person &x) { return jahr_wert(x.jahr); }), jahr_wert(p.jahr), alsZahl, {},
                           schreiben("eintritsjahr"));
    z.felder << Feld::jahr;
    haken("eingeladen", QStringLiteral("Das Feld \"Zum Essen eingeladen\""), &Person::ehren);
    haken("geschenk", QStringLiteral("Das Feld \"Einladung versendet\""), &Person::einladung);
    haken("danke", QStringLiteral("Das Feld \"Geschenk verdankt\""), &Person::danke);
    haken("antwort", QStringLiteral("Das Feld \"Antwort erhalten\""), &Person::antwort);
    return z;
}

// A stored number row of the card.
Geplant nummer_zeile(const Person &p, int i)
{
    const Nummer &n = p.nummern.at(i);
    const Nummer *g = nullptr;
    if (p.gelesen)
        for (const Nummer &x : p.gelesen->nummern)
            if (x.telefon_pk == n.telefon_pk)
                g = &x;
    Geplant z;
    z.zeile = {QStringLiteral("telefon"), QStringLiteral("telefon_pk"), n.telefon_pk, {}, {}};
    z.satz = QStringLiteral(". Die Nummer kann nicht korrigiert werden.");
    z.weg = QStringLiteral("Die Nummer \"%1\" wurde inzwischen an anderer Stelle gelöscht").arg(n.text);
    z.zeile_nr = i;
    z.zeile.felder << feld(QStringLiteral("nummer_fk"), QStringLiteral("Die Nummerart"),
                           g ? QVariant(g->art_id) : QVariant(), n.art_id, alsZahl,
                           nachgeschlagen(QStringLiteral("select art_nummer from nummer where nummer_pk = :key")));
    z.felder << Feld::nummer_art;
    z.zeile.felder << feld(QStringLiteral("nummer"), QStringLiteral("Die Nummer"), g ? QVariant(g->text) : QVariant(),
                           n.text, alsText, {}, db_rows::textParam(n.text));
    z.felder << Feld::nummer;
    return z;
}

// Plans every row that the user changed; false when a question was left
// with Escape (or the rows could not be read, after the box), with where the
// cursor goes in offen.
bool plane_alle(QList<Geplant> &zeilen, abgleich::Antworten &antworten, Ergebnis &offen)
{
    try {
        for (Geplant &g : zeilen) {
            g.plan = abgleich::plane(g.zeile, antworten);
            if (g.plan.stand == abgleich::Plan::abgebrochen) {
                offen.feld = g.felder.value(g.plan.offen, Feld::keins);
                offen.zeile = g.zeile_nr;
                return false;
            }
        }
        return true;
    } catch (const DbError &e) {
        msg::error(fehlertext(e) + QStringLiteral(". Die Daten können nicht gespeichert werden."));
        return false;
    }
}

// Writes one planned row inside the page's transaction.
void schreibe_geplant(const Geplant &g)
{
    schritt(g.satz, [&] {
        if (g.plan.stand == abgleich::Plan::weg)
            throw DbError(g.weg);
        if (abgleich::schreibe(g.zeile, g.plan))
            return;
        if (!abgleich::vorhanden(g.zeile.tabelle, g.zeile.schluessel, g.zeile.key))
            throw DbError(g.weg);
        throw NeuPlanen{};
    });
}

// Only rows with a change of the user are planned: a row nobody on this card
// touched is left as it is stored, whatever another planner did to it.
QList<Geplant> geaenderte(QList<Geplant> zeilen)
{
    QList<Geplant> bleiben;
    for (Geplant &g : zeilen) {
        bool etwas = false;
        for (const abgleich::Feld &f : std::as_const(g.zeile.felder))
            etwas = etwas || abgleich::geaendert(f);
        if (etwas)
            bleiben << std::move(g);
    }
    return bleiben;
}

// How often a page is planned anew when other planners keep changing its rows.
constexpr int versuche = 5;

void immer_wieder_geaendert()
{
    msg::error(QStringLiteral("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals "
                              "speichern. Die Daten wurden nicht gespeichert."));
}

// Ends the page's transaction: rolled back unless body went through. When
// the connection breaks while the server has the COMMIT, gespeichert (when
// given) asks the server again whether the page was stored.
// naechster, when given and not empty, replaces the advice after a lost
// COMMIT answer.
template <typename Body>
bool als_einheit(const std::function<bool()> &gespeichert, Body &&body, const QString *naechster = nullptr)
{
    try {
        std::optional<Transaction> transaction;
        schritt(QStringLiteral(". Die Daten können nicht gespeichert werden."), [&] { transaction.emplace(); });
        body();
        schritt(QStringLiteral(". Die Daten können nicht gespeichert werden."), [&] { transaction->commit(); });
        return true;
    } catch (const Schreibfehler &f) {
        QString text = fehlertext(f.fehler);
        if (f.fehler.outcomeUnknown()) {
            std::optional<bool> stand;
            if (gespeichert) {
                try {
                    stand = gespeichert();
                } catch (const DbError &) {
                }
            }
            if (stand == true)
                return true;
            if (!stand) {
                msg::error(
                    text +
                        QStringLiteral(". Die Verbindung zur Datenbank ist beim Abschluss des Speicherns "
                                       "abgebrochen; ob die Daten gespeichert wurden, ist nicht bekannt. ") +
                        (naechster && !naechster->isEmpty()
                             ? *naechster
                             : QStringLiteral("Bitte laden Sie die Karteikarte neu und prüfen Sie sie, bevor Sie "
                                              "nochmals speichern.")),
                    f.fehler.details());
                return false;
            }
        }
        if (text != f.fehler.message() && f.satz.startsWith(QLatin1Char(' ')))
            text += QLatin1Char('.');
        msg::error(text + f.satz, f.fehler.details());
        return false;
    }
}

template <typename Body> bool als_einheit(Body &&body)
{
    return als_einheit({}, std::forward<Body>(body));
}

const QRegularExpression &spalten_muster()
{
    // "for column 'x'", "FOREIGN KEY (`x`)", "for key 'x'" or "CONSTRAINT `x`".
    static const QRegularExpression muster(
        QStringLiteral("FOREIGN KEY \\(`([^`]+)`\\)|for column '([^']+)'|for key '([^']+)'|CONSTRAINT `([^`]+)`"));
    return muster;
}

QString genanntes_feld(const QString &server)
{
    const QRegularExpressionMatch m = spalten_muster().match(server);
    if (!m.hasMatch())
        return QString();
    for (int i = 1; i <= 4; ++i)
        if (!m.captured(i).isEmpty()) {
            QString name = m.captured(i);
            // A key of another table is named "table.key" by newer servers.
            name = name.section(QLatin1Char('.'), -1);
            return feldname(name);
        }
    return QString();
}

} // namespace

bool gast_da(int person_nr)
{
    return reported(QStringLiteral(". Personendaten können nicht ausgelesen werden."), true, [&] {
        const auto da = [&] {
            QSqlQuery q = ausgefuehrt(Tdm_main::qry_person_da, {{":id", person_nr}});
            return db_rows::next(q) && integer(q, QStringLiteral("anzahl")) > 0;
        };
        try {
            return da();
        } catch (const DbError &e) {
            if (!sql_util::connectionLost(e.code()))
                throw;
            return da();
        }
    });
}

int jahr_wert(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int jahr = t.toInt(&ok);
    if (!ok)
        return -1;
    return jahr == 0 || (jahr >= 1901 && jahr <= 2155) ? jahr : -1;
}

QString feldname(const QString &spalte)
{
    static const QHash<QString, QString> namen{
        {QStringLiteral("anrede_fk"), QStringLiteral("Anrede")},
        {QStringLiteral("fk_anrede"), QStringLiteral("Anrede")},
        {QStringLiteral("ort_fk"), QStringLiteral("Ort")},
        {QStringLiteral("fk_ort"), QStringLiteral("Ort")},
        {QStringLiteral("nummer_fk"), QStringLiteral("Nummerart")},
        {QStringLiteral("fk_nummer"), QStringLiteral("Nummerart")},
        {QStringLiteral("nummer"), QStringLiteral("Nummer oder Adresse")},
        {QStringLiteral("person_fk"), QStringLiteral("Nummer (Gast)")},
        {QStringLiteral("fk_person"), QStringLiteral("Nummer (Gast)")},
        {QStringLiteral("fk_geschenk"), QStringLiteral("Nummer (Gast)")},
        {QStringLiteral("fk_person_ordnung"), QStringLiteral("Nummer (Gast)")},
        {QStringLiteral("stimme_fk"), QStringLiteral("Fest")},
        {QStringLiteral("fk_stimme"), QStringLiteral("Fest")},
        {QStringLiteral("ordnung_unique"), QStringLiteral("Fest")},
        {QStringLiteral("eintritsjahr"), QStringLiteral("Jahr erstes Treffen")},
        {QStringLiteral("in_jahr"), QStringLiteral("Jahr erstes Treffen")},
        {QStringLiteral("name"), QStringLiteral("Name")},
        {QStringLiteral("n_name"), QStringLiteral("Name")},
        {QStringLiteral("vorname"), QStringLiteral("Vorname")},
        {QStringLiteral("v_name"), QStringLiteral("Vorname")},
        {QStringLiteral("strasse"), QStringLiteral("Strasse")},
        {QStringLiteral("str"), QStringLiteral("Strasse")},
        {QStringLiteral("haus_nr"), QStringLiteral("Hausnummer")},
        {QStringLiteral("haus"), QStringLiteral("Hausnummer")},
        {QStringLiteral("adr_zusatz"), QStringLiteral("Adresszusatz")},
        {QStringLiteral("geworben"), QStringLiteral("Bekannt durch")},
        {QStringLiteral("gewob"), QStringLiteral("Bekannt durch")},
        {QStringLiteral("geburtsdatum"), QStringLiteral("Geburtsdatum")},
        {QStringLiteral("bemerkung"), QStringLiteral("Bemerkungen")},
        {QStringLiteral("was"), QStringLiteral("Geschenk (was)")},
        {QStringLiteral("wan"), QStringLiteral("Geschenk (wan)")},
    };
    return namen.value(spalte.toLower(), spalte);
}

QString fehlertext(const DbError &error)
{
    const QString feld = genanntes_feld(error.serverText());
    QString text;
    switch (error.code()) {
    case 1452:
        text = feld.isEmpty() ? QStringLiteral("Ein gewählter Eintrag ist nicht (mehr) in der Datenbank vorhanden")
                              : QStringLiteral("Der im Feld \"%1\" gewählte Eintrag ist nicht (mehr) in der Datenbank "
                                               "vorhanden")
                                    .arg(feld);
        break;
    case 1451:
        text = feld.isEmpty() ? QStringLiteral("Der Eintrag wird noch verwendet")
                              : QStringLiteral("Der Eintrag wird im Feld \"%1\" noch verwendet").arg(feld);
        break;
    case 1264:
        text = QStringLiteral("Der Wert im Feld \"%1\" liegt ausserhalb des erlaubten Bereichs")
                   .arg(feld.isEmpty() ? QStringLiteral("?") : feld);
        break;
    case 1406:
        text = QStringLiteral("Der Text im Feld \"%1\" ist zu lang").arg(feld.isEmpty() ? QStringLiteral("?") : feld);
        break;
    case 1062:
        text = QStringLiteral("Der Eintrag im Feld \"%1\" ist doppelt vorhanden")
                   .arg(feld.isEmpty() ? QStringLiteral("?") : feld);
        break;
    case 1205:
    case 1213:
        // Lock wait timeout, deadlock: another user holds the rows; the page was rolled back and can be saved again.
        text = QStringLiteral("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals "
                              "speichern");
        break;
    default:
        return error.message();
    }
    std::fprintf(stderr, "Datenbank: %d %s\n", error.code(), error.message().toLocal8Bit().constData());
    return text;
}

// A stored guest: the changed fields of its row and of its stored numbers,
// planned against what the card read, then written with the new numbers and
// the changed events in one transaction.
static Ergebnis speichere_gast(const Person &p, bool mit_nummern)
{
    QList<Geplant> alle{person_zeile(p)};
    QList<Nummer> neue;
    if (mit_nummern) {
        for (int i = 0; i < p.nummern.size(); ++i) {
            if (p.nummern.at(i).telefon_pk > 0)
                alle << nummer_zeile(p, i);
            else
                neue << p.nummern.at(i);
        }
    }
    QList<Geplant> zeilen = geaenderte(alle);
    // When the answer to the COMMIT is lost: the page is stored when every
    // planned field holds what this save wrote, the events it added are there
    // and those it removed gone, and the numbers the card did not read are
    // exactly the new ones. Saving the card again would add the new numbers a
    // second time. Anything else is not known (another planner may have
    // written meanwhile): thrown, not "no".
    const auto angekommen = [&] {
        for (const Geplant &g : std::as_const(zeilen))
            if (!abgleich::steht(g.zeile, g.plan))
                throw DbError(QString());
        const auto zugeordnet = [&](int fest) {
            QSqlQuery q = ausgefuehrt(QStringLiteral("select count(*) from ordnung where person_fk = :person and "
                                                     "stimme_fk = :kategorie"),
                                      {{":person", p.person_nr}, {":kategorie", fest}});
            return db_rows::next(q) && q.value(0).toInt() > 0;
        };
        for (int fest : p.feste)
            if (!p.feste_gelesen.contains(fest) && !zugeordnet(fest))
                throw DbError(QString());
        for (int fest : p.feste_gelesen)
            if (!p.feste.contains(fest) && zugeordnet(fest))
                throw DbError(QString());
        QSet<int> bekannt;
        for (const Nummer &n : p.gelesen ? p.gelesen->nummern : p.nummern)
            if (n.telefon_pk > 0)
                bekannt.insert(n.telefon_pk);
        QList<Nummer> offen;
        for (const Nummer &n : std::as_const(neue))
            if (!leer(n))
                offen << n;
        QSqlQuery q = ausgefuehrt(QStringLiteral("select telefon_pk, nummer_fk, ifnull(nummer, '') from telefon "
                                                 "where person_fk = :person"),
                                  {{":person", p.person_nr}});
        while (db_rows::next(q)) {
            if (bekannt.contains(q.value(0).toInt()))
                continue;
            const int art = q.value(1).toInt();
            const QString text = q.value(2).toString();
            const auto n = std::find_if(offen.cbegin(), offen.cend(),
                                        [&](const Nummer &x) { return x.art_id == art && x.text == text; });
            if (n == offen.cend())
                throw DbError(QString());
            offen.erase(n);
        }
        if (!offen.isEmpty())
            throw DbError(QString());
        return true;
    };
    abgleich::Antworten antworten;
    for (int versuch = 0; versuch < versuche; ++versuch) {
        Ergebnis offen{false, p.person_nr};
        if (!plane_alle(zeilen, antworten, offen))
            return offen;
        try {
            const bool ok = als_einheit(angekommen, [&] {
                for (const Geplant &g : std::as_const(zeilen))
                    schreibe_geplant(g);
                if (p.feste != p.feste_gelesen)
                    schreibe_feste(p.feste, p.feste_gelesen, p.person_nr);
                schreibe_nummern(neue, p.person_nr);
            });
            return Ergebnis{ok, p.person_nr};
        } catch (const NeuPlanen &) {
        }
    }
    immer_wieder_geaendert();
    return Ergebnis{false, p.person_nr};
}

Ergebnis speichere_person(const Person &eingabe, bool mit_nummern)
{
    const Person p = zusammengesetzt(eingabe);
    const bool neu = p.person_nr < 1;
    if (neu && p.feste.isEmpty()) {
        msg::warning(QStringLiteral("Daten können nicht gespeichert werden. ") +
                     QStringLiteral("Der Person wurde noch keine Kategorie zugeordnet."));
        return Ergebnis{false, p.person_nr, Feld::fest};
    }
    if (auto a = pruefe_person(p, mit_nummern))
        return abgewiesen(*a, p.person_nr);

    int person_nr = p.person_nr;
    if (!neu)
        return speichere_gast(p, mit_nummern);
    if (auto a = pruefe_prozedur(p))
        return abgewiesen(*a, p.person_nr);
    const auto neu_gespeichert = [&] {
        // A key given out inside a transaction that was rolled back is never
        // given out again: the row with it is this save, whatever name a
        // trigger gave it.
        if (person_nr < 1)
            throw DbError(QString());
        QSqlQuery q =
            ausgefuehrt(QStringLiteral("select name from person where person_pk = :prn"), {{":prn", person_nr}});
        return db_rows::next(q);
    };
    // A new card has nothing to load again: saving it once more could make
    // the guest twice.
    QString naechster;
    const bool ok = als_einheit(std::function<bool()>(neu_gespeichert), [&] {
        schritt(QStringLiteral(". Personendaten können nicht eingetragen werden."), [&] {
            person_nr = gast_zeile::einfuegen(zeilen_werte(p));
            if (person_nr < 1)
                throw DbError(QStringLiteral("Keine neue Personennummer"));
            naechster = QStringLiteral("Der neue Gast hätte die Nummer %1 bekommen: bitte suchen Sie ihn in der "
                                       "Gästeliste, bevor Sie ihn nochmals speichern.")
                            .arg(person_nr);
        });
        if (!p.bemerkung.isEmpty()) {
            schritt(QStringLiteral(" Bemerkungen können nicht gespeichert werden"), [&] {
                ausgefuehrt(Tdm_main::qry_up_bemerkung, {{":text", gespeichert_als(p.bemerkung)}, {":prn", person_nr}});
            });
        }
        schreibe_feste(p.feste, {}, person_nr);
        schreibe_nummern(p.nummern, person_nr);
    }, &naechster);
    return Ergebnis{ok, ok ? person_nr : p.person_nr};
}

Ergebnis speichere_geschenke(int person_nr, const QList<int> &gespeichert, const QList<Geschenk> &zeilen,
                             const QList<Geschenk> &gelesen)
{
    bool etwas = false;
    for (const Geschenk &g : zeilen)
        etwas = etwas || !(g.datum.trimmed().isEmpty() && g.was.trimmed().isEmpty() && g.danke.trimmed().isEmpty());
    if (person_nr < 1 && !etwas)
        return Ergebnis{true, person_nr};
    if (person_nr < 1) {
        msg::warning(QStringLiteral("Die Geschenke können erst gespeichert werden, wenn die Seite \"Name/Adresse\" "
                                    "gespeichert ist."));
        return Ergebnis{false, person_nr};
    }
    struct Zeile
    {
        int pk;
        QDate wan;
        QString was;
        bool danke;
        int nr; // the grid's row
    };
    QList<Zeile> schreiben;
    QSet<int> behalten;
    for (int i = 0; i < zeilen.size(); ++i) {
        const Geschenk &g = zeilen.at(i);
        // A row without any text is no gift: a stored one emptied is deleted.
        if (g.datum.trimmed().isEmpty() && g.was.trimmed().isEmpty() && g.danke.trimmed().isEmpty())
            continue;
        if (zeichen(g.was) > feldregeln::laenge("geschenk", "was")) {
            msg::error(QStringLiteral("Die Geschenkbeschreibung ist zulange. Er darf maximal %1 Zeichen lang sein.")
                           .arg(feldregeln::laenge("geschenk", "was")));
            return Ergebnis{false, person_nr, Feld::geschenk_was, i};
        }
        const QDate wan = geschenk_datum(g.datum);
        if (!wan.isValid())
            return abgewiesen(Abweisung{QStringLiteral("In Zeile %1 der Geschenke ist \"%2\" kein gültiges Datum "
                                                       "(Form: 24.12.2016).")
                                            .arg(i + 1)
                                            .arg(g.datum),
                                        Feld::geschenk_datum, i},
                              person_nr);
        if (g.geschenk_pk > 0 && gespeichert.contains(g.geschenk_pk))
            behalten.insert(g.geschenk_pk);
        schreiben.append({gespeichert.contains(g.geschenk_pk) ? g.geschenk_pk : 0, wan, g.was,
                          g.danke.toLower() == QLatin1String("ja"), i});
    }
    // The stored gifts the grid changed, cell by cell against the grid as read.
    QList<Geplant> alle;
    for (int k = 0; k < schreiben.size(); ++k) {
        const Zeile &z = schreiben.at(k);
        if (z.pk <= 0)
            continue;
        const Geschenk *g = nullptr;
        for (const Geschenk &x : gelesen)
            if (x.geschenk_pk == z.pk)
                g = &x;
        Geplant e;
        e.zeile = {QStringLiteral("geschenk"), QStringLiteral("geschenk_pk"), z.pk, {}, {}};
        e.satz = QStringLiteral(". Datensatz der Geschenke kann nicht korrigiert werden.");
        e.weg = QStringLiteral("Das Geschenk \"%1\" wurde inzwischen an anderer Stelle gelöscht").arg(z.was);
        e.zeile_nr = z.nr;
        e.eintrag = k;
        e.zeile.felder << feld(QStringLiteral("wan"), QStringLiteral("Das Datum des Geschenks"),
                               g ? QVariant(geschenk_datum(g->datum)) : QVariant(), QVariant(z.wan), alsDatum,
                               datumText);
        e.felder << Feld::geschenk_datum;
        e.zeile.felder << feld(QStringLiteral("was"), QStringLiteral("Die Beschreibung des Geschenks"),
                               g ? QVariant(g->was) : QVariant(), z.was, alsText, {}, db_rows::textParam(z.was));
        e.felder << Feld::geschenk_was;
        abgleich::Feld danke = feld(QStringLiteral("danke"), QStringLiteral("Der Dank für das Geschenk"),
                                    g ? QVariant(g->danke.toLower() == QLatin1String("ja")) : QVariant(), z.danke,
                                    alsBool, jaNein);
        danke.ausdruck = QStringLiteral("danke + 0");
        e.zeile.felder << danke;
        e.felder << Feld::keins;
        alle << e;
    }
    QList<Geplant> geplant = geaenderte(alle);
    // When the answer to the COMMIT is lost: the gifts are stored when the
    // guest has exactly the rows this save meant to leave. Saving the same
    // rows again would add the new ones a second time. Anything else is not
    // known (another user may have written meanwhile): thrown, not "no".
    // Removed on the card but kept at the user's word (another planner changed them).
    QSet<int> bleibt;
    const auto angekommen = [&] {
        QList<Zeile> neue;
        for (const Zeile &z : schreiben)
            if (z.pk <= 0)
                neue.append(z);
        const auto gleich = [](const Zeile &z, const QDate &wan, const QString &was, bool danke) {
            return z.wan == wan && z.was == was && z.danke == danke;
        };
        QSqlQuery q = ausgefuehrt(QStringLiteral("select geschenk_pk, wan, was, danke + 0 danke from geschenk "
                                                 "where person_fk = :prn"),
                                  {{":prn", person_nr}});
        int gesehen = 0;
        while (db_rows::next(q)) {
            const int pk = q.value(0).toInt();
            const QDate wan = q.value(1).toDate();
            const QString was = q.value(2).toString();
            const bool danke = q.value(3).toInt() != 0;
            if (bleibt.contains(pk))
                continue;
            if (gespeichert.contains(pk)) {
                const auto z = std::find_if(schreiben.cbegin(), schreiben.cend(),
                                            [pk](const Zeile &z) { return z.pk == pk; });
                if (z == schreiben.cend() || !gleich(*z, wan, was, danke))
                    throw DbError(QString());
                ++gesehen;
                continue;
            }
            const auto n =
                std::find_if(neue.cbegin(), neue.cend(), [&](const Zeile &z) { return gleich(z, wan, was, danke); });
            if (n == neue.cend())
                throw DbError(QString());
            neue.erase(n);
        }
        if (!neue.isEmpty() || gesehen != behalten.size())
            throw DbError(QString());
        return true;
    };
    abgleich::Antworten antworten;
    for (int versuch = 0; versuch < versuche; ++versuch) {
        Ergebnis offen{false, person_nr};
        if (!plane_alle(geplant, antworten, offen))
            return offen;
        // A gift removed on the card that another planner changed meanwhile
        // is deleted only when the user says so; one gone already needs nothing.
        struct Loeschen
        {
            int pk;
            QVariant wan, was, danke; // as it is stored now, the date as text
        };
        QList<Loeschen> loeschen;
        bleibt.clear();
        bool verlassen = false;
        try {
            for (int pk : gespeichert) {
                if (pk <= 0 || behalten.contains(pk))
                    continue;
                // The date as the server's text: a zero date of an older row has no QDate.
                QSqlQuery q = ausgefuehrt(QStringLiteral("select ifnull(cast(wan as char), ''), was, danke + 0 from "
                                                         "geschenk where geschenk_pk = :id and person_fk = :person"),
                                          {{":id", pk}, {":person", person_nr}});
                if (!db_rows::next(q))
                    continue;
                const Loeschen l{pk, q.value(0), q.value(1), q.value(2)};
                const Geschenk *g = nullptr;
                for (const Geschenk &x : gelesen)
                    if (x.geschenk_pk == pk)
                        g = &x;
                const bool unveraendert =
                    !g || (abgleich::gleich(alsDatum(l.wan), QVariant(geschenk_datum(g->datum))) &&
                           abgleich::gleich(alsText(l.was), g->was) &&
                           abgleich::gleich(alsBool(l.danke), QVariant(g->danke.toLower() == QLatin1String("ja"))));
                if (!unveraendert) {
                    const QString schluessel = QStringLiteral("geschenk/%1/weg/%2/%3/%4")
                                                   .arg(pk)
                                                   .arg(l.wan.toString(), l.was.toString(), l.danke.toString());
                    if (!antworten.contains(schluessel)) {
                        const msg::Answer a = msg::askConflict(
                            QStringLiteral("Das Geschenk \"%1\" wurde inzwischen an anderer Stelle geändert, es ist "
                                           "jetzt: %2, \"%3\", verdankt: %4. Soll es trotzdem gelöscht werden? Nein "
                                           "behält das Geschenk.")
                                .arg(g->was, datumText(alsDatum(l.wan)), l.was.toString(), jaNein(alsBool(l.danke))));
                        if (a == msg::Answer::Cancel) {
                            verlassen = true;
                            break;
                        }
                        antworten.insert(schluessel, a == msg::Answer::Yes);
                    }
                    if (!antworten.value(schluessel)) {
                        bleibt.insert(pk);
                        continue;
                    }
                }
                loeschen << l;
            }
        } catch (const DbError &e) {
            msg::error(fehlertext(e) + QStringLiteral(". Die Daten können nicht gespeichert werden."));
            return Ergebnis{false, person_nr};
        }
        if (verlassen)
            return Ergebnis{false, person_nr, Feld::geschenk_was, -1};
        // What a stored gift will hold: the planned cells as typed, the others
        // as the server holds them (another planner's value kept).
        for (const Geplant &g : std::as_const(geplant)) {
            if (g.plan.stand == abgleich::Plan::weg)
                continue;
            Zeile &z = schreiben[g.eintrag];
            const auto geschrieben = [&](const QString &spalte) {
                return std::any_of(g.plan.setzen.cbegin(), g.plan.setzen.cend(),
                                   [&](const abgleich::Plan::Setzen &x) { return x.spalte == spalte; });
            };
            if (!geschrieben(QStringLiteral("wan")))
                z.wan = g.plan.jetzt.value(0).toDate();
            if (!geschrieben(QStringLiteral("was")))
                z.was = g.plan.jetzt.value(1).toString();
            if (!geschrieben(QStringLiteral("danke")))
                z.danke = g.plan.jetzt.value(2).toBool();
        }
        try {
            const bool ok = als_einheit(angekommen, [&] {
                for (const Loeschen &l : std::as_const(loeschen)) {
                    schritt(QStringLiteral(". Datensatz kann nicht aus der Tabelle Geschenke gelöscht werden."), [&] {
                        // Only as it was when planned; changed again, the page is planned anew.
                        QSqlQuery q = ausgefuehrt(
                            QStringLiteral(
                                "delete from geschenk where geschenk_pk = :id and person_fk = :person "
                                "and binary ifnull(cast(wan as char), '') = binary :wan and binary was = binary :was "
                                "and danke + 0 <=> :danke"),
                            {{":id", l.pk},
                             {":person", person_nr},
                             {":wan", l.wan},
                             {":was", l.was},
                             {":danke", l.danke}});
                        if (q.numRowsAffected() < 1 && abgleich::vorhanden(QStringLiteral("geschenk"),
                                                                            QStringLiteral("geschenk_pk"), l.pk))
                            throw NeuPlanen{};
                    });
                }
                for (const Geplant &g : std::as_const(geplant))
                    schreibe_geplant(g);
                for (const Zeile &z : schreiben) {
                    if (z.pk > 0)
                        continue;
                    schritt(QStringLiteral(". Datensatz Geschenk kann nicht in DB geschrieben werden."), [&] {
                        ausgefuehrt(Tdm_main::qry_geschenk_in, {{":pers_nr", person_nr},
                                                                {":datum", z.wan},
                                                                {":was", z.was},
                                                                {":danke", z.danke}});
                    });
                }
            });
            return Ergebnis{ok, person_nr};
        } catch (const NeuPlanen &) {
        }
    }
    immer_wieder_geaendert();
    return Ergebnis{false, person_nr};
}

Ergebnis speichere_bemerkung(int person_nr, const QString &text, const std::optional<QString> &gelesen)
{
    if (person_nr < 1) {
        msg::warning(QStringLiteral("Die Bemerkungen werden mit der neuen Person gespeichert: bitte zuerst die Seite "
                                    "\"Name/Adresse\" speichern. Die Bemerkungen bleiben auf der Karteikarte."));
        return Ergebnis{false, person_nr};
    }
    if (zu_lang(text))
        return abgewiesen(Abweisung{QStringLiteral("Die Bemerkungen sind zu lang."), Feld::bemerkung}, person_nr);
    Geplant b;
    b.zeile = {QStringLiteral("person"), QStringLiteral("person_pk"), person_nr, {}, {}};
    b.satz = QStringLiteral(" Bemerkungen können nicht gespeichert werden");
    b.weg = QStringLiteral("Die Person wurde inzwischen an anderer Stelle gelöscht.");
    b.zeile.felder << feld(QStringLiteral("bemerkung"), QStringLiteral("Die Bemerkung"),
                           gelesen ? QVariant(*gelesen) : QVariant(), text, alsBemerkung, {},
                           QVariant(gespeichert_als(text)));
    b.felder << Feld::bemerkung;
    QList<Geplant> geplant = geaenderte({b});
    abgleich::Antworten antworten;
    for (int versuch = 0; versuch < versuche; ++versuch) {
        Ergebnis offen{false, person_nr};
        if (!plane_alle(geplant, antworten, offen))
            return offen;
        try {
            const bool ok = als_einheit([&] {
                for (const Geplant &g : std::as_const(geplant))
                    schreibe_geplant(g);
            });
            return Ergebnis{ok, person_nr};
        } catch (const NeuPlanen &) {
        }
    }
    immer_wieder_geaendert();
    return Ergebnis{false, person_nr};
}

bool loesche_nummer(int telefon_pk, int person_nr, const std::optional<Nummer> &gelesen)
{
    QVariant art, text;
    if (gelesen) {
        try {
            QSqlQuery q = ausgefuehrt(QStringLiteral("select nummer_fk, nummer from telefon where telefon_pk = :id and "
                                                     "person_fk = :person"),
                                      {{":id", telefon_pk}, {":person", person_nr}});
            if (db_rows::next(q)) {
                art = q.value(0);
                text = q.value(1);
            }
        } catch (const DbError &e) {
            msg::error(fehlertext(e) + QStringLiteral(". Die Nummer kann nicht gelöscht werden."));
            return false;
        }
        if (art.isValid() && (alsZahl(art).toInt() != gelesen->art_id || alsText(text).toString() != gelesen->text)) {
            const QString jetzt =
                nachgeschlagen(QStringLiteral("select art_nummer from nummer where nummer_pk = :key"))(art);
            if (msg::askConflict(QStringLiteral("Die Nummer \"%1\" wurde inzwischen an anderer Stelle geändert, sie "
                                                "ist jetzt: %2 \"%3\". Soll sie trotzdem gelöscht werden? Nein "
                                                "behält die Nummer.")
                                     .arg(gelesen->text, jetzt, alsText(text).toString())) != msg::Answer::Yes)
                return false;
        }
    }
    return als_einheit([&] {
        schritt(QStringLiteral(". Die Nummer kann nicht gelöscht werden."), [&] {
            if (!art.isValid()) {
                ausgefuehrt(Tdm_main::qry_telefon_delete, {{":id", telefon_pk}, {":person", person_nr}});
                return;
            }
            // Only as the user saw it when answering.
            QSqlQuery q = ausgefuehrt(QStringLiteral("delete from telefon where telefon_pk = :id and person_fk = "
                                                     ":person and nummer_fk <=> :art and binary ifnull(nummer, '') = "
                                                     "binary :nummer"),
                                      {{":id", telefon_pk}, {":person", person_nr}, {":art", art}, {":nummer", text}});
            if (q.numRowsAffected() < 1 &&
                abgleich::vorhanden(QStringLiteral("telefon"), QStringLiteral("telefon_pk"), telefon_pk))
                throw DbError(QStringLiteral("Die Nummer wurde inzwischen nochmals geändert. Bitte die Karteikarte "
                                             "neu laden"));
        });
    });
}

QDate geschenk_datum(const QString &text)
{
    // Four digits from 1000: a DATE column holds no earlier year.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.([1-9]\\d{3})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

} // namespace karte
