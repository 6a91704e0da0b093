/*
 * Checks incrementally that a byte stream, fed in pieces, is well-formed UTF-8 XML with
 * namespaces, and stops at the first fault with its message, line and column. feed() passes each
 * piece to feedBytes(). feedBytes() carries a character split across pieces in m_pend, skips runs
 * of plain bytes per state using the kClass table, and hands each other character to character().
 * character() counts lines and rejects forbidden controls before step() drives the state machine.
 * Inside element content, content() is a fast path for common tag forms; it falls back to step()
 * from the tag's start whenever anything is unusual. finish() must follow the last piece to tell a
 * complete document from one cut short.
 */
#include "export/XmlCheck.h"

#include "export/XmlNames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace zz::exp
{

namespace
{

    // The bytes each fast loop passes over without a look: ASCII that
    // needs no care where that loop runs. Line ends stop every loop, to be
    // counted; bytes from 0x80 stop them to be decoded.
    enum : uint8_t { cText = 1, cAttr = 2, cComment = 4, cCdata = 8, cPi = 16, cName = 32, cNameStart = 64 };

    constexpr std::array<uint8_t, 256> kClass = [] {
        std::array<uint8_t, 256> t {};
        // Tab and 0x20..0x7F start in every text-like class. Other control bytes get no bit, so
        // they reach character() and are rejected there.
        const uint8_t plain = cText | cAttr | cComment | cCdata | cPi;
        t['\t'] = plain;
        for (int b = 0x20; b < 0x80; ++b)
            t[b] = plain;
        // '<' and '&' open markup or a reference, so text and attribute runs stop on them.
        // Comments, CDATA and PI data take them as plain bytes.
        t['<'] &= uint8_t(~(cText | cAttr));
        t['&'] &= uint8_t(~(cText | cAttr));
        t[']'] &= uint8_t(~(cText | cCdata)); // "]]>"
        // Either quote might close the value, so attribute runs stop on both; step() then compares
        // the byte with m_quote.
        t['"'] &= uint8_t(~cAttr);
        t['\''] &= uint8_t(~cAttr);
        t['-'] &= uint8_t(~cComment); // "--"
        t['?'] &= uint8_t(~cPi); // "?>"
        // The name bits are set apart from the plain bits. So '-' and '.' count as name
        // characters, while '-' still stops a comment run.
        for (int b = 0; b < 256; ++b)
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_'
                || b == '-' || b == '.')
                t[b] |= cName;
        for (int b = 0; b < 256; ++b)
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_')
                t[b] |= cNameStart;
        return t;
    }();

    // Returns the first byte in [p, end) whose class has none of the mask's bits, or end if there
    // is none. Four bytes are tested per loop check.
    inline const uint8_t *skip(const uint8_t *p, const uint8_t *end, uint8_t mask)
    {
        while (end - p >= 4) {
            if (!(kClass[p[0]] & mask))
                return p;
            if (!(kClass[p[1]] & mask))
                return p + 1;
            if (!(kClass[p[2]] & mask))
                return p + 2;
            if (!(kClass[p[3]] & mask))
                return p + 3;
            p += 4;
        }
        // A tail shorter than four bytes is walked one byte at a time.
        while (p < end && (kClass[*p] & mask))
            ++p;
        return p;
    }

    // Names are short: a call to memcmp costs more than the comparison.
    inline bool sameBytes(const void *a, const void *b, size_t n)
    {
        const auto *x = static_cast<const uint8_t *>(a), *y = static_cast<const uint8_t *>(b);
        for (size_t i = 0; i < n; ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }

    // The length of the UTF-8 sequence at p (its lead byte from 0x80) and
    // its character in c; 0 when the n bytes there end inside a sequence
    // that is sound so far, -1 when the bytes are not UTF-8: a stray
    // continuation byte, an overlong form, a surrogate, past U+10FFFF.
    int decodeUtf8(const uint8_t *p, size_t n, uint32_t &c)
    {
        // The lead byte fixes the length and contributes its payload bits. Leads 0xC0, 0xC1 and
        // 0xF5 and up, and lone continuation bytes, fall to the -1 branch. Example: E2 82 AC gives
        // len 3, v goes 0x2, then 0x82, then 0x20AC.
        const uint8_t b = p[0];
        int len = 0;
        uint32_t v = 0;
        // Only the second byte's range is narrowed. After 0xE0 it must be at least 0xA0 (no
        // overlong form). After 0xED it must be at most 0x9F (no surrogates). After 0xF0 it must
        // be at least 0x90. After 0xF4 it must be at most 0x8F (nothing past U+10FFFF).
        uint8_t lo = 0x80, hi = 0xBF; // the second byte's range
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            v = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            v = b & 0x0Fu;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            v = b & 0x07u;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return -1;
        }
        for (int i = 1; i < len; ++i) {
            // Running out of bytes is checked before each continuation byte. So a cut sequence
            // returns 0 only if every byte present is sound; a wrong byte before the cut still
            // gives -1.
            if (size_t(i) >= n)
                return 0;
            const uint8_t t = p[i];
            if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF))
                return -1;
            v = (v << 6) | (t & 0x3Fu);
        }
        c = v;
        return len;
    }

    int sequenceLength(uint8_t lead)
    {
        // Called only on a lead byte that decodeUtf8 accepted: 0xC2..0xDF gives 2, 0xE0..0xEF
        // gives 3, 0xF0..0xF4 gives 4.
        return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }

    // Callers pass decoded characters, spaces, or references that isXmlChar passed, so the
    // four-byte branch never sees a value past U+10FFFF.
    void appendUtf8(std::string &s, uint32_t c)
    {
        if (c < 0x80) {
            s.push_back(char(c));
        } else if (c < 0x800) {
            s.push_back(char(0xC0 | (c >> 6)));
            s.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            s.push_back(char(0xE0 | (c >> 12)));
            s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            s.push_back(char(0x80 | (c & 0x3F)));
        } else {
            s.push_back(char(0xF0 | (c >> 18)));
            s.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            s.push_back(char(0x80 | (c & 0x3F)));
        }
    }

    bool isSpace(uint32_t c)
    {
        return c == ' ' || c == '\n' || c == '\t' || c == '\r';
    }
    bool isDigit(uint32_t c)
    {
        return c >= '0' && c <= '9';
    }

    bool isXmlChar(uint32_t c)
    {
        // The allowed characters are tab, LF, CR and the ranges that exclude the other controls,
        // the surrogates, U+FFFE and U+FFFF.
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
            || (c >= 0x10000 && c <= 0x10FFFF);
    }

    // Names without the colon, which namespaces give a meaning of its own.
    bool isNameStart(uint32_t c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        return isXmlNameStartBeyondAscii(c);
    }

    bool isNameChar(uint32_t c)
    {
        // ASCII is decided by the table's cName bit; characters beyond ASCII are decided by the
        // XmlNames helpers.
        if (c < 0x80)
            return kClass[c] & cName;
        return isXmlNameCharBeyondAscii(c);
    }

    int hexDigit(uint32_t c)
    {
        if (isDigit(c))
            return int(c - '0');
        if (c >= 'a' && c <= 'f')
            return int(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return int(c - 'A' + 10);
        return -1;
    }

    // Names a character for messages. Printable ASCII appears in single quotes, and the apostrophe
    // in double quotes. Other characters appear as U+ hex, for example byte 0x7 shows as "U+0007".
    std::string charName(uint32_t c)
    {
        if (c == ' ')
            return "a space";
        if (c == '\t')
            return "a tab";
        if (c == '\n' || c == '\r')
            return "a line end";
        if (c == '\'')
            return "\"'\"";
        if (c > 0x20 && c < 0x7F)
            return std::string("'") + char(c) + '\'';
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
        return buf;
    }

    // A name as a message shows it: a long one cut, on a character's start.
    std::string shown(std::string_view name)
    {
        // Names of up to 40 bytes are shown whole. Otherwise the cut steps back while byte n is a
        // continuation byte. Example: for a three-byte character at 38..40, n falls to 38, so that
        // character is dropped whole rather than split.
        if (name.size() <= 40)
            return std::string(name);
        size_t n = 40;
        while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80)
            --n;
        return std::string(name.substr(0, n)) + "...";
    }

    // "UTF-8" in any case; not closed: the start of it. Other names that
    // decoders know ("UTF8") are not the encoding's name, and a strict
    // reader does not know them.
    bool isUtf8Name(std::string_view name, bool closed)
    {
        // Only ASCII letters are lowered. A value cut short passes as long as it is a prefix, so
        // "UT" waits while "UTF8" fails as soon as the '8' arrives.
        std::string lower;
        for (const char ch : name)
            lower.push_back(ch >= 'A' && ch <= 'Z' ? char(ch | 0x20) : ch);
        const std::string_view utf8 = "utf-8";
        return closed ? lower == utf8 : utf8.substr(0, lower.size()) == lower;
    }

    // These are the name the xml prefix is bound to and the name reserved for xmlns.
    // declareNamespace keeps both from being bound elsewhere, and endStartTag resolves the xml
    // prefix to the first.
    const std::string kXmlUri = "http://www.w3.org/XML/1998/namespace";
    const std::string kXmlnsUri = "http://www.w3.org/2000/xmlns/";

} // namespace

