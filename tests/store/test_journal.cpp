// The rollback journal and transactions: a change cut off on disk is undone
// when the catalogue is opened (on disk, or only in memory for a file that
// cannot be written), a journal that is not the catalogue's or never reached
// the disk whole undoes nothing, a transaction that does not commit leaves
// the file at its old length, and nothing reported as failed is written.

#include "StoreTestSupport.h"
#include "support/WithoutLocks.h"

#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/Transaction.h"
#include "store/WorkNames.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/ClassFile.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "platform/ZError.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zz::test;
using zz::store::CatalogFile;
using zz::store::Transaction;

namespace {

// Writes from call `failAt` on fail with ENOSPC (only that one with `once`).
struct FailingWrites
{
    static inline int calls = 0, failAt = 0;
    static inline bool once = false;
    // Writes that fail whatever their count.
    static inline std::function<bool(int, off_t)> alsoFails;
    static ssize_t call(int fd, const iovec *iov, int count, off_t offset)
    {
        // A marker written as a small file is no write of the change's.
        char name[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
        if (n > 4 && std::string(name + n - 4, 4) == ".~jm")
            return ::pwritev(fd, iov, count, offset);
        ++calls;
        if ((failAt > 0 && (once ? calls == failAt : calls >= failAt)) || (alsoFails && alsoFails(fd, offset))) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    }
    FailingWrites(int at, bool onlyOnce)
    {
        calls = 0;
        failAt = at;
        once = onlyOnce;
        CatalogFile::setWriteCall(&call);
    }
    ~FailingWrites() { CatalogFile::setWriteCall(nullptr); }
};

int noSync(int) { return 0; }

// A medium added through `d` in a change of its own.
void addMedium(classData &d, const QString &name)
{
    Transaction tx(d);
    CdTransfer t;
    t.Name = name;
    d.GetCdCommit(basClasses::recCdAppend(d, t));
    tx.commit();
}

// `count` media with long names, each in a change of its own: a catalogue
// of many blocks for a change to overwrite.
void addLongMedia(int count)
{
    classData d;
    for (int i = 0; i < count; ++i)
        addMedium(d, QStringLiteral("Medium %1 ").arg(i) + QString(200, QLatin1Char('m')));
}

class Journal : public StoreTest
{
protected:
    // Another catalogue (one medium, "Other") made under the name in place
    // of the file there: its bytes.
    QByteArray anotherCatalogueUnderTheName()
    {
        writeBytes(QByteArray());
        {
            classData d;
            addMedium(d, QStringLiteral("Other"));
        }
        return bytes();
    }
    void SetUp() override
    {
        StoreTest::SetUp();
        CatalogFile::setSyncCall(&noSync);
        classData d;
        for (const char *name : {"One", "Two", "Three"}) {
            CdTransfer t;
            t.Name = QString::fromLatin1(name);
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
    }
    void TearDown() override
    {
        CatalogFile::setSyncCall(nullptr);
        StoreTest::TearDown();
    }
    QString journalPath() const { return zz::store::journal::pathFor(path); }
    // The media as a viewer reads them, or the error that stopped it.
    QStringList mediaOrError()
    {
        try {
            return media();
        } catch (const zz::ZError &e) {
            return {e.description()};
        }
    }
    QStringList media()
    {
        classData d{classData::NoOpen{}};
        if (!d.OpenReadOnly(path))
            return {QStringLiteral("unreadable")};
        QStringList out;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            out << cd.GetCdName();
        return out;
    }
    // Renames "Two" and appends a medium, and leaves the file as a kill
    // after the catalogue's writes would: the journal whole on disk, the
    // catalogue changed but not synced. Returns the bytes before the change.
    // `failAt`: the first write that fails (the journal's and the marker's
    // count; a header given its first stamp, one more).
    QByteArray cutOffChange(int failAt = 3)
    {
        const QByteArray before = bytes();
        {
            // The catalogue's sync once its journal is made fails, and so
            // do every write of the undo and its cut back to the old length
            // (an undo that finds a block as it was leaves it unwritten): what
            // is on disk then is what a kill would leave.
            static std::string journal;
            journal = QFileInfo(journalPath()).absoluteFilePath().toStdString();
            CatalogFile::setTruncateCall([](int fd, off_t length) {
                char name[4096];
                const std::string link = "/proc/self/fd/" + std::to_string(fd);
                const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
                if (::access(journal.c_str(), F_OK) != 0 || (n > 0 && std::string(name, size_t(n)) == journal))
                    return ::ftruncate(fd, length);
                errno = EIO;
                return -1;
            });
            CatalogFile::setSyncCall([](int fd) {
                struct stat st {};
                if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::access(journal.c_str(), F_OK) != 0)
                    return 0;
                char name[4096];
                const std::string link = "/proc/self/fd/" + std::to_string(fd);
                const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
                if (n > 0 && std::string(name, size_t(n)) == journal)
                    return 0;
                // The journal's marker, where it is a file, is made whole with
                // it, under a work name of the journal's.
                if (n > 0 && std::string(name, size_t(n)) == journal + ".~jm")
                    return 0;
                errno = EIO;
                return -1;
            });
            FailingWrites fail(failAt, false);
            try {
                classData d;
                Transaction tx(d);
                d.GetCdGoto(d.GetCdFirst().CdGetNextRecord()).SetCdName(QStringLiteral("Renamed"), true);
                CdTransfer t;
                t.Name = QStringLiteral("Four");
                d.GetCdCommit(basClasses::recCdAppend(d, t));
                tx.commit();
                ADD_FAILURE() << "the commit did not fail";
            } catch (const zz::ZError &) {
            }
            CatalogFile::setSyncCall(&noSync);
            CatalogFile::setTruncateCall(nullptr);
        }
        EXPECT_TRUE(QFile::exists(journalPath()));
        return before;
    }
};

// What a forked child killed where a write hook ends it tells as it goes.
constexpr int kKilled = 'k';

} // namespace

TEST_F(Journal, ACutOffChangeIsUndoneWhenTheCatalogueIsOpened)
{
    const QByteArray before = cutOffChange();
    EXPECT_NE(bytes(), before);
    // Viewing it changes nothing on disk and shows it as it was.
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
    EXPECT_TRUE(QFile::exists(journalPath()));
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        EXPECT_EQ(d.GetCdCount(), 3);
    }
    EXPECT_FALSE(QFile::exists(journalPath()));
    const QByteArray after = bytes();
    ASSERT_EQ(after.size(), before.size()); // the old length again
    EXPECT_EQ(after, before); // an opening writes nothing of its own
}

TEST_F(Journal, AReadOnlyCatalogueWithACutOffChangeOpensAsItWasAndStaysUntouched)
{
    const QByteArray before = cutOffChange();
    const QByteArray damaged = bytes();
    const QByteArray journal = [&] {
        QFile f(journalPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    {
        classData d{classData::NoOpen{}};
        ASSERT_TRUE(d.OpenReadOnly(path));
        EXPECT_EQ(d.GetCdCount(), 3);
        QStringList names;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            names << cd.GetCdName();
        EXPECT_EQ(names, (QStringList{"One", "Two", "Three"}));
        EXPECT_EQ(d.CalcPhysicalSize(), double(before.size()));
        EXPECT_THROW(d.SetDataName(QStringLiteral("x")), zz::ZError);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(bytes(), damaged);
    QFile f(journalPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), journal);
}

TEST_F(Journal, ACatalogueInAReadOnlyFolderWithACutOffChangeIsRefusedWithAReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    cutOffChange();
    const QByteArray damaged = bytes();
    const QString folder = QFileInfo(path).absolutePath();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        classData d;
        ADD_FAILURE() << "opened";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::FolderNotWritable) << e.description().toStdString();
        EXPECT_EQ(e.number(), zz::err::PermissionDenied);
        EXPECT_EQ(e.paths().value(1), folder);
        EXPECT_TRUE(e.description().contains(QStringLiteral("interrupted"))) << e.description().toStdString();
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(bytes(), damaged);
}

namespace {
// What the store tells the user.
struct Notices : zz::store::IStoreHost
{
    QStringList told;
    Notices() { zz::store::setHost(this); }
    ~Notices() override { zz::store::setHost(nullptr); }
    void notice(const zz::store::StoreNotice &n) override { told << n.description(); }
};
} // namespace

TEST_F(Journal, AJournalThatIsNotTheCataloguesOrNotWholeUndoesNothingAndIsKeptAside)
{
    cutOffChange();
    QFile jf(journalPath());
    ASSERT_TRUE(jf.open(QIODevice::ReadOnly));
    const QByteArray journal = jf.readAll();
    jf.close();
    const QByteArray damaged = bytes();

    struct Case
    {
        const char *what;
        QByteArray journal;
        // The file is a longer copy of itself, changed since (another
        // window's opening wrote its date), renamed into place.
        bool replaced = false;
    };
    QByteArray foreign = journal;
    foreign[32 + 12] = char(foreign[32 + 12] ^ 1); // another catalogue's creation date...
    QByteArray rehashed;                             // ...with a head and headers that check
    {
        zz::store::journal::Contents c;
        ASSERT_TRUE(zz::store::journal::parse(journal.constData(), journal.size(), c));
        ASSERT_FALSE(c.headers.empty());
        c.head.header[12] ^= 1;
        zz::store::journal::appendHead(rehashed, c.head);
        for (const auto &e : c.entries)
            zz::store::journal::appendEntry(rehashed, c.head.salt, e.offset, e.bytes.constData(),
                                            int32_t(e.bytes.size()));
        for (QByteArray h : c.headers) {
            h[12] = char(h[12] ^ 1);
            zz::store::journal::appendHeader(rehashed, c.head.salt, h.constData(), int32_t(h.size()));
        }
    }
    const Case cases[] = {
        {"a head cut short", journal.left(40)},
        {"a head that fails its checksum", foreign},
        {"another catalogue's journal", rehashed},
        {"an empty file", QByteArray()},
        {"the file's own journal, the file replaced by a longer copy of itself changed since", journal, true},
    };
    const QString kept = journalPath() + QStringLiteral(".kept");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = damaged;
        if (c.replaced) {
            file += QByteArray(5000, 'x');
            file[44] = char(file[44] ^ 0x55); // the date of the last opening
            const QString copy = path + QStringLiteral(".copy");
            QFile f(copy);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(file);
            f.close();
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            writeBytes(file);
        }
        QFile f(journalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.journal);
        f.close();
        Notices notices;
        {
            classData d{classData::NoOpen{}};
            d.OpenFiles(path);
            ASSERT_EQ(d.GetError(), 0);
        }
        EXPECT_FALSE(QFile::exists(journalPath()));
        const QByteArray now = bytes();
        EXPECT_EQ(now.size(), file.size());
        EXPECT_EQ(now.mid(50), file.mid(50));
        // Never deleted: kept under a name of its own, and the user told.
        QFile k(kept);
        ASSERT_TRUE(k.open(QIODevice::ReadOnly));
        EXPECT_EQ(k.readAll(), c.journal);
        k.remove();
        ASSERT_EQ(notices.told.size(), 1);
        EXPECT_TRUE(notices.told[0].contains(kept)) << notices.told[0].toStdString();
    }
}

TEST_F(Journal, AJournalDamagedAfterItsFirstEntriesUndoesWhatReadsAndIsKeptAside)
{
    const QByteArray before = cutOffChange();
    QFile jf(journalPath());
    ASSERT_TRUE(jf.open(QIODevice::Append));
    jf.write(QByteArray(100, '\x5a'));
    jf.close();
    Notices notices;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    const QByteArray after = bytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.mid(50), before.mid(50));
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_TRUE(QFile::exists(journalPath() + QStringLiteral(".kept")));
    ASSERT_EQ(notices.told.size(), 1);
    EXPECT_TRUE(notices.told[0].contains(QLatin1String("damaged"))) << notices.told[0].toStdString();
}

TEST_F(Journal, AnEntryWhosePositionRunsPastTheLargestNumberIsNotBelieved)
{
    zz::store::journal::Head head;
    head.salt = 7;
    head.oldLength = 100;
    QByteArray bytes;
    zz::store::journal::appendHead(bytes, head);
    const char block[50] = {};
    const int64_t positions[] = {INT64_MAX - 10, INT64_MIN + 5, 60, -1};
    for (int64_t at : positions) {
        SCOPED_TRACE(at);
        QByteArray j = bytes;
        zz::store::journal::appendEntry(j, head.salt, at, block, 50);
        zz::store::journal::Contents c;
        ASSERT_TRUE(zz::store::journal::parse(j.constData(), j.size(), c));
        EXPECT_TRUE(c.entries.empty());
    }
}

TEST_F(Journal, AnEmptyFileOpensAsANewCatalogue)
{
    // What File > New leaves when it is cut off before its first write.
    writeBytes(QByteArray());
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        EXPECT_EQ(d.GetDataName(), QStringLiteral("Zozivo"));
    }
    EXPECT_EQ(media(), QStringList());
}

TEST_F(Journal, ATransactionLeftWithoutCommitLeavesTheFileAsItWas)
{
    const QByteArray before = bytes();
    {
        classData d;
        Transaction tx(d);
        classCd &cd = d.GetCdGoto(d.GetCdFirst().GetCdId());
        cd.SetCdName(QStringLiteral("Changed"), true);
        CdTransfer t;
        t.Name = QStringLiteral("Four");
        d.GetCdCommit(basClasses::recCdAppend(d, t));
        EXPECT_EQ(d.GetCdCount(), 4);
        // Inside it, the change is seen; after it, neither it nor the
        // cursors' images of it are.
        tx.rollback();
        EXPECT_EQ(d.GetCdCount(), 3);
        EXPECT_EQ(d.GetCdGoto(d.GetCdFirst().GetCdId()).GetCdName(), QStringLiteral("One"));
        EXPECT_EQ(d.CalcPhysicalSize(), double(before.size()));
    }
    const QByteArray after = bytes();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.mid(50), before.mid(50));
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
}

TEST_F(Journal, AnOuterTransactionAfterAFailedInnerOneWritesNothingAndSaysSo)
{
    const QByteArray before = bytes();
    {
        classData d;
        Transaction outer(d);
        d.SetDataName(QStringLiteral("Outer"));
        {
            Transaction inner(d);
            d.SetDataNotes(QStringLiteral("Inner"));
        } // not committed: an error on its way out
        EXPECT_THROW(d.SetDataName(QStringLiteral("Later")), zz::ZError);
        EXPECT_THROW(outer.commit(), zz::ZError);
    }
    EXPECT_EQ(bytes().mid(50), before.mid(50));
    EXPECT_FALSE(QFile::exists(journalPath()));
}

TEST_F(Journal, AFailedWriteIsReportedAndNothingOfItIsWrittenLater)
{
    // One write fails, then there is room again: the edit reports the
    // failure, and closing the catalogue does not write it after all.
    for (int at = 1; at <= 4; ++at) {
        SCOPED_TRACE(at);
        const QByteArray before = bytes();
        bool failed = false;
        {
            FailingWrites fail(at, true);
            try {
                classData d;
                basDatabase::UpdateCdNotes(d.GetCdFirst().GetCdId(), QStringLiteral("a note that does not fit"));
            } catch (const zz::ZError &e) {
                failed = true;
                EXPECT_EQ(e.number(), zz::err::DiskFull);
            }
            CatalogFile::flushAll();
        }
        classData d;
        const QString notes = d.GetCdFirst().GetCdNotes();
        EXPECT_EQ(notes.isEmpty(), failed);
        if (failed) {
            EXPECT_EQ(bytes().size(), before.size());
        }
        basDatabase::UpdateCdNotes(d.GetCdFirst().GetCdId(), QString());
    }
}

namespace {
// Every catalogue write, or every page read, fails with one errno, as a
// call on a descriptor closed behind the store's back does (EBADF).
struct CallsFail
{
    static inline int error = 0;
    static ssize_t write(int, const iovec *, int, off_t)
    {
        errno = error;
        return -1;
    }
    static ssize_t read(int, void *, size_t, off_t)
    {
        errno = error;
        return -1;
    }
    CallsFail(int e, bool reads)
    {
        error = e;
        if (reads)
            CatalogFile::setPageReadCall(&read);
        else
            CatalogFile::setWriteCall(&write);
    }
    ~CallsFail()
    {
        CatalogFile::setPageReadCall(nullptr);
        CatalogFile::setWriteCall(nullptr);
    }
};
} // namespace

// Only the user's world refuses: an error no disk, folder or other program
// gives (a descriptor closed under the store, a bad address or offset, a
// seek on what cannot seek) is the program's own fault, an error to send
// that names the call and the file, never a refusal in a plain box. A disk's
// error stays a refusal. Nothing is written either way.
TEST_F(Journal, AFileCallOnlyTheProgramsOwnCodeCanFailIsAnErrorToSendNotARefusal)
{
    const struct
    {
        int error;
        bool reads;
        bool refusal;
    } cases[] = {
        {EBADF, false, false}, {EINVAL, false, false}, {EFAULT, false, false},
        {ESPIPE, false, false}, {EBADF, true, false}, {EIO, false, true},
    };
    const QByteArray before = bytes();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.reads ? "a read: " : "a write: ") + std::strerror(c.error));
        std::optional<zz::ZError> met;
        {
            CallsFail fail(c.error, c.reads);
            try {
                classData d;
                if (c.reads) {
                    d.GetCdFirst().GetCdName();
                } else {
                    CdTransfer t;
                    t.Name = QStringLiteral("Four");
                    d.GetCdCommit(basClasses::recCdAppend(d, t));
                }
            } catch (const zz::ZError &e) {
                met = e;
            }
        }
        ASSERT_TRUE(met) << "the call's failure was not met";
        EXPECT_EQ(zz::store::refusedReason(*met) != zz::store::Refused::None, c.refusal)
            << met->description().toStdString();
        EXPECT_NE(met->number(), zz::err::DiskFull);
        EXPECT_NE(met->number(), zz::err::CatalogBusy);
        EXPECT_TRUE(met->description().contains(path)) << met->description().toStdString();
        EXPECT_TRUE(met->description().contains(QString::fromLocal8Bit(std::strerror(c.error))))
            << met->description().toStdString();
        EXPECT_TRUE(met->source().startsWith(QLatin1String("CatalogFile."))) << met->source().toStdString();
        EXPECT_EQ(bytes(), before);
    }
    EXPECT_EQ(media(), (QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}));
}

// A change that finds no room for its journal (a category's rename on a
// full disk): the refusal names the catalogue, which the user chose, as the
// file that could not be written; the journal's own name is for the log.
TEST_F(Journal, NoRoomForTheJournalIsToldByTheCatalogue)
{
    int32_t id = 0;
    {
        classData d;
        CategoryTransfer c;
        c.Name = QStringLiteral("Music");
        id = basClasses::recCatAppend(d, c);
    }
    const QByteArray before = bytes();
    std::optional<zz::ZError> met;
    {
        FailingWrites fail(1, false);
        try {
            classData d;
            Transaction tx(d);
            d.GetCatGoto(id).SetCatName(QStringLiteral("Films"), true);
            tx.commit();
        } catch (const zz::ZError &e) {
            met = e;
        }
    }
    ASSERT_TRUE(met) << "the change was written";
    EXPECT_EQ(met->number(), zz::err::DiskFull);
    EXPECT_EQ(zz::store::refusedReason(*met), zz::store::Refused::FileCall);
    EXPECT_EQ(met->paths().value(0), journalPath());
    EXPECT_EQ(met->paths().value(3), path);
    EXPECT_EQ(bytes(), before);
}

TEST_F(Journal, ADamagedTextLengthIsCheckedBeforeAnythingIsAllocated)
{
    QByteArray b = bytes();
    // The header's password: a length of 1.8 billion bytes.
    qToLittleEndian<int32_t>(1800000000, b.data() + 114);
    writeBytes(b);
    // Room for far less than that: allocating it first would fail as out
    // of memory instead of refusing the damaged file.
    long kb = 0;
    {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmSize:", 0) == 0)
                kb = std::stol(line.substr(7));
    }
    ASSERT_GT(kb, 0);
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(kb) * 1024 + (rlim_t(512) << 20);
    setrlimit(RLIMIT_AS, &tight);
    bool opened = true;
    int16_t error = 0;
    try {
        classData d{classData::NoOpen{}};
        opened = d.OpenFiles(path);
        error = d.GetError();
    } catch (const zz::ZError &e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    setrlimit(RLIMIT_AS, &old);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, 1);
}

TEST_F(Journal, ALinkPastTheLastMediumLeftByAnOlderBuildNeverComesBack)
{
    // Files written before journals may hold a commit cut off at its header
    // write: the last medium links to a medium the header does not name.
    int32_t last = 0;
    {
        classData d;
        last = d.header().LastCdId;
        CdTransfer t;
        t.Name = QStringLiteral("Half");
        const int32_t half = basClasses::recCdAppend(d, t);
        d.GetCdGoto(half).SetPrevRecord(last);
        d.GetCdGoto(last).SetNextRecord(half);
        CatalogFile::flushAll();
    }
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
    EXPECT_TRUE(basDatabase::cmdDelCd(last));
    EXPECT_EQ(media(), (QStringList{"One", "Two"}));
    {
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("Later");
        d.GetCdCommit(basClasses::recCdAppend(d, t));
    }
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Later"}));
    // A delete that finds nothing linked says so.
    EXPECT_FALSE(basDatabase::cmdDelCd(last));
}

