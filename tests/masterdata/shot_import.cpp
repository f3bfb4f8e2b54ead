// Saves a picture of the import dialog with a preview, a new place and a
// duplicate of a guest already in the database, for the screenshots in
// docs/. Logs in with the settings of DB.ini.
//
//   gastwerk-shots-import <out-dir>

#include "app/gastwerk_app.h"
#include "data/db_pipe.h"
#include "db/main_dm.h"
#include "masterdata/import_dlg.h"

#include "shot_util.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    QTextStream err(stderr);
    QDir out;
    Tdm_main dm;
    db_pipe pipe;
    if (const int failed = openDemoShots("gastwerk-shots-import", err, out, pipe))
        return failed;
    QSqlQuery query(dm_main->db_connection());
    if (!query.exec(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname, strasse, haus_nr) values "
                                   "(1, 1, 'Müller', 'Hans', 'Bahnhofstrasse', '5')"))) {
        err << query.lastError().text() << '\n';
        return 1;
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Gästeliste Hochzeit.csv")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral("Anrede;Nachname;Vorname;Strasse;PLZ;Ort;Geburtstag;Handy;E-Mail\r\n"
                              "Herr;Müller;Hans;Bahnhofstr. 5;3000;Bern;;079 111 22 33;hans@example.ch\r\n"
                              "Frau;Keller;Lea;\"Am Mühlbach 7\r\nHinterhaus\";3000;Bern;24.12.1985;;lea@example.ch\r\n"
                              "Frau;Brunner;Sophie;Seestrasse 12a;8002;Zürich;03.07.1991;078 555 66 77;\r\n"
                              "Herr;Zbinden;Beat;Marktgasse 1;3000;Bern;1.3.1962;079 222 33 44;\r\n"
                              "Frau;Kowalska;Ewa;ul. Piotrkowska 12;3000;Bern;1988-02-29;;ewa@example.pl\r\n")
                   .toUtf8());
    file.close();
    Tdlg_import dialog(file.fileName());
    if (!dialog.gelesen())
        return 1;
    auto *feste = dialog.findChild<QListWidget *>(QStringLiteral("lst_feste"));
    if (feste && feste->count() > 0)
        feste->item(0)->setCheckState(Qt::Checked);
    return saveShot(dialog, out.filePath(QStringLiteral("import.png")), err) ? 0 : 1;
}
