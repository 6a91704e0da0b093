// libFuzzer target: the search text language. Any text typed into the
// search field is converted and matched without crashing, and the pattern
// it becomes stays within the conversion's bound.

#include "search/basRegExp.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The search field holds one line; longer inputs only slow the fuzzer.
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool complex = basRegExp::IsComplexSearch(text);
    const QString pattern = basRegExp::ConvertToRegExp(text);
    // A raw pattern is the text itself; anything converted is bounded.
    if (!text.trimmed().startsWith(QLatin1String("@@")) && pattern.size() > basRegExp::MaxPatternLength)
        std::abort();
    if (basRegExp::lastConversionError() != basRegExp::ConversionError::None && !pattern.isEmpty())
        std::abort();
    static const QString samples[] = {QString(), QStringLiteral("holiday photo 2021.jpg"),
                                      QStringLiteral("Game Car Fast\r\nsecond line"),
                                      QStringLiteral("album|artist|cat")};
    for (bool caseSensitive : {false, true}) {
        const zz::search::PatternMatcher m(complex ? pattern : QRegularExpression::escape(text), caseSensitive);
        for (const QString &s : samples)
            (void)m.matches(s);
        (void)m.matches(text.left(256));
    }
    return 0;
}
