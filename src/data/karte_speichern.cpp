#include "karte_speichern.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "db_rows.h"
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

// An update that changed no row: either the values were already stored or a
// second user deleted the row meanwhile. The latter must not count as saved,
// or the typed values would be lost without a word.
void noch_da(const QSqlQuery &update, const char *tabelle, const char *schluessel, int pk, const QString &weg)
{
    if (update.numRowsAffected() > 0)
        return;
    QSqlQuery q = vorbereitet(QStringLiteral("select count(*) as n from %1 where %2 = :pk")
                                  .arg(QLatin1String(tabelle), QLatin1String(schluessel)));
    q.bindValue(QStringLiteral(":pk"), pk);
    exec(q);
    if (!db_rows::next(q) || integer(q, QStringLiteral("n")) < 1)
        throw DbError(weg);
}

// A new row without kind and text is no number (a guest without numbers shows one such row).
bool leer(const Nummer &n)
{
    return n.telefon_pk <= 0 && n.art_id <= 0 && n.text.trimmed().isEmpty();
}

// Characters as the server counts them: an emoji is one, not two UTF-16 units.
qsizetype zeichen(const QString &text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

std::optional<Abweisung> laenge(const QString &text, int maximal, const QString &feld, Feld f)
{
    if (zeichen(text) <= maximal)
        return std::nullopt;
    return Abweisung{QStringLiteral("Das Feld \"%1\" darf höchstens %2 Zeichen lang sein, es hat %3.")
                         .arg(feld)
                         .arg(maximal)
                         .arg(zeichen(text)),
                     f};
}

// The remark as stored: every line break as CR LF.
QString gespeichert_als(const QString &bemerkung)
{
    return QString(bemerkung).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// A text column holds 65535 bytes of the stored form, the added CRs included.
bool zu_lang(const QString &bemerkung)
{
    return gespeichert_als(bemerkung).toUtf8().size() > 65535;
}

std::optional<Abweisung> pruefe_person(const Person &p, bool mit_nummern)
{
    const std::pair<const QString *, std::tuple<int, QString, Feld>> texte[] = {
        {&p.name, {50, QStringLiteral("Name"), Feld::name}},
        {&p.vorname, {30, QStringLiteral("Vorname"), Feld::vorname}},
        {&p.strasse, {100, QStringLiteral("Strasse"), Feld::strasse}},
        {&p.hausnummer, {10, QStringLiteral("Hausnummer"), Feld::hausnummer}},
        {&p.zusatz, {50, QStringLiteral("Adresszusatz"), Feld::zusatz}},
        {&p.werbung, {50, QStringLiteral("Bekannt durch"), Feld::werbung}},
    };
    for (const auto &[text, regel] : texte)
        if (auto a = laenge(*text, std::get<0>(regel), std::get<1>(regel), std::get<2>(regel)))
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
            if (auto a = laenge(n.text, 50, QStringLiteral("Nummer oder Adresse"), Feld::nummer)) {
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

void schreibe_nummern(const QList<Nummer> &nummern, int person_nr)
{
    for (const Nummer &n : nummern) {
        if (leer(n))
            continue;
        if (n.telefon_pk > 0) {
            schritt(QStringLiteral(". Die Nummer kann nicht korrigiert werden."), [&] {
                QSqlQuery q = ausgefuehrt(Tdm_main::qry_telefon_update,
                                          {{":nummer_art", n.art_id}, {":nummer", n.text}, {":id", n.telefon_pk}});
                noch_da(q, "telefon", "telefon_pk", n.telefon_pk,
                        QStringLiteral("Die Nummer \"%1\" wurde inzwischen an anderer Stelle gelöscht").arg(n.text));
            });
        } else {
            schritt(QStringLiteral(". Die Nummer kann nicht abgelegt werden."), [&] {
                ausgefuehrt(Tdm_main::qry_telefon_in,
                            {{":nummer_art", n.art_id}, {":person", person_nr}, {":nummer", n.text}});
            });
        }
    }
}

void schreibe_feste(const QList<int> &feste, int person_nr)
{
    schritt(QStringLiteral(" Die Kategorien zur Person können nicht gelöscht werden."), [&] {
        ausgefuehrt(Tdm_main::qry_del_kat, {{":person", person_nr}});
    });
    for (int fest : feste) {
        schritt(QStringLiteral(" Der Person können keine Kategorien zugewisen werden."), [&] {
            ausgefuehrt(Tdm_main::qry_kat_in, {{":person", person_nr}, {":kategorie", fest}});
        });
    }
}

QVariant geburt(const Person &p)
{
    return p.hat_geburt ? p.geburt : nullDate();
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

Ergebnis speichere_person(const Person &p, bool mit_nummern)
{
    const bool neu = p.person_nr < 1;
    if (neu && p.feste.isEmpty()) {
        msg::warning(QStringLiteral("Daten können nicht gespeichert werden. ") +
                     QStringLiteral("Der Person wurde noch keine Kategorie zugeordnet."));
        return Ergebnis{false, p.person_nr, Feld::fest};
    }
    if (auto a = pruefe_person(p, mit_nummern))
        return abgewiesen(*a, p.person_nr);

    int person_nr = p.person_nr;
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
    const bool ok = als_einheit(neu ? std::function<bool()>(neu_gespeichert) : nullptr, [&] {
        if (neu) {
            schritt(QStringLiteral(". Personendaten können nicht eingetragen werden."), [&] {
                ausgefuehrt(Tdm_main::stp_person_in_call, {{":STR", p.strasse},
                                                           {":w_ORT", p.ort_id},
                                                           {":N_NAME", p.name},
                                                           {":V_NAME", p.vorname},
                                                           {":GEB_DAT", geburt(p)},
                                                           {":IN_JAHR", jahr_wert(p.jahr)},
                                                           {":EHREN", p.ehren},
                                                           {":ANREDE", p.anrede_id},
                                                           {":HAUS", p.hausnummer},
                                                           {":GEWOB", p.werbung},
                                                           {":ADR_ZUSATZ", p.zusatz},
                                                           {":GESCHENK", p.einladung},
                                                           {":DANKE", p.danke},
                                                           {":antwort", p.antwort}});
                QSqlQuery key = run(Tdm_main::stp_person_in_key);
                person_nr = db_rows::next(key) ? integer(key, QStringLiteral("person_Nr")) : 0;
                if (person_nr < 1)
                    throw DbError(QStringLiteral("Keine neue Personennummer"));
                naechster = QStringLiteral("Der neue Gast hätte die Nummer %1 bekommen: bitte suchen Sie ihn in der "
                                           "Gästeliste, bevor Sie ihn nochmals speichern.")
                                .arg(person_nr);
            });
            if (!p.bemerkung.isEmpty()) {
                schritt(QStringLiteral(" Bemerkungen können nicht gespeichert werden"), [&] {
                    ausgefuehrt(Tdm_main::qry_up_bemerkung,
                                {{":text", gespeichert_als(p.bemerkung)}, {":prn", person_nr}});
                });
            }
        } else {
            schritt(QStringLiteral(". Personendaten können nicht korrigiert werden."), [&] {
                QSqlQuery q = ausgefuehrt(Tdm_main::qry_person_ubdate, {{":name", p.name},
                                                                        {":vname", p.vorname},
                                                                        {":str", p.strasse},
                                                                        {":ort", p.ort_id},
                                                                        {":adrz", p.zusatz},
                                                                        {":hnr", p.hausnummer},
                                                                        {":geb_dat", geburt(p)},
                                                                        {":ehren", p.ehren ? 1 : 0},
                                                                        {":in_jahr", jahr_wert(p.jahr)},
                                                                        {":werbung", p.werbung},
                                                                        {":anrede", p.anrede_id},
                                                                        {":prn", p.person_nr},
                                                                        {":geschenk", p.einladung ? 1 : 0},
                                                                        {":danke", p.danke ? 1 : 0},
                                                                        {":antwort", p.antwort ? 1 : 0}});
                noch_da(q, "person", "person_pk", p.person_nr,
                        QStringLiteral("Die Person wurde inzwischen an anderer Stelle gelöscht"));
            });
        }
        if (neu || p.feste != p.feste_gelesen)
            schreibe_feste(p.feste, person_nr);
        if (neu || mit_nummern)
            schreibe_nummern(p.nummern, person_nr);
    }, &naechster);
    return Ergebnis{ok, ok ? person_nr : p.person_nr};
}

Ergebnis speichere_geschenke(int person_nr, const QList<int> &gespeichert, const QList<Geschenk> &zeilen)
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
    };
    QList<Zeile> schreiben;
    QSet<int> behalten;
    for (int i = 0; i < zeilen.size(); ++i) {
        const Geschenk &g = zeilen.at(i);
        // A row without any text is no gift: a stored one emptied is deleted.
        if (g.datum.trimmed().isEmpty() && g.was.trimmed().isEmpty() && g.danke.trimmed().isEmpty())
            continue;
        if (zeichen(g.was) > 250) {
            msg::error(QStringLiteral("Die Geschenkbeschreibung ist zulange. Er darf maximal 250 Zeichen lang sein."));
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
                          g.danke.toLower() == QLatin1String("ja")});
    }
    // When the answer to the COMMIT is lost: the gifts are stored when the
    // guest has exactly the rows this save meant to leave. Saving the same
    // rows again would add the new ones a second time. Anything else is not
    // known (another user may have written meanwhile): thrown, not "no".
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
    const bool ok = als_einheit(angekommen, [&] {
        for (int pk : gespeichert) {
            if (pk <= 0 || behalten.contains(pk))
                continue;
            schritt(QStringLiteral(". Datensatz kann nicht aus der Tabelle Geschenke gelöscht werden."), [&] {
                ausgefuehrt(Tdm_main::qry_geschenk_del, {{":id", pk}, {":person", person_nr}});
            });
        }
        for (const Zeile &z : schreiben) {
            if (z.pk > 0) {
                schritt(QStringLiteral(". Datensatz der Geschenke kann nicht korrigiert werden."), [&] {
                    QSqlQuery q = ausgefuehrt(Tdm_main::qry_geschenk_up,
                                              {{":wan", z.wan}, {":was", z.was}, {":danke", z.danke}, {":pk", z.pk}});
                    noch_da(q, "geschenk", "geschenk_pk", z.pk,
                            QStringLiteral("Das Geschenk \"%1\" wurde inzwischen an anderer Stelle gelöscht")
                                .arg(z.was));
                });
            } else {
                schritt(QStringLiteral(". Datensatz Geschenk kann nicht in DB geschrieben werden."), [&] {
                    ausgefuehrt(Tdm_main::qry_geschenk_in,
                                {{":pers_nr", person_nr}, {":datum", z.wan}, {":was", z.was}, {":danke", z.danke}});
                });
            }
        }
    });
    return Ergebnis{ok, person_nr};
}

Ergebnis speichere_bemerkung(int person_nr, const QString &text)
{
    if (person_nr < 1) {
        msg::warning(QStringLiteral("Die Bemerkungen werden mit der neuen Person gespeichert: bitte zuerst die Seite "
                                    "\"Name/Adresse\" speichern. Die Bemerkungen bleiben auf der Karteikarte."));
        return Ergebnis{false, person_nr};
    }
    if (zu_lang(text))
        return abgewiesen(Abweisung{QStringLiteral("Die Bemerkungen sind zu lang."), Feld::bemerkung}, person_nr);
    const bool ok = als_einheit([&] {
        schritt(QStringLiteral(" Bemerkungen können nicht gespeichert werden"), [&] {
            ausgefuehrt(Tdm_main::qry_up_bemerkung, {{":text", gespeichert_als(text)}, {":prn", person_nr}});
        });
    });
    return Ergebnis{ok, person_nr};
}

bool loesche_nummer(int telefon_pk, int person_nr)
{
    return als_einheit([&] {
        schritt(QStringLiteral(". Die Nummer kann nicht gelöscht werden."), [&] {
            ausgefuehrt(Tdm_main::qry_telefon_delete, {{":id", telefon_pk}, {":person", person_nr}});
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
