#include "store/CatalogFile.h"
#include "store/basClassesText.h"

#include "platform/TextCodec.h"

#include <algorithm>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZZ_WIDE_DECODER 1
#endif

namespace zz::store {

namespace {
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t load8(const unsigned char *s)
{
    uint64_t w;
    std::memcpy(&w, s, 8);
    return w;
}

// Eight ASCII bytes to eight units.
void widen8(const unsigned char *s, char16_t *d)
{
#ifdef __SSE2__
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
#else
    for (int i = 0; i < 8; ++i)
        d[i] = char16_t(s[i]);
#endif
}
} // namespace

int32_t decodeTextScalar(const char *p, int32_t n, char16_t *d)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    int32_t i = 0, k = 0;
    const auto cont = [s](int32_t at) { return (s[at] & 0xC0) == 0x80; };
    while (i < n) {
        if (i + 8 <= n) {
            // The ASCII run at i (up to eight bytes) in one step: all eight
            // are widened, the units past the run are overwritten after.
            // Units never outnumber bytes, so d has room for them.
            const uint64_t high = load8(s + i) & kHighBits;
            if (!(high & 0x80)) {
                widen8(s + i, d + k);
                const int32_t run = high ? __builtin_ctzll(high) >> 3 : 8;
                i += run;
                k += run;
                continue;
            }
        } else if (s[i] < 0x80) {
            if (i == k && n >= 8 && !(load8(s + n - 8) & kHighBits)) {
                // All ASCII so far, units at the bytes' places: the last
                // eight overlap what is already written.
                widen8(s + n - 8, d + n - 8);
                return n;
            }
            d[k++] = char16_t(s[i++]);
            continue;
        }
        const unsigned c = s[i];
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && cont(i + 1)) {
            d[k++] = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && cont(i + 1) && cont(i + 2)) {
            const unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            // Overlong forms, surrogates and a leading byte order mark go to
            // the full decoder, as do four-byte forms.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp == 0xFEFF && i == 0))
                return -1;
            d[k++] = char16_t(cp);
            i += 3;
        } else {
            return -1;
        }
    }
    return k;
}

#ifdef ZZ_WIDE_DECODER
namespace {
#define ZZ_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")))

// A text of up to 32 bytes, any mix of one-, two- and three-byte forms, in
// one pass with no branch per character: every byte is classified at once,
// the forms are checked against where their continuation bytes must be, each
// leading byte's unit is computed in place, and the continuation bytes'
// places are squeezed out. Masked loads never touch a byte past the text.
// `first`: the bytes begin the text, where a byte order mark is left to the
// full decoder.
ZZ_WIDE_TARGET inline int32_t decodeBlockWide(const char *p, int32_t n, char16_t *d, bool first)
{
    const __mmask32 in = _bzhi_u32(~0u, unsigned(n));
    const __m256i b = _mm256_maskz_loadu_epi8(in, p);

    const __mmask32 high = _mm256_movepi8_mask(b);
    if (!high) { // ASCII: every byte is a unit
        _mm512_mask_storeu_epi16(d, in, _mm512_cvtepu8_epi16(b));
        return n;
    }
    const __m256i b1 = _mm256_maskz_loadu_epi8(in >> 1, p + 1);
    const __m256i b2 = _mm256_maskz_loadu_epi8(in >> 2, p + 2);
    const __mmask32 cont =
        _mm256_cmpeq_epi8_mask(_mm256_and_si256(b, _mm256_set1_epi8(char(0xC0))), _mm256_set1_epi8(char(0x80)));
    const __mmask32 lead2 = _mm256_cmpge_epu8_mask(b, _mm256_set1_epi8(char(0xC2)))
                            & _mm256_cmple_epu8_mask(b, _mm256_set1_epi8(char(0xDF)));
    const __mmask32 lead3 = _mm256_cmpge_epu8_mask(b, _mm256_set1_epi8(char(0xE0)))
                            & _mm256_cmple_epu8_mask(b, _mm256_set1_epi8(char(0xEF)));
    // Other high bytes (C0, C1, four-byte leads, F5..FF), continuation bytes
    // where none belongs or missing where one must be, a form cut off at the
    // end: all left to the full decoder.
    const uint64_t expected = (uint64_t(lead2 | lead3) << 1) | (uint64_t(lead3) << 2);
    if ((high & ~(cont | lead2 | lead3)) || expected != uint64_t(cont))
        return -1;
    // Overlong three-byte forms (E0 then below A0), surrogates (ED then A0
    // or above) and a leading byte order mark, as the scalar decoder. Asked
    // of every block, three-byte forms or not: in a text of mixed scripts a
    // branch on them is often guessed wrong.
    const __mmask32 low1 = _mm256_cmplt_epu8_mask(b1, _mm256_set1_epi8(char(0xA0)));
    const __mmask32 e0 = _mm256_cmpeq_epi8_mask(b, _mm256_set1_epi8(char(0xE0)));
    const __mmask32 ed = _mm256_cmpeq_epi8_mask(b, _mm256_set1_epi8(char(0xED)));
    if ((e0 & low1) | (ed & ~low1))
        return -1;
    if (first && (lead3 & 1) && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        return -1;
    const __m512i w = _mm512_cvtepu8_epi16(b);
    const __m512i n1 = _mm512_and_si512(_mm512_cvtepu8_epi16(b1), _mm512_set1_epi16(0x3F));
    const __m512i n2 = _mm512_and_si512(_mm512_cvtepu8_epi16(b2), _mm512_set1_epi16(0x3F));
    const __m512i two = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(w, _mm512_set1_epi16(0x1F)), 6), n1);
    const __m512i three = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(w, _mm512_set1_epi16(0x0F)), 12), _mm512_slli_epi16(n1, 6)),
        n2);
    __m512i units = _mm512_mask_mov_epi16(w, lead2, two);
    units = _mm512_mask_mov_epi16(units, lead3, three);
    const __mmask32 keep = in & ~cont;
    const unsigned k = unsigned(_mm_popcnt_u32(keep));
    _mm512_mask_storeu_epi16(d, _bzhi_u32(~0u, k), _mm512_maskz_compress_epi16(keep, units));
    return int32_t(k);
}

