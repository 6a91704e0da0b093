#include "StoreModel.h"

#include "DiskModel.h"
#include "EngineScan.h"
#include "Faults.h"
#include "FormatReader.h"
#include "Openings.h"
#include "WholeFileOps.h"

#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "scan/StoreScanCatalog.h"
#include "services/CommonDialogs.h"
#include "shellbase/CatalogueHold.h"
#include "store/StoreErrors.h"
#include "store/CatalogFile.h"
#include "store/ClassFile.h"
#include "store/Journal.h"
#include "store/StoreHost.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classData.h"
#include "store/classZip.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zz::storemodel {

namespace {

// ---- what a catalogue holds ------------------------------------------------

struct MZip
{
    QString name, path;
    double sizeActual = 0, sizeCompressed = 0, date = 0;
    bool encrypted = false;
};
struct MFile
{
    int32_t id = 0;
    QString name, notes, extra;
    double size = 0, date = 0;
    int32_t attr = 0;
    std::vector<MZip> zips;
};
// A folder's size and counts are not kept: the model derives them from the
// folders and files it holds (expectedFile).
struct MDir
{
    int32_t id = 0;
    QString path, name, notes, extra;
    double date = 0;
    int32_t attr = 0;
    std::vector<MFile> files;
};
struct MMedium
{
    int32_t id = 0;
    QString name, notes, extra, label, basePath, iconKey;
    double totalSize = 0, freeSpace = 0, lastScanned = 0;
    int32_t diskId = 0, mediaType = 0;
    int cat = 0; // a category's serial, 0: none
    uint64_t seed = 0; // what its scan found (a rescan finds much the same)
    int files = 0, dirs = 0;
    // The bytes a file's new name took or freed: the medium's count of its
    // bytes follows notes and extra fields only, until a copy counts afresh.
    int64_t renamed = 0;
    // Scanned by the scan engine from a folder on disk: it stores folder
    // sizes negated, and what the disk says of itself is the disk's.
    bool fromDisk = false;
    std::vector<MDir> dirsInOrder; // as appended: each folder before those inside it
};
struct MCat
{
    int serial = 0;
    int32_t id = 0;
    QString name, notes, extra, iconKey;
    int parent = 0; // serial, 0: the root
};
struct Model
{
    std::vector<MMedium> media; // in chain order
    std::vector<MCat> cats;     // in chain order
    QString password;
    int serial = 0; // names every new thing uniquely
};

struct Mismatch
{
    QString what;
};
[[noreturn]] void fail(const QString &what) { throw Mismatch{what}; }
const char *kindName(Kind k);

// A copy of the catalogue (compaction, backup, Save As) counts every
// medium's bytes afresh.
void countedAfresh(Model &m)
{
    for (MMedium &cd : m.media)
        cd.renamed = 0;
}

int64_t bytesOf(const QString &t) { return t.toUtf8().size(); }

// What the file must hold, every field, derived from the model alone: a
// folder's size and counts from the folders and files below it, a medium's
// from its folders, its bytes used from the records and texts it holds.
format::Catalogue expectedFile(const Model &m)
{
    format::Catalogue c;
    c.cdCount = int32_t(m.media.size());
    c.catCount = int32_t(m.cats.size());
    c.name = QStringLiteral("Zozivo");
    // A category is known by its place in the chain (format::comparable).
    QHash<int, int32_t> place;
    for (size_t i = 0; i < m.cats.size(); ++i)
        place.insert(m.cats[i].serial, int32_t(i + 1));
    for (const MCat &k : m.cats) {
        format::Category e;
        e.id = place.value(k.serial);
        e.name = k.name;
        e.notes = k.notes;
        e.extra = k.extra;
        e.iconKey = k.iconKey;
        e.parentId = place.value(k.parent);
        c.cats.push_back(e);
    }
    for (const MMedium &cd : m.media) {
        format::Cd e;
        e.name = cd.name;
        e.notes = cd.notes;
        e.label = cd.label;
        e.basePath = cd.basePath;
        e.extra = cd.extra;
        e.iconKey = cd.iconKey;
        e.totalSize = cd.totalSize;
        e.freeSpace = cd.freeSpace;
        e.lastScanned = cd.lastScanned;
        e.diskId = cd.diskId;
        e.mediaType = cd.mediaType;
        e.category = place.value(cd.cat);
        e.fromDisk = cd.fromDisk;
        int64_t used = 116 + bytesOf(cd.name) + bytesOf(cd.notes) + bytesOf(cd.label) + bytesOf(cd.basePath)
                       + bytesOf(cd.extra) + bytesOf(cd.iconKey) - cd.renamed;
        for (const MDir &d : cd.dirsInOrder) {
            format::Dir x;
            // The file keeps a folder's path without its leading backslash,
            // the top's ("\\") as it is.
            x.path = d.path.size() > 1 && d.path.startsWith(QLatin1Char('\\')) ? d.path.mid(1) : d.path;
            x.name = d.name;
            x.notes = d.notes;
            x.extra = d.extra;
            x.date = d.date;
            x.attr = d.attr;
            x.countOfFilesDirect = int32_t(d.files.size());
            used += 92 + bytesOf(x.path) + bytesOf(d.name) + bytesOf(d.notes) + bytesOf(d.extra);
            // Below it: every folder whose parent's path starts with its own.
            const QString own = d.name.isEmpty() ? d.path : d.path + d.name + QLatin1Char('\\');
            for (const MDir &o : cd.dirsInOrder) {
                if (&o == &d || !o.path.startsWith(own))
                    continue;
                ++x.countOfDirs;
                x.countOfFiles += int32_t(o.files.size());
                for (const MFile &f : o.files)
                    x.size += f.size;
            }
            x.countOfFiles += int32_t(d.files.size());
            for (const MFile &f : d.files) {
                x.size += f.size;
                format::File y;
                y.name = f.name;
                y.notes = f.notes;
                y.extra = f.extra;
                y.size = f.size;
                y.date = f.date;
                y.attr = f.attr;
                used += 80 + bytesOf(f.name) + bytesOf(f.notes) + bytesOf(f.extra);
                for (const MZip &z : f.zips) {
                    format::Zip w;
                    w.path = z.path;
                    w.name = z.name;
                    w.encrypted = z.encrypted ? -1 : 0;
                    w.sizeActual = z.sizeActual;
                    w.sizeCompressed = z.sizeCompressed;
                    w.date = z.date;
                    used += 82 + bytesOf(z.path) + bytesOf(z.name);
                    y.zips.push_back(w);
                }
                x.files.push_back(y);
            }
            e.numOfFiles += x.countOfFilesDirect;
            // The scan engine stores a folder's size negated.
            if (cd.fromDisk && x.size != 0)
                x.size = -x.size;
            e.dirs.push_back(x);
        }
        e.numOfSubdirs = std::max(0, int32_t(cd.dirsInOrder.size()) - 1);
        e.bytesUsed = int32_t(used);
        c.cds.push_back(e);
    }
    return c;
}

// The file read the second way (FormatReader), as the model is compared with it.
format::Catalogue readFile(const QString &path, int64_t *liveBytes = nullptr)
{
    format::Catalogue c;
    QString why;
    if (!format::read(path, c, why))
        fail(QStringLiteral("the file does not read as a catalogue: %1").arg(why));
    if (liveBytes)
        *liveBytes = c.liveBytes;
    return format::comparable(std::move(c));
}

uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
struct Rng
{
    uint64_t s;
    uint32_t next() { return uint32_t((s = mix(s)) >> 16); }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
};

// Texts of every kind a user types: empty, short, long (records grow and
// move), accented, other scripts.
QString text(const char *stem, uint32_t r)
{
    static const char16_t *pieces[] = {u"note", u"Été à Zürich", u"日本語のメモ", u"x", u"Ünïcødé ✓", u"line\r\nbreak"};
    if (r % 11 == 0)
        return QString();
    QString t = QString::fromLatin1(stem) + QString::number(r % 1000) + QLatin1Char(' ')
                + QString::fromUtf16(pieces[(r >> 3) % 6]);
    if (r % 7 == 0)
        t = t.repeated(int(20 + (r >> 8) % 40)); // a few hundred bytes
    return t;
}

// ---- a scan's findings -----------------------------------------------------

struct GenFile
{
    QString name, extra;
    double size = 0, date = 0;
    int32_t attr = 0;
    std::vector<MZip> zips;
};
struct GenDir
{
    QString path, name;
    double date = 0;
    int32_t attr = 0;
    std::vector<GenFile> files;
    std::vector<size_t> subs;
};

// A date as a disk gives one: a day and a time of it to the second.
double dateOf(uint64_t r) { return double(30000 + r % 20000) + double((r >> 20) % 86400) / 86400.0; }
// Attribute bits as a disk sets them (read-only, hidden, system, archive).
int32_t attrOf(uint64_t r) { return int32_t(r & 0x27); }

// The folders (index 0 the root) of a medium: the same seed gives the same
// folders and the same first files, as a disc scanned again does.
std::vector<GenDir> makeTree(uint64_t seed, int files, int dirs)
{
    Rng rng{seed};
    std::vector<GenDir> out(size_t(std::max(dirs, 1)));
    out[0].path = QStringLiteral("\\");
    for (size_t i = 0; i < out.size(); ++i) {
        const uint64_t r = mix(seed ^ (i * 0x51ull));
        out[i].date = dateOf(r);
        out[i].attr = attrOf(r >> 40) | 0x10;
    }
    std::vector<size_t> parent(out.size(), 0);
    for (size_t i = 1; i < out.size(); ++i) {
        const size_t p = rng.below(uint32_t(i));
        parent[i] = p;
        out[p].subs.push_back(i);
        out[i].name = QStringLiteral("d%1").arg(i);
        out[i].path = out[p].name.isEmpty() ? out[p].path : out[p].path + out[p].name + QLatin1Char('\\');
    }
    for (int k = 0; k < files; ++k) {
        GenFile f;
        const uint32_t r = rng.next();
        const size_t d = r % out.size();
        f.size = double((r >> 4) % 100000);
        const uint64_t more = mix(r ^ seed);
        f.date = dateOf(more);
        f.attr = attrOf(more >> 40);
        switch ((r >> 12) % 10) {
        case 0: {
            f.name = QStringLiteral("a%1.zip").arg(k);
            const int n = 1 + int((r >> 16) % 5);
            for (int z = 0; z < n; ++z) {
                const uint64_t e = mix(more + uint64_t(z));
                MZip zip{QStringLiteral("z%1-%2.dat").arg(k).arg(z), QStringLiteral("in\\zip%1\\").arg(z)};
                zip.sizeActual = double(e % 5000000);
                zip.sizeCompressed = double((e % 5000000) * ((e >> 32) % 9) / 8);
                zip.date = dateOf(e >> 8);
                zip.encrypted = (e >> 60) % 3 == 0;
                f.zips.push_back(zip);
            }
            break;
        }
        case 1:
            f.name = QStringLiteral("s%1.mp3").arg(k);
            f.extra = QStringLiteral("Album %1").arg(k % 17);
            break;
        default:
            f.name = QStringLiteral("f%1.txt").arg(k);
        }
        out[d].files.push_back(f);
    }
    return out;
}

// How much a scan finds, from one number: mostly small, some of thousands of
// files, a few of the largest size.
void scanSize(uint32_t a, const Settings &s, int &files, int &dirs)
{
    const uint32_t cls = a % 16;
    if (cls < 10) {
        files = int(a >> 4) % 40;
        dirs = 1 + int(a >> 10) % 4;
    } else if (cls < 14) {
        files = 200 + int(a >> 4) % 1800;
        dirs = 1 + files / 60;
    } else if (cls < 15) {
        files = std::max(1, s.bigFiles / 2 + int((a >> 4) % uint32_t(std::max(1, s.bigFiles / 2))));
        dirs = 1 + files / 200;
    } else {
        files = 0;
        dirs = 1;
    }
    files = std::min(files, s.bigFiles);
    dirs = std::min(dirs, 1 + files / 10);
}

// ---- the program's surroundings --------------------------------------------

class Boxes : public zz::IMsgBoxService
{
public:
    int32_t show(zz::MsgBoxRequest &r) override
    {
        // The box that offers to send the error log: an error of the
        // program's own, never the answer to a disk's fault.
        for (const auto &b : r.buttons)
            if (b.caption == QLatin1String("Send Error Log")) {
                QStringList lines;
                for (const auto &l : r.lines)
                    lines << l.text;
                toSend << lines.join(u' ');
            }
        asked << r.prompt;
        if (r.prompt.startsWith(QLatin1String("Compact Data Files")))
            return zz::ResultYes;
        return r.style == zz::OkOnly ? zz::ResultOk : zz::ResultCancel;
    }
    QStringList asked;
    QStringList toSend;
};

class Dialogs : public zz::ICommonDialogs
{
public:
    bool getFileName(const FileDialogRequest &, FileDialogAnswer &a) override
    {
        if (answer.isEmpty())
            return false;
        a.files = {answer};
        return true;
    }
    bool chooseColor(const ColorDialogRequest &, std::array<uint32_t, 16> &, uint32_t &) override { return false; }
    bool chooseFont(FontChoice &, QWidget *) override { return false; }
    bool print(PrintChoice &, QWidget *) override { return false; }
    bool pageSetup(PageSetupChoice &, QWidget *) override { return false; }
    bool showHelp(const QString &, int32_t) override { return false; }
    QString answer;
};

// An error on its way to the log, which offers to send it: never the answer
// to a disk's fault.
class ErrorHost : public zz::IErrorHost
{
public:
    bool mainWindowLoaded() const override { return true; }
    void showSendErrorItem() override { ++logged; }
    int logged = 0;
};

class Host : public zz::store::IStoreHost
{
public:
    void notice(const zz::store::StoreNotice &n) override { notices.push_back(n); }
    void handleError(const QString &name, int, const ZError &e) override
    {
        if (!zz::isStoreRefusal(e))
            toSend << name + QStringLiteral(": ") + e.description();
    }
    std::vector<zz::store::StoreNotice> notices;
    QStringList toSend;
};

// ---- the file calls: recorded, or failing on cue ---------------------------

std::string fdPath(int fd)
{
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

uint64_t fileId(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_ino) : 0;
}

struct Calls
{
    static inline bool recording = false;
    // What reached the catalogue, its journal and their folder, syncs too.
    static inline DiskModel disk;
    static inline std::string catalogue, journal, folder;
    static inline int writes = 0;
    static inline int failAt = 0, failAgainAt = 0;
    static inline Fault fault = Fault::None;
    static inline bool fired = false;
    // The window's date stamp: failing writes pass it by (its refusal is
    // the date's alone), a lost write may meet it.
    static inline bool stamping = false;
    static inline Lie lie = Lie::None;
    static inline int lieAt = 0;
    static inline bool lied = false;
    // The write cut short, if one was: the call after it writes its rest.
    static inline int shortAt = 0;
    // With a sync failing: which write after it the disk loses (lieAt is
    // set once the sync failed).
    static inline int lieAfter = 0;
    // The disk loses every later write of the span it lost first, as a
    // block gone bad (the undo writing it again).
    static inline bool again = false;
    static inline uint64_t lostId = 0;
    static inline int64_t lostAt = -1, lostSize = 0;

