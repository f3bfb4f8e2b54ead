// Saves pictures of the guest search, its result list, the deletion list
// with its question, and the place editor for the screenshots in docs/. Adds a few guests and
// places to the demo database first. Logs in with the settings of DB.ini.
//
//   gastwerk-shots-suche <out-dir>

#include "app/gastwerk_app.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "masterdata/listen_dlg.h"
#include "masterdata/masterdata_commands.h"
#include "masterdata/stamm_dlg.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"

#include "shot_util.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

bool exec(const QString &sql, QTextStream &err)
{
    QSqlQuery query(dm_main->db_connection());
    if (query.exec(sql))
        return true;
    err << query.lastError().text() << '\n';
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    QTextStream err(stderr);
    QDir out;
    Tdm_main dm;
    db_pipe pipe;
    if (const int failed = openDemoShots("gastwerk-shots-suche", err, out, pipe))
        return failed;
    if (!exec(QStringLiteral("insert into ort (plz, ortname) values (8000, 'Zürich'), (4051, 'Basel'), "
                             "(6003, 'Luzern'), (1003, 'Lausanne'), ('04109', 'Leipzig')"),
              err) ||
        !exec(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname) values "
                             "(1, 1, 'Müller', 'Hans'), (2, 1, 'Müller', 'Verena'), (3, 1, 'Mülhauser', 'Peter'), "
                             "(4, 1, 'Strauß', 'Johanna'), (5, 1, 'Meier', 'Anna')"),
              err) ||
        !exec(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) select person_pk, 1 from person"), err) ||
        !exec(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) select person_pk, 2 from person "
                             "where name like 'M%'"),
              err) ||
        !exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (2, 1, '079 123 45 67'), "
                             "(2, 1, 'verena@example.ch')"),
              err) ||
        !exec(QStringLiteral("insert into geschenk (person_fk, was) values (2, 'Fondue-Set')"), err))
        return 1;

    Tdlg_suche suche;
    suche.led_suchname->setText(QStringLiteral("mül"));
    if (!saveShot(suche, out.filePath(QStringLiteral("suche.png")), err))
        return 1;
    suche.reject();

    Tdlg_sucherg ergebnis;
    QStringList ids, names, firstnames;
    const int n = pipe.person_suche(QStringLiteral("mül"), ids, names, firstnames);
    ergebnis.setSpalten({ids, names, firstnames}, n);
    if (!saveShot(ergebnis, out.filePath(QStringLiteral("suchergebnis.png")), err))
        return 1;
    ergebnis.reject();

    Tdlg_delete loeschen;
    QStringList lids, lnames, lfirstnames, events;
    const int m = pipe.get_personen_liste(lids, lnames, lfirstnames, events);
    loeschen.setSpalten({lids, lnames, lfirstnames, events}, m);
    loeschen.stg_delete->setCurrentIndex(loeschen.stg_delete->model()->index(2, 0));
    if (!saveShot(loeschen, out.filePath(QStringLiteral("loeschen.png")), err))
        return 1;
    loeschen.reject();

    // The question after the list: Verena Müller with her events, numbers and gift.
    db_pipe::LoeschUmfang umfang;
    if (!pipe.loesch_umfang(2, umfang))
        return 1;
    platform::WidgetMessageService boxes;
    msg::setService(&boxes);
    bool frage = false;
    QTimer::singleShot(0, &app, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QApplication::processEvents();
        frage = box->grab().save(out.filePath(QStringLiteral("loeschen_frage.png")));
        if (QAbstractButton *nein = box->button(QMessageBox::No))
            nein->click();
        else
            box->reject();
    });
    msg::confirm(db_pipe::loesch_frage(umfang), masterdata_commands::help_loeschen_frage);
    if (!frage) {
        err << "no question came up\n";
        return 1;
    }

    Tdlg_ort ort;
    if (!saveShot(ort, out.filePath(QStringLiteral("stamm_ort.png")), err))
        return 1;
    ort.editor()->grid()->setFocus();
    return 0;
}
