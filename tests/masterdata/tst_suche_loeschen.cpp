/*
 * Drives the guest search and the guest deletion of the main form against a TestDatabase that is
 * built anew for each data row. A test seeds rows and starts a command through runWith, whose
 * callback plays the user in the dialogs. It then compares the dialogs seen, the recorded
 * messages, the open cards and the rows left in the tables. The fixture members carry that state:
 * init builds them in order of dependence, cleanup takes them down, and runWith appends to the
 * dialog log. Expected texts, sort orders and counts are written out in full, so a changed wording
 * or order in the dialogs shows up here.
 */
#include "../data/guest_fixture.h"
#include "app/f_main.h"
#include "card/f_karteikarte.h"
#include "data/db_pipe.h"
#include "db/sql_util.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "masterdata/listen_dlg.h"
#include "masterdata/masterdata_commands.h"
#include "sitzplan/speicher.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

// Another planner who adds a gift to the card while the user reads the
// deletion question.
class GiftWhileAsked : public FakeMessages
{
public:
    // An empty function is allowed; show then behaves just like FakeMessages.
    explicit GiftWhileAsked(std::function<void()> add) : m_add(std::move(add)) {}
    // The other planner's insert runs before the answer is given. The question text is already
    // composed by then, so it names the old state while the tables hold the new one.
    msg::Answer show(const msg::Request &request) override
    {
        // Warnings and error boxes pass through without an insert, so a refusal shown later cannot
        // add a second row.
        if (request.kind == msg::Kind::Confirmation)
            addOnce();
        return FakeMessages::show(request);
    }

private:
    void addOnce()
    {
        // The exchange empties m_add before the function runs, so a second confirmation or a
        // nested one finds nothing to call.
        if (m_add)
            std::exchange(m_add, nullptr)();
    }
    std::function<void()> m_add;
};

} // namespace

// The guest search and the deletion of a guest against a real database:
// the pattern rules, both dialogs through to the opened card, the deletion
// with its refusals, and a card whose guest was deleted meanwhile.
class TestSucheLoeschen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void suchmusterKeepsLength_data();
    void suchmusterKeepsLength();
    void suchmusterGefaltetWritesOutUmlauts();
    void personSuche_data();
    void personSuche();
    void failedSearchGivesMinusOne();

    void searchOpensChosenCard_data();
    void searchOpensChosenCard();
    void cancelOrNothingFoundOpensNoCard_data();
    void cancelOrNothingFoundOpensNoCard();
    void resultListShowsMarksHarmlessly();
    void failedSearchStillShowsEmptyList();
    void commandsAreInstalled();
    void gridFollowsHeader();

    void deletionList();
    void deletingGuestOfThreeEvents();
    void guestGoesWithGiftsTheQuestionNamed_data();
    void guestGoesWithGiftsTheQuestionNamed();
    void answeringNoDeletesNothing_data();
    void answeringNoDeletesNothing();
    void confirmationWithoutFirstName();
    void confirmationShowsMarksHarmlessly();
    void failedDeletionListIsEmpty();

    void savingCardOfDeletedGuestWarns();

private:
    // Answers the dialogs of a command: each QDialog shown goes to answer,
    // whose result is the dialog's; the dialogs seen are counted by class.
    void runWith(const std::function<int(QDialog &)> &answer, const std::function<void()> &command);
    QStringList openCards() const;
    // Returns the new guest's key, which the tests use as person_pk in their SQL and in the
    // expected lists.
    int seed(const QString &name, const QString &vorname) { return insertGuest(*m_db, name, vorname); }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TMain_Form> m_form;
    // Object names of the dialogs in the order they appeared. They pile up over several runWith
    // calls, so a test that runs more than one command has to clear the list itself.
    QStringList m_shown;
};

// Runs before each data row, not just once for each test function. The database stands before the
// form is built and the commands are installed on it; a QVERIFY that fails here ends init early
// and leaves the later steps undone.
void TestSucheLoeschen::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_dialogs = std::make_unique<FakeDialogs>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    m_form = std::make_unique<TMain_Form>();
    masterdata_commands::install(*m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->pipe());
    // The role is set by hand before set_rechte gets it, so each test works with the same rights.
    m_form->db_rolle = QStringLiteral("ERWEITERT");
    m_form->set_rechte(m_form->db_rolle);
    m_shown.clear();
}

// The form goes before the database, so no card or pipe of the form outlives the tables it works
// on. Resetting an empty pointer does nothing, so this also holds when init stopped halfway.
void TestSucheLoeschen::cleanup()
{
    m_dialogs.reset();
    m_form.reset();
    m_db.reset();
    m_messages.reset();
    m_home.reset();
}

void TestSucheLoeschen::runWith(const std::function<int(QDialog &)> &answer, const std::function<void()> &command)
{
    m_dialogs->answerDialogs([&](QDialog &dialog) {
        // The name is logged before the answer is asked for, so a dialog that gets rejected is
        // counted too.
        m_shown << dialog.objectName();
        return answer(dialog);
    });
    command();
    // The handler above holds references to this call's arguments, so it must be taken out before
    // they go away. This relies on the command having finished with its dialogs when it returns.
    m_dialogs->answerDialogs({});
}

