#include "admin/admin_commands.h"
#include "admin/frm_recht.h"
#include "app/f_main.h"
#include "data/db_pipe.h"
#include "data/rechte.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "other_planner.h"
#include "test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

class TestFrmRecht : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void neverShowsVersionRows();
    void rowsReachRolleAsTyped();
    void lowerCaseLevelGivesLesen();
    void levelChosenFromTheThree();
    void commandReconnectsAfterClosing();
    void twoPlannersOnOneRight_data();
    void twoPlannersOnOneRight();
    void oneOfTwoRowsOfTheSameName();
    void otherChangeStaysOneAfterRefusedCommit();
    void removingOneOfTwoAlikeRows();
    void connectionLostAtALaterRow();

private:
    QStringList rows();
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeMessages> m_messages;
};

void TestFrmRecht::init()
{
    m_home = std::make_unique<TempHome>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    m_messages = std::make_unique<FakeMessages>();
}

void TestFrmRecht::cleanup()
{
    m_messages.reset();
    m_db.reset();
    m_home.reset();
}

QStringList TestFrmRecht::rows()
{
    QStringList result;
    for (const QString &line : m_db->value("select group_concat(concat(name, '=', ifnull(recht, '')) order by name "
                                           "separator '|') from rolle")
                                   .split('|'))
        result << line;
    return result;
}

void TestFrmRecht::neverShowsVersionRows()
{
    QVERIFY(m_db->exec("insert into rolle values ('anna', 'LESEN'), ('VER_DB', 'x')"));
    Tfrm_recht editor;
    editor.show();
    QSqlTableModel *model = editor.editor()->model();
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->index(row, model->fieldIndex("name")).data().toString();
    shown.sort();
    // The server compares without regard to case: "VER_DB" is a version row too.
    QCOMPARE(shown, (QStringList{"anna", "root"}));
    QCOMPARE(editor.windowTitle(), "Rechte bearbeiten");
    QCOMPARE(model->headerData(model->fieldIndex("recht"), Qt::Horizontal).toString(), "recht");
    QVERIFY(editor.findChild<QTableView *>("dbg_recht"));
    QVERIFY(editor.findChild<QWidget *>("dbn_recht"));
}

void TestFrmRecht::rowsReachRolleAsTyped()
{
    {
        Tfrm_recht editor;
        editor.show();
        TStammEditor *e = editor.editor();
        QSqlTableModel *model = e->model();
        e->insert();
        const int row = e->grid()->currentIndex().row();
        model->setData(model->index(row, model->fieldIndex("name")), " bert ");
        model->setData(model->index(row, model->fieldIndex("recht")), "Schreiben");
        QVERIFY(e->post());
        QVERIFY(rows().contains("bert=Schreiben") || rows().contains(" bert =Schreiben"));

        // Change root's level.
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, model->fieldIndex("name")).data().toString() == "root") {
                e->grid()->setCurrentIndex(model->index(r, model->fieldIndex("recht")));
                model->setData(model->index(r, model->fieldIndex("recht")), "LESEN");
                QVERIFY(e->post());
            }
        QCOMPARE(m_db->value("select recht from rolle where name = 'root'"), "LESEN");

        // Delete bert after the question.
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, model->fieldIndex("name")).data().toString().trimmed() == "bert")
                e->grid()->setCurrentIndex(model->index(r, model->fieldIndex("name")));
        m_messages->answerYes();
        QVERIFY(e->remove());
        QCOMPARE(m_messages->boxes().size(), 1);
        QCOMPARE(m_messages->boxes().first().buttons, "Yes|No");
        QTest::mouseClick(editor.btn_close, Qt::LeftButton);
    }
    QCOMPARE(m_db->value("select count(*) from rolle where trim(name) = 'bert'"), "0");
    QCOMPARE(m_db->value("select count(*) from rolle where name in ('ver_db', 'ver_prog')"), "2");
}

void TestFrmRecht::lowerCaseLevelGivesLesen()
{
    {
        Tfrm_recht editor;
        editor.show();
        TStammEditor *e = editor.editor();
        QSqlTableModel *model = e->model();
        e->insert();
        const int row = e->grid()->currentIndex().row();
        model->setData(model->index(row, model->fieldIndex("name")), "carl");
        model->setData(model->index(row, model->fieldIndex("recht")), "erweitert");
        QTest::mouseClick(editor.btn_close, Qt::LeftButton); // closing writes the row
    }
    QCOMPARE(m_db->value("select recht from rolle where name = 'carl'"), "erweitert");
    // What the next start reads for Carl: the text as stored, which is no level.
    const QString level = db_pipe().get_rollename("Carl");
    QCOMPARE(level, "erweitert");
    QCOMPARE(rechte::disabledActions(level), rechte::disabledActions(rechte::lesen));
    QVERIFY(!rechte::canWrite(level));
}