    // The write answered and lost: nothing of it lands but, past the end,
    // the length a disk gives a file it lengthened (zeros); or zeros.
    static ssize_t lose(int fd, const iovec *iov, int count, off_t offset)
    {
        lied = true;
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += iov[i].iov_len;
        struct stat st {};
        const int64_t end = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
        const bool zeros = lie == Lie::Zeros || lie == Lie::ZerosAtOpening;
        const int64_t from = zeros ? int64_t(offset) : std::max<int64_t>(end, int64_t(offset));
        if (int64_t(offset) + int64_t(total) > from) {
            const QByteArray z(qsizetype(int64_t(offset) + int64_t(total) - from), '\0');
            if (::pwrite(fd, z.constData(), size_t(z.size()), off_t(from)) != z.size())
                return -1;
        }
        return ssize_t(total);
    }

    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (faults::paused())
            return ::pwritev(fd, iov, count, offset);
        if (lieAfter > 0 && lieAt == 0 && faults::fired())
            lieAt = writes + lieAfter;
        ++writes;
        if (lie != Lie::None && writes == lieAt) {
            lostId = fileId(fd);
            lostAt = int64_t(offset);
            lostSize = 0;
            for (int i = 0; i < count; ++i)
                lostSize += int64_t(iov[i].iov_len);
            return lose(fd, iov, count, offset);
        }
        if (lie != Lie::None && again && lied && int64_t(offset) < lostAt + lostSize) {
            int64_t total = 0;
            for (int i = 0; i < count; ++i)
                total += int64_t(iov[i].iov_len);
            if (int64_t(offset) + total > lostAt && fileId(fd) == lostId)
                return lose(fd, iov, count, offset);
        }
        if (fault != Fault::None && failAt > 0 && writes >= failAt && !stamping) {
            const bool onward = fault == Fault::NoSpaceOnward || fault == Fault::ShortThenIo;
            const bool now = writes == failAt || onward || writes == failAgainAt;
            if (now) {
                fired = true;
                // A short write ends where the kernel's copy into the page
                // cache can stop, at a page's edge: a write inside one page
                // fails whole, as a sector is never torn.
                if (fault == Fault::ShortThenIo && writes == failAt) {
                    size_t total = 0;
                    for (int i = 0; i < count; ++i)
                        total += iov[i].iov_len;
                    const size_t edge = (size_t(offset) + total / 2) / 4096 * 4096;
                    if (edge > size_t(offset)) {
                        shortAt = writes;
                        const size_t part = edge - size_t(offset);
                        std::vector<iovec> cut;
                        for (int i = 0, left = int(part); i < count && left > 0; ++i) {
                            iovec v = iov[i];
                            v.iov_len = std::min(v.iov_len, size_t(left));
                            left -= int(v.iov_len);
                            cut.push_back(v);
                        }
                        return ::pwritev(fd, cut.data(), int(cut.size()), offset);
                    }
                }
                errno = fault == Fault::IoOnce || fault == Fault::ShortThenIo || writes == failAgainAt ? EIO : ENOSPC;
                return -1;
            }
        }
        const ssize_t w = ::pwritev(fd, iov, count, offset);
        if (recording && w > 0) {
            QByteArray b;
            for (int i = 0; i < count && b.size() < w; ++i)
                b.append(static_cast<const char *>(iov[i].iov_base),
                         qsizetype(std::min<size_t>(iov[i].iov_len, size_t(w) - size_t(b.size()))));
            disk.write(fileId(fd), int64_t(offset), b);
        }
        return w;
    }
    static int sync(int fd)
    {
        // What a sync promises is what the disk model keeps; the disk's
        // waits for it would only slow the run.
        if (const int e = faults::strike(faults::Call::Sync)) {
            errno = e;
            return -1;
        }
        if (recording) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                if (fdPath(fd) == folder)
                    disk.syncFolder();
            } else {
                disk.sync(fileId(fd));
            }
        }
        return 0;
    }
    static int truncate(int fd, off_t length)
    {
        if (const int e = faults::strike(faults::Call::Truncate); e > 0) {
            errno = e;
            return -1;
        }
        const int r = ::ftruncate(fd, length);
        if (recording && r == 0)
            disk.truncate(fileId(fd), int64_t(length));
        return r;
    }
    static int remove(const char *path)
    {
        if (const int e = faults::strike(faults::Call::Unlink); e > 0) {
            errno = e;
            return -1;
        }
        const int r = ::unlink(path);
        if (recording && r == 0 && std::string(path) == journal)
            disk.remove(journal);
        return r;
    }
    static int open(const char *path, int flags, mode_t mode)
    {
        if (const int e = faults::strike(faults::Call::Open); e > 0) {
            errno = e;
            return -1;
        }
        struct stat st {};
        const bool existed = ::lstat(path, &st) == 0;
        const int fd = ::open(path, flags, mode);
        if (recording && fd >= 0 && (flags & O_CREAT) && !existed && std::string(path) == journal)
            disk.create(journal, fileId(fd));
        return fd;
    }
    static void install(const QString &path, bool record)
    {
        recording = record;
        catalogue = QFileInfo(path).canonicalFilePath().toStdString();
        journal = catalogue + "-journal";
        folder = QFileInfo(path).canonicalPath().toStdString();
        writes = 0;
        shortAt = 0;
        lostId = 0;
        lostAt = -1;
        lostSize = 0;
        fired = lied = false;
        // The files as the transaction finds them, taken as on the disk.
        DiskModel::Files files;
        std::map<std::string, uint64_t> ids;
        if (record)
            for (const std::string &name : {catalogue, journal}) {
                QFile f(QString::fromStdString(name));
                struct stat st {};
                if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly)) {
                    files[name] = f.readAll();
                    ids[name] = uint64_t(st.st_ino);
                }
            }
        disk.reset(files, ids);
        faults::reset();
        zz::store::CatalogFile::setWriteCall(&write);
        zz::store::CatalogFile::setSyncCall(&sync);
        zz::store::CatalogFile::setTruncateCall(&truncate);
        zz::store::CatalogFile::setRemoveCall(&remove);
        zz::store::CatalogFile::setOpenCall(&open);
    }
    static void uninstall()
    {
        recording = false;
        stamping = false;
        fault = Fault::None;
        failAt = failAgainAt = 0;
        lie = Lie::None;
        lieAt = lieAfter = 0;
        again = false;
        zz::store::CatalogFile::setWriteCall(nullptr);
        zz::store::CatalogFile::setSyncCall(&sync);
        zz::store::CatalogFile::setTruncateCall(nullptr);
        zz::store::CatalogFile::setRemoveCall(nullptr);
        zz::store::CatalogFile::setOpenCall(nullptr);
        faults::reset();
    }
};

struct CallsInstalled
{
    explicit CallsInstalled(const QString &path, bool record = false) { Calls::install(path, record); }
    ~CallsInstalled() { Calls::uninstall(); }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("the test could not write %1").arg(path));
}

// ---- other calls failing ---------------------------------------------------

using CallCounts = std::array<int, size_t(faults::Call::Count)>;

CallCounts countCalls()
{
    CallCounts c{};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = faults::count(faults::Call(i));
    return c;
}

bool failsAWrite(Fault f) { return f != Fault::None && f <= Fault::NoSpaceThenUndo; }

faults::Call callOf(Fault f)
{
    switch (f) {
    case Fault::SyncFails:
        return faults::Call::Sync;
    case Fault::ReadFails:
    case Fault::ReadHalf:
        return faults::Call::Read;
    case Fault::TruncateFails:
        return faults::Call::Write; // a write fails, and the undo's truncates
    case Fault::UnlinkFails:
        return faults::Call::Unlink;
    case Fault::RenameFails:
        return faults::Call::Rename;
    case Fault::OpenFails:
        return faults::Call::Open;
    default:
        return faults::Call::Write;
    }
}

// The failure a fault names, at the call of its kind faultAt chooses among
// the `made` calls of that kind a run without it made.
faults::Strike strikeFor(Fault f, uint32_t faultAt, int made)
{
    faults::Strike s;
    s.call = callOf(f);
    s.at = 1 + int(faultAt % uint32_t(std::max(made, 1)));
    const uint32_t pick = faultAt >> 24;
    switch (f) {
    case Fault::NoSpaceOnward:
        s.error = ENOSPC;
        s.onward = true;
        break;
    case Fault::IoOnce:
        s.error = EIO;
        break;
    case Fault::ShortThenIo:
        s.error = EIO;
        s.onward = true;
        break;
    case Fault::NoSpaceThenUndo:
        s.error = ENOSPC;
        break;
    case Fault::SyncFails:
        s.error = EIO;
        s.onward = (faultAt >> 20) & 1;
        break;
    case Fault::ReadFails:
        s.error = EIO;
        break;
    case Fault::ReadHalf:
        // Now and then nothing at all, as a disk that lost the file's end.
        (pick % 4 == 3 ? s.endRead : s.halfRead) = true;
        break;
    case Fault::TruncateFails:
        s.error = ENOSPC;
        break;
    case Fault::UnlinkFails: {
        static const int e[] = {EIO, EACCES, EBUSY};
        s.error = e[pick % 3];
        break;
    }
    case Fault::RenameFails: {
        static const int e[] = {EIO, EACCES, EXDEV, EINVAL};
        s.error = e[pick % 4];
        break;
    }
    case Fault::OpenFails: {
        static const int e[] = {EACCES, EIO, ENOSPC, EMFILE};
        s.error = e[pick % 4];
        break;
    }
    case Fault::None:
        break;
    }
    return s;
}

// The calls of another kind failing beside: every truncate where a write
// fails first (its undo cuts the file back), and where the journal cannot
// be removed, now and then its emptying too.
faults::Strike secondFor(Fault f, uint32_t faultAt)
{
    faults::Strike s;
    const uint32_t pick = faultAt >> 24;
    if (f == Fault::TruncateFails || (f == Fault::UnlinkFails && (pick >> 4) % 2 == 1)) {
        s.call = faults::Call::Truncate;
        s.at = 1;
        s.onward = true;
        s.error = pick % 2 ? EACCES : EIO;
    }
    return s;
}

// A merge's refusal, told in a box rather than thrown.
struct Told
{
    QString words;
};

// ---- one run ---------------------------------------------------------------

struct PathAs
{
    QString saved = zz::CatalogPath;
    explicit PathAs(const QString &p) { zz::CatalogPath = p; }
    ~PathAs() { zz::CatalogPath = saved; }
};

class Runner
{
public:
    Runner(const Settings &s, const QString &dir) : m_s(s), m_dir(dir) {}

    Result run(const Sequence &seq);

private:
    // The catalogue as a fresh opening reads it, one line an item, its
    // chains walked both ways; ids of the model taken from it where `ids`.
    QStringList dumpStore(const QString &path, Model *ids);
    static QStringList dumpModel(const Model &m);
    void check(const QString &path, const Model &m, const QString &when, Model *ids = nullptr);
    static QString firstDifference(const QStringList &store, const QStringList &model);
    // The file read the second way against `fields` (expectedFile), or
    // `orFields` when given, the live bytes its records count in `liveBytes`.
    static void checkFields(const QString &path, const format::Catalogue &fields, const QString &when,
                            int64_t *liveBytes = nullptr, const format::Catalogue *orFields = nullptr);

    void applyTxn(const Txn &t, Model &m);
    void applyOp(const Op &op, Model &m);
    void scan(Model &m, const Op &op, int rescanOf);
    void merge(Model &m, const Op &op);

    void replayCrashes(const Txn &t, const DiskModel &disk, const Model &before, const Model &after, Result &r,
                       int at);
    QStringList openCrashState(const QString &path, const QString &when, const QStringList &was,
                               const QStringList &is, Lie lie, uint32_t lieAt);
    void runFault(const Txn &t, const QByteArray &base, const Model &before, const Model &after, int writes,
                  const CallCounts &calls, Result &r, int at);
    void runLie(const Txn &t, const QByteArray &base, const Model &before, const Model &after, int writes,
                const CallCounts &calls, Result &r, int at);
    QString freshDir();

    // ---- calls failing, whole-file operations and the scan engine ----
    void engineScan(Model &m, const Op &op);
    // The states a change may leave besides those before and after it (a
    // merge's: the media merged before a refusal stay).
    bool allowed(const QStringList &store) const;
    void checkOneOf(const QString &path, const Model &before, const Model &after, const QString &when);
    struct Whole
    {
        QString root, catalogue, target;
        bool done = false;    // told done
        bool refused = false; // told not done
        bool unconfirmed = false; // told written and in place, but not confirmed by the disk
        bool syncFailed = false;  // a sync the strike failed
        bool fired = false;       // the strike failed a call
        QString words;
        QStringList oldTarget; // what a file already at the target held (an earlier backup)
        std::vector<FsEvent> events;
        Tree start;
        CallCounts calls{};
    };
    Whole runWhole(Kind kind, const QByteArray &base, const faults::Strike *strike, const Txn *t, bool over);
    void judgeWhole(const Whole &w, const QString &root, const Model &m, const QString &when, bool end);
    void wholeCrashesAndFaults(const Txn &t, const QByteArray &base, const Model &m, Result &r, int at);

    int32_t catId(const Model &m, int serial) const;

    // Between openings (Openings.h): the files handled and opened from the
    // committed state or a crash state of the transaction before.
    void openings(const Txn &t, const Model &model, int at);
    void keepForOpenings(DiskModel disk, const QByteArray &base, const Model &before, const Model &after);
    DiskModel m_prevDisk;
    std::string m_prevCatalogue;
    QByteArray m_prevBase, m_olderBytes;
    Model m_prevBefore, m_prevAfter, m_olderModel;
    bool m_haveOlder = false;
    qsizetype m_boxesSeen = 0;
    size_t m_noticesSeen = 0;

    Settings m_s;
    QString m_dir;
    QString m_path;
    int m_dirs = 0;
    int m_lies = 0;
    Boxes m_boxes;
    Dialogs m_dialogs;
    Host m_host;
    ErrorHost m_errors;
    bool m_faulting = false; // a transaction run again with a call failing
    bool m_inOuter = false;  // inside the caller's transaction
    std::vector<QStringList> m_allowed;
};

