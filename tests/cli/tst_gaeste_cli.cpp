#include "cli/cli_commands.h"
#include "data/gaeste.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// menue, antwort, zahlen, haushalt and export antworten of gastwerk-cli, run
// as a user runs them, with the rows checked afterwards.
class TestGaesteCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headCountsOfASeededWeddingMatchSql();
    void repliesAndMealsWriteTheirRows();
    void householdPrintsItsAddressLines();
    void exportWritesOneRowPerGuest_data();
    void exportWritesOneRowPerGuest();
    void exportKeepsHostileCellsText_data();
    void exportKeepsHostileCellsText();
    void refusedChangesNothing_data();
    void refusedChangesNothing();
    void readOnlyLevelSeesButDoesNotChange();

private:
    int run(const QStringList &args);
    void seedWedding();
    QString sql(const QString &query) { return m_db->value(query); }

    QString m_out, m_err;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestDatabase> m_db;
};

void TestGaesteCli::init()
{
    gaeste::heute = [] { return QDate(2030, 6, 15); };
    m_home = std::make_unique<TempHome>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    db_ini::write(db_ini::fileName(), DbSettings{"root", "", m_db->name(), "localhost"});
}

void TestGaesteCli::cleanup()
{
    m_db.reset();
    m_home.reset();
    gaeste::heute = [] { return QDate::currentDate(); };
}

int TestGaesteCli::run(const QStringList &args)
{
    m_out.clear();
    m_err.clear();
    QTextStream o(&m_out), e(&m_err);
    CliInput in;
    const int rc = runCli(QStringList{"gastwerk-cli"} + args, o, e, in, nullptr);
    o.flush();
    e.flush();
    return rc;
}

// 60 guests of a wedding ("Hochzeit", event 1) and 12 of them also on the
// eve ("Polterabend", event 2): couples in households, children by birth
// date and by choice, companions, allergens, a few not invited; replies
// and meals given with the command line.
void TestGaesteCli::seedWedding()
{
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')"));
    for (int i = 1; i <= 60; ++i) {
        const QString born = i % 9 == 0 ? "'2020-05-01'" : i % 11 == 0 ? "'2012-06-16'" : i % 12 == 0 ? "'2012-06-15'"
                                                                                                       : "null";
        QVERIFY(m_db->exec(QString("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, geburtsdatum, "
                                   "altersgruppe) values (%1, 1, %2, 'Gast%3', 'V%1', %4, %5)")
                               .arg(i)
                               .arg(i % 2 + 1)
                               .arg(i / 2)
                               .arg(born, i % 17 == 0 ? "'K'" : i % 9 == 0 && i % 2 ? "'E'" : "null")));
        QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(i)));
        if (i % 5 == 0)
            QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 2)").arg(i)));
        if (i % 4 == 0 || i % 6 == 0)
            QVERIFY(m_db->exec(QString("insert into person_allergen values (%1, %2)").arg(i).arg(i % 14 + 1)));
        if (i % 8 == 0)
            QVERIFY(m_db->exec(QString("insert ignore into person_allergen values (%1, 7)").arg(i)));
    }
    QVERIFY(m_db->exec("insert into antwort (person_fk, fest_fk, eingeladen) values (13, 1, 0), (26, 1, 0)"));
    QCOMPARE(run({"menue", "Hochzeit", "Fleisch,Fisch,Vegetarisch,Kinderteller"}), 0);
    QCOMPARE(run({"menue", "2", "Buffet"}), 0);
    // Six companions, made as the card makes them: on their host's events.
    for (int i = 2; i <= 60; i += 10) {
        QVERIFY(m_db->exec(QString("insert into person (person_pk, ort_fk, anrede_fk, name, begleitung_von) values "
                                   "(%1, 1, 1, 'Begleitung von V%2', %2)")
                               .arg(100 + i)
                               .arg(i)));
        QVERIFY(m_db->exec(QString("insert into ordnung select %1, stimme_fk from ordnung where person_fk = %2")
                               .arg(100 + i)
                               .arg(i)));
    }
    for (int i = 1; i < 40; i += 4)
        QCOMPARE(run({"haushalt", QString("%1,%2").arg(i).arg(i + 1)}), 0);
    const char *meals[] = {"Fleisch", "Fisch", "Vegetarisch", "Kinderteller"};
    for (int m = 0; m < 4; ++m) {
        QStringList yes;
        for (int i = m + 1; i <= 60; i += 4)
            if (i % 3 != 0 && i != 13 && i != 26)
                yes << QString::number(i);
        QCOMPARE(run({"antwort", "Hochzeit", yes.join(','), "zugesagt", "--menue", meals[m]}), 0);
    }
    QCOMPARE(run({"antwort", "1", "3,6,9,12,15,18,21,24,27", "abgesagt"}), 0);
    QCOMPARE(run({"antwort", "Polterabend", "5,10,15,20", "zugesagt", "--menue", "Buffet"}), 0);
    QCOMPARE(run({"antwort", "Polterabend", "25", "abgesagt"}), 0);
    // One who said yes changes his mind.
    QCOMPARE(run({"antwort", "Hochzeit", "7", "abgesagt"}), 0);
}

