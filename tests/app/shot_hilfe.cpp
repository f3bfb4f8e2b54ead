// Saves pictures of the help viewer at two topics (the record card, the
// hand-over to the seating program) and of the About dialog for the
// screenshots in docs/. Logs in with the settings of DB.ini.
//
//   gastwerk-shots-hilfe <out-dir>

#include "app/app_help.h"
#include "app/dlg_info.h"
#include "app/gastwerk_app.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"

#include "shot_util.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    platform::WidgetMessageService messages;
    const msg::ServiceScope boxes(messages);
    QTextStream err(stderr);
    QDir out;
    Tdm_main dm;
    db_pipe pipe;
    if (const int failed = openDemoShots("gastwerk-shots-hilfe", err, out, pipe))
        return failed;

    AppHelp(104);
    if (!saveShot(*helpViewer(), out.filePath(QStringLiteral("hilfe_karteikarte.png")), err))
        return 1;
    AppHelp(115);
    if (!saveShot(*helpViewer(), out.filePath(QStringLiteral("hilfe_sitzordnung.png")), err))
        return 1;
    helpViewer()->close();

    Tdlg_info info;
    info.show();
    info.activateWindow();
    if (!QTest::qWaitForWindowActive(&info))
        err << "About dialog not active: versions not read\n";
    return saveShot(info, out.filePath(QStringLiteral("info.png")), err) ? 0 : 1;
}