QString Runner::freshDir()
{
    const QString d = m_dir + QStringLiteral("/w%1").arg(++m_dirs);
    QDir().mkpath(d);
    return d;
}

int32_t Runner::catId(const Model &m, int serial) const
{
    for (const MCat &c : m.cats)
        if (c.serial == serial)
            return c.id;
    return 0;
}

QStringList Runner::dumpModel(const Model &m)
{
    QStringList out;
    out << QStringLiteral("password|%1").arg(m.password);
    auto nameOf = [&](int serial) {
        for (const MCat &c : m.cats)
            if (c.serial == serial)
                return c.name;
        return QStringLiteral("-");
    };
    for (const MCat &c : m.cats)
        out << QStringLiteral("category|%1|%2").arg(c.name, nameOf(c.parent));
    for (const MMedium &cd : m.media) {
        out << QStringLiteral("medium|%1|%2|%3|%4").arg(cd.name, cd.notes, cd.extra, nameOf(cd.cat));
        for (const MDir &d : cd.dirsInOrder) {
            QString path = d.path;
            if (path.startsWith(QLatin1Char('\\')))
                path.remove(0, 1);
            out << QStringLiteral(" folder|%1|%2|%3|%4").arg(path, d.name, d.notes, d.extra);
            for (const MFile &f : d.files) {
                out << QStringLiteral("  file|%1|%2|%3|%4").arg(f.name, f.notes, f.extra).arg(f.size);
                for (const MZip &z : f.zips)
                    out << QStringLiteral("   zip|%1|%2").arg(z.path, z.name);
            }
        }
    }
    out << QStringLiteral("media|%1").arg(m.media.size());
    return out;
}

QStringList Runner::dumpStore(const QString &path, Model *ids)
{
    PathAs as(path);
    classData d;
    QStringList out;
    out << QStringLiteral("password|%1").arg(d.GetDataPassword());
    std::map<int32_t, QString> cats;
    std::vector<std::pair<int32_t, int32_t>> catParents;
    for (classCat &c = d.GetCatFirst(); !d.GetCatEof(); d.GetCatNext()) {
        cats[c.GetCatId()] = c.GetCatName();
        catParents.emplace_back(c.GetCatId(), c.GetCatParentId());
    }
    auto nameOf = [&](int32_t id) {
        auto it = cats.find(id);
        return id == 0 || it == cats.end() ? QStringLiteral("-") : it->second;
    };
    for (const auto &[id, parent] : catParents)
        out << QStringLiteral("category|%1|%2").arg(cats[id], nameOf(parent));
    if (ids) {
        if (ids->cats.size() != catParents.size())
            fail(QStringLiteral("the categories differ in number"));
        for (size_t i = 0; i < catParents.size(); ++i)
            ids->cats[i].id = catParents[i].first;
    }
    std::vector<int32_t> forward;
    for (classCd &cd = d.GetCdFirst(); !d.GetCdEof(); d.GetCdNext()) {
        const int32_t cdId = cd.GetCdId();
        forward.push_back(cdId);
        if (forward.size() > 1000000)
            fail(QStringLiteral("the media chain loops"));
        out << QStringLiteral("medium|%1|%2|%3|%4")
                   .arg(cd.GetCdName(), cd.GetCdNotes(), cd.GetCdExtra(), nameOf(cd.GetCdCategory()));
        MMedium *mm = ids && forward.size() <= ids->media.size() ? &ids->media[forward.size() - 1] : nullptr;
        if (mm)
            mm->id = cdId;
        size_t di = 0;
        classCd &c = d.GetCdGoto(cdId);
        for (classDir *dir = &c.GetDirFirst(); !c.GetDirEof(); dir = &d.GetCdGoto(cdId).GetDirNext(), ++di) {
            MDir *md = mm && di < mm->dirsInOrder.size() ? &mm->dirsInOrder[di] : nullptr;
            if (md)
                md->id = dir->GetDirId();
            QString dpath = dir->GetDirPath(false);
            if (dpath.startsWith(QLatin1Char('\\')))
                dpath.remove(0, 1);
            out << QStringLiteral(" folder|%1|%2|%3|%4").arg(dpath, dir->GetDirName(), dir->GetDirNotes(),
                                                              dir->GetDirExtra());
            size_t fi = 0;
            for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext(), ++fi) {
                if (md && fi < md->files.size())
                    md->files[fi].id = f->GetFileId();
                out << QStringLiteral("  file|%1|%2|%3|%4")
                           .arg(f->GetFileName(), f->GetFileNotes(), f->GetFileExtra())
                           .arg(f->GetFileSize());
                for (classZip *z = &f->GetZipFirst(); !z->isEof(); z = &f->GetZipNext())
                    out << QStringLiteral("   zip|%1|%2").arg(z->GetZipPath(), z->GetZipName());
            }
        }
        d.GetCdGoto(cdId);
    }
    out << QStringLiteral("media|%1").arg(forward.size());
    // The header's count and the chain backward from its last medium.
    if (d.GetCdCount() != int32_t(forward.size()))
        fail(QStringLiteral("the header counts %1 media, the chain holds %2").arg(d.GetCdCount()).arg(forward.size()));
    std::vector<int32_t> backward;
    for (int32_t id = d.header().LastCdId; id != 0 && backward.size() <= forward.size();) {
        backward.push_back(id);
        id = d.GetCdGoto(id).CdGetPrevRecord();
    }
    std::reverse(backward.begin(), backward.end());
    if (backward != forward)
        fail(QStringLiteral("the media chain backward (%1 media) is not the chain forward (%2)")
                 .arg(backward.size())
                 .arg(forward.size()));
    return out;
}

QString Runner::firstDifference(const QStringList &store, const QStringList &model)
{
    const qsizetype n = std::min(store.size(), model.size());
    for (qsizetype i = 0; i < n; ++i)
        if (store[i] != model[i])
            return QStringLiteral("line %1: store [%2], model [%3]").arg(i).arg(store[i].left(200), model[i].left(200));
    return QStringLiteral("store %1 lines, model %2").arg(store.size()).arg(model.size());
}

void Runner::checkFields(const QString &path, const format::Catalogue &fields, const QString &when,
                         int64_t *liveBytes, const format::Catalogue *orFields)
{
    format::Catalogue file;
    try {
        file = readFile(path, liveBytes);
    } catch (const Mismatch &x) {
        fail(QStringLiteral("%1: %2").arg(when, x.what));
    }
    // A medium read from a real folder: its own facts, and its entries'
    // dates and attributes, as the disk gave them.
    const auto asRead = [&](const format::Catalogue &state) {
        format::Catalogue expected = state;
        for (size_t i = 0; i < expected.cds.size() && i < file.cds.size(); ++i) {
            format::Cd &e = expected.cds[i];
            const format::Cd &f = file.cds[i];
            if (!e.fromDisk)
                continue;
            e.fromDisk = false;
            // Its bytes used as every medium's, with the texts the disk gave.
            e.bytesUsed += int32_t(bytesOf(f.label) - bytesOf(e.label) + bytesOf(f.basePath) - bytesOf(e.basePath)
                                   + bytesOf(f.iconKey) - bytesOf(e.iconKey));
            e.label = f.label;
            e.basePath = f.basePath;
            e.iconKey = f.iconKey;
            e.totalSize = f.totalSize;
            e.freeSpace = f.freeSpace;
            e.lastScanned = f.lastScanned;
            e.diskId = f.diskId;
            e.mediaType = f.mediaType;
            for (size_t d = 0; d < e.dirs.size() && d < f.dirs.size(); ++d) {
                e.dirs[d].date = f.dirs[d].date;
                e.dirs[d].attr = f.dirs[d].attr;
                for (size_t k = 0; k < e.dirs[d].files.size() && k < f.dirs[d].files.size(); ++k) {
                    e.dirs[d].files[k].date = f.dirs[d].files[k].date;
                    e.dirs[d].files[k].attr = f.dirs[d].files[k].attr;
                }
            }
        }
        return expected;
    };
    format::Catalogue expected = asRead(fields);
    if (orFields && file != expected && file == asRead(*orFields))
        return;
    if (file != expected)
        fail(QStringLiteral("%1: the file read on its own is not the model: %2")
                 .arg(when, firstDifference(format::lines(file), format::lines(expected))));
}

void Runner::check(const QString &path, const Model &m, const QString &when, Model *ids)
{
    zz::store::CatalogFile::flushAll();
    QStringList store;
    try {
        store = dumpStore(path, nullptr);
    } catch (const ZError &e) {
        fail(QStringLiteral("%1: a fresh opening failed: %2").arg(when, e.description()));
    } catch (const Mismatch &x) {
        fail(QStringLiteral("%1: %2").arg(when, x.what));
    }
    const QStringList model = dumpModel(m);
    if (store != model)
        fail(QStringLiteral("%1: the catalogue is not the model: %2").arg(when, firstDifference(store, model)));
    if (ids)
        dumpStore(path, ids);
    zz::store::CatalogFile::flushAll();
    int64_t live = 0;
    checkFields(path, expectedFile(m), when, &live);
    PathAs as(path);
    // The total the program shows beside the file's size.
    if (classData d; d.CalcDataSize() != double(live))
        fail(QStringLiteral("%1: the store counts %2 bytes of live data, the file's records %3")
                 .arg(when)
                 .arg(d.CalcDataSize(), 0, 'f', 0)
                 .arg(live));
    const qsizetype asked = m_boxes.asked.size();
    if (!basBackup::VerifyDataIntegrity())
        fail(QStringLiteral("%1: the integrity check failed: %2").arg(when, m_boxes.asked.mid(asked).join(u'/')));
}

// ---- the changes -----------------------------------------------------------

void Runner::scan(Model &m, const Op &op, int rescanOf)
{
    MMedium cd;
    const MMedium *old = rescanOf >= 0 ? &m.media[size_t(rescanOf)] : nullptr;
    if (old) {
        cd.seed = old->seed;
        cd.dirs = old->dirs;
        cd.files = std::max(0, old->files + int(op.c % 7) - 3);
        cd.name = old->name;
        cd.notes = old->notes;
        cd.cat = old->cat;
        cd.label = old->label;
        cd.basePath = old->basePath;
        cd.diskId = old->diskId;
        cd.mediaType = old->mediaType;
        cd.totalSize = old->totalSize;
    } else {
        cd.seed = mix(op.c);
        scanSize(op.a, m_s, cd.files, cd.dirs);
        cd.name = QStringLiteral("m%1 ").arg(++m.serial) + text("disc ", op.b);
        cd.notes = text("notes ", op.b >> 5);
        cd.cat = m.cats.empty() || op.b % 3 == 0 ? 0 : m.cats[(op.b >> 2) % m.cats.size()].serial;
        // What the disk says of itself.
        const uint64_t r = mix(cd.seed ^ 0x5eedull);
        cd.label = r % 5 == 0 ? QString() : QStringLiteral("VOL_%1").arg(r % 10000);
        cd.basePath = r % 3 == 0 ? QStringLiteral("/home/jürgen/Fotos %1").arg((r >> 8) % 100)
                                 : QStringLiteral("/media/disc%1/").arg((r >> 8) % 100);
        cd.diskId = int32_t(uint32_t(r >> 16));
        static const int32_t types[] = {1, 2, 3, 4, 5, 103};
        cd.mediaType = types[(r >> 12) % 6];
        cd.totalSize = double((r >> 24) % 8000000) * 4096.0;
    }
    cd.lastScanned = dateOf(mix(op.c ^ op.a));
    cd.freeSpace = double(mix(op.c + 7) % 1000000) * 512.0;
    const std::vector<GenDir> tree = makeTree(cd.seed, cd.files, cd.dirs);
    // Notes carried over by path, as the scan carries them.
    QHash<QString, QString> oldNotes;
    zz::scan::StoreScanCatalog cat;
    cat.open();
    zz::scan::CdValues blank;
    blank.LastScanned = 45000;
    const int32_t cdId = cat.appendCd(blank);
    if (old) {
        cat.forEachNote(old->id, [&](const QString &dirPath, const QString &dirName, const QString *fileName,
                                     const QString &notes) {
            oldNotes.insert(dirPath + u'|' + dirName + (fileName ? u'|' + *fileName : QString()), notes);
        });
        QHash<QString, QString> expected;
        for (const MDir &d : old->dirsInOrder) {
            if (!d.notes.isEmpty())
                expected.insert(d.path + u'|' + d.name, d.notes);
            for (const MFile &f : d.files)
                if (!f.notes.isEmpty())
                    expected.insert(d.path + u'|' + d.name + u'|' + f.name, f.notes);
        }
        if (expected != oldNotes)
            fail(QStringLiteral("the notes a rescan reads (%1) are not the medium's (%2)")
                     .arg(oldNotes.size())
                     .arg(expected.size()));
    }
    // As the engine does: each folder's counts and size from those inside it.
    struct Below
    {
        int dirs = 0, files = 0;
        double size = 0;
    };
    std::function<Below(size_t)> walk = [&](size_t i) -> Below {
        const GenDir &g = tree[i];
        zz::scan::DirValues dv;
        dv.CdId = cdId;
        dv.Name = g.name;
        dv.Path = g.path;
        dv.Notes = oldNotes.value(g.path + u'|' + g.name);
        dv.Date = g.date;
        dv.Attr = g.attr;
        const int32_t dirId = cat.appendDir(dv);
        MDir md;
        md.id = dirId;
        md.path = g.path;
        md.name = g.name;
        md.notes = dv.Notes;
        md.date = g.date;
        md.attr = g.attr;
        const size_t slot = cd.dirsInOrder.size();
        cd.dirsInOrder.push_back(md);
        cat.fileAppendStart(cdId, dirId);
        std::vector<MFile> files;
        for (const GenFile &gf : g.files) {
            zz::scan::FileValues fv;
            fv.CdId = cdId;
            fv.DirId = dirId;
            fv.Name = gf.name;
            fv.Size = gf.size;
            fv.Date = gf.date;
            fv.Attr = gf.attr;
            fv.Notes = oldNotes.value(g.path + u'|' + g.name + u'|' + gf.name);
            MFile mf;
            mf.id = cat.appendFile(fv);
            mf.name = gf.name;
            mf.notes = fv.Notes;
            mf.size = gf.size;
            mf.date = gf.date;
            mf.attr = gf.attr;
            if (!gf.zips.empty()) {
                cat.zipAppendStart();
                for (const MZip &z : gf.zips) {
                    zz::scan::ZipValues zv;
                    zv.CdId = cdId;
                    zv.DirId = dirId;
                    zv.FileId = mf.id;
                    zv.Name = z.name;
                    zv.Path = z.path;
                    zv.SizeActual = z.sizeActual;
                    zv.SizeCompressed = z.sizeCompressed;
                    zv.Date = z.date;
                    zv.Encrypted = z.encrypted;
                    cat.appendZip(zv);
                }
                cat.zipAppendFinish();
                mf.zips = gf.zips;
            }
            if (!gf.extra.isEmpty()) {
                cat.setFileExtra(mf.id, gf.extra);
                mf.extra = gf.extra;
            }
            files.push_back(mf);
        }
        cat.fileAppendFinish(cdId, dirId);
        cd.dirsInOrder[slot].files = std::move(files);
        Below b;
        b.files = int(g.files.size());
        for (const GenFile &gf : g.files)
            b.size += gf.size;
        for (size_t s : g.subs) {
            const Below sub = walk(s);
            b.dirs += sub.dirs + 1;
            b.files += sub.files;
            b.size += sub.size;
        }
        cat.updateDirSize(cdId, dirId, b.size, b.dirs, b.files, int(g.files.size()));
        return b;
    };
    const Below all = walk(0);
    zz::scan::CdValues v;
    v.Id = cdId;
    v.Name = cd.name;
    v.Notes = cd.notes;
    v.Category = catId(m, cd.cat);
    v.NumOfFiles = all.files;
    v.NumOfSubdirs = all.dirs;
    v.LastScanned = cd.lastScanned;
    v.MediaType = cd.mediaType;
    v.Label = cd.label;
    v.BasePath = cd.basePath;
    v.TotalSize = cd.totalSize;
    v.FreeSpace = cd.freeSpace;
    v.DiskId = cd.diskId;
    cat.commitCd(cdId);
    cat.putCd(v);
    if (old)
        cat.deleteCd(old->id);
    cat.finish();
    cat.close();
    cd.id = cdId;
    if (old)
        m.media.erase(m.media.begin() + rescanOf);
    m.media.push_back(std::move(cd));
}

