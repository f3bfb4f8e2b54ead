/*
 * Drives the command line of the program from the outside and checks exit status, standard output,
 * standard error and the files left behind. Almost every test calls runCli() in this process,
 * through run() or runWith(), with scripted input and two strings in place of the output streams;
 * the Ctrl+C test alone starts the real binary on a pseudo terminal. Tests with a "_data" partner
 * run once per row of its table. What a command did is then read back through SQL, from the
 * written files, or by comparing with the same export or print made directly through the program's
 * own classes.
 */
#include "../output/export_expected.h"
#include "../output/export_fixture.h"
#include "cli/cli_commands.h"
#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "output/export_dateien.h"
#include "old_layout.h"
#include "test_env.h"
#include "../output/pdf_reader.h"
#include "output/report_ausgabe.h"
#include "platform/password_protect.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Qt Test finds the tests as private slots and pairs a slot with the "_data" slot of the same
// name, so a renamed test needs its table renamed too. run() stands under plain "private", as a
// slot there would be taken for a test.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, not just once per function. Tests
    // overwrite DB.ini and even the key file without putting them back, so no row may rely on
    // settings that an earlier one wrote.
    void init() { m_home = std::make_unique<TempHome>(); }
    void cleanup() { m_home.reset(); }

    void createDbThenCheck();
    void errorsGoToStderr_data();
    void errorsGoToStderr();
    void passwordOnlyFromInput();
    void forceAsksOnTerminal_data();
    void forceAsksOnTerminal();

    void exportWritesTheProgramsBytes_data();
    void exportWritesTheProgramsBytes();
    void cardOfNoGuestIsAnError_data();
    void cardOfNoGuestIsAnError();
    void exportInUtf8HoldsEveryName_data();
    void exportInUtf8HoldsEveryName();
    void exportWithoutListsTakesKeyOne();
    void exportRefusesNonsense_data();
    void exportRefusesNonsense();
    void exportReportsAFileThatCannotBeWritten();
    void exportRefusedHalfWayKeepsEarlierFile_data();
    void exportRefusedHalfWayKeepsEarlierFile();
    void dbOptionOverridesTheSettingsFile();
    void upgradeRunsOnceAndKeepsValues();
    void upgradeMendsTheHandOverOfAnAdaptedDatabase();
    void upgradeCutShortIsFinishedByTheNextRun();
    void upgradeAddsTheGuestModelAndKeepsGuests_data();
    void upgradeAddsTheGuestModelAndKeepsGuests();
    void upgradeStopsAtTablesMadeOtherwise_data();
    void upgradeStopsAtTablesMadeOtherwise();
    void upgradeRefusedLeavesVersion_data();
    void upgradeRefusedLeavesVersion();
    void upgradeTellsTheNamesItRenamed();
    void pdfWritesTheProgramsDocument_data();
    void pdfWritesTheProgramsDocument();
    void unreadableSettingsStop_data();
    void unreadableSettingsStop();
    void ctrlCAtPasswordPromptGivesEchoBack();

private:
    // Runs a command as a script without any input would: no terminal, and a read gives a null
    // string. Returns the exit status; out and err hold the text of this run alone. With binary
    // set, the bytes of an export to "-" go to that device.
    int run(const QStringList &args, QString *out, QString *err, QIODevice *binary = nullptr);
    std::unique_ptr<TempHome> m_home;
};

namespace {

// Standard input as a script or a person at the terminal gives it.
class ScriptedInput : public CliInput
{
public:
    // The lines are handed out one by one in the order given. The terminal flag is independent of
    // them, so the same answer can be offered once as typed by a person and once as piped in by a
    // script.
    ScriptedInput(bool terminal, QStringList lines) : m_terminal(terminal), m_lines(std::move(lines)) {}
    bool isTerminal() const override { return m_terminal; }
    // The echo wish is noted before the line is taken, so a read that finds no line left is
    // counted as well. Running out of lines gives a null string and does not block, which keeps a
    // test from hanging on an unexpected question.
    QString readLine(bool echo) override
    {
        echoes << echo;
        return m_lines.isEmpty() ? QString() : m_lines.takeFirst();
    }
    // One entry per readLine() call, in order. Its size therefore tells how often the command
    // asked, and its values whether the typed text would have been visible.
    QList<bool> echoes;

private:
    bool m_terminal;
    QStringList m_lines;
};

// Both strings are emptied first, so a test can reuse them from run to run without finding the
// text of an earlier command. The program name is put in front of the arguments, as in a real
// argv; args itself starts with the command or an option.
int runWith(CliInput &in, const QStringList &args, QString *out, QString *err, QIODevice *binary = nullptr)
{
    out->clear();
    err->clear();
    QTextStream o(out), e(err);
    return runCli(QStringList{"gastwerk-cli"} + args, o, e, in, binary);
}

} // namespace

// The input is made anew for each call, so nothing is carried over between runs. Because it is no
// terminal, "create-db --force" goes ahead without asking, which createDbThenCheck() relies on.
int TestCli::run(const QStringList &args, QString *out, QString *err, QIODevice *binary)
{
    ScriptedInput none(false, {});
    return runWith(none, args, out, err, binary);
}

