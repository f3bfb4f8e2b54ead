#include "app/f_main.h"
#include "app/ribbon.h"
#include "app/sicherung_befehle.h"
#include "db/sicherung.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "lost_answer.h"
#include "platform/private_server.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// How many programs of that name this test has started that still run.
int childrenNamed(const QByteArray &name)
{
    // Reads the process table under /proc, so the count works without any handle on the process
    // that the backup code started.
    int found = 0;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    // Entries that are not process numbers are listed too. They either have no stat file and are
    // skipped at the open, or fail the tests on parent and name.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open, so a failure here is normal and not
        // an error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...; the name may hold blanks, not ')'.
        const QByteArray line = stat.readAll();
        // Searching from the end finds the bracket that closes the name. For "123 (mariadb-dump) S
        // 77 ..." close is 17, and the text from 19 on splits into "S", "77" and so on: rest[0] is
        // the state, rest[1] the parent.
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        // A finished child that nobody has waited for yet stays listed with state Z. Counting it
        // would make the wait for the dump run on after the work is done. The kernel keeps 15
        // bytes of a program's name, hence the cut of the name asked for.
        if (close > 0 && rest.size() > 1 && rest[1] == self && rest[0] != "Z" &&
            line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == name.left(15))
            ++found;
    }
    return found;
}

} // namespace

// The backup and restore commands of the main window: who sees them, what
// they ask, and that they leave the database alone unless the user said yes
// twice.
class TestSicherungBefehle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again for every data row, so no scripted
    // answer carries over from one row to the next.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_dialogs = std::make_unique<FakeDialogs>();
    }
    // Runs after a failed case too, and takes the two down in the reverse order of init().
    void cleanup()
    {
        m_dialogs.reset();
        m_home.reset();
    }

    void onlyTheExtendedLevelHasThem_data();
    void onlyTheExtendedLevelHasThem();
    void backupShowsProgressAndWritesTheFile();
    void cancelledBackupWritesNothing();
    void cancelledFileChoiceDoesNothing_data();
    void cancelledFileChoiceDoesNothing();
    void restoreAsksTwiceBeforeGuestsGo_data();
    void restoreAsksTwiceBeforeGuestsGo();
    void refusedFileLeavesDatabase();
    void lostAnswerToTheSwapStillRestores();
    void menuReachesThePrivateServerOfTheHome();
    void restoreOffersToRemoveLeftovers();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeDialogs> m_dialogs;
};

namespace {

// The fields go in by position: user, password, schema, server.
DbSettings loginOf(const TestDatabase &db)
{
    return DbSettings{TestServer::user(), TestServer::password(), db.name(), TestServer::host()};
}

// A backup of a database with one guest, "Aus der Sicherung", and the
// session's database (the last data module made) with two others.
struct Vorlage
{
    TestDatabase source;
    QTemporaryDir dir;
    // The initializer uses dir, so dir has to stay declared above file; members are initialized in
    // the order of their declaration.
    QString file = dir.filePath(QStringLiteral("fest.sql"));
    // Left empty at construction because a target made together with source would exist before the
    // backup. As the last member it is also destroyed first, before the folder and the source
    // database.
    std::optional<TestDatabase> target;
    // An empty text when both are made, else why not.
    QString anlegen()
    {
        QString error;
        if (!source.ok())
            return source.error();
        // The backup runs only if the insert worked. If the insert fails, error is still empty,
        // but the "backup: " prefix keeps the result non-empty, so the caller sees the failure.
        if (!source.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Aus der Sicherung')") ||
            !sicherung::sichern(loginOf(source), source.name(), file, &error))
            return QStringLiteral("backup: ") + error;
        // From here on the session's database is the target, and a restore triggered from the menu
        // writes there and not into source.
        target.emplace();
        if (!target->ok())
            return target->error();
        // Two guests, none named as in the backup: the questions can be checked for the number 2,
        // and the names tell afterwards which data the table holds.
        if (!target->exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Im Ziel'), (1, 1, 'Auch')"))
            return QStringLiteral("target guests");
        return {};
    }
};

} // namespace

void TestSicherungBefehle::onlyTheExtendedLevelHasThem_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("offered");
    QTest::newRow("LESEN") << "LESEN" << false;
    QTest::newRow("SCHREIBEN") << "SCHREIBEN" << false;
    QTest::newRow("ERWEITERT") << "ERWEITERT" << true;
    // The level is compared with its case: the right word in small letters grants nothing.
    QTest::newRow("unknown text") << "erweitert" << false;
}