namespace {

// What reached the file system during a change, in order.
struct Event
{
    enum Kind { Write, Sync, Remove, Truncate } kind;
    std::string file;
    int64_t offset = 0;
    QByteArray bytes;
};

struct Recorder
{
    static inline std::vector<Event> log;
    static std::string name(int fd)
    {
        char buf[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        QByteArray b;
        for (int i = 0; i < count; ++i)
            b.append(static_cast<const char *>(iov[i].iov_base), qsizetype(iov[i].iov_len));
        log.push_back({Event::Write, name(fd), int64_t(offset), b});
        return ::pwritev(fd, iov, count, offset);
    }
    static int sync(int fd)
    {
        log.push_back({Event::Sync, name(fd)});
        return 0;
    }
    static int remove(const char *path)
    {
        log.push_back({Event::Remove, QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath().toStdString()});
        return ::unlink(path);
    }
    static int truncate(int fd, off_t length)
    {
        log.push_back({Event::Truncate, name(fd), int64_t(length)});
        return ::ftruncate(fd, length);
    }
    Recorder()
    {
        log.clear();
        CatalogFile::setWriteCall(&write);
        CatalogFile::setSyncCall(&sync);
        CatalogFile::setRemoveCall(&remove);
        CatalogFile::setTruncateCall(&truncate);
    }
    ~Recorder()
    {
        CatalogFile::setWriteCall(nullptr);
        CatalogFile::setSyncCall(&noSync);
        CatalogFile::setRemoveCall(nullptr);
        CatalogFile::setTruncateCall(nullptr);
    }
};

void put(QByteArray &image, int64_t offset, const QByteArray &b)
{
    if (image.size() < offset + b.size())
        image.resize(qsizetype(offset + b.size()), '\0');
    std::memcpy(image.data() + offset, b.constData(), size_t(b.size()));
}

constexpr int kBigFolders = 6500;
constexpr int kFilesEach = 10;

// A medium as a scan appends it, several times larger than the store's
// cache: each folder, its files, and at the end every folder's counts,
// written long after the pages holding the first folders went to disk.
int32_t appendBigMedium(classData &d)
{
    CdTransfer c;
    c.Name = QStringLiteral("Big");
    const int32_t cd = basClasses::recCdAppend(d, c);
    std::vector<int32_t> folders;
    for (int i = 0; i < kBigFolders; ++i) {
        DirTransfer t;
        t.CdId = cd;
        t.Name = QStringLiteral("folder %1").arg(i);
        t.Path = QStringLiteral("\\");
        d.GetCdGoto(cd);
        const int32_t dir = basClasses::recDirAppend(d, t);
        folders.push_back(dir);
        d.GetCdGoto(cd).GetDirGoto(dir).GetFileAppendStart();
        for (int f = 0; f < kFilesEach; ++f) {
            FileTransfer ft;
            ft.CdId = cd;
            ft.DirId = dir;
            ft.Name = QStringLiteral("file %1 of folder %2, named at some length.txt").arg(f).arg(i);
            ft.Size = f;
            basClasses::recFileAppend(d, ft);
        }
        d.GetCdGoto(cd).GetDirGoto(0).GetFileAppendFinish();
    }
    for (int i = kBigFolders - 1; i >= 0; --i)
        d.GetCdGoto(cd).GetDirGoto(folders[size_t(i)]).updateDirSize(-double(i), i % 7, i + kFilesEach, kFilesEach);
    d.GetCdCommit(cd);
    return cd;
}

} // namespace

TEST_F(Journal, AChangeLargerThanTheCacheKeepsEveryUpdateBehindItsAppendsAndCostsFiveSyncs)
{
    QByteArray before;
    std::vector<Event> log;
    {
        classData d;
        // The first change of an opening syncs the file before its journal,
        // whoever wrote the header it finds; the next ones need not.
        d.SetDataNotes(QStringLiteral("a change before"));
        before = bytes();
        Recorder rec;
        Transaction tx(d);
        appendBigMedium(d);
        tx.commit();
        log = Recorder::log;
    }
    const QByteArray after = bytes();
    ASSERT_GT(after.size(), 8 << 20); // twice the cache at least

    // The journal (its head and the header's block) reaches the disk, name
    // and all, before any byte of the catalogue; the header the change ends
    // with, unknown when the first pages went, reaches it before that
    // header is written; then one sync of the catalogue, and one of the
    // folder once the journal is gone, without which a power cut would
    // bring the journal back and undo the change.
    const std::string cat = QFileInfo(path).absoluteFilePath().toStdString();
    const std::string jnl = QFileInfo(journalPath()).absoluteFilePath().toStdString();
    const std::string dir = QFileInfo(path).absolutePath().toStdString();
    int syncs = 0;
    bool journalSynced = false, dirSynced = false, removed = false, dirSyncedAfter = false;
    QByteArray journalWritten, journalOnDisk;
    for (const Event &e : log) {
        syncs += e.kind == Event::Sync ? 1 : 0;
        if (e.kind == Event::Write && e.file == jnl)
            put(journalWritten, e.offset, e.bytes);
        if (e.kind == Event::Sync && e.file == jnl)
            journalOnDisk = journalWritten;
        // A header written to the catalogue is one the journal on disk
        // holds: what ties the journal to this change.
        if (e.kind == Event::Write && e.file == cat && e.offset == 0) {
            zz::store::journal::Contents c;
            ASSERT_TRUE(zz::store::journal::parse(journalOnDisk.constData(), journalOnDisk.size(), c));
            ASSERT_GE(e.bytes.size(), zz::store::journal::kHeaderSize);
            EXPECT_TRUE(zz::store::journal::belongsTo(c, e.bytes.constData(), after.size(), 0));
        }
        removed = removed || (e.kind == Event::Remove && e.file == jnl);
        dirSyncedAfter = dirSyncedAfter || (removed && e.kind == Event::Sync && e.file == dir);
        journalSynced = journalSynced || (e.kind == Event::Sync && e.file == jnl);
        dirSynced = dirSynced || (e.kind == Event::Sync && e.file == dir);
        if (e.kind == Event::Write && e.file == cat) {
            EXPECT_TRUE(journalSynced && dirSynced) << "a write at " << e.offset << " before the journal";
        }
    }
    EXPECT_EQ(syncs, 5);
    EXPECT_TRUE(dirSyncedAfter);

    // Every folder has the counts written last.
    {
        classData d;
        classCd &cd = d.GetCdGoto(d.header().LastCdId);
        ASSERT_EQ(cd.GetCdName().toStdString(), "Big");
        int i = 0;
        for (classDir *f = &cd.GetDirFirst(); !cd.GetDirEof(); f = &cd.GetDirNext(), ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f->GetDirName(), QStringLiteral("folder %1").arg(i));
            EXPECT_EQ(f->GetDirSize(), -double(i));
            EXPECT_EQ(f->GetDirCountOfDirs(), i % 7);
            EXPECT_EQ(f->GetDirCountOfFiles(), i + kFilesEach);
            int files = 0;
            for (ClassFile *x = &f->GetFileFirst(); !f->GetFileEof(); x = &f->GetFileNext(), ++files)
                EXPECT_EQ(x->GetFileName(), QStringLiteral("file %1 of folder %2, named at some length.txt")
                                                .arg(files)
                                                .arg(i));
            EXPECT_EQ(files, kFilesEach);
            if (HasFailure())
                return;
        }
        EXPECT_EQ(i, kBigFolders);
    }

    // A kill after any event leaves, once the catalogue is opened, the bytes
    // of before or of after.
    for (size_t k = 0; k <= log.size(); ++k) {
        SCOPED_TRACE(QStringLiteral("killed after %1 of %2 events").arg(k).arg(log.size()).toStdString());
        QByteArray image = before;
        std::optional<QByteArray> journal;
        for (size_t i = 0; i < k; ++i) {
            const Event &e = log[i];
            if (e.file == cat && e.kind == Event::Write)
                put(image, e.offset, e.bytes);
            if (e.file == cat && e.kind == Event::Truncate)
                image.truncate(qsizetype(e.offset));
            if (e.file == jnl && e.kind == Event::Write) {
                if (!journal)
                    journal = QByteArray();
                put(*journal, e.offset, e.bytes);
            }
            if (e.file == jnl && e.kind == Event::Remove)
                journal.reset();
        }
        writeBytes(image);
        QFile::remove(journalPath());
        if (journal) {
            QFile j(journalPath());
            ASSERT_TRUE(j.open(QIODevice::WriteOnly));
            j.write(*journal);
        }
        {
            bool created = false;
            CatalogFile::open(path, created);
        }
        const QByteArray now = bytes();
        EXPECT_TRUE(now == before || now == after) << "size " << now.size();
        if (k == log.size()) {
            EXPECT_EQ(now, after);
        }
        EXPECT_FALSE(QFile::exists(journalPath()));
        if (HasFailure())
            return;
    }
}

TEST_F(Journal, ANewCatalogueCutOffAnywhereOpensAsANewCatalogue)
{
    // File > New cut off after any of its writes, and inside a write at any
    // sector (what a disk writes whole): the file left opens as a new,
    // empty catalogue, and no journal is left to undo anything.
    const QString fresh = sandbox.file(QStringLiteral("New.cd"));
    const QString journal = zz::store::journal::pathFor(fresh);
    const std::string cat = QFileInfo(fresh).absoluteFilePath().toStdString();
    std::vector<Event> log;
    {
        Recorder rec;
        classData d{classData::NoOpen{}};
        ASSERT_TRUE(d.OpenFiles(fresh));
        log = Recorder::log;
    }
    QByteArray image;
    std::vector<QByteArray> states{image};
    for (const Event &e : log) {
        if (e.file == cat && e.kind == Event::Write) {
            for (qsizetype sector = 512; sector < e.bytes.size(); sector += 512) {
                QByteArray torn = image;
                put(torn, e.offset, e.bytes.left(sector));
                states.push_back(torn);
            }
            put(image, e.offset, e.bytes);
            states.push_back(image);
        }
        if (e.file == cat && e.kind == Event::Truncate) {
            image.truncate(qsizetype(e.offset));
            states.push_back(image);
        }
    }
    for (size_t k = 0; k < states.size(); ++k) {
        SCOPED_TRACE(QStringLiteral("state %1 of %2, %3 bytes").arg(k).arg(states.size()).arg(states[k].size())
                         .toStdString());
        QFile::remove(journal);
        {
            QFile f(fresh);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(states[k]);
        }
        {
            classData d{classData::NoOpen{}};
            ASSERT_TRUE(d.OpenFiles(fresh));
            EXPECT_EQ(d.GetError(), 0);
            EXPECT_EQ(d.GetDataName(), QStringLiteral("Zozivo"));
            EXPECT_TRUE(d.GetCdFirst().isEof());
        }
        EXPECT_FALSE(QFile::exists(journal));
        if (HasFailure())
            return;
    }
}

namespace {
QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A disk that keeps neither lasting inode numbers nor birth times (FAT or
// exFAT through FUSE, some shares) while it lives, where `on`.
struct NoLastingIds
{
    explicit NoLastingIds(bool on = true) { CatalogFile::setNoLastingIds(on); }
    ~NoLastingIds() { CatalogFile::setNoLastingIds(false); }
};

void putFile(const QString &file, const QByteArray &b)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

QStringList mediaAt(const QString &file)
{
    classData d{classData::NoOpen{}};
    if (!d.OpenReadOnly(file))
        return {QStringLiteral("unreadable")};
    QStringList out;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        out << cd.GetCdName();
    return out;
}
} // namespace

TEST_F(Journal, AJournalFollowsItsChangeToACopyOrARenumberedFileAndTheUserIsToldWhatWasUndone)
{
    const QByteArray before = cutOffChange();
    const QByteArray torn = bytes();
    const QByteArray journal = fileBytes(journalPath());
    // The same journal as an older build wrote it, for the inode of the
    // file now at `path`.
    auto older = [&] {
        QByteArray out;
        zz::store::journal::Contents c;
        EXPECT_TRUE(zz::store::journal::parse(journal.constData(), journal.size(), c));
        c.head.version = 1;
        std::memcpy(c.head.ident, c.head.header, zz::store::journal::kIdentSize);
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        c.head.inode = st.st_ino;
        zz::store::journal::appendHead(out, c.head);
        for (const auto &e : c.entries)
            zz::store::journal::appendEntry(out, c.head.salt, e.offset, e.bytes.constData(), int32_t(e.bytes.size()));
        return out;
    };
    enum How { CopiedElsewhere, ReplacedByACopy, OlderJournal };
    struct Case
    {
        const char *what;
        How how;
        const char *told;
    };
    // A remount of FAT, exFAT or a FUSE file system numbers the file anew,
    // as a copy does.
    const Case cases[] = {
        {"the pair copied to another name", CopiedElsewhere, "cut off on"},
        {"the file replaced under its name by a copy of itself", ReplacedByACopy, "cut off on"},
        {"a journal of an older build", OlderJournal, "that was cut off was undone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(torn);
        putFile(journalPath(), journal);
        QString target = path;
        if (c.how == CopiedElsewhere) {
            target = sandbox.file(QStringLiteral("Copy.cd"));
            putFile(target, torn);
            putFile(zz::store::journal::pathFor(target), journal);
        }
        // Numbered anew by a remount, on a disk that keeps no lasting numbers.
        NoLastingIds disk(c.how == ReplacedByACopy);
        if (c.how == ReplacedByACopy) {
            const QString copy = sandbox.file(QStringLiteral("copy.tmp"));
            putFile(copy, torn);
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        } else if (c.how == OlderJournal) {
            // An older build's file, whose spare bytes no change stamped.
            QByteArray unstamped = torn;
            std::memset(unstamped.data() + zz::store::journal::kStampAt, 0, zz::store::journal::kStampSize);
            writeBytes(unstamped);
            putFile(journalPath(), older());
        }
        Notices notices;
        {
            classData d{classData::NoOpen{}};
            ASSERT_TRUE(d.OpenFiles(target));
        }
        EXPECT_EQ(mediaAt(target), (QStringList{"One", "Two", "Three"}));
        const QByteArray now = fileBytes(target);
        EXPECT_EQ(now.size(), before.size());
        EXPECT_EQ(now.mid(50), before.mid(50));
        EXPECT_FALSE(QFile::exists(zz::store::journal::pathFor(target)));
        // Not proven the file's own (a copy, a file numbered anew, or an
        // older build's journal, which names no lasting number), the journal
        // stays for the file it was written for, with or without a marker
        // found beside it.
        EXPECT_TRUE(QFile::remove(zz::store::journal::pathFor(target) + QStringLiteral(".kept")));
        ASSERT_EQ(notices.told.size(), 1);
        EXPECT_TRUE(notices.told[0].startsWith(QStringLiteral("A change to %1 ").arg(QFileInfo(target).fileName())))
            << notices.told[0].toStdString();
        EXPECT_TRUE(notices.told[0].contains(QLatin1String(c.told))) << notices.told[0].toStdString();
        if (c.how == CopiedElsewhere) {
            // The original pair is left as it was.
            EXPECT_EQ(bytes(), torn);
            EXPECT_EQ(fileBytes(journalPath()), journal);
            QFile::remove(target);
        }
    }
}

TEST_F(Journal, AStaleJournalIsNeverAppliedToABackupCopiedOverTheCatalogue)
{
    const QByteArray three = bytes();
    // What was done between the backup and the change cut off: media added
    // (the header's counts change), or only edits in place inside a medium
    // (renames, notes), which leave the counts and chain ends as they were.
    struct Case
    {
        const char *what;
        std::function<void(classData &)> later;
    };
    const Case cases[] = {
        {"media added",
         [](classData &d) {
             for (const char *name : {"Four", "Five", "Six"}) {
                 CdTransfer t;
                 t.Name = QString::fromLatin1(name);
                 d.GetCdCommit(basClasses::recCdAppend(d, t));
             }
         }},
        {"edits in place only",
         [](classData &d) {
             const int32_t two = d.GetCdFirst().CdGetNextRecord();
             d.GetCdGoto(two).SetCdName(QStringLiteral("Second"), true);
             d.GetCdGoto(two).SetCdNotes(QStringLiteral("moved to the shelf"), true);
             d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("First"), true);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(three);
        // `cp Zozivo.cd backup.cd`, then the later work.
        const QByteArray backup = bytes();
        {
            classData d;
            c.later(d);
        }
        cutOffChange();
        const QByteArray journal = fileBytes(journalPath());
        // `cp backup.cd Zozivo.cd`: the same file, its bytes those of the
        // backup, the journal of the later change beside it.
        writeBytes(backup);
        Notices notices;
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
        }
        EXPECT_EQ(mediaAt(path), (QStringList{"One", "Two", "Three"}));
        EXPECT_EQ(bytes(), backup);
        EXPECT_FALSE(QFile::exists(journalPath()));
        const QString kept = journalPath() + QStringLiteral(".kept");
        EXPECT_EQ(fileBytes(kept), journal);
        QFile::remove(kept);
        ASSERT_EQ(notices.told.size(), 1);
        EXPECT_TRUE(notices.told[0].contains(kept)) << notices.told[0].toStdString();
    }
}

TEST_F(Journal, AJournalOfAChangeBegunOnAnEmptyOrShortFileIsNeverAppliedToACatalogueWithAHeader)
{
    // A creation of a catalogue by this name cut off, or a journal copied
    // here: the image it is tied to is shorter than a header. It matches
    // only a file of exactly that length, never a longer one, even where
    // the longer file's bytes after the image are zeros (a catalogue's last
    // header bytes are, in practice).
    const QByteArray healthy = bytes();
    namespace j = zz::store::journal;
    // The oldest journals are judged only on a file no change of this build
    // stamped: one as an older build left it.
    QByteArray unstamped = healthy;
    std::memset(unstamped.data() + j::kStampAt, 0, j::kStampSize);
    enum Image { Before, Written };
    auto journalOf = [&](int version, int n, Image image) {
        const QByteArray &file = version == 1 ? unstamped : healthy;
        j::Head head;
        head.version = version;
        head.salt = 99;
        head.oldLength = image == Before ? n : 0;
        std::memcpy(head.header, file.constData(), size_t(head.oldLength));
        std::memcpy(head.ident, file.constData(), size_t(std::min<int64_t>(head.oldLength, j::kIdentSize)));
        QByteArray out;
        j::appendHead(out, head);
        if (image == Written)
            j::appendHeader(out, head.salt, file.constData(), n);
        return out;
    };
    const QString kept = journalPath() + QStringLiteral(".kept");
    for (int version : {1, 2, 3}) {
        for (Image image : {Before, Written}) {
            if (image == Written && version == 1)
                continue; // the oldest journals hold no header the change wrote
            for (int n : {0, 10, 60, 115, 116, 117}) {
                if (image == Written && n == 0)
                    continue; // no change writes an empty header
                SCOPED_TRACE(QStringLiteral("version %1, %2 image of %3 bytes")
                                 .arg(version)
                                 .arg(image == Before ? "a before" : "a written")
                                 .arg(n)
                                 .toStdString());
                const QByteArray file = version == 1 ? unstamped : healthy;
                if (n >= 115) {
                    // What made the fault: the file's bytes after the image
                    // are zeros.
                    ASSERT_EQ(file.mid(n, j::kHeaderSize - n), QByteArray(j::kHeaderSize - n, '\0'));
                }
                writeBytes(file);
                const QByteArray journal = journalOf(version, n, image);
                putFile(journalPath(), journal);
                // A viewer reads the file as it is...
                EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
                // ...and a writer keeps the journal aside and says so.
                Notices notices;
                {
                    classData d;
                    ASSERT_EQ(d.GetError(), 0);
                    EXPECT_EQ(d.GetCdCount(), 3);
                }
                EXPECT_EQ(bytes(), file);
                EXPECT_EQ(fileBytes(kept), journal);
                QFile::remove(kept);
                ASSERT_EQ(notices.told.size(), 1);
                EXPECT_TRUE(notices.told[0].contains(kept)) << notices.told[0].toStdString();
            }
        }
    }
}

TEST_F(Journal, EveryChangeStampsTheHeaderAfreshAndEveryChangeReportedDoneIsSynced)
{
    namespace j = zz::store::journal;
    auto stamp = [&] { return bytes().mid(j::kStampAt, j::kStampSize); };
    // Deleting the only medium changes the header alone; the date of the
    // last opening too is synced as it is written.
    {
        classData d;
        d.GetCdDelete(d.GetCdFirst().CdGetNextRecord());
        d.GetCdDelete(d.GetCdFirst().CdGetNextRecord());
    }
    struct Case
    {
        const char *what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a rename in place",
         [] {
             classData d;
             d.GetCdFirst().SetCdName(QStringLiteral("Renamed"), true);
         }},
        {"the only medium deleted",
         [] {
             classData d;
             d.GetCdDelete(d.GetCdFirst().GetCdId());
         }},
        {"the date of the last opening", [&] { ASSERT_TRUE(classData::StampLastOpened(path)); }},
    };
    QList<QByteArray> seen{stamp()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        c.change();
        const std::string cat = QFileInfo(path).absoluteFilePath().toStdString();
        bool written = false, syncedAfter = false;
        for (const Event &e : Recorder::log) {
            written = written || (e.kind == Event::Write && e.file == cat);
            syncedAfter = syncedAfter || (written && e.kind == Event::Sync && e.file == cat);
        }
        EXPECT_TRUE(written);
        EXPECT_TRUE(syncedAfter);
        EXPECT_FALSE(seen.contains(stamp()));
        seen << stamp();
    }
}

namespace {
// Opens of the journal and of its folder fail with `error` while set.
struct FailingOpens
{
    static inline int error = 0;
    static inline bool folders = false; // the folder's open, not the journal's
    static int call(const char *file, int flags, mode_t mode)
    {
        const bool folder = (flags & O_DIRECTORY) != 0;
        if (error != 0 && folder == folders && (folder || QByteArray(file).endsWith("-journal"))) {
            errno = error;
            return -1;
        }
        return ::open(file, flags, mode);
    }
    FailingOpens(int e, bool folder)
    {
        error = e;
        folders = folder;
        CatalogFile::setOpenCall(&call);
    }
    ~FailingOpens() { CatalogFile::setOpenCall(nullptr); }
};
} // namespace

TEST_F(Journal, AJournalThatCannotBeReadRefusesTheOpenAndIsLeftAsItIs)
{
    cutOffChange();
    const QByteArray torn = bytes();
    const QByteArray journal = fileBytes(journalPath());
    for (int error : {EACCES, EMFILE, EIO}) {
        for (bool viewer : {false, true}) {
            SCOPED_TRACE(std::string(std::strerror(error)) + (viewer ? ", viewing" : ", for changes"));
            bool opened = false;
            QString why;
            {
                FailingOpens fail(error, false);
                try {
                    classData d{classData::NoOpen{}};
                    opened = viewer ? d.OpenReadOnly(path) : d.OpenFiles(path);
                } catch (const zz::ZError &e) {
                    why = e.description();
                }
            }
            EXPECT_FALSE(opened);
            EXPECT_TRUE(why.contains(journalPath()) && why.contains(QString::fromLocal8Bit(std::strerror(error))))
                << why.toStdString();
            EXPECT_EQ(bytes(), torn);
            EXPECT_EQ(fileBytes(journalPath()), journal);
        }
    }
    // Once it can be read, the change is undone.
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
    {
        classData d;
    }
    EXPECT_FALSE(QFile::exists(journalPath()));
}

TEST_F(Journal, AFolderThatCannotBeOpenedForItsSyncFailsTheChange)
{
    const QByteArray before = bytes();
    classData d;
    bool failed = false;
    {
        FailingOpens fail(EACCES, true);
        try {
            basDatabase::UpdateCdNotes(d.GetCdFirst().GetCdId(), QStringLiteral("a note, not durable"));
        } catch (const zz::ZError &e) {
            failed = true;
            EXPECT_TRUE(e.description().contains(QFileInfo(path).absolutePath())) << e.description().toStdString();
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(d.GetCdFirst().GetCdNotes().isEmpty());
    EXPECT_EQ(bytes().mid(50), before.mid(50));
    EXPECT_FALSE(QFile::exists(journalPath()));
}

namespace {
// A failing disk past a commit's point: once the change's journal is gone
// (removed, or emptied where it cannot be removed), the sync that makes that
// last fails with EIO, and so does every write after it from number
// `failFrom` on.
struct FailsPastCommit
{
    static inline std::string journal;
    static inline bool emptied = false, failed = false;
    static inline int failFrom = 0, writesAfter = 0;
    static std::string nameOf(int fd)
    {
        char name[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
        return n > 0 ? std::string(name, size_t(n)) : std::string();
    }
    static int sync(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return 0;
        const bool past = emptied ? S_ISREG(st.st_mode) && st.st_size == 0 && nameOf(fd) == journal
                                  : S_ISDIR(st.st_mode) && ::access(journal.c_str(), F_OK) != 0;
        if (!past)
            return 0;
        failed = true;
        errno = EIO;
        return -1;
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (failed && ++writesAfter >= failFrom) {
            errno = EIO;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    }
    static int remove(const char *file)
    {
        if (emptied && journal == file) {
            errno = EACCES;
            return -1;
        }
        return ::unlink(file);
    }
    FailsPastCommit(const QString &journalPath, bool emptiedJournal, int from)
    {
        journal = QFileInfo(journalPath).absoluteFilePath().toStdString();
        emptied = emptiedJournal;
        failed = false;
        failFrom = from;
        writesAfter = 0;
        CatalogFile::setSyncCall(&sync);
        CatalogFile::setWriteCall(&write);
        CatalogFile::setRemoveCall(&remove);
    }
    ~FailsPastCommit()
    {
        CatalogFile::setSyncCall(&noSync);
        CatalogFile::setWriteCall(nullptr);
        CatalogFile::setRemoveCall(nullptr);
    }
};
} // namespace

TEST_F(Journal, AFailureAfterTheJournalIsGoneRollsNothingBackAndSaysTheChangeIsWritten)
{
    // The journal's removal is the commit point: the file holds the whole
    // change and nothing undoes it any more, so a failure after it (the
    // folder's sync on a failing disk) is told as what it is, and no write
    // puts old pages back with no journal left to finish them.
    const QByteArray before = bytes();
    for (const bool emptied : {false, true}) {
        for (const int failFrom : {1, 2, 3}) {
            SCOPED_TRACE(QStringLiteral("journal %1, writes after failing from the %2th")
                             .arg(emptied ? "emptied" : "removed")
                             .arg(failFrom)
                             .toStdString());
            writeBytes(before);
            classData d;
            {
                FailsPastCommit fault(journalPath(), emptied, failFrom);
                try {
                    Transaction tx(d);
                    d.GetCdGoto(d.GetCdFirst().CdGetNextRecord()).SetCdName(QStringLiteral("Renamed"), true);
                    CdTransfer t;
                    t.Name = QStringLiteral("Four");
                    d.GetCdCommit(basClasses::recCdAppend(d, t));
                    tx.commit();
                    ADD_FAILURE() << "the failure was not told";
                } catch (const zz::ZError &e) {
                    EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::WrittenNotDurable)
                        << e.description().toStdString();
                    EXPECT_TRUE(e.description().contains(QLatin1String("was written"))) << e.description().toStdString();
                }
                ASSERT_TRUE(FailsPastCommit::failed);
                EXPECT_EQ(FailsPastCommit::writesAfter, 0) << "pages written back past the commit point";
            }
            const QByteArray after = bytes();
            // A later change through the same window meets the disk's refusal
            // and writes nothing.
            EXPECT_THROW(basDatabase::UpdateCdNotes(d.GetCdFirst().GetCdId(), QStringLiteral("later")), zz::ZError);
            EXPECT_EQ(bytes(), after);
            d.CloseFiles();
            QFile::remove(journalPath());
            EXPECT_EQ(media(), (QStringList{QStringLiteral("One"), QStringLiteral("Renamed"), QStringLiteral("Three"),
                                            QStringLiteral("Four")}));
            if (HasFailure())
                return;
        }
    }
}

namespace {
// Whether another open file description may now take a read lock on the
// byte a change locks (the one after the writer's, far past any data).
bool changeLocked(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = (off_t(1) << 40) + 1;
    fl.l_len = 1;
    const bool locked = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_WRLCK;
    if (fd >= 0)
        ::close(fd);
    return locked;
}

struct WatchedOpens
{
    static inline QString catalogue;
    static inline std::vector<bool> lockedAtRead;
    static int call(const char *file, int flags, mode_t mode)
    {
        if (QByteArray(file).endsWith("-journal") && (flags & O_ACCMODE) == O_RDONLY)
            lockedAtRead.push_back(changeLocked(catalogue));
        return ::open(file, flags, mode);
    }
    explicit WatchedOpens(const QString &file)
    {
        catalogue = file;
        lockedAtRead.clear();
        CatalogFile::setOpenCall(&call);
    }
    ~WatchedOpens() { CatalogFile::setOpenCall(nullptr); }
};
} // namespace

TEST_F(Journal, AWriterReadsTheJournalOnlyOnceItHoldsTheChangeLock)
{
    // Read before the lock is had, a journal may be of a change another
    // writer ends, and reports done, while the lock is waited for: applied
    // afterwards, it would undo that change.
    for (bool cutOff : {false, true}) {
        SCOPED_TRACE(cutOff ? "a change cut off" : "no journal");
        if (cutOff)
            cutOffChange();
        WatchedOpens watch(path);
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
        }
        // Without a journal there is nothing to read, and no lock is taken
        // for it (a reading window elsewhere would keep this one waiting).
        EXPECT_EQ(WatchedOpens::lockedAtRead.empty(), !cutOff);
        for (bool locked : WatchedOpens::lockedAtRead)
            EXPECT_TRUE(locked);
    }
}

TEST_F(Journal, AJournalAndOneKeptAsideHaveTheCataloguesMode)
{
    struct Case
    {
        mode_t catalogue, umask;
    };
    for (const Case &c : {Case{0600, 022}, Case{0664, 077}, Case{0640, 0}}) {
        SCOPED_TRACE(std::to_string(c.catalogue) + " under umask " + std::to_string(c.umask));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.catalogue), 0);
        const mode_t old = ::umask(c.umask);
        static std::vector<mode_t> seen;
        seen.clear();
        CatalogFile::setSyncCall([](int fd) {
            struct stat st {};
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            char name[4096];
            const ssize_t n = ::readlink(link, name, sizeof name - 1);
            if (n > 0 && std::string(name, size_t(n)).ends_with("-journal") && ::fstat(fd, &st) == 0)
                seen.push_back(st.st_mode & 07777);
            return 0;
        });
        basDatabase::UpdateCdNotes(classData().GetCdFirst().GetCdId(), QStringLiteral("notes %1").arg(c.catalogue));
        CatalogFile::setSyncCall(&noSync);
        ASSERT_FALSE(seen.empty());
        for (mode_t m : seen)
            EXPECT_EQ(m, c.catalogue);
        // One an older build made, world-readable, is kept aside with the
        // catalogue's mode.
        putFile(journalPath(), QByteArray("not a journal"));
        ASSERT_EQ(::chmod(QFile::encodeName(journalPath()).constData(), 0644), 0);
        {
            Notices notices;
            classData d;
        }
        ::umask(old);
        const QString kept = journalPath() + QStringLiteral(".kept");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.catalogue);
        QFile::remove(kept);
    }
}

