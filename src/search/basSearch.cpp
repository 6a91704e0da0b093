#include "search/basSearch.h"

#include "platform/basError.h"
#include "search/basRegExp.h"
#include "store/ClassFile.h"
#include "store/ExtraParts.h"
#include "store/classCd.h"
#include "store/classDir.h"

#include <QtCore/QStringMatcher>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace {

SearchParameters g_params;
basRegExp::ExpressionTree g_tree;
// The plain text's search table, built once per search rather than per field.
QStringMatcher g_finder;
// The search text holds a "\", which finds what the result list shows as
// one: the catalogue keeps a "\" inside a name as another character (its
// own "\" separates a path's parts), which a field is read with as shown.
bool g_backslash = false;
const QChar kStoredBackslash(0xFF3C);

QString shownBackslashes(QString text)
{
    return text.replace(kStoredBackslash, u'\\');
}

Qt::CaseSensitivity sensitivity()
{
    return g_params.CompareMode == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// Places a plain search passes over between two asks whether to stop.
constexpr int32_t kPlacesPerPoll = 1024;

bool plainMatch(QStringView field)
{
    const QString &p = g_params.Pattern;
    // Most fields of most records are empty: an empty field equals, begins
    // with and holds only the empty text.
    if (field.isEmpty())
        return p.isEmpty() && g_params.MatchMode >= WholeWord && g_params.MatchMode <= Anywhere;
    switch (g_params.MatchMode) {
    case WholeWord:
        return field.compare(p, sensitivity()) == 0;
    case Beginning: {
        zz::search::CharacterEdges edges(field);
        return field.startsWith(p, sensitivity()) && edges.whole(0, p.size());
    }
    case Anywhere: {
        // A match that splits a character is passed over for the next. A
        // long field may hold many such: the run may stop between them
        // (the field then is no hit; the walk ends).
        zz::search::CharacterEdges edges(field);
        int32_t passed = 0;
        for (qsizetype at = g_finder.indexIn(field); at >= 0; at = g_finder.indexIn(field, at + 1)) {
            if (edges.whole(at, at + p.size()))
                return true;
            if (++passed % kPlacesPerPoll == 0 && basRegExp::pollStop())
                return false;
        }
        return false;
    }
    default:
        return false;
    }
}

zz::search::NameBytesMatcher g_bytes;

// The ASCII characters some non-ASCII character folds to, found once from
// the same tables the full comparison uses.
const std::array<bool, 128> &foldTargets()
{
    static const std::array<bool, 128> targets = [] {
        std::array<bool, 128> t{};
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char32_t f = QChar::toCaseFolded(c);
            if (f < 0x80)
                t[f] = true;
        }
        return t;
    }();
    return targets;
}

inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool equalFolded(const char *s, const char *folded, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(s[i]) != folded[i])
            return false;
    return true;
}

} // namespace

namespace zz::search {

void NameBytesMatcher::set(const QString &pattern, bool complex, bool caseSensitive, int32_t mode)
{
    *this = NameBytesMatcher();
    if (complex || pattern.isEmpty() || mode < WholeWord || mode > Anywhere)
        return;
    m_mode = mode;
    m_foldCase = !caseSensitive;
    for (QChar c : pattern) {
        if (c.unicode() >= 0x80) {
            m_text.clear();
            m_risky = false;
            return;
        }
        char a = char(c.unicode());
        if (m_foldCase) {
            a = char(QChar::toCaseFolded(char32_t(a)));
            m_risky = m_risky || foldTargets()[size_t(uint8_t(a))];
        }
        m_text.push_back(a);
    }
    // A stored name shows a "\" where its bytes hold another character.
    m_risky = m_risky || m_text.find('\\') != std::string::npos;
    m_usable = true;
    m_first = m_text.front();
    m_last = m_text.back();
    const auto caseBit = [this](char c) { return char(m_foldCase && c >= 'a' && c <= 'z' ? 0x20 : 0); };
    m_bitFirst = caseBit(m_first);
    m_bitLast = caseBit(m_last);
    m_inlineFind = m_mode == Anywhere && !m_risky;
}

bool NameBytesMatcher::hasHighBytes(const char *s, int32_t n, bool padded) const
{
    int32_t i = 0;
#ifdef __SSE2__
    // The high bit of each byte straight into the mask; lanes past the name
    // are dropped.
    if (padded) {
        for (; i < n; i += 16) {
            auto mask = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i))));
            if (n - i < 16)
                mask &= (1u << (n - i)) - 1;
            if (mask)
                return true;
        }
        return false;
    }
