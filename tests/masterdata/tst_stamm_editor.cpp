#include "../data/guest_fixture.h"
#include "app/f_main.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "other_planner.h"
#include "lost_answer.h"
#include "masterdata/masterdata_commands.h"
#include "masterdata/stamm_dlg.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>

// The four master-data editors on a real database: what each shows, writing
// rows through the grid, the server's refusals, the limits of typed text,
// the place key and the reconnection after closing.
class TestStammEditor : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init and cleanup around every test function and, for data-driven ones, around
    // every data row, so a row may change or even alter tables without affecting the next.
    void init();
    void cleanup();

    void editorsShowTheirTable_data();
    void editorsShowTheirTable();
    void insertChangeDelete_data();
    void insertChangeDelete();
    void untouchedNewRowIsDropped();
    void refusedDeleteKeepsRow_data();
    void refusedDeleteKeepsRow();
    void typedTextIsLimited();
    void namesStoredWithoutSpacesAround();
    void duplicateNameRefused_data();
    void duplicateNameRefused();
    void namesComparedAsTheKeyDoes_data();
    void namesComparedAsTheKeyDoes();
    void duplicateWrittenMeanwhileRefused_data();
    void duplicateWrittenMeanwhileRefused();
    void renamedToANameWrittenMeanwhile();
    void ownNameInOtherCaseIsNoDuplicate();
    void lostCommitAnswerShowsWhatTheServerHolds();
    void placeKeyRule();
    void closingPostsOrStaysOpen();
    void closingReconnects_data();
    void closingReconnects();
    void twoPlannersOnOnePlace_data();
    void twoPlannersOnOnePlace();
    void placeRemovedThatTheOtherChanged_data();
    void placeRemovedThatTheOtherChanged();

private:
    // Types text into cell (row, column) of the editor's grid, replacing
    // what it held; the editor stays open until the cell is left.
    void type(TStammEditor &editor, int row, const QString &column, const QString &text);
    QString rows(const QString &sql);
    // The shown editor of table with a new row holding typed (column=value).
    std::unique_ptr<TStammDialog> withNewRow(const QString &table, const QStringList &typed);
    // The rows of table holding the typed cells (column=value), compared as
    // the table compares or, exact, letter for letter.
    int rowsAsTyped(const QString &table, const QStringList &typed, bool exact) const;

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TMain_Form> m_form;
};

namespace {

// An unlisted table name falls through to the place editor. The caller owns the dialog although it
// also has a Qt parent: deleting it first takes it out of the parent's children, so it has to go
// before m_form does. The tests hold it in a local variable, which ends before cleanup.
std::unique_ptr<TStammDialog> make(const QString &table, QWidget *parent)
{
    if (table == QLatin1String("stimme"))
        return std::make_unique<Tdlg_stimme>(parent);
    if (table == QLatin1String("nummer"))
        return std::make_unique<Tdlg_nummer>(parent);
    if (table == QLatin1String("anrede"))
        return std::make_unique<Tdlg_anrede>(parent);
    return std::make_unique<Tdlg_ort>(parent);
}

// The column that holds the name in the given table, with the same fall-through to places as make.
// The postal code of a place is not covered, so tests that need one type it separately.
QString column(const QString &table)
{
    if (table == QLatin1String("stimme"))
        return QStringLiteral("art_stimme");
    if (table == QLatin1String("nummer"))
        return QStringLiteral("art_nummer");
    if (table == QLatin1String("anrede"))
        return QStringLiteral("anrede_name");
    return QStringLiteral("ortname");
}

// The server numbers its sessions, so a changed id proves a new connection. A failed query gives
// an empty string, which callers must rule out before they compare two ids.
QString connectionId(Tdm_main &dm)
{
    QSqlQuery query(dm.db_connection());
    return query.exec(QStringLiteral("select connection_id()")) && query.next() ? query.value(0).toString()
                                                                              : QString();
}

} // namespace

void TestStammEditor::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_dialogs = std::make_unique<FakeDialogs>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // With their keys named: a cluster node hands out keys in steps.
    QVERIFY(m_db->exec(
        QStringLiteral("insert into ort (ort_pk, plz, ortname) values (2, 9000, 'St. Gallen'), (3, 1000, 'Lausanne')")));
    m_form = std::make_unique<TMain_Form>();
    masterdata_commands::install(*m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->pipe());
}

void TestStammEditor::cleanup()
{
    m_dialogs.reset();
    m_form.reset();
    m_db.reset();
    m_messages.reset();
    m_home.reset();
}

// Joins fields with a bar and rows with a comma, for example 1000|Lausanne,9000|St. Gallen, so a
// whole result compares as one string. A failed statement gives a marker text and can't be taken
// for an empty table.
QString TestStammEditor::rows(const QString &sql)
{
    QSqlQuery query(m_db->dm().db_connection());
    if (!query.exec(sql))
        return QStringLiteral("<error>");
    QStringList result;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i).toString();
        result << row.join(QLatin1Char('|'));
    }
    return result.join(QLatin1Char(','));
}

void TestStammEditor::type(TStammEditor &editor, int row, const QString &name, const QString &text)
{
    const QModelIndex index = editor.model()->index(row, editor.model()->fieldIndex(name));
    editor.grid()->setCurrentIndex(index);
    editor.edit();
    auto *edit = qobject_cast<QLineEdit *>(editor.grid()->indexWidget(index));
    QVERIFY(edit);
    edit->selectAll();
    // Key by key, as typed; keyClicks knows no umlauts. A character beyond
    // the first plane comes as one key, both its halves in one text.
    for (const char32_t c : text.toUcs4()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
        QApplication::sendEvent(edit, &press);
    }
}