// Gives one entry such as "7 Meier" for each open card, made from the card's guest number and the
// text in its name field. Both are needed, since the tests open guests who share a name.
// Subwindows with another kind of widget are passed over by the cast.
QStringList TestSucheLoeschen::openCards() const
{
    QStringList result;
    for (QMdiSubWindow *w : m_form->mdiArea()->subWindowList())
        if (auto *karte = qobject_cast<Tf_child_form *>(w->widget()))
            result << QStringLiteral("%1 %2").arg(karte->person_nr).arg(karte->edt_name->text());
    return result;
}

namespace {

// The names set the length. A first name list that is too short gives empty strings through
// value(), so a missing first name leaves "Name " with its trailing blank, and a length mismatch
// has to be checked separately.
QStringList joined(const QStringList &names, const QStringList &firstnames)
{
    QStringList result;
    for (qsizetype i = 0; i < names.size(); ++i)
        result << names.at(i) + QLatin1Char(' ') + firstnames.value(i);
    return result;
}

// Quotes, statement and comment marks, a character beyond the BMP. No
// backslash: the server's LIKE takes it as its escape character, and the
// text reaches the pattern unescaped.
QString hostile()
{
    return QStringLiteral("O'Bri\"en; -- Zoë 🎉");
}

} // namespace

// The pattern is upper case, has its blanks removed, puts an exclamation mark before each wildcard
// and stands between two percent signs. Traced for "m_l%!": upper case gives M_L%!, escaping gives
// M!_L!%!!, and the frame gives %M!_L!%!!%.
void TestSucheLoeschen::suchmusterKeepsLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("muster");
    // A full upper-casing, as QString::toUpper does it, would write SS and make the text one
    // character longer. The pattern has to keep the ß as it is.
    QTest::newRow("sharp s stays") << QStringLiteral("strauß") << QStringLiteral("%STRAUß%");
    QTest::newRow("umlauts, blanks left out") << QStringLiteral("müller äö ") << QStringLiteral("%MÜLLERÄÖ%");
    QTest::newRow("wildcards escaped") << QStringLiteral("m_l%!") << QStringLiteral("%M!_L!%!!%");
    QTest::newRow("backslash as typed") << QStringLiteral("back\\slash") << QStringLiteral("%BACK\\SLASH%");
    // The same rule for a ligature: its full upper case would be the two letters FF.
    QTest::newRow("ligature stays") << QStringLiteral("ﬀ") << QStringLiteral("%ﬀ%");
    // This letter takes two UTF-16 units. Upper-casing unit by unit would leave it unchanged, so
    // the mapping has to work on whole code points.
    QTest::newRow("beyond the BMP") << QStringLiteral("𐐨x") << QStringLiteral("%𐐀X%");
}

void TestSucheLoeschen::suchmusterKeepsLength()
{
    QFETCH(QString, text);
    QFETCH(QString, muster);
    QCOMPARE(db_pipe::suchmuster(text), muster);
}

// The folded pattern spells out what the plain one keeps: ü becomes UE, ß becomes SS, ä and ö
// become AE and OE. Blanks still go and wildcards are still escaped, so here the length may grow.
void TestSucheLoeschen::suchmusterGefaltetWritesOutUmlauts()
{
    QCOMPARE(db_pipe::suchmuster_gefaltet(QStringLiteral("Müller Weiß äö_")), QStringLiteral("%MUELLERWEISSAEOE!_%"));
}

void TestSucheLoeschen::personSuche_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    // Sorted by name, then first name, with ü counting as u: MÜLLER, Müller and Muller tie, and
    // Eva, Fritz, Karl decide among them. Mueller comes before all three because its e sorts
    // before their l.
    const QStringList alle{"A_B Uwe",       "Back\\slash Ben", "Groß Gabi",     "Meier Anna",    "Meier Anna",
                           "Mueller Max",   "MÜLLER Eva",       "Müller Fritz",  "Muller Karl",   "Muster Hans",
                           hostile() + " X", "Ohnevorname ",    "Strauß Johann", "Weiss Walter"};
    const QStringList mueller{"Mueller Max", "MÜLLER Eva", "Müller Fritz"};
    QTest::newRow("empty text: every guest") << QString() << alle;
    // Name and first name are searched as one text without a blank between them, so "terha" is
    // found inside MusterHans.
    QTest::newRow("across the joint") << QStringLiteral("terha") << QStringList{"Muster Hans"};
    QTest::newRow("name and first name with a blank") << QStringLiteral("Muster Hans") << QStringList{"Muster Hans"};
    // The blank is dropped from the pattern; if it stayed, it would match nothing in the joined
    // text.
    QTest::newRow("trailing blank") << QStringLiteral("Muster ") << QStringList{"Muster Hans"};
    QTest::newRow("mixed case") << QStringLiteral("mUsTeRhAnS") << QStringList{"Muster Hans"};
    // A typed ü finds more than a typed ue: it matches Muller, because ü compares equal to u, and
    // also Mueller through the folded spelling.
    QTest::newRow("lower umlaut") << QStringLiteral("müller") << mueller + QStringList{"Muller Karl"};
    QTest::newRow("upper umlaut") << QStringLiteral("MÜLLER") << mueller + QStringList{"Muller Karl"};
    // Muller Karl is missing here on purpose: MUELLER equals the folded form of Müller, but Muller
    // has no e to match.
    QTest::newRow("ue for ü") << QStringLiteral("mueller") << mueller;
    QTest::newRow("ss for ß") << QStringLiteral("gross") << QStringList{"Groß Gabi"};
    // The folding works in both directions: ß in the search text has to reach a name stored with
    // ss, as "gross" above reaches Groß.
    QTest::newRow("ß for ss") << QStringLiteral("weiß") << QStringList{"Weiss Walter"};
    QTest::newRow("ss as stored") << QStringLiteral("weiss") << QStringList{"Weiss Walter"};
    // Taken as a wildcard, the underscore would match any character and so bring up the whole
    // list.
    QTest::newRow("underscore is no wildcard") << QStringLiteral("_") << QStringList{"A_B Uwe"};
    // As a wildcard this would match Muller and Müller. The empty result shows that the underscore
    // was escaped.
    QTest::newRow("underscore as typed") << QStringLiteral("M_ller") << QStringList{};
    QTest::newRow("percent is no wildcard") << QStringLiteral("Str%") << QStringList{};
    // An unescaped percent sign would bridge the "ier" in MeierAnna and find both guests of that
    // name.
    QTest::newRow("percent inside") << QStringLiteral("me%anna") << QStringList{};
    QTest::newRow("backslash") << QStringLiteral("k\\sl") << QStringList{"Back\\slash Ben"};
    // This guest has no first name. MySQL's CONCAT gives null as soon as one part is null, so the
    // search must put something in its place or the guest could never be found.
    QTest::newRow("without first name") << QStringLiteral("ohnevor") << QStringList{"Ohnevorname "};
    QTest::newRow("sharp s as stored") << QStringLiteral("strauß") << QStringList{"Strauß Johann"};
    QTest::newRow("sharp s upper") << QStringLiteral("STRAUßJOH") << QStringList{"Strauß Johann"};
    QTest::newRow("no match") << QStringLiteral("xyz") << QStringList{};
    QTest::newRow("quotes and marks reach the server as typed") << hostile() << QStringList{hostile() + " X"};
}