void TestSicherungBefehle::onlyTheExtendedLevelHasThem()
{
    QFETCH(QString, level);
    QFETCH(bool, offered);
    // No database is needed here. The level is handed to set_rechte() directly, and the window is
    // never shown.
    TMain_Form form;
    for (const char *name : {"act_sichern", "act_wiederherstellen"}) {
        QVERIFY(form.action(name));
        QVERIFY(!form.action(name)->isVisible()); // before the login nobody has them
    }
    form.set_rechte(level);
    for (const char *name : {"act_sichern", "act_wiederherstellen"}) {
        QAction *a = form.action(name);
        QCOMPARE(a->isVisible(), offered);
        QCOMPARE(a->isEnabled(), offered);
        // The ribbon's button is found by its object name, the action's name behind "rbtn_", for
        // example "rbtn_act_sichern".
        auto *button = form.ribbon()->findChild<QWidget *>(QStringLiteral("rbtn_") + QLatin1String(name));
        QVERIFY(button);
        // isHidden() reads the button's own flag. isVisible() would be false for every button
        // here, since the window around it is not shown.
        QCOMPARE(button->isHidden(), !offered);
    }
}

void TestSicherungBefehle::backupShowsProgressAndWritesTheFile()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Gesichert')"));
    FakeMessages messages;
    QTemporaryDir dir;
    const QString file = dir.filePath("fest.sql");
    bool askedToSave = false;
    // Every file request gets the same path. The kind of the last one is kept, to prove that a
    // backup opens a save dialog and not an open dialog.
    m_dialogs->answerFiles([&](const dlg::Request &r) {
        const bool speichern = r.kind == dlg::Kind::SaveFile;
        askedToSave = speichern;
        return file;
    });
    QString windowSeen;
    // Called while the progress window is up. A QVERIFY in here leaves only this lambda, but it
    // still marks the test as failed.
    m_dialogs->whileProgress([&](dlg::Progress &p) {
        const QWidget &window = *p.window();
        windowSeen = window.objectName() + " " + window.windowTitle();
        QVERIFY(window.isVisible());
        // A user who watches the window until the dump is done: the event
        // loop runs meanwhile.
        QVERIFY(TestServer::waitFor([] { return childrenNamed("mariadb-dump") == 0; }));
    });
    // The handlers are installed and the level is set before trigger(), because the action is
    // hidden until a level that allows it is known.
    TMain_Form form;
    sicherung_befehle::install(form);
    form.set_rechte("ERWEITERT");
    // The checks follow without any waiting, so trigger() has to come back only when the backup is
    // over and its box has been answered.
    form.action("act_sichern")->trigger();
    QVERIFY(askedToSave);
    QCOMPARE(windowSeen, "dlg_fortschritt Datenbank sichern");
    // Comparing the whole list also proves that no second box came up.
    QCOMPARE(messages.texts(), QStringList{sicherung::gesichert(db.name(), file)});
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray dump = written.readAll();
    QVERIFY(dump.contains("'Gesichert'"));
    // mariadb-dump writes this line last, so finding it at the end shows that the file is whole.
    // The exact ending also demands that no date follows it.
    QVERIFY(dump.trimmed().endsWith("-- Dump completed"));
}

void TestSicherungBefehle::cancelledBackupWritesNothing()
{
    TestDatabase db;
    REQUIRE_DB(db);
    FakeMessages messages;
    QTemporaryDir dir;
    const QString file = dir.filePath("fest.sql");
    m_dialogs->answerFiles([&](const dlg::Request &) { return file; });
    // Cancels as soon as the progress window is up, while the backup is still to be finished.
    m_dialogs->whileProgress([](dlg::Progress &window) { window.cancel(); });
    TMain_Form form;
    // Calls the command's function directly, so this case depends neither on the installed
    // handlers nor on the user's level.
    sicherung_befehle::act_sichernExecute(form);
    QCOMPARE(messages.texts(), QStringList{sicherung::abgebrochen()});
    QVERIFY(QDir(dir.path()).isEmpty());
    // QDir::isEmpty() does not count hidden entries by default. This listing does, and so catches
    // a partial file left under a name with a leading dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestSicherungBefehle::cancelledFileChoiceDoesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("backup") << "act_sichern";
    QTest::newRow("restore") << "act_wiederherstellen";
}