// The head counts of the command line against counts the test makes with
// plain SQL of its own over the same rows.
void TestGaesteCli::headCountsOfASeededWeddingMatchSql()
{
    seedWedding();
    if (QTest::currentTestFailed())
        return;
    for (const QString fest : {"1", "2"}) {
        QCOMPARE(run({"zahlen", fest == "1" ? "Hochzeit" : "Polterabend"}), 0);
        QVERIFY2(m_err.isEmpty(), qPrintable(m_err));
        const QString onList = "from ordnung o join person p on p.person_pk = o.person_fk where o.stimme_fk = " + fest;
        const QString yes = onList + " and exists (select 1 from antwort a where a.person_fk = o.person_fk and "
                                     "a.fest_fk = o.stimme_fk and a.eingeladen = 1 and a.antwort = 'Z')";
        QStringList expected{
            "Eingeladen: " + sql("select count(*) " + onList + " and not exists (select 1 from antwort a where "
                                                               "a.person_fk = o.person_fk and a.fest_fk = o.stimme_fk "
                                                               "and a.eingeladen = 0)"),
            "Zugesagt: " + sql("select count(*) " + yes),
            "Abgesagt: " + sql("select count(*) from antwort a join ordnung o on o.person_fk = a.person_fk and "
                               "o.stimme_fk = a.fest_fk where a.fest_fk = " + fest +
                               " and a.eingeladen = 1 and a.antwort = 'A'"),
            "Offen: " + sql("select count(*) " + onList + " and not exists (select 1 from antwort a where a.person_fk "
                                                          "= o.person_fk and a.fest_fk = o.stimme_fk and "
                                                          "(a.eingeladen = 0 or a.antwort <> 'O'))"),
            "Erwachsene: " + sql("select count(*) " + yes + " and (p.altersgruppe = 'E' or (p.altersgruppe is null "
                                                            "and (p.geburtsdatum is null or p.geburtsdatum <= "
                                                            "'2012-06-15')))"),
            "Kinder: " + sql("select count(*) " + yes + " and (p.altersgruppe = 'K' or (p.altersgruppe is null and "
                                                        "p.geburtsdatum > '2012-06-15'))")};
        const QStringList meals =
            sql("select group_concat(m.name, ':', (select count(*) from antwort a join ordnung o on o.person_fk = "
                "a.person_fk and o.stimme_fk = a.fest_fk where a.menue_fk = m.menue_pk and a.antwort = 'Z' and "
                "a.eingeladen = 1) order by m.menue_pk separator '|') from menue m where m.fest_fk = " + fest)
                .split('|');
        for (const QString &m : meals)
            expected << "Menü " + m.section(':', 0, 0) + ": " + m.section(':', 1);
        const QString perAllergen =
            sql("select group_concat(pa.allergen, ':', (select count(*) from person_allergen x join antwort a on "
                "a.person_fk = x.person_fk and a.fest_fk = " + fest +
                " and a.antwort = 'Z' and a.eingeladen = 1 join ordnung o on o.person_fk = x.person_fk and "
                "o.stimme_fk = " + fest + " where x.allergen = pa.allergen) order by pa.allergen separator '|') "
                "from (select distinct allergen from person_allergen) pa");
        for (const QString &a : perAllergen.split('|', Qt::SkipEmptyParts))
            if (a.section(':', 1) != "0")
                expected << "Allergen " + gaeste::allergene().at(a.section(':', 0, 0).toInt() - 1) + ": " +
                                a.section(':', 1);
        QCOMPARE(m_out.split('\n', Qt::SkipEmptyParts), expected);
    }
    // The numbers themselves, so that a fault shared by both sides shows too.
    QCOMPARE(run({"zahlen", "Hochzeit"}), 0);
    QCOMPARE(m_out.split('\n').mid(0, 4), QStringList({"Eingeladen: 64", "Zugesagt: 41", "Abgesagt: 11", "Offen: 12"}));
}

