#include "../data/guest_fixture.h"
#include "app/dlg_info.h"
#include "data/db_upgrade.h"
#include "fake_messages.h"
#include "test_env.h"

#include <QLabel>
#include <QTest>

// The About dialog: the versions read each time it becomes active.
class TestDlgInfo : public QObject
{
    Q_OBJECT

private slots:
    void versionsOfAFreshDatabase();
    void failedReadShowsPlaceholders();
    void boxesThatReactivateDoNotChain();
};

namespace {

void activate(Tdlg_info &dialog)
{
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

} // namespace

void TestDlgInfo::versionsOfAFreshDatabase()
{
    TestDatabase db;
    REQUIRE_DB(db);
    FakeMessages messages;
    Tdlg_info dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Info über Rufregister"));
    QCOMPARE(dialog.size(), QSize(298, 379));
    QCOMPARE(dialog.lbl_prog->text(), QStringLiteral("Programm : "));
    activate(dialog);
    QCOMPARE(dialog.lbl_prog->text(), QStringLiteral("Programm : 1.1.0.0"));
    QCOMPARE(dialog.lbl_db->text(), QStringLiteral("Datenbank : ") + db_upgrade::aktuelle_version());
    QCOMPARE(dialog.lbl_client->text(), QStringLiteral("Client : 2.0.0.13"));
    QVERIFY(!dialog.ProgramIcon->pixmap().isNull());

    // Read again on the next activation.
    QVERIFY(db.exec(QStringLiteral("update rolle set recht = '1.3.0.0' where name = 'ver_db'")));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    activate(dialog);
    QCOMPARE(dialog.lbl_db->text(), QStringLiteral("Datenbank : 1.3.0.0"));
    QCOMPARE(messages.texts(), QStringList());
}

void TestDlgInfo::failedReadShowsPlaceholders()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(breakTable(db, QStringLiteral("rolle")));
    FakeMessages messages;
    Tdlg_info dialog;
    activate(dialog);
    QCOMPARE(dialog.lbl_prog->text(), QStringLiteral("Programm : ?.?.?.?"));
    QCOMPARE(dialog.lbl_db->text(), QStringLiteral("Datenbank : ?.?.?.?"));
    const QString missing = missingTable(db, QStringLiteral("rolle"));
    QCOMPARE(messages.errors(), (QStringList{missing + QStringLiteral(" Programmversion kann nicht ermittelt werden"),
                                             missing + QStringLiteral(" Datenbankversion kann nicht ermittelt werden")}));
}

namespace {

// Shows each box as a real one would: when it closes, the window under it
// (the About dialog) becomes active again, after the box is gone.
class ReactivatingMessages : public FakeMessages
{
public:
    msg::Answer show(const msg::Request &request) override
    {
        const msg::Answer a = FakeMessages::show(request);
        if (dialog && boxes().size() < 50)
            QCoreApplication::postEvent(dialog, new QEvent(QEvent::WindowActivate));
        return a;
    }
    QWidget *dialog = nullptr;
};

} // namespace

// With the database gone, each read shows its box; closing a box activates
// the dialog again, and that must not read again: two boxes, no chain. The
// dialog shown anew reads once more; with the table back it shows the versions.
void TestDlgInfo::boxesThatReactivateDoNotChain()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(breakTable(db, QStringLiteral("rolle")));
    ReactivatingMessages messages;
    Tdlg_info dialog;
    messages.dialog = &dialog;
    dialog.show();
    QCoreApplication::postEvent(&dialog, new QEvent(QEvent::WindowActivate));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(messages.errors().size(), 2);
    QCOMPARE(dialog.lbl_db->text(), QStringLiteral("Datenbank : ?.?.?.?"));

    QVERIFY(db.exec(QStringLiteral("rename table rolle_weg to rolle")));
    dialog.hide();
    dialog.show();
    QCoreApplication::postEvent(&dialog, new QEvent(QEvent::WindowActivate));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(messages.errors().size(), 2);
    QCOMPARE(dialog.lbl_db->text(), QStringLiteral("Datenbank : ") + db_upgrade::aktuelle_version());
}

QTEST_MAIN(TestDlgInfo)
#include "tst_dlg_info.moc"
