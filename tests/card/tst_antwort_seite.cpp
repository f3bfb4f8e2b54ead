/*
 * Drives the record card's reply page through the real main form and checks both the widgets and
 * the rows a save leaves behind. seed stores a household of two guests, open shows a card turned
 * to the reply page, and a test then edits cells, triggers the card's save action and reads the
 * table again. Guests have to be stored before their card is opened, because the card shows what
 * it read at that moment. Answers to message boxes and dialogs are prepared before the action that
 * asks for them.
 */
#include "../data/guest_fixture.h"
#include "app/f_main.h"
#include "card/antwort_seite.h"
#include "card/f_karteikarte.h"
#include "data/gaeste.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "old_layout.h"
#include "test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

// The card's page "Antworten" against a real database: what it shows, what
// its save writes (checked in the rows), rights and a second planner.
class TestAntwortSeite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsEveryEventOfTheGuest();
    void saveWritesOnlyWhatChanged();
    void secondPlannerKeepsHisReply();
    void needsTakeTwoHundredEmoji();
    void readOnlyLevelCannotChange();
    void companionFromTheCard();
    void addressLinesTypedByHand();
    void olderLayoutShowsNoReplies();

private:
    // Returns the card already turned to the reply page; the guest's rows and the role have to be
    // in place before the call.
    Tf_child_form *open(int nummer);
    int seed();

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestDatabase> m_db;
    // Declared last and so destroyed first if cleanup has not emptied it: members go in reverse
    // order, and the form closes down while the database and the recorders still exist.
    std::unique_ptr<TMain_Form> m_form;
};

void TestAntwortSeite::init()
{
    // Today is a replaceable function. Pinned to 15 June 2030 it makes the reply date that a save
    // fills in predictable: 2030-06-15 in saveWritesOnlyWhatChanged.
    gaeste::heute = [] { return QDate(2030, 6, 15); };
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_dialogs = std::make_unique<FakeDialogs>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // Event 1, Hochzeit, is already in the fresh database. The eve gets the fixed key 2, so that
    // seed and the expected rows can name both by number.
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')"));
    m_form = std::make_unique<TMain_Form>();
    m_form->db_rolle = QStringLiteral("ERWEITERT");
    m_form->show();
}

void TestAntwortSeite::cleanup()
{
    // The form goes first, while database and recorders are still there; the check after it fails
    // if an answer was prepared for a question that did not come.
    m_form.reset();
    QCOMPARE(m_messages->unansweredLeft(), 0);
    m_db.reset();
    m_dialogs.reset();
    m_messages.reset();
    m_home.reset();
    // The replaced function outlives this test object, so the real date has to be put back by
    // hand.
    gaeste::heute = [] { return QDate::currentDate(); };
}

Tf_child_form *TestAntwortSeite::open(int nummer)
{
    Tf_child_form *card = m_form->open_karte(nummer, QStringLiteral("Müller Anna"));
    // Activating a card turns it to its first page, so the reply page is chosen after the
    // activation and not before.
    m_form->mdiArea()->setActiveSubWindow(card->subWindow());
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_antworten);
    return card;
}

// Anna (Frau) in a household with Max, on both events; a reply to the
// wedding with its meal, none yet to the eve.
int TestAntwortSeite::seed()
{
    // The two guests differ in the last argument, 2 and 1; the household line later shows them as
    // Frau Anna and Herrn Max.
    const int anna = insertGuest(*m_db, "Müller", "Anna", 1, 2);
    const int max = insertGuest(*m_db, "Müller", "Max", 1, 1);
    m_db->exec(QString("insert into ordnung values (%1, 1), (%1, 2), (%2, 1)").arg(anna).arg(max));
    // Both meals belong to event 1, which leaves the eve without a meal to choose from.
    m_db->exec("insert into menue (menue_pk, fest_fk, name) values (1, 1, 'Fleisch'), (2, 1, 'Fisch')");
    // Event 2 gets no row here, so the page has to show the eve from the assignment alone, and a
    // save has to insert its row instead of updating one.
    m_db->exec(QString("insert into antwort (person_fk, fest_fk, gesendet, antwort, antwort_am, antwort_wie, "
                       "menue_fk) values (%1, 1, '2030-03-01', 'Z', '2030-04-02', 'Mail', 2)")
                   .arg(anna));
    // Key 5 is the box at index 4 on the page: keys count from 1, the list of boxes from 0.
    m_db->exec(QString("insert into person_allergen values (%1, 5)").arg(anna));
    m_db->exec(QString("insert into haushalt (haushalt_pk) values (1)"));
    // Without a condition this puts every person in the table into household 1, so it fits only
    // while Anna and Max are the sole guests; Tim is inserted later and stays outside.
    m_db->exec(QString("update person set haushalt_fk = 1"));
    return anna;
}

