#pragma once

// The expected export files kept beside the tests. The birthday list holds
// the age reached this year, so its file carries "<1960>" for "this year
// minus 1960".

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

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
    while ((m = year.match(latin)).hasMatch())
        latin.replace(m.capturedStart(), m.capturedLength(),
                      QString::number(QDate::currentDate().year() - m.captured(1).toInt()));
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