void Runner::merge(Model &m, const Op &op)
{
    // Another catalogue, made as the program makes one, with a category and
    // a few media.
    const QString other = freshDir() + QStringLiteral("/Other.cd");
    Model o;
    o.serial = m.serial + 100000; // names of its own
    {
        // The test's own catalogue: no call of its fails, none is recorded.
        faults::Pause paused;
        PathAs as(other);
        {
            classData d;
            zz::store::Transaction tx(d);
            CategoryTransfer t;
            t.Name = QStringLiteral("c%1 merged").arg(++o.serial);
            t.IconKey = QStringLiteral("i_0006");
            MCat c;
            c.serial = o.serial;
            c.id = basClasses::recCatAppend(d, t);
            c.name = t.Name;
            c.iconKey = t.IconKey;
            o.cats.push_back(c);
            tx.commit();
        }
        const int n = 1 + int(op.a % 3);
        for (int i = 0; i < n; ++i)
            scan(o, Op{Kind::Scan, (op.b + uint32_t(i) * 7) & ~uint32_t(0xF0), op.c + uint32_t(i), op.c * 3 + uint32_t(i)}, -1);
        check(other, o, QStringLiteral("the catalogue to merge"));
    }
    m.serial = o.serial;
    // The merge appends the categories, then medium by medium, and a
    // refusal keeps what it merged before: each of those states may be left.
    if (!m_faulting) {
        Model step = m;
        for (const MCat &c : o.cats) {
            step.cats.push_back(c);
            m_allowed.push_back(dumpModel(step));
        }
        for (const MMedium &cd : o.media) {
            step.media.push_back(cd);
            m_allowed.push_back(dumpModel(step));
        }
    }
    m_dialogs.answer = other;
    const qsizetype asked = m_boxes.asked.size();
    const bool merged = basBackup::MergeExistingCatalog();
    m_dialogs.answer.clear();
    // A source that could not be opened or read is told so, and nothing merged.
    if (!merged && !(m_faulting && m_boxes.asked.size() > asked))
        fail(QStringLiteral("the merge merged nothing: %1").arg(m_boxes.asked.join(u'/')));
    // It tells a refusal in a box and answers true: what it merged stays.
    if (m_boxes.asked.size() > asked) {
        const QString words = m_boxes.asked.mid(asked).join(u'/');
        if (!m_faulting)
            fail(QStringLiteral("the merge told: %1").arg(words));
        throw Told{words};
    }
    for (const MCat &c : o.cats)
        m.cats.push_back(c);
    for (const MMedium &cd : o.media)
        m.media.push_back(cd);
}

// ---- the scan engine -------------------------------------------------------

void Runner::engineScan(Model &m, const Op &op)
{
    const size_t n = m.media.size();
    const MMedium *old = n > 0 && op.c % 4 == 0 ? &m.media[op.a % n] : nullptr;
    const int files = int((op.a >> 4) % 40);
    const int dirs = 1 + int((op.a >> 10) % 5);
    const QString root = freshDir() + QStringLiteral("/medium");
    const std::vector<DiskDir> tree = makeDiskTree(root, mix(op.c), files, dirs);
    MMedium cd;
    if (old) {
        cd.name = old->name;
        cd.notes = old->notes;
        cd.cat = old->cat;
    } else {
        cd.name = QStringLiteral("m%1 ").arg(++m.serial) + text("disc ", op.b);
        cd.notes = text("notes ", op.b >> 5);
        cd.cat = m.cats.empty() || op.b % 3 == 0 ? 0 : m.cats[(op.b >> 2) % m.cats.size()].serial;
    }
    // Stop at one of the entries' turns, at the last moment, or never; a
    // scan inside the caller's transaction is never stopped (its rollback
    // would end the caller's change, which the program never opens round one).
    int stopAt = 0;
    if (!m_inOuter) {
        const uint32_t k = (op.b >> 12) % uint32_t(files + dirs + 6);
        stopAt = k < 2 ? 0 : k == 2 ? -1 : int(k - 2);
    }
    const EngineScanResult res = runEngineScan(root, cd.name, cd.notes, catId(m, cd.cat), old ? old->id : 0, stopAt);
    // Stop pressed while the scan ran keeps nothing; else the medium is added.
    if (res.stopPressed && res.id != 0)
        fail(QStringLiteral("Stop was pressed during the scan of %1, yet it answered medium %2").arg(cd.name.left(80)).arg(res.id));
    if (!res.stopPressed && res.id == 0)
        fail(QStringLiteral("the scan of %1 was not stopped, yet it added nothing").arg(cd.name.left(80)));
    if (qEnvironmentVariableIsSet("ZZ_MODEL_TRACE"))
        std::fprintf(stderr, "TRACE engine scan stopAt %d pressed %d id %d\n", stopAt, res.stopPressed, res.id);
    if (res.id == 0)
        return;
    QHash<QString, QString> notes;
    if (old)
        for (const MDir &d : old->dirsInOrder) {
            notes.insert(d.path + u'|' + d.name, d.notes);
            for (const MFile &f : d.files)
                notes.insert(d.path + u'|' + d.name + u'|' + f.name, f.notes);
        }
    for (const DiskDir &d : tree) {
        MDir md;
        md.path = d.path;
        md.name = d.name;
        md.notes = notes.value(d.path + u'|' + d.name);
        for (const DiskFile &f : d.files) {
            MFile mf;
            mf.name = f.name;
            mf.size = double(f.size);
            mf.notes = notes.value(d.path + u'|' + d.name + u'|' + f.name);
            md.files.push_back(mf);
            ++cd.files;
        }
        cd.dirsInOrder.push_back(md);
    }
    cd.dirs = int(tree.size());
    cd.seed = mix(op.c);
    cd.id = res.id;
    // The ids the later edits name, as the store gave them.
    {
        classData d;
        classCd &c = d.GetCdGoto(cd.id);
        size_t di = 0;
        for (classDir *dir = &c.GetDirFirst(); !c.GetDirEof() && di < cd.dirsInOrder.size();
             dir = &d.GetCdGoto(cd.id).GetDirNext(), ++di) {
            MDir &md = cd.dirsInOrder[di];
            md.id = dir->GetDirId();
            size_t fi = 0;
            for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof() && fi < md.files.size(); f = &dir->GetFileNext(), ++fi)
                md.files[fi].id = f->GetFileId();
        }
    }
    cd.fromDisk = true;
    if (old)
        m.media.erase(m.media.begin() + ptrdiff_t(op.a % n));
    m.media.push_back(std::move(cd));
}

// Reads that compare what a command would show with the model, between the
// edits of a transaction.
void walkMedia(const Model &m, bool backward)
{
    classData d;
    QStringList names;
    if (!backward) {
        for (classCd &cd = d.GetCdFirst(); !d.GetCdEof(); d.GetCdNext())
            names << cd.GetCdName();
    } else {
        for (int32_t id = d.header().LastCdId; id != 0 && names.size() <= qsizetype(m.media.size());) {
            classCd &cd = d.GetCdGoto(id);
            names.prepend(cd.GetCdName());
            id = cd.CdGetPrevRecord();
        }
    }
    QStringList expected;
    for (const MMedium &cd : m.media)
        expected << cd.name;
    if (names != expected)
        fail(QStringLiteral("a walk %1 reads %2 media, the model has %3 (first differing: %4)")
                 .arg(backward ? QStringLiteral("backward") : QStringLiteral("forward"))
                 .arg(names.size())
                 .arg(expected.size())
                 .arg([&] {
                     for (qsizetype i = 0; i < std::min(names.size(), expected.size()); ++i)
                         if (names[i] != expected[i])
                             return QStringLiteral("[%1] for [%2]").arg(names[i].left(80), expected[i].left(80));
                     return QString();
                 }()));
}

void walkTree(const MMedium &cd)
{
    classData d;
    classCd &c = d.GetCdGoto(cd.id);
    if (c.GetCdName() != cd.name || c.GetCdNotes() != cd.notes)
        fail(QStringLiteral("medium %1 reads as [%2]").arg(cd.name.left(80), c.GetCdName().left(80)));
    size_t di = 0;
    for (classDir *dir = &c.GetDirFirst(); !c.GetDirEof(); dir = &d.GetCdGoto(cd.id).GetDirNext(), ++di) {
        if (di >= cd.dirsInOrder.size())
            fail(QStringLiteral("medium %1 has more folders than the model").arg(cd.name.left(80)));
        const MDir &md = cd.dirsInOrder[di];
        if (dir->GetDirName() != md.name || dir->GetDirNotes() != md.notes || dir->GetDirExtra() != md.extra)
            fail(QStringLiteral("folder %1 of %2 reads otherwise").arg(md.name, cd.name.left(80)));
        size_t fi = 0;
        for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext(), ++fi) {
            if (fi >= md.files.size())
                fail(QStringLiteral("folder %1 of %2 has more files than the model").arg(md.name, cd.name.left(80)));
            const MFile &mf = md.files[fi];
            if (f->GetFileName() != mf.name || f->GetFileNotes() != mf.notes || f->GetFileExtra() != mf.extra)
                fail(QStringLiteral("file %1 reads as [%2]").arg(mf.name, f->GetFileName()));
            size_t zi = 0;
            for (classZip *z = &f->GetZipFirst(); !z->isEof(); z = &f->GetZipNext(), ++zi)
                if (zi >= mf.zips.size() || z->GetZipName() != mf.zips[zi].name)
                    fail(QStringLiteral("zip entry %1 of %2 reads otherwise").arg(zi).arg(mf.name));
            if (zi != mf.zips.size())
                fail(QStringLiteral("file %1 has %2 zip entries, the model %3").arg(mf.name).arg(zi).arg(mf.zips.size()));
        }
        if (fi != md.files.size())
            fail(QStringLiteral("folder %1 of %2 has %3 files, the model %4")
                     .arg(md.name, cd.name.left(80))
                     .arg(fi)
                     .arg(md.files.size()));
    }
    if (di != cd.dirsInOrder.size())
        fail(QStringLiteral("medium %1 has %2 folders, the model %3").arg(cd.name.left(80)).arg(di).arg(cd.dirsInOrder.size()));
}

void search(const Model &m, uint32_t r)
{
    // What a search for files by a part of their name meets.
    const QString part = QStringLiteral("%1").arg(r % 10);
    int found = 0, expected = 0;
    classData d;
    for (classCd &cd = d.GetCdFirst(); !d.GetCdEof(); d.GetCdNext()) {
        const int32_t cdId = cd.GetCdId();
        classCd &c = d.GetCdGoto(cdId);
        for (classDir *dir = &c.GetDirFirst(); !c.GetDirEof(); dir = &d.GetCdGoto(cdId).GetDirNext())
            for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext())
                found += f->GetFileName().contains(part) ? 1 : 0;
        d.GetCdGoto(cdId);
    }
    for (const MMedium &cd : m.media)
        for (const MDir &dd : cd.dirsInOrder)
            for (const MFile &f : dd.files)
                expected += f.name.contains(part) ? 1 : 0;
    if (found != expected)
        fail(QStringLiteral("a search for \"%1\" finds %2 files, the model %3").arg(part).arg(found).arg(expected));
}

