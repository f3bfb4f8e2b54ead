// Saves pictures of the guest overview for docs/screenshots: a demo wedding
// of about 60 guests (couples and families in households, companions, a
// few open and declined replies, meals and allergies) with its head counts,
// the overview filtered to the open replies, a card's replies page, a
// household's address lines and the printed list (as a PDF the script turns
// into a picture). Runs against the database of DB.ini, which
// scripts/screenshots prepares under Xvfb. Any message box counts as a failure.
//
//   gastwerk-shots-uebersicht <folder>

#include "app/f_main.h"
#include "app/gaeste_uebersicht.h"
#include "app/gastwerk_app.h"
#include "card/antwort_seite.h"
#include "fake_dialogs.h"
#include "pdf_antwort.h"
#include "card/f_karteikarte.h"
#include "data/db_pipe.h"
#include "data/gaeste.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "output/report_commands.h"
#include "platform/messages.h"
#include "shot_util.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream err(stderr);

bool run(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        err << q.lastError().text() << " in " << sql << '\n';
        return false;
    }
    return true;
}

// Inserts one invited guest with an entry in ordnung and a telephone number, and gives the new
// person's key, or 0 when the insert into person fails. The street is cut at its last blank, so
// "Ringweg 5" is stored as strasse "Ringweg" and haus_nr "5"; a text without a number at its end
// would lose its last word to haus_nr.
int gast(QSqlDatabase db, int anrede, const QString &name, const QString &vorname, const QString &strasse,
         const QString &geburt = QString())
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname, strasse, haus_nr, geburtsdatum, "
                             "eingeladen) values (1, ?, ?, ?, ?, ?, ?, 1)"));
    q.addBindValue(anrede);
    q.addBindValue(name);
    q.addBindValue(vorname);
    q.addBindValue(strasse.section(QLatin1Char(' '), 0, -2));
    q.addBindValue(strasse.section(QLatin1Char(' '), -1));
    // An omitted birthday is bound as a null QDate, so the column receives NULL; a given one must
    // be in ISO form such as 2020-05-04.
    q.addBindValue(geburt.isEmpty() ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(QDate::fromString(geburt, Qt::ISODate)));
    if (!q.exec()) {
        err << q.lastError().text() << '\n';
        return 0;
    }
    const int pk = q.lastInsertId().toInt();
    run(db, QStringLiteral("insert into ordnung values (%1, 1)").arg(pk));
    // The number is derived from the key, so the same key shows the same number in every run. Key
    // 10 gives 300 + 70 = 370, 10 + 10 = 20 and 20 + 30 = 50, thus 031 370 20 50; the modulo keeps
    // the groups at three, two and two digits.
    run(db, QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 1, '031 %2 %3 %4')")
                .arg(pk)
                .arg(300 + pk * 7 % 600)
                .arg(10 + pk % 80)
                .arg(20 + pk * 3 % 70));
    return pk;
}

