#include "fuzz_common.h"
#include "output/id_liste.h"

// The id lists of the command line: accepted input is integers only, and
// the text pasted into a statement holds nothing but digits, minus signs,
// commas, blanks and the brackets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzzText(data, size);
    bool ok = false;
    const IdListe list = IdListe::parse(input, &ok);
    const QString text = list.text();
    for (QChar c : text)
        FUZZ_CHECK(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char(',') || c == QLatin1Char(' ') ||
                       c == QLatin1Char('(') || c == QLatin1Char(')'),
                   input + QStringLiteral(" -> ") + text);
    FUZZ_CHECK(text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')), text);
    if (!ok)
        return 0;
    // Written back the way a user would type it, the list reads the same.
    QStringList keys;
    for (int key : list.keys())
        keys << QString::number(key);
    bool again = false;
    FUZZ_CHECK(IdListe::parse(keys.join(QLatin1Char(',')), &again) == list && again, input);
    return 0;
}