namespace {
// A FAT file system on a loop device, mounted while the object lives.
class FatMount
{
public:
    explicit FatMount(const QString &folder) : m_image(folder + QStringLiteral("/fat.img")), m_at(folder + QStringLiteral("/fat"))
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting needs the superuser");
            return;
        }
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty()) {
            m_why = QStringLiteral("mkfs.vfat (dosfstools) is not installed");
            return;
        }
        QFile img(m_image);
        if (!img.open(QIODevice::WriteOnly) || !img.resize(32 << 20)) {
            m_why = QStringLiteral("no room for an image");
            return;
        }
        img.close();
        QDir().mkpath(m_at);
        if (run(mkfs, {QStringLiteral("-n"), QStringLiteral("ZZTEST"), m_image}) != 0) {
            m_why = QStringLiteral("mkfs.vfat failed");
            return;
        }
        if (!mount())
            m_why = QStringLiteral("this machine does not let a FAT image be mounted on a loop device: ") + m_output;
    }
    ~FatMount() { unmount(); }
    const QString &why() const { return m_why; }
    QString file(const QString &name) const { return m_at + QLatin1Char('/') + name; }
    bool mount()
    {
        m_mounted = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_at}) == 0;
        return m_mounted;
    }
    bool unmount()
    {
        if (m_mounted && run(QStringLiteral("umount"), {m_at}) == 0)
            m_mounted = false;
        return !m_mounted;
    }

private:
    int run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForStarted() || !p.waitForFinished(60000))
            return -1;
        m_output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString m_image, m_at, m_why, m_output;
    bool m_mounted = false;
};
} // namespace

TEST_F(Journal, AChangeCutOffOnFatIsUndoneAfterTheFileSystemIsMountedAgain)
{
    FatMount fat(QFileInfo(path).absolutePath());
    if (!fat.why().isEmpty())
        GTEST_SKIP() << fat.why().toStdString();
    // The catalogue of the fixture, moved onto the FAT file system.
    const QByteArray three = bytes();
    path = fat.file(QStringLiteral("Zozivo.cd"));
    zz::CatalogPath = path;
    writeBytes(three);
    const QByteArray before = cutOffChange();
    ASSERT_NE(bytes(), before);
    // FAT numbers its files when they are looked up: after a remount the
    // file has another inode number (and the loop device may be another).
    // Renamed then, it is found from its new name all the same.
    CatalogFile::flushAll();
    ASSERT_TRUE(fat.unmount());
    ASSERT_TRUE(fat.mount());
    const QString renamed = fat.file(QStringLiteral("Renamed.cd"));
    ASSERT_TRUE(QFile::rename(path, renamed));
    try {
        classData d{classData::NoOpen{}};
        d.OpenFiles(renamed);
        ADD_FAILURE() << "opened for changes from its new name";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalLeftBehind) << e.description().toStdString();
    }
    ASSERT_TRUE(QFile::rename(renamed, path));
    Notices notices;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(bytes().size(), before.size());
    EXPECT_FALSE(QFile::exists(journalPath()));
    ASSERT_EQ(notices.told.size(), 1);
    EXPECT_TRUE(notices.told[0].contains(QLatin1String("was undone"))) << notices.told[0].toStdString();
}

namespace {
// Reads of the catalogue's header (at its start, through the store's read
// call) are interrupted once, fail, or fall short, as a case says: short,
// the next read gives the rest, or nothing (the end of a file cut under the
// read). Every other read is the system's.
struct HeaderReads
{
    enum Mode { Interrupted, Failed, ShortThenRest, ShortThenEnd };
    static inline std::string catalogue;
    static inline Mode mode = Interrupted;
    static inline size_t shortTo = 0; // what the first read returns when short
    static inline int calls = 0;
    static ssize_t call(int fd, void *buf, size_t n, off_t offset)
    {
        if (Recorder::name(fd) != catalogue || offset >= zz::store::journal::kHeaderSize)
            return ::pread(fd, buf, n, offset);
        if (offset > 0)
            return mode == ShortThenEnd ? 0 : ::pread(fd, buf, n, offset);
        ++calls;
        switch (mode) {
        case Interrupted:
            if (calls == 1) {
                errno = EINTR;
                return -1;
            }
            break;
        case Failed:
            errno = EIO;
            return -1;
        case ShortThenRest:
            // A read of nothing is the end of the file: a part is one byte at least.
            if (calls == 1)
                return ::pread(fd, buf, std::min(n, std::max<size_t>(shortTo, 1)), offset);
            break;
        case ShortThenEnd:
            return ::pread(fd, buf, std::min(n, shortTo), offset);
        }
        return ::pread(fd, buf, n, offset);
    }
    HeaderReads(const QString &file, Mode m, size_t shortBytes)
    {
        catalogue = QFileInfo(file).absoluteFilePath().toStdString();
        mode = m;
        shortTo = shortBytes;
        calls = 0;
        CatalogFile::setReadCall(&call);
    }
    ~HeaderReads() { CatalogFile::setReadCall(nullptr); }
};
} // namespace

TEST_F(Journal, AHeaderReadThatFailsOrFallsShortIsNeverTakenForTheHeader)
{
    // A failed read taken for no bytes, or a short one for the whole header,
    // matched a journal of a change begun on an empty or short file, which
    // then cut the catalogue to that length. An interrupted read is read
    // again, and one that goes on after a short part is read on: the journal
    // is judged on the whole header. One that fails, or ends before what the
    // file's length says is there, refuses the open and changes nothing.
    namespace j = zz::store::journal;
    const QByteArray healthy = bytes();
    QByteArray unstamped = healthy;
    std::memset(unstamped.data() + j::kStampAt, 0, j::kStampSize);
    struct Case
    {
        QString what;
        QByteArray file, journal;
        QByteArray undone; // the file once the journal is applied; empty: never applied
        size_t shortTo;
    };
    std::vector<Case> cases;
    for (int version : {1, 2, 3}) {
        for (int n : {0, 10, 60, 117}) {
            const QByteArray &file = version == 1 ? unstamped : healthy;
            j::Head head;
            head.version = version;
            head.salt = 41;
            head.oldLength = n;
            std::memcpy(head.header, file.constData(), size_t(n));
            std::memcpy(head.ident, file.constData(), size_t(std::min(n, j::kIdentSize)));
            QByteArray out;
            j::appendHead(out, head);
            cases.push_back({QStringLiteral("version %1, old length %2").arg(version).arg(n), file, out, {}, size_t(n)});
        }
    }
    // The file's own journal: a change cut off, undone once the header reads.
    const QByteArray before = cutOffChange();
    cases.push_back({QStringLiteral("the change cut off"), bytes(), fileBytes(journalPath()), before, 60});
    const QString kept = journalPath() + QStringLiteral(".kept");
    for (HeaderReads::Mode mode :
         {HeaderReads::Interrupted, HeaderReads::ShortThenRest, HeaderReads::Failed, HeaderReads::ShortThenEnd}) {
        const bool judged = mode == HeaderReads::Interrupted || mode == HeaderReads::ShortThenRest;
        for (const Case &c : cases) {
            for (bool viewer : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, read %2%3")
                                 .arg(c.what)
                                 .arg(QStringList{"interrupted", "failing", "short, then the rest", "short, then the end"}
                                          [mode])
                                 .arg(viewer ? ", viewing" : ", for changes")
                                 .toStdString());
                writeBytes(c.file);
                putFile(journalPath(), c.journal);
                QFile::remove(kept);
                bool opened = false;
                QString why;
                QStringList seen;
                {
                    Notices notices;
                    HeaderReads reads(path, mode, c.shortTo);
                    try {
                        classData d{classData::NoOpen{}};
                        opened = viewer ? d.OpenReadOnly(path) : d.OpenFiles(path);
                        if (opened)
                            for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
                                seen << cd.GetCdName();
                    } catch (const zz::ZError &e) {
                        why = e.description();
                    }
                }
                if (!judged) {
                    // Refused with the reason, the file and its journal as they were.
                    EXPECT_FALSE(opened);
                    EXPECT_TRUE(why.contains(path) && why.contains(journalPath())) << why.toStdString();
                    EXPECT_EQ(bytes(), c.file);
                    EXPECT_EQ(fileBytes(journalPath()), c.journal);
                    EXPECT_FALSE(QFile::exists(kept));
                } else if (c.undone.isEmpty()) {
                    // Judged not the file's: never applied; a writer keeps it aside.
                    EXPECT_TRUE(opened) << why.toStdString();
                    EXPECT_EQ(seen, (QStringList{"One", "Two", "Three"}));
                    EXPECT_EQ(bytes(), c.file);
                    EXPECT_EQ(fileBytes(viewer ? journalPath() : kept), c.journal);
                } else {
                    EXPECT_TRUE(opened) << why.toStdString();
                    EXPECT_EQ(seen, (QStringList{"One", "Two", "Three"}));
                    EXPECT_EQ(bytes(), viewer ? c.file : c.undone);
                }
                if (HasFailure())
                    return;
            }
        }
    }
}

namespace {
// Another program writing into the catalogue's first bytes while a change
// is written, and a read of the header that returns its first 60 bytes.
struct Meddler
{
    static inline std::string catalogue;
    static inline bool done = false;
    static ssize_t call(int fd, void *buf, size_t n, off_t offset)
    {
        if (offset == 0 && n > 60 && Recorder::name(fd) == catalogue) {
            if (!done && ::pwrite(fd, "XXXXXXXXXX", 10, 100) == 10)
                done = true;
            return ::pread(fd, buf, 60, offset);
        }
        return ::pread(fd, buf, n, offset);
    }
};
} // namespace

TEST_F(Journal, TheCommitsCheckJudgesTheWholeHeaderByTheFilesLength)
{
    // A change begun on a file shorter than a header: the header it found is
    // a short image. Another program writes into the file's first bytes
    // while the change is written, and the check's read of the header
    // returns its first part only: that part is not the file's header, and
    // the change does not commit over the other program's bytes.
    const QByteArray shortFile(60, 'A');
    writeBytes(shortFile);
    Meddler::catalogue = QFileInfo(path).absoluteFilePath().toStdString();
    Meddler::done = false;
    bool created = false;
    auto f = CatalogFile::open(path, created);
    f->begin();
    const QByteArray more(5000, 'b');
    f->append(more.constData(), int32_t(more.size()));
    CatalogFile::setReadCall(&Meddler::call);
    QString why;
    try {
        f->commit();
    } catch (const zz::ZError &e) {
        why = e.description();
    }
    CatalogFile::setReadCall(nullptr);
    EXPECT_TRUE(Meddler::done);
    EXPECT_TRUE(why.contains(QLatin1String("another program"))) << why.toStdString();
    // Left as the other program wrote it; the journal, which that file holds
    // no state of, is put aside at once.
    EXPECT_EQ(bytes().mid(100, 10), QByteArray("XXXXXXXXXX"));
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_TRUE(QFile::exists(journalPath() + QStringLiteral(".kept")));
}

#if defined(ZZ_STORE_HELPER) && defined(ZZ_PREAD_SHIM)
TEST_F(Journal, AnotherProgramWhoseHeaderReadFailsOrFallsShortNeverAppliesAStaleJournal)
{
    // The same end to end: a second program opens the catalogue for changes
    // with the system's own reads of its first bytes interrupted, failing or
    // short, beside a journal of a change begun on an empty file.
    namespace j = zz::store::journal;
    const QByteArray file = bytes();
    j::Head head;
    head.salt = 5;
    head.oldLength = 0;
    QByteArray journal;
    j::appendHead(journal, head);
    struct Case
    {
        const char *fault;
        const char *answer; // how the helper's line begins
    };
    const Case cases[] = {
        {"EINTR", "notice"}, // read again: judged, kept aside, said
        {"EIO", "failed"},
        {"SHORT:0", "failed"},
        {"SHORT:60", "failed"},
    };
    const QString kept = journalPath() + QStringLiteral(".kept");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        writeBytes(file);
        putFile(journalPath(), journal);
        QFile::remove(kept);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZZ_PREAD_SHIM));
        env.insert(QStringLiteral("ZZ_PREAD_FILE"), QFileInfo(path).canonicalFilePath());
        env.insert(QStringLiteral("ZZ_PREAD_FAULT"), QString::fromLatin1(c.fault));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(ZZ_STORE_HELPER), {QStringLiteral("deletecd"), path, QStringLiteral("Nowhere")});
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(out.startsWith(QLatin1String(c.answer))) << out.toStdString();
        EXPECT_EQ(bytes(), file);
        if (QByteArray(c.fault) == "EINTR") {
            EXPECT_TRUE(out.contains(kept)) << out.toStdString();
            EXPECT_EQ(fileBytes(kept), journal);
        } else {
            EXPECT_TRUE(out.contains(QLatin1String("cannot be read"))) << out.toStdString();
            EXPECT_EQ(fileBytes(journalPath()), journal);
        }
    }
}
#endif

namespace {
} // namespace

TEST_F(Journal, AJournalFoundBesideTheFileWhenAChangeBeginsIsJudgedNeverEmptied)
{
    // What lies beside the catalogue of a window that holds it for changes,
    // put there by something else (a copy of the folder put back, a tool):
    // the change meets it where it was to make its own journal.
    const struct
    {
        const char *what;
        QByteArray journal;
    } cases[] = {
        {"a damaged journal", QByteArray("not a journal at all, only bytes").repeated(3)},
        {"an empty journal", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        classData d;
        addMedium(d, QStringLiteral("Before"));
        const QByteArray before = bytes();
        {
            QFile j(journalPath());
            ASSERT_TRUE(j.open(QIODevice::WriteOnly));
            j.write(c.journal);
        }
        Notices notices;
        try {
            addMedium(d, QStringLiteral("Refused"));
            ADD_FAILURE() << "the change was made over the journal";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalFound) << e.description().toStdString();
            EXPECT_EQ(e.paths().value(1), journalPath());
        }
        // Judged as an opening judges it: kept aside whole, the file as it was.
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(QFile::exists(journalPath()));
        QFile kept(journalPath() + QStringLiteral(".kept"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.journal);
        kept.close();
        EXPECT_EQ(notices.told.size(), 1) << notices.told.join(u'\n').toStdString();
        EXPECT_TRUE(kept.remove());
        // The next change goes through.
        addMedium(d, QStringLiteral("After"));
        EXPECT_FALSE(QFile::exists(journalPath()));
        QStringList want = media();
        EXPECT_EQ(want.mid(want.size() - 2), (QStringList{"Before", "After"}));
    }
}

TEST_F(Journal, AJournalThatCannotBeRemovedIsLeftEmptyAndTheWindowsNextChangeTakesItAgain)
{
    static std::string journal;
    journal = QFile::encodeName(journalPath()).toStdString();
    CatalogFile::setRemoveCall([](const char *p) {
        if (journal == p) {
            errno = EPERM;
            return -1;
        }
        return ::unlink(p);
    });
    Notices notices;
    {
        classData d;
        addMedium(d, QStringLiteral("Four"));
        EXPECT_EQ(QFileInfo(journalPath()).size(), 0);
        addMedium(d, QStringLiteral("Five"));
        EXPECT_EQ(QFileInfo(journalPath()).size(), 0);
    }
    CatalogFile::setRemoveCall(nullptr);
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three", "Four", "Five"}));
    EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
    QFile::remove(journalPath());
}

namespace {
// The cache's page reads of the catalogue that reach past byte `end` end
// there, as a file that ends there though its length says more: the read
// alone falls short, another program cut the file there just before it,
// or the read fails.
struct PageReadsEnd
{
    enum Mode { Short, Cut, Failed };
    static inline std::string catalogue;
    static inline int64_t end = 0;
    static inline Mode mode = Short;
    static inline bool met = false;
    static ssize_t call(int fd, void *buf, size_t n, off_t offset)
    {
        if (Recorder::name(fd) != catalogue || int64_t(offset) + int64_t(n) <= end)
            return ::pread(fd, buf, n, offset);
        met = true;
        if (mode == Failed) {
            errno = EIO;
            return -1;
        }
        if (mode == Cut && ::truncate(catalogue.c_str(), off_t(end)) != 0)
            return -1;
        return offset >= end ? 0 : ::pread(fd, buf, size_t(end - offset), offset);
    }
    PageReadsEnd(const QString &file, int64_t at, Mode m)
    {
        catalogue = QFileInfo(file).canonicalFilePath().toStdString();
        end = at;
        mode = m;
        met = false;
        CatalogFile::setPageReadCall(&call);
    }
    ~PageReadsEnd() { CatalogFile::setPageReadCall(nullptr); }
};

// A medium of `files` files in one folder, in a change of its own; its id.
int32_t addBigMedium(classData &d, const QString &name, int files)
{
    Transaction tx(d);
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
        ft.Name = QStringLiteral("file %1 of %2, with a name long enough to fill pages.txt").arg(i).arg(name);
        basClasses::recFileAppend(d, ft);
    }
    dir.GetFileAppendFinish();
    d.GetCdCommit(id);
    tx.commit();
    return id;
}
} // namespace

TEST_F(Journal, APageReadThatEndsBeforeTheFilesLengthIsNeverTakenForZerosAndNothingIsWrittenFromIt)
{
    // A medium on a page of its own, past the first: its rename loads that
    // page, whose read ends a little before the medium's record.
    int32_t far = 0;
    {
        classData d;
        addBigMedium(d, QStringLiteral("Big"), 3000);
        far = addBigMedium(d, QStringLiteral("Far"), 1);
    }
    const QByteArray before = bytes();
    const int64_t end = far - 1 - 16;
    ASSERT_GT(end, int64_t(1) << 18) << "the medium lies on the first page";
    using zz::store::Refused;
    const struct
    {
        const char *what;
        PageReadsEnd::Mode mode;
        bool appendedFirst; // the change appended a medium before the read
    } cases[] = {
        {"the read ends early", PageReadsEnd::Short, false},
        {"the read fails", PageReadsEnd::Failed, false},
        {"another program cut the file", PageReadsEnd::Cut, false},
        {"another program cut the file, a change under way", PageReadsEnd::Cut, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(before);
        QFile::remove(journalPath());
        {
            PageReadsEnd reads(path, end, c.mode);
            classData d;
            auto rename = [&] {
                Transaction tx(d);
                if (c.appendedFirst) {
                    CdTransfer t;
                    t.Name = QStringLiteral("Appended");
                    d.GetCdCommit(basClasses::recCdAppend(d, t));
                }
                d.GetCdGoto(far).SetCdName(QStringLiteral("Far renamed"), true);
                tx.commit();
            };
            try {
                rename();
                ADD_FAILURE() << "the rename was reported done";
            } catch (const zz::ZError &e) {
                const Refused why = zz::store::refusedReason(e);
                if (c.mode == PageReadsEnd::Cut) {
                    EXPECT_EQ(why, Refused::Overwritten) << e.description().toStdString();
                } else {
                    EXPECT_EQ(e.number(), zz::err::DeviceIO) << e.description().toStdString();
                }
            }
            EXPECT_TRUE(PageReadsEnd::met);
            // Nothing written: the file as it was, or as the other program
            // cut it; no journal.
            EXPECT_EQ(fileBytes(path), c.mode == PageReadsEnd::Cut ? before.left(qsizetype(end)) : before);
            EXPECT_FALSE(QFile::exists(journalPath()));
            if (c.mode == PageReadsEnd::Cut) {
                // Nor later through the same root object.
                try {
                    rename();
                    ADD_FAILURE() << "a later change was reported done";
                } catch (const zz::ZError &e) {
                    const Refused why = zz::store::refusedReason(e);
                    EXPECT_EQ(why, Refused::Overwritten) << e.description().toStdString();
                }
                EXPECT_EQ(fileBytes(path), before.left(qsizetype(end)));
            }
        }
        if (c.mode != PageReadsEnd::Cut) {
            // The read whole again: the rename goes through.
            classData d;
            d.GetCdGoto(far).SetCdName(QStringLiteral("Far renamed"), true);
            EXPECT_EQ(media().last(), QStringLiteral("Far renamed"));
        }
        if (HasFailure())
            return;
    }
}

#if defined(ZZ_STORE_HELPER) && defined(ZZ_PREAD_SHIM)
TEST_F(Journal, AnotherProgramWhosePageReadEndsEarlyWritesNothingFromIt)
{
    // The same with the system's own reads of a second program made to end
    // before the medium the program deletes.
    int32_t far = 0;
    {
        classData d;
        addBigMedium(d, QStringLiteral("Big"), 3000);
        far = addBigMedium(d, QStringLiteral("Far"), 1);
    }
    const QByteArray before = bytes();
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZZ_PREAD_SHIM));
    env.insert(QStringLiteral("ZZ_PREAD_FILE"), QFileInfo(path).canonicalFilePath());
    env.insert(QStringLiteral("ZZ_PREAD_FAULT"), QStringLiteral("ENDAT:%1").arg(far - 1 - 16));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(ZZ_STORE_HELPER), {QStringLiteral("deletecd"), path, QStringLiteral("Far")});
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(out.startsWith(QLatin1String("failed"))) << out.toStdString();
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_EQ(media().last(), QStringLiteral("Far"));
}
#endif

