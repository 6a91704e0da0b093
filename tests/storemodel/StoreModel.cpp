#include "StoreModel.h"

#include "Openings.h"

#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "scan/StoreScanCatalog.h"
#include "services/CommonDialogs.h"
#include "shellbase/CatalogueHold.h"
#include "store/CatalogFile.h"
#include "store/ClassFile.h"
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
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zz::storemodel {

namespace {

// ---- what a catalogue holds ------------------------------------------------

struct MZip
{
    QString name, path;
};
struct MFile
{
    int32_t id = 0;
    QString name, notes, extra;
    double size = 0;
    std::vector<MZip> zips;
};
struct MDir
{
    int32_t id = 0;
    QString path, name, notes, extra;
    std::vector<MFile> files;
};
struct MMedium
{
    int32_t id = 0;
    QString name, notes, extra;
    int cat = 0; // a category's serial, 0: none
    uint64_t seed = 0; // what its scan found (a rescan finds much the same)
    int files = 0, dirs = 0;
    std::vector<MDir> dirsInOrder; // as appended: each folder before those inside it
};
struct MCat
{
    int serial = 0;
    int32_t id = 0;
    QString name;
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
    double size = 0;
    std::vector<MZip> zips;
};
struct GenDir
{
    QString path, name;
    std::vector<GenFile> files;
    std::vector<size_t> subs;
};

// The folders (index 0 the root) of a medium: the same seed gives the same
// folders and the same first files, as a disc scanned again does.
std::vector<GenDir> makeTree(uint64_t seed, int files, int dirs)
{
    Rng rng{seed};
    std::vector<GenDir> out(size_t(std::max(dirs, 1)));
    out[0].path = QStringLiteral("\\");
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
        switch ((r >> 12) % 10) {
        case 0: {
            f.name = QStringLiteral("a%1.zip").arg(k);
            const int n = 1 + int((r >> 16) % 5);
            for (int z = 0; z < n; ++z)
                f.zips.push_back({QStringLiteral("z%1-%2.dat").arg(k).arg(z), QStringLiteral("in\\zip%1\\").arg(z)});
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
        asked << r.prompt;
        if (r.prompt.startsWith(QLatin1String("Compact Data Files")))
            return zz::ResultYes;
        return r.style == zz::OkOnly ? zz::ResultOk : zz::ResultCancel;
    }
    QStringList asked;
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

class Host : public zz::store::IStoreHost
{
public:
    void notice(const zz::store::StoreNotice &n) override { notices.push_back(n); }
    std::vector<zz::store::StoreNotice> notices;
};

// ---- the file calls: recorded, or failing on cue ---------------------------

struct Io
{
    enum Kind { Write, Truncate, Remove, Create } kind;
    std::string file;
    int64_t offset = 0;
    QByteArray bytes;
};

std::string fdPath(int fd)
{
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

struct Calls
{
    static inline bool recording = false;
    static inline std::vector<Io> log;
    static inline std::string catalogue, journal;
    static inline int writes = 0;
    static inline int failAt = 0, failAgainAt = 0;
    static inline Fault fault = Fault::None;
    static inline bool fired = false;

    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        ++writes;
        if (fault != Fault::None && failAt > 0 && writes >= failAt) {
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
        if (recording) {
            const std::string f = fdPath(fd);
            if (f == catalogue || f == journal) {
                QByteArray b;
                for (int i = 0; i < count; ++i)
                    b.append(static_cast<const char *>(iov[i].iov_base), qsizetype(iov[i].iov_len));
                log.push_back({Io::Write, f, int64_t(offset), b});
            }
        }
        return ::pwritev(fd, iov, count, offset);
    }
    static int truncate(int fd, off_t length)
    {
        if (recording) {
            const std::string f = fdPath(fd);
            if (f == catalogue || f == journal)
                log.push_back({Io::Truncate, f, int64_t(length)});
        }
        return ::ftruncate(fd, length);
    }
    static int remove(const char *path)
    {
        if (recording && std::string(path) == journal)
            log.push_back({Io::Remove, journal});
        return ::unlink(path);
    }
    static int open(const char *path, int flags, mode_t mode)
    {
        const int fd = ::open(path, flags, mode);
        if (recording && fd >= 0 && (flags & O_CREAT) && std::string(path) == journal)
            log.push_back({Io::Create, journal, 0, {}});
        return fd;
    }
    static void install(const QString &path)
    {
        catalogue = QFileInfo(path).canonicalFilePath().toStdString();
        journal = catalogue + "-journal";
        log.clear();
        writes = 0;
        fired = false;
        zz::store::CatalogFile::setWriteCall(&write);
        zz::store::CatalogFile::setTruncateCall(&truncate);
        zz::store::CatalogFile::setRemoveCall(&remove);
        zz::store::CatalogFile::setOpenCall(&open);
    }
    static void uninstall()
    {
        recording = false;
        fault = Fault::None;
        failAt = failAgainAt = 0;
        zz::store::CatalogFile::setWriteCall(nullptr);
        zz::store::CatalogFile::setTruncateCall(nullptr);
        zz::store::CatalogFile::setRemoveCall(nullptr);
        zz::store::CatalogFile::setOpenCall(nullptr);
    }
};

struct CallsInstalled
{
    explicit CallsInstalled(const QString &path) { Calls::install(path); }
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

    void applyTxn(const Txn &t, Model &m);
    void applyOp(const Op &op, Model &m);
    void scan(Model &m, const Op &op, int rescanOf);
    void merge(Model &m, const Op &op);

    void replayCrashes(const std::vector<Io> &log, const QByteArray &base, const Model &before, const Model &after,
                       Result &r, int at);
    void runFault(const Txn &t, const QByteArray &base, const Model &before, int writes, Result &r, int at);
    QString freshDir();

    int32_t catId(const Model &m, int serial) const;

    // Between openings (Openings.h): the files handled and opened from the
    // committed state or a crash state of the transaction before.
    void openings(const Txn &t, const Model &model, int at);
    void keepForOpenings(std::vector<Io> log, const QByteArray &base, const Model &before, const Model &after);
    std::vector<Io> m_prevLog;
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
    Boxes m_boxes;
    Dialogs m_dialogs;
    Host m_host;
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
    PathAs as(path);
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
    } else {
        cd.seed = mix(op.c);
        scanSize(op.a, m_s, cd.files, cd.dirs);
        cd.name = QStringLiteral("m%1 ").arg(++m.serial) + text("disc ", op.b);
        cd.notes = text("notes ", op.b >> 5);
        cd.cat = m.cats.empty() || op.b % 3 == 0 ? 0 : m.cats[(op.b >> 2) % m.cats.size()].serial;
    }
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
    std::function<std::pair<int, int>(size_t)> walk = [&](size_t i) -> std::pair<int, int> {
        const GenDir &g = tree[i];
        zz::scan::DirValues dv;
        dv.CdId = cdId;
        dv.Name = g.name;
        dv.Path = g.path;
        dv.Notes = oldNotes.value(g.path + u'|' + g.name);
        dv.Date = 44000;
        const int32_t dirId = cat.appendDir(dv);
        MDir md;
        md.id = dirId;
        md.path = g.path;
        md.name = g.name;
        md.notes = dv.Notes;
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
            fv.Date = 44000;
            fv.Notes = oldNotes.value(g.path + u'|' + g.name + u'|' + gf.name);
            MFile mf;
            mf.id = cat.appendFile(fv);
            mf.name = gf.name;
            mf.notes = fv.Notes;
            mf.size = gf.size;
            if (!gf.zips.empty()) {
                cat.zipAppendStart();
                for (const MZip &z : gf.zips) {
                    zz::scan::ZipValues zv;
                    zv.CdId = cdId;
                    zv.DirId = dirId;
                    zv.FileId = mf.id;
                    zv.Name = z.name;
                    zv.Path = z.path;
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
        int nd = 0, nf = int(g.files.size());
        for (size_t s : g.subs) {
            const auto [sd, sf] = walk(s);
            nd += sd + 1;
            nf += sf;
        }
        cat.updateDirSize(cdId, dirId, 0, nd, nf, int(g.files.size()));
        return {nd, nf};
    };
    const auto [nd, nf] = walk(0);
    zz::scan::CdValues v;
    v.Id = cdId;
    v.Name = cd.name;
    v.Notes = cd.notes;
    v.Category = catId(m, cd.cat);
    v.NumOfFiles = nf;
    v.NumOfSubdirs = nd;
    v.LastScanned = 45000;
    v.MediaType = 3;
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
        PathAs as(other);
        {
            classData d;
            zz::store::Transaction tx(d);
            CategoryTransfer t;
            t.Name = QStringLiteral("c%1 merged").arg(++o.serial);
            t.IconKey = QStringLiteral("i_0006");
            o.cats.push_back({o.serial, basClasses::recCatAppend(d, t), t.Name, 0});
            tx.commit();
        }
        const int n = 1 + int(op.a % 3);
        for (int i = 0; i < n; ++i)
            scan(o, Op{Kind::Scan, (op.b + uint32_t(i) * 7) & ~uint32_t(0xF0), op.c + uint32_t(i), op.c * 3 + uint32_t(i)}, -1);
        check(other, o, QStringLiteral("the catalogue to merge"));
    }
    m.serial = o.serial;
    m_dialogs.answer = other;
    if (!basBackup::MergeExistingCatalog())
        fail(QStringLiteral("the merge merged nothing: %1").arg(m_boxes.asked.join(u'/')));
    m_dialogs.answer.clear();
    for (const MCat &c : o.cats)
        m.cats.push_back(c);
    for (const MMedium &cd : o.media)
        m.media.push_back(cd);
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
        if (info.Name != cd->name || info.Notes != cd->notes || info.Extra != cd->extra)
            fail(QStringLiteral("the properties of %1 read [%2]").arg(cd->name.left(80), info.Name.left(80)));
        if (op.kind == Kind::Rename)
            cd->name = cd->name.section(u' ', 0, 0) + QLatin1Char(' ') + text("renamed ", op.b);
        else
            cd->extra = text("extra ", op.b);
        basDatabase::UpdateCdInfo(cd->id, cd->name, info.Notes, cd->extra, info.IconKey);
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
            if (op.c % 3 == 1)
                f.name = QStringLiteral("g%1.txt").arg(++m.serial);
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
        classData d;
        zz::store::Transaction tx(d);
        CategoryTransfer t;
        t.Name = c.name;
        t.ParentId = catId(m, c.parent);
        t.IconKey = QStringLiteral("i_0006");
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
    case Kind::Compact:
        basBackup::CompactDataFiles();
        if (!m_boxes.asked.contains(QStringLiteral("Data Compaction Successful")))
            fail(QStringLiteral("the compaction did not succeed: %1").arg(m_boxes.asked.join(u'/')));
        break;
    case Kind::Backup: {
        const QString target = freshDir() + QStringLiteral("/Backup.cd");
        m_dialogs.answer = target;
        basBackup::BackupDataFiles();
        m_dialogs.answer.clear();
        check(target, m, QStringLiteral("the backup"));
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
    if (!t.outer) {
        for (const Op &op : t.ops)
            applyOp(op, m);
        return;
    }
    classData holder;
    zz::store::Transaction tx(holder);
    for (const Op &op : t.ops)
        applyOp(op, m);
    tx.commit();
}

bool between(const Txn &t)
{
    return (t.ops.size() == 1 && t.ops[0].kind >= Kind::Compact && !isOpeningKind(t.ops[0].kind)) || isOpenings(t);
}

// ---- crash states ----------------------------------------------------------

void Runner::replayCrashes(const std::vector<Io> &log, const QByteArray &base, const Model &before,
                           const Model &after, Result &r, int at)
{
    const QStringList was = dumpModel(before), is = dumpModel(after);
    std::vector<size_t> prefixes;
    const size_t n = log.size();
    if (int(n + 1) <= m_s.maxPrefixes) {
        for (size_t k = 0; k <= n; ++k)
            prefixes.push_back(k);
    } else {
        for (int i = 0; i < m_s.maxPrefixes; ++i)
            prefixes.push_back(size_t(double(i) * double(n) / double(m_s.maxPrefixes - 1)));
    }
    // The images of the prefix run on from one prefix to the next.
    QByteArray cat = base;
    std::optional<QByteArray> jnl;
    size_t applied = 0;
    for (size_t k : prefixes) {
        for (bool torn : {false, true}) {
            if (torn && (k >= n || log[k].kind != Io::Write || log[k].bytes.size() < 2))
                continue;
            auto apply = [](QByteArray &c, std::optional<QByteArray> &j, const Io &e, qsizetype limit) {
                const bool isCat = e.file == Calls::catalogue;
                if (e.kind == Io::Create) {
                    if (!j)
                        j = QByteArray();
                    return;
                }
                if (e.kind == Io::Remove) {
                    j.reset();
                    return;
                }
                QByteArray *img = isCat ? &c : (j ? &*j : nullptr);
                if (!img) {
                    j = QByteArray();
                    img = &*j;
                }
                if (e.kind == Io::Truncate) {
                    img->resize(qsizetype(e.offset), '\0');
                    return;
                }
                const QByteArray b = e.bytes.left(limit);
                if (img->size() < e.offset + b.size())
                    img->resize(qsizetype(e.offset + b.size()), '\0');
                std::memcpy(img->data() + e.offset, b.constData(), size_t(b.size()));
            };
            for (; applied < k; ++applied)
                apply(cat, jnl, log[applied], log[applied].bytes.size());
            QByteArray tornCat = cat;
            std::optional<QByteArray> tornJnl = jnl;
            if (torn)
                apply(tornCat, tornJnl, log[k], log[k].bytes.size() / 2 / 512 * 512 + (log[k].bytes.size() < 1024 ? 1 : 0));
            const QString d = freshDir();
            const QString p = d + QStringLiteral("/Zozivo.cd");
            putFile(p, tornCat);
            if (tornJnl)
                putFile(p + QStringLiteral("-journal"), *tornJnl);
            const QString when = QStringLiteral("transaction %1, crash after write %2 of %3%4")
                                     .arg(at)
                                     .arg(k)
                                     .arg(n)
                                     .arg(torn ? QStringLiteral(" and half the next") : QString());
            QStringList store;
            try {
                store = dumpStore(p, nullptr);
            } catch (const ZError &e) {
                fail(QStringLiteral("%1: the opening failed: %2").arg(when, e.description()));
            } catch (const Mismatch &x) {
                fail(QStringLiteral("%1: %2").arg(when, x.what));
            }
            if (store != was && store != is)
                fail(QStringLiteral("%1: neither the state before (%2) nor after (%3)")
                         .arg(when, firstDifference(store, was), firstDifference(store, is)));
            ++r.crashStates;
            zz::store::CatalogFile::flushAll();
            QDir(d).removeRecursively();
        }
    }
}

// ---- faults ----------------------------------------------------------------

void Runner::runFault(const Txn &t, const QByteArray &base, const Model &before, int writes, Result &r, int at)
{
    const QString d = freshDir();
    const QString p = d + QStringLiteral("/Zozivo.cd");
    putFile(p, base);
    const QString saved = m_path;
    m_path = p;
    PathAs as(p);
    Model scratch = before;
    bool refused = false;
    QString words;
    {
        CallsInstalled calls(p);
        Calls::fault = t.fault;
        Calls::failAt = 1 + int(t.faultAt % uint32_t(std::max(writes, 1)));
        Calls::failAgainAt = t.fault == Fault::NoSpaceThenUndo ? Calls::failAt + 1 + int(t.faultAt >> 8) % 4 : 0;
        try {
            applyTxn(t, scratch);
        } catch (const ZError &e) {
            refused = true;
            words = e.description();
        }
        if (!Calls::fired) {
            m_path = saved;
            QDir(d).removeRecursively();
            return; // the transaction wrote less this time: nothing to judge
        }
    }
    zz::store::CatalogFile::flushAll();
    const QString when = QStringLiteral("transaction %1 with write %2 failing (%3)")
                             .arg(at)
                             .arg(1 + int(t.faultAt % uint32_t(std::max(writes, 1))))
                             .arg(int(t.fault));
    if (!refused)
        fail(QStringLiteral("%1: the change went through without a word").arg(when));
    if (words.trimmed().isEmpty())
        fail(QStringLiteral("%1: refused without words").arg(when));
    check(p, before, when);
    ++r.faults;
    m_path = saved;
    zz::store::CatalogFile::flushAll();
    QDir(d).removeRecursively();
}

// ---- between openings --------------------------------------------------------

void Runner::keepForOpenings(std::vector<Io> log, const QByteArray &base, const Model &before, const Model &after)
{
    // The state before the transaction before: an older copy a user kept.
    if (!m_prevBase.isEmpty()) {
        m_olderBytes = m_prevBase;
        m_olderModel = m_prevBefore;
        m_haveOlder = true;
    }
    m_prevLog = std::move(log);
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
    if (t.ops[0].a > 0 && !m_prevLog.empty()) {
        // The crash states of the transaction before that left its journal.
        std::vector<std::pair<QByteArray, std::optional<QByteArray>>> states;
        QByteArray cat = m_prevBase;
        std::optional<QByteArray> jnl;
        for (size_t k = 0;; ++k) {
            // Part of the change written, its journal beside it.
            if (jnl && !jnl->isEmpty() && cat != m_prevBase)
                states.emplace_back(cat, jnl);
            if (k == m_prevLog.size())
                break;
            const Io &e = m_prevLog[k];
            const bool isCat = e.file == m_prevCatalogue;
            if (e.kind == Io::Create) {
                if (!jnl)
                    jnl = QByteArray();
                continue;
            }
            if (e.kind == Io::Remove) {
                jnl.reset();
                continue;
            }
            if (e.kind != Io::Write && e.kind != Io::Truncate)
                continue;
            if (!isCat && !jnl)
                jnl = QByteArray();
            QByteArray &img = isCat ? cat : *jnl;
            if (e.kind == Io::Truncate) {
                img.resize(qsizetype(e.offset), '\0');
                continue;
            }
            if (img.size() < e.offset + e.bytes.size())
                img.resize(qsizetype(e.offset + e.bytes.size()), '\0');
            std::memcpy(img.data() + e.offset, e.bytes.constData(), size_t(e.bytes.size()));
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
    // Every sequence on both kinds of disk, lock calls working and failing.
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
                                 disk.noLocks ? QStringLiteral("lock calls failing") : QStringLiteral("lock calls working")));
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
    // What a sync promises is what the crash states model; the disk's
    // waits for it would only slow the run.
    zz::store::CatalogFile::setSyncCall([](int) { return 0; });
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
            zz::store::CatalogFile::setSyncCall(nullptr);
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
            std::vector<Io> log;
            try {
                CallsInstalled calls(m_path);
                Calls::recording = t.crash && !between(t);
                applyTxn(t, after);
                writes = Calls::writes;
                log = std::move(Calls::log);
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
            if (!between(t)) {
                if (t.crash)
                    replayCrashes(log, base, before, after, r, at);
                if (t.fault != Fault::None && writes > 0)
                    runFault(t, base, before, writes, r, at);
            }
            keepForOpenings(std::move(log), base, before, after);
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
    return r;
}

const char *kindName(Kind k)
{
    if (const char *name = openingKindName(k))
        return name;
    static const char *names[] = {"scan", "rescan", "delete", "rename", "cd-notes", "cd-extra", "dir-info",
                                  "file-info", "move", "cat-add", "cat-rename", "cat-delete", "password", "walk",
                                  "walk-back", "tree", "search", "compact", "backup", "save-as", "merge"};
    return names[size_t(k)];
}

Op randomOp(Rng &rng, bool big)
{
    // Edits and reads weighted as a user's session has them.
    static const Kind inside[] = {Kind::Scan,     Kind::Scan,    Kind::Rescan,    Kind::Delete,   Kind::Rename,
                                  Kind::Rename,   Kind::CdNotes, Kind::CdNotes,   Kind::CdExtra,  Kind::DirInfo,
                                  Kind::FileInfo, Kind::FileInfo, Kind::Move,     Kind::CatAdd,   Kind::CatRename,
                                  Kind::CatDelete, Kind::Password, Kind::Walk,    Kind::Walk,     Kind::WalkBack,
                                  Kind::Tree,     Kind::Tree,    Kind::Search};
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
    }
    return t;
}

} // namespace

Sequence generate(uint64_t seed, int transactions, const Settings &)
{
    Rng rng{seed};
    // The files handled between openings draw on numbers of their own: the
    // changes of a seed stay those it always had.
    Rng handling{seed ^ 0x6f70656e696e6773ull};
    const std::function<uint32_t()> next = [&handling] { return handling.next(); };
    Sequence s;
    for (int i = 0; i < transactions; ++i) {
        Txn t;
        const uint32_t pick = rng.below(100);
        if (i > 0 && pick < 8) {
            static const Kind whole[] = {Kind::Compact, Kind::Backup, Kind::SaveAs, Kind::Merge};
            t.ops.push_back({whole[rng.below(4)], rng.next(), rng.next(), rng.next()});
            t.outer = false;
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
            t.fault = Fault(1 + rng.below(4));
            t.faultAt = rng.next();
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
            t.fault = Fault(1 + byte() % 4);
            t.faultAt = byte();
        }
        for (int k = 0; k < ops && i < size; ++k) {
            Op op;
            op.kind = Kind(byte() % uint32_t(Kind::Count));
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
            else if (flag.startsWith(QLatin1String("fault"))) {
                t.fault = Fault(flag.mid(5).section(u'@', 0, 0).toInt());
                t.faultAt = flag.section(u'@', 1).toUInt();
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
        for (size_t i = 0; i < best.size(); ++i) {
            if (best[i].crash) {
                Sequence s = best;
                s[i].crash = false;
                if (fails(s)) {
                    best = s;
                    progress = true;
                }
            }
            if (best[i].fault != Fault::None) {
                Sequence s = best;
                s[i].fault = Fault::None;
                if (fails(s)) {
                    best = s;
                    progress = true;
                }
            }
        }
    }
    return best;
}

} // namespace zz::storemodel