// The level is chosen from the three, so "Schreiben" cannot be typed by
// mistake any more; a row holding another text (written before, or by hand)
// is shown with the warning that it counts as "LESEN".
void TestFrmRecht::levelChosenFromTheThree()
{
    QVERIFY(m_db->exec("insert into rolle values ('anna', 'Schreiben'), ('bert', 'SCHREIBEN')"));
    Tfrm_recht editor;
    editor.show();
    TStammEditor *e = editor.editor();
    QSqlTableModel *model = e->model();
    int anna = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, model->fieldIndex("name")).data().toString() == "anna")
            anna = r;
    QVERIFY(anna >= 0);
    QVERIFY(editor.lbl_warnung->isVisibleTo(&editor));
    QCOMPARE(editor.lbl_warnung->text(),
             "anna: \"Schreiben\" ist keine der Stufen LESEN, SCHREIBEN, ERWEITERT und zählt als \"LESEN\".");

    const QModelIndex cell = model->index(anna, model->fieldIndex("recht"));
    e->grid()->setCurrentIndex(cell);
    e->edit();
    auto *box = qobject_cast<QComboBox *>(e->grid()->indexWidget(cell));
    QVERIFY(box);
    QCOMPARE(box->count(), 3);
    QCOMPARE((QStringList{box->itemText(0), box->itemText(1), box->itemText(2)}),
             (QStringList{"LESEN", "SCHREIBEN", "ERWEITERT"}));
    // It starts at what the row counts as.
    QCOMPARE(box->currentText(), "LESEN");
    box->setCurrentIndex(1);
    QVERIFY(e->post());
    QCOMPARE(m_db->value("select recht from rolle where name = 'anna'"), "SCHREIBEN");
    QVERIFY(!editor.lbl_warnung->isVisibleTo(&editor));
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestFrmRecht::commandReconnectsAfterClosing()
{
    TMain_Form form;
    admin_commands::install(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.pipe());
    m_messages->clear();
    const QString before = m_db->value("select connection_id()");
    bool seen = false;
    FakeDialogs dialogs;
    dialogs.answerDialog([&](QDialog &d) {
        FakeDialogs::showModal(d);
        [&] {
            auto *editor = qobject_cast<Tfrm_recht *>(&d);
            QVERIFY(editor);
            seen = true;
            QTest::mouseClick(editor->btn_close, Qt::LeftButton);
        }();
        return d.result();
    });
    form.action("acm_rechte")->setEnabled(true);
    form.action("acm_rechte")->trigger();
    QVERIFY(seen);
    const QString after = m_db->value("select connection_id()");
    QVERIFY(!after.isEmpty());
    QVERIFY(after != before);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
}

void TestFrmRecht::twoPlannersOnOneRight_data()
{
    QTest::addColumn<QString>("other");  // planner B after A's editor read the rows; "deadlock": at A's COMMIT
    QTest::addColumn<QString>("column"); // what A changes of anna's row
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("error");

    const QString b = "update `%1`.rolle set recht = 'SCHREIBEN' where name = 'anna'";
    QTest::newRow("different fields both survive") << b << "name" << "anna2" << "" << "anna2=SCHREIBEN|root=ERWEITERT"
                                                   << "";
    QTest::newRow("same field, the other's kept") << b << "recht" << "ERWEITERT" << "N"
                                                  << "anna=SCHREIBEN|root=ERWEITERT" << "";
    QTest::newRow("same field, ours written") << b << "recht" << "ERWEITERT" << "Y" << "anna=ERWEITERT|root=ERWEITERT"
                                              << "";
    QTest::newRow("same field, Escape") << b << "recht" << "ERWEITERT" << "C" << "anna=SCHREIBEN|root=ERWEITERT"
                                        << "";
    QTest::newRow("row deleted meanwhile")
        << "delete from `%1`.rolle where name = 'anna'" << "recht" << "ERWEITERT" << "" << "root=ERWEITERT"
        << "Der Eintrag \"anna\" wurde inzwischen an anderer Stelle gelöscht. Die Einträge wurden nicht gespeichert.";
    QTest::newRow("deadlock at COMMIT")
        << "deadlock" << "recht" << "ERWEITERT" << "" << "anna=LESEN|root=ERWEITERT"
        << "Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals speichern. Die "
           "Einträge wurden nicht gespeichert.";
}