namespace {
// Syncs of the catalogue file itself (not of its journal or folder).
struct FileSyncs
{
    static inline std::string catalogue;
    static inline int count = 0;
    static int call(int fd)
    {
        if (Recorder::name(fd) == catalogue)
            ++count;
        return 0;
    }
    explicit FileSyncs(const QString &file)
    {
        catalogue = QFileInfo(file).canonicalFilePath().toStdString();
        count = 0;
        CatalogFile::setSyncCall(&call);
    }
    ~FileSyncs() { CatalogFile::setSyncCall(&noSync); }
};

// The writer's lock as the program's window keeps it between operations.
std::shared_ptr<zz::store::WriterLock> holdAsTheWindowDoes(const QString &file)
{
    bool elsewhere = false;
    return zz::store::WriterLock::take(CatalogFile::realPath(file), elsewhere);
}
} // namespace

TEST_F(Journal, EachEditUnderTheWindowsHoldSyncsTheFileBeforeItsJournalOnlyWhenItMayHoldUnsyncedBytes)
{
    // Each edit opens a root object (and a file object) of its own. Before
    // its journal the file is synced unless this process synced it last,
    // under the writer's lock it has held since, and it is still as then.
    int32_t id = 0;
    {
        classData d;
        id = d.GetCdFirst().GetCdId();
    }
    FileSyncs syncs(path);
    int round = 0;
    // The catalogue's own syncs of one rename: its commit's, and the one
    // before its journal where that is needed.
    auto renameSyncs = [&] {
        FileSyncs::count = 0;
        basDatabase::UpdateCdInfo(id, QStringLiteral("Renamed %1").arg(++round), QString(), QString(), QString());
        return FileSyncs::count;
    };
    // Without the window's hold every opening syncs.
    EXPECT_EQ(renameSyncs(), 2);
    EXPECT_EQ(renameSyncs(), 2);
    {
        auto hold = holdAsTheWindowDoes(path);
        ASSERT_TRUE(hold);
        EXPECT_EQ(renameSyncs(), 2); // nothing known of the file yet
        EXPECT_EQ(renameSyncs(), 1);
        EXPECT_EQ(renameSyncs(), 1);
        // Another program writes the header unsynced (an earlier build's
        // opening date): the window's next change is refused as written
        // over, with nothing written; opened again, the file is taken as it
        // is, and synced before the journal takes its header.
        {
            QByteArray header = bytes().left(zz::store::journal::kHeaderSize);
            header[zz::store::journal::kStampAt - 1] = char(header[zz::store::journal::kStampAt - 1] ^ 0x5A);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_EQ(f.write(header), header.size());
        }
        const QByteArray written = bytes();
        EXPECT_THROW(renameSyncs(), zz::ZError);
        EXPECT_EQ(bytes(), written);
        CatalogFile::openedAgain(hold);
        EXPECT_EQ(renameSyncs(), 2);
        EXPECT_EQ(renameSyncs(), 1);
        // This build's opening date, synced as it is written: the next
        // change finds it on disk.
        ASSERT_TRUE(classData::StampLastOpened(path));
        EXPECT_EQ(renameSyncs(), 1);
        EXPECT_EQ(renameSyncs(), 1);
    }
    // The hold let go of and taken again: another writer may have come
    // between.
    auto again = holdAsTheWindowDoes(path);
    EXPECT_EQ(renameSyncs(), 2);
    EXPECT_EQ(renameSyncs(), 1);
    EXPECT_EQ(media().first(), QStringLiteral("Renamed %1").arg(round));
}

TEST_F(Journal, ACatalogueCutByAnotherProgramUnderTheWindowIsToldAtTheNextChangeAsACutWithNothingWritten)
{
    int32_t far = 0;
    {
        classData d;
        addBigMedium(d, QStringLiteral("Big"), 3000);
        far = addBigMedium(d, QStringLiteral("Far"), 1);
    }
    auto hold = holdAsTheWindowDoes(path);
    ASSERT_TRUE(hold);
    // A change of the window, then the other program's cut.
    basDatabase::UpdateCdInfo(far, QStringLiteral("Far renamed"), QString(), QString(), QString());
    const QByteArray full = bytes();
    for (const double part : {0.5, 0.99}) {
        SCOPED_TRACE(part);
        writeBytes(full);
        // The window's own opening leaves the file as long as it found it.
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
        }
        const QByteArray cut = full.left(qsizetype(double(full.size()) * part));
        writeBytes(cut);
        try {
            basDatabase::cmdDelCd(far);
            ADD_FAILURE() << "the delete was reported done";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(
                QLatin1String("made shorter, renamed, moved or deleted by another program")))
                << e.description().toStdString();
        }
        EXPECT_EQ(bytes(), cut);
        EXPECT_FALSE(QFile::exists(journalPath()));
        // The window goes on with the file as that program left it (which
        // is no longer whole here): what was cut away, met again, is told as
        // cut away, never as a damaged file, and nothing is written.
        try {
            basDatabase::cmdDelCd(far);
            ADD_FAILURE() << "the delete was reported done";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten) << e.description().toStdString();
        }
        EXPECT_EQ(bytes(), cut);
        EXPECT_FALSE(QFile::exists(journalPath()));
        if (HasFailure())
            return;
    }
}

namespace {
// Reads of the catalogue through the store's read call (the reads its
// commit checks the file by): how many, and how many bytes.
struct CountedReads
{
    static inline std::string catalogue;
    static inline int calls = 0;
    static inline int64_t bytes = 0;
    static ssize_t call(int fd, void *buf, size_t n, off_t offset)
    {
        const ssize_t r = ::pread(fd, buf, n, offset);
        if (Recorder::name(fd) == catalogue) {
            ++calls;
            bytes += std::max<ssize_t>(r, 0);
        }
        return r;
    }
    explicit CountedReads(const QString &file)
    {
        catalogue = QFileInfo(file).canonicalFilePath().toStdString();
        calls = 0;
        bytes = 0;
        CatalogFile::setReadCall(&call);
    }
    ~CountedReads() { CatalogFile::setReadCall(nullptr); }
};
} // namespace

TEST_F(Journal, ALongRunOfZerosAtTheFilesEndIsReadBackOncePerChange)
{
    // The look back for the last byte that is not zero (the witness of the
    // old end, and the one each write that ends the file checks) walks
    // through the zeros once; the walks after it know them.
    const int64_t tail = int64_t(32) << 20;
    const QByteArray three = bytes();
    for (const bool hole : {true, false}) {
        SCOPED_TRACE(hole ? "a hole" : "zeros written");
        writeBytes(three);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            if (hole) {
                ASSERT_TRUE(f.resize(three.size() + tail));
            } else {
                ASSERT_TRUE(f.seek(three.size()));
                ASSERT_EQ(f.write(QByteArray(qsizetype(tail), '\0')), tail);
            }
        }
        {
            CountedReads reads(path);
            classData d;
            Transaction tx(d);
            CdTransfer t;
            t.Name = QStringLiteral("After the zeros");
            d.GetCdCommit(basClasses::recCdAppend(d, t));
            tx.commit();
            EXPECT_GE(CountedReads::bytes, tail);
            EXPECT_LT(CountedReads::bytes, tail + (int64_t(1) << 20));
            EXPECT_LT(CountedReads::calls, 40);
        }
        EXPECT_EQ(media().last(), QStringLiteral("After the zeros"));
        if (HasFailure())
            return;
    }
}

TEST_F(Journal, ACutBelowTheOldLengthDuringTheCommitsInPlaceWritesGivesBackWhatTheJournalHoldsAtTheNextOpening)
{
    // Media whose records lie all along the file; a change larger than the
    // cache renames each (their records rewritten in place, their names
    // appended) and adds a big medium. Another program cuts the file below
    // its old length after any of the commit's writes in place, and the
    // change fails there: the next opening puts back every block the
    // journal holds and the old length. Above the journal's last witness of
    // the old end that is the file before the change, and the change is
    // undone; below it the journal is kept aside, with what was cut.
    std::vector<int32_t> ids;
    QStringList names;
    {
        classData d;
        for (int m = 0; m < 8; ++m)
            addBigMedium(d, QStringLiteral("Medium %1").arg(m), 1200);
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
            ids.push_back(cd.GetCdId());
            names << cd.GetCdName();
        }
    }
    ASSERT_EQ(names.size(), 11);
    const QByteArray before = bytes();
    std::vector<Event> log;
    {
        classData d;
        Recorder rec;
        Transaction tx(d);
        for (size_t m = 0; m < ids.size(); ++m)
            d.GetCdGoto(ids[m]).SetCdName(QStringLiteral("Renamed %1").arg(names[qsizetype(m)]), true);
        appendBigMedium(d);
        tx.commit();
        log = Recorder::log;
    }
    ASSERT_GT(bytes().size(), before.size() + (int64_t(8) << 20));
    const std::string cat = QFileInfo(path).absoluteFilePath().toStdString();
    const std::string jnl = QFileInfo(journalPath()).absoluteFilePath().toStdString();
    const QString kept = journalPath() + QStringLiteral(".kept");
    int inPlace = 0, changedBelowCut = 0;
    for (size_t k = 0; k < log.size(); ++k) {
        if (log[k].kind != Event::Write || log[k].file != cat || log[k].offset >= before.size())
            continue;
        ++inPlace;
        // Below the journal's last witness of the old end and just above it.
        QByteArray journalThen;
        for (size_t i = 0; i <= k; ++i)
            if (log[i].kind == Event::Write && log[i].file == jnl)
                put(journalThen, log[i].offset, log[i].bytes);
        zz::store::journal::Contents then;
        ASSERT_TRUE(zz::store::journal::parse(journalThen.constData(), journalThen.size(), then));
        std::vector<int64_t> cuts;
        for (const double part : {0.5, 0.9, 0.99})
            cuts.push_back(int64_t(double(before.size()) * part));
        if (then.witnessAt + 1 < before.size())
            cuts.push_back(then.witnessAt + 1);
        for (const int64_t cut : cuts) {
            const double part = double(cut) / double(before.size());
            SCOPED_TRACE(QStringLiteral("cut to %1 bytes of %2 after the write in place at %3")
                             .arg(cut)
                             .arg(before.size())
                             .arg(log[k].offset)
                             .toStdString());
            // The disk as the failed change left it, and its journal.
            QByteArray image = before;
            QByteArray journal;
            for (size_t i = 0; i <= k; ++i) {
                const Event &e = log[i];
                if (e.kind == Event::Write && e.file == cat)
                    put(image, e.offset, e.bytes);
                if (e.kind == Event::Write && e.file == jnl)
                    put(journal, e.offset, e.bytes);
            }
            image.truncate(qsizetype(cut));
            if (image != before.left(qsizetype(cut)))
                ++changedBelowCut;
            writeBytes(image);
            putFile(journalPath(), journal);
            QFile::remove(kept);
            struct Told : zz::store::IStoreHost
            {
                std::vector<zz::store::StoreNotice> notices;
                Told() { zz::store::setHost(this); }
                ~Told() override { zz::store::setHost(nullptr); }
                void notice(const zz::store::StoreNotice &n) override { notices.push_back(n); }
            } told;
            // A viewer sees it so before, in memory only.
            if (part > 0.95) {
                EXPECT_EQ(mediaOrError(), names);
                EXPECT_EQ(bytes(), image);
                EXPECT_EQ(fileBytes(journalPath()), journal);
            }
            {
                classData d{classData::NoOpen{}};
                EXPECT_TRUE(d.OpenFiles(path));
            }
            const QByteArray now = bytes();
            ASSERT_EQ(now.size(), before.size());
            EXPECT_TRUE(now.left(qsizetype(cut)) == before.left(qsizetype(cut)))
                << "a byte below the cut is not as before the change";
            zz::store::journal::Contents contents;
            ASSERT_TRUE(zz::store::journal::parse(journal.constData(), journal.size(), contents));
            for (const auto &e : contents.entries)
                EXPECT_TRUE(now.mid(qsizetype(e.offset), e.bytes.size()) == e.bytes);
            EXPECT_FALSE(QFile::exists(journalPath()));
            using zz::store::StoreNotice;
            ASSERT_EQ(told.notices.size(), 1u);
            const StoreNotice &n = told.notices[0];
            if (cut > contents.witnessAt) {
                EXPECT_TRUE(now == before) << "the file before the change is not given back byte for byte";
                EXPECT_EQ(n.kind, StoreNotice::Kind::JournalUndone);
                EXPECT_FALSE(QFile::exists(kept));
            } else {
                EXPECT_EQ(fileBytes(kept), journal);
                EXPECT_EQ(n.kind, StoreNotice::Kind::JournalKeptAside);
                EXPECT_EQ(n.journal, StoreNotice::Journal::CutByOther);
                const QString words = n.description();
                EXPECT_TRUE(words.contains(QStringLiteral("from %1 to %2 bytes").arg(before.size()).arg(cut))
                            && words.contains(QLatin1String("could not be brought back")))
                    << words.toStdString();
            }
            // Every medium lies below that cut, and reads as it was.
            if (part > 0.95) {
                EXPECT_EQ(mediaOrError(), names);
            }
            if (HasFailure())
                return;
        }
    }
    EXPECT_GE(inPlace, 2);
    EXPECT_GT(changedBelowCut, 0) << "no write in place below a cut: nothing to give back";
}

TEST_F(Journal, AJournalOfALaterVersionKeepsTheCatalogueFromChangesAndIsLeftAsItIs)
{
    // A later version's change cut off: its journal's mark is one this
    // build does not know. Neither damaged nor this build's to judge: the
    // catalogue opens for viewing only, as it is on disk, and the journal
    // stays where it is, whole, for that version to finish with.
    const QByteArray file = bytes();
    QByteArray later;
    {
        zz::store::journal::Head head;
        head.salt = 7;
        head.oldLength = file.size();
        std::memcpy(head.header, file.constData(), zz::store::journal::kHeaderSize);
        zz::store::journal::appendHead(later, head);
        zz::store::journal::appendEntry(later, 7, 0, file.constData(), 100);
    }
    const QString kept = journalPath() + QStringLiteral(".kept");
    for (const char *mark : {"ZZJOURN5", "ZZJOURN9", "ZZJOURNA"}) {
        SCOPED_TRACE(mark);
        QByteArray journal = later;
        std::memcpy(journal.data(), mark, 8);
        putFile(journalPath(), journal);
        writeBytes(file);
        Notices notices;
        EXPECT_EQ(CatalogFile::newerJournalBeside(path), journalPath());
        // For changes: refused, with the words.
        try {
            classData d{classData::NoOpen{}};
            d.OpenFiles(path);
            ADD_FAILURE() << "opened for changes";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalNewer) << e.description().toStdString();
            EXPECT_EQ(e.paths(), (QStringList{path, journalPath()}));
            EXPECT_TRUE(e.description().contains(QLatin1String("newer version"))) << e.description().toStdString();
        }
        // Nor is the date of an opening written.
        try {
            EXPECT_FALSE(classData::StampLastOpened(path));
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalNewer) << e.description().toStdString();
        }
        // Viewed as it is.
        EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
        EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(bytes(), file);
        EXPECT_EQ(fileBytes(journalPath()), journal);
        EXPECT_FALSE(QFile::exists(kept));
        if (HasFailure())
            return;
    }
    // This build's own versions, and a damaged journal (its version byte
    // too: a zero is no later version's), are judged as ever: the last one
    // is kept aside as damaged at the writable open below.
    QFile::remove(journalPath());
    EXPECT_TRUE(CatalogFile::newerJournalBeside(path).isEmpty());
    for (const char *mark : {"ZZJOURN1", "ZZJOURN2", "ZZJOURN3", "ZZJOURN4", "ZZJOURX5", "ZZJOURN\0"}) {
        QByteArray journal = later;
        std::memcpy(journal.data(), mark, 8);
        putFile(journalPath(), journal);
        EXPECT_TRUE(CatalogFile::newerJournalBeside(path).isEmpty()) << mark;
    }
    {
        Notices notices;
        classData d{classData::NoOpen{}};
        EXPECT_TRUE(d.OpenFiles(path));
        EXPECT_TRUE(QFile::exists(kept));
    }
}

namespace {
// Runs `body` on a thread of its own and fails when it is still waiting
// after a few seconds (on the FIFO at `fifo`, for a writer or a reader no
// program is); the wait is then ended from the FIFO's other end.
template <class Body>
auto withoutWaitingOn(const QString &fifo, Body body)
{
    auto run = std::async(std::launch::async, body);
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "waits on the FIFO " << fifo.toStdString();
        const QByteArray native = QFile::encodeName(fifo);
        // Both ends, so that the open waiting completes; then the writer
        // goes, so that a read waiting ends, and the reader stays until the
        // call returns, so that a write has room.
        const int reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
        const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
        run.wait_for(std::chrono::seconds(1));
        if (writer >= 0)
            ::close(writer);
        run.wait();
        if (reader >= 0)
            ::close(reader);
    }
    return run.get();
}
} // namespace

// Something other than a plain file under the journal's name, put there by
// another program (a FIFO no program writes, a link to one or to nothing, a
// folder): the opening never waits on it, for changes or for viewing, and
// is refused in words that name it; it stays where it is, and so does the
// catalogue. A
// change under the window's hold that meets one where its journal goes is
// refused as for any journal found there.
TEST_F(Journal, WhatIsNoPlainFileUnderTheJournalsNameIsNeverWaitedOnAndRefusesTheOpenInWords)
{
    const QByteArray file = bytes();
    const QString fifo = sandbox.file(QStringLiteral("elsewhere.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray native = QFile::encodeName(journalPath());
    const struct
    {
        const char *what;
        std::function<int()> make;
        QString waitedOn;
    } kinds[] = {
        {"a FIFO", [&] { return ::mkfifo(native.constData(), 0600); }, journalPath()},
        {"a link to a FIFO", [&] { return ::symlink(QFile::encodeName(fifo).constData(), native.constData()); }, fifo},
        {"a folder", [&] { return ::mkdir(native.constData(), 0700); }, journalPath()},
        {"a link that leads nowhere", [&] { return ::symlink("nowhere", native.constData()); }, journalPath()},
    };
    for (const auto &kind : kinds) {
        for (const bool viewer : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (viewer ? ", viewing" : ", for changes"));
            ASSERT_EQ(kind.make(), 0);
            const QString why = withoutWaitingOn(kind.waitedOn, [&] {
                try {
                    classData d{classData::NoOpen{}};
                    if (viewer ? d.OpenReadOnly(path) : d.OpenFiles(path))
                        return QStringLiteral("opened");
                    return QStringLiteral("not opened, nothing said");
                } catch (const zz::ZError &e) {
                    return e.paths().value(1) + QLatin1Char('|') + QString::number(int(zz::store::refusedReason(e)))
                        + QLatin1Char('|') + e.description();
                }
            });
            const QStringList parts = why.split(QLatin1Char('|'));
            EXPECT_EQ(parts.value(0), journalPath()) << why.toStdString();
            EXPECT_EQ(parts.value(1), QString::number(int(zz::store::Refused::JournalUnreadable)));
            EXPECT_TRUE(parts.value(2).contains(QLatin1String("not a plain file"))) << why.toStdString();
            struct stat st {};
            EXPECT_EQ(::lstat(native.constData(), &st), 0);
            EXPECT_FALSE(S_ISREG(st.st_mode));
            EXPECT_FALSE(QFileInfo::exists(journalPath() + QStringLiteral(".kept")));
            EXPECT_EQ(bytes(), file);
            ASSERT_EQ(::remove(native.constData()), 0);
        }
    }
    // Met by a change under the window's hold.
    classData d;
    const QByteArray held = bytes();
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    const zz::store::Refused refused = withoutWaitingOn(journalPath(), [&] {
        try {
            addMedium(d, QStringLiteral("Refused"));
            return zz::store::Refused::None;
        } catch (const zz::ZError &e) {
            return zz::store::refusedReason(e);
        }
    });
    EXPECT_EQ(refused, zz::store::Refused::JournalFound);
    struct stat st {};
    EXPECT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(bytes(), held);
}

namespace {
// The marker a change of the file at `file` makes beside its journal (the
// first of its line's names, `slot` another).
QString markerOf(const QString &file, int slot = 0)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = f.read(zz::store::journal::kHeaderSize);
    return QFileInfo(file).absolutePath() + QLatin1Char('/')
           + zz::store::journalMarkerName(zz::store::journal::stampLine(head.constData(), head.size()), slot);
}
// Where the marker at `marker` leads, as a path; empty where it is none.
QString markedJournalOf(const QString &marker)
{
    char to[4096];
    const ssize_t n = ::readlink(QFile::encodeName(marker).constData(), to, sizeof to);
    return n > 0 ? QFileInfo(marker).absolutePath() + QLatin1Char('/') + QString::fromLocal8Bit(to, int(n)) : QString();
}
bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}
QStringList namesBeside(const QString &file)
{
    QStringList names = QDir(QFileInfo(file).absolutePath())
                            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}
void emptyFolderOf(const QString &file)
{
    QDir folder(QFileInfo(file).absolutePath());
    for (const QString &name : folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        ::unlink(QFile::encodeName(folder.filePath(name)).constData());
}
// The reason an opening for changes of `file` was refused; None when it opened.
zz::store::Refused openingOf(const QString &file, QStringList *paths = nullptr)
{
    try {
        classData d{classData::NoOpen{}};
        d.OpenFiles(file);
        return zz::store::Refused::None;
    } catch (const zz::ZError &e) {
        if (paths)
            *paths = e.paths();
        return zz::store::refusedReason(e);
    }
}
} // namespace

