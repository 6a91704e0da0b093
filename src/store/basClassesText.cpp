#include "store/basClassesText.h"

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZZ_WIDE_ENCODER 1
#endif

namespace basClasses {

using namespace zz::store;

bool hasWideTextUnits()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // A function-local constant: the encoder's and decoder's choices are made
    // while other files' statics are still being set up.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2")
            && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    }();
    return has;
#else
    return false;
#endif
}

namespace {
#ifdef __SSE2__
// The next units at u (at least eight remain) as UTF-8 at out when they
// start with ASCII or with characters of two bytes: the leading run of one
// kind, up to eight units, is encoded; `used` counts its units. Returns the
// bytes written, 0 when the first unit takes three bytes (left to the
// scalar path). Up to 16 bytes at out are written whatever the run's length.
int32_t encodeRun8(const char16_t *u, char *out, int32_t &used)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), zero);
    const unsigned asciiMask = unsigned(_mm_movemask_epi8(ascii));
    if (asciiMask & 1) {
        // Names are mostly ASCII: eight at a time, else up to the first other.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
        used = asciiMask == 0xFFFF ? 8 : std::countr_zero(~asciiMask) / 2;
        return used;
    }
    // Latin, Greek, Cyrillic letters: two bytes each, 110xxxxx 10xxxxxx.
    const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))), zero);
    const unsigned twoMask = unsigned(_mm_movemask_epi8(_mm_andnot_si128(ascii, below800)));
    if (!(twoMask & 1))
        return 0;
    used = twoMask == 0xFFFF ? 8 : std::countr_zero(~twoMask) / 2;
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
    const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(lead, _mm_slli_epi16(trail, 8)));
    return used * 2;
}
#else
// Eight ASCII units at u to eight bytes at out; false (nothing written)
// when any of them is not ASCII.
bool narrow8(const char16_t *u, char *out)
{
    uint64_t a, b;
    std::memcpy(&a, u, 8);
    std::memcpy(&b, u + 4, 8);
    if ((a | b) & 0xFF80FF80FF80FF80ULL)
        return false;
    for (int k = 0; k < 8; ++k)
        out[k] = char(u[k]);
    return true;
}
#endif

#ifdef ZZ_WIDE_ENCODER
// Names mix scripts word by word ("Résumé_photo", "日本語 notes"): sixteen
// units at a time, each widened to the one, two or three bytes of its form
// with no branch per character, then the unused bytes squeezed out. Masked
// loads and stores touch nothing past the text or the bytes written.
// Returns the bytes written, -1 as encodeSmall does.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")))
int32_t encodeWide(const char16_t *u, qsizetype size, char *out, int32_t capacity)
{
    // The zero-masked forms: GCC takes the plain ones' undefined start for
    // an uninitialised read.
    const __mmask16 all = 0xFFFF;
    int32_t n = 0;
    for (qsizetype i = 0; i < size; i += 16) {
        const qsizetype left = size - i;
        const __mmask16 in = left >= 16 ? __mmask16(0xFFFF) : __mmask16(_bzhi_u32(~0u, unsigned(left)));
        const __m256i v = _mm256_maskz_loadu_epi16(in, u + i);
        if (_mm256_mask_cmpeq_epi16_mask(
                in, _mm256_and_si256(v, _mm256_set1_epi16(short(0xF800))), _mm256_set1_epi16(short(0xD800))))
            return -1;
        const __m512i c = _mm512_maskz_cvtepu16_epi32(all, v);
        const __m512i low6
            = _mm512_or_si512(_mm512_and_si512(c, _mm512_set1_epi32(0x3F)), _mm512_set1_epi32(0x80));
        const __m512i mid6
            = _mm512_or_si512(_mm512_and_si512(_mm512_maskz_srli_epi32(all, c, 6), _mm512_set1_epi32(0x3F)),
                _mm512_set1_epi32(0x80));
        // 110xxxxx 10xxxxxx and 1110xxxx 10xxxxxx 10xxxxxx, first byte lowest.
        const __m512i two
            = _mm512_or_si512(_mm512_or_si512(_mm512_maskz_srli_epi32(all, c, 6), _mm512_set1_epi32(0xC0)),
                _mm512_maskz_slli_epi32(all, low6, 8));
        const __m512i three = _mm512_or_si512(
            _mm512_or_si512(_mm512_maskz_srli_epi32(all, c, 12), _mm512_set1_epi32(0xE0)),
            _mm512_or_si512(_mm512_maskz_slli_epi32(all, mid6, 8), _mm512_maskz_slli_epi32(all, low6, 16)));
        const __mmask16 wide = _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x80));
        const __mmask16 widest = _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x800));
        __m512i bytes = _mm512_mask_mov_epi32(c, wide, two);
        bytes = _mm512_mask_mov_epi32(bytes, widest, three);
        // The bytes each unit keeps: one, two or three; none past the text.
        __m512i keep = _mm512_mask_mov_epi32(_mm512_set1_epi32(0xFF), wide, _mm512_set1_epi32(0xFFFF));
        keep = _mm512_mask_mov_epi32(keep, widest, _mm512_set1_epi32(0xFFFFFF));
        const __mmask64 kept = _mm512_mask_test_epi8_mask(
            __mmask64(_pdep_u64(uint64_t(in), 0x1111111111111111ULL) * 0xF), keep, keep);
        const int32_t count = int32_t(_mm_popcnt_u64(kept));
        if (n + count > capacity)
            return -1;
        _mm512_mask_storeu_epi8(
            out + n, _bzhi_u64(~0ULL, unsigned(count)), _mm512_maskz_compress_epi8(kept, bytes));
        n += count;
    }
    return n;
}

