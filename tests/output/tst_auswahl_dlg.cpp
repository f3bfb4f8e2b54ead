/*
 * Drives a real Tdlg_auswahl against a test database and checks what it holds once a button has
 * closed it. Each data row fills the two lookup tables through seedKeys before the dialog is
 * constructed, because the boxes already stand when the constructor returns. Clicks then play the
 * user, and the outcome is read from fest_auswahl and nummer_auswahl. Keys are seeded from 1
 * upwards, so the box at index i carries id i + 1.
 */
#include "data/db_pipe.h"
#include "export_fixture.h"
#include "fake_messages.h"
#include "output/auswahl_dlg.h"
#include "test_env.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// The selection dialog: its boxes from the lookups, the id lists built on
// closing, the growth with the rows and the single-event mode.
class TestAuswahlDlg : public QObject
{
    Q_OBJECT

private slots:
    void idLists_data();
    void idLists();
    void growsWithTheRows_data();
    void growsWithTheRows();
    void singleEventMode_data();
    void singleEventMode();
};

namespace {

// Events 1 to 4 ("Hochzeit", "Polterabend", "Apéro", "A & B") and number
// kinds 1 to 3, or as many as asked for.
bool seedKeys(TestDatabase &db, int events, int kinds)
{
    // Both tables are emptied first, so the number of boxes depends on the arguments alone. With
    // events 0 the event table stays empty; from the fifth event on the names are "Fest 5", "Fest
    // 6" and so on. The first statement that fails stops the rest.
    bool ok = db.exec("delete from stimme") && db.exec("delete from nummer");
    const QStringList names{"Hochzeit", "Polterabend", "Apéro", "A & B"};
    for (int i = 1; ok && i <= events; ++i)
        ok = execBound(db, "insert into stimme (stimme_pk, art_stimme) values (?, ?)",
                       {i, i <= names.size() ? names.at(i - 1) : QStringLiteral("Fest %1").arg(i)});
    for (int j = 1; ok && j <= kinds; ++j)
        ok = execBound(db, "insert into nummer (nummer_pk, art_nummer) values (?, ?)",
                       {j, QStringLiteral("Art %1").arg(j)});
    return ok;
}

} // namespace

void TestAuswahlDlg::idLists_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<QList<int>>("tickFest");
    QTest::addColumn<QList<int>>("tickNummer");
    QTest::addColumn<bool>("ohneNummer");
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QString>("fest");
    QTest::addColumn<QString>("nummer");
    // With nothing ticked each list still names the first id, "(1)" and not "()".
    QTest::newRow("nothing ticked") << 4 << QList<int>{} << QList<int>{} << false << false << "(1)"
                                    << "(1)";
    QTest::newRow("one") << 4 << QList<int>{2} << QList<int>{1} << false << false << "(3)"
                         << "(2)";
    // Ticks are indexes, results are ids: boxes 0, 2 and 3 give "(1, 3, 4)".
    QTest::newRow("several") << 4 << QList<int>{0, 2, 3} << QList<int>{0, 2} << false << false << "(1, 3, 4)"
                             << "(1, 3)";
    QTest::newRow("hidden number column") << 4 << QList<int>{1} << QList<int>{} << true << false << "(2)"
                                          << "(1)";
    // Without events the dialog still has one box, with no text and tag 0, so there is something
    // to click and the list reads "(0)".
    QTest::newRow("empty event table") << 0 << QList<int>{0} << QList<int>{} << false << false << "(0)"
                                       << "(1)";
    // The lists are filled on abort as well; result() is what tells the two ways of closing apart.
    QTest::newRow("abort") << 4 << QList<int>{0, 1} << QList<int>{2} << false << true << "(1, 2)"
                           << "(3)";
}

void TestAuswahlDlg::idLists()
{
    QFETCH(int, events);
    QFETCH(QList<int>, tickFest);
    QFETCH(QList<int>, tickNummer);
    QFETCH(bool, ohneNummer);
    QFETCH(bool, abort);
    QFETCH(QString, fest);
    QFETCH(QString, nummer);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedKeys(db, events, 3));
    FakeMessages messages;
    Tdlg_auswahl dlg;
    QCOMPARE(dlg.windowTitle(), "Fest und Nummernarten");
    QCOMPARE(dlg.anz_fest, std::max(events, 1));
    QCOMPARE(dlg.anz_nummer, 3);
    if (events == 0) {
        QCOMPARE(dlg.chk_fest.first()->text(), QString());
        QCOMPARE(dlg.chk_fest.first()->property("tag").toInt(), 0);
    } else {
        // Qt takes a single & in a button's text as the mark of a shortcut key, so the name "A &
        // B" has to be doubled to be shown with its ampersand.
        QCOMPARE(dlg.chk_fest.at(3)->text(), "A && B");
        QCOMPARE(dlg.chk_fest.at(3)->property("tag").toInt(), 4);
    }
    if (ohneNummer)
        dlg.ohne_nummer();
    for (int i : tickFest)
        dlg.chk_fest.at(i)->click();
    for (int j : tickNummer)
        dlg.chk_nummer.at(j)->click();
    (abort ? dlg.btn_abbrechen : dlg.btn_ok)->click();
    QCOMPARE(dlg.result(), abort ? QDialog::Rejected : QDialog::Accepted);
    QCOMPARE(dlg.fest_auswahl, fest);
    QCOMPARE(dlg.nummer_auswahl, nummer);
    QCOMPARE(dlg.fest_ids.text(), fest);
    QCOMPARE(dlg.nummer_ids.text(), nummer);
    // The dialog is not shown in this test, so isVisible would be false for all its children;
    // isHidden tells whether the box itself was hidden.
    if (ohneNummer)
        QVERIFY(dlg.chk_nummer.first()->isHidden() && !dlg.chk_nummer.first()->isEnabled());
    QVERIFY(messages.boxes().isEmpty());
}

