/*
 * Exercises the record card window through the real main form, from reading a stored guest to
 * writing it back page by page, and checks the outcome in the database rows. init builds a
 * database with fixed keys and a main form that holds the focus; seedGuest stores a full guest,
 * open and newCard give a card, and AnswerDialog plays the user in modal dialogs. Answers have to
 * be prepared before the action that asks, as the question runs inside it. The tests follow the
 * card's change mark, the keys it remembers per row and the values it last read.
 */
#include "../data/guest_fixture.h"
#include "app/f_main.h"
#include "card/card_dialogs.h"
#include "card/dlg_name.h"
#include "card/f_karteikarte.h"
#include "card/kat_zuordnen.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "platform/registry.h"
#include "old_layout.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

// The record card against a real database: display, rights, marking,
// prompts, saving page by page (checked in the rows), the opening commands
// and both dialogs.
class TestKarteikarte : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsStoredGuest();
    void importedGuestKeepsItsFirstNameAndMarksShowHarmlessly();
    void fieldsTakeCharactersAsTheServerCounts_data();
    void fieldsTakeCharactersAsTheServerCounts();
    void dateOfBirthAndYear_data();
    void dateOfBirthAndYear();
    void numberRowsAndEmptyGifts_data();
    void numberRowsAndEmptyGifts();
    void failedReadShowsMinusOne();
    void hintsGoToPanelZero();
    void dateButtonsAndGiftColumns();

    void newCardsAreNumbered();
    void nameTreeListsEventsWithGuests();
    void nodeNumber_data();
    void nodeNumber();
    void openingFromTree_data();
    void openingFromTree();

    void categoryDialogChecksAndOrders();
    void categoryDialogCancelChangesNothing();
    void categoryDialogWithDuplicateNames();
    void categoryDialogShowsAmpersand();
    void categoryDialogRunsModally();
    void categoryDialogScrollsBeyondThirtyEvents();

    void newGuestWithoutEventIsNotSaved();
    void newGuestFirstAndSecondSave();
    void savingAddressReplacesEvents();
    void savingZusatzWritesNoNumbers();
    void savingRemark();
    void numberWithoutKindIsRefused();
    void minusDeletesFocusedNumberAtOnce();
    void minusFailureRaises();
    void giftSaving_data();
    void giftSaving();
    void giftOfNewGuestIsRefused();
    void giftWithBadDateStopsThere();
    void giftEditorsOfferDateAndThanks();

    void everyEditMarks_data();
    void everyEditMarks();
    void pageChangeOffersSave();
    void closeOffersSave();
    void ctrlXKeepsTextAndSilencesClose();
    void ctrlASelectsTheTextOfAField();
    void twoPlacesOfOneNameAreToldApart();
    void activationReturnsToFirstPageWithoutLosingChanges();
    void readOnlyCardEditsNothing();
    void questionsKeepData_data();
    void questionsKeepData();
    void refusedValueNamesItsField_data();
    void refusedValueNamesItsField();
    void eventsRenamedOrTwinnedKeepWorking_data();
    void eventsRenamedOrTwinnedKeepWorking();
    void quitOffersEveryCardsSave();
    void killedConnectionKeepsTheCard();
    void twoCardsOnOneGuest_data();
    void twoCardsOnOneGuest();
    void remarkAsTheCardShowsIt();

    void sizeMemory();
    void sizeWithWidthOnly();

private:
    // The caption is just the title the window starts with; a save sets it anew from the name
    // fields, so "Muster Hans" turns into "Meier Käthi" in savingAddressReplacesEvents.
    Tf_child_form *open(int nummer, const QString &caption = QStringLiteral("Muster Hans"));
    // Goes through the menu action, so the card is built and numbered the way a user gets it.
    Tf_child_form *newCard();
    // A guest with everything: two numbers, three gifts, two events, a remark.
    int seedGuest();
    // Asks the sub-window to close. The card may refuse: Escape at the question or a failed save
    // leaves it open, and once closed it is destroyed a little later.
    void close(Tf_child_form *card);
    // The statement has to deliver a column k to order by and a column x to show; the values of x
    // come back joined by "|".
    QString rows(const QString &sql);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    // Declared after the database and the recorder, so it is destroyed before them if cleanup did
    // not get to it.
    std::unique_ptr<TMain_Form> m_form;
};

namespace {

// Gives the texts in the order shown, so a comparison checks the order of the events as well as
// their names.
QStringList items(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// A cell without an item counts as an empty text, so the result has as many entries as the grid
// has columns.
QStringList gridRow(const QTableWidget *grid, int row)
{
    QStringList result;
    for (int c = 0; c < grid->columnCount(); ++c)
        result << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return result;
}

// Press, release, then the double-click, as a real double-click arrives.
void dblClickAt(QWidget *viewport, const QPoint &at)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

// Writes into the item itself, past the cell editor and its reformatting of dates, so "1.2.2020"
// stays as given. The cell has to hold an item already.
void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->item(row, column)->setText(text);
}

// Answers every dialog while it lives with what act does to it.
class AnswerDialog
{
public:
    // The answer holds as long as this object lives. Create it before the click that opens the
    // dialog, since the click does not return until the dialog is done, and after the variables
    // its function captures by reference.
    explicit AnswerDialog(FakeDialogs::DialogAnswer act) { m_dialogs.answerDialogs(std::move(act)); }

private:
    FakeDialogs m_dialogs;
};

} // namespace

void TestKarteikarte::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // A second place, salutation in use, number kinds and events, with their
    // keys named (a cluster node would hand out keys in steps).
    QVERIFY(m_db->exec(QStringLiteral("insert into ort (ort_pk, plz, ortname) values (2, 8000, 'Zürich')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into nummer (nummer_pk, art_nummer) values (2, 'Mobil'), (3, 'E-Mail')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (2, 'Taufe')")));
    // The main form is created once the extra rows are in, so that its cards find both places, all
    // three number kinds and both events.
    m_form = std::make_unique<TMain_Form>();
    // The level with full rights for these tests; readOnlyCardEditsNothing lowers it before it
    // opens its card.
    m_form->db_rolle = QStringLiteral("ERWEITERT");
    m_form->show();
    m_form->activateWindow();
    // Key shortcuts and the focus widget work in the active window alone. Many tests type, press
    // shortcuts or ask for the focus, so init waits until the window really is active.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestKarteikarte::cleanup()
{
    // The form and its cards go before the database they read from. The count after it fails the
    // test if a prepared answer was not used, that is, if an expected question did not come.
    m_form.reset();
    QCOMPARE(m_messages->unansweredLeft(), 0);
    m_db.reset();
    m_messages.reset();
    m_home.reset();
}

Tf_child_form *TestKarteikarte::open(int nummer, const QString &caption)
{
    Tf_child_form *card = m_form->open_karte(nummer, caption);
    // The sub-window is activated inside the form before the card is handed out. Activation
    // returns a card to its first page, so a test picks another page after this call.
    card->subWindow()->activateWindow();
    m_form->mdiArea()->setActiveSubWindow(card->subWindow());
    return card;
}

Tf_child_form *TestKarteikarte::newCard()
{
    m_form->action(QStringLiteral("acm_neu"))->trigger();
    // subWindowList gives the windows in the order of their creation, so the last one is the card
    // just made.
    auto *card = qobject_cast<Tf_child_form *>(m_form->mdiArea()->subWindowList().last()->widget());
    m_form->mdiArea()->setActiveSubWindow(card->subWindow());
    return card;
}

// Stores the one guest most tests work on and returns its key, or -1 if the person could not be
// written. The values are chosen so that a mix-up shows: place 2 and salutation 2 are not the
// first entries, and the orders of numbers and gifts differ from an obvious sorting.
int TestKarteikarte::seedGuest()
{
    TestDatabase &db = *m_db;
    // Of the four flag columns geschenk alone is 0, and chb_einladung is the box expected unticked
    // in showsStoredGuest; reading it from another flag would show at once. The remark is bound as
    // a value because it carries a CR and LF that have to arrive unchanged.
    if (!execBound(db,
                   QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname, strasse, geburtsdatum, "
                                  "eintritsjahr, eingeladen, haus_nr, geworben, bemerkung, adr_zusatz, geschenk, "
                                  "danke, antwort) values (2, 2, 'Müller', 'Käthi', 'Bahnhofstrasse', '1961-04-23', "
                                  "1988, 1, '12a', 'Verein', ?, 'c/o Meier', 0, 1, 1)"),
                   {QStringLiteral("Grüsse aus Zürich\r\nzweite Zeile")}))
        return -1;
    // The server keeps the last key per connection and replaces it with the next generated one, so
    // it is read here, before the numbers and gifts are inserted.
    const int id = db.value(QStringLiteral("select last_insert_id()")).toInt();
    const QString p = QString::number(id);
    // Kind 2 is stored before kind 1. The card shows the numbers in the order they were stored:
    // Mobil first, then Tel.
    db.exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 2, '079 111 22 33'), "
                           "(%1, 1, '031 555 66 77')")
                .arg(p));
    // By key the order is Vase, Buch, Wein; by date it is Buch, Vase, Wein. The grid shows the
    // second, the checks of the table use the first, so grid row 0 is the second stored gift.
    db.exec(QStringLiteral("insert into geschenk (person_fk, was, wan, danke) values (%1, 'Vase', '2016-12-24', 1), "
                           "(%1, 'Buch', '2015-03-01', 0), (%1, 'Wein', '2017-07-09', 1)")
                .arg(p));
    // Both events, so a test can remove one and still have a guest with an event.
    db.exec(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values (%1, 1), (%1, 2)").arg(p));
    return id;
}

void TestKarteikarte::close(Tf_child_form *card)
{
    card->subWindow()->close();
}

QString TestKarteikarte::rows(const QString &sql)
{
    // The given statement becomes a derived table. group_concat gives null when it has no rows,
    // which arrives as an empty text and is compared as such in giftSaving.
    return m_db->value(QStringLiteral("select group_concat(x order by k separator '|') from (") + sql +
                       QStringLiteral(") t"));
}

// --- Display --------------------------------------------------------------------------------------

void TestKarteikarte::showsStoredGuest()
{
    const int id = seedGuest();
    Tf_child_form *card = open(id, QStringLiteral("Müller Käthi"));

    QCOMPARE(card->caption(), QStringLiteral("Müller Käthi"));
    QCOMPARE(card->edt_pnummer->text(), QString::number(id));
    QCOMPARE(card->edt_name->text(), QStringLiteral("Müller"));
    QCOMPARE(card->edt_vorname->text(), QStringLiteral("Käthi"));
    QCOMPARE(card->edt_strasse->text(), QStringLiteral("Bahnhofstrasse"));
    QCOMPARE(card->edt_hnummer->text(), QStringLiteral("12a"));
    QCOMPARE(card->edt_zusatz->text(), QStringLiteral("c/o Meier"));
    QCOMPARE(card->cob_ort->currentText(), QStringLiteral("Zürich"));
    QCOMPARE(card->edt_plz->text(), QStringLiteral("8000"));
    QCOMPARE(card->cob_anrede->currentText(), QStringLiteral("Frau"));
    // Beside the visible text the card keeps the keys of place and salutation. Both are 2 here, as
    // stored.
    QCOMPARE(card->ort_id, 2);
    QCOMPARE(card->anrede_id, 2);
    QVERIFY(card->dtp_geburt->isChecked());
    QCOMPARE(card->dtp_geburt->date(), QDate(1961, 4, 23));
    QCOMPARE(card->edt_jahr->text(), QStringLiteral("1988"));
    QCOMPARE(card->edt_werbung->text(), QStringLiteral("Verein"));
    // In the order ehren, einladung, danke, antwort. The single false belongs to the column
    // geschenk, the only 0 that seedGuest stores among the flags.
    QCOMPARE(QList<bool>({card->chb_ehren->isChecked(), card->chb_einladung->isChecked(), card->chb_danke->isChecked(),
                          card->chb_antwort->isChecked()}),
             QList<bool>({true, false, true, true}));

    QCOMPARE(card->nummer_anzahl(), 2);
    QCOMPARE(card->nummer_zeilen[0].art->currentText(), QStringLiteral("Mobil"));
    QCOMPARE(card->nummer_zeilen[0].nummer->text(), QStringLiteral("079 111 22 33"));
    QCOMPARE(card->nummer_zeilen[1].art->currentText(), QStringLiteral("Tel."));
    QCOMPARE(card->nummer_zeilen[1].nummer->text(), QStringLiteral("031 555 66 77"));
    // The number field carries its row's key as a property. A key above 0 means the row is stored
    // and a save updates it; 0 marks a row still to be inserted.
    QVERIFY(card->nummer_zeilen[1].nummer->property("telefon_pk").toInt() > 0);

    QCOMPARE(card->sgr_geschenk->rowCount(), 3);
    // Sorted by date, not by key, with the date in German form and the flag as "ja" or "nein".
    QCOMPARE(gridRow(card->sgr_geschenk, 0), QStringList({"01.03.2015", "Buch", "nein"}));
    QCOMPARE(gridRow(card->sgr_geschenk, 1), QStringList({"24.12.2016", "Vase", "ja"}));
    QCOMPARE(gridRow(card->sgr_geschenk, 2), QStringList({"09.07.2017", "Wein", "ja"}));
    QCOMPARE(card->geschenk_anzahl, 3);

    QCOMPARE(items(card->lbx_kategorie), QStringList({"Hochzeit", "Taufe"}));
    // Stored with CR and LF, shown with a plain line feed; savingRemark checks the way back.
    QCOMPARE(card->mem_bemerkung->toPlainText(), QStringLiteral("Grüsse aus Zürich\nzweite Zeile"));
    QCOMPARE(card->Page_Child->currentIndex(), 0);
    // Reading sets many widgets, yet the card has to come out unmarked and without a box.
    QVERIFY(!card->geaendert);
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestKarteikarte::dateOfBirthAndYear_data()
{
    QTest::addColumn<QString>("geburt");
    QTest::addColumn<QString>("jahr");
    QTest::addColumn<bool>("hatDatum");
    QTest::addColumn<QString>("jahrText");
    // The values are pasted into the statement as they stand, so NULL goes without quotes and
    // dates bring their own. Missing dates and dates up to 31.12.1899 count as no date; 01.01.1900
    // is the first one shown. A missing year shows as 0.
    QTest::newRow("missing date, no year") << "NULL"
                                           << "NULL" << false << "0";
    QTest::newRow("30.12.1899") << "'1899-12-30'"
                                << "1990" << false << "1990";
    QTest::newRow("31.12.1899") << "'1899-12-31'"
                                << "1990" << false << "1990";
    QTest::newRow("01.01.1900") << "'1900-01-01'"
                                << "1990" << true << "1990";
}

void TestKarteikarte::dateOfBirthAndYear()
{
    QFETCH(QString, geburt);
    QFETCH(QString, jahr);
    QFETCH(bool, hatDatum);
    QFETCH(QString, jahrText);
    const int id = insertGuest(*m_db, QStringLiteral("Alt"), QStringLiteral("Anna"));
    // The first arg call fills %1 and %2 in one step, the second adds the key as %3.
    QVERIFY(m_db->exec(QStringLiteral("update person set geburtsdatum = %1, eintritsjahr = %2 where person_pk = %3")
                           .arg(geburt, jahr)
                           .arg(id)));
    Tf_child_form *card = open(id);
    QCOMPARE(card->dtp_geburt->isChecked(), hatDatum);
    // The date is compared only where the box is ticked; the sole row with a date is the one of
    // 01.01.1900.
    if (hatDatum)
        QCOMPARE(card->dtp_geburt->date(), QDate(1900, 1, 1));
    QCOMPARE(card->edt_jahr->text(), jahrText);
}

// Zero numbers and twelve: the first checks the empty row offered for typing, the second that no
// number is cut off by the height of the area.
void TestKarteikarte::numberRowsAndEmptyGifts_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("no number: one empty row") << 0 << 1;
    QTest::newRow("twelve numbers: twelve rows") << 12 << 12;
}