void TestGaesteCli::repliesAndMealsWriteTheirRows()
{
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values (1, 1, 2, 'Müller', "
                       "'Anna'), (2, 1, 1, 'Müller', 'Max'), (3, 1, 1, 'Weber', 'Tim')"));
    QVERIFY(m_db->exec("insert into ordnung values (1, 1), (2, 1), (3, 1)"));
    QVERIFY(m_db->exec("insert into antwort (person_fk, fest_fk, gesendet, antwort_wie) values (2, 1, '2030-01-10', "
                       "'Brief')"));
    QCOMPARE(run({"menue", "Hochzeit", "Fleisch,Fisch"}), 0);
    QCOMPARE(m_out, "Menüs: Fleisch, Fisch\n");
    QCOMPARE(run({"--db", m_db->name(), "menue", "1", "Fisch,Vegetarisch"}), 0);
    QCOMPARE(m_out, "Menüs: Fleisch, Fisch, Vegetarisch\n");
    QCOMPARE(run({"antwort", "Hochzeit", "1,2", "zugesagt", "--menue", "Fisch"}), 0);
    QCOMPARE(m_out, "2 Gäste: zugesagt\n");
    QCOMPARE(run({"antwort", "Hochzeit", "3", "abgesagt"}), 0);
    QCOMPARE(sql("select group_concat(concat_ws('|', a.person_fk, a.antwort, ifnull(m.name, '-'), "
                 "ifnull(a.antwort_am, '-'), ifnull(a.gesendet, '-'), ifnull(a.antwort_wie, '-')) order by "
                 "a.person_fk separator ' ') from antwort a left join menue m on m.menue_pk = a.menue_fk"),
             "1|Z|Fisch|2030-06-15|-|- 2|Z|Fisch|2030-06-15|2030-01-10|Brief 3|A|-|2030-06-15|-|-");
    QCOMPARE(run({"antwort", "Hochzeit", "1", "offen"}), 0);
    QCOMPARE(sql("select concat_ws('|', antwort, ifnull(antwort_am, '-'), menue_fk is not null) from antwort where "
                 "person_fk = 1"),
             "O|-|1");
}

void TestGaesteCli::householdPrintsItsAddressLines()
{
    QVERIFY(m_db->exec("insert into anrede (anrede_pk, anrede_name) values (3, 'Herr Dr.'), (4, 'Frau Dr.')"));
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values (1, 1, 2, 'Müller', "
                       "'Anna'), (2, 1, 1, 'Müller', 'Max'), (3, 1, 3, 'Weber', 'Hans'), (4, 1, 4, 'Weber', 'Eva')"));
    QCOMPARE(run({"haushalt", "2,1"}), 0);
    QCOMPARE(m_out, "Frau Anna und Herrn Max Müller\n");
    QCOMPARE(run({"haushalt", "3,4", "--name", "Webers"}), 0);
    QCOMPARE(m_out, "Herrn und Frau Dr. Weber\n");
    QCOMPARE(sql("select group_concat(p.person_pk, ':', ifnull(h.name, '-') order by p.person_pk) from person p join "
                 "haushalt h on h.haushalt_pk = p.haushalt_fk"),
             "1:-,2:-,3:Webers,4:Webers");
    // Max moves in with the Webers: the Müllers' household keeps Anna.
    QCOMPARE(run({"haushalt", "3,4,2"}), 0);
    QCOMPARE(m_out, "Familie Weber und Müller\n");
    QCOMPARE(sql("select count(*) from haushalt"), "2");
}

void TestGaesteCli::exportWritesOneRowPerGuest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("annaRow");
    QTest::newRow("Windows-1252") << QStringList{}
                                  << QByteArray("Familie M\xfcller\tM\xfcller\tAnna\tzugesagt\tFisch\tErdn\xfcsse, "
                                                "Milch; vegan\tErwachsen\tTisch 3\r\n");
    QTest::newRow("utf-8") << QStringList{"--kodierung", "utf-8"}
                           << QByteArray("Familie Müller\tMüller\tAnna\tzugesagt\tFisch\tErdnüsse, Milch; "
                                         "vegan\tErwachsen\tTisch 3\r\n");
}