bool XmlCheck::feed(const char *data, size_t size)
{
    // After a fault, every further piece is refused at once.
    if (failed())
        return false;
    const auto *begin = reinterpret_cast<const uint8_t *>(data);
    // m_base advances by the whole piece first, so feedBytes recovers the piece's own stream
    // offset as m_base minus its size.
    m_base += int64_t(size);
    return feedBytes(begin, begin + size);
}

bool XmlCheck::feedBytes(const uint8_t *begin, const uint8_t *end)
{
    // The stream offset of begin. m_at and the other positions are byte offsets from the
    // document's first byte.
    const int64_t base = m_base - (end - begin);
    const uint8_t *p = begin;
    // A character the last piece ended in.
    if (m_pendLen > 0) {
        // Only the bytes still missing are taken. If this piece is short too, the 0 result below
        // waits for the next piece.
        while (m_pendLen < m_pendNeed && p < end)
            m_pend[m_pendLen++] = *p++;
        uint32_t c = 0;
        const int len = decodeUtf8(m_pend, m_pendLen, c);
        // The position becomes the character's first byte, which lies in the earlier piece, so
        // messages and columns point there.
        m_at = m_pendAt;
        if (len < 0)
            return fault(std::string("bytes that are not UTF-8 ") + where());
        if (len == 0)
            return true;
        m_pendLen = 0;
        if (!character(c))
            return false;
        // m_extra counts the bytes beyond the first in each multi-byte character, which lets
        // fault() count columns in characters.
        m_extra += len - 1;
    }
    while (p < end) {
        // The runs that need no look of their own.
        switch (m_state) {
        // Each case skips a run only when its state has no partial closing sequence pending. A ']'
        // count, a '-' count or a trailing '?' must go through step().
        case Text:
            if (m_rsqb == 0)
                p = content(p, end);
            break;
        case AttrValue: {
            const uint8_t *q = skip(p, end, cAttr);
            // A namespace value is copied raw as the run passes, with tabs turned to spaces. Line
            // ends and references stop the run and are normalised in step().
            if (m_capture) {
                const size_t from = m_values.size();
                m_values.append(reinterpret_cast<const char *>(p), size_t(q - p));
                std::replace(m_values.begin() + std::ptrdiff_t(from), m_values.end(), '\t', ' ');
            }
            p = q;
            break;
        }
        case StartName:
        case AttrName:
        case EndName:
        case PiTarget:
            // Just after a colon, the next character must be a name start, which step() checks.
            // Otherwise ASCII name bytes go straight into m_tag; a colon stops the run.
            if (!m_needStart) {
                const uint8_t *q = skip(p, end, cName);
                m_tag.append(reinterpret_cast<const char *>(p), size_t(q - p));
                p = q;
            }
            break;
        case Comment:
            if (m_dashes == 0)
                p = skip(p, end, cComment);
            break;
        case Cdata:
            if (m_rsqb == 0)
                p = skip(p, end, cCdata);
            break;
        case PiData:
            if (!m_q)
                p = skip(p, end, cPi);
            break;
        default:
            break;
        }
        // A run that reaches the piece's end leaves the state unchanged for the next piece.
        if (p == end)
            break;
        const uint8_t *at = p;
        uint32_t c = *p;
        m_at = base + (at - begin);
        // ASCII needs no decoding. Every character outside a run goes through character(), so line
        // ends are always counted.
        if (c < 0x80) {
            ++p;
            if (!character(c))
                return false;
            continue;
        }
        const int len = decodeUtf8(p, size_t(end - p), c);
        if (len < 0)
            return fault(std::string("bytes that are not UTF-8 ") + where());
        // A sequence cut by the piece's end is kept in m_pend together with the length its lead
        // byte needs. For example, E2 82 at the end stores 2 of 3 bytes.
        if (len == 0) {
            m_pendLen = uint8_t(end - p);
            std::copy(p, end, m_pend);
            m_pendNeed = uint8_t(sequenceLength(*p));
            m_pendAt = m_at;
            return true;
        }
        p += len;
        if (!character(c))
            return false;
        m_extra += len - 1;
    }
    return true;
}