#endif
    for (; i < n; ++i)
        if (uint8_t(s[i]) >= 0x80)
            return true;
    return false;
}

void NameBytesMatcher::setAnyText()
{
    *this = NameBytesMatcher();
    m_usable = true;
    m_anyText = true;
}

int NameBytesMatcher::match(const char *s, int32_t n, bool padded) const
{
    // Decoding drops a leading byte order mark: a name of one alone is
    // empty.
    if (m_anyText)
        return n == 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0 ? -1 : n > 0;
    const char *pat = m_text.data();
    const auto m = int32_t(m_text.size());
    if (m_risky && hasHighBytes(s, n, padded))
        return -1;
    // Decoding drops a leading byte order mark: where the start of the name
    // counts, the decoded name must answer. (Anywhere it cannot matter: its
    // bytes are no ASCII ones.)
    if (m_mode != Anywhere && n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0)
        return -1;
    switch (m_mode) {
    case WholeWord:
        if (n != m)
            return 0;
        return m_foldCase ? equalFolded(s, pat, size_t(m)) : std::memcmp(s, pat, size_t(m)) == 0;
    case Beginning:
        if (n < m)
            return 0;
        if (!(m_foldCase ? equalFolded(s, pat, size_t(m)) : std::memcmp(s, pat, size_t(m)) == 0))
            return 0;
        return wholeCharacters(s, n, 0, m);
    default:
        break;
    }
    if (n < m)
        return 0;
#ifdef __SSE2__
    if (padded)
        return findPadded(blocks(), s, n);
#endif
    return findUnpadded(s, n);
}

NameBytesMatcher::Blocks NameBytesMatcher::blocks() const
{
    Blocks k;
    k.length = int32_t(m_text.size());
#ifdef __SSE2__
    k.first = _mm_set1_epi8(m_first);
    k.last = _mm_set1_epi8(m_last);
    k.bitFirst = _mm_set1_epi8(m_bitFirst);
    k.bitLast = _mm_set1_epi8(m_bitLast);
#endif
    return k;
}

bool NameBytesMatcher::equalsAt(const char *s) const
{
    return m_foldCase ? equalFolded(s, m_text.data(), m_text.size())
                      : std::memcmp(s, m_text.data(), m_text.size()) == 0;
}

int NameBytesMatcher::findUnpadded(const char *s, int32_t n) const
{
    const char *pat = m_text.data();
    const auto m = int32_t(m_text.size());
    bool undecided = false;
    if (!m_foldCase) {
        // The first byte found by memchr, the rest compared in place.
        const char *end = s + (n - m) + 1;
        for (const char *q = s; q < end; ++q) {
            q = static_cast<const char *>(std::memchr(q, pat[0], size_t(end - q)));
            if (!q)
                break;
            if (std::memcmp(q + 1, pat + 1, size_t(m - 1)) == 0) {
                const int whole = wholeCharacters(s, n, int32_t(q - s), int32_t(q - s) + m);
                if (whole > 0)
                    return 1;
                undecided = undecided || whole < 0;
            }
        }
        return undecided ? -1 : 0;
    }
    const char first = pat[0];
    for (int32_t i = 0; i <= n - m; ++i)
        if (lowerAscii(s[i]) == first && equalFolded(s + i + 1, pat + 1, size_t(m - 1))) {
            const int whole = wholeCharacters(s, n, i, i + m);
            if (whole > 0)
                return 1;
            undecided = undecided || whole < 0;
        }
    return undecided ? -1 : 0;
}

const NameBytesMatcher &nameBytes()
{
    return g_bytes;
}

} // namespace zz::search

namespace {

// Whether the pattern matches an empty text: the same answer for every
// record, and most records have empty fields.
int g_emptyMatch = -1;

bool fieldMatches(QStringView field)
{
    if (g_params.AnyText)
        return !field.isEmpty();
    QString shown;
    if (g_backslash && field.contains(kStoredBackslash)) {
        shown = shownBackslashes(field.toString());
        field = shown;
    }
    if (!g_params.Complex)
        return plainMatch(field);
    if (!field.isEmpty())
        return basRegExp::IsMatchFound(field);
    if (g_emptyMatch < 0)
        g_emptyMatch = basRegExp::IsMatchFound(field) ? 1 : 0;
    return g_emptyMatch == 1;
}

} // namespace

