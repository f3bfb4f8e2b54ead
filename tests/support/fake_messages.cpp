#include "fake_messages.h"

#include <QTest>

#include <utility>

FakeMessages::FakeMessages() : m_inKraft(*this) {}

FakeMessages::~FakeMessages()
{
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

msg::Answer FakeMessages::show(const msg::Request &request)
{
    const bool question = request.kind == msg::Kind::Confirmation && !request.okOnly;
    m_boxes.append({request.kind, request.text, question ? QStringLiteral("Yes|No") : QStringLiteral("OK"),
                    request.helpContext, request.details, request.preset, request.cancellable});
    if (!question)
        return msg::Answer::Ok;
    if (m_meanwhile)
        std::exchange(m_meanwhile, nullptr)();
    if (m_answers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted question: ") + request.text), __FILE__, __LINE__);
        return msg::Answer::No;
    }
    const msg::Answer a = m_answers.takeFirst();
    // A question that cannot be cancelled answers No to Escape.
    return a == msg::Answer::Cancel && !request.cancellable ? msg::Answer::No : a;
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
