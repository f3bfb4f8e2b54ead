#include "f_SplashScreen.h"

#include "ui_resources.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QWindow>

QPointer<TSplashScreen> SplashScreen;

namespace {

const QSize splashSize(877, 441);

// The picture of a resource of raw RGB32 pixels of size; null when the
// resource is missing, compressed or of another size.
QImage rawPicture(const QString &path, QSize size)
{
    const QResource resource(path);
    const qint64 row = qint64(size.width()) * 4;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() != row * size.height())
        return {};
    return QImage(resource.data(), size.width(), size.height(), row, QImage::Format_RGB32);
}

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

    // Drawn from resources/splash.svg (rendering the drawing at every start
    // cost ~30 ms). The usual picture is kept as raw, uncompressed pixels
    // that are shown where they lie in the resources, with nothing to decode
    // and no image plugin to load; the one for dense screens, four times as
    // large, stays a JPEG so that the program does not grow by 6 MB.
    init_ui_resources();
    const bool dense = qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
    m_picture = dense ? QImage(QStringLiteral(":/splash@2x.jpg"))
                      : rawPicture(QStringLiteral(":/splash.rgb32"), splashSize);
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
    // The exposure usually paints it already; a second painting of the whole
    // picture would only delay the rest of the start.
    if (!m_paintedExposed)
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
    m_paintedExposed = m_paintedExposed || (windowHandle() && windowHandle()->isExposed());
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), QColor(0x4a, 0x12, 0x48));
    else
        painter.drawImage(rect(), m_picture); // stretched to the window
}
