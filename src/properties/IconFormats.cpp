/*
 * Parses the icon map's "extension,key" lines and pulls icons out of the bytes of Windows programs
 * and .ico files, all held in memory. iconGroupFromPe opens the bytes with PeReader, which checks
 * the headers, records the section table and finds the resource root. It then walks the resource
 * tree from type to name to first language through directory and leafData. Every read goes through
 * Bytes, so a bad offset gives an empty result instead of a read past the end. The chosen image is
 * wrapped in a new one-entry .ico header.
 */
#include "properties/IconFormats.h"

#include <QtCore/QBuffer>
#include <QtCore/QtEndian>
#include <QtGui/QImageReader>

#include <cstdlib>
#include <optional>

namespace zz::props {

std::vector<IconMapRow> parseIconMap(const QByteArray &bytes)
{
    std::vector<IconMapRow> rows;
    // Splitting at LF and then chopping one CR accepts both line ends. An empty line, including
    // the one after the final CR LF, gives one field and is skipped, and so is a line with two
    // commas.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() != 2)
            continue;
        rows.push_back({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1])});
    }
    return rows;
}

QByteArray defaultIconMap()
{
    return QByteArrayLiteral("zip,i_0143\r\ndoc,i_0144\r\nxls,i_0100\r\ncda,i_0027\r\n");
}

namespace {

// Reads little-endian values at checked offsets; a read outside the bytes
// gives nothing, so a damaged file can only end the walk.
class Bytes
{
public:
    // Holds a reference, not a copy, so the array passed in must outlive this object and any
    // PeReader built on it.
    explicit Bytes(const QByteArray &b) : m_b(b) {}
    qint64 size() const { return m_b.size(); }
    // Compares len with the bytes left after off, so off + len is never formed and cannot
    // overflow. A zero length at the very end passes.
    bool has(qint64 off, qint64 len) const { return off >= 0 && len >= 0 && off <= size() && len <= size() - off; }
    std::optional<uint32_t> u32(qint64 off) const
    {
        if (!has(off, 4))
            return std::nullopt;
        return qFromLittleEndian<uint32_t>(m_b.constData() + off);
    }
    std::optional<uint16_t> u16(qint64 off) const
    {
        if (!has(off, 2))
            return std::nullopt;
        return qFromLittleEndian<uint16_t>(m_b.constData() + off);
    }
    std::optional<uint8_t> u8(qint64 off) const
    {
        if (!has(off, 1))
            return std::nullopt;
        return uint8_t(m_b[off]);
    }
    QByteArray mid(qint64 off, qint64 len) const { return has(off, len) ? m_b.mid(off, len) : QByteArray(); }

private:
    const QByteArray &m_b;
};

constexpr int kMaxSections = 96;
constexpr int kMaxEntries = 4096;
constexpr uint32_t kTypeIcon = 3;
constexpr uint32_t kTypeGroupIcon = 14;

struct Section
{
    uint32_t va, vsize, raw, rawSize;
};

struct Entry
{
    uint32_t id;       // name or id field as stored
    uint32_t offset;   // to data or (high bit) subdirectory
};

class PeReader
{
public:
    explicit PeReader(const QByteArray &b) : m_in(b) {}

    // Succeeds only when both header signatures match and the optional header has one of the two
    // layouts handled. The third data-directory entry (dirs + 16), which points to the resources,
    // must fit inside the optional header's declared size and have a non-zero address that maps
    // into a section. More than kMaxSections sections fail, and so does a truncated 40-byte
    // section row.
    bool open()
    {
        if (m_in.u16(0) != uint16_t(0x5A4D))
            return false;
        const auto lfanew = m_in.u32(0x3C);
        if (!lfanew || m_in.u32(*lfanew) != uint32_t(0x00004550))
            return false;
        const qint64 coff = qint64(*lfanew) + 4;
        const auto nSections = m_in.u16(coff + 2);
        const auto optSize = m_in.u16(coff + 16);
        if (!nSections || !optSize || *nSections > kMaxSections)
            return false;
        const qint64 opt = coff + 20;
        const auto magic = m_in.u16(opt);
        qint64 dirs;
        qint64 countAt;
        if (magic == uint16_t(0x10b)) {
            dirs = opt + 96;
            countAt = opt + 92;
        } else if (magic == uint16_t(0x20b)) {
            dirs = opt + 112;
            countAt = opt + 108;
        } else {
            return false;
        }
        const auto nDirs = m_in.u32(countAt);
        if (!nDirs || *nDirs < 3 || dirs + 24 > opt + *optSize)
            return false;
        const auto resRva = m_in.u32(dirs + 16);
        if (!resRva || *resRva == 0)
            return false;
        const qint64 table = opt + *optSize;
        for (int i = 0; i < *nSections; ++i) {
            const qint64 s = table + qint64(i) * 40;
            const auto vs = m_in.u32(s + 8), va = m_in.u32(s + 12), rs = m_in.u32(s + 16), rp = m_in.u32(s + 20);
            if (!vs || !va || !rs || !rp)
                return false;
            m_sections.push_back({*va, *vs, *rp, *rs});
        }
        const auto root = toOffset(*resRva);
        if (!root)
            return false;
        m_root = *root;
        return true;
    }

