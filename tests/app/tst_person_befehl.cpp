#include "../data/guest_fixture.h"
#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "output/auswahl_dlg.h"
#include "platform/window_finder.h"
#include "test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// The hand-over of an event's invited guests to the seating program: rows
// in gast, the start of the stand-in "person" beside this test (it records
// its arguments), the box when the program's window is open already.
class TestPersonBefehl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void invitedGuestsAreWrittenOnceAndTheProgramStarts();
    void openWindowGivesTheBoxInsteadOfAStart();
    void readErrorEndsWithoutAStart();
    void cancelDoesNothing();
    void guestOfTwoEventsReachesBothLists();
    void missingProgramIsToldInABox_data();
    void missingProgramIsToldInABox();

private:
    // Runs act_person; the selection dialog chooses fest (empty: cancels).
    void run(const QString &fest);
    // What the stand-in recorded, waiting up to a few seconds for count lines.
    QStringList recorded(int count);
    int gastRows() { return m_db->count(QStringLiteral("gast")); }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TMain_Form> m_form;
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_record;
    bool m_dialogSeen = false;
    int m_hans = 0, m_anna = 0, m_zoe = 0;
};

void TestPersonBefehl::initTestCase()
{
    // The stand-in is built beside this test; the program looks there first.
    QVERIFY2(QFile::exists(platform::findProgram(TMain_Form::person_program)), "stand-in person not built");
}

void TestPersonBefehl::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_record = m_tmp->filePath(QStringLiteral("record.txt"));
    qputenv("GASTWERK_STANDIN_RECORD", m_record.toLocal8Bit());
    m_home = std::make_unique<TempHome>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // Hochzeit: Hans and Anna invited to dinner, Zoë not; Brunch: Zoë only.
    QVERIFY(m_db->exec(QStringLiteral("update stimme set art_stimme = 'Verlobung' where stimme_pk = 1")));
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit'), (5, 'Brunch')")));
    m_hans = insertGuest(*m_db, QStringLiteral("Müller"), QStringLiteral("Hans"));
    m_anna = insertGuest(*m_db, QStringLiteral("Bärtschi"), QStringLiteral("Anna"));
    m_zoe = insertGuest(*m_db, QStringLiteral("Meier"), QStringLiteral("Zoë"));
    QVERIFY(execBound(*m_db, QStringLiteral("update person set eingeladen = 1 where person_pk in (?, ?)"), {m_hans, m_anna}));
    QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 4), (?, 4), (?, 4), (?, 5)"),
                      {m_hans, m_anna, m_zoe, m_zoe}));
    m_messages = std::make_unique<FakeMessages>();
    m_dialogs = std::make_unique<FakeDialogs>();
    m_form = std::make_unique<TMain_Form>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->pipe());
}

void TestPersonBefehl::cleanup()
{
    m_dialogs.reset();
    m_form.reset();
    m_messages.reset();
    m_db.reset();
    m_home.reset();
    m_tmp.reset();
    qunsetenv("GASTWERK_STANDIN_RECORD");
}

