#include "messages.h"

#include <cstdio>

namespace msg {
namespace {

class StderrService : public MessageService
{
public:
    Answer show(const Request &request) override
    {
        static const char *const prefix[] = {"Fehler", "Warnung", "Information", "Frage"};
        const Kind kind = request.okOnly ? Kind::Information : request.kind;
        std::fprintf(stderr, "%s: %s\n", prefix[static_cast<int>(kind)], request.text.toLocal8Bit().constData());
        if (!request.details.isEmpty())
            std::fprintf(stderr, "%s\n", request.details.toLocal8Bit().constData());
        return kind == Kind::Confirmation ? Answer::No : Answer::Ok;
    }
};

StderrService fallback;
MessageService *current = nullptr;

Answer question(const QString &text, Answer preset, bool cancellable)
{
    Request request{Kind::Confirmation, text};
    request.preset = preset;
    request.cancellable = cancellable;
    return service().show(request);
}

} // namespace

MessageService &service()
{
    return current ? *current : fallback;
}

ServiceScope::ServiceScope(MessageService &service) : m_previous(current)
{
    current = &service;
}

ServiceScope::~ServiceScope()
{
    current = m_previous;
}

void error(const QString &text)
{
    service().show(Request{Kind::Error, text});
}

void error(const QString &text, const QString &details)
{
    service().show(Request{Kind::Error, text, 0, false, details});
}

void warning(const QString &text)
{
    service().show(Request{Kind::Warning, text});
}

void information(const QString &text)
{
    service().show(Request{Kind::Information, text});
}

bool confirm(const QString &text)
{
    return question(text, Answer::No, false) == Answer::Yes;
}

bool confirmYes(const QString &text)
{
    return question(text, Answer::Yes, false) == Answer::Yes;
}

Answer askSave(const QString &text)
{
    const Answer a = question(text, Answer::Yes, true);
    return a == Answer::Ok ? Answer::No : a;
}

Answer askConflict(const QString &text)
{
    const Answer a = question(text, Answer::No, true);
    return a == Answer::Ok ? Answer::No : a;
}

bool confirm(const QString &text, int helpContext)
{
    return service().show(Request{Kind::Confirmation, text, helpContext}) == Answer::Yes;
}

void confirmOk(const QString &text)
{
    service().show(Request{Kind::Confirmation, text, 0, true});
}

} // namespace msg
