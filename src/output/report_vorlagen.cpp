#include "report_vorlagen.h"

#include "output/report_bausteine.h"

using namespace bericht;

namespace report_vorlagen {

namespace {

const QColor gray(128, 128, 128);

Object tick(double left, double top, double width, double height, const QString &field)
{
    Object o;
    o.kind = ObjectKind::TickBox;
    o.mm = QRectF(left, top, width, height);
    o.text = field;
    return o;
}

Object list(double left, double top, double width, double height, const QString &page)
{
    Object o;
    o.kind = ObjectKind::List;
    o.mm = QRectF(left, top, width, height);
    o.listPage = page;
    return o;
}

Band band(BandKind kind, double height, const QString &dataset, QList<Object> objects)
{
    return Band{kind, height, dataset, std::move(objects)};
}

} // namespace

Template frp_mitglieder()
{
    Page page;
    page.name = QStringLiteral("Page1");
    const QString mitglied = QStringLiteral("frxDBDatasetMitglied");
    page.bands = {
        band(BandKind::ReportTitle, 9, {},
             {text(1, 1, 40, 8, QStringLiteral("Adressliste"), arial(16, true)),
              text(124, 0, 66, 5, QStringLiteral("[Date]"), {}, QStringLiteral("dd. mmmm yyyy"))}),
        band(BandKind::MasterData, 7, QStringLiteral("frxDBDatasetStimme"),
             {text(0, 1, 58, 5, QStringLiteral("[Stimme.art_stimme]"), arial(10, true)), rule(0, 6, 190)}),
        band(BandKind::DetailData, 6, mitglied,
             {text(0, 1, 35, 5, QStringLiteral("[Mitglied.NAME]")),
              text(35, 1, 30, 5, QStringLiteral("[Mitglied.VORNAME]")),
              text(66, 1, 44, 5, QStringLiteral("[Mitglied.STR_NAME] [Mitglied.HAUS_NR]")),
              text(110, 1, 39, 5, QStringLiteral("[Mitglied.PLZ] [Mitglied.ORTNAME]")),
              text(149, 1, 32, 5, QStringLiteral("[Mitglied.NUMMER]")),
              text(181, 1, 9, 5, QStringLiteral("[Mitglied.FORMAT_eingeladen]"))}),
        band(BandKind::Footer, 4, mitglied, {}),
    };
    return Template{QStringLiteral("frp_mitglieder"), {page}};
}

Template frp_etiketten()
{
    Page page;
    page.name = QStringLiteral("Page1");
    page.margins = QMarginsF(12, 3, 12, 3);
    page.columns = 2;
    page.columnWidth = 93;
    page.bands = {band(BandKind::MasterData, 35, QStringLiteral("frxDBDatasetEtiketten"),
                       {text(5, 4, 84, 5, QStringLiteral("[Etiketten.name] [Etiketten.vname]")),
                        text(5, 11.5, 84, 5, QStringLiteral("[Etiketten.strasse]")),
                        text(5, 18.25, 84, 5, QStringLiteral("[Etiketten.zusatz]")),
                        text(5, 26, 84, 5, QStringLiteral("[Etiketten.ort]"))})};
    return Template{QStringLiteral("frp_etiketten"), {page}};
}

Template frp_geburtstag()
{
    Page page;
    page.name = QStringLiteral("Page1");
    page.objects = {text(0, 3, 48, 8, QStringLiteral("Geburtstagsliste"), arial(16, true))};
    const QString geburtstag = QStringLiteral("frxDBDatasetGeburtstag");
    page.bands = {
        band(BandKind::ReportTitle, 8, {}, {}),
        band(BandKind::Header, 9, geburtstag,
             {text(0, 0, 25, 5, QStringLiteral("Name"), arial(12)),
              text(115, 1, 31, 5, QStringLiteral("Geburtsdatum"), arial(12)),
              text(154, 1, 25, 5, QStringLiteral("Alter"), arial(12)), rule(1, 7, 190)}),
        band(BandKind::MasterData, 6, geburtstag,
             {text(0, 0, 95, 5, QStringLiteral("[Geburtstag.NAME] [Geburtstag.VORNAME]"), arial(10)),
              text(96, 0, 51, 5, QStringLiteral("[Geburtstag.GEBURTSDATUM]"), arial(10), QStringLiteral(" dd. mmmm yyyy")),
              text(154, 0, 32, 5, QStringLiteral("[Geburtstag.ALT]"), arial(10))}),
    };
    return Template{QStringLiteral("frp_geburtstag"), {page}};
}

Template frp_person()
{
    const Font label = arial(10, false, gray);
    const Font heading = arial(12, true);
    Page person;
    person.name = QStringLiteral("Person");
    person.duplexShortEdge = true;
    Object barcode;
    barcode.kind = ObjectKind::Barcode;
    barcode.mm = QRectF(135, 2, 18, 14);
    barcode.text = QStringLiteral("Person.person_pk");
    barcode.font = arial(9);
    person.objects = {
        text(156, 1, 33, 5, QStringLiteral("[Date]")),
        text(2, 2, 74, 10, QStringLiteral("Gast Karteikarte"), arial(20, true)),
        barcode,
        text(78, 7, 6, 5, QStringLiteral("Nr.")),
        text(88, 7, 21, 5, QStringLiteral("[Person.person_pk]")),
        text(2, 15, 25, 9, QStringLiteral("Kategorie"), heading),
        list(33, 16, 154, 18, QStringLiteral("kategorie")),
        rule(2, 37, 185),
        text(2, 38, 25, 5, QStringLiteral("Adresse"), heading),
        text(2, 46, 25, 4, QStringLiteral("Anrede"), label),
        text(44, 46, 143, 5, QStringLiteral("[Person.anrede_name]")),
        text(2, 51, 25, 4, QStringLiteral("Name"), label),
        text(44, 51, 143, 5, QStringLiteral("[Person.name]")),
        text(2, 56, 25, 4, QStringLiteral("Vorname"), label),
        text(44, 56, 143, 5, QStringLiteral("[Person.vorname]")),
        text(2, 61, 25, 5, QStringLiteral("Strasse Nr."), label),
        text(44, 61, 143, 5, QStringLiteral("[Person.str_name] [Person.haus_nr]")),
        text(2, 66, 25, 5, QStringLiteral("Zusatz"), label),
        text(44, 66, 143, 5, QStringLiteral("[Person.adr_zusatz]")),
        text(2, 72, 25, 5, QStringLiteral("Plz Ort"), label),
        text(44, 72, 143, 5, QStringLiteral("[Person.plz] [Person.ortname]")),
        list(2, 79, 185, 29, QStringLiteral("telefon")),
        rule(2, 110, 185),
        text(2, 113, 37, 5, QStringLiteral("Zusatzinformationen"), heading),
        text(2, 120, 39, 5, QStringLiteral("Geburtsdatum"), label),
        text(44, 120, 64, 5, QStringLiteral("[Person.geburtsdatum]")),
        text(2, 126, 39, 5, QStringLiteral("Jahr erstes Treffen"), label),
        text(44, 126, 64, 5, QStringLiteral("[Person.eintritsjahr]")),
        text(2, 132, 39, 5, QStringLiteral("bekannt durch"), label),
        text(44, 132, 142, 5, QStringLiteral("[Person.geworben]")),
        text(2, 138, 39, 5, QStringLiteral("Zum Essen eingeladen"), label),
        tick(44, 138, 5, 5, QStringLiteral("Person.eingeladen")),
        text(2, 144, 39, 5, QStringLiteral("Einladung versendet"), label),
        tick(44, 144, 5, 5, QStringLiteral("Person.geschenk")),
        text(2, 150, 39, 5, QStringLiteral("Geschenk verdankt"), label),
        tick(44, 150, 5, 5, QStringLiteral("Person.danke")),
        text(2, 156, 39, 5, QStringLiteral("Antwort erhalten"), label),
        tick(44, 156, 5, 5, QStringLiteral("Person.antwort")),
        rule(2, 166, 184),
        text(2, 170, 25, 5, QStringLiteral("Geschenke"), heading),
        list(2, 178, 185, 38, QStringLiteral("Geschenke")),
    };

    Page kategorie;
    kategorie.name = QStringLiteral("kategorie");
    kategorie.listBody = true;
    kategorie.bands = {band(BandKind::MasterData, 6, QStringLiteral("frxDBDatasetKategorie"),
                            {text(0, 0, 68, 5, QStringLiteral("[Kategorie.art_stimme]"))})};
    Page telefon;
    telefon.name = QStringLiteral("telefon");
    telefon.listBody = true;
    telefon.bands = {band(BandKind::MasterData, 5, QStringLiteral("frxDBDatasetTelefon"),
                          {text(0, 0, 39, 5, QStringLiteral("[Telefon.art_nummer]"), label),
                           text(41, 0, 138, 5, QStringLiteral("[Telefon.nummer]"))})};
    Page geschenke;
    geschenke.name = QStringLiteral("Geschenke");
    geschenke.listBody = true;
    geschenke.bands = {band(BandKind::MasterData, 6, QStringLiteral("frxDBDatasetGeschenke"),
                            {text(0, 0, 27, 5, QStringLiteral("[Geschenke.format_wan]"), {}, QStringLiteral("dd.mm.yyyy")),
                             text(28, 0, 146, 5, QStringLiteral("[Geschenke.was]")),
                             tick(179, 0, 9, 5, QStringLiteral("Geschenke.danke"))})};
    Page bemerkungen;
    bemerkungen.name = QStringLiteral("bemerkungen");
    bemerkungen.objects = {text(0, 0, 190, 277, QStringLiteral("[Bemerkung.bemerkung]"))};

    return Template{QStringLiteral("frp_person"), {person, kategorie, telefon, geschenke, bemerkungen}};
}

} // namespace report_vorlagen