void TestCli::createDbThenCheck()
{
    // The database is made here by the command under test, so a unique name is needed and the test
    // drops it itself. The three runs go from new (0) through refused as existing (1) to renewed
    // with --force (0).
    const QString name = TestServer::uniqueName("gwcli");
    QString out, err;
    QCOMPARE(run({"create-db", name}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(run({"create-db", name}, &out, &err), 1);
    QVERIFY(err.contains("existiert bereits"));
    QCOMPARE(run({"create-db", "--force", name}, &out, &err), 0);

    // The user comes from DB.ini unless an option overrides it.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", name, "localhost"});
    // No database is named on the command line, so the "Schema:" line below can match only if the
    // name came from the DB.ini just written.
    QCOMPARE(run({"check"}, &out, &err), 0);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // Empty lines are skipped before counting. The size is checked first, as the indexes 6 to 9
    // below would otherwise reach past the end of a shorter list. A line added to the output of
    // "check" shifts these indexes.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.at(6), "Schema: " + name);
    QCOMPARE(lines.at(7), "Programmversion: 1.1.0.0");
    QCOMPARE(lines.at(8), QStringLiteral("Datenbankversion: ") + db_upgrade::aktuelle_version());
    QCOMPARE(lines.at(9), "Rechte: ERWEITERT");
    QVERIFY(TestServer::adminExec("DROP DATABASE " + Tdm_main::quoteIdentifier(name)));
}

// Status 1 stands for work that was tried and failed, such as a refused login or a missing
// database; status 2 for a command line that is wrong in itself. The first column of text is
// compared with the end of stderr only, because what the server says in front of it may differ.
void TestCli::errorsGoToStderr_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stderrEnds");
    QTest::addColumn<int>("status");
    QTest::newRow("wrong password") << QStringList{"check", "--password", "-"}
                                    << ". Benutzername oder Passwort ist falsch.\n" << 1;
    QTest::newRow("missing database") << QStringList{"check", "gibt_es_nicht_17"}
                                      << "Prüfen Sie den Namen der Datenbank. (Fehler: Unknown database "
                                         "'gibt_es_nicht_17')\n"
                                      << 1;
    QTest::newRow("create-db login refused") << QStringList{"create-db", "x", "--password", "-"}
                                             << ". Anmeldung an Datenbank nicht möglich.\n" << 1;
    // Here the password stands on the command line itself. The command must refuse it with status
    // 2, and the message must not quote the value, which errorsGoToStderr() checks for all rows.
    QTest::newRow("password as a value") << QStringList{"check", "--password", "Geheim123"}
                                         << "liest es ohne Echo vom Terminal oder aus der Standardeingabe.\n" << 2;
    QTest::newRow("unknown command") << QStringList{"drop"} << "" << 2;
    QTest::newRow("server list with an empty entry")
        << QStringList{"check", "--server", "localhost,,db2"}
        << "--server: In der Liste der Server ist ein Eintrag leer. Mehrere Server werden mit je einem Komma "
           "getrennt, etwa: db1.example.org, db2.example.org:3307\n"
        << 2;
    // The option stands before the command, so this row also shows that the order of the two is
    // free. The first server is valid and the port 99999 of the second lies above 65535: the
    // message has to name the second entry, not the whole list.
    QTest::newRow("server port out of range in front")
        << QStringList{"--server", "localhost, db2:99999", "check"}
        << "--server: Der Port in \u201edb2:99999\u201c muss eine Zahl von 1 bis 65535 sein.\n" << 2;
}

void TestCli::errorsGoToStderr()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stderrEnds);
    QFETCH(int, status);
    QString out, err;
    // The line offered as input is the same word that one row gives as an argument. One search for
    // it after the run thus covers both ways a password can reach the program, on both output
    // streams.
    ScriptedInput in(false, {"Geheim123"});
    QCOMPARE(runWith(in, args, &out, &err), status);
    QVERIFY2(err.endsWith(stderrEnds), qPrintable(err));
    QVERIFY(!err.contains("Geheim123") && !out.contains("Geheim123"));
}

// '-' reads the password from standard input, without echo on a terminal.
void TestCli::passwordOnlyFromInput()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // Account names have a length limit on the server (32 characters in MySQL), so the unique name
    // is cut to 30.
    const QString user = TestServer::uniqueName("gwpw").left(30);
    // The password holds a space on purpose: the login succeeds only if the line read from the
    // input is used whole and not cut at the blank.
    QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'Geheim 456'").arg(user)));
    // The account may read and nothing else. That is what makes "check" report "Rechte: LESEN"
    // below, where the administrator in createDbThenCheck() gets "ERWEITERT", so the result also
    // proves that the login was made as this user.
    QVERIFY(TestServer::adminExec(
        QStringLiteral("GRANT SELECT ON %1.* TO '%2'@'localhost'").arg(Tdm_main::quoteIdentifier(db.name()), user)));
    const QStringList args{"check", db.name(), "--user", user, "--password", "-"};
    QString out, err;
    ScriptedInput terminal(true, {"Geheim 456"});
    QCOMPARE(runWith(terminal, args, &out, &err), 0);
    // Exactly one read, and that one without echo. A second entry would mean the password was
    // asked for twice, and a true value that it showed on the screen.
    QCOMPARE(terminal.echoes, QList<bool>{false});
    // The prompt belongs on stderr, so that standard output can be redirected and holds the result
    // alone. The script run below must not show the prompt at all.
    QVERIFY(err.startsWith("Passwort: "));
    QVERIFY(out.contains("Rechte: LESEN"));
    ScriptedInput script(false, {"Geheim 456"});
    QCOMPARE(runWith(script, args, &out, &err), 0);
    QVERIFY2(!err.contains("Passwort"), qPrintable(err));
    QVERIFY(TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user)));
}

// Pressing Enter counts as no, so the harmless outcome is the default. The two rows that renew
// without an answer differ in the reason: "--yes" has answered beforehand, and a script is not
// asked.
void TestCli::forceAsksOnTerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("renewed");
    QTest::newRow("terminal, no") << true << QStringList{} << "n" << false;
    QTest::newRow("terminal, just enter") << true << QStringList{} << "" << false;
    QTest::newRow("terminal, ja") << true << QStringList{} << "ja" << true;
    QTest::newRow("terminal, --yes") << true << QStringList{"--yes"} << "" << true;
    QTest::newRow("script") << false << QStringList{} << "" << true;
}

// --force renews a database and so deletes its guests: a person at the
// terminal is asked first, a script has chosen already.
void TestCli::forceAsksOnTerminal()
{
    QFETCH(bool, terminal);
    QFETCH(QStringList, extra);
    QFETCH(QString, answer);
    QFETCH(bool, renewed);
    const QString name = TestServer::uniqueName("gwforce");
    QString out, err;
    QCOMPARE(run({"create-db", name}, &out, &err), 0);
    // One guest serves as the marker. A renewed database has no guests, so the count at the end is
    // "0" if the command went through and "1" if it was declined. The place and salutation with
    // key 1 come with a new database.
    QVERIFY(TestServer::adminExec("INSERT INTO " + Tdm_main::quoteIdentifier(name) +
                                  ".person (ort_fk, anrede_fk, name) VALUES (1, 1, 'Muster')"));

    ScriptedInput in(terminal, {answer});
    QCOMPARE(runWith(in, QStringList{"create-db", "--force", name} + extra, &out, &err), renewed ? 0 : 1);
    // A question is expected in one case only: at a terminal and without "--yes". For the row
    // "terminal, --yes" extra is not empty, so 0 reads are expected although the status is 0; for
    // "terminal, no" it is 1 read and status 1.
    QCOMPARE(in.echoes.size(), terminal && extra.isEmpty() ? 1 : 0);
    if (!in.echoes.isEmpty())
        QVERIFY2(err.contains("Alle Gäste darin werden gelöscht."), qPrintable(err));
    QCOMPARE(TestServer::adminValue("SELECT count(*) FROM " + Tdm_main::quoteIdentifier(name) + ".person"),
             renewed ? "0" : "1");
    QVERIFY(TestServer::adminExec("DROP DATABASE " + Tdm_main::quoteIdentifier(name)));
}

