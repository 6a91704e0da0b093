// Every user operation is one change of the catalogue. Each operation of the
// table runs once while its writes, syncs and removals are recorded; then the
// catalogue is rebuilt as a kill would leave it after every prefix of them,
// and as a power cut may leave it (any subset of what was not yet synced, in
// either order), and must open as it was before or as it is after, whole.
// The same operations meet a full disk at each write, and a single failed
// write with room again afterwards.

#include "MaintenanceTestSupport.h"

#include "maintenance/basBackup.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/Records.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classData.h"
#include "platform/OleTypes.h"
#include "platform/ZError.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include <sys/uio.h>
#include <unistd.h>

using namespace zz::test;
using zz::store::CatalogFile;
using zz::store::Transaction;

namespace
{

std::string fdPath(int fd)
{
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// What reached the file system, in order.
struct Io
{
    enum Kind { Write, Sync, Remove, Truncate } kind;
    std::string file;
    int64_t offset = 0; // a write's place, a truncation's length
    QByteArray bytes;
};

// The store's file calls, recorded or failing on cue. Syncs do nothing:
// what they promise is what the images below model.
struct Calls
{
    static inline std::vector<Io> log;
    static inline bool recording = false;
    static inline int writes = 0;
    static inline int failAt = 0; // 0: never
    static inline bool failOnce = false;

    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        ++writes;
        if (failAt > 0 && (failOnce ? writes == failAt : writes >= failAt)) {
            errno = ENOSPC;
            return -1;
        }
        if (recording) {
            QByteArray b;
            for (int i = 0; i < count; ++i)
                b.append(static_cast<const char *>(iov[i].iov_base), qsizetype(iov[i].iov_len));
            log.push_back({Io::Write, fdPath(fd), int64_t(offset), b});
        }
        return ::pwritev(fd, iov, count, offset);
    }
    static int sync(int fd)
    {
        if (recording)
            log.push_back({Io::Sync, fdPath(fd)});
        return 0;
    }
    static int remove(const char *path)
    {
        if (recording)
            log.push_back({Io::Remove, QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath().toStdString()});
        return ::unlink(path);
    }
    static int truncate(int fd, off_t length)
    {
        if (recording)
            log.push_back({Io::Truncate, fdPath(fd), int64_t(length)});
        return ::ftruncate(fd, length);
    }
    static void install()
    {
        log.clear();
        recording = false;
        writes = failAt = 0;
        CatalogFile::setWriteCall(&write);
        CatalogFile::setSyncCall(&sync);
        CatalogFile::setRemoveCall(&remove);
        CatalogFile::setTruncateCall(&truncate);
    }
    static void uninstall()
    {
        CatalogFile::setWriteCall(nullptr);
        CatalogFile::setSyncCall(nullptr);
        CatalogFile::setRemoveCall(nullptr);
        CatalogFile::setTruncateCall(nullptr);
    }
};

void put(QByteArray &image, int64_t offset, const QByteArray &bytes)
{
    if (image.size() < offset + bytes.size())
        image.resize(qsizetype(offset + bytes.size()), '\0');
    std::memcpy(image.data() + offset, bytes.constData(), size_t(bytes.size()));
}

// The catalogue and its journal as the first k events leave them, with the
// events a power cut may lose (`pending`) kept only where `keep` says so,
// kept writes applied in recorded order or the reverse.
struct Images
{
    QByteArray catalogue;
    std::optional<QByteArray> journal;
};

class Model
{
public:
    Model(const std::vector<Io> &log, const std::string &cat, const std::string &jnl, const std::string &dir,
          const QByteArray &base)
        : m_log(log), m_cat(cat), m_jnl(jnl), m_dir(dir), m_base(base)
    {
    }

