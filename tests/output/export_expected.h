#pragma once

// The expected export files kept beside the tests. The birthday list holds
// the age reached this year, which the server counts from its own date, so
// its file carries "<1960>" for "the server's year minus 1960".

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "test_env.h"

inline QByteArray expectedFile(const QString &name)
{
    QFile file(QStringLiteral(GASTWERK_EXPECTED_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        QTest::qFail(qPrintable(QStringLiteral("missing ") + file.fileName()), __FILE__, __LINE__);
        return {};
    }
    QByteArray bytes = file.readAll();
    static const QRegularExpression year(QStringLiteral("<(\\d{4})>"));
    QString latin = QString::fromLatin1(bytes);
    QRegularExpressionMatch m;
    const int thisYear = TestServer::adminValue(QStringLiteral("select year(curdate())")).toInt();
    while ((m = year.match(latin)).hasMatch())
        latin.replace(m.capturedStart(), m.capturedLength(),
                      QString::number(thisYear - m.captured(1).toInt()));
    return latin.toLatin1();
}

// Compares bytes; on a difference keeps the actual bytes in the temporary
// folder for a look with a hex viewer.
inline bool sameBytes(const QByteArray &actual, const QByteArray &expected, const QString &name)
{
    if (actual == expected)
        return true;
    QFile out(QDir::temp().filePath(QStringLiteral("actual_") + name));
    if (out.open(QIODevice::WriteOnly))
        out.write(actual);
    qWarning("bytes differ; actual written to %s", qPrintable(out.fileName()));
    return false;
}
