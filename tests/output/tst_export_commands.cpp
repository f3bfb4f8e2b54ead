/*
 * Drives the address, birthday and XML exports through the real menu actions and compares what
 * lands on disk and in message boxes with what is expected. One helper installs an answer for save
 * dialogs, another triggers an action and answers the selection dialog, so a test first sets the
 * save answer and then runs a command. The answers are lambdas that refer to the running test's
 * local variables, and therefore must not be called after that test has returned. Three tests use
 * the platform's file dialog instead, answered by a timer from inside its event loop. Each test
 * row gets its own home, database, window and target folder.
 */
#include "db/main_dm.h"
#include "export_expected.h"
#include "export_fixture.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "output/auswahl_dlg.h"
#include "output/export_commands.h"
#include "output/export_dateien.h"
#include "output/save_dialog.h"
#include "test_env.h"
#include "test_host.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/resource.h>

// The three export commands of the main window, end to end: selection
// dialog, rows from the database, the save dialog, the file on disk.
class TestExportCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test runs a slot once for each row that the slot of the same name plus _data adds; QFETCH
    // picks the columns by name and type, so both must agree.
    void commandsWriteTheProgramsFiles_data();
    void commandsWriteTheProgramsFiles();
    void fileTypeIsKeptAndXmlChoosesItsOwn();
    void saveDialogOffersTheFiveTypes();
    void eachCommandOffersItsOwnTypesAndAName();
    void utf8IsChosenInTheSaveDialog_data();
    void utf8IsChosenInTheSaveDialog();
    void realSaveDialogOffersTheCodeForTextsOnly();
    void overwriteAskedForTheNameWritten_data();
    void overwriteAskedForTheNameWritten();
    void cancellingWritesNothing_data();
    void cancellingWritesNothing();
    void failedWriteKeepsEarlierFile_data();
    void readFailureEndsTheCommand_data();
    void readFailureEndsTheCommand();
    void failedWriteKeepsEarlierFile();

private:
    // Answers every save dialog from now on with what act does to a dialog
    // that offers what the request offers; false cancels.
    void answerSaves(std::function<bool(TSaveDialog &)> act);
    // Triggers action; the selection dialog is answered by choose (which
    // closes it), the save dialog by the runner set before.
    void run(const QString &action, const std::function<void(Tdlg_auswahl &)> &choose);

    // cleanup() takes these down explicitly and in its own order, which differs from the reverse
    // order of declaration.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestHost> m_form;
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Only a path into the folder that m_tmp owns; the folder disappears with m_tmp.
    QDir m_dir;
    QList<int> m_seenFilterIndex; // as each save dialog opened
};

// Called by Qt Test before every row. A failed check in here keeps the row's test from running.
void TestExportCommands::init()
{
    m_home = std::make_unique<TempHome>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    QVERIFY(seedExportData(*m_db));
    m_messages = std::make_unique<FakeMessages>();
    m_form = std::make_unique<TestHost>();
    export_commands::install(*m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->pipe());
    // The test object lives through all rows, so indexes collected by the row before would
    // otherwise still be in the list.
    m_seenFilterIndex.clear();
    m_tmp = std::make_unique<QTemporaryDir>();
    m_dir = QDir(m_tmp->path());
}

// Called after every row, also a failed one. The fake dialogs go first: their handlers hold
// references to variables of the test function that has just ended. The window goes before the
// fake messages and the database it worked with.
void TestExportCommands::cleanup()
{
    m_dialogs.reset();
    m_form.reset();
    m_messages.reset();
    m_db.reset();
    m_home.reset();
    m_tmp.reset();
}

