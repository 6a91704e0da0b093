// A full disk or a kill in the middle of a commit or a password change:
// every write of it in turn falls short or fails, and the catalogue must
// still open and walk whole, as it was before or as it is after.

#include "StoreTestSupport.h"

#include "store/CatalogFile.h"
#include "store/Journal.h"
#include "store/StoreHost.h"
#include "store/StoreNotice.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "platform/ZError.h"

#include <QtCore/QFile>

#include <cerrno>
#include <functional>
#include <sys/uio.h>
#include <unistd.h>

using namespace zz::test;
using zz::store::CatalogFile;

namespace {

// The write calls of the catalogue, counted; from call `failAt` on they
// write nothing and fail with ENOSPC, except that call itself, which
// writes part of what it was given first when `shortFirst` is set (its
// first buffer of several, else half of the one).
struct WriteFault
{
    static inline int calls = 0;
    static inline int failAt = 0; // 0: never
    static inline bool shortFirst = false;

    static ssize_t call(int fd, const iovec *iov, int count, off_t offset)
    {
        ++calls;
        if (failAt == 0 || calls < failAt)
            return ::pwritev(fd, iov, count, offset);
        if (calls == failAt && shortFirst && (count > 1 || iov[0].iov_len > 1)) {
            iovec part = iov[0];
            if (count == 1)
                part.iov_len /= 2;
            return ::pwritev(fd, &part, 1, offset);
        }
        errno = ENOSPC;
        return -1;
    }
    WriteFault(int at, bool shortWrite)
    {
        calls = 0;
        failAt = at;
        shortFirst = shortWrite;
        CatalogFile::setWriteCall(&WriteFault::call);
    }
    ~WriteFault() { CatalogFile::setWriteCall(nullptr); }
};

// Another program cuts the catalogue while a change is paused after its
// write number `at` (to the catalogue or to its journal, counted together):
// `cutTo` is told the journal's last witness of the old end at that moment
// and gives the length to cut to (-1: none).
struct CutMidChange
{
    static inline std::string catalogue, journal;
    static inline int calls = 0;
    static inline int at = 0; // 0: only count
    static inline std::function<int64_t(int64_t)> cutTo;
    static inline int64_t witness = -2, cut = -1;

    static std::string nameOf(int fd)
    {
        char buf[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
    static ssize_t call(int fd, const iovec *iov, int count, off_t offset)
    {
        const ssize_t w = ::pwritev(fd, iov, count, offset);
        const std::string name = nameOf(fd);
        if ((name == catalogue || name == journal) && ++calls == at) {
            QFile j(QString::fromStdString(journal));
            zz::store::journal::Contents contents;
            if (j.open(QIODevice::ReadOnly)) {
                const QByteArray b = j.readAll();
                if (zz::store::journal::parse(b.constData(), b.size(), contents))
                    witness = contents.witnessAt;
            }
            if (witness > -2)
                cut = cutTo(witness);
            if (cut >= 0 && ::truncate(catalogue.c_str(), off_t(cut)) != 0)
                cut = -1;
        }
        return w;
    }
    CutMidChange(const QString &path, int at_, std::function<int64_t(int64_t)> to)
    {
        catalogue = QFileInfo(path).canonicalFilePath().toStdString();
        journal = catalogue + "-journal";
        calls = 0;
        at = at_;
        cutTo = std::move(to);
        witness = -2;
        cut = -1;
        CatalogFile::setWriteCall(&CutMidChange::call);
    }
    ~CutMidChange()
    {
        CatalogFile::setWriteCall(nullptr);
        cutTo = nullptr;
    }
};

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every medium with its directories, files and zip entries, one line each:
// a walk that meets damage throws.
QStringList walkAll(classData &d)
{
    QStringList out;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
        out << cd.GetCdName();
        const int32_t cdId = cd.GetCdId();
        for (classDir &dir = d.GetCdGoto(cdId).GetDirFirst(); !dir.isEof(); d.GetCdGoto(cdId).GetDirNext()) {
            out << QStringLiteral(" ") + dir.GetDirName();
            int files = 0;
            for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext()) {
                ++files;
                for (classZip &z = f.GetZipFirst(); !z.isEof(); f.GetZipNext())
                    z.GetZipName();
                f.GetFileName();
            }
            out << QStringLiteral("  %1 files").arg(files);
        }
    }
    return out;
}

// Appends and commits a medium of `files` files in one directory.
void addMedium(classData &d, const QString &name, int files)
{
    CdTransfer t;
    t.Name = name;
    const int32_t id = basClasses::recCdAppend(d, t);
    DirTransfer dt;
    dt.Name = name + QStringLiteral(" folder");
    basClasses::recDirAppend(d, dt);
    classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
    dir.GetFileAppendStart();
    for (int i = 0; i < files; ++i) {
        FileTransfer ft;
        ft.Name = QStringLiteral("file %1 of %2 with a longer name.txt").arg(i).arg(name);
        basClasses::recFileAppend(d, ft);
        if (i % 50 == 0) {
            ClassFile &f = dir.GetFileGoto(0);
            f.GetZipAppendStart();
            classZip &z = f.GetZipAppend();
            z.SetZipName(QStringLiteral("entry %1").arg(i));
            z.uRecordUpdate();
            f.GetZipAppendFinish();
        }
    }
    dir.GetFileAppendFinish();
    d.GetCdCommit(id);
}

class CrashSafety : public StoreTest
{
protected:
    // The catalogue every run starts from.
    void makeBase(int files)
    {
        QFile::remove(path);
        {
            // The last medium lies past the first page of the cache, away
            // from the header, and the new records run on over pages more.
            classData d;
            addMedium(d, QStringLiteral("first"), files);
            addMedium(d, QStringLiteral("middle"), 3);
        }
        base = bytes();
        classData d;
        before = walkAll(d);
    }

