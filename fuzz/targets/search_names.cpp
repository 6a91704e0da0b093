// libFuzzer target: a plain search text tested on a name's stored bytes.
// Whatever the bytes (invalid UTF-8 too), the byte test answers as the full
// comparison of the decoded name does, or leaves the name to it; loading
// the name in blocks changes nothing. An expression, and the long "and"
// chain and bracket texts the input stands for, decide the decoded name
// within a time bound and as the folded pattern does.

#include "SearchFuzz.h"
#include "search/basSearch.h"
#include "store/CatalogFile.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The first byte picks the match mode and letter case; the search text runs
// to the first line feed, the name's bytes follow it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 2048)
        return 0;
    const int32_t mode = data[0] % 3;
    const bool caseSensitive = (data[0] & 4) != 0;
    const auto *rest = reinterpret_cast<const char *>(data + 1);
    const size_t restSize = size - 1;
    const auto *lineFeed = static_cast<const char *>(std::memchr(rest, '\n', restSize));
    if (!lineFeed)
        return 0;
    const QString text = QString::fromUtf8(rest, qsizetype(lineFeed - rest));
    const char *name = lineFeed + 1;
    const auto n = int32_t(rest + restSize - name);
    zz::store::TextBuffer buffer;
    const QString decoded = buffer.decode(name, n).toString();
    zz::fuzz::checkSearchText(text, {decoded}, caseSensitive);
    for (const QString &derived : zz::fuzz::derivedSearchTexts(text))
        zz::fuzz::checkSearchText(derived, {decoded}, caseSensitive);
    basSearch::SetSearchParamaters(text, caseSensitive, true, false, false, false, mode, QStringLiteral("All"), true);
    const zz::search::NameBytesMatcher &bytes = zz::search::nameBytes();
    if (!bytes.usable())
        return 0;
    const bool full = basSearch::SearchFor(decoded, QStringView(), QStringView(), QStringView(), true);
    // The bytes after the name repeat the text, so a block that read past
    // the name would find it there.
    const QByteArray latin = text.toLatin1();
    std::vector<char> padded(name, name + n);
    for (int32_t i = 0; i < zz::search::NameBytesMatcher::kSlack; ++i)
        padded.push_back(latin.at(i % latin.size()));
    const int answers[] = {bytes.match(name, n, false), bytes.match(padded.data(), n, true),
                           bytes.matchPadded(padded.data(), n)};
    for (int a : answers)
        if (a >= 0 && (a == 1) != full)
            std::abort();
    return 0;
}
