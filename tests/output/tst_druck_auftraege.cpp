// The guest list of one row per guest and the thank-you letters, written
// through gastwerk-cli and read back with poppler; marking the gifts
// thanked, all or none, also when the connection dies before the commit or
// another planner got there first.

#include "datei_fixture.h"
#include "export_fixture.h"
#include "fake_messages.h"
#include "pdf_reader.h"
#include "test_env.h"

#include "cli/cli_commands.h"
#include "data/db_access.h"
#include "db/app_error.h"
#include "output/druck_auftraege.h"
#include "output/report_ausgabe.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

class Eingabe : public CliInput
{
public:
    Eingabe(bool terminal, QStringList zeilen) : m_terminal(terminal), m_zeilen(std::move(zeilen)) {}
    bool isTerminal() const override { return m_terminal; }
    // The bool is ignored, so a read gets the next answer whatever it asks for. Once the answers
    // are used up it gives a null QString: takeFirst() on an empty list is not allowed, and one
    // question more than planned must not crash the test.
    QString readLine(bool) override { return m_zeilen.isEmpty() ? QString() : m_zeilen.takeFirst(); }

private:
    bool m_terminal;
    QStringList m_zeilen;
};

// Runs the command line in this process instead of starting a program, with the program's name put
// in front of the arguments as in argv. Returns the exit status and leaves the error text in err;
// what goes to standard output is collected and dropped. By default there is no terminal and there
// are no answers, which is how a script calls it.
int cli(const QStringList &args, QString *err, bool terminal = false, const QStringList &antworten = {})
{
    Eingabe in(terminal, antworten);
    QString out;
    // Tests reuse one string for several runs, and QTextStream appends to its string. Without
    // clearing, a message from an earlier run could satisfy a later check.
    err->clear();
    QTextStream o(&out), e(err);
    const int status = runCli(QStringList{"gastwerk-cli"} + args, o, e, in, nullptr);
    e.flush();
    return status;
}

// The word's whole box must lie in r, edges included; a word that only starts inside does not
// count. Both are in mm from the top left of the page, with y growing downwards.
bool innen(const PdfWord &w, const QRectF &r)
{
    return w.x >= r.left() && w.right <= r.right() && w.y >= r.top() && w.bottom <= r.bottom();
}

// Finds the first word equal to erstes and returns the text of the line it stands in, so a test
// can compare a whole line while knowing one word of it. If the word is missing the result is
// empty, and the comparison fails with the expected text shown. Pages count from 1; page 0 stands
// for no particular page.
QString zeileVon(const QList<PdfWord> &words, const QString &erstes, int page = 0)
{
    const QList<PdfWord> w = wordsNamed(words, erstes, page);
    return w.isEmpty() ? QString() : lineAt(words, w.at(0).page, w.at(0).x, w.at(0).y);
}

// Gifts of event 1: the Müller household (Anna: Vase, Max: Buch), Otto
// Single (Fondue-Set), Eva Dank (Teller, thanked already); Karl Fern
// (Uhr) is on no list of event 1.
bool geschenkeAnlegen(TestDatabase &db)
{
    // Rows that others refer to come first: household, persons, then list entries and gifts. Anna
    // and Max share household 1 and their gifts bear the same date, so one letter with one date
    // can cover both. Gift 14 is thanked from the start, which makes "14" the value verdankt()
    // gives as long as nothing has been marked.
    const QStringList statements{
        "insert into haushalt (haushalt_pk, name) values (1, 'Familie Müller')",
        "insert into person (person_pk, ort_fk, anrede_fk, name, vorname, strasse, haus_nr, haushalt_fk) values"
        " (1, 1, 2, 'Müller', 'Anna', 'Lindenweg', '3', 1), (2, 1, 1, 'Müller', 'Max', 'Lindenweg', '3', 1),"
        " (3, 1, 1, 'Single', 'Otto', 'Ahornallee', '7', NULL), (4, 1, 2, 'Dank', 'Eva', 'Gasse', '1', NULL),"
        " (5, 1, 1, 'Fern', 'Karl', 'Fernweg', '9', NULL)",
        "insert into ordnung (person_fk, stimme_fk) values (1, 1), (2, 1), (3, 1), (4, 1)",
        "insert into geschenk (geschenk_pk, person_fk, was, wan, danke) values"
        " (11, 1, 'die Vase', '2026-06-01', b'0'), (12, 2, 'das Buch', '2026-06-01', b'0'),"
        " (13, 3, 'das Fondue-Set', '2026-06-02', b'0'), (14, 4, 'den Teller', '2026-06-01', b'1'),"
        " (15, 5, 'die Uhr', '2026-06-03', b'0')"};
    // Stops at the first statement that fails; callers wrap the call in QVERIFY so that a test
    // does not go on with half the data.
    for (const QString &s : statements)
        if (!execBound(db, s))
            return false;
    return true;
}

