#include "card/card_dialogs.h"
#include "fuzz_common.h"

#include <QDate>

// The gift-date parser on any typed text: a date it accepts is a real date
// and comes back the same through the form the grid shows it in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const QDate date = card::geschenkDatum(text);
    if (!date.isValid())
        return 0;
    FUZZ_CHECK(date.year() >= 1000 && date.year() <= 9999, text);
    const QString shown = card::geschenkDatumText(date);
    FUZZ_CHECK(card::geschenkDatum(shown) == date, text + QStringLiteral(" -> ") + shown);
    return 0;
}
