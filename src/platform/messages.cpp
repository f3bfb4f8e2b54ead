#include "messages.h"

#include <cstdio>

namespace msg {
namespace {

class StderrService : public MessageService
{
public:
    using MessageService::show;
    Answer show(Kind kind, const QString &text) override
    {
        static const char *const prefix[] = {"Fehler", "Warnung", "Information", "Frage"};
        std::fprintf(stderr, "%s: %s\n", prefix[static_cast<int>(kind)], text.toLocal8Bit().constData());
        return kind == Kind::Confirmation ? Answer::No : Answer::Ok;
    }
    Answer showDetailed(Kind kind, const QString &text, const QString &details) override
    {
        const Answer answer = show(kind, text);
        if (!details.isEmpty())
            std::fprintf(stderr, "%s\n", details.toLocal8Bit().constData());
        return answer;
    }
};

StderrService fallback;
MessageService *current = nullptr;

} // namespace

void setService(MessageService *service)
{
    current = service;
}

MessageService &service()
{
    return current ? *current : fallback;
}

void error(const QString &text)
{
    service().show(Kind::Error, text);
}

void error(const QString &text, const QString &details)
{
    if (details.isEmpty())
        service().show(Kind::Error, text);
    else
        service().showDetailed(Kind::Error, text, details);
}

void warning(const QString &text)
{
    service().show(Kind::Warning, text);
}

void information(const QString &text)
{
    service().show(Kind::Information, text);
}

bool confirm(const QString &text)
{
    return service().ask(text, Answer::No, false) == Answer::Yes;
}

bool confirmYes(const QString &text)
{
    return service().ask(text, Answer::Yes, false) == Answer::Yes;
}

Answer askSave(const QString &text)
{
    const Answer a = service().ask(text, Answer::Yes, true);
    return a == Answer::Ok ? Answer::No : a;
}

Answer askConflict(const QString &text)
{
    const Answer a = service().ask(text, Answer::No, true);
    return a == Answer::Ok ? Answer::No : a;
}

bool confirm(const QString &text, int helpContext)
{
    return service().show(Request{Kind::Confirmation, text, helpContext, false}) == Answer::Yes;
}

void confirmOk(const QString &text)
{
    service().show(Request{Kind::Confirmation, text, 0, true});
}

} // namespace msg