void Runner::applyOp(const Op &op, Model &m)
{
    const size_t n = m.media.size();
    MMedium *cd = n ? &m.media[op.a % n] : nullptr;
    switch (op.kind) {
    case Kind::Scan:
        scan(m, op, -1);
        break;
    case Kind::Rescan:
        if (cd)
            scan(m, op, int(op.a % n));
        break;
    case Kind::Delete:
        if (!cd)
            break;
        if (!basDatabase::cmdDelCd(cd->id))
            fail(QStringLiteral("the delete of %1 removed nothing").arg(cd->name.left(80)));
        m.media.erase(m.media.begin() + ptrdiff_t(op.a % n));
        break;
    case Kind::Rename:
    case Kind::CdExtra: {
        if (!cd)
            break;
        // As the properties dialog: read, edit, store.
        const CdTransfer info = basDatabase::cmdGetCdInfo(cd->id);
        // (The icon reads as the type's own where the key is not a known icon's.)
        if (info.Name != cd->name || info.Notes != cd->notes || info.Extra != cd->extra)
            fail(QStringLiteral("the properties of %1 read [%2]").arg(cd->name.left(80), info.Name.left(80)));
        if (op.kind == Kind::Rename)
            cd->name = cd->name.section(u' ', 0, 0) + QLatin1Char(' ') + text("renamed ", op.b);
        else
            cd->extra = text("extra ", op.b);
        QString icon = info.IconKey;
        if (op.c % 3 == 0)
            icon = cd->iconKey = QStringLiteral("u_%1").arg(op.c % 40);
        basDatabase::UpdateCdInfo(cd->id, cd->name, info.Notes, cd->extra, icon);
        break;
    }
    case Kind::CdNotes:
        if (!cd)
            break;
        cd->notes = text("notes ", op.b);
        if (op.c % 2)
            basDatabase::UpdateCdNotes(cd->id, cd->notes);
        else
            basDatabase::UpdateCdInfo(cd->id, cd->name, cd->notes, cd->extra, basDatabase::cmdGetCdInfo(cd->id).IconKey);
        break;
    case Kind::DirInfo: {
        if (!cd || cd->dirsInOrder.empty())
            break;
        MDir &d = cd->dirsInOrder[op.b % cd->dirsInOrder.size()];
        const DirTransfer info = basDatabase::cmdGetDirInfo(d.id);
        if (info.Notes != d.notes || info.Extra != d.extra)
            fail(QStringLiteral("the properties of folder %1 of %2 read otherwise").arg(d.name, cd->name.left(80)));
        d.notes = text("folder notes ", op.c);
        if (op.c % 3 == 0) {
            basDatabase::UpdateDirNotes(d.id, d.notes);
        } else {
            d.extra = text("folder extra ", op.c >> 4);
            basDatabase::UpdateDirInfo(d.id, d.notes, d.extra);
        }
        break;
    }
    case Kind::FileInfo: {
        if (!cd)
            break;
        std::vector<MFile *> files;
        for (MDir &d : cd->dirsInOrder)
            for (MFile &f : d.files)
                files.push_back(&f);
        if (files.empty())
            break;
        MFile &f = *files[op.b % files.size()];
        const FileTransfer info = basDatabase::cmdGetFileInfo(f.id);
        if (info.Name != f.name || info.Notes != f.notes || info.Extra != f.extra)
            fail(QStringLiteral("the properties of file %1 read [%2]").arg(f.name, info.Name));
        f.notes = text("file notes ", op.c);
        if (op.c % 3 == 0) {
            basDatabase::UpdateFileNotes(f.id, f.notes);
        } else {
            if (op.c % 3 == 1) {
                const QString was = f.name;
                f.name = QStringLiteral("g%1.txt").arg(++m.serial);
                cd->renamed += f.name.toUtf8().size() - was.toUtf8().size();
            }
            f.extra = text("file extra ", op.c >> 4);
            basDatabase::UpdateFileInfo(f.id, f.name, f.notes, f.extra);
        }
        break;
    }
    case Kind::Move: {
        if (!cd)
            break;
        const int to = m.cats.empty() || op.b % 4 == 0 ? 0 : m.cats[op.b % m.cats.size()].serial;
        classData d;
        zz::store::Transaction tx(d);
        d.GetCdGoto(cd->id).setCdCategory(catId(m, to), true);
        tx.commit();
        cd->cat = to;
        break;
    }
    case Kind::CatAdd: {
        MCat c;
        c.serial = ++m.serial;
        c.name = QStringLiteral("c%1 ").arg(c.serial) + text("category ", op.b);
        c.parent = m.cats.empty() || op.a % 2 == 0 ? 0 : m.cats[op.a % m.cats.size()].serial;
        c.notes = text("category notes ", op.c);
        c.extra = op.c % 4 == 0 ? QString() : text("category extra ", op.c >> 3);
        c.iconKey = op.c % 5 == 0 ? QString() : QStringLiteral("u_%1").arg(op.c % 30);
        classData d;
        zz::store::Transaction tx(d);
        CategoryTransfer t;
        t.Name = c.name;
        t.ParentId = catId(m, c.parent);
        t.Notes = c.notes;
        t.Extra = c.extra;
        t.IconKey = c.iconKey;
        c.id = basClasses::recCatAppend(d, t);
        tx.commit();
        m.cats.push_back(c);
        break;
    }
    case Kind::CatRename: {
        if (m.cats.empty())
            break;
        MCat &c = m.cats[op.a % m.cats.size()];
        c.name = c.name.section(u' ', 0, 0) + QLatin1Char(' ') + text("renamed ", op.b);
        if (op.c % 2) {
            // As the category's properties: name, notes, extra and icon at once.
            const CategoryTransfer info = basDatabase::cmdGetCatInfo(c.id);
            if (info.Notes != c.notes || info.Extra != c.extra)
                fail(QStringLiteral("the properties of category %1 read otherwise").arg(c.name.left(80)));
            if (op.c % 3 != 0)
                c.notes = text("category notes ", op.c >> 2);
            if (op.c % 5 != 0)
                c.extra = text("category extra ", op.c >> 4);
            if (op.c % 7 != 0)
                c.iconKey = QStringLiteral("u_%1").arg(op.c % 30);
            basDatabase::UpdateCatInfo(c.id, c.name, c.notes, c.extra, c.iconKey);
            break;
        }
        classData d;
        zz::store::Transaction tx(d);
        d.GetCatGoto(c.id).SetCatName(c.name, true);
        tx.commit();
        break;
    }
    case Kind::CatDelete: {
        if (m.cats.empty())
            break;
        const size_t i = op.a % m.cats.size();
        const int serial = m.cats[i].serial;
        bool used = false;
        for (const MCat &c : m.cats)
            used = used || c.parent == serial;
        for (const MMedium &x : m.media)
            used = used || x.cat == serial;
        if (used)
            break; // the program refuses
        classData d;
        zz::store::Transaction tx(d);
        d.GetCatDelete(m.cats[i].id);
        tx.commit();
        m.cats.erase(m.cats.begin() + ptrdiff_t(i));
        break;
    }
    case Kind::Password: {
        m.password = op.b % 2 ? QStringLiteral("pw %1").arg(op.b % 100) : QString();
        classData data;
        if (data.GetDataPassword() != m.password)
            data.SetDataPassword(m.password);
        break;
    }
    case Kind::Walk:
        walkMedia(m, false);
        break;
    case Kind::WalkBack:
        walkMedia(m, true);
        break;
    case Kind::Tree:
        if (cd)
            walkTree(*cd);
        break;
    case Kind::Search:
        search(m, op.b);
        break;
    case Kind::EngineScan:
        engineScan(m, op);
        break;
    case Kind::Compact:
        basBackup::CompactDataFiles();
        if (!m_boxes.asked.contains(QStringLiteral("Data Compaction Successful")))
            fail(QStringLiteral("the compaction did not succeed: %1").arg(m_boxes.asked.join(u'/')));
        countedAfresh(m);
        break;
    case Kind::Backup: {
        const QString target = freshDir() + QStringLiteral("/Backup.cd");
        m_dialogs.answer = target;
        basBackup::BackupDataFiles();
        m_dialogs.answer.clear();
        Model copy = m;
        countedAfresh(copy);
        check(target, copy, QStringLiteral("the backup"));
        break;
    }
    case Kind::SaveAs: {
        m_dialogs.answer = freshDir() + QStringLiteral("/Saved.cd");
        const QString saved = basBackup::SaveAsDataFiles();
        m_dialogs.answer.clear();
        if (saved.isEmpty())
            fail(QStringLiteral("Save As wrote nothing: %1").arg(m_boxes.asked.join(u'/')));
        m_path = saved;
        zz::CatalogPath = saved;
        countedAfresh(m);
        break;
    }
    case Kind::Merge:
        merge(m, op);
        break;
    case Kind::Count:
        break;
    default:
        break; // the steps between openings run apart (Openings.cpp)
    }
}

void Runner::applyTxn(const Txn &t, Model &m)
{
    if (t.stamp) {
        // As the window's opening: only the date is lost where it cannot
        // be written, and the user's change goes on.
        Calls::stamping = true;
        try {
            classData::StampLastOpened(m_path);
        } catch (const ZError &) {
        }
        Calls::stamping = false;
    }
    if (!t.outer) {
        for (const Op &op : t.ops)
            applyOp(op, m);
        return;
    }
    classData holder;
    zz::store::Transaction tx(holder);
    struct Inside
    {
        bool &flag;
        explicit Inside(bool &f) : flag(f) { flag = true; }
        ~Inside() { flag = false; }
    } inside(m_inOuter);
    for (const Op &op : t.ops)
        applyOp(op, m);
    tx.commit();
}

bool between(const Txn &t)
{
    return (t.ops.size() == 1 && t.ops[0].kind >= Kind::Compact && !isOpeningKind(t.ops[0].kind)) || isOpenings(t);
}

// ---- crash states ----------------------------------------------------------

void Runner::replayCrashes(const Txn &t, const DiskModel &disk, const Model &before, const Model &after, Result &r,
                           int at)
{
    const QStringList was = dumpModel(before), is = dumpModel(after);
    const format::Catalogue wasFields = expectedFile(before), isFields = expectedFile(after);
    // A cut just before each sync (and at the end): what a cut between two
    // syncs may leave, one just before the second may leave too. Where there
    // are more than the budget holds at two states each, evenly spread.
    const size_t budget = size_t(std::max(m_s.maxPrefixes, 2));
    std::vector<size_t> cuts = disk.cuts();
    if (cuts.size() * 2 > budget) {
        std::vector<size_t> some;
        const size_t n = budget / 2;
        for (size_t i = 0; i < n; ++i)
            some.push_back(cuts[(i + 1) * cuts.size() / n - 1]);
        cuts = some;
    }
    const size_t each = std::max<size_t>(2, budget / cuts.size());
    // Drawn from the transaction itself, so that a shorter sequence holding
    // it draws the same landings.
    uint64_t seed = mix(t.faultAt ^ uint64_t(t.lieAt) << 32);
    for (const Op &op : t.ops)
        seed = mix(seed ^ (uint64_t(op.a) << 32 | op.b) ^ uint64_t(op.c) << 7 ^ uint64_t(op.kind));
    // The names the transaction's files had (a lied-to opening below
    // installs the calls on another).
    const std::string cname = Calls::catalogue, jname = Calls::journal;
    std::set<size_t> seen;
    int withJournal = 0;
    for (size_t c = 0; c < cuts.size(); ++c) {
        for (const DiskModel::Landing &landing : disk.landings(cuts[c], each, seed + c)) {
            const DiskModel::Files files = disk.crashState(cuts[c], landing);
            // The same state met before is judged already.
            size_t h = files.size();
            for (const auto &[name, bytes] : files)
                h = qHashMulti(h, QByteArray::fromStdString(name), bytes);
            if (!seen.insert(h).second)
                continue;
            const QString d = freshDir();
            const QString p = d + QStringLiteral("/Zozivo.cd");
            bool journal = false;
            for (const auto &[name, bytes] : files) {
                if (name == cname) {
                    putFile(p, bytes);
                } else if (name == jname) {
                    putFile(p + QStringLiteral("-journal"), bytes);
                    journal = true;
                }
            }
            const QString when = QStringLiteral("transaction %1, power cut before event %2 of %3: %4")
                                     .arg(at)
                                     .arg(cuts[c])
                                     .arg(disk.events())
                                     .arg(QString::fromStdString(DiskModel::describe(landing)));
            // The opening that gives back a journal, its writes lost now and
            // then.
            const bool lying = journal && (t.lie == Lie::OldAtOpening || t.lie == Lie::ZerosAtOpening);
            const QStringList store = openCrashState(p, when, was, is, lying ? t.lie : Lie::None, t.lieAt + uint32_t(withJournal));
            withJournal += journal ? 1 : 0;
            zz::store::CatalogFile::flushAll();
            // A merge's states between (allowed) are compared line by line only.
            // Where the two states read alike (a category's notes changed
            // alone), the file's fields tell which it holds.
            if (store == was || store == is)
                checkFields(p, store == was ? wasFields : isFields, when, nullptr,
                            store == was && store == is ? &isFields : nullptr);
            ++r.crashStates;
            QDir(d).removeRecursively();
        }
    }
}

QStringList Runner::openCrashState(const QString &p, const QString &when, const QStringList &was,
                                   const QStringList &is, Lie lie, uint32_t lieAt)
{
    auto open = [&](const QString &how) {
        QStringList store;
        try {
            store = dumpStore(p, nullptr);
        } catch (const ZError &e) {
            fail(QStringLiteral("%1%2: the opening failed: %3").arg(when, how, e.description()));
        } catch (const Mismatch &x) {
            fail(QStringLiteral("%1%2: %3").arg(when, how, x.what));
        }
        if (store != was && store != is && !allowed(store))
            fail(QStringLiteral("%1%2: neither the state before (%3) nor after (%4)")
                     .arg(when, how, firstDifference(store, was), firstDifference(store, is)));
        return store;
    };
    if (lie == Lie::None)
        return open(QString());
    // The disk loses one of the opening's writes: the opening reads the
    // state before or after, or refuses; the next opening, on a disk that
    // keeps its writes, reads the same state, or gives it back whole.
    QStringList first;
    bool lied = false, refused = false;
    {
        CallsInstalled calls(p);
        Calls::lie = lie;
        Calls::lieAt = 1 + int(lieAt % 3);
        try {
            first = dumpStore(p, nullptr);
        } catch (const ZError &) {
            refused = true;
        } catch (const Mismatch &) {
            refused = true;
        }
        lied = Calls::lied;
        zz::store::CatalogFile::flushAll();
    }
    if (!lied) {
        if (!refused && first != was && first != is && !allowed(first))
            fail(QStringLiteral("%1: neither the state before (%2) nor after (%3)")
                     .arg(when, firstDifference(first, was), firstDifference(first, is)));
        return refused ? open(QString()) : first;
    }
    const QString how = QStringLiteral(", the opening's write %1 lost").arg(1 + lieAt % 3);
    ++m_lies;
    const QStringList second = open(how + QStringLiteral(", then opened again"));
    if (!refused && second != first)
        fail(QStringLiteral("%1%2: it read the state %3, the next opening the state %4")
                 .arg(when, how, first == was ? QStringLiteral("before") : QStringLiteral("after"),
                      second == was ? QStringLiteral("before") : QStringLiteral("after")));
    return second;
}

// ---- faults ----------------------------------------------------------------

