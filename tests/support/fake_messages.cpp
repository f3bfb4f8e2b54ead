#include "fake_messages.h"

#include <QTest>

#include <utility>

FakeMessages::FakeMessages() : m_previous(&msg::service())
{
    msg::setService(this);
}

FakeMessages::~FakeMessages()
{
    msg::setService(m_previous);
    // A scripted answer nobody asked for is a prompt that never came. A test
    // that failed already stopped early and left its answers for that reason.
    if (m_answers.isEmpty() || QTest::currentTestFailed())
        return;
    const QString failure = QStringLiteral("%1 scripted answer(s) never asked for").arg(m_answers.size());
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
    else
        qFatal("%s", qPrintable(failure));
}

msg::Answer FakeMessages::show(msg::Kind kind, const QString &text)
{
    const bool question = kind == msg::Kind::Confirmation;
    m_boxes.append({kind, text, question ? QStringLiteral("Yes|No") : QStringLiteral("OK")});
    if (!question)
        return msg::Answer::Ok;
    if (m_meanwhile)
        std::exchange(m_meanwhile, nullptr)();
    if (m_answers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted question: ") + text), __FILE__, __LINE__);
        return msg::Answer::No;
    }
    return m_answers.takeFirst();
}

msg::Answer FakeMessages::showDetailed(msg::Kind kind, const QString &text, const QString &details)
{
    const msg::Answer answer = show(kind, text);
    m_boxes.last().details = details;
    return answer;
}

msg::Answer FakeMessages::ask(const QString &text, msg::Answer preset, bool cancellable)
{
    const msg::Answer a = show(msg::Kind::Confirmation, text);
    m_boxes.last().preset = preset;
    m_boxes.last().cancellable = cancellable;
    // A question that cannot be cancelled answers No to Escape.
    return a == msg::Answer::Cancel && !cancellable ? msg::Answer::No : a;
}

msg::Answer FakeMessages::show(const msg::Request &request)
{
    if (!request.okOnly) {
        const msg::Answer a = show(request.kind, request.text);
        m_boxes.last().helpContext = request.helpContext;
        return a;
    }
    m_boxes.append({request.kind, request.text, QStringLiteral("OK"), request.helpContext});
    return msg::Answer::Ok;
}

QStringList FakeMessages::texts() const
{
    QStringList list;
    for (const Box &b : m_boxes)
        list << b.text;
    return list;
}

QStringList FakeMessages::errors() const
{
    QStringList list;
    for (const Box &b : m_boxes)
        if (b.kind == msg::Kind::Error)
            list << b.text;
    return list;
}
