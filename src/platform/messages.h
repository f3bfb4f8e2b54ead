#pragma once

#include <QString>

// Every box the program shows goes through this service, so that the data
// layer never touches widgets and tests can record and answer each box.
namespace msg {

enum class Kind { Error, Warning, Information, Confirmation };

// Error, warning and information boxes carry the single button OK;
// a confirmation carries Yes and No.
// Cancel: the question was closed or left with Escape.
enum class Answer { Ok, Yes, No, Cancel };

// One box: what it says and how it may be answered. The calls below fill in
// what they need; a service reads the whole request.
struct Request
{
    Kind kind = Kind::Information;
    QString text;
    int helpContext = 0; // the help topic F1 opens on the box; 0: none
    // A confirmation with the single button OK (a notice put as a question
    // mark, which needs no choice).
    bool okOnly = false;
    // Further text behind the box's details (a log's last lines); a service
    // without a place for them shows the text alone.
    QString details;
    // Of a confirmation: what Enter answers (Yes or No), and whether Escape
    // and closing the box answer Cancel (otherwise No).
    Answer preset = Answer::No;
    bool cancellable = false;
};

class MessageService
{
public:
    virtual ~MessageService() = default;
    virtual Answer show(const Request &request) = 0;
};

// The service in force; not owned. Without one installed, boxes go to
// stderr and confirmations are answered No.
MessageService &service();

// Puts service in force for the scope's life; the one in force before comes
// back when it ends, however the scope is left.
class ServiceScope
{
public:
    explicit ServiceScope(MessageService &service);
    ~ServiceScope();
    ServiceScope(const ServiceScope &) = delete;
    ServiceScope &operator=(const ServiceScope &) = delete;

private:
    MessageService *m_previous;
};

void error(const QString &text);
// An error box whose details hold further text, such as the last lines of a log.
void error(const QString &text, const QString &details);
void warning(const QString &text);
void information(const QString &text);
// True when the user answered Yes; Enter answers No.
bool confirm(const QString &text);
// True when the user answered Yes; Enter answers Yes (questions whose Yes keeps data).
bool confirmYes(const QString &text);
// The question whether to save: Enter answers Yes, Escape or closing it Cancel.
Answer askSave(const QString &text);
// Another planner changed what the user changed too: Yes writes the user's
// value, No (also Enter) keeps the other one, Escape or closing it Cancel
// (nothing is written and the typed value stays).
Answer askConflict(const QString &text);
// The same with the help topic F1 opens on the box.
bool confirm(const QString &text, int helpContext);
// A confirmation box with the single button OK.
void confirmOk(const QString &text);

} // namespace msg
