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
};

// The service in force; not owned. Without one installed, boxes go to
// stderr and confirmations are answered No.
void setService(MessageService *service);
MessageService &service();

void error(const QString &text);
void warning(const QString &text);
void information(const QString &text);
// True when the user answered Yes.
bool confirm(const QString &text);

} // namespace msg