void TestKarteikarte::numberRowsAndEmptyGifts()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    const int id = insertGuest(*m_db, QStringLiteral("Leer"), QStringLiteral("Lea"));
    for (int i = 0; i < stored; ++i)
        QVERIFY(m_db->exec(
            QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 3, 'n%2')").arg(id).arg(i)));
    Tf_child_form *card = open(id);
    QCOMPARE(card->nummer_anzahl(), shown);
    if (stored == 0) {
        // The empty row has no kind chosen, index -1, and no text. numberWithoutKindIsRefused
        // relies on this: left untouched, such a row is not treated as a number.
        QCOMPARE(card->nummer_zeilen[0].art->currentIndex(), -1);
        QCOMPARE(card->nummer_zeilen[0].nummer->text(), QString());
    } else {
        QCOMPARE(card->nummer_zeilen[11].nummer->text(), QStringLiteral("n11"));
        QCOMPARE(card->nummer_zeilen[11].art->currentText(), QStringLiteral("E-Mail"));
        // The last row can be scrolled to.
        QVERIFY(card->nummer_bereich->widget()->height() >= 12 * 22);
    }
    // The guest has no gift in either case, yet the grid keeps one empty row to type in, and
    // geschenk_anzahl counts that row too.
    QCOMPARE(card->sgr_geschenk->rowCount(), 1);
    QCOMPARE(gridRow(card->sgr_geschenk, 0), QStringList({"", "", ""}));
    QCOMPARE(card->geschenk_anzahl, 1);
}

void TestKarteikarte::failedReadShowsMinusOne()
{
    const int id = seedGuest();
    // The table is renamed to person_weg, so the card's first read fails; the rename back further
    // down restores it with its rows.
    QVERIFY(breakTable(*m_db, QStringLiteral("person")));
    Tf_child_form *card = open(id);
    QCOMPARE(card->edt_pnummer->text(), QStringLiteral("-1"));
    QCOMPARE(card->edt_name->text(), QString());
    // Two boxes: the failed statement with its own sentence at the end, then the summary that the
    // card could not be read completely.
    QCOMPARE(m_messages->errors().size(), 2);
    QVERIFY(m_messages->errors().first().endsWith(QStringLiteral(". Personendaten können nicht ausgelesen werden.")));
    QVERIFY(m_messages->errors().at(1).startsWith(
        QStringLiteral("Die Daten der Karteikarte konnten nicht vollständig gelesen werden.")));

    // The card cannot write: no save, no mark, no question when it changes page or closes.
    QVERIFY(m_db->exec(QStringLiteral("rename table person_weg to person")));
    // The table is back, so a write would succeed from here on. What keeps the rows unchanged is
    // the card's own state after the failed read.
    m_messages->clear();
    QVERIFY(!card->act_speichern->isEnabled());
    // Called directly as well, because a disabled action does not cover callers of the method; it
    // has to report false by itself.
    QVERIFY(!card->act_speichernExecute());
    QTest::keyClicks(card->edt_name, QStringLiteral("x"));
    QVERIFY(!card->geaendert);
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_bemerkung);
    // The guarded pointer turns null when the card is destroyed. That happens after close has
    // returned, hence the waiting check two lines on.
    QPointer<Tf_child_form> alive(card);
    close(card);
    QTRY_VERIFY(alive.isNull());
    QVERIFY(m_messages->boxes().isEmpty());
    // The fields were empty on the card. A save would have blanked the name and street and dropped
    // the events and numbers counted below.
    QCOMPARE(m_db->value(QStringLiteral("select concat(name, '/', strasse) from person")),
             QStringLiteral("Müller/Bahnhofstrasse"));
    QCOMPARE(m_db->count(QStringLiteral("ordnung")), 2);
    QCOMPARE(m_db->count(QStringLiteral("telefon")), 2);
}

// A guest as the import stores it (a first name of 45 characters, the
// column's 50) is shown whole and saved again unchanged; a name stored with
// a right-to-left override shows in its stored order, in the field and the
// title; a tab and a line break stored in the address addition show as
// blanks, so that the page can be saved. A save writes only what the user
// changed: the stored name and addition stay as they are.
void TestKarteikarte::importedGuestKeepsItsFirstNameAndMarksShowHarmlessly()
{
    // The stored values are replaced after seeding and before opening, so the card meets them as
    // an import leaves them.
    const int id = seedGuest();
    const QString vorname = QStringLiteral("Anna-Maria Josefine Konstanze Ottilie Sophie");
    QCOMPARE(vorname.size(), 44);
    // Bound as values, since the name holds a direction mark and the addition a tab, a CR and an
    // LF. The first name is 44 characters plus "é", which makes 45.
    QVERIFY(execBound(*m_db, QStringLiteral("update person set name = ?, vorname = ?, adr_zusatz = ? where person_pk = ?"),
                      {QString::fromUtf16(u"\u202Eexe.live"), QVariant(vorname + QStringLiteral("é")),
                       QStringLiteral("c/o\tMeier\r\nHof"), id}));
    Tf_child_form *card = open(id, QString::fromUtf16(u"\u202Eexe.live Anna"));
    QCOMPARE(card->edt_vorname->text(), vorname + QStringLiteral("é"));
    QCOMPARE(card->edt_name->text(), QStringLiteral("exe.live"));
    // The mark is dropped from the title too, although the caption passed to open contained it.
    QCOMPARE(card->caption(), QStringLiteral("exe.live Anna"));
    QCOMPARE(card->edt_vorname->text().size(), 45);
    // setText goes through the limit like typing does: of 51 letters 50 remain. The next setText
    // puts the original back, so the first name is no change when the card is saved.
    card->edt_vorname->setText(QString("x").repeated(51));
    QCOMPARE(card->edt_vorname->text(), QString("x").repeated(50));
    card->edt_vorname->setText(vorname + QStringLiteral("é"));
    // The tab becomes one blank, and CR with LF together one more, not two.
    QCOMPARE(card->edt_zusatz->text(), QStringLiteral("c/o Meier Hof"));
    // One typed letter in another field marks the page and makes the save write. The name, first
    // name and addition are on the same page and were not edited.
    QTest::keyClicks(card->edt_strasse, QStringLiteral("x"));
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // Although the field showed "c/o Meier Hof", the row still has the tab and the line break, and
    // the name its mark: a field that still holds what was shown at reading is left out of the
    // write.
    QCOMPARE(m_db->value(QStringLiteral("select concat(name, '/', vorname, '/', strasse, '/', adr_zusatz) from person "
                                        "where person_pk = %1")
                             .arg(id)),
             QString::fromUtf16(u"\u202Eexe.live/") + vorname + "é/Bahnhofstrassex/c/o\tMeier\r\nHof");
}

void TestKarteikarte::fieldsTakeCharactersAsTheServerCounts_data()
{
    // Both characters lie beyond U+FFFF. They are one character to the server, two units in a
    // QString and four bytes in UTF-8.
    const QString pizza = QString::fromUcs4(U"\U0001F355", 1);
    const QString tsuchiyoshi = QString::fromUcs4(U"\U00020BB7", 1);
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("50 emoji, the column's 50") << pizza.repeated(50) << pizza.repeated(50);
    QTest::newRow("51 emoji") << pizza.repeated(51) << pizza.repeated(50);
    // 49 letters and the wide character fill the 50 places; the x after it is the 51st and is left
    // out.
    QTest::newRow("4-byte character as the 50th")
        << QString("a").repeated(49) + tsuchiyoshi + "x" << QString("a").repeated(49) + tsuchiyoshi;
    // 50 letters leave no place, so the wide character is dropped whole, with neither of its two
    // units kept.
    QTest::newRow("4-byte character beyond the 50th")
        << QString("a").repeated(50) + tsuchiyoshi << QString("a").repeated(50);
    // The letter and its accent are two characters: 26 pairs make 52, the field stops at 50, which
    // is 25 pairs. Stored composed, those 25 pairs become 25 characters.
    QTest::newRow("combining marks count") << QString("e\u0301").repeated(26) << QString("e\u0301").repeated(25);
    QTest::newRow("51 letters") << QString("b").repeated(51) << QString("b").repeated(50);
}

// A field takes what its column holds, counted as the server counts: an
// emoji is one character, and a character of four UTF-8 bytes is kept whole
// or not at all (half of it is stored as '?'). What is saved is what the
// field shows.
void TestKarteikarte::fieldsTakeCharactersAsTheServerCounts()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    // Selected first, so the inserted text replaces the stored name and meets the limit as a paste
    // over the whole field would.
    card->edt_vorname->selectAll();
    card->edt_vorname->insert(pasted);
    QCOMPARE(card->edt_vorname->text(), kept);
    // Typed before the others at the limit: the new letter is refused, the
    // text after it stays.
    card->edt_vorname->setCursorPosition(0);
    // In each data row the field holds exactly 50 characters by now, so one more has to be refused
    // at the front instead of pushing the last one out.
    QTest::keyClicks(card->edt_vorname, QStringLiteral("z"));
    QCOMPARE(card->edt_vorname->text(), kept);
    // The refused z leaves the field as it was, so the save writes what the first insert kept.
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // Stored composed, as the import stores it.
    QCOMPARE(m_db->value(QStringLiteral("select vorname from person where person_pk = %1").arg(id)),
             kept.normalized(QString::NormalizationForm_C));
}