// Returns with the last typed cell still open and nothing posted, so the caller decides how the
// row ends. Going from one cell to the next stays within the row and therefore doesn't write it.
std::unique_ptr<TStammDialog> TestStammEditor::withNewRow(const QString &table, const QStringList &typed)
{
    auto dialog = make(table, m_form.get());
    dialog->show();
    TStammEditor *editor = dialog->editor();
    editor->insert();
    // The row is read from the grid after insert(), which decides where the new row goes.
    const int row = editor->grid()->currentIndex().row();
    // The text is cut at the first equals sign: plz=3000 gives the column plz and the text 3000.
    // Further equals signs would stay in the text.
    for (const QString &cell : typed)
        type(*editor, row, cell.section('=', 0, 0), cell.section('=', 1));
    return dialog;
}

void TestStammEditor::editorsShowTheirTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("closeName");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("order");
    // The close button's object name varies (btn_clos, btn_nummer, btn_close) although the C++
    // member is btn_close in all four dialogs. The names are compared letter by letter, so tidying
    // one up fails here.
    QTest::newRow("stimme") << "stimme" << "Fest" << QSize(309, 400) << "btn_clos" << QStringList{"art_stimme"}
                            << "stimme_pk";
    QTest::newRow("nummer") << "nummer" << "Nummer" << QSize(309, 400) << "btn_nummer"
                            << QStringList{"art_nummer"} << "nummer_pk";
    QTest::newRow("anrede") << "anrede" << "Anrede" << QSize(309, 388) << "btn_close" << QStringList{"anrede_name"}
                            << "anrede_pk";
    // Places are expected in postal-code order, the other three tables in key order.
    QTest::newRow("ort") << "ort" << "Postleitzahl und Ort" << QSize(292, 573) << "btn_close"
                         << QStringList{"plz", "ortname"} << "plz";
}

void TestStammEditor::editorsShowTheirTable()
{
    QFETCH(QString, table);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QString, closeName);
    QFETCH(QStringList, columns);
    QFETCH(QString, order);
    auto dialog = make(table, m_form.get());
    QCOMPARE(dialog->objectName(), "dlg_" + table);
    QCOMPARE(dialog->windowTitle(), caption);
    // The size is compared before show(), while the window system has had no chance to change it.
    QCOMPARE(dialog->size(), size);
    QCOMPARE(dialog->btn_close->objectName(), closeName);
    QCOMPARE(dialog->btn_close->text(), QStringLiteral("&Schliessen "));
    TStammEditor *editor = dialog->editor();
    QCOMPARE(editor->grid()->objectName(), "dbg_" + table);
    QCOMPARE(editor->navigator()->objectName(), "dbn_" + table);
    QCOMPARE(editor->navigator()->findChildren<QToolButton *>().size(), 10);
    dialog->show();
    QVERIFY(editor->offen());
    QSqlTableModel *model = editor->model();
    // Column 0 holds the primary key. It is hidden from the user but stays in the model, where the
    // other tests read it to find a row.
    QVERIFY(editor->grid()->isColumnHidden(0));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), table + "_pk");
    QStringList shown;
    // Starts behind the key and skips hidden columns, so a column that becomes visible by accident
    // makes the list too long.
    for (int c = 1; c < model->columnCount(); ++c)
        if (!editor->grid()->isColumnHidden(c))
            shown << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shown, columns);
    QStringList keys;
    for (int r = 0; r < model->rowCount(); ++r)
        keys << model->index(r, 0).data().toString();
    // Keys are compared as one ordered list, which checks both which rows are shown and their
    // sequence.
    QCOMPARE(keys.join(','), rows(QStringLiteral("select %1_pk from %1 order by %2").arg(table, order)));
    // Without this, an empty grid and an empty table would count as equal above.
    QVERIFY(model->rowCount() > 0);
}

