#include "messagebox_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>
#include <QPushButton>

namespace platform {

msg::Answer WidgetMessageService::show(const msg::Request &request)
{
    if (request.helpContext > 0 || request.okOnly)
        return withHelp(request);
    if (request.kind == msg::Kind::Confirmation)
        return ask(request.text, request.preset, request.cancellable);
    if (!request.details.isEmpty())
        return detailed(request.kind, request.text, request.details);
    return plain(request.kind, request.text);
}

msg::Answer WidgetMessageService::plain(msg::Kind kind, const QString &text)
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
        return ask(text, msg::Answer::No, false);
    }
    return msg::Answer::Ok;
}

msg::Answer WidgetMessageService::detailed(msg::Kind kind, const QString &text, const QString &details)
{
    QMessageBox box(kind == msg::Kind::Error     ? QMessageBox::Critical
                    : kind == msg::Kind::Warning ? QMessageBox::Warning
                                                 : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("msg_box"));
    box.setDetailedText(details);
    // The last lines say most (a log's reason comes at its end): shown first.
    if (auto *edit = box.findChild<QTextEdit *>()) {
        edit->moveCursor(QTextCursor::End);
        QTimer::singleShot(0, edit, [edit] { edit->ensureCursorVisible(); });
    }
    box.exec();
    return msg::Answer::Ok;
}

msg::Answer WidgetMessageService::ask(const QString &text, msg::Answer preset, bool cancellable)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("msg_frage"));
    box.setDefaultButton(preset == msg::Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Escape and the title bar's close button go to a button nobody sees:
    // leaving the question decides nothing.
    QAbstractButton *weg = nullptr;
    if (cancellable) {
        weg = box.addButton(QMessageBox::Cancel);
        weg->hide();
        box.setEscapeButton(weg);
    } else {
        box.setEscapeButton(QMessageBox::No);
    }
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return msg::Answer::Yes;
    if (cancellable && (box.clickedButton() == weg || !box.clickedButton()))
        return msg::Answer::Cancel;
    return msg::Answer::No;
}

msg::Answer WidgetMessageService::withHelp(const msg::Request &request)
{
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
