// Saves pictures of a filled record card (its four pages) and of the two
// dialogs of the card, for docs/screenshots. Connects with the DB.ini of the
// current user, whose database must exist (scripts/screenshots prepares
// that), and adds a demo guest to it. Any message box counts as a failure.
//
//   gastwerk-shots-card <folder>

#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "card/dlg_name.h"
#include "card/f_karteikarte.h"
#include "card/kat_zuordnen.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"
#include "shot_util.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

namespace {

QTextStream err(stderr);

bool shoot(QWidget *window, const QString &file)
{
    QApplication::processEvents();
    return grabScreen(window, file, err);
}

bool run(QSqlDatabase db, const QStringList &statements)
{
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            err << q.lastError().text() << " in " << sql << '\n';
            return false;
        }
    }
    return true;
}

// A guest with something on every page; returns its number.
int demoGuest(QSqlDatabase db)
{
    const bool ok =
        run(db, {"INSERT INTO ort (plz, ortname) VALUES (8000, 'Zürich'), (4051, 'Basel')",
                 // The demo may have the events already; each name is there once.
                 "INSERT IGNORE INTO stimme (art_stimme) VALUES ('Taufe'), ('Polterabend')",
                 "INSERT INTO person (ort_fk, anrede_fk, name, vorname, strasse, geburtsdatum, eintritsjahr, "
                 "eingeladen, haus_nr, geworben, bemerkung, adr_zusatz, geschenk, danke, antwort) VALUES (2, 2, "
                 "'Müller', 'Käthi', 'Bahnhofstrasse', '1961-04-23', 1988, 1, '12a', 'Chor Harmonie', "
                 "'Isst kein Fleisch.\\r\\nBringt die Kinder mit (Lea und Jonas).\\r\\nTischnachbarin von Frau Graf "
                 "wünscht sich einen Platz am Fenster.', 'c/o Meier', 1, 0, 1)",
                 "SET @p = LAST_INSERT_ID()",
                 // Each number beside its own kind, whatever keys the kinds got.
                 "INSERT INTO telefon (person_fk, nummer_fk, nummer) SELECT @p, nummer_pk, CASE art_nummer "
                 "WHEN 'Tel.' THEN '044 211 45 67' WHEN 'Natel' THEN '079 333 12 90' "
                 "ELSE 'kaethi.mueller@example.ch' END FROM nummer WHERE art_nummer IN ('Tel.', 'Natel', 'E-Mail') "
                 "ORDER BY FIELD(art_nummer, 'Tel.', 'Natel', 'E-Mail')",
                 "INSERT INTO ordnung (PERSON_FK, STIMME_FK) SELECT @p, stimme_pk FROM stimme "
                 "WHERE art_stimme IN ('Hochzeit', 'Polterabend')",
                 "INSERT INTO geschenk (person_fk, was, wan, danke) VALUES (@p, 'Fondue-Caquelon', '2016-12-24', 1), "
                 "(@p, 'Gutschein Buchhandlung', '2017-05-13', 1), (@p, 'Blumenstrauss', '2017-06-03', 0)"});
    if (!ok)
        return -1;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT @p"));
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    if (argc != 2) {
        err << "usage: gastwerk-shots-card <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    NoBoxes boxes(err);
    const msg::ServiceScope inKraft(boxes);

    Tdm_main dm;
    const DbSettings settings = db_ini::readOrDefaults(db_ini::fileName());
    db_pipe pipe;
    if (pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server) != 0)
        return 1;
    const int guest = demoGuest(dm.db_connection());
    if (guest < 1)
        return 1;

    TMain_Form form;
    form.db_user = settings.user;
    form.db_rolle = pipe.get_rollename(settings.user);
    form.show();

    bool ok = true;
    QTimer::singleShot(300, &form, [&] {
        // Room for the card at its design size.
        form.setGeometry(20, 20, 800, 700);
        Tf_child_form *card = form.open_karte(guest, QStringLiteral("Müller Käthi"));
        card->subWindow()->move(10, 10);
        const QStringList pages = {QStringLiteral("adresse"), QStringLiteral("zusatz"), QStringLiteral("geschenk"),
                                   QStringLiteral("bemerkungen")};
        for (int page = 0; page < pages.size(); ++page) {
            card->Page_Child->setCurrentIndex(page);
            ok &= shoot(&form, folder.filePath(QStringLiteral("karteikarte_") + pages[page] + QStringLiteral(".png")));
        }
        card->Page_Child->setCurrentIndex(0);

        Tdlg_kat_zuordnen kategorien(&form);
        kategorien.setChecked({QStringLiteral("Hochzeit"), QStringLiteral("Polterabend")});
        kategorien.show();
        kategorien.move(form.geometry().center() - kategorien.rect().center());
        ok &= shoot(&kategorien, folder.filePath(QStringLiteral("fest_zuordnen.png")));
        kategorien.close();

        Tdlg_name namen(&form);
        namen.show();
        namen.move(form.geometry().center() - namen.rect().center());
        QTreeWidget *tree = namen.trev_name;
        if (tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > 0)
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        ok &= shoot(&namen, folder.filePath(QStringLiteral("namenliste.png")));
        namen.close();

        // A first guest saved without a salutation: the German message names the field.
        card->subWindow()->close();
        form.action(QStringLiteral("acm_neu"))->trigger();
        auto *neu = qobject_cast<Tf_child_form *>(form.mdiArea()->subWindowList().last()->widget());
        neu->subWindow()->move(10, 10);
        neu->edt_name->setText(QStringLiteral("Graf"));
        neu->edt_vorname->setText(QStringLiteral("Erika"));
        neu->cob_ort->setCurrentIndex(0);
        neu->ort_id = neu->ort_ids.value(0).toInt();
        neu->edt_plz->setText(neu->plz_liste.value(0));
        auto *fest = new QListWidgetItem(QStringLiteral("Hochzeit"), neu->lbx_kategorie);
        fest->setData(Qt::UserRole, 1);
        {
            platform::WidgetMessageService echte;
            const msg::ServiceScope echteInKraft(echte);
            QTimer::singleShot(400, &form, [&] {
                if (QWidget *box = QApplication::activeModalWidget()) {
                    ok &= shoot(box, folder.filePath(QStringLiteral("erster_gast_anrede.png")));
                    box->close();
                } else {
                    err << "no message box for the missing salutation\n";
                    ok = false;
                }
            });
            neu->act_speichernExecute();
        }
        neu->act_abbrechenExecute();
        QApplication::quit();
    });
    app.exec();
    return ok && !boxes.failed ? 0 : 1;
}