// "expected" names a reference file and "warning" is the whole of stderr, not a part of it. An
// export that loses a letter still ends with status 0, so the warning is the one sign of the loss.
void TestCli::exportWritesTheProgramsBytes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");
    // Windows-1252 has no "Ł" of Łódź: the address export names its guest.
    export_dateien::Verlust kowalska;
    kowalska.melde("Ewa", "Kowalska");
    // This row and the next share reference file and warning: leaving out --kodierung has to give
    // the same bytes as asking for windows-1252. A changed default encoding would show up here.
    QTest::newRow("addresses") << QStringList{"adressen", "--fest", "1,2,3", "--nummer", "1,2"} << "adressen.tab"
                               << kowalska.warnung() + "\n";
    QTest::newRow("addresses windows-1252")
        << QStringList{"adressen", "--fest", "1,2,3", "--nummer", "1,2", "--kodierung", "windows-1252"}
        << "adressen.tab" << kowalska.warnung() + "\n";
    // The list is given out of order and with a blank after a comma, and has to be accepted like
    // "1,2,3".
    QTest::newRow("birthdays invited") << QStringList{"geburtstage", "--fest", "3, 2,1", "--nur-geladene"}
                                       << "geburtstage_geladen.txt" << "";
    QTest::newRow("birthdays") << QStringList{"geburtstage", "--fest", "1,2,3"} << "geburtstage.txt" << "";
    QTest::newRow("xml") << QStringList{"xml", "--nummer", "1,2", "--fest", "1,2,3"} << "adressen.xml" << "";
    // No guest belongs to event 9. An empty selection is not an error: the command ends with 0 and
    // still writes a complete file.
    QTest::newRow("nothing selected") << QStringList{"xml", "--fest", "9"} << "leer.xml" << "";
}

void TestCli::exportWritesTheProgramsBytes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QFETCH(QString, warning);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    // DB.ini names a database that does not exist, so the export can succeed only if --db takes
    // precedence. It also keeps the test from reading some other database by mistake.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", "gibt_es_nicht_17", "localhost"});
    QTemporaryDir dir;
    const QString file = dir.filePath("datei");
    QString out, err;
    QCOMPARE(run(QStringList{"export"} + args + QStringList{"--db", db.name(), "-o", file}, &out, &err), 0);
    QCOMPARE(err, warning);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(sameBytes(written.readAll(), expectedFile(expected), expected));

    // "-o -": the same bytes on standard output, unchanged by any text encoding.
    QBuffer stdOut;
    // The buffer takes the place of standard output for bytes. It is separate from the text
    // stream, as a QTextStream would work on characters and could not carry Windows-1252 bytes
    // through unchanged.
    stdOut.open(QIODevice::WriteOnly);
    QCOMPARE(run(QStringList{"export"} + args + QStringList{"--db", db.name(), "-o", "-"}, &out, &err, &stdOut), 0);
    QVERIFY(sameBytes(stdOut.data(), expectedFile(expected), expected));
    // With the data on standard output, any line of text there would end up inside the exported
    // file, so the text stream has to stay empty. Warnings go to stderr.
    QVERIFY(out.isEmpty());
}

// Rows with status 0 give a piece of the file to look for; rows with status 2 give the full
// message and expect no file. "utf-8" and "UTF8" are both accepted spellings. For xml the option
// is refused even when it names UTF-8, since it applies to the two text lists only.
void TestCli::exportInUtf8HoldsEveryName_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("error");
    QTest::newRow("addresses") << QStringList{"adressen", "--fest", "1,2,3", "--kodierung", "utf-8"} << 0
                               << "c/o Nowak\t90001\t\u0141\u00f3d\u017a\t" << "";
    QTest::newRow("birthdays") << QStringList{"geburtstage", "--fest", "1,2,3", "--kodierung", "UTF8"} << 0
                               << "Kowalska\tEwa\t29.02.1988" << "";
    QTest::newRow("unknown code") << QStringList{"adressen", "--kodierung", "latin9"} << 2 << ""
                                  << "--kodierung erwartet utf-8 oder windows-1252.\n";
    QTest::newRow("xml is utf-8 anyway") << QStringList{"xml", "--kodierung", "utf-8"} << 2 << ""
                                         << "--kodierung gilt nur für export adressen und geburtstage.\n";
}

void TestCli::exportInUtf8HoldsEveryName()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, written);
    QFETCH(QString, error);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", "gibt_es_nicht_17", "localhost"});
    QTemporaryDir dir;
    const QString path = dir.filePath("datei");
    QString out, err;
    QCOMPARE(run(QStringList{"export"} + args + QStringList{"--db", db.name(), "-o", path}, &out, &err), status);
    QCOMPARE(err, error);
    QFile file(path);
    // A refused command must not leave a file behind, not even an empty one, so its mere existence
    // fails the row.
    if (status != 0) {
        QVERIFY(!file.exists());
        return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The three bytes are the UTF-8 byte order mark. It has to come first in the file, as programs
    // that open such a list use it to tell UTF-8 from a Windows code page.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY2(bytes.contains(written.toUtf8()), bytes.constData());
}

// Compares the command line with the program and not with a reference file: empty lists passed to
// export_person() and options left out on the command line must select the same guests and give
// the same bytes.
void TestCli::exportWithoutListsTakesKeyOne()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    db_pipe pipe;
    ExportListen rows;
    QCOMPARE(pipe.export_person(IdListe(), IdListe(), rows), 0);
    QCOMPARE(rows.size(), 3); // event 1, kind 1: Kowalska, Müller, Zbinden
    const QByteArray program = export_dateien::adressen(rows);
    QBuffer stdOut;
    stdOut.open(QIODevice::WriteOnly);
    QString out, err;
    QCOMPARE(run({"export", "adressen", "--db", db.name(), "-o", "-"}, &out, &err, &stdOut), 0);
    QCOMPARE(stdOut.data(), program);
}

// Rows whose arguments have to be refused before any work is done. A list is whole numbers parted
// by commas and nothing else, so "1;3", a piece of SQL and an empty list all fail. The others use
// an option with a command it does not belong to, or leave out something the command needs.
void TestCli::exportRefusesNonsense_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("semicolon") << QStringList{"export", "adressen", "--fest", "1;3", "-o", "x"}
                               << "--fest erwartet ganze Zahlen";
    QTest::newRow("statement") << QStringList{"export", "xml", "--nummer", "1) or (1=1", "-o", "x"}
                               << "--nummer erwartet ganze Zahlen";
    QTest::newRow("empty list") << QStringList{"export", "adressen", "--fest", "", "-o", "x"}
                                << "--fest erwartet ganze Zahlen";
    QTest::newRow("number kinds for birthdays")
        << QStringList{"export", "geburtstage", "--nummer", "1", "-o", "x"} << "--nummer gilt nicht";
    QTest::newRow("invited for addresses")
        << QStringList{"export", "adressen", "--nur-geladene", "-o", "x"} << "--nur-geladene gilt nur";
    QTest::newRow("no output") << QStringList{"export", "xml"} << "export braucht -o";
    QTest::newRow("unknown list") << QStringList{"export", "etiketten", "-o", "x"} << "adressen, geburtstage oder xml";
    QTest::newRow("list without export") << QStringList{"check", "--fest", "1"} << "gelten nur für export";
    // An export may write to "-", a PDF may not: it needs a file name.
    QTest::newRow("pdf to stdout") << QStringList{"pdf", "etiketten", "-o", "-"} << "pdf braucht -o DATEI.pdf";
    QTest::newRow("card without number") << QStringList{"pdf", "karte", "-o", "x.pdf"} << "karte NUMMER";
    QTest::newRow("number kinds for labels")
        << QStringList{"pdf", "etiketten", "--nummer", "1", "-o", "x.pdf"} << "--nummer gilt nur";
}