    // Runs `change` with write number `at` failing; then the catalogue must
    // open and walk as before or as after, and take a new medium.
    void checkEachWrite(const std::function<void(classData &)> &change, const QStringList &after,
                        const std::function<bool(classData &)> &changed)
    {
        int writes = 0;
        {
            writeBytes(base);
            WriteFault count(0, false);
            {
                classData d;
                change(d);
            }
            writes = WriteFault::calls;
        }
        ASSERT_GT(writes, 1);
        for (int at = 1; at <= writes; ++at) {
            for (bool shortWrite : {false, true}) {
                SCOPED_TRACE(QStringLiteral("write %1 of %2%3").arg(at).arg(writes).arg(shortWrite ? ", short" : "")
                                 .toStdString());
                writeBytes(base);
                {
                    WriteFault fault(at, shortWrite);
                    try {
                        classData d;
                        change(d);
                    } catch (const zz::ZError &) {
                    }
                }
                classData d;
                ASSERT_EQ(d.GetError(), 0);
                QStringList now;
                ASSERT_NO_THROW(now = walkAll(d));
                EXPECT_EQ(now, changed(d) ? after : before);
                int media = 0;
                for (const QString &line : now)
                    media += line.startsWith(u' ') ? 0 : 1;
                EXPECT_EQ(d.GetCdCount(), media);
                ASSERT_NO_THROW(addMedium(d, QStringLiteral("later"), 3));
                EXPECT_EQ(walkAll(d).mid(now.size()),
                          (QStringList{QStringLiteral("later"), QStringLiteral(" later folder"), QStringLiteral("  3 files")}));
            }
        }
    }

    QByteArray base;
    QStringList before;
};

} // namespace

TEST_F(CrashSafety, ACommitTornAtAnyWriteLeavesTheCatalogueWhole)
{
    makeBase(2500);
    const QStringList after = before + QStringList{QStringLiteral("second"), QStringLiteral(" second folder"),
                                                   QStringLiteral("  3000 files")};
    checkEachWrite([](classData &d) { addMedium(d, QStringLiteral("second"), 3000); }, after,
                   [](classData &d) { return d.GetCdCount() == 3; });
}

TEST_F(CrashSafety, APasswordChangeTornAtAnyWriteLeavesTheCatalogueOpen)
{
    // Small: the header and the new password share a page of the cache.
    makeBase(10);
    checkEachWrite([](classData &d) { d.SetDataPassword(QStringLiteral("a new password")); }, before,
                   [](classData &d) {
                       const QString pw = d.GetDataPassword();
                       EXPECT_TRUE(pw.isEmpty() || pw == QStringLiteral("a new password"));
                       return true;
                   });
}