void Runner::runFault(const Txn &t, const QByteArray &base, const Model &before, const Model &after, int writes,
                      const CallCounts &calls, Result &r, int at)
{
    const bool write = failsAWrite(t.fault);
    const int made = callOf(t.fault) == faults::Call::Write ? writes : calls[size_t(callOf(t.fault))];
    if (made <= 0)
        return; // no such call to fail
    const QString d = freshDir();
    const QString p = d + QStringLiteral("/Zozivo.cd");
    putFile(p, base);
    const QString saved = m_path;
    m_path = p;
    PathAs as(p);
    Model scratch = before;
    bool refused = false, keptTold = false, writeFailed = false, otherTold = false;
    QString words, toSend;
    const qsizetype boxesToSend = m_boxes.toSend.size(), hostToSend = m_host.toSend.size();
    const int logged = m_errors.logged;
    const faults::Strike strike = strikeFor(t.fault, t.faultAt, made);
    {
        CallsInstalled callsInstalled(p);
        if (write) {
            Calls::fault = t.fault;
            Calls::failAt = strike.at;
            Calls::failAgainAt = t.fault == Fault::NoSpaceThenUndo ? Calls::failAt + 1 + int(t.faultAt >> 8) % 4 : 0;
        } else if (t.fault == Fault::TruncateFails) {
            Calls::fault = Fault::IoOnce;
            Calls::failAt = strike.at;
            faults::arm({}, secondFor(t.fault, t.faultAt));
        } else {
            faults::arm(strike, secondFor(t.fault, t.faultAt));
        }
        struct Faulting
        {
            bool &flag;
            explicit Faulting(bool &f) : flag(f) { flag = true; }
            ~Faulting() { flag = false; }
        } faulting(m_faulting);
        try {
            applyTxn(t, scratch);
        } catch (const ZError &e) {
            refused = true;
            words = zz::userText(e);
            if (!zz::isStoreRefusal(e))
                toSend = e.description();
            keptTold = zz::store::refusedReason(e) == zz::store::Refused::WrittenNotDurable;
            otherTold = zz::store::refusedReason(e) == zz::store::Refused::Overwritten;
        } catch (const Told &x) {
            refused = true;
            words = x.words;
            otherTold = words.contains(QLatin1String("by another program"));
        }
        writeFailed = Calls::fired;
        if (!(Calls::fired || faults::fired())) {
            m_path = saved;
            QDir(d).removeRecursively();
            return; // the transaction made fewer such calls this time: nothing to judge
        }
    }
    zz::store::CatalogFile::flushAll();
    const QString when = QStringLiteral("transaction %1 with %2 %3 failing (fault %4, errno %5)")
                             .arg(at)
                             .arg(write ? QStringLiteral("write") : QStringLiteral("call kind %1").arg(int(strike.call)))
                             .arg(strike.at)
                             .arg(int(t.fault))
                             .arg(strike.error);
    if (toSend.isEmpty() && m_boxes.toSend.size() > boxesToSend)
        toSend = m_boxes.toSend.mid(boxesToSend).join(u'/');
    if (toSend.isEmpty() && m_host.toSend.size() > hostToSend)
        toSend = m_host.toSend.mid(hostToSend).join(u'/');
    if (toSend.isEmpty() && m_errors.logged > logged)
        toSend = QStringLiteral("(logged)");
    // A disk's fault is a refusal in its own words, never an error to send,
    // and never told as another program's: nothing else touches the file.
    if (!toSend.isEmpty())
        fail(QStringLiteral("%1: an error to send: %2").arg(when, toSend));
    if (otherTold && strike.call == faults::Call::Read)
        fail(QStringLiteral("%1: the disk's failure told as another program's: %2").arg(when, words.left(300)));
    if (!refused) {
        // A failed write is always told; another call may be met otherwise
        // (a read that ends short is read on, a journal that cannot be
        // removed is emptied): then the change is whole.
        if (writeFailed)
            fail(QStringLiteral("%1: the change went through without a word").arg(when));
        check(p, after, when + QStringLiteral(" (not refused)"));
    } else {
        if (words.trimmed().isEmpty())
            fail(QStringLiteral("%1: refused without words").arg(when));
        // Past the commit point the change stays, and the words say so.
        if (keptTold)
            check(p, after, when + QStringLiteral(" (told kept)"));
        else if (m_allowed.empty())
            check(p, before, when);
        else
            checkOneOf(p, before, after, when);
    }
    ++r.faults;
    if (qEnvironmentVariableIsSet("ZZ_MODEL_TRACE"))
        std::fprintf(stderr, "TRACE fault %d refused %d kept %d: %s\n", int(t.fault), refused, keptTold, qPrintable(words.left(160)));
    m_path = saved;
    zz::store::CatalogFile::flushAll();
    QDir(d).removeRecursively();
}

// A write the disk answers and loses, in the change (or the date stamp
// before it) or, with a write failing, in its undo or the rest of a write
// cut short: the change is done exactly, or refused and the file before it
// (at once, or given back by the next opening from the journal kept): never
// part of it with no journal left, never told done when it is not.
void Runner::runLie(const Txn &t, const QByteArray &base, const Model &before, const Model &after, int writes,
                    const CallCounts &calls, Result &r, int at)
{
    const QString d = freshDir();
    const QString p = d + QStringLiteral("/Zozivo.cd");
    QByteArray start = base;
    if (t.unstamped && start.size() >= zz::store::journal::kHeaderSize && start.startsWith("PELK"))
        start.replace(zz::store::journal::kStampAt, zz::store::journal::kStampSize,
                      QByteArray(zz::store::journal::kStampSize, '\0'));
    putFile(p, start);
    const QString saved = m_path;
    m_path = p;
    PathAs as(p);
    Model scratch = before;
    bool refused = false, fired = false, toldOther = false, rest = false, keptTold = false;
    QString words;
    // A sync failing after the writes it was to make durable landed: the
    // undo writes them back, and the write lost is one of the undo's.
    const bool afterSync = t.fault == Fault::SyncFails;
    const faults::Strike sync = strikeFor(t.fault, t.faultAt, calls[size_t(faults::Call::Sync)]);
    const int failAt = afterSync ? sync.at : 1 + int(t.faultAt % uint32_t(std::max(writes, 1)));
    int lieAt = t.fault != Fault::None ? failAt + 1 + int(t.lieAt % 3) : 1 + int(t.lieAt % uint32_t(std::max(writes, 1)));
    {
        CallsInstalled installed(p);
        if (afterSync) {
            faults::arm(sync);
            Calls::lieAfter = 1 + int(t.lieAt % 3);
            lieAt = 0;
        } else if (t.fault != Fault::None) {
            Calls::fault = t.fault;
            Calls::failAt = failAt;
            Calls::failAgainAt = t.fault == Fault::NoSpaceThenUndo ? failAt + 1 + int(t.faultAt >> 8) % 4 : 0;
        }
        Calls::lie = t.lie;
        Calls::lieAt = lieAt;
        Calls::again = t.lostAgain;
        try {
            applyTxn(t, scratch);
        } catch (const ZError &e) {
            refused = true;
            words = e.description();
            toldOther = zz::store::refusedReason(e) == zz::store::Refused::Overwritten;
            keptTold = zz::store::refusedReason(e) == zz::store::Refused::WrittenNotDurable;
        }
        fired = Calls::lied && (t.fault == Fault::None || Calls::fired || (afterSync && faults::fired()));
        rest = Calls::shortAt > 0 && lieAt == Calls::shortAt + 1;
        lieAt = Calls::lieAt;
        if (qEnvironmentVariableIsSet("ZZ_MODEL_TRACE"))
            std::fprintf(stderr, "TRACE lie %d fault %d syncs %d at %d lied %d fired %d/%d writes %d refused %d: %s\n", int(t.lie),
                         int(t.fault), calls[size_t(faults::Call::Sync)], failAt, Calls::lied, Calls::fired, faults::fired(),
                         Calls::writes, refused, qPrintable(words.left(200)));
    }
    zz::store::CatalogFile::flushAll();
    if (fired) {
        const QString when = QStringLiteral("transaction %1 with write %2 lost (%3)%4%5")
                                 .arg(at)
                                 .arg(lieAt)
                                 .arg(t.lie == Lie::Zeros ? QStringLiteral("zeros") : QStringLiteral("the old bytes"))
                                 .arg(rest ? QStringLiteral(", the rest of write %1 cut short").arg(failAt)
                                      : afterSync ? QStringLiteral(" after sync %1 failed").arg(failAt)
                                      : t.fault != Fault::None ? QStringLiteral(" in the undo of write %1 failing").arg(failAt)
                                                               : QString())
                                 .arg(t.lostAgain ? QStringLiteral(", lost again when written again") : QString());
        // A failed write is always told; a sync failing may be the date
        // stamp's alone, whose change goes on.
        if (!refused && t.fault != Fault::None && !afterSync)
            fail(QStringLiteral("%1: the change went through without a word").arg(when));
        if (refused && words.trimmed().isEmpty())
            fail(QStringLiteral("%1: refused without words").arg(when));
        // No other program touches the file here: the disk's loss is told
        // in the disk's words.
        if (toldOther)
            fail(QStringLiteral("%1: told as another program's writing (%2)").arg(when, words.left(300)));
        // The next opening, on a disk that keeps its writes; past the
        // commit point the change stays, and the words say so.
        check(p, refused && !keptTold ? before : after,
              keptTold  ? QStringLiteral("%1, told kept (%2)").arg(when, words.left(300))
              : refused ? QStringLiteral("%1, refused (%2)").arg(when, words.left(300))
                        : QStringLiteral("%1, told done").arg(when));
        ++r.lies;
    }
    m_path = saved;
    zz::store::CatalogFile::flushAll();
    QDir(d).removeRecursively();
}

bool Runner::allowed(const QStringList &store) const
{
    return std::find(m_allowed.begin(), m_allowed.end(), store) != m_allowed.end();
}

void Runner::checkOneOf(const QString &path, const Model &before, const Model &after, const QString &when)
{
    zz::store::CatalogFile::flushAll();
    QStringList store;
    try {
        store = dumpStore(path, nullptr);
    } catch (const ZError &e) {
        fail(QStringLiteral("%1: a fresh opening failed: %2").arg(when, e.description()));
    } catch (const Mismatch &x) {
        fail(QStringLiteral("%1: %2").arg(when, x.what));
    }
    const QStringList was = dumpModel(before), is = dumpModel(after);
    if (store != was && store != is && !allowed(store))
        fail(QStringLiteral("%1: neither the state before (%2) nor after (%3) nor one between")
                 .arg(when, firstDifference(store, was), firstDifference(store, is)));
    PathAs as(path);
    const qsizetype asked = m_boxes.asked.size();
    if (!basBackup::VerifyDataIntegrity())
        fail(QStringLiteral("%1: the integrity check failed: %2").arg(when, m_boxes.asked.mid(asked).join(u'/')));
}

// ---- whole-file operations -------------------------------------------------

// Compact, Backup or Save As of a catalogue holding `base`, alone in a
// folder of its own (the target in another), recorded call by call; with
// `strike`, one of its calls failing.
Runner::Whole Runner::runWhole(Kind kind, const QByteArray &base, const faults::Strike *strike, const Txn *t,
                               bool over)
{
    Whole w;
    w.root = freshDir();
    QDir().mkpath(w.root + QStringLiteral("/cat"));
    QDir().mkpath(w.root + QStringLiteral("/out"));
    w.catalogue = w.root + QStringLiteral("/cat/Zozivo.cd");
    putFile(w.catalogue, base);
    // An earlier backup under the target's name, which only a whole new
    // copy may replace: an empty catalogue of its own.
    if (over && kind != Kind::Compact) {
        const QString old = w.root + (kind == Kind::Backup ? QStringLiteral("/out/Backup.cd") : QStringLiteral("/out/Saved.cd"));
        {
            faults::Pause paused;
            PathAs as(old);
            classData made;
        }
        zz::store::CatalogFile::flushAll();
        w.oldTarget = dumpStore(old, nullptr);
        zz::store::CatalogFile::flushAll();
    }
    w.start = readTree(w.root);
    const QString saved = m_path;
    m_path = w.catalogue;
    PathAs as(w.catalogue);
    const qsizetype asked = m_boxes.asked.size();
    const qsizetype boxesToSend = m_boxes.toSend.size(), hostToSend = m_host.toSend.size();
    const int logged = m_errors.logged;
    QString toSend;
    {
        FsRecorder recorder(w.root);
        faults::reset();
        if (strike)
            faults::arm(*strike, t ? secondFor(t->fault, t->faultAt) : faults::Strike{});
        try {
            switch (kind) {
            case Kind::Compact:
                // The file it replaces is kept under this name.
                w.target = w.root + QStringLiteral("/cat/Zozivo.bak");
                basBackup::CompactDataFiles();
                w.done = m_boxes.asked.mid(asked).contains(QStringLiteral("Data Compaction Successful"));
                break;
            case Kind::Backup:
                w.target = w.root + QStringLiteral("/out/Backup.cd");
                m_dialogs.answer = w.target;
                basBackup::BackupDataFiles();
                w.done = m_boxes.asked.mid(asked).contains(QStringLiteral("Data Backup Successful"));
                break;
            default:
                w.target = w.root + QStringLiteral("/out/Saved.cd");
                m_dialogs.answer = w.target;
                w.done = !basBackup::SaveAsDataFiles().isEmpty();
                break;
            }
        } catch (const ZError &e) {
            w.refused = true;
            w.words = zz::userText(e);
            if (!zz::isStoreRefusal(e))
                toSend = e.description();
        }
        m_dialogs.answer.clear();
        w.fired = strike && faults::fired();
        w.syncFailed = strike && strike->call == faults::Call::Sync && faults::fired();
        w.calls = countCalls();
        w.events = std::move(recorder.events);
        w.calls[size_t(faults::Call::Write)] = recorder.writes;
        faults::reset();
    }
    m_path = saved;
    zz::store::CatalogFile::flushAll();
    const QStringList told = m_boxes.asked.mid(asked);
    if (!w.done && !w.refused) {
        w.refused = !told.isEmpty();
        w.words = told.join(u'/');
    }
    // Written and put in place, but the disk did not confirm it will last:
    // said so in the operation's own words, never as done.
    const QString placed = kind == Kind::Compact ? QStringLiteral("The catalog %1 was compacted").arg(w.catalogue)
                           : kind == Kind::Backup ? QStringLiteral("The backup %1 was written").arg(w.target)
                                                  : QStringLiteral("The catalog was saved as %1").arg(w.target);
    if (told.join(u'/').contains(placed + QStringLiteral(", but the disk did not confirm"))) {
        w.unconfirmed = true;
        w.done = false;
        w.words = told.join(u'/');
    }
    // Nothing put in place is never told written: a work file's commit that
    // the disk did not confirm stops the operation, which says so.
    if (!w.done && !w.unconfirmed && (told.join(u'/') + u'/' + w.words).contains(QLatin1String("was written, but")))
        fail(QStringLiteral("%1 of a catalogue: told written, and not put in place: %2")
                 .arg(QLatin1String(kind == Kind::Compact ? "a compaction" : kind == Kind::Backup ? "a backup" : "Save As"),
                      (told.join(u'/') + u'/' + w.words).left(300)));
    // The disk's failure is never told as another program's: nothing else
    // touches these files.
    if (w.fired && strike->call == faults::Call::Read
        && (told.join(u'/') + u'/' + w.words).contains(QLatin1String("by another program")))
        fail(QStringLiteral("%1 of a catalogue: the disk's failure told as another program's: %2")
                 .arg(QLatin1String(kind == Kind::Compact ? "a compaction" : kind == Kind::Backup ? "a backup" : "Save As"),
                      (told.join(u'/') + u'/' + w.words).left(300)));
    // A sync that failed leaves nothing the disk confirmed: never told done
    // as if it had (at most, written and in place but not confirmed).
    if (w.done && w.syncFailed)
        fail(QStringLiteral("%1 of a catalogue: told done, though a sync failed (told: %2)")
                 .arg(QLatin1String(kind == Kind::Compact ? "a compaction" : kind == Kind::Backup ? "a backup" : "Save As"),
                      told.join(u'/')));
    if (toSend.isEmpty() && m_boxes.toSend.size() > boxesToSend)
        toSend = m_boxes.toSend.mid(boxesToSend).join(u'/');
    if (toSend.isEmpty() && m_host.toSend.size() > hostToSend)
        toSend = m_host.toSend.mid(hostToSend).join(u'/');
    if (toSend.isEmpty() && m_errors.logged > logged)
        toSend = QStringLiteral("(logged)");
    if (!toSend.isEmpty())
        fail(QStringLiteral("%1 of a catalogue: an error to send: %2 (told: %3)")
                 .arg(QLatin1String(kind == Kind::Compact ? "a compaction" : kind == Kind::Backup ? "a backup" : "Save As"),
                      toSend, told.join(u'/')));
    return w;
}