void TestCli::exportRefusesNonsense()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The rows name relative files such as "x" and "x.pdf". The working directory is moved to an
    // empty folder, so a file made in spite of the refusal would show up there. It is set back
    // before the first check, because a failing QCOMPARE leaves the function at once.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString out, err;
    const int status = run(args, &out, &err);
    QDir::setCurrent(saved);
    QCOMPARE(status, 2);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestCli::exportReportsAFileThatCannotBeWritten()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QTemporaryDir dir;
    QString out, err;
    // The folder "fehlt" does not exist, so the file cannot be opened while database and arguments
    // are in order. This must give status 1, failed work, and not the 2 of a wrong command line.
    QCOMPARE(run({"export", "geburtstage", "--db", db.name(), "-o", dir.filePath("fehlt/liste.txt")}, &out, &err), 1);
    QVERIFY2(err.endsWith(" Die Geburtstagsliste konte nicht erstellt werden\n"), qPrintable(err));
}

void TestCli::exportRefusedHalfWayKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("addresses") << "adressen" << " Exportdatei konnte nicht angelegt werden\n";
    QTest::newRow("xml") << "xml" << ". XML-Export kann nicht erstellt werden.\n";
}

// The rows stream into the file; a disk that refuses them half-way (a size
// limit, as a full disk would) leaves the earlier file as it was.
void TestCli::exportRefusedHalfWayKeepsEarlierFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, sentence);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QTemporaryDir dir;
    const QString file = dir.filePath("liste");
    // The earlier file is written while the size limit is not yet in force. Its short text differs
    // from any export, so a later comparison tells whether it was touched.
    QVERIFY(export_dateien::speichern(file, "earlier\r\n", nullptr));
    // Going over RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process and with it
    // the whole test run. With the signal ignored, write() fails with an error instead, which is
    // what the export has to cope with.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights. 64 bytes are less than the seeded guests need, so the write
    // fails after a part of it was accepted.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString out, err;
    const int status = run({"export", kind, "--fest", "1,2,3", "--nummer", "1,2", "--db", db.name(), "-o", file}, &out,
                           &err);
    // The limit holds for the whole process, including the test log and later tests. It is
    // therefore lifted right after the command and before the checks, which may leave the function
    // early.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QCOMPARE(status, 1);
    QVERIFY2(err.endsWith(sentence), qPrintable(err));
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier\r\n"));
    // The folder must hold the earlier file and nothing more: a half-written temporary file left
    // beside it would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"liste"});
}

void TestCli::dbOptionOverridesTheSettingsFile()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // Used alone, this name would make "check" fail, as the row "missing database" shows. Status 0
    // and the schema line together prove that --db replaced the name while the user and server
    // still came from the file.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", "gibt_es_nicht_17", "localhost"});
    QString out, err;
    QCOMPARE(run({"check", "--db", db.name()}, &out, &err), 0);
    QVERIFY2(out.contains("Schema: " + db.name() + "\n"), qPrintable(out));
}

// Provides main(). The macro needs the declaration of the class but not the bodies of its tests,
// so the definitions may go on below it. The include of the moc file has to remain in this source
// because the class is declared here and not in a header.
QTEST_MAIN(TestCli)
// An older database is adapted once: the postal codes become text with the
// stored digits unchanged, the version row is raised, a second run does
// nothing; afterwards a leading zero stays.
void TestCli::upgradeRunsOnceAndKeepsValues()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(makeOldLayout(db));
    QString out, err;
    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(out.trimmed(),
             "Datenbank " + db.name() + " von Aufbau 1.1.0.0 auf " + db_upgrade::aktuelle_version() + " angepasst.");
    QCOMPARE(db.value("select recht from rolle where name = 'ver_db'"), db_upgrade::aktuelle_version());
    QCOMPARE(db.value("select count(*) from rolle where name = 'ver_db'"), "1");
    // Type and content are checked apart: the column must be text now, and the values must read as
    // the same digits as before, without added zeros or blanks.
    QCOMPARE(plzColumnType(db), "varchar(10)");
    QCOMPARE(db.value("select group_concat(plz order by ort_pk) from ort"), "3000,4109");
    // The upgraded hand-over puts a guest on the list of each event.
    QVERIFY(db.exec("insert into person (person_pk, name, vorname, ort_fk, anrede_fk) values (901, 'Alt', 'Anna', 7, 1)"));
    QVERIFY(db.exec("insert into stimme (stimme_pk, art_stimme) values (902, 'Polterabend')"));
    QVERIFY(db.exec("call in_gastlist(901, 'Alt', 'Anna', 1)"));
    QVERIFY(db.exec("call in_gastlist(901, 'Alt', 'Anna', 902)"));
    // The same hand-over a second time must not put the guest on the list twice. The list read
    // below is "1,902"; a duplicate would make it "1,902,902".
    QVERIFY(db.exec("call in_gastlist(901, 'Alt', 'Anna', 902)"));
    QCOMPARE(db.value("select group_concat(fest_fk order by fest_fk) from gast where person_fk = 901"), "1,902");

    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 0);
    QCOMPARE(out.trimmed(), "Datenbank " + db.name() + " hat bereits den Aufbau " + db_upgrade::aktuelle_version() + ".");
    // The leading zero is the reason for the text column: in the integer column of the old layout
    // '04109' would have become 4109.
    QVERIFY(db.exec("insert into ort (plz, ortname) values ('04109', 'Leipzig')"));
    QCOMPARE(db.value("select plz from ort where plz like '0%'"), "04109");

    // A version this program does not know is left alone.
    QVERIFY(db.exec("update rolle set recht = '9.0.0.0' where name = 'ver_db'"));
    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 1);
    QVERIFY2(err.contains("9.0.0.0"), qPrintable(err));
}

// A database an earlier release adapted to 1.2.0.0 kept the hand-over of the
// first layout: the next step gives it the one of a new database.
void TestCli::upgradeMendsTheHandOverOfAnAdaptedDatabase()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(makeAdaptedLayout(db));
    // Makes sure that the fixture really lacks the new procedure. Without this the check after the
    // upgrade could pass although the upgrade did nothing.
    QVERIFY(!hasCurrentHandOver(db));
    QVERIFY(
        db.exec("insert into person (person_pk, name, vorname, ort_fk, anrede_fk) values (901, 'Alt', 'Anna', 7, 1)"));
    QVERIFY(db.exec("insert into stimme (stimme_pk, art_stimme) values (902, 'Polterabend')"));
    // The guest is put on the list of event 1 by the old procedure and on that of event 902 by the
    // new one, after the upgrade. The result "1,902" shows that the old entry survived and that
    // the new procedure accepts a second event for the same guest.
    QVERIFY(db.exec("call in_gastlist(901, 'Alt', 'Anna', 1)"));
    QString out, err;
    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 0);
    QCOMPARE(out.trimmed(),
             "Datenbank " + db.name() + " von Aufbau 1.2.0.0 auf " + db_upgrade::aktuelle_version() + " angepasst.");
    QCOMPARE(db.value("select recht from rolle where name = 'ver_db'"), db_upgrade::aktuelle_version());
    QVERIFY(hasCurrentHandOver(db));
    QVERIFY(db.exec("call in_gastlist(901, 'Alt', 'Anna', 902)"));
    QCOMPARE(db.value("select group_concat(fest_fk order by fest_fk) from gast where person_fk = 901"), "1,902");
    QCOMPARE(db.value("select plz from ort where ort_pk = 7"), "4109");
}