void TestStammEditor::insertChangeDelete_data()
{
    QTest::addColumn<QString>("table");
    for (const char *t : {"stimme", "nummer", "anrede", "ort"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

void TestStammEditor::insertChangeDelete()
{
    QFETCH(QString, table);
    const QString col = column(table);
    const int vorher = m_db->count(table);
    auto dialog = make(table, m_form.get());
    dialog->show();
    TStammEditor *editor = dialog->editor();

    // Insert: written when the post button is pressed.
    editor->insert();
    const int neu = editor->grid()->currentIndex().row();
    type(*editor, neu, col, QStringLiteral("Neuzugang"));
    // A new place also gets a postal code. It is typed after the name, so the name cell is left
    // within the same row before posting.
    if (table == QLatin1String("ort"))
        type(*editor, neu, QStringLiteral("plz"), QStringLiteral("4000"));
    editor->button(QStringLiteral("nbPost"))->click();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(m_db->count(table), vorher + 1);
    // The key is read from the database, since the server assigns it; a value above 0 shows that
    // the row was really stored.
    const QString key = m_db->value(QStringLiteral("select %1_pk from %1 where %2 = 'Neuzugang'").arg(table, col));
    QVERIFY(key.toInt() > 0);

    // Change: written when the cursor leaves the row.
    int row = -1;
    // The new row is searched by key, because its position after posting is not taken for granted.
    for (int r = 0; r < editor->model()->rowCount(); ++r)
        if (editor->model()->index(r, 0).data().toString() == key)
            row = r;
    QVERIFY(row >= 0);
    type(*editor, row, col, QStringLiteral("Umbenannt"));
    // Any other row will do to leave the edited one: row 1 if the edited row is row 0, otherwise
    // row 0.
    editor->grid()->setCurrentIndex(editor->model()->index(row == 0 ? 1 : 0, 1));
    QCOMPARE(m_db->value(QStringLiteral("select %2 from %1 where %1_pk = %3").arg(table, col, key)), "Umbenannt");

    // Delete: asks first; No keeps the row, Yes removes it.
    editor->grid()->setCurrentIndex(editor->model()->index(row, 1));
    m_messages->answerNo();
    // remove() returns false when the user answers No, just as it does when the server refuses.
    QVERIFY(!editor->remove());
    QCOMPARE(m_db->count(table), vorher + 1);
    m_messages->answerYes();
    editor->button(QStringLiteral("nbDelete"))->click();
    // Two identical texts prove that both ways of deleting, the direct call and the navigator
    // button, ask exactly once.
    QCOMPARE(m_messages->texts(), (QStringList{"Datensatz löschen?", "Datensatz löschen?"}));
    QCOMPARE(m_db->count(table), vorher);
    QCOMPARE(editor->model()->rowCount(), vorher);
    dialog->btn_close->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void TestStammEditor::untouchedNewRowIsDropped()
{
    Tdlg_stimme dialog(m_form.get());
    dialog.show();
    TStammEditor *editor = dialog.editor();
    const int vorher = editor->model()->rowCount();
    // Starting from row 0 puts the new row ahead of the last stored one. With vorher stored rows
    // plus the new one, the last index is vorher, so the move below really leaves the new row.
    editor->grid()->setCurrentIndex(editor->model()->index(0, 1));
    editor->insert();
    QCOMPARE(editor->model()->rowCount(), vorher + 1);
    // Leaving the new row without typing drops it.
    editor->grid()->setCurrentIndex(editor->model()->index(vorher, 1));
    QCOMPARE(editor->model()->rowCount(), vorher);
    QVERIFY(!editor->geaendert());
    // Ctrl+Del asks before it deletes; No keeps the row.
    dialog.activateWindow();
    // Keyboard input depends on the active window and the focus, so both are settled before the
    // key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    editor->grid()->setFocus();
    m_messages->answerNo();
    QTest::keyClick(editor->grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_messages->texts(), QStringList{"Datensatz löschen?"});
    // Its Yes deletes: Enter answers No.
    QCOMPARE(m_messages->boxes().first().preset, msg::Answer::No);
    QCOMPARE(editor->model()->rowCount(), vorher);
    // Forgets the delete question, so that the empty list at the end speaks for the closing alone.
    m_messages->clear();
    // Posting or closing drops an untouched new row too.
    editor->insert();
    dialog.btn_close->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_db->count(QStringLiteral("stimme")), vorher);
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestStammEditor::refusedDeleteKeepsRow_data()
{
    // The column use holds extra statements separated by a semicolon and a space, with %1 for the
    // guest's key. It is empty where the guest's own salutation or place already uses the row.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("told");
    QTest::newRow("salutation of a guest") << "anrede" << "" << "Herr ist 1 Gast zugeordnet.";
    QTest::newRow("place of a guest") << "ort" << "" << "3000 Bern ist 1 Gast zugeordnet.";
    QTest::newRow("number kind of a number")
        << "nummer" << "insert into telefon (person_fk, nummer_fk, nummer) values (%1, 1, '031')"
        << "Tel. ist 1 Nummer von Gästen zugeordnet.";
    QTest::newRow("event of an assignment") << "stimme" << "insert into ordnung values (%1, 1)"
                                            << "Hochzeit ist 1 Gast zugeordnet.";
    // Covers the plural and a second kind of use in one message: 30 guests and one category.
    QTest::newRow("event of 30 guests")
        << "stimme"
        << "insert into ordnung select person_pk, 1 from person; insert into kategorie (fest_fk, opt_name) "
           "values (1, 'Tisch')"
        << "Hochzeit ist 30 Gästen und 1 Kategorie zugeordnet.";
}

void TestStammEditor::refusedDeleteKeepsRow()
{
    QFETCH(QString, table);
    QFETCH(QString, use);
    QFETCH(QString, told);
    const int guest = insertGuest(*m_db, QStringLiteral("Muster"), QStringLiteral("Hans"), 1, 1);
    // The space after 30 matters: "3000 Bern" contains 30 but not "30 ", so the place case keeps
    // its single guest. For the large case the loop adds 29 guests to the first one, which makes
    // 30.
    if (told.contains(QLatin1String("30 ")))
        for (int i = 1; i < 30; ++i)
            insertGuest(*m_db, QStringLiteral("Gast%1").arg(i), QStringLiteral("Hans"), 1, 1);
    // An empty use gives no statement at all. arg() is called only where %1 occurs, because Qt
    // warns about an argument without a placeholder.
    for (const QString &statement : use.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        QVERIFY(m_db->exec(statement.contains(QLatin1String("%1")) ? statement.arg(guest) : statement));
    auto dialog = make(table, m_form.get());
    dialog->show();
    TStammEditor *editor = dialog->editor();
    int row = -1;
    // Key 1 need not be in row 0: sorted by postal code, Bern (3000) stands behind Lausanne
    // (1000).
    for (int r = 0; r < editor->model()->rowCount(); ++r)
        if (editor->model()->index(r, 0).data().toInt() == 1)
            row = r;
    QVERIFY(row >= 0);
    const QString name = editor->model()->index(row, editor->model()->fieldIndex(column(table))).data().toString();
    editor->grid()->setCurrentIndex(editor->model()->index(row, 1));
    const int vorher = editor->model()->rowCount();
    m_messages->answerYes();
    QVERIFY(!editor->remove());
    QCOMPARE(m_messages->errors().size(), 1);
    // Said in German, with what uses the row, not the server's foreign-key text.
    QVERIFY2(m_messages->errors().first().contains(told + " Der Eintrag kann nicht gelöscht werden."),
             qPrintable(m_messages->errors().first()));
    QVERIFY(!m_messages->errors().first().contains(QStringLiteral("foreign key")));
    QVERIFY(m_messages->errors().first().contains(QStringLiteral("Es ist ein Fehler in der Applikation aufgetreten")));
    QCOMPARE(editor->model()->rowCount(), vorher);
    // QSqlTableModel shows an exclamation mark in the row header while a deletion is pending. The
    // plain row number proves that the refused deletion was taken back in the model too.
    QCOMPARE(editor->model()->headerData(row, Qt::Vertical).toString(), QString::number(row + 1));
    QCOMPARE(editor->model()->index(row, editor->model()->fieldIndex(column(table))).data().toString(), name);
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from %1 where %1_pk = 1").arg(table)), "1");
    // Nothing left pending: closing writes nothing and asks nothing.
    dialog->btn_close->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

// A name that must be unique is refused in German when another row holds
// it (compared as the server compares: without regard to case); the row
// stays as typed and nothing is written. A row keeping its own name, and a
// place of the same name under another postal code, are no duplicates.
void TestStammEditor::duplicateNameRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("typed"); // column=value
    QTest::addColumn<QString>("refusal"); // empty: written
    QTest::newRow("event") << "stimme" << QStringList{"art_stimme=hochzeit"}
                           << "Das Fest \"hochzeit\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("salutation") << "anrede" << QStringList{"anrede_name=Frau"}
                                << "Die Anrede \"Frau\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("number kind") << "nummer" << QStringList{"art_nummer=Tel."}
                                 << "Die Nummerart \"Tel.\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("place") << "ort" << QStringList{"plz=3000", "ortname=Bern"}
                           << "Der Ort \"3000 Bern\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("place, other postal code") << "ort" << QStringList{"plz=04109", "ortname=Bern"} << "";
    QTest::newRow("new event") << "stimme" << QStringList{"art_stimme=Taufe"} << "";
    // A character no name holds is refused in words before anything is written.
    QTest::newRow("place turned round") << "ort" << QStringList{"plz=4000", QString::fromUtf16(u"ortname=\u202Eleseb")}
                                        << "Das Feld \"Ort\" enthält das unsichtbare Steuerzeichen U+202E; bitte "
                                           "entfernen.";
    QTest::newRow("salutation with a direction isolate")
        << "anrede" << QStringList{QString::fromUtf16(u"anrede_name=Dr\u2066.")}
        << "Das Feld \"Anrede\" enthält das unsichtbare Steuerzeichen U+2066; bitte entfernen.";
}

int TestStammEditor::rowsAsTyped(const QString &table, const QStringList &typed, bool exact) const
{
    QStringList where;
    for (const QString &cell : typed)
        where << QStringLiteral("%1 = %2'%3'")
                     .arg(cell.section('=', 0, 0), exact ? QStringLiteral("binary ") : QString(), cell.section('=', 1));
    return m_db->value(QStringLiteral("select count(*) from %1 where %2").arg(table, where.join(" and "))).toInt();
}

void TestStammEditor::duplicateNameRefused()
{
    QFETCH(QString, table);
    QFETCH(QStringList, typed);
    QFETCH(QString, refusal);
    const int vorher = m_db->count(table);
    auto dialog = withNewRow(table, typed);
    TStammEditor *editor = dialog->editor();
    const bool written = editor->post();
    QCOMPARE(written, refusal.isEmpty());
    QCOMPARE(m_db->count(table), vorher + (written ? 1 : 0));
    if (written) {
        QVERIFY(m_messages->boxes().isEmpty());
        QCOMPARE(rowsAsTyped(table, typed, false), 1);
        if (table == QLatin1String("ort"))
            QCOMPARE(m_db->value(QStringLiteral("select plz from ort where ortname = 'Bern' and plz like '0%'")),
                     QStringLiteral("04109"));
        return;
    }
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains(refusal), qPrintable(m_messages->errors().first()));
    QVERIFY(editor->geaendert());
    // Cancelling drops the typed row; the existing row can still be written as it is.
    editor->cancel();
    QVERIFY(!editor->geaendert());
    type(*editor, 0, typed.first().section('=', 0, 0),
         editor->model()->index(0, editor->model()->fieldIndex(typed.first().section('=', 0, 0))).data().toString());
    m_messages->clear();
    QVERIFY(editor->post());
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(m_db->count(table), vorher);
}

// Beside a row already there, a typed name is written exactly where the
// table's key takes it as another name, and refused in words where the key
// takes it as the same.
void TestStammEditor::namesComparedAsTheKeyDoes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("existing"); // the row's values, as SQL
    QTest::addColumn<QStringList>("typed"); // column=value
    QTest::addColumn<QString>("refusal"); // empty: written
    QTest::newRow("event, other emoji") << "stimme" << "'Party 🎉'" << QStringList{"art_stimme=Party 🎂"} << "";
    QTest::newRow("event, same emoji") << "stimme" << "'Party 🎉'" << QStringList{"art_stimme= party 🎉 "}
                                       << "Das Fest \"party 🎉\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("event, case and spaces") << "stimme" << "" << QStringList{"art_stimme= hochzeit "}
                                            << "Das Fest \"hochzeit\" gibt es schon; jeder Name darf nur einmal "
                                               "vorkommen.";
    QTest::newRow("salutation, sharp s") << "anrede" << "'Strauß'" << QStringList{"anrede_name=Straus"} << "";
    QTest::newRow("salutation, ss") << "anrede" << "'Strauß'" << QStringList{"anrede_name=Strauss"}
                                    << "Die Anrede \"Strauss\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("place, sharp s") << "ort" << "'1000', 'Strauß'" << QStringList{"plz=1000", "ortname=Straus"}
                                    << "";
    QTest::newRow("place, umlaut") << "ort" << "'8000', 'Zürich'" << QStringList{"plz=8000", "ortname=Zurich"}
                                   << "Der Ort \"8000 Zurich\" gibt es schon; jeder Name darf nur einmal vorkommen.";
}

void TestStammEditor::namesComparedAsTheKeyDoes()
{
    QFETCH(QString, table);
    QFETCH(QString, existing);
    QFETCH(QStringList, typed);
    QFETCH(QString, refusal);
    if (!existing.isEmpty())
        QVERIFY(m_db->exec(QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(table, table == QLatin1String("ort") ? QStringLiteral("plz, ortname")
                                           : table == QLatin1String("stimme") ? QStringLiteral("art_stimme")
                                                                              : QStringLiteral("anrede_name"),
                                    existing)));
    const int vorher = m_db->count(table);
    auto dialog = withNewRow(table, typed);
    TStammEditor *editor = dialog->editor();
    const bool written = editor->post();
    QCOMPARE(written, refusal.isEmpty());
    QCOMPARE(m_db->count(table), vorher + (written ? 1 : 0));
    if (written) {
        QVERIFY(m_messages->boxes().isEmpty());
        QCOMPARE(rowsAsTyped(table, typed, true), 1);
        return;
    }
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains(refusal), qPrintable(m_messages->errors().first()));
}

// Another user adds the same name at the same moment, on a connection of
// its own, without any lock of the table: its row is written but not yet
// committed when ours is written, so the early check cannot see it. The
// table's key makes ours wait for the other's transaction and then refuses
// it in the editor's words; the name exists once, ours stays typed.
void TestStammEditor::duplicateWrittenMeanwhileRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("typed"); // column=value
    QTest::addColumn<QString>("other");     // the other user's insert
    QTest::addColumn<QString>("refusal");
    QTest::newRow("event") << "stimme" << QStringList{"art_stimme=kindstaufe"}
                           << "insert into stimme (art_stimme) values ('Kindstaufe')"
                           << "Das Fest \"kindstaufe\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("place") << "ort" << QStringList{"plz=8001", "ortname=Zürich"}
                           << "insert into ort (plz, ortname) values ('8001 ', 'zürich')"
                           << "Der Ort \"8001 Zürich\" gibt es schon; jeder Name darf nur einmal vorkommen.";
    QTest::newRow("salutation, with spaces") << "anrede" << QStringList{"anrede_name= Dr. "}
                                             << "insert into anrede (anrede_name) values ('DR.')"
                                             << "Die Anrede \"Dr.\" gibt es schon; jeder Name darf nur einmal "
                                                "vorkommen.";
    QTest::newRow("number kind") << "nummer" << QStringList{"art_nummer=Fax"}
                                 << "insert into nummer (art_nummer) values ('fax')"
                                 << "Die Nummerart \"Fax\" gibt es schon; jeder Name darf nur einmal vorkommen.";
}

void TestStammEditor::duplicateWrittenMeanwhileRefused()
{
    QFETCH(QString, table);
    QFETCH(QStringList, typed);
    QFETCH(QString, other);
    QFETCH(QString, refusal);
    const int vorher = m_db->count(table);
    auto dialog = withNewRow(table, typed);
    TStammEditor *editor = dialog->editor();
    bool written = true;
    // The other user's insert is its first statement; ours waits for it,
    // then the other commits.
    const QString error = TestServer::whileAnotherUserWaits(m_db->name(),
                                                            m_db->value(QStringLiteral("select connection_id()")),
                                                            other, QStringLiteral("do 0"),
                                                            [&] { written = editor->post(); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!written);
    QCOMPARE(m_db->count(table), vorher + 1);
    // In the same box as the early check's refusal.
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().startsWith(refusal), qPrintable(m_messages->errors().first()));
    QVERIFY(editor->geaendert());
    // Still typed as it was, to be changed and written.
    int neu = -1;
    for (int r = 0; r < editor->model()->rowCount(); ++r)
        if (editor->model()->headerData(r, Qt::Vertical).toString() == QLatin1String("*"))
            neu = r;
    QVERIFY(neu >= 0);
    QCOMPARE(editor->model()->index(neu, editor->model()->fieldIndex(column(table))).data().toString(),
             typed.last().section('=', 1).trimmed());
    // No lock is left behind: another connection writes the table at once.
    QVERIFY(TestServer::adminExec(QStringLiteral("set statement innodb_lock_wait_timeout = 2 for insert into `%1`.%2 %3")
                                      .arg(m_db->name(), table,
                                           table == QLatin1String("ort")
                                               ? QStringLiteral("(plz, ortname) values ('1', 'Nachher')")
                                               : QStringLiteral("(%1) values ('Nachher')").arg(column(table)))));
}

// A name is stored as the key compares it: without the spaces around it,
// so that a list, a label and the next check show the same name.
void TestStammEditor::namesStoredWithoutSpacesAround()
{
    auto stimme = withNewRow(QStringLiteral("stimme"), {QStringLiteral("art_stimme=  Kindstaufe ")});
    QVERIFY(stimme->editor()->post());
    auto ort = withNewRow(QStringLiteral("ort"), {QStringLiteral("plz= 2502"), QStringLiteral("ortname=Biel  ")});
    QVERIFY(ort->editor()->post());
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(rows(QStringLiteral("select concat('[', art_stimme, ']') from stimme where art_stimme like '%taufe%'")),
             QStringLiteral("[Kindstaufe]"));
    QCOMPARE(rows(QStringLiteral("select concat('[', plz, '|', ortname, ']') from ort where ortname like 'Biel%'")),
             QStringLiteral("[2502|Biel]"));
    // A stored name changed with spaces around is stored without them too.
    Tdlg_anrede anrede(m_form.get());
    anrede.show();
    type(*anrede.editor(), 0, QStringLiteral("anrede_name"), QStringLiteral(" Herr "));
    QVERIFY(anrede.editor()->post());
    QCOMPARE(m_db->value(QStringLiteral("select concat('[', anrede_name, ']') from anrede where anrede_pk = 1")),
             QStringLiteral("[Herr]"));
    QVERIFY(m_messages->boxes().isEmpty());
}

// A stored row renamed to a name another user adds at the same moment:
// the key refuses the change in the same words, the row keeps its name.
void TestStammEditor::renamedToANameWrittenMeanwhile()
{
    Tdlg_stimme dialog(m_form.get());
    dialog.show();
    TStammEditor *editor = dialog.editor();
    type(*editor, 0, QStringLiteral("art_stimme"), QStringLiteral("Taufe"));
    bool written = true;
    const QString error = TestServer::whileAnotherUserWaits(
        m_db->name(), m_db->value(QStringLiteral("select connection_id()")),
        QStringLiteral("insert into stimme (art_stimme) values ('TAUFE')"), QStringLiteral("do 0"),
        [&] { written = editor->post(); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!written);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().startsWith(
                 "Das Fest \"Taufe\" gibt es schon; jeder Name darf nur einmal vorkommen."),
             qPrintable(m_messages->errors().first()));
    QCOMPARE(rows(QStringLiteral("select art_stimme from stimme order by stimme_pk")), QStringLiteral("Hochzeit,TAUFE"));
    QVERIFY(editor->geaendert());
}

// A row written again in other letters ("hochzeit" as "Hochzeit") is the
// same row: its own name is no duplicate for the check nor for the key.
void TestStammEditor::ownNameInOtherCaseIsNoDuplicate()
{
    QVERIFY(m_db->exec("insert into ort (plz, ortname) values ('8000', 'zurich')"));
    Tdlg_stimme stimme(m_form.get());
    stimme.show();
    type(*stimme.editor(), 0, QStringLiteral("art_stimme"), QStringLiteral(" HOCHZEIT"));
    QVERIFY(stimme.editor()->post());
    QCOMPARE(rows(QStringLiteral("select art_stimme from stimme")), QStringLiteral("HOCHZEIT"));
    Tdlg_ort ort(m_form.get());
    ort.show();
    int zeile = -1;
    for (int r = 0; r < ort.editor()->model()->rowCount(); ++r)
        if (ort.editor()->model()->index(r, ort.editor()->model()->fieldIndex("ortname")).data() == "zurich")
            zeile = r;
    QVERIFY(zeile >= 0);
    type(*ort.editor(), zeile, QStringLiteral("ortname"), QStringLiteral("Zürich"));
    QVERIFY(ort.editor()->post());
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->errors().join('\n')));
    QCOMPARE(rows(QStringLiteral("select count(*) from ort where plz = '8000'")), QStringLiteral("1"));
    QCOMPARE(rows(QStringLiteral("select ortname from ort where plz = '8000'")), QStringLiteral("Zürich"));
}

