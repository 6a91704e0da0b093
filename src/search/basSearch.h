#pragma once
// The current search and the test of one record's texts against it. The
// record cursors of the store ask through ISearchMatcher, which a search run
// installs for its length.

#include "search/basRegExp.h"
#include "store/StoreHost.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// How a plain text (no expression) is compared with a field.
enum SearchMatchMode : int32_t {
    WholeWord = 0,
    Beginning = 1,
    Anywhere = 2,
};

// The one program-wide record of the current search.
struct SearchParameters
{
    QString Pattern;
    // What the report and the exports say was searched for: the pattern
    // where it finds what the search finds, else the text as typed (an
    // "and" beside text has no pattern of its own).
    QString SearchFor;
    bool Complex = false;
    // An expression that is a raw pattern ("@@"), whose word boundaries are
    // the engine's.
    bool RawPattern = false;
    // An expression of "*" alone: a field matches when it is not empty, no
    // pattern asked.
    bool AnyText = false;
    bool CaseSensitive = false;
    int32_t CompareMode = 1; // 0 exact, 1 ignoring letter case
    bool SearchNames = false;
    bool SearchPaths = false;
    bool SearchNotes = false;
    bool SearchExtra = false;
    int32_t MatchMode = Anywhere;
    QString Category;
    // "Search Filenames": the names of files and zip entries are searched
    // even when the names gate ("Search CD Names") is off.
    bool SearchFileNames = false;
};

namespace basSearch {

const SearchParameters &parameters();
void SetSearchParamaters(const QString &text, bool caseSensitive, bool names, bool paths, bool notes, bool extra,
                         int32_t matchMode, const QString &category, bool fileNames = false);
// The engine was opened or closed: forget answers cached from it.
void engineChanged();
// The tree of the current expression (null for a plain text or a raw
// pattern), which the engine decides it by.
const basRegExp::ExpressionTree &expressionTree();
// A record's four fields; fileLevel: a file or a zip entry (the names of
// which "Search Filenames" opens too).
bool SearchFor(QStringView name, QStringView path, QStringView notes, QStringView extra, bool fileLevel = false);
// Extra parts "T1" to "T6" of an extra string, each followed by CR-LF;
// empty when all six are (the field holds nothing to find).
QString ExtraSearchText(const QString &extra);
// The name an audio CD is searched by: album, artist and category.
QString AudioCdSearchName(const QString &extra);

} // namespace basSearch

namespace zz::search {

// A plain ASCII text tested against a name's stored bytes, without decoding
// them. ASCII bytes decode to the same ASCII characters whatever the stored
// encoding, and a non-ASCII character never equals an ASCII one, so the
// answer is the decoded one's, with one exception: without letter case, a
// few non-ASCII characters fold to ASCII letters (KELVIN SIGN to k, LONG S to
// s). Names holding non-ASCII bytes go the full way when the pattern has such
// a letter.
class NameBytesMatcher
{
public:
    // Readable bytes after a name that let the search load it in blocks.
    static constexpr int32_t kSlack = 16;