// Translates between the program's dialog request and a TSaveDialog, so that tests can speak in
// type numbers. Calling it again within a test sets a new answer for the commands that follow.
void TestExportCommands::answerSaves(std::function<bool(TSaveDialog &)> act)
{
    // Created on first need only: a test that wants the platform's dialog must run without a fake
    // in place.
    if (!m_dialogs)
        m_dialogs = std::make_unique<FakeDialogs>();
    // act is moved into the handler because the handler outlives this call. What act itself
    // captured by reference must live until the last command of the test has ended.
    m_dialogs->answerFilesFully([act = std::move(act)](const dlg::Request &request) {
        // Rebuilds the entries as the request spells them, label plus pattern in brackets, so that
        // a position in this list plus one is the type number. "Textdatei (*.txt) (*.txt)" is
        // found at 1 and becomes type 2.
        QStringList types;
        for (int i = 0; i < TSaveDialog::filter_labels.size(); ++i)
            types << TSaveDialog::filter_labels.at(i) + " (" + TSaveDialog::filter_patterns.at(i) + ")";
        TSaveDialog d;
        d.Filters.clear();
        // An entry that is not in the list gives indexOf() -1 and so shows up as type 0, which
        // makes a comparison with the expected types fail.
        for (const QString &type : request.filter.split(";;"))
            d.Filters << int(types.indexOf(type)) + 1;
        d.FilterIndex = int(types.indexOf(request.selectedFilter)) + 1;
        d.FileName = request.proposal;
        // The request carries choices only when the command offers the encoding; choice 1 stands
        // for UTF-8, 0 for Windows-1252.
        d.KodierungAnbieten = !request.choices.isEmpty();
        d.Utf8 = request.choice == 1;
        dlg::Answer answer;
        // act sees the dialog as it opens and changes it in place; name, type and encoding are
        // read back only afterwards.
        answer.accepted = act(d);
        answer.text = d.FileName;
        // value() gives an empty string for an index outside the list, where at() would assert.
        answer.selectedFilter = types.value(d.FilterIndex - 1);
        answer.choice = d.Utf8 ? 1 : 0;
        return answer;
    });
}

