#include "cli/cli_commands.h"
#include "db/main_dm.h"
#include "test_env.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// gastwerk-cli sichern / wiederherstellen against the test server: what is
// played back must be the database that was saved, table by table.
class TestSicherung : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripKeepsEveryTable();
    void restoreRefuses_data();
    void restoreRefuses();
    void forceReplacesContent();

private:
    int run(const QStringList &args, QString *err = nullptr);
    // Everything a database holds, as lines: per table and view its
    // definition and its rows in a fixed order, per routine its definition.
    // The database's own name is written as "DB".
    QStringList contents(const QString &db);
    bool fill(TestDatabase &db);
    void drop(const QString &db);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_dropLater;
};

namespace {

class NoInput : public CliInput
{
public:
    bool isTerminal() const override { return false; }
    QString readLine(bool) override { return QString(); }
};

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.userType() == QMetaType::QByteArray)
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

} // namespace

void TestSicherung::init()
{
    m_home = std::make_unique<TempHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSicherung::cleanup()
{
    for (const QString &db : std::as_const(m_dropLater))
        drop(db);
    m_dropLater.clear();
    m_dir.reset();
    m_home.reset();
}

int TestSicherung::run(const QStringList &args, QString *err)
{
    QString out, errText;
    QTextStream o(&out), e(&errText);
    NoInput in;
    const int status = runCli(QStringList{"gastwerk-cli", "--user", "root"} + args, o, e, in);
    e.flush();
    if (err)
        *err = errText;
    return status;
}

void TestSicherung::drop(const QString &db)
{
    TestServer::adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(db));
}

QStringList TestSicherung::contents(const QString &db)
{
    QStringList lines;
    const QString name = QStringLiteral("contents_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        con.setHostName(TestServer::host());
        con.setUserName(TestServer::user());
        con.setPassword(TestServer::password());
        con.setDatabaseName(db);
        if (!con.open())
            return {con.lastError().text()};
        QSqlQuery q(con);
        const QString id = Tdm_main::quoteIdentifier(db);
        auto normal = [&](QString text) { return text.replace(id, QStringLiteral("DB")); };
        q.exec(QStringLiteral("select table_name, table_type from information_schema.tables "
                              "where table_schema = database() order by table_name"));
        QList<QPair<QString, QString>> tables;
        while (q.next())
            tables.append({q.value(0).toString(), q.value(1).toString()});
        for (const auto &[table, type] : tables) {
            const QString t = Tdm_main::quoteIdentifier(table);
            lines << type + QLatin1Char(' ') + table;
            if (q.exec(QStringLiteral("show create table ") + t) && q.next())
                lines << normal(q.value(1).toString());
            QStringList rows;
            if (!q.exec(QStringLiteral("select * from ") + t))
                rows << q.lastError().text();
            while (q.next()) {
                QStringList row;
                for (int c = 0; c < q.record().count(); ++c)
                    row << valueText(q.value(c));
                rows << row.join(QLatin1Char('|'));
            }
            rows.sort();
            lines << rows;
        }
        q.exec(QStringLiteral("select routine_name, routine_type from information_schema.routines "
                              "where routine_schema = database() order by routine_name"));
        QList<QPair<QString, QString>> routines;
        while (q.next())
            routines.append({q.value(0).toString(), q.value(1).toString()});
        for (const auto &[routine, type] : routines) {
            if (q.exec(QStringLiteral("show create ") + type + QLatin1Char(' ') + Tdm_main::quoteIdentifier(routine)) &&
                q.next())
                lines << type + QLatin1Char(' ') + normal(q.value(2).toString());
        }
        con.close();
    }
    QSqlDatabase::removeDatabase(name);
    return lines;
}

