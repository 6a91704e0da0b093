// A full disk or a kill in the middle of a commit or a password change:
// every write of it in turn falls short or fails, and the catalogue must
// still open and walk whole, as it was before or as it is after.

#include "StoreTestSupport.h"

#include "store/CatalogFile.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "platform/ZError.h"

#include <QtCore/QFile>

#include <cerrno>
#include <sys/uio.h>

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
