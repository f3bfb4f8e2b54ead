// Baseline of the splash figure of bench_startup: the least a program can do
// to put the same picture on the screen. Prints "splash" once it is exposed.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class Picture : public QWidget
{
public:
    Picture() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_image(QStringLiteral(SPLASH_JPG))
    {
        setFixedSize(877, 441);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(rect(), m_image); }

private:
    QImage m_image;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Picture picture;
    picture.show();
    QElapsedTimer waited;
    waited.start();
    while (!picture.windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    picture.repaint();
    std::printf("splash\n");
    std::fflush(stdout);
    return 0;
}