void TestGaesteCli::exportWritesOneRowPerGuest()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, annaRow);
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, geburtsdatum, ernaehrung) "
                       "values (1, 1, 2, 'Müller', 'Anna', null, 'vegan'), (2, 1, 1, 'Müller', 'Max', null, null), "
                       "(3, 1, 2, 'Öztürk', 'Lea', '2020-02-02', null), (4, 1, 1, 'Zahn', 'Ulf', null, null)"));
    QVERIFY(m_db->exec("insert into ordnung values (1, 1), (2, 1), (3, 1)"));
    QVERIFY(m_db->exec("insert into person_allergen values (1, 7), (1, 5)"));
    QCOMPARE(run({"haushalt", "1,2", "--name", "Familie Müller"}), 0);
    QCOMPARE(run({"menue", "Hochzeit", "Fisch"}), 0);
    QCOMPARE(run({"antwort", "Hochzeit", "1", "zugesagt", "--menue", "Fisch"}), 0);
    // Seated by the seating program: its tables exist only once it ran.
    QVERIFY(m_db->exec("call in_gastlist(1, 'Müller', 'Anna', 1)"));
    QVERIFY(m_db->exec("create table sp_tisch (tisch_pk int unsigned not null auto_increment primary key, fest_fk "
                       "mediumint(9) not null, nr int not null, name varchar(50) not null)"));
    QVERIFY(m_db->exec("create table sp_gast (gast_fk mediumint(10) unsigned not null primary key, tisch_fk int "
                       "unsigned, platz smallint)"));
    QVERIFY(m_db->exec("insert into sp_tisch values (1, 1, 3, 'Tisch 3')"));
    QVERIFY(m_db->exec("insert into sp_gast select gast_pk, 1, 1 from gast where person_fk = 1"));
    QTemporaryDir dir;
    const QString file = dir.filePath("antworten.txt");
    QCOMPARE(run(QStringList{"export", "antworten", "Hochzeit", "-o", file} + options), 0);
    QVERIFY2(m_err.isEmpty(), qPrintable(m_err));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 5); // heading, three guests, the end of the last line
    QCOMPARE(lines.at(0), "Haushalt\tName\tVorname\tAntwort\tMen" + QByteArray(options.isEmpty() ? "\xfc" : "ü") +
                              "\tAllergene\tAltersgruppe\tTisch\r");
    QCOMPARE(lines.at(1).startsWith("\t"), true); // Lea has no household: first
    QCOMPARE(lines.at(1).split('\t').mid(1, 7),
             QList<QByteArray>({options.isEmpty() ? "\xd6zt\xfcrk" : "Öztürk", "Lea", "offen", "", "", "Kind", "\r"}));
    QCOMPARE(lines.at(2) + '\n', annaRow);
    QCOMPARE(lines.at(3).split('\t').mid(2, 2), QList<QByteArray>({"Max", "offen"}));
}

void TestGaesteCli::exportKeepsHostileCellsText_data()
{
    // The name and the free text as SQL expressions, and their cells in the file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ernaehrung");
    QTest::addColumn<QByteArray>("nameCell");
    QTest::addColumn<QByteArray>("bedarfCell");
    QTest::newRow("formula") << "'=HYPERLINK(\"http://x\";\"a\")'" << "'vegan'"
                             << QByteArray("'=HYPERLINK(\"http://x\";\"a\")") << QByteArray("vegan");
    QTest::newRow("blanks before a formula") << "'  @SUM(A1)'" << "'-2+3'" << QByteArray("'  @SUM(A1)")
                                             << QByteArray("'-2+3");
    QTest::newRow("plus sum") << "'+1+1'" << "'+cmd|'' /C calc''!A0'" << QByteArray("'+1+1")
                              << QByteArray("'+cmd|' /C calc'!A0");
    // A mark that turns the text around would show the name as something else.
    QTest::newRow("direction mark") << "concat('M', _utf8mb4 x'E280AE', 'reh', _utf8mb4 x'E280AC', 'ller')"
                                    << "'vegan'" << QByteArray("Mrehller") << QByteArray("vegan");
}

void TestGaesteCli::exportKeepsHostileCellsText()
{
    QFETCH(QString, name);
    QFETCH(QString, ernaehrung);
    QFETCH(QByteArray, nameCell);
    QFETCH(QByteArray, bedarfCell);
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, ernaehrung) values (1, 1, 2, " +
                       name + ", 'Anna', " + ernaehrung + ")"));
    QVERIFY(m_db->exec("insert into ordnung values (1, 1)"));
    QTemporaryDir dir;
    const QString file = dir.filePath("antworten.txt");
    QCOMPARE(run({"export", "antworten", "Hochzeit", "--kodierung", "utf-8", "-o", file}), 0);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    const QList<QByteArray> cells = lines.at(1).split('\t');
    QCOMPARE(cells.size(), 8);
    QCOMPARE(cells.at(1), nameCell);
    QCOMPARE(cells.at(5), bedarfCell);
}

