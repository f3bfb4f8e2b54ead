#include "app/f_main.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

// The main window comes back where it was closed, under a real window
// manager that puts a title bar and a frame around it. Runs under Xvfb with
// openbox (tst_window_memory_x11); elsewhere it is skipped.
class TestWindowMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tenStartsSamePlace();

private:
    QProcess m_wm;
};

void TestWindowMemory::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        QSKIP("openbox is not installed");
    m_wm.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY(m_wm.waitForStarted());
    // The window manager runs once it frames a new window: the client then
    // lies below the title bar. A window mapped before it ran may stay
    // unframed, so each try shows a new one.
    QVERIFY2(TestServer::waitFor([] {
                 QWidget probe;
                 probe.resize(100, 50);
                 probe.show();
                 return QTest::qWaitForWindowExposed(&probe) &&
                        QTest::qWaitFor([&] { return probe.geometry().top() > probe.frameGeometry().top(); }, 500);
             }),
             "the window manager never framed a window");
}

void TestWindowMemory::cleanupTestCase()
{
    if (m_wm.state() != QProcess::NotRunning) {
        m_wm.terminate();
        m_wm.waitForFinished(3000);
    }
}

void TestWindowMemory::tenStartsSamePlace()
{
    TempHome home;
    FakeMessages messages;
    // No connection is opened: the window closes its (unopened) one.
    Tdm_main data;
    const QPoint place(140, 110);
    {
        TMain_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.windowHandle()->setFramePosition(place);
        QTRY_COMPARE(form.frameGeometry().topLeft(), place);
        // The window manager has framed it: the client lies below the title bar.
        QVERIFY2(form.geometry().top() > form.frameGeometry().top(), "no window manager frame");
        form.close();
    }
    for (int start = 1; start <= 10; ++start) {
        TMain_Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY2_WITH_TIMEOUT(form.frameGeometry().topLeft() == place,
                                  qPrintable(QStringLiteral("start %1: frame at %2,%3, client at %4,%5")
                                                 .arg(start)
                                                 .arg(form.frameGeometry().x())
                                                 .arg(form.frameGeometry().y())
                                                 .arg(form.geometry().x())
                                                 .arg(form.geometry().y())),
                                  3000);
        QTest::qWait(100);
        QCOMPARE(form.frameGeometry().topLeft(), place);
        form.close();
    }
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join(QLatin1Char(10))));
}

QTEST_MAIN(TestWindowMemory)
#include "tst_window_memory.moc"
