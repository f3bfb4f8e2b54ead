#include "db/main_dm.h"
#include "db/script_runner.h"

#include <QTest>

class TestScriptRunner : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void schemaScriptSplitsIntoItsStatements();
    void createSchemaQuotesTheName_data();
    void createSchemaQuotesTheName();
};

void TestScriptRunner::split_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("plain") << "select 1;\nselect 2;" << QStringList{"select 1", "select 2"};
    QTest::newRow("no final delimiter") << "select 1;\nselect 2" << QStringList{"select 1", "select 2"};
    QTest::newRow("comment lines") << "-- heading\nselect 1;\n  -- indented\nselect 2;"
                                   << QStringList{"select 1", "select 2"};
    QTest::newRow("comment after code") << "select 1; -- it's a comment\nselect 2;"
                                        << QStringList{"select 1", "select 2"};
    QTest::newRow("multi-line") << "create table t (\n  a int\n);" << QStringList{"create table t (\n  a int\n)"};
    QTest::newRow("delimiter in quotes") << "insert into t values ('a;b', \"c;d\", `e;f`);"
                                         << QStringList{"insert into t values ('a;b', \"c;d\", `e;f`)"};
    QTest::newRow("escaped quote") << "select 'it\\'s; fine';" << QStringList{"select 'it\\'s; fine'"};
    QTest::newRow("doubled quote") << "select 'it''s; fine';" << QStringList{"select 'it''s; fine'"};
    QTest::newRow("delimiter switch")
        << "DELIMITER ;;\ncreate procedure p() begin select 1; select 2; end ;;\nDELIMITER ;\nselect 3;"
        << QStringList{"create procedure p() begin select 1; select 2; end", "select 3"};
    QTest::newRow("lower-case delimiter command") << "delimiter //\nselect 1; select 2//\ndelimiter ;\nselect 3;"
                                                  << QStringList{"select 1; select 2", "select 3"};
    QTest::newRow("crlf") << "select 1;\r\nselect 2;\r\n" << QStringList{"select 1", "select 2"};
    QTest::newRow("double dash without blank is an operator") << "select 1--1;" << QStringList{"select 1--1"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only comments") << "-- a\n-- b\n" << QStringList{};
}

void TestScriptRunner::split()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(script_runner::split(script), statements);
}

void TestScriptRunner::schemaScriptSplitsIntoItsStatements()
{
    const QStringList statements = script_runner::split(Tdm_main::scr_create_db);
    // Checks off and on, 15 tables dropped and created, 3 views dropped and
    // created, 3 procedures dropped and created, 8 rows.
    QCOMPARE(statements.size(), 2 + 30 + 6 + 6 + 8);
    QVERIFY(statements.at(1).startsWith("DROP TABLE IF EXISTS `stimme`"));
    QVERIFY(statements.at(41).startsWith("CREATE PROCEDURE `in_gastlist`"));
    QVERIFY(statements.at(41).endsWith("END"));
    QVERIFY(statements.last().startsWith("INSERT INTO `ort`"));
    QVERIFY(script_runner::split(Tdm_main::scr_new_index).isEmpty());
}

void TestScriptRunner::createSchemaQuotesTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "feierbuch" << "`feierbuch`";
    QTest::newRow("backtick") << "we`ird; drop" << "`we``ird; drop`";
    QTest::newRow("only backticks") << "``" << "``````";
}

void TestScriptRunner::createSchemaQuotesTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    const QStringList statements = script_runner::split(Tdm_main::scr_create_schema(name));
    QCOMPARE(statements, (QStringList{"CREATE DATABASE IF NOT EXISTS " + quoted + " CHARACTER SET utf8mb4", "USE " + quoted}));
}

QTEST_GUILESS_MAIN(TestScriptRunner)
#include "tst_script_runner.moc"
