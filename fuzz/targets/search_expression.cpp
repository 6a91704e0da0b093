// libFuzzer target: the search text language. Any text typed into the
// search field is converted and matched without crashing, the pattern it
// becomes stays within the conversion's bound, and the search decides each
// name within a time bound with the folded pattern's answer. The input also
// stands for a long "and" chain of its words and for texts of thousands of
// brackets. A line feed in the input starts a name to test.

#include "SearchFuzz.h"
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
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineFeed = input.indexOf(u'\n');
    const QString text = lineFeed < 0 ? input : input.left(lineFeed);
    const bool complex = basRegExp::IsComplexSearch(text);
    const QString pattern = basRegExp::ConvertToRegExp(text);
    // A raw pattern is the text itself; anything converted is bounded.
    if (!text.trimmed().startsWith(QLatin1String("@@")) && pattern.size() > basRegExp::MaxPatternLength)
        std::abort();
    if (basRegExp::lastConversionError() != basRegExp::ConversionError::None && !pattern.isEmpty())
        std::abort();
    QStringList names = {QString(), QStringLiteral("holiday photo 2021.jpg"),
                         QStringLiteral("Game Car Fast\r\nsecond line"), QStringLiteral("album|artist|cat"),
                         text.left(256)};
    if (lineFeed >= 0)
        names << input.mid(lineFeed + 1);
    for (bool caseSensitive : {false, true}) {
        const zz::search::PatternMatcher m(complex ? pattern : QRegularExpression::escape(text), caseSensitive);
        for (const QString &s : names)
            (void)m.matches(s);
        zz::fuzz::checkSearchText(text, names, caseSensitive);
    }
    for (const QString &derived : zz::fuzz::derivedSearchTexts(text))
        zz::fuzz::checkSearchText(derived, names, (size & 1) != 0);
    return 0;
}