void TestPersonBefehl::run(const QString &fest)
{
    m_dialogSeen = false;
    m_dialogs->answerDialogs([this, fest](QDialog &d) {
        auto *dialog = qobject_cast<Tdlg_auswahl *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        m_dialogSeen = true;
        // Single-event mode at the hand-over's topic, "Nur geladene Gäste" ticked and fixed.
        if (dialog->property("help_context").toInt() != 115 || dialog->ckb_geladen->isEnabled() ||
            !dialog->ckb_geladen->isChecked())
            return int(QDialog::Rejected);
        const QList<QRadioButton *> items = dialog->findChildren<QRadioButton *>();
        if (items.isEmpty() || !items.first()->isChecked())
            return int(QDialog::Rejected);
        if (fest.isEmpty()) {
            dialog->done(QDialog::Rejected);
            return int(QDialog::Rejected);
        }
        for (QRadioButton *item : items)
            if (item->property("name").toString() == fest)
                item->setChecked(true);
        dialog->done(QDialog::Accepted);
        return dialog->fest_auswahl == fest ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    m_form->action(QStringLiteral("act_person"))->trigger();
    QVERIFY(m_dialogSeen);
}

QStringList TestPersonBefehl::recorded(int count)
{
    // The stand-in writes its line when it has started, however long a
    // loaded machine takes for that.
    QStringList lines;
    TestServer::waitFor([&] {
        QFile file(m_record);
        if (file.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.size() >= count;
    });
    return lines;
}

void TestPersonBefehl::invitedGuestsAreWrittenOnceAndTheProgramStarts()
{
    run(QStringLiteral("Hochzeit"));
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(concat_ws('|', fest_fk, person_fk, name, vorname) "
                                        "order by person_fk separator '/') from gast")),
             QStringLiteral("4|%1|Müller|Hans/4|%2|Bärtschi|Anna").arg(m_hans).arg(m_anna));
    QCOMPARE(recorded(1), QStringList{QStringLiteral("Hochzeit#DB")});

    // All of Hochzeit's guests are there already: no rows, a second start.
    run(QStringLiteral("Hochzeit"));
    QCOMPARE(gastRows(), 2);
    QCOMPARE(recorded(2), (QStringList{QStringLiteral("Hochzeit#DB"), QStringLiteral("Hochzeit#DB")}));
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPersonBefehl::openWindowGivesTheBoxInsteadOfAStart()
{
    // What the finder can see on this platform: with X11 (xcb) any mapped
    // window of the display, else the program's own windows; a window of this
    // process serves both.
    QWidget companion;
    companion.setWindowTitle(TMain_Form::person_title);
    companion.resize(200, 100);
    companion.show();
    QVERIFY(QTest::qWaitForWindowExposed(&companion));
    QTRY_VERIFY(platform::topLevelWindowExists(TMain_Form::person_title));

    const platform::StartCounter starts;
    run(QStringLiteral("Hochzeit"));
    QCOMPARE(gastRows(), 2);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Personenverwaltung ist bereits geöffnet!")});
    // A confirmation box with the single button OK.
    QCOMPARE(m_messages->boxes().first().kind, msg::Kind::Confirmation);
    QCOMPARE(m_messages->boxes().first().buttons, QStringLiteral("OK"));
    QCOMPARE(starts.count(), 0);
    QVERIFY(!QFile::exists(m_record));

    companion.close();
    QTRY_VERIFY(!platform::topLevelWindowExists(TMain_Form::person_title));
}

void TestPersonBefehl::readErrorEndsWithoutAStart()
{
    QVERIFY(breakTable(*m_db, QStringLiteral("ordnung")));
    const platform::StartCounter starts;
    run(QStringLiteral("Hochzeit"));
    QCOMPARE(m_messages->errors(),
             QStringList{app_exception_text(missingTable(*m_db, QStringLiteral("ordnung")) +
                                            QStringLiteral(". Die Gästeliste kann nicht gelesen werden."))});
    QCOMPARE(starts.count(), 0);
    QVERIFY(!QFile::exists(m_record));
    QCOMPARE(gastRows(), 0);
}

void TestPersonBefehl::cancelDoesNothing()
{
    const platform::StartCounter starts;
    run(QString());
    QCOMPARE(starts.count(), 0);
    QVERIFY(!QFile::exists(m_record));
    QCOMPARE(gastRows(), 0);
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestPersonBefehl::guestOfTwoEventsReachesBothLists()
{
    // Hans is invited to the Brunch as well: handed over for both events, he
    // is on both lists, once each.
    QVERIFY(execBound(*m_db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 5)"), {m_hans}));
    run(QStringLiteral("Hochzeit"));
    run(QStringLiteral("Brunch"));
    run(QStringLiteral("Brunch"));
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(concat_ws('|', fest_fk, id, person_fk) "
                                        "order by fest_fk, id separator '/') from gast")),
             QStringLiteral("4|0|%1/4|1|%2/5|0|%1").arg(m_hans).arg(m_anna));
    QCOMPARE(recorded(3).size(), 3);
}

void TestPersonBefehl::missingProgramIsToldInABox_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("started");
    QTest::newRow("missing") << QStringLiteral("person-gibt-es-nicht") << false;
    QTest::newRow("present") << TMain_Form::person_program << true;
}

void TestPersonBefehl::missingProgramIsToldInABox()
{
    QFETCH(QString, program);
    QFETCH(bool, started);
    QCOMPARE(TMain_Form::startPerson(program, QStringLiteral("Hochzeit#DB")), started);
    if (started) {
        QCOMPARE(recorded(1), QStringList{QStringLiteral("Hochzeit#DB")});
        QCOMPARE(m_messages->texts(), QStringList());
        return;
    }
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains(QStringLiteral("„person-gibt-es-nicht“ fehlt")),
             qPrintable(m_messages->errors().first()));
}

QTEST_MAIN(TestPersonBefehl)
#include "tst_person_befehl.moc"
