/*
 * Reads a catalogue file from its raw bytes and checks that it is whole: the header's tag and
 * version, every text span inside the file, each byte count matching its texts, and every record
 * chain (categories, media, and under each medium its folders, files and zip entries) linked both
 * ways, ending at its tail and owned by its parent. Any breach throws Bad, which read() turns into
 * the error text. comparable() clears ids, counts and the password so catalogues holding the same
 * things compare equal, and lines() prints one line per record for a readable difference.
 */
#include "FormatReader.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <cstring>

namespace zz::storemodel::format {

namespace {

// Thrown by bad() and caught only in read(), carrying the message already filled in.
struct Bad
{
    QString why;
};

QString says(const QString &s) { return s; }
QString says(const QString &s, const char *a) { return s.arg(QLatin1String(a)); }
template <class T> QString says(const QString &s, const T &a) { return s.arg(a); }
// Fills placeholders one argument at a time, left to right: each arg() replaces the lowest %n
// still present, so "at %1, %2 bytes" with 5 and 8 reads "at 5, 8 bytes"; C strings go in as
// Latin-1.
template <class T, class... R> QString says(const QString &s, const T &a, const R &...rest)
{
    return says(says(s, a), rest...);
}
// The file is not a whole catalogue: why, its %1, %2… filled in.
template <class... A> [[noreturn]] void bad(const char *why, const A &...args)
{
    throw Bad{says(QString::fromUtf8(why), args...)};
}

// The file's bytes; positions are 1-based, as ids and texts name them.
class Bytes
{
public:
    explicit Bytes(QByteArray b) : m_b(std::move(b)) {}
    int64_t size() const { return m_b.size(); }
    const char *data() const { return m_b.constData(); }

    // A record of `size` bytes at id `id`, inside the file and past the header.
    const char *record(int32_t id, int size, const char *kind) const
    {
        // An id is the record's first byte counted from 1, so id 119 starts at offset 118, just
        // past the 118-byte header; lower ids would lie in the header. The end is checked in 64
        // bits so a large id plus size cannot wrap.
        if (id <= 118 || int64_t(id) - 1 + size > m_b.size())
            bad("a %1 record at %2 lies outside the file (%3 bytes)", kind, id, m_b.size());
        return m_b.constData() + id - 1;
    }
    QByteArray text(const char *rec, int at, const char *what) const
    {
        // A text is a position and length pair at at and at+4; both zero stand for an empty text,
        // otherwise both must be positive and the span must end inside the file.
        const int32_t pos = i32(rec, at), len = i32(rec, at + 4);
        if (pos == 0 && len == 0)
            return {};
        if (pos <= 0 || len <= 0 || int64_t(pos) - 1 + len > m_b.size())
            bad("a text of %1 (at %2, %3 bytes) lies outside the file", what, pos, len);
        return m_b.mid(pos - 1, len);
    }

