#pragma once

#include "messages.h"

class QWidget;

namespace platform {

// Shows every box as a modal QMessageBox over the active window.
class WidgetMessageService : public msg::MessageService
{
public:
    msg::Answer show(msg::Kind kind, const QString &text) override;
    msg::Answer showDetailed(msg::Kind kind, const QString &text, const QString &details) override;
    msg::Answer ask(const QString &text, msg::Answer preset, bool cancellable) override;
    // With a help topic the box carries it as its help_context, so F1 on
    // the box opens that page.
    msg::Answer show(const msg::Request &request) override;
};

} // namespace platform
