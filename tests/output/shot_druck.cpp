// Saves pictures of the stationery windows for the screenshots in docs/:
// the sheet chooser on a used Zweckform 3475 sheet (start at label 8), the
// envelope dialog and the list of gifts still to be thanked. Logs in with
// the settings of DB.ini.
//
//   gastwerk-shots-druck <out-dir>

#include "app/gastwerk_app.h"
#include "data/db_pipe.h"
#include "db/main_dm.h"
#include "output/druck_auftraege.h"
#include "output/druck_dialoge.h"
#include "output/etiketten_bogen.h"

#include "shot_util.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTextStream>

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    QTextStream err(stderr);
    QDir out;
    Tdm_main dm;
    db_pipe pipe;
    if (const int failed = openDemoShots("gastwerk-shots-druck", err, out, pipe))
        return failed;

    druck_einstellungen::Einstellungen e = druck_einstellungen::laden();
    e.bogen = QStringLiteral("Zweckform 3475");
    e.start = 8;
    Tdlg_bogen waehler(bogen::alle(), e);
    waehler.edt_suche->setText(QStringLiteral("3475"));
    if (!saveShot(waehler, out.filePath(QStringLiteral("etikettenbogen.png")), err))
        return 1;

    Tdlg_umschlag umschlag(druck_einstellungen::laden());
    if (!saveShot(umschlag, out.filePath(QStringLiteral("umschlag_dialog.png")), err))
        return 1;

    Tdlg_dank dank(druck_auftraege::dankOffen({IdListe({1, 2}), false}), druck_auftraege::standardVorlage());
    return saveShot(dank, out.filePath(QStringLiteral("dank_offen.png")), err) ? 0 : 1;
}