// A change cut off after another program renamed its catalogue leaves its
// journal beside the old name. Opened by the new name in a folder of many
// other files (journals of gone catalogues among them), the file is kept
// from changes and the refusal names that journal; by its old name again,
// the change is undone and neither journal nor marker stays.
TEST_F(Journal, AChangeCutOffAfterARenameIsFoundByItsMarkerAmongManyOtherFiles)
{
    const QByteArray before = cutOffChange();
    const QString marker = markerOf(path);
    EXPECT_TRUE(exists(marker));
    const QString folder = QFileInfo(path).absolutePath();
    for (int i = 0; i < 3000; ++i) {
        QFile other(folder + QStringLiteral("/Other %1.cd").arg(i) + (i % 10 ? QString() : QStringLiteral("-journal")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("not a catalogue");
    }
    const QString renamed = folder + QStringLiteral("/Renamed.cd");
    ASSERT_TRUE(QFile::rename(path, renamed));
    QStringList paths;
    EXPECT_EQ(openingOf(renamed, &paths), zz::store::Refused::JournalLeftBehind);
    EXPECT_EQ(paths, (QStringList{renamed, journalPath(), path}));
    EXPECT_TRUE(QFile::exists(journalPath()));
    EXPECT_TRUE(exists(marker));

    ASSERT_TRUE(QFile::rename(renamed, path));
    {
        Notices notices;
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        EXPECT_EQ(notices.told.size(), 1);
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_FALSE(exists(marker));
}

namespace {
// Reads of the journal at `file` through the store's read call that take
// more than its head: reads of the whole journal.
struct JournalReads
{
    static inline std::string file;
    static inline int whole = 0;
    static ssize_t read(int fd, void *buf, size_t n, off_t offset)
    {
        if (n > size_t(zz::store::journal::kHeadSize) && Recorder::name(fd) == file)
            ++whole;
        return ::pread(fd, buf, n, offset);
    }
    explicit JournalReads(const QString &journal)
    {
        file = QFileInfo(journal).absoluteFilePath().toStdString();
        whole = 0;
        CatalogFile::setReadCall(&read);
    }
    ~JournalReads() { CatalogFile::setReadCall(nullptr); }
};
} // namespace

// A change cut off, then the catalogue renamed: opened by its new name for
// changes, it is refused (its journal lies beside the name it had); viewed
// in the same process, it shows what the journal gives back, found by its
// marker as a writer finds it, never the half change. Views by either name
// read the journal once for each state of it, however many root objects
// open (each click of a window, each refill, each search).
TEST_F(Journal, AViewerReadsThroughTheJournalItsFileLeftWhereverItLiesOncePerStateOfTheJournal)
{
    const QStringList was = media();
    const QByteArray before = cutOffChange();
    const QByteArray journal = fileBytes(journalPath());
    const QString renamed = QFileInfo(path).absolutePath() + QStringLiteral("/Renamed.cd");
    for (const bool byNewName : {true, false}) {
        SCOPED_TRACE(byNewName ? "renamed" : "by the name it had");
        const QString at = byNewName ? renamed : path;
        if (byNewName) {
            ASSERT_TRUE(QFile::rename(path, renamed));
            EXPECT_EQ(openingOf(renamed), zz::store::Refused::JournalLeftBehind);
        }
        {
            JournalReads reads(journalPath());
            // Each state of the journal (written again, it is another).
            for (int state = 1; state <= 2; ++state) {
                putFile(journalPath(), journal);
                for (int click = 0; click < 4; ++click)
                    EXPECT_EQ(mediaAt(at), was);
                EXPECT_EQ(JournalReads::whole, state);
            }
        }
        EXPECT_EQ(fileBytes(journalPath()), journal);
        if (byNewName) {
            ASSERT_TRUE(QFile::rename(renamed, path));
        }
        if (HasFailure())
            return;
    }
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    EXPECT_EQ(bytes(), before);
}

// The states a cut can leave between the marker and its journal, and
// markers that lead elsewhere: none keeps the file from changes or undoes
// anything that is not its own change, and a marker is removed only when
// it leads nowhere.
TEST_F(Journal, AMarkerWithoutItsJournalOrLeadingElsewhereKeepsNothingOutAndAJournalWithoutOneIsJudgedAsEver)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString renamed = folder + QStringLiteral("/Renamed.cd");
    const QByteArray whole = bytes();
    const QString marker = markerOf(path);
    const auto linkTo = [&](const QString &name) {
        QFile::remove(marker);
        ASSERT_EQ(::symlink(QFile::encodeName(name).constData(), QFile::encodeName(marker).constData()), 0);
    };

    // Cut off after the marker was made, before the journal was, or after
    // the journal went, before the marker did: by either name, the file
    // opens, and the marker, leading nowhere, goes.
    for (const QString &name : {QFileInfo(journalPath()).fileName(), QStringLiteral("Gone.cd-journal")}) {
        SCOPED_TRACE(name.toStdString());
        for (const QString &by : {path, renamed}) {
            linkTo(name);
            if (by != path) {
                ASSERT_TRUE(QFile::rename(path, by));
            }
            EXPECT_EQ(openingOf(by), zz::store::Refused::None);
            EXPECT_FALSE(exists(marker));
            if (by != path) {
                ASSERT_TRUE(QFile::rename(by, path));
            }
        }
    }
    // The same for a marker written as a file (where no symbolic link can
    // be made).
    {
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Zozivo journal marker\nGone.cd-journal\n");
        f.close();
        EXPECT_EQ(openingOf(path), zz::store::Refused::None);
        EXPECT_FALSE(exists(marker));
    }
    EXPECT_EQ(bytes(), whole);

    // A marker leading to a journal beside a catalogue still there (another
    // file's, its number given again) or to another file's journal beside
    // a gone name: nothing is refused, nothing undone, and it stays.
    {
        cutOffChange();
        const QString other = folder + QStringLiteral("/Other.cd");
        const QString gone = folder + QStringLiteral("/Gone.cd-journal");
        ASSERT_TRUE(QFile::copy(journalPath(), zz::store::journal::pathFor(other)));
        ASSERT_TRUE(QFile::copy(journalPath(), gone));
        {
            classData undo; // the change undone by its own name
            ASSERT_EQ(undo.GetError(), 0);
        }
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0); // and changed since: its journal is not the last
            d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Changed"), true);
        }
        ASSERT_TRUE(QFile::copy(path, other));
        const QByteArray changed = bytes();
        for (const QString &to : {zz::store::journal::pathFor(other), gone}) {
            SCOPED_TRACE(to.toStdString());
            linkTo(QFileInfo(to).fileName());
            EXPECT_EQ(openingOf(path), zz::store::Refused::None);
            EXPECT_TRUE(exists(marker));
            EXPECT_TRUE(QFile::exists(to));
            EXPECT_EQ(bytes(), changed);
        }
        QFile::remove(marker);
    }

    // A journal without its marker (one an earlier build wrote) beside the
    // name the file still has is judged as ever: its change is undone.
    {
        const QByteArray before = cutOffChange();
        ASSERT_TRUE(QFile::remove(markerOf(path)));
        Notices notices;
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
        }
        EXPECT_EQ(notices.told.size(), 1);
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(QFile::exists(journalPath()));
    }
}

// Where the file system makes no symbolic links (FAT), the marker is a small
// file saying the journal's name: a change cut off after a rename is found
// through it all the same, and a change that ends leaves none.
namespace {
// A file system that makes no symbolic links (FAT) while it lives.
struct NoSymlinks
{
    NoSymlinks()
    {
        CatalogFile::setSymlinkCall([](const char *, const char *) {
            errno = EPERM;
            return -1;
        });
    }
    ~NoSymlinks() { CatalogFile::setSymlinkCall(nullptr); }
};
} // namespace

TEST_F(Journal, WithoutSymbolicLinksTheMarkerIsAFileThatLeadsToTheJournalAllTheSame)
{
    NoSymlinks noSymlinks;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Changed"), true);
    }
    const QString marker = markerOf(path);
    EXPECT_FALSE(exists(marker));
    const QByteArray before = cutOffChange();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(marker).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const QString renamed = QFileInfo(path).absolutePath() + QStringLiteral("/Renamed.cd");
    ASSERT_TRUE(QFile::rename(path, renamed));
    QStringList paths;
    EXPECT_EQ(openingOf(renamed, &paths), zz::store::Refused::JournalLeftBehind);
    EXPECT_EQ(paths, (QStringList{renamed, journalPath(), path}));
    ASSERT_TRUE(QFile::rename(renamed, path));
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(exists(marker));
}

// A copy of the catalogue made before a change of it that was cut off is
// not the file that change left: once the original is gone, the copy opens
// for changes, whatever journal lies beside the gone name.
TEST_F(Journal, ACopyMadeBeforeAChangeCutOffOpensForChangesOnceTheOriginalIsGone)
{
    const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/Copy.cd");
    ASSERT_TRUE(QFile::copy(path, copy));
    cutOffChange();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::exists(journalPath()));
    EXPECT_EQ(openingOf(copy), zz::store::Refused::None);
    classData d{classData::NoOpen{}};
    d.OpenFiles(copy);
    EXPECT_EQ(d.GetCdCount(), 3);
}

// A disk mounted again (FAT and exFAT number their files afresh at every
// mount; another disk may take the device's number) gives the file other
// numbers, as a copy of it put in its place does here. A change cut off,
// the file numbered anew, then renamed: the new name finds the change by
// what the file holds, whether its marker is a link or a small file and
// whether lock calls work or fail, and the old name undoes it.
TEST_F(Journal, AChangeCutOffIsFoundFromANewNameAfterTheDiskNumbersTheFileAnew)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString renamed = folder + QStringLiteral("/Renamed.cd");
    struct LocksFail
    {
        LocksFail()
        {
            zz::store::setLockCall([](int, int, ::flock *) {
                errno = ENOLCK;
                return -1;
            });
        }
        ~LocksFail() { zz::store::setLockCall(nullptr); }
    };
    for (const auto &[links, locks] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
        SCOPED_TRACE(std::string(links ? "a link" : "a small file") + (locks ? ", locks work" : ", locks fail"));
        NoLastingIds disk;
        std::optional<NoSymlinks> noSymlinks;
        if (!links)
            noSymlinks.emplace();
        std::optional<LocksFail> locksFail;
        if (!locks)
            locksFail.emplace();
        const QByteArray before = cutOffChange();
        struct stat was {}, now {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);
        const QString copy = folder + QStringLiteral("/copy.tmp");
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        ASSERT_NE(now.st_ino, was.st_ino);
        ASSERT_TRUE(QFile::rename(path, renamed));
        QStringList paths;
        EXPECT_EQ(openingOf(renamed, &paths), zz::store::Refused::JournalLeftBehind);
        EXPECT_EQ(paths, (QStringList{renamed, journalPath(), path}));
        ASSERT_TRUE(QFile::rename(renamed, path));
        Notices notices;
        EXPECT_EQ(openingOf(path), zz::store::Refused::None);
        EXPECT_EQ(notices.told.size(), 1);
        EXPECT_EQ(bytes(), before);
        // Nothing tells it from a copy: the journal stays, kept aside, its
        // marker leading there.
        EXPECT_FALSE(QFile::exists(journalPath()));
        EXPECT_TRUE(QFile::exists(journalPath() + QStringLiteral(".kept")));
        EXPECT_TRUE(exists(markerOf(path)));
        for (const QString &name : namesBeside(path))
            if (name != QFileInfo(path).fileName())
                ::unlink(QFile::encodeName(QFileInfo(path).absolutePath() + QLatin1Char('/') + name).constData());
    }
}

// A second hard link of the catalogue in its folder: a change cut off under
// one name is undone from the other, as by its own name, and leaves no
// journal and no marker. A link that leads nowhere under the journal name of
// the name opened is judged first, as beside any catalogue: the opening, for
// changes or for viewing, is refused in words that name it, and nothing is
// undone until it is gone.
TEST_F(Journal, AChangeCutOffUnderOneHardLinkIsUndoneFromTheOther)
{
    const QString second = QFileInfo(path).absolutePath() + QStringLiteral("/Second.cd");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    const QByteArray before = cutOffChange();
    const QByteArray cut = bytes();
    ASSERT_NE(cut, before);
    const QString secondJournal = zz::store::journal::pathFor(second);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(secondJournal).constData()), 0);
    for (const bool viewer : {false, true}) {
        SCOPED_TRACE(viewer ? "viewing" : "for changes");
        QStringList paths;
        zz::store::Refused why = zz::store::Refused::None;
        try {
            classData d{classData::NoOpen{}};
            viewer ? d.OpenReadOnly(second) : d.OpenFiles(second);
        } catch (const zz::ZError &e) {
            paths = e.paths();
            why = zz::store::refusedReason(e);
        }
        EXPECT_EQ(why, zz::store::Refused::JournalUnreadable);
        EXPECT_EQ(paths.value(1), secondJournal);
        EXPECT_EQ(bytes(), cut);
        EXPECT_TRUE(QFile::exists(journalPath()));
    }
    ASSERT_EQ(::unlink(QFile::encodeName(secondJournal).constData()), 0);
    Notices notices;
    {
        classData d{classData::NoOpen{}};
        ASSERT_TRUE(d.OpenFiles(second));
        EXPECT_EQ(d.GetCdCount(), 3);
    }
    EXPECT_EQ(notices.told.size(), 1);
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_FALSE(exists(markerOf(path)));
}

// What a change cut off left beside a name the file no longer has keeps
// nothing out that holds none of that change: a copy of the catalogue as the
// change found it, restored into a file that took the number of the one
// deleted, or a copy of it from earlier.
TEST_F(Journal, ACopyRestoredBesideTheJournalOfAChangeCutOffOpensForChanges)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString restored = folder + QStringLiteral("/Restored.cd");
    const QByteArray earlier = bytes();
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Changed"), true);
    }
    const QByteArray before = cutOffChange();
    // The deleted file's number, given to the restored copy.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(restored).constData()), 0);
    ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
    for (const QByteArray &copy : {before, earlier}) {
        {
            QFile f(restored);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(0));
            ASSERT_EQ(f.write(copy), copy.size());
        }
        EXPECT_EQ(openingOf(restored), zz::store::Refused::None);
        classData d{classData::NoOpen{}};
        ASSERT_TRUE(d.OpenFiles(restored));
        EXPECT_EQ(d.GetCdCount(), 3);
        EXPECT_TRUE(QFile::exists(journalPath()));
    }
}

// A kill between the making of a marker that is a small file and its text
// (no symbolic links on the disk): nothing half made lies under a marker's
// name, later changes go on, and their markers lead to their journals.
TEST_F(Journal, AKillWhileAMarkerFileIsWrittenKeepsNoLaterChangeOut)
{
    NoSymlinks noSymlinks;
    ChildOutcome kill;
    ASSERT_TRUE(kill.ready());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed at the marker's first write.
        CatalogFile::setWriteCall([](int fd, const iovec *iov, int count, off_t offset) -> ssize_t {
            char name[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
            const QString file = QFileInfo(QString::fromLocal8Bit(name, int(std::max<ssize_t>(n, 0)))).fileName();
            if (file.endsWith(QLatin1String(".~jm")) || zz::store::isJournalMarkerName(file))
                ChildOutcome::exitWith(kKilled);
            return ::pwritev(fd, iov, count, offset);
        });
        try {
            classData d;
            d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Changed"), true);
        } catch (...) {
        }
        ::_exit(1);
    }
    ASSERT_EQ(kill.endOf(child), kKilled) << "not killed at the marker";
    for (int slot = 0; slot < zz::store::kMarkerSlots; ++slot)
        EXPECT_FALSE(exists(markerOf(path, slot)));
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Later"), true);
    }
    EXPECT_EQ(media().value(0), QStringLiteral("Later"));
    EXPECT_FALSE(QFile::exists(journalPath() + QStringLiteral(".~jm")));
    const QByteArray before = cutOffChange();
    const QString renamed = QFileInfo(path).absolutePath() + QStringLiteral("/Renamed.cd");
    ASSERT_TRUE(QFile::rename(path, renamed));
    EXPECT_EQ(openingOf(renamed), zz::store::Refused::JournalLeftBehind);
    ASSERT_TRUE(QFile::rename(renamed, path));
    EXPECT_EQ(openingOf(path), zz::store::Refused::None);
    EXPECT_EQ(bytes(), before);
}

// Copies of one catalogue share the line their markers are named by: a copy
// whose change was cut off keeps its marker while the other's change makes
// its own under the next name, and each, renamed, is kept from changes by
// its own journal. (Two copies in the very same state are one file as far
// as what they hold tells.)
TEST_F(Journal, CopiesOfOneCatalogueEachFindTheirOwnChangeCutOff)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString original = path, copy = folder + QStringLiteral("/Copy.cd");
    ASSERT_TRUE(QFile::copy(path, copy));
    cutOffChange();
    path = copy;
    zz::CatalogPath = copy;
    {
        classData d; // changed since the copy was made
        ASSERT_EQ(d.GetError(), 0);
        d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Changed"), true);
    }
    cutOffChange();
    EXPECT_EQ(markedJournalOf(markerOf(copy, 0)), zz::store::journal::pathFor(original));
    EXPECT_EQ(markedJournalOf(markerOf(copy, 1)), zz::store::journal::pathFor(copy));
    for (const QString &file : {original, copy}) {
        const QString renamed = file + QStringLiteral(".renamed.cd");
        ASSERT_TRUE(QFile::rename(file, renamed));
        QStringList paths;
        EXPECT_EQ(openingOf(renamed, &paths), zz::store::Refused::JournalLeftBehind);
        EXPECT_EQ(paths.value(1), zz::store::journal::pathFor(file));
    }
}

// Under every name a marker may take, something else than a marker of this
// program (a folder, a file of another program): the change is refused in
// words that name it and say that removing it lets changes go on, and told
// by the catalogue. A name of them that is free takes the marker.
TEST_F(Journal, SomethingElseUnderAMarkersNamesIsToldAndKeepsChangesOutOnlyWhereNoNameIsLeft)
{
    const QByteArray whole = bytes();
    for (int slot = 0; slot < zz::store::kMarkerSlots; ++slot)
        ASSERT_TRUE(QDir().mkdir(markerOf(path, slot)));
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        try {
            addMedium(d, QStringLiteral("Refused"));
            ADD_FAILURE() << "the change was made";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::FileCall);
            EXPECT_EQ(e.paths().value(0), path);
            EXPECT_TRUE(e.paths().value(1).contains(markerOf(path, 0))) << e.description().toStdString();
            EXPECT_TRUE(e.paths().value(1).contains(QLatin1String("a folder"))) << e.description().toStdString();
            EXPECT_TRUE(e.paths().value(1).contains(QLatin1String("Removing it lets changes go on")));
        }
    }
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_EQ(bytes(), whole);
    ASSERT_TRUE(QDir().rmdir(markerOf(path, 2)));
    cutOffChange();
    EXPECT_EQ(markedJournalOf(markerOf(path, 2)), journalPath());
    EXPECT_TRUE(QFileInfo(markerOf(path, 0)).isDir());
}

// A marker that cannot be made (no room, a quota, a read-only disk) is told
// by the catalogue, never by the marker's name, and leaves nothing behind.
TEST_F(Journal, AMarkerThatCannotBeMadeIsToldByTheCatalogue)
{
    struct Case
    {
        const char *what;
        bool links;
        int error;
    };
    for (const Case &c : {Case{"a link, no room", true, ENOSPC}, Case{"a link, read-only", true, EROFS},
                          Case{"a small file, no room", false, ENOSPC}, Case{"a small file, quota", false, EDQUOT}}) {
        SCOPED_TRACE(c.what);
        static int error;
        error = c.error;
        std::optional<NoSymlinks> noSymlinks;
        if (c.links) {
            CatalogFile::setSymlinkCall([](const char *, const char *) {
                errno = error;
                return -1;
            });
        } else {
            noSymlinks.emplace();
            CatalogFile::setWriteCall([](int fd, const iovec *iov, int count, off_t offset) -> ssize_t {
                char name[4096];
                const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
                if (n > 4 && std::string(name + n - 4, 4) == ".~jm") {
                    errno = error;
                    return -1;
                }
                return ::pwritev(fd, iov, count, offset);
            });
        }
        const QByteArray whole = bytes();
        try {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
            addMedium(d, QStringLiteral("Refused"));
            ADD_FAILURE() << "the change was made";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::FileCall);
            EXPECT_EQ(e.paths().value(0), path);
            EXPECT_EQ(e.paths().value(1), QString::fromLocal8Bit(std::strerror(c.error)));
        }
        CatalogFile::setSymlinkCall(nullptr);
        CatalogFile::setWriteCall(nullptr);
        EXPECT_EQ(bytes(), whole);
        EXPECT_FALSE(QFile::exists(journalPath()));
        EXPECT_FALSE(QFile::exists(journalPath() + QStringLiteral(".~jm")));
        EXPECT_FALSE(exists(markerOf(path)));
    }
}


namespace {
// The opening's undo of a change cut off, with another program copying a
// catalogue over the file in place just after the undo's write number `at`,
// or inside its sync; or, with `cutTo` given, cutting the file to that many
// bytes there (`left`: the file as that program left it).
struct CopiedDuringUndo
{
    static inline std::string file;
    static inline int writes = 0, at = 0; // at 0: only count; -1: in the sync
    static inline QByteArray over, left;
    static inline qint64 cutTo = -1;
    static inline bool inside = false; // the copy lands before the write's bytes do
    static bool ours(int fd)
    {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
        return n > 0 && std::string(buf, size_t(n)) == file;
    }
    static void copyOver()
    {
        QFile f(QString::fromStdString(file));
        if (cutTo >= 0) {
            EXPECT_EQ(::truncate(file.c_str(), cutTo), 0);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            left = f.readAll();
            return;
        }
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(over);
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        const bool now = ours(fd) && ++writes == at;
        if (now && inside)
            copyOver();
        const ssize_t w = ::pwritev(fd, iov, count, offset);
        if (now && !inside)
            copyOver();
        return w;
    }
    static int sync(int fd)
    {
        if (at == -1 && ours(fd))
            copyOver();
        return 0;
    }
    CopiedDuringUndo(const QString &path, int at_, const QByteArray &bytes, qint64 cut = -1, bool inWrite = false)
    {
        inside = inWrite;
        file = QFileInfo(path).canonicalFilePath().toStdString();
        writes = 0;
        at = at_;
        over = bytes;
        cutTo = cut;
        left.clear();
        CatalogFile::setWriteCall(&write);
        CatalogFile::setSyncCall(&sync);
    }
    ~CopiedDuringUndo()
    {
        CatalogFile::setWriteCall(nullptr);
        CatalogFile::setSyncCall(&noSync);
    }
};
} // namespace

