#include "fuzz_common.h"
#include "output/export_dateien.h"

// The Windows-1252 writer on any text, unpaired surrogates included: one
// byte per character, and what survives the code page is written the same
// a second time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzUtf16(data, size);
    const QByteArray bytes = export_dateien::cp1252(text);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++characters) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    FUZZ_CHECK(bytes.size() == characters, text);
    const QString back = export_dateien::durch_cp1252(text);
    FUZZ_CHECK(back.size() == characters, text);
    FUZZ_CHECK(export_dateien::cp1252(back) == bytes, text);
    FUZZ_CHECK(export_dateien::durch_cp1252(back) == back, text);
    return 0;
}