// The common run of a sheet's content: text without references or line
// ends, tags of ASCII names without namespaces, attribute values in
// quotes without references, as far as the piece holds them whole. Each
// tag is taken here only once all of it passed; whatever this does not
// take, from the start of its tag, goes character by character through
// step(), which also names the fault if there is one.
const uint8_t *XmlCheck::content(const uint8_t *p, const uint8_t *end)
{
    struct Name {
        const uint8_t *at;
        size_t len;
    };
    // Holds the attribute names of this one tag for the duplicate test. A tag with more than 16
    // attributes is left to step().
    Name names[16];
    for (;;) {
        p = skip(p, end, cText);
        // A stop that is not '<' (such as '&', ']', a line end or a byte from 0x80), or fewer than
        // two bytes left, returns to feedBytes, which sends it through step().
        if (end - p < 2 || *p != '<')
            return p;
        const uint8_t *q = p + 1;
        if (*q == '/') {
            const uint8_t *n = q + 1;
            // Depth 2 is needed so that m_openEnd holds the previous name's end, which is where
            // this name starts. Closing the root is left to endEndTag, which also sets m_rootDone.
            if (n == end || !(kClass[*n] & cNameStart) || m_depth < 2)
                return p;
            const uint8_t *ne = skip(n + 1, end, cName);
            if (ne == end || *ne != '>')
                return p;
            // m_open holds the open names back to back, and m_openEnd holds each name's end
            // offset. Example: names "a" then "b" give m_open "ab" and ends {1,2}, so the tag must
            // close "b".
            const size_t from = m_openEnd[m_openEnd.size() - 2];
            if (m_open.size() - from != size_t(ne - n) || !sameBytes(m_open.data() + from, n, size_t(ne - n)))
                return p;
            // Bindings declared on the closing element carry its depth and are dropped with it.
            while (!m_bindings.empty() && m_bindings.back().depth == m_depth)
                m_bindings.pop_back();
            m_open.resize(from);
            m_openEnd.pop_back();
            --m_depth;
            p = ne + 1;
            continue;
        }
        // Comments, CDATA, processing instructions and names that start beyond ASCII go through
        // step().
        if (!(kClass[*q] & cNameStart))
            return p;
        const uint8_t *ne = skip(q + 1, end, cName);
        const uint8_t *a = ne;
        size_t count = 0;
        bool empty = false;
        for (;;) {
            if (a == end)
                return p;
            if (*a == '>') {
                ++a;
                break;
            }
            if (*a == '/') {
                if (end - a < 2 || a[1] != '>')
                    return p;
                empty = true;
                a += 2;
                break;
            }
            // Only spaces, any number of them, are taken between attributes here. A tab or line
            // end inside a tag goes to step().
            if (*a != ' ')
                return p;
            do
                ++a;
            while (a < end && *a == ' ');
            if (a == end)
                return p;
            if (*a == '>' || *a == '/')
                continue;
            if (!(kClass[*a] & cNameStart) || count == std::size(names))
                return p;
            const uint8_t *an = a;
            a = skip(a + 1, end, cName);
            // Attributes starting with "xmlns" are left to step(), since they declare namespaces.
            // A prefixed name also falls back, because ':' is not a cName byte and the '=' test
            // then fails.
            if (a == end || *a != '=' || (a - an >= 5 && sameBytes(an, "xmlns", 5)))
                return p;
            names[count++] = { an, size_t(a - an) };
            if (++a == end || (*a != '"' && *a != '\''))
                return p;
            const uint8_t quote = *a;
            a = skip(a + 1, end, cAttr);
            // The value run stops on '<', '&', either quote, a line end or a byte from 0x80. Only
            // the opening quote lets the tag be taken here.
            if (a == end || *a != quote)
                return p;
            // A space, '/' or '>' must follow the value, because attributes need whitespace
            // between them.
            if (++a == end || (*a != ' ' && *a != '/' && *a != '>'))
                return p;
        }
        // Duplicate names fall back to step(), which reports the fault with its position. The
        // pairwise test is bounded by the 16 names.
        for (size_t i = 1; i < count; ++i)
            for (size_t j = 0; j < i; ++j)
                if (names[i].len == names[j].len && sameBytes(names[i].at, names[j].at, names[i].len))
                    return p;
        // An empty-element tag opens and closes at once, so only a start tag grows the open stack
        // and the depth.
        if (!empty) {
            m_open.append(reinterpret_cast<const char *>(q), size_t(ne - q));
            m_openEnd.push_back(uint32_t(m_open.size()));
            ++m_depth;
        }
        p = a;
    }
}