// Two administrators on one rights row: A's editor read it, B changed it
// on another connection; A's post writes only A's change, only while the
// row is as read, and asks when B changed the same cell.
void TestFrmRecht::twoPlannersOnOneRight()
{
    QFETCH(QString, other);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    QVERIFY(m_db->exec("insert into rolle values ('anna', 'LESEN')"));
    Tfrm_recht editor;
    editor.show();
    QSqlTableModel *model = editor.editor()->model();
    const auto anna = [model] {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->record(r).value("name").toString().startsWith("anna"))
                return r;
        return -1;
    };
    QVERIFY(anna() >= 0);
    // What the grid's editor hands to the model.
    QVERIFY(model->setData(model->index(anna(), model->fieldIndex(column)), value));
    if (!answer.isEmpty())
        m_messages->answer(answer == "Y" ? msg::Answer::Yes : answer == "N" ? msg::Answer::No : msg::Answer::Cancel);
    const QStringList visible{"root=ERWEITERT", "ver_db=" + m_db->value("select recht from rolle where name = 'ver_db'"),
                              "ver_prog=" + m_db->value("select recht from rolle where name = 'ver_prog'")};
    if (other == "deadlock") {
        DeadlockAtCommit deadlock(m_db->name(),
                                  QStringLiteral("update rolle set recht = 'SCHREIBEN' where name = 'root'"));
        QVERIFY(deadlock.armed());
        QVERIFY(!editor.editor()->post());
        QCOMPARE(deadlock.ourCode(), 1213);
        QCOMPARE(deadlock.otherOutcome(), QString());
        QVERIFY(m_db->exec("update rolle set recht = 'ERWEITERT' where name = 'root'"));
    } else {
        QVERIFY(TestServer::adminExec(other.arg(m_db->name())));
        editor.editor()->post();
    }
    QCOMPARE(m_messages->errors(), error.isEmpty() ? QStringList() : QStringList(error));
    QStringList now = rows();
    now.removeIf([](const QString &r) { return r.startsWith("ver_"); });
    QCOMPARE(now.join('|'), stored);
    if (answer == "C" || other == "deadlock") {
        QVERIFY(editor.editor()->geaendert());
        QCOMPARE(model->record(anna()).value(column).toString(), value);
    }
    if (other == "deadlock") {
        m_messages->clear();
        QVERIFY(editor.editor()->post());
        QVERIFY(m_messages->boxes().isEmpty());
        now = rows();
        now.removeIf([](const QString &r) { return r.startsWith("ver_"); });
        QCOMPARE(now.join('|'), "anna=ERWEITERT|root=ERWEITERT");
    }
    if (!answer.isEmpty())
        QVERIFY2(m_messages->texts().first().startsWith("Das Recht wurde inzwischen von \"LESEN\" auf \"SCHREIBEN\" "
                                                         "geändert. Ihre Eingabe: \"ERWEITERT\"."),
                 qPrintable(m_messages->texts().first()));
}

// The table has no key, and nothing keeps a name from being typed twice: a
// change of one of two rows of the same name is written to that row, and the
// other row is no change of another planner.
void TestFrmRecht::oneOfTwoRowsOfTheSameName()
{
    QVERIFY(m_db->exec("insert into rolle values ('hans', 'LESEN'), ('hans', 'SCHREIBEN')"));
    Tfrm_recht editor;
    editor.show();
    QSqlTableModel *model = editor.editor()->model();
    int zeile = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->record(r).value("name").toString() == "hans" && model->record(r).value("recht") == "SCHREIBEN")
            zeile = r;
    QVERIFY(zeile >= 0);
    QVERIFY(model->setData(model->index(zeile, model->fieldIndex("recht")), "ERWEITERT"));
    QVERIFY(editor.editor()->post());
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(m_db->value("select group_concat(recht order by recht) from rolle where name = 'hans'"),
             QStringLiteral("ERWEITERT,LESEN"));
}

