#include "app/ui_resources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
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

QTEST_MAIN(TestUiResources)
#include "tst_ui_resources.moc"
