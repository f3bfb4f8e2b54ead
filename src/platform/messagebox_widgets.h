#pragma once

#include "messages.h"

class QWidget;

namespace platform {

// Shows every box as a modal QMessageBox over the active window.
class WidgetMessageService : public msg::MessageService
{
public:
    msg::Answer show(const msg::Request &request) override;

private:
    msg::Answer plain(msg::Kind kind, const QString &text);
    msg::Answer detailed(msg::Kind kind, const QString &text, const QString &details);
    msg::Answer ask(const QString &text, msg::Answer preset, bool cancellable);
    // With a help topic the box carries it as its help_context, so F1 on
    // the box opens that page.
    msg::Answer withHelp(const msg::Request &request);
};

} // namespace platform