// A row in every table, with what a dump can get wrong: umlauts, line
// breaks, quotes, NULLs, the zero date, bit flags, gaps in the keys.
bool TestSicherung::fill(TestDatabase &db)
{
    const QStringList statements{
        "insert into ort (plz, ortname) values (8000, 'Zürich'), (NULL, 'Ort \"ohne\" PLZ')",
        "insert into stimme (art_stimme) values ('Hochzeit ÄÖÜ')",
        "insert into person (ort_fk, anrede_fk, name, vorname, strasse, geburtsdatum, eintritsjahr, eingeladen, "
        "haus_nr, geworben, bemerkung, adr_zusatz, geschenk, danke, antwort) values "
        "(2, 2, 'Müller', 'Käthi', 'Bahnhofstrasse', '1961-04-23', 1988, 1, '12a', 'Verein', "
        "'erste Zeile\\r\\nzweite; mit \\'Apostroph\\'', 'c/o Meier', 0, 1, 1), "
        "(1, 1, 'O\\'Neill', NULL, NULL, '1899-12-30', NULL, 0, NULL, NULL, NULL, NULL, 1, 0, 0)",
        "delete from person where name = 'O\\'Neill'",
        "insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Nach der Lücke')",
        "insert into telefon (person_fk, nummer_fk, nummer) select person_pk, 1, '079 111 22 33' from person",
        "insert into geschenk (person_fk, was, wan, danke) select person_pk, 'Vase', '2016-12-24', b'1' from person",
        "insert into geschenk (person_fk, was, wan, danke) select min(person_pk), 'Buch', NULL, b'0' from person",
        "insert into ordnung (PERSON_FK, STIMME_FK) select person_pk, 2 from person",
        "insert into kategorie (fest_fk, opt_name, wertung) values (1, 'Tisch 1', 3)",
        "insert into gast (fest_fk, person_fk, id, name, vorname, punkte) "
        "select 2, person_pk, person_pk, name, vorname, 7 from person",
    };
    for (const QString &s : statements) {
        QString error;
        if (!db.exec(s, &error)) {
            qWarning("%s: %s", qPrintable(s), qPrintable(error));
            return false;
        }
    }
    return true;
}

void TestSicherung::roundTripKeepsEveryTable()
{
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    const QStringList saved = contents(source.name());
    // No table is empty, so every one is compared with rows in it.
    for (const char *table : {"anrede", "gast", "geschenk", "kategorie", "nummer", "ordnung", "ort", "person", "rolle",
                              "stimme", "telefon"})
        QVERIFY2(source.count(QString::fromLatin1(table)) > 0, table);

    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(QFile(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFileDevice::Permissions());

    const QString target = TestServer::uniqueName("gwback");
    m_dropLater << target;
    QCOMPARE(run({"wiederherstellen", file, "--db", target}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    const QStringList restored = contents(target);
    QVERIFY(saved.size() > 40);
    QCOMPARE(restored, saved);
}

void TestSicherung::restoreRefuses_data()
{
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("non-empty without --force") << QString() << false << "ist nicht leer";
    QTest::newRow("not a dump, even with --force") << "drop table person;\n" << true << "keine Sicherung";
    QTest::newRow("missing file, even with --force") << "-" << true << "kann nicht gelesen werden";
}

// A refusal changes nothing: the target database keeps all its guests.
void TestSicherung::restoreRefuses()
{
    QFETCH(QString, fileText);
    QFETCH(bool, force);
    QFETCH(QString, errorPart);
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(fill(target));
    const QStringList before = contents(target.name());

    QString file = m_dir->filePath("sicherung.sql");
    QString err;
    if (fileText.isNull()) {
        TestDatabase other;
        REQUIRE_DB(other);
        QCOMPARE(run({"sichern", file, "--db", other.name()}, &err), 0);
    } else if (fileText == QLatin1String("-")) {
        file = m_dir->filePath("gibt-es-nicht.sql");
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fileText.toUtf8());
    }
    QStringList args{"wiederherstellen", file, "--db", target.name()};
    if (force)
        args << "--force";
    QCOMPARE(run(args, &err), 1);
    QVERIFY2(err.contains(errorPart), qPrintable(err));
    QCOMPARE(contents(target.name()), before);
}

void TestSicherung::forceReplacesContent()
{
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(target.exec("insert into stimme (art_stimme) values ('nur im Ziel')"));
    const QString file = m_dir->filePath("gaeste.sql");
    QCOMPARE(run({"sichern", file, "--db", source.name()}), 0);
    QString err;
    QCOMPARE(run({"wiederherstellen", file, "--db", target.name(), "--force"}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(contents(target.name()), contents(source.name()));
}

QTEST_GUILESS_MAIN(TestSicherung)
#include "tst_sicherung.moc"