void TestSucheLoeschen::personSuche()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    // The guests are seeded out of alphabetical order, so the sorted result can only come from the
    // search itself.
    const int hans = seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    const int meier1 = seed(QStringLiteral("Meier"), QStringLiteral("Anna"));
    const int meier2 = seed(QStringLiteral("Meier"), QStringLiteral("Anna"));
    seed(QStringLiteral("Muller"), QStringLiteral("Karl"));
    seed(QStringLiteral("Müller"), QStringLiteral("Fritz"));
    seed(QStringLiteral("MÜLLER"), QStringLiteral("Eva"));
    seed(QStringLiteral("Strauß"), QStringLiteral("Johann"));
    seed(QStringLiteral("Mueller"), QStringLiteral("Max"));
    seed(QStringLiteral("Groß"), QStringLiteral("Gabi"));
    seed(QStringLiteral("Weiss"), QStringLiteral("Walter"));
    seed(QStringLiteral("A_B"), QStringLiteral("Uwe"));
    seed(QStringLiteral("Back\\slash"), QStringLiteral("Ben"));
    seed(hostile(), QStringLiteral("X"));
    // Written as its own insert because vorname has to be left out altogether, which seed cannot
    // do.
    QVERIFY(execBound(*m_db, QStringLiteral("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Ohnevorname')")));

    // The lists are appended to, never cleared.
    QStringList ids{"x"}, names{"x"}, firstnames{"x"};
    db_pipe pipe;
    // The return value counts the guests found by this call, without the "x" already in the lists.
    // The sizes checked next are therefore one higher.
    QCOMPARE(pipe.person_suche(text, ids, names, firstnames), int(found.size()));
    QCOMPARE(ids.size(), found.size() + 1);
    // Checked on its own because joined would quietly fill up a list of first names that is too
    // short.
    QCOMPARE(firstnames.size(), found.size() + 1);
    QCOMPARE(joined(names.mid(1), firstnames.mid(1)), found);
    QVERIFY(m_messages->boxes().isEmpty());
    if (found.contains(QStringLiteral("Muster Hans")) && found.size() == 1)
        QCOMPARE(ids.at(1), QString::number(hans));
    // Nothing in name or first name orders the two Anna Meiers, so their keys are compared as a
    // set. All three lists start with one "x", so an index into names also fits ids.
    if (found.count(QStringLiteral("Meier Anna")) == 2) {
        const qsizetype at = names.indexOf(QStringLiteral("Meier"));
        QCOMPARE((QSet<QString>{ids.at(at), ids.at(at + 1)}),
                 (QSet<QString>{QString::number(meier1), QString::number(meier2)}));
    }
}

// A failed query has to be told apart from a search without a match, which returns 0. The lists
// stay out of the check; the one error joins the server's own message with the sentence for the
// user.
void TestSucheLoeschen::failedSearchGivesMinusOne()
{
    seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    QVERIFY(breakTable(*m_db, QStringLiteral("person")));
    QStringList ids, names, firstnames;
    QCOMPARE(db_pipe().person_suche(QStringLiteral("m"), ids, names, firstnames), -1);
    QCOMPARE(m_messages->errors(),
             QStringList{missingTable(*m_db, QStringLiteral("person")) +
                         " Die gesuchten Daten konnten nicht aus der Datenbank gelesen werden."});
}

// The two Meiers differ in nothing but their number, so opening the wrong card cannot go
// unnoticed. Row 0 is confirmed with OK, row 1 by a double click.
void TestSucheLoeschen::searchOpensChosenCard_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("first of two, OK") << 0 << false;
    QTest::newRow("second of two, double click") << 1 << true;
}