namespace basSearch {

const SearchParameters &parameters()
{
    return g_params;
}

void SetSearchParamaters(const QString &typed, bool caseSensitive, bool names, bool paths, bool notes, bool extra,
                         int32_t matchMode, const QString &category, bool fileNames)
{
    basError::trap("basSearch.SetSearchParamaters", zz::LogAndPassOn, QString(), [&] {
        SearchParameters p;
        basRegExp::ExpressionTree tree;
        // A raw pattern goes to the engine as typed.
        const QString text = basRegExp::IsRawPattern(typed) ? typed : shownBackslashes(typed);
        if (basRegExp::IsComplexSearch(text)) {
            p.Pattern = basRegExp::ConvertToRegExp(text);
            p.Complex = true;
            p.RawPattern = basRegExp::IsRawPattern(text);
            p.AnyText = basRegExp::IsAnyText(text);
            if (basRegExp::lastConversionError() == basRegExp::ConversionError::None)
                tree = basRegExp::ParseExpression(text);
        } else {
            p.Pattern = text;
            p.Complex = false;
        }
        p.SearchFor = tree && !basRegExp::PatternIsExact(*tree) ? typed : p.Pattern;
        p.CaseSensitive = caseSensitive;
        p.CompareMode = caseSensitive ? 0 : 1;
        p.SearchNames = names;
        p.SearchPaths = paths;
        p.SearchNotes = notes;
        p.SearchExtra = extra;
        p.MatchMode = matchMode;
        p.Category = category;
        p.SearchFileNames = fileNames;
        g_params = p;
        g_tree = std::move(tree);
        g_finder = QStringMatcher(p.Pattern, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        g_backslash = text.contains(u'\\');
        g_emptyMatch = -1;
        if (p.AnyText)
            g_bytes.setAnyText();
        else
            g_bytes.set(p.Pattern, p.Complex, caseSensitive, matchMode);
    });
}

void engineChanged()
{
    g_emptyMatch = -1;
}

const basRegExp::ExpressionTree &expressionTree()
{
    return g_tree;
}

bool SearchFor(QStringView name, QStringView path, QStringView notes, QStringView extra, bool fileLevel)
{
    return basError::trap("basSearch.SearchFor", zz::LogAndPassOn, QString(), [&] {
        const SearchParameters &p = g_params;
        // An expression can take a while per field: the run may stop
        // between them (the record then is no hit; the walk ends).
        auto stop = [&] { return p.Complex && basRegExp::pollStop(); };
        if (p.SearchPaths && fieldMatches(path))
            return true;
        if (stop())
            return false;
        if ((p.SearchNames || (fileLevel && p.SearchFileNames)) && fieldMatches(name))
            return true;
        if (stop())
            return false;
        if (p.SearchNotes && fieldMatches(notes))
            return true;
        if (stop())
            return false;
        if (p.SearchExtra && fieldMatches(extra))
            return true;
        return false;
    });
}

QString ExtraSearchText(const QString &extra)
{
    if (extra.isEmpty())
        return QString();
    QString out;
    bool any = false;
    for (int32_t i = epExtra1; i <= epExtra6; ++i) {
        const QString part = basCommon::GetExtraPart(extra, i);
        any = any || !part.isEmpty();
        out += part + QLatin1String("\r\n");
    }
    // Six line breaks alone are no text: "*" and "?" find nothing there.
    return any ? out : QString();
}

QString AudioCdSearchName(const QString &extra)
{
    return basCommon::GetExtraPart(extra, epAudioAlbum) + u'|' + basCommon::GetExtraPart(extra, epAudioArtist) + u'|'
        + basCommon::GetExtraPart(extra, epAudioCategory);
}

} // namespace basSearch

namespace zz::search {

namespace {
// Texts the search does not need are not read at all.
bool need(bool gate, const zz::store::TextRef &ref)
{
    return gate && ref.len > 0;
}
} // namespace

bool SearchMatcher::matchCd(classCd &cd)
{
    const SearchParameters &p = g_params;
    const QString extra = cd.GetCdExtra();
    const QString name = cd.GetCdTypeExt() == MediaAudioCd ? basSearch::AudioCdSearchName(extra) : cd.GetCdName(false);
    return basSearch::SearchFor(name, cd.GetCdBasepath(), cd.GetCdNotes(),
                                p.SearchExtra ? basSearch::ExtraSearchText(extra) : QString());
}

bool SearchMatcher::matchDir(classDir &dir)
{
    const SearchParameters &p = g_params;
    const auto &r = dir.record();
    return basSearch::SearchFor(dir.GetDirName(), QStringView(), need(p.SearchNotes, r.Notes) ? dir.GetDirNotes() : QString(),
                                need(p.SearchExtra, r.Extra) ? basSearch::ExtraSearchText(dir.GetDirExtra()) : QString());
}

bool SearchMatcher::matchFile(ClassFile &file)
{
    const SearchParameters &p = g_params;
    const auto &r = file.record();
    const bool names = p.SearchNames || p.SearchFileNames;
    QStringView name;
    if (names && g_bytes.usable()) {
        // Plain text over the stored bytes: no decoding for most names.
        int32_t len = 0;
        const char *bytes = file.fileNameBytes(len, NameBytesMatcher::kSlack);
        const bool padded = bytes != nullptr;
        if (!padded)
            bytes = file.fileNameBytes(len);
        if (bytes) {
            const int found = g_bytes.match(bytes, len, padded);
            if (found == 1)
                return true;
            if (found == 0) {
                // A plain text never matches the empty path or name given
                // below: only the notes and the extra are left.
                if (!need(p.SearchNotes, r.Notes) && !need(p.SearchExtra, r.Extra))
                    return false;
            } else {
                name = file.fileNameView();
            }
        } else {
            name = file.fileNameView();
        }
    } else if (names) {
        // The name without a new string per file: most walks test only names.
        name = file.fileNameView();
    }
    const QString notes = need(p.SearchNotes, r.Notes) ? file.GetFileNotes() : QString();
    const QString extra = need(p.SearchExtra, r.Extra) ? basSearch::ExtraSearchText(file.GetFileExtra()) : QString();
    return basSearch::SearchFor(name, QStringView(), notes, extra, true);
}

bool SearchMatcher::matchZip(const QString &name, const QString &notes, const QString &extraLines)
{
    // The store joins the six parts with CR-LF; every other kind of record
    // ends each part with one, and so must a zip entry (WholeWord).
    const QString extra = extraLines.isEmpty() ? extraLines : extraLines + QLatin1String("\r\n");
    return basSearch::SearchFor(name, QStringView(), notes, extra, true);
}

MatcherScope::MatcherScope() : m_previous(&zz::store::searchMatcher())
{
    zz::store::setSearchMatcher(&m_matcher);
}

MatcherScope::~MatcherScope()
{
    zz::store::setSearchMatcher(m_previous);
}

} // namespace zz::search

namespace zz::search {

namespace {

// The regional indicator (a flag's half) whose high surrogate is at i.
bool regionalIndicatorAt(QStringView f, qsizetype i)
{
    return i >= 0 && i + 1 < f.size() && f[i] == QChar(0xD83C) && f[i + 1].unicode() >= 0xDDE6
        && f[i + 1].unicode() <= 0xDDFF;
}

// The code point that begins at i, and its length.
char32_t codePointFrom(QStringView f, qsizetype i, qsizetype &length)
{
    if (f[i].isHighSurrogate() && i + 1 < f.size() && f[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(f[i], f[i + 1]);
    }
    length = 1;
    return f[i].unicode();
}

// Where the code point that ends at i begins.
qsizetype codePointBefore(QStringView f, qsizetype i)
{
    return i >= 2 && f[i - 1].isLowSurrogate() && f[i - 2].isHighSurrogate() ? i - 2 : i - 1;
}

// Scripts whose clusters may go on past a pair of characters (a conjunct
// under the virama) or whose marks stand apart from the letters before
// them: an edge there is read from further back.
bool readBySyllables(QChar::Script s)
{
    switch (s) {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

bool isLetter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

// Where the reading may start afresh, at the character at i: what comes
// after reads the same whether the text begins there or not: a letter of a
// script read by pairs (no cluster goes on through it from before), or a
// character of no script (a blank, a digit, a sign) before a letter, which
// ends any cluster before it.
bool startsAfresh(QStringView f, qsizetype i)
{
    qsizetype length = 1;
    const char32_t c = codePointFrom(f, i, length);
    const QChar::Script script = QChar::script(c);
    if (script > QChar::Script_Common)
        return isLetter(c) && !readBySyllables(script);
    if (script != QChar::Script_Common || i + length >= f.size())
        return false;
    qsizetype nextLength = 1;
    return isLetter(codePointFrom(f, i + length, nextLength));
}

// A mark, a selector, a tag, a skin tone or a joiner: it goes on with the
// character before it, whatever that is, unless that is a control or a
// line's end. A run of them is as long as the text makes it, and whether
// the character after the run joins it (a conjunct under the virama, an
// emoji sequence) hangs on the run and what it goes on from.
int32_t clusterBreak(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

bool extendsCharacter(char32_t c)
{
    const int32_t b = clusterBreak(c);
    return b == U_GCB_EXTEND || b == U_GCB_ZWJ;
}

bool endsCharacter(char32_t c)
{
    const int32_t b = clusterBreak(c);
    return b == U_GCB_CONTROL || b == U_GCB_CR || b == U_GCB_LF;
}

// A unit of the first plane that is a whole character of no joining kind
// (most letters, CJK, signs): nothing before it continues into it and it
// continues into nothing after it, so two of them side by side always have
// an edge between them, whatever lies around. Every rule that joins two
// characters asks for a mark, a joiner, a prepended sign, a Hangul letter,
// an indicator or a line's end on one side. Surrogates are none.
bool joinsNothing(char16_t u)
{
    static const std::array<uint64_t, 0x10000 / 64> table = [] {
        std::array<uint64_t, 0x10000 / 64> t{};
        for (char32_t c = 0; c < 0x10000; ++c)
            if ((c < 0xD800 || c > 0xDFFF) && clusterBreak(c) == U_GCB_OTHER)
                t[c / 64] |= uint64_t(1) << (c % 64);
        return t;
    }();
    return (table[u / 64] >> (u % 64)) & 1;
}

// How far back an edge looks for such a place, and ahead for what a
// syllable's reading may ask, in UTF-16 units: the window an edge is read
// in never grows with the field. A window reads on past its place, so that
// the places a walk asks next are mostly read already.
constexpr qsizetype kLookBack = 64;
constexpr qsizetype kLookAhead = 8;
constexpr qsizetype kReadOn = 64;

} // namespace

// Two regional indicators meet at i: an edge where an even number of them
// lies between the run's start and i. The run read last is remembered, so
// a walk along it reads each indicator once, not the run per place.
bool CharacterEdges::flagsMeet(qsizetype i)
{
    qsizetype k = i - 2;
    const auto known = [&](qsizetype at) { return m_runStart >= 0 && at >= m_runStart && at <= m_runKnown; };
    qsizetype start = -1;
    while (start < 0) {
        if (known(k))
            start = m_runStart;
        else if (regionalIndicatorAt(m_field, k - 2))
            k -= 2;
        else
            start = k;
    }
    if (start != m_runStart) {
        m_runStart = start;
        m_runKnown = i;
    } else {
        m_runKnown = std::max(m_runKnown, i);
    }
    return ((i - start) / 2) % 2 == 0;
}

// Where the run of marks and joiners that holds k goes on from: the last
// code point before it that is none of them (or the field's start). The
// run read last is remembered, so that the places after a long run read it
// once between them, not once each.
qsizetype CharacterEdges::runStart(qsizetype k)
{
    const auto known = [&](qsizetype at) {
        return m_marksFrom >= 0 && at > m_marksFrom && at <= m_marksKnown;
    };
    const qsizetype asked = k;
    qsizetype length = 1;
    while (k > 0 && !known(k) && extendsCharacter(codePointFrom(m_field, k, length)))
        k = codePointBefore(m_field, k);
    if (known(k)) {
        m_marksKnown = std::max(m_marksKnown, asked);
    } else {
        m_marksFrom = k;
        m_marksKnown = asked;
    }
    return m_marksFrom;
}

// The reading of the place, over the characters around it: from the last
// place before it where the reading starts afresh (kLookBack at most, or
// the start of a longer run of marks and joiners) to a few characters after
// it.
bool CharacterEdges::window(qsizetype i)
{
    if (i > m_readFrom && i < m_readTo)
        return m_read[size_t(i - m_readFrom)] != 0;
    const qsizetype n = m_field.size();
    qsizetype length = 1;
    // A mark or a joiner begins a character only after a control or a
    // line's end: no window needed.
    if (extendsCharacter(codePointFrom(m_field, i, length)))
        return endsCharacter(codePointFrom(m_field, codePointBefore(m_field, i), length));
    qsizetype from = codePointBefore(m_field, i);
    while (from > 0 && i - from < kLookBack && !startsAfresh(m_field, from))
        from = codePointBefore(m_field, from);
    bool afresh = from == 0 || startsAfresh(m_field, from);
    // A window that begins inside a run reads from where the run goes on
    // from, however far back: the character after the run may join it.
    if (!afresh && extendsCharacter(codePointFrom(m_field, from, length))) {
        from = runStart(from);
        afresh = true;
    }
    // The places kept are those near i, wherever the reading began.
    const qsizetype kept = std::max(from, i - kLookBack - 2);
    qsizetype to = std::min(n, i + kReadOn + kLookAhead);
    if (to < n && m_field[to].isLowSurrogate() && m_field[to - 1].isHighSurrogate())
        ++to;
    static_assert(kWindow >= kLookBack + kReadOn + kLookAhead + 4);
    // Unicode's extended grapheme clusters as ICU reads them; Qt's finder
    // tailors some scripts (an edge before the Myanmar asat, a Khmer
    // subscript joined). One iterator a thread, given each window in turn.
    thread_local struct Iterator {
        UBreakIterator *it = nullptr;
        Iterator()
        {
            UErrorCode error = U_ZERO_ERROR;
            it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &error);
            if (U_FAILURE(error))
                it = nullptr;
        }
        ~Iterator() { ubrk_close(it); }
    } reader;
    if (!reader.it)
        throw std::runtime_error("the character reader could not be opened");
    UErrorCode error = U_ZERO_ERROR;
    ubrk_setText(reader.it, reinterpret_cast<const UChar *>(m_field.data() + from), int32_t(to - from), &error);
    if (U_FAILURE(error))
        throw std::runtime_error(std::string("the character reader refused a text: ") + u_errorName(error));
    std::array<unsigned char, kWindow> marks{};
    for (int32_t k = ubrk_first(reader.it); k != UBRK_DONE; k = ubrk_next(reader.it))
        if (from + k >= kept)
            marks[size_t(from + k - kept)] = 1;
    const bool edge = marks[size_t(i - kept)] != 0;
    // What the window read is kept where it read afresh and saw far enough
    // ahead: the places after `kept` up to kLookAhead before its end.
    m_readFrom = m_readTo = -1;
    if (afresh) {
        for (qsizetype k = kept + 1; k < to; ++k)
            m_read[size_t(k - kept)] = marks[size_t(k - kept)];
        m_readFrom = kept;
        m_readTo = to == n ? n : to - kLookAhead;
    }
    return edge;
}

bool CharacterEdges::at(qsizetype i)
{
    if (i <= 0 || i >= m_field.size())
        return true;
    const QChar a = m_field[i - 1], b = m_field[i];
    if (a.unicode() < 0x80 && b.unicode() < 0x80)
        return !(a == u'\r' && b == u'\n');
    if (a.isHighSurrogate() && b.isLowSurrogate())
        return false;
    if (joinsNothing(a.unicode()) && joinsNothing(b.unicode()))
        return true;
    // Flags are the indicators taken in pairs from the first of a run: read
    // by the run's count, which a window of a long run could not see.
    if (regionalIndicatorAt(m_field, i) && regionalIndicatorAt(m_field, codePointBefore(m_field, i)))
        return flagsMeet(i);
    return window(i);
}

qsizetype CharacterEdges::next(qsizetype i)
{
    const qsizetype n = m_field.size();
    qsizetype length = 1;
    for (i += (codePointFrom(m_field, i, length), length); i < n && !at(i); i += length)
        codePointFrom(m_field, i, length);
    return std::min(i, n);
}

qsizetype CharacterEdges::previous(qsizetype i)
{
    for (i = codePointBefore(m_field, i); i > 0 && !at(i);)
        i = codePointBefore(m_field, i);
    return std::max<qsizetype>(i, 0);
}

bool CharacterEdges::endsAt(qsizetype end)
{
    if (at(end))
        return true;
    return end < m_field.size() && (m_field[end] == QChar(0xFE0E) || m_field[end] == QChar(0xFE0F)) && at(end + 1);
}

} // namespace zz::search
