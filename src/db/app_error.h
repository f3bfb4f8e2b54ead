#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error that carries the text shown to the user. Handlers that re-raise
// append their own sentence, so one box can carry several sentences.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A failure reported by the database: its message is the server's own text,
// code the server's error number (0 when unknown).
class DbError : public AppError
{
public:
    explicit DbError(QString message, int code = 0, bool outcomeUnknown = false)
        : AppError(std::move(message)), m_code(code), m_outcomeUnknown(outcomeUnknown)
    {
    }
    int code() const noexcept { return m_code; }
    // The connection broke while the server had the COMMIT: it may have
    // committed, so "nothing changed" must not be claimed.
    bool outcomeUnknown() const noexcept { return m_outcomeUnknown; }

private:
    int m_code;
    bool m_outcomeUnknown;
};