void TestAuswahlDlg::growsWithTheRows_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("kinds");
    QTest::addColumn<int>("grown");
    // The longer column decides, at 16 pixels a row: 5 events give 80, 6 kinds give 96. Growth
    // ends at 480, the value for 30 rows, and further rows are reached by scrolling.
    QTest::newRow("five events, two kinds") << 5 << 2 << 80;
    QTest::newRow("more kinds than events") << 2 << 6 << 96;
    QTest::newRow("thirty") << 30 << 1 << 480;
    QTest::newRow("forty scroll") << 40 << 1 << 480;
}

void TestAuswahlDlg::growsWithTheRows()
{
    QFETCH(int, events);
    QFETCH(int, kinds);
    QFETCH(int, grown);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedKeys(db, events, kinds));
    FakeMessages messages;
    Tdlg_auswahl dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Buttons and "Nur geladene Gäste" move down by the same amount as the height grows: with 80
    // the dialog is 200 high and the buttons lie at y 161.
    QCOMPARE(dlg.height(), 120 + grown);
    QCOMPARE(dlg.btn_ok->geometry(), QRect(45, 81 + grown, 82, 25));
    QCOMPARE(dlg.btn_abbrechen->geometry(), QRect(152, 81 + grown, 82, 25));
    QCOMPARE(dlg.ckb_geladen->geometry(), QRect(13, 55 + grown, 169, 17));
    QCOMPARE(dlg.chk_fest.size(), events);
    QCOMPARE(dlg.chk_fest.at(1)->geometry(), QRect(10, 36, 120, 17));
    QCOMPARE(dlg.chk_nummer.at(0)->geometry(), QRect(150, 16, 120, 17));
    // Every box can be reached, none lies under "Nur geladene Gäste".
    auto *area = dlg.findChild<QScrollArea *>("scr_auswahl");
    QVERIFY(area);
    QVERIFY(area->geometry().bottom() < dlg.ckb_geladen->y());
    QCheckBox *last = dlg.chk_fest.last();
    area->ensureWidgetVisible(last);
    // This is the point just below the last pixel row of the box, while QRect::bottom() is the
    // last row itself, hence the + 1 in the check.
    const QPoint inDialog = last->mapTo(&dlg, QPoint(0, last->height()));
    QVERIFY2(inDialog.y() <= area->geometry().bottom() + 1, qPrintable(QString::number(inDialog.y())));
    QVERIFY(last->visibleRegion().boundingRect().height() == last->height());
    // The boxes stand 20 apart after a margin of 16. Thirty events need 616, more than the area
    // above y 535 can hold, so that row scrolls too although the dialog has just reached its full
    // growth.
    QCOMPARE(area->verticalScrollBar()->maximum() > 0, events * 20 + 16 > area->height());
}

void TestAuswahlDlg::singleEventMode_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("choose");
    QTest::addColumn<QString>("fest");
    // A choose of -1 clicks nothing, so the result is the entry that was checked from the start.
    QTest::newRow("first preselected") << 4 << -1 << "Hochzeit";
    QTest::newRow("name with ampersand") << 4 << 3 << "A & B";
    QTest::newRow("empty event table") << 0 << -1 << "";
}

void TestAuswahlDlg::singleEventMode()
{
    QFETCH(int, events);
    QFETCH(int, choose);
    QFETCH(QString, fest);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedKeys(db, events, 2));
    FakeMessages messages;
    Tdlg_auswahl dlg;
    dlg.radio_buttons();
    QVERIFY(!dlg.rad_grp_fest->isHidden());
    const QList<QRadioButton *> items = dlg.rad_grp_fest->findChildren<QRadioButton *>();
    QCOMPARE(items.size(), std::max(events, 1));
    // Four events give 41 + 16 * 4 = 105.
    QCOMPARE(dlg.rad_grp_fest->height(), 41 + 16 * items.size());
    QVERIFY(items.first()->isChecked());
    QVERIFY(dlg.chk_fest.first()->isHidden() && dlg.chk_nummer.first()->isHidden());
    if (choose >= 0)
        items.at(choose)->click();
    dlg.btn_ok->click();
    // In this mode fest_auswahl holds the plain name, not an id list in brackets, and with its
    // ampersand single again; the number kinds stay empty.
    QCOMPARE(dlg.fest_auswahl, fest);
    QCOMPARE(dlg.nummer_auswahl, QString());
    QVERIFY(messages.boxes().isEmpty());
}

QTEST_MAIN(TestAuswahlDlg)
#include "tst_auswahl_dlg.moc"