TEST_F(CrashSafety, ACutByAnotherProgramAtAnyWriteOfALargeChangeGivesBackWhatTheJournalHolds)
{
    // A large change paused after any of its writes (to the catalogue or
    // its journal), the catalogue cut meanwhile by another program: above
    // the journal's last witness of the old end, every byte the cut took is
    // one the journal holds or a zero, and the next opening gives back the
    // file before the change byte for byte; below it, whatever the journal
    // holds goes back and the file has its old length again, and the
    // journal is kept aside with the bytes that could not be brought back.
    makeBase(2500);
    const auto change = [](classData &d) { addMedium(d, QStringLiteral("second"), 3000); };
    int writes = 0;
    {
        writeBytes(base);
        CutMidChange count(path, 0, nullptr);
        classData d;
        change(d);
        writes = CutMidChange::calls;
    }
    ASSERT_GT(writes, 3);
    const int64_t L = base.size();
    const QString journal = QFileInfo(path).canonicalFilePath() + QStringLiteral("-journal");
    const QString kept = journal + QStringLiteral(".kept");
    using zz::store::StoreNotice;
    struct Told : zz::store::IStoreHost
    {
        std::vector<StoreNotice> notices;
        Told() { zz::store::setHost(this); }
        ~Told() override { zz::store::setHost(nullptr); }
        void notice(const StoreNotice &n) override { notices.push_back(n); }
    };
    // The places to cut to, from the witness: just above it, a little below
    // the file's end (where the witness lies below that), and the witness
    // itself (the one byte the journal does not hold and the cut takes).
    const std::vector<std::pair<const char *, std::function<int64_t(int64_t)>>> cuts{
        {"just above the witness", [](int64_t w) { return w + 1; }},
        {"at 0.98 of the length", [L](int64_t w) { return int64_t(double(L) * 0.98) > w ? int64_t(double(L) * 0.98) : -1; }},
        {"at 0.995 of the length", [L](int64_t w) { return int64_t(double(L) * 0.995) > w ? int64_t(double(L) * 0.995) : -1; }},
        {"at the witness", [](int64_t w) { return w >= zz::store::journal::kHeaderSize ? w : -1; }},
    };
    int above = 0, below = 0;
    for (int at = 1; at <= writes; ++at) {
        for (const auto &[what, to] : cuts) {
            writeBytes(base);
            QFile::remove(kept);
            int64_t cut = -1, witness = -2;
            {
                CutMidChange pause(path, at, to);
                try {
                    classData d;
                    change(d);
                } catch (const zz::ZError &) {
                }
                cut = CutMidChange::cut;
                witness = CutMidChange::witness;
            }
            if (cut < 0 || cut >= L)
                continue;
            SCOPED_TRACE(QStringLiteral("write %1 of %2, cut %3 to %4 of %5 bytes (witness at %6)")
                             .arg(at)
                             .arg(writes)
                             .arg(QLatin1String(what))
                             .arg(cut)
                             .arg(L)
                             .arg(witness)
                             .toStdString());
            ASSERT_TRUE(QFile::exists(journal)) << "the change went on over the cut";
            const QByteArray journalBytes = fileBytes(journal);
            Told told;
            {
                classData d{classData::NoOpen{}};
                EXPECT_TRUE(d.OpenFiles(path));
            }
            const QByteArray now = bytes();
            ASSERT_EQ(now.size(), L) << "the file's old length is not given back";
            EXPECT_TRUE(now.left(qsizetype(cut)) == base.left(qsizetype(cut)));
            ASSERT_EQ(told.notices.size(), 1u);
            const StoreNotice &n = told.notices[0];
            if (cut > witness) {
                ++above;
                EXPECT_TRUE(now == base) << "the file before the change is not given back byte for byte";
                EXPECT_EQ(n.kind, StoreNotice::Kind::JournalUndone) << n.description().toStdString();
                EXPECT_FALSE(QFile::exists(journal));
                EXPECT_FALSE(QFile::exists(kept));
                classData d;
                EXPECT_EQ(walkAll(d), before);
            } else {
                ++below;
                // Every block the journal holds is back; the rest of what the
                // cut took reads as zeros.
                zz::store::journal::Contents contents;
                ASSERT_TRUE(zz::store::journal::parse(journalBytes.constData(), journalBytes.size(), contents));
                for (const auto &e : contents.entries)
                    EXPECT_TRUE(now.mid(qsizetype(e.offset), e.bytes.size()) == e.bytes);
                qsizetype other = 0;
                for (qsizetype i = qsizetype(cut); i < now.size(); ++i)
                    other += now[i] != base[i] && now[i] != 0 ? 1 : 0;
                EXPECT_EQ(other, 0);
                EXPECT_NE(now, base);
                EXPECT_EQ(n.kind, StoreNotice::Kind::JournalKeptAside);
                EXPECT_EQ(n.journal, StoreNotice::Journal::CutByOther);
                EXPECT_EQ(n.cutTo, cut);
                EXPECT_GT(n.lost, 0);
                EXPECT_LE(n.lost, L - cut);
                EXPECT_TRUE(n.description().contains(QLatin1String("could not be brought back")))
                    << n.description().toStdString();
                EXPECT_EQ(fileBytes(kept), journalBytes);
                EXPECT_FALSE(QFile::exists(journal));
            }
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(above, writes);
    EXPECT_GT(below, 0);
}
