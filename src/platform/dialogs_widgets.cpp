#include "dialogs_widgets.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

namespace dlg {
namespace {

class WindowProgress : public Progress
{
public:
    explicit WindowProgress(const Request &request)
        : m_window(std::make_unique<QProgressDialog>(request.label, request.cancelText, request.minimum,
                                                     request.maximum, request.parent))
    {
        m_window->setObjectName(request.objectName);
        if (!request.caption.isEmpty())
            m_window->setWindowTitle(request.caption);
        if (request.helpContext > 0)
            m_window->setProperty("help_context", request.helpContext);
        m_window->setWindowModality(request.wholeProgram ? Qt::ApplicationModal : Qt::WindowModal);
        m_window->setMinimumDuration(std::max(0, request.minimumDuration));
        m_window->setAutoClose(request.autoClose);
        m_window->setAutoReset(request.autoReset);
        if (request.minimumWidth > 0)
            m_window->setMinimumWidth(request.minimumWidth);
        if (request.onCancel)
            QObject::connect(m_window.get(), &QProgressDialog::canceled, m_window.get(), request.onCancel);
        if (request.minimumDuration < 0)
            m_window->show();
    }
    void setRange(int minimum, int maximum) override { m_window->setRange(minimum, maximum); }
    void setValue(int value) override { m_window->setValue(value); }
    void setLabel(const QString &text) override { m_window->setLabelText(text); }
    bool wasCanceled() const override { return m_window->wasCanceled(); }
    void cancel() override { m_window->cancel(); }
    QWidget *window() const override { return m_window.get(); }

private:
    std::unique_ptr<QProgressDialog> m_window;
};

} // namespace

Answer WidgetDialogService::show(const Request &request)
{
    Answer answer;
    switch (request.kind) {
    case Kind::OpenFile:
    case Kind::SaveFile:
        return file(request);
    case Kind::Print: {
        QPrintDialog dialog(request.printer, request.parent);
        dialog.setMinMax(1, std::max(1, request.pages));
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        answer.accepted = dialog.exec() == QDialog::Accepted;
        break;
    }
    case Kind::PrinterSetup: {
        QPrintDialog dialog(request.printer, request.parent);
        dialog.setWindowTitle(request.caption);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        // The dialog only sets the printer up; nothing is printed on OK.
        if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                ok->setText(QStringLiteral("OK"));
        }
        answer.accepted = dialog.exec() == QDialog::Accepted;
        break;
    }
    case Kind::Pick:
        answer.text = QInputDialog::getItem(request.parent, request.caption, request.label, request.items,
                                            request.current, false, &answer.accepted);
        break;
    case Kind::Modal:
        answer.result = request.dialog->exec();
        answer.accepted = answer.result == QDialog::Accepted;
        break;
    case Kind::Progress:
        return progress(request);
    case Kind::View:
        answer.accepted = QDesktopServices::openUrl(QUrl::fromLocalFile(request.proposal));
        break;
    }
    return answer;
}

Answer WidgetDialogService::file(const Request &request)
{
    Answer answer;
    const bool save = request.kind == Kind::SaveFile;
    QFileDialog::Options options;
    if (!request.confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    if (!request.filterDetails)
        options |= QFileDialog::HideNameFilterDetails;
    if (request.choices.isEmpty() && request.filterDetails) {
        QString selected = request.selectedFilter;
        answer.text = save ? QFileDialog::getSaveFileName(request.parent, request.caption, request.proposal,
                                                          request.filter, &selected, options)
                           : QFileDialog::getOpenFileName(request.parent, request.caption, request.proposal,
                                                          request.filter, &selected, options);
        answer.accepted = !answer.text.isEmpty();
        answer.selectedFilter = selected;
        return answer;
    }
    QFileDialog files(request.parent, request.caption);
    files.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    files.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    files.setOptions(options);
    files.setNameFilter(request.filter);
    if (!request.selectedFilter.isEmpty())
        files.selectNameFilter(request.selectedFilter);
    if (!request.proposal.isEmpty())
        files.selectFile(request.proposal);
    QComboBox *choice = nullptr;
    if (!request.choices.isEmpty()) {
        // The platform's own dialog takes no field of ours: the choice is
        // made in the same dialog as the name.
        files.setOption(QFileDialog::DontUseNativeDialog);
        if (auto *grid = qobject_cast<QGridLayout *>(files.layout())) {
            choice = new QComboBox(&files);
            choice->setObjectName(QStringLiteral("cmb_kodierung"));
            choice->addItems(request.choices);
            choice->setCurrentIndex(request.choice);
            auto *label = new QLabel(request.choiceLabel, &files);
            label->setBuddy(choice);
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0);
            grid->addWidget(choice, row, 1);
        }
    }
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return answer;
    answer.accepted = true;
    answer.text = files.selectedFiles().constFirst();
    answer.selectedFilter = files.selectedNameFilter();
    answer.choice = choice ? choice->currentIndex() : request.choice;
    return answer;
}

Answer WidgetDialogService::progress(const Request &request)
{
    Answer answer;
    answer.accepted = true;
    answer.progress = std::make_unique<WindowProgress>(request);
    return answer;
}

} // namespace dlg