// The demo wedding; the key of Anna Müller, whose card is shown.
int hochzeit(QSqlDatabase db)
{
    // Birthdays count back from the program's own current year, so the children keep their ages of
    // at most seven and four whenever the pictures are made.
    const int jahr = gaeste::heute().year();
    const QString kind = QStringLiteral("%1-05-04").arg(jahr - 7), klein = QStringLiteral("%1-09-12").arg(jahr - 4);
    struct Paar
    {
        const char *name, *sie, *er, *strasse;
        bool kinder;
    };
    // Eighteen couples, four of them with two children, make 44 guests; with the eight single
    // guests and three companions below, alle holds 55 keys. The index sums further down depend on
    // this order: a changed row moves replies, meals and allergies to other guests.
    const Paar paare[] = {
        {"Müller", "Anna", "Max", "Ringweg 5", true},      {"Weber", "Eva", "Hans", "Seestrasse 12", false},
        {"Schneider", "Lea", "Jonas", "Bahnhofstrasse 3", true}, {"Fischer", "Marie", "Paul", "Lindenweg 8", false},
        {"Meyer", "Sophie", "Felix", "Bergstrasse 21", false},   {"Wagner", "Laura", "Lukas", "Gartenweg 2", true},
        {"Becker", "Julia", "Tim", "Rosenweg 14", false},        {"Hoffmann", "Clara", "Leon", "Kirchgasse 7", false},
        {"Schäfer", "Emma", "Noah", "Mühleweg 4", false},        {"Koch", "Hanna", "Elias", "Dorfstrasse 30", true},
        {"Bauer", "Lina", "Ben", "Talweg 9", false},             {"Richter", "Mia", "Finn", "Schulweg 1", false},
        {"Klein", "Ida", "Ole", "Feldweg 6", false},             {"Wolf", "Greta", "Emil", "Quellweg 11", false},
        {"Schröder", "Frieda", "Karl", "Alpenblick 2", false},   {"Neumann", "Ella", "Moritz", "Hofweg 5", false},
        {"Zimmermann", "Nora", "Jakob", "Waldrand 3", false},    {"Braun", "Lotte", "Anton", "Uferweg 10", false},
    };
    int anna = 0;
    QList<int> alle;
    for (const Paar &p : paare) {
        const int sie = gast(db, 2, QString::fromUtf8(p.name), QString::fromUtf8(p.sie), QString::fromUtf8(p.strasse));
        const int er = gast(db, 1, QString::fromUtf8(p.name), QString::fromUtf8(p.er), QString::fromUtf8(p.strasse));
        QList<int> haus{sie, er};
        if (p.kinder) {
            haus << gast(db, 2, QString::fromUtf8(p.name), QStringLiteral("Lotta"), QString::fromUtf8(p.strasse), kind);
            haus << gast(db, 1, QString::fromUtf8(p.name), QStringLiteral("Mats"), QString::fromUtf8(p.strasse), klein);
        }
        // Later rounds find anna already set, so it keeps the key of the first wife in the table.
        if (!anna)
            anna = sie;
        gaeste::haushalt_bilden(haus);
        alle << haus;
    }
    const char *einzeln[][3] = {{"2", "Keller", "Sarah"}, {"1", "Lang", "David"},  {"2", "Frank", "Mara"},
                                {"1", "Berger", "Simon"}, {"2", "Roth", "Alina"},  {"1", "Vogel", "Fabian"},
                                {"2", "Huber", "Nina"},   {"1", "Graf", "Oskar"}};
    QList<int> singles;
    // size() is read before the new key is appended, so the addresses run from Marktplatz 1 to
    // Marktplatz 8.
    for (const auto &e : einzeln)
        singles << gast(db, QString::fromLatin1(e[0]).toInt(), QString::fromUtf8(e[1]), QString::fromUtf8(e[2]),
                        QStringLiteral("Marktplatz %1").arg(singles.size() + 1));
    alle << singles;
    // Three of them bring someone.
    for (int i : {0, 1, 3})
        alle << gaeste::begleitung_anlegen(singles.at(i));
    gaeste::menues_anlegen(1, {QStringLiteral("Fleisch"), QStringLiteral("Fisch"), QStringLiteral("Vegetarisch"),
                               QStringLiteral("Kinderteller")});
    // Indexes that leave 4 when divided by 9 or 7 when divided by 11 are passed over: 4, 13, 22,
    // 31, 40, 49 and 7, 18, 29, 51. The other 45 of the 55 guests accept.
    QList<int> ja;
    for (int i = 0; i < alle.size(); ++i)
        if (i % 9 != 4 && i % 11 != 7)
            ja << alle.at(i);
    gaeste::setze_antworten(1, ja, gaeste::Antwort::zugesagt, std::nullopt);
    // Declines fall on i + 7 for multiples of 11, thus on indexes the loop above has passed over:
    // 7, 18, 40 and 51. For i = 22 the remainder by 9 is 4, so index 29 gets no reply; with 4, 13,
    // 22, 31 and 49 six guests stay open for the filtered picture.
    QList<int> nein;
    for (int i = 0; i < alle.size(); i += 11)
        if (i % 9 != 4)
            nein << alle.at(i + 7 < alle.size() ? i + 7 : i);
    gaeste::setze_antworten(1, nein, gaeste::Antwort::abgesagt, std::nullopt);
    QSqlQuery kinder(db);
    kinder.exec(QStringLiteral("select person_pk from person where vorname in ('Lotta', 'Mats')"));
    QList<int> kids;
    while (kinder.next())
        kids << kinder.value(0).toInt();
    gaeste::setze_menue(1, kids, 4);
    // The children already have menu 4 and are skipped, yet they use up a position in the
    // rotation: ja.at(0) takes fish, ja.at(1) meat, positions 2 and 3 are children, and ja.at(4)
    // takes meat again.
    QList<int> fisch, vegi, fleisch;
    for (int i = 0; i < ja.size(); ++i) {
        if (kids.contains(ja.at(i)))
            continue;
        (i % 3 == 0 ? fisch : i % 3 == 1 ? fleisch : vegi) << ja.at(i);
    }
    gaeste::setze_menue(1, fleisch, 1);
    gaeste::setze_menue(1, fisch, 2);
    gaeste::setze_menue(1, vegi, 3);
    gaeste::setze_allergene(anna, {5, 8}, QStringLiteral("kein Alkohol"));
    // Counted through the households in table order, alle.at(5) is Hans Weber and alle.at(9) the
    // younger Schneider child.
    gaeste::setze_allergene(alle.at(5), {1}, QString());
    gaeste::setze_allergene(alle.at(9), {7}, QStringLiteral("vegan"));
    gaeste::setze_allergene(kids.value(0), {5}, QString());
    run(db, QStringLiteral("update antwort set gesendet = '%1-03-01', antwort_wie = 'Mail' where person_fk = %2")
                .arg(jahr)
                .arg(anna));
    return anna;
}

} // namespace

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    if (argc != 2) {
        err << "usage: gastwerk-shots-uebersicht <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // boxes stands in as the message service until main returns; its failed flag goes into the
    // exit code at the end.
    NoBoxes boxes(err);
    const msg::ServiceScope inKraft(boxes);

    Tdm_main dm;
    const DbSettings settings = db_ini::readOrDefaults(db_ini::fileName());
    db_pipe pipe;
    if (pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server) != 0)
        return 1;
    int anna = 0;
    try {
        anna = hochzeit(dm.db_connection());
    } catch (const AppError &e) {
        err << e.message() << '\n';
        return 1;
    }

    TMain_Form form;
    form.db_user = settings.user;
    form.db_rolle = pipe.get_rollename(settings.user);
    form.set_rechte(form.db_rolle);
    form.show();
    form.setGeometry(10, 10, 1000, 720);

    bool ok = true;
    // The pictures are taken from inside the running event loop, 300 ms after it starts, when the
    // window is up. The lambda uses main's locals by reference, which holds because main waits in
    // app.exec() while it runs.
    QTimer::singleShot(300, &form, [&] {
        TGaesteUebersicht *view = form.uebersicht();
        view->aktualisieren();
        QApplication::processEvents();
        view->tbl_gaeste->resizeColumnsToContents();
        view->tbl_gaeste->selectRow(2);
        // Pending layout and paint events are worked off before a grab, otherwise the picture
        // could show the state before the last change. ok &= does not short-circuit, so a failed
        // picture does not stop the later ones.
        QApplication::processEvents();
        ok &= grabScreen(&form, folder.filePath(QStringLiteral("uebersicht.png")), err);

        view->cob_antwort->setCurrentIndex(1);
        view->cob_ansicht->setCurrentIndex(1);
        QApplication::processEvents();
        view->tbl_gaeste->resizeColumnsToContents();
        ok &= grabScreen(&form, folder.filePath(QStringLiteral("uebersicht_offen.png")), err);
        // Both boxes go back to index 0 before printing, so the printed list is not made with the
        // filter of the last picture.
        view->cob_antwort->setCurrentIndex(0);
        view->cob_ansicht->setCurrentIndex(0);

        // The printed list, as a PDF (the script makes a picture of its first page).
        FakeDialogs dialogs;
        dialogs.answerDialog([&](QDialog &dialog) {
            return answerPdfExport(dialog, {folder.filePath(QStringLiteral("gaesteliste_hochzeit.pdf"))});
        });
        view->drucken(true);

        Tf_child_form *card = form.open_karte(anna, QStringLiteral("Müller Anna"));
        card->subWindow()->move(20, 10);
        card->subWindow()->resize(760, 520);
        card->Page_Child->setCurrentIndex(Tf_child_form::seite_antworten);
        QApplication::processEvents();
        ok &= grabScreen(&form, folder.filePath(QStringLiteral("karte_antworten.png")), err);

        // The dialog exists only during the click below, so its picture is taken in the answer
        // itself; Rejected then ends it like Cancel.
        dialogs.answerDialog([&](QDialog &dialog) {
            dialog.show();
            QApplication::processEvents();
            ok &= saveShot(dialog, folder.filePath(QStringLiteral("haushalt_anschrift.png")), err);
            return int(QDialog::Rejected);
        });
        card->tab_antworten->btn_anschrift->click();
        card->subWindow()->close();
        app.quit();
    });
    app.exec();
    return ok && !boxes.failed ? 0 : 1;
}