// Every catalogue the operation leaves under `root` (the one it read, the
// target, the file kept as .bak) opens whole and holds the model; the one
// read is never without a file under its name. `end`: the state the
// operation left as it returned (else a crash's).
void Runner::judgeWhole(const Whole &w, const QString &root, const Model &m, const QString &when, bool end)
{
    const QStringList expected = dumpModel(m);
    const QString catalogue = root + QStringLiteral("/cat/Zozivo.cd");
    if (!QFileInfo(catalogue).isFile())
        fail(QStringLiteral("%1: no file under the catalogue's name").arg(when));
    const QStringList files = QDir(root + QStringLiteral("/cat")).entryList(QDir::Files)
                              + QDir(root + QStringLiteral("/out")).entryList(QDir::Files);
    for (const QString &name : files) {
        if (!name.endsWith(QLatin1String(".cd")) && !name.endsWith(QLatin1String(".bak")))
            continue; // journals, work files and lock files: judged by the openings
        if (name.startsWith(QLatin1String("~Temp_cd")))
            continue;
        const QString in = QFileInfo(root + QStringLiteral("/cat/") + name).exists() ? QStringLiteral("/cat/")
                                                                                    : QStringLiteral("/out/");
        const QString path = root + in + name;
        QStringList store;
        try {
            store = dumpStore(path, nullptr);
        } catch (const ZError &e) {
            fail(QStringLiteral("%1: %2 does not open: %3").arg(when, name, e.description()));
        } catch (const Mismatch &x) {
            fail(QStringLiteral("%1: %2: %3").arg(when, name, x.what));
        }
        // The earlier backup stays as it was until the new one takes its name.
        const bool earlier = !w.oldTarget.isEmpty() && name == QFileInfo(w.target).fileName() && store == w.oldTarget
                             && store != expected;
        if (store != expected && !earlier)
            fail(QStringLiteral("%1: %2 is not the catalogue: %3").arg(when, name, firstDifference(store, expected)));
        if (end && earlier && (w.done || w.unconfirmed))
            fail(QStringLiteral("%1: told done, and %2 holds the earlier backup still").arg(when, name));
        zz::store::CatalogFile::flushAll();
    }
    if (end && (w.done || w.unconfirmed) && !w.target.isEmpty() && !QFileInfo(w.target).isFile())
        fail(QStringLiteral("%1: told done, and no file at %2 [%3]").arg(when, w.target, w.words));
}

void Runner::wholeCrashesAndFaults(const Txn &t, const QByteArray &base, const Model &m, Result &r, int at)
{
    const Kind kind = t.ops[0].kind;
    const bool over = t.ops[0].a % 2 == 1;
    const QString name = QLatin1String(kindName(kind));
    // Every prefix of a run's calls (sampled where there are many), each
    // with the next write torn: what a crash at that point leaves.
    const auto crashes = [&](const Whole &w, const QString &what) {
        const size_t n = w.events.size();
        std::vector<size_t> prefixes;
        if (int(n + 1) <= m_s.maxPrefixes) {
            for (size_t k = 0; k <= n; ++k)
                prefixes.push_back(k);
        } else {
            for (int i = 0; i < m_s.maxPrefixes; ++i)
                prefixes.push_back(size_t(double(i) * double(n) / double(m_s.maxPrefixes - 1)));
        }
        for (size_t k : prefixes) {
            for (bool torn : {false, true}) {
                if (torn && (k >= n || w.events[k].kind != FsEvent::Write || w.events[k].bytes.size() < 2))
                    continue;
                const QString root = freshDir();
                writeTree(root, replay(w.start, w.events, k, torn));
                QDir().mkpath(root + QStringLiteral("/cat"));
                QDir().mkpath(root + QStringLiteral("/out"));
                judgeWhole(w, root, m,
                           QStringLiteral("%1, crash after call %2 of %3%4")
                               .arg(what)
                               .arg(k)
                               .arg(n)
                               .arg(torn ? QStringLiteral(" and half the next") : QString()),
                           false);
                ++r.crashStates;
                QDir(root).removeRecursively();
            }
        }
        if (qEnvironmentVariableIsSet("ZZ_MODEL_TRACE"))
            std::fprintf(stderr, "TRACE whole %s: %zu calls recorded, their crash states judged\n", qPrintable(what), n);
    };
    const Whole clean = runWhole(kind, base, nullptr, &t, over);
    if (!clean.done)
        fail(QStringLiteral("transaction %1: %2 was not done: %3").arg(at).arg(name, clean.words));
    judgeWhole(clean, clean.root, m, QStringLiteral("transaction %1 (%2 on its own)").arg(at).arg(name), true);
    if (t.crash)
        crashes(clean, QStringLiteral("transaction %1 (%2)").arg(at).arg(name));
    QDir(clean.root).removeRecursively();
    if (t.fault != Fault::None) {
        const int made = clean.calls[size_t(callOf(t.fault))];
        if (made <= 0)
            return;
        std::vector<faults::Strike> strikes{strikeFor(t.fault, t.faultAt, made)};
        // And the last sync, the folder's that makes the renames last, which
        // a random pick seldom meets: its calls are the clean run's, so no
        // crash states of its own.
        if (t.fault == Fault::SyncFails && strikes[0].at != made) {
            faults::Strike last;
            last.call = faults::Call::Sync;
            last.at = made;
            last.error = EIO;
            strikes.push_back(last);
        }
        for (const faults::Strike &strike : strikes) {
            const Whole w = runWhole(kind, base, &strike, &t, over);
            const QString when = QStringLiteral("transaction %1 (%2) with call kind %3 number %4 failing (errno %5)")
                                     .arg(at)
                                     .arg(name)
                                     .arg(int(strike.call))
                                     .arg(strike.at)
                                     .arg(strike.error);
            if (!w.done && w.words.trimmed().isEmpty())
                fail(QStringLiteral("%1: not done, and nothing told").arg(when));
            judgeWhole(w, w.root, m, when, true);
            if (qEnvironmentVariableIsSet("ZZ_MODEL_TRACE"))
                std::fprintf(stderr, "TRACE whole %s fault %d call %d errno %d done %d: %s\n", qPrintable(name),
                             int(t.fault), int(strike.call), strike.error, w.done, qPrintable(w.words.left(160)));
            ++r.faults;
            // The failure's own way (an undo, a copy where names cannot be
            // exchanged) crashed at every point too.
            if (t.crash && &strike == &strikes[0])
                crashes(w, when);
            QDir(w.root).removeRecursively();
        }
    }
}

// ---- between openings --------------------------------------------------------

void Runner::keepForOpenings(DiskModel disk, const QByteArray &base, const Model &before, const Model &after)
{
    // The state before the transaction before: an older copy a user kept.
    if (!m_prevBase.isEmpty()) {
        m_olderBytes = m_prevBase;
        m_olderModel = m_prevBefore;
        m_haveOlder = true;
    }
    m_prevDisk = std::move(disk);
    m_prevCatalogue = Calls::catalogue;
    m_prevBase = base;
    m_prevBefore = before;
    m_prevAfter = after;
}

void Runner::openings(const Txn &t, const Model &model, int at)
{
    zz::store::CatalogFile::flushAll();
    OpeningsStart st;
    st.catalogue = fileBytes(m_path);
    st.was = st.is = dumpModel(model);
    if (t.ops[0].a > 0 && m_prevDisk.events() > 0) {
        // The crash states of the transaction before that left its journal.
        std::vector<std::pair<QByteArray, std::optional<QByteArray>>> states;
        // Just before each sync, every write before it landed: part of the
        // change written, its journal beside it.
        // Part of it differs from the file as that journal's change found
        // it: as it stood at the last cut without a journal (a date stamp or
        // an earlier change of the transaction, synced before it), else as
        // the transaction found it.
        QByteArray found = m_prevBase;
        for (size_t k : m_prevDisk.cuts()) {
            const DiskModel::Pending pend = m_prevDisk.pending(k);
            DiskModel::Landing all;
            all.kinds.assign(pend.data, DiskModel::Landing::Whole);
            all.cuts.assign(pend.data, 0);
            all.names = pend.names;
            const DiskModel::Files files = m_prevDisk.crashState(k, all);
            const auto cat = files.find(m_prevCatalogue), jnl = files.find(m_prevCatalogue + "-journal");
            if (cat == files.end())
                continue;
            if (jnl == files.end() || jnl->second.isEmpty())
                found = cat->second;
            else if (cat->second != found)
                states.emplace_back(cat->second, jnl->second);
        }
        if (!states.empty()) {
            const auto &[c, j] = states[(t.ops[0].a - 1) % states.size()];
            st.catalogue = c;
            st.journal = j;
            st.was = dumpModel(m_prevBefore);
            st.is = dumpModel(m_prevAfter);
        }
    }
    // Another catalogue, and a new one, made as the program makes them.
    {
        const QString d = freshDir();
        const QString fresh = d + QStringLiteral("/New.cd");
        const QString other = d + QStringLiteral("/Other.cd");
        {
            PathAs as(fresh);
            classData made;
        }
        {
            PathAs as(other);
            classData d2;
            zz::store::Transaction tx(d2);
            CategoryTransfer c;
            c.Name = QStringLiteral("another catalogue's category");
            c.IconKey = QStringLiteral("i_0006");
            basClasses::recCatAppend(d2, c);
            tx.commit();
        }
        zz::store::CatalogFile::flushAll();
        st.newDump = dumpStore(fresh, nullptr);
        st.other = fileBytes(other);
        st.otherDump = dumpStore(other, nullptr);
        st.older = m_haveOlder ? m_olderBytes : fileBytes(fresh);
        st.olderDump = m_haveOlder ? dumpModel(m_olderModel) : st.newDump;
        zz::store::CatalogFile::flushAll();
        QDir(d).removeRecursively();
    }
    OpeningsHooks hooks;
    hooks.dump = [this](const QString &p) { return dumpStore(p, nullptr); };
    m_boxesSeen = m_boxes.asked.size();
    m_noticesSeen = m_host.notices.size();
    hooks.boxes = [this] {
        QStringList out = m_boxes.asked.mid(m_boxesSeen);
        for (size_t i = m_noticesSeen; i < m_host.notices.size(); ++i)
            out << zz::noticeText(m_host.notices[i]);
        m_boxesSeen = m_boxes.asked.size();
        m_noticesSeen = m_host.notices.size();
        return out;
    };
    // Every sequence on both kinds of disk, lock calls working and failing
    // (where the two processes of a pair differ, each order).
    struct Disk
    {
        bool noIds, noLocks;
    };
    const Disk disks[] = {{m_s.noLastingIds, m_s.noLocks},
                          {!m_s.noLastingIds, m_s.noLocks},
                          {m_s.noLastingIds, !m_s.noLocks},
                          {!m_s.noLastingIds, !m_s.noLocks}};
    for (const Disk &disk : disks) {
        Settings s = m_s;
        s.noLastingIds = disk.noIds;
        s.noLocks = disk.noLocks;
        zz::store::CatalogFile::setNoLastingIds(disk.noIds);
        const QString d = freshDir();
        const QString failure =
            runOpenings(t, s, d, st, hooks,
                        QStringLiteral("transaction %1 (%2, %3)")
                            .arg(at)
                            .arg(disk.noIds ? QStringLiteral("no lasting file numbers") : QStringLiteral("lasting file numbers"),
                                 QStringLiteral("lock calls ") + lockCallsText(s)));
        zz::store::CatalogFile::flushAll();
        zz::store::CatalogFile::setNoLastingIds(m_s.noLastingIds);
        QDir(d).removeRecursively();
        if (!failure.isEmpty())
            fail(failure);
    }
}

Result Runner::run(const Sequence &seq)
{
    Result r;
    zz::store::CatalogFile::setCacheLimits(m_s.resident, m_s.readAhead);
    // Syncs that do nothing (what a sync promises is what the crash states
    // model), reads and the maintenance file operations, failing on cue.
    faults::installSeams();
    // Refusals told as the program tells them, errors to send seen.
    zz::installCatalogueTexts();
    zz::setErrorHost(&m_errors);
    zz::store::CatalogFile::setNoLastingIds(m_s.noLastingIds);
    zz::SettingsStore::instance().setFile(m_dir + QStringLiteral("/Zozivo.conf"));
    zz::folders::setOverride({m_dir}, m_dir);
    zz::setMsgBoxService(&m_boxes);
    zz::setCommonDialogs(&m_dialogs);
    zz::store::setHost(&m_host);
    struct Restore
    {
        ~Restore()
        {
            Calls::uninstall();
            zz::store::CatalogFile::flushAll();
            zz::store::CatalogFile::setCacheLimits(0, true);
            faults::uninstallSeams();
            zz::setErrorWording(nullptr);
            zz::setErrorHost(nullptr);
            zz::store::CatalogFile::setNoLastingIds(false);
            zz::setMsgBoxService(nullptr);
            zz::setCommonDialogs(nullptr);
            zz::store::setHost(nullptr);
            zz::folders::setOverride({}, {});
            zz::SettingsStore::instance().setFile(QString());
            zz::CatalogPath.clear();
        }
    } restore;
    m_path = freshDir() + QStringLiteral("/Zozivo.cd");
    zz::CatalogPath = m_path;
    Model model;
    int at = 0;
    try {
        {
            classData made;
        }
        for (const Txn &t : seq) {
            zz::store::CatalogFile::flushAll();
            if (isOpenings(t)) {
                openings(t, model, at);
                ++r.transactions;
                ++at;
                continue;
            }
            const Model before = model;
            const QByteArray base = fileBytes(m_path);
            Model after = model;
            const QString when = QStringLiteral("after transaction %1").arg(at);
            int writes = 0;
            DiskModel disk;
            CallCounts calls{};
            // A merge is judged as a change: its crash states, its faults.
            const bool merge = t.ops.size() == 1 && t.ops[0].kind == Kind::Merge;
            m_allowed.clear();
            try {
                CallsInstalled installed(m_path, t.crash && (!between(t) || merge));
                applyTxn(t, after);
                writes = Calls::writes;
                calls = countCalls();
                disk = std::move(Calls::disk);
            } catch (const ZError &e) {
                fail(QStringLiteral("transaction %1 was refused: %2").arg(at).arg(e.description()));
            }
            if (m_s.check || at + 1 == int(seq.size())) {
                if (between(t))
                    check(m_path, after, when, &after);
                else
                    check(m_path, after, when);
            } else if (between(t)) {
                check(m_path, after, when, &after);
            }
            if (!between(t) || merge) {
                if (t.crash)
                    replayCrashes(t, disk, before, after, r, at);
                if (t.fault != Fault::None)
                    runFault(t, base, before, after, writes, calls, r, at);
                if ((t.lie == Lie::OldBytes || t.lie == Lie::Zeros) && writes > 0 && !merge)
                    runLie(t, base, before, after, writes, calls, r, at);
            } else if (t.crash || t.fault != Fault::None) {
                // Compact, Backup, Save As: from the same start, recorded.
                wholeCrashesAndFaults(t, base, after, r, at);
            }
            keepForOpenings(std::move(disk), base, before, after);
            model = std::move(after);
            ++r.transactions;
            ++at;
        }
    } catch (const Mismatch &x) {
        r.ok = false;
        r.failure = x.what;
        r.failedAt = at;
    } catch (const ZError &e) {
        r.ok = false;
        r.failure = QStringLiteral("transaction %1: %2").arg(at).arg(e.description());
        r.failedAt = at;
    } catch (const std::exception &e) {
        r.ok = false;
        r.failure = QStringLiteral("transaction %1: %2").arg(at).arg(QString::fromLocal8Bit(e.what()));
        r.failedAt = at;
    }
    r.lies += m_lies;
    return r;
}

