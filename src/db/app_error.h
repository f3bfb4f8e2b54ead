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
    explicit DbError(QString message, int code = 0) : AppError(std::move(message)), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};