using WideEncoder = int32_t (*)(const char16_t *, qsizetype, char *, int32_t);

WideEncoder chooseWideEncoder()
{
    return hasWideTextUnits() ? encodeWide : nullptr;
}

// Null (the portable path) until initialised, which is safe: callers test it.
const WideEncoder wideEncoder = chooseWideEncoder();
#endif

// UTF-8 of a short text into `out` without allocating; -1 when it does not
// fit or holds a surrogate (left to the full encoder).
int32_t encodeSmall(const QString &text, char *out, int32_t capacity)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
#ifdef ZZ_WIDE_ENCODER
    if (wideEncoder)
        return wideEncoder(u, size, out, capacity);
#endif
    qsizetype i = 0;
    int32_t n = 0;
    while (i < size) {
#ifdef __SSE2__
        // Runs of ASCII or of two-byte characters (most of any name) go
        // eight units at a time; a name mixing scripts would otherwise pay
        // a mispredicted branch per character.
        if (i + 8 <= size && n + 16 <= capacity) {
            int32_t used = 0;
            if (const int32_t bytes = encodeRun8(u + i, out + n, used)) {
                i += used;
                n += bytes;
                continue;
            }
        }
#else
        if (i + 8 <= size && n + 8 <= capacity && narrow8(u + i, out + n)) {
            i += 8;
            n += 8;
            continue;
        }
#endif
        const char16_t c = u[i++];
        if (c < 0x80) {
            if (n + 1 > capacity)
                return -1;
            out[n++] = char(c);
        } else if (c < 0x800) {
            if (n + 2 > capacity)
                return -1;
            out[n++] = char(0xC0 | (c >> 6));
            out[n++] = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return -1;
        } else {
            if (n + 3 > capacity)
                return -1;
            out[n++] = char(0xE0 | (c >> 12));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            out[n++] = char(0x80 | (c & 0x3F));
        }
    }
    return n;
}
} // namespace

int32_t encodeShortText(const QString &text, char *out, int32_t capacity)
{
    return encodeSmall(text, out, capacity);
}

int32_t storeTextChecked(CatalogFile *file, const QString &text, TextRef &field, int32_t &counter)
{
    try {
        if (!file)
            throwRefused(Refused::NoneOpen, zz::err::PathFileAccess, {});
        const int32_t old = field.len;
        // The old length and the counter come from the file: a damaged one
        // must not overflow the arithmetic below.
        if (old < 0)
            throwCorrupt(QStringLiteral("a text has a negative length"), field.pos, file->path());
        storedChange(int64_t(counter) - old, file->path());
        if (text.isEmpty()) {
            counter -= old;
            field = {};
            return -old;
        }
        int64_t pos;
        int32_t size;
        char small[512];
        const int32_t room = int32_t(std::min<qsizetype>(text.size(), 171)) * 3; // UTF-8 bytes at most
        char *direct = text.size() <= 170 ? file->appendRoom(room) : nullptr;
        if (direct && (size = encodeSmall(text, direct, room)) >= 0) {
            // The common short name: encoded straight into the cached page.
            pos = file->commitAppend(size);
        } else if (text.size() <= 170 && (size = encodeSmall(text, small, int32_t(sizeof small))) >= 0) {
            // No allocation on the hot path either.
            pos = file->append(small, size);
        } else {
            const QByteArray bytes = zz::encodeText(text);
            if (bytes.size() > CatalogFile::kMaxLength)
                throwFull();
            size = int32_t(bytes.size());
            pos = file->append(bytes.constData(), size);
        }
        counter = storedChange(int64_t(counter) - old + size, file->path());
        field = {int32_t(pos), size};
        return field.len - old;
    } catch (...) {
        rethrowWriteError("basClasses.AddString");
    }
}

QString ReadString(CatalogFile *file, const TextRef &field)
{
    if (field.len <= 0)
        return QString();
    if (!file)
        throwRefused(Refused::NoneOpen, zz::err::PathFileAccess, {});
    if (field.pos <= CatalogHeader::Size)
        throwCorrupt(QStringLiteral("a text lies inside the header"), field.pos, file->path());
    return file->readText(field.pos, field.len);
}

} // namespace basClasses
