// Build helper: renders an SVG picture into a picture file of the given size,
// so that the program shows its splash picture without rendering the vector
// drawing at every start. By the file name: PNG, JPEG, or ".rgb32", the bare
// pixels (QImage::Format_RGB32, rows top to bottom, in this machine's byte
// order) that the program can show without decoding anything.
//
//   gastwerk_render_svg <in.svg> <out.png|out.jpg|out.rgb32> <width> <height>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Runs during the build, where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: gastwerk_render_svg <in.svg> <out.png|out.jpg|out.rgb32> <width> <height>\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QImage picture(QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]).toInt(),
                   QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(picture.rect()));
    painter.end();
    const QString out = QString::fromLocal8Bit(argv[2]);
    bool written = false;
    if (out.endsWith(QLatin1String(".rgb32"))) {
        QFile file(out);
        written = file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char *>(picture.constBits()),
                                                                picture.sizeInBytes()) == picture.sizeInBytes();
    } else {
        written = picture.save(out, nullptr, 92);
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
