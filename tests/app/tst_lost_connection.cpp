#include "app/f_main.h"
#include "card/f_karteikarte.h"
#include "data/db_pipe.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "admin/frm_recht.h"
#include "masterdata/stamm_dlg.h"
#include "test_env.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// The server goes away under a running program: a restart, a stop for a
// moment, a connection cut in the middle of a write. The test runs a server
// of its own, since it stops it.
class TestLostConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mainWindowGoesOnAfterRestart();
    void cardSavesOnceTheServerIsBack();
    void cutWriteIsReportedNotRepeated();
    void listsFindTheServerAgain_data();
    void listsFindTheServerAgain();
    void editorPostsOnceTheServerIsBack_data();
    void editorPostsOnceTheServerIsBack();

private:
    bool server(const QString &command);
    Tf_child_form *newCard();
    QString value(const QString &sql) const;

    QTemporaryDir m_serverDir{QStringLiteral("/tmp/gw-lost-XXXXXX")};
    QByteArray m_savedSocket;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TMain_Form> m_form;
};

namespace {

bool isLostConnectionText(const QString &text)
{
    return text.startsWith(QLatin1String("Die Verbindung zum Datenbankserver ist abgebrochen")) ||
           text.startsWith(QLatin1String("Die Verbindung zum Datenbankserver wurde beendet"));
}

} // namespace

bool TestLostConnection::server(const QString &command)
{
    QProcess p;
    QStringList args{QStringLiteral(GASTWERK_SOURCE_DIR "/scripts/dbserver"), command};
    if (command == QLatin1String("start"))
        args << QStringLiteral("--fast");
    args << m_serverDir.path();
    p.start(QStringLiteral("bash"), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("dbserver %s: %s", qPrintable(command), p.readAllStandardError().constData());
        return false;
    }
    if (command == QLatin1String("start"))
        qputenv("MYSQL_UNIX_PORT", p.readAllStandardOutput().trimmed());
    return true;
}

void TestLostConnection::initTestCase()
{
    QVERIFY(m_serverDir.isValid());
    m_savedSocket = qgetenv("MYSQL_UNIX_PORT");
    QVERIFY(server(QStringLiteral("start")));
}

void TestLostConnection::cleanupTestCase()
{
    server(QStringLiteral("stop"));
    qputenv("MYSQL_UNIX_PORT", m_savedSocket);
}

void TestLostConnection::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    m_form = std::make_unique<TMain_Form>();
    m_form->db_rolle = QStringLiteral("ERWEITERT");
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestLostConnection::cleanup()
{
    m_form.reset();
    QCOMPARE(m_messages->unansweredLeft(), 0);
    m_db.reset();
    m_messages.reset();
    m_home.reset();
}

Tf_child_form *TestLostConnection::newCard()
{
    m_form->action(QStringLiteral("acm_neu"))->trigger();
    return qobject_cast<Tf_child_form *>(m_form->mdiArea()->subWindowList().last()->widget());
}

// Reads, with %1 standing for the test database, past the program's connection, which may be the one under test.
QString TestLostConnection::value(const QString &sql) const
{
    return TestServer::adminValue(sql.arg(Tdm_main::quoteIdentifier(m_db->name())));
}

void TestLostConnection::mainWindowGoesOnAfterRestart()
{
    const int salutations = newCard()->cob_anrede->count();
    QVERIFY(salutations > 0);
    QVERIFY(m_messages->boxes().isEmpty());

    QVERIFY(server(QStringLiteral("stop")));
    QVERIFY(server(QStringLiteral("start")));

    // The statement that meets the dead connection shows its box; the next
    // one of the same command already runs on a new connection.
    Tf_child_form *card = newCard();
    QVERIFY(!m_messages->errors().isEmpty());
    QVERIFY2(isLostConnectionText(m_messages->errors().first()), qPrintable(m_messages->errors().first()));
    QCOMPARE(card->cob_anrede->count(), salutations);

    m_messages->clear();
    QCOMPARE(newCard()->cob_anrede->count(), salutations);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
}

void TestLostConnection::cardSavesOnceTheServerIsBack()
{
    QVERIFY(m_db->exec(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname) "
                                      "values (1, 1, 'Müller', 'Käthi')")));
    const int id = value(QStringLiteral("select max(person_pk) from %1.person")).toInt();
    QVERIFY(m_db->exec(
        QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 1, '031 1')").arg(id)));
    Tf_child_form *card = m_form->open_karte(id, QStringLiteral("Müller Käthi"));
    QVERIFY(m_messages->boxes().isEmpty());
    card->edt_name->selectAll();
    QTest::keyClicks(card->edt_name, QStringLiteral("Meier"));

    QVERIFY(server(QStringLiteral("stop")));
    card->act_speichern->trigger();
    QVERIFY(!m_messages->errors().isEmpty());
    QVERIFY(server(QStringLiteral("start")));
    QCOMPARE(value(QStringLiteral("select name from %1.person")), QStringLiteral("Müller"));

    m_messages->clear();
    card->edt_name->selectAll();
    QTest::keyClicks(card->edt_name, QStringLiteral("Meier"));
    card->act_speichern->trigger();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    QCOMPARE(value(QStringLiteral("select name from %1.person")), QStringLiteral("Meier"));
    QCOMPARE(value(QStringLiteral("select count(*) from %1.person")), QStringLiteral("1"));
    QCOMPARE(value(QStringLiteral("select group_concat(nummer) from %1.telefon")), QStringLiteral("031 1"));
}

