#include "fake_messages.h"

#include <QTest>

FakeMessages::FakeMessages() : m_previous(&msg::service())
{
    msg::setService(this);
}

FakeMessages::~FakeMessages()
{
    msg::setService(m_previous);
}

msg::Answer FakeMessages::show(msg::Kind kind, const QString &text)
{
    const bool question = kind == msg::Kind::Confirmation;
    m_boxes.append({kind, text, question ? QStringLiteral("Yes|No") : QStringLiteral("OK")});
    if (!question)
        return msg::Answer::Ok;
    if (m_answers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted question: ") + text), __FILE__, __LINE__);
        return msg::Answer::No;
    }
    return m_answers.takeFirst();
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