namespace {

template <typename T> T *cell(AntwortSeite *page, int row, int column)
{
    // T has to match the widget of the column: DatumMitHaken in column 2, QComboBox in columns 3,
    // 5 and 6. For another class the cast gives null.
    return qobject_cast<T *>(page->sgr_antworten->cellWidget(row, column));
}

} // namespace

void TestAntwortSeite::showsEveryEventOfTheGuest()
{
    const int anna = seed();
    Tf_child_form *card = open(anna);
    AntwortSeite *page = card->tab_antworten;
    QCOMPARE(card->Page_Child->tabText(Tf_child_form::seite_antworten), "Antworten");
    QCOMPARE(card->Page_Child->count(), 5);
    QCOMPARE(page->sgr_antworten->rowCount(), 2);
    QCOMPARE(page->sgr_antworten->item(0, 0)->text(), "Hochzeit");
    // The letter Z in the row shows as "zugesagt"; a missing reply row shows as "offen" further
    // down.
    QCOMPARE(cell<QComboBox>(page, 0, 3)->currentText(), "zugesagt");
    QCOMPARE(cell<QComboBox>(page, 0, 5)->currentText(), "Mail");
    QCOMPARE(cell<QComboBox>(page, 0, 6)->currentText(), "Fisch");
    QCOMPARE(cell<DatumMitHaken>(page, 0, 2)->date(), QDate(2030, 3, 1));
    QVERIFY(cell<DatumMitHaken>(page, 0, 2)->isChecked());
    QCOMPARE(page->sgr_antworten->item(1, 0)->text(), "Polterabend");
    QCOMPARE(cell<QComboBox>(page, 1, 3)->currentText(), "offen");
    QVERIFY(!cell<DatumMitHaken>(page, 1, 2)->isChecked());
    QVERIFY(!cell<QComboBox>(page, 1, 6)->isEnabled()); // the eve has no meals
    QVERIFY(page->chb_allergene.at(4)->isChecked());
    QVERIFY(page->lbl_haushalt->text().contains("Frau Anna und Herrn Max Müller"));
    QVERIFY(page->lbl_haushalt->text().contains("Liebe Anna, lieber Max"));
    // Filling the widgets from the database must not count as an edit, or an untouched card would
    // offer to save.
    QVERIFY(!card->geaendert);
}