void TestStammEditor::typedTextIsLimited()
{
    Tdlg_stimme stimme(m_form.get());
    stimme.show();
    type(*stimme.editor(), 0, QStringLiteral("art_stimme"), QStringLiteral("Zwanzig Zeichen lang"));
    QVERIFY(stimme.editor()->post());
    QCOMPARE(m_db->value(QStringLiteral("select art_stimme from stimme where stimme_pk = 1")),
             QStringLiteral("Zwanzig Zeichen"));

    Tdlg_ort ort(m_form.get());
    ort.show();
    TStammEditor *editor = ort.editor();
    // A postal code is text as typed (leading zero, letters), at most ten characters.
    type(*editor, 0, QStringLiteral("plz"), QStringLiteral("012a-b34567890"));
    type(*editor, 0, QStringLiteral("ortname"), QStringLiteral("Ein Ortsname von über fünfundzwanzig Zeichen"));
    QVERIFY(editor->post());
    QCOMPARE(rows(QStringLiteral("select plz, ortname from ort where ortname like 'Ein%'")),
             QStringLiteral("012a-b3456|Ein Ortsname von über fün"));
    // Column widths in characters, as the table defines them.
    Tdlg_anrede anrede(m_form.get());
    anrede.show();
    type(*anrede.editor(), 0, QStringLiteral("anrede_name"), QStringLiteral("Frau Professor Doktor"));
    QVERIFY(anrede.editor()->post());
    QCOMPARE(m_db->value(QStringLiteral("select anrede_name from anrede where anrede_pk = 1")),
             QStringLiteral("Frau Professor Dokto"));
    // Counted as the server counts: a place name whose 25th character has
    // four UTF-8 bytes keeps it whole (half of it would be stored as '?').
    const QString tsuchiyoshi = QString::fromUcs4(U"\U00020BB7", 1);
    const QModelIndex index = editor->model()->index(1, editor->model()->fieldIndex(QStringLiteral("ortname")));
    editor->grid()->setCurrentIndex(index);
    editor->edit();
    auto *edit = qobject_cast<QLineEdit *>(editor->grid()->indexWidget(index));
    QVERIFY(edit);
    edit->selectAll();
    edit->insert(QString("Ober").repeated(6) + tsuchiyoshi + "x");
    QVERIFY(editor->post());
    QCOMPARE(m_db->value(QStringLiteral("select ortname from ort where ortname like 'OberOber%'")),
             QString("Ober").repeated(6) + tsuchiyoshi);
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestStammEditor::placeKeyRule()
{
    Tdlg_ort dialog(m_form.get());
    dialog.show();
    TStammEditor *editor = dialog.editor();
    QSqlTableModel *model = editor->model();
    // Taken in key order, so that a new place with a higher key can only be added at the end. The
    // later startsWith then proves that the stored places kept their keys and contents.
    const QString keys = rows(QStringLiteral("select ort_pk, plz, ortname from ort order by ort_pk"));

    // Moving between the columns of a stored place leaves its key alone.
    const QString key0 = model->index(0, 0).data().toString();
    editor->grid()->setCurrentIndex(model->index(0, 1));
    editor->grid()->setCurrentIndex(model->index(0, 2));
    QCOMPARE(model->index(0, 0).data().toString(), key0);
    QVERIFY(!editor->geaendert());

    // A row being inserted gets the key 0 as soon as a column is entered.
    editor->insert();
    const int neu = editor->grid()->currentIndex().row();
    // 0 stands in the model until the row is posted; the key the server assigned is read from the
    // database afterwards.
    QCOMPARE(model->index(neu, 0).data().toString(), QStringLiteral("0"));
    type(*editor, neu, QStringLiteral("plz"), QStringLiteral("2000"));
    type(*editor, neu, QStringLiteral("ortname"), QStringLiteral("Neuenburg"));
    QVERIFY(editor->post());
    const QString key = m_db->value(QStringLiteral("select ort_pk from ort where ortname = 'Neuenburg'"));
    // Three places existed before, so a newly assigned key has to be above 3.
    QVERIFY(key.toInt() > 3);
    QVERIFY(rows(QStringLiteral("select ort_pk, plz, ortname from ort order by ort_pk")).startsWith(keys));
    dialog.btn_close->click();

    // Next time it stands in postal-code order.
    Tdlg_ort wieder(m_form.get());
    wieder.show();
    QStringList plz;
    for (int r = 0; r < wieder.editor()->model()->rowCount(); ++r)
        plz << wieder.editor()->model()->index(r, 1).data().toString();
    QCOMPARE(plz, (QStringList{"1000", "2000", "3000", "9000"}));
}

void TestStammEditor::closingPostsOrStaysOpen()
{
    Tdlg_stimme dialog(m_form.get());
    dialog.show();
    TStammEditor *editor = dialog.editor();
    // A row still in edit is written on closing.
    type(*editor, 0, QStringLiteral("art_stimme"), QStringLiteral("Jubiläum"));
    dialog.btn_close->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_db->value(QStringLiteral("select art_stimme from stimme where stimme_pk = 1")),
             QStringLiteral("Jubiläum"));

    // A refused row keeps the window open with the row as typed.
    QString error;
    QVERIFY2(m_db->exec(QStringLiteral("alter table stimme modify art_stimme varchar(10)"), &error), qPrintable(error));
    Tdlg_stimme zweiter(m_form.get());
    zweiter.show();
    type(*zweiter.editor(), 0, QStringLiteral("art_stimme"), QStringLiteral("Silberhochzeit"));
    zweiter.setResult(-1);
    zweiter.btn_close->click();
    QCOMPARE(zweiter.result(), -1);
    QVERIFY(zweiter.isVisible());
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().startsWith(QStringLiteral("Der Text für das Feld art_stimme ist zu lang")),
             qPrintable(m_messages->errors().first()));
    QCOMPARE(zweiter.editor()->model()->index(0, 1).data().toString(), QStringLiteral("Silberhochzeit"));
    QVERIFY(zweiter.editor()->geaendert());
    // Cancel drops the row's change; then the window closes.
    zweiter.editor()->button(QStringLiteral("nbCancel"))->click();
    QCOMPARE(zweiter.editor()->model()->index(0, 1).data().toString(), QStringLiteral("Jubiläum"));
    zweiter.btn_close->click();
    QCOMPARE(zweiter.result(), int(QDialog::Accepted));
    QCOMPARE(m_messages->errors().size(), 1);
}

