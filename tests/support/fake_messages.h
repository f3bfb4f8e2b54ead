#pragma once

#include "platform/messages.h"

#include <QList>
#include <QString>

#include <functional>

// Records every box and answers confirmations from a queue. A confirmation
// nobody scripted fails the running test and is answered No.
class FakeMessages : public msg::MessageService
{
public:
    struct Box
    {
        msg::Kind kind;
        QString text;
        QString buttons; // "OK" or "Yes|No"
        int helpContext = 0;
        QString details; // behind the box's details, if any
        // Of a question: what Enter answers, and whether Escape cancels it.
        msg::Answer preset = msg::Answer::No;
        bool cancellable = false;
    };

    FakeMessages();  // installs itself
    // Restores the previous service; fails the running test when scripted
    // answers are left over.
    ~FakeMessages() override;

    msg::Answer show(msg::Kind kind, const QString &text) override;
    msg::Answer showDetailed(msg::Kind kind, const QString &text, const QString &details) override;
    msg::Answer ask(const QString &text, msg::Answer preset, bool cancellable) override;
    msg::Answer show(const msg::Request &request) override;

    // Answers for the next confirmations, in order.
    void answer(msg::Answer a) { m_answers.append(a); }
    void answerYes() { answer(msg::Answer::Yes); }
    void answerNo() { answer(msg::Answer::No); }
    // Escape or closing the question.
    void answerCancel() { answer(msg::Answer::Cancel); }
    // Runs once while the next question is open, before it is answered:
    // what another user does while this one thinks.
    void whileAsked(std::function<void()> meanwhile) { m_meanwhile = std::move(meanwhile); }

    const QList<Box> &boxes() const { return m_boxes; }
    QStringList texts() const;
    QStringList errors() const;
    void clear() { m_boxes.clear(); }
    int unansweredLeft() const { return int(m_answers.size()); }

private:
    QList<Box> m_boxes;
    QList<msg::Answer> m_answers;
    std::function<void()> m_meanwhile;
    msg::MessageService *m_previous;
};