// Abbrechen in the file dialog: no progress window, no box, the database as
// it was.
void TestSicherungBefehle::cancelledFileChoiceDoesNothing()
{
    QFETCH(QString, action);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Bleibt')"));
    FakeMessages messages;
    // An empty path is what a cancelled file dialog gives back.
    m_dialogs->answerFile(QString());
    TMain_Form form;
    sicherung_befehle::install(form);
    form.set_rechte("ERWEITERT");
    form.action(action)->trigger();
    // One request in total: the file dialog itself, and nothing after it.
    QCOMPARE(m_dialogs->asked().size(), 1);
    QVERIFY(m_dialogs->asked(dlg::Kind::Progress).isEmpty());
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(db.value("select group_concat(name) from person"), "Bleibt");
}

void TestSicherungBefehle::restoreAsksTwiceBeforeGuestsGo_data()
{
    QTest::addColumn<QList<int>>("answers"); // 1 yes, 0 no
    QTest::addColumn<bool>("replaced");
    // Each row scripts exactly as many answers as questions should appear. A "no" at the first
    // question therefore has no second entry.
    QTest::newRow("no at the first question") << QList<int>{0} << false;
    QTest::newRow("no at the second question") << QList<int>{1, 0} << false;
    QTest::newRow("yes twice") << QList<int>{1, 1} << true;
}

void TestSicherungBefehle::restoreAsksTwiceBeforeGuestsGo()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, replaced);
    Vorlage vorlage;
    const QString fehler = vorlage.anlegen();
    QVERIFY2(fehler.isEmpty(), qPrintable(fehler));

    // Answers are used up in the order they are scripted, so the list in the row maps to the first
    // and the second question.
    FakeMessages messages;
    for (int a : answers)
        messages.answer(a ? msg::Answer::Yes : msg::Answer::No);
    bool askedToOpen = false;
    m_dialogs->answerFiles([&](const dlg::Request &r) {
        const bool speichern = r.kind == dlg::Kind::SaveFile;
        askedToOpen = !speichern;
        return vorlage.file;
    });
    TMain_Form form;
    sicherung_befehle::install(form);
    form.set_rechte("ERWEITERT");
    form.action("act_wiederherstellen")->trigger();
    QVERIFY(askedToOpen);
    // The expected boxes are built from the row. {0} gives first question and "cancelled"; {1, 0}
    // gives first question, second question and "cancelled"; {1, 1} ends with the success text
    // instead. The 2 is the number of guests that anlegen() put into the target.
    QStringList expected{sicherung::ersetzenFrage(vorlage.target->name(), 2)};
    if (answers.value(0))
        expected << sicherung::ersetzenZweiteFrage(vorlage.target->name(), 2);
    expected << (replaced ? sicherung::wiederhergestellt(vorlage.target->name(), vorlage.file)
                          : sicherung::abgebrochen());
    QCOMPARE(messages.texts(), expected);
    QVERIFY(messages.texts().at(0).contains("Alle Gäste darin werden gelöscht."));
    // The names are sorted inside group_concat because the server promises no order of rows. The
    // untouched target thus reads "Auch,Im Ziel", though "Im Ziel" was inserted first.
    QCOMPARE(vorlage.target->value("select group_concat(name order by name) from person"),
             replaced ? "Aus der Sicherung" : "Auch,Im Ziel");
}

