// The printed reports as PDF files, read back with poppler and zbar: places
// on the sheet, fonts, document information, the barcode, and the failures.

#include "export_fixture.h"
#include "fake_messages.h"
#include "pdf_reader.h"

#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "output/export_dateien.h"
#include "output/report.h"
#include "output/report_ausgabe.h"
#include "output/report_vorlagen.h"
#include "platform/clock.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

class TstReportPdf : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<report_ausgabe::DateiAusgabe> m_out;
    QString m_file;

    static void near(const PdfWord &w, double x, double y)
    {
        QVERIFY2(std::abs(w.x - x) <= 0.3 && std::abs(w.y - y) <= 0.3,
                 qPrintable(QStringLiteral("%1 at %2,%3 instead of %4,%5").arg(w.text).arg(w.x).arg(w.y).arg(x).arg(y)));
    }

    // The one word text on page (fails the test when there is not exactly one).
    static PdfWord one(const QList<PdfWord> &words, const QString &text, int page = 1)
    {
        const QList<PdfWord> found = wordsNamed(words, text, page);
        if (found.size() != 1)
            QTest::qFail(qPrintable(QStringLiteral("%1 found %2 times").arg(text).arg(found.size())), __FILE__,
                         __LINE__);
        return found.value(0);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_messages = std::make_unique<FakeMessages>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("bericht.pdf"));
        m_out = std::make_unique<report_ausgabe::DateiAusgabe>(m_file);
        report_ausgabe::setAusgabe(m_out.get());
    }
    void cleanup()
    {
        report_ausgabe::setAusgabe(nullptr);
        m_out.reset();
        m_messages.reset();
        m_dir.reset();
        m_home.reset();
    }

    void guestListPlacesAndDocument()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        db_pipe pipe;
        // The footer's date is the program's today, here a leap day.
        const gw_clock::ScopedNow leapDay(QDateTime(QDate(2028, 2, 29), QTime(10, 0)));
        QCOMPARE(pipe.print_mListe(IdListe({1, 2}), IdListe({1, 2, 3}), false, true), 0);
        QVERIFY(m_messages->boxes().isEmpty());
        const QList<PdfWord> words = pdfWords(m_file);

        near(one(words, QStringLiteral("Adressliste")), 11, 11);
        QCOMPARE(lineAt(words, 1, 134, 10), QStringLiteral("29. Februar 2028"));
        near(one(words, QStringLiteral("Hochzeit")), 10, 20);
        // Sorted by name and first name: Ackermann first, under the heading.
        near(one(words, QStringLiteral("Ackermann")), 10, 27);
        near(one(words, QStringLiteral("Ursula")), 45, 27);
        QCOMPARE(lineAt(words, 1, 159, 33), QStringLiteral("+48 42 000 00 00 ja"));
        QCOMPARE(lineAt(words, 1, 191, 27), QStringLiteral("nein"));
        QCOMPARE(lineAt(words, 1, 76, 33, 43.5), QStringLiteral("ul. Piotrkowska 12"));
        QCOMPARE(lineAt(words, 1, 120, 33, 38.5), QStringLiteral("90001 Łódź"));
        // Three numbers, three rows; in both events.
        QCOMPARE(wordsNamed(words, QStringLiteral("Müller")).size(), 6);
        // Event 1 has six rows: its footer gap, then the next heading.
        near(one(words, QStringLiteral("Polterabend")), 10, 20 + 7 + 6 * 6 + 4);

        const QList<QStringList> fonts = pdfFonts(m_file);
        QVERIFY(!fonts.isEmpty());
        for (const QStringList &font : fonts) {
            QVERIFY2(font.value(0).contains(QLatin1String("LiberationSans")), qPrintable(font.join(' ')));
            QCOMPARE(font.value(font.size() - 5), QStringLiteral("yes")); // emb
        }
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Title")), QStringLiteral("Adressliste"));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Author")), QStringLiteral("Vireduvuru Programm"));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Subject")), QStringLiteral("FastReport PDF export"));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Creator")), QStringLiteral("Quenbrik"));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Producer")), report_ausgabe::pdf_producer);
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Encrypted")), QStringLiteral("no"));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    }

    void guestListSelection_data()
    {
        QTest::addColumn<QList<int>>("fest");
        QTest::addColumn<QList<int>>("nummer");
        QTest::addColumn<bool>("nurGeladene");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("event without matching guest") << QList<int>{1, 3} << QList<int>{3} << false
                                                      << QStringList{"Hochzeit", "Müller"}
                                                      << QStringList{"Apéro", "Blaser", "Zbinden"};
        QTest::newRow("only invited") << QList<int>{1} << QList<int>{1, 2, 3} << true
                                      << QStringList{"Müller", "Kowalska", "Zbinden"} << QStringList{"Ackermann"};
    }
    void guestListSelection()
    {
        QFETCH(QList<int>, fest);
        QFETCH(QList<int>, nummer);
        QFETCH(bool, nurGeladene);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QCOMPARE(db_pipe().print_mListe(IdListe(fest), IdListe(nummer), nurGeladene, true), 0);
        const QList<PdfWord> words = pdfWords(m_file);
        for (const QString &w : present)
            QVERIFY2(!wordsNamed(words, w).isEmpty(), qPrintable(w));
        for (const QString &w : absent)
            QVERIFY2(wordsNamed(words, w).isEmpty(), qPrintable(w));
    }

    // Everyone of the event is on the guest list, a guest without any number
    // once, with an empty number column; a guest with three numbers three times.
    void guestListHasGuestWithoutNumber()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QVERIFY(addGuestWithoutNumber(db));
        QCOMPARE(db_pipe().print_mListe(IdListe({1}), IdListe({1, 2, 3}), false, true), 0);
        QVERIFY(m_messages->boxes().isEmpty());
        const QList<PdfWord> words = pdfWords(m_file);
        const PdfWord nina = one(words, QStringLiteral("Nummerlos"));
        QCOMPARE(lineAt(words, 1, 10, nina.y), QStringLiteral("Nummerlos Nina Weg 1 3000 Bern ja"));
        QCOMPARE(wordsNamed(words, QStringLiteral("Müller")).size(), 3);
        QCOMPARE(wordsNamed(words, QStringLiteral("Zbinden")).size(), 1);
    }

    void labelLines()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QCOMPARE(db_pipe().print_etikette(IdListe({1, 2}), false), 0);
        const QList<PdfWord> words = pdfWords(m_file);
        // Müller is in both events and gets one label.
        const PdfWord mueller = one(words, QStringLiteral("Müller"));
        const PdfWord kowalska = one(words, QStringLiteral("Kowalska"));
        const PdfWord zbinden = one(words, QStringLiteral("Zbinden"));
        QCOMPARE(wordsNamed(words, QStringLiteral("Gerber")).size(), 1);
        QCOMPARE(wordsNamed(words, QStringLiteral("Blaser")).size(), 0);
        const auto line = [&words](const PdfWord &name, double offset) {
            return lineAt(words, 1, name.x, name.y + offset);
        };
        // A supplement: four lines.
        QCOMPARE(line(kowalska, 7.5), QStringLiteral("ul. Piotrkowska 12"));
        QCOMPARE(line(kowalska, 14.25), QStringLiteral("c/o Nowak"));
        QCOMPARE(line(kowalska, 22), QStringLiteral("90001 Łódź"));
        // The empty supplement: postal code and place move up, the fourth stays empty.
        QCOMPARE(line(zbinden, 14.25), QStringLiteral("3000 Bern"));
        QCOMPARE(line(zbinden, 22), QString());
        // A NULL supplement counts as present: the third line stays empty.
        QCOMPARE(line(mueller, 14.25), QString());
        QCOMPARE(line(mueller, 22), QStringLiteral("8000 Zürich"));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Title")), QStringLiteral("Etikette"));
    }

    // A postal code keeps its leading zero on the label, the card, the guest
    // list and in the export: the address on the invitation is right.
    void postalCodeKeepsLeadingZero()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QVERIFY(db.exec(QStringLiteral("insert into ort (ort_pk, plz, ortname) values (9, '04109', 'Leipzig')")));
        QVERIFY(db.exec(QStringLiteral("update person set ort_fk = 9, adr_zusatz = '' where person_pk = 4")));
        const auto zeile = [&](const QString &name, double offset) {
            const QList<PdfWord> words = pdfWords(m_file);
            const PdfWord w = one(words, name);
            return lineAt(words, 1, w.x, w.y + offset);
        };
        QCOMPARE(db_pipe().print_etikette(IdListe({1}), false), 0);
        QCOMPARE(zeile(QStringLiteral("Zbinden"), 14.25), QStringLiteral("04109 Leipzig"));
        QCOMPARE(db_pipe().print_person(4, true), 0);
        QCOMPARE(lineAt(pdfWords(m_file), 1, 54, 82), QStringLiteral("04109 Leipzig"));
        QCOMPARE(db_pipe().print_mListe(IdListe({1}), IdListe({1}), false, true), 0);
        QVERIFY(!wordsNamed(pdfWords(m_file), QStringLiteral("04109")).isEmpty());
        ExportListen rows;
        QCOMPARE(db_pipe().export_person(IdListe({1}), IdListe({1}), rows), 0);
        QVERIFY(rows.plz.contains(QStringLiteral("04109")));
        // The bytes the address export and the XML export write.
        QVERIFY(export_dateien::adressen(rows).contains("\t04109\t"));
        QVERIFY(export_dateien::xml(rows).contains(">04109<"));
        QVERIFY(m_messages->boxes().isEmpty());
    }

    void seventeenLabels()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        for (int i = 1; i <= 17; ++i) {
            const int key = insertGuest(db, QStringLiteral("Gast%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("X"));
            QVERIFY(execBound(db, QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (?, 1)"), {key}));
        }
        QCOMPARE(db_pipe().print_etikette(IdListe({1}), false), 0);
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("2"));
        QList<PdfWord> names;
        for (const PdfWord &w : pdfWords(m_file))
            if (w.text.startsWith(QLatin1String("Gast")))
                names << w;
        QCOMPARE(names.size(), 17);
        // Every place of the 2 x 8 grid is taken once on page 1.
        QSet<int> places;
        for (const PdfWord &w : names) {
            if (w.page != 1)
                continue;
            const int column = qRound((w.x - 17) / 93), row = qRound((w.y - 7) / 35);
            near(w, 12 + 93 * column + 5, 3 + 35 * row + 4);
            places.insert(column * 8 + row);
        }
        QCOMPARE(places.size(), 16);
        const PdfWord last = names.at(16);
        QCOMPARE(last.page, 2);
        near(last, 17, 7);
    }

    // The age is the one reached this year, counted by the server from its
    // own date; the days are put on the connection that prints the list.
    void birthdayList_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("leap day") << "2028-02-29 12:00:00";
        QTest::newRow("last second of a year") << "2030-12-31 23:59:59";
        QTest::newRow("the server's today") << QString();
    }
    void birthdayList()
    {
        QFETCH(QString, moment);
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        if (!moment.isEmpty())
            QVERIFY(db.exec(QStringLiteral("set timestamp = unix_timestamp('%1')").arg(moment)));
        const int year = db.value(QStringLiteral("select year(curdate())")).toInt();
        db_pipe().print_geb_list(false, IdListe({1, 2, 3}), true);
        QVERIFY(m_messages->boxes().isEmpty());
        const QList<PdfWord> words = pdfWords(m_file);
        near(one(words, QStringLiteral("Geburtstagsliste")), 10, 13);
        near(one(words, QStringLiteral("Geburtsdatum")), 125, 10 + 8 + 1);
        // Ordered by month and day: 28.02., 29.02., 01.03., 05.03.
        near(one(words, QStringLiteral("Ackermann")), 10, 10 + 8 + 9);
        const PdfWord first = one(words, QStringLiteral("Kowalska"));
        near(first, 10, 10 + 8 + 9 + 6);
        // The date starts with a blank: its first digit stands one blank's
        // width (0.278 em of 10 pt, about 0.98 mm) right of the box.
        const PdfWord day = wordsNamed(words, QStringLiteral("29.")).value(0);
        near(day, 106 + 0.98, first.y);
        QCOMPARE(lineAt(words, 1, day.x, day.y), QStringLiteral("29. Februar 1988 %1").arg(year - 1988));
        const QString mueller = lineAt(words, 1, 106.98, first.y + 6 * 2);
        QVERIFY2(mueller == QStringLiteral("05. März 1960 %1").arg(year - 1960), qPrintable(mueller));
        // No date (NULL or 30.12.1899): not on the list.
        QVERIFY(wordsNamed(words, QStringLiteral("Zbinden")).isEmpty());
        QVERIFY(wordsNamed(words, QStringLiteral("Gerber")).isEmpty());
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Title")), QStringLiteral("Geburtstag"));
    }

    void recordCard()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QVERIFY(execBound(db, QStringLiteral("insert into person (person_pk, anrede_fk, ort_fk, name, vorname, strasse,"
                                             " haus_nr, geburtsdatum, bemerkung) values (42, 1, 2, 'Muster', 'Hans',"
                                             " 'Bahnhofstraße', '5a', '1899-12-30', ?)"),
                          {[] {
                               QStringList lines;
                               for (int i = 1; i <= 100; ++i)
                                   lines << QStringLiteral("Zeile%1").arg(i);
                               return lines.join(QStringLiteral("\r\n"));
                           }()}));
        QVERIFY(db.exec(QStringLiteral("insert into ordnung (person_fk, stimme_fk) values (42, 1), (42, 2)")));
        for (int i = 0; i < 7; ++i)
            QVERIFY(execBound(db, QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (42, 1, ?)"),
                              {QStringLiteral("nr%1").arg(i)}));
        QCOMPARE(db_pipe().print_person(42, true), 0);
        const QList<PdfWord> words = pdfWords(m_file);
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("2"));
        near(one(words, QStringLiteral("Gast")), 12, 12);
        QCOMPARE(lineAt(words, 1, 88, 17), QStringLiteral("Nr. 42"));
        near(one(words, QStringLiteral("42")), 98, 17);
        QCOMPARE(barcodes(m_file, 1), QStringLiteral("EAN-8:00000420"));
        QCOMPARE(lineAt(words, 1, 54, 61), QStringLiteral("Muster"));
        QCOMPARE(lineAt(words, 1, 54, 71), QStringLiteral("Bahnhofstraße 5a"));
        QCOMPARE(lineAt(words, 1, 43, 26), QStringLiteral("Hochzeit"));
        QCOMPARE(lineAt(words, 1, 43, 32), QStringLiteral("Polterabend"));
        // Seven numbers in room for five: four, then how many more.
        QCOMPARE(lineAt(words, 1, 12, 89), QStringLiteral("Tel. nr0"));
        QCOMPARE(lineAt(words, 1, 12, 109), QStringLiteral("… und 3 weitere"));
        // 30.12.1899 stands for no date of birth.
        QCOMPARE(lineAt(words, 1, 54, 130), QString());
        // The remarks fill page 2 and are cut at its end.
        near(one(words, QStringLiteral("Zeile1"), 2), 10, 10);
        QVERIFY(wordsNamed(words, QStringLiteral("Zeile100"), 2).isEmpty());
        double bottom = 0;
        for (const PdfWord &w : words)
            if (w.page == 2)
                bottom = std::max(bottom, w.bottom);
        QVERIFY2(bottom > 280 && bottom <= 287.3, qPrintable(QString::number(bottom)));
        // Not without a sign: the last line says the remark is cut, right
        // below the last remark line shown, and the next one is missing.
        const PdfWord mark = one(words, QStringLiteral("(gekürzt)"), 2);
        QCOMPARE(mark.bottom, bottom);
        QCOMPARE(lineAt(words, 2, 10, mark.y, 1000, 0.5).left(1), QStringLiteral("…"));
        int last = 0;
        for (const PdfWord &w : words)
            if (w.page == 2 && w.text.startsWith(QLatin1String("Zeile")))
                last = std::max(last, w.text.mid(5).toInt());
        QVERIFY(last > 10);
        QVERIFY(wordsNamed(words, QStringLiteral("Zeile%1").arg(last + 1), 2).isEmpty());
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Title")), QStringLiteral("Person"));
    }

    // A name stored with a right-to-left override (before input refused it,
    // or by another program) is drawn in its stored order, not turned round.
    void directionMarksAreNotObeyed()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QVERIFY(execBound(db, QStringLiteral("update person set name = ?, vorname = ? where person_pk = 7"),
                          {QString::fromUtf16(u"\u202Eexe.live"), QString::fromUtf16(u"An\u2067na\u2069")}));
        QCOMPARE(db_pipe().print_person(7, true), 0);
        QVERIFY(m_messages->boxes().isEmpty());
        const QList<PdfWord> words = pdfWords(m_file);
        QVERIFY(!wordsNamed(words, QStringLiteral("exe.live"), 1).isEmpty());
        QVERIFY(!wordsNamed(words, QStringLiteral("Anna"), 1).isEmpty());
        QVERIFY(wordsNamed(words, QStringLiteral("evil.exe")).isEmpty());
    }

    void emptyCard()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        // Guest 7 has no event and no gift: his card shows empty fields.
        for (int nummer : {7}) {
            QCOMPARE(db_pipe().print_person(nummer, true), 0);
            QVERIFY(m_messages->boxes().isEmpty());
            QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("2"));
            const QList<PdfWord> words = pdfWords(m_file);
            QVERIFY(!wordsNamed(words, QStringLiteral("Karteikarte")).isEmpty());
            QCOMPARE(lineAt(words, 1, 43, 26), QString());
            QCOMPARE(lineAt(words, 1, 12, 188), QString());
        }
        // Number 999 has no row at all: no card, a German reason.
        QFile::remove(m_file);
        QCOMPARE(db_pipe().print_person(999, true), -1);
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral(
                                          "Einen Gast mit der Nummer 999 gibt es nicht. Karteikarte kann nicht "
                                          "gedruckt werden")});
        QVERIFY(!QFile::exists(m_file));
    }

    // The gift's thanks is a bit column; ticks show what the database holds.
    void tickBoxesFollowBitColumns()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QVERIFY(db.exec(QStringLiteral("insert into geschenk (person_fk, wan, was, danke) values"
                                       " (1, '2024-12-24', 'Wein', 1), (1, '2025-01-02', 'Blumen', 0)")));
        QSqlQuery query(db.dm().db_connection());
        QVERIFY(query.prepare(Tdm_main::qry_geschenk));
        query.bindValue(QStringLiteral(":person"), 1);
        QVERIFY(query.exec());
        bericht::Dataset rows(QStringLiteral("frxDBDatasetGeschenke"));
        rows.open(query);
        bericht::Object tick;
        tick.kind = bericht::ObjectKind::TickBox;
        tick.mm = QRectF(0, 0, 5, 5);
        tick.text = QStringLiteral("Geschenke.danke");
        bericht::Page page;
        page.bands = {bericht::Band{bericht::BandKind::MasterData, 6, rows.name(), {tick}}};
        bericht::Report r(bericht::Template{QStringLiteral("t"), {page}});
        r.addDataset(&rows);
        r.prepare();
        QCOMPARE(r.pageCount(), 1);
        const auto &items = r.sheet(0).items;
        QCOMPARE(int(items.size()), 2);
        QVERIFY(items.at(0).checked);
        QVERIFY(!items.at(1).checked);
    }

    void stoppedExportLeavesNoFile()
    {
        bericht::Dataset rows(QStringLiteral("frxDBDatasetEtiketten"));
        QList<QVariantList> labels;
        for (int i = 0; i < 40; ++i)
            labels << QVariantList{QStringLiteral("Gast%1").arg(i)};
        rows.setRows({QStringLiteral("name")}, labels);
        bericht::Report r(report_vorlagen::frp_etiketten());
        r.addDataset(&rows);
        r.prepare();
        QCOMPARE(r.pageCount(), 3);
        int calls = 0;
        QVERIFY(!report_ausgabe::pdf_main(r, {m_file}, [&calls](int done, int total) {
            ++calls;
            return done < total - 1;
        }));
        QCOMPARE(calls, 2);
        QVERIFY(!QFile::exists(m_file));
        const auto files = [this] { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); };
        QCOMPARE(files(), QStringList());
        QVERIFY(report_ausgabe::pdf_main(r, {m_file, 2, 3}));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("2"));
        near(one(pdfWords(m_file), QStringLiteral("Gast16")), 17, 7);
        QCOMPARE(files(), QStringList{QStringLiteral("bericht.pdf")});

        // Stopping a second export over the first leaves the first as it was,
        // and nothing beside it.
        QFile earlier(m_file);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray before = earlier.readAll();
        earlier.close();
        QVERIFY(!report_ausgabe::pdf_main(r, {m_file}, [](int done, int total) { return done < total - 1; }));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), before);
        QCOMPARE(files(), QStringList{QStringLiteral("bericht.pdf")});

        // A completed export replaces it whole.
        QVERIFY(report_ausgabe::pdf_main(r, {m_file}));
        QCOMPARE(pdfInfo(m_file, QStringLiteral("Pages")), QStringLiteral("3"));
        QCOMPARE(files(), QStringList{QStringLiteral("bericht.pdf")});
    }

    // The document information is appended as an update of the file: the
    // pages stay byte for byte, every reader sees the new entries (any text),
    // Qt's creation date stays; a file that is no whole PDF is refused and a
    // full disk reported, the target left as it was.
    void documentInformationUpdate()
    {
        const QString file = m_dir->filePath(QStringLiteral("roh.pdf"));
        {
            QPdfWriter writer(file);
            writer.setTitle(QStringLiteral("vorher"));
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), QStringLiteral("Seite eins"));
            writer.newPage();
            painter.drawText(QPointF(100, 100), QStringLiteral("Seite zwei"));
        }
        const auto bytes = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const auto stderrOf = [](const QString &program, const QStringList &arguments) -> QString {
            QProcess p;
            p.start(program, arguments);
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardError()) + (p.exitCode() != 0 ? QStringLiteral("failed") : QString());
        };
        const QByteArray written = bytes(file);
        const QString created = pdfInfo(file, QStringLiteral("CreationDate"));
        QVERIFY(!created.isEmpty());
        const QString title = QStringLiteral("Fest \U0001F389 in Zürich (\"groß\") \\ Łódź");
        QCOMPARE(report_ausgabe::pdf_info_anhaengen(file, {{"/Title", title}, {"/Author", QStringLiteral("Vireduvuru Programm")}}),
                 QString());
        QVERIFY(bytes(file).startsWith(written));
        QCOMPARE(pdfInfo(file, QStringLiteral("Title")), title);
        QCOMPARE(pdfInfo(file, QStringLiteral("Author")), QStringLiteral("Vireduvuru Programm"));
        QCOMPARE(pdfInfo(file, QStringLiteral("CreationDate")), created);
        QCOMPARE(pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("2"));
        QCOMPARE(stderrOf(QStringLiteral("pdfinfo"), {file}), QString());
        QCOMPARE(stderrOf(QStringLiteral("pdftotext"), {file, m_dir->filePath(QStringLiteral("text.txt"))}), QString());
        QCOMPARE(bytes(m_dir->filePath(QStringLiteral("text.txt"))).count("Seite"), 2);
        // A second update reaches back through the first.
        QCOMPARE(report_ausgabe::pdf_info_anhaengen(file, {{"/Title", QStringLiteral("zweimal")}}), QString());
        QCOMPARE(pdfInfo(file, QStringLiteral("Title")), QStringLiteral("zweimal"));
        QCOMPARE(pdfInfo(file, QStringLiteral("Author")), QString());
        QCOMPARE(stderrOf(QStringLiteral("pdfinfo"), {file}), QString());

        // Not a whole PDF: refused, nothing appended.
        const QByteArray all = bytes(file);
        for (const QByteArray &content : {QByteArray("kein PDF"), all.left(all.size() - 200), QByteArray()}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
            f.close();
            QCOMPARE(report_ausgabe::pdf_info_anhaengen(file, {{"/Title", title}}), QStringLiteral("kein vollständiges PDF"));
            QCOMPARE(bytes(file), content);
        }

        // The disk full while the update is appended: the export fails in
        // German, the earlier file stays, nothing is left beside it.
        bericht::Dataset rows(QStringLiteral("frxDBDatasetEtiketten"));
        rows.setRows({QStringLiteral("name")}, {QVariantList{QStringLiteral("Gast")}});
        bericht::Report r(report_vorlagen::frp_etiketten());
        r.addDataset(&rows);
        r.prepare();
        QVERIFY(report_ausgabe::pdf_main(r, {m_file}));
        const QByteArray earlier = bytes(m_file);
        QFile::remove(file);
        QFile::remove(m_dir->filePath(QStringLiteral("text.txt")));
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = rlim_t(earlier.size() - 100); // the pages fit, the update does not
        setrlimit(RLIMIT_FSIZE, &small);
        QString failure;
        try {
            report_ausgabe::pdf_main(r, {m_file});
        } catch (const AppError &e) {
            failure = e.message();
        }
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(failure.startsWith(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(m_file)),
                 qPrintable(failure));
        QCOMPARE(bytes(m_file), earlier);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bericht.pdf")});
    }

    void databaseErrors()
    {
        TestDatabase db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seedExportData(db));
        QVERIFY(breakTable(db, QStringLiteral("person")));
        db_pipe pipe;
        QCOMPARE(pipe.print_mListe(IdListe({1}), IdListe({1}), false, true), -1);
        pipe.print_geb_list(false, IdListe({1}), true);
        QCOMPARE(pipe.print_person(1, true), -1);
        const QStringList errors = m_messages->errors();
        QCOMPARE(errors.size(), 3);
        // The German sentence for the server's refusal, then the sentence of
        // the method; the server's own text under the details.
        const QStringList sentences = {QStringLiteral(" Die Liste der Vireduvuru kann nicht gedruckt werden"),
                                       QStringLiteral(" Geburtstagsliste kann nicht gedruckt werden."),
                                       QStringLiteral("fehlenKarteikarte kann nicht gedruckt werden")};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(errors.at(i).endsWith(sentences.at(i)) && errors.at(i).size() > sentences.at(i).size() + 10,
                     qPrintable(errors.at(i)));
            QVERIFY2(!m_messages->boxes().at(i).details.isEmpty(), qPrintable(errors.at(i)));
        }
        // The labels handle nothing themselves.
        QVERIFY_THROWS_EXCEPTION(AppError, pipe.print_etikette(IdListe({1}), false));
        QCOMPARE(m_messages->errors().size(), 3);
        QVERIFY(!QFile::exists(m_file));
    }
};

QTEST_MAIN(TstReportPdf)
#include "tst_report_pdf.moc"