void TestSucheLoeschen::searchOpensChosenCard()
{
    QFETCH(int, row);
    QFETCH(bool, doubleClick);
    const int a = seed(QStringLiteral("Meier"), QStringLiteral("Anna"));
    const int b = seed(QStringLiteral("Meier"), QStringLiteral("Anna"));
    seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    QStringList listed;
    runWith(
        [&](QDialog &dialog) {
            if (auto *suche = qobject_cast<Tdlg_suche *>(&dialog)) {
                QTest::keyClicks(suche->led_suchname, QStringLiteral("meier"));
                // The casts give all returns of the lambda the same type, int, which result()
                // returns as well. Without them the return type could not be deduced.
                return int(QDialog::Accepted);
            }
            auto *ergebnis = qobject_cast<Tdlg_sucherg *>(&dialog);
            if (!ergebnis)
                return int(QDialog::Rejected);
            QAbstractItemModel *model = ergebnis->stg_delete->model();
            for (int r = 0; r < model->rowCount(); ++r)
                listed << model->index(r, 0).data().toString() + QLatin1Char(' ') +
                              model->index(r, 1).data().toString() + QLatin1Char(' ') +
                              model->index(r, 2).data().toString();
            // The choice is made by the current cell alone. For the OK case this is all the user
            // does before the dialog is accepted.
            const QModelIndex index = model->index(row, 1);
            ergebnis->stg_delete->setCurrentIndex(index);
            if (!doubleClick)
                return int(QDialog::Accepted);
            // The mouse events need a grid that is laid out, so the dialog is really shown here.
            // visualRect gives viewport coordinates, which is why the clicks go to the viewport
            // and not to the view.
            ergebnis->show();
            ergebnis->stg_delete->scrollTo(index);
            const QPoint at = ergebnis->stg_delete->visualRect(index).center();
            // QAbstractItemView accepts a double click only on the index that was pressed before
            // it, so a single click on the same cell has to come first.
            QTest::mouseClick(ergebnis->stg_delete->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(ergebnis->stg_delete->viewport(), Qt::LeftButton, {}, at);
            // Returns what the dialog set by itself on the double click. If it did not react, the
            // result would not be Accepted and no card would open.
            return ergebnis->result();
        },
        [&] { masterdata_commands::act_suchenExecute(*m_form); });
    QCOMPARE(m_shown, (QStringList{"dlg_suche", "dlg_sucherg"}));
    // Muster Hans must be absent and the two Meiers must come in the order of their keys, since
    // row 0 is taken to be a and row 1 to be b below.
    QCOMPARE(listed, (QStringList{QStringLiteral("%1 Meier Anna").arg(a), QStringLiteral("%1 Meier Anna").arg(b)}));
    const int chosen = row == 0 ? a : b;
    QCOMPARE(openCards(), QStringList{QStringLiteral("%1 Meier").arg(chosen)});
    auto *karte = qobject_cast<Tf_child_form *>(m_form->mdiArea()->subWindowList().first()->widget());
    QCOMPARE(karte->windowTitle(), db_pipe().get_pername(chosen));
}

void TestSucheLoeschen::cancelOrNothingFoundOpensNoCard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("okSearch");
    QTest::addColumn<bool>("okResult");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("said");
    // The answer for the result list does not matter here; that dialog must not appear at all once
    // the search is cancelled.
    QTest::newRow("search cancelled") << "Muster" << false << true << QStringList{"dlg_suche"} << QStringList{};
    QTest::newRow("result cancelled") << "Muster" << true << false << QStringList{"dlg_suche", "dlg_sucherg"}
                                      << QStringList{};
    // Nothing found is said in words, without an empty list.
    QTest::newRow("nothing found") << "xyz" << true << true << QStringList{"dlg_suche"}
                                   << QStringList{"Kein Gast gefunden, dessen Name und Vorname „xyz“ enthalten."};
}

void TestSucheLoeschen::cancelOrNothingFoundOpensNoCard()
{
    QFETCH(QString, text);
    QFETCH(bool, okSearch);
    QFETCH(bool, okResult);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, said);
    seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    // Stays at -1 if the result list never appears, so that case differs from a list with 0 rows.
    int rows = -1;
    runWith(
        [&](QDialog &dialog) {
            if (auto *suche = qobject_cast<Tdlg_suche *>(&dialog)) {
                suche->led_suchname->setText(text);
                return int(okSearch ? QDialog::Accepted : QDialog::Rejected);
            }
            // The plain cast relies on the result list being the one dialog besides the search;
            // the comparison of m_shown afterwards confirms it.
            rows = static_cast<Tdlg_sucherg &>(dialog).stg_delete->model()->rowCount();
            return int(okResult ? QDialog::Accepted : QDialog::Rejected);
        },
        [&] { masterdata_commands::act_suchenExecute(*m_form); });
    QCOMPARE(m_shown, shown);
    if (shown.size() == 2)
        QCOMPARE(rows, 1);
    QVERIFY(openCards().isEmpty());
    QCOMPARE(m_messages->texts(), said);
}