// Another administrator changed the level, ours kept it at the question, and
// the COMMIT was refused: the grid gets the typed cells back, and posting
// again still takes the other's level as a change, not as what was read.
void TestFrmRecht::otherChangeStaysOneAfterRefusedCommit()
{
    QVERIFY(m_db->exec("insert into rolle values ('anna', 'LESEN')"));
    Tfrm_recht editor;
    editor.show();
    QSqlTableModel *model = editor.editor()->model();
    int anna = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->record(r).value("name").toString() == "anna")
            anna = r;
    QVERIFY(anna >= 0);
    QVERIFY(model->setData(model->index(anna, model->fieldIndex("name")), "anna2"));
    QVERIFY(model->setData(model->index(anna, model->fieldIndex("recht")), "ERWEITERT"));
    QVERIFY(TestServer::adminExec(
        QStringLiteral("update `%1`.rolle set recht = 'SCHREIBEN' where name = 'anna'").arg(m_db->name())));
    const QString frage = "Das Recht wurde inzwischen von \"LESEN\" auf \"SCHREIBEN\" geändert. Ihre Eingabe: "
                          "\"ERWEITERT\".";
    m_messages->answerNo();
    {
        DeadlockAtCommit deadlock(m_db->name(),
                                  QStringLiteral("update rolle set recht = 'SCHREIBEN' where name = 'root'"));
        QVERIFY(deadlock.armed());
        QVERIFY(!editor.editor()->post());
        QCOMPARE(deadlock.ourCode(), 1213);
        QCOMPARE(deadlock.otherOutcome(), QString());
    }
    QVERIFY(m_messages->texts().first().startsWith(frage));
    QVERIFY(m_db->exec("update rolle set recht = 'ERWEITERT' where name = 'root'"));
    m_messages->clear();
    m_messages->answerNo();
    QVERIFY(editor.editor()->post());
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->texts().first().startsWith(frage), qPrintable(m_messages->texts().first()));
    QStringList now = rows();
    now.removeIf([](const QString &r) { return r.startsWith("ver_"); });
    QCOMPARE(now.join('|'), QStringLiteral("anna2=SCHREIBEN|root=ERWEITERT"));
}

// Two rows alike in every column: removing one leaves the other.
void TestFrmRecht::removingOneOfTwoAlikeRows()
{
    QVERIFY(m_db->exec("insert into rolle values ('hans', 'LESEN'), ('hans', 'LESEN')"));
    Tfrm_recht editor;
    editor.show();
    QSqlTableModel *model = editor.editor()->model();
    int zeile = -1;
    for (int r = 0; r < model->rowCount() && zeile < 0; ++r)
        if (model->record(r).value("name").toString() == "hans")
            zeile = r;
    QVERIFY(zeile >= 0);
    editor.editor()->grid()->setCurrentIndex(model->index(zeile, 0));
    m_messages->answerYes(); // "Datensatz löschen?"
    QVERIFY(editor.editor()->remove());
    QCOMPARE(m_db->value("select count(*) from rolle where name = 'hans'"), QStringLiteral("1"));
    QCOMPARE(m_messages->texts(), QStringList("Datensatz löschen?"));
}

// The connection breaks while the post writes its second row (a trigger
// makes that row wait for a lock another session holds, and that session
// then kills our connection): the server rolls back the first row too. The
// grid must not count that one written: posting again writes both.
void TestFrmRecht::connectionLostAtALaterRow()
{
    QVERIFY(m_db->exec("insert into rolle values ('anna', 'LESEN'), ('bert', 'LESEN')"));
    QVERIFY(m_db->exec("create table sperre (n int primary key) engine = InnoDB"));
    QVERIFY(m_db->exec("insert into sperre values (1)"));
    QVERIFY(m_db->exec("create trigger abbruch before update on rolle for each row begin "
                       "if old.name = 'bert' then select n into @n from sperre for update; end if; end"));
    Tfrm_recht editor;
    editor.show();
    QSqlTableModel *model = editor.editor()->model();
    int anna = -1, bert = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString name = model->record(r).value("name").toString();
        if (name == "anna")
            anna = r;
        else if (name == "bert")
            bert = r;
    }
    // The model writes its rows in the grid's order: anna's first.
    QVERIFY(anna >= 0 && bert > anna);
    QVERIFY(model->setData(model->index(anna, model->fieldIndex("recht")), "ERWEITERT"));
    QVERIFY(model->setData(model->index(bert, model->fieldIndex("recht")), "SCHREIBEN"));
    const QString ours = m_db->value("select connection_id()");
    bool posted = true;
    const QString other = TestServer::whileAnotherUserWaits(m_db->name(), ours, "select * from sperre for update",
                                                            QStringLiteral("kill ") + ours,
                                                            [&] { posted = editor.editor()->post(); });
    QVERIFY2(other.isEmpty(), qPrintable(other));
    QVERIFY(!posted);
    // Read on a connection of its own: ours is gone.
    const auto rechte = [this] {
        return TestServer::adminValue(QStringLiteral("select group_concat(concat(name, '=', recht) order by name) "
                                                     "from `%1`.rolle where name in ('anna', 'bert')")
                                          .arg(m_db->name()));
    };
    QCOMPARE(rechte(), QStringLiteral("anna=LESEN,bert=LESEN"));
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(editor.editor()->geaendert());
    m_messages->clear();
    QVERIFY(editor.editor()->post());
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(rechte(), QStringLiteral("anna=ERWEITERT,bert=SCHREIBEN"));
}

QTEST_MAIN(TestFrmRecht)
#include "tst_frm_recht.moc"