    // Events a power cut after the first k may lose: writes after their
    // file's last sync, the journal's creation before its folder's sync,
    // and the journal's removal.
    std::vector<size_t> pending(size_t k) const
    {
        std::vector<size_t> out;
        const Instance in = instance(k);
        long lastCat = -1, lastJnl = -1;
        for (size_t i = 0; i < k; ++i) {
            if (m_log[i].kind != Io::Sync)
                continue;
            if (m_log[i].file == m_cat)
                lastCat = long(i);
            else if (m_log[i].file == m_jnl)
                lastJnl = long(i);
        }
        for (size_t i = 0; i < k; ++i) {
            const Io &e = m_log[i];
            if (e.kind != Io::Write)
                continue;
            if (e.file == m_cat && long(i) > lastCat)
                out.push_back(i);
            if (e.file == m_jnl && in.start >= 0 && long(i) >= in.start && (in.end < 0 || long(i) < in.end)
                && long(i) > lastJnl)
                out.push_back(i);
        }
        if (in.start >= 0 && !dirSyncedAfter(in.start, k))
            out.push_back(size_t(in.start) | kCreation);
        if (in.end >= 0)
            out.push_back(size_t(in.end));
        return out;
    }

    Images build(size_t k, const std::vector<size_t> &pend, uint64_t keep, bool reverse) const
    {
        auto kept = [&](size_t i) {
            for (size_t b = 0; b < pend.size(); ++b)
                if (pend[b] == i)
                    return ((keep >> b) & 1) != 0;
            return true;
        };
        Images out;
        out.catalogue = m_base;
        std::vector<size_t> late;
        for (size_t i = 0; i < k; ++i) {
            const Io &e = m_log[i];
            if (e.file != m_cat)
                continue;
            if (e.kind == Io::Truncate)
                out.catalogue.truncate(qsizetype(e.offset));
            if (e.kind != Io::Write || !kept(i))
                continue;
            bool isPending = false;
            for (size_t p : pend)
                isPending = isPending || p == i;
            if (isPending)
                late.push_back(i);
            else
                put(out.catalogue, e.offset, e.bytes);
        }
        if (reverse)
            std::reverse(late.begin(), late.end());
        for (size_t i : late)
            put(out.catalogue, m_log[i].offset, m_log[i].bytes);
        const Instance in = instance(k);
        if (in.start < 0 || !kept(size_t(in.start) | kCreation) || (in.end >= 0 && kept(size_t(in.end))))
            return out;
        QByteArray j;
        for (long i = in.start; i < long(k) && (in.end < 0 || i < in.end); ++i) {
            const Io &e = m_log[size_t(i)];
            if (e.file == m_jnl && e.kind == Io::Write && kept(size_t(i)))
                put(j, e.offset, e.bytes);
            if (e.file == m_jnl && e.kind == Io::Truncate)
                j.truncate(qsizetype(e.offset));
        }
        out.journal = j;
        return out;
    }

private:
    static constexpr size_t kCreation = size_t(1) << 40;
    struct Instance
    {
        long start = -1; // the write that created it
        long end = -1;   // its removal
    };
    // The last journal begun within the first k events.
    Instance instance(size_t k) const
    {
        Instance in;
        bool exists = false;
        for (size_t i = 0; i < k; ++i) {
            const Io &e = m_log[i];
            if (e.file != m_jnl)
                continue;
            if (e.kind == Io::Write && !exists) {
                in = {long(i), -1};
                exists = true;
            } else if (e.kind == Io::Remove && exists) {
                in.end = long(i);
                exists = false;
            }
        }
        return in;
    }
    bool dirSyncedAfter(long start, size_t k) const
    {
        for (size_t i = size_t(start); i < k; ++i)
            if (m_log[i].kind == Io::Sync && m_log[i].file == m_dir)
                return true;
        return false;
    }

    const std::vector<Io> &m_log;
    std::string m_cat, m_jnl, m_dir;
    QByteArray m_base;
};

struct Operation
{
    const char *name;
    std::function<void()> run;
};

class CrashStates : public MaintenanceTest
{
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        Calls::install();
        {
            classData d;
            top = addCategory(d, QStringLiteral("Top"), 0);
            child = addCategory(d, QStringLiteral("Child"), top);
            last = addCategory(d, QStringLiteral("Last"), 0);
            first = addMedium(d, QStringLiteral("A"), top, 2);
            middle = addMedium(d, QStringLiteral("B"), child, 2);
            lastCd = addMedium(d, QStringLiteral("C"), child, 2);
            classDir &dir = d.GetCdGoto(lastCd).GetDirFirst();
            lastDir = dir.GetDirId();
            aFile = dir.GetFileFirst().GetFileId();
        }
        base = bytes(path);
        before = dumpCatalogue(path);
    }
    void TearDown() override
    {
        Calls::uninstall();
        MaintenanceTest::TearDown();
    }