// trigger() returns only when the command is through, so the handler may refer to the locals here
// and a test can look at files and messages right after the call.
void TestExportCommands::run(const QString &action, const std::function<void(Tdlg_auswahl &)> &choose)
{
    bool answered = false;
    if (!m_dialogs)
        m_dialogs = std::make_unique<FakeDialogs>();
    m_dialogs->answerDialog([&](QDialog &d) {
        // Another kind of dialog is not answered and does not count, so the check below fails if
        // the selection dialog did not appear.
        if (auto *dlg = qobject_cast<Tdlg_auswahl *>(&d)) {
            answered = true;
            choose(*dlg);
        }
        // The button clicked by choose has already set the result; it is passed on as if the
        // dialog had been executed.
        return d.result();
    });
    m_form->action(action)->trigger();
    // A failed check leaves only this helper and marks the test as failed; the calling test
    // function still goes on.
    QVERIFY(answered);
    // The command has to take back a wait cursor on each way out, also after cancelling or an
    // error.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

namespace {

// Gives an answer for run() that ticks the boxes at the given positions and clicks OK. It captures
// copies, so it can be stored or called inside another answer. Boxes in the two lists are only
// ticked, not cleared; "geladen" is set either way.
std::function<void(Tdlg_auswahl &)> tick(QList<int> fest, QList<int> nummer, bool geladen = false)
{
    return [=](Tdlg_auswahl &dlg) {
        for (int i : fest)
            dlg.chk_fest.at(i)->setChecked(true);
        for (int j : nummer)
            dlg.chk_nummer.at(j)->setChecked(true);
        dlg.ckb_geladen->setChecked(geladen);
        dlg.btn_ok->click();
    };
}

// A missing file yields a text of its own, so that it cannot be mistaken for an empty one and
// shows in the failure output.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

void TestExportCommands::commandsWriteTheProgramsFiles_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("geladen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("help");
    QTest::addColumn<QStringList>("warnings");
    // Windows-1252 has no "Ł" of Łódź: the address export names its guest.
    export_dateien::Verlust kowalska;
    // The expected warning comes from the same class the export uses, so the test checks which
    // guest is named without repeating the wording.
    kowalska.melde("Ewa", "Kowalska");
    QTest::newRow("address export") << "acm_export" << 1 << false << "liste.tab"
                                    << "adressen.tab" << 108 << QStringList{kowalska.warnung()};
    QTest::newRow("birthday list") << "acm_gebListe" << 2 << true << "liste.txt"
                                   << "geburtstage_geladen.txt" << 111 << QStringList{};
    // Starts with type 1 like the address export and still ends in .xml, because the XML command
    // selects its own type.
    QTest::newRow("xml") << "acm_xml" << 1 << false << "liste.xml"
                         << "adressen.xml" << 112 << QStringList{};
}

// The dialog answer gives the bare name "liste"; the extension in the column "written" must come
// from the command. With type 2 the birthday list lands in liste.txt.
void TestExportCommands::commandsWriteTheProgramsFiles()
{
    QFETCH(QString, action);
    QFETCH(int, filter);
    QFETCH(bool, geladen);
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QFETCH(int, help);
    QFETCH(QStringList, warnings);
    // Stands for the type left over from an earlier save; the dialog has to open with it, except
    // for XML.
    m_form->SaveDialog().FilterIndex = filter;
    answerSaves([&](TSaveDialog &d) {
        m_seenFilterIndex << d.FilterIndex;
        d.FileName = m_dir.filePath("liste");
        return true;
    });
    const bool birthdays = action == "acm_gebListe";
    run(action, [&](Tdlg_auswahl &dlg) {
        QCOMPARE(dlg.property("help_context").toInt(), help);
        // Only the birthday list can be limited by "geladen", and only it hides the number boxes.
        // isHidden() asks for the explicit hiding and so does not depend on the dialog being on
        // screen.
        QCOMPARE(dlg.ckb_geladen->isEnabled(), birthdays);
        QCOMPARE(dlg.chk_nummer.first()->isHidden(), birthdays);
        tick({0, 1, 2}, {0, 1}, geladen)(dlg);
    });
    QCOMPARE(m_messages->texts(), warnings);
    // XML opens with type 5 although the row has set 1.
    QCOMPARE(m_seenFilterIndex, QList<int>{action == "acm_xml" ? 5 : filter});
    QVERIFY(sameBytes(contents(m_dir.filePath(written)), expectedFile(expected), expected));
}

// Three commands share one window, so what one run leaves in its save dialog is what the next one
// starts with.
void TestExportCommands::fileTypeIsKeptAndXmlChoosesItsOwn()
{
    QList<int> answers{2, 5, 5};
    answerSaves([&](TSaveDialog &d) {
        m_seenFilterIndex << d.FilterIndex;
        d.FilterIndex = answers.takeFirst();
        // The index was appended just above, so the size is already 1 in the first dialog and the
        // names run from datei1 to datei3.
        d.FileName = m_dir.filePath(QStringLiteral("datei%1").arg(m_seenFilterIndex.size()));
        return true;
    });
    run("acm_export", tick({0}, {0})); // type 2 chosen: .txt
    run("acm_export", tick({0}, {0})); // opens with 2, type 5 chosen: .csv
    run("acm_xml", tick({0}, {0}));    // opens with 5 preselected: .xml
    QCOMPARE(m_seenFilterIndex, (QList<int>{1, 2, 5}));
    QVERIFY(QFile::exists(m_dir.filePath("datei1.txt")));
    QVERIFY(QFile::exists(m_dir.filePath("datei2.csv")));
    QVERIFY(contents(m_dir.filePath("datei3.xml")).startsWith("<Adressdaten><Kategorie name=\"Hochzeit\">"));
    QCOMPARE(m_form->SaveDialog().FilterIndex, 5);
}

void TestExportCommands::saveDialogOffersTheFiveTypes()
{
    // The platform dialog itself, answered as a user would: the types in
    // order, the one chosen last preselected, the typed name handed back.
    TSaveDialog dialog;
    dialog.FilterIndex = 3;
    QStringList shown;
    QString preselected;
    // Execute() blocks in its own event loop, so the answer must be queued before the call; it
    // then runs while the dialog is the active modal widget.
    QTimer::singleShot(0, m_form.get(), [&] {
        auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(files);
        QVERIFY(files->testOption(QFileDialog::HideNameFilterDetails));
        shown = files->nameFilters();
        preselected = files->selectedNameFilter();
        files->selectNameFilter(shown.at(1));
        files->selectFile(m_dir.filePath("liste"));
        // accept() is protected in QFileDialog but still a slot, so it can be invoked by name.
        QMetaObject::invokeMethod(files, "accept");
    });
    QVERIFY(dialog.Execute(m_form.get()));
    QCOMPARE(shown, (QStringList{"Tabulator getrent (*.tab) (*.tab)", "Textdatei (*.txt) (*.txt)",
                                 "Text CSV (.csv) (*.csv)", "Alle Dateien (*.*) (*)", "XML-Datei (*.xml) (*.xml)"}));
    // With the filter details hidden, the selected filter comes back without its pattern, unlike
    // the entries in the list. Execute() must still find the type number from it.
    QCOMPARE(preselected, "Text CSV (.csv)");
    QCOMPARE(dialog.FilterIndex, 2);
    // The dialog hands back the name as typed; adding the extension is left to the command.
    QCOMPARE(dialog.FileName, m_dir.filePath("liste"));
}

// The birthday list after an XML export offers the text types, not "XML-Datei",
// with the type chosen last for a text file; each command suggests a name
// from the chosen event, in the folder used last. The platform dialog shows
// only the types offered and leaves the overwrite question to the command.
void TestExportCommands::eachCommandOffersItsOwnTypesAndAName()
{
    QList<QList<int>> offered;
    QStringList suggested;
    // The birthday list opens with 1 and picks 2, XML opens with 5 and keeps it, the second
    // birthday list opens with 2 again rather than 5 and picks 1, hence datei3.tab.
    QList<int> answers{2, 5, 1};
    answerSaves([&](TSaveDialog &d) {
        offered << d.Filters;
        m_seenFilterIndex << d.FilterIndex;
        suggested << d.FileName;
        d.FilterIndex = answers.takeFirst();
        d.FileName = m_dir.filePath(QStringLiteral("datei%1").arg(offered.size()));
        return true;
    });
    run("acm_gebListe", tick({0}, {}));
    run("acm_xml", tick({1}, {0}));
    run("acm_gebListe", tick({0, 1}, {}));
    QCOMPARE(offered, (QList<QList<int>>{{1, 2, 3, 4}, {5, 4}, {1, 2, 3, 4}}));
    QCOMPARE(m_seenFilterIndex, (QList<int>{1, 5, 2}));
    // The first name has no folder yet, the later ones use the folder of the file just written.
    // Several chosen events are joined with a hyphen.
    QCOMPARE(suggested, (QStringList{"Geburtstage Hochzeit", m_dir.filePath("Polterabend"),
                                     m_dir.filePath("Geburtstage Hochzeit-Polterabend")}));
    QVERIFY(contents(m_dir.filePath("datei1.txt")).startsWith("Name\tVorname"));
    QVERIFY(contents(m_dir.filePath("datei2.xml")).startsWith("<Adressdaten>"));
    // The tab-separated file is not written under the XML type's name.
    QVERIFY(contents(m_dir.filePath("datei3.tab")).startsWith("Name\tVorname"));
    QCOMPARE(m_dir.entryList(QDir::Files).size(), 3);

    m_dialogs.reset(); // the platform's dialog from here
    TSaveDialog dialog;
    // The numbers offered also set the order: type 5 comes before type 4 in the list shown.
    dialog.anbieten(TSaveDialog::xml_filters);
    QStringList shown;
    // Starts as true so that the check at the end fails if the timer's lambda did not get as far
    // as asking.
    bool asksItself = true;
    QTimer::singleShot(0, m_form.get(), [&] {
        auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(files);
        shown = files->nameFilters();
        asksItself = !files->testOption(QFileDialog::DontConfirmOverwrite);
        QMetaObject::invokeMethod(files, "reject");
    });
    QVERIFY(!dialog.Execute(m_form.get()));
    QCOMPARE(shown, (QStringList{"XML-Datei (*.xml) (*.xml)", "Alle Dateien (*.*) (*)"}));
    QVERIFY(!asksItself);
}

// The text exports offer the code in the save dialog: UTF-8 keeps "Łódź"
// (and warns of nothing), Windows-1252 writes "?" and names the guest.
void TestExportCommands::utf8IsChosenInTheSaveDialog_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("contained");
    QTest::addColumn<bool>("warned");
    QTest::newRow("address export utf-8") << "acm_export" << true << QString("\t\u0141\u00f3d\u017a\t").toUtf8() << false;
    // In Windows-1252 only "ó" (F3) and "d" of the four letters exist, so "Łódź" becomes
    // "?\xF3d?". The literal is split because the "d" would otherwise be read as part of the hex
    // escape.
    QTest::newRow("address export windows-1252") << "acm_export" << false << QByteArray("\t?\xF3" "d?\t") << true;
    // Both names are plain ASCII; this row is about the byte order mark and the missing warning.
    QTest::newRow("birthday list utf-8") << "acm_gebListe" << true << QByteArray("Kowalska\tEwa") << false;
}

void TestExportCommands::utf8IsChosenInTheSaveDialog()
{
    QFETCH(QString, action);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, contained);
    QFETCH(bool, warned);
    QList<bool> offered;
    answerSaves([&](TSaveDialog &d) {
        offered << d.KodierungAnbieten;
        d.Utf8 = utf8;
        d.FilterIndex = 1;
        d.FileName = m_dir.filePath("liste");
        return true;
    });
    run(action, tick({0}, {0}));
    const QByteArray bytes = contents(m_dir.filePath("liste.tab"));
    // The byte order mark is expected exactly when UTF-8 was chosen.
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), utf8);
    QVERIFY2(bytes.contains(contained), bytes.constData());
    QCOMPARE(m_messages->texts().size(), warned ? 1 : 0);
    if (warned)
        QVERIFY(m_messages->texts().first().contains("Ewa Kowalska"));
    // The XML file is UTF-8 always: its dialog offers no choice.
    run("acm_xml", tick({0}, {0}));
    // One entry for each dialog: the text export offered the encoding, the XML export after it did
    // not.
    QCOMPARE(offered, (QList<bool>{true, false}));
}

