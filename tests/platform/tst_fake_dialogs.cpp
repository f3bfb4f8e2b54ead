// The fake dialog service the window tests rely on: a dialog nobody
// scripted must fail the test (else a test would pass on a cancelled
// dialog), scripted answers go to the dialogs in the order asked, and the
// platform's service is back once the fake ends.

#include "fake_dialogs.h"
#include "platform/dialogs_widgets.h"

#include <QDialog>
#include <QTest>

class TestFakeDialogs : public QObject
{
    Q_OBJECT

private slots:
    void unscriptedDialogFailsAndIsCancelled();
    void answersGoInOrderThenTheStandingOne();
};

void TestFakeDialogs::unscriptedDialogFailsAndIsCancelled()
{
    QString chosen = QStringLiteral("unchanged");
    {
        FakeDialogs dialogs;
        QEXPECT_FAIL("", "a file dialog nobody scripted fails the running test", Continue);
        chosen = dlg::openFile(nullptr, QStringLiteral("Gäste importieren"), QString(), QStringLiteral("*.csv"));
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked().first().caption, QStringLiteral("Gäste importieren"));
    }
    QVERIFY(chosen.isEmpty());
    QVERIFY(dynamic_cast<dlg::WidgetDialogService *>(&dlg::service()));
}

void TestFakeDialogs::answersGoInOrderThenTheStandingOne()
{
    FakeDialogs dialogs;
    dialogs.answerFile(QStringLiteral("/tmp/erste.txt"));
    dialogs.answerFile(QString()); // cancelled
    dialogs.answerFiles([](const dlg::Request &r) -> QString { return r.proposal + QStringLiteral(".immer"); });
    QCOMPARE(dlg::saveFile(nullptr, QStringLiteral("A"), QStringLiteral("a"), QString()), QStringLiteral("/tmp/erste.txt"));
    QCOMPARE(dlg::openFile(nullptr, QStringLiteral("B"), QStringLiteral("b"), QString()), QString());
    QCOMPARE(dlg::saveFileUnconfirmed(nullptr, QStringLiteral("C"), QStringLiteral("c"), QString()),
             QStringLiteral("c.immer"));
    const QList<FakeDialogs::Asked> asked = dialogs.asked();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(0).kind, dlg::Kind::SaveFile);
    QCOMPARE(asked.at(1).kind, dlg::Kind::OpenFile);
    QVERIFY(asked.at(0).confirmOverwrite && !asked.at(2).confirmOverwrite);

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlg_probe"));
    dialogs.answerDialog([](QDialog &d) { return d.objectName() == QLatin1String("dlg_probe") ? int(QDialog::Accepted) : 0; });
    QCOMPARE(dlg::run(dialog), int(QDialog::Accepted));
    dialogs.answerPick(QStringLiteral("Hochzeit"));
    QCOMPARE(dlg::pick(nullptr, QStringLiteral("person"), QStringLiteral("Fest:"), {QStringLiteral("Apéro"), QStringLiteral("Hochzeit")}),
             QStringLiteral("Hochzeit"));
}

QTEST_MAIN(TestFakeDialogs)
#include "tst_fake_dialogs.moc"