    // Assembles the value byte by byte as little-endian, whatever the host's order, and needs no
    // alignment.
    static int32_t i32(const char *p, int at)
    {
        const auto *u = reinterpret_cast<const unsigned char *>(p + at);
        return int32_t(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24);
    }
    static int16_t i16(const char *p, int at)
    {
        const auto *u = reinterpret_cast<const unsigned char *>(p + at);
        return int16_t(uint16_t(u[0] | u[1] << 8));
    }
    // Gathers eight little-endian bytes into a bit pattern and copies it into a double, reading
    // the stored value bit for bit.
    static double f64(const char *p, int at)
    {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | uint64_t(static_cast<unsigned char>(p[at + i]));
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

private:
    QByteArray m_b;
};

QString utf8(const QByteArray &b) { return QString::fromUtf8(b); }

// The ids of one chain from its head: each record's own id, no record met
// twice anywhere in the file, the tail and the backward links agreeing.
// `prevKept`: the chain keeps its backward links (else a backward link is 0,
// or the one a rebuild of the links leaves: the previous id, -1 on the first).
template <class Next, class Prev>
std::vector<int32_t> chain(const Bytes &f, QSet<int32_t> &seen, const char *kind, int size, int32_t first,
                           int32_t last, bool prevKept, Next next, Prev prev)
{
    // Follows forward links until one is 0, checking each record lies in the file and has not been
    // met in any chain of the file before; `seen` is shared by every call, so one record in two
    // chains fails too.
    std::vector<int32_t> ids;
    int32_t before = 0;
    for (int32_t id = first; id != 0;) {
        const char *r = f.record(id, size, kind);
        if (seen.contains(id))
            bad("the %1 record at %2 is met twice (a loop, or two chains share it)", kind, id);
        seen.insert(id);
        const int32_t p = prev(r);
        // Kept links must name exactly the previous id (0 on the first). Otherwise a link may be 0
        // or the previous id, -1 on the first: in a chain 200 then 300, record 200 may hold 0 or
        // -1 and record 300 may hold 0 or 200.
        const bool ok = prevKept ? p == before : (p == 0 || p == (before == 0 ? -1 : before));
        if (!ok)
            bad("the %1 record at %2 links back to %3, the chain comes from %4", kind, id, p, before);
        ids.push_back(id);
        before = id;
        id = next(r);
    }
    // An empty chain (head 0) needs a tail of 0 too.
    if (before != last)
        bad("the %1 chain ends at %2, its tail names %3", kind, before, last);
    if (prevKept) {
        // The same records backward from the tail.
        std::vector<int32_t> back;
        // The size bound stops a loop in the backward links one step past the forward count, and
        // the comparison below then fails.
        for (int32_t id = last; id != 0 && back.size() <= ids.size(); id = prev(f.record(id, size, kind)))
            back.push_back(id);
        if (std::vector<int32_t>(back.rbegin(), back.rend()) != ids)
            bad("the %1 chain backward (%2 records) is not the chain forward (%3)", kind, back.size(), ids.size());
    }
    return ids;
}

void owner(const char *kind, int32_t id, const char *field, int32_t is, int32_t should)
{
    if (is != should)
        bad("the %1 record at %2 names %3 %4, it lies under %5", kind, id, field, is, should);
}

void readAll(const Bytes &f, Catalogue &c)
{
    if (f.size() < 118)
        bad("the file is shorter than its header (%1 bytes)", f.size());
    const char *h = f.data();
    if (std::memcmp(h, "PELK", 4) != 0 || Bytes::i16(h, 4) != 2 || Bytes::i16(h, 6) != 1)
        bad("the header is not of a catalogue of this version");
    c.cdCount = Bytes::i32(h, 34);
    c.catCount = Bytes::i32(h, 38);
    c.bytesUsed = Bytes::i32(h, 66);
    const QByteArray font = f.text(h, 70, "the header's font"), name = f.text(h, 78, "the header's name"),
                     notes = f.text(h, 86, "the header's notes"), extra = f.text(h, 94, "the header's extra"),
                     icon = f.text(h, 102, "the header's icon"), password = f.text(h, 110, "the password");
    c.font = utf8(font);
    c.name = utf8(name);
    c.notes = utf8(notes);
    c.extra = utf8(extra);
    c.iconKey = utf8(icon);
    c.password = password;
    // Grows below by each category's and each medium's count, so it ends as the sum of every count
    // read.
    c.liveBytes = c.bytesUsed;
    if (password.isEmpty())
        bad("the header's password is empty");
    // The count must be 118 plus the six texts' lengths: texts of 4, 6, 0, 0, 0 and 8 bytes make
    // 136.
    const int64_t headerBytes =
        118 + font.size() + name.size() + notes.size() + extra.size() + icon.size() + password.size();
    if (c.bytesUsed != headerBytes)
        bad("the header counts %1 bytes used, its texts make %2", c.bytesUsed, headerBytes);

    QSet<int32_t> seen;
    // Builds a reader of the 32-bit link at a given offset of a record, used for forward and
    // backward links alike.
    const auto next = [](int at) { return [at](const char *r) { return Bytes::i32(r, at); }; };

    // Categories are 61-byte records headed and tailed from the header at 26 and 30, linked
    // forward at 5 and back at 9, and keep their backward links.
    const std::vector<int32_t> catIds = chain(f, seen, "category", 61, Bytes::i32(h, 26), Bytes::i32(h, 30), true,
                                              next(5), next(9));
    if (int64_t(catIds.size()) != c.catCount)
        bad("the header counts %1 categories, the chain holds %2", c.catCount, catIds.size());
    for (int32_t id : catIds) {
        const char *r = f.record(id, 61, "category");
        owner("category", id, "itself", Bytes::i32(r, 1), id);
        if (uint8_t(r[0]) != 2)
            bad("the category record at %1 is marked %2", id, int(uint8_t(r[0])));
        Category k;
        k.id = id;
        const QByteArray t[4] = {f.text(r, 21, "a category's name"), f.text(r, 29, "a category's notes"),
                                 f.text(r, 37, "a category's extra"), f.text(r, 45, "a category's icon")};
        k.name = utf8(t[0]);
        k.notes = utf8(t[1]);
        k.extra = utf8(t[2]);
        k.iconKey = utf8(t[3]);
        k.parentId = Bytes::i32(r, 53);
        // A category's count at 57 must be 61 plus its four texts' lengths; its name, already
        // read, labels the failure.
        const int64_t used = 61 + t[0].size() + t[1].size() + t[2].size() + t[3].size();
        c.liveBytes += used;
        if (Bytes::i32(r, 57) != used)
            bad("category %1 counts %2 bytes used, its texts make %3", k.name, Bytes::i32(r, 57), used);
        c.cats.push_back(k);
    }
    // Checked only once every category is read, as a parent may come later in the chain than its
    // child.
    const QSet<int32_t> cats(catIds.begin(), catIds.end());
    for (const Category &k : c.cats)
        if (k.parentId != 0 && (!cats.contains(k.parentId) || k.parentId == k.id))
            bad("category %1 has the parent %2, no other category of the chain", k.name, k.parentId);

    // A medium's own count at 112 is summed into liveBytes but not checked against its texts.
    const std::vector<int32_t> cdIds = chain(f, seen, "medium", 116, Bytes::i32(h, 18), Bytes::i32(h, 22), true,
                                             next(4), next(8));
    if (int64_t(cdIds.size()) != c.cdCount)
        bad("the header counts %1 media, the chain holds %2", c.cdCount, cdIds.size());
    for (int32_t cdId : cdIds) {
        const char *r = f.record(cdId, 116, "medium");
        owner("medium", cdId, "itself", Bytes::i32(r, 0), cdId);
        Cd cd;
        cd.id = cdId;
        cd.name = utf8(f.text(r, 20, "a medium's name"));
        cd.notes = utf8(f.text(r, 28, "a medium's notes"));
        cd.label = utf8(f.text(r, 36, "a medium's label"));
        cd.basePath = utf8(f.text(r, 44, "a medium's base path"));
        cd.totalSize = Bytes::f64(r, 52);
        cd.freeSpace = Bytes::f64(r, 60);
        cd.extra = utf8(f.text(r, 68, "a medium's extra"));
        cd.diskId = Bytes::i32(r, 76);
        cd.iconKey = utf8(f.text(r, 80, "a medium's icon"));
        cd.numOfSubdirs = Bytes::i32(r, 88);
        cd.numOfFiles = Bytes::i32(r, 92);
        cd.lastScanned = Bytes::f64(r, 96);
        cd.mediaType = Bytes::i32(r, 104);
        cd.category = Bytes::i32(r, 108);
        cd.bytesUsed = Bytes::i32(r, 112);
        c.liveBytes += cd.bytesUsed;
        if (cd.category != 0 && !cats.contains(cd.category))
            bad("medium %1 lies in %2, no category of the chain", cd.name, cd.category);
        // Folders, files and zip entries need not keep their backward links, and each is checked
        // to name every record it lies under.
        const std::vector<int32_t> dirIds =
            chain(f, seen, "folder", 92, Bytes::i32(r, 12), Bytes::i32(r, 16), false, next(8), next(12));
        for (int32_t dirId : dirIds) {
            const char *d = f.record(dirId, 92, "folder");
            owner("folder", dirId, "itself", Bytes::i32(d, 0), dirId);
            owner("folder", dirId, "the medium", Bytes::i32(d, 4), cdId);
            Dir dir;
            dir.id = dirId;
            dir.size = Bytes::f64(d, 24);
            dir.date = Bytes::f64(d, 32);
            dir.attr = Bytes::i32(d, 40);
            dir.path = utf8(f.text(d, 44, "a folder's path"));
            dir.name = utf8(f.text(d, 52, "a folder's name"));
            dir.notes = utf8(f.text(d, 60, "a folder's notes"));
            dir.extra = utf8(f.text(d, 68, "a folder's extra"));
            dir.countOfFiles = Bytes::i32(d, 76);
            dir.countOfDirs = Bytes::i32(d, 80);
            dir.countOfFilesDirect = Bytes::i32(d, 84);
            const std::vector<int32_t> fileIds =
                chain(f, seen, "file", 80, Bytes::i32(d, 16), Bytes::i32(d, 20), false, next(12), next(16));
            for (int32_t fileId : fileIds) {
                const char *p = f.record(fileId, 80, "file");
                owner("file", fileId, "itself", Bytes::i32(p, 0), fileId);
                owner("file", fileId, "the folder", Bytes::i32(p, 4), dirId);
                owner("file", fileId, "the medium", Bytes::i32(p, 8), cdId);
                File file;
                file.id = fileId;
                file.size = Bytes::f64(p, 28);
                file.date = Bytes::f64(p, 36);
                file.attr = Bytes::i32(p, 44);
                file.path = utf8(f.text(p, 48, "a file's path"));
                file.name = utf8(f.text(p, 56, "a file's name"));
                file.notes = utf8(f.text(p, 64, "a file's notes"));
                file.extra = utf8(f.text(p, 72, "a file's extra"));
                const std::vector<int32_t> zipIds =
                    chain(f, seen, "zip entry", 82, Bytes::i32(p, 20), Bytes::i32(p, 24), false, next(16), next(20));
                for (int32_t zipId : zipIds) {
                    const char *z = f.record(zipId, 82, "zip entry");
                    owner("zip entry", zipId, "itself", Bytes::i32(z, 0), zipId);
                    owner("zip entry", zipId, "the file", Bytes::i32(z, 4), fileId);
                    owner("zip entry", zipId, "the folder", Bytes::i32(z, 8), dirId);
                    owner("zip entry", zipId, "the medium", Bytes::i32(z, 12), cdId);
                    Zip zip;
                    zip.id = zipId;
                    zip.path = utf8(f.text(z, 24, "a zip entry's path"));
                    zip.name = utf8(f.text(z, 32, "a zip entry's name"));
                    zip.notes = utf8(f.text(z, 40, "a zip entry's notes"));
                    zip.extra = utf8(f.text(z, 48, "a zip entry's extra"));
                    zip.encrypted = Bytes::i16(z, 56);
                    zip.sizeActual = Bytes::f64(z, 58);
                    zip.sizeCompressed = Bytes::f64(z, 66);
                    zip.date = Bytes::f64(z, 74);
                    file.zips.push_back(zip);
                }
                dir.files.push_back(std::move(file));
            }
            cd.dirs.push_back(std::move(dir));
        }
        c.cds.push_back(std::move(cd));
    }
}

// Seventeen significant digits tell any two different doubles apart, so a changed size or date
// always shows in the lines.
QString num(double v) { return QString::number(v, 'g', 17); }

} // namespace

// The catalogue is cleared first; on a failure it holds what was read before the breach, and the
// error says why.
bool read(const QString &path, Catalogue &out, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the file cannot be opened");
        return false;
    }
    out = Catalogue();
    try {
        readAll(Bytes(file.readAll()), out);
    } catch (const Bad &b) {
        error = b.why;
        return false;
    }
    return true;
}

// Categories are renumbered by their place in the chain from 1, and every parent and medium
// category is mapped the same way: ids 500 and 300 in that order become 1 and 2, a medium in 300
// gets 2. An id of 0 stays 0, as no category has that id; every other record's id is cleared.
Catalogue comparable(Catalogue c)
{
    c.password.clear();
    c.bytesUsed = 0;
    c.liveBytes = 0;
    QHash<int32_t, int32_t> place;
    for (size_t i = 0; i < c.cats.size(); ++i)
        place.insert(c.cats[i].id, int32_t(i + 1));
    for (Category &k : c.cats) {
        k.id = place.value(k.id);
        k.parentId = place.value(k.parentId);
    }
    for (Cd &cd : c.cds) {
        cd.id = 0;
        cd.category = place.value(cd.category);
        for (Dir &d : cd.dirs) {
            d.id = 0;
            for (File &f : d.files) {
                f.id = 0;
                for (Zip &z : f.zips)
                    z.id = 0;
            }
        }
    }
    return c;
}

QStringList lines(const Catalogue &c)
{
    QHash<int32_t, QString> catNames;
    for (const Category &k : c.cats)
        catNames.insert(k.id, k.name);
    // Names a category for a line: "-" for none, "?" for an id no category of the chain has.
    const auto catName = [&](int32_t id) {
        return id == 0 ? QStringLiteral("-") : catNames.value(id, QStringLiteral("?"));
    };
    QStringList out;
    out << QStringLiteral("header|%1 media|%2 categories|%3|%4|%5|%6|%7")
               .arg(c.cdCount)
               .arg(c.catCount)
               .arg(c.font, c.name, c.notes, c.extra, c.iconKey);
    for (const Category &k : c.cats)
        out << QStringLiteral("category|%1|%2|%3|%4|in %5")
                   .arg(k.name, k.notes, k.extra, k.iconKey, catName(k.parentId));
    for (const Cd &cd : c.cds) {
        out << QStringLiteral("medium|%1|%2|label %3|base %4|extra %5|icon %6|in %7")
                   .arg(cd.name, cd.notes, cd.label, cd.basePath, cd.extra, cd.iconKey, catName(cd.category));
        out << QStringLiteral("medium sizes|total %1|free %2|disk %3|%4 folders|%5 files|scanned %6|type %7|%8 bytes")
                   .arg(num(cd.totalSize), num(cd.freeSpace))
                   .arg(cd.diskId)
                   .arg(cd.numOfSubdirs)
                   .arg(cd.numOfFiles)
                   .arg(num(cd.lastScanned))
                   .arg(cd.mediaType)
                   .arg(cd.bytesUsed);
        for (const Dir &d : cd.dirs) {
            out << QStringLiteral(" folder|%1|%2|%3|%4|size %5|date %6|attr %7|%8 files|%9 folders")
                       .arg(d.path, d.name, d.notes, d.extra, num(d.size), num(d.date))
                       .arg(d.attr)
                       .arg(d.countOfFiles)
                       .arg(d.countOfDirs)
                   + QStringLiteral("|%1 directly").arg(d.countOfFilesDirect);
            for (const File &f : d.files) {
                // Leading spaces grow by one for folders, files and zip entries, so the lines show
                // how records nest.
                out << QStringLiteral("  file|%1|%2|%3|size %4|date %5|attr %6|path %7")
                           .arg(f.name, f.notes, f.extra, num(f.size), num(f.date))
                           .arg(f.attr)
                           .arg(f.path);
                for (const Zip &z : f.zips)
                    out << QStringLiteral("   zip|%1|%2|%3|%4|encrypted %5|size %6|packed %7|date %8")
                               .arg(z.path, z.name, z.notes, z.extra)
                               .arg(z.encrypted)
                               .arg(num(z.sizeActual), num(z.sizeCompressed), num(z.date));
            }
        }
    }
    return out;
}

} // namespace zz::storemodel::format