void TestExportCommands::realSaveDialogOffersTheCodeForTextsOnly()
{
    for (const bool anbieten : {true, false}) {
        TSaveDialog dialog;
        dialog.KodierungAnbieten = anbieten;
        // Afterwards only its being null or not is looked at; the box belongs to a dialog that may
        // be gone by then.
        QComboBox *combo = nullptr;
        QStringList items;
        QTimer::singleShot(0, m_form.get(), [&] {
            auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(files);
            combo = files->findChild<QComboBox *>("cmb_kodierung");
            if (combo) {
                QVERIFY(combo->isVisible());
                for (int i = 0; i < combo->count(); ++i)
                    items << combo->itemText(i);
                // Windows-1252 is preselected, UTF-8 has to be picked.
                QCOMPARE(combo->currentIndex(), 0);
                combo->setCurrentIndex(1);
            }
            files->selectFile(m_dir.filePath("liste"));
            QMetaObject::invokeMethod(files, "accept");
        });
        QVERIFY(dialog.Execute(m_form.get()));
        QCOMPARE(combo != nullptr, anbieten);
        // Without the box nothing can be picked, and Utf8 stays false.
        QCOMPARE(dialog.Utf8, anbieten);
        if (anbieten)
            QCOMPARE(items, (QStringList{"Windows-1252 (ältere Tabellenprogramme)",
                                         "UTF-8 (alle Namen, etwa Łukasz oder Петров)"}));
    }
}

