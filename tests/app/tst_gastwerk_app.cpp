/*
 * Lets exceptions escape by four routes and compares the box that results with the text expected
 * for the row. The data table pairs a route with a throwing function; the test gives that function
 * to a form command, to a FaultyObject and, on its route, to a timer, and the route decides which
 * one goes off. A separate test covers the button texts. The main function is written out because
 * the application object has to be a GastwerkApp, which both tests depend on. Home and messages
 * are new for each data row, so counting boxes starts at zero.
 */
#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "test_env.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

// The application object: its error handler (whatever a command or an event
// handler lets escape becomes one composed error box, and the program goes
// on) and Qt's own texts in German.
class TestGastwerkApp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void escapingErrorsGiveTheComposedBox_data();
    void escapingErrorsGiveTheComposedBox();
    void standardButtonsSpeakGerman();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
};

namespace {

using Thrower = std::function<void()>;

// An object whose event handler throws, as a faulty window might.
class FaultyObject : public QObject
{
public:
    explicit FaultyObject(Thrower thrower) : m_thrower(std::move(thrower)) {}
    bool event(QEvent *e) override
    {
        // Only the User event throws; other events take the normal way, so the object can be
        // created and destroyed without setting off the fault.
        if (e->type() == QEvent::User)
            m_thrower();
        return QObject::event(e);
    }

private:
    Thrower m_thrower;
};

// Command and SentEvent throw inside the call that the test makes; PostedEvent and Timer throw
// later, out of the event queue.
enum class Route { Command, SentEvent, PostedEvent, Timer };

} // namespace

// Lets QTest keep both types in a QVariant, as its data columns require.
Q_DECLARE_METATYPE(Thrower)
Q_DECLARE_METATYPE(Route)

void TestGastwerkApp::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
}

void TestGastwerkApp::cleanup()
{
    // Taken down in the reverse order of init.
    m_messages.reset();
    m_home.reset();
}

void TestGastwerkApp::escapingErrorsGiveTheComposedBox_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("box");

    const Thrower appError = [] {
        throw AppError(QStringLiteral("Tabelle gesperrt. Schema kann nicht ermittelt werden."));
    };
    const Thrower stdError = [] { throw std::runtime_error("Speicher voll"); };
    // An int carries no message, so its box shows a fixed sentence instead.
    const Thrower anything = [] { throw 42; };
    // The tail starts with its own full stop. "Speicher voll" becomes "Speicher voll. Es ist ein
    // Fehler…", while the AppError text, already ending in one, becomes "werden.. Es ist ein
    // Fehler…".
    const QString tail = QStringLiteral(". Es ist ein Fehler in der Applikation aufgetreten. Programm wird beendet.");
    const QString appText = QStringLiteral("Tabelle gesperrt. Schema kann nicht ermittelt werden.") + tail;

    QTest::newRow("command, AppError") << Route::Command << appError << appText;
    QTest::newRow("command, std::exception") << Route::Command << stdError << "Speicher voll" + tail;
    QTest::newRow("command, any object") << Route::Command << anything
                                         << "Es ist ein nicht abgefangener Fehler aufgetreten" + tail;
    QTest::newRow("sent event") << Route::SentEvent << appError << appText;
    QTest::newRow("posted event") << Route::PostedEvent << stdError << "Speicher voll" + tail;
    QTest::newRow("timer slot") << Route::Timer << appError << appText;
}

void TestGastwerkApp::escapingErrorsGiveTheComposedBox()
{
    QFETCH(Route, route);
    QFETCH(Thrower, thrower);
    QFETCH(QString, box);
    Tdm_main dm;
    TMain_Form form;
    form.show();
    FaultyObject faulty(thrower);
    // Puts the thrower in place of the real command, so triggering the action throws.
    form.setCommand(QStringLiteral("acm_info"), thrower);

    for (int round = 1; round <= 2; ++round) { // the program goes on: the same fault again gives the same box
        switch (route) {
        case Route::Command:
            form.action(QStringLiteral("acm_info"))->trigger();
            break;
        case Route::SentEvent: {
            // sendEvent leaves ownership with the caller, so the event can live on the stack;
            // postEvent below takes ownership and needs one from the heap.
            QEvent e(QEvent::User);
            QCoreApplication::sendEvent(&faulty, &e);
            break;
        }
        case Route::PostedEvent:
            QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
            QCoreApplication::processEvents();
            break;
        case Route::Timer:
            QTimer::singleShot(0, &form, thrower);
            // Keeps the event loop running until the timer has fired and its box is counted, or
            // the time limit fails the test.
            QTRY_COMPARE(m_messages->boxes().size(), round);
            break;
        }
        // Exactly one box for each fault: one after the first round, two after the second.
        QCOMPARE(m_messages->boxes().size(), round);
        QCOMPARE(m_messages->boxes().last().kind, msg::Kind::Error);
        QCOMPARE(m_messages->boxes().last().text, box);
        QVERIFY(form.isVisible());
    }
}

void TestGastwerkApp::standardButtonsSpeakGerman()
{
    auto *app = qobject_cast<GastwerkApp *>(QCoreApplication::instance());
    // Must come before the button box is built, since the buttons take their texts at that moment.
    QVERIFY(app->loadGermanTranslations());
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), "&Ja");
    QCOMPARE(buttons.button(QDialogButtonBox::No)->text(), "&Nein");
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), "Abbrechen");
}

int main(int argc, char *argv[])
{
    // Comes first because widgets need an existing application object.
    GastwerkApp app(argc, argv);
    TestGastwerkApp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gastwerk_app.moc"
