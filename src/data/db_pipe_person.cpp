/*
 * Reads, adds, changes and deletes a guest's card, and finds out before a deletion what would go
 * with it. Adding and changing hand one row to gast_zeile inside a transaction. For deleting,
 * loesch_umfang counts what hangs on the guest, loesch_frage words the question from that count,
 * and del_person takes the same LoeschUmfang, so that loeschen can count again under lock and
 * refuse if there is more than the user was told. Question and refusal share the wording of
 * umfang_teile.
 */
#include "db_pipe.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "db_rows.h"
#include "feldregeln.h"
#include "gast_zeile.h"
#include "platform/messages.h"

#include <QVariant>

using namespace db_access;

// Returns nummer whether or not the guest exists; -1 is kept for database errors, so a missing
// guest shows only in the empty fields. The references are filled after exec, so an error up to
// that point leaves them as the caller had them.
int db_pipe::get_person(int nummer, int &ort_fk, QString &name, QString &vorname, QString &str_name, QString &plz,
                        QString &ortname, QDate &geburtsdatum, int &eintritsjahr, bool &eingeladen, QString &haus_nr,
                        int &anrede_fk, QString &geworben, QString &adr_zusatz, QString &anrede_name, bool &geschenk,
                        bool &danke, bool &antwort)
{
    return reported(QStringLiteral(". Personendaten können nicht ausgelesen werden."), -1, [&] {
        QSqlQuery query = prepare(Tdm_main::qry_person);
        query.bindValue(QStringLiteral(":pnummer"), nummer);
        exec(query);
        // Without a row (no guest, or its place or salutation row is missing
        // from the view) every field reads empty; the number still comes back.
        if (!db_rows::next(query)) {
            // Every output is set here too, so a caller that reuses its variables does not keep
            // the previous guest's values. A new field has to be added in both branches.
            ort_fk = 0;
            name.clear();
            vorname.clear();
            str_name.clear();
            plz.clear();
            ortname.clear();
            geburtsdatum = nullDate();
            eintritsjahr = 0;
            eingeladen = false;
            haus_nr.clear();
            geworben.clear();
            adr_zusatz.clear();
            anrede_fk = 0;
            anrede_name.clear();
            geschenk = false;
            danke = false;
            antwort = false;
            return nummer;
        }
        ort_fk = integer(query, QStringLiteral("ort_fk"));
        name = text(query, QStringLiteral("name"));
        vorname = text(query, QStringLiteral("vorname"));
        str_name = text(query, QStringLiteral("str_name"));
        plz = text(query, QStringLiteral("plz"));
        ortname = text(query, QStringLiteral("ortname"));
        geburtsdatum = date(query, QStringLiteral("geburtsdatum"));
        eintritsjahr = integer(query, QStringLiteral("eintritsjahr"));
        eingeladen = boolean(query, QStringLiteral("eingeladen"));
        haus_nr = text(query, QStringLiteral("haus_nr"));
        geworben = text(query, QStringLiteral("geworben"));
        adr_zusatz = text(query, QStringLiteral("adr_zusatz"));
        anrede_fk = integer(query, QStringLiteral("anrede_fk"));
        anrede_name = text(query, QStringLiteral("anrede_name"));
        geschenk = boolean(query, QStringLiteral("geschenk"));
        danke = boolean(query, QStringLiteral("danke"));
        antwort = boolean(query, QStringLiteral("antwort"));
        return nummer;
    });
}

int db_pipe::put_person(const QString &strasse, int ort_fk, const QString &name, const QString &vorname,
                        bool hat_geburtsdatum, const QDate &geburtsdatum, int eintritsjahr, bool eingeladen,
                        int anrede_fk, const QString &haus_nr, const QString &geworben, const QString &adr_zusatz,
                        bool geschenk, bool danke, bool antwort)
{
    return reported(QStringLiteral(". Personendaten können nicht eingetragen werden."), -1, [&] {
        Transaction transaction;
        // The braces fill the fields by position. Neighbours such as name and vorname, or
        // geschenk, danke and antwort, share a type, so a swap would compile and store values in
        // the wrong place.
        const int person_Nr = gast_zeile::einfuegen({strasse, ort_fk, name, vorname, hat_geburtsdatum, geburtsdatum,
                                                     eintritsjahr, eingeladen, anrede_fk, haus_nr, geworben,
                                                     adr_zusatz, geschenk, danke, antwort});
        transaction.commit();
        return person_Nr;
    });
}

