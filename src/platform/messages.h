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

// A box with what the plain call cannot say: the help topic F1 opens on it,
// and a confirmation with the single button OK (a notice put as a question
// mark, which needs no choice).
struct Request
{
    Kind kind = Kind::Information;
    QString text;
    int helpContext = 0; // 0: none
    bool okOnly = false; // a confirmation with OK only
};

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
    // A confirmation whose Enter answers preset (Yes or No). When cancellable,
    // Escape and closing the box answer Cancel, otherwise No.
    virtual Answer ask(const QString &text, Answer preset, bool cancellable)
    {
        (void)preset;
        (void)cancellable;
        return show(Kind::Confirmation, text);
    }
    // Services that know nothing of help topics show the plain box.
    virtual Answer show(const Request &request)
    {
        return show(request.okOnly ? Kind::Information : request.kind, request.text);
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