    void set(const QString &pattern, bool complex, bool caseSensitive, int32_t mode);
    // Any name that is not empty (the expression "*").
    void setAnyText();
    // Whether the current search can be answered from the bytes at all.
    bool usable() const { return m_usable; }
    // 1 a match, 0 none, -1 the bytes cannot tell (the full way must).
    // padded: kSlack readable bytes follow the n bytes at s.
    int match(const char *s, int32_t n, bool padded) const;
    // What a walk keeps at hand for the block compare: the pattern's first
    // and last byte and their case bits, spread over a block.
    struct Blocks
    {
#ifdef __SSE2__
        __m128i first, last, bitFirst, bitLast;
#endif
        int32_t length = 0;
    };
    Blocks blocks() const;
    // match() for a padded name; the common case (text anywhere in the
    // name, no letter a non-ASCII character folds to) inline.
    int matchPadded(const Blocks &k, const char *s, int32_t n) const
    {
#ifdef __SSE2__
        if (m_inlineFind)
            return n < k.length ? 0 : findPadded(k, s, n);
#endif
        return match(s, n, true);
    }
    int matchPadded(const char *s, int32_t n) const { return matchPadded(blocks(), s, n); }

private:
#ifdef __SSE2__
    // Sixteen starts at a time: a start is a candidate when the byte there
    // equals the pattern's first and the byte m-1 further its last. Without
    // letter case a letter's two cases differ only in bit 0x20, set on both
    // sides; for a letter that compare is exact, so candidates are few.
    int findPadded(const Blocks &k, const char *s, int32_t n) const
    {
        const int32_t m = k.length;
        const int32_t lastStart = n - m;
        bool undecided = false;
        for (int32_t i = 0; i <= lastStart; i += 16) {
            const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)), k.bitFirst);
            const __m128i b =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + m - 1)), k.bitLast);
            // Starts past the last (bytes after the name) are dropped only
            // when one is a candidate: most blocks have none, and masking
            // every last block costs a branch that where the name ends makes
            // unpredictable.
            auto mask =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, k.first), _mm_cmpeq_epi8(b, k.last))));
            while (mask) {
                const int32_t at = i + __builtin_ctz(mask);
                if (at > lastStart)
                    return undecided ? -1 : 0;
                if (equalsAt(s + at)) {
                    const int whole = wholeCharacters(s, n, at, at + m);
                    if (whole > 0)
                        return 1;
                    undecided = undecided || whole < 0;
                }
                mask &= mask - 1;
            }
        }
        return undecided ? -1 : 0;
    }
#endif
    bool equalsAt(const char *s) const;
    // Whether a match from `start` to `end` takes whole characters: 1 yes,
    // 0 no (it splits a CR LF, the one pair of ASCII characters that is one
    // character), -1 only the decoded name can tell (a non-ASCII byte
    // beside it: a mark or a joiner may continue its last letter, a prepend
    // character such as ARABIC NUMBER SIGN joins the character after it).
    static int wholeCharacters(const char *s, int32_t n, int32_t start, int32_t end)
    {
        const bool startSplits = start > 0 && s[start - 1] == '\r' && s[start] == '\n';
        const bool endSplits = end > 0 && end < n && s[end - 1] == '\r' && s[end] == '\n';
        if (startSplits || endSplits)
            return 0;
        return (start == 0 || uint8_t(s[start - 1]) < 0x80) && (end >= n || uint8_t(s[end]) < 0x80) ? 1 : -1;
    }
    int findUnpadded(const char *s, int32_t n) const;
    bool hasHighBytes(const char *s, int32_t n, bool padded) const;

    bool m_usable = false;
    bool m_anyText = false;
    bool m_foldCase = false;
    bool m_risky = false; // a non-ASCII name may match as the full way reads it (a
                          // character that folds to one of its letters, a stored "\")
    int32_t m_mode = Anywhere;
    std::string m_text; // the pattern, folded when m_foldCase
    bool m_inlineFind = false;
    char m_first = 0, m_last = 0;       // the pattern's first and last byte
    char m_bitFirst = 0, m_bitLast = 0; // 0x20 where that byte is a letter to fold
};

// The current search's byte matcher (set with the parameters).
const NameBytesMatcher &nameBytes();

// Answers the record cursors' Search members from the current parameters.
class SearchMatcher : public zz::store::ISearchMatcher
{
public:
    bool matchCd(classCd &cd) override;
    bool matchDir(classDir &dir) override;
    bool matchFile(ClassFile &file) override;
    bool matchZip(const QString &name, const QString &notes, const QString &extraLines) override;
};

// Installs a matcher while alive and restores the one before.
class MatcherScope
{
public:
    MatcherScope();
    ~MatcherScope();

private:
    SearchMatcher m_matcher;
    zz::store::ISearchMatcher *m_previous;
};

} // namespace zz::search