ZZ_WIDE_TARGET int32_t decodeShortWide(const char *p, int32_t n, char16_t *d)
{
    return decodeBlockWide(p, n, d, true);
}

// A longer text 32 bytes at a time, each block ended before a character
// rather than inside one, so that every block is whole UTF-8 by itself.
ZZ_WIDE_TARGET int32_t decodeLongWide(const char *p, int32_t n, char16_t *d)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    int32_t i = 0, k = 0;
    while (i < n) {
        // At most three bytes back: a longer form is the full decoder's.
        // Counted without a branch, which would often be guessed wrong.
        int32_t end = n;
        if (i + 32 < n) {
            end = i + 32;
            const int c0 = (s[end] & 0xC0) == 0x80, c1 = (s[end - 1] & 0xC0) == 0x80;
            const int c2 = (s[end - 2] & 0xC0) == 0x80;
            end -= c0 + (c0 & c1) + (c0 & c1 & c2);
        }
        const int32_t units = decodeBlockWide(p + i, end - i, d + k, i == 0);
        if (units < 0)
            return -1;
        i = end;
        k += units;
    }
    return k;
}
#undef ZZ_WIDE_TARGET

ShortDecoder chooseShortDecoder()
{
    return basClasses::hasWideTextUnits() ? decodeShortWide : nullptr;
}

ShortDecoder chooseLongDecoder()
{
    return basClasses::hasWideTextUnits() ? decodeLongWide : nullptr;
}

// Zero until initialised, which is safe: its caller tests it.
const ShortDecoder longDecoder = chooseLongDecoder();
} // namespace

// Zero (no short decoder) until initialised, which is safe: callers test it.
const ShortDecoder shortDecoder = chooseShortDecoder();
#else
const ShortDecoder shortDecoder = nullptr;
namespace {
const ShortDecoder longDecoder = nullptr;
}
#endif

int32_t decodeTextFast(const char *p, int32_t n, char16_t *d)
{
    if (n <= 32 && shortDecoder)
        return shortDecoder(p, n, d);
    if (longDecoder)
        return longDecoder(p, n, d);
    return decodeTextScalar(p, n, d);
}

QStringView TextBuffer::decodeOther(const char *p, int32_t n)
{
    // UTF-16 never needs more units than UTF-8 has bytes.
    if (n > m_capacity) {
        m_capacity = std::max(n, 256);
        m_units.reset(new char16_t[size_t(m_capacity)]);
    }
    const int32_t k = decodeTextFast(p, n, m_units.get());
    if (k >= 0)
        return QStringView(m_units.get(), k);
    m_other = decodeText(p, n);
    return m_other;
}

QString CatalogFile::decodeBytes(const char *p, int32_t n)
{
    QString s(n, Qt::Uninitialized);
    const int32_t k = decodeTextFast(p, n, reinterpret_cast<char16_t *>(s.data()));
    if (k < 0)
        return decodeText(p, n);
    s.truncate(k);
    return s;
}

} // namespace zz::store
