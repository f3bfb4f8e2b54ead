// Baseline of the splash figure of bench_startup: the least a program can do
// to put the same picture on the screen, read in the same raw form the
// program keeps it in. Prints "splash" once it is exposed, and marks of the
// steps before (startup_mark.h).

#include "startup_mark.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class Picture : public QWidget
{
public:
    Picture() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
    {
        setFixedSize(877, 441);
        QFile file(QStringLiteral(SPLASH_RAW));
        if (file.open(QIODevice::ReadOnly))
            m_pixels = file.readAll();
        if (m_pixels.size() == 877 * 441 * 4)
            m_image = QImage(reinterpret_cast<const uchar *>(m_pixels.constData()), 877, 441, 877 * 4,
                             QImage::Format_RGB32);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(rect(), m_image); }

private:
    QByteArray m_pixels;
    QImage m_image;
};

} // namespace

int main(int argc, char *argv[])
{
    bench::startupMark("main");
    QApplication app(argc, argv);
    bench::startupMark("app");
    Picture picture;
    picture.show();
    QElapsedTimer waited;
    waited.start();
    while (!picture.windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    picture.repaint();
    bench::startupMark("splash");
    bench::printStartupMarks();
    std::printf("splash\n");
    std::fflush(stdout);
    return 0;
}