// The answer to the COMMIT is lost after the server took it: the user is
// told that nobody knows, the list shows the row the server holds, and a
// further post writes it no second time.
void TestStammEditor::lostCommitAnswerShowsWhatTheServerHolds()
{
    const int vorher = m_db->count(QStringLiteral("stimme"));
    auto dialog = withNewRow(QStringLiteral("stimme"), {QStringLiteral("art_stimme=Kindstaufe")});
    TStammEditor *editor = dialog->editor();
    {
        // The disturbance is confined to this block, so the checks below run after it has ended.
        LostCommitAnswer lost(m_db->dm().db_connection());
        QVERIFY(lost.armed());
        QVERIFY(!editor->post());
        // armed() and fired() make sure that the answer was really lost; otherwise a post that
        // failed for another reason would pass as this case.
        QVERIFY(lost.fired());
    }
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains(QStringLiteral("ist nicht bekannt")),
             qPrintable(m_messages->errors().first()));
    // The row is stored although post() returned false, so false here doesn't mean that nothing
    // was written.
    QCOMPARE(m_db->count(QStringLiteral("stimme")), vorher + 1);
    QCOMPARE(editor->model()->rowCount(), vorher + 1);
    // The row no longer counts as changed, which is why the next post has nothing to write.
    QVERIFY(!editor->geaendert());
    // The return value is left aside; what counts is that the row exists once and no second error
    // appears.
    editor->post();
    QCOMPARE(m_db->value(QStringLiteral("select count(*) from stimme where art_stimme = 'Kindstaufe'")), "1");
    QCOMPARE(m_messages->errors().size(), 1);
}

