#include "f_SplashScreen.h"

#include "ui_resources.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

QPointer<TSplashScreen> SplashScreen;

namespace {

const QSize splashSize(877, 441);

} // namespace

TSplashScreen::TSplashScreen(int minimumMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_minimumMs(minimumMs)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowTitle(QStringLiteral("Gastwerk"));
    setFixedSize(splashSize);
    // The program ends with its main window, whether the picture is still up or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose);

    // JPEGs drawn from resources/splash.svg: decoding one costs a few
    // milliseconds, rendering the drawing at every start ~30.
    init_ui_resources();
    const bool dense = qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
    m_picture = QImage(dense ? QStringLiteral(":/splash@2x.jpg") : QStringLiteral(":/splash.jpg"));
    if (dense)
        m_picture.setDevicePixelRatio(2.0);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SplashScreen = this;
}

TSplashScreen::~TSplashScreen() = default;

void TSplashScreen::showAndPaint()
{
    show();
    raise();
    // The window system shows the picture only once the window is exposed,
    // and the event loop does not run before the main window is built: wait
    // for the exposure here (a window manager that never exposes it gets 0.5 s).
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    repaint();
}

int TSplashScreen::remainingMs() const
{
    if (!m_visibleSince.isValid())
        return 0;
    return int(qMax<qint64>(0, m_minimumMs - m_visibleSince.elapsed()));
}

void TSplashScreen::waitMinimum()
{
    const int remaining = remainingMs();
    if (remaining <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(remaining, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TSplashScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_visibleSince.isValid())
        m_visibleSince.start();
}

void TSplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), QColor(0x4a, 0x12, 0x48));
    else
        painter.drawImage(rect(), m_picture); // stretched to the window
}