void TestKarteikarte::hintsGoToPanelZero()
{
    Tf_child_form *card = open(seedGuest());
    // Widget and the exact hint it shows, leading blank included. An action has no area of its own
    // to enter, so for the save action its button on the tool bar is asked for.
    const QList<QPair<QWidget *, QString>> cases = {
        {card->edt_name, "max 50 Zeichen"},
        {card->spb_kategorie, " Person einer Kategorie zuordnen"},
        {card->toolbar->widgetForAction(card->act_speichern), "Daten in DB schreiben"},
    };
    for (const auto &[target, panel] : cases) {
        // The event is sent straight to the widget, so the result does not depend on where the
        // real pointer is. sendEvent returns after the widget has handled it, and the panel can be
        // read at once.
        QEnterEvent enter(QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), target->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(target, &enter);
        QCOMPARE(m_form->statusPanel(0), panel);
    }
    QCOMPARE(card->act_speichern->toolTip(), QStringLiteral("Speichern "));
    // Ctrl+X is bound to dropping the changes, not to cutting text; ctrlXKeepsTextAndSilencesClose
    // shows what it does inside a field.
    QCOMPARE(card->act_abbrechen->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    QCOMPARE(card->act_speichern->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
}

void TestKarteikarte::dateButtonsAndGiftColumns()
{
    Tf_child_form *card = open(seedGuest());
    QVERIFY(card->btn_datum_kurz->isChecked());
    QCOMPARE(card->dtp_geburt->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    // Choosing the long form releases the short one, switches the format and widens the field from
    // 97 to 200, enough for weekday and month in words.
    card->btn_datum_lang->click();
    QVERIFY(!card->btn_datum_kurz->isChecked());
    QCOMPARE(card->dtp_geburt->datum()->text(), QStringLiteral("Sonntag, 23. April 1961"));
    QCOMPARE(card->dtp_geburt->datum()->width(), 200);
    card->btn_datum_kurz->click();
    QCOMPARE(card->dtp_geburt->datum()->text(), QStringLiteral("23.04.1961"));
    QCOMPARE(card->dtp_geburt->datum()->width(), 97);
    // The way a date is shown is no part of the guest, so switching back and forth leaves the card
    // unmarked.
    QVERIFY(!card->geaendert);

    QCOMPARE(card->hec_ehre->sectionSize(0), 100);
    QCOMPARE(card->hec_ehre->sectionSize(1), 300);
    QCOMPARE(card->hec_ehre->sectionSize(2), 50);
    // Dragged wider than its limit, a section stops there.
    card->hec_ehre->resizeSection(1, 650);
    // The header was drawn to 650 and stops at 500; the grid's column follows the header. The last
    // column takes 80 as it is, being within its limit.
    QCOMPARE(card->sgr_geschenk->columnWidth(1), 500);
    card->hec_ehre->resizeSection(2, 80);
    QCOMPARE(card->sgr_geschenk->columnWidth(2), 80);
}

// --- Opening cards ------------------------------------------------------------------------------

void TestKarteikarte::newCardsAreNumbered()
{
    // Each card takes the form's counter as its number and the counter then goes up: the cards get
    // 0 and 1, the form stands at 2.
    Tf_child_form *first = newCard();
    Tf_child_form *second = newCard();
    QCOMPARE(first->caption(), QStringLiteral("Leere Karteikarte 0"));
    QCOMPARE(second->caption(), QStringLiteral("Leere Karteikarte 1"));
    // A new card has its own help number; a card opened from the name tree has 104, see
    // openingFromTree.
    QCOMPARE(second->helpContext(), 121);
    QCOMPARE(second->fenster_nr, 1);
    QCOMPARE(m_form->fenster_nr, 2);
    // The new card: nothing chosen, no row, one empty gift row, nothing marked.
    QCOMPARE(second->person_nr, 0);
    QCOMPARE(second->cob_ort->currentIndex(), -1);
    // A new card starts with no number row at all, whereas a stored guest without numbers shows
    // one empty row. newGuestFirstAndSecondSave therefore adds its rows with the plus action.
    QCOMPARE(second->nummer_anzahl(), 0);
    QCOMPARE(second->sgr_geschenk->rowCount(), 1);
    QVERIFY(!second->dtp_geburt->isChecked());
    QVERIFY(!second->geaendert);
    close(first);
    // Closing takes the counter down by one whichever card goes. Here it is the one with number 0
    // that leaves.
    QCOMPARE(m_form->fenster_nr, 1);
    // The number comes from the counter, not from the cards still open: it stands at 1, so this
    // card is called 1 as well while the second card of that name is still there.
    QCOMPARE(newCard()->caption(), QStringLiteral("Leere Karteikarte 1"));
}

// Checks how the tree is built: events at the top, their guests below as "number family-name
// first-name". nodeNumber takes such a text apart again.
void TestKarteikarte::nameTreeListsEventsWithGuests()
{
    const int hans = insertGuest(*m_db, QStringLiteral("Muster"), QStringLiteral("Hans"));
    const int eva = insertGuest(*m_db, QStringLiteral("van Dam"), QStringLiteral("Eva"));
    // Both guests go to event 1; event 2 is left empty on purpose for the last part.
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1), (%2, 1)").arg(hans).arg(eva)));
    Tdlg_name dialog(m_form.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Namenliste"));
    QTreeWidget *tree = dialog.trev_name;
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Hochzeit"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    // The number in front is the guest's key, so the expected text is built from the key the
    // insert returned.
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("%1 Muster Hans").arg(hans));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("%1 van Dam Eva").arg(eva));
    // An event without guests has one empty node.
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Taufe"));
    QCOMPARE(tree->topLevelItem(1)->childCount(), 1);
    QCOMPARE(tree->topLevelItem(1)->child(0)->text(0), QString());
}

void TestKarteikarte::nodeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("nummer");
    QTest::addColumn<QString>("name");
    // The leading number ends at the first blank and the rest is the name, further blanks
    // included: "7 van Dam Eva" gives 7 and "van Dam Eva".
    QTest::newRow("guest") << "12 Muster Hans" << 12 << "Muster Hans";
    QTest::newRow("family name with a blank") << "7 van Dam Eva" << 7 << "van Dam Eva";
    QTest::newRow("event") << "Hochzeit" << 0 << "";
    QTest::newRow("event with blank") << "Hochzeit Meier" << 0 << "Meier";
    // The text alone cannot tell an event that begins with digits from a guest. Whether a node
    // opens a card therefore has to be decided by its place in the tree, which openingFromTree
    // checks.
    QTest::newRow("event beginning with digits") << "2017 Hochzeit" << 2017 << "Hochzeit";
    QTest::newRow("empty node") << "" << 0 << "";
}

void TestKarteikarte::nodeNumber()
{
    QFETCH(QString, text);
    QFETCH(int, nummer);
    QFETCH(QString, name);
    QString shown;
    // Without a leading number the result is 0. The name is still handed back through the second
    // argument, as with "Hochzeit Meier", which gives 0 and "Meier".
    QCOMPARE(Tdlg_name::nodeNumber(text, &shown), nummer);
    QCOMPARE(shown, name);
}

void TestKarteikarte::openingFromTree_data()
{
    QTest::addColumn<QString>("pick"); // "guest", "event", "none"
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("opens");
    QTest::newRow("OK on a guest") << "guest" << false << true;
    // The three outcomes are a guest, an event and no node at all. A double-click is tried on
    // guest and event nodes but not for "none", where there would be no node to aim at.
    QTest::newRow("double-click on a guest") << "guest" << true << true;
    QTest::newRow("OK on an event") << "event" << false << false;
    QTest::newRow("OK on an event named like a guest") << "event 1 Jahre Eva" << false << false;
    QTest::newRow("double-click on an event named like a guest") << "event 1 Jahre Eva" << true << false;
    QTest::newRow("OK without a node") << "none" << false << false;
}

void TestKarteikarte::openingFromTree()
{
    QFETCH(QString, pick);
    QFETCH(bool, doubleClick);
    QFETCH(bool, opens);
    const int eva = insertGuest(*m_db, QStringLiteral("van Dam"), QStringLiteral("Eva"));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(eva)));
    // An event whose name starts with a guest's number opens no card.
    if (pick.startsWith(QLatin1String("event ")))
        QVERIFY(m_db->exec(QStringLiteral("update stimme set art_stimme = '%1' where stimme_pk = 1").arg(pick.mid(6))));
    // Installed before the menu action, whose trigger returns only when the name dialog is
    // finished. The captured variables are declared above, so they outlive it.
    AnswerDialog answer([&](QDialog &d) {
        auto &dialog = static_cast<Tdlg_name &>(d);
        QTreeWidget *tree = dialog.trev_name;
        QTreeWidgetItem *item = nullptr;
        if (pick == QLatin1String("guest"))
            item = tree->topLevelItem(0)->child(0);
        else if (pick.startsWith(QLatin1String("event")))
            item = tree->topLevelItem(0);
        // For "none" item stays null and the tree keeps no choice made by the test, which is the
        // case of OK without a node.
        if (item)
            tree->setCurrentItem(item);
        if (doubleClick) {
            d.show();
            // The mouse needs real positions, so the dialog is shown and has to be on screen
            // first. If that fails, Rejected lets the test fail at the number of cards instead of
            // clicking nowhere.
            if (!QTest::qWaitForWindowExposed(&d))
                return int(QDialog::Rejected);
            const QRect at = tree->visualItemRect(item);
            dblClickAt(tree->viewport(), at.center());
            // Accepted if the double-click closed the dialog. On an event nothing accepts it, so
            // the result is still the initial 0, which is Rejected, and no card opens.
            return d.result();
        }
        dialog.btn_ok->click();
        return d.result();
    });
    m_form->action(QStringLiteral("acm_offen"))->trigger();
    const QList<QMdiSubWindow *> cards = m_form->mdiArea()->subWindowList();
    // Either exactly one card or none; an event must not open an empty card.
    QCOMPARE(cards.size(), opens ? 1 : 0);
    if (opens) {
        auto *card = qobject_cast<Tf_child_form *>(cards.first()->widget());
        QCOMPARE(card->caption(), QStringLiteral("van Dam Eva"));
        // The number in front of the node became the card's guest, and the rest of the text its
        // caption.
        QCOMPARE(card->person_nr, eva);
        QCOMPARE(card->edt_name->text(), QStringLiteral("van Dam"));
        QCOMPARE(card->helpContext(), 104);
    }
}

// --- Category dialog ---------------------------------------------------------------------------------

void TestKarteikarte::categoryDialogChecksAndOrders()
{
    // Covers both ways into the dialog, the button and a double-click on the list, and what OK
    // does to the list on the card.
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    // The list in an order other than the keys'.
    card->lbx_kategorie->insertItem(0, card->lbx_kategorie->takeItem(1));
    QCOMPARE(items(card->lbx_kategorie), QStringList({"Taufe", "Hochzeit"}));
    QStringList checkedAtOpen;
    QString title;
    // Returning Accepted stands for OK without a change to the boxes; title and ticks are copied
    // out, as the dialog is gone when they are compared.
    AnswerDialog answer([&](QDialog &d) {
        auto &dialog = static_cast<Tdlg_kat_zuordnen &>(d);
        title = dialog.windowTitle();
        checkedAtOpen = dialog.checkedNames();
        return QDialog::Accepted;
    });
    card->spb_kategorie->click();
    QCOMPARE(title, QStringLiteral("Fest zuordnen"));
    QCOMPARE(checkedAtOpen, QStringList({"Hochzeit", "Taufe"}));
    // OK rebuilds the list in the dialog's order, so Taufe, Hochzeit becomes Hochzeit, Taufe. The
    // card counts as changed after OK even though the same two events are ticked.
    QCOMPARE(items(card->lbx_kategorie), QStringList({"Hochzeit", "Taufe"}));
    QVERIFY(card->geaendert);

    // Brings back the stored list and clears the mark, so the second part starts from both events
    // and the mark checked at the end comes from the double-click.
    card->act_abbrechenExecute();
    // The first answer object is still alive here; the one installed later is the one that answers
    // the next dialog. Index 1 is Taufe, ticked on opening, so the click removes it.
    AnswerDialog uncheck([](QDialog &d) {
        auto &dialog = static_cast<Tdlg_kat_zuordnen &>(d);
        dialog.boxes().at(1)->click();
        dialog.btn_ok->click();
        return d.result();
    });
    // A double-click on the list opens the dialog as well.
    const QRect first = card->lbx_kategorie->visualItemRect(card->lbx_kategorie->item(0));
    dblClickAt(card->lbx_kategorie->viewport(), first.center());
    QCOMPARE(items(card->lbx_kategorie), QStringList({"Hochzeit"}));
    QVERIFY(card->geaendert);
}

void TestKarteikarte::categoryDialogCancelChangesNothing()
{
    Tf_child_form *card = open(seedGuest());
    // Every box is flipped before Cancel, so if the dialog's state leaked to the card, the list
    // would come out empty.
    AnswerDialog answer([](QDialog &d) {
        auto &dialog = static_cast<Tdlg_kat_zuordnen &>(d);
        for (QCheckBox *box : dialog.boxes())
            box->click();
        dialog.btn_cancel->click();
        return d.result();
    });
    card->spb_kategorie->click();
    QCOMPARE(items(card->lbx_kategorie), QStringList({"Hochzeit", "Taufe"}));
    QVERIFY(!card->geaendert);
}

// Two events of one name: only a database of the layout before the names'
// keys holds them, which the program still works on below ERWEITERT.
void TestKarteikarte::categoryDialogWithDuplicateNames()
{
    // The unique keys on the names have to go first; with them the server would refuse a second
    // event called Hochzeit.
    QVERIFY(dropNameKeys(*m_db));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (art_stimme) values ('Hochzeit')")));
    Tdlg_kat_zuordnen dialog(m_form.get());
    QCOMPARE(dialog.boxes().size(), 3);
    // One event needs no extra room; each further one grows the dialog by 20.
    QCOMPARE(dialog.height(), 81 + 40);
    // The box carries the key of its event as a property, which is what tells two boxes with the
    // same text apart. The last inserted key belongs to the third box.
    QCOMPARE(dialog.boxes().at(2)->property("stimme_id").toInt(), m_db->value("select last_insert_id()").toInt());
    // Ticking by name cannot separate the twins: both boxes are ticked, and the name comes back
    // once for each.
    dialog.setChecked({"Hochzeit"});
    QCOMPARE(dialog.checkedNames(), QStringList({"Hochzeit", "Hochzeit"}));
}