void TestSicherungBefehle::refusedFileLeavesDatabase()
{
    TestDatabase source;
    REQUIRE_DB(source);
    QTemporaryDir dir;
    const QString file = dir.filePath("fest.sql");
    QString error;
    QVERIFY2(sicherung::sichern(loginOf(source), source.name(), file, &error), qPrintable(error));
    {
        // ReadWrite keeps the content, where WriteOnly alone would empty the file. Half the size
        // surely loses the closing line of the dump. The block ends the QFile's life, so the
        // shortened file is closed before the restore reads it.
        QFile cut(file);
        QVERIFY(cut.open(QIODevice::ReadWrite));
        QVERIFY(cut.resize(cut.size() / 2));
    }
    // Made after the backup, so that this one is the session's database and the one the restore
    // would replace.
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(target.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Bleibt')"));
    FakeMessages messages; // no answer scripted: the file is refused before any question
    m_dialogs->answerFiles([&](const dlg::Request &) { return file; });
    TMain_Form form;
    sicherung_befehle::act_wiederherstellenExecute(form);
    QCOMPARE(messages.errors().size(), 1);
    QVERIFY2(messages.errors().at(0).contains("unvollständig"), qPrintable(messages.errors().at(0)));
    // The box has to tell the user both things: why the file was refused, and that the data is as
    // it was.
    QVERIFY(messages.errors().at(0).contains("ist unverändert"));
    QCOMPARE(target.value("select group_concat(name) from person"), "Bleibt");
}

// The answer to the RENAME TABLE that swaps the tables is lost after the
// server swapped them: the restore finishes and says so, where it said
// "unverändert" over a target that held the backup's guests.
void TestSicherungBefehle::lostAnswerToTheSwapStillRestores()
{
    Vorlage vorlage;
    const QString fehler = vorlage.anlegen();
    QVERIFY2(fehler.isEmpty(), qPrintable(fehler));

    FakeMessages messages;
    messages.answer(msg::Answer::Yes);
    messages.answer(msg::Answer::Yes);
    m_dialogs->answerFiles([&](const dlg::Request &) { return vorlage.file; });
    bool verloren = false;
    // The hook gets the restore's own connection just before the swap. loseNextAnswer() reports
    // whether it could prepare the loss, and that is checked below.
    sicherung::vorTausch = [&](const QSqlDatabase &db) { verloren = loseNextAnswer(db); };
    // The hook is global and refers to a local variable. A failed check returns early from the
    // function, so the reset has to sit in a guard, or a later case would call into a dead stack
    // frame.
    auto aus = qScopeGuard([] { sicherung::vorTausch = nullptr; });
    TMain_Form form;
    sicherung_befehle::install(form);
    form.set_rechte("ERWEITERT");
    form.action("act_wiederherstellen")->trigger();
    // Without this check the case would also pass if the hook had never run and nothing had been
    // lost.
    QVERIFY(verloren);
    QCOMPARE(messages.texts().last(), sicherung::wiederhergestellt(vorlage.target->name(), vorlage.file));
    QCOMPARE(vorlage.target->value("select group_concat(name order by name) from person"), "Aus der Sicherung");
    // Neither the backup's scratch database nor the old tables' is left.
    QCOMPARE(TestServer::adminValue(QStringLiteral("select count(*) from information_schema.schemata where "
                                                   "schema_name like '%1\\_neu\\_%' or schema_name like "
                                                   "'%1\\_alt\\_%'")
                                        .arg(vorlage.target->name().left(40))),
             "0");
}

// The program started its user's private server after the client library
// had read the socket of another server (here the test server): the menu's
// backup and restore must still reach the private one, which the program's
// own connection uses, and leave no scratch database on either server.
void TestSicherungBefehle::menuReachesThePrivateServerOfTheHome()
{
    TestDatabase elsewhere; // the client library is set up for the test server
    REQUIRE_DB(elsewhere);
    // Kept for the guard, since prepareConnection() points this variable at the private server for
    // the whole process.
    const QByteArray savedSocket = qgetenv("MYSQL_UNIX_PORT");
    private_server::Options options;
    options.fast = true;
    options.userManager = false;
    // Set up before the server starts, so that any early return stops it and puts the socket back.
    // Being declared early it also runs late, after the home database in the block below is gone.
    auto back = qScopeGuard([&] {
        private_server::stop(options.folder);
        qputenv("MYSQL_UNIX_PORT", savedSocket);
    });
    qunsetenv("MYSQL_UNIX_PORT");
    // Checked before anything is started: the server's folder must lie in the temporary home, not
    // in the real user's.
    QVERIFY(options.folder.startsWith(m_home->path()));
    QVERIFY(private_server::prepareConnection(QStringLiteral("localhost"), options));
    QCOMPARE(qgetenv("MYSQL_UNIX_PORT"), QFile::encodeName(private_server::Place{options.folder}.socket()));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fest.sql"));
    {
        TestDatabase home; // the session's database, on the private server
        REQUIRE_DB(home);
        // Asks the server itself which socket it listens on, to prove that the session really is
        // on the private one.
        QCOMPARE(home.value("select @@socket"), private_server::Place{options.folder}.socket());
        QVERIFY(home.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Vor der Sicherung')"));
        FakeMessages messages;
        // Both answers are for the restore; the backup asks nothing and leaves them waiting.
        messages.answer(msg::Answer::Yes);
        messages.answer(msg::Answer::Yes);
        m_dialogs->answerFiles([&](const dlg::Request &) { return file; });
        TMain_Form form;
        sicherung_befehle::install(form);
        form.set_rechte("ERWEITERT");
        form.action("act_sichern")->trigger();
        QCOMPARE(messages.texts(), QStringList{sicherung::gesichert(home.name(), file)});
        // The guest is renamed between backup and restore, so the old name can come back only from
        // the file.
        QVERIFY(home.exec("update person set name = 'Nach der Sicherung'"));
        form.action("act_wiederherstellen")->trigger();
        QVERIFY2(messages.errors().isEmpty(), qPrintable(messages.errors().join('\n')));
        QCOMPARE(messages.texts().last(), sicherung::wiederhergestellt(home.name(), file));
        QCOMPARE(home.value("select group_concat(name) from person"), "Vor der Sicherung");
        const QString scratch = QStringLiteral("select count(*) from information_schema.schemata where schema_name "
                                               "like '%1\\_neu\\_%' or schema_name like '%1\\_alt\\_%'")
                                    .arg(home.name().left(40));
        // The same count is taken on both servers: home asks the private one, adminValue() the
        // test server.
        QCOMPARE(home.value(scratch), "0");
        QCOMPARE(TestServer::adminValue(scratch), "0");
        // The session's database itself must not have appeared on the test server either, as it
        // would if the restore had gone to the wrong one.
        QCOMPARE(TestServer::adminValue(QStringLiteral("select count(*) from information_schema.schemata where "
                                                       "schema_name = '%1'")
                                            .arg(home.name())),
                 "0");
    }
}

// Scratch databases that no restore holds are offered for removal before
// the restore; one that a running restore holds (its lock) is not named.
void TestSicherungBefehle::restoreOffersToRemoveLeftovers()
{
    Vorlage vorlage;
    const QString fehler = vorlage.anlegen();
    QVERIFY2(fehler.isEmpty(), qPrintable(fehler));
    const QString base = vorlage.target->name().left(40);
    // Both names follow the scratch pattern, with eight characters behind "_neu_" or "_alt_". They
    // differ for the restore only in the lock taken below.
    const QString left = base + "_neu_0123abcd", running = base + "_alt_89abcdef";
    // The restore should already have dropped the first one, hence "if exists". The guard covers
    // the second one and any case that fails midway.
    auto drop = qScopeGuard([&] {
        TestServer::adminExec("drop database if exists `" + left + "`");
        TestServer::adminExec("drop database if exists `" + running + "`");
    });
    // Each gets the comment that marks a helper database and a table with three guests, the number
    // the question has to name.
    for (const QString &db : {left, running})
        QVERIFY(TestServer::adminExec("create database `" + db + "` comment '" + sicherung::hilfsKommentar + "'") &&
                TestServer::adminExec("create table `" + db + "`.person (name varchar(20))") &&
                TestServer::adminExec("insert into `" + db + "`.person values ('a'), ('b'), ('c')"));
    const QString other = QStringLiteral("restore_in_progress");
    {
        // Plays the part of a second program in the middle of a restore. The block lets the local
        // handles go, while the named connection stays open in Qt's list.
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), other);
        con.setHostName(TestServer::host());
        con.setUserName(TestServer::user());
        QVERIFY(con.open());
        QSqlQuery lock(con);
        // A lock from get_lock() belongs to the session that took it, so this connection has to
        // stay open until the restore is over. The timeout 0 means no waiting; the result 1 means
        // the lock was obtained.
        QVERIFY(lock.exec("select get_lock('gastwerk:" + running + "', 0)") && lock.next());
        QCOMPARE(lock.value(0).toInt(), 1);
    }
    auto release = qScopeGuard([&] { QSqlDatabase::removeDatabase(other); });

    FakeMessages messages;
    // One Yes for removing the leftovers, then two for replacing the guests.
    for (int i = 0; i < 3; ++i)
        messages.answer(msg::Answer::Yes);
    m_dialogs->answerFiles([&](const dlg::Request &) { return vorlage.file; });
    TMain_Form form;
    sicherung_befehle::install(form);
    form.set_rechte("ERWEITERT");
    form.action("act_wiederherstellen")->trigger();
    // The list holds one entry, the free database with its three guests. The locked one must not
    // be offered.
    QCOMPARE(messages.texts().value(0), sicherung::resteFrage({{left, 3}}));
    QCOMPARE(messages.texts().last(), sicherung::wiederhergestellt(vorlage.target->name(), vorlage.file));
    auto exists = [](const QString &db) {
        return TestServer::adminValue("select count(*) from information_schema.schemata where schema_name = '" + db +
                                      "'");
    };
    QCOMPARE(exists(left), "0");
    QCOMPARE(exists(running), "1");
    QCOMPARE(vorlage.target->value("select group_concat(name) from person"), "Aus der Sicherung");
    // Ends the session and with it the lock, before the guard removes the connection from Qt's
    // list.
    QSqlDatabase::database(other).close();
}

// Supplies main() with a QApplication. The generated moc code is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSicherungBefehle)
#include "tst_sicherung_befehle.moc"
