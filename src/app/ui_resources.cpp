#include "ui_resources.h"

#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>

#include <utility>

namespace {

// An icon whose PNG files are read when it is first drawn or asked about.
// QIcon::addFile reads and decodes every file at once, and its format
// detection loads all image format plugins (SVG, JPEG ...): for the main
// window's commands that was about a tenth of its start, though the user
// first sees a handful of them. Once needed, the icon is a plain QIcon of the
// same pixmaps, and every call goes on to it, so it looks exactly the same.
class FileIconEngine : public QIconEngine
{
public:
    using Files = QList<std::pair<QString, QSize>>;

    explicit FileIconEngine(Files files) : m_files(std::move(files)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // rect is already aligned to the icon's actual size.
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (scale <= 1.0)
            return pixmap(size, mode, state);
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return m_files.isEmpty(); }
    QString key() const override { return QStringLiteral("gastwerk-files"); }
    QIconEngine *clone() const override
    {
        auto *copy = new FileIconEngine(m_files);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon &icon()
    {
        if (!m_read) {
            m_read = true;
            for (const auto &[file, size] : std::as_const(m_files)) {
                // Named as PNG: the built-in reader, no plugin to look for.
                QImageReader reader(file, "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (image.size() == size)
                    m_icon.addPixmap(QPixmap::fromImage(image));
            }
        }
        return m_icon;
    }

    Files m_files;
    QIcon m_icon;
    bool m_read = false;
};

QIcon filesIcon(FileIconEngine::Files files)
{
    return QIcon(new FileIconEngine(std::move(files)));
}

} // namespace

void init_ui_resources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Q_INIT_RESOURCE(gastwerk);
}

QIcon command_icon(const QString &name)
{
    init_ui_resources();
    // Bitmaps at the command bar's two sizes, read when first shown: an SVG
    // icon would load the SVG plugin and render while the program starts.
    const QString file = name + QStringLiteral("-symbolic");
    const QString small = QStringLiteral(":/icons/16/") + file + QStringLiteral(".png");
    if (!QFile::exists(small))
        return QIcon(QStringLiteral(":/icons/") + file + QStringLiteral(".svg"));
    return filesIcon({{small, QSize(16, 16)},
                      {QStringLiteral(":/icons/32/") + file + QStringLiteral(".png"), QSize(32, 32)}});
}

QIcon program_icon()
{
    init_ui_resources();
    FileIconEngine::Files files;
    for (const int size : {16, 32, 48, 64})
        files.append({QStringLiteral(":/program/gastwerk-%1.png").arg(size), QSize(size, size)});
    return filesIcon(std::move(files));
}