const char *kindName(Kind k)
{
    if (const char *name = openingKindName(k))
        return name;
    static const char *names[] = {"scan", "rescan", "delete", "rename", "cd-notes", "cd-extra", "dir-info",
                                  "file-info", "move", "cat-add", "cat-rename", "cat-delete", "password", "walk",
                                  "walk-back", "tree", "search", "engine-scan", "compact", "backup", "save-as", "merge"};
    return names[size_t(k)];
}

Op randomOp(Rng &rng, bool big)
{
    // Edits and reads weighted as a user's session has them.
    static const Kind inside[] = {Kind::Scan,     Kind::Scan,    Kind::Rescan,    Kind::Delete,   Kind::Rename,
                                  Kind::Rename,   Kind::CdNotes, Kind::CdNotes,   Kind::CdExtra,  Kind::DirInfo,
                                  Kind::FileInfo, Kind::FileInfo, Kind::Move,     Kind::CatAdd,   Kind::CatRename,
                                  Kind::CatDelete, Kind::Password, Kind::Walk,    Kind::Walk,     Kind::WalkBack,
                                  Kind::Tree,     Kind::Tree,    Kind::Search,    Kind::EngineScan};
    Op op;
    op.kind = inside[rng.below(sizeof inside / sizeof inside[0])];
    op.a = rng.next();
    op.b = rng.next();
    op.c = rng.next();
    // Large scans only now and then.
    if (op.kind == Kind::Scan && !big && op.a % 16 == 14)
        op.a ^= 1;
    return op;
}

// Crash states and faults judge one change: the state before it or after.
// Several changes of their own leave states between.
Txn oneChange(Txn t)
{
    if (!t.outer && t.ops.size() > 1) {
        t.crash = false;
        t.fault = Fault::None;
        t.lie = Lie::None;
        t.unstamped = false;
        t.lostAgain = false;
    }
    return t;
}

} // namespace

Sequence generate(uint64_t seed, int transactions, const Settings &settings)
{
    Rng rng{seed};
    // The date stamp and the lost writes from a stream of their own: the
    // changes of a seed stay what they were.
    Rng more{mix(seed ^ 0x6c6f7374ull)};
    // The files handled between openings draw on numbers of their own: the
    // changes of a seed stay those it always had.
    Rng handling{seed ^ 0x6f70656e696e6773ull};
    // Whether a lost write's run starts from an earlier build's catalogue:
    // a stream of its own too.
    Rng older{mix(seed ^ 0x6f6c646572ull)};
    // A lost write after a sync failing, and one lost each time it is
    // written again: a stream of its own as well.
    Rng again{mix(seed ^ 0x616761696eull)};
    const std::function<uint32_t()> next = [&handling] { return handling.next(); };
    Sequence s;
    for (int i = 0; i < transactions; ++i) {
        Txn t;
        const uint32_t pick = rng.below(100);
        if (i > 0 && pick < 8) {
            static const Kind whole[] = {Kind::Compact, Kind::Backup, Kind::SaveAs, Kind::Merge};
            t.ops.push_back({whole[rng.below(4)], rng.next(), rng.next(), rng.next()});
            t.outer = false;
            t.crash = rng.below(3) == 0;
            if (rng.below(3) == 0) {
                t.fault = Fault(1 + rng.below(uint32_t(Fault::Last)));
                t.faultAt = rng.next();
            }
            s.push_back(t);
            continue;
        }
        // From one edit to many, with the reads between them.
        const uint32_t size = rng.below(10);
        const int ops = size < 4 ? 1 : size < 8 ? 2 + int(rng.below(8)) : 10 + int(rng.below(50));
        const bool big = rng.below(6) == 0;
        for (int k = 0; k < ops; ++k)
            t.ops.push_back(randomOp(rng, big));
        t.outer = ops > 1 ? rng.below(5) != 0 : rng.below(2) == 0;
        t.crash = rng.below(4) == 0;
        if (rng.below(4) == 0) {
            t.fault = Fault(1 + rng.below(uint32_t(Fault::Last)));
            t.faultAt = rng.next();
        }
        t.stamp = more.below(4) == 0;
        if (more.below(4) == 0 && settings.lies) {
            // Mostly in the change (and its undo, where a write fails too),
            // else in the opening after a power cut.
            t.lie = Lie(1 + more.below(4));
            if (!t.crash && (t.lie == Lie::OldAtOpening || t.lie == Lie::ZerosAtOpening))
                t.lie = Lie(int(t.lie) - 2);
            t.lieAt = more.next();
            t.unstamped = older.below(4) == 0;
            if (t.lie == Lie::OldBytes || t.lie == Lie::Zeros) {
                if (t.fault == Fault::None && again.below(4) == 0) {
                    t.fault = Fault::SyncFails;
                    t.faultAt = again.next();
                }
                t.lostAgain = t.fault != Fault::None && again.below(2) == 0;
            }
        }
        s.push_back(oneChange(t));
        // After a crash, and now and then between changes.
        if (s.back().crash ? handling.below(4) != 0 : handling.below(6) == 0)
            s.push_back(randomOpenings(next, s.back().crash));
    }
    return s;
}

Sequence decode(const uint8_t *data, size_t size)
{
    Sequence s;
    size_t i = 0;
    auto byte = [&]() -> uint32_t { return i < size ? data[i++] : 0; };
    auto word = [&]() -> uint32_t { return byte() | byte() << 8 | byte() << 16 | byte() << 24; };
    while (i < size && s.size() < 12) {
        Txn t;
        const uint32_t head = byte();
        const int ops = 1 + int(head & 15);
        t.outer = head & 16;
        t.crash = head & 32;
        if (head & 64) {
            t.fault = Fault(1 + byte() % uint32_t(Fault::Last));
            // One byte, as inputs were made: it chooses the system's words too.
            const uint32_t at = byte();
            t.faultAt = at | at << 20 | at << 24;
        }
        if (head & 128) {
            const uint32_t lie = byte();
            t.lie = Lie(lie % 5);
            t.stamp = lie & 16;
            t.unstamped = lie & 32;
            t.lieAt = byte();
        }
        // The kinds by the numbers inputs were made with, the scan engine's last.
        static const Kind byNumber[] = {Kind::Scan,     Kind::Rescan,    Kind::Delete,    Kind::Rename,  Kind::CdNotes,
                                        Kind::CdExtra,  Kind::DirInfo,   Kind::FileInfo,  Kind::Move,    Kind::CatAdd,
                                        Kind::CatRename, Kind::CatDelete, Kind::Password, Kind::Walk,    Kind::WalkBack,
                                        Kind::Tree,     Kind::Search,    Kind::Compact,   Kind::Backup,  Kind::SaveAs,
                                        Kind::Merge,    Kind::EngineScan, Kind::From,    Kind::Mv,      Kind::Cp,
                                        Kind::CpA,      Kind::CpPair,    Kind::PutOlder,  Kind::PutOther, Kind::PutText,
                                        Kind::Rm,       Kind::LoseHeader, Kind::Open,    Kind::LoseMarker};
        static_assert(sizeof byNumber / sizeof byNumber[0] == size_t(Kind::Count));
        for (int k = 0; k < ops && i < size; ++k) {
            Op op;
            op.kind = byNumber[byte() % uint32_t(Kind::Count)];
            op.a = word();
            op.b = word();
            op.c = byte();
            if (isOpeningKind(op.kind)) {
                if (!t.ops.empty())
                    continue;
                t = randomOpenings([&] { return word(); }, op.a % 2 == 1);
                break;
            }
            if (op.kind >= Kind::Compact) {
                if (!t.ops.empty())
                    continue;
                t.ops.push_back(op);
                t.outer = false;
                break;
            }
            t.ops.push_back(op);
        }
        if (!t.ops.empty())
            s.push_back(oneChange(t));
    }
    return s;
}

QString describe(const Sequence &sequence)
{
    QStringList lines;
    int i = 0;
    for (const Txn &t : sequence) {
        QStringList ops;
        for (const Op &op : t.ops)
            ops << QStringLiteral("%1(%2,%3,%4)").arg(QLatin1String(kindName(op.kind))).arg(op.a).arg(op.b).arg(op.c);
        QString flags;
        if (t.outer)
            flags += QStringLiteral(" outer");
        if (t.crash)
            flags += QStringLiteral(" crash");
        if (t.fault != Fault::None)
            flags += QStringLiteral(" fault%1@%2").arg(int(t.fault)).arg(t.faultAt);
        if (t.stamp)
            flags += QStringLiteral(" stamp");
        if (t.lie != Lie::None)
            flags += QStringLiteral(" lie%1@%2").arg(int(t.lie)).arg(t.lieAt);
        if (t.unstamped)
            flags += QStringLiteral(" unstamped");
        if (t.lostAgain)
            flags += QStringLiteral(" again");
        lines << QStringLiteral("T%1%2: %3").arg(i++).arg(flags, ops.join(QStringLiteral(" ")));
    }
    return lines.join(u'\n');
}

Sequence parse(const QString &text)
{
    Sequence s;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        Txn t;
        t.outer = false;
        for (const QString &flag : line.left(colon).split(u' ', Qt::SkipEmptyParts).mid(1)) {
            if (flag == QLatin1String("outer"))
                t.outer = true;
            else if (flag == QLatin1String("crash"))
                t.crash = true;
            else if (flag == QLatin1String("stamp"))
                t.stamp = true;
            else if (flag == QLatin1String("unstamped"))
                t.unstamped = true;
            else if (flag == QLatin1String("again"))
                t.lostAgain = true;
            else if (flag.startsWith(QLatin1String("fault"))) {
                t.fault = Fault(flag.mid(5).section(u'@', 0, 0).toInt());
                t.faultAt = flag.section(u'@', 1).toUInt();
            } else if (flag.startsWith(QLatin1String("lie"))) {
                t.lie = Lie(flag.mid(3).section(u'@', 0, 0).toInt());
                t.lieAt = flag.section(u'@', 1).toUInt();
            }
        }
        for (const QString &op : line.mid(colon + 1).split(u' ', Qt::SkipEmptyParts)) {
            const QString name = op.section(u'(', 0, 0);
            const QStringList args = op.section(u'(', 1).chopped(1).split(u',');
            for (int k = 0; k < int(Kind::Count); ++k)
                if (name == QLatin1String(kindName(Kind(k))) && args.size() == 3)
                    t.ops.push_back({Kind(k), args[0].toUInt(), args[1].toUInt(), args[2].toUInt()});
        }
        s.push_back(t);
    }
    return s;
}

Result run(const Sequence &sequence, const Settings &settings, const QString &dir)
{
    Runner runner(settings, dir);
    return runner.run(sequence);
}

Sequence shrink(const Sequence &failing, const Settings &settings, const QString &dir, Result &failure)
{
    int tries = 0;
    auto fails = [&](const Sequence &s) {
        const QString d = dir + QStringLiteral("/shrink%1").arg(++tries);
        QDir().mkpath(d);
        Result r = run(s, settings, d);
        QDir(d).removeRecursively();
        if (!r.ok)
            failure = r;
        return !r.ok;
    };
    Sequence best = failing;
    if (failure.failedAt >= 0 && size_t(failure.failedAt) + 1 < best.size())
        best.resize(size_t(failure.failedAt) + 1);
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t i = best.size(); i-- > 0;) {
            Sequence s = best;
            s.erase(s.begin() + ptrdiff_t(i));
            if (!s.empty() && fails(s)) {
                best = s;
                progress = true;
            }
        }
        for (size_t i = 0; i < best.size(); ++i) {
            for (size_t k = best[i].ops.size(); k-- > 0 && best[i].ops.size() > 1;) {
                Sequence s = best;
                s[i].ops.erase(s[i].ops.begin() + ptrdiff_t(k));
                if (fails(s)) {
                    best = s;
                    progress = true;
                }
            }
        }
        // A transaction's crash states and fault kept only where they matter.
        const auto without = [&](size_t i, auto clear) {
            Sequence s = best;
            clear(s[i]);
            if (fails(s)) {
                best = s;
                progress = true;
            }
        };
        for (size_t i = 0; i < best.size(); ++i) {
            if (best[i].crash)
                without(i, [](Txn &t) { t.crash = false; });
            if (best[i].fault != Fault::None)
                without(i, [](Txn &t) { t.fault = Fault::None; });
            if (best[i].lie != Lie::None)
                without(i, [](Txn &t) { t.lie = Lie::None; });
            if (best[i].stamp)
                without(i, [](Txn &t) { t.stamp = false; });
            if (best[i].unstamped)
                without(i, [](Txn &t) { t.unstamped = false; });
            if (best[i].lostAgain)
                without(i, [](Txn &t) { t.lostAgain = false; });
        }
    }
    return best;
}

} // namespace zz::storemodel