// The connection is killed when the new procedure is in place but the
// version row not yet raised: the run fails in German, the version stays,
// and the next run carries the step out once.
void TestCli::upgradeCutShortIsFinishedByTheNextRun()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(makeAdaptedLayout(db));
    QVERIFY(
        db.exec("insert into person (person_pk, name, vorname, ort_fk, anrede_fk) values (901, 'Alt', 'Anna', 7, 1)"));
    QVERIFY(db.exec("call in_gastlist(901, 'Alt', 'Anna', 1)"));
    // The hook gets the connection that is about to commit. Its server-side id has to be asked for
    // on that same connection, while the kill is sent over the administrator's. The commit that
    // follows then meets a dead connection.
    sql_util::beforeCommit = [](const QSqlDatabase &connection) {
        QSqlQuery id(connection);
        if (id.exec(QStringLiteral("select connection_id()")) && id.next())
            TestServer::adminExec(QStringLiteral("KILL CONNECTION ") + id.value(0).toString());
    };
    QString out, err;
    const int rc = run({"upgrade", db.name()}, &out, &err);
    // The hook is global, so it is taken off before the first check: a failing check returns at
    // once and would leave it to kill the connections of later tests. The second run below needs
    // it gone as well.
    sql_util::beforeCommit = nullptr;
    QCOMPARE(rc, 1);
    QVERIFY2(err.contains("Die Datenbank kann nicht angepasst werden."), qPrintable(err));
    QCOMPARE(db.value("select recht from rolle where name = 'ver_db'"), "1.2.0.0");
    QVERIFY(hasCurrentHandOver(db)); // the server committed the procedure on its own

    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 0);
    QCOMPARE(out.trimmed(),
             "Datenbank " + db.name() + " von Aufbau 1.2.0.0 auf " + db_upgrade::aktuelle_version() + " angepasst.");
    // group_concat joins all rows found, so a version row added instead of raised would show as
    // two versions with a comma. The comparison thus checks value and number of rows in one.
    QCOMPARE(db.value("select group_concat(recht) from rolle where name = 'ver_db'"),
             db_upgrade::aktuelle_version());
    QVERIFY(hasCurrentHandOver(db));
    QCOMPARE(db.value("select group_concat(fest_fk) from gast where person_fk = 901"), "1");
    QCOMPARE(db.value("select plz from ort where ort_pk = 7"), "4109");
}

// A database of the previous release gets households, replies, meals and
// allergens; its guests, events, assignments and flags stay as they were and
// the new fields are empty. A step cut short after some of its statements
// (the server committed them on its own) is finished by the next run.
void TestCli::upgradeAddsTheGuestModelAndKeepsGuests_data()
{
    // Statements of the upgrade step that are carried out by hand before the run. In the second
    // row the household table, the two columns and one foreign key exist already while the version
    // is still the old one; the upgrade has to pass over these and add the rest.
    QTest::addColumn<QStringList>("alreadyRan");
    QTest::newRow("previous release") << QStringList{};
    QTest::newRow("cut short after the columns")
        << QStringList{"create table haushalt (haushalt_pk mediumint(9) not null auto_increment primary key, "
                       "name varchar(100), anschrift varchar(300), briefanrede varchar(200))",
                       "alter table person add column haushalt_fk mediumint(9) null, "
                       "add column begleitung_von mediumint(9) null",
                       "alter table person add constraint fk_person_haushalt foreign key (haushalt_fk) "
                       "references haushalt (haushalt_pk) on delete set null"};
}

void TestCli::upgradeAddsTheGuestModelAndKeepsGuests()
{
    QFETCH(QStringList, alreadyRan);
    TestDatabase db;
    REQUIRE_DB(db);
    // The guests are entered first and the layout is taken back afterwards, so the old database
    // holds real data. The three guests differ in their flags, one has a birth date, and guest 12
    // is assigned to two events, so that mixed-up or lost values would be noticed.
    QVERIFY(db.exec("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')"));
    QVERIFY(db.exec("insert into person (person_pk, name, vorname, ort_fk, anrede_fk, eingeladen, geschenk, danke, "
                    "antwort, geburtsdatum) values (11, 'Müller', 'Anna', 1, 2, 1, 0, 1, 1, '1990-04-01'), "
                    "(12, 'Müller', 'Max', 1, 1, 0, 1, 0, 0, null), (13, 'Weber', 'Eva', 1, 2, 1, 1, 1, 0, null)"));
    QVERIFY(db.exec("insert into ordnung values (11, 1), (12, 1), (12, 2), (13, 2)"));
    QVERIFY(makePreviousLayout(db));
    QVERIFY(!hasGuestModel(db));
    // These have to come after makePreviousLayout() and the check that the guest model is absent,
    // as they bring back a part of that model.
    for (const QString &statement : alreadyRan)
        QVERIFY(db.exec(statement));
    // concat_ws leaves out null values, so a missing birth date is written as '-' to keep its
    // place. Guest 11 gives "11|Müller|Anna|1|2|1|0|1|1|1990-04-01", and the text of guest 12 ends
    // in "|0|-". The same query runs before and after the upgrade, so any changed field shows.
    const QString guests = "select group_concat(concat_ws('|', person_pk, name, vorname, ort_fk, anrede_fk, "
                           "eingeladen, geschenk, danke, antwort, ifnull(geburtsdatum, '-')) order by person_pk) "
                           "from person";
    const QString before = db.value(guests);
    const QString events = db.value("select group_concat(stimme_pk, art_stimme order by stimme_pk) from stimme");
    const QString lists = db.value("select group_concat(person_fk, ':', stimme_fk order by person_fk, stimme_fk) "
                                   "from ordnung");
    QString out, err;
    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(out.trimmed(), "Datenbank " + db.name() + " von Aufbau 1.2.1.0 auf " + db_upgrade::aktuelle_version() + " angepasst.");
    QCOMPARE(db.value("select recht from rolle where name = 'ver_db'"), db_upgrade::aktuelle_version());
    QVERIFY(hasGuestModel(db));
    QCOMPARE(db.value(guests), before);
    QCOMPARE(db.value("select group_concat(stimme_pk, art_stimme order by stimme_pk) from stimme"), events);
    QCOMPARE(db.value("select group_concat(person_fk, ':', stimme_fk order by person_fk, stimme_fk) from ordnung"),
             lists);
    // Counts guests with at least one of the four new fields set. "0" means that the upgrade
    // invented no values for existing guests.
    QCOMPARE(db.value("select count(*) from person where haushalt_fk is not null or begleitung_von is not null "
                      "or altersgruppe is not null or ernaehrung is not null"),
             "0");
    for (const char *table : {"haushalt", "antwort", "menue", "person_allergen"})
        QCOMPARE(db.count(QLatin1String(table)), 0);
    // The keys hold as in a new database: a household's end leaves its
    // members, a guest's end takes his companion and his replies along.
    QVERIFY(db.exec("insert into haushalt (haushalt_pk, name) values (5, 'Familie Müller')"));
    QVERIFY(db.exec("update person set haushalt_fk = 5 where person_pk in (11, 12)"));
    QVERIFY(db.exec("insert into person (person_pk, name, ort_fk, anrede_fk, begleitung_von) "
                    "values (14, 'Begleitung von Eva Weber', 1, 1, 13)"));
    QVERIFY(db.exec("insert into menue (menue_pk, fest_fk, name) values (1, 1, 'Fisch')"));
    // The same meal name for the same event must be refused, which shows that the unique key over
    // event and name came with the table.
    QVERIFY(!db.exec("insert into menue (fest_fk, name) values (1, 'Fisch')"));
    QVERIFY(db.exec("insert into antwort (person_fk, fest_fk, antwort, menue_fk) values (13, 2, 'Z', 1)"));
    // No guest has the number 99, so the foreign key has to refuse the reply.
    QVERIFY(!db.exec("insert into antwort (person_fk, fest_fk) values (99, 1)"));
    QVERIFY(db.exec("delete from haushalt where haushalt_pk = 5"));
    // Guests 11 and 12 were in the deleted household. The count of "2" says both that they still
    // exist and that their reference was set to null.
    QCOMPARE(db.value("select count(*) from person where person_pk in (11, 12) and haushalt_fk is null"), "2");
    QVERIFY(db.exec("delete from person where person_pk = 13"));
    // Guest 14 is the companion of 13 and goes with him, as does the reply of 13 to event 2, the
    // one row that was in "antwort".
    QCOMPARE(db.value("select count(*) from person where person_pk = 14"), "0");
    QCOMPARE(db.count("antwort"), 0);

    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 0);
    QCOMPARE(out.trimmed(), "Datenbank " + db.name() + " hat bereits den Aufbau " + db_upgrade::aktuelle_version() + ".");
}

