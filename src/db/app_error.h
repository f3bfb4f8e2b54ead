#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error that carries the text shown to the user. Handlers that re-raise
// append their own sentence, so one box can carry several sentences.
class AppError : public std::exception
{
public:
    explicit AppError(QString message, QString details = QString())
        : m_message(std::move(message)), m_details(std::move(details)), m_what(m_message.toUtf8())
    {
    }
    const QString &message() const noexcept { return m_message; }
    // Shown under the box's details: the server's own words behind a German
    // message (empty when the message is all there is).
    const QString &details() const noexcept { return m_details; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_details;
    QByteArray m_what;
};

// A failure reported by the database: code the server's error number (0
// when unknown). Raised by sql_util::dbError, its message is a German
// sentence and its details the server's own text.
class DbError : public AppError
{
public:
    explicit DbError(QString message, int code = 0, bool outcomeUnknown = false, QString details = QString())
        : AppError(std::move(message), std::move(details)), m_code(code), m_outcomeUnknown(outcomeUnknown)
    {
    }
    int code() const noexcept { return m_code; }
    // What the server said: the details where there are, else the message.
    const QString &serverText() const noexcept { return details().isEmpty() ? message() : details(); }
    // The connection broke while the server had the COMMIT: it may have
    // committed, so "nothing changed" must not be claimed.
    bool outcomeUnknown() const noexcept { return m_outcomeUnknown; }

private:
    int m_code;
    bool m_outcomeUnknown;
};
