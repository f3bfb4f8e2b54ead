#include "../data/guest_fixture.h"
#include "../output/pdf_reader.h"
#include "app/f_main.h"
#include "app/gaeste_uebersicht.h"
#include "card/antwort_seite.h"
#include "card/f_karteikarte.h"
#include "data/gaeste.h"
#include "data/uebersicht_modell.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "pdf_antwort.h"
#include "output/report_commands.h"
#include "test_env.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// The overview in the main window against a real database: bulk edits
// checked in the rows, the card opened by a double-click, the head counts
// following a card's save, rights, and the printed list.
class TestGaesteUebersicht : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fillsTheCardAreaBehindTheCards();
    void bulkEditOfTwentyGuests();
    void bulkEditKeepsASecondPlannersReply();
    void bulkMealKeepsASecondPlannersMeal();
    void bulkEditOfFlagsEventsAndHouseholds();
    void doubleClickOpensTheCard();
    void countsFollowACardsSave();
    void readOnlyLevelSeesButCannotEdit();
    void printedListHasCountsRowsAndTotal();

private:
    void selectRows(int from, int to);
    TGaesteUebersicht *view() { return m_form->uebersicht(); }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TMain_Form> m_form;
};

void TestGaesteUebersicht::init()
{
    gaeste::heute = [] { return QDate(2030, 6, 15); };
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // 25 guests on the wedding; the last five also on the eve.
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')"));
    for (int i = 1; i <= 25; ++i) {
        QVERIFY(m_db->exec(QString("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values (%1, 1, "
                                   "%2, 'Gast%3', 'V%1')")
                               .arg(i)
                               .arg(i % 2 + 1)
                               .arg(i, 2, 10, QChar('0'))));
        QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(i)));
        if (i > 20)
            QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 2)").arg(i)));
    }
    QVERIFY(m_db->exec("insert into menue (menue_pk, fest_fk, name) values (1, 1, 'Fisch'), (2, 1, 'Fleisch')"));
    m_form = std::make_unique<TMain_Form>();
    m_form->db_rolle = QStringLiteral("ERWEITERT");
    m_form->set_rechte(m_form->db_rolle);
    m_form->show();
    QVERIFY(view()->aktualisieren());
}

void TestGaesteUebersicht::cleanup()
{
    m_form.reset();
    QCOMPARE(m_messages->unansweredLeft(), 0);
    m_db.reset();
    m_messages.reset();
    m_home.reset();
    gaeste::heute = [] { return QDate::currentDate(); };
}

void TestGaesteUebersicht::selectRows(int from, int to)
{
    QItemSelectionModel *s = view()->tbl_gaeste->selectionModel();
    s->clearSelection();
    const QAbstractItemModel *m = view()->tbl_gaeste->model();
    s->select(QItemSelection(m->index(from, 0), m->index(to, m->columnCount() - 1)), QItemSelectionModel::Select);
}

void TestGaesteUebersicht::fillsTheCardAreaBehindTheCards()
{
    QCOMPARE(view()->parentWidget(), m_form->mdiArea()->viewport());
    QCOMPARE(view()->geometry(), m_form->mdiArea()->viewport()->rect());
    QCOMPARE(view()->tbl_gaeste->model()->rowCount(), 25);
    QCOMPARE(view()->cob_fest->currentText(), "Hochzeit");
    QTRY_VERIFY2(view()->lbl_zahlen->text().contains("Eingeladen 25"), qPrintable(view()->lbl_zahlen->text()));
    m_form->resize(900, 700);
    QTRY_COMPARE(view()->geometry(), m_form->mdiArea()->viewport()->rect());
    // Cards open on top of it, as child windows of the area.
    Tf_child_form *card = m_form->open_karte(3, "Gast03 V3");
    QCOMPARE(m_form->mdiArea()->subWindowList().size(), 1);
    QVERIFY(card->subWindow()->isVisible());
    m_form->action("act_uebersicht")->trigger();
    QVERIFY(!view()->isVisible());
}