void TestStammEditor::closingReconnects_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("stimme") << "acm_stimme" << "dlg_stimme";
    QTest::newRow("nummer") << "acm_nummer" << "dlg_nummer";
    QTest::newRow("anrede") << "acm_anrede" << "dlg_anrede";
    QTest::newRow("ort") << "acm_ort" << "dlg_ort";
}

void TestStammEditor::closingReconnects()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    m_form->db_rolle = QStringLiteral("ERWEITERT");
    m_form->set_rechte(m_form->db_rolle);
    const QString vorher = connectionId(m_db->dm());
    QVERIFY(!vorher.isEmpty());
    QString shown;
    bool offen = false;
    m_dialogs->answerDialogs([&](QDialog &d) {
        shown = d.objectName();
        d.show();
        offen = static_cast<TStammDialog &>(d).editor()->offen();
        static_cast<TStammDialog &>(d).btn_close->click();
        return d.result();
    });
    m_form->action(action)->trigger();
    QCOMPARE(shown, dialog);
    QVERIFY(offen);
    const QString nachher = connectionId(m_db->dm());
    QVERIFY(!nachher.isEmpty());
    QVERIFY(nachher != vorher);
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestStammEditor::twoPlannersOnOnePlace_data()
{
    QTest::addColumn<QString>("other");   // planner B, after A's grid read the place; "deadlock": at A's COMMIT
    QTest::addColumn<QString>("typed");   // A's new name of "9000 St. Gallen"
    QTest::addColumn<QString>("answer");  // Y, N, C or none
    QTest::addColumn<bool>("posted");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("error");

    const QString same = "update `%1`.ort set ortname = 'Sankt Gallen' where ort_pk = 2";
    QTest::newRow("different fields both survive")
        << "update `%1`.ort set plz = '9001' where ort_pk = 2" << "St. Gallen SG" << "" << true
        << "9001|St. Gallen SG" << "";
    QTest::newRow("same field, the other's kept") << same << "St. Gallen SG" << "N" << true << "9000|Sankt Gallen" << "";
    QTest::newRow("same field, ours written") << same << "St. Gallen SG" << "Y" << true << "9000|St. Gallen SG" << "";
    QTest::newRow("same field, Escape") << same << "St. Gallen SG" << "C" << false << "9000|Sankt Gallen" << "";
    QTest::newRow("place deleted meanwhile")
        << "delete from `%1`.ort where ort_pk = 2" << "St. Gallen SG" << "" << false << ""
        << "Der Eintrag \"9000\" wurde inzwischen an anderer Stelle gelöscht. Die Einträge wurden nicht gespeichert.";
    QTest::newRow("deadlock at COMMIT")
        << "deadlock" << "St. Gallen SG" << "" << false << "9001|St. Gallen"
        << "Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals speichern. Die "
           "Einträge wurden nicht gespeichert.";
}