// "&" in an event name is shown, not turned into an access key, and the name
// goes back unchanged.
void TestKarteikarte::categoryDialogShowsAmpersand()
{
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (art_stimme) values ('Brot & Salz')")));
    Tdlg_kat_zuordnen dialog(m_form.get());
    QCheckBox *box = dialog.boxes().last();
    // Qt takes a single ampersand in a check box text for an access key and hides it; doubled, it
    // is drawn once. The missing shortcut below confirms that no access key was made.
    QCOMPARE(box->text(), QStringLiteral("Brot && Salz"));
    QVERIFY(box->shortcut().isEmpty());
    dialog.setChecked({"Brot & Salz"});
    QVERIFY(box->isChecked());
    // Names go in and out with the single ampersand; the doubling stays inside the dialog.
    QCOMPARE(dialog.checkedNames(), QStringList{"Brot & Salz"});
}

void TestKarteikarte::categoryDialogScrollsBeyondThirtyEvents()
{
    // Keys 1 and 2 exist already, and 38 more names make 40 events.
    for (int i = 3; i <= 40; ++i)
        QVERIFY(m_db->exec(QStringLiteral("insert into stimme (art_stimme) values ('Fest %1')").arg(i)));
    Tdlg_kat_zuordnen dialog(m_form.get());
    QCOMPARE(dialog.boxes().size(), 40);
    // The height stops growing at thirty events: 81 + 20 * 29 = 661. With room for all 40 it would
    // be 81 + 20 * 39 = 861.
    QCOMPARE(dialog.height(), 81 + 20 * 29);
    QCOMPARE(dialog.boxes().last()->text(), QStringLiteral("Fest 40"));
    dialog.show();
    auto *area = dialog.findChild<QScrollArea *>(QStringLiteral("kat_bereich"));
    area->ensureWidgetVisible(dialog.boxes().last());
    // The scroll bar had to move to bring the last box into view, so the ten boxes beyond the
    // limit are reached by scrolling.
    QVERIFY(area->verticalScrollBar()->value() > 0);
    // OK has to stay inside the dialog, outside the part that scrolls.
    QVERIFY(dialog.btn_ok->geometry().bottom() < dialog.height());
}

void TestKarteikarte::categoryDialogRunsModally()
{
    // The one test of this dialog that lets it run in its real modal loop, without an
    // AnswerDialog.
    Tf_child_form *card = open(seedGuest());
    bool seen = false;
    // Queued before the click, the function runs as soon as the dialog's own event loop starts.
    // The click below does not return until the dialog is closed from in here.
    QTimer::singleShot(0, card, [&] {
        auto *dialog = qobject_cast<Tdlg_kat_zuordnen *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        dialog->boxes().at(0)->click();
        dialog->btn_ok->click();
    });
    card->spb_kategorie->click();
    QVERIFY(seen);
    // Lets the window events caused by the closing dialog reach the card. The card becoming active
    // again must not read the guest anew and lose the choice.
    QApplication::processEvents();
    // Back from the dialog the card keeps the choice and its mark.
    QCOMPARE(items(card->lbx_kategorie), QStringList({"Taufe"}));
    QVERIFY(card->geaendert);
    card->act_abbrechenExecute();
}

// --- Saving ----------------------------------------------------------------------------------------

void TestKarteikarte::newGuestWithoutEventIsNotSaved()
{
    Tf_child_form *card = newCard();
    QTest::keyClicks(card->edt_name, QStringLiteral("Neu"));
    QTest::keyClicks(card->edt_vorname, QStringLiteral("Nina"));
    QVERIFY(card->geaendert);
    card->act_speichern->trigger();
    // The save stops before the first write with a warning, since a guest without an event would
    // not appear in the name tree, whose guests hang below events.
    QCOMPARE(m_messages->texts(), QStringList("Daten können nicht gespeichert werden. Der Person wurde noch keine "
                                              "Kategorie zugeordnet."));
    QCOMPARE(m_messages->boxes().first().kind, msg::Kind::Warning);
    QCOMPARE(m_db->count(QStringLiteral("person")), 0);
    // Nothing was saved: the card keeps its caption, its values and its mark.
    QCOMPARE(card->caption(), QStringLiteral("Leere Karteikarte 0"));
    QCOMPARE(card->edt_name->text(), QStringLiteral("Neu"));
    QVERIFY(card->geaendert);
    // For a guest not stored yet there is nothing to go back to but empty fields.
    card->act_abbrechenExecute();
    QCOMPARE(card->edt_name->text(), QString());
}

void TestKarteikarte::newGuestFirstAndSecondSave()
{
    // The path of a new guest: the first save inserts the person, the events and the numbers and
    // puts their keys on the card; the second has to use these keys and update.
    Tf_child_form *card = newCard();
    QTest::keyClicks(card->edt_name, QStringLiteral("Neu"));
    card->cob_ort->setFocus();
    // Nothing is chosen on a new card, so Down takes the first place, key 1, and the postal code
    // follows the choice.
    QTest::keyClick(card->cob_ort, Qt::Key_Down);
    QCOMPARE(card->edt_plz->text(), QStringLiteral("3000"));
    card->cob_anrede->setFocus();
    QTest::keyClick(card->cob_anrede, Qt::Key_Down);
    // The dialog offers Hochzeit and Taufe; index 1 ticks Taufe, key 2, which is the single event
    // found after the save.
    AnswerDialog taufe([](QDialog &d) {
        static_cast<Tdlg_kat_zuordnen &>(d).boxes().at(1)->click();
        return QDialog::Accepted;
    });
    card->spb_kategorie->click();
    // A new card has no number row, so the plus action makes them. Down picks the first kind, key
    // 1, which gives "1:N0" and "1:N1" in the table.
    for (int i = 0; i < 2; ++i) {
        card->act_plus->trigger();
        card->nummer_zeilen[i].art->setFocus();
        QTest::keyClick(card->nummer_zeilen[i].art, Qt::Key_Down);
        QTest::keyClicks(card->nummer_zeilen[i].nummer, QStringLiteral("N%1").arg(i));
    }
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // Zero before the save; now it holds the generated key, the same that the number field of the
    // card shows.
    const int id = card->person_nr;
    QVERIFY(id > 0);
    QCOMPARE(card->edt_pnummer->text(), QString::number(id));
    QCOMPARE(m_db->value(QStringLiteral("select concat(name, '/', ort_fk, '/', anrede_fk) from person")),
             QStringLiteral("Neu/1/1"));
    QCOMPARE(rows(QStringLiteral("select STIMME_FK k, STIMME_FK x from ordnung where PERSON_FK = %1").arg(id)),
             QStringLiteral("2"));
    QCOMPARE(rows(QStringLiteral("select telefon_pk k, concat(nummer_fk, ':', nummer) x from telefon")),
             QStringLiteral("1:N0|1:N1"));
    QCOMPARE(card->nummer_anzahl(), 2);
    // The stored rows got their keys. Without them the next save would insert the numbers a second
    // time.
    QVERIFY(card->nummer_zeilen[0].nummer->property("telefon_pk").toInt() > 0);

    // The second save on the same page updates those rows and inserts nothing.
    QTest::keyClicks(card->nummer_zeilen[1].nummer, QStringLiteral("x"));
    card->act_speichern->trigger();
    // Still two rows, with the x added to the second: updated by key. The counts below show the
    // same for person and event.
    QCOMPARE(rows(QStringLiteral("select telefon_pk k, concat(nummer_fk, ':', nummer) x from telefon")),
             QStringLiteral("1:N0|1:N1x"));
    QCOMPARE(m_db->count(QStringLiteral("person")), 1);
    QCOMPARE(m_db->count(QStringLiteral("ordnung")), 1);
    // Family name, a blank, then the first name; the latter is empty here, so the blank stays at
    // the end.
    QCOMPARE(card->caption(), QStringLiteral("Neu "));
}

void TestKarteikarte::savingAddressReplacesEvents()
{
    // Three kinds of data of the address page in one save: an event removed, the name replaced and
    // a number extended.
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    AnswerDialog answer([](QDialog &d) {
        auto &dialog = static_cast<Tdlg_kat_zuordnen &>(d);
        // Both events are ticked when the dialog opens, so clicking index 0 takes Hochzeit away
        // and leaves key 2.
        dialog.boxes().at(0)->click();
        return QDialog::Accepted;
    });
    card->spb_kategorie->click();
    card->edt_name->selectAll();
    QTest::keyClicks(card->edt_name, QStringLiteral("Meier"));
    QTest::keyClicks(card->nummer_zeilen[0].nummer, QStringLiteral("4"));
    card->act_speichern->trigger();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(rows(QStringLiteral("select STIMME_FK k, STIMME_FK x from ordnung where PERSON_FK = %1").arg(id)),
             QStringLiteral("2"));
    // One guest is in the table, so no condition is needed; the same goes for the numbers below,
    // where typing 4 after 33 gives 334 in the first row.
    QCOMPARE(m_db->value(QStringLiteral("select name from person")), QStringLiteral("Meier"));
    QCOMPARE(rows(QStringLiteral("select telefon_pk k, nummer x from telefon")),
             QStringLiteral("079 111 22 334|031 555 66 77"));
    // The card had been opened under another caption; the save set it from the saved name.
    QCOMPARE(card->caption(), QStringLiteral("Meier Käthi"));
    QVERIFY(!card->geaendert);
}

void TestKarteikarte::savingZusatzWritesNoNumbers()
{
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    // A number is typed and then dropped, so that a save from another page would reveal it if the
    // text had stayed anywhere.
    QTest::keyClicks(card->nummer_zeilen[0].nummer, QStringLiteral("9"));
    card->act_abbrechenExecute();
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_zusatz);
    // The second page has no rows to add to, so plus is switched off there; the gift page switches
    // it on.
    QVERIFY(!card->act_plus->isEnabled());
    // This box writes the column geschenk, which goes from 0 to 1 in the check below.
    card->chb_einladung->click();
    // Unticking the date is stored as 1899-12-30, not as null. dateOfBirthAndYear shows that the
    // card reads that day as no date.
    card->dtp_geburt->haken()->click();
    card->act_speichern->trigger();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(m_db->value(QStringLiteral("select concat(geschenk, '/', ifnull(geburtsdatum, '-')) from person")),
             QStringLiteral("1/1899-12-30"));
    // A save writes the page in front; the numbers and events of the first page stay as they were.
    QCOMPARE(rows(QStringLiteral("select telefon_pk k, nummer x from telefon")),
             QStringLiteral("079 111 22 33|031 555 66 77"));
    QCOMPARE(m_db->count(QStringLiteral("ordnung")), 2);
}

void TestKarteikarte::savingRemark()
{
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_bemerkung);
    card->mem_bemerkung->setFocus();
    // Goes to the end of the whole text, so the new line is added after "zweite Zeile" and not in
    // the middle.
    QTest::keyClick(card->mem_bemerkung, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(card->mem_bemerkung, Qt::Key_Return);
    QTest::keyClicks(card->mem_bemerkung, QStringLiteral("Gr"));
    card->mem_bemerkung->insertPlainText(QStringLiteral("üezi"));
    card->act_speichern->trigger();
    // Compared byte by byte in hex, which makes the line breaks visible: both the old and the
    // newly typed one are stored as CR and LF, although the field holds a single line feed.
    QCOMPARE(
        m_db->value(QStringLiteral("select hex(bemerkung) from person")),
        QString::fromLatin1(QStringLiteral("Grüsse aus Zürich\r\nzweite Zeile\r\nGrüezi").toUtf8().toHex().toUpper()));
    QVERIFY(!card->geaendert);
}

void TestKarteikarte::numberWithoutKindIsRefused()
{
    // A stored guest without events and numbers: the address page can be saved, unlike that of a
    // new guest without an event.
    const int id = insertGuest(*m_db, QStringLiteral("Leer"), QStringLiteral("Lea"));
    Tf_child_form *card = open(id);
    // Without events the list is empty, so the save writes none; the
    // untouched empty number row is no number.
    QCOMPARE(card->lbx_kategorie->count(), 0);
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(m_db->count(QStringLiteral("telefon")), 0);

    // A number typed without a kind: a German message names the row, the
    // kind list gets the cursor, nothing is written, the text stays.
    QTest::keyClicks(card->nummer_zeilen[0].nummer, QStringLiteral("044 1"));
    // A valid change on the same page, to see below that it is held back together with the bad
    // number.
    QTest::keyClicks(card->edt_name, QStringLiteral("x"));
    card->act_speichern->trigger();
    QCOMPARE(m_messages->errors(), QStringList("Die Daten wurden nicht gespeichert. In Zeile 1 der Nummern ist keine "
                                               "Nummerart gewählt. Bitte eine Nummerart wählen."));
    // The row is counted from 1 in the text, from 0 in the code: "Zeile 1" is the kind list of row
    // 0.
    QCOMPARE(QApplication::focusWidget(), card->nummer_zeilen[0].art);
    QCOMPARE(card->nummer_zeilen[0].nummer->text(), QStringLiteral("044 1"));
    // The checks run before the first write. The name stays "Leer" although it was fine by itself,
    // and the mark remains for the next attempt.
    QCOMPARE(m_db->value(QStringLiteral("select name from person")), QStringLiteral("Leer"));
    QCOMPARE(m_db->count(QStringLiteral("telefon")), 0);
    QVERIFY(card->geaendert);

    m_messages->clear();
    card->nummer_zeilen[0].art->setFocus();
    // No kind was chosen, so Down selects the first one, key 1; with it the same save writes the
    // number and the name.
    QTest::keyClick(card->nummer_zeilen[0].art, Qt::Key_Down);
    card->act_speichern->trigger();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(rows(QStringLiteral("select telefon_pk k, concat(nummer_fk, ':', nummer) x from telefon")),
             QStringLiteral("1:044 1"));
    QCOMPARE(m_db->value(QStringLiteral("select name from person")), QStringLiteral("Leerx"));
}

