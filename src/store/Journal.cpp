#include "store/Journal.h"

#include <QtCore/QtEndian>

#include <cstring>

namespace zz::store::journal {

namespace {
constexpr char kMark[8] = {'Z', 'Z', 'J', 'O', 'U', 'R', 'N', '1'};

uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// A salted 64-bit checksum, eight bytes a step: enough to tell bytes that
// never reached the disk, or that an older journal left, from ours.
uint64_t checksum(uint64_t salt, const char *p, int64_t n)
{
    uint64_t h = salt ^ 0x9E3779B97F4A7C15ull ^ uint64_t(n);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h ^= w * 0x87C37B91114253D5ull;
        h = rotl(h, 31) * 0x4CF5AD432745937Full;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, size_t(n - i));
    h ^= tail * 0x87C37B91114253D5ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

void putU64(char *b, uint64_t v) { qToLittleEndian<uint64_t>(v, b); }
uint64_t getU64(const char *b) { return qFromLittleEndian<uint64_t>(b); }
} // namespace

QString pathFor(const QString &catalogue) { return catalogue + QStringLiteral("-journal"); }

void appendHead(QByteArray &out, const Head &head)
{
    char b[kHeadSize] = {};
    std::memcpy(b, kMark, 8);
    putU64(b + 8, head.salt);
    putU64(b + 16, uint64_t(head.oldLength));
    std::memcpy(b + 24, head.ident, kIdentSize);
    putU64(b + 48, head.inode);
    putU64(b + 56, checksum(head.salt, b, 56));
    out.append(b, kHeadSize);
}

void appendEntry(QByteArray &out, uint64_t salt, int64_t offset, const char *bytes, int32_t n)
{
    char b[kEntryHeadSize];
    putU64(b, uint64_t(offset));
    qToLittleEndian<int32_t>(n, b + 8);
    qToLittleEndian<int32_t>(0, b + 12);
    // The checksum covers the entry's head too, so a damaged position or
    // length is never believed.
    const uint64_t h = checksum(salt ^ checksum(salt, b, 16), bytes, n);
    putU64(b + 16, h);
    out.append(b, kEntryHeadSize);
    out.append(bytes, n);
}

bool parse(const char *data, int64_t size, Contents &out)
{
    out = Contents();
    if (size < kHeadSize || std::memcmp(data, kMark, 8) != 0)
        return false;
    const uint64_t salt = getU64(data + 8);
    if (getU64(data + 56) != checksum(salt, data, 56))
        return false;
    out.head.salt = salt;
    out.head.oldLength = int64_t(getU64(data + 16));
    std::memcpy(out.head.ident, data + 24, kIdentSize);
    out.head.inode = getU64(data + 48);
    if (out.head.oldLength < 0 || out.head.oldLength > (int64_t(1) << 31))
        return false;
    int64_t at = kHeadSize;
    while (size - at >= kEntryHeadSize) {
        const char *e = data + at;
        const uint64_t offset = getU64(e);
        const int32_t n = qFromLittleEndian<int32_t>(e + 8);
        // Entries are blocks below the old length; anything else is not ours.
        // Compared without a sum, which a position from the file could
        // carry past the largest number.
        if (n <= 0 || n > kBlockSize || n > out.head.oldLength || offset > uint64_t(out.head.oldLength - n)
            || size - at - kEntryHeadSize < n)
            break;
        if (getU64(e + 16) != checksum(salt ^ checksum(salt, e, 16), e + kEntryHeadSize, n))
            break;
        out.entries.push_back({int64_t(offset), QByteArray(e + kEntryHeadSize, n)});
        at += kEntryHeadSize + n;
    }
    out.used = at;
    return true;
}

bool belongsTo(const Contents &journal, const char *head, int64_t headBytes, int64_t length, uint64_t inode)
{
    if (length < journal.head.oldLength || (journal.head.inode != 0 && journal.head.inode != inode))
        return false;
    const int64_t ident = std::min<int64_t>(journal.head.oldLength, kIdentSize);
    return headBytes >= ident && std::memcmp(head, journal.head.ident, size_t(ident)) == 0;
}

} // namespace zz::store::journal
