// Saves a picture of the backup command at work for docs/screenshots: the
// main window at tab Tools with the progress window of "Datenbank sichern"
// in front. Runs the program's own start-up against the DB.ini of the
// current user (scripts/screenshots prepares it under Xvfb). A failing
// backup or any unexpected box ends the run with a failure.
//
//   gastwerk-shots-sicherung <folder>

#include "admin/sec_dm.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "app/ribbon.h"
#include "app/sicherung_befehle.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"
#include "platform/messages.h"

#include <QAction>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream err(stderr);

// Only the success message of the backup is expected.
class Boxes : public msg::MessageService
{
public:
    msg::Answer show(const msg::Request &request) override
    {
        if (request.kind != msg::Kind::Information || !request.text.contains(QStringLiteral("gesichert"))) {
            err << "unexpected box: " << request.text << '\n';
            failed = true;
        }
        return msg::Answer::No;
    }
    bool failed = false;
};

} // namespace

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    if (argc != 2) {
        err << "usage: gastwerk-shots-sicherung <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    Boxes boxes;
    const msg::ServiceScope inKraft(boxes);
    bool ok = true;
    // The start-up connects the database while its splash window is up.
    auto *splash = new TSplashScreen(100);
    splash->showAndPaint();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Jubeltafel"));

    Tdm_sec dm_sec;
    Tdm_main dm_main_module;
    TMain_Form form;
    sicherung_befehle::install(form);
    form.move(40, 30);
    QTemporaryDir work;
    FakeDialogs dialogs;
    dialogs.answerFile(work.filePath(QStringLiteral("sicherung.sql")));
    bool shot = false;
    dialogs.whileProgress([&](dlg::Progress &progress) {
        progress.setLabel(QStringLiteral("Datenbank sichern … 0.1 MB"));
        QTest::qWait(300);
        const QRect area = form.frameGeometry().united(progress.window()->frameGeometry());
        const QPixmap picture = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        shot = !picture.isNull() && picture.save(folder.filePath(QStringLiteral("sicherung_fortschritt.png")));
    });
    QObject::connect(&form, &TMain_Form::startupFinished, &form, [&] {
        QTimer::singleShot(300, &form, [&] {
            form.ribbon()->setCurrentTab(4); // Tools
            QApplication::processEvents();
            if (!form.action(QStringLiteral("act_sichern"))->isVisible()) {
                err << "act_sichern not offered: the demo user lacks the extended level\n";
                ok = false;
            } else {
                form.action(QStringLiteral("act_sichern"))->trigger();
            }
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
    });
    form.show();
    app.exec();
    if (!shot)
        err << "no picture of the progress window\n";
    return ok && shot && !boxes.failed ? 0 : 1;
}