void TestKarteikarte::minusDeletesFocusedNumberAtOnce()
{
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    // An edit that is not saved, to show later that deleting one row leaves the text of the others
    // alone.
    QTest::keyClicks(card->nummer_zeilen[0].nummer, QStringLiteral("typed"));
    card->act_plus->trigger();
    QCOMPARE(card->nummer_anzahl(), 3);
    // The minus action takes the row that holds the focus: row 1, the stored number 031 555 66 77.
    card->nummer_zeilen[1].nummer->setFocus();
    // A stored number goes only after a question whose Enter answers No.
    m_messages->answerNo();
    card->act_minus->trigger();
    QCOMPARE(m_messages->texts(), QStringList("Nummer 031 555 66 77 löschen?"));
    // Deleting goes to the database at once and cannot be undone by dropping the changes, so Enter
    // must not confirm it.
    QCOMPARE(m_messages->boxes().first().preset, msg::Answer::No);
    QCOMPARE(card->nummer_anzahl(), 3);
    QCOMPARE(m_db->count(QStringLiteral("telefon")), 2);

    m_messages->answerYes();
    card->act_minus->trigger();
    // The delete writes nothing else: row 0 is stored without the typed part, which is still on
    // the card and still marked.
    QCOMPARE(rows(QStringLiteral("select telefon_pk k, nummer x from telefon")), QStringLiteral("079 111 22 33"));
    // The other rows keep what was typed, the unsaved row too.
    QCOMPARE(card->nummer_anzahl(), 2);
    QCOMPARE(card->nummer_zeilen[0].nummer->text(), QStringLiteral("079 111 22 33typed"));
    QVERIFY(card->geaendert);

    // An unsaved row goes without a question.
    m_messages->clear();
    // After the deletion the unsaved row has moved up from index 2 to 1. Having no key it is not
    // in the database, so there is nothing to ask about.
    card->nummer_zeilen[1].nummer->setFocus();
    card->act_minus->trigger();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(card->nummer_anzahl(), 1);
    // Dropping the changes reads the numbers again: the typed part is gone, and the deleted number
    // does not come back.
    card->act_abbrechenExecute();
    QCOMPARE(card->nummer_zeilen[0].nummer->text(), QStringLiteral("079 111 22 33"));
}

void TestKarteikarte::minusFailureRaises()
{
    Tf_child_form *card = open(seedGuest());
    // Broken after the card has been read, so its rows are there and the delete itself is what
    // fails.
    QVERIFY(breakTable(*m_db, QStringLiteral("telefon")));
    card->nummer_zeilen[0].nummer->setFocus();
    m_messages->answerYes();
    card->act_minus->trigger();
    const QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), 1);
    // The text begins with the failed statement's own message, which depends on the server, so
    // just the end is compared.
    QVERIFY(errors[0].endsWith(QStringLiteral(". Die Nummer kann nicht gelöscht werden.")));
    // The row leaves the card only after the database has dropped it; here both still have two.
    QCOMPARE(card->nummer_anzahl(), 2);
    QVERIFY(m_db->exec(QStringLiteral("rename table telefon_weg to telefon")));
    QCOMPARE(m_db->count(QStringLiteral("telefon")), 2);
}

// Each row is a list of edits with the expected table, box, row count and outcome. Edits count
// grid rows by date, the expected text lists the gifts by key, so changing row 0 alters the second
// entry.
void TestKarteikarte::giftSaving_data()
{
    // Edits on the three stored gifts (by date: Buch, Vase, Wein):
    // "set r c text", "minus r", "plus".
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("stored"); // what the table holds afterwards, by key
    QTest::addColumn<QString>("error");  // an error box expected, or empty
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<bool>("saved");

    const QString w250(250, QLatin1Char('w'));
    // Row 0 is Buch: it gets a new text, and "JA" counts as yes in capitals too. The added row is
    // number 3, its date 5.6.2018 is stored as 2018-06-05, and "nein" gives 0.
    QTest::newRow("update and insert") << QStringList({"set 0 1 Bücher", "set 0 2 JA", "plus", "set 3 0 5.6.2018",
                                                       "set 3 1 Uhr", "set 3 2 nein"})
                                       << "2016-12-24 Vase 1|2015-03-01 Bücher 1|2017-07-09 Wein 1|2018-06-05 Uhr 0"
                                       << "" << 4 << true;
    // Exactly at the limit of 250; the next case has one character more.
    QTest::newRow("250 characters are written")
        << QStringList({"set 2 1 " + w250}) << "2016-12-24 Vase 1|2015-03-01 Buch 0|2017-07-09 " + w250 + " 1"
        << "" << 3 << true;
    // The valid edit in row 0 and the removal of row 2 are held back as well, so the table keeps
    // its three gifts. The grid still shows the two rows left after the removal.
    QTest::newRow("251 characters: nothing is written")
        << QStringList({"set 0 1 Bücher", "set 1 1 " + w250 + "x", "set 2 1 nie", "minus 2"})
        << "2016-12-24 Vase 1|2015-03-01 Buch 0|2017-07-09 Wein 1"
        << "Die Geschenkbeschreibung ist zulange. Er darf maximal 250 "
           "Zeichen lang sein."
        << 2 << false;
    // Row 1 of the grid is Vase, the first by key. Deleting by row position in the table would
    // have taken Buch.
    QTest::newRow("middle row removed: its gift goes, by key")
        << QStringList({"minus 1"}) << "2015-03-01 Buch 0|2017-07-09 Wein 1"
        << "" << 2 << true;
    // Removing Buch leaves two rows, so the added one is number 2. No answer about thanks is
    // given, which is stored as 0.
    QTest::newRow("first row removed, one added")
        << QStringList({"minus 0", "plus", "set 2 0 1.1.2020", "set 2 1 Tee"})
        << "2016-12-24 Vase 1|2017-07-09 Wein 1|2020-01-01 Tee 0"
        << "" << 3 << true;
    // The grid does not go below one row: when the last gift is removed, an empty row remains to
    // type in, hence one row and an empty table.
    QTest::newRow("all rows removed") << QStringList({"minus 0", "minus 0", "minus 0"}) << ""
                                      << "" << 1 << true;
    // The row left over after the last removal must not carry the old gift's key, or Tee would be
    // an update of a deleted gift instead of an insert.
    QTest::newRow("only row removed, a new gift typed")
        << QStringList({"minus 0", "minus 0", "minus 0", "set 0 0 2.2.2022", "set 0 1 Tee"})
        << "2022-02-02 Tee 0"
        << "" << 1 << true;
}

void TestKarteikarte::giftSaving()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    QFETCH(int, rowsAfter);
    QFETCH(bool, saved);
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_geschenk);
    QTableWidget *grid = card->sgr_geschenk;
    for (const QString &edit : edits) {
        // Split at blanks: the command, then row and column. For "set" the parts from the fourth
        // on are joined again, so the text may contain blanks itself.
        const QStringList parts = edit.split(QLatin1Char(' '));
        if (parts[0] == QLatin1String("set")) {
            setCell(grid, parts[1].toInt(), parts[2].toInt(), parts.mid(3).join(QLatin1Char(' ')));
        } else if (parts[0] == QLatin1String("minus")) {
            // Minus takes the current row of the grid, so it is chosen first. Rows after it move
            // up, and later edits in the list count the new positions.
            grid->setCurrentCell(parts[1].toInt(), 0);
            card->act_minus->trigger();
        } else {
            card->act_plus->trigger();
        }
    }
    card->act_speichern->trigger();
    QCOMPARE(m_messages->errors(), error.isEmpty() ? QStringList() : QStringList(error));
    // Adding 0 turns the flag into a plain number, so it can be joined into readable text.
    QCOMPARE(rows(QStringLiteral("select geschenk_pk k, concat(wan, ' ', was, ' ', danke + 0) x from geschenk "
                                 "where person_fk = %1")
                      .arg(id)),
             stored);
    QCOMPARE(grid->rowCount(), rowsAfter);
    QCOMPARE(card->geaendert, !saved);
    if (!saved) {
        // The grid goes back to the three stored gifts, the removed one included, since nothing
        // was written.
        card->act_abbrechenExecute();
        QCOMPARE(grid->rowCount(), 3);
        return;
    }
    // The grid now carries the keys of what is stored: saving again changes nothing.
    const QString before = rows(QStringLiteral("select geschenk_pk k, concat(geschenk_pk, wan, was) x from geschenk"));
    // The text compared contains the keys, so it would differ if the save deleted and inserted the
    // rows again instead of updating them.
    card->act_speichern->trigger();
    QCOMPARE(rows(QStringLiteral("select geschenk_pk k, concat(geschenk_pk, wan, was) x from geschenk")), before);
}

void TestKarteikarte::giftOfNewGuestIsRefused()
{
    // Gifts refer to the guest's key, which a new card gets with the first save of its address
    // page.
    Tf_child_form *card = newCard();
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_geschenk);
    // The untouched empty row alone is no gift: nothing to write, no error.
    card->act_speichern->trigger();
    QVERIFY(m_messages->boxes().isEmpty());

    setCell(card->sgr_geschenk, 0, 0, QStringLiteral("1.2.2020"));
    setCell(card->sgr_geschenk, 0, 1, QStringLiteral("Blumen"));
    card->act_speichern->trigger();
    QCOMPARE(m_messages->texts(), QStringList("Die Geschenke können erst gespeichert werden, wenn die Seite "
                                              "\"Name/Adresse\" gespeichert ist."));
    QCOMPARE(m_db->count(QStringLiteral("geschenk")), 0);
    // The typed gift stays in the grid as it was entered, ready to be saved once the guest exists.
    QCOMPARE(gridRow(card->sgr_geschenk, 0), QStringList({"1.2.2020", "Blumen", ""}));
}

void TestKarteikarte::giftWithBadDateStopsThere()
{
    const int id = insertGuest(*m_db, QStringLiteral("Leer"), QStringLiteral("Lea"));
    Tf_child_form *card = open(id);
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_geschenk);
    // The untouched empty row of a guest without gifts saves without a complaint.
    card->act_speichern->trigger();
    QVERIFY(m_messages->boxes().isEmpty());

    // A good gift in the first row, a bad date in the second: this shows that the rows are checked
    // together before one of them is written.
    setCell(card->sgr_geschenk, 0, 0, QStringLiteral("3.4.2019"));
    setCell(card->sgr_geschenk, 0, 1, QStringLiteral("Kerze"));
    card->act_plus->trigger();
    // Right in form but not in the calendar: February has no 31st.
    setCell(card->sgr_geschenk, 1, 0, QStringLiteral("31.02.2019"));
    setCell(card->sgr_geschenk, 1, 1, QStringLiteral("Tee"));
    card->act_speichern->trigger();
    QCOMPARE(m_messages->errors(), QStringList("Die Daten wurden nicht gespeichert. In Zeile 2 der Geschenke ist "
                                               "\"31.02.2019\" kein gültiges Datum (Form: 24.12.2016)."));
    // Nothing of the page is written, the cursor is in the bad date.
    QCOMPARE(m_db->count(QStringLiteral("geschenk")), 0);
    QVERIFY(card->geaendert);
    QCOMPARE(card->sgr_geschenk->rowCount(), 2);
    // The box counts rows from 1, the grid from 0: "Zeile 2" is current row 1, column 0 with the
    // date.
    QCOMPARE(card->sgr_geschenk->currentRow(), 1);
    QCOMPARE(card->sgr_geschenk->currentColumn(), 0);

    // Closing offers the save; when it fails the card stays open with its rows.
    m_messages->clear();
    // Yes to the question leads to the save, the save fails on the date and shows the second box,
    // and the card has to refuse to close; otherwise the rows typed would be lost.
    m_messages->answerYes();
    card->subWindow()->close();
    QCOMPARE(m_messages->boxes().size(), 2);
    QVERIFY(card->subWindow()->isVisible());
    // The card that stayed open is still counted.
    QCOMPARE(m_form->fenster_nr, 1);

    // With the date corrected the next save writes both rows, once each.
    setCell(card->sgr_geschenk, 1, 0, QStringLiteral("28.02.2019"));
    card->act_speichern->trigger();
    // Each name appears once, so the attempts that failed left no row behind.
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(was order by was) from geschenk")),
             QStringLiteral("Kerze,Tee"));
    QVERIFY(!card->geaendert);
}