// A name stored with a right-to-left override is listed in its stored order.
void TestSucheLoeschen::resultListShowsMarksHarmlessly()
{
    seed(QString::fromUtf16(u"\u202Eexe.live"), QStringLiteral("Eva"));
    QString shown;
    runWith(
        [&](QDialog &dialog) {
            if (auto *suche = qobject_cast<Tdlg_suche *>(&dialog)) {
                // Searching for the visible part still matches, because the pattern is open at
                // both ends and the mark in front of it does no harm.
                suche->led_suchname->setText(QStringLiteral("exe"));
                return int(QDialog::Accepted);
            }
            const QAbstractItemModel *model = static_cast<Tdlg_sucherg &>(dialog).stg_delete->model();
            shown = model->index(0, 1).data().toString();
            return int(QDialog::Rejected);
        },
        [&] { masterdata_commands::act_suchenExecute(*m_form); });
    // The mark is gone from the cell text altogether. One that stayed would be invisible on screen
    // but make this comparison fail.
    QCOMPARE(shown, QStringLiteral("exe.live"));
}

// Unlike a search without a match, a failed one still leads on to the result list, which then has
// no rows. Accepting it must open no card, and the user gets exactly one error.
void TestSucheLoeschen::failedSearchStillShowsEmptyList()
{
    QVERIFY(breakTable(*m_db, QStringLiteral("person")));
    int rows = -1;
    runWith(
        [&](QDialog &dialog) {
            if (auto *ergebnis = qobject_cast<Tdlg_sucherg *>(&dialog))
                rows = ergebnis->stg_delete->model()->rowCount();
            return int(QDialog::Accepted);
        },
        [&] { masterdata_commands::act_suchenExecute(*m_form); });
    QCOMPARE(m_shown, (QStringList{"dlg_suche", "dlg_sucherg"}));
    QCOMPARE(rows, 0);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(openCards().isEmpty());
}

void TestSucheLoeschen::commandsAreInstalled()
{
    seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    // Triggers the actions by name, as the menu would. The first dialog of each command is
    // rejected, which ends the command, so a count of 1 also shows that the action is not
    // connected twice.
    for (const char *name : {"acm_suchen", "acm_loeschen"}) {
        m_shown.clear();
        runWith([](QDialog &) { return int(QDialog::Rejected); },
                [&] { m_form->action(QLatin1String(name))->trigger(); });
        QCOMPARE(m_shown.size(), 1);
    }
    QCOMPARE(m_form->action(QStringLiteral("acm_suchen"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

void TestSucheLoeschen::gridFollowsHeader()
{
    Tdlg_delete dialog(m_form.get());
    QTableView *grid = dialog.stg_delete;
    QHeaderView *header = dialog.hct_delete;
    // Asks isHidden and not isVisible, since the dialog is never shown here and isVisible would be
    // false in either case. The separate header hct_delete takes the place of the hidden one.
    QCOMPARE(grid->horizontalHeader()->isHidden(), true);
    const QList<int> sizes{50, 150, 150, 150};
    // What each grid column is narrower than its header section: 50 - 2 = 48 for the first, 150 -
    // 2 = 148 for the second, 150 - 1 = 149 for the last two.
    const QList<int> abzug{2, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(header->sectionSize(i), sizes.at(i));
        QCOMPARE(grid->columnWidth(i), sizes.at(i) - abzug.at(i));
    }
    header->resizeSection(2, 200);
    QCOMPARE(grid->columnWidth(2), 199);
    // The first section stops at 100 although 300 is asked for, and the grid follows with 100 - 2
    // = 98. The limit belongs to this section, as section 2 has just been set to 200.
    header->resizeSection(0, 300);
    QCOMPARE(header->sectionSize(0), 100);
    QCOMPARE(grid->columnWidth(0), 98);
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 20);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Mitglied Löschen?"));
    // The result list of the search has the same grid but no column for the events, hence three
    // columns.
    Tdlg_sucherg ergebnis(m_form.get());
    QCOMPARE(ergebnis.stg_delete->columnWidth(2), 149);
    QCOMPARE(ergebnis.stg_delete->model()->columnCount(), 3);
}

void TestSucheLoeschen::deletionList()
{
    const int hans = seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    const int eva = seed(QStringLiteral("Abt"), QStringLiteral("Eva"));
    seed(QStringLiteral("Ohne"), QStringLiteral("Fest"));
    // Event 1 is already in the database, so just the keys 2 and 3 are added. Its name is read
    // back where a test needs it and not written out.
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (2, 'Taufe'), (3, 'Polterabend')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1), (%1, 2), (%1, 3), (%2, 2)").arg(hans).arg(eva)));
    // The guest without an event was seeded last and so has the highest key.
    const int ohne = m_db->value(QStringLiteral("select max(person_pk) from person")).toInt();
    // Each guest once, with every event in one column; a guest without one too.
    QStringList ids, names, firstnames, events;
    // Four event entries and one guest without any still make three rows. A plain join with the
    // events would list Hans three times and leave out the last guest.
    QCOMPARE(db_pipe().get_personen_liste(ids, names, firstnames, events), 3);
    QCOMPARE(joined(names, firstnames), (QStringList{"Abt Eva", "Muster Hans", "Ohne Fest"}));
    QCOMPARE(ids, (QStringList{QString::number(eva), QString::number(hans), QString::number(ohne)}));
    const QString fest1 = m_db->value(QStringLiteral("select art_stimme from stimme where stimme_pk = 1"));
    QCOMPARE(events, (QStringList{"Taufe", fest1 + ", Taufe, Polterabend", ""}));
}

void TestSucheLoeschen::deletingGuestOfThreeEvents()
{
    const int hans = seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    const int eva = seed(QStringLiteral("Abt"), QStringLiteral("Eva"));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (2, 'Taufe'), (3, 'Polterabend')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1), (%1, 2), (%1, 3), (%2, 1)").arg(hans).arg(eva)));
    QVERIFY(m_db->exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 1, '031')").arg(hans)));
    m_messages->answerYes();
    int rows = 0;
    runWith(
        [&](QDialog &dialog) {
            auto &liste = static_cast<Tdlg_delete &>(dialog);
            rows = liste.stg_delete->model()->rowCount();
            // The list is sorted by name, so row 1 is Muster Hans after Abt Eva. Column 3 is
            // chosen to show that the row decides and not the column clicked.
            liste.stg_delete->setCurrentIndex(liste.stg_delete->model()->index(1, 3));
            return int(QDialog::Accepted);
        },
        [&] { masterdata_commands::act_loeschenExecute(*m_form); });
    QCOMPARE(m_shown, QStringList{"dlg_delete"});
    QCOMPARE(rows, 2);
    const QString fest1 = m_db->value(QStringLiteral("select art_stimme from stimme where stimme_pk = 1"));
    // The sentence names just what the card has: several events take the plural, one number the
    // singular "1 Nummer", and gifts and seats are left out because there are none.
    QCOMPARE(m_messages->texts(), QStringList{"Soll das Mitglied 'Muster Hans' wirklich gelöscht werden? Mit der "
                                              "Karteikarte werden gelöscht: die Plätze auf den Gästelisten der Feste " +
                                              fest1 + ", Taufe, Polterabend; 1 Nummer."});
    QCOMPARE(m_messages->boxes().first().buttons, QStringLiteral("Yes|No"));
    // F1 on the question opens the deletion page.
    QCOMPARE(m_messages->boxes().first().helpContext, 18);
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from person where person_pk = %1").arg(hans)), "0");
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from ordnung where person_fk = %1").arg(hans)), "0");
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from telefon where person_fk = %1").arg(hans)), "0");
    // Eva shares event 1 with Hans, so this fails if the deletion went by event and not by guest.
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from ordnung where person_fk = %1").arg(eva)), "1");
}

void TestSucheLoeschen::guestGoesWithGiftsTheQuestionNamed_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << "" << true;
    // The refusal comes when the guest's own row is deleted. The gifts are gone by then within the
    // transaction, so their return proves the rollback.
    QTest::newRow("server refuses after the gifts went") << "refuse" << false;
    QTest::newRow("connection killed before the commit") << "kill" << false;
    // From here on the card has changed between question and answer. A yes covers just what the
    // question named, so the deletion must refuse and leave the new row in place as well.
    QTest::newRow("a gift added after the question") << "added" << false;
    QTest::newRow("a number added after the question") << "number" << false;
    QTest::newRow("an event added after the question") << "event" << false;
    QTest::newRow("a seating wish added after the question") << "wish" << false;
}