int db_pipe::up_person(int nummer, const QString &name, const QString &vorname, const QString &strasse, int ort_fk,
                       const QString &adr_zusatz, const QString &haus_nr, bool hat_geburtsdatum,
                       const QDate &geburtsdatum, bool eingeladen, int eintritsjahr, const QString &geworben,
                       int anrede_fk, bool geschenk, bool danke, bool antwort)
{
    return reported(QStringLiteral(". Personendaten können nicht korrigiert werden."), -1, [&] {
        Transaction transaction;
        // Same field order as in put_person, which is not the order of this method's parameters:
        // adr_zusatz is the sixth parameter but the twelfth value in the braces.
        gast_zeile::aendern(nummer, {strasse, ort_fk, name, vorname, hat_geburtsdatum, geburtsdatum, eintritsjahr,
                                     eingeladen, anrede_fk, haus_nr, geworben, adr_zusatz, geschenk, danke, antwort});
        transaction.commit();
        return nummer;
    });
}

// Announces no gifts, so a guest who still has one is refused and the user is told to delete the
// gifts first.
int db_pipe::del_person(int nummer)
{
    return del_person(nummer, 0);
}

// Only the gift count is checked against what the user was told; false skips the locks and the
// comparison for events, numbers, seats and wishes.
int db_pipe::del_person(int nummer, int geschenkeGesagt)
{
    LoeschUmfang gefragt;
    gefragt.geschenke = geschenkeGesagt;
    return loeschen(nummer, gefragt, false);
}

// gefragt has to be the LoeschUmfang the user's question was built from, since anything beyond it
// stops the deletion.
int db_pipe::del_person(int nummer, const LoeschUmfang &gefragt)
{
    return loeschen(nummer, gefragt, true);
}