void TestKarteikarte::giftEditorsOfferDateAndThanks()
{
    Tf_child_form *card = open(seedGuest());
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_geschenk);
    QTableWidget *grid = card->sgr_geschenk;

    grid->setCurrentCell(0, 0);
    // Opening the editor makes it a child of the grid, where it is found by its object name; the
    // date column has a line edit of its own with a calendar action.
    grid->editItem(grid->item(0, 0));
    auto *date = grid->findChild<QLineEdit *>(QStringLiteral("edt_geschenk_datum"));
    QVERIFY(date);
    date->findChild<QAction *>(QStringLiteral("act_kalender"))->trigger();
    auto *calendar = date->findChild<QCalendarWidget *>(QStringLiteral("cal_geschenk"));
    QVERIFY(calendar);
    // The calendar opens on the date of the cell, 01.03.2015.
    QCOMPARE(calendar->selectedDate(), QDate(2015, 3, 1));
    calendar->close();
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("5.6.2018"));
    QTest::keyClick(date, Qt::Key_Return);
    // Return commits through the event loop, so the check waits. The editor brings the date into
    // the form with two-digit day and month.
    QTRY_COMPARE(grid->item(0, 0)->text(), QStringLiteral("05.06.2018"));

    grid->setCurrentCell(0, 2);
    grid->editItem(grid->item(0, 2));
    auto *thanks = grid->findChild<QComboBox *>(QStringLiteral("cob_geschenk_danke"));
    QVERIFY(thanks);
    QCOMPARE(thanks->count(), 2);
    QCOMPARE(thanks->currentText(), QStringLiteral("nein"));
    // Index 0 is "ja". Moving on to another cell in the next line closes the editor and hands its
    // value to the grid.
    thanks->setCurrentIndex(0);
    grid->setCurrentCell(1, 1);
    QTRY_COMPARE(grid->item(0, 2)->text(), QStringLiteral("ja"));
    QVERIFY(card->geaendert);
    card->act_speichern->trigger();
    QCOMPARE(m_db->value(QStringLiteral("select concat(wan, ' ', danke + 0) from geschenk where was = 'Buch'")),
             QStringLiteral("2018-06-05 1"));
}

// --- Marking and prompts ------------------------------------------------------------------------------

void TestKarteikarte::everyEditMarks_data()
{
    // One data row per kind of edit; the name picks the branch in the test below.
    QTest::addColumn<QString>("edit");
    for (const char *edit : {"name", "street", "number", "kind", "place", "gift cell", "einladung", "danke", "antwort",
                             "ehren", "birth date", "birth date box", "year", "remark"})
        QTest::newRow(edit) << QString::fromLatin1(edit);
}

void TestKarteikarte::everyEditMarks()
{
    QFETCH(QString, edit);
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    QVERIFY(!card->geaendert);
    // Pages by number: 1 holds the flags, the birth date and the year, 3 the remark. The first
    // page is in front when the card opens, and the gift page is named by its constant.
    auto page = [card](int p) { card->Page_Child->setCurrentIndex(p); };
    if (edit == "name") {
        QTest::keyClicks(card->edt_name, "x");
    } else if (edit == "street") {
        QTest::keyClicks(card->edt_strasse, "x");
    } else if (edit == "number") {
        QTest::keyClicks(card->nummer_zeilen[0].nummer, "x");
    } else if (edit == "kind") {
        card->nummer_zeilen[0].art->setFocus();
        QTest::keyClick(card->nummer_zeilen[0].art, Qt::Key_Down);
    } else if (edit == "place") {
        card->cob_ort->setFocus();
        // Zürich is chosen, so Up is used to reach the other place; a key that finds no further
        // entry would change nothing and set no mark.
        QTest::keyClick(card->cob_ort, Qt::Key_Up);
    } else if (edit == "gift cell") {
        page(Tf_child_form::seite_geschenk);
        QTableWidget *grid = card->sgr_geschenk;
        grid->setCurrentCell(0, 1);
        grid->editItem(grid->item(0, 1));
        // The editor is the line edit inside the grid while a cell is being edited; outside of
        // that time there is none to find.
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "Neu");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(grid->item(0, 1)->text(), QStringLiteral("Neu"));
    } else if (edit == "einladung") {
        page(1);
        card->chb_einladung->click();
    } else if (edit == "danke") {
        page(1);
        card->chb_danke->click();
    } else if (edit == "antwort") {
        page(1);
        card->chb_antwort->click();
    } else if (edit == "ehren") {
        page(1);
        card->chb_ehren->click();
    } else if (edit == "birth date") {
        page(1);
        card->dtp_geburt->datum()->setFocus();
        // The key goes to the inner date field, not to the surrounding widget; Up raises the part
        // of the date under the cursor by one.
        QTest::keyClick(card->dtp_geburt->datum(), Qt::Key_Up);
    } else if (edit == "birth date box") {
        page(1);
        card->dtp_geburt->haken()->click();
    } else if (edit == "year") {
        page(1);
        QTest::keyClick(card->edt_jahr, Qt::Key_Backspace);
    } else if (edit == "remark") {
        page(3);
        QTest::keyClicks(card->mem_bemerkung, "x");
    }
    // A name in the data without a branch above would make no edit and fail here.
    QVERIFY(card->geaendert);
    // Closing offers the save; No drops it.
    m_messages->answerNo();
    QPointer<Tf_child_form> alive(card);
    close(card);
    QCOMPARE(m_messages->texts(), QStringList("Es wurden noch Daten gefunden welche noch nicht gespeichert wurden! "
                                              "Sollen sie gespeichert werden?"));
    // With No the card goes away in spite of the change. It is destroyed later in the event loop,
    // so the test waits for the guarded pointer.
    QTRY_VERIFY(alive.isNull());
}

void TestKarteikarte::pageChangeOffersSave()
{
    // Yes and No at the question between pages; questionsKeepData adds Escape.
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    QTest::keyClicks(card->edt_strasse, QStringLiteral(" 3"));
    m_messages->answerYes();
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_zusatz);
    QCOMPARE(m_messages->texts(),
             QStringList("Es wurden noch nicht alle Daten gespeichert! Soll jetzt gespeichert werden?"));
    // The question stands between the wish to change the page and the change: the first page is
    // written, then the new page comes up unmarked.
    QCOMPARE(m_db->value(QStringLiteral("select strasse from person")), QStringLiteral("Bahnhofstrasse 3"));
    QCOMPARE(card->Page_Child->currentIndex(), int(Tf_child_form::seite_zusatz));
    QVERIFY(!card->geaendert);

    // No: the page changes, the mark is gone, nothing is written.
    QTest::keyClicks(card->edt_werbung, QStringLiteral("!"));
    // The street saved above is stored; what is at stake now is the typed exclamation mark in
    // edt_werbung, which the table must not get.
    m_messages->answerNo();
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_geschenk);
    QCOMPARE(card->Page_Child->currentIndex(), int(Tf_child_form::seite_geschenk));
    // The gift page has rows, so plus is on again after being off on the page before.
    QVERIFY(card->act_plus->isEnabled());
    QVERIFY(!card->geaendert);
    QCOMPARE(m_db->value(QStringLiteral("select geworben from person")), QStringLiteral("Verein"));
}

void TestKarteikarte::closeOffersSave()
{
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    QTest::keyClicks(card->edt_vorname, QStringLiteral("na"));
    // Resized before closing, because closing is when the size is remembered.
    card->subWindow()->resize(700, 500);
    m_messages->answerYes();
    close(card);
    QCOMPARE(m_db->value(QStringLiteral("select vorname from person")), QStringLiteral("Käthina"));
    // The card is out of the count, and its size is in the settings: 700 by 500 is that of the
    // sub-window with its frame.
    QCOMPARE(m_form->fenster_nr, 0);
    platform::Registry registry;
    QCOMPARE(registry.readInteger(Tf_child_form::registry_key, QStringLiteral("kindwidth")), 700);
    QCOMPARE(registry.readInteger(Tf_child_form::registry_key, QStringLiteral("kindheight")), 500);
}

void TestKarteikarte::ctrlXKeepsTextAndSilencesClose()
{
    Tf_child_form *card = open(seedGuest());
    card->edt_name->setFocus();
    QTest::keyClicks(card->edt_name, QStringLiteral("abc"));
    QVERIFY(card->geaendert);
    // The key goes to the text field, yet the card's action gets it: the changes are dropped
    // instead of text being cut.
    QTest::keyClick(card->edt_name, Qt::Key_X, Qt::ControlModifier);
    QVERIFY(!card->geaendert);
    // The card shows what is stored again.
    QCOMPARE(card->edt_name->text(), QStringLiteral("Müller"));
    // No answer has been prepared and none is needed, as the card is unmarked.
    close(card);
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(m_db->value(QStringLiteral("select name from person")), QStringLiteral("Müller"));

    // Ctrl+S saves the card that holds the focus.
    Tf_child_form *other = open(m_db->value(QStringLiteral("select person_pk from person")).toInt());
    other->edt_zusatz->setFocus();
    QTest::keyClicks(other->edt_zusatz, QStringLiteral("!"));
    // The shortcut is sent to the field with the focus and must reach the save action of the card
    // around it.
    QTest::keyClick(other->edt_zusatz, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!other->geaendert);
    QCOMPARE(m_db->value(QStringLiteral("select adr_zusatz from person")), QStringLiteral("c/o Meier!"));
}

// In a text field Ctrl+A selects the text; elsewhere on the card it opens
// the name tree ("Öffnen").
void TestKarteikarte::ctrlASelectsTheTextOfAField()
{
    Tf_child_form *card = open(seedGuest());
    int dialogs = 0;
    // Counts name dialogs alone: the comparison gives 1 for a Tdlg_name and 0 otherwise. Rejecting
    // closes the dialog without opening a card.
    AnswerDialog answer([&](QDialog &d) {
        dialogs += qobject_cast<Tdlg_name *>(&d) != nullptr;
        return QDialog::Rejected;
    });
    card->edt_name->setFocus();
    QTest::keyClick(card->edt_name, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialogs, 0);
    QVERIFY(!card->edt_name->text().isEmpty());
    // First made sure the text is not empty, since two empty texts would be equal without proving
    // a selection.
    QCOMPARE(card->edt_name->selectedText(), card->edt_name->text());
    // Outside a text field the command has it.
    card->cob_anrede->setFocus();
    // A list to choose from has no text to select, so the same keys reach the command and the
    // count goes to 1.
    QTest::keyClick(card->cob_anrede, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialogs, 1);
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_bemerkung);
    card->mem_bemerkung->setFocus();
    QTest::keyClicks(card->mem_bemerkung, QStringLiteral("Bringt Kuchen"));
    QTest::keyClick(card->mem_bemerkung, Qt::Key_Return);
    QTest::keyClicks(card->mem_bemerkung, QStringLiteral("und Blumen"));
    QTest::keyClick(card->mem_bemerkung, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialogs, 1);
    QVERIFY(card->mem_bemerkung->toPlainText().contains(QStringLiteral("Bringt Kuchen\nund Blumen")));
    // A text cursor gives line breaks in a selection as U+2029, so the plain text is converted the
    // same way before comparing.
    QCOMPARE(card->mem_bemerkung->textCursor().selectedText(),
             card->mem_bemerkung->toPlainText().replace(QLatin1Char('\n'), QChar(0x2029)));
    m_messages->answerNo(); // the remark typed is not kept when the card closes
    card->parentWidget()->close();
}

// Bonn twice: the open list shows each with its postal code, the field
// the name, and choosing one gives its postal code.
void TestKarteikarte::twoPlacesOfOneNameAreToldApart()
{
    QVERIFY(m_db->exec(QStringLiteral("insert into ort (plz, ortname) values ('53111', 'Bonn'), ('53227', 'Bonn')")));
    // The keys were left to the server; the highest one belongs to the second Bonn, postal code
    // 53227, which the guest gets.
    const int bonn2 = m_db->value(QStringLiteral("select max(ort_pk) from ort")).toInt();
    const int id = seedGuest();
    QVERIFY(m_db->exec(QStringLiteral("update person set ort_fk = %1 where person_pk = %2").arg(bonn2).arg(id)));
    Tf_child_form *card = open(id);
    QList<int> bonn;
    // The items themselves have the bare name, so both are found under "Bonn"; the postal code is
    // added for the open list by placeListText.
    for (int i = 0; i < card->cob_ort->count(); ++i)
        if (card->cob_ort->itemText(i) == QStringLiteral("Bonn"))
            bonn << i;
    QCOMPARE(bonn.size(), 2);
    QStringList listed{card::placeListText(card->cob_ort, bonn.at(0)), card::placeListText(card->cob_ort, bonn.at(1))};
    // Sorted before comparing, so the check does not depend on which of the two comes first in the
    // list.
    listed.sort();
    QCOMPARE(listed, (QStringList{"Bonn (53111)", "Bonn (53227)"}));
    QCOMPARE(card->cob_ort->currentText(), QStringLiteral("Bonn"));
    // The field shows the name alone, so the postal code beside it has to come from the guest's
    // key and not from a search by name.
    QCOMPARE(card->edt_plz->text(), QStringLiteral("53227"));
    const int other = card::placeListText(card->cob_ort, bonn.at(0)).contains("53111") ? bonn.at(0) : bonn.at(1);
    card->cob_ort->setCurrentIndex(other);
    // Setting the index by code does not send activated, which Qt keeps for a choice made by the
    // user, so the test sends it.
    emit card->cob_ort->activated(other);
    QCOMPARE(card->edt_plz->text(), QStringLiteral("53111"));
    QCOMPARE(card->cob_ort->currentText(), QStringLiteral("Bonn"));
    m_messages->answerNo(); // the change is not kept
    card->parentWidget()->close();
}