bool XmlCheck::finish()
{
    if (failed())
        return false;
    m_at = m_base;
    // A document is complete when its root has closed and the reader is back between top-level
    // items, with no markup left open.
    const bool complete = m_rootDone && m_state == Misc;
    // A complete document followed by a partial character ends in a truncated UTF-8 tail.
    if (complete && m_pendLen > 0)
        return fault("bytes that are not UTF-8 at the end");
    // Cut off where only ASCII may stand (a quote, '>', a digit), the
    // character is wrong whatever its missing bytes: the document went
    // wrong before its end.
    if (m_pendLen > 0 && asciiOnly()) {
        m_at = m_pendAt;
        return fault(std::string("a character cut off ") + where());
    }
    if (complete)
        return true;
    // fault() clears m_cutShort, so the flag is set afterwards; it marks that only the end of the
    // document was missing.
    fault("the document ends before it is complete");
    m_cutShort = true;
    return false;
}

bool XmlCheck::asciiOnly() const
{
    // These are the states whose next character must be ASCII: a delimiter, '=', a quote, a digit
    // or '>'. A partial multi-byte character there is a fault, not just a short document. A
    // comment counts only after "--", and the declaration only after its '?'.
    switch (m_state) {
    case Comment: // "--" must end it
        return m_dashes == 2;
    case Decl:
        return m_q;
    case PiEnd:
    case Bang:
    case BangDash:
    case CdataOpen:
    case AttrEq:
    case AttrOpen:
    case AfterValue:
    case EmptyEnd:
    case EndWs:
    case CharRef:
    case DecRef:
    case HexRef0:
    case HexRef:
        return true;
    default:
        return false;
    }
}

bool XmlCheck::character(uint32_t c)
{
    // Line ends are counted before step() sees them. A CR bumps the line and records m_crEnd. An
    // LF right after it (m_at == m_crEnd) is not counted again, so CR LF is one line end.
    if (c < 0x20) {
        if (c == '\n') {
            if (m_at != m_crEnd)
                ++m_line;
            m_lineStart = m_at + 1;
            // m_extraAtLine records m_extra at the line's start, so fault() subtracts only the
            // multi-byte extras on the current line.
            m_extraAtLine = m_extra;
        } else if (c == '\r') {
            ++m_line;
            m_lineStart = m_crEnd = m_at + 1;
            m_extraAtLine = m_extra;
        } else if (c != '\t') {
            return fault(charName(c) + " (not allowed in XML) " + where());
        }
    } else if (c == 0xFFFE || c == 0xFFFF) {
        return fault(charName(c) + " (not allowed in XML) " + where());
    }
    return step(c);
}

void XmlCheck::startName(uint32_t c)
{
    // A start tag begins here. m_tag will hold the element name followed by every attribute name,
    // m_attrs their offsets, and m_values the captured namespace values.
    m_tag.clear();
    m_attrs.clear();
    m_values.clear();
    m_nameOff = 0;
    m_colon = npos;
    m_needStart = false;
    appendUtf8(m_tag, c);
}

// A character of a name with at most one colon, between two names.
// `taken` false: the character ends the name.
bool XmlCheck::nameCharacter(uint32_t c, bool &taken)
{
    taken = true;
    if (m_needStart) {
        if (!isNameStart(c))
            return unexpected(c);
        m_needStart = false;
    } else if (c == ':') {
        if (m_colon != npos)
            return unexpected(c);
        // m_colon is the colon's offset within the current name, not within m_tag. Example:
        // attribute "a:b" after element "e" gives m_nameOff 1 and m_colon 2 - 1 = 1.
        m_colon = uint32_t(m_tag.size()) - m_nameOff;
        // After the colon the name must continue with a name start. So a name that ends right
        // after its colon faults as an unexpected character.
        m_needStart = true;
    } else if (!isNameChar(c)) {
        taken = false;
        return true;
    }
    appendUtf8(m_tag, c);
    return true;
}