void TestAntwortSeite::saveWritesOnlyWhatChanged()
{
    const int anna = seed();
    Tf_child_form *card = open(anna);
    AntwortSeite *page = card->tab_antworten;
    // Index 2 is "abgesagt", stored as A.
    cell<QComboBox>(page, 1, 3)->setCurrentIndex(2); // declines the eve
    page->chb_allergene.at(6)->setChecked(true);     // milk
    QTest::keyClicks(page->edt_ernaehrung, "vegan");
    page->cob_altersgruppe->setCurrentIndex(2);
    QVERIFY(card->geaendert);
    // Another planner sends the wedding's invitation again meanwhile: not a field this save touches.
    m_db->exec(QString("update antwort set gesendet = '2030-03-05' where person_fk = %1 and fest_fk = 1").arg(anna));
    // Writing the whole row would put the card's old 2030-03-01 over the other planner's date; the
    // comparison below finds 2030-03-05 beside the unchanged Z, Mail and 2.
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(!card->geaendert);
    // concat_ws leaves out nulls, so ifnull puts a dash in their place and keeps the columns
    // countable. The eve's new row holds A and the pinned date, the rest dashes.
    QCOMPARE(m_db->value(QString("select group_concat(concat_ws('|', fest_fk, antwort, ifnull(antwort_am, '-'), "
                                 "ifnull(gesendet, '-'), ifnull(antwort_wie, '-'), ifnull(menue_fk, '-')) order by "
                                 "fest_fk separator ' ') from antwort where person_fk = %1")
                             .arg(anna)),
             "1|Z|2030-04-02|2030-03-05|Mail|2 2|A|2030-06-15|-|-|-");
    // Box index 6 was ticked, which is key 7; the 5 from seed stays.
    QCOMPARE(m_db->value(QString("select group_concat(allergen order by allergen) from person_allergen")), "5,7");
    // The two columns are joined without a separator: K for the age group at index 2, then the
    // typed "vegan".
    QCOMPARE(m_db->value(QString("select concat(altersgruppe, ernaehrung) from person where person_pk = %1").arg(anna)),
             "Kvegan");
    // Saved without a change: nothing is written, no box.
    card->act_speichern->trigger();
    QVERIFY(m_messages->boxes().isEmpty());
}

// The needs field takes the column's 200 characters as the server counts
// them, emoji too: none is cut in half or left out that would fit.
void TestAntwortSeite::needsTakeTwoHundredEmoji()
{
    // One character to the server but two UTF-16 units in a QString, so a limit taken from
    // QString's size would stop at 100 of them.
    const QString allergie = QString::fromUcs4(U"\U0001F95C", 1); // peanut
    const int anna = seed();
    Tf_child_form *card = open(anna);
    AntwortSeite *page = card->tab_antworten;
    page->edt_ernaehrung->selectAll();
    page->edt_ernaehrung->insert(allergie.repeated(201));
    QCOMPARE(page->edt_ernaehrung->text(), allergie.repeated(200));
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(m_db->value(QString("select ernaehrung from person where person_pk = %1").arg(anna)),
             allergie.repeated(200));
}

void TestAntwortSeite::secondPlannerKeepsHisReply()
{
    const int anna = seed();
    Tf_child_form *card = open(anna);
    AntwortSeite *page = card->tab_antworten;
    // The card read Z and now holds "abgesagt"; the next statement makes the row O. Three
    // different values for one field are what turns the save into a question.
    cell<QComboBox>(page, 0, 3)->setCurrentIndex(2);
    m_db->exec(QString("update antwort set antwort = 'O' where person_fk = %1 and fest_fk = 1").arg(anna));
    // Prepared before the trigger, because the save asks in the middle of its run.
    m_messages->answerNo();
    card->act_speichern->trigger();
    QCOMPARE(m_messages->boxes().size(), 1);
    QVERIFY2(m_messages->texts().first().contains("Antwort: dort „offen“, hier „abgesagt“"),
             qPrintable(m_messages->texts().first()));
    QCOMPARE(m_db->value(QString("select antwort from antwort where person_fk = %1 and fest_fk = 1").arg(anna)), "O");
    QVERIFY(card->geaendert); // what was typed stays on the card
    QCOMPARE(cell<QComboBox>(page, 0, 3)->currentText(), "abgesagt");
}

void TestAntwortSeite::readOnlyLevelCannotChange()
{
    const int anna = seed();
    // Set before the card is opened, so that the page is built for the reading level.
    m_form->db_rolle = QStringLiteral("LESEN");
    Tf_child_form *card = open(anna);
    AntwortSeite *page = card->tab_antworten;
    QVERIFY(!page->sgr_antworten->isEnabled());
    QVERIFY(!page->chb_allergene.first()->isEnabled());
    QVERIFY(page->edt_ernaehrung->isReadOnly());
    QVERIFY(!page->btn_begleitung->isEnabled());
    QVERIFY(!card->act_speichern->isEnabled());
    QCOMPARE(page->sgr_antworten->rowCount(), 2); // still sees them
}

