// Saves pictures of the selection dialog for the screenshots in docs/: the
// check-box mode as the address export opens it (some boxes ticked) and the
// single-event mode of the hand-over to the seating program, and the save
// dialog of the text exports with its choice of encoding (UTF-8 chosen).
// Logs in with the settings of DB.ini.
//
//   gastwerk-shots-auswahl <out-dir>

#include "app/gastwerk_app.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "output/auswahl_dlg.h"
#include "output/save_dialog.h"

#include "shot_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QPixmap>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    QTextStream err(stderr);
    QDir out;
    Tdm_main dm;
    db_pipe pipe;
    if (const int failed = openDemoShots("gastwerk-shots-auswahl", err, out, pipe))
        return failed;

    Tdlg_auswahl boxes;
    boxes.ckb_geladen->setEnabled(false);
    for (int i : {0, 2})
        if (i < boxes.chk_fest.size())
            boxes.chk_fest.at(i)->setChecked(true);
    if (!boxes.chk_nummer.isEmpty())
        boxes.chk_nummer.first()->setChecked(true);
    if (!saveShot(boxes, out.filePath(QStringLiteral("auswahl.png")), err))
        return 1;

    Tdlg_auswahl single;
    single.radio_buttons();
    // As the hand-over shows it.
    single.ckb_geladen->setChecked(true);
    single.ckb_geladen->setEnabled(false);
    if (!saveShot(single, out.filePath(QStringLiteral("auswahl_fest.png")), err))
        return 1;

    // The real dialog, as the address export opens it.
    TSaveDialog speichern;
    speichern.anbieten(TSaveDialog::text_filters);
    speichern.KodierungAnbieten = true;
    speichern.FileName = QDir::home().filePath(QStringLiteral("Hochzeit-Polterabend"));
    bool saved = false;
    QTimer::singleShot(0, [&] {
        auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!files)
            return;
        files->resize(760, 480);
        if (auto *kodierung = files->findChild<QComboBox *>(QStringLiteral("cmb_kodierung")))
            kodierung->setCurrentIndex(1);
        saved = saveShot(*files, out.filePath(QStringLiteral("export_kodierung.png")), err);
        files->reject();
    });
    speichern.Execute(nullptr);
    return saved ? 0 : 1;
}
