#include "ui_resources.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include <optional>

namespace {

// The pixels rendered while building (":/iconpixels/<name>-<size>.argb32") of
// the SVG icon file at size x size, ready to show; null when there are none.
QPixmap renderedIcon(const QString &file, const QSize &size)
{
    if (size.width() != size.height() || (size.width() != 16 && size.width() != 32))
        return QPixmap();
    const QResource pixels(QStringLiteral(":/iconpixels/") + QFileInfo(file).completeBaseName() +
                           QStringLiteral("-%1.argb32").arg(size.width()));
    if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression ||
        pixels.size() != qint64(size.width()) * size.height() * 4)
        return QPixmap();
    // fromImage copies the pixels out of the resource.
    return QPixmap::fromImage(QImage(pixels.data(), size.width(), size.height(), QImage::Format_ARGB32_Premultiplied));
}

// Stands in for the SVG icon until it is first drawn or asked for a size.
// At the sizes the command bar shows, in the normal mode at scale 1, it shows
// the pixels rendered while building, which are those the SVG gives; all
// else is drawn from the SVG.
class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(QString file) : m_file(std::move(file)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (mode == QIcon::Normal) {
            const QPixmap rendered = renderedIcon(m_file, size);
            if (!rendered.isNull())
                return rendered;
        }
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (!renderedIcon(m_file, size).isNull())
            return size;
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new DeferredIconEngine(m_file); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QString iconName() override { return m_file; }

private:
    QIcon &icon()
    {
        if (!m_icon)
            m_icon = QIcon(m_file);
        return *m_icon;
    }

    QString m_file;
    std::optional<QIcon> m_icon;
};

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
    return QIcon(new DeferredIconEngine(QStringLiteral(":/icons/") + name + QStringLiteral("-symbolic.svg")));
}
