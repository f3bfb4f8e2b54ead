#include "db/script_runner.h"
#include "fuzz_common.h"

// The SQL script splitter on any script: it ends, and no statement comes
// out empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString script = fuzzText(data, size);
    const QStringList statements = script_runner::split(script);
    for (const QString &s : statements)
        FUZZ_CHECK(!s.trimmed().isEmpty(), script);
    return 0;
}