// The question names the card's events, numbers, gifts and seats; a yes
// takes the gifts with the guest in one transaction, and any failure on the
// way leaves every row of the card.
void TestSucheLoeschen::guestGoesWithGiftsTheQuestionNamed()
{
    QFETCH(QString, how);
    QFETCH(bool, deleted);
    const int hans = seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    const int eva = seed(QStringLiteral("Abt"), QStringLiteral("Eva"));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1), (%1, 2), (%2, 1)").arg(hans).arg(eva)));
    QVERIFY(m_db->exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 1, '031'), "
                                      "(%1, 1, '079'), (%2, 1, '044')")
                           .arg(hans)
                           .arg(eva)));
    QVERIFY(m_db->exec(QStringLiteral("insert into geschenk (person_fk, was) values (%1, 'Vase'), (%1, 'Buch'), "
                                      "(%2, 'Wein')")
                           .arg(hans)
                           .arg(eva)));
    QVERIFY(
        m_db->exec(QStringLiteral("insert into gast (fest_fk, person_fk, name) values (2, %1, 'Muster')").arg(hans)));
    QString error;
    // The seating tables have to exist before the inserts below can fill them.
    QVERIFY2(sitzplan::Speicher(m_db->dm().db_connection()).tabellenAnlegen(&error), qPrintable(error));
    QVERIFY(m_db->exec(QStringLiteral("insert into sp_tisch (fest_fk, nr, name) values (2, 1, 'Tisch 1')")));
    // Seats every row of gast, which at this point is Hans alone. It must therefore run before Eva
    // is added to gast for the "wish" row, or the question would count two seats.
    QVERIFY(m_db->exec(QStringLiteral("insert into sp_gast (gast_fk, tisch_fk, platz) select gast_pk, "
                                      "(select max(tisch_pk) from sp_tisch), 1 from gast")));
    const QString fest1 = m_db->value(QStringLiteral("select art_stimme from stimme where stimme_pk = 1"));
    if (how == "refuse")
        QVERIFY(m_db->exec(QStringLiteral("create trigger nein before delete on person for each row "
                                          "signal sqlstate '45000' set message_text = 'Nicht heute'")));
    // The id of the connection the deletion works on, read in advance because a different
    // connection has to do the killing.
    const QString id = m_db->value(QStringLiteral("select connection_id()"));
    if (how == "kill")
        sql_util::beforeCommit = [&](const QSqlDatabase &) {
            TestServer::adminExec(QStringLiteral("KILL CONNECTION ") + id);
        };
    // Takes the global hook out even when a QVERIFY leaves the function early. It is declared
    // after id, so it runs before the string the hook refers to is destroyed.
    auto off = qScopeGuard([] { sql_util::beforeCommit = nullptr; });
    // Another planner, on a connection of its own, while the question is open.
    const QMap<QString, QString> meanwhile{
        {"added", "insert into `%1`.geschenk (person_fk, was) values (%2, 'Uhr')"},
        {"number", "insert into `%1`.telefon (person_fk, nummer_fk, nummer) values (%2, 1, '088')"},
        {"event", "insert into `%1`.ordnung values (%2, (select max(stimme_pk) from `%1`.stimme))"},
        {"wish", "insert into `%1`.sp_wunsch (fest_fk, gast_a, gast_b, art) select 2, g.gast_pk, e.gast_pk, 1 "
                 "from `%1`.gast g, `%1`.gast e where g.person_fk = %2 and e.person_fk <> %2"},
    };
    // The insert for "event" takes the highest event key. Without this new event that would be 2,
    // where Hans is already on the list.
    if (how == "event")
        QVERIFY(m_db->exec(QStringLiteral("insert into stimme (art_stimme) values ('Brunch')")));
    // A wish joins two guests of the same event. Without Eva in gast the insert would select no
    // pair and add nothing.
    if (how == "wish")
        QVERIFY(
            m_db->exec(QStringLiteral("insert into gast (fest_fk, person_fk, name) values (2, %1, 'Abt')").arg(eva)));
    // This later fake gets the messages of the command in place of m_messages, so the checks below
    // read from it. The rows without an entry in meanwhile pass an empty function and see no
    // insert.
    GiftWhileAsked messages(!meanwhile.contains(how) ? std::function<void()>() : [&] {
        // The insert runs on a connection outside the test database, so the statement carries the
        // schema name. A QVERIFY in here leaves just the lambda; the test is marked as failed but
        // goes on.
        QVERIFY(TestServer::adminExec(meanwhile.value(how).arg(m_db->name()).arg(hans)));
    });
    messages.answerYes();
    runWith(
        [&](QDialog &dialog) {
            auto &liste = static_cast<Tdlg_delete &>(dialog);
            liste.stg_delete->setCurrentIndex(liste.stg_delete->model()->index(1, 0));
            return int(QDialog::Accepted);
        },
        [&] { masterdata_commands::act_loeschenExecute(*m_form); });
    off.dismiss();
    sql_util::beforeCommit = nullptr;
    const int gifts = how == "added" ? 3 : 2;
    // The text is the same in each data row. Even for "added" it says "2 Geschenke", because the
    // third gift arrives after the question was put together.
    QCOMPARE(messages.texts().value(0),
             QString("Soll das Mitglied 'Muster Hans' wirklich gelöscht werden? Mit der Karteikarte werden gelöscht: "
                     "die Plätze auf den Gästelisten der Feste %1, Polterabend; 2 Nummern; 2 Geschenke; 1 Sitzplatz.")
                 .arg(fest1));
    QCOMPARE(messages.errors().size(), deleted ? 0 : 1);
    // A new connection sees just what was committed, so rows deleted in a transaction left open
    // could not pass for a finished deletion.
    m_db->dm().db_connection().close(); // counted on a new connection
    auto rows = [&](const QString &table) {
        return m_db->value(QStringLiteral("select count(*) from %1 where person_fk = %2").arg(table).arg(hans)).toInt();
    };
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from person where person_pk = %1").arg(hans)),
             deleted ? "0" : "1");
    // After a refusal the old rows and the new one must both be there: 2 events plus Brunch make
    // 3. The numbers and gifts below follow the same sum.
    QCOMPARE(rows("ordnung"), deleted ? 0 : how == "event" ? 3 : 2);
    QCOMPARE(rows("telefon"), deleted ? 0 : how == "number" ? 3 : 2);
    QCOMPARE(rows("geschenk"), deleted ? 0 : gifts);
    QCOMPARE(rows("gast"), deleted ? 0 : 1);
    QCOMPARE(m_db->count(QStringLiteral("sp_gast")), deleted ? 0 : 1);
    // The one wish is the other planner's own row, which has to survive the refusal.
    QCOMPARE(m_db->count(QStringLiteral("sp_wunsch")), how == "wish" ? 1 : 0);
    // Eva keeps all of hers.
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from geschenk where person_fk = %1").arg(eva)), "1");
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from telefon where person_fk = %1").arg(eva)), "1");
}