// The name typed gets its extension; the question is asked for that name.
// No leaves the earlier file as it was; Yes replaces it.
void TestExportCommands::overwriteAskedForTheNameWritten_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("address export") << "acm_export" << "liste.tab" << QByteArray("Hochzeit\r\n");
    QTest::newRow("birthday list") << "acm_gebListe" << "liste.tab" << QByteArray("Name\tVorname");
    QTest::newRow("xml") << "acm_xml" << "liste.xml" << QByteArray("<Adressdaten>");
}

void TestExportCommands::overwriteAskedForTheNameWritten()
{
    QFETCH(QString, action);
    QFETCH(QString, written);
    QFETCH(QByteArray, start);
    const QString path = m_dir.filePath(written);
    {
        // The enclosing block closes the file, so its bytes are on disk before the command looks
        // at it.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    answerSaves([&](TSaveDialog &d) {
        // The first type offered is 1 for the text exports and 5 for XML, which gives liste.tab
        // and liste.xml.
        d.FilterIndex = d.Filters.first();
        d.FileName = m_dir.filePath("liste");
        return true;
    });
    m_messages->answerNo();
    run(action, tick({0}, {0}));
    // The question is the only box: after No nothing is written, so there is no warning about lost
    // letters either.
    QCOMPARE(m_messages->texts(), QStringList{"Die Datei " + QDir::toNativeSeparators(path) +
                                              " existiert bereits. Soll sie überschrieben werden?"});
    QCOMPARE(m_messages->boxes().first().buttons, "Yes|No");
    QCOMPARE(contents(path), QByteArray("earlier\r\n"));
    // Hidden files are listed too, so that a temporary file left behind would be noticed.
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{written});

    // Without this the question of the first run would be counted again below.
    m_messages->clear();
    m_messages->answerYes();
    run(action, tick({0}, {0}));
    QStringList expected{"Die Datei " + QDir::toNativeSeparators(path) +
                         " existiert bereits. Soll sie überschrieben werden?"};
    // Only now is the file written, in Windows-1252, so the address export adds its warning after
    // the question.
    if (action == "acm_export") {
        export_dateien::Verlust kowalska;
        kowalska.melde("Ewa", "Kowalska");
        expected << kowalska.warnung();
    }
    QCOMPARE(m_messages->texts(), expected);
    QVERIFY(contents(path).startsWith(start));
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{written});
}

