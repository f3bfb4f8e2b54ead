#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QPrinter;
class QWidget;

// Every dialog a window asks the user with (a file, the printer, one item of
// a list, one of the program's own dialogs) and every progress window goes
// through this service, so that tests can answer each one without a modal
// loop and see what was asked.
namespace dlg {

enum class Kind {
    OpenFile,     // an existing file to read
    SaveFile,     // a name to write
    Print,        // the print dialog before a report goes to the printer
    PrinterSetup, // the printer's setup alone; nothing is printed
    Pick,         // one item of a list
    Modal,        // one of the program's own dialogs, run modally
    Progress,     // a progress window while work runs
    View,         // a written file shown in the desktop's viewer
};

// A progress window while work runs; it closes when this ends.
class Progress
{
public:
    virtual ~Progress() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual void setLabel(const QString &text) = 0;
    // True once the user pressed Abbrechen (or Escape).
    virtual bool wasCanceled() const = 0;
    // What pressing Abbrechen does.
    virtual void cancel() = 0;
    // The window shown; null where none is (pictures take it).
    virtual QWidget *window() const = 0;
};

// One dialog: what it asks and with what. The calls below fill in what they
// need; a service reads the whole request.
struct Request
{
    Kind kind = Kind::OpenFile;
    QWidget *parent = nullptr;
    QString caption; // the window title; empty: the platform's own
    // Files: the name (or folder) proposed.
    QString proposal;
    // Files: the types as "Label (*.a *.b)", separated by ";;", and the one
    // preselected (empty: the first).
    QString filter;
    QString selectedFilter;
    // SaveFile: false where the command asks itself about an existing file,
    // for the name it will really write.
    bool confirmOverwrite = true;
    // Files: false shows each type by its label alone.
    bool filterDetails = true;
    // Files: a choice shown below the name (the code page of a text file),
    // with its label; choice is the one preselected.
    QString choiceLabel;
    QStringList choices;
    int choice = 0;
    // Pick and Progress: the text over the list or the bar. Pick: the items
    // and the one preselected.
    QString label;
    QStringList items;
    int current = 0;
    // Print and PrinterSetup: the printer the dialog sets up; Print: the
    // report's sheets, offered as the page range, and whether it asks for
    // two-sided printing flipped on the short edge (the printer has been
    // told so already, where it can).
    QPrinter *printer = nullptr;
    int pages = 0;
    bool twoSided = false;
    // Modal: the dialog.
    QDialog *dialog = nullptr;
    // Progress: the window's name, its button, the range, whether it blocks
    // the whole program or its parent alone, how long work runs before it
    // appears (-1: at once, shown before the work starts), the help topic F1
    // opens, the least width, whether it closes or resets at its maximum,
    // and what pressing Abbrechen does besides.
    // View: proposal names the file.
    QString objectName;
    QString cancelText;
    int minimum = 0;
    int maximum = 100;
    bool wholeProgram = false;
    int minimumDuration = -1;
    int helpContext = 0;
    int minimumWidth = 0;
    bool autoClose = true;
    bool autoReset = true;
    std::function<void()> onCancel;
};

struct Answer
{
    // False when the user cancelled.
    bool accepted = false;
    // Files: the name chosen; Pick: the item.
    QString text;
    // Files: the type chosen and the choice below the name.
    QString selectedFilter;
    int choice = 0;
    // Modal: the dialog's result (QDialog::Accepted or Rejected).
    int result = 0;
    // Progress: the window while work runs.
    std::unique_ptr<Progress> progress;
};

class DialogService
{
public:
    virtual ~DialogService() = default;
    virtual Answer show(const Request &request) = 0;
};

// The service in force; not owned. Without one installed, the platform's
// dialogs (platform/dialogs_widgets.h).
DialogService &service();

// Puts service in force for the scope's life; the one in force before comes
// back when it ends, however the scope is left.
class ServiceScope
{
public:
    explicit ServiceScope(DialogService &service);
    ~ServiceScope();
    ServiceScope(const ServiceScope &) = delete;
    ServiceScope &operator=(const ServiceScope &) = delete;

private:
    DialogService *m_previous;
};

// An existing file to read, or a name to write; empty when cancelled.
QString openFile(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter);
QString saveFile(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter);
// A name to write where the command asks itself about an existing file.
QString saveFileUnconfirmed(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter);
// The print dialog over printer, offering sheets 1 to pages; false when cancelled.
bool print(QWidget *parent, QPrinter &printer, int pages, bool twoSided = false);
// The printer's setup under caption; nothing is printed.
void printerSetup(QWidget *parent, QPrinter &printer, const QString &caption);
// One of items (current preselected) under label; empty when cancelled.
QString pick(QWidget *parent, const QString &caption, const QString &label, const QStringList &items, int current = 0);
// Runs dialog modally; its result.
int run(QDialog &dialog);
// Shows a written file in the desktop's viewer.
void view(const QString &file);
// A progress window as request says (kind set here).
std::unique_ptr<Progress> progress(Request request);

} // namespace dlg