void TestKarteikarte::activationReturnsToFirstPageWithoutLosingChanges()
{
    // Two cards on one guest, since changing between them is what triggers the activation.
    const int id = seedGuest();
    Tf_child_form *first = open(id);
    first->Page_Child->setCurrentIndex(Tf_child_form::seite_bemerkung);
    QTest::keyClicks(first->mem_bemerkung, QStringLiteral("!"));
    // Opening another card leaves the first one marked on its remark page and asks nothing.
    Tf_child_form *second = open(id);
    QVERIFY(m_messages->boxes().isEmpty());
    // Coming back leaves the remark page through the page change: the save is offered.
    m_messages->answerYes();
    m_form->mdiArea()->setActiveSubWindow(first->subWindow());
    // Activation leads back to the first page. As the card was marked, that page change asks once,
    // and Yes writes the remark.
    QCOMPARE(first->Page_Child->currentIndex(), 0);
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY(m_db->value(QStringLiteral("select bemerkung from person")).contains(QLatin1Char('!')));
    // The other card of the same guest keeps its own state.
    QCOMPARE(second->mem_bemerkung->toPlainText(), QStringLiteral("Grüsse aus Zürich\nzweite Zeile"));

    // Marked on the first page: activation keeps the mark.
    QTest::keyClicks(first->edt_name, QStringLiteral("x"));
    // Away and back while the first page is already in front: no page changes, so no question
    // comes and no prepared answer is needed.
    m_form->mdiArea()->setActiveSubWindow(second->subWindow());
    m_form->mdiArea()->setActiveSubWindow(first->subWindow());
    QVERIFY(first->geaendert);
    first->act_abbrechenExecute();
}

void TestKarteikarte::readOnlyCardEditsNothing()
{
    // The role has to be lowered before the card is opened, since it decides how the widgets are
    // set up.
    m_form->db_rolle = QStringLiteral("LESEN");
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    for (QAction *a : {card->act_speichern, card->act_abbrechen, card->act_plus, card->act_minus})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(card->act_hilfe->isEnabled());
    // The type is spelled out because the widgets are of different classes and a bare list in
    // braces would find no common one.
    for (QWidget *w : std::initializer_list<QWidget *>{card->cob_ort, card->cob_anrede, card->chb_ehren,
                                                       card->chb_antwort, card->dtp_geburt, card->sgr_geschenk,
                                                       card->spb_kategorie, card->nummer_zeilen[0].art})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // Text fields are read-only instead of disabled; lists, boxes and the grid are disabled.
    for (QLineEdit *e : {card->edt_name, card->edt_strasse, card->edt_jahr, card->nummer_zeilen[0].nummer})
        QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
    QVERIFY(card->mem_bemerkung->isReadOnly());

    QTest::keyClicks(card->edt_name, QStringLiteral("x"));
    QTest::keyClicks(card->mem_bemerkung, QStringLiteral("x"));
    int dialogs = 0;
    AnswerDialog answer([&](QDialog &) {
        ++dialogs;
        return int(QDialog::Accepted);
    });
    const QRect first = card->lbx_kategorie->visualItemRect(card->lbx_kategorie->item(0));
    // The button is disabled, but the list has its own way into the event dialog by double-click,
    // which has to be closed too.
    dblClickAt(card->lbx_kategorie->viewport(), first.center());
    QCOMPARE(dialogs, 0);
    QCOMPARE(card->edt_name->text(), QStringLiteral("Müller"));
    QVERIFY(!card->geaendert);
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_geschenk);
    // On the gift page plus would be on for a planner with writing rights.
    QVERIFY(!card->act_plus->isEnabled());
    close(card);
    QVERIFY(m_messages->boxes().isEmpty());
}

// --- Size memory ---------------------------------------------------------------------------------------

void TestKarteikarte::questionsKeepData_data()
{
    QTest::addColumn<bool>("closing"); // the close question, else the page change
    QTest::addColumn<int>("answer");
    // The answer travels as an int, since a data column needs a type that Qt's meta-object system
    // knows.
    QTest::newRow("page change, Escape") << false << int(msg::Answer::Cancel);
    QTest::newRow("page change, No") << false << int(msg::Answer::No);
    QTest::newRow("close, Escape") << true << int(msg::Answer::Cancel);
    QTest::newRow("close, No") << true << int(msg::Answer::No);
}

// Enter saves; Escape leaves the card as it is; No shows the stored values
// again. Nothing is written but by Yes.
void TestKarteikarte::questionsKeepData()
{
    QFETCH(bool, closing);
    QFETCH(int, answer);
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    QTest::keyClicks(card->edt_name, QStringLiteral("xyz"));
    // One answer for the one question; which of the two questions it meets is decided by closing
    // below.
    m_messages->answer(msg::Answer(answer));
    QPointer<Tf_child_form> alive(card);
    if (closing)
        close(card);
    else
        card->Page_Child->setCurrentIndex(Tf_child_form::seite_geschenk);
    QCOMPARE(m_messages->boxes().size(), 1);
    // The preset is what Enter gives, and cancellable is what lets Escape leave the card alone.
    QCOMPARE(m_messages->boxes().first().preset, msg::Answer::Yes);
    QVERIFY(m_messages->boxes().first().cancellable);
    QCOMPARE(m_db->value(QStringLiteral("select name from person")), QStringLiteral("Müller"));
    // Escape has the same outcome for both questions: the card is visible, on its first page, with
    // the typed text and its mark.
    if (answer == int(msg::Answer::Cancel)) {
        QVERIFY(alive);
        QVERIFY(card->subWindow()->isVisible());
        QCOMPARE(card->Page_Child->currentIndex(), int(Tf_child_form::seite_adresse));
        QCOMPARE(card->edt_name->text(), QStringLiteral("Müllerxyz"));
        QVERIFY(card->geaendert);
        // Clears the mark after the checks, so the card has no pending change when the test ends.
        card->act_abbrechenExecute();
    } else if (closing) {
        QTRY_VERIFY(alive.isNull());
    } else {
        QCOMPARE(card->Page_Child->currentIndex(), int(Tf_child_form::seite_geschenk));
        // After No the field shows "Müller" again, so a later save cannot write the dropped text.
        QCOMPARE(card->edt_name->text(), QStringLiteral("Müller"));
        QVERIFY(!card->geaendert);
    }
}

void TestKarteikarte::refusedValueNamesItsField_data()
{
    // Two refusals on different pages: a missing choice on the address page of a new guest, and a
    // number out of range on the second page of a stored one.
    QTest::addColumn<bool>("neu");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    QTest::newRow("first guest without salutation")
        << true << "Die Daten wurden nicht gespeichert. Im Feld \"Anrede\" ist keine Anrede gewählt. Bitte eine "
                   "Anrede wählen."
        << "cob_anrede";
    QTest::newRow("year 1850") << false
                               << "Die Daten wurden nicht gespeichert. Im Feld \"Jahr erstes Treffen\" steht \"1850\". "
                                  "Erlaubt sind 0 (leer) oder ein Jahr von 1901 bis 2155."
                               << "edt_jahr";
}

// One German box naming the field, the cursor there, nothing written, the
// card still marked with what was typed; once corrected, the save goes through.
void TestKarteikarte::refusedValueNamesItsField()
{
    QFETCH(bool, neu);
    QFETCH(QString, message);
    QFETCH(QString, field);
    Tf_child_form *card = nullptr;
    if (neu) {
        card = newCard();
        // A new card puts the cursor into the family name, so typing can start without a click.
        QCOMPARE(QApplication::focusWidget(), card->edt_name);
        QTest::keyClicks(card->edt_name, QStringLiteral("Erster"));
        // Place, event and name are given, the salutation is left out, so that it is the one thing
        // the save can object to.
        card->cob_ort->setFocus();
        QTest::keyClick(card->cob_ort, Qt::Key_Down);
        AnswerDialog fest([](QDialog &d) {
            static_cast<Tdlg_kat_zuordnen &>(d).boxes().at(0)->click();
            return QDialog::Accepted;
        });
        card->spb_kategorie->click();
    } else {
        card = open(seedGuest());
        card->Page_Child->setCurrentIndex(Tf_child_form::seite_zusatz);
        card->edt_jahr->selectAll();
        QTest::keyClicks(card->edt_jahr, QStringLiteral("1850"));
        // A valid change beside the bad year, to see that it is not written alone.
        QTest::keyClicks(card->edt_werbung, QStringLiteral(" und Freunde"));
    }
    // For the new guest the table is empty: the value is an empty text and has to stay so.
    const QString before = m_db->value(QStringLiteral("select group_concat(concat(name, eintritsjahr, geworben)) "
                                                      "from person"));
    card->act_speichern->trigger();
    QCOMPARE(m_messages->texts(), QStringList(message));
    QCOMPARE(QApplication::focusWidget()->objectName(), field);
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(concat(name, eintritsjahr, geworben)) from person")),
             before);
    QVERIFY(card->geaendert);

    m_messages->clear();
    if (neu) {
        // The refused save has put the focus on the salutation list; Down picks the first entry.
        QTest::keyClick(card->cob_anrede, Qt::Key_Down);
    } else {
        card->edt_jahr->selectAll();
        QTest::keyClicks(card->edt_jahr, QStringLiteral("1950"));
    }
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(!card->geaendert);
    // For the new guest the parts are the name, the year 0 as the server prints it, 0000, and an
    // empty geworben. concat gives null if one part is null, so this also shows that the last one
    // is stored as an empty text.
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(concat(name, eintritsjahr, geworben)) from person")),
             neu ? QStringLiteral("Erster0000") : QStringLiteral("Müller1950Verein und Freunde"));
}

void TestKarteikarte::eventsRenamedOrTwinnedKeepWorking_data()
{
    QTest::addColumn<QString>("otherUser");
    QTest::addColumn<bool>("earlierLayout"); // before the names' keys, which alone lets a name be there twice
    // The placeholder takes the database name, because the statement is run from the
    // administrator's connection, which is not tied to this database.
    QTest::newRow("renamed while the card is open")
        << "update `%1`.stimme set art_stimme = 'Feier' where stimme_pk = 1" << false;
    QTest::newRow("two events of one name")
        << "update `%1`.stimme set art_stimme = 'Hochzeit' where stimme_pk = 2" << true;
}

// The card writes the events by key: a save keeps them, a change in the
// category dialog writes exactly the events checked.
void TestKarteikarte::eventsRenamedOrTwinnedKeepWorking()
{
    QFETCH(QString, otherUser);
    QFETCH(bool, earlierLayout);
    if (earlierLayout)
        QVERIFY(dropNameKeys(*m_db));
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    // Run after the card has been read, so its list still shows the old names. Looking the keys up
    // by those names now would miss the renamed event or mix up the twins.
    QVERIFY(TestServer::adminExec(otherUser.arg(m_db->name())));
    QTest::keyClicks(card->edt_name, QStringLiteral("x"));
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // Events 1 and 2 are still assigned, although a list text no longer matches a name in the
    // table or now matches one of two.
    QCOMPARE(rows(QStringLiteral("select STIMME_FK k, STIMME_FK x from ordnung where PERSON_FK = %1").arg(id)),
             QStringLiteral("1|2"));

    // Box 0 is the event with key 1 under either data row, so unticking it must leave key 2, even
    // where both have the same name.
    AnswerDialog uncheck([](QDialog &d) {
        static_cast<Tdlg_kat_zuordnen &>(d).boxes().at(0)->click();
        return QDialog::Accepted;
    });
    card->spb_kategorie->click();
    card->act_speichern->trigger();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(rows(QStringLiteral("select STIMME_FK k, STIMME_FK x from ordnung where PERSON_FK = %1").arg(id)),
             QStringLiteral("2"));
}

// Quitting offers each changed card's own question first; Escape there
// cancels the quit before "wirklich beenden?" is asked.
void TestKarteikarte::quitOffersEveryCardsSave()
{
    // Two cards with a change each, in different fields of the same guest, so that each save can
    // be told from the other in the row.
    const int id = seedGuest();
    Tf_child_form *first = open(id);
    QTest::keyClicks(first->edt_vorname, QStringLiteral("1"));
    Tf_child_form *second = open(id);
    QTest::keyClicks(second->edt_strasse, QStringLiteral("2"));
    // Yes goes to the first card, Escape to the second. The order of the answers is the order in
    // which the cards are asked.
    m_messages->answerYes();
    m_messages->answerCancel();
    m_form->action(QStringLiteral("acm_ende"))->trigger();
    // Two boxes and no third: Escape at the second card ends the quit before the program's own
    // question.
    QCOMPARE(m_messages->texts().size(), 2);
    QVERIFY(m_form->isVisible());
    // The first card's save is kept even though the quit was broken off; the second card's 2 is
    // not in the row.
    QCOMPARE(m_db->value(QStringLiteral("select concat(vorname, '/', strasse) from person")),
             QStringLiteral("Käthi1/Bahnhofstrasse"));
    QVERIFY(second->geaendert);

    // No drops the second card's change; then the program's own question.
    m_messages->clear();
    // The first card is saved and silent by now. One No is for the second card, the other for the
    // program's question, which keeps the window open.
    m_messages->answerNo();
    m_messages->answerNo();
    m_form->action(QStringLiteral("acm_ende"))->trigger();
    QCOMPARE(m_messages->texts(), QStringList({"Es wurden noch Daten gefunden welche noch nicht gespeichert wurden! "
                                               "Sollen sie gespeichert werden?",
                                               "Wollen Sie das Programm wirklich beenden"}));
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_db->value(QStringLiteral("select concat(vorname, '/', strasse) from person")),
             QStringLiteral("Käthi1/Bahnhofstrasse"));
}

