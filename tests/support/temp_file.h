#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A file named name in dir holding bytes; its path. A file that cannot be
// written fails the running test.
inline QString writeTempFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        QTest::qFail(qPrintable(name + QStringLiteral(": ") + f.errorString()), __FILE__, __LINE__);
    return f.fileName();
}