void TestExportCommands::cancellingWritesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("abortSelection");
    for (const char *action : {"acm_export", "acm_gebListe", "acm_xml"}) {
        QTest::addRow("%s, selection aborted", action) << action << true;
        QTest::addRow("%s, save cancelled", action) << action << false;
    }
}

void TestExportCommands::cancellingWritesNothing()
{
    QFETCH(QString, action);
    QFETCH(bool, abortSelection);
    int saveDialogs = 0;
    answerSaves([&](TSaveDialog &d) {
        ++saveDialogs;
        d.FileName = m_dir.filePath("liste");
        return false;
    });
    // tick() clicks OK first; a click on the cancel button after it sets the result anew, and this
    // last result is what run() passes on.
    run(action, [&](Tdlg_auswahl &dlg) {
        tick({0}, {})(dlg);
        if (abortSelection)
            dlg.btn_abbrechen->click();
    });
    QCOMPARE(saveDialogs, abortSelection ? 0 : 1);
    // Cancelling is silent at both places: no file, not even an empty one, and no box.
    QVERIFY(m_dir.isEmpty());
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestExportCommands::failedWriteKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("action");
    // Only the end of the message is given here and compared letter by letter; a reason stands
    // before it.
    QTest::addColumn<QString>("sentence");
    QTest::newRow("address export") << "acm_export"
                                    << " Exportdatei konnte nicht angelegt werden";
    QTest::newRow("birthday list") << "acm_gebListe"
                                   << " Die Geburtstagsliste konte nicht erstellt werden";
    QTest::newRow("xml") << "acm_xml"
                         << ". XML-Export kann nicht erstellt werden.";
}