    // File offset of a relative virtual address.
    std::optional<qint64> toOffset(uint32_t rva) const
    {
        for (const Section &s : m_sections) {
            // A section covers the larger of its virtual and raw sizes, and the first section that
            // contains the address wins. Example: va 0x1000, raw 0x400, rva 0x1010 gives file
            // offset 0x410, accepted only if that byte exists.
            const uint32_t span = std::max(s.vsize, s.rawSize);
            if (rva >= s.va && rva - s.va < span) {
                const qint64 off = qint64(s.raw) + (rva - s.va);
                return m_in.has(off, 1) ? std::optional<qint64>(off) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The entries of the directory at that offset from the resource root.
    std::vector<Entry> directory(uint32_t dirOffset) const
    {
        std::vector<Entry> out;
        // Offsets are relative to the resource root. The named and id counts sit at 12 and 14, and
        // the 8-byte entries start at 16. The total is capped at kMaxEntries, and a truncated
        // entry ends the list early.
        const qint64 d = m_root + dirOffset;
        const auto named = m_in.u16(d + 12), ids = m_in.u16(d + 14);
        if (!named || !ids)
            return out;
        const int n = std::min<int>(int(*named) + *ids, kMaxEntries);
        for (int i = 0; i < n; ++i) {
            const auto id = m_in.u32(d + 16 + qint64(i) * 8), off = m_in.u32(d + 20 + qint64(i) * 8);
            if (!id || !off)
                break;
            out.push_back({*id, *off});
        }
        return out;
    }

    // The bytes of the first language of a name entry (two levels down).
    QByteArray leafData(const Entry &name) const
    {
        // The high bit marks a subdirectory. A name must lead to a language directory whose first
        // entry is a data leaf holding an address and a size. A zero size, an unmappable address
        // or a span past the end all give empty bytes.
        if (!(name.offset & 0x80000000u))
            return {};
        const std::vector<Entry> langs = directory(name.offset & 0x7fffffffu);
        if (langs.empty() || (langs.front().offset & 0x80000000u))
            return {};
        const qint64 leaf = m_root + langs.front().offset;
        const auto rva = m_in.u32(leaf), size = m_in.u32(leaf + 4);
        if (!rva || !size)
            return {};
        const auto off = toOffset(*rva);
        return off ? m_in.mid(*off, *size) : QByteArray();
    }

    std::vector<Entry> namesOfType(uint32_t type) const
    {
        for (const Entry &e : directory(0))
            if (e.id == type && (e.offset & 0x80000000u))
                return directory(e.offset & 0x7fffffffu);
        return {};
    }

private:
    Bytes m_in;
    std::vector<Section> m_sections;
    qint64 m_root = 0;
};

int sizeOf(uint8_t stored) { return stored == 0 ? 256 : stored; }

} // namespace

QByteArray iconGroupFromPe(const QByteArray &bytes, int index, bool large)
{
    PeReader pe(bytes);
    if (!pe.open())
        return {};
    const std::vector<Entry> groups = pe.namesOfType(kTypeGroupIcon);
    const Entry *group = nullptr;
    // A negative index picks, among entries with integer ids (high bit clear), the one whose id is
    // -index; -5 selects id 5. The loop does not stop, so among duplicate ids the last one wins.
    if (index >= 0) {
        if (size_t(index) < groups.size())
            group = &groups[size_t(index)];
    } else {
        for (const Entry &g : groups)
            if (!(g.id & 0x80000000u) && int64_t(g.id) == -int64_t(index))
                group = &g;
    }
    if (!group)
        return {};
    const QByteArray dir = pe.leafData(*group);
    const Bytes d(dir);
    // Group data is a 6-byte header with the count at offset 4, followed by 14-byte rows.
    const auto count = d.u16(4);
    if (!count || *count == 0)
        return {};
    // The image nearest the wanted size, larger ones preferred on a tie.
    const int want = large ? 32 : 16;
    int best = -1;
    int bestScore = 0;
    for (int i = 0; i < *count; ++i) {
        const auto w = d.u8(6 + i * 14);
        if (!w)
            break;
        // With want 32, a 32-pixel image scores -1, a 48-pixel one 31 and a 16-pixel one 32, so 48
        // beats 16. Strict < keeps the earlier row on equal scores.
        const int score = std::abs(sizeOf(*w) - want) * 2 - (sizeOf(*w) >= want ? 1 : 0);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0)
        return {};
    const qint64 e = 6 + qint64(best) * 14;
    const auto iconId = d.u16(e + 12);
    if (!iconId)
        return {};
    QByteArray image;
    for (const Entry &n : pe.namesOfType(kTypeIcon))
        if (n.id == *iconId) {
            image = pe.leafData(n);
            break;
        }
    if (image.isEmpty())
        return {};
    // A 6-byte header (type 1, one image) and one 16-byte entry, so the image starts at offset 22.
    QByteArray ico(6 + 16, '\0');
    qToLittleEndian<uint16_t>(1, ico.data() + 2);
    qToLittleEndian<uint16_t>(1, ico.data() + 4);
    memcpy(ico.data() + 6, dir.constData() + e, 12);                      // size, colours, planes, bits, length
    qToLittleEndian<uint32_t>(uint32_t(image.size()), ico.data() + 6 + 8); // the length as found
    qToLittleEndian<uint32_t>(22, ico.data() + 6 + 12);
    return ico + image;
}

QImage imageFromIco(const QByteArray &bytes, int size)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage best;
    // At most 64 images are tried, and max(n, 1) still reads once when the reader reports no
    // count. Only width decides, and strict < keeps the earlier image on a tie.
    const int n = std::min(reader.imageCount(), 64);
    for (int i = 0; i < std::max(n, 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage img = reader.read();
        if (img.isNull())
            continue;
        if (best.isNull() || std::abs(img.width() - size) < std::abs(best.width() - size))
            best = img;
    }
    return best;
}

} // namespace zz::props
