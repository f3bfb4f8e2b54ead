#include "app/ui_resources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

// Every bundled command icon draws at the command bar's sizes from its
// bitmaps; a bitmap missing for an SVG (scripts/render-pictures not run) or
// left out of the resources shows here.
class TestUiResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandIconsDraw_data();
    void commandIconsDraw();
    void iconsLookAsReadAtOnce_data();
    void iconsLookAsReadAtOnce();
};

void TestUiResources::initTestCase()
{
    init_ui_resources();
}

void TestUiResources::commandIconsDraw_data()
{
    QTest::addColumn<QString>("name");
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*-symbolic.svg")});
    QVERIFY(files.size() > 20);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << file.chopped(int(qstrlen("-symbolic.svg")));
}

void TestUiResources::commandIconsDraw()
{
    QFETCH(QString, name);
    const QIcon icon = command_icon(name);
    for (const int size : {16, 32}) {
        QVERIFY(QFile::exists(QStringLiteral(":/icons/%1/%2-symbolic.png").arg(size).arg(name)));
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        int inked = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(inked > size, qPrintable(QStringLiteral("%1 pixels drawn").arg(inked)));
    }
}

// The icons read their files only when first needed; they must draw exactly
// as the icons QIcon::addFile builds from the same files, in every mode, size
// and pixel ratio the program uses.
void TestUiResources::iconsLookAsReadAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("ratio");
    for (const char *name : {"document-open", "edit-delete", "help-contents", "program"})
        for (const qreal ratio : {1.0, 2.0})
            QTest::addRow("%s@%g", name, ratio) << QString::fromLatin1(name) << ratio;
}

void TestUiResources::iconsLookAsReadAtOnce()
{
    QFETCH(QString, name);
    QFETCH(qreal, ratio);
    QIcon atOnce;
    QList<int> sizes = {16, 32};
    if (name == QLatin1String("program")) {
        sizes = {16, 32, 48, 64};
        for (const int size : sizes)
            atOnce.addFile(QStringLiteral(":/program/gastwerk-%1.png").arg(size), QSize(size, size));
    } else {
        for (const int size : sizes)
            atOnce.addFile(QStringLiteral(":/icons/%1/%2-symbolic.png").arg(size).arg(name), QSize(size, size));
    }
    const QIcon lazy = name == QLatin1String("program") ? program_icon() : command_icon(name);
    QVERIFY(!lazy.isNull());
    QCOMPARE(lazy.availableSizes(), atOnce.availableSizes());
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        for (const int size : {12, 16, 22, 24, 32, 48, 64}) {
            const QSize box(size, size);
            QCOMPARE(lazy.actualSize(box, mode), atOnce.actualSize(box, mode));
            const QPixmap ours = lazy.pixmap(box, ratio, mode);
            const QPixmap theirs = atOnce.pixmap(box, ratio, mode);
            QCOMPARE(ours.devicePixelRatio(), theirs.devicePixelRatio());
            QCOMPARE(ours.toImage(), theirs.toImage());
            // Drawn by a button into a box larger than the icon.
            QImage canvasOurs(QSize(size + 7, size + 3) * ratio, QImage::Format_ARGB32_Premultiplied);
            canvasOurs.setDevicePixelRatio(ratio);
            canvasOurs.fill(Qt::transparent);
            QImage canvasTheirs = canvasOurs;
            {
                QPainter p(&canvasOurs);
                lazy.paint(&p, QRect(0, 0, size + 7, size + 3), Qt::AlignCenter, mode);
            }
            {
                QPainter p(&canvasTheirs);
                atOnce.paint(&p, QRect(0, 0, size + 7, size + 3), Qt::AlignCenter, mode);
            }
            QCOMPARE(canvasOurs, canvasTheirs);
        }
    }
}

QTEST_MAIN(TestUiResources)
#include "tst_ui_resources.moc"