bool XmlCheck::step(uint32_t c)
{
    switch (m_state) {
    case Start:
        // U+FEFF is skipped only as the very first character, at offset 0.
        if (c == 0xFEFF && m_at == 0)
            return true; // a byte-order mark
        if (c == '<') {
            // Only a '<' as the first character may begin the XML declaration. Leading whitespace
            // goes to Misc, and that path never sets m_declAllowed.
            m_declAllowed = true;
            m_state = MiscLt;
            return true;
        }
        m_state = Misc;
        [[fallthrough]];
    case Misc:
        if (isSpace(c))
            return true;
        if (c == '<') {
            m_state = MiscLt;
            return true;
        }
        return fault(m_rootDone ? "text after the root element" : "text before the root element");
    case MiscLt:
        if (c == '?') {
            m_state = PiStart;
            return true;
        }
        // Anything but '?' after this '<' ends any chance of a declaration.
        m_declAllowed = false;
        if (c == '!') {
            m_state = Bang;
            return true;
        }
        if (isNameStart(c)) {
            if (m_rootDone)
                return fault("a second root element");
            startName(c);
            m_state = StartName;
            return true;
        }
        return unexpected(c);
    case Bang:
        if (c == '-') {
            m_state = BangDash;
            return true;
        }
        // CDATA is allowed only inside an element. A "<!D" before the root is a doctype and gets
        // its own message.
        if (c == '[' && m_depth > 0) {
            m_match = 0;
            m_state = CdataOpen;
            return true;
        }
        if (c == 'D' && m_depth == 0 && !m_rootDone)
            return fault("a document type declaration, which no workbook part holds");
        return unexpected(c);
    case BangDash:
        if (c != '-')
            return unexpected(c);
        m_dashes = 0;
        m_state = Comment;
        return true;
    case Comment:
        // m_dashes counts the '-' characters in a row. After two, only '>' may follow, so both
        // "--" inside a comment and "--->" fault.
        if (m_dashes == 2) {
            if (c != '>')
                return fault("'--' in a comment");
            afterMarkup();
            return true;
        }
        m_dashes = c == '-' ? m_dashes + 1 : 0;
        return true;
    case CdataOpen:
        // "CDATA[" is matched one character at a time; m_match is the index of the next expected
        // character.
        if (c != uint8_t("CDATA["[m_match]))
            return unexpected(c);
        if (++m_match == 6) {
            m_rsqb = 0;
            m_state = Cdata;
        }
        return true;
    case Cdata:
        if (c == ']') {
            // m_rsqb counts ']' up to 2, which is enough to see "]]>". In "]]]>" the third ']'
            // keeps it at 2, and the '>' ends the section.
            m_rsqb = uint8_t(std::min(m_rsqb + 1, 2));
            return true;
        }
        if (c == '>' && m_rsqb == 2) {
            afterMarkup();
            return true;
        }
        m_rsqb = 0;
        return true;
    case PiStart:
        if (!isNameStart(c))
            return unexpected(c);
        m_tag.clear();
        m_needStart = false;
        appendUtf8(m_tag, c);
        m_state = PiTarget;
        return true;
    case PiTarget:
        if (isNameChar(c)) {
            appendUtf8(m_tag, c);
            return true;
        }
        if (isSpace(c))
            return endTarget(PiData);
        if (c == '?')
            return endTarget(PiEnd);
        return unexpected(c);
    case PiData:
        if (m_q && c == '>') {
            afterMarkup();
            return true;
        }
        // m_q records whether the previous character was '?', so that "?>" ends the instruction.
        m_q = c == '?';
        return true;
    case PiEnd:
        if (c != '>')
            return unexpected(c);
        afterMarkup();
        return true;
    case Decl:
        // Checked as it grows, so that a declaration that cannot be one is
        // not taken for one cut short; '?' may only start its end.
        if (m_q) {
            if (c != '>')
                return unexpected(c);
            m_state = Misc;
            return true;
        }
        if (c == '?') {
            m_q = true;
            return declaration(true, c);
        }
        if (isSpace(c)) {
            // Runs of whitespace are stored as one space and non-ASCII as a 0x80 byte.
            // declaration() re-reads this short normalised copy.
            if (m_decl.back() == ' ')
                return true;
            c = ' ';
        }
        // The declaration is re-parsed on every character, and this bound caps the copy's size.
        if (m_decl.size() >= 1024)
            return fault("an XML declaration too long");
        m_decl.push_back(c < 0x80 ? char(c) : '\x80');
        return declaration(false, c);
    case Text:
        if (c == '<') {
            m_rsqb = 0;
            m_state = Lt;
            return true;
        }
        if (c == '&') {
            m_rsqb = 0;
            // m_refReturn is the state to resume when the reference ends: Text here, AttrValue
            // inside a value.
            m_refReturn = Text;
            m_state = Ref;
            return true;
        }
        if (c == ']') {
            m_rsqb = uint8_t(std::min(m_rsqb + 1, 2));
            return true;
        }
        // Outside CDATA, m_rsqb counts ']' so that "]]>" in text is refused.
        if (c == '>' && m_rsqb == 2)
            return fault("']]>' in a text");
        m_rsqb = 0;
        return true;
    case Lt:
        if (c == '/') {
            // An end tag's name starts empty with m_needStart set, so its first character is
            // checked as a name start.
            m_tag.clear();
            m_nameOff = 0;
            m_colon = npos;
            m_needStart = true;
            m_state = EndName;
            return true;
        }
        if (c == '!') {
            m_state = Bang;
            return true;
        }
        if (c == '?') {
            m_state = PiStart;
            return true;
        }
        if (isNameStart(c)) {
            startName(c);
            m_state = StartName;
            return true;
        }
        return unexpected(c);
    case StartName: {
        bool taken = false;
        if (!nameCharacter(c, taken))
            return false;
        if (taken)
            return true;
        // The element's name length and colon are fixed here. Attribute names appended after it
        // are measured from m_nameOff.
        m_elemLen = uint32_t(m_tag.size());
        m_elemColon = m_colon;
        if (isSpace(c)) {
            m_state = InTag;
            return true;
        }
        if (c == '>')
            return endStartTag(false);
        if (c == '/') {
            m_state = EmptyEnd;
            return true;
        }
        return unexpected(c);
    }
    case InTag:
        if (isSpace(c))
            return true;
        if (isNameStart(c)) {
            m_nameOff = uint32_t(m_tag.size());
            m_colon = npos;
            m_needStart = false;
            appendUtf8(m_tag, c);
            m_state = AttrName;
            return true;
        }
        // '/' and '>' fall through and are handled as if after a value; anything else where a name
        // should start faults.
        if (c != '/' && c != '>')
            return fault("unexpected " + charName(c) + " at an attribute's name");
        [[fallthrough]];
    case AfterValue:
        if (isSpace(c)) {
            m_state = InTag;
            return true;
        }
        if (c == '/') {
            m_state = EmptyEnd;
            return true;
        }
        if (c == '>')
            return endStartTag(false);
        return unexpected(c);
    case AttrName: {
        bool taken = false;
        if (!nameCharacter(c, taken))
            return false;
        if (taken)
            return true;
        if (!isSpace(c) && c != '=')
            return unexpected(c);
        endAttrName();
        // An '=' right after the name skips AttrEq, the state that waits for it past spaces.
        m_state = c == '=' ? AttrOpen : AttrEq;
        return true;
    }
    case AttrEq:
        if (isSpace(c))
            return true;
        if (c != '=')
            return unexpected(c);
        m_state = AttrOpen;
        return true;
    case AttrOpen:
        if (isSpace(c))
            return true;
        if (c != '"' && c != '\'')
            return unexpected(c);
        m_quote = char(c);
        m_state = AttrValue;
        return true;
    case AttrValue:
        // Only the quote that opened the value closes it; the other kind is part of the content.
        if (c == uint8_t(m_quote)) {
            m_state = AfterValue;
            // A declaring attribute's value is complete here. Its length is fixed and the binding
            // is made before the tag's end looks prefixes up.
            if (m_capture) {
                m_attrs.back().valueLen = uint32_t(m_values.size()) - m_attrs.back().valueOff;
                m_capture = false;
                return declareNamespace(m_attrs.back());
            }
            return true;
        }
        if (c == '<')
            return fault("'<' in an attribute value");
        if (c == '&') {
            m_refReturn = AttrValue;
            m_state = Ref;
            return true;
        }
        // The namespace is the value as a reader normalises it: a tab or a
        // line end (CR LF as one) is a space, so that two spellings of one
        // namespace are known as one.
        if (m_capture && !(c == '\n' && m_at == m_crEnd))
            appendUtf8(m_values, isSpace(c) ? ' ' : c);
        return true;
    case EmptyEnd:
        if (c != '>')
            return unexpected(c);
        return endStartTag(true);
    case EndName: {
        bool taken = false;
        if (!nameCharacter(c, taken))
            return false;
        if (taken)
            return true;
        if (c == '>')
            return endEndTag();
        if (!isSpace(c))
            return unexpected(c);
        m_state = EndWs;
        return true;
    }
    case EndWs:
        if (isSpace(c))
            return true;
        if (c != '>')
            return unexpected(c);
        return endEndTag();
    case Ref:
        if (c == '#') {
            m_state = CharRef;
            return true;
        }
        if (!isNameStart(c))
            return unexpected(c);
        m_entity.clear();
        appendUtf8(m_entity, c);
        m_state = EntityName;
        return true;
    case CharRef:
        if (c == 'x') {
            m_refValue = 0;
            m_state = HexRef0;
            return true;
        }
        if (!isDigit(c))
            return unexpected(c);
        m_refValue = c - '0';
        m_state = DecRef;
        return true;
    case DecRef:
        if (isDigit(c)) {
            // The value saturates at 0x110000, one past the highest character. Long digit strings
            // cannot overflow and still fail in endCharRef.
            m_refValue = std::min<uint32_t>(m_refValue * 10 + (c - '0'), 0x110000);
            return true;
        }
        if (c != ';')
            return unexpected(c);
        return endCharRef();
    case HexRef0:
    case HexRef: {
        const int d = hexDigit(c);
        if (d >= 0) {
            m_refValue = std::min<uint32_t>(m_refValue * 16 + uint32_t(d), 0x110000);
            m_state = HexRef;
            return true;
        }
        // HexRef0 means no digit has been read yet, so "&#x;" faults.
        if (c != ';' || m_state == HexRef0)
            return unexpected(c);
        return endCharRef();
    }
    case EntityName:
        if (isNameChar(c)) {
            // The predefined entities have at most four letters, so a fifth name character already
            // proves the entity undeclared.
            if (m_entity.size() >= 4) // past "quot" and "apos"
                return fault("an undeclared entity '&" + shown(m_entity) + "...'");
            appendUtf8(m_entity, c);
            return true;
        }
        if (c != ';')
            return unexpected(c);
        return endEntity();
    }
    return true;
}

