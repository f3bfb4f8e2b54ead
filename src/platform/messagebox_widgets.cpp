#include "messagebox_widgets.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

msg::Answer WidgetMessageService::show(msg::Kind kind, const QString &text)
{
    QWidget *parent = QApplication::activeWindow();
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    case msg::Kind::Error:
        QMessageBox::critical(parent, title, text);
        return msg::Answer::Ok;
    case msg::Kind::Warning:
        QMessageBox::warning(parent, title, text);
        return msg::Answer::Ok;
    case msg::Kind::Information:
        QMessageBox::information(parent, title, text);
        return msg::Answer::Ok;
    case msg::Kind::Confirmation:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
                       QMessageBox::Yes
                   ? msg::Answer::Yes
                   : msg::Answer::No;
    }
    return msg::Answer::Ok;
}

msg::Answer WidgetMessageService::show(const msg::Request &request)
{
    if (request.helpContext <= 0 && !request.okOnly)
        return show(request.kind, request.text);
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(request.text);
    const bool question = request.kind == msg::Kind::Confirmation;
    box.setIcon(question ? QMessageBox::Question
                         : request.kind == msg::Kind::Error   ? QMessageBox::Critical
                         : request.kind == msg::Kind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information);
    if (question && !request.okOnly) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    if (request.helpContext > 0)
        box.setProperty("help_context", request.helpContext);
    const int result = box.exec();
    if (question && !request.okOnly)
        return result == QMessageBox::Yes ? msg::Answer::Yes : msg::Answer::No;
    return msg::Answer::Ok;
}

} // namespace platform
