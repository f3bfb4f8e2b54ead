#include "fake_dialogs.h"

#include <QDialog>
#include <QTest>

namespace {

void fail(const QString &failure)
{
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
    else
        qFatal("%s", qPrintable(failure));
}

// The platform's progress window, with what the test wants done at its first step.
class WatchedProgress : public dlg::Progress
{
public:
    WatchedProgress(std::unique_ptr<dlg::Progress> window, std::function<void(dlg::Progress &)> meanwhile)
        : m_window(std::move(window)), m_meanwhile(std::move(meanwhile))
    {
    }
    void setRange(int minimum, int maximum) override
    {
        m_window->setRange(minimum, maximum);
    }
    void setValue(int value) override
    {
        m_window->setValue(value);
        step();
    }
    void setLabel(const QString &text) override
    {
        m_window->setLabel(text);
        step();
    }
    bool wasCanceled() const override { return m_window->wasCanceled(); }
    void cancel() override { m_window->cancel(); }
    QWidget *window() const override { return m_window->window(); }

private:
    void step()
    {
        if (m_meanwhile)
            std::exchange(m_meanwhile, nullptr)(*this);
    }
    std::unique_ptr<dlg::Progress> m_window;
    std::function<void(dlg::Progress &)> m_meanwhile;
};

// A name typed, or none when the user cancelled.
FakeDialogs::FileAnswer named(std::function<QString(const dlg::Request &)> name)
{
    return [name = std::move(name)](const dlg::Request &request) {
        dlg::Answer answer;
        answer.text = name(request);
        answer.accepted = !answer.text.isEmpty();
        answer.selectedFilter = request.selectedFilter;
        answer.choice = request.choice;
        return answer;
    };
}

} // namespace

FakeDialogs::FakeDialogs() : m_inKraft(*this) {}

void FakeDialogs::answerFile(const QString &path)
{
    m_files.append(named([path](const dlg::Request &) { return path; }));
}

void FakeDialogs::answerFile(std::function<QString(const dlg::Request &)> answer)
{
    m_files.append(named(std::move(answer)));
}

void FakeDialogs::answerFiles(std::function<QString(const dlg::Request &)> answer)
{
    m_allFiles = answer ? named(std::move(answer)) : FileAnswer();
}

FakeDialogs::~FakeDialogs()
{
    // A scripted answer nobody asked for is a dialog that never came. A test
    // that failed already stopped early and left its answers for that reason.
    const qsizetype left = m_files.size() + m_picks.size() + m_prints.size() + m_dialogs.size();
    if (left == 0 || QTest::currentTestFailed())
        return;
    fail(QStringLiteral("%1 scripted dialog answer(s) never asked for").arg(left));
}

dlg::Answer FakeDialogs::show(const dlg::Request &request)
{
    m_asked.append({request.kind, request.caption, request.proposal, request.filter, request.selectedFilter,
                    request.confirmOverwrite, request.label, request.items, request.objectName, request.pages});
    dlg::Answer answer;
    answer.selectedFilter = request.selectedFilter;
    answer.choice = request.choice;
    switch (request.kind) {
    case dlg::Kind::OpenFile:
    case dlg::Kind::SaveFile:
        if (!m_files.isEmpty())
            answer = m_files.takeFirst()(request);
        else if (m_allFiles)
            answer = m_allFiles(request);
        else
            unscripted(request);
        break;
    case dlg::Kind::Pick:
        if (!m_picks.isEmpty())
            answer.text = m_picks.takeFirst();
        else
            unscripted(request);
        answer.accepted = !answer.text.isEmpty();
        break;
    case dlg::Kind::Print:
    case dlg::Kind::PrinterSetup:
        if (!m_prints.isEmpty())
            answer.accepted = m_prints.takeFirst()(*request.printer, request);
        else if (m_allPrints)
            answer.accepted = m_allPrints(*request.printer, request);
        else
            unscripted(request);
        break;
    case dlg::Kind::Modal:
        answer.result = QDialog::Rejected;
        if (!m_dialogs.isEmpty())
            answer.result = m_dialogs.takeFirst()(*request.dialog);
        else if (m_allDialogs)
            answer.result = m_allDialogs(*request.dialog);
        else
            unscripted(request);
        answer.accepted = answer.result == QDialog::Accepted;
        break;
    case dlg::Kind::Progress:
        answer.accepted = true;
        answer.progress =
            std::make_unique<WatchedProgress>(std::move(m_windows.show(request).progress), m_whileProgress);
        break;
    case dlg::Kind::View:
        answer.accepted = true;
        break;
    }
    return answer;
}

void FakeDialogs::showModal(QDialog &dialog)
{
    dialog.setAttribute(Qt::WA_ShowModal, true);
    dialog.setResult(0);
    dialog.show();
}

void FakeDialogs::unscripted(const dlg::Request &request)
{
    QString what = request.caption;
    if (request.kind == dlg::Kind::Modal)
        what = request.objectName + QLatin1Char(' ') + request.caption;
    fail(QStringLiteral("unscripted dialog: ") + what);
}

QList<FakeDialogs::Asked> FakeDialogs::asked(dlg::Kind kind) const
{
    QList<Asked> list;
    for (const Asked &a : m_asked)
        if (a.kind == kind)
            list << a;
    return list;
}

QStringList FakeDialogs::viewed() const
{
    QStringList list;
    for (const Asked &a : asked(dlg::Kind::View))
        list << a.proposal;
    return list;
}
