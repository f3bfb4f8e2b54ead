// Build helper: renders an SVG picture into a picture file of the given size,
// so that the program shows its splash picture without rendering the vector
// drawing at every start. By the file name: PNG, JPEG, or ".rgb32", the bare
// pixels (QImage::Format_RGB32, rows top to bottom, in this machine's byte
// order) that the program can show without decoding anything.
//
//   gastwerk_render_svg <in.svg> <out.png|out.jpg|out.rgb32> <width> <height>
//
// Second form, for the command icons: renders each icon at 16 and 32 pixels
// exactly as QIcon draws an SVG icon at run time, and writes its bare pixels
// (QImage::Format_ARGB32_Premultiplied, same byte order) to
// <out folder>/<icon file name without .svg>-<size>.argb32.
//
//   gastwerk_render_svg --icon-pixels <out folder> <in.svg>...

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool writePixels(const QImage &picture, const QString &out)
{
    QFile file(out);
    return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char *>(picture.constBits()),
                                                         picture.sizeInBytes()) == picture.sizeInBytes();
}

int renderIconPixels(const QString &folder, const QStringList &icons)
{
    for (const QString &svg : icons) {
        const QIcon icon(svg);
        for (const int size : {16, 32}) {
            // The same path as showing the icon: the SVG icon engine's pixmap at scale 1.
            const QImage picture = icon.pixmap(QSize(size, size), 1.0).toImage();
            const QString out =
                QDir(folder).filePath(QFileInfo(svg).completeBaseName() + QStringLiteral("-%1.argb32").arg(size));
            if (picture.size() != QSize(size, size) || picture.format() != QImage::Format_ARGB32_Premultiplied ||
                !writePixels(picture, out)) {
                std::fprintf(stderr, "cannot render %s at %d pixels\n", qPrintable(svg), size);
                return 1;
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs during the build, where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc >= 3 && QLatin1String(argv[1]) == QLatin1String("--icon-pixels")) {
        QStringList icons;
        for (int i = 3; i < argc; ++i)
            icons << QString::fromLocal8Bit(argv[i]);
        return renderIconPixels(QString::fromLocal8Bit(argv[2]), icons);
    }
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
        written = writePixels(picture, out);
    } else {
        written = picture.save(out, nullptr, 92);
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
