#pragma once

#include <QString>

// Every box the program shows goes through this service, so that the data
// layer never touches widgets and tests can record and answer each box.
namespace msg {

enum class Kind { Error, Warning, Information, Confirmation };

// Error, warning and information boxes carry the single button OK;
// a confirmation carries Yes and No.
enum class Answer { Ok, Yes, No };

class MessageService
{
public:
    virtual ~MessageService() = default;
    virtual Answer show(Kind kind, const QString &text) = 0;
    // A box with further text behind its details (a log's last lines); a
    // service without a place for them shows the text alone.
    virtual Answer showDetailed(Kind kind, const QString &text, const QString &details)
    {
        Q_UNUSED(details);
        return show(kind, text);
    }
};

// The service in force; not owned. Without one installed, boxes go to
// stderr and confirmations are answered No.
void setService(MessageService *service);
MessageService &service();

void error(const QString &text);
// An error box whose details hold further text, such as the last lines of a log.
void error(const QString &text, const QString &details);
void warning(const QString &text);
void information(const QString &text);
// True when the user answered Yes.
bool confirm(const QString &text);

} // namespace msg