// Someone made a table of the same name before (a helper's own list of
// replies): the step stops before it changes anything and names it.
void TestCli::upgradeStopsAtTablesMadeOtherwise_data()
{
    // "made" creates a table whose name the upgrade needs. In the first row person_fk is present
    // and so is not listed among the missing parts. In the second all columns fit and the unique
    // key alone is missing: without it a guest could have two replies for one event, so matching
    // columns are not enough.
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("message");
    QTest::newRow("replies with other columns")
        << "create table antwort (id int auto_increment primary key, person_fk int, text varchar(50))"
        << "Die Tabelle „antwort“ gibt es in der Datenbank schon, aber nicht so, wie das Programm sie braucht (es "
           "fehlt: fest_fk, eingeladen, gesendet, antwort, antwort_am, antwort_wie, menue_fk, eindeutiger Schlüssel "
           "(person_fk, fest_fk))";
    QTest::newRow("replies without their key")
        << "create table antwort (person_fk mediumint(9) not null, fest_fk mediumint(9) not null, eingeladen "
           "tinyint(1) not null default 1, gesendet date, antwort char(1) not null default 'O', antwort_am date, "
           "antwort_wie varchar(10), menue_fk mediumint(9))"
        << "(es fehlt: eindeutiger Schlüssel (person_fk, fest_fk))";
    QTest::newRow("meals not unique per event")
        << "create table menue (menue_pk mediumint(9) not null auto_increment primary key, fest_fk mediumint(9) not "
           "null, name varchar(30) not null)"
        << "Die Tabelle „menue“ gibt es in der Datenbank schon";
}

void TestCli::upgradeStopsAtTablesMadeOtherwise()
{
    QFETCH(QString, made);
    QFETCH(QString, message);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(makePreviousLayout(db));
    QVERIFY(db.exec(made));
    QString out, err;
    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 1);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(db.value("select recht from rolle where name = 'ver_db'") != "1.3.0.0");
    // Neither the household table nor the new column of "person" may exist, although the conflict
    // is about another table. This shows that the tables are examined before the first statement
    // of the step, since such statements cannot be rolled back.
    QCOMPARE(db.value("select count(*) from information_schema.tables where table_schema = database() and table_name "
                      "= 'haushalt'"),
             "0");
    QCOMPARE(db.value("select count(*) from information_schema.columns where table_schema = database() and "
                      "table_name = 'person' and column_name = 'haushalt_fk'"),
             "0");
}

// The server refuses the layout change (the account may not alter tables):
// the version row stays, nothing is half-changed, the reason goes to stderr.
void TestCli::upgradeRefusedLeavesVersion_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("plz"); // the column type before and after
    QTest::newRow("1.1.0.0: postal codes") << "1.1.0.0" << "int(11)";
    QTest::newRow("1.2.0.0: the hand-over only") << "1.2.0.0" << "varchar(10)";
}

void TestCli::upgradeRefusedLeavesVersion()
{
    QFETCH(QString, from);
    QFETCH(QString, plz);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(from == "1.1.0.0" ? makeOldLayout(db) : makeAdaptedLayout(db));
    const QString user = TestServer::uniqueName("gwup").left(30);
    QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'x'").arg(user)));
    // The account may read and write rows but may not change tables or procedures. Login and
    // version query therefore work, and the failure comes from the layout change itself.
    QVERIFY(TestServer::adminExec(
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO '%2'@'localhost'").arg(db.name(), user)));
    ScriptedInput pwd(false, {"x"});
    QString out, err;
    const int rc = runWith(pwd, {"upgrade", db.name(), "--user", user, "--password", "-"}, &out, &err);
    // The account is removed straight after the run and before any check, since a failing check
    // leaves the function and would leave the account on the server.
    TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user));
    QCOMPARE(rc, 1);
    QVERIFY2(err.contains("Die Datenbank kann nicht angepasst werden."), qPrintable(err));
    QCOMPARE(db.value("select recht from rolle where name = 'ver_db'"), from);
    QCOMPARE(plzColumnType(db), plz);
    QVERIFY(!hasCurrentHandOver(db));
}