void TestSucheLoeschen::answeringNoDeletesNothing_data()
{
    QTest::addColumn<bool>("inDialog");
    QTest::newRow("No in the list") << true;
    QTest::newRow("No in the confirmation") << false;
}

void TestSucheLoeschen::answeringNoDeletesNothing()
{
    QFETCH(bool, inDialog);
    const int hans = seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(hans)));
    // The answer is set just where a question is expected. If one came up after the list was
    // cancelled, the count of boxes below would show it.
    if (!inDialog)
        m_messages->answerNo();
    runWith([&](QDialog &) { return int(inDialog ? QDialog::Rejected : QDialog::Accepted); },
            [&] { masterdata_commands::act_loeschenExecute(*m_form); });
    QCOMPARE(m_messages->boxes().size(), inDialog ? 0 : 1);
    QCOMPARE(m_db->count(QStringLiteral("person")), 1);
    QCOMPARE(m_db->count(QStringLiteral("ordnung")), 1);
}

void TestSucheLoeschen::confirmationWithoutFirstName()
{
    QVERIFY(execBound(*m_db, QStringLiteral("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Einzel')")));
    // last_insert_id() belongs to the connection that did the insert and has to be read before
    // another insert follows on it.
    const QString id = m_db->value(QStringLiteral("select last_insert_id()"));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(id)));
    m_messages->answerYes();
    // No row is picked here, yet the question names the guest: the list has to come up with its
    // first row already current.
    runWith([](QDialog &) { return int(QDialog::Accepted); },
            [&] { masterdata_commands::act_loeschenExecute(*m_form); });
    const QString fest1 = m_db->value(QStringLiteral("select art_stimme from stimme where stimme_pk = 1"));
    // The blank before the missing first name stays inside the quotes. With a single event the
    // whole phrase changes to the singular, "der Platz auf der Gästeliste des Festes".
    QCOMPARE(m_messages->texts(), QStringList{"Soll das Mitglied 'Einzel ' wirklich gelöscht werden? Mit der "
                                              "Karteikarte werden gelöscht: der Platz auf der Gästeliste des Festes " +
                                              fest1 + "."});
    QCOMPARE(m_db->count(QStringLiteral("person")), 0);
}