// The connection dies in the middle of the page's writes: nothing of the
// page is stored, the card keeps what was typed, its keys and its mark, and
// the next save writes everything once.
void TestKarteikarte::killedConnectionKeepsTheCard()
{
    // Follows one save that is cut off halfway and the repeat after it. Name, two stored numbers
    // and a new one are changed, so the page needs several writes.
    const int id = seedGuest();
    Tf_child_form *card = open(id);
    QTest::keyClicks(card->edt_name, QStringLiteral("x"));
    QTest::keyClicks(card->nummer_zeilen[0].nummer, QStringLiteral("0"));
    QTest::keyClicks(card->nummer_zeilen[1].nummer, QStringLiteral("1"));
    card->act_plus->trigger();
    card->nummer_zeilen[2].art->setFocus();
    QTest::keyClick(card->nummer_zeilen[2].art, Qt::Key_Down);
    QTest::keyClicks(card->nummer_zeilen[2].nummer, QStringLiteral("neu"));
    const QString numbers = QStringLiteral("select telefon_pk k, concat(telefon_pk, ':', nummer) x from telefon");
    const QString before = rows(numbers);
    // The number of the connection the test shares with the program; it is the one to be cut.
    const QString ours = m_db->value(QStringLiteral("select connection_id()"));
    // The second number is the row to be locked: by the time the save waits there, it already has
    // earlier writes behind it that must be undone.
    const QString lockedKey = card->nummer_zeilen[1].nummer->property("telefon_pk").toString();
    // Another user holds the row, the save blocks on it, and in that state the connection is
    // killed. An empty result means that the sequence ran as planned.
    const QString failure = TestServer::whileAnotherUserWaits(
        m_db->name(), ours, QStringLiteral("select * from telefon where telefon_pk = %1 for update").arg(lockedKey),
        QStringLiteral("kill connection ") + ours, [&] { card->act_speichern->trigger(); });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(card->geaendert);
    QCOMPARE(card->nummer_anzahl(), 3);
    // The new row must not have taken a key, or the next save would update a row that does not
    // exist instead of inserting it.
    QCOMPARE(card->nummer_zeilen[2].nummer->property("telefon_pk").toInt(), 0);
    QCOMPARE(card->edt_name->text(), QStringLiteral("Müllerx"));
    // Read through the administrator's connection, as the killed one cannot be relied on here. The
    // name and the count joined give "Müller2": old name, two numbers.
    QCOMPARE(TestServer::adminValue(QStringLiteral("select concat(name, (select count(*) from `%1`.telefon)) from "
                                                   "`%1`.person")
                                        .arg(m_db->name())),
             QStringLiteral("Müller2"));

    m_messages->clear();
    // The same action again, with nothing typed anew: the save has to find a working connection
    // and write the whole page.
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(!card->geaendert);
    QCOMPARE(m_db->value(QStringLiteral("select name from person")), QStringLiteral("Müllerx"));
    // The typed digits stand after the old numbers, 33 with 0 and 77 with 1, and the new number is
    // there once.
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(nummer order by telefon_pk) from telefon")),
             QStringLiteral("079 111 22 330,031 555 66 771,neu"));
    QVERIFY(before != rows(numbers));
}

// The columns are the page, what A and B type, B's answer, the stored result and what B's card
// shows. The prefix "name:" sends B's text to the family name instead of the street; an empty text
// for A means the guest is deleted.
void TestKarteikarte::twoCardsOnOneGuest_data()
{
    QTest::addColumn<QString>("page");    // address or remark
    QTest::addColumn<QString>("typedA");  // A's value of the field
    QTest::addColumn<QString>("typedB");  // B's value of the field (the name, for different fields)
    QTest::addColumn<QString>("answer");  // B's answer: Y, N, C or none
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownB"); // what B's card shows afterwards

    // A changes the street, B the name: nothing to ask, both are stored, and B's card then shows
    // A's street.
    QTest::newRow("different fields") << "address" << "Dorfgasse" << "name:Meier" << "" << "Meier|Dorfgasse"
                                      << "Dorfgasse";
    QTest::newRow("same field, A's kept") << "address" << "Dorfgasse" << "Kirchweg" << "N" << "Müller|Dorfgasse"
                                          << "Dorfgasse";
    QTest::newRow("same field, B's written") << "address" << "Dorfgasse" << "Kirchweg" << "Y" << "Müller|Kirchweg"
                                             << "Kirchweg";
    // After Escape the table and the card differ on purpose: Dorfgasse is stored, Kirchweg is
    // still in B's field.
    QTest::newRow("same field, Escape") << "address" << "Dorfgasse" << "Kirchweg" << "C" << "Müller|Dorfgasse"
                                        << "Kirchweg";
    QTest::newRow("remark, Escape") << "remark" << "von A" << "von B" << "C" << "von A" << "von B";
    QTest::newRow("remark, B's written") << "remark" << "von A" << "von B" << "Y" << "von B" << "von B";
    QTest::newRow("guest deleted meanwhile") << "address" << "" << "Kirchweg" << "" << "" << "Kirchweg";
}

// Two card windows on one guest, as two planners have them: both read,
// A saves, then B saves. Different fields both survive; the same field is
// a question to B, and Escape leaves B's typed value on the card, marked.
void TestKarteikarte::twoCardsOnOneGuest()
{
    QFETCH(QString, page);
    QFETCH(QString, typedA);
    QFETCH(QString, typedB);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    QFETCH(QString, shownB);
    const int id = seedGuest();
    // Both cards are opened before either is changed, so each holds Bahnhofstrasse as the value it
    // read.
    Tf_child_form *a = open(id);
    Tf_child_form *b = open(id);
    const bool remark = page == "remark";
    // The return type is given because the two branches return pointers to different classes.
    const auto field = [remark](Tf_child_form *card) -> QWidget * {
        if (remark)
            return card->mem_bemerkung;
        return card->edt_strasse;
    };
    const auto type = [&](Tf_child_form *card, QWidget *w, const QString &text) {
        // The card is activated before the page is chosen, since activation brings it back to the
        // first page; the other order would type into a hidden page.
        m_form->mdiArea()->setActiveSubWindow(card->subWindow());
        if (remark)
            card->Page_Child->setCurrentIndex(Tf_child_form::seite_bemerkung);
        w->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->selectAll();
        else
            static_cast<QPlainTextEdit *>(w)->selectAll();
        QTest::keyClicks(w, text);
    };
    const auto shown = [remark](Tf_child_form *card) {
        return remark ? card->mem_bemerkung->toPlainText() : card->edt_strasse->text();
    };
    // The deleted guest is handled on the database directly; A's card takes no part in that case.
    if (typedA.isEmpty()) {
        QVERIFY(m_db->exec(QStringLiteral("delete from geschenk")));
        QVERIFY(m_db->exec(QStringLiteral("delete from person")));
    } else {
        type(a, field(a), typedA);
        a->act_speichern->trigger();
        QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    }
    if (typedB.startsWith("name:"))
        type(b, b->edt_name, typedB.section(':', 1));
    else
        type(b, field(b), typedB);
    QVERIFY(b->geaendert);
    // The answer is prepared only where a question is due. One left unused would fail in cleanup.
    if (!answer.isEmpty())
        m_messages->answer(answer == "Y" ? msg::Answer::Yes : answer == "N" ? msg::Answer::No : msg::Answer::Cancel);
    // B's save compares three values: what B read, what is stored now and what B typed.
    // Bahnhofstrasse, Dorfgasse and Kirchweg differ, so it asks; where B did not touch a field,
    // the stored value stands.
    b->act_speichern->trigger();
    const QString sql = remark ? QStringLiteral("select bemerkung from person")
                               : QStringLiteral("select concat(name, '|', strasse) from person");
    QCOMPARE(m_db->value(sql), stored);
    // After a successful save or No, B's card shows what is stored, including A's change to a
    // field B left alone.
    QCOMPARE(shown(b), shownB);
    // The save must not end quietly when the guest's row is gone: one box says so, and B's text
    // stays on the card, marked.
    if (stored.isEmpty()) {
        QCOMPARE(m_messages->texts(),
                 QStringList("Das Mitglied existiert nicht mehr in der Datenbank, es wurde inzwischen gelöscht. Die "
                             "Daten der Karteikarte wurden nicht gespeichert."));
        QVERIFY(b->geaendert);
        return;
    }
    QCOMPARE(m_messages->texts().size(), answer.isEmpty() ? 0 : 1);
    // Just the beginning is compared. For the street it names the value read, the one stored now
    // and B's own entry; for the remark it names the page's one field.
    if (!answer.isEmpty())
        QVERIFY2(m_messages->texts().first().startsWith(remark ? "Die Bemerkung wurde inzwischen von "
                                                                : "Die Strasse wurde inzwischen von \"Bahnhofstrasse\" "
                                                                  "auf \"Dorfgasse\" geändert. Ihre Eingabe: "
                                                                  "\"Kirchweg\"."),
                 qPrintable(m_messages->texts().first()));
    // Escape: nothing written, the typed value stays marked with the cursor on it.
    QCOMPARE(b->geaendert, answer == "C");
    // Three outcomes: Escape puts the cursor into the disputed field, a name typed by B is still
    // there, and the remaining cases are covered by the checks above.
    if (answer == "C")
        QCOMPARE(QApplication::focusWidget(), field(b));
    else if (typedB.startsWith("name:"))
        QCOMPARE(b->edt_name->text(), typedB.section(':', 1));
}

// A remark stored with a no-break space or a line separator (pasted in
// another program) is shown by the card with a plain space and line break.
// Adding to it is no change of another planner: written, no question.
void TestKarteikarte::remarkAsTheCardShowsIt()
{
    const int id = seedGuest();
    QVERIFY(m_db->exec(QStringLiteral("update person set bemerkung = '%1'")
                           .arg(QStringLiteral("Tisch") + QChar(0x00A0) + QStringLiteral("5") + QChar(0x2028) +
                                QStringLiteral("vegan"))));
    // The field turns U+00A0 into a blank and U+2028 into a line break when its text is read back,
    // so shown and stored text differ before a key is pressed.
    Tf_child_form *card = open(id);
    m_form->mdiArea()->setActiveSubWindow(card->subWindow());
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_bemerkung);
    card->mem_bemerkung->setFocus();
    // To the end of the text, so the addition follows "vegan" on the second line.
    card->mem_bemerkung->moveCursor(QTextCursor::End);
    QTest::keyClicks(card->mem_bemerkung, QStringLiteral(", kein Alkohol"));
    QVERIFY(card->geaendert);
    card->act_speichern->trigger();
    // The save has to compare the stored remark in the form the card shows it. Compared as stored,
    // it would look changed by someone else and bring up the question.
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(!card->geaendert);
    // Doubled backslashes leave the escapes to the server, which turns them into CR and LF. The
    // text comes out with a plain blank and one line break, shown here as "|".
    QCOMPARE(m_db->value("select replace(bemerkung, '\\r\\n', '|') from person"),
             QStringLiteral("Tisch 5|vegan, kein Alkohol"));
}

void TestKarteikarte::sizeMemory()
{
    // Checks the remembered size from the start: no entry, a first card in design size, then a
    // second in the size the first was closed with.
    platform::Registry registry;
    QVERIFY(!registry.keyExists(Tf_child_form::registry_key));
    Tf_child_form *card = newCard();
    QCOMPARE(card->size(), QSize(Tf_child_form::design_width, Tf_child_form::design_height));
    // Asked through a new registry object, so the answer does not come from one opened before the
    // card was made.
    QVERIFY(platform::Registry().keyExists(Tf_child_form::registry_key));
    // The sub-window is resized and compared, not the card inside it; the two differ by the frame.
    card->subWindow()->resize(640, 420);
    close(card);
    Tf_child_form *next = newCard();
    QCOMPARE(next->subWindow()->size(), QSize(640, 420));
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestKarteikarte::sizeWithWidthOnly()
{
    {
        // The inner block ends the registry object, and sync writes the value out, before the card
        // is created and looks for it.
        platform::Registry registry;
        registry.writeInteger(Tf_child_form::registry_key, QStringLiteral("kindwidth"), 600);
        registry.sync();
    }
    Tf_child_form *card = newCard();
    // Width and height are remembered separately, so a stored width of 600 is used although no
    // height goes with it.
    QCOMPARE(card->subWindow()->width(), 600);
    // The missing height leaves the design height, without a box.
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(card->caption(), QStringLiteral("Leere Karteikarte 0"));
}

// QTEST_MAIN supplies a main function that runs the private slots, with init and cleanup around
// each test. The moc output has to be included below it, because the class is declared in this
// source file.
QTEST_MAIN(TestKarteikarte)
#include "tst_karteikarte.moc"
