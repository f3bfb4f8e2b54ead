#include "dialogs.h"

#include "dialogs_widgets.h"

#include <QDialog>

namespace dlg {
namespace {

WidgetDialogService platformDialogs;
DialogService *current = nullptr;

QString file(Kind kind, QWidget *parent, const QString &caption, const QString &proposal, const QString &filter,
             bool confirmOverwrite = true)
{
    Request request;
    request.kind = kind;
    request.parent = parent;
    request.caption = caption;
    request.proposal = proposal;
    request.filter = filter;
    request.confirmOverwrite = confirmOverwrite;
    const Answer answer = service().show(request);
    return answer.accepted ? answer.text : QString();
}

} // namespace

DialogService &service()
{
    return current ? *current : platformDialogs;
}

ServiceScope::ServiceScope(DialogService &service) : m_previous(current)
{
    current = &service;
}

ServiceScope::~ServiceScope()
{
    current = m_previous;
}

QString openFile(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter)
{
    return file(Kind::OpenFile, parent, caption, proposal, filter);
}

QString saveFile(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter)
{
    return file(Kind::SaveFile, parent, caption, proposal, filter);
}

QString saveFileUnconfirmed(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter)
{
    return file(Kind::SaveFile, parent, caption, proposal, filter, false);
}

bool print(QWidget *parent, QPrinter &printer, int pages, bool twoSided)
{
    Request request;
    request.kind = Kind::Print;
    request.parent = parent;
    request.printer = &printer;
    request.pages = pages;
    request.twoSided = twoSided;
    return service().show(request).accepted;
}

void printerSetup(QWidget *parent, QPrinter &printer, const QString &caption)
{
    Request request;
    request.kind = Kind::PrinterSetup;
    request.parent = parent;
    request.caption = caption;
    request.printer = &printer;
    service().show(request);
}

QString pick(QWidget *parent, const QString &caption, const QString &label, const QStringList &items, int current)
{
    Request request;
    request.kind = Kind::Pick;
    request.parent = parent;
    request.caption = caption;
    request.label = label;
    request.items = items;
    request.current = current;
    const Answer answer = service().show(request);
    return answer.accepted ? answer.text : QString();
}

int run(QDialog &dialog)
{
    Request request;
    request.kind = Kind::Modal;
    request.parent = dialog.parentWidget();
    request.caption = dialog.windowTitle();
    request.objectName = dialog.objectName();
    request.dialog = &dialog;
    return service().show(request).result;
}

void view(const QString &file)
{
    Request request;
    request.kind = Kind::View;
    request.proposal = file;
    service().show(request);
}

std::unique_ptr<Progress> progress(Request request)
{
    request.kind = Kind::Progress;
    return std::move(service().show(request).progress);
}

} // namespace dlg