void TestGaesteUebersicht::bulkEditOfTwentyGuests()
{
    selectRows(0, 19); // Gast01 to Gast20 by name
    QCOMPARE(view()->auswahl().size(), 20);
    view()->antwortSetzen(int(gaeste::Antwort::zugesagt));
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(m_db->value("select count(*) from antwort where fest_fk = 1 and antwort = 'Z' and person_fk between 1 and "
                         "20"),
             "20");
    QCOMPARE(m_db->count("antwort"), 20);
    QTRY_VERIFY2(view()->lbl_zahlen->text().contains("Zugesagt 20"), qPrintable(view()->lbl_zahlen->text()));
    selectRows(0, 9);
    view()->menueSetzen(2);
    QCOMPARE(m_db->value("select count(*) from antwort where menue_fk = 2 and antwort = 'Z'"), "10");
    QTRY_VERIFY(view()->lbl_zahlen->text().contains("Fleisch 10"));
    // The filter shows who has not answered yet.
    view()->cob_antwort->setCurrentIndex(1);
    QCOMPARE(view()->tbl_gaeste->model()->rowCount(), 5);
}

void TestGaesteUebersicht::bulkEditKeepsASecondPlannersReply()
{
    // Shown as open here; a second planner takes Gast05's refusal on the
    // phone, and Gast06's acceptance, while this list stays as it was read.
    QVERIFY(m_db->exec("insert into antwort (person_fk, fest_fk, antwort, antwort_am, antwort_wie) values (5, 1, 'A', "
                       "'2030-06-01', 'Telefon'), (6, 1, 'Z', '2030-06-01', 'Mail')"));
    selectRows(0, 19);
    view()->antwortSetzen(int(gaeste::Antwort::zugesagt));
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains("V5 Gast05 (jetzt abgesagt)"), qPrintable(m_messages->errors().first()));
    QVERIFY2(!m_messages->errors().first().contains("Gast06"), qPrintable(m_messages->errors().first()));
    // Nothing written: not even the others of the twenty.
    QCOMPARE(m_db->value("select group_concat(concat(person_fk, antwort, ifnull(antwort_wie, '-')) order by person_fk) "
                         "from antwort"),
             "5ATelefon,6ZMail");
    // The list now shows his refusal; setting it again overrides it knowingly.
    const QModelIndex five = view()->tbl_gaeste->model()->index(4, GaesteModell::sp_antworten);
    QCOMPARE(view()->tbl_gaeste->model()->index(4, GaesteModell::sp_name).data().toString(), "Gast05");
    QCOMPARE(five.data().toString(), "abgesagt");
    selectRows(0, 19);
    view()->antwortSetzen(int(gaeste::Antwort::zugesagt));
    QCOMPARE(m_messages->errors().size(), 1);
    QCOMPARE(m_db->value("select count(*) from antwort where antwort = 'Z'"), "20");
}

void TestGaesteUebersicht::bulkMealKeepsASecondPlannersMeal()
{
    selectRows(0, 9);
    view()->antwortSetzen(int(gaeste::Antwort::zugesagt));
    // A second planner notes Gast03's wish for fish; Gast04 chose meat, as this edit does.
    QVERIFY(m_db->exec("update antwort set menue_fk = 1 where person_fk = 3"));
    QVERIFY(m_db->exec("update antwort set menue_fk = 2 where person_fk = 4"));
    selectRows(0, 9);
    view()->menueSetzen(2);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains("V3 Gast03 (jetzt Fisch)"), qPrintable(m_messages->errors().first()));
    QVERIFY2(!m_messages->errors().first().contains("Gast04"), qPrintable(m_messages->errors().first()));
    QCOMPARE(m_db->value("select group_concat(person_fk, ':', menue_fk order by person_fk) from antwort where menue_fk "
                         "is not null"),
             "3:1,4:2");
    selectRows(0, 9);
    view()->menueSetzen(2);
    QCOMPARE(m_messages->errors().size(), 1);
    QCOMPARE(m_db->value("select count(*) from antwort where menue_fk = 2"), "10");
}