// Makes writing fail at three points in turn: when the file is created, when it is finished, and
// while the rows are being collected. Each must give one error box and leave liste.dat alone.
void TestExportCommands::failedWriteKeepsEarlierFile()
{
    QFETCH(QString, action);
    QFETCH(QString, sentence);
    const QString path = m_dir.filePath("liste.dat");
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    // A folder that is a file cannot take a new file, not even for root.
    answerSaves([&](TSaveDialog &d) {
        d.FileName = path + "/liste";
        return true;
    });
    run(action, tick({0, 1, 2}, {0, 1}));
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().endsWith(sentence), qPrintable(m_messages->errors().first()));
    // Something must stand before the fixed sentence, namely the reason for the failure.
    QVERIFY(m_messages->errors().first().size() > sentence.size());
    m_messages->clear();

    // The disk refusing half-way (a file-size limit stands in for a full
    // disk): the earlier file stays as it was, no half file, no leftovers.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the
    // process. The limit holds for the whole process, so the old values are kept for restoring.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    answerSaves([&](TSaveDialog &d) {
        d.FileName = path;
        // Set from within the save dialog's answer, so the rows are already collected when the
        // limit takes hold. Only the soft limit is lowered; it can be raised again without
        // privileges. 64 bytes leave room for the 9 of the earlier file, but not for the export.
        rlimit small = saved;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        return true;
    });
    m_messages->answerYes(); // replace liste.dat
    run(action, tick({0, 1, 2}, {0, 1}));
    // Restored before the checks that follow, since a failing check leaves the function and the
    // limit would stay in force for the tests after it.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().endsWith(sentence), qPrintable(m_messages->errors().first()));
    QCOMPARE(contents(path), QByteArray("earlier\r\n"));
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{"liste.dat"});
    m_messages->clear();

    // The disk refusing already while the rows arrive (the exports stream
    // them into a temporary file before the file is named): one box, and
    // the earlier file stays.
    rlimit small = saved;
    small.rlim_cur = 64;
    // This time the limit is in force before the command starts.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    answerSaves([&](TSaveDialog &d) {
        d.FileName = path;
        return true;
    });
    m_messages->answerYes(); // replace liste.dat
    run(action, tick({0, 1, 2}, {0, 1}));
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().endsWith(sentence), qPrintable(m_messages->errors().first()));
    QCOMPARE(contents(path), QByteArray("earlier\r\n"));
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{"liste.dat"});
}

void TestExportCommands::readFailureEndsTheCommand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("sentences");
    // A dropped table or view makes the query fail. XML reports twice: first the failed reading,
    // then that the export is not possible.
    QTest::newRow("address export") << "acm_export"
                                    << "telefon"
                                    << QStringList{
                                           " Die Daten für den Export können nicht aus der Datenbank gelesen werden"};
    QTest::newRow("birthday list") << "acm_gebListe"
                                   << "v_geburtstagsliste"
                                   << QStringList{" Geburtstagsliste kann nicht zusammen gestellt werden"};
    QTest::newRow("xml") << "acm_xml"
                         << "telefon"
                         << QStringList{" Die Daten für den Export können nicht aus der Datenbank gelesen werden",
                                        "Das Erstellen des XML-Exportes ist nicht möglich. XML-Export kann nicht "
                                        "erstellt werden."};
}

void TestExportCommands::readFailureEndsTheCommand()
{
    QFETCH(QString, action);
    QFETCH(QString, view);
    QFETCH(QStringList, sentences);
    // The prefix decides between the two SQL statements, as "drop table" does not remove a view.
    QVERIFY(m_db->exec((view.startsWith("v_") ? "drop view " : "drop table ") + view));
    int saveDialogs = 0;
    answerSaves([&](TSaveDialog &) {
        ++saveDialogs;
        return true;
    });
    run(action, tick({0}, {0}));
    // The rows are read before a name is asked for, so a failed query ends the command without a
    // save dialog.
    QCOMPARE(saveDialogs, 0);
    const QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), sentences.size());
    // The first box starts with the database's own message for the missing relation, followed by
    // the command's sentence.
    QCOMPARE(errors.first(), missingTable(*m_db, view) + sentences.first());
    if (sentences.size() > 1)
        QCOMPARE(errors.at(1), sentences.at(1));
    QVERIFY(m_dir.isEmpty());
}

// Provides main() with the application object the widgets need. The .moc file is included below
// the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestExportCommands)
#include "tst_export_commands.moc"
