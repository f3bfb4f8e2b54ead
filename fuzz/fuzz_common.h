#pragma once

// What every fuzz target shares: the input as text, and a check that stops
// the run with a report when a property does not hold.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The bytes as the program meets outside text: decoded as UTF-8, invalid
// sequences included (they become U+FFFD, as in a real file).
inline QString fuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The bytes as UTF-16 units, unpaired surrogates included: what a QString
// from a widget or a database row may hold.
inline QString fuzzUtf16(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return text;
}

#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s)\n", #condition, qPrintable(detail));                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
