// Developer tool, not part of the program: draws the pictures kept in
// resources/ from their SVG sources, so that the program shows bitmaps and
// needs no SVG rendering while it starts (scripts/render-pictures).
//
//   gastwerk-render-pictures --icons <resources/icons> <icon.svg>...
//       writes <resources/icons>/16/<name>.png and /32/<name>.png exactly as
//       QIcon draws the SVG at those sizes
//   gastwerk-render-pictures <in.svg> <out.jpg|out.png|out.rgb32> <width> <height>
//       .rgb32: the pixels as they lie in a QImage of Format_RGB32, row after
//       row without a header: the splash shows them without decoding

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int renderIcons(const QString &folder, const QStringList &icons)
{
    for (const QString &svg : icons) {
        const QIcon icon(svg);
        for (const int size : {16, 32}) {
            const QImage picture = icon.pixmap(QSize(size, size), 1.0).toImage();
            const QString dir = QDir(folder).filePath(QString::number(size));
            QDir().mkpath(dir);
            const QString out = QDir(dir).filePath(QFileInfo(svg).completeBaseName() + QStringLiteral(".png"));
            if (picture.size() != QSize(size, size) || !picture.save(out)) {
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc >= 3 && QLatin1String(argv[1]) == QLatin1String("--icons")) {
        QStringList icons;
        for (int i = 3; i < argc; ++i)
            icons << QString::fromLocal8Bit(argv[i]);
        return renderIcons(QString::fromLocal8Bit(argv[2]), icons);
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: gastwerk-render-pictures <in.svg> <out.jpg|out.png|out.rgb32> <width> <height>\n"
                             "       gastwerk-render-pictures --icons <folder> <icon.svg>...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // A JPEG has no transparency; a PNG (the program icon) keeps it.
    const bool png = QString::fromLocal8Bit(argv[2]).endsWith(QLatin1String(".png"));
    QImage picture(QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]).toInt(),
                   png ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    picture.fill(png ? Qt::transparent : Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(picture.rect()));
    painter.end();
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (out.endsWith(QLatin1String(".rgb32"))) {
        QFile file(out);
        const qsizetype row = qsizetype(picture.width()) * 4;
        bool written = file.open(QIODevice::WriteOnly);
        for (int y = 0; written && y < picture.height(); ++y)
            written = file.write(reinterpret_cast<const char *>(picture.constScanLine(y)), row) == row;
        if (!written || !file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (!picture.save(out, nullptr, 92)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
