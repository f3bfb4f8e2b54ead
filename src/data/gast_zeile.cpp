#include "gast_zeile.h"

#include "data/db_access.h"
#include "data/db_rows.h"
#include "db/main_dm.h"

#include <QSqlQuery>

namespace gast_zeile {

int einfuegen(const Werte &w)
{
    using namespace db_access;
    QSqlQuery call = prepare(Tdm_main::stp_person_in_call);
    call.bindValue(QStringLiteral(":STR"), db_rows::textParam(w.strasse));
    call.bindValue(QStringLiteral(":w_ORT"), w.ort_fk);
    call.bindValue(QStringLiteral(":N_NAME"), db_rows::textParam(w.name));
    call.bindValue(QStringLiteral(":V_NAME"), db_rows::textParam(w.vorname));
    call.bindValue(QStringLiteral(":GEB_DAT"), w.hat_geburtsdatum ? w.geburtsdatum : nullDate());
    call.bindValue(QStringLiteral(":IN_JAHR"), w.eintritsjahr);
    call.bindValue(QStringLiteral(":EHREN"), w.eingeladen);
    call.bindValue(QStringLiteral(":ANREDE"), w.anrede_fk);
    call.bindValue(QStringLiteral(":HAUS"), db_rows::textParam(w.haus_nr));
    call.bindValue(QStringLiteral(":GEWOB"), db_rows::textParam(w.geworben));
    call.bindValue(QStringLiteral(":ADR_ZUSATZ"), db_rows::textParam(w.adr_zusatz));
    call.bindValue(QStringLiteral(":GESCHENK"), w.geschenk);
    call.bindValue(QStringLiteral(":DANKE"), w.danke);
    call.bindValue(QStringLiteral(":antwort"), w.antwort);
    exec(call);

    QSqlQuery key = run(Tdm_main::stp_person_in_key);
    return db_rows::next(key) ? integer(key, QStringLiteral("person_Nr")) : 0;
}

QString block_kopf()
{
    return QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname, strasse, geburtsdatum,"
                          " eintritsjahr, eingeladen, haus_nr, geworben, bemerkung, adr_zusatz, geschenk,"
                          " danke, antwort) values ");
}

void block_werte(QVariantList &werte, const Werte &w, const QString &bemerkung)
{
    using db_rows::textParam;
    werte << w.ort_fk << w.anrede_fk << textParam(w.name) << textParam(w.vorname) << textParam(w.strasse)
          << (w.hat_geburtsdatum ? QVariant(w.geburtsdatum) : QVariant(db_access::nullDate())) << w.eintritsjahr
          << int(w.eingeladen) << textParam(w.haus_nr) << textParam(w.geworben)
          << (bemerkung.isEmpty() ? QVariant() : QVariant(bemerkung)) << textParam(w.adr_zusatz) << int(w.geschenk)
          << int(w.danke) << int(w.antwort);
}

} // namespace gast_zeile
