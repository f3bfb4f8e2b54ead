#include "f_SplashScreen.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QResource>
#include <QScreen>
#include <QTimer>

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

    // Rendered from resources/splash.svg while building: bare pixels, which
    // need no decoding, and a JPEG of twice the size for dense screens.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio > 1.0) {
        m_picture = QImage(QStringLiteral(":/splash@2x.jpg"));
        m_picture.setDevicePixelRatio(2.0);
    } else {
        m_pixels = QResource(QStringLiteral(":/splash.rgb32")).uncompressedData();
        if (m_pixels.size() == qsizetype(splashSize.width()) * splashSize.height() * 4)
            m_picture = QImage(reinterpret_cast<const uchar *>(m_pixels.constData()), splashSize.width(),
                               splashSize.height(), QImage::Format_RGB32);
    }

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SplashScreen = this;
}

TSplashScreen::~TSplashScreen() = default;

void TSplashScreen::showAndPaint()
{
    show();
    raise();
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
