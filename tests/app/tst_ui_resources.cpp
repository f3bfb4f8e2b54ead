#include "app/ui_resources.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

// Command icons at the command bar's sizes come from pixels rendered while
// building; they must look exactly like the SVG drawing they stand for.
class TestUiResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandIconsLookLikeTheirDrawing_data();
    void commandIconsLookLikeTheirDrawing();
};

void TestUiResources::initTestCase()
{
    init_ui_resources();
}

void TestUiResources::commandIconsLookLikeTheirDrawing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*-symbolic.svg")});
    QVERIFY(files.size() > 20);
    for (const QString &file : files) {
        const QString name = file.chopped(int(qstrlen("-symbolic.svg")));
        // 24 pixels: a size without rendered pixels is drawn from the SVG.
        for (const int size : {16, 24, 32})
            QTest::addRow("%s %d", qPrintable(name), size) << name << size;
    }
}

void TestUiResources::commandIconsLookLikeTheirDrawing()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QIcon drawing(QStringLiteral(":/icons/") + name + QStringLiteral("-symbolic.svg"));
    const QIcon command = command_icon(name);
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QImage expected = drawing.pixmap(QSize(size, size), 1.0, mode).toImage();
        const QImage shown = command.pixmap(QSize(size, size), 1.0, mode).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    QCOMPARE(command.actualSize(QSize(size, size)), drawing.actualSize(QSize(size, size)));
}

QTEST_MAIN(TestUiResources)
#include "tst_ui_resources.moc"