// Works in one transaction and in a fixed order: with alles lock and compare, then count the gifts
// under lock, delete them, delete the person, commit. A refusal shows its own message and returns
// -1 before anything is deleted. gefragt is an upper limit, not an exact match: finding less than
// announced does not stop the deletion.
int db_pipe::loeschen(int nummer, const LoeschUmfang &gefragt, bool alles)
{
    const int geschenkeGesagt = gefragt.geschenke;
    // Begins with a blank because the refusals below put it behind their own text.
    const QString satz = QStringLiteral(" Mitglied konnte nicht aus der Datenbank entfernt werden");
    return reported(satz, -1, [&] {
        Transaction transaction;
        if (alles) {
            // Held until the end: a number, event, gift or guest-list row
            // added by another planner waits for the parent row (its key),
            // a seat or wish for the guest-list and seat rows.
            QSqlQuery person = prepare(QStringLiteral("select person_pk from person where person_pk = :id for update"));
            person.bindValue(QStringLiteral(":id"), nummer);
            exec(person);
            if (umfang_sitzplan()) {
                // The locks cover the guest's seating rows even where no table is set yet. They
                // are taken before umfang_lesen counts; otherwise the rows could change between
                // the count and the deletion.
                for (const char *sql :
                     {"select gast_pk from gast where person_fk = :id for update",
                      "select s.gast_fk from sp_gast s join gast g on g.gast_pk = s.gast_fk where g.person_fk = :id "
                      "for update",
                      "select w.gast_a from sp_wunsch w join gast g on g.gast_pk in (w.gast_a, w.gast_b) where "
                      "g.person_fk = :id for update"}) {
                    QSqlQuery sperre = prepare(QString::fromLatin1(sql));
                    sperre.bindValue(QStringLiteral(":id"), nummer);
                    exec(sperre);
                }
            }
            LoeschUmfang jetzt;
            umfang_lesen(nummer, jetzt);
            // Events are compared by number, not by name: 2 announced and 3 found stops, 2
            // announced and 1 found goes on. Gifts are left out because their own check below runs
            // for both values of alles.
            if (jetzt.feste.size() > gefragt.feste.size() || jetzt.nummern > gefragt.nummern ||
                jetzt.plaetze > gefragt.plaetze || jetzt.wuensche > gefragt.wuensche) {
                msg::error(QStringLiteral("Auf der Karteikarte steht inzwischen mehr, als gefragt (jetzt: %1). Nichts "
                                          "gelöscht; bitte noch einmal löschen.")
                               .arg(umfang_teile(jetzt).join(QStringLiteral("; "))) +
                           satz);
                return -1;
            }
        }
        // Gifts do not go with their guest by themselves (the table refuses
        // it): only those the user was told of go, read under lock so none
        // is added between the count and the deletion.
        QSqlQuery geschenke = prepare(QStringLiteral("select count(*) from geschenk where person_fk = :id for update"));
        geschenke.bindValue(QStringLiteral(":id"), nummer);
        exec(geschenke);
        const int anzahl = geschenke.next() ? geschenke.value(0).toInt() : 0;
        // With 2 gifts announced, 3 found are refused, while 2, 1 or 0 go on. With none announced,
        // a single gift is enough to refuse.
        if (anzahl > geschenkeGesagt) {
            const QString wieviele =
                anzahl == 1 ? QStringLiteral("1 Geschenk") : QStringLiteral("%1 Geschenke").arg(anzahl);
            // The first text is for callers that announced no gifts and did not ask for
            // everything; in the other cases the number has grown since the question, so the user
            // is sent back to ask again.
            msg::error(
                (geschenkeGesagt == 0 && !alles
                     ? QStringLiteral("Der Gast hat noch %1 auf seiner Karteikarte. Bitte zuerst auf der Seite "
                                      "Geschenk die Geschenke löschen und die Karte speichern.")
                           .arg(wieviele)
                     : QStringLiteral("Der Gast hat inzwischen %1 auf seiner Karteikarte, mehr als gefragt. Nichts "
                                      "gelöscht; bitte noch einmal löschen.")
                           .arg(wieviele)) +
                satz);
            return -1;
        }
        if (anzahl > 0) {
            QSqlQuery weg = prepare(QStringLiteral("delete from geschenk where person_fk = :id"));
            weg.bindValue(QStringLiteral(":id"), nummer);
            exec(weg);
        }
        QSqlQuery query = prepare(Tdm_main::qry_delete_person);
        query.bindValue(QStringLiteral(":id"), nummer);
        exec(query);
        try {
            transaction.commit();
        } catch (const DbError &e) {
            if (!e.outcomeUnknown())
                throw;
            // The server may have deleted the guest before the answer was
            // lost: whether the row is still there tells, on a new connection.
            bool weg = false;
            try {
                QSqlQuery da = prepare(QStringLiteral("select count(*) from person where person_pk = :id"));
                da.bindValue(QStringLiteral(":id"), nummer);
                exec(da);
                // Gone only if the count was read and is 0; a guest still there means that the
                // commit did not take effect.
                weg = da.next() && da.value(0).toInt() == 0;
            } catch (const DbError &) {
                // Not "could not be removed": it may well have been.
                msg::error(e.message() +
                           QStringLiteral(" Ob der Gast gelöscht wurde, ist nicht bekannt; bitte prüfen Sie die "
                                          "Gästeliste."));
                return -1;
            }
            // The inner handler is over by now, so this throws the commit's error again and the
            // caller gets -1. If the guest is gone, the deletion counts as done and the number is
            // returned.
            if (!weg)
                throw;
        }
        return nummer;
    });
}

// Resets umfang first, because umfang_lesen appends to it. An unknown number is no error: true
// comes back with an empty name. Nothing is locked here, which is why loeschen counts again.
bool db_pipe::loesch_umfang(int nummer, LoeschUmfang &umfang)
{
    umfang = LoeschUmfang{};
    return reported(QStringLiteral(" Mitglied konnte nicht aus der Datenbank entfernt werden"), false, [&] {
        umfang_lesen(nummer, umfang);
        return true;
    });
}

bool db_pipe::umfang_sitzplan()
{
    // The seating program's tables exist once it was used on this database.
    QSqlQuery sitz = prepare(QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                                            "database() and table_name in ('sp_gast', 'sp_wunsch')"));
    exec(sitz);
    // Both tables must be there: the statements that depend on this check use both, so with only
    // one of them the seating part is left out.
    return sitz.next() && sitz.value(0).toInt() == 2;
}