// Returns the keys of the thanked gifts as one string, for example "11,12,13,14". The order by
// inside group_concat is needed because the server promises no order without it, and the tests
// compare the string as it is.
QString verdankt(TestDatabase &db)
{
    // On a connection of its own: ours may have been killed.
    return TestServer::adminValue(QStringLiteral("select group_concat(geschenk_pk order by geschenk_pk) from `%1`.geschenk"
                                                 " where danke = b'1'")
                                      .arg(db.name()));
}

} // namespace

// QtTest calls the private slots one after the other; a slot ending in _data supplies the rows its
// namesake runs with. The privately inherited fixture brings m_dir, the folder the tests write
// their templates and PDFs to.
class TstDruckAuftraege : public QObject, private DateiFixture
{
    Q_OBJECT

private slots:
    // QtTest calls this before a test function and again before a further data row, and cleanup()
    // afterwards even when the test failed, so a row does not inherit files from the one before.
    void init() { anfangen(); }
    void cleanup() { aufhoeren(); }

    // Adds one guest with a long place and e-mail and 70 plain ones to the seeded data, has the
    // list for events 1 and 2 written, then checks the words and their positions in the PDF.
    void guestListOneRowPerGuest()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        QVERIFY(execBound(db, QStringLiteral("insert into ort (ort_pk, plz, ortname) values (9, '60311',"
                                             " 'Frankfurt am Main')")));
        QVERIFY(execBound(db, QStringLiteral("insert into person (person_pk, ort_fk, anrede_fk, name, vorname,"
                                             " strasse, haus_nr, eingeladen) values (20, 9, 1, 'Becker', 'Lukas',"
                                             " 'Zeil', '1', 1)")));
        QVERIFY(execBound(db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (20, 1)")));
        // The second number is an e-mail address long enough to be cut in a narrow column; the
        // check for whole words further down looks for it.
        QVERIFY(execBound(db, QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values"
                                             " (20, 2, 'lukas.becker@gmail.com'), (20, 1, '069 123 45 67')")));
        // Enough guests for several sheets.
        for (int i = 0; i < 70; ++i) {
            // Persons 100 to 169 are named Zz00 to Zz69. The fill character matters: the default
            // is a space, which would break "Zz 1" into two words in the PDF, and the search for
            // one word per guest would miss it.
            QVERIFY(execBound(db, QStringLiteral("insert into person (person_pk, ort_fk, anrede_fk, name, vorname,"
                                                 " strasse, haus_nr, eingeladen) values (?, 2, 1, ?, 'Gast',"
                                                 " 'Bahnhofstraße', '5', 1)"),
                              {100 + i, QStringLiteral("Zz%1").arg(i, 2, 10, QLatin1Char('0'))}));
            QVERIFY(execBound(db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 1)"), {100 + i}));
            // The statement has two rows with one placeholder each, hence the same person key
            // bound twice.
            QVERIFY(execBound(db, QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values"
                                                 " (?, 1, '031 000 00 00'), (?, 2, 'gast@example.ch')"),
                              {100 + i, 100 + i}));
        }
        const QString pdf = m_dir->filePath(QStringLiteral("liste.pdf"));
        QString err;
        // Three kinds of numbers are asked for, so a guest can have several lines in one row, and
        // two events, so a guest on both lists must show up twice.
        QVERIFY2(cli({"pdf", "gaesteliste", "--neu", "--fest", "1,2", "--nummer", "1,2,3", "--db", db.name(), "-o", pdf},
                     &err) == 0, qPrintable(err));
        const QList<PdfWord> words = pdfWords(pdf);
        const int seiten = pdfInfo(pdf, QStringLiteral("Pages")).toInt();
        // With at least three sheets the loop below also covers one in the middle, neither the
        // first nor the last.
        QVERIFY2(seiten >= 3, qPrintable(QString::number(seiten)));
        // Headings on every sheet.
        for (int s = 1; s <= seiten; ++s) {
            // Exactly one: zero would mean a sheet without headings, two a heading repeated
            // further down the same sheet.
            QCOMPARE(wordsNamed(words, QStringLiteral("Vorname"), s).size(), 1);
            QCOMPARE(wordsNamed(words, QStringLiteral("Nummern"), s).size(), 1);
        }
        // One row per guest and event: Müller has three numbers and two events.
        QCOMPARE(wordsNamed(words, QStringLiteral("Müller")).size(), 2);
        for (int i = 0; i < 70; ++i)
            QCOMPARE(wordsNamed(words, QStringLiteral("Zz%1").arg(i, 2, 10, QLatin1Char('0'))).size(), 1);
        // His numbers in his row (one column, one under the other).
        const PdfWord mueller = wordsNamed(words, QStringLiteral("Müller")).at(0);
        // value(0) gives an empty PdfWord when the word is missing, where at(0) would stop the
        // program. For Müller at(0) is fine, because the count was compared just before and a
        // failed QCOMPARE leaves the test.
        const PdfWord mail = wordsNamed(words, QStringLiteral("juerg@example.ch")).value(0);
        const PdfWord natel = wordsNamed(words, QStringLiteral("079")).value(0);
        QCOMPARE(mail.page, mueller.page);
        // Stacked numbers cannot share one baseline, so up to 10 mm from the name still counts as
        // the same row. The mobile number must stand below the e-mail, that is, have the larger y.
        QVERIFY(std::abs(mail.y - mueller.y) < 10 && std::abs(natel.y - mueller.y) < 10 && natel.y > mail.y);
        // Nothing cut: the long e-mail and the long place are whole.
        QCOMPARE(wordsNamed(words, QStringLiteral("lukas.becker@gmail.com")).size(), 1);
        // Found by the postcode, the line must read to its end; a place cut short or wrapped would
        // change it.
        QCOMPARE(zeileVon(words, QStringLiteral("60311")), QStringLiteral("60311 Frankfurt am Main"));
        // Limits in mm from the left and the top. They apply to every word read from the PDF,
        // headings and totals included.
        for (const PdfWord &w : words)
            QVERIFY2(w.right <= 195.5 && w.bottom <= 287, qPrintable(w.text));
        // Counts under each event and in all: Müller counts once.
        QCOMPARE(zeileVon(words, QStringLiteral("Hochzeit:")), QStringLiteral("Hochzeit: 75 Gäste"));
        // The totals add up like this: four seeded guests, Becker and the 70 make 75 for the
        // wedding; with the two here there are 77 rows, and taking off Müller's second row leaves
        // 76 guests.
        QCOMPARE(zeileVon(words, QStringLiteral("Polterabend:")), QStringLiteral("Polterabend: 2 Gäste"));
        QCOMPARE(zeileVon(words, QStringLiteral("Insgesamt:")), QStringLiteral("Insgesamt: 76 Gäste"));
        // Without replies for its events there are no reply columns.
        QVERIFY(wordsNamed(words, QStringLiteral("Antwort")).isEmpty());
    }