bool XmlCheck::endTarget(State next)
{
    // The flag is used once. Any target clears it, so only a first instruction at the document's
    // start can be the declaration.
    const bool declAllowed = m_declAllowed;
    m_declAllowed = false;
    m_q = false;
    // Any case of "xml" is a reserved target. Only lowercase "xml" at the start becomes the
    // declaration; every other use faults.
    if (m_tag.size() == 3 && (m_tag[0] | 0x20) == 'x' && (m_tag[1] | 0x20) == 'm'
        && (m_tag[2] | 0x20) == 'l') {
        if (m_tag != "xml" || !declAllowed)
            return fault("an XML declaration not at the start");
        // "<?xml?>" with no space after the target has no version.
        if (next != PiData)
            return fault("an XML declaration without a version");
        // m_decl starts with the one space that followed the target, which declaration() requires
        // first.
        m_decl.assign(1, ' ');
        m_state = Decl;
        return true;
    }
    m_state = next;
    return true;
}

// The declaration read so far (spaces as one); `complete`: its end came.
bool XmlCheck::declaration(bool complete, uint32_t last)
{
    // The whole normalised copy is re-read on each character. It faults as soon as the text so far
    // cannot begin a valid declaration, and faults again if it is complete but not whole.
    const std::string_view s = m_decl;
    size_t i = 0;
    auto space = [&] {
        if (i < s.size() && s[i] == ' ') {
            ++i;
            return true;
        }
        return false;
    };
    // A pseudo-attribute: 1 read, 0 the declaration ends inside it, -1 not
    // one, -2 a value `valid` does not take (given whether it is closed).
    auto pseudo = [&](std::string_view name, auto valid) {
        // Only as much of the name as has arrived is compared, so "vers" cut short returns 0, not
        // -1.
        const size_t n = std::min(name.size(), s.size() - i);
        if (s.substr(i, n) != name.substr(0, n))
            return -1;
        if ((i += n) == s.size())
            return 0;
        space();
        if (i == s.size())
            return 0;
        if (s[i++] != '=')
            return -1;
        space();
        if (i == s.size())
            return 0;
        const char quote = s[i++];
        if (quote != '"' && quote != '\'')
            return -1;
        // An unclosed value is checked as a prefix. For example, version='1. passes while
        // version='2 fails at once.
        const size_t close = s.find(quote, i);
        if (!valid(s.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i),
                close != std::string_view::npos))
            return -2;
        if (close == std::string_view::npos)
            return 0;
        i = close + 1;
        return 1;
    };
    auto startOf = [](std::string_view whole, std::string_view v, bool closed) {
        return closed ? v == whole : whole.substr(0, v.size()) == v;
    };
    // A part cut short (read 0) is fine while more may come, but makes a complete declaration
    // malformed.
    auto ends = [&](int read, const char *why) {
        if (read < 0)
            return read == -2 ? fault(why) : unexpected(last);
        if (complete)
            return fault("a malformed XML declaration");
        return true;
    };
    if (!space())
        return unexpected(last);
    int read = pseudo("version", [&](std::string_view v, bool closed) { return startOf("1.0", v, closed); });
    if (read <= 0)
        return ends(read, "an XML version other than 1.0");
    bool spaced = space();
    // encoding and standalone are optional and allowed only in this order, each after a space.
    if (spaced && i < s.size() && s[i] == 'e') {
        read = pseudo("encoding", [&](std::string_view v, bool closed) { return isUtf8Name(v, closed); });
        if (read <= 0)
            return ends(read, "an encoding other than UTF-8");
        spaced = space();
    }
    if (spaced && i < s.size() && s[i] == 's') {
        read = pseudo("standalone", [&](std::string_view v, bool closed) {
            return startOf("yes", v, closed) || startOf("no", v, closed);
        });
        if (read <= 0)
            return ends(read, "a standalone other than yes or no");
        space();
    }
    // Anything left after the parts read, such as an unknown name after the version, is
    // unexpected.
    return i == s.size() || unexpected(last);
}