TEST_F(Journal, AnUndoAtTheOpeningStopsWhereAnotherProgramCopiedOverTheFileAndLeavesItsCopy)
{
    const QString otherPath = sandbox.file(QStringLiteral("other.cd"));
    {
        zz::CatalogPath = otherPath;
        classData d;
        for (int i = 0; i < 40; ++i) {
            CdTransfer t;
            t.Name = QStringLiteral("Elsewhere %1").arg(i);
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
        zz::CatalogPath = path;
    }
    const QByteArray other = fileBytes(otherPath);
    {
        // Past the header's block, so that the undo puts back more than one.
        classData d;
        for (int i = 0; i < 100; ++i) {
            CdTransfer t;
            t.Name = QStringLiteral("A medium with a name long enough to fill blocks, number %1").arg(i);
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
    }
    const QByteArray before = bytes();
    cutOffChange();
    const QByteArray cutOff = bytes();
    const QByteArray journal = fileBytes(journalPath());
    const auto openForChanges = [&] {
        bool created = false;
        CatalogFile::open(path, created);
    };
    int writes = 0;
    {
        CopiedDuringUndo count(path, 0, other);
        openForChanges();
        writes = CopiedDuringUndo::writes;
    }
    ASSERT_EQ(bytes(), before);
    ASSERT_GE(writes, 2);
    ASSERT_LT(other.size(), cutOff.size());
    // Just after a write, inside the sync, or inside a write, whose bytes
    // then land on the copy (the header's block too, which the copy, shorter
    // than the catalogue, then seems a cut of): the undo stops, and its
    // journal is put aside whole at once, so that no later opening takes the
    // copy for this catalogue and writes the journal's blocks into it.
    for (const bool inWrite : {false, true})
        for (int at = inWrite ? 1 : -1; at <= writes; ++at) {
            if (at == 0)
                continue;
            SCOPED_TRACE(at < 0     ? std::string("inside the undo's sync")
                         : inWrite ? "inside the undo's write " + std::to_string(at)
                                   : "just after the undo's write " + std::to_string(at));
            writeBytes(cutOff);
            putFile(journalPath(), journal);
            {
                CopiedDuringUndo copy(path, at, other, -1, inWrite);
                try {
                    openForChanges();
                    ADD_FAILURE() << "said undone";
                } catch (const zz::ZError &e) {
                    EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                        << e.description().toStdString();
                    EXPECT_TRUE(e.description().contains(QLatin1String(
                        "written over, made shorter, renamed, moved or deleted by another program")))
                        << e.description().toStdString();
                }
            }
            const QByteArray left = bytes();
            if (!inWrite) {
                EXPECT_EQ(left, other) << "the undo wrote over the other program's copy";
            }
            EXPECT_FALSE(QFile::exists(journalPath()));
            EXPECT_EQ(fileBytes(journalPath() + QStringLiteral(".kept")), journal) << "the journal not put aside whole";
            QFile::remove(journalPath() + QStringLiteral(".kept"));
            {
                struct Quiet : zz::store::IStoreHost {
                    Quiet() { zz::store::setHost(this); }
                    ~Quiet() override { zz::store::setHost(nullptr); }
                    void notice(const zz::store::StoreNotice &n) override
                    {
                        ADD_FAILURE() << "told at the next opening: " << n.description().toStdString();
                    }
                } quiet;
                openForChanges();
            }
            EXPECT_EQ(bytes(), left) << "the next opening wrote into the other program's file";
            if (HasFailure())
                return;
        }
}

// The same undo, with another program cutting the file inside it (above
// the header, below it, to nothing): told as that program's doing, never as
// an undo that failed; the file left as that program left it, neither cut
// further nor given the undo's blocks, and the journal kept. The next
// opening, with nothing in its way, tells the file cut by another program
// (what the journal put back and what it could not), or emptied, and keeps
// the journal aside: never a change "undone".
TEST_F(Journal, AnUndoAtTheOpeningStopsWhereAnotherProgramCutTheFileAndLeavesItAsCut)
{
    {
        classData d;
        for (int i = 0; i < 100; ++i) {
            CdTransfer t;
            t.Name = QStringLiteral("A medium with a name long enough to fill blocks, number %1").arg(i);
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
    }
    const QByteArray before = cutOffChange();
    const QByteArray cutOff = bytes();
    const QByteArray journal = fileBytes(journalPath());
    const auto openForChanges = [&] {
        bool created = false;
        CatalogFile::open(path, created);
    };
    int writes = 0;
    {
        const QByteArray was = bytes();
        CopiedDuringUndo count(path, 0, {});
        openForChanges();
        writes = CopiedDuringUndo::writes;
        ASSERT_NE(bytes(), was);
    }
    ASSERT_GE(writes, 2);
    const auto saysOverwritten = [](const zz::ZError &e) {
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(
            QLatin1String("written over, made shorter, renamed, moved or deleted by another program")))
            << e.description().toStdString();
    };
    for (const qint64 cutTo : { qint64(cutOff.size() / 2), qint64(100), qint64(0) })
        for (int at = -1; at <= writes; ++at) {
            if (at == 0)
                continue;
            SCOPED_TRACE("cut to " + std::to_string(cutTo));
            SCOPED_TRACE(at < 0 ? std::string("inside the undo's sync")
                                : "just after the undo's write " + std::to_string(at));
            writeBytes(cutOff);
            putFile(journalPath(), journal);
            {
                CopiedDuringUndo cut(path, at, {}, cutTo);
                try {
                    openForChanges();
                    ADD_FAILURE() << "said undone";
                } catch (const zz::ZError &e) {
                    saysOverwritten(e);
                }
            }
            const QByteArray left = CopiedDuringUndo::left;
            ASSERT_EQ(left.size(), cutTo);
            EXPECT_EQ(bytes(), left) << "the undo wrote to the file after it was cut";
            EXPECT_EQ(fileBytes(journalPath()), journal) << "the journal did not stay";
            // The next opening finds a file another program cut below the
            // change's length: it says so, with what the journal could not
            // bring back, and keeps the journal aside; never "undone".
            std::vector<zz::store::StoreNotice> told;
            {
                struct Told : zz::store::IStoreHost {
                    std::vector<zz::store::StoreNotice> &into;
                    explicit Told(std::vector<zz::store::StoreNotice> &v)
                        : into(v)
                    {
                        zz::store::setHost(this);
                    }
                    ~Told() override { zz::store::setHost(nullptr); }
                    void notice(const zz::store::StoreNotice &n) override { into.push_back(n); }
                } host(told);
                openForChanges();
            }
            using zz::store::StoreNotice;
            ASSERT_EQ(told.size(), 1u);
            const StoreNotice &n = told[0];
            EXPECT_EQ(n.kind, StoreNotice::Kind::JournalKeptAside) << n.description().toStdString();
            EXPECT_EQ(n.oldLength, before.size()) << n.description().toStdString();
            EXPECT_FALSE(QFile::exists(journalPath()));
            EXPECT_EQ(fileBytes(n.other), journal) << n.description().toStdString();
            QFile::remove(n.other);
            if (cutTo == 0) {
                EXPECT_EQ(n.journal, StoreNotice::Journal::FileEmpty) << n.description().toStdString();
                EXPECT_EQ(bytes(), left) << "the journal was given to the emptied file";
            } else {
                EXPECT_EQ(n.journal, StoreNotice::Journal::CutByOther) << n.description().toStdString();
                EXPECT_EQ(n.cutTo, cutTo) << n.description().toStdString();
                // Every block the journal holds is back; what it does not
                // hold of what the cut took reads as zeros, and is counted.
                const QByteArray now = bytes();
                ASSERT_EQ(now.size(), before.size());
                int64_t differ = 0;
                for (qsizetype i = 0; i < now.size(); ++i)
                    if (now[i] != before[i]) {
                        ++differ;
                        ASSERT_GE(i, cutTo) << "a byte below the cut is not as before the change";
                        ASSERT_EQ(now[i], '\0');
                    }
                EXPECT_GE(n.lost, differ) << n.description().toStdString();
                EXPECT_LE(n.lost, before.size() - cutTo) << n.description().toStdString();
            }
            if (HasFailure())
                return;
        }
}

namespace {
// Every name in the folder of `file`, sorted: what an opening left there.
// The notices an opening gave, as values.
struct Told : zz::store::IStoreHost
{
    std::vector<zz::store::StoreNotice> notices;
    Told() { zz::store::setHost(this); }
    ~Told() override { zz::store::setHost(nullptr); }
    void notice(const zz::store::StoreNotice &n) override { notices.push_back(n); }
};
} // namespace

// A change cut off, then the catalogue renamed and another file put under
// its old name: a copy of it from before the change, another catalogue, a
// new one or an empty file. Whichever name is opened first, the renamed file
// gets its change undone, never opens with half of it, and the file under
// the old name is never given the journal nor told of a change it never had.
// The same on a disk that tells files apart neither by lasting numbers nor
// by birth times: the file under the old name, opened first, keeps the
// journal for the renamed file, marked, never removes it, and the renamed
// file, undone, leaves it there too: nothing tells it from a copy.
TEST_F(Journal, AJournalIsJudgedAgainstItsOwnFileWhateverWasPutUnderItsNameAfterARename)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    const QByteArray three = bytes();
    const QByteArray another = anotherCatalogueUnderTheName();
    enum Under { CopyFromBefore, AnotherCatalogue, NewCatalogue, EmptyFile };
    struct Case
    {
        const char *what;
        Under under;
        QStringList media;
    };
    const Case cases[] = {
        {"a copy from before the change", CopyFromBefore, {"One", "Two", "Three"}},
        {"another catalogue", AnotherCatalogue, {"Other"}},
        {"a new catalogue", NewCatalogue, {}},
        {"an empty file", EmptyFile, {}},
    };
    for (const bool noIds : {false, true}) {
    for (const Case &c : cases) {
        for (const bool renamedFirst : {false, true}) {
            // A new catalogue is made by opening its name.
            if (renamedFirst && c.under == NewCatalogue)
                continue;
            SCOPED_TRACE(std::string(c.what)
                         + (renamedFirst ? ", the renamed file opened first" : ", the old name opened first")
                         + (noIds ? ", a disk without lasting numbers or birth times" : ""));
            NoLastingIds disk(noIds);
            emptyFolderOf(path);
            writeBytes(three);
            const QByteArray before = cutOffChange();
            const QByteArray half = bytes();
            ASSERT_NE(half, before);
            const QString marker = markerOf(path);
            ASSERT_TRUE(QFile::rename(path, renamed));
            const auto putUnderOldName = [&] {
                if (c.under == CopyFromBefore)
                    putFile(path, before);
                else if (c.under == AnotherCatalogue)
                    putFile(path, another);
                else if (c.under == EmptyFile)
                    putFile(path, QByteArray());
            };
            putUnderOldName();
            const auto openRenamed = [&] {
                Told told;
                classData d{classData::NoOpen{}};
                ASSERT_TRUE(d.OpenFiles(renamed));
                EXPECT_EQ(d.GetCdCount(), 3);
                ASSERT_EQ(told.notices.size(), 1u);
                EXPECT_EQ(told.notices[0].kind, StoreNotice::Kind::JournalUndone)
                    << told.notices[0].description().toStdString();
            };
            const auto openOldName = [&] {
                Told told;
                {
                    classData d{classData::NoOpen{}};
                    ASSERT_TRUE(d.OpenFiles(path));
                    EXPECT_EQ(d.GetError(), 0);
                }
                EXPECT_EQ(mediaAt(path), c.media);
                for (const StoreNotice &n : told.notices) {
                    const QString words = n.description();
                    EXPECT_NE(n.kind, StoreNotice::Kind::JournalUndone) << words.toStdString();
                    EXPECT_FALSE(words.contains(QLatin1String("shorter"))) << words.toStdString();
                    EXPECT_FALSE(words.contains(QLatin1String("damaged"))) << words.toStdString();
                }
                if (c.under != CopyFromBefore) {
                    EXPECT_LT(QFileInfo(path).size(), before.size());
                }
            };
            if (renamedFirst) {
                openRenamed();
                openOldName();
            } else {
                openOldName();
                openRenamed();
            }
            EXPECT_EQ(fileBytes(renamed), before);
            // Nothing of the change is left anywhere: no journal, kept or
            // not, and no marker. Where nothing tells the renamed file from a
            // copy of it, the journal stays, its marker leading to it.
            QStringList both{QFileInfo(path).fileName(), QFileInfo(renamed).fileName()};
            both.sort();
            if (noIds) {
                EXPECT_TRUE(exists(markedJournalOf(marker)));
                EXPECT_EQ(namesBeside(path).size(), 4) << namesBeside(path).join(u' ').toStdString();
            } else {
                EXPECT_EQ(namesBeside(path), both);
            }
            if (HasFailure())
                return;
        }
    }
    }
}

// The same change cut off, then the catalogue removed and a new catalogue
// made under its name, or an empty file put there: the new catalogue is
// empty, as long as a new one is, and told nothing of a cut or an undo; the
// journal, whole, is never called damaged.
TEST_F(Journal, ANewCatalogueUnderTheNameOfARemovedOneIsNeverGivenItsJournal)
{
    using zz::store::StoreNotice;
    const QByteArray three = bytes();
    for (const bool emptyFile : {false, true}) {
        SCOPED_TRACE(emptyFile ? "an empty file" : "a new catalogue");
        emptyFolderOf(path);
        writeBytes(three);
        cutOffChange();
        const QByteArray journal = fileBytes(journalPath());
        ASSERT_TRUE(QFile::remove(path));
        if (emptyFile)
            putFile(path, QByteArray());
        Told told;
        {
            classData d{classData::NoOpen{}};
            ASSERT_TRUE(d.OpenFiles(path));
            EXPECT_TRUE(d.GetCdFirst().isEof());
        }
        EXPECT_LT(QFileInfo(path).size(), three.size());
        ASSERT_EQ(told.notices.size(), 1u);
        const StoreNotice &n = told.notices[0];
        EXPECT_EQ(n.kind, StoreNotice::Kind::JournalKeptAside) << n.description().toStdString();
        EXPECT_EQ(n.journal, StoreNotice::Journal::OfAnotherFile) << n.description().toStdString();
        EXPECT_EQ(fileBytes(n.other), journal);
        EXPECT_FALSE(QFile::exists(journalPath()));
    }
}

// Another program cuts the catalogue to nothing while a change that
// overwrote many of its blocks is cut off: the journal, longer than any a
// file of no bytes could have, is read whole and kept aside for what it is,
// and the empty file opens as a new catalogue.
TEST_F(Journal, AJournalOfAFileCutToNothingIsKeptAsideWholeNotAsDamaged)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    addLongMedia(60);
    const QByteArray before = bytes();
    ASSERT_GT(before.size(), 4 * j::kBlockSize);
    j::Head head;
    head.salt = 7;
    head.oldLength = before.size();
    head.began = QDateTime::currentMSecsSinceEpoch();
    std::memcpy(head.header, before.constData(), j::kHeaderSize);
    QByteArray journal;
    j::appendHead(journal, head);
    for (int64_t at = 0; at + j::kBlockSize <= before.size(); at += j::kBlockSize)
        j::appendEntry(journal, head.salt, at, before.constData() + at, int32_t(j::kBlockSize));
    putFile(journalPath(), journal);
    writeBytes(QByteArray());
    Told told;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        EXPECT_TRUE(d.GetCdFirst().isEof());
    }
    ASSERT_EQ(told.notices.size(), 1u);
    const StoreNotice &n = told.notices[0];
    EXPECT_EQ(n.kind, StoreNotice::Kind::JournalKeptAside);
    EXPECT_NE(n.journal, StoreNotice::Journal::Damaged) << n.description().toStdString();
    EXPECT_NE(n.journal, StoreNotice::Journal::CutByOther) << n.description().toStdString();
    EXPECT_EQ(fileBytes(n.other), journal);
}

// The head of a journal of a change begun on a file holding `before`: its
// old length, header and the witness of its old end (its last byte that is
// not zero).
zz::store::journal::Head headOfAChangeTo(const QByteArray &before, uint64_t salt)
{
    namespace j = zz::store::journal;
    int64_t witness = before.size() - 1;
    while (before[qsizetype(witness)] == 0)
        --witness;
    j::Head head;
    head.salt = salt;
    head.oldLength = before.size();
    head.began = QDateTime::currentMSecsSinceEpoch();
    head.witnessAt = witness;
    head.witness = before[qsizetype(witness)];
    std::memcpy(head.header, before.constData(), j::kHeaderSize);
    return head;
}

// Another program cut the file below a block the change then wrote in place,
// which lengthened it again to that block's end: the file's length tells
// nothing of where the cut was, and the words give no count of what it took.
TEST_F(Journal, ACutHiddenByAnInPlaceWriteThatLengthenedTheFileIsToldWithoutACount)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    addLongMedia(60);
    const QByteArray before = bytes();
    ASSERT_GT(before.size(), 4 * j::kBlockSize);
    // The block the change wrote in place, well below the end; the cut was
    // lower still, and the write put the file's end back at the block's end.
    const int64_t block = 3 * j::kBlockSize;
    const int64_t cut = block - 1000;
    const j::Head head = headOfAChangeTo(before, 11);
    QByteArray journal;
    j::appendHead(journal, head);
    j::appendEntry(journal, head.salt, block, before.constData() + block, int32_t(j::kBlockSize));
    putFile(journalPath(), journal);
    QByteArray file = before.left(qsizetype(cut));
    file += QByteArray(qsizetype(block - cut), '\0');
    file += QByteArray(qsizetype(j::kBlockSize), 'w');
    writeBytes(file);
    Told told;
    {
        classData d{classData::NoOpen{}};
        d.OpenFiles(path);
    }
    ASSERT_EQ(told.notices.size(), 1u);
    const StoreNotice &n = told.notices[0];
    EXPECT_EQ(n.journal, StoreNotice::Journal::CutByOther) << n.description().toStdString();
    EXPECT_EQ(n.cutTo, -1) << n.description().toStdString();
    EXPECT_EQ(bytes().size(), before.size());
    EXPECT_EQ(bytes().mid(qsizetype(block), qsizetype(j::kBlockSize)),
              before.mid(qsizetype(block), qsizetype(j::kBlockSize)));
}

namespace {
// Every write of the catalogue at `file` that begins at its first byte,
// from the first after `lost` is cleared, is lost once the call returns:
// the header's block reads back as zeros, as a disk gives back a block it
// lost.
struct LosesHeader
{
    static inline std::string file;
    static inline bool lost = true;
    static void zero(const std::string &at)
    {
        const std::string zeros(size_t(zz::store::journal::kBlockSize), '\0');
        const int fd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), ssize_t(zeros.size()));
        ::close(fd);
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        const ssize_t w = ::pwritev(fd, iov, count, offset);
        if (!lost && offset == 0 && Recorder::name(fd) == file) {
            lost = true;
            zero(file);
        }
        return w;
    }
};
} // namespace

// The header's block of a catalogue whose change was cut off reads back as
// zeros, as a disk gives back a block it lost: after a crash, or during a
// change larger than the cache, before the change loads that page again.
// The journal beside it holds that block's original and every other the
// change wrote over: the file is given back whole, viewed first or opened
// for changes first, and told undone (during the change, at once); the
// journal is never kept aside as another file's.
TEST_F(Journal, AHeaderOfZerosBesideAJournalThatGivesTheFileBackWholeIsUndone)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    {
        classData d;
        for (int i = 0; i < 100; ++i)
            addMedium(d, QStringLiteral("A medium with a name long enough to fill blocks, number %1").arg(i));
    }
    const QStringList was = media();
    const std::string file = QFileInfo(path).canonicalFilePath().toStdString();
    const QByteArray before = cutOffChange();
    LosesHeader::zero(file);
    const QByteArray lost = bytes();
    ASSERT_GT(lost.size(), 2 * j::kBlockSize);
    const QByteArray journal = fileBytes(journalPath());
    const auto expectUndone = [&](const Told &told) {
        ASSERT_EQ(told.notices.size(), 1u);
        EXPECT_EQ(told.notices[0].kind, StoreNotice::Kind::JournalUndone) << told.notices[0].description().toStdString();
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(QFile::exists(journalPath()));
        EXPECT_FALSE(QFile::exists(journalPath() + QStringLiteral(".kept")));
        EXPECT_EQ(media(), was);
    };
    for (const bool viewedFirst : {true, false}) {
        SCOPED_TRACE(viewedFirst ? "after a crash, viewed first" : "after a crash, opened for changes first");
        writeBytes(lost);
        putFile(journalPath(), journal);
        if (viewedFirst) {
            EXPECT_EQ(media(), was);
            EXPECT_EQ(bytes(), lost) << "a viewer wrote";
        }
        Told told;
        {
            classData d{classData::NoOpen{}};
            d.OpenFiles(path);
            EXPECT_EQ(d.GetError(), 0);
        }
        expectUndone(told);
    }
    // During a change larger than the cache: the header's page, written
    // early to make room, reads back as zeros at once. The disk's loss, told
    // in its words: the change is undone from its originals there and then,
    // and the next opening finds nothing to undo.
    writeBytes(before);
    QFile::remove(journalPath());
    QFile::remove(journalPath() + QStringLiteral(".kept"));
    LosesHeader::file = file;
    LosesHeader::lost = false;
    {
        CatalogFile::setWriteCall(&LosesHeader::write);
        try {
            classData d;
            Transaction tx(d);
            appendBigMedium(d);
            tx.commit();
            ADD_FAILURE() << "the change was said done over a header of zeros";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::FileCall) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QLatin1String("did not keep"))) << e.description().toStdString();
        }
        CatalogFile::setWriteCall(nullptr);
    }
    ASSERT_TRUE(LosesHeader::lost);
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_FALSE(QFile::exists(journalPath() + QStringLiteral(".kept")));
    Told told;
    {
        classData d{classData::NoOpen{}};
        d.OpenFiles(path);
        EXPECT_EQ(d.GetError(), 0);
    }
    EXPECT_TRUE(told.notices.empty());
    EXPECT_EQ(media(), was);
}

namespace {
// The disk answers the first `lose` writes to `file` (at offset 0 only,
// where `headerOnly`) and loses them: zeros read back, or the bytes there
// before.
struct LosesWrites
{
    static inline std::string file;
    static inline bool zeros = false, headerOnly = false;
    static inline int lose = 0, lost = 0;
    static void start(const QString &path, bool zeros, int lose, bool headerOnly = false)
    {
        LosesWrites::file = QFileInfo(path).canonicalFilePath().toStdString();
        LosesWrites::zeros = zeros;
        LosesWrites::lose = lose;
        LosesWrites::headerOnly = headerOnly;
        lost = 0;
        CatalogFile::setWriteCall(&write);
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (lost >= lose || (headerOnly && offset != 0) || Recorder::name(fd) != file)
            return ::pwritev(fd, iov, count, offset);
        ++lost;
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += iov[i].iov_len;
        if (zeros) {
            const QByteArray z(qsizetype(total), '\0');
            if (::pwrite(fd, z.constData(), total, offset) != ssize_t(total))
                return -1;
        }
        return ssize_t(total);
    }
};
} // namespace

// The date of an opening (one sector, no journal) read back otherwise than
// written: the header as it was is put back, the date refused in the disk's
// own words, never as another program's writing, and the window goes on
// writing its changes.
TEST_F(Journal, ADateOfAnOpeningTheDiskLosesPutsTheHeaderBackAndKeepsTheWindowWriting)
{
    const struct
    {
        const char *what;
        bool zeros;
    } cases[] = {{"zeros read back", true}, {"the header as it was read back", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto hold = holdAsTheWindowDoes(path);
        ASSERT_TRUE(hold);
        const QByteArray before = bytes();
        LosesWrites::start(path, c.zeros, 1, true);
        try {
            classData::StampLastOpened(path);
            ADD_FAILURE() << "a date the disk lost was told written";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::FileCall) << e.description().toStdString();
        }
        CatalogFile::setWriteCall(nullptr);
        EXPECT_EQ(LosesWrites::lost, 1);
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(QFile::exists(journalPath()));
        {
            classData d;
            addMedium(d, QString::fromLatin1(c.what));
        }
        EXPECT_EQ(media().last(), QString::fromLatin1(c.what));
        if (HasFailure())
            return;
    }
}

// The disk answers every write of an opening's undo and loses it (zeros,
// or the bytes there before): written once more, lost again, the opening
// is refused in the disk's own words and the journal stays beside the file,
// neither kept aside nor removed; the next opening, on a disk that keeps its
// writes, gives the change back whole. A write lost once is written again
// and read back: the opening gives it back at once.
TEST_F(Journal, AnOpeningsUndoTheDiskLosesIsWrittenAgainOrLeavesTheJournalForTheNext)
{
    const struct
    {
        const char *what;
        bool zeros;
        int lose;
    } cases[] = {
        {"every write lost as zeros", true, 1000},
        {"every write lost, the bytes before read back", false, 1000},
        {"the first write lost as zeros", true, 1},
        {"the first write lost, the bytes before read back", false, 1},
    };
    // Past the header's block, bytes no write of the change touches: what
    // tells the next opening zeros the disk gave back from zeros put under
    // the name.
    addLongMedia(40);
    const QStringList was = media();
    const QByteArray before = cutOffChange(6);
    ASSERT_GT(before.size(), 2 * zz::store::journal::kBlockSize);
    // The change's header and blocks in place, for the undo to write over.
    const QByteArray cut = bytes(), journal = fileBytes(journalPath());
    ASSERT_NE(cut.left(zz::store::journal::kHeaderSize), before.left(zz::store::journal::kHeaderSize));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(cut);
        putFile(journalPath(), journal);
        bool refused = false;
        {
            Told told;
            LosesWrites::start(path, c.zeros, c.lose);
            try {
                classData d{classData::NoOpen{}};
                d.OpenFiles(path);
            } catch (const zz::ZError &e) {
                refused = true;
                EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::UndoFailed) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(QString::fromLocal8Bit(std::strerror(EIO))))
                    << e.description().toStdString();
            }
            CatalogFile::setWriteCall(nullptr);
            EXPECT_GT(LosesWrites::lost, 0);
            EXPECT_EQ(refused, c.lose > 1);
            EXPECT_EQ(QFile::exists(journalPath()), refused);
            EXPECT_FALSE(QFile::exists(journalPath() + QStringLiteral(".kept")));
            EXPECT_EQ(told.notices.size(), refused ? 0u : 1u);
        }
        if (refused) {
            Told told;
            {
                classData d{classData::NoOpen{}};
                EXPECT_TRUE(d.OpenFiles(path));
            }
            ASSERT_EQ(told.notices.size(), 1u);
            EXPECT_EQ(told.notices[0].kind, zz::store::StoreNotice::Kind::JournalUndone);
            EXPECT_FALSE(QFile::exists(journalPath()));
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(media(), was);
        if (HasFailure())
            return;
    }
}