    std::vector<Operation> operations()
    {
        const int32_t a = first, b = middle, c = lastCd, cat = last, kid = child, dirId = lastDir, fileId = aFile;
        auto inOne = [](std::function<void(classData &)> f) {
            return [f] {
                classData d;
                Transaction tx(d);
                f(d);
                tx.commit();
            };
        };
        return {
            {"add a medium", inOne([c](classData &d) { addMedium(d, QStringLiteral("D"), 0, 3); })},
            {"delete the first medium", [a] { basDatabase::cmdDelCd(a); }},
            {"delete a middle medium", [b] { basDatabase::cmdDelCd(b); }},
            {"delete the last medium", [c] { basDatabase::cmdDelCd(c); }},
            {"delete the last category", inOne([cat](classData &d) { d.GetCatDelete(cat); })},
            {"rename a medium",
             [b] {
                 basDatabase::UpdateCdInfo(b, QStringLiteral("B renamed"), QStringLiteral("notes of B"), QString(),
                                           QStringLiteral("gone_icon"));
             }},
            {"medium properties",
             [a] {
                 basDatabase::UpdateCdInfo(a, QStringLiteral("A2"), QStringLiteral("new notes"),
                                           QStringLiteral("ex"), QStringLiteral("i_0002"));
             }},
            {"a file's note", [fileId] { basDatabase::UpdateFileNotes(fileId, QStringLiteral("a longer note")); }},
            {"catalogue properties",
             [] {
                 basDatabase::UpdateDataInfo(QStringLiteral("Renamed"), QStringLiteral("Catalogue notes"),
                                             QStringLiteral("Serif"), QStringLiteral("x"), QStringLiteral("i_0002"));
             }},
            {"password change",
             [] {
                 classData d;
                 d.SetDataPassword(QStringLiteral("a new password"));
             }},
            {"category edit",
             [kid] {
                 basDatabase::UpdateCatInfo(kid, QStringLiteral("Child renamed"), QStringLiteral("n"),
                                            QStringLiteral("e"), QStringLiteral("i_0003"));
             }},
            {"move a medium to a category", inOne([a, cat](classData &d) { d.GetCdGoto(a).setCdCategory(cat, true); })},
            // As the views delete: the removal and the medium's stored counts
            // it lowers are one change.
            {"delete a folder", inOne([c](classData &d) {
                 d.GetCdGoto(c).GetDirRemove(0, 0);
                 classCd &cd = d.GetCdGoto(c);
                 cd.setCdNumOfSubdirs(std::max(0, cd.GetCdNumOfSubdirs() - 1));
                 cd.recordWrite();
             })},
            {"delete a file", inOne([c, dirId, fileId](classData &d) {
                 d.GetCdGoto(c).GetDirGoto(dirId).GetFileRemove(fileId);
                 classCd &cd = d.GetCdGoto(c);
                 cd.setCdNumOfFiles(std::max(0, cd.GetCdNumOfFiles() - 1));
                 cd.recordWrite();
             })},
        };
    }