void XmlCheck::afterMarkup()
{
    m_rsqb = 0;
    // After markup, the reader returns to text inside an element or to Misc at top level.
    m_state = m_depth > 0 ? Text : Misc;
}

void XmlCheck::endAttrName()
{
    const uint32_t len = uint32_t(m_tag.size()) - m_nameOff;
    const std::string_view name(m_tag.data() + m_nameOff, len);
    Attr a { m_nameOff, len, m_colon, 0, 0, false };
    // Only "xmlns" itself or a name with the "xmlns" prefix declares. m_capture makes step()
    // collect the value into m_values.
    a.declares = name == "xmlns" || (m_colon == 5 && name.substr(0, 5) == "xmlns");
    m_capture = a.declares;
    a.valueOff = uint32_t(m_values.size());
    m_attrs.push_back(a);
}

// A namespace declaration, as soon as its value is read. It holds for the
// element's own name and attributes too, looked up once its tag ends.
bool XmlCheck::declareNamespace(const Attr &a)
{
    const std::string_view uri(m_values.data() + a.valueOff, a.valueLen);
    const bool xmlUri = uri == kXmlUri, xmlnsUri = uri == kXmlnsUri;
    // A default namespace may not take either reserved name; an empty default value passes.
    if (a.colon == npos)
        return !(xmlUri || xmlnsUri) || fault("a default namespace XML keeps for itself");
    const std::string_view prefix = std::string_view(m_tag).substr(a.off + a.colon + 1, a.len - a.colon - 1);
    // A prefixed declaration faults in these cases: the xmlns prefix; xml bound to another name,
    // or another prefix bound to xml's name; xmlns's name; an empty value.
    if (prefix == "xmlns" || (prefix == "xml") != xmlUri || xmlnsUri || uri.empty())
        return fault("an illegal declaration of the namespace prefix '" + shown(prefix) + "'");
    // The xml prefix is fixed and needs no binding. Other bindings carry the depth of the element
    // that declares them (m_depth + 1) and are popped when it closes.
    if (prefix != "xml")
        m_bindings.push_back({ std::string(prefix), std::string(uri), m_depth + 1 });
    return true;
}

const std::string *XmlCheck::uriOf(std::string_view prefix) const
{
    // The search runs from the newest binding, so an inner declaration hides an outer one with the
    // same prefix.
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
        if (it->prefix == prefix)
            return &it->uri;
    return nullptr;
}