// A catalogue of two blocks (a medium added and one renamed) whose change
// kept both: no byte of the old file lies outside the journal, so the change
// leaves no witness of the old end. Its header's block reads back as zeros,
// the second block as the change left it: the journal gives the file back
// byte for byte, never "written for another file". Zeros of the catalogue's
// length under its name (another program's) are no lost block: left as they
// are, the journal kept.
TEST_F(Journal, AHeaderOfZerosOnACatalogueWhoseChangeKeptEveryBlockIsGivenBackByteForByte)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    {
        classData d;
        for (int i = 0; bytes().size() < j::kBlockSize + 1400; ++i)
            addMedium(d, QStringLiteral("Medium %1 ").arg(i) + QString(100, QLatin1Char('m')));
    }
    ASSERT_LT(bytes().size(), 2 * j::kBlockSize);
    const QStringList was = media();
    const std::string file = QFileInfo(path).canonicalFilePath().toStdString();
    const QByteArray before = cutOffChange();
    const QByteArray journal = fileBytes(journalPath());
    j::Contents contents;
    ASSERT_TRUE(j::parse(journal.constData(), journal.size(), contents));
    ASSERT_LT(contents.witnessAt, 0) << "the change left a witness: not the case here";
    ASSERT_TRUE(j::unkept(contents).empty()) << "the change did not keep every block";
    const QByteArray changed = bytes();
    LosesHeader::zero(file);
    const struct
    {
        const char *what;
        QByteArray file;
        bool undone;
    } cases[] = {
        {"the header's block lost", bytes(), true},
        {"zeros of the old length", QByteArray(before.size(), '\0'), false},
        {"zeros of the length the change left", QByteArray(changed.size(), '\0'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(c.file);
        putFile(journalPath(), journal);
        Told told;
        {
            classData d{classData::NoOpen{}};
            try {
                d.OpenFiles(path);
            } catch (const zz::ZError &e) {
                EXPECT_FALSE(c.undone) << e.description().toStdString();
            }
        }
        if (c.undone) {
            ASSERT_EQ(told.notices.size(), 1u);
            EXPECT_EQ(told.notices[0].kind, StoreNotice::Kind::JournalUndone)
                << told.notices[0].description().toStdString();
            EXPECT_EQ(bytes(), before);
            EXPECT_FALSE(QFile::exists(journalPath()));
            EXPECT_FALSE(QFile::exists(journalPath() + QStringLiteral(".kept")));
            EXPECT_EQ(media(), was);
        } else {
            for (const StoreNotice &n : told.notices)
                EXPECT_NE(n.kind, StoreNotice::Kind::JournalUndone) << n.description().toStdString();
            EXPECT_EQ(bytes(), c.file) << "written over";
            EXPECT_TRUE(QFile::exists(journalPath()) || QFile::exists(journalPath() + QStringLiteral(".kept")));
        }
        QFile::remove(journalPath());
        QFile::remove(journalPath() + QStringLiteral(".kept"));
    }
}

namespace {
// The catalogue's writes land until one writes its first byte (a change's
// header, written last); its next sync then fails (EIO), and every write at
// its first byte after that is answered and lost, zeros read back: a
// change's undo whose header's write the disk loses, each time it is tried.
struct UndoLosesHeader
{
    static inline std::string file;
    static inline bool headerWritten = false, syncFailed = false;
    static inline int lost = 0;
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (Recorder::name(fd) != file || offset != 0 || !syncFailed) {
            const ssize_t w = ::pwritev(fd, iov, count, offset);
            headerWritten = headerWritten || (Recorder::name(fd) == file && offset == 0);
            return w;
        }
        ++lost;
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += iov[i].iov_len;
        const QByteArray z(qsizetype(total), '\0');
        return ::pwrite(fd, z.constData(), total, offset) == ssize_t(total) ? ssize_t(total) : -1;
    }
    static int sync(int fd)
    {
        if (headerWritten && !syncFailed && Recorder::name(fd) == file) {
            syncFailed = true;
            errno = EIO;
            return -1;
        }
        return 0;
    }
};
} // namespace

// A catalogue all in its header's block: a change's sync fails, and its
// undo's write of that block the disk answers and loses, twice. The file
// holds nothing that tells those zeros from another program's: the undo
// noted beside the journal how it left the file, and the next opening that
// finds it exactly so gives the change back (on a disk without lasting
// numbers too, where the journal then stays for its owner). The same zeros,
// or zeros of another length, written under the name by another program,
// or the same bytes in a new file put there, are never undone into.
TEST_F(Journal, AnUndoTheDiskLostOnACatalogueOfOneBlockIsGivenBackOnlyIntoTheFileItLeft)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    const QStringList was = media();
    const QByteArray before = bytes();
    ASSERT_LT(before.size(), j::kBlockSize);
    const std::string file = QFileInfo(path).canonicalFilePath().toStdString();
    const struct
    {
        const char *what;
        std::function<void(const QByteArray &left)> then;
        bool undone;
        bool noLastingIds;
    } cases[] = {
        {"as the undo left it", [](const QByteArray &) {}, true, false},
        {"as the undo left it, on a disk without lasting numbers", [](const QByteArray &) {}, true, true},
        {"zeros of the length the undo left", [&](const QByteArray &left) { writeBytes(QByteArray(left.size(), '\0')); },
         false, false},
        {"zeros of the old length", [&](const QByteArray &) { writeBytes(QByteArray(before.size(), '\0')); }, false,
         false},
        {"the bytes the undo left, in a new file put under the name",
         [&](const QByteArray &left) {
             putFile(path + QStringLiteral(".new"), left);
             ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(before);
        const NoLastingIds disk(c.noLastingIds);
        {
            classData d;
            UndoLosesHeader::file = file;
            UndoLosesHeader::lost = 0;
            UndoLosesHeader::headerWritten = UndoLosesHeader::syncFailed = false;
            CatalogFile::setWriteCall(&UndoLosesHeader::write);
            CatalogFile::setSyncCall(&UndoLosesHeader::sync);
            try {
                Transaction tx(d);
                d.GetCdGoto(d.GetCdFirst().CdGetNextRecord()).SetCdName(QStringLiteral("Renamed"), true);
                CdTransfer t;
                t.Name = QStringLiteral("Four");
                d.GetCdCommit(basClasses::recCdAppend(d, t));
                tx.commit();
                ADD_FAILURE() << "the change was said done";
            } catch (const zz::ZError &e) {
                EXPECT_NE(zz::store::refusedReason(e), zz::store::Refused::Overwritten) << e.description().toStdString();
            }
            CatalogFile::setWriteCall(nullptr);
            CatalogFile::setSyncCall(&noSync);
        }
        ASSERT_GE(UndoLosesHeader::lost, 2) << "the undo's header was not lost twice";
        const QByteArray left = bytes();
        ASSERT_EQ(left.left(j::kHeaderSize), QByteArray(j::kHeaderSize, '\0'));
        ASSERT_TRUE(QFile::exists(journalPath()));
        // Another program writes at a later tick of the clock the file
        // system stamps files by than the undo's last write.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        for (timespec now{}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0
                             && std::make_pair(now.tv_sec, now.tv_nsec) <= std::make_pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);)
            std::this_thread::yield();
        c.then(left);
        const QByteArray found = bytes();
        Told told;
        {
            classData d{classData::NoOpen{}};
            try {
                d.OpenFiles(path);
            } catch (const zz::ZError &e) {
                EXPECT_FALSE(c.undone) << e.description().toStdString();
            }
        }
        const bool kept = QFile::exists(journalPath() + QStringLiteral(".kept"));
        if (c.undone) {
            ASSERT_FALSE(told.notices.empty());
            EXPECT_EQ(told.notices.back().kind, StoreNotice::Kind::JournalUndone)
                << told.notices.back().description().toStdString();
            EXPECT_EQ(bytes(), before);
            EXPECT_EQ(media(), was);
            EXPECT_FALSE(QFile::exists(journalPath()));
            // Where nothing tells the file from a copy of it, the journal
            // stays for its owner.
            EXPECT_EQ(kept, c.noLastingIds);
        } else {
            for (const StoreNotice &n : told.notices)
                EXPECT_NE(n.kind, StoreNotice::Kind::JournalUndone) << n.description().toStdString();
            EXPECT_EQ(bytes(), found) << "written over";
            EXPECT_TRUE(QFile::exists(journalPath()) || kept);
        }
        QFile::remove(journalPath());
        QFile::remove(journalPath() + QStringLiteral(".kept"));
        if (HasFailure())
            return;
    }
}

// The witness of the old end is what tells a header's block a disk lost
// from zeros put under the catalogue's name, or a cut to nothing that the
// change's own writes lengthened again: where the change kept no block it
// lies in, the undo would leave zeros where the file had bytes. Such a file
// is never undone into nor told undone, and the journal is kept.
TEST_F(Journal, ZerosWhereTheWitnessOfTheOldEndWasAreNeverUndoneInto)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    addLongMedia(30);
    const QByteArray before = cutOffChange();
    const QByteArray changed = bytes();
    const QByteArray journal = fileBytes(journalPath());
    j::Contents contents;
    ASSERT_TRUE(j::parse(journal.constData(), journal.size(), contents));
    ASSERT_GE(contents.witnessAt, j::kBlockSize) << "the change left no witness past the header's block";
    QByteArray lost = changed;
    lost.replace(0, qsizetype(j::kBlockSize), QByteArray(qsizetype(j::kBlockSize), '\0'));
    QByteArray lostAndCut = lost;
    lostAndCut[qsizetype(contents.witnessAt)] = '\0';
    const struct
    {
        const char *what;
        QByteArray file;
    } cases[] = {
        {"zeros of the old length", QByteArray(before.size(), '\0')},
        {"zeros of the length the change left", QByteArray(changed.size(), '\0')},
        {"the header's block and the witness zeros", lostAndCut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(c.file);
        putFile(journalPath(), journal);
        Told told;
        {
            classData d{classData::NoOpen{}};
            try {
                d.OpenFiles(path);
            } catch (const zz::ZError &) {
            }
        }
        for (const StoreNotice &n : told.notices)
            EXPECT_NE(n.kind, StoreNotice::Kind::JournalUndone) << n.description().toStdString();
        EXPECT_EQ(bytes(), c.file) << "written over";
        EXPECT_TRUE(QFile::exists(journalPath()) || QFile::exists(journalPath() + QStringLiteral(".kept")));
        QFile::remove(journalPath());
        QFile::remove(journalPath() + QStringLiteral(".kept"));
    }
    // The header's block alone lost: given back whole.
    writeBytes(lost);
    putFile(journalPath(), journal);
    Told told;
    {
        classData d{classData::NoOpen{}};
        d.OpenFiles(path);
        EXPECT_EQ(d.GetError(), 0);
    }
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].kind, StoreNotice::Kind::JournalUndone) << told.notices[0].description().toStdString();
    EXPECT_EQ(bytes(), before);
}

// The opening's undo of a change, or its mend of a file another program cut
// below its old length, writes the old end's block, which ends the file: a
// further cut by that program landing just before that write is lengthened
// back with zeros by it. The write looks below it first, as a change's
// writes do: the undo stops there, told as that program's doing, and the
// journal stays; never "undone", nor a count of what the first cut took.
TEST_F(Journal, AnUndoOrMendWhoseWriteLengthensAFileCutJustBeforeItStopsThere)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    addLongMedia(60);
    const QByteArray before = bytes();
    const int64_t lastBlock = (before.size() - 1) & ~(j::kBlockSize - 1);
    ASSERT_GE(lastBlock, 4 * j::kBlockSize);
    // The change wrote the old end's block in place; the witness of the old
    // end lies below it.
    j::Head head = headOfAChangeTo(before, 12);
    while (before[qsizetype(--head.witnessAt)] == 0 || head.witnessAt >= lastBlock) {
    }
    head.witness = before[qsizetype(head.witnessAt)];
    ASSERT_GT(head.witnessAt, lastBlock - 100);
    QByteArray journal;
    j::appendHead(journal, head);
    j::appendEntry(journal, head.salt, lastBlock, before.constData() + lastBlock, int32_t(before.size() - lastBlock));
    QByteArray changed = before;
    changed.replace(qsizetype(lastBlock), qsizetype(before.size() - lastBlock),
                    QByteArray(qsizetype(before.size() - lastBlock), 'w'));
    struct Case
    {
        const char *what;
        QByteArray file;   // as the opening finds it
        int64_t cutTo;     // where the further cut lands, just before the write
    };
    const Case cases[] = {
        {"the undo's write", changed, lastBlock - 1000},
        {"the mend's write", before.left(qsizetype(lastBlock - 50)), lastBlock - 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(c.file);
        putFile(journalPath(), journal);
        {
            CopiedDuringUndo cut(path, 1, {}, c.cutTo, true);
            Told told;
            try {
                bool created = false;
                CatalogFile::open(path, created);
                ADD_FAILURE() << "went on over the cut";
            } catch (const zz::ZError &e) {
                EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                    << e.description().toStdString();
            }
            for (const StoreNotice &n : told.notices)
                ADD_FAILURE() << "told: " << n.description().toStdString();
            ASSERT_EQ(CopiedDuringUndo::left.size(), c.cutTo);
        }
        EXPECT_EQ(fileBytes(journalPath()), journal) << "the journal did not stay";
        // The next opening finds the file cut, and where not known.
        Told told;
        {
            bool created = false;
            CatalogFile::open(path, created);
        }
        ASSERT_EQ(told.notices.size(), 1u);
        const StoreNotice &n = told.notices[0];
        EXPECT_EQ(n.journal, StoreNotice::Journal::CutByOther) << n.description().toStdString();
        EXPECT_EQ(n.cutTo, -1) << n.description().toStdString();
        QFile::remove(n.other);
        if (HasFailure())
            return;
    }
}

// A short file under the catalogue's name beside the journal of a change
// cut off: only the catalogue itself, cut short by another program, is
// mended from the journal. Nothing else short (an empty file, zeros, the
// start of another catalogue or another whole catalogue copied over it) is
// taken for the file cut: none is given the journal's blocks or its old
// length, and the journal is kept aside whole.
TEST_F(Journal, AShortFileUnderTheNameIsMendedFromTheJournalOnlyWhenItIsTheCatalogueCutShort)
{
    namespace j = zz::store::journal;
    using zz::store::StoreNotice;
    const QString otherPath = sandbox.file(QStringLiteral("Other.cd"));
    {
        zz::CatalogPath = otherPath;
        classData d;
        for (int i = 0; i < 28; ++i)
            addMedium(d, QStringLiteral("Theirs %1 ").arg(i) + QString(100, QLatin1Char('t')));
        zz::CatalogPath = path;
    }
    CatalogFile::flushAll();
    const QByteArray other = fileBytes(otherPath);
    addLongMedia(60);
    const QByteArray before = bytes();
    ASSERT_GT(other.size(), 5 * 1024);
    ASSERT_LT(other.size(), 8 * 1024);
    ASSERT_LT(other.size(), before.size());
    ASSERT_GT(before.size(), 4 * j::kBlockSize);
    // The change overwrote the header's block and one well inside the file;
    // the last byte that is not zero lies past both.
    const j::Head head = headOfAChangeTo(before, 5);
    const int64_t witness = head.witnessAt;
    QByteArray journal;
    j::appendHead(journal, head);
    j::appendEntry(journal, head.salt, 0, before.constData(), int32_t(j::kBlockSize));
    j::appendEntry(journal, head.salt, 2 * j::kBlockSize, before.constData() + 2 * j::kBlockSize,
                   int32_t(j::kBlockSize));
    QByteArray withAnotherWitness = before;
    withAnotherWitness[qsizetype(witness)] = char(head.witness ^ 0x5a);
    const struct
    {
        const char *what;
        QByteArray under;
        bool cut;
    } cases[] = {
        {"an empty file", QByteArray(), false},
        {"100 bytes of zeros", QByteArray(100, '\0'), false},
        {"5 KiB of zeros", QByteArray(5 * 1024, '\0'), false},
        {"the first 100 bytes of another catalogue", other.left(100), false},
        {"the first 5 KiB of another catalogue", other.left(5 * 1024), false},
        {"another whole catalogue", other, false},
        {"the catalogue with another last byte that is not zero", withAnotherWitness, false},
        {"the catalogue cut to 5 KiB", before.left(5 * 1024), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolderOf(path);
        putFile(otherPath, other);
        writeBytes(before);
        putFile(journalPath(), journal);
        // Put over the catalogue in place, as a copy onto it does.
        writeBytes(c.under);
        Told told;
        try {
            classData d{classData::NoOpen{}};
            d.OpenFiles(path);
        } catch (const zz::ZError &) {
            // A file that opens as no catalogue is refused: never mended.
        }
        const QByteArray now = fileBytes(path);
        EXPECT_FALSE(QFile::exists(journalPath()));
        bool mended = false;
        for (const StoreNotice &n : told.notices) {
            const std::string words = n.description().toStdString();
            EXPECT_NE(n.kind, StoreNotice::Kind::JournalUndone) << words;
            if (n.kind != StoreNotice::Kind::JournalKeptAside)
                continue;
            EXPECT_EQ(fileBytes(n.other), journal) << words;
            mended = mended || n.journal == StoreNotice::Journal::CutByOther;
        }
        EXPECT_EQ(mended, c.cut);
        if (c.cut) {
            ASSERT_EQ(now.size(), before.size());
            EXPECT_TRUE(now.left(5 * 1024) == before.left(5 * 1024));
            EXPECT_TRUE(now.mid(2 * j::kBlockSize, j::kBlockSize) == before.mid(2 * j::kBlockSize, j::kBlockSize));
        } else if (!c.under.isEmpty()) {
            // As it was put there, but for the date of an opening in its
            // header.
            EXPECT_EQ(now.size(), c.under.size());
            EXPECT_TRUE(now.mid(j::kHeaderSize) == c.under.mid(j::kHeaderSize));
        }
        EXPECT_TRUE(fileBytes(otherPath) == other);
        if (HasFailure())
            return;
    }
}

// Changes of one catalogue cut off again and again, each time the file
// renamed and a copy of it put under its name, whose opening keeps the
// journal aside for the renamed file: every kept journal takes one of the
// line's few marker names. Once all are taken, a further change is refused
// in words naming a kept journal, and none of them loses its marker; a kept
// journal removed frees its name for the next change.
TEST_F(Journal, KeptJournalsNeverPileUpPastTheirMarkersNames)
{
    using zz::store::StoreNotice;
    const QString folder = QFileInfo(path).absolutePath();
    QStringList kept;
    for (int i = 0; i < zz::store::kMarkerSlots; ++i) {
        SCOPED_TRACE(i);
        const QByteArray before = cutOffChange();
        ASSERT_TRUE(QFile::rename(path, folder + QStringLiteral("/Owner %1.cd").arg(i)));
        putFile(path, before);
        Told told;
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
        }
        ASSERT_EQ(told.notices.size(), 1u);
        EXPECT_EQ(told.notices[0].journal, StoreNotice::Journal::OfAnotherFile)
            << told.notices[0].description().toStdString();
        kept << told.notices[0].other;
    }
    const auto markersLeadTo = [&](const QStringList &journals) {
        QStringList led;
        for (int slot = 0; slot < zz::store::kMarkerSlots; ++slot)
            led << markedJournalOf(markerOf(path, slot));
        for (const QString &journal : journals)
            EXPECT_TRUE(led.contains(journal)) << journal.toStdString() << " lost its marker";
    };
    markersLeadTo(kept);
    const QByteArray whole = bytes();
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        try {
            addMedium(d, QStringLiteral("Refused"));
            ADD_FAILURE() << "the change was made without a marker";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::FileCall) << e.description().toStdString();
            EXPECT_TRUE(e.paths().value(1).contains(kept.first())) << e.description().toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_EQ(bytes(), whole);
    for (const QString &journal : kept)
        EXPECT_TRUE(QFile::exists(journal)) << journal.toStdString();
    markersLeadTo(kept);
    ASSERT_TRUE(QFile::remove(kept.takeAt(1)));
    cutOffChange();
    markersLeadTo(kept + QStringList{journalPath()});
}

// An opening killed while it kept a journal aside for the file it is of,
// between leading the marker to the kept name and giving the journal that
// name: the marker leads to a name not there yet, the journal is still
// under its own. A change of a copy of the catalogue under another name
// takes another marker name, never that one: the renamed file still finds
// its journal by it, and is kept from changes until it has its name again.
TEST_F(Journal, AMarkerLeadingToAKeptNameNotThereYetIsNeverTakenByAnotherChange)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString copy = folder + QStringLiteral("/Copy.cd");
    const QString renamed = folder + QStringLiteral("/Renamed.cd");
    ASSERT_TRUE(QFile::copy(path, copy));
    cutOffChange();
    const QString marker = markerOf(path, 0);
    ASSERT_EQ(markedJournalOf(marker), journalPath());
    ASSERT_TRUE(QFile::remove(marker));
    const QByteArray keptName = QFile::encodeName(QFileInfo(journalPath()).fileName() + QStringLiteral(".kept"));
    ASSERT_EQ(::symlink(keptName.constData(), QFile::encodeName(marker).constData()), 0);
    ASSERT_TRUE(QFile::rename(path, renamed));
    {
        zz::CatalogPath = copy;
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        addMedium(d, QStringLiteral("Copy's own"));
        zz::CatalogPath = path;
    }
    EXPECT_EQ(markedJournalOf(marker), journalPath() + QStringLiteral(".kept"));
    QStringList paths;
    EXPECT_EQ(openingOf(renamed, &paths), zz::store::Refused::JournalLeftBehind);
    EXPECT_EQ(paths.value(1), journalPath());
    EXPECT_TRUE(QFile::exists(journalPath()));
}

// An opening that keeps a journal aside for the file it is of, whose
// marker cannot be led to the kept name (no room for the new link): the
// journal stays under its own name with its marker, and the opening is
// refused in words naming it; the renamed file it is of still finds it and
// undoes its change.
TEST_F(Journal, AJournalWhoseMarkerCannotFollowItIsNeverKeptAsideWithoutIt)
{
    const QString renamed = QFileInfo(path).absolutePath() + QStringLiteral("/Renamed.cd");
    const QByteArray before = cutOffChange();
    const QString marker = markerOf(path, 0);
    ASSERT_TRUE(QFile::rename(path, renamed));
    putFile(path, before);
    {
        CatalogFile::setSymlinkCall([](const char *, const char *) {
            errno = ENOSPC;
            return -1;
        });
        QStringList paths;
        const zz::store::Refused why = openingOf(path, &paths);
        CatalogFile::setSymlinkCall(nullptr);
        EXPECT_NE(why, zz::store::Refused::None);
        EXPECT_TRUE(paths.contains(journalPath())) << paths.join(u' ').toStdString();
    }
    EXPECT_TRUE(QFile::exists(journalPath()));
    EXPECT_EQ(markedJournalOf(marker), journalPath());
    EXPECT_EQ(openingOf(renamed), zz::store::Refused::None);
    EXPECT_TRUE(fileBytes(renamed) == before);
}

// A change killed at the first write of its journal leaves the journal
// empty and its marker: the next opening keeps the journal aside and takes
// the marker away with it, so nothing of that change is left to lead
// anywhere.
TEST_F(Journal, AMarkerOfAJournalKilledAtItsFirstWriteGoesAtTheNextOpening)
{
    ChildOutcome kill;
    ASSERT_TRUE(kill.ready());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CatalogFile::setWriteCall([](int fd, const iovec *iov, int count, off_t offset) -> ssize_t {
            char name[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
            if (n > 8 && std::string(name + n - 8, 8) == "-journal")
                ChildOutcome::exitWith(kKilled);
            return ::pwritev(fd, iov, count, offset);
        });
        try {
            classData d;
            d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Changed"), true);
        } catch (...) {
        }
        ::_exit(1);
    }
    ASSERT_EQ(kill.endOf(child), kKilled) << "not killed at the journal's first write";
    ASSERT_EQ(QFileInfo(journalPath()).size(), 0);
    ASSERT_TRUE(exists(markerOf(path)));
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    for (int slot = 0; slot < zz::store::kMarkerSlots; ++slot)
        EXPECT_FALSE(exists(markerOf(path, slot))) << slot;
    EXPECT_TRUE(QFile::exists(journalPath() + QStringLiteral(".kept")));
}