    void restoreBase()
    {
        QFile::remove(zz::store::journal::pathFor(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(base);
    }

    void writeImages(const Images &im)
    {
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(im.catalogue);
        }
        const QString jp = zz::store::journal::pathFor(path);
        QFile::remove(jp);
        if (im.journal) {
            QFile f(jp);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(*im.journal);
        }
    }

    // The chains of media and categories, both ways, against the header.
    static void expectSoundChains(classData &d)
    {
        const zz::store::CatalogHeader h = d.header();
        int32_t prev = 0, count = 0;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
            EXPECT_EQ(cd.CdGetPrevRecord(), prev);
            prev = cd.GetCdId();
            ++count;
        }
        EXPECT_EQ(prev, h.LastCdId);
        EXPECT_EQ(count, h.CdCount);
        prev = count = 0;
        for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext()) {
            EXPECT_EQ(c.GetPrevRecord(), prev);
            prev = c.GetCatId();
            ++count;
        }
        EXPECT_EQ(prev, h.LastCatId);
        EXPECT_EQ(count, h.CatCount);
    }

    static QStringList mediaOf(const QStringList &dump)
    {
        QStringList out;
        for (const QString &line : dump)
            if (line.startsWith(QStringLiteral("cd|")))
                out << line.section(u'|', 1, 1);
        return out;
    }

    // The catalogue at `path` opens (undoing what its journal holds) as it
    // was before or as it is after, sound; a new medium and a delete then
    // keep every medium. Returns which state it held.
    enum class Held { Before, After, Neither };
    Held checkOpens(const QStringList &after)
    {
        QStringList now;
        {
            classData d;
            EXPECT_EQ(d.GetError(), 0);
            expectSoundChains(d);
        }
        EXPECT_FALSE(QFile::exists(zz::store::journal::pathFor(path)));
        now = dumpCatalogue(path);
        const Held held = now == before ? Held::Before : now == after ? Held::After : Held::Neither;
        EXPECT_NE(held, Held::Neither) << now.join(u'\n').toStdString();
        EXPECT_TRUE(basBackup::VerifyDataIntegrity());
        EXPECT_TRUE(msg.asked.empty());
        {
            classData d;
            Transaction tx(d);
            addMedium(d, QStringLiteral("later"), 0, 1);
            tx.commit();
        }
        QStringList media = mediaOf(now) << QStringLiteral("later");
        EXPECT_EQ(mediaOf(dumpCatalogue(path)), media);
        {
            classData d;
            const int32_t firstId = d.GetCdFirst().GetCdId();
            EXPECT_TRUE(basDatabase::cmdDelCd(firstId));
        }
        media.removeFirst();
        EXPECT_EQ(mediaOf(dumpCatalogue(path)), media);
        return held;
    }

    QByteArray base;
    QStringList before;
    int32_t top = 0, child = 0, last = 0, first = 0, middle = 0, lastCd = 0, lastDir = 0, aFile = 0;
};

} // namespace