    // Builds the three sources the extra columns draw on: replies, a menu and a table number.
    // Person 1 accepts with a menu, person 2 declines, and the other two guests of the event have
    // no reply row.
    void guestListWithReplies()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        // The menu goes in before the replies, since the first reply refers to it by key.
        QVERIFY(execBound(db, QStringLiteral("insert into menue (menue_pk, fest_fk, name) values (1, 1, 'Vegi')")));
        QVERIFY(execBound(db, QStringLiteral("insert into antwort (person_fk, fest_fk, antwort, menue_fk) values"
                                             " (1, 1, 'Z', 1), (2, 1, 'A', NULL)")));
        // The seating plan puts Müller at table 7 (its tables as far as the list reads them).
        QVERIFY(execBound(db, QStringLiteral("CREATE TABLE `sp_tisch` (`tisch_pk` int unsigned NOT NULL AUTO_INCREMENT"
                                             " PRIMARY KEY, `fest_fk` mediumint(9) NOT NULL, `nr` int NOT NULL)")));
        QVERIFY(execBound(db, QStringLiteral("CREATE TABLE `sp_gast` (`gast_fk` mediumint(10) unsigned NOT NULL"
                                             " PRIMARY KEY, `tisch_fk` int unsigned DEFAULT NULL)")));
        // Has to run before the last insert below, which reads the table gast for person 1 at
        // event 1.
        QVERIFY(execBound(db, QStringLiteral("call in_gastlist(1, 'x', 'x', 1)")));
        QVERIFY(execBound(db, QStringLiteral("insert into sp_tisch (tisch_pk, fest_fk, nr) values (1, 1, 7)")));
        // An insert from a select that finds no row still succeeds, so a missing entry in gast
        // would not fail here but at the check for the table number.
        QVERIFY(execBound(db, QStringLiteral("insert into sp_gast (gast_fk, tisch_fk)"
                                             " select gast_pk, 1 from gast where person_fk = 1 and fest_fk = 1")));
        const QString pdf = m_dir->filePath(QStringLiteral("antworten.pdf"));
        QString err;
        QVERIFY2(cli({"pdf", "gaesteliste", "--neu", "--fest", "1", "--db", db.name(), "-o", pdf}, &err) == 0, qPrintable(err));
        const QList<PdfWord> words = pdfWords(pdf);
        QCOMPARE(wordsNamed(words, QStringLiteral("Antwort")).size(), 1);
        QCOMPARE(wordsNamed(words, QStringLiteral("Menü")).size(), 1);
        const PdfWord mueller = wordsNamed(words, QStringLiteral("Müller")).value(0);
        const PdfWord zugesagt = wordsNamed(words, QStringLiteral("zugesagt")).value(0);
        const PdfWord vegi = wordsNamed(words, QStringLiteral("Vegi")).value(0);
        // 0.3 mm allows for rounding and nothing more: reply and menu must stand on the very line
        // of the name, unlike the stacked numbers of the other list.
        QVERIFY(std::abs(zugesagt.y - mueller.y) < 0.3 && std::abs(vegi.y - mueller.y) < 0.3);
        // If the table heading is missing, the failure message shows the whole heading line, found
        // by its word "Name", so one sees which columns were printed.
        QVERIFY2(wordsNamed(words, QStringLiteral("Tisch")).size() == 1,
                 qPrintable(lineAt(words, 1, wordsNamed(words, QStringLiteral("Name")).value(0).x,
                                   wordsNamed(words, QStringLiteral("Name")).value(0).y)));
        // A lone 7 could also come from somewhere else on the sheet. It counts as the table number
        // only on Müller's line and to the right of the menu.
        const PdfWord sieben = wordsNamed(words, QStringLiteral("7")).value(0);
        QVERIFY(std::abs(sieben.y - mueller.y) < 0.3 && sieben.x > vegi.x);
        // The reply stored as 'A' belongs to person 2, so it must be printed as "abgesagt" on
        // Kowalska's line.
        QVERIFY(std::abs(wordsNamed(words, QStringLiteral("abgesagt")).value(0).y -
                         wordsNamed(words, QStringLiteral("Kowalska")).value(0).y) < 0.3);
        // No reply row reads as open: Ackermann and Zbinden.
        QCOMPARE(wordsNamed(words, QStringLiteral("offen")).size(), 2);
    }

    // A guest with more numbers than a sheet has lines: the row goes on
    // over the next sheet, every number printed once, nothing past the foot.
    void guestListRowTallerThanASheet()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(seedExportData(db));
        // Gives person 1 the numbers N00 to N89. Padded to two digits, each is a distinct single
        // word that can be searched for and counted.
        for (int i = 0; i < 90; ++i)
            QVERIFY(execBound(db, QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (1, 1, ?)"),
                              {QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'))}));
        const QString pdf = m_dir->filePath(QStringLiteral("liste.pdf"));
        QString err;
        QVERIFY2(cli({"pdf", "gaesteliste", "--neu", "--fest", "1", "--nummer", "1", "--db", db.name(), "-o", pdf},
                     &err) == 0,
                 qPrintable(err));
        const QList<PdfWord> words = pdfWords(pdf);
        // Counting exactly one catches both mistakes possible where the row breaks: a number lost
        // between the sheets and one printed again at the top of the next.
        for (int i = 0; i < 90; ++i)
            QCOMPARE(wordsNamed(words, QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'))).size(), 1);
        for (const PdfWord &w : words)
            QVERIFY2(w.bottom <= 287, qPrintable(QStringLiteral("%1 at %2 mm").arg(w.text).arg(w.bottom)));
        // It starts under its event's heading on the first sheet, with no
        // sheet left empty before it.
        const int seiten = pdfInfo(pdf, QStringLiteral("Pages")).toInt();
        QCOMPARE(seiten, 2);
        // A row moved whole to a fresh sheet would show here, with N00 on page 2 and the event's
        // heading alone on page 1.
        QCOMPARE(wordsNamed(words, QStringLiteral("N00")).value(0).page, 1);
        QCOMPARE(wordsNamed(words, QStringLiteral("Hochzeit")).value(0).page, 1);
        for (int s = 1; s <= seiten; ++s)
            QCOMPARE(wordsNamed(words, QStringLiteral("Nummern"), s).size(), 1);
        // A row running over two sheets is still one guest, so the total stays at the four seeded
        // ones.
        QCOMPARE(zeileVon(words, QStringLiteral("Insgesamt:")), QStringLiteral("Insgesamt: 4 Gäste"));
    }

    // The runs build on one another: the first, as a script, leaves the gifts open, the second
    // declines at the terminal, the third accepts, and the fourth then finds nothing to do. Their
    // order cannot be changed.
    void lettersPerHouseholdThenMarked()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(geschenkeAnlegen(db));
        const QString vorlage = m_dir->filePath(QStringLiteral("dank.txt"));
        QString fehler;
        QVERIFY(druck_auftraege::vorlageSpeichern(
            vorlage, QStringLiteral("{Anrede},\n\nwir danken euch für {Geschenk} vom {Datum}.\n\nGruß an {Vorname}"),
            &fehler));
        QString err;
        // The sender is stored by a command of its own; the letter commands below are not given
        // one.
        QVERIFY2(cli({"druck", "einstellen", "--absender", "Lea und Tim Braut · Hauptstraße 1 · 10115 Berlin"}, &err) == 0, qPrintable(err));
        const QString pdf = m_dir->filePath(QStringLiteral("dank.pdf"));
        // A script that does not say --yes leaves the gifts open.
        QVERIFY2(cli({"pdf", "dankbriefe", "--vorlage", vorlage, "--fest", "1", "--db", db.name(), "-o", pdf}, &err) == 0, qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("bleiben offen")), qPrintable(err));
        QCOMPARE(verdankt(db), QStringLiteral("14"));
        QCOMPARE(pdfInfo(pdf, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
        // Three gifts are open on event 1, but Anna's and Max's go into one household letter,
        // which leaves two pages: the Müllers first, then Otto.
        QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
        const QList<PdfWord> words = pdfWords(pdf);
        // The greeting follows each person's form of address (2 gives "Liebe", 1 "Lieber"), and
        // after the comma the second one goes on in lower case.
        QCOMPARE(zeileVon(words, QStringLiteral("Liebe"), 1), QStringLiteral("Liebe Anna, lieber Max,"));
        // The two gifts are joined with "und", while the date they share is printed once.
        QCOMPARE(zeileVon(words, QStringLiteral("wir"), 1),
                 QStringLiteral("wir danken euch für die Vase und das Buch vom 1. Juni 2026."));
        QCOMPARE(zeileVon(words, QStringLiteral("Gruß"), 1), QStringLiteral("Gruß an Anna und Max"));
        QCOMPARE(zeileVon(words, QStringLiteral("Lieber"), 2), QStringLiteral("Lieber Otto,"));
        QCOMPARE(zeileVon(words, QStringLiteral("wir"), 2),
                 QStringLiteral("wir danken euch für das Fondue-Set vom 2. Juni 2026."));
        // Neither may appear: the plate has been thanked for already, and the clock comes from a
        // guest who is not on event 1.
        QVERIFY(wordsNamed(words, QStringLiteral("Teller")).isEmpty());
        QVERIFY(wordsNamed(words, QStringLiteral("Uhr")).isEmpty());
        // The address in the window of form B (20 mm from the left, 45 mm
        // from the top, 85 × 45 mm), the sender line at its top.
        const QRectF feld(20, 45, 85, 45);
        // "Anna" also stands in the greeting and the closing line of the same page, outside the
        // window. So one occurrence inside is asked for, not that the first one found be there.
        for (const QString &w : {QStringLiteral("Anna"), QStringLiteral("Lindenweg")})
            QVERIFY(std::any_of(words.begin(), words.end(),
                                [&](const PdfWord &x) { return x.page == 1 && x.text == w && innen(x, feld); }));
        QVERIFY(innen(wordsNamed(words, QStringLiteral("Ahornallee"), 2).value(0), feld));
        QCOMPARE(zeileVon(words, QStringLiteral("Frau"), 1), QStringLiteral("Frau Anna und Herrn Max Müller"));

        // At the terminal the question comes; no leaves them, yes marks them.
        QVERIFY2(cli({"pdf", "dankbriefe", "--fest", "1", "--db", db.name(), "-o", pdf}, &err, true, {"n"}) == 0, qPrintable(err));
        // The question counts gifts, not letters: 11, 12 and 13 make three, though there are two
        // letters.
        QVERIFY2(err.contains(QLatin1String("Die 3 Geschenke darin als verdankt markieren?")), qPrintable(err));
        QCOMPARE(verdankt(db), QStringLiteral("14"));
        QVERIFY2(cli({"pdf", "dankbriefe", "--fest", "1", "--db", db.name(), "-o", pdf}, &err, true, {"j"}) == 0, qPrintable(err));
        QCOMPARE(verdankt(db), QStringLiteral("11,12,13,14"));
        // Nothing left to thank: no file.
        QFile::remove(pdf);
        // The file of the run before was deleted first; otherwise the check that none exists would
        // find that one.
        QVERIFY(cli({"pdf", "dankbriefe", "--fest", "1", "--db", db.name(), "-o", pdf}, &err) != 0);
        QVERIFY2(err.contains(QLatin1String("Kein Geschenk ist offen")), qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
    }

    // However long the text, each letter keeps to its page.
    void longLetterStaysOnePage()
    {
        // The text is long but made of flowing sentences that can be set smaller. Contrast
        // letterTooLongRefused(), where 150 separate lines cannot fit.
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(geschenkeAnlegen(db));
        // {Geschenk} stands in each of the 60 sentences, so the letter to the Müllers, who gave
        // two things, grows longer than Otto's. The last word marks the end of the text.
        QString lang = QStringLiteral("{Anrede},\n\n");
        for (int i = 0; i < 60; ++i)
            lang += QStringLiteral("Ein langer Absatz über {Geschenk}, den wir noch einmal erzählen. ");
        lang += QStringLiteral("\n\nSchlusswort");
        // Calls the functions directly, past the command line. The date is passed in, so the
        // letters do not depend on the day the test runs.
        const druck_auftraege::Briefe briefe =
            druck_auftraege::dankbriefe({IdListe({1}), false}, lang, {}, QDate(2026, 7, 1));
        QCOMPARE(briefe.anzahl, 2);
        const QString pdf = m_dir->filePath(QStringLiteral("lang.pdf"));
        report_ausgabe::DateiAusgabe datei(pdf);
        report_ausgabe::setAusgabe(&datei);
        QVERIFY(druck_auftraege::ausgeben(briefe.vorlage, true));
        // The output was set as a pointer to a local object, so it is taken back before datei goes
        // out of scope.
        report_ausgabe::setAusgabe(nullptr);
        QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
        const QList<PdfWord> words = pdfWords(pdf);
        for (int seite : {1, 2}) {
            // The closing word on both pages shows that the text was shrunk to fit and not cut off
            // at the foot.
            QCOMPARE(wordsNamed(words, QStringLiteral("Schlusswort"), seite).size(), 1);
            for (const PdfWord &w : words)
                QVERIFY2(w.bottom <= 285 && w.right <= 191, qPrintable(w.text));
        }
    }

    // A template that is no letter text is refused before anything is
    // written or asked: the letters would carry its faults to every guest.
    void templateThatIsNoTextRefused_data()
    {
        // art chooses how the template is spoilt; meldung is the part of the error text that tells
        // this refusal from the others.
        QTest::addColumn<QString>("art");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("saved as ANSI") << "ansi"
                                       << "nicht als UTF-8 gespeichert";
        QTest::newRow("a folder") << "ordner"
                                  << "keine Textdatei";
        QTest::newRow("huge") << "riesig"
                              << "größer als 1 MB";
    }
    // Prepares the template the row asks for and expects the command to fail with the matching
    // message, no PDF and unchanged gifts. The ANSI row then goes on to read the same text in the
    // right encoding.
    void templateThatIsNoTextRefused()
    {
        QFETCH(QString, art);
        QFETCH(QString, meldung);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(geschenkeAnlegen(db));
        QString vorlage = m_dir->filePath(QStringLiteral("dank.txt"));
        if (art == QLatin1String("ansi")) {
            // f is closed at the end of the block, so the bytes are on disk before the command
            // opens the template.
            QFile f(vorlage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The byte 0xfc is ü in the Western ANSI code page and cannot occur in valid UTF-8, so
            // the reader can tell the encoding is wrong instead of printing garbled letters.
            f.write("{Anrede},\n\nwir danken f\xfcr {Geschenk}.\n\nHerzliche Gr\xfc\xdfe\n");
        }
        if (art == QLatin1String("ordner"))
            vorlage = m_dir->path();
        if (art == QLatin1String("riesig")) {
            QFile f(vorlage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{Anrede},\n\n");
            // resize() brings the file to 64 MiB without the test having to write that much, far
            // over the limit of 1 MB.
            QVERIFY(f.resize(64 * 1024 * 1024));
        }
        const QString pdf = m_dir->filePath(QStringLiteral("dank.pdf"));
        QString err;
        // With --yes the gifts would be marked without a question if the letters were written, so
        // finding just "14" afterwards shows that the refusal came first.
        QVERIFY(cli({"pdf", "dankbriefe", "--vorlage", vorlage, "--yes", "--db", db.name(), "-o", pdf}, &err) != 0);
        QVERIFY2(err.contains(meldung), qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(verdankt(db), QStringLiteral("14"));
        // The same text saved as UTF-8 (with the mark some editors put first) is read.
        if (art == QLatin1String("ansi")) {
            QFile f(vorlage);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The first three bytes are the UTF-8 byte order mark. The literal is split before the
            // last e because a hex escape swallows all hex digits that follow it, and e is one.
            f.write("\xef\xbb\xbf{Anrede},\n\nwir danken f\xc3\xbcr {Geschenk}.\n\nHerzliche Gr\xc3\xbc\xc3\x9f"
                    "e\n");
            // Closed by hand here, since the file is read again within the same block.
            f.close();
            QString text, fehler;
            QVERIFY2(druck_auftraege::vorlageLesen(vorlage, &text, &fehler), qPrintable(fehler));
            // The mark is gone, the umlauts are decoded, and the blank lines and the final line
            // break are kept.
            QCOMPARE(text, QStringLiteral("{Anrede},\n\nwir danken für {Geschenk}.\n\nHerzliche Grüße\n"));
        }
    }

    // A text that does not fit one page even in the smallest size is refused
    // with the recipient named: not cut at the foot, no gift marked.
    void letterTooLongRefused()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(geschenkeAnlegen(db));
        // The line breaks are what makes this text too long: 150 numbered lines cannot be joined
        // the way sentences of one paragraph are.
        QString lang = QStringLiteral("{Anrede},\n\n");
        for (int i = 0; i < 150; ++i)
            lang += QStringLiteral("Zeile %1: danke für {Geschenk}.\n").arg(i);
        lang += QStringLiteral("Schlusswort");
        const QString vorlage = m_dir->filePath(QStringLiteral("lang.txt"));
        QString fehler;
        QVERIFY(druck_auftraege::vorlageSpeichern(vorlage, lang, &fehler));
        const QString pdf = m_dir->filePath(QStringLiteral("lang.pdf"));
        QString err;
        // --yes again, so that unchanged gifts mean the run stopped and not that nobody agreed to
        // the marking.
        QVERIFY(cli({"pdf", "dankbriefe", "--vorlage", vorlage, "--yes", "--db", db.name(), "-o", pdf}, &err) != 0);
        // One letter that does not fit stops the whole run; there is no file holding just the
        // others.
        QVERIFY2(err.contains(QStringLiteral("Der Brief an Anna Müller ist zu lang für eine Seite")), qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(verdankt(db), QStringLiteral("14"));
    }

    // A field written wrong is not printed into every letter unasked; the
    // fields are filled in one pass, so a value holding a field's name
    // stays as typed.
    void unknownFieldAsked()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(geschenkeAnlegen(db));
        // Otto's gift now carries the name of a real field in its text. Filling the fields one
        // after another would replace it with the date; a single pass leaves it alone.
        QVERIFY(
            execBound(db, QStringLiteral("update geschenk set was = 'den Gutschein {Datum}' where geschenk_pk = 13")));
        const QString vorlage = m_dir->filePath(QStringLiteral("dank.txt"));
        QString fehler;
        QVERIFY(druck_auftraege::vorlageSpeichern(
            vorlage, QStringLiteral("{Anrede},\n\ndanke für {Geschenk}, {Vornamen}! {Foo} {Vornamen} {}\n"), &fehler));
        const QString pdf = m_dir->filePath(QStringLiteral("dank.pdf"));
        QString err;
        // A script: refused, nothing written or marked.
        QVERIFY(cli({"pdf", "dankbriefe", "--vorlage", vorlage, "--db", db.name(), "-o", pdf}, &err) != 0);
        // The unknown fields are listed in the order they first appear. {Vornamen}, used twice, is
        // named once, and the empty braces count as a field too.
        QVERIFY2(err.contains(QStringLiteral("Der Brieftext enthält {Vornamen}, {Foo}, {}: kein Feld")),
                 qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
        // At the terminal: no leaves it unwritten, yes writes it as it stands.
        QVERIFY(cli({"pdf", "dankbriefe", "--vorlage", vorlage, "--db", db.name(), "-o", pdf}, &err, true, {"n"}) != 0);
        QVERIFY(!QFile::exists(pdf));
        // Two answers for two questions: "j" to write despite the unknown fields, then "n" to
        // marking the gifts.
        QVERIFY2(
            cli({"pdf", "dankbriefe", "--vorlage", vorlage, "--db", db.name(), "-o", pdf}, &err, true, {"j", "n"}) == 0,
            qPrintable(err));
        QCOMPARE(verdankt(db), QStringLiteral("14"));
        const QList<PdfWord> words = pdfWords(pdf);
        // Page 2 is Otto's letter. {Geschenk} was replaced by the gift's text, whose {Datum}
        // stays, as do the unknown fields of the template.
        QCOMPARE(zeileVon(words, QStringLiteral("danke"), 2),
                 QStringLiteral("danke für den Gutschein {Datum}, {Vornamen}! {Foo} {Vornamen} {}"));
    }

    void thankYouList()
    {
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(geschenkeAnlegen(db));
        QStringList zeilen;
        // Each gift becomes one "guest|gift|date" string, so a difference in content or order
        // shows up in a single comparison. Gifts 14 and 15 are missing, the one thanked, the other
        // from outside event 1.
        for (const druck_auftraege::Geschenk &g : druck_auftraege::dankOffen({IdListe({1}), false}))
            zeilen << QStringLiteral("%1|%2|%3").arg(g.gast, g.was, g.wann.toString(Qt::ISODate));
        QCOMPARE(zeilen, QStringList({"Müller Anna|die Vase|2026-06-01", "Müller Max|das Buch|2026-06-01",
                                      "Single Otto|das Fondue-Set|2026-06-02"}));
    }

    // Marking fails half-way: the rows stay as they were.
    void markingAllOrNone_data()
    {
        QTest::addColumn<QString>("wie");
        QTest::newRow("connection killed before the commit") << "kill";
        QTest::newRow("another planner thanked one meanwhile") << "anderer";
        QTest::newRow("another planner deleted one meanwhile") << "geloescht";
    }
    // Collects the open gifts first, lets something go wrong behind the program's back, and then
    // expects the marking to throw and to leave no partial result.
    void markingAllOrNone()
    {
        QFETCH(QString, wie);
        TestDatabase db;
        REQUIRE_DB(db);
        QVERIFY(geschenkeAnlegen(db));
        // Taken before the interference below, so the list still holds 12 and 13 after one has
        // been thanked or deleted by someone else.
        const QList<int> geschenke = druck_auftraege::dankbriefe({IdListe({1}), false},
                                                                 druck_auftraege::standardVorlage(), {},
                                                                 QDate(2026, 7, 1))
                                         .geschenke;
        QCOMPARE(geschenke, (QList<int>{11, 12, 13}));
        // The server's number for our own connection, read while it is alive; the kill below is
        // sent over the admin connection and needs it.
        const QString wir = db.value(QStringLiteral("select connection_id()"));
        if (wie == QLatin1String("anderer"))
            QVERIFY(TestServer::adminExec(QStringLiteral("update `%1`.geschenk set danke = b'1' where geschenk_pk = 12")
                                              .arg(db.name())));
        if (wie == QLatin1String("geloescht"))
            QVERIFY(TestServer::adminExec(
                QStringLiteral("delete from `%1`.geschenk where geschenk_pk = 13").arg(db.name())));
        bool geworfen = false;
        try {
            // The function given along runs in the middle of the marking. Cutting the connection
            // there tests the moment when changes have been made but not committed; for the other
            // two rows it does nothing.
            druck_auftraege::alsVerdanktMarkieren(geschenke, [&] {
                if (wie == QLatin1String("kill"))
                    QVERIFY(TestServer::adminExec(QStringLiteral("kill %1").arg(wir)));
            });
        } catch (const DbError &) {
            geworfen = true;
        }
        QVERIFY(geworfen);
        // In the second row 12 is thanked by the other planner and stays so, while 11 and 13 must
        // not have been marked along with it. In the other two just the 14 from the start remains.
        QCOMPARE(verdankt(db), wie == QLatin1String("anderer") ? QStringLiteral("12,14") : QStringLiteral("14"));
        // Of five gifts, four are left where one was deleted: the failed marking neither brings it
        // back nor removes another.
        QCOMPARE(TestServer::adminValue(QStringLiteral("select count(*) from `%1`.geschenk").arg(db.name())),
                 wie == QLatin1String("geloescht") ? QStringLiteral("4") : QStringLiteral("5"));
    }
};

// Supplies main() with the application object. The include below is needed because a class with
// Q_OBJECT is declared in a .cpp file, so its generated code has to be compiled in here.
QTEST_MAIN(TstDruckAuftraege)
#include "tst_druck_auftraege.moc"