// Planner A's place editor read the table, planner B changed a place on
// another connection, then A posts the row. Only what A changed is written,
// and only while it is as A's grid read it.
void TestStammEditor::twoPlannersOnOnePlace()
{
    QFETCH(QString, other);
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(bool, posted);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    auto dialog = make(QStringLiteral("ort"), m_form.get());
    dialog->show();
    TStammEditor *editor = dialog->editor();
    int row = -1;
    for (int r = 0; r < editor->model()->rowCount(); ++r)
        if (editor->model()->record(r).value("ort_pk").toInt() == 2)
            row = r;
    QVERIFY(row >= 0);
    const QString place = QStringLiteral("select concat(plz, '|', ortname) from ort where ort_pk = 2");
    type(*editor, row, QStringLiteral("ortname"), typed);
    if (!answer.isEmpty())
        m_messages->answer(answer == "Y" ? msg::Answer::Yes : answer == "N" ? msg::Answer::No : msg::Answer::Cancel);
    if (other == "deadlock") {
        DeadlockAtCommit deadlock(m_db->name(), QStringLiteral("update ort set plz = '9001' where ort_pk = 2"));
        QVERIFY(deadlock.armed());
        QVERIFY(!editor->post());
        QCOMPARE(deadlock.ourCode(), 1213);
        QCOMPARE(deadlock.otherOutcome(), QString());
    } else {
        QVERIFY(TestServer::adminExec(other.arg(m_db->name())));
        QCOMPARE(editor->post(), posted);
    }
    QCOMPARE(m_messages->errors(), error.isEmpty() ? QStringList() : QStringList(error));
    QCOMPARE(m_db->value(place), stored);
    if (answer == "C" || other == "deadlock") {
        // Nothing written: the typed name stays in the grid, still to be written.
        QVERIFY(editor->geaendert());
        int r = -1;
        for (int i = 0; i < editor->model()->rowCount(); ++i)
            if (editor->model()->record(i).value("ort_pk").toInt() == 2)
                r = i;
        QCOMPARE(editor->model()->record(r).value("ortname").toString(), typed);
    }
    if (other == "deadlock") {
        m_messages->clear();
        QVERIFY(editor->post());
        QVERIFY(m_messages->boxes().isEmpty());
        QCOMPARE(m_db->value(place), "9001|St. Gallen SG");
        QCOMPARE(m_db->value("select count(*) from ort"), "3");
    }
    if (!answer.isEmpty())
        QVERIFY2(m_messages->texts().first().startsWith("Der Ort wurde inzwischen von \"St. Gallen\" auf \"Sankt "
                                                         "Gallen\" geändert. Ihre Eingabe: \"St. Gallen SG\"."),
                 qPrintable(m_messages->texts().first()));
}