void TestSucheLoeschen::confirmationShowsMarksHarmlessly()
{
    // Direction marks sit in three places: before the name, after the first name and, below,
    // before the event. The question must show all three texts without them.
    const int eva = seed(QString::fromUtf16(u"\u202Eexe.live"), QString::fromUtf16(u"Eva\u2067"));
    QVERIFY(m_db->exec(QString::fromUtf16(u"insert into stimme (stimme_pk, art_stimme) values (2, '\u2066Brunch')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1), (%1, 2)").arg(eva)));
    m_messages->answerNo();
    runWith([](QDialog &) { return int(QDialog::Accepted); },
            [&] { masterdata_commands::act_loeschenExecute(*m_form); });
    const QString fest1 = m_db->value(QStringLiteral("select art_stimme from stimme where stimme_pk = 1"));
    QCOMPARE(m_messages->texts(), QStringList{"Soll das Mitglied 'exe.live Eva' wirklich gelöscht werden? Mit der "
                                              "Karteikarte werden gelöscht: die Plätze auf den Gästelisten der Feste " +
                                              fest1 + ", Brunch."});
    QCOMPARE(m_db->count(QStringLiteral("person")), 1);
}

void TestSucheLoeschen::failedDeletionListIsEmpty()
{
    const int hans = seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(hans)));
    // Breaks the table of events and not person, so the guest can still be counted at the end.
    QVERIFY(breakTable(*m_db, QStringLiteral("stimme")));
    m_messages->answerYes();
    int rows = -1;
    runWith(
        [&](QDialog &dialog) {
            rows = static_cast<Tdlg_delete &>(dialog).stg_delete->model()->rowCount();
            return int(QDialog::Accepted);
        },
        [&] { masterdata_commands::act_loeschenExecute(*m_form); });
    QCOMPARE(rows, 0);
    // The error comes first, then the question with an empty name and first name, of which just
    // the blank between them is left. With no card chosen, the sentence on what goes with it is
    // missing.
    QCOMPARE(m_messages->texts(), (QStringList{missingTable(*m_db, QStringLiteral("stimme")) +
                                                   " Die Mitgliederliste konnte nicht erstellt werden",
                                               "Soll das Mitglied ' ' wirklich gelöscht werden?"}));
    // Even a Yes to the empty selection has no guest to delete.
    QCOMPARE(m_db->count(QStringLiteral("person")), 1);
}

void TestSucheLoeschen::savingCardOfDeletedGuestWarns()
{
    const int hans = seed(QStringLiteral("Muster"), QStringLiteral("Hans"));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(hans)));
    Tf_child_form *karte = m_form->open_karte(hans, QStringLiteral("Muster Hans"));
    // Deletes the guest directly in the database, as another planner would, while the card is open
    // and knows nothing of it.
    QVERIFY(m_db->exec(QStringLiteral("delete from person where person_pk = %1").arg(hans)));
    karte->edt_name->setText(QStringLiteral("Neumann"));
    karte->geaendert = true;
    QCOMPARE(karte->act_speichernExecute(), false);
    QCOMPARE(m_messages->boxes().size(), 1);
    QCOMPARE(m_messages->boxes().first().kind, msg::Kind::Warning);
    QVERIFY(m_messages->texts().first().contains(QStringLiteral("existiert nicht mehr")));
    // The typed text and the changed flag both survive the failed save, so the user loses no input
    // and the card still counts as unsaved.
    QCOMPARE(karte->edt_name->text(), QStringLiteral("Neumann"));
    QVERIFY(karte->geaendert);
    // The save must not bring the guest back. The event entry is gone too, although just the
    // person was deleted above.
    QCOMPARE(m_db->count(QStringLiteral("person")), 0);
    QCOMPARE(m_db->count(QStringLiteral("ordnung")), 0);

    // Closing with "save" keeps the card open, as any failed save does.
    m_messages->clear();
    m_messages->answerYes();
    QVERIFY(!karte->subWindow()->close());
    // Two boxes: the question whether to save, answered with Yes, and then the warning from the
    // save that fails again.
    QCOMPARE(m_messages->boxes().size(), 2);
    QCOMPARE(openCards().size(), 1);
    // Answering No drops the changes, which is the way left to close such a card.
    m_messages->answerNo();
    QVERIFY(karte->subWindow()->close());
}

// The Q_OBJECT class is defined in a source file and not in a header, so its moc output has to be
// included after it.
QTEST_MAIN(TestSucheLoeschen)
#include "tst_suche_loeschen.moc"