bool XmlCheck::endStartTag(bool empty)
{
    const uint32_t depth = m_depth + 1;
    const std::string_view tag = m_tag;
    // The element's prefix is checked only now, because declarations on the same tag may bind it.
    if (m_elemColon != npos) {
        const std::string_view prefix = tag.substr(0, m_elemColon);
        if (prefix != "xml" && !uriOf(prefix))
            return fault("the undeclared namespace prefix '" + shown(prefix) + "'");
    }
    // Attributes are unique by their names and by their namespace and
    // local names.
    m_attrUris.clear();
    // Each attribute is compared with the earlier ones: by qualified name, and for prefixed names
    // by namespace plus local name. For example, a:x and b:x bound to one namespace clash.
    for (size_t i = 0; i < m_attrs.size(); ++i) {
        const Attr &a = m_attrs[i];
        const std::string_view name = tag.substr(a.off, a.len);
        for (size_t j = 0; j < i; ++j)
            if (tag.substr(m_attrs[j].off, m_attrs[j].len) == name)
                return fault("the attribute " + shown(name) + " twice");
        const std::string *uri = nullptr;
        if (a.colon != npos && !a.declares) {
            const std::string_view prefix = name.substr(0, a.colon);
            uri = prefix == "xml" ? &kXmlUri : uriOf(prefix);
            if (!uri)
                return fault("the undeclared namespace prefix '" + shown(prefix) + "'");
            const std::string_view local = name.substr(a.colon + 1);
            for (size_t j = 0; j < i; ++j) {
                const Attr &b = m_attrs[j];
                if (m_attrUris[j] && *m_attrUris[j] == *uri
                    && tag.substr(b.off + b.colon + 1, b.len - b.colon - 1) == local)
                    return fault("the attribute " + shown(name) + " twice");
            }
        }
        m_attrUris.push_back(uri);
    }
    m_rsqb = 0;
    // An empty element drops its own tag's bindings at once and never enters m_open; at depth 0 it
    // is the whole root.
    if (empty) {
        while (!m_bindings.empty() && m_bindings.back().depth == depth)
            m_bindings.pop_back();
        if (m_depth == 0)
            m_rootDone = true;
        m_state = m_depth > 0 ? Text : Misc;
        return true;
    }
    // Only the element's name (the first m_elemLen bytes of m_tag) goes onto the open stack.
    m_open.append(tag.substr(0, m_elemLen));
    m_openEnd.push_back(uint32_t(m_open.size()));
    m_depth = depth;
    m_state = Text;
    return true;
}

bool XmlCheck::endEndTag()
{
    // With a single open element, its name starts at offset 0.
    const uint32_t from = m_openEnd.size() > 1 ? m_openEnd[m_openEnd.size() - 2] : 0;
    const std::string_view open(m_open.data() + from, m_open.size() - from);
    // Names compare as written, prefix included.
    if (open != m_tag)
        return fault("the end tag </" + shown(m_tag) + "> where <" + shown(open) + "> is open");
    while (!m_bindings.empty() && m_bindings.back().depth == m_depth)
        m_bindings.pop_back();
    m_open.resize(from);
    m_openEnd.pop_back();
    --m_depth;
    if (m_depth == 0)
        m_rootDone = true;
    afterMarkup();
    return true;
}

bool XmlCheck::endCharRef()
{
    if (!isXmlChar(m_refValue))
        return fault("a reference to "
            + (m_refValue > 0x10FFFF ? std::string("a number past U+10FFFF")
                                     : charName(m_refValue) + " (not allowed in XML)"));
    // Inside a namespace value, a reference counts as the character it names.
    if (m_capture)
        appendUtf8(m_values, m_refValue);
    m_state = m_refReturn;
    return true;
}

bool XmlCheck::endEntity()
{
    char v = 0;
    if (m_entity == "amp")
        v = '&';
    else if (m_entity == "lt")
        v = '<';
    else if (m_entity == "gt")
        v = '>';
    else if (m_entity == "quot")
        v = '"';
    else if (m_entity == "apos")
        v = '\'';
    else
        return fault("an undeclared entity '&" + shown(m_entity) + ";'");
    // In a namespace value, a predefined entity counts as its single character.
    if (m_capture)
        m_values.push_back(v);
    m_state = m_refReturn;
    return true;
}

const char *XmlCheck::where() const
{
    // Describes the fault's place by state, so messages read like "unexpected '=' in an end tag".
    switch (m_state) {
    case Start:
    case Misc:
    case MiscLt:
        return m_rootDone ? "after the root element" : "before the root element";
    case Bang:
    case BangDash:
        return "after '<!'";
    case Comment:
        return "in a comment";
    case CdataOpen:
    case Cdata:
        return "in a CDATA section";
    case PiStart:
    case PiTarget:
        return "in a processing instruction's target";
    case PiData:
    case PiEnd:
        return "in a processing instruction";
    case Decl:
        return "in the XML declaration";
    case Text:
        return "in a text";
    case Lt:
        return "after '<'";
    case StartName:
        return "in an element's name";
    case InTag:
    case AttrEq:
    case AttrOpen:
    case AfterValue:
    case EmptyEnd:
        return "in a start tag";
    case AttrName:
        return "in an attribute's name";
    case AttrValue:
        return "in an attribute value";
    case EndName:
    case EndWs:
        return "in an end tag";
    case Ref:
    case CharRef:
    case DecRef:
    case HexRef0:
    case HexRef:
    case EntityName:
        return "in a reference";
    }
    return "";
}

bool XmlCheck::unexpected(uint32_t c)
{
    return fault("unexpected " + charName(c) + ' ' + where());
}

bool XmlCheck::fault(std::string why)
{
    m_why = std::move(why);
    m_faultLine = m_line;
    // The column is 1-based and counts characters: bytes since the line start, less the extra
    // bytes of multi-byte characters on this line. Example: "é" (2 bytes) starting a line and a
    // fault at byte 5 give 5 - 1 + 1 = 5.
    m_faultColumn = (m_at - m_lineStart) - (m_extra - m_extraAtLine) + 1;
    // Every fault clears m_cutShort; finish() sets it again after its own fault.
    m_cutShort = false;
    return false;
}

} // namespace zz::exp
