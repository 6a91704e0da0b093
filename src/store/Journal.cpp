#include "store/Journal.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cstring>

namespace zz::store::journal {

namespace {
constexpr char kMark[8] = {'Z', 'Z', 'J', 'O', 'U', 'R', 'N', '4'};
constexpr char kMark3[8] = {'Z', 'Z', 'J', 'O', 'U', 'R', 'N', '3'};
constexpr char kMark2[8] = {'Z', 'Z', 'J', 'O', 'U', 'R', 'N', '2'};
constexpr char kOldMark[8] = {'Z', 'Z', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr int32_t kOriginal = 0;
constexpr int32_t kHeader = 1;
constexpr int32_t kWitness = 2;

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
    if (head.version == 1) {
        char b[kOldHeadSize] = {};
        std::memcpy(b, kOldMark, 8);
        putU64(b + 8, head.salt);
        putU64(b + 16, uint64_t(head.oldLength));
        std::memcpy(b + 24, head.ident, kIdentSize);
        putU64(b + 48, head.inode);
        putU64(b + 56, checksum(head.salt, b, 56));
        out.append(b, kOldHeadSize);
        return;
    }
    const bool v2 = head.version == 2;
    char b[kHeadSize] = {};
    std::memcpy(b, v2 ? kMark2 : head.version == 3 ? kMark3 : kMark, 8);
    putU64(b + 8, head.salt);
    putU64(b + 16, uint64_t(head.oldLength));
    putU64(b + 24, uint64_t(head.began));
    // Only the bytes the file had count; the rest stays zero, so that a
    // head reads back as it was written.
    const int64_t n = std::clamp<int64_t>(head.oldLength, 0, kHeaderSize);
    std::memcpy(b + 32, head.header, size_t(n));
    if (v2) {
        putU64(b + 152, checksum(head.salt, b, 152));
        out.append(b, kHeadSize2);
        return;
    }
    if (head.version >= 4 && head.witnessAt >= 0 && head.witnessAt < head.oldLength) {
        putU64(b + 152, uint64_t(head.witnessAt) + 1);
        b[160] = head.witness;
    }
    if (head.version >= 4) {
        qToLittleEndian<uint32_t>(head.markLine, b + 164);
        putU64(b + 168, head.fileNumber);
    }
    putU64(b + 184, checksum(head.salt, b, 184));
    out.append(b, kHeadSize);
}

namespace {
void appendKind(QByteArray &out, uint64_t salt, int32_t kind, int64_t offset, const char *bytes, int32_t n)
{
    char b[kEntryHeadSize];
    putU64(b, uint64_t(offset));
    qToLittleEndian<int32_t>(n, b + 8);
    qToLittleEndian<int32_t>(kind, b + 12);
    // The checksum covers the entry's head too, so a damaged position,
    // length or kind is never believed.
    const uint64_t h = checksum(salt ^ checksum(salt, b, 16), bytes, n);
    putU64(b + 16, h);
    out.append(b, kEntryHeadSize);
    out.append(bytes, n);
}
} // namespace

void appendEntry(QByteArray &out, uint64_t salt, int64_t offset, const char *bytes, int32_t n)
{
    appendKind(out, salt, kOriginal, offset, bytes, n);
}

void appendHeader(QByteArray &out, uint64_t salt, const char *bytes, int32_t n)
{
    appendKind(out, salt, kHeader, 0, bytes, std::min<int32_t>(n, kHeaderSize));
}

void appendWitness(QByteArray &out, uint64_t salt, int64_t at, char byte)
{
    const char b = at < 0 ? char(0) : byte;
    appendKind(out, salt, kWitness, std::max<int64_t>(at, 0), &b, 1);
}

bool ofNewerVersion(const char *data, int64_t size)
{
    // Every version's mark is "ZZJOURN" and its number: a number past this
    // build's (a digit, then letters past nine) is a later version's. Any
    // other byte there (a zero, a known number) is no later version's mark:
    // damage, judged and kept aside as such.
    if (size < kMarkSize || std::memcmp(data, kMark, kMarkSize - 1) != 0)
        return false;
    const char v = data[kMarkSize - 1];
    return (v > kMark[kMarkSize - 1] && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
}

bool parse(const char *data, int64_t size, Contents &out)
{
    out = Contents();
    if (size < kOldHeadSize)
        return false;
    const bool old = std::memcmp(data, kOldMark, 8) == 0;
    const bool v2 = std::memcmp(data, kMark2, 8) == 0;
    const bool v4 = std::memcmp(data, kMark, 8) == 0;
    const bool v3 = v4 || std::memcmp(data, kMark3, 8) == 0; // the same head
    if (!old && !(v2 && size >= kHeadSize2) && !(v3 && size >= kHeadSize))
        return false;
    const uint64_t salt = getU64(data + 8);
    Head &head = out.head;
    if (old) {
        if (getU64(data + 56) != checksum(salt, data, 56))
            return false;
        head.version = 1;
        std::memcpy(head.ident, data + 24, kIdentSize);
        head.inode = getU64(data + 48);
    } else {
        const int sumAt = v3 ? 184 : 152;
        if (getU64(data + sumAt) != checksum(salt, data, sumAt))
            return false;
        head.version = v4 ? 4 : v3 ? 3 : 2;
        head.began = int64_t(getU64(data + 24));
        if (v4) {
            const uint64_t at = getU64(data + 152);
            head.witnessAt = at == 0 ? -1 : int64_t(std::min<uint64_t>(at - 1, uint64_t(INT64_MAX)));
            head.witness = data[160];
            head.markLine = qFromLittleEndian<uint32_t>(data + 164);
            head.fileNumber = getU64(data + 168);
        }
        std::memcpy(head.header, data + 32, kHeaderSize);
        std::memcpy(head.ident, data + 32, kIdentSize);
    }
    head.salt = salt;
    head.oldLength = int64_t(getU64(data + 16));
    if (head.oldLength < 0 || head.oldLength > (int64_t(1) << 31))
        return false;
    // A last byte that is not zero lies below the old length, and is not zero.
    if (head.witnessAt >= head.oldLength || (head.witnessAt >= 0 && head.witness == 0))
        return false;
    out.witnessAt = head.witnessAt;
    out.witness = head.witness;
    int64_t at = old ? kOldHeadSize : v2 ? kHeadSize2 : kHeadSize;
    while (size - at >= kEntryHeadSize) {
        const char *e = data + at;
        const uint64_t offset = getU64(e);
        const int32_t n = qFromLittleEndian<int32_t>(e + 8);
        // Older journals wrote 0 there.
        const int32_t kind = old ? kOriginal : qFromLittleEndian<int32_t>(e + 12);
        if (n <= 0 || size - at - kEntryHeadSize < n)
            break;
        // Entries are blocks below the old length, or headers at 0; anything
        // else is not ours. Compared without a sum, which a position from
        // the file could carry past the largest number.
        if (kind == kOriginal) {
            if (n > kBlockSize || n > head.oldLength || offset > uint64_t(head.oldLength - n))
                break;
        } else if (kind == kWitness) {
            if (head.version < 4 || n != 1 || offset >= uint64_t(std::max<int64_t>(head.oldLength, 1)))
                break;
        } else if (kind != kHeader || offset != 0 || n > kHeaderSize) {
            break;
        }
        if (getU64(e + 16) != checksum(salt ^ checksum(salt, e, 16), e + kEntryHeadSize, n))
            break;
        if (kind == kOriginal) {
            out.entries.push_back({int64_t(offset), QByteArray(e + kEntryHeadSize, n)});
        } else if (kind == kWitness) {
            const char byte = e[kEntryHeadSize];
            out.witnessAt = byte != 0 ? int64_t(offset) : -1;
            out.witness = byte;
        } else {
            out.headers.push_back(QByteArray(e + kEntryHeadSize, n));
        }
        at += kEntryHeadSize + n;
    }
    out.used = at;
    out.torn = at < size;
    return true;
}

bool stamped(const char *header, int64_t n)
{
    for (int64_t i = kStampAt; i < std::min<int64_t>(n, kStampAt + kStampSize); ++i)
        if (header[i] != 0)
            return true;
    return false;
}

namespace {
// The count's top bit: the header was written without a sync.
constexpr uint32_t kLightBit = uint32_t(1) << 31;
}

void makeStamp(char *out, const char *previous, bool light)
{
    // Random bits tell this change from any other, a copy's included; the
    // count and the line tell a file this program rewrote from another.
    // Older builds wrote the count in 64 bits (its high half zero) and add
    // one to them, which keeps the line.
    putU64(out, QRandomGenerator::system()->generate64());
    // An opening's date alone changes nothing a reader reads: its count
    // stays, so that a reader tells any number of openings from a change.
    const uint32_t count = (previous ? qFromLittleEndian<uint32_t>(previous + 8) & ~kLightBit : 0) + (light ? 0 : 1);
    uint32_t line = previous ? qFromLittleEndian<uint32_t>(previous + 12) : 0;
    while (line == 0)
        line = QRandomGenerator::system()->generate();
    qToLittleEndian<uint32_t>((count & ~kLightBit) | (light ? kLightBit : 0), out + 8);
    qToLittleEndian<uint32_t>(line, out + 12);
}

bool stampedLight(const char *header, int64_t n)
{
    return n >= kStampAt + kStampSize && (qFromLittleEndian<uint32_t>(header + kStampAt + 8) & kLightBit) != 0;
}

uint32_t stampCount(const char *header, int64_t n)
{
    return n >= kStampAt + kStampSize ? qFromLittleEndian<uint32_t>(header + kStampAt + 8) & ~kLightBit : 0;
}

uint32_t stampLine(const char *header, int64_t n)
{
    return n >= kStampAt + kStampSize ? qFromLittleEndian<uint32_t>(header + kStampAt + 12) : 0;
}

bool continues(const char *earlier, int64_t nEarlier, const char *later, int64_t nLater)
{
    if (!stamped(earlier, nEarlier) || !stamped(later, nLater))
        return false;
    const uint32_t line = stampLine(earlier, nEarlier);
    const uint32_t was = stampCount(earlier, nEarlier), now = stampCount(later, nLater);
    return line != 0 && stampLine(later, nLater) == line
           && (now > was || (now == was && stampedLight(later, nLater)
                             && std::memcmp(earlier + kStampAt, later + kStampAt, kStampSize) != 0));
}

namespace {
// The line of a copy made of a file at `count` on `line` (both 0 for a file
// without a stamp) whose first bytes are `ident`: never 0, never `line`.
uint32_t copyLine(uint32_t line, uint32_t count, const char *ident)
{
    // splitmix64's steps over the three.
    auto mix = [](uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    uint64_t h = mix((uint64_t(line) << 32 | count) + 0x9e3779b97f4a7c15ULL);
    for (int i = 0; i < kIdentSize; i += 8) {
        uint64_t part = 0;
        std::memcpy(&part, ident + i, size_t(std::min(8, kIdentSize - i)));
        h = mix(h ^ qFromLittleEndian<uint64_t>(&part));
    }
    uint32_t out = uint32_t(h >> 32) ^ uint32_t(h);
    while (out == 0 || out == line)
        out = out * 2654435761U + 1;
    return out;
}

// How many changes after the state a reader last saw a copy may have been
// made and still be told as one: past that it is taken for another file.
constexpr uint32_t kCopySearch = 1U << 16;
} // namespace

void makeCopyStamp(char *out, const char *sourceHeader)
{
    const uint32_t count = stampCount(sourceHeader, kHeaderSize);
    putU64(out, QRandomGenerator::system()->generate64());
    qToLittleEndian<uint32_t>(count, out + 8);
    qToLittleEndian<uint32_t>(copyLine(stampLine(sourceHeader, kHeaderSize), count, sourceHeader), out + 12);
}

bool copyAsMade(const char *source, int64_t nSource, const char *copy, int64_t nCopy)
{
    // The copy's own change counts one more than the count it was made at.
    const uint32_t count = stampCount(copy, nCopy);
    return nSource >= kHeaderSize && stamped(copy, nCopy) && count > 0 && count - 1 <= stampCount(source, nSource)
           && copyLine(stampLine(source, nSource), count - 1, source) == stampLine(copy, nCopy);
}

bool copiedFrom(const char *earlier, int64_t nEarlier, const char *later, int64_t nLater)
{
    if (nEarlier < kHeaderSize || !stamped(later, nLater))
        return false;
    // Copied at a count from the one seen on: its first change counts one
    // more, every later change one more again.
    const uint32_t from = stampCount(earlier, nEarlier);
    const uint32_t line = stampLine(earlier, nEarlier);
    const uint32_t count = stampCount(later, nLater);
    const uint32_t copyLineNow = stampLine(later, nLater);
    for (uint32_t at = from; at < count && at - from < kCopySearch; ++at)
        if (copyLine(line, at, earlier) == copyLineNow)
            return true;
    return false;
}

bool headerIs(const char *head, int64_t length, const char *image, int64_t n)
{
    // An image shorter than a header (a change that began on a file shorter
    // than that) matches only a file of exactly its length: a catalogue's
    // last header bytes are zeros in practice, and a file longer than the
    // image is never the state it tells. The length is the file's own, not
    // a count of bytes some read returned.
    if (length < 0 || n < 0 || n > kHeaderSize)
        return false;
    if (n < kHeaderSize ? length != n : length < kHeaderSize)
        return false;
    return std::memcmp(head, image, size_t(n)) == 0;
}

bool belongsTo(const Contents &journal, const char *head, int64_t length, uint64_t inode)
{
    const Head &h = journal.head;
    if (h.version >= 4)
        return judge(journal, head, length, inode, journal.witness) == Judged::Belongs;
    if (length < h.oldLength)
        return false;
    const int64_t have = std::min<int64_t>(length, kHeaderSize);
    if (h.version == 1) {
        if (h.inode != 0 && h.inode != inode)
            return false;
        // Its rule (the first bytes, which no change alters) would hold over
        // any later change: a change this build wrote since tells it is not
        // the last one.
        if (stamped(head, have))
            return false;
        // A change begun on a file shorter than a header: its first bytes
        // match only a file of exactly that length (an old length below
        // that of the first bytes would match any file at all).
        if (h.oldLength < kHeaderSize && length != h.oldLength)
            return false;
        const int64_t ident = std::min<int64_t>(h.oldLength, kIdentSize);
        return have >= ident && std::memcmp(head, h.ident, size_t(ident)) == 0;
    }
    // The file's whole header is the one before the change or one the
    // change wrote.
    auto is = [&](const char *image, int64_t n) { return headerIs(head, length, image, n); };
    if (is(h.header, std::min<int64_t>(h.oldLength, kHeaderSize)))
        return true;
    for (const QByteArray &image : journal.headers)
        if (is(image.constData(), image.size()))
            return true;
    return false;
}

namespace {
// A header of zeros, as a disk gives back a block it lost, on a file no
// shorter than before the change, beside a whole journal that holds the
// header block's original: undone, the file is whole again. Only where the
// witness of the old end is still there: the file's own byte, which zeros a
// cut to nothing (lengthened again by the change's writes) never leave.
// Without a witness the journal holds every byte below the old length that
// was not zero: the caller tells whether the file shows the header's block
// lost alone (`lostAlone`).
bool lostHeader(const Contents &journal, const char *head, int64_t length, char atWitness, bool lostAlone)
{
    const Head &h = journal.head;
    const int64_t have = std::clamp<int64_t>(length, 0, kHeaderSize);
    const bool endThere = journal.witnessAt >= 0 ? atWitness == journal.witness : lostAlone;
    if (journal.torn || length < h.oldLength || have == 0 || !endThere
        || std::any_of(head, head + have, [](char c) { return c != 0; }))
        return false;
    return std::any_of(journal.entries.begin(), journal.entries.end(), [&](const Entry &e) {
        return e.offset == 0 && e.bytes.size() >= std::min<int64_t>(h.oldLength, kHeaderSize);
    });
}
} // namespace

std::vector<std::pair<int64_t, int64_t>> unkept(const Contents &journal)
{
    std::vector<std::pair<int64_t, int64_t>> held;
    for (const Entry &e : journal.entries)
        held.push_back({e.offset, e.offset + e.bytes.size()});
    std::sort(held.begin(), held.end());
    std::vector<std::pair<int64_t, int64_t>> out;
    int64_t at = 0;
    for (const auto &[lo, hi] : held) {
        if (lo > at)
            out.push_back({at, std::min(lo, journal.head.oldLength)});
        at = std::max(at, hi);
        if (at >= journal.head.oldLength)
            break;
    }
    if (at < journal.head.oldLength)
        out.push_back({at, journal.head.oldLength});
    return out;
}

Judged judge(const Contents &journal, const char *head, int64_t length, uint64_t inode, char atWitness,
             bool lostAlone)
{
    const Head &h = journal.head;
    if (h.version < 4)
        return belongsTo(journal, head, length, inode) ? Judged::Belongs : Judged::NotTheLast;
    // The header first: a file whose whole header is none this change knows
    // is another file, or this one changed since, whatever its length.
    auto is = [&](const char *image, int64_t n) { return headerIs(head, length, image, n); };
    // A file cut below its header's end, then perhaps lengthened again by
    // the change's own writes: its first bytes are a whole header's this
    // change knows up to the cut, and zeros after. No catalogue's header
    // ends in zeros where its own has bytes. Only a file that still holds
    // that header's stamp, the mark of this file's changes, is told so: one
    // cut below it (to nothing, as `truncate -s 0` does) holds nothing that
    // tells it from any other file as short, or from zeros put under the
    // name, and is never given the journal's blocks.
    const int64_t have = std::clamp<int64_t>(length, 0, kHeaderSize);
    int64_t upTo = have;
    while (upTo > 0 && head[upTo - 1] == 0)
        --upTo;
    const int64_t checked = std::max<int64_t>(upTo, kStampAt + kStampSize);
    auto cutIn = [&](const char *image, int64_t n) {
        return n == kHeaderSize && length > 0 && stamped(image, n) && std::memcmp(head, image, size_t(checked)) == 0
               && std::any_of(image + checked, image + n, [](char c) { return c != 0; });
    };
    bool known = is(h.header, std::min<int64_t>(h.oldLength, kHeaderSize));
    bool cutInHeader = cutIn(h.header, std::min<int64_t>(h.oldLength, kHeaderSize));
    for (const QByteArray &image : journal.headers) {
        known = known || is(image.constData(), image.size());
        cutInHeader = cutInHeader || cutIn(image.constData(), image.size());
    }
    if (!known && !cutInHeader)
        return lostHeader(journal, head, length, atWitness, lostAlone) ? Judged::Belongs : Judged::NotTheLast;
    // The witness lies in no block the journal holds: the file's own byte
    // there is the one before the change, or a zero where a cut took it and
    // the change's writes lengthened the file again. Any other byte there
    // is another file's, however much of the header it shares.
    const bool reached = journal.witnessAt >= 0 && journal.witnessAt < length;
    if (reached && atWitness != journal.witness && atWitness != 0)
        return Judged::NotTheLast;
    // Shorter than before the change, which only ever grows the file.
    if (!known || length < h.oldLength)
        return Judged::Cut;
    if (journal.witnessAt < 0)
        return Judged::Belongs;
    return atWitness == journal.witness ? Judged::Belongs : Judged::Cut;
}

} // namespace zz::store::journal