void TestLostConnection::cutWriteIsReportedNotRepeated()
{
    QVERIFY(m_db->exec(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname) "
                                      "values (1, 1, 'Müller', 'Käthi')")));
    const int id = value(QStringLiteral("select max(person_pk) from %1.person")).toInt();
    const QString ours = m_db->value(QStringLiteral("select connection_id()"));
    QVERIFY(!ours.isEmpty());

    // Another user holds the guest row; our new number row waits for it, and
    // the line is cut while it waits.
    db_pipe pipe;
    int result = 0;
    const QString error = TestServer::whileAnotherUserWaits(
        m_db->name(), ours, QStringLiteral("select * from person where person_pk = %1 for update").arg(id),
        QStringLiteral("kill connection ") + ours, [&] { result = pipe.put_telefon(1, id, QStringLiteral("079 2")); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(result, -1);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(isLostConnectionText(m_messages->errors().first()), qPrintable(m_messages->errors().first()));
    QCOMPARE(value(QStringLiteral("select count(*) from %1.telefon")), QStringLiteral("0"));

    // The program goes on: the next write runs on a new connection, once.
    m_messages->clear();
    QVERIFY(pipe.put_telefon(1, id, QStringLiteral("079 3")) >= 0);
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(value(QStringLiteral("select group_concat(nummer) from %1.telefon")), QStringLiteral("079 3"));
    QVERIFY(m_db->value(QStringLiteral("select connection_id()")) != ours);
}

// The search, the deletion list and the user list read again after a
// restart: the try that meets the dead connection shows its box, the next
// one runs on a new connection (not "gone away" on every try).
void TestLostConnection::listsFindTheServerAgain_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("search") << "suche";
    QTest::newRow("deletion list") << "loeschen";
    QTest::newRow("user list") << "user";
}

void TestLostConnection::listsFindTheServerAgain()
{
    QFETCH(QString, list);
    QVERIFY(m_db->exec(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname) "
                                      "values (1, 1, 'Müller', 'Käthi')")));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) select max(person_pk), 1 from person")));
    db_pipe pipe;
    const auto read = [&]() -> int {
        QStringList a, b, c, d, e, f, g, h, i, j;
        if (list == QLatin1String("suche"))
            return pipe.person_suche(QStringLiteral("müll"), a, b, c) < 0 ? -1 : int(a.size());
        if (list == QLatin1String("loeschen"))
            return pipe.get_personen_liste(a, b, c, d) < 0 ? -1 : int(a.size());
        // The server's accounts; -1 unless the test's own account is among them.
        const int rows = pipe.get_user_liste(a, b, c, d, e, f, g, h, i, j);
        return rows >= 0 && !c.contains(TestServer::user()) ? -1 : rows;
    };
    const int before = read();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(before > 0);

    QVERIFY(server(QStringLiteral("stop")));
    QVERIFY(server(QStringLiteral("start")));

    QCOMPARE(read(), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(isLostConnectionText(m_messages->errors().first()), qPrintable(m_messages->errors().first()));
    m_messages->clear();
    QCOMPARE(read(), before);
    QCOMPARE(read(), before);
    QVERIFY(m_messages->texts().isEmpty());
    if (list != QLatin1String("user"))
        QCOMPARE(before, 1);
}

// A master-data editor and the rights editor post after a restart: the post
// that meets the dead connection is refused with a box and the row stays as
// typed; the next post writes it, once.
void TestLostConnection::editorPostsOnceTheServerIsBack_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("count");
    QTest::newRow("events") << "stimme" << "art_stimme" << "select count(*) from %1.stimme where art_stimme = 'Taufe'";
    QTest::newRow("rights") << "recht" << "name" << "select count(*) from %1.rolle where name = 'Taufe'";
}

void TestLostConnection::editorPostsOnceTheServerIsBack()
{
    QFETCH(QString, editor);
    QFETCH(QString, column);
    QFETCH(QString, count);
    std::unique_ptr<TStammDialog> dialog;
    if (editor == QLatin1String("stimme"))
        dialog = std::make_unique<Tdlg_stimme>();
    else
        dialog = std::make_unique<Tfrm_recht>();
    dialog->show();
    TStammEditor *e = dialog->editor();
    QVERIFY(e->offen());

    QVERIFY(server(QStringLiteral("stop")));
    QVERIFY(server(QStringLiteral("start")));

    e->insert();
    QSqlTableModel *model = e->model();
    const QModelIndex cell = model->index(e->grid()->currentIndex().row(), model->fieldIndex(column));
    e->grid()->setCurrentIndex(cell);
    e->grid()->edit(cell);
    auto *typed = qobject_cast<QLineEdit *>(e->grid()->indexWidget(cell));
    QVERIFY(typed);
    typed->setText(QStringLiteral("Taufe"));
    QVERIFY(!e->post());
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(isLostConnectionText(m_messages->errors().first()), qPrintable(m_messages->errors().first()));
    QCOMPARE(value(count), QStringLiteral("0"));
    QVERIFY(e->geaendert());

    m_messages->clear();
    QVERIFY(e->post());
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join(QLatin1Char('\n'))));
    QCOMPARE(value(count), QStringLiteral("1"));
    QVERIFY(e->post());
    QCOMPARE(value(count), QStringLiteral("1"));
}

QTEST_MAIN(TestLostConnection)
#include "tst_lost_connection.moc"