// Expects a fresh LoeschUmfang: events are appended, and a missing guest returns before anything
// is set. Database errors pass through to the caller, and both callers run this inside reported.
void db_pipe::umfang_lesen(int nummer, LoeschUmfang &umfang)
{
    {
        QSqlQuery name = prepare(QStringLiteral("select name, vorname from person where person_pk = :id"));
        name.bindValue(QStringLiteral(":id"), nummer);
        exec(name);
        if (!name.next())
            return;
        umfang.name = name.value(0).toString() + QLatin1Char(' ') + name.value(1).toString();
        QSqlQuery feste = prepare(QStringLiteral("select c.art_stimme from ordnung b join stimme c on c.stimme_pk = "
                                                 "b.stimme_fk where b.person_fk = :id order by c.stimme_pk"));
        feste.bindValue(QStringLiteral(":id"), nummer);
        exec(feste);
        while (feste.next())
            umfang.feste << feste.value(0).toString();
        // Two separate counts in one row. Joining both tables instead would multiply them: 2
        // numbers and 3 gifts would give 6 rows.
        QSqlQuery zahlen = prepare(QStringLiteral("select (select count(*) from telefon where person_fk = :a), "
                                                  "(select count(*) from geschenk where person_fk = :b)"));
        zahlen.bindValue(QStringLiteral(":a"), nummer);
        zahlen.bindValue(QStringLiteral(":b"), nummer);
        exec(zahlen);
        if (zahlen.next()) {
            umfang.nummern = zahlen.value(0).toInt();
            umfang.geschenke = zahlen.value(1).toInt();
        }
        if (umfang_sitzplan()) {
            // A seat counts only once a table is set, so a guest listed without one adds nothing
            // to plaetze. A wish counts whichever of its two sides the guest is on.
            QSqlQuery plaetze = prepare(QStringLiteral(
                "select (select count(*) from sp_gast s join gast g on g.gast_pk = s.gast_fk where g.person_fk = :a "
                "and s.tisch_fk is not null), (select count(*) from sp_wunsch w join gast g on g.gast_pk in "
                "(w.gast_a, w.gast_b) where g.person_fk = :b)"));
            plaetze.bindValue(QStringLiteral(":a"), nummer);
            plaetze.bindValue(QStringLiteral(":b"), nummer);
            exec(plaetze);
            if (plaetze.next()) {
                umfang.plaetze = plaetze.value(0).toInt();
                umfang.wuensche = plaetze.value(1).toInt();
            }
        }
    }
}

// Gives one part for each kind that is present, in a fixed order; an empty list means that only
// the card itself goes.
QStringList db_pipe::umfang_teile(const LoeschUmfang &umfang)
{
    // Only 1 takes the singular: "1 Nummer", but "3 Geschenke". fromUtf8 is needed for the umlaut
    // in words such as Sitzplätze.
    auto zahl = [](int n, const char *eins, const char *viele) -> QString {
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? eins : viele);
    };
    QStringList mit;
    // The + binds tighter than <<, so the phrase and the joined event names go into the list as
    // one part.
    if (!umfang.feste.isEmpty())
        // The guest leaves the events; the events themselves stay.
        mit << (umfang.feste.size() == 1 ? QStringLiteral("der Platz auf der Gästeliste des Festes ")
                                         : QStringLiteral("die Plätze auf den Gästelisten der Feste ")) +
                   feldregeln::einzeilig(umfang.feste.join(QStringLiteral(", ")));
    if (umfang.nummern > 0)
        mit << zahl(umfang.nummern, "Nummer", "Nummern");
    if (umfang.geschenke > 0)
        mit << zahl(umfang.geschenke, "Geschenk", "Geschenke");
    if (umfang.plaetze > 0)
        mit << zahl(umfang.plaetze, "Sitzplatz", "Sitzplätze");
    if (umfang.wuensche > 0)
        mit << zahl(umfang.wuensche, "Sitzwunsch", "Sitzwünsche");
    return mit;
}

// Without parts the question ends after the name. A guest with one number and nothing else gets
// the added sentence "Mit der Karteikarte werden gelöscht: 1 Nummer."
QString db_pipe::loesch_frage(const LoeschUmfang &umfang)
{
    // Stored names may hold direction marks, which would turn the question
    // around in its box.
    QString frage = QStringLiteral("Soll das Mitglied '") + feldregeln::einzeilig(umfang.name) +
                    QStringLiteral("' wirklich gelöscht werden?");
    const QStringList mit = umfang_teile(umfang);
    if (mit.isEmpty())
        return frage;
    // Semicolons keep the parts apart because the event names within one part are already
    // separated by commas.
    return frage + QStringLiteral(" Mit der Karteikarte werden gelöscht: ") + mit.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}
