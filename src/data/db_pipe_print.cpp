#include "db_pipe.h"

#include "db/main_dm.h"
#include "db/sql_util.h"
#include "db_access.h"
#include "output/report.h"
#include "output/report_ausgabe.h"

#include <QSqlError>
#include <QSqlQuery>

#include <exception>

using namespace db_access;

namespace {

const QString stimme = QStringLiteral("frxDBDatasetStimme");
const QString mitglied = QStringLiteral("frxDBDatasetMitglied");

// Fills the dataset from a statement without parameters.
void fill(bericht::Dataset &dataset, const QString &statement)
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.exec(statement))
        throw sql_util::dbError(query.lastError());
    dataset.open(query);
}

// Fills the dataset from a statement with one integer parameter.
void fill(bericht::Dataset &dataset, const QString &statement, const QString &parameter, int value)
{
    QSqlQuery query = prepare(statement);
    query.bindValue(parameter, value);
    exec(query);
    dataset.open(query);
}

// Prepares the report anew and hands it to the printer or the PDF file.
void ausgeben(bericht::Report &report, const QString &name, bool pdf)
{
    report.setName(name);
    report.prepare();
    report_ausgabe::Ausgabe *ausgabe = report_ausgabe::ausgabe();
    if (!ausgabe)
        return;
    if (pdf)
        ausgabe->pdf(report);
    else
        ausgabe->drucken(report);
}

QString detailsOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->details();
    return {};
}

QString messageOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

int db_pipe::print_mListe(const IdListe &fest, const IdListe &nummer, bool nur_geladene, bool pdf)
{
    bericht::Dataset events(stimme), guests(mitglied);
    guests.setMaster(stimme, QStringLiteral("art_stimme"));
    try {
        fill(events, Tdm_main::qry_ListStimme(fest));
        fill(guests, Tdm_main::qry_MitgliederListe(fest, nummer, nur_geladene));
        bericht::Report report(Tdm_main::frp_mitglieder());
        report.addDataset(&events);
        report.addDataset(&guests);
        ausgeben(report, QStringLiteral("Adressliste"), pdf);
        return 0;
    } catch (const std::exception &e) {
        guests.close();
        events.close();
        msg::error(messageOf(e) + QStringLiteral(" Die Liste der Vireduvuru kann nicht gedruckt werden"), detailsOf(e));
        return -1;
    }
}

int db_pipe::print_etikette(const IdListe &fest, bool nur_geladene)
{
    bericht::Dataset labels(QStringLiteral("frxDBDatasetEtiketten"));
    fill(labels, Tdm_main::qry_etiketten(fest, nur_geladene));
    bericht::Report report(Tdm_main::frp_etiketten());
    report.addDataset(&labels);
    ausgeben(report, QStringLiteral("Etikette"), false);
    return 0;
}

void db_pipe::print_geb_list(bool nur_geladene, const IdListe &fest, bool pdf)
{
    bericht::Dataset birthdays(QStringLiteral("frxDBDatasetGeburtstag"));
    try {
        fill(birthdays, Tdm_main::qry_geb_liste(fest, nur_geladene));
        bericht::Report report(Tdm_main::frp_geburtstag());
        report.addDataset(&birthdays);
        ausgeben(report, QStringLiteral("Geburtstag"), pdf);
    } catch (const std::exception &e) {
        birthdays.close();
        msg::error(messageOf(e) + QStringLiteral(" Geburtstagsliste kann nicht gedruckt werden."), detailsOf(e));
    }
}

int db_pipe::print_person(int nummer, bool pdf)
{
    bericht::Dataset person(QStringLiteral("frxDBDatasetPerson")), kategorie(QStringLiteral("frxDBDatasetKategorie")),
        telefon(QStringLiteral("frxDBDatasetTelefon")), bemerkung(QStringLiteral("frxDBDatasetBemerkung")),
        geschenke(QStringLiteral("frxDBDatasetGeschenke"));
    try {
        fill(person, Tdm_main::qry_person, QStringLiteral(":pnummer"), nummer);
        // An empty card for a number nobody has would look like a guest
        // without data; nothing is written.
        if (person.rowCount() == 0) {
            person.close();
            msg::error(QStringLiteral("Einen Gast mit der Nummer %1 gibt es nicht. Karteikarte kann nicht gedruckt "
                                      "werden")
                           .arg(nummer));
            return -1;
        }
        fill(kategorie, Tdm_main::qry_kategorie, QStringLiteral(":person"), nummer);
        fill(telefon, Tdm_main::qry_telefon_name, QStringLiteral(":person"), nummer);
        fill(bemerkung, Tdm_main::qry_bemerkung, QStringLiteral(":persid"), nummer);
        fill(geschenke, Tdm_main::qry_geschenk, QStringLiteral(":person"), nummer);
        bericht::Report report(Tdm_main::frp_person());
        for (bericht::Dataset *d : {&person, &kategorie, &telefon, &geschenke, &bemerkung})
            report.addDataset(d);
        ausgeben(report, QStringLiteral("Person"), pdf);
        return 0;
    } catch (const std::exception &e) {
        for (bericht::Dataset *d : {&person, &kategorie, &telefon, &bemerkung, &geschenke})
            d->close();
        msg::error(messageOf(e) + QStringLiteral("Karteikarte kann nicht gedruckt werden"), detailsOf(e));
        return -1;
    }
}
