#include "messagebox_widgets.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>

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

msg::Answer WidgetMessageService::showDetailed(msg::Kind kind, const QString &text, const QString &details)
{
    if (details.isEmpty() || kind == msg::Kind::Confirmation)
        return show(kind, text);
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

} // namespace platform