void TestGaesteCli::refusedChangesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown event") << QStringList{"antwort", "Taufe", "1", "zugesagt"} << 1
                                   << "Das Fest „Taufe“ gibt es nicht.";
    QTest::newRow("unknown guest") << QStringList{"antwort", "Hochzeit", "1,99", "zugesagt"} << 1
                                   << "Den Gast 99 gibt es nicht.";
    QTest::newRow("guest not on the event") << QStringList{"antwort", "Hochzeit", "1,3", "zugesagt"} << 1
                                            << "Nicht auf der Liste des Festes „Hochzeit“: 3; nichts geändert.";
    QTest::newRow("unknown meal") << QStringList{"antwort", "Hochzeit", "1", "zugesagt", "--menue", "Hummer"} << 1
                                  << "Das Fest „Hochzeit“ hat kein Menü „Hummer“; nichts geändert.";
    QTest::newRow("no such reply") << QStringList{"antwort", "Hochzeit", "1", "ja"} << 2
                                   << "Die Antwort ist zugesagt, abgesagt oder offen, nicht \"ja\".";
    QTest::newRow("numbers not numbers") << QStringList{"haushalt", "1,zwei"} << 2 << "nicht \"1,zwei\".";
    QTest::newRow("household of a stranger") << QStringList{"haushalt", "1,99"} << 1 << "Den Gast 99 gibt es nicht.";
    QTest::newRow("meal name too long") << QStringList{"menue", "1", "Salat," + QString(31, 'x')} << 1
                                        << "länger als 30 Zeichen";
    QTest::newRow("export without file") << QStringList{"export", "antworten", "1"} << 2 << "gastwerk-cli menue";
    QTest::newRow("other encoding") << QStringList{"export", "antworten", "1", "--kodierung", "latin1", "-o", "x"} << 2
                                    << "--kodierung kennt nur utf-8";
}

void TestGaesteCli::refusedChangesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')"));
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values (1, 1, 2, 'Müller', "
                       "'Anna'), (2, 1, 1, 'Müller', 'Max'), (3, 1, 1, 'Weber', 'Tim')"));
    QVERIFY(m_db->exec("insert into ordnung values (1, 1), (2, 1), (3, 2)"));
    QVERIFY(m_db->exec("insert into menue (fest_fk, name) values (1, 'Fisch')"));
    QCOMPARE(run(args), status);
    QVERIFY2(m_err.contains(message), qPrintable(m_err));
    QCOMPARE(sql("select count(*) from antwort"), "0");
    QCOMPARE(sql("select count(*) from haushalt"), "0");
    QCOMPARE(sql("select group_concat(name) from menue"), "Fisch");
    QCOMPARE(sql("select count(*) from person where haushalt_fk is not null"), "0");
}

// LESEN sees the counts and exports them but changes nothing.
void TestGaesteCli::readOnlyLevelSeesButDoesNotChange()
{
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname) values (1, 1, 2, 'Müller', "
                       "'Anna'), (2, 1, 1, 'Müller', 'Max')"));
    QVERIFY(m_db->exec("insert into ordnung values (1, 1), (2, 1)"));
    const QString user = TestServer::uniqueName("gwle").left(30);
    QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'x'").arg(user)));
    QVERIFY(TestServer::adminExec(
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO '%2'@'localhost'").arg(m_db->name(), user)));
    QVERIFY(m_db->exec(QStringLiteral("insert into rolle (name, recht) values ('%1', 'LESEN')").arg(user)));
    db_ini::write(db_ini::fileName(), DbSettings{user, "x", m_db->name(), "localhost"});
    const int rc1 = run({"antwort", "Hochzeit", "1", "zugesagt"});
    const QString err1 = m_err;
    const int rc2 = run({"haushalt", "1,2"});
    const int rc3 = run({"zahlen", "Hochzeit"});
    const QString out3 = m_out;
    const int rc4 = run({"export", "antworten", "Hochzeit", "-o", m_home->path() + "/a.txt"});
    TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user));
    QCOMPARE(rc1, 1);
    QCOMPARE(err1, "Mit dem Recht LESEN kann nichts geändert werden.\n");
    QCOMPARE(rc2, 1);
    QCOMPARE(rc3, 0);
    QVERIFY(out3.startsWith("Eingeladen: 2\nZugesagt: 0\n"));
    QCOMPARE(rc4, 0);
    QVERIFY(QFile::exists(m_home->path() + "/a.txt"));
    QCOMPARE(sql("select count(*) from antwort"), "0");
    QCOMPARE(sql("select count(*) from haushalt"), "0");
}

QTEST_GUILESS_MAIN(TestGaesteCli)
#include "tst_gaeste_cli.moc"
