#pragma once

#include "platform/dialogs.h"
#include "platform/dialogs_widgets.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QPrinter;

// Records every dialog and answers it from what the test scripted: file
// choices and picks from a queue of texts, the print dialogs and the
// program's own dialogs from queues of functions; files, prints and modal
// dialogs also from a standing answer once their queue is empty. A dialog
// nobody scripted fails the running test and is cancelled. Progress windows
// and the viewer ask nothing: they are recorded, the progress window shown
// as the program shows it; what the test wants done while one is up runs at
// its first step.
class FakeDialogs : public dlg::DialogService
{
public:
    struct Asked
    {
        dlg::Kind kind;
        QString caption;
        QString proposal; // the file proposed, or shown (View)
        QString filter;
        QString selectedFilter;
        bool confirmOverwrite = true;
        QString label;
        QStringList items;
        QString objectName; // of a modal dialog or a progress window
        int pages = 0;
    };

    FakeDialogs(); // installs itself
    // Restores the previous service; fails the running test when scripted
    // answers are left over.
    ~FakeDialogs() override;

    dlg::Answer show(const dlg::Request &request) override;

    // The next file choice (open or save) answers path; an empty one cancels.
    void answerFile(const QString &path);
    void answerFile(std::function<QString(const dlg::Request &)> answer);
    // Every file choice after the queued ones; empty: none.
    void answerFiles(std::function<QString(const dlg::Request &)> answer);
    // The same with the whole answer: the type and the choice below the name too.
    using FileAnswer = std::function<dlg::Answer(const dlg::Request &)>;
    void answerFilesFully(FileAnswer answer) { m_allFiles = std::move(answer); }
    // The next pick answers item; an empty one cancels.
    void answerPick(const QString &item) { m_picks.append(item); }
    // The next print dialog (or printer setup): setup runs on the printer,
    // then the dialog is confirmed, or cancelled when it returns false.
    using PrintAnswer = std::function<bool(QPrinter &printer, const dlg::Request &request)>;
    void answerPrint(PrintAnswer answer) { m_prints.append(std::move(answer)); }
    void answerPrints(PrintAnswer answer) { m_allPrints = std::move(answer); }
    // The next modal dialog of the program: answer gets it and returns its
    // result (QDialog::Accepted or Rejected).
    using DialogAnswer = std::function<int(QDialog &dialog)>;
    void answerDialog(DialogAnswer answer) { m_dialogs.append(std::move(answer)); }
    // Every modal dialog after the queued ones.
    void answerDialogs(DialogAnswer answer) { m_allDialogs = std::move(answer); }
    // Runs at the first step of each progress window from now on (the
    // window is up then): to watch it, or to cancel it.
    void whileProgress(std::function<void(dlg::Progress &)> meanwhile) { m_whileProgress = std::move(meanwhile); }

    // Shows dialog as running it shows it (modal over the whole program,
    // no result yet), for an answer that works it as a user would.
    static void showModal(QDialog &dialog);

    const QList<Asked> &asked() const { return m_asked; }
    // Of the kind only, in order.
    QList<Asked> asked(dlg::Kind kind) const;
    // The files shown in the viewer.
    QStringList viewed() const;
    void clear() { m_asked.clear(); }

private:
    void unscripted(const dlg::Request &request);

    QList<Asked> m_asked;
    QList<FileAnswer> m_files;
    FileAnswer m_allFiles;
    QStringList m_picks;
    QList<PrintAnswer> m_prints;
    PrintAnswer m_allPrints;
    QList<DialogAnswer> m_dialogs;
    DialogAnswer m_allDialogs;
    std::function<void(dlg::Progress &)> m_whileProgress;
    dlg::WidgetDialogService m_windows;
    dlg::ServiceScope m_inKraft;
};