void TestAntwortSeite::companionFromTheCard()
{
    const int anna = seed();
    Tf_child_form *card = open(anna);
    card->tab_antworten->btn_begleitung->click();
    QCOMPARE(m_messages->boxes().size(), 1);
    QVERIFY(m_messages->texts().first().startsWith("Die Begleitung hat die Nummer "));
    // The companion takes its name from the guest and joins the same household 1. With Anna and
    // Max that makes the three persons the label counts, and the label is renewed without
    // reopening the card.
    QCOMPARE(m_db->value(QString("select concat_ws('|', name, haushalt_fk) from person where begleitung_von = %1")
                             .arg(anna)),
             "Begleitung von Anna Müller|1");
    QVERIFY(card->tab_antworten->lbl_haushalt->text().contains("(3 Personen)"));
}

void TestAntwortSeite::addressLinesTypedByHand()
{
    const int anna = seed();
    Tf_child_form *card = open(anna);
    QString typed = "Familie\nAnna und Max Müller";
    // typed is captured by reference: changing the string later changes what this same handler
    // enters at the next click.
    m_dialogs->answerDialogs([&](QDialog &d) {
        d.findChild<QPlainTextEdit *>("edt_zeilen")->setPlainText(typed);
        // The emptied salutation is stored as null, which the query shows as a dash.
        d.findChild<QLineEdit *>("edt_briefanrede")->clear();
        return int(QDialog::Accepted);
    });
    card->tab_antworten->btn_anschrift->click();
    QCOMPARE(m_db->value("select concat_ws('|', anschrift, ifnull(briefanrede, '-')) from haushalt"),
             "Familie\nAnna und Max Müller|-");
    QVERIFY(card->tab_antworten->lbl_haushalt->text().contains("Anna und Max Müller"));
    // Emptied: built from the names again.
    typed.clear();
    // The handler from above now enters an empty text; it is stored as null, not as an empty
    // string.
    card->tab_antworten->btn_anschrift->click();
    m_dialogs->answerDialogs({});
    QCOMPARE(m_db->value("select ifnull(anschrift, '-') from haushalt"), "-");
    QVERIFY(card->tab_antworten->lbl_haushalt->text().contains("Frau Anna und Herrn Max Müller"));
    // A guest of his own gets a household for his typed lines.
    const int tim = insertGuest(*m_db, "Weber", "Tim", 1, 1);
    // Tim belongs to no household yet. The join at the end finds his lines only if the dialog made
    // one and linked him to it.
    Tf_child_form *second = open(tim);
    typed = "Herrn Tim Weber\nbei Familie Berg";
    m_dialogs->answerDialogs([&](QDialog &d) {
        d.findChild<QPlainTextEdit *>("edt_zeilen")->setPlainText(typed);
        return int(QDialog::Accepted);
    });
    second->tab_antworten->btn_anschrift->click();
    m_dialogs->answerDialogs({});
    QCOMPARE(m_db->value(QString("select h.anschrift from haushalt h join person p on p.haushalt_fk = h.haushalt_pk "
                                 "where p.person_pk = %1")
                             .arg(tim)),
             "Herrn Tim Weber\nbei Familie Berg");
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestAntwortSeite::olderLayoutShowsNoReplies()
{
    const int anna = insertGuest(*m_db, "Müller", "Anna", 1, 2);
    QVERIFY(makePreviousLayout(*m_db));
    // An older layout is worked on below the level ERWEITERT, so the role from init is lowered
    // before the card opens.
    m_form->db_rolle = QStringLiteral("SCHREIBEN");
    Tf_child_form *card = open(anna);
    QVERIFY(m_messages->boxes().isEmpty());
    // An older layout is no failed read: the page is switched off with a note, and no box appears.
    QVERIFY(!card->lesefehler);
    QVERIFY(!card->tab_antworten->isEnabled());
    QVERIFY(card->tab_antworten->lbl_haushalt->text().contains("älteren Aufbau"));
}

// The class is declared in this source file, so the moc output has to be included below it to
// supply its meta-object.
QTEST_MAIN(TestAntwortSeite)
#include "tst_antwort_seite.moc"