void TestGaesteUebersicht::bulkEditOfFlagsEventsAndHouseholds()
{
    selectRows(20, 24);
    view()->merkmalSetzen(int(gaeste::Merkmal::eingeladen), true);
    QCOMPARE(m_db->value("select group_concat(person_pk order by person_pk) from person where eingeladen = 1"),
             "21,22,23,24,25");
    selectRows(0, 1);
    view()->festZuordnen(2, true);
    QCOMPARE(m_db->value("select count(*) from ordnung where stimme_fk = 2"), "7");
    view()->festZuordnen(2, true); // already on the list: nothing twice
    QCOMPARE(m_db->value("select count(*) from ordnung where stimme_fk = 2"), "7");
    selectRows(0, 1);
    view()->haushaltBilden();
    QCOMPARE(m_db->value("select count(distinct haushalt_fk) from person where person_pk in (1, 2)"), "1");
    QCOMPARE(view()->tbl_gaeste->model()->index(0, GaesteModell::sp_haushalt).data().toString(), "Gast01 / Gast02");
    view()->cob_ansicht->setCurrentIndex(1);
    QCOMPARE(view()->tbl_gaeste->model()->rowCount(), 24);
    selectRows(0, 0);
    view()->ausHaushalt();
    QCOMPARE(m_db->count("haushalt"), 0);
    // One guest is no household: refused with a box, nothing made.
    view()->cob_ansicht->setCurrentIndex(0);
    selectRows(3, 3);
    view()->haushaltBilden();
    QCOMPARE(m_messages->errors().size(), 1);
    QCOMPARE(m_db->count("haushalt"), 0);
}

void TestGaesteUebersicht::doubleClickOpensTheCard()
{
    QTableView *t = view()->tbl_gaeste;
    const QModelIndex third = t->model()->index(2, GaesteModell::sp_name);
    t->scrollTo(third);
    // Press and release, then the double-click, as a real double-click arrives.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(third).center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(third).center());
    QCOMPARE(m_form->mdiArea()->subWindowList().size(), 1);
    auto *card = qobject_cast<Tf_child_form *>(m_form->mdiArea()->subWindowList().first()->widget());
    QVERIFY(card);
    QCOMPARE(card->person_nr, 3);
    QCOMPARE(card->caption(), "Gast03 V3");
}

void TestGaesteUebersicht::countsFollowACardsSave()
{
    Tf_child_form *card = m_form->open_karte(4, "Gast04 V4");
    card->Page_Child->setCurrentIndex(Tf_child_form::seite_antworten);
    auto *reply = qobject_cast<QComboBox *>(card->tab_antworten->sgr_antworten->cellWidget(0, 3));
    reply->setCurrentIndex(2);
    card->act_speichern->trigger();
    QTRY_VERIFY2(view()->lbl_zahlen->text().contains("Abgesagt 1"), qPrintable(view()->lbl_zahlen->text()));
    QCOMPARE(view()->tbl_gaeste->model()->index(3, GaesteModell::sp_antworten).data().toString(), "abgesagt");
}

void TestGaesteUebersicht::readOnlyLevelSeesButCannotEdit()
{
    m_form->set_rechte(QStringLiteral("LESEN"));
    QVERIFY(!view()->btn_bearbeiten->isEnabled());
    QVERIFY(view()->btn_drucken->isEnabled());
    selectRows(0, 4);
    view()->antwortSetzen(int(gaeste::Antwort::zugesagt));
    view()->merkmalSetzen(0, true);
    QCOMPARE(m_db->count("antwort"), 0);
    QCOMPARE(m_db->value("select count(*) from person where eingeladen = 1"), "0");
}

void TestGaesteUebersicht::printedListHasCountsRowsAndTotal()
{
    selectRows(0, 2);
    view()->antwortSetzen(int(gaeste::Antwort::zugesagt));
    QTemporaryDir dir;
    const QString file = dir.filePath("liste.pdf");
    FakeDialogs dialogs;
    QString suggested;
    dialogs.answerDialog([&](QDialog &dialog) { return answerPdfExport(dialog, {file}, &suggested); });
    view()->drucken(true);
    QVERIFY2(suggested.endsWith("Gästeliste Hochzeit.pdf"), qPrintable(suggested));
    QVERIFY(QFile::exists(file));
    QString all;
    for (const PdfWord &w : pdfWords(file))
        all += w.text + ' ';
    for (const char *expected : {"Gästeliste Hochzeit", "Zugesagt: 3", "Offen: 22", "Menü Fisch: 0", "Gast01",
                                 "Gast25", "Summe: 25 Gäste", "Antwort", "zugesagt"})
        QVERIFY2(all.contains(QString::fromUtf8(expected)), qPrintable(expected + QString(" in ") + all.left(400)));
}

QTEST_MAIN(TestGaesteUebersicht)
#include "tst_gaeste_uebersicht.moc"