TEST_F(CrashStates, EveryOperationLeavesTheStateBeforeOrAfterAtAnyCutOrPowerLoss)
{
    const std::string cat = QFileInfo(path).absoluteFilePath().toStdString();
    const std::string jnl = QFileInfo(zz::store::journal::pathFor(path)).absoluteFilePath().toStdString();
    const std::string dir = QFileInfo(path).absolutePath().toStdString();
    std::mt19937_64 random(28);
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        restoreBase();
        Calls::log.clear();
        Calls::recording = true;
        op.run();
        Calls::recording = false;
        const std::vector<Io> log = Calls::log;
        const QStringList after = dumpCatalogue(path);
        ASSERT_NE(after, before);
        int syncs = 0;
        for (const Io &e : log)
            syncs += e.kind == Io::Sync ? 1 : 0;
        // An edit costs at most four syncs, the last of the folder once the
        // journal is gone, and the first of an opening one more: the file's,
        // so that the header its journal takes for the one before is on disk.
        EXPECT_LE(syncs, 5);
        const Model model(log, cat, jnl, dir, base);
        for (size_t k = 0; k <= log.size(); ++k) {
            const std::vector<size_t> pend = model.pending(k);
            std::vector<uint64_t> keeps;
            if (pend.size() <= 8) {
                for (uint64_t m = 0; m < (uint64_t(1) << pend.size()); ++m)
                    keeps.push_back(m);
            } else {
                keeps = {0, ~uint64_t(0)};
                for (int i = 0; i < 64; ++i)
                    keeps.push_back(random());
            }
            for (uint64_t keep : keeps) {
                for (bool reverse : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("after %1 of %2 events, kept %3%4")
                                     .arg(k)
                                     .arg(log.size())
                                     .arg(keep, 0, 2)
                                     .arg(reverse ? ", reversed" : "")
                                     .toStdString());
                    writeImages(model.build(k, pend, keep, reverse));
                    const Held held = checkOpens(after);
                    // Everything done and kept: the change is there.
                    const uint64_t all = pend.size() >= 64 ? ~uint64_t(0) : (uint64_t(1) << pend.size()) - 1;
                    if (k == log.size() && (keep & all) == all) {
                        EXPECT_EQ(held, Held::After);
                    }
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

TEST_F(CrashStates, AFullDiskAtAnyWriteFailsTheOperationAndWritesNothing)
{
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        restoreBase();
        Calls::writes = 0;
        Calls::failAt = 0;
        op.run();
        const int writes = Calls::writes;
        const QStringList after = dumpCatalogue(path);
        for (bool once : {false, true}) {
            for (int at = 1; at <= writes; ++at) {
                SCOPED_TRACE(QStringLiteral("write %1 of %2 fails%3").arg(at).arg(writes).arg(once ? ", once" : "")
                                 .toStdString());
                restoreBase();
                Calls::writes = 0;
                Calls::failAt = at;
                Calls::failOnce = once;
                bool failed = false;
                try {
                    op.run();
                } catch (const zz::ZError &e) {
                    failed = true;
                    EXPECT_EQ(e.number(), zz::err::DiskFull) << e.description().toStdString();
                }
                // Whatever is still cached is let go of: nothing reported as
                // failed may reach the file now.
                CatalogFile::flushAll();
                Calls::failAt = 0;
                const Held held = checkOpens(after);
                EXPECT_EQ(held, failed ? Held::Before : Held::After);
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST_F(CrashStates, TheFirstChangeAfterTheWindowsOpeningLeavesTheStateBeforeOrAfterAtAnyPowerLoss)
{
    // The window's opening writes the date of the last opening without a
    // sync; the first change after it takes that header for its "before"
    // image. A power cut that loses the opening's write and keeps pages of
    // the change must still leave the file as it was or as it is after,
    // whether this build's opening wrote the date (its stamp says it is not
    // synced) or an earlier build's (its stamp does not say so).
    const std::string cat = QFileInfo(path).absoluteFilePath().toStdString();
    const std::string jnl = QFileInfo(zz::store::journal::pathFor(path)).absoluteFilePath().toStdString();
    const std::string dir = QFileInfo(path).absolutePath().toStdString();
    const QString catalogue = path;
    // The medium renamed lies far from the header and from the end, so that
    // its record, its new name and the header are written apart.
    int32_t far = 0;
    {
        classData d;
        Transaction tx(d);
        addMedium(d, QStringLiteral("Big"), 0, 3000);
        far = addMedium(d, QStringLiteral("Far"), 0, 1);
        addMedium(d, QStringLiteral("Tail"), 0, 3000);
        tx.commit();
    }
    const QByteArray start = bytes(path);
    const QStringList startDump = dumpCatalogue(path);
    struct Case
    {
        const char *name;
        std::function<void()> change;
        int samples; // kept sets drawn at random where there are too many to try all
        // Made twice while the window keeps the writer's lock, each through
        // a root object of its own: the second takes the header the first
        // synced for the one before it, without a sync of its own first.
        bool twiceUnderTheHold = false;
    };
    const Case cases[] = {
        {"a rename",
         [far] {
             basDatabase::UpdateCdInfo(far, QStringLiteral("Far renamed"), QStringLiteral("notes of Far"), QString(),
                                       QStringLiteral("gone_icon"));
         },
         64},
        // As a scan writes: more than the cache holds, so that pages go to
        // the file long before the change ends.
        {"a scan larger than the cache",
         [] {
             classData d;
             Transaction tx(d);
             addMedium(d, QStringLiteral("Scan"), 0, 24000);
             tx.commit();
         },
         12},
        {"a second rename under the window's hold",
         [far] {
             static int n = 0;
             basDatabase::UpdateCdInfo(far, QStringLiteral("Far renamed %1").arg(++n), QString(), QString(),
                                       QString());
         },
         64, true},
    };
    std::mt19937_64 random(55);
    // Each change after each kind of opening.
    std::vector<std::pair<const Case *, bool>> runs;
    for (bool earlierBuild : {false, true})
        for (const Case &c : cases)
            runs.push_back({&c, earlierBuild});
    for (const auto &[run, earlierBuild] : runs) {
        const Case &c = *run;
        SCOPED_TRACE(std::string(c.name) + (earlierBuild ? ", after an earlier build's opening" : ""));
        writeImages({start, std::nullopt});
        Calls::log.clear();
        if (earlierBuild) {
            // The header with the opening's date and a stamp that does not
            // say it is unsynced, written whole and not synced, by another
            // program: in the record as a write a power cut may lose.
            namespace j = zz::store::journal;
            QByteArray header = start.left(j::kHeaderSize);
            zz::store::CatalogHeader h;
            h.decode(header.constData());
            h.LastOpened = zz::oleNow();
            h.encode(header.data());
            j::makeStamp(header.data() + j::kStampAt, start.constData() + j::kStampAt, false);
            ASSERT_FALSE(j::stampedLight(header.constData(), header.size()));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_EQ(f.write(header), header.size());
            f.close();
            Calls::log.push_back({Io::Write, cat, 0, header});
            Calls::recording = true;
        } else {
            Calls::recording = true;
            ASSERT_TRUE(classData::StampLastOpened(catalogue));
        }
        const QByteArray opened = bytes(path);
        // The state the first of two changes leaves, where there are two.
        QByteArray first;
        std::shared_ptr<zz::store::WriterLock> hold;
        if (c.twiceUnderTheHold) {
            bool elsewhere = false;
            hold = zz::store::WriterLock::take(CatalogFile::realPath(catalogue), elsewhere);
            ASSERT_TRUE(hold);
            c.change();
            first = bytes(path);
        }
        c.change();
        Calls::recording = false;
        hold.reset();
        const std::vector<Io> log = Calls::log;
        const QByteArray after = bytes(path);
        ASSERT_NE(opened, start);
        if (c.samples < 64) {
            ASSERT_GT(after.size() - start.size(), 5 << 20);
        }
        // The states a crash may leave, each whole: the one before (with the
        // opening's date or without) and the one after.
        EXPECT_TRUE(basBackup::VerifyDataIntegrity());
        ASSERT_NE(dumpCatalogue(path), startDump);
        writeImages({opened, std::nullopt});
        EXPECT_EQ(dumpCatalogue(path), startDump);
        EXPECT_TRUE(basBackup::VerifyDataIntegrity());
        ASSERT_FALSE(HasFailure());
        const Model model(log, cat, jnl, dir, start);
        for (size_t k = 0; k <= log.size(); ++k) {
            const std::vector<size_t> pend = model.pending(k);
            std::vector<uint64_t> keeps;
            if (pend.size() <= 6) {
                for (uint64_t m = 0; m < (uint64_t(1) << pend.size()); ++m)
                    keeps.push_back(m);
            } else {
                keeps = {0, ~uint64_t(0)};
                for (int i = 0; i < c.samples; ++i)
                    keeps.push_back(random());
            }
            for (uint64_t keep : keeps) {
                for (bool reverse : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("after %1 of %2 events, kept %3%4")
                                     .arg(k)
                                     .arg(log.size())
                                     .arg(keep, 0, 2)
                                     .arg(reverse ? ", reversed" : "")
                                     .toStdString());
                    writeImages(model.build(k, pend, keep, reverse));
                    for (const QString &name : QDir(sandbox.path()).entryList({QStringLiteral("*.kept*")}))
                        QFile::remove(sandbox.file(name));
                    {
                        classData d;
                        ASSERT_EQ(d.GetError(), 0);
                    }
                    EXPECT_FALSE(QFile::exists(zz::store::journal::pathFor(path)));
                    // Byte for byte one of the states above: a change undone
                    // is undone whole.
                    const QByteArray now = bytes(path);
                    EXPECT_TRUE(now == start || now == opened || now == after || (!first.isEmpty() && now == first))
                        << now.size() << " bytes; before " << start.size() << ", after " << after.size()
                        << (QDir(sandbox.path()).entryList({QStringLiteral("*.kept*")}).isEmpty()
                                ? ""
                                : "; its journal kept aside");
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}