// Names held twice by a database of the earlier layout are renamed before
// their keys come, and each renamed row is listed, also when the server then
// refuses the keys (the account may not alter tables): the rows keep their
// new names and the next run adds the keys without renaming again.
void TestCli::upgradeTellsTheNamesItRenamed()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(makeLayout131(db));
    // Differs from the existing "Hochzeit" in case only, and the place below from the existing
    // "Bern" by a leading blank only. Both count as the same name, so the later row, the one with
    // the higher number, is renamed by adding " (2)".
    QVERIFY(db.exec("insert into stimme (stimme_pk, art_stimme) values (5, 'HOCHZEIT')"));
    QVERIFY(db.exec("insert into ort (ort_pk, plz, ortname) values (6, '3000', ' Bern')"));
    const QStringList renamed{"Fest \"HOCHZEIT\" (Nr. 5) gab es mehrfach und heißt jetzt \"HOCHZEIT (2)\".",
                              "Ort \"3000 Bern\" (Nr. 6) gab es mehrfach und heißt jetzt \"3000 Bern (2)\"."};
    const QString user = TestServer::uniqueName("gwup").left(30);
    QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'x'").arg(user)));
    // UPDATE is granted, so the renaming succeeds; the right to alter tables is not, so adding the
    // keys fails. This gives the state between the two parts of the step.
    QVERIFY(TestServer::adminExec(
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO '%2'@'localhost'").arg(db.name(), user)));
    ScriptedInput pwd(false, {"x"});
    QString out, err;
    const int rc = runWith(pwd, {"upgrade", db.name(), "--user", user, "--password", "-"}, &out, &err);
    TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user));
    QCOMPARE(rc, 1);
    // Standard output must hold exactly these two lines, in this order, although the command
    // fails: the names are changed in the database by then, and the user has to learn of it.
    QCOMPARE(out.trimmed().split('\n'), renamed);
    QVERIFY2(err.contains("Die Datenbank kann nicht angepasst werden."), qPrintable(err));
    QCOMPARE(db.value("select recht from rolle where name = 'ver_db'"), "1.3.1.0");
    QCOMPARE(db.value("select group_concat(art_stimme order by stimme_pk) from stimme"), "Hochzeit,HOCHZEIT (2)");

    QCOMPARE(run({"upgrade", db.name()}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // The whole output is this one sentence. A second renaming would have put further lines in
    // front of it or given a name like "HOCHZEIT (2) (2)".
    QCOMPARE(out.trimmed(), "Datenbank " + db.name() + " von Aufbau 1.3.1.0 auf " + db_upgrade::aktuelle_version() +
                                " angepasst.");
    QCOMPARE(db.value("select group_concat(concat(plz, ' ', ortname) order by ort_pk) from ort"),
             "3000 Bern,3000 Bern (2)");
    // Differs from the stored "HOCHZEIT (2)" in case only. The refusal proves that the unique key
    // is there and that it ignores case.
    QVERIFY(!db.exec("insert into stimme (art_stimme) values ('hochzeit (2)')"));
}

void TestCli::pdfWritesTheProgramsDocument_data()
{
    QTest::addColumn<QStringList>("args");
    // Each row pairs the arguments with the call the program itself makes for the same document.
    // The lambdas are wrapped in std::function by hand because a table cell must have exactly the
    // type of its column, and a bare lambda has a type of its own.
    QTest::addColumn<std::function<void(db_pipe &)>>("program");
    QTest::newRow("guest list") << QStringList{"gaesteliste", "--fest", "1,2", "--nummer", "1,3", "--nur-geladene"}
                                << std::function<void(db_pipe &)>([](db_pipe &p) {
                                       p.print_mListe(IdListe({1, 2}), IdListe({1, 3}), true, true);
                                   });
    QTest::newRow("labels") << QStringList{"etiketten", "--fest", "1,3"}
                            << std::function<void(db_pipe &)>(
                                   [](db_pipe &p) { p.print_etikette(IdListe({1, 3}), false); });
    QTest::newRow("birthdays") << QStringList{"geburtstage", "--fest", "1,2,3"}
                               << std::function<void(db_pipe &)>(
                                      [](db_pipe &p) { p.print_geb_list(false, IdListe({1, 2, 3}), true); });
    QTest::newRow("card") << QStringList{"karte", "2"}
                          << std::function<void(db_pipe &)>([](db_pipe &p) { p.print_person(2, true); });
}

void TestCli::pdfWritesTheProgramsDocument()
{
    QFETCH(QStringList, args);
    QFETCH(std::function<void(db_pipe &)>, program);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QTemporaryDir dir;
    const QString cli = dir.filePath("cli.pdf"), ours = dir.filePath("programm.pdf");
    {
        report_ausgabe::DateiAusgabe datei(ours);
        // The output target is set globally by pointer and the object lives in this block only. It
        // has to be taken off again before the block ends, or later printing would use a destroyed
        // object.
        report_ausgabe::setAusgabe(&datei);
        db_pipe pipe;
        program(pipe);
        report_ausgabe::setAusgabe(nullptr);
        QCOMPARE(datei.written, 1);
    }
    // The command line opens a data module of its own.
    QString out, err;
    // Runs after the block above, when the program's own pipe is gone and the output target has
    // been reset, so the two documents are made independently of each other.
    QCOMPARE(run(QStringList{"pdf"} + args + QStringList{"--db", db.name(), "-o", cli}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // Rows that tie on the statement's sort keys may come in either order,
    // so the words are compared by page, text and column, and the rows by place.
    const auto key = [](const QList<PdfWord> &words, bool places) {
        // With places unset a word becomes page, text and x, for example "1 Bern 56.7"; with
        // places set just page and y, such as "1 120.5". Two tied rows that change places leave
        // both sorted lists equal, while a missing word, a shifted column or a changed row height
        // does not. One decimal absorbs small rounding differences.
        QStringList keys;
        for (const PdfWord &w : words)
            keys << (places ? QStringLiteral("%1 %2").arg(w.page).arg(w.y, 0, 'f', 1)
                            : QStringLiteral("%1 %2 %3").arg(w.page).arg(w.text).arg(w.x, 0, 'f', 1));
        keys.sort();
        return keys;
    };
    const QList<PdfWord> a = pdfWords(cli), b = pdfWords(ours);
    // Two unreadable or blank files would give two empty lists and compare equal, so a minimum of
    // words is asked for first.
    QVERIFY(a.size() > 5);
    QCOMPARE(key(a, false), key(b, false));
    QCOMPARE(key(a, true), key(b, true));
    // The creation date is not among these fields, as the two files are made one after the other
    // and may differ in it.
    for (const char *key : {"Title", "Author", "Subject", "Creator", "Producer", "Pages"})
        QCOMPARE(pdfInfo(cli, key), pdfInfo(ours, key));
}

void TestCli::cardOfNoGuestIsAnError_data()
{
    QTest::addColumn<QString>("nummer");
    QTest::newRow("unknown number") << "999999";
    QTest::newRow("zero") << "0";
}

// A number no guest has gives no empty card: the German reason, status 1
// and no file (an earlier one stays as it was).
void TestCli::cardOfNoGuestIsAnError()
{
    QFETCH(QString, nummer);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(seedExportData(db));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("karte.pdf"), earlier = dir.filePath("frueher.pdf");
    QString out, err;
    QCOMPARE(run({"pdf", "karte", nummer, "--db", db.name(), "-o", pdf}, &out, &err), 1);
    // The whole of stderr is compared, so the message has to name the number asked for, and
    // nothing else may be printed.
    QCOMPARE(err, "Einen Gast mit der Nummer " + nummer + " gibt es nicht. Karteikarte kann nicht gedruckt werden\n");
    QVERIFY(!QFile::exists(pdf));
    {
        // The inner block closes the file before the command runs, so its content is on the disk
        // by then. The second run is aimed at this file.
        QFile f(earlier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("frueher");
    }
    QCOMPARE(run({"pdf", "karte", nummer, "--db", db.name(), "-o", earlier}, &out, &err), 1);
    QFile f(earlier);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("frueher"));
    // The list of the folder also covers the first run: neither "karte.pdf" nor a temporary file
    // may have appeared since.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"frueher.pdf"});
}

void TestCli::unreadableSettingsStop_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    // Together with a database name these options give the whole connection, so DB.ini is not
    // needed and the command must work despite the damage. The row with "--user" alone is the
    // counterpart: the rest would have to come from the unreadable file, so it stops.
    const QStringList whole{"--user", "root", "--password", "-", "--server", "localhost"};
    // "FILE" and "DB" are placeholders, since neither the path nor the name of the database is
    // known when the table is built. The test puts the real ones in.
    QTest::newRow("damaged key file, sichern") << "key" << QStringList{"sichern", "FILE"} << 1;
    QTest::newRow("damaged key file, scripted restore")
        << "key" << QStringList{"wiederherstellen", "FILE", "--force", "--yes"} << 1;
    QTest::newRow("DB.ini cannot be read, check") << "file" << QStringList{"check"} << 1;
    QTest::newRow("only part of the connection given") << "key" << QStringList{"check", "--user", "root"} << 1;
    QTest::newRow("whole connection on the command line") << "key" << QStringList{"check", "DB"} + whole << 0;
    QTest::newRow("whole connection, backup") << "file" << QStringList{"sichern", "FILE", "--db", "DB"} + whole << 0;
}

// A DB.ini that exists but cannot be read stops every command: going on with
// the built-in defaults would back up or empty another database.
void TestCli::unreadableSettingsStop()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Bleibt')"));
    QTemporaryDir dir;
    const QString file = dir.filePath("sicherung.sql");
    QString out, err;
    // A backup to restore from, made while the settings could still be read.
    db_ini::write(db_ini::fileName(), DbSettings{"root", "nicht leer", db.name(), "localhost"});
    // The password is read from the input here, so this run does not use the one just stored in
    // DB.ini.
    QCOMPARE(run({"sichern", file, "--db", db.name(), "--password", "-"}, &out, &err), 0);
    // This guest is not in the backup. If a restore ran in spite of the damage he would be gone,
    // and the count of two guests at the end would fail.
    QVERIFY(db.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Neuer als die Sicherung')"));
    QFile::remove(file + ".alt");
    // The backup is moved aside so that the name is free: for "sichern" a file found there at the
    // end can only have been written by the refused command. The restore row gets it back further
    // down, as it has to fail because of the settings and not for want of a file.
    QVERIFY(QFile::rename(file, file + ".alt"));
    if (damage == "key") {
        QFile key(platform::keyFilePath());
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("kaputt");
    } else {
        QVERIFY(QFile::remove(db_ini::fileName()));
        QVERIFY(QDir().mkpath(db_ini::fileName())); // exists, but no file can be read from it
    }
    if (args.contains("wiederherstellen"))
        QVERIFY(QFile::rename(file + ".alt", file));
    // The anchors make sure that an argument is replaced only when it is the placeholder and
    // nothing more.
    args.replaceInStrings(QRegularExpression("^FILE$"), file);
    args.replaceInStrings(QRegularExpression("^DB$"), db.name());

    QCOMPARE(run(args, &out, &err), status);
    if (status == 0) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
        return;
    }
    QVERIFY2(err.contains("Datenbankeinstieg kann nicht ermittelt werden."), qPrintable(err));
    QVERIFY2(err.contains("bricht ab"), qPrintable(err));
    QVERIFY(out.isEmpty());
    // Both guests must still be there: the restore has neither emptied the database nor put back
    // the state with one guest.
    QCOMPARE(db.value("select count(*) from person where name in ('Bleibt', 'Neuer als die Sicherung')"), "2");
    if (args.first() == "sichern")
        QVERIFY(!QFile::exists(file));
}

// Ctrl+C while the password is typed: the terminal gets its echo back.
void TestCli::ctrlCAtPasswordPromptGivesEchoBack()
{
    // A pseudo terminal is needed because the echo is a property of the terminal and Ctrl+C is
    // turned into a signal by it; ScriptedInput can show neither. The test holds the master side,
    // which acts as keyboard and screen.
    int master = -1, slave = -1;
    QCOMPARE(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // A process can take a controlling terminal only as leader of a session that has none, so
        // setsid() has to come before TIOCSCTTY. Without a controlling terminal the Ctrl+C
        // character would raise no signal in the program.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        execl(GASTWERK_CLI, "gastwerk-cli", "check", "--password", "-", static_cast<char *>(nullptr));
        // Reached only if execl() fails. _exit() skips the exit handlers and buffers copied from
        // the test process, which a plain exit() would run a second time.
        _exit(127);
    }
    QVERIFY(pid > 0);
    // Each step waits for what the program does next, however slowly a
    // loaded machine lets it; the limit only ends a program that hangs.
    const int limit = 60000;
    QByteArray seen;
    (void)QTest::qWaitFor(
        [&] {
            // The short timeout lets the function return to qWaitFor(), which checks the limit
            // between calls. A plain read() would block for good if the program printed nothing.
            // The text is collected in "seen", as the prompt may arrive in pieces.
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buffer[256];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    seen.append(buffer, n);
            }
            return seen.contains("Passwort: ");
        },
        limit);
    QVERIFY2(seen.contains("Passwort: "), seen.constData());
    termios t{};
    // The prompt is shown before the echo goes off: wait for that.
    (void)QTest::qWaitFor([&] { return tcgetattr(slave, &t) == 0 && !(t.c_lflag & ECHO); }, limit);
    QVERIFY(!(t.c_lflag & ECHO));
    // The byte 3 is what a terminal sends for Ctrl+C. Written to the master side it counts as
    // typed, and the terminal sends SIGINT to the program in the foreground.
    QCOMPARE(write(master, "\x03", 1), 1);
    int status = 0;
    (void)QTest::qWaitFor([&] { return waitpid(pid, &status, WNOHANG) != 0; }, limit);
    if (!WIFSIGNALED(status) && !WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        QFAIL("gastwerk-cli did not stop on Ctrl+C");
    }
    // The program has to end by the signal itself and not with an exit status of its own, so that
    // a calling shell can tell that it was interrupted.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    // The settings belong to the terminal and outlast the program. They can be read here because
    // the test kept its own slave side open, so this has to come before the close() calls below.
    QCOMPARE(tcgetattr(slave, &t), 0);
    close(master);
    close(slave);
    QVERIFY(t.c_lflag & ECHO);
}

#include "tst_cli.moc"