void TestStammEditor::placeRemovedThatTheOtherChanged_data()
{
    QTest::addColumn<QString>("other");  // planner B, after A's grid read the place
    QTest::addColumn<QString>("answer"); // A's answer to the question: Y, N, C or none
    QTest::addColumn<QString>("stored"); // place 2 afterwards

    const QString renamed = "update `%1`.ort set ortname = 'Sankt Gallen' where ort_pk = 2";
    QTest::newRow("unchanged: removed") << ""
                                        << ""
                                        << "";
    QTest::newRow("renamed by the other, kept") << renamed << "N"
                                                << "9000|Sankt Gallen";
    QTest::newRow("renamed by the other, removed all the same") << renamed << "Y"
                                                                << "";
    QTest::newRow("renamed by the other, Escape") << renamed << "C"
                                                  << "9000|Sankt Gallen";
    // A change of case only is a change too.
    QTest::newRow("case changed by the other") << "update `%1`.ort set ortname = 'ST. GALLEN' where ort_pk = 2"
                                               << "N"
                                               << "9000|ST. GALLEN";
}

// Planner A removes a place that planner B changed after A's grid read it:
// as on the record card, that is a question first, and the row goes only
// as A saw it when answering.
void TestStammEditor::placeRemovedThatTheOtherChanged()
{
    QFETCH(QString, other);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    auto dialog = make(QStringLiteral("ort"), m_form.get());
    dialog->show();
    TStammEditor *editor = dialog->editor();
    int row = -1;
    for (int r = 0; r < editor->model()->rowCount(); ++r)
        if (editor->model()->record(r).value("ort_pk").toInt() == 2)
            row = r;
    QVERIFY(row >= 0);
    editor->grid()->setCurrentIndex(editor->model()->index(row, 1));
    if (!other.isEmpty())
        QVERIFY(TestServer::adminExec(other.arg(m_db->name())));
    m_messages->answerYes(); // "Datensatz löschen?"
    if (!answer.isEmpty())
        m_messages->answer(answer == "Y" ? msg::Answer::Yes : answer == "N" ? msg::Answer::No : msg::Answer::Cancel);
    editor->remove();
    QCOMPARE(m_db->value("select concat(plz, '|', ortname) from ort where ort_pk = 2"), stored);
    QCOMPARE(m_messages->texts().size(), answer.isEmpty() ? 1 : 2);
    if (!answer.isEmpty())
        QVERIFY2(m_messages->texts().at(1).startsWith("Der Eintrag \"9000\" wurde inzwischen an anderer Stelle "
                                                      "geändert, er ist jetzt: "),
                 qPrintable(m_messages->texts().at(1)));
    QVERIFY(m_messages->errors().isEmpty());
}

// QTEST_MAIN supplies a main() with the application object that widgets need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStammEditor)
#include "tst_stamm_editor.moc"