// A catalogue whose header carries no stamp yet (an earlier build's): its
// first change cut off, then the file renamed. The new name finds the
// change and keeps the file from changes; renamed back, the change is
// undone and the file reads as before it.
TEST_F(Journal, AnUnstampedCataloguesFirstChangeCutOffIsFoundAfterARename)
{
    namespace j = zz::store::journal;
    QByteArray unstamped = bytes();
    std::memset(unstamped.data() + j::kStampAt, 0, j::kStampSize);
    writeBytes(unstamped);
    const QStringList three = media();
    // Cut off with everything of the change written but its header, which
    // goes last.
    static std::string catalogue, journal;
    catalogue = QFileInfo(path).absoluteFilePath().toStdString();
    journal = QFileInfo(journalPath()).absoluteFilePath().toStdString();
    FailingWrites::alsoFails = [](int fd, off_t offset) {
        char name[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
        return n > 0 && std::string(name, size_t(n)) == catalogue && offset < zz::store::journal::kHeaderSize
               && ::access(journal.c_str(), F_OK) == 0;
    };
    cutOffChange(1000);
    FailingWrites::alsoFails = nullptr;
    ASSERT_GT(bytes().size(), unstamped.size()); // half of it written
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    ASSERT_TRUE(QFile::rename(path, renamed));
    QStringList paths;
    EXPECT_EQ(openingOf(renamed, &paths), zz::store::Refused::JournalLeftBehind);
    EXPECT_EQ(paths.value(1), journalPath());
    ASSERT_TRUE(QFile::rename(renamed, path));
    Told told;
    EXPECT_EQ(openingOf(path), zz::store::Refused::None);
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].kind, zz::store::StoreNotice::Kind::JournalUndone)
        << told.notices[0].description().toStdString();
    EXPECT_EQ(media(), three);
    EXPECT_EQ(bytes().size(), unstamped.size());
    EXPECT_FALSE(QFile::exists(journalPath()));
}

// A catalogue whose header carries no stamp yet takes its line in the
// header before its first change makes a journal. Another program's copy
// landing just before that write (inside the sync that precedes it) is
// never written over: the change is refused as another program's doing,
// the copy stays byte for byte, and no journal is left to be undone into it.
TEST_F(Journal, AStampIsNeverWrittenOverAnotherProgramsCopyThatLandedJustBefore)
{
    namespace j = zz::store::journal;
    const QByteArray another = anotherCatalogueUnderTheName();
    writeBytes(QByteArray());
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        for (const char *name : {"One", "Two"})
            addMedium(d, QString::fromLatin1(name));
    }
    QByteArray unstamped = bytes();
    std::memset(unstamped.data() + j::kStampAt, 0, j::kStampSize);
    writeBytes(unstamped);
    static std::string catalogue, journal;
    static QByteArray copy;
    static bool landed;
    catalogue = QFileInfo(path).absoluteFilePath().toStdString();
    journal = QFileInfo(journalPath()).absoluteFilePath().toStdString();
    copy = another;
    landed = false;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        CatalogFile::setSyncCall([](int fd) {
            char name[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
            if (landed || n <= 0 || std::string(name, size_t(n)) != catalogue || ::access(journal.c_str(), F_OK) == 0)
                return 0;
            landed = true;
            const int out = ::open(catalogue.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            const bool whole = out >= 0 && ::write(out, copy.constData(), size_t(copy.size())) == copy.size();
            if (out >= 0)
                ::close(out);
            return whole ? 0 : -1;
        });
        zz::store::Refused why = zz::store::Refused::None;
        try {
            Transaction tx(d);
            d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("Renamed"), true);
            CdTransfer t;
            t.Name = QStringLiteral("Three");
            d.GetCdCommit(basClasses::recCdAppend(d, t));
            tx.commit();
        } catch (const zz::ZError &e) {
            why = zz::store::refusedReason(e);
        }
        CatalogFile::setSyncCall(&noSync);
        ASSERT_TRUE(landed) << "no sync of the catalogue before its journal";
        EXPECT_EQ(why, zz::store::Refused::Overwritten);
    }
    EXPECT_EQ(bytes(), another);
    EXPECT_FALSE(QFile::exists(journalPath()));
    Told told;
    EXPECT_EQ(openingOf(path), zz::store::Refused::None);
    for (const zz::store::StoreNotice &n : told.notices)
        EXPECT_NE(n.kind, zz::store::StoreNotice::Kind::JournalUndone) << n.description().toStdString();
    EXPECT_EQ(mediaAt(path), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(bytes().size(), another.size());
}

#if defined(ZZ_STORE_HELPER)
namespace
{
// The undo of the renamed file, held at its first write: another program
// opens the old name meanwhile (its journal beside it) and tells its lines.
struct OldNameOpenedDuringUndo {
    static inline std::string file;
    static inline QString oldName;
    static inline bool done = false;
    static inline std::unique_ptr<QProcess> helper;
    static inline QStringList said;
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
        if (!done && n > 0 && std::string(buf, size_t(n)) == file) {
            done = true;
            helper = std::make_unique<QProcess>();
            helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper->start(QStringLiteral(ZZ_STORE_HELPER), { QStringLiteral("hold"), oldName });
            // Its lines up to the one that says how it holds the file.
            for (;;) {
                while (!helper->canReadLine())
                    if (!helper->waitForReadyRead(120000))
                        return ::pwritev(fd, iov, count, offset);
                const QString line = QString::fromUtf8(helper->readLine()).trimmed();
                said << line;
                if (!line.startsWith(QLatin1String("notice")))
                    break;
            }
        }
        return ::pwritev(fd, iov, count, offset);
    }
    OldNameOpenedDuringUndo(const QString &renamed, const QString &old)
    {
        file = QFileInfo(renamed).canonicalFilePath().toStdString();
        oldName = old;
        done = false;
        said.clear();
        CatalogFile::setWriteCall(&write);
    }
    ~OldNameOpenedDuringUndo()
    {
        CatalogFile::setWriteCall(nullptr);
        if (helper) {
            helper->write("go\n");
            helper->waitForFinished(60000);
            helper.reset();
        }
    }
};
} // namespace

// A change cut off, the catalogue renamed and another file put under its
// old name; the renamed file is opened, and while its undo runs another
// program opens the old name, with the journal still beside it. Only one of
// the two acts on the journal: the renamed file gets its change undone, the
// file under the old name is told nothing of it and keeps its bytes, and
// nothing of the change is left behind.
TEST_F(Journal, TwoOpeningsAtOnceOfTheRenamedFileAndTheOldNameNeverBothActOnOneJournal)
{
    using zz::store::StoreNotice;
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    const QByteArray three = bytes();
    const QByteArray another = anotherCatalogueUnderTheName();
    enum Under { CopyFromBefore, AnotherCatalogue };
    struct Case {
        const char *what;
        Under under;
        QStringList media;
    };
    const Case cases[] = {
        { "a copy from before the change", CopyFromBefore, { "One", "Two", "Three" } },
        { "another catalogue", AnotherCatalogue, { "Other" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolderOf(path);
        writeBytes(three);
        const QByteArray before = cutOffChange();
        ASSERT_TRUE(QFile::rename(path, renamed));
        putFile(path, c.under == CopyFromBefore ? before : another);
        std::vector<StoreNotice> told;
        QStringList helperSaid;
        {
            OldNameOpenedDuringUndo during(renamed, path);
            {
                Told host;
                classData d { classData::NoOpen {} };
                EXPECT_TRUE(d.OpenFiles(renamed));
                told = host.notices;
            }
            ASSERT_TRUE(OldNameOpenedDuringUndo::done);
            helperSaid = OldNameOpenedDuringUndo::said;
        }
        const std::string saw = helperSaid.join(QLatin1String(" // ")).toStdString();
        ASSERT_EQ(told.size(), 1u) << saw;
        EXPECT_EQ(told[0].kind, StoreNotice::Kind::JournalUndone) << told[0].description().toStdString();
        EXPECT_EQ(fileBytes(renamed), before);
        ASSERT_FALSE(helperSaid.isEmpty());
        EXPECT_EQ(helperSaid.last(), QStringLiteral("changes")) << saw;
        for (const QString &line : helperSaid) {
            EXPECT_FALSE(line.contains(QLatin1String("undone"))) << saw;
            EXPECT_FALSE(line.contains(QLatin1String("shorter"))) << saw;
            EXPECT_FALSE(line.contains(QLatin1String("damaged"))) << saw;
        }
        EXPECT_EQ(mediaAt(path), c.media);
        QStringList both { QFileInfo(path).fileName(), QFileInfo(renamed).fileName() };
        both.sort();
        EXPECT_EQ(namesBeside(path), both) << saw;
        if (HasFailure())
            return;
    }
}
#endif

// After a crash the catalogue is copied as it is (a backup before trying it)
// and the copy is opened first. The journal stays for the catalogue, which
// still stands under its name holding part of the change. Where the disk
// shows the copy is another file, it opens for viewing only, in words that
// name that catalogue; where nothing tells the two apart, the copy is
// undone, and neither opening removes the journal, nor calls either file a
// copy. The catalogue then undoes its own change.
TEST_F(Journal, ACopyTakenAfterACrashLeavesTheJournalToTheCatalogueItIsOf)
{
    const QString copy = sandbox.file(QStringLiteral("Copy.cd"));
    const QByteArray three = bytes();
    for (const bool noIds : {false, true}) {
        SCOPED_TRACE(noIds ? "a disk without lasting numbers or birth times" : "a disk with lasting numbers");
        NoLastingIds disk(noIds);
        emptyFolderOf(path);
        writeBytes(three);
        const QByteArray before = cutOffChange();
        const QByteArray half = bytes();
        ASSERT_NE(half, before);
        const QByteArray journal = fileBytes(journalPath());
        const QString marker = markerOf(path);
        ASSERT_EQ(markedJournalOf(marker), journalPath());
        putFile(copy, half);
        {
            Told told;
            QStringList paths;
            if (noIds) {
                EXPECT_EQ(openingOf(copy, &paths), zz::store::Refused::None);
                EXPECT_EQ(fileBytes(copy), before);
                ASSERT_EQ(told.notices.size(), 1u);
                const QString words = told.notices[0].description();
                EXPECT_TRUE(words.contains(path)) << words.toStdString();
                EXPECT_FALSE(words.contains(QLatin1String("copy"))) << words.toStdString();
            } else {
                EXPECT_EQ(openingOf(copy, &paths), zz::store::Refused::JournalOfAnotherFile);
                EXPECT_EQ(paths, (QStringList{copy, journalPath(), path}));
                EXPECT_TRUE(told.notices.empty());
                EXPECT_EQ(fileBytes(copy), half);
            }
        }
        EXPECT_EQ(fileBytes(journalPath()), journal);
        EXPECT_EQ(markedJournalOf(marker), journalPath());
        {
            Told told;
            EXPECT_EQ(openingOf(path), zz::store::Refused::None);
            ASSERT_EQ(told.notices.size(), 1u);
            EXPECT_EQ(told.notices[0].kind, zz::store::StoreNotice::Kind::JournalUndone);
            // Nothing tells it is the catalogue the journal was written for.
            EXPECT_EQ(told.notices[0].other.isEmpty(), !noIds) << told.notices[0].description().toStdString();
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(QFile::exists(journalPath()));
        EXPECT_EQ(exists(marker), noIds);
        if (HasFailure())
            return;
    }
}

// After a crash the user keeps the catalogue aside and tries a copy under
// its name (`mv a.cd z.cd; cp z.cd a.cd`). The copy under the name is not
// the file the journal was written for (its lasting number tells): opened
// first, it is undone, but the journal stays, its marker leading to it, for
// the renamed file, which then undoes its own change; opened first, the
// renamed file is undone and leaves the journal to the copy, which holds
// part of the change too, and no refusal sends the user to the copy.
TEST_F(Journal, AJournalUndoneIntoACopyUnderItsNameStaysForTheFileItWasWrittenFor)
{
    using zz::store::StoreNotice;
    const QString kept = sandbox.file(QStringLiteral("Kept.cd"));
    const QByteArray three = bytes();
    for (const bool copyFirst : {true, false}) {
        SCOPED_TRACE(copyFirst ? "the copy under the name opened first" : "the renamed file opened first");
        emptyFolderOf(path);
        writeBytes(three);
        const QByteArray before = cutOffChange();
        const QByteArray half = bytes();
        ASSERT_NE(half, before);
        const QString marker = markerOf(path);
        ASSERT_TRUE(QFile::rename(path, kept));
        ASSERT_TRUE(QFile::copy(kept, path));
        if (copyFirst) {
            Told told;
            EXPECT_EQ(openingOf(path), zz::store::Refused::None);
            EXPECT_EQ(bytes(), before);
            ASSERT_EQ(told.notices.size(), 1u);
            const StoreNotice &n = told.notices[0];
            EXPECT_EQ(n.kind, StoreNotice::Kind::JournalUndone) << n.description().toStdString();
            ASSERT_FALSE(n.other.isEmpty()) << n.description().toStdString();
            EXPECT_TRUE(exists(n.other));
            EXPECT_EQ(markedJournalOf(marker), n.other);
        }
        {
            Told told;
            EXPECT_EQ(openingOf(kept), zz::store::Refused::None);
            ASSERT_EQ(told.notices.size(), 1u);
            EXPECT_EQ(told.notices[0].kind, StoreNotice::Kind::JournalUndone);
            // Opened first, it leaves the journal to the copy, which holds
            // part of the change too.
            EXPECT_EQ(told.notices[0].heldBy, copyFirst ? QString() : path)
                << told.notices[0].description().toStdString();
            EXPECT_EQ(told.notices[0].other.isEmpty(), copyFirst) << told.notices[0].description().toStdString();
        }
        EXPECT_EQ(fileBytes(kept), before);
        EXPECT_EQ(exists(marker), !copyFirst);
        QStringList both{QFileInfo(path).fileName(), QFileInfo(kept).fileName()};
        both.sort();
        if (copyFirst) {
            EXPECT_EQ(namesBeside(path), both);
        } else {
            Told told;
            EXPECT_EQ(openingOf(path), zz::store::Refused::None);
            EXPECT_EQ(bytes(), before);
            ASSERT_EQ(told.notices.size(), 1u);
            EXPECT_EQ(told.notices[0].kind, StoreNotice::Kind::JournalUndone);
            EXPECT_EQ(markedJournalOf(marker), told.notices[0].other);
        }
        if (HasFailure())
            return;
    }
}

// After a crash the catalogue is renamed and copied back under its name
// (`mv a.cd z.cd; cp z.cd a.cd`, with `cp` or `cp -a`), on a disk that
// tells files apart and on one that does not, with locks working or
// failing, either name opened first: each file is undone, and the journal
// stays while a file the opening judged still holds part of its change.
// Words call a file a copy only where its disk shows it is one.
TEST_F(Journal, ACopyBackUnderTheNameLeavesNeitherFileWithPartOfTheChange)
{
    using zz::store::StoreNotice;
    const QString kept = sandbox.file(QStringLiteral("Kept.cd"));
    const QByteArray three = bytes();
    for (const bool noIds : {false, true})
        for (const bool locks : {true, false})
            for (const bool keepTimes : {false, true})
                for (const bool copyFirst : {true, false}) {
                    SCOPED_TRACE(std::string(noIds ? "no lasting numbers" : "lasting numbers")
                                 + (locks ? ", locks" : ", locks failing") + (keepTimes ? ", cp -a" : ", cp")
                                 + (copyFirst ? ", the copy opened first" : ", the renamed file opened first"));
                    NoLastingIds disk(noIds);
                    emptyFolderOf(path);
                    writeBytes(three);
                    const QByteArray before = cutOffChange();
                    ASSERT_NE(bytes(), before);
                    ASSERT_TRUE(QFile::rename(path, kept));
                    ASSERT_TRUE(QFile::copy(kept, path));
                    if (keepTimes) {
                        struct stat st {};
                        ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
                        const timespec times[2] = {st.st_atim, st.st_mtim};
                        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
                    }
                    std::optional<zz::test::WithoutLocks> failing;
                    if (!locks)
                        failing.emplace();
                    for (const QString &file : copyFirst ? QStringList{path, kept} : QStringList{kept, path}) {
                        Told told;
                        QStringList paths;
                        EXPECT_EQ(openingOf(file, &paths), zz::store::Refused::None) << paths.join(u' ').toStdString();
                        EXPECT_EQ(fileBytes(file), before) << file.toStdString();
                        for (const StoreNotice &n : told.notices) {
                            const QString words = n.description();
                            EXPECT_EQ(n.kind, StoreNotice::Kind::JournalUndone) << words.toStdString();
                            if (noIds)
                                EXPECT_FALSE(words.contains(QLatin1String("copy")) || words.contains(QLatin1String("renamed")))
                                    << words.toStdString();
                        }
                    }
                    EXPECT_EQ(fileBytes(path), before);
                    EXPECT_EQ(fileBytes(kept), before);
                }
}

// On a disk that keeps neither lasting numbers nor birth times: after a
// crash the catalogue is copied, then renamed, and something else is put
// under its name. The copy, opened first, finds the journal by its marker
// and nothing tells it from the renamed file: it is undone, and the journal
// stays for the renamed file, which is undone in its turn.
TEST_F(Journal, ACopyFoundByItsMarkerWhereNothingTellsFilesApartLeavesTheJournalForTheRenamedFile)
{
    const QString copy = sandbox.file(QStringLiteral("Copy.cd"));
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    NoLastingIds disk;
    const QByteArray three = bytes();
    const QByteArray another = anotherCatalogueUnderTheName();
    struct Case
    {
        const char *what;
        std::optional<QByteArray> under;
    };
    writeBytes(three);
    const Case cases[] = {
        {"an empty file", QByteArray()},
        {"another catalogue", another},
        {"a copy from before the change", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolderOf(path);
        writeBytes(three);
        const QByteArray before = cutOffChange();
        const QByteArray half = bytes();
        ASSERT_NE(half, before);
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(QFile::rename(path, renamed));
        putFile(path, c.under.value_or(before));
        {
            classData d{classData::NoOpen{}};
            // Opened or refused, the journal stays for the renamed file.
            try {
                d.OpenFiles(copy);
            } catch (const zz::ZError &) {
            }
        }
        {
            Told told;
            EXPECT_EQ(openingOf(renamed), zz::store::Refused::None);
            ASSERT_EQ(told.notices.size(), 1u);
            EXPECT_EQ(told.notices[0].kind, zz::store::StoreNotice::Kind::JournalUndone);
        }
        EXPECT_EQ(fileBytes(renamed), before);
        EXPECT_EQ(fileBytes(path), c.under.value_or(before));
        if (HasFailure())
            return;
    }
}

// Setting a journal aside for its own file is one step for any other
// opening: its marker leads to the kept name a moment before the journal
// takes it. The renamed file, opened in that moment, finds the journal
// still under its own name and undoes its change.
TEST_F(Journal, ARenamedFileOpenedWhileItsJournalIsSetAsideFindsItAllTheSame)
{
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    const QByteArray before = cutOffChange();
    const QString marker = markerOf(path);
    ASSERT_TRUE(QFile::rename(path, renamed));
    putFile(path, QByteArray());
    ASSERT_TRUE(QFile::remove(marker));
    const QByteArray keptName = QFile::encodeName(QFileInfo(journalPath()).fileName() + QStringLiteral(".kept"));
    ASSERT_EQ(::symlink(keptName.constData(), QFile::encodeName(marker).constData()), 0);
    Told told;
    EXPECT_EQ(openingOf(renamed), zz::store::Refused::None);
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].kind, zz::store::StoreNotice::Kind::JournalUndone);
    EXPECT_EQ(fileBytes(renamed), before);
    EXPECT_FALSE(QFile::exists(journalPath()));
}

#if defined(ZZ_STORE_HELPER)
namespace {
// The old name's opening, as it sets the journal aside for the renamed file:
// another program opens the renamed file for a change meanwhile and tells
// its line.
struct RenamedOpenedWhileSetAside
{
    static inline QString renamed;
    static inline QString said;
    static inline bool done = false;
    static int symlinkCall(const char *target, const char *at)
    {
        if (!done && QByteArray(at).endsWith(".~jm")) {
            done = true;
            QProcess helper;
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(QStringLiteral(ZZ_STORE_HELPER), {QStringLiteral("edits"), renamed, QStringLiteral("1")});
            for (;;) {
                while (!helper.canReadLine())
                    if (!helper.waitForReadyRead(120000))
                        return ::symlink(target, at);
                said = QString::fromUtf8(helper.readLine()).trimmed();
                if (said.startsWith(QLatin1String("done")))
                    break;
            }
            helper.waitForFinished(60000);
        }
        return ::symlink(target, at);
    }
    explicit RenamedOpenedWhileSetAside(const QString &file)
    {
        renamed = file;
        said.clear();
        done = false;
        CatalogFile::setSymlinkCall(&symlinkCall);
    }
    ~RenamedOpenedWhileSetAside() { CatalogFile::setSymlinkCall(nullptr); }
};
} // namespace

// The renamed file opened for a change by another program while the old
// name's opening sets the journal aside for it: that program never changes
// the renamed file with half the cut-off change in it (it is refused while
// the journal is being set aside), and the renamed file then undoes it.
TEST_F(Journal, TheRenamedFileOpenedWhileTheOldNameSetsItsJournalAsideNeverKeepsTheHalfChange)
{
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    const QByteArray before = cutOffChange();
    ASSERT_TRUE(QFile::rename(path, renamed));
    putFile(path, QByteArray());
    {
        RenamedOpenedWhileSetAside during(renamed);
        EXPECT_EQ(openingOf(path), zz::store::Refused::None);
        ASSERT_TRUE(RenamedOpenedWhileSetAside::done);
    }
    const QString said = RenamedOpenedWhileSetAside::said;
    EXPECT_TRUE(said.startsWith(QLatin1String("done 0 "))) << said.toStdString();
    Told told;
    EXPECT_EQ(openingOf(renamed), zz::store::Refused::None);
    ASSERT_EQ(told.notices.size(), 1u) << said.toStdString();
    EXPECT_EQ(told.notices[0].kind, zz::store::StoreNotice::Kind::JournalUndone);
    EXPECT_EQ(fileBytes(renamed), before);
    QStringList both{QFileInfo(path).fileName(), QFileInfo(renamed).fileName()};
    both.sort();
    EXPECT_EQ(namesBeside(path), both);
}
#endif

// A change cut off, the disk then losing the header's block (zeros), and
// the catalogue renamed in its folder: no stamp line and no marker lead
// from it to its journal beside the old name. A file that reads as no
// catalogue names a journal in its folder that may be its own (proven so
// by its lasting number, or, with nothing to tell by, a header of zeros
// beside one not shown another's), in the store's refusal too; never one
// proven another's, and never for a file that holds bytes.
TEST_F(Journal, AFileThatReadsAsNoCatalogueNamesAJournalInItsFolderThatMayBeItsOwn)
{
    // The journal made in a later step of the file system's clock than the
    // catalogue, as a change made after it is: one made in the same step
    // is not proven made after it.
    const auto born = [](const QString &file) {
        struct statx sx {};
        ::statx(AT_FDCWD, QFile::encodeName(file).constData(), 0, STATX_BTIME, &sx);
        return std::pair{int64_t(sx.stx_btime.tv_sec), int64_t(sx.stx_btime.tv_nsec)};
    };
    const QString probe = path + QStringLiteral(".probe");
    do {
        QFile::remove(probe);
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    } while (born(path) != std::pair<int64_t, int64_t>{} && born(probe) <= born(path));
    QFile::remove(probe);
    cutOffChange();
    const QString folder = QFileInfo(path).absolutePath();
    const QString renamed = folder + QStringLiteral("/Renamed.cd");
    ASSERT_TRUE(QFile::rename(path, renamed));
    {
        QFile f(renamed);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(zz::store::journal::kHeaderSize, '\0'));
    }
    // Made after the journal: another file by its number and birth.
    const QString zeros = folder + QStringLiteral("/Zeros.cd");
    const QString text = folder + QStringLiteral("/Notes.cd");
    for (const auto &[file, content] : {std::pair{zeros, QByteArray(8192, '\0')},
                                        std::pair{text, QByteArrayLiteral("shelf 3\n")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    struct Case
    {
        const char *what;
        QString file;
        bool noLastingIds;
        bool named;
    };
    const Case cases[] = {
        {"the renamed catalogue, proven its own", renamed, false, true},
        {"the renamed catalogue, nothing to tell by", renamed, true, true},
        {"zeros made after the journal, proven another", zeros, false, false},
        {"a text file, nothing to tell by", text, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CatalogFile::setNoLastingIds(c.noLastingIds);
        EXPECT_EQ(CatalogFile::journalToKeep(c.file), c.named ? journalPath() : QString());
        // The store's refusal, as a window's change meets it.
        zz::CatalogPath = c.file;
        try {
            classData d;
            ADD_FAILURE() << "opened";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Damaged);
            EXPECT_EQ(e.description().contains(journalPath()), c.named) << e.description().toStdString();
        }
        zz::CatalogPath = path;
        CatalogFile::setNoLastingIds(false);
        CatalogFile::flushAll();
    }
    EXPECT_TRUE(QFile::exists(journalPath()));
}
