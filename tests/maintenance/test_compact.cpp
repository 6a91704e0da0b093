// Compaction, backup and save as: the copy keeps every live item and its
// stored values, and no failure or cancel harms the catalogue.
#include "MaintenanceTestSupport.h"

#include "maintenance/BackupSupport.h"
#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/RecordMoves.h"
#include "store/StoreHost.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/ClassFile.h"
#include "store/classCat.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace zz::test;

namespace
{

// The window's words for a catalogue another window holds, as the program
// installs them.
struct WindowWording
{
    WindowWording() { zz::installCatalogueTexts(); }
    ~WindowWording() { zz::setErrorWording(nullptr); }
};

int noLockManager(int, int, struct flock *)
{
    errno = ENOLCK;
    return -1;
}

// This process's lock calls for a scope (null: the system's).
struct WithLockCall
{
    explicit WithLockCall(zz::store::LockCall call) { zz::store::setLockCall(call); }
    ~WithLockCall() { zz::store::setLockCall(nullptr); }
};

class Compaction : public MaintenanceTest
{
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        buildRichCatalogue(path);
        before = dumpCatalogue(path);
        original = bytes(path);
        // A copy gives the medium whose category number names nothing no
        // category.
        copied = before;
        copied.replaceInStrings(QRegularExpression(QStringLiteral("\\|#99999$")), QStringLiteral("|-"));
        EXPECT_NE(copied, before);
    }
    QStringList before;
    QStringList copied;
    QByteArray original;
};

} // namespace

TEST_F(Compaction, GivesASmallerFileWithTheSameLiveContents)
{
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();

    EXPECT_LT(size(path), original.size());
    EXPECT_EQ(dumpCatalogue(path), copied);
    // Stored values, not display ones: the unknown icon keys and the empty font.
    EXPECT_TRUE(before.join(u'\n').contains(QStringLiteral("|gone_icon|")));
    EXPECT_TRUE(before.first().startsWith(
        QStringLiteral("catalogue|My discs|catalogue notes 2|catalogue extra|i_0077||")));
    EXPECT_EQ(bytes(file(QStringLiteral("Discs.bak"))), original);
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd") }));
    EXPECT_TRUE(prompts(msg).contains(QStringLiteral("Data Compaction Successful")));
    EXPECT_EQ(host.refills, 1);
    EXPECT_TRUE(host.mainEnabled);
    // Its stamps go on a line named by the catalogue's state: a window
    // viewing the catalogue tells this program's compaction from another
    // program's file.
    const QByteArray now = bytes(path);
    EXPECT_TRUE(zz::store::journal::copiedFrom(original.constData(), original.size(), now.constData(), now.size()));

    // A second compaction replaces the previous kept file.
    const QByteArray compacted = bytes(path);
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_EQ(bytes(file(QStringLiteral("Discs.bak"))), compacted);
    EXPECT_EQ(dumpCatalogue(path), copied);
}

namespace
{
// Every category, medium, folder and file of the catalogue at CatalogPath,
// in the order a walk of it meets them, with its id.
std::vector<std::pair<zz::store::RecordMoves::Kind, int32_t>> recordsInOrder()
{
    using zz::store::RecordMoves;
    std::vector<std::pair<RecordMoves::Kind, int32_t>> records;
    classData d;
    for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext())
        records.emplace_back(RecordMoves::Category, c.GetCatId());
    std::vector<int32_t> media;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        media.push_back(cd.GetCdId());
    for (int32_t cd : media) {
        records.emplace_back(RecordMoves::Medium, cd);
        std::vector<int32_t> dirs;
        for (classDir &dir = d.GetCdGoto(cd).GetDirFirst(); !dir.isEof(); d.GetCdGoto(0).GetDirNext())
            dirs.push_back(dir.GetDirId());
        for (int32_t dir : dirs) {
            records.emplace_back(RecordMoves::Folder, dir);
            classDir &at = d.GetCdGoto(cd).GetDirGoto(dir);
            for (ClassFile &f = at.GetFileFirst(); !f.isEof(); at.GetFileNext())
                records.emplace_back(RecordMoves::File, f.GetFileId());
        }
    }
    return records;
}
} // namespace

// The window's compaction hands on where each record went: every
// category, medium, folder and file of the file it read to the id of that
// record in the copy (which keeps their order), a record it never held to
// none; a compaction declined hands on nothing.
TEST_F(Compaction, HandsOnTheMapOfWhereEachRecordWent)
{
    const std::shared_ptr<zz::store::MovesLink> joined = zz::store::movesFromNowOn(path);
    msg.answer(zz::ResultNo);
    basBackup::CompactDataFiles();
    EXPECT_FALSE(zz::store::movesSince(joined).moves);

    const auto before = recordsInOrder();
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    zz::store::CatalogFile::flushAll();
    const auto after = recordsInOrder();
    const zz::store::MovesSince since = zz::store::movesSince(joined);
    ASSERT_TRUE(since.chained);
    ASSERT_TRUE(since.moves);
    const zz::store::RecordMoves &m = *since.moves;
    EXPECT_EQ(m.path, path);
    ASSERT_EQ(before.size(), after.size());
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(before[i].first, after[i].first);
        EXPECT_EQ(m.to(before[i].first, before[i].second), after[i].second) << "record " << i;
        moved += before[i].second != after[i].second;
    }
    EXPECT_GT(moved, 0) << "the compaction kept every id";
    EXPECT_EQ(m.to(zz::store::RecordMoves::Medium, 999999), 0);
}

// The window's catalogue is the file it holds: moved away while the window
// holds it, and another program's copy put under its name, neither is
// compacted, and the refusal says where the catalogue went; whether lock
// calls work or fail.
TEST_F(Compaction, ACatalogueThatLeftItsNameIsNotCompactedNorTheFileNowUnderIt)
{
    WindowWording wording;
    const QString moved = file(QStringLiteral("Moved.cd"));
    for (const zz::store::LockCall call : {zz::store::LockCall(nullptr), zz::store::LockCall(noLockManager)}) {
        // Another file put under the name, or none: either way the refusal
        // says where the window's catalogue went (with none it once said
        // nothing at all).
        for (const bool another : {true, false}) {
            SCOPED_TRACE(call ? "lock calls fail" : "locks work");
            SCOPED_TRACE(another ? "another file under the name" : "nothing under the name");
            WithLockCall locks(call);
            bool elsewhere = false;
            // As the window holds it.
            auto hold = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(path), elsewhere);
            ASSERT_TRUE(hold);
            ASSERT_TRUE(QFile::rename(path, moved));
            if (another) {
                ASSERT_TRUE(QFile::copy(moved, path));
            }
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            basBackup::CompactDataFiles();
            if (another) {
                EXPECT_EQ(bytes(path), original);
            }
            EXPECT_EQ(bytes(moved), original);
            hold.reset();
            QStringList left{QStringLiteral("Moved.cd")};
            if (another)
                left.prepend(QStringLiteral("Discs.cd"));
            EXPECT_EQ(names(), left);
            EXPECT_TRUE(prompts(msg).join(u'\n').contains(moved)) << prompts(msg).join(u'\n').toStdString();
            // As it was, for the next round.
            QFile::remove(file(QStringLiteral("Discs.bak")));
            QFile::remove(path);
            ASSERT_TRUE(QFile::rename(moved, path));
        }
    }
}

TEST_F(Compaction, KeepsAPasswordAndDropsCategoryNumbersThatNameNothing)
{
    {
        classData d;
        d.SetDataPassword(QStringLiteral("secret"));
        d.GetCatGoto(d.GetCatFirst().GetCatId()).SetCatParentId(77777, true);
        // A number that in the copy would fall inside another record.
        d.GetCdGoto(d.GetCdFirst().GetCdId()).setCdCategory(200, true);
    }
    QStringList expected = dumpCatalogue(path);
    EXPECT_TRUE(expected.join(u'\n').contains(QStringLiteral("parent=#77777")));
    expected.replaceInStrings(QStringLiteral("#77777/"), QString());
    expected.replaceInStrings(QStringLiteral("parent=#77777"), QStringLiteral("parent=-"));
    expected.replaceInStrings(QRegularExpression(QStringLiteral("\\|#(200|99999)$")), QStringLiteral("|-"));
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_EQ(dumpCatalogue(path), expected);
    EXPECT_TRUE(basBackup::VerifyDataIntegrity());

    const QString target = file(QStringLiteral("copy.cd"));
    dialogs.answer = target;
    basBackup::BackupDataFiles();
    EXPECT_EQ(dumpCatalogue(target), expected);
}

TEST_F(Compaction, LeavesAReadOnlyCatalogueAloneUnlessMadeWritable)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    msg.answer(zz::ResultYes); // compact
    msg.answer(zz::ResultNo);  // do not make it read-write
    basBackup::CompactDataFiles();
    EXPECT_EQ(bytes(path), original);
    EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    EXPECT_FALSE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
    EXPECT_TRUE(prompts(msg).join(u'\n').contains(QStringLiteral("read-only")));

    msg.answer(zz::ResultYes);
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_EQ(dumpCatalogue(path), copied);
    EXPECT_LT(size(path), original.size());
}

TEST_F(Compaction, DecliningOrCancellingLeavesTheCatalogueAlone)
{
    msg.answer(zz::ResultNo);
    basBackup::CompactDataFiles();
    EXPECT_EQ(bytes(path), original);

    // Cancel pressed during the copy of the first file.
    host.cancelAtYield = 1;
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_EQ(bytes(path), original);
    EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    EXPECT_EQ(prompts(msg).last(), QStringLiteral("Data Compaction Cancelled"));
    EXPECT_EQ(msg.asked.back().checkCaption, QStringLiteral("Don't display this prompt again"));

    // Ticking "Don't display this prompt again" turns the notice off.
    host.yields = 0;
    msg.answerChecked(zz::ResultYes, false);
    msg.answerChecked(zz::ResultOk, true);
    basBackup::CompactDataFiles();
    EXPECT_FALSE(zz::ProgramSettings.lNotifyCompact);
    EXPECT_EQ(zz::settings().get(QStringLiteral("Switches"), QStringLiteral("lNotifyCompact")),
        QStringLiteral("False"));
}

// A failure at each step of putting the copy in place: the catalogue stays
// usable under its name, the failure is told as a refusal of a file call in
// the system's words (never an error to send) and success is not. A
// leftover that cannot be removed is no step of it: it stays, and the
// compaction goes on.
TEST_F(Compaction, AFailureAtAnyStepLeavesTheCatalogueUsable)
{
    WindowWording wording;
    struct Case {
        const char *kind;
        int at;
        bool noExchange = false; // names cannot be exchanged: the kept file is a copy
    };
    for (const Case c : { Case { "sync", 1 }, Case { "exchange", 1 }, Case { "rename", 1 },
             Case { "keep", 1, true }, Case { "rename", 1, true }, Case { "rename", 2, true },
             // Last: it compacts the catalogue.
             Case { "remove", 1 } }) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.at) + (c.noExchange ? ", no exchange" : ""));
        // A stale work file makes the first delete a step of its own.
        QFile stale(file(QStringLiteral("~Temp_cd.~~~")));
        stale.open(QIODevice::WriteOnly);
        stale.write("left over");
        stale.close();
        FailingFileOps ops;
        ops.failKind = QString::fromLatin1(c.kind);
        ops.failAt = c.at;
        ops.noExchange = c.noExchange;
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        const bool leftoverStays = c.kind == std::string("remove");
        EXPECT_EQ(bytes(leftoverStays ? file(QStringLiteral("Discs.bak")) : path), original);
        EXPECT_EQ(dumpCatalogue(path), leftoverStays ? copied : before);
        const QStringList asked = prompts(msg);
        EXPECT_FALSE(asked.join(u'\n').contains(QStringLiteral("Failed"))) << asked.join(u'\n').toStdString();
        EXPECT_FALSE(asked.join(u'\n').contains(QStringLiteral("~Temp_cd"))) << asked.join(u'\n').toStdString();
        EXPECT_EQ(asked.join(u'\n').contains(QStringLiteral("Successful")), leftoverStays);
        if (!leftoverStays) {
            EXPECT_TRUE(asked.last().contains(path + QStringLiteral(" could not be"))) << asked.last().toStdString();
            EXPECT_TRUE(asked.last().contains(QString::fromLocal8Bit(std::strerror(EIO))))
                << asked.last().toStdString();
        }
        EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
        EXPECT_TRUE(host.mainEnabled);
        // A leftover that cannot be removed stays: no other file goes in its
        // stead, and the compaction goes on. A copy kept before the last step
        // failed is a whole copy.
        QStringList left { QStringLiteral("Discs.cd") };
        if (leftoverStays)
            left = QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd"), QStringLiteral("~Temp_cd.~~~") };
        if (c.noExchange && c.kind == std::string("rename") && c.at == 2) {
            left.prepend(QStringLiteral("Discs.bak"));
            EXPECT_EQ(bytes(file(QStringLiteral("Discs.bak"))), original);
        }
        EXPECT_EQ(names(), left);
        QFile::remove(file(QStringLiteral("~Temp_cd.~~~")));
        QFile::remove(file(QStringLiteral("Discs.bak")));
    }
}

// A full disk is no fault of the program: where the catalogue as it was
// cannot be kept as its .bak for want of room (or past the file-size
// limit), the user reads so in plain words, with what to do, and the
// catalogue stays as it was; a keep that fails otherwise is still an error.
TEST_F(Compaction, WithoutRoomToKeepTheCatalogueAsItsBakItSaysSoPlainly)
{
    WindowWording wording;
    for (const int why : { ENOSPC, EDQUOT, EFBIG }) {
        SCOPED_TRACE(std::strerror(why));
        FailingFileOps ops;
        ops.failKind = QStringLiteral("keep");
        ops.failErrno = why;
        // Only where names cannot be exchanged is the kept file a copy.
        ops.noExchange = true;
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        const QString asked = prompts(msg).join(u'\n');
        EXPECT_FALSE(asked.contains(QStringLiteral("Data Compaction Failed!!"))) << asked.toStdString();
        EXPECT_FALSE(asked.contains(QStringLiteral("Send Error Log"))) << asked.toStdString();
        EXPECT_FALSE(asked.contains(QStringLiteral("Zozivo Support"))) << asked.toStdString();
        // A size limit or a quota is told for what it is, not as a full disk.
        EXPECT_EQ(asked.contains(QStringLiteral("room on the disk to keep %1 as %2")
                                     .arg(path, file(QStringLiteral("Discs.bak")))),
            why == ENOSPC)
            << asked.toStdString();
        EXPECT_EQ(asked.contains(QStringLiteral("Make room on the disk")), why == ENOSPC) << asked.toStdString();
        EXPECT_EQ(asked.contains(QStringLiteral("size limit")), why == EFBIG) << asked.toStdString();
        EXPECT_EQ(asked.contains(QStringLiteral("quota")), why == EDQUOT) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("%1 cannot be kept as %2").arg(path, file(QStringLiteral("Discs.bak"))))
            || why == ENOSPC)
            << asked.toStdString();
        EXPECT_FALSE(asked.contains(QStringLiteral("Successful")));
        EXPECT_EQ(bytes(path), original);
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
        EXPECT_TRUE(host.mainEnabled);
        EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
    }
}

// Said as a refusal, never through the error path with a log to send.
TEST_F(Compaction, ACatalogueAnotherWindowIsChangingIsLeftAlone)
{
    WindowWording wording;
    QProcess other; // another program window, keeping the catalogue open for changes
    other.start(QStringLiteral(ZZ_STORE_HELPER), { QStringLiteral("hold"), path });
    ASSERT_TRUE(other.waitForReadyRead(60000));
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("changes"));
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    const QString asked = prompts(msg).join(u'\n');
    EXPECT_FALSE(asked.contains(QStringLiteral("Data Compaction Failed!!"))) << asked.toStdString();
    EXPECT_FALSE(asked.contains(QStringLiteral("Send Error Log"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("Discs.cd is open for changes in another Zozivo window"))) << asked.toStdString();
    EXPECT_EQ(bytes(path), original);
    // Beside it only the other window's lock file.
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.cd-lock") }));
    other.write("go\n");
    other.waitForFinished();
}

TEST_F(Compaction, WhereLockCallsFailTheWindowsLockFileGoesOnKeepingTheCompactedFile)
{
    struct WithoutLocks
    {
        WithoutLocks()
        {
            zz::store::setLockCall([](int, int, struct flock *) {
                errno = ENOLCK;
                return -1;
            });
        }
        ~WithoutLocks()
        {
            zz::releaseCatalogue();
            zz::store::setLockCall(nullptr);
        }
    } noLocks;
    const QString lockFile = QFileInfo(zz::store::WriterLock::lockFileFor(path)).fileName();
    ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_EQ(dumpCatalogue(path), copied);
    // The name keeps its lock file, and the work file's went with it.
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd"), lockFile }));
    QProcess other;
    other.start(QStringLiteral(ZZ_STORE_HELPER), { QStringLiteral("-nolocks"), QStringLiteral("hold"), path });
    ASSERT_TRUE(other.waitForReadyRead(60000));
    EXPECT_TRUE(other.readLine().startsWith("viewing "));
    other.write("go\n");
    other.waitForFinished();
    zz::releaseCatalogue();
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd") }));
}

// Where lock calls fail, the user removed the window's lock file and
// another program put a FIFO under its name: the compaction's hand-over of
// that lock file never waits on it, and the name, kept for someone else,
// is not replaced; said in a plain box that names the lock file.
TEST_F(Compaction, AFifoUnderTheLockFilesNameAtTheHandOverIsNeverWaitedOnAndRefusesTheCompaction)
{
    WindowWording wording;
    WithLockCall locks(noLockManager);
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    bool elsewhere = false;
    auto hold = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(path), elsewhere);
    ASSERT_TRUE(hold);
    const QByteArray native = QFile::encodeName(lockFile);
    ASSERT_EQ(::unlink(native.constData()), 0);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    {
        NoWaitOn noWait(native);
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        EXPECT_FALSE(NoWaitOn::fired) << "the hand-over waited on the FIFO";
    }
    EXPECT_EQ(bytes(path), original);
    struct stat st {
    };
    EXPECT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QFileInfo(lockFile).fileName() }));
    const QString said = prompts(msg).join(u'\n');
    EXPECT_TRUE(said.contains(lockFile)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Successful")) || said.contains(QStringLiteral("Send Error Log"))
        || said.contains(QStringLiteral("Failed")))
        << said.toStdString();
    hold.reset();
    EXPECT_EQ(::unlink(native.constData()), 0);
}

// Where lock calls fail, a compaction killed at its first, third or last
// write leaves its work file and the lock files of the catalogue and of the
// work file. The catalogue's lock file keeps the next compaction out, said
// plainly and naming that file alone; once the user removes it as told,
// compaction, Backup and Save As run into that folder, whether the locks
// still fail or work again.
TEST_F(Compaction, KilledWhereLockCallsFailItLeavesOnlyTheCataloguesLockFileToRemove)
{
    WindowWording wording;
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    // The killed compaction's own work file, under a name of its own.
    const auto workFiles = [this] {
        return names().filter(QRegularExpression(QStringLiteral("^~Temp_cd\\..+\\.~~~$")));
    };
    int writes = 0;
    {
        SecondProgram counted({ QStringLiteral("-nolocks"), QStringLiteral("-killatwrite"),
            QStringLiteral("1000000000"), QStringLiteral("compact"), path });
        ASSERT_EQ(counted.line(), QStringLiteral("compacted"));
        const QString count = counted.line();
        ASSERT_TRUE(count.startsWith(QStringLiteral("writes "))) << count.toStdString();
        writes = count.mid(7).toInt();
        counted.finish();
    }
    ASSERT_GE(writes, 3);
    const struct
    {
        const char *what;
        zz::store::LockCall call;
    } afterwards[] = { { "the locks still fail", noLockManager }, { "the locks work again", nullptr } };
    for (const int at : std::set<int> { 1, 3, writes }) {
        for (const auto &after : afterwards) {
            SCOPED_TRACE("killed at write " + std::to_string(at) + ", " + after.what);
            const QStringList contents = dumpCatalogue(path);
            {
                SecondProgram killed({ QStringLiteral("-nolocks"), QStringLiteral("-killatwrite"),
                    QString::number(at), QStringLiteral("compact"), path });
                killed.finish();
            }
            ASSERT_TRUE(QFile::exists(lockFile));
            ASSERT_EQ(workFiles().size(), 1) << names().join(u' ').toStdString();
            const QString work = file(workFiles().first());
            EXPECT_TRUE(QFile::exists(zz::store::WriterLock::lockFileFor(work)));
            EXPECT_EQ(dumpCatalogue(path), contents);

            std::optional<WithLockCall> locks(std::in_place, after.call);
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            basBackup::CompactDataFiles();
            QString said = prompts(msg).join(u'\n');
            // Left by a writer whose lock calls failed: it says nothing of a
            // lock, so nothing tells whether its window is there.
            EXPECT_TRUE(said.contains(QStringLiteral("Discs.cd may be open for changes in another Zozivo window (its "
                                                     "lock file %1 says so)")
                                          .arg(lockFile)))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("~Temp_cd")) || said.contains(QStringLiteral("Failed"))
                || said.contains(QStringLiteral("Send Error Log")))
                << said.toStdString();

            ASSERT_TRUE(QFile::remove(lockFile));
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            basBackup::CompactDataFiles();
            dialogs.answer = file(QStringLiteral("backup.cd"));
            basBackup::BackupDataFiles();
            dialogs.answer = file(QStringLiteral("saved.cd"));
            basBackup::SaveAsDataFiles();
            locks.reset();
            said = prompts(msg).join(u'\n');
            EXPECT_EQ(said.toStdString(),
                "Compact Data Files ??\nData Compaction Successful\nData Backup Successful\nData SaveAs Successful");
            EXPECT_EQ(names(),
                (QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd"), QStringLiteral("backup.cd"),
                    QStringLiteral("saved.cd") }));
            EXPECT_EQ(dumpCatalogue(path), contents);
            EXPECT_EQ(dumpCatalogue(file(QStringLiteral("saved.cd"))), contents);
        }
    }
}

// Another window's compaction in the same folder, started while this one
// copies and killed at its third write, leaves its own work file: this one
// writes and puts in place only its own, and the other catalogue stays as
// it was; whether the locks work or fail.
TEST_F(Compaction, AnotherWindowsWorkFileNeverTakesTheCataloguesPlace)
{
    WindowWording wording;
    const QString other = file(QStringLiteral("Other.cd"));
    struct OtherCompaction : TestHost
    {
        QString other;
        QStringList option;
        void yield() override
        {
            TestHost::yield();
            if (yields == 2) {
                SecondProgram killed(option + QStringList { QStringLiteral("-killatwrite"), QStringLiteral("3"),
                    QStringLiteral("compact"), other });
                killed.finish();
            }
        }
    };
    const struct
    {
        const char *what;
        zz::store::LockCall call;
        QStringList option;
    } cases[] = { { "locks work", nullptr, {} }, { "lock calls fail", noLockManager, { QStringLiteral("-nolocks") } } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(other);
        QFile::remove(zz::store::WriterLock::lockFileFor(other));
        ASSERT_TRUE(QFile::copy(path, other));
        const QByteArray others = bytes(other);
        OtherCompaction window;
        window.other = other;
        window.option = c.option;
        WithLockCall locks(c.call);
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        EXPECT_GT(window.yields, 2);
        EXPECT_EQ(dumpCatalogue(path), copied);
        EXPECT_EQ(bytes(other), others);
        EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), "Compact Data Files ??\nData Compaction Successful");
    }
}

// The previous file is kept as the .bak by its own blocks: the two names
// exchanged in one step, then the previous file renamed. Nothing is copied,
// so a compaction needs room for the new file alone, as before the .bak was
// a copy. Only where names cannot be exchanged (or the exchange fails) is
// the previous file copied; where room for that copy is short, the user is
// told so in those words, and nothing is replaced.
TEST_F(Compaction, KeepsThePreviousFileByItsOwnBlocksWithoutACopy)
{
    WindowWording wording;
    const QString bak = file(QStringLiteral("Discs.bak"));
    const auto inode = [](const QString &p) {
        struct stat st {
        };
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? std::pair(st.st_ino, st.st_nlink)
                                                                    : std::pair(ino_t(0), nlink_t(0));
    };
    // What the folder's files take on the disk, looked at around every step
    // of putting the copy in place.
    struct Sampling : FailingFileOps
    {
        QString folder;
        qint64 peak = 0;
        qint64 used() const
        {
            qint64 blocks = 0;
            // The catalogues' blocks; a lock file's one block is not a copy.
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                if (name.endsWith(QLatin1String("-lock")))
                    continue;
                struct stat st {
                };
                if (::lstat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) == 0)
                    blocks += qint64(st.st_blocks);
            }
            return blocks;
        }
        bool around(const std::function<bool()> &step)
        {
            peak = std::max(peak, used());
            const bool done = step();
            peak = std::max(peak, used());
            return done;
        }
        bool sync(const QString &p) override { return around([&] { return FailingFileOps::sync(p); }); }
        bool exchange(const QString &a, const QString &b) override
        {
            return around([&] { return FailingFileOps::exchange(a, b); });
        }
        bool keep(const QString &a, const QString &b) override
        {
            return around([&] { return FailingFileOps::keep(a, b); });
        }
        bool rename(const QString &a, const QString &b) override
        {
            return around([&] { return FailingFileOps::rename(a, b); });
        }
        bool syncDir(const QString &f) override { return around([&] { return IFileOps::syncDir(f); }); }
    };
    const ino_t previous = inode(path).first;
    {
        Sampling ops;
        ops.folder = sandbox.path();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), "Compact Data Files ??\nData Compaction Successful");
        EXPECT_EQ(ops.exchanges, 1);
        EXPECT_EQ(ops.keeps, 0);
        // At its peak, the previous file and its compacted copy: no more.
        EXPECT_GT(ops.peak, 0);
        EXPECT_EQ(ops.peak, ops.used());
    }
    EXPECT_EQ(inode(bak), std::pair(previous, nlink_t(1)));
    EXPECT_EQ(bytes(bak), original);
    EXPECT_EQ(dumpCatalogue(path), copied);
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd") }));

    struct Case {
        const char *what;
        bool noExchange;
        int exchangeErrno, keepErrno; // 0: no failure
        const char *said;
    } cases[] = {
        { "names cannot be exchanged", true, 0, 0, "Data Compaction Successful" },
        { "the kernel has no exchange", false, ENOSYS, 0, "Data Compaction Successful" },
        { "no room for the copy", true, 0, ENOSPC, "There is not enough room on the disk to keep" },
        { "the exchange fails", false, EIO, 0, "could not be replaced: Input/output error" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(bak);
        const QByteArray was = bytes(path);
        const ino_t wasIno = inode(path).first;
        FailingFileOps ops;
        ops.noExchange = c.noExchange;
        if (c.exchangeErrno) {
            ops.failKind = QStringLiteral("exchange");
            ops.failErrno = c.exchangeErrno;
        } else if (c.keepErrno) {
            ops.failKind = QStringLiteral("keep");
            ops.failErrno = c.keepErrno;
        }
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        const QString said = prompts(msg).join(u'\n');
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();
        EXPECT_EQ(dumpCatalogue(path), copied);
        if (std::string(c.said) == "Data Compaction Successful") {
            EXPECT_EQ(ops.keeps, 1);
            EXPECT_EQ(bytes(bak), was);
            EXPECT_NE(inode(bak).first, wasIno);
            EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd") }));
        } else {
            EXPECT_FALSE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
            EXPECT_EQ(bytes(path), was);
            EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
        }
    }
}

// While the compaction's copy is synced, another program puts a newer
// catalogue under the name (as sync tools do: a copy under a temporary name,
// then a rename over it), writes one over it in place or removes it; or puts
// one there at the very step the copy is to take the name. The compaction is
// refused in its own words, nothing is replaced or kept, its work file goes,
// and the name holds what that program left; whether the locks work or fail.
TEST_F(Compaction, NeverPutsItsCopyOverAFileAnotherProgramPutUnderTheName)
{
    WindowWording wording;
    const QString newerPath = file(QStringLiteral("newer.cd"));
    ASSERT_TRUE(QFile::copy(path, newerPath));
    zz::CatalogPath = newerPath;
    {
        classData d;
        for (int i = 0; i < 3; ++i)
            addMedium(d, QStringLiteral("newer %1").arg(i), 0, 1);
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath = path;
    const QByteArray newer = bytes(newerPath);
    const QStringList newerDump = dumpCatalogue(newerPath);
    ASSERT_TRUE(QFile::remove(newerPath));
    const QString temporary = file(QStringLiteral(".Discs.cd.partial"));
    const auto putNewer = [&] {
        QFile f(temporary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(newer);
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
    };
    const auto writeOver = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(newer);
    };
    const auto removeIt = [&] { ASSERT_TRUE(QFile::remove(path)); };

    struct OtherProgram : FailingFileOps
    {
        std::function<void()> atSync, atExchange;
        bool sync(const QString &p) override
        {
            if (atSync && QFileInfo(p).fileName().startsWith(QStringLiteral("~Temp_cd")))
                std::exchange(atSync, nullptr)();
            return FailingFileOps::sync(p);
        }
        bool exchange(const QString &a, const QString &b) override
        {
            if (atExchange)
                std::exchange(atExchange, nullptr)();
            return FailingFileOps::exchange(a, b);
        }
    };
    const struct
    {
        const char *what;
        std::function<void()> atSync, atExchange;
        bool removed;
    } cases[] = {
        { "a newer one put under the name during the sync", putNewer, nullptr, false },
        { "a newer one written over it during the sync", writeOver, nullptr, false },
        { "removed during the sync", removeIt, nullptr, true },
        { "a newer one put under the name as the copy takes it", nullptr, putNewer, false },
    };
    const QString lockFile = QFileInfo(zz::store::WriterLock::lockFileFor(path)).fileName();
    for (const auto &mode : { std::pair("locks work", zz::store::LockCall(nullptr)),
             std::pair("lock calls fail", zz::store::LockCall(noLockManager)) }) {
        for (const bool noExchange : { false, true }) {
            for (const auto &c : cases) {
                SCOPED_TRACE(std::string(mode.first) + (noExchange ? ", no exchange, " : ", ") + c.what);
                if (noExchange && c.atExchange)
                    continue;
                QFile::remove(path);
                {
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(original);
                }
                WithLockCall locks(mode.second);
                ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
                OtherProgram other;
                other.noExchange = noExchange;
                other.atSync = c.atSync;
                other.atExchange = c.atExchange;
                msg.asked.clear();
                msg.answer(zz::ResultYes);
                basBackup::CompactDataFiles();
                const QString said = prompts(msg).join(u'\n');
                EXPECT_TRUE(said.contains(QStringLiteral("was written over, made shorter, renamed, moved or deleted "
                                                         "by another program while this window had it open, so this "
                                                         "was not done")))
                    << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
                // A lock file stays only while this window holds the name.
                QStringList left;
                if (!c.removed)
                    left << QStringLiteral("Discs.cd");
                left << lockFile;
                EXPECT_EQ(names(), left);
                zz::releaseCatalogue();
                left.removeAll(lockFile);
                EXPECT_EQ(names(), left);
                if (!c.removed) {
                    EXPECT_EQ(bytes(path), newer);
                    EXPECT_EQ(dumpCatalogue(path), newerDump);
                }
            }
        }
    }

    // The refusal is the store's own, typed, for the window to word.
    QFile::remove(path);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    OtherProgram other;
    other.atSync = putNewer;
    bool changed = false;
    try {
        zz::maint::detail::compactCatalogue(path, changed);
        ADD_FAILURE() << "compacted";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten);
        EXPECT_EQ(e.paths(), QStringList { path });
    }
    EXPECT_EQ(bytes(path), newer);
    EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });

    // The names cannot be exchanged back: the name keeps the compacted copy,
    // whole, and the other program's file is left where the error says,
    // never removed as this operation's own.
    QFile::remove(path);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    OtherProgram stuck;
    stuck.atExchange = putNewer;
    stuck.failKind = QStringLiteral("exchange");
    stuck.failAt = 2;
    QString leftAt;
    try {
        zz::maint::detail::compactCatalogue(path, changed);
        ADD_FAILURE() << "compacted";
    } catch (const zz::ZError &e) {
        // A refusal in the system's words, no error to send.
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::NotGivenBack);
        EXPECT_EQ(e.paths().value(0), path);
        EXPECT_EQ(e.paths().value(2), QString::fromLocal8Bit(std::strerror(EIO)));
        EXPECT_TRUE(zz::isRefusal(e));
        EXPECT_TRUE(zz::userText(e).startsWith(path + QStringLiteral(" could not be given back the file it held: ")))
            << zz::userText(e).toStdString();
        leftAt = e.paths().value(1);
    }
    EXPECT_TRUE(QFileInfo(leftAt).fileName().startsWith(QStringLiteral("~Temp_cd."))) << leftAt.toStdString();
    EXPECT_EQ(bytes(leftAt), newer);
    EXPECT_EQ(dumpCatalogue(path), copied);
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QFileInfo(leftAt).fileName() }));
}

// A catalogue opened through a symbolic link: its file is compacted where
// it lies and kept beside it, and the link stays a link to it.
TEST_F(Compaction, ThroughASymbolicLinkCompactsTheFileItLeadsTo)
{
    const QString real = file(QStringLiteral("Real.cd"));
    ASSERT_TRUE(QFile::rename(path, real));
    ASSERT_EQ(::symlink("Real.cd", QFile::encodeName(path).constData()), 0);
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), "Compact Data Files ??\nData Compaction Successful");
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), real);
    EXPECT_EQ(dumpCatalogue(real), copied);
    EXPECT_EQ(bytes(file(QStringLiteral("Real.bak"))), original);
    EXPECT_EQ(names(),
        (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Real.bak"), QStringLiteral("Real.cd") }));
}

TEST_F(Compaction, AWorkFileThatCannotBeWrittenFailsSafely)
{
    WindowWording wording;
    // A folder under the old fixed name is nobody's work file, and stays.
    QDir(sandbox.path()).mkdir(QStringLiteral("~Temp_cd.~~~"));
    QFile(file(QStringLiteral("~Temp_cd.~~~/x"))).open(QIODevice::WriteOnly);
    // The disk is full: the work file cannot be made.
    FailingFileOps ops;
    ops.failKind = QStringLiteral("create");
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("~Temp_cd.~~~"))).isDir());
    EXPECT_EQ(bytes(path), original);
    const QString said = prompts(msg).join(u'\n');
    // A full disk is told plainly, with no error to send: the reason in the
    // system's words, naming the catalogue whose copy it was (never the work
    // file, whose name the user never chose), and what to do.
    EXPECT_FALSE(said.contains(QStringLiteral("Data Compaction Failed!!"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("The compacted copy of %1 could not be made").arg(path)))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("~Temp_cd"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Make room on the disk"))) << said.toStdString();
}

namespace
{
class Backup : public Compaction
{
};
} // namespace

TEST_F(Backup, WritesACompactCopyAndLeavesTheCatalogueAlone)
{
    const QString target = file(QStringLiteral("copy.cd"));
    dialogs.answer = target;
    basBackup::BackupDataFiles();
    EXPECT_EQ(dumpCatalogue(target), copied);
    EXPECT_EQ(bytes(path), original);
    EXPECT_EQ(zz::CatalogPath, path);
    EXPECT_EQ(prompts(msg).last(), QStringLiteral("Data Backup Successful"));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(dialogs.asked[0].save);
    EXPECT_TRUE(dialogs.asked[0].overwritePrompt);
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("copy.cd") }));
}

// The window's catalogue is the file it holds: moved away while the window
// holds it (another program's copy put under its name, or nothing), Backup
// and Save As copy neither the file now under the name nor anything else,
// and the refusal says where the catalogue went; whether lock calls work or
// fail.
TEST_F(Backup, OfACatalogueThatLeftItsNameCopyNothingAndSayWhereItWent)
{
    WindowWording wording;
    const QString moved = file(QStringLiteral("Moved.cd"));
    const QString target = file(QStringLiteral("copy.cd"));
    const struct
    {
        const char *name;
        std::function<void()> run;
    } commands[] = {
        { "backup", [] { basBackup::BackupDataFiles(); } },
        { "save as", [] { EXPECT_TRUE(basBackup::SaveAsDataFiles().isEmpty()); } },
    };
    for (const auto &command : commands)
        for (const bool otherUnderName : { true, false })
            for (const zz::store::LockCall call : { zz::store::LockCall(nullptr), zz::store::LockCall(noLockManager) }) {
                SCOPED_TRACE(command.name);
                SCOPED_TRACE(otherUnderName ? "another file under the name" : "nothing under the name");
                SCOPED_TRACE(call ? "lock calls fail" : "locks work");
                WithLockCall locks(call);
                bool elsewhere = false;
                // As the window holds it.
                auto hold = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(path), elsewhere);
                ASSERT_TRUE(hold);
                ASSERT_TRUE(QFile::rename(path, moved));
                if (otherUnderName) {
                    ASSERT_TRUE(QFile::copy(moved, path));
                }
                msg.asked.clear();
                dialogs.answer = target;
                command.run();
                EXPECT_FALSE(QFileInfo::exists(target));
                EXPECT_EQ(bytes(moved), original);
                if (otherUnderName) {
                    EXPECT_EQ(bytes(path), original);
                }
                hold.reset();
                EXPECT_EQ(names(),
                    otherUnderName ? (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Moved.cd") })
                                   : QStringList { QStringLiteral("Moved.cd") });
                const QString said = prompts(msg).join(u'\n');
                EXPECT_TRUE(said.contains(moved)) << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
                // As it was, for the next round.
                QFile::remove(path);
                ASSERT_TRUE(QFile::rename(moved, path));
            }
}

// The file dialogs of backup, save as and merge say what they are for and
// start beside the catalogue (or, with its folder gone, in the home folder),
// never in the program's own folder.
TEST_F(Backup, TheDialogsHaveATitleAndStartBesideTheCatalogue)
{
    const QString beside = QFileInfo(path).absolutePath();
    ASSERT_NE(beside, QDir::homePath());
    const QString gone = file(QStringLiteral("gone/Lost.cd"));
    const struct
    {
        const char *command;
        std::function<void()> run;
        QString title;
    } commands[] = {
        { "backup", [] { basBackup::BackupDataFiles(); }, QStringLiteral("Data Backup") },
        { "save as", [] { basBackup::SaveAsDataFiles(); }, QStringLiteral("Save As") },
        { "merge", [] { basBackup::MergeExistingCatalog(); },
            QStringLiteral("Select a Zozivo database to merge into the currently open Zozivo catalog") },
    };
    const struct
    {
        QString catalogue, startsIn;
    } places[] = {{path, beside}, {gone, QDir::homePath()}};
    for (const auto &c : commands) {
        for (const auto &p : places) {
            SCOPED_TRACE(std::string(c.command) + " " + p.catalogue.toStdString());
            zz::CatalogPath = p.catalogue;
            dialogs.asked.clear();
            dialogs.answer.clear(); // the user cancels
            c.run();
            ASSERT_EQ(dialogs.asked.size(), 1u);
            EXPECT_EQ(dialogs.asked[0].title, c.title);
            EXPECT_EQ(dialogs.asked[0].initDir, p.startsIn);
            EXPECT_NE(dialogs.asked[0].initDir, zz::folders::programDir());
        }
    }
    zz::CatalogPath = path;
}

TEST_F(Backup, SaveAsReturnsThePathAndRefusesTheCurrentFile)
{
    dialogs.answer = path.toUpper().replace(QStringLiteral("DISCS.CD"), QStringLiteral("discs.CD"));
    EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
    EXPECT_EQ(prompts(msg).last(), QStringLiteral("Cannot save to the current data file!!"));
    dialogs.answer = path;
    EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
    EXPECT_EQ(bytes(path), original);

    dialogs.answer.clear(); // the dialog cancelled
    EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());

    const QString target = file(QStringLiteral("new.cd"));
    dialogs.answer = target;
    EXPECT_EQ(basBackup::SaveAsDataFiles(), target);
    EXPECT_EQ(dumpCatalogue(target), copied);
}

TEST_F(Backup, AnExistingTargetSurvivesACancelOrAFailure)
{
    const QString target = file(QStringLiteral("old.cd"));
    QFile t(target);
    t.open(QIODevice::WriteOnly);
    t.write("the user's previous backup");
    t.close();
    dialogs.answer = target;

    host.cancelAtYield = 2;
    EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
    EXPECT_EQ(bytes(target), QByteArray("the user's previous backup"));
    EXPECT_EQ(prompts(msg).last(), QStringLiteral("Data SaveAs Cancelled"));

    host.cancelAtYield = 0;
    {
        WindowWording wording;
        FailingFileOps ops;
        ops.failKind = QStringLiteral("rename");
        EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
    }
    EXPECT_EQ(bytes(target), QByteArray("the user's previous backup"));
    EXPECT_FALSE(prompts(msg).join(u'\n').contains(QStringLiteral("Save As Failed!!")));
    EXPECT_TRUE(prompts(msg).last().startsWith(QStringLiteral("%1 could not be replaced: ").arg(target)))
        << prompts(msg).last().toStdString();
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("old.cd") }));

    basBackup::BackupDataFiles();
    EXPECT_EQ(dumpCatalogue(target), copied);
}

// In a window viewing the catalogue, the copy lets go of its view while the
// window runs its events, so another program's change goes through at once
// (it would be refused after a wait otherwise); a change made so starts the
// copy again by itself, from the state then, a few times; only a catalogue
// changed at every start stops it, which says so: a backup never holds parts
// of two states.
TEST_F(Backup, InAViewingWindowLetsAnotherProgramsChangeThroughAndStartsAgain)
{
    zz::CatalogReadOnly = true;
    const struct
    {
        const char *command;
        std::function<void()> run;
        QString done, changed;
    } commands[] = {
        { "backup", [] { basBackup::BackupDataFiles(); }, QStringLiteral("Data Backup Successful"),
            QStringLiteral("The catalog was changed in another Zozivo window during the backup, so the backup "
                           "stopped and nothing was written. Back it up again when that window has finished.") },
        { "save as", [] { basBackup::SaveAsDataFiles(); }, QStringLiteral("Data SaveAs Successful"),
            QStringLiteral("The catalog was changed in another Zozivo window during Save As, so it stopped and "
                           "nothing was written. Save it again when that window has finished.") },
    };
    const struct
    {
        const char *name;
        int changeAt; // 0: never
        bool every;
    } changes[] = {
        { "unchanged", 0, false },
        { "changed once meanwhile", 2, false },
        { "changed at every start", 2, true },
    };
    int n = 0;
    for (const auto &c : commands) {
        for (const auto &change : changes) {
            SCOPED_TRACE(std::string(c.command) + ", " + change.name);
            const QString target = file(QStringLiteral("copy %1.cd").arg(++n));
            dialogs.answer = target;
            msg.asked.clear();
            ChangingHost window(path, change.changeAt, change.every);
            c.run();
            // What the catalogue holds now, as a copy has it.
            QStringList expected = dumpCatalogue(path);
            expected.replaceInStrings(QRegularExpression(QStringLiteral("\\|#99999$")), QStringLiteral("|-"));
            if (change.changeAt > 0) {
                EXPECT_EQ(window.said.section(QLatin1Char(' '), 0, 3).toStdString(), "done 1 0 0");
            }
            if (!change.every) {
                EXPECT_EQ(dumpCatalogue(target), expected);
                EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), c.done.toStdString());
            } else {
                // Started again a few times, then stopped: never through the
                // error path.
                EXPECT_GT(window.changes, 2);
                EXPECT_LT(window.changes, 10);
                EXPECT_FALSE(QFileInfo::exists(target));
                EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), c.changed.toStdString());
            }
        }
    }
    zz::CatalogReadOnly = false;
}

// Backups and Save As in a viewing window beside another program adding a
// medium every second, and every 300 ms: each ends with one whole state of
// the catalogue (every medium it lists readable, its count the header's,
// the media added the first ones in order) or, past its bound, says that
// the catalogue changed; none goes through the error path.
TEST_F(Backup, BesideAnotherProgramsChangesEachEndsWithOneWholeStateOrSaysSo)
{
    {
        // A copy of it spans many yields.
        classData d;
        for (int i = 0; i < 12; ++i)
            addMedium(d, QStringLiteral("big %1").arg(i), 0, 300);
    }
    const QString done[] = { QStringLiteral("Data Backup Successful"), QStringLiteral("Data SaveAs Successful") };
    const QString changed[] = {
        QStringLiteral("The catalog was changed in another Zozivo window during the backup, so the backup "
                       "stopped and nothing was written. Back it up again when that window has finished."),
        QStringLiteral("The catalog was changed in another Zozivo window during Save As, so it stopped and "
                       "nothing was written. Save it again when that window has finished."),
    };
    zz::CatalogReadOnly = true;
    int n = 0;
    const auto addedIn = [](const QStringList &dump) {
        QStringList added;
        for (const QString &l : dump.filter(QStringLiteral("cd|")))
            if (l.section(u'|', 1, 1).startsWith(QStringLiteral("added ")))
                added << l.section(u'|', 1, 1);
        return added;
    };
    for (const int gapMs : { 1000, 300 }) {
        // Each round's program numbers its media from 0 again, after those
        // of the round before.
        const QStringList prior = addedIn(dumpCatalogue(path));
        SecondProgram adding({ QStringLiteral("addmedia"), path, QStringLiteral("100000"), QString::number(gapMs) });
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::to_string(gapMs) + " ms apart, copy " + std::to_string(k));
            const QString target = file(QStringLiteral("beside %1.cd").arg(++n));
            dialogs.answer = target;
            msg.asked.clear();
            if (k % 2 == 0)
                basBackup::BackupDataFiles();
            else
                basBackup::SaveAsDataFiles();
            const QString said = prompts(msg).join(u'\n');
            if (!QFileInfo::exists(target)) {
                EXPECT_EQ(said.toStdString(), changed[k % 2].toStdString());
                continue;
            }
            EXPECT_EQ(said.toStdString(), done[k % 2].toStdString());
            const QStringList copy = dumpCatalogue(target);
            ASSERT_NE(copy.first(), QStringLiteral("unreadable"));
            const QStringList added = addedIn(copy);
            EXPECT_EQ(copy.first().section(u'|', 7, 7).toInt(), copy.filter(QStringLiteral("cd|")).size());
            ASSERT_GE(added.size(), prior.size());
            EXPECT_EQ(added.mid(0, prior.size()), prior);
            for (int i = int(prior.size()); i < added.size(); ++i) {
                EXPECT_EQ(added[i], QStringLiteral("added %1").arg(i - prior.size()));
            }
        }
    }
    zz::CatalogReadOnly = false;
}

// A change being written elsewhere when the copy begins: its view is asked
// for again while the window runs its events, and the copy is made once
// the change is written; past the wait it says the catalogue is being
// changed, plainly, with no log to send.
TEST_F(Backup, WaitsForAChangeBeingWrittenElsewhereAndSaysSoPlainlyPastTheWait)
{
    zz::CatalogReadOnly = true;
    // The events let the other program finish its change.
    struct Finishing : TestHost
    {
        void yield() override
        {
            TestHost::yield();
            if (scan && !finished) {
                finished = true;
                scan->go();
                said = scan->line();
            }
        }
        SecondProgram *scan = nullptr;
        bool finished = false;
        QString said;
    };
    for (const bool finishes : { true, false }) {
        SCOPED_TRACE(finishes ? "written meanwhile" : "still being written");
        const QString target = file(finishes ? QStringLiteral("after.cd") : QStringLiteral("never.cd"));
        dialogs.answer = target;
        msg.asked.clear();
        SecondProgram scan({ QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50") });
        ASSERT_EQ(scan.line(), QStringLiteral("paused"));
        Finishing window;
        window.scan = finishes ? &scan : nullptr;
        basBackup::BackupDataFiles();
        const QString said = prompts(msg).join(u'\n');
        EXPECT_FALSE(said.contains(QStringLiteral("Send Error Log"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Failed"))) << said.toStdString();
        if (finishes) {
            EXPECT_EQ(window.said, QStringLiteral("committed"));
            EXPECT_EQ(said, QStringLiteral("Data Backup Successful"));
            QStringList expected = dumpCatalogue(path);
            expected.replaceInStrings(QRegularExpression(QStringLiteral("\\|#99999$")), QStringLiteral("|-"));
            EXPECT_EQ(dumpCatalogue(target), expected);
        } else {
            EXPECT_TRUE(said.contains(QStringLiteral("being changed"))) << said.toStdString();
            EXPECT_FALSE(QFileInfo::exists(target));
            scan.go();
            EXPECT_EQ(scan.line(), QStringLiteral("committed"));
        }
    }
    zz::CatalogReadOnly = false;
}

// What Save As says of a target another window holds for changes: where
// lock calls fail, only that window's lock file tells, and the words say no
// more. `held` is said however the refusal comes; chosen as the target, the
// words say first that nothing was written and end with what the user may
// do.
namespace {
struct HeldElsewhere
{
    const char *what;
    zz::store::LockCall call;
    QStringList helperOption;
    QString held, ends;
};

std::vector<HeldElsewhere> heldElsewhere(const QString &lockFile)
{
    return { { "locks work", nullptr, {}, QStringLiteral("theirs.cd is open for changes in another Zozivo window"),
                 QStringLiteral(". Choose another file, or close it in that window first.") },
        { "lock calls fail", noLockManager, { QStringLiteral("-nolocks") },
            QStringLiteral("theirs.cd may be open for changes in another Zozivo window (its lock file %1 says so)")
                .arg(lockFile),
            QStringLiteral("If no Zozivo window anywhere has theirs.cd open, the window that made the lock file "
                           "ended without closing it (a crash or a power cut): remove the lock file, and it can be "
                           "replaced.") } };
}
} // namespace

// Save As over a catalogue another window has open for changes is refused
// before anything is copied, and the file stays as it was. Where lock calls
// fail, only that window's lock file tells, and the words say no more.
TEST_F(Backup, SaveAsOverACatalogueOpenForChangesElsewhereIsRefusedBeforeTheCopy)
{
    const QString target = file(QStringLiteral("theirs.cd"));
    ASSERT_TRUE(QFile::copy(path, target));
    const QByteArray theirs = bytes(target);
    const QString lockFile = zz::store::WriterLock::lockFileFor(target);
    const std::vector<HeldElsewhere> cases = heldElsewhere(lockFile);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SecondProgram other(c.helperOption + QStringList { QStringLiteral("hold"), target });
        ASSERT_EQ(other.line(), QStringLiteral("changes"));
        WithLockCall locks(c.call);
        msg.asked.clear();
        host.yields = 0;
        dialogs.answer = target;
        EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
        EXPECT_EQ(host.yields, 0); // nothing was copied
        const QString said = prompts(msg).join(u'\n');
        EXPECT_TRUE(said.startsWith(QStringLiteral("Nothing was written to theirs.cd, and it was not replaced: ")
                                    + c.held))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(c.ends)) << said.toStdString();
        EXPECT_EQ(bytes(target), theirs);
        other.go();
        other.finish();
    }
}

// Save As over a catalogue that another window opens for changes while the
// copy is being made: refused at the end, said as a refusal with no log to
// send, the target as it was and no work file left.
TEST_F(Backup, SaveAsOverATargetAnotherWindowOpensDuringTheCopyIsRefusedPlainly)
{
    WindowWording wording;
    const QString target = file(QStringLiteral("theirs.cd"));
    ASSERT_TRUE(QFile::copy(path, target));
    const QByteArray theirs = bytes(target);
    // The other window opens the target at the copy's second yield.
    struct OpeningHost : TestHost
    {
        QStringList helperArgs;
        std::unique_ptr<SecondProgram> other;
        QString said;
        void yield() override
        {
            TestHost::yield();
            if (yields == 2) {
                other = std::make_unique<SecondProgram>(helperArgs);
                said = other->line();
            }
        }
    };
    // Where lock calls fail, only the other window's lock file tells.
    const QString lockFile = zz::store::WriterLock::lockFileFor(target);
    const std::vector<HeldElsewhere> cases = heldElsewhere(lockFile);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<WithLockCall> locks(std::in_place, c.call);
        msg.asked.clear();
        dialogs.answer = target;
        OpeningHost window;
        window.helperArgs = c.helperOption + QStringList { QStringLiteral("hold"), target };
        EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
        locks.reset();
        EXPECT_EQ(window.said, QStringLiteral("changes"));
        const QString said = prompts(msg).join(u'\n');
        EXPECT_TRUE(said.startsWith(c.held)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Failed")) || said.contains(QStringLiteral("Send Error Log")))
            << said.toStdString();
        EXPECT_EQ(bytes(target), theirs);
        if (window.other) {
            window.other->go();
            window.other->finish();
        }
        EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("theirs.cd") }));
    }
}

TEST_F(Compaction, KeepsTheAccessRightsAndNeverCopiesOntoItself)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileDevice::Permissions rights = QFileInfo(path).permissions();
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_LT(size(path), original.size());
    EXPECT_EQ(QFileInfo(path).permissions(), rights);

    const QByteArray compacted = bytes(path);
    EXPECT_THROW(basBackup::CreateNewDataFiles(path), zz::ZError);
    EXPECT_EQ(bytes(path), compacted);
}

namespace
{
// A text as the file holds it, planted over an ASCII stand-in of the same
// length (the store writes only UTF-8), and whether a copy keeps its bytes.
struct StoredText {
    QByteArray standIn, bytes;
    bool keptAsIs;
};

const StoredText kStoredTexts[] = {
    { "#ASCII#ok", "plain.txt", true },
    { "#UTF8#2-3xx", "M\xC3\xBCller \xE6\x97\xA5", true },
    { "#1252#", "caf\xE9 \xFC", false }, // Windows-1252: copied as UTF-8
    { "#FOUR#", "\xF0\x9F\x98\x80!!", true }, // four bytes a character
    { "#BOM#", "\xEF\xBB\xBF" "ab", false },
    { "#OVERLONG#", "\xC0\xAF" "overlong", false },
    { "#SURR#", "\xED\xA0\x80" "abc", false }, // a surrogate in UTF-8
};

// The file names of every medium, in chain order.
QStringList fileNames(const QString &catalogue)
{
    zz::CatalogPath = catalogue;
    classData d;
    QStringList names;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        for (classDir &dir = cd.GetDirFirst(); !dir.isEof(); dir.MoveNext())
            for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); f.MoveNext())
                names << f.GetFileName() + u'|' + f.GetFileNotes() + u'|' + f.GetFileExtra();
    return names;
}
} // namespace

TEST_F(Compaction, CopiesTextsOfEveryEncodingAndCountsTheSpaceTheyTake)
{
    {
        classData d;
        CdTransfer cd;
        cd.Name = QStringLiteral("texts");
        const int32_t id = basClasses::recCdAppend(d, cd);
        DirTransfer dir;
        dir.Name = QStringLiteral("dir");
        basClasses::recDirAppend(d, dir);
        classDir &dd = d.GetCdGoto(0).GetDirGoto(0);
        dd.GetFileAppendStart();
        for (const StoredText &t : kStoredTexts) {
            FileTransfer f;
            f.Name = QString::fromLatin1(t.standIn);
            f.Notes = QString::fromLatin1(t.standIn).toLower();
            f.Size = 10;
            basClasses::recFileAppend(d, f);
        }
        dd.GetFileAppendFinish();
        d.GetCdCommit(id);
    }
    zz::store::CatalogFile::flushAll();
    QByteArray planted = bytes(path);
    for (const StoredText &t : kStoredTexts) {
        ASSERT_EQ(t.standIn.size(), t.bytes.size());
        for (const QByteArray &standIn : { t.standIn, t.standIn.toLower() }) {
            const qsizetype at = planted.indexOf(standIn);
            ASSERT_GE(at, 0) << standIn.constData();
            planted.replace(at, standIn.size(), t.bytes);
        }
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(planted);
    }
    const QStringList texts = fileNames(path);

    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();

    // Every text reads as before; those a string gives back unchanged keep
    // their bytes, the others are stored as the UTF-8 of what they read as.
    EXPECT_EQ(fileNames(path), texts);
    const QByteArray compacted = bytes(path);
    for (const StoredText &t : kStoredTexts)
        EXPECT_EQ(compacted.contains(t.bytes), t.keptAsIs) << t.standIn.constData();

    // A copy lays each medium out whole: the space it counts is the bytes
    // from its record to the next medium's (or the end of the file).
    zz::CatalogPath = path;
    classData d;
    int media = 0;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext(), ++media) {
        const int64_t end = cd.record().NextId ? cd.record().NextId : compacted.size() + 1;
        EXPECT_EQ(cd.GetBytesUsed(), end - cd.record().Id) << cd.GetCdName(false).toStdString();
    }
    EXPECT_GE(media, 3);
}

// Another program cuts the catalogue while a backup or Save As copies it:
// nothing is written, and the user is told so plainly, not blamed on
// another Zozivo window and not as an error to send.
TEST_F(Backup, ASourceAnotherProgramCutsDuringTheCopyIsToldPlainly)
{
    WindowWording wording;
    {
        // A copy of it spans many yields.
        classData d;
        for (int i = 0; i < 12; ++i)
            addMedium(d, QStringLiteral("big %1").arg(i), 0, 300);
    }
    const QByteArray whole = bytes(path);
    int n = 0;
    for (const bool saveAs : { false, true }) {
        SCOPED_TRACE(saveAs ? "Save As" : "Backup");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(whole), whole.size());
        }
        const QString target = file(QStringLiteral("copy %1.cd").arg(++n));
        dialogs.answer = target;
        msg.asked.clear();
        CuttingHost window(path, 3);
        if (saveAs)
            basBackup::SaveAsDataFiles();
        else
            basBackup::BackupDataFiles();
        ASSERT_TRUE(window.cut);
        const QString said = prompts(msg).join(u'\n');
        EXPECT_FALSE(said.contains(QStringLiteral("Failed!!"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Send Error Log"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("another Zozivo window"))) << said.toStdString();
        EXPECT_TRUE(
            said.contains(QStringLiteral("made shorter, renamed, moved or deleted by another program")))
            << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFile::exists(zz::errorLogPath())) << said.toStdString();
    }
}

// A later version's journal lies beside the catalogue: its change is half
// written in the file, and this build can neither finish nor undo it.
// Compaction, Backup, Save As and a merge from it refuse in plain words,
// and the catalogue, its journal and every other file stay as they were.
TEST_F(Compaction, AJournalOfALaterVersionKeepsTheCatalogueFromEveryCopy)
{
    WindowWording wording;
    const QString journal = zz::store::journal::pathFor(zz::store::CatalogFile::realPath(path));
    const QByteArray later = QByteArray("ZZJOURN7") + QByteArray(400, 'x');
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(later);
    }
    const QString mine = file(QStringLiteral("Mine.cd"));
    const QString target = file(QStringLiteral("Copy.cd"));
    const struct
    {
        const char *what;
        std::function<void()> run;
    } cases[] = {
        { "compaction", [&] { msg.answer(zz::ResultYes); basBackup::CompactDataFiles(); } },
        { "backup", [&] { dialogs.answer = target; basBackup::BackupDataFiles(); } },
        { "save as", [&] { dialogs.answer = target; EXPECT_EQ(basBackup::SaveAsDataFiles(), QString()); } },
        { "merge", [&] {
             zz::CatalogPath = mine;
             dialogs.answer = path;
             basBackup::MergeExistingCatalog();
             zz::CatalogPath = path;
         } },
    };
    {
        const QString current = zz::CatalogPath;
        zz::CatalogPath = mine;
        {
            classData d;
            addMedium(d, QStringLiteral("mine"), 0, 1);
        }
        zz::store::CatalogFile::flushAll();
        zz::CatalogPath = current;
    }
    const QByteArray mineBefore = bytes(mine);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        msg.asked.clear();
        c.run();
        const QString said = prompts(msg).join(u'\n');
        EXPECT_TRUE(said.contains(QStringLiteral("journal %1 of a change that a newer version").arg(journal)))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Successful")) || said.contains(QStringLiteral("Failed"))
            || said.contains(QStringLiteral("Send Error Log")))
            << said.toStdString();
        EXPECT_EQ(bytes(path), original);
        EXPECT_EQ(bytes(journal), later);
        EXPECT_EQ(bytes(mine), mineBefore);
        EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.cd-journal"),
                               QStringLiteral("Mine.cd") }));
    }
}

// What the compaction says of a disk with no room: a size limit or a quota
// for what it is, not a full disk. A folder under the .bak's
// name, and a full disk met only at the work file's sync, in plain words.
TEST_F(Compaction, NoRoomAndAFolderUnderTheBaksNameAreToldInPlainWords)
{
    WindowWording wording;
    const auto run = [&] {
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        return prompts(msg).join(u'\n');
    };
    const auto plain = [](const QString &said) {
        return !said.contains(QStringLiteral("Failed")) && !said.contains(QStringLiteral("Send Error Log"))
            && !said.contains(QStringLiteral("Successful"));
    };
    // The copy's first write finds no room.
    for (const int why : { ENOSPC, EFBIG, EDQUOT }) {
        SCOPED_TRACE(std::strerror(why));
        static int s_why;
        s_why = why;
        zz::store::CatalogFile::setWriteCall([](int fd, const iovec *iov, int count, off_t at) -> ssize_t {
            char name[4096] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            if (::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strstr(name, "~Temp_cd")) {
                errno = s_why;
                return -1;
            }
            return ::pwritev(fd, iov, count, at);
        });
        const QString said = run();
        zz::store::CatalogFile::setWriteCall(nullptr);
        EXPECT_TRUE(plain(said)) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("The disk is full")), why == ENOSPC) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("size limit")), why == EFBIG) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("quota")), why == EDQUOT) << said.toStdString();
        EXPECT_EQ(bytes(path), original);
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    }
    // The work file's sync meets the full disk, or another error of the disk.
    for (const int why : { ENOSPC, EIO }) {
        SCOPED_TRACE(std::strerror(why));
        static int s_syncWhy;
        s_syncWhy = why;
        struct FullAtSync : FailingFileOps
        {
            bool sync(const QString &p) override
            {
                if (QFileInfo(p).fileName().startsWith(QStringLiteral("~Temp_cd"))) {
                    errno = s_syncWhy;
                    return false;
                }
                return FailingFileOps::sync(p);
            }
        } ops;
        const QString said = run();
        EXPECT_TRUE(plain(said)) << said.toStdString();
        EXPECT_TRUE(said.contains(why == ENOSPC ? QStringLiteral("The disk is full")
                                                : QString::fromLocal8Bit(std::strerror(why))))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("~Temp_cd"))) << said.toStdString();
        EXPECT_EQ(bytes(path), original);
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    }
    // A folder under the .bak's name, whether names can be exchanged or not.
    ASSERT_TRUE(QDir(sandbox.path()).mkdir(QStringLiteral("Discs.bak")));
    for (const bool exchange : { true, false }) {
        SCOPED_TRACE(exchange ? "names exchanged" : "a kept copy");
        FailingFileOps ops;
        ops.noExchange = !exchange;
        const QString said = run();
        EXPECT_TRUE(plain(said)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("%1 is not a file").arg(file(QStringLiteral("Discs.bak")))))
            << said.toStdString();
        EXPECT_EQ(bytes(path), original);
        EXPECT_TRUE(QFileInfo(file(QStringLiteral("Discs.bak"))).isDir());
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    }
}

// A work file's name is the program's, never the user's: whatever a call on
// it meets (no room when its pages are written, when it is synced or made;
// another error of the disk), the one box names the file the user knows:
// the catalogue whose compacted copy it was, or the Backup's or Save As's
// target. The catalogue stays as it was, and nothing is left beside it.
TEST_F(Compaction, ACopysRefusalNamesTheFileTheUserKnowsNeverItsWorkFile)
{
    WindowWording wording;
    const QString target = file(QStringLiteral("Copy.cd"));
    const struct
    {
        const char *what;
        std::function<void()> run;
        QString named;
        int question; // boxes asked before the copy: the compaction's question
    } operations[] = {
        { "compaction", [&] { msg.answer(zz::ResultYes); basBackup::CompactDataFiles(); },
            QStringLiteral("The compacted copy of %1").arg(path), 1 },
        { "backup", [&] { dialogs.answer = target; basBackup::BackupDataFiles(); }, target, 0 },
        { "save as", [&] { dialogs.answer = target; EXPECT_EQ(basBackup::SaveAsDataFiles(), QString()); }, target,
            0 },
    };
    const struct
    {
        const char *what;
        int why;
        bool atSync, atCreate;
        const char *said; // what was not done, after the file's words
    } faults[] = {
        { "no room for its pages", ENOSPC, false, false, " could not be written: " },
        { "past the size limit", EFBIG, false, false, " could not be written: " },
        { "an I/O error at its pages", EIO, false, false, " could not be written: " },
        { "no room at its sync", ENOSPC, true, false, " could not be written: " },
        { "an I/O error at its sync", EIO, true, false, " could not be written: " },
        { "no room to make it", ENOSPC, false, true, " could not be made: " },
    };
    for (const auto &op : operations) {
        for (const auto &fault : faults) {
            SCOPED_TRACE(std::string(op.what) + ", " + fault.what);
            std::optional<WorkFileFaults> ops(std::in_place, fault.why,
                fault.atCreate ? WorkFileFaults::At::Create
                               : fault.atSync ? WorkFileFaults::At::Sync : WorkFileFaults::At::Pages);
            msg.asked.clear();
            op.run();
            ops.reset();
            const QStringList asked = prompts(msg);
            ASSERT_EQ(asked.size(), op.question + 1) << asked.join(u'\n').toStdString();
            const QString said = asked.last();
            EXPECT_TRUE(said.startsWith(op.named + QLatin1String(fault.said)
                + QString::fromLocal8Bit(std::strerror(fault.why))))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("~Temp_cd"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("Failed")) || said.contains(QStringLiteral("Send Error Log")))
                << said.toStdString();
            EXPECT_EQ(bytes(path), original);
            EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
        }
    }
}

// Every error a call of the name steps can give (the exchange, the rename
// into place, the keep as .bak), and another program removing or replacing
// the work file before it takes the name, is a refusal told in one plain box
// in its own words, naming the file the user knows (never the work file):
// the catalogue and the target are left as they were, no work file stays,
// and no error is sent.
TEST_F(Compaction, EveryFailureOfTheNameStepsIsAPlainRefusalNamingTheFileTheUserKnows)
{
    WindowWording wording;
    const QString bak = file(QStringLiteral("Discs.bak"));
    const QString target = file(QStringLiteral("Copy.cd"));
    enum Run { Compact, BackupNew, SaveAsOver };
    // Another program at the work file: while it is synced, or at the very
    // step that exchanges it with the catalogue.
    struct OtherProgram : FailingFileOps
    {
        std::function<void(const QString &)> atSync, atExchange;
        bool sync(const QString &p) override
        {
            if (atSync && QFileInfo(p).fileName().startsWith(QStringLiteral("~Temp_cd")))
                std::exchange(atSync, nullptr)(p);
            return FailingFileOps::sync(p);
        }
        bool exchange(const QString &a, const QString &b) override
        {
            if (atExchange)
                std::exchange(atExchange, nullptr)(a);
            return FailingFileOps::exchange(a, b);
        }
    };
    const auto removeIt = [](const QString &work) { ASSERT_TRUE(QFile::remove(work)); };
    const auto replaceIt = [](const QString &work) {
        ASSERT_TRUE(QFile::remove(work));
        QFile f(work);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another program's file");
    };
    const QString gone = QStringLiteral(" was written over, made shorter, renamed, moved or deleted by "
                                        "another program while it was being made");
    const struct
    {
        const char *what;
        Run run;
        const char *failKind;
        int failAt, why;
        bool noExchange;
        std::function<void(const QString &)> atSync, atExchange;
        QString said; // how the box begins, before the system's words
        QStringList left;
    } cases[] = {
        // The exchange of the names fails.
        { "exchange, no access", Compact, "exchange", 1, EACCES, false, nullptr, nullptr, path + " could not be replaced: " },
        { "exchange, not permitted", Compact, "exchange", 1, EPERM, false, nullptr, nullptr, path + " could not be replaced: " },
        { "exchange, busy", Compact, "exchange", 1, EBUSY, false, nullptr, nullptr, path + " could not be replaced: " },
        { "exchange, across mounts", Compact, "exchange", 1, EXDEV, false, nullptr, nullptr, path + " could not be replaced: " },
        { "exchange, read-only disk", Compact, "exchange", 1, EROFS, false, nullptr, nullptr, path + " could not be replaced: " },
        { "exchange, I/O error", Compact, "exchange", 1, EIO, false, nullptr, nullptr, path + " could not be replaced: " },
        // The previous file cannot take its kept name after the exchange.
        { "keep by rename, no access", Compact, "rename", 1, EACCES, false, nullptr, nullptr,
            QStringLiteral("%1 could not be kept as %2: ").arg(path, bak) },
        { "keep by rename, I/O error", Compact, "rename", 1, EIO, false, nullptr, nullptr,
            QStringLiteral("%1 could not be kept as %2: ").arg(path, bak) },
        // Where names cannot be exchanged: the copy that keeps it.
        { "keep by copy, I/O error", Compact, "keep", 1, EIO, true, nullptr, nullptr,
            QStringLiteral("%1 could not be kept as %2: ").arg(path, bak) },
        { "keep by copy, read-only disk", Compact, "keep", 1, EROFS, true, nullptr, nullptr,
            QStringLiteral("%1 could not be kept as %2: ").arg(path, bak) },
        { "keep copy's rename, not permitted", Compact, "rename", 1, EPERM, true, nullptr, nullptr,
            QStringLiteral("%1 could not be kept as %2: ").arg(path, bak) },
        // The rename into place.
        { "backup's rename, no access", BackupNew, "rename", 1, EACCES, false, nullptr, nullptr,
            target + " could not be made: " },
        { "save as's rename over a file, I/O error", SaveAsOver, "rename", 1, EIO, false, nullptr, nullptr,
            target + " could not be replaced: ", { QStringLiteral("Copy.cd") } },
        // Another program at the work file.
        { "compacted copy removed", Compact, "", 1, 0, false, removeIt, nullptr,
            QStringLiteral("The compacted copy of %1").arg(path) + gone },
        { "compacted copy replaced", Compact, "", 1, 0, false, replaceIt, nullptr,
            QStringLiteral("The compacted copy of %1").arg(path) + gone },
        { "compacted copy replaced at the exchange", Compact, "", 1, 0, false, nullptr, replaceIt,
            QStringLiteral("The compacted copy of %1").arg(path) + gone },
        { "compacted copy removed, no exchange", Compact, "", 1, 0, true, removeIt, nullptr,
            QStringLiteral("The compacted copy of %1").arg(path) + gone },
        { "backup's copy removed", BackupNew, "", 1, 0, false, removeIt, nullptr, target + gone },
        { "save as's copy replaced", SaveAsOver, "", 1, 0, false, replaceIt, nullptr, target + gone,
            { QStringLiteral("Copy.cd") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        if (c.run == SaveAsOver) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the user's previous copy");
        }
        OtherProgram ops;
        ops.failKind = QString::fromLatin1(c.failKind);
        ops.failAt = c.failAt;
        ops.failErrno = c.why;
        ops.noExchange = c.noExchange;
        ops.atSync = c.atSync;
        ops.atExchange = c.atExchange;
        msg.asked.clear();
        dialogs.answer = target;
        if (c.run == Compact) {
            msg.answer(zz::ResultYes);
            basBackup::CompactDataFiles();
        } else if (c.run == BackupNew) {
            basBackup::BackupDataFiles();
        } else {
            EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
        }
        const QStringList asked = prompts(msg);
        ASSERT_EQ(asked.size(), c.run == Compact ? 2 : 1) << asked.join(u'\n').toStdString();
        const QString said = asked.last();
        EXPECT_TRUE(said.startsWith(c.said + (c.why ? QString::fromLocal8Bit(std::strerror(c.why)) : QString())))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("~Temp_cd"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Failed")) || said.contains(QStringLiteral("Send Error Log")))
            << said.toStdString();
        EXPECT_EQ(bytes(path), original);
        if (c.run == SaveAsOver) {
            EXPECT_EQ(bytes(target), QByteArray("the user's previous copy"));
        }
        // The file another program put under the work name is its own: it
        // stays; nothing of this operation's does.
        QStringList left = names(), others;
        for (const QString &name : names())
            if (name.startsWith(QStringLiteral("~Temp_cd"))) {
                left.removeAll(name);
                others << name;
                EXPECT_EQ(bytes(file(name)), QByteArray("another program's file"));
                QFile::remove(file(name));
            }
        QStringList expected = QStringList { QStringLiteral("Discs.cd") } + c.left;
        expected.sort();
        EXPECT_EQ(left.join(u' ').toStdString(), expected.join(u' ').toStdString());
        EXPECT_EQ(others.size(), std::string_view(c.what).find("copy replaced") != std::string_view::npos ? 1 : 0);
        EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
        EXPECT_TRUE(host.mainEnabled);
    }
}

// Another program writes over the work file, cuts it or moves it while the
// copy is being written into it: the refusal the store meets there names the
// file the user knows (the catalogue's compacted copy, a Backup's target),
// never the work file, in one box with no error to send; the catalogue is
// left as it was and nothing of this operation's stays.
TEST_F(Compaction, AnotherProgramAtTheWorkFileDuringTheCopyIsToldOfTheFileTheUserKnows)
{
    WindowWording wording;
    const QString target = file(QStringLiteral("Copy.cd"));
    const QString movedTo = file(QStringLiteral("moved.cd"));
    // As the copy writes its records, after its header.
    static std::function<void(const QString &)> s_other;
    const auto writes = [](int fd, const iovec *iov, int count, off_t at) -> ssize_t {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (s_other && at > 0 && ::readlink(link.c_str(), name, sizeof name - 1) > 0
            && std::strstr(name, "~Temp_cd"))
            std::exchange(s_other, nullptr)(QString::fromLocal8Bit(name));
        return ::pwritev(fd, iov, count, at);
    };
    const struct
    {
        const char *what;
        std::function<void(const QString &)> other;
        const char *said;
    } others[] = {
        { "written over",
            [](const QString &work) {
                QFile f(work);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(QByteArray(8192, 'x'));
            },
            " was written over, made shorter, renamed, moved or deleted by another program" },
        { "cut",
            [](const QString &work) { ASSERT_EQ(::truncate(QFile::encodeName(work).constData(), 50), 0); },
            " was written over, made shorter, renamed, moved or deleted by another program" },
        { "moved", [&](const QString &work) { ASSERT_TRUE(QFile::rename(work, movedTo)); },
            " was written over, made shorter, renamed, moved or deleted by another program" },
    };
    const struct
    {
        const char *what;
        std::function<void()> run;
        QString named;
        int question;
    } operations[] = {
        { "compaction", [&] { msg.answer(zz::ResultYes); basBackup::CompactDataFiles(); },
            QStringLiteral("The compacted copy of %1").arg(path), 1 },
        { "backup", [&] { dialogs.answer = target; basBackup::BackupDataFiles(); }, target, 0 },
    };
    for (const auto &op : operations) {
        for (const auto &o : others) {
            SCOPED_TRACE(std::string(op.what) + ", " + o.what);
            s_other = o.other;
            zz::store::CatalogFile::setWriteCall(writes);
            msg.asked.clear();
            op.run();
            zz::store::CatalogFile::setWriteCall(nullptr);
            EXPECT_FALSE(s_other) << "the other program never came";
            const QStringList asked = prompts(msg);
            ASSERT_EQ(asked.size(), op.question + 1) << asked.join(u'\n').toStdString();
            const QString said = asked.last();
            EXPECT_TRUE(said.startsWith(op.named + QLatin1String(o.said))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral(" by another program while it was being made, so it was not put "
                                                     "in place, and the catalog is left as it was.")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("~Temp_cd"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("Failed")) || said.contains(QStringLiteral("Send Error Log")))
                << said.toStdString();
            ASSERT_EQ(bytes(path), original);
            QFile::remove(movedTo);
            EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
            EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
        }
    }

    // Written into after it was emptied, before the copy opens it: found at
    // its first read.
    static bool s_written;
    const auto reads = [](int fd, void *buf, size_t n, off_t at) -> ssize_t {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (!s_written && ::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strstr(name, "~Temp_cd")) {
            s_written = true;
            const QByteArray other(8192, 'x');
            if (::pwrite(fd, other.constData(), size_t(other.size()), 0) != other.size())
                return -1;
        }
        return ::pread(fd, buf, n, at);
    };
    for (const auto &op : operations) {
        SCOPED_TRACE(std::string(op.what) + ", written into before the copy opens it");
        s_written = false;
        zz::store::CatalogFile::setReadCall(reads);
        zz::store::CatalogFile::setPageReadCall(reads);
        msg.asked.clear();
        op.run();
        zz::store::CatalogFile::setReadCall(nullptr);
        zz::store::CatalogFile::setPageReadCall(nullptr);
        EXPECT_TRUE(s_written);
        const QStringList asked = prompts(msg);
        ASSERT_EQ(asked.size(), op.question + 1) << asked.join(u'\n').toStdString();
        EXPECT_TRUE(asked.last().startsWith(op.named
            + QStringLiteral(
                " was written over, made shorter, renamed, moved or deleted by another program")))
            << asked.last().toStdString();
        EXPECT_FALSE(asked.last().contains(QStringLiteral("~Temp_cd"))) << asked.last().toStdString();
        ASSERT_EQ(bytes(path), original);
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
        EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
    }
}

TEST_F(Backup, ACatalogueOverwrittenSinceTheWindowLastKnewItIsNotCopiedCompactedOrSaved)
{
    // Another catalogue copied over the window's in place (as `cp` does):
    // a whole catalogue, but not the one the window has. A compaction would
    // replace that program's file with a compaction of it (its bytes kept as
    // the .bak), a backup or Save As would copy it as this catalogue.
    WindowWording wording;
    const QString otherPath = file(QStringLiteral("other.cd"));
    buildRichCatalogue(otherPath);
    zz::CatalogPath = path;
    const QByteArray other = bytes(otherPath);
    QFile::remove(otherPath);
    ASSERT_NE(other, original);
    const QString target = file(QStringLiteral("Copy.cd"));
    const struct
    {
        const char *what;
        std::function<void()> run;
    } operations[] = {
        { "compaction", [&] { msg.answer(zz::ResultYes); basBackup::CompactDataFiles(); } },
        { "backup", [&] { dialogs.answer = target; basBackup::BackupDataFiles(); } },
        { "save as", [&] { dialogs.answer = target; EXPECT_EQ(basBackup::SaveAsDataFiles(), QString()); } },
    };
    for (const auto &op : operations) {
        SCOPED_TRACE(op.what);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(original);
        }
        bool elsewhere = false;
        // As the window holds it, having opened it.
        auto hold = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(path), elsewhere);
        ASSERT_TRUE(hold);
        zz::store::CatalogFile::openedAgain(hold);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(other);
        }
        msg.asked.clear();
        op.run();
        const QString said = prompts(msg).join(u'\n');
        EXPECT_TRUE(said.contains(QStringLiteral("was written over, made shorter, renamed, moved or deleted "
                                                 "by another program while this window had it open, "
                                                 "so this was not done")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
        EXPECT_EQ(bytes(path), other);
        // Beside it only the lock file of the window that holds it.
        EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.cd-lock") }));
        EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
        hold.reset();
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    }
}

TEST_F(Compaction, AnotherProgramAtAnyWriteOfTheWorkFileIsNeverReportedDone)
{
    // Another program cuts the work file, writes at its end, or copies
    // another catalogue over it in place, just before or just after any one
    // of the copy's writes into it, its last (the header) among them: a
    // header the copy wrote and a length it may take for its own may be
    // left either way. The compaction fails, naming the file the user
    // knows, and the catalogue stays as it was.
    WindowWording wording;
    const QString otherPath = file(QStringLiteral("other.cd"));
    buildRichCatalogue(otherPath);
    zz::CatalogPath = path;
    // Another catalogue, with more after it: longer than the compacted copy;
    // and the same cut short.
    static QByteArray s_longer, s_shorter;
    s_longer = bytes(otherPath);
    s_shorter = s_longer.left(s_longer.size() / 3);
    while (s_longer.size() < 2 * original.size())
        s_longer += QByteArray(4096, 'y');
    QFile::remove(otherPath);
    static std::function<void(const QString &)> s_other;
    static int s_at = 0;        // the write the other program comes at, from 1
    static bool s_after = false; // just after it, else just before
    static int s_writes = 0;
    const auto writes = [](int fd, const iovec *iov, int count, off_t at) -> ssize_t {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const bool work = ::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strstr(name, "~Temp_cd")
                          && !std::strstr(name, "journal");
        const bool now = work && ++s_writes == s_at && s_other;
        if (now && !s_after)
            std::exchange(s_other, nullptr)(QString::fromLocal8Bit(name));
        const ssize_t written = ::pwritev(fd, iov, count, at);
        if (now && s_after)
            std::exchange(s_other, nullptr)(QString::fromLocal8Bit(name));
        return written;
    };
    const auto copiedOver = [](const QByteArray &bytes) {
        return [bytes](const QString &work) {
            QFile f(work);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), bytes.size());
        };
    };
    const struct
    {
        const char *what;
        std::function<void(const QString &)> other;
        // Whether it does anything to the work file before the copy's first
        // write into it, while the file is still empty (a cut does not).
        bool whileEmpty = true;
    } others[] = {
        { "cut by 4 KiB and 8 KiB written at its end", [](const QString &work) {
              const qint64 size = QFileInfo(work).size();
              ASSERT_EQ(::truncate(QFile::encodeName(work).constData(), off_t(std::max<qint64>(0, size - 4096))), 0);
              QFile f(work);
              ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Append));
              f.write(QByteArray(8192, 'x'));
          } },
        { "cut to half its length", [](const QString &work) {
              const qint64 size = QFileInfo(work).size();
              ASSERT_EQ(::truncate(QFile::encodeName(work).constData(), off_t(size / 2)), 0);
          }, false },
        { "another catalogue, longer, copied over it", [&](const QString &work) { copiedOver(s_longer)(work); } },
        { "another catalogue, shorter, copied over it", [&](const QString &work) { copiedOver(s_shorter)(work); } },
    };
    int seen = 0; // the writes of a compaction the other program never met
    for (const auto &o : others) {
        for (const bool after : { false, true }) {
            for (int at = !after && !o.whileEmpty ? 2 : 1;; ++at) {
                SCOPED_TRACE(std::string(o.what) + (after ? ", just after write " : ", just before write ")
                    + std::to_string(at));
                ASSERT_LT(at, 1000) << "a compaction that never ends its writes";
                s_other = o.other;
                s_at = at;
                s_after = after;
                s_writes = 0;
                zz::store::CatalogFile::setWriteCall(writes);
                msg.asked.clear();
                msg.answer(zz::ResultYes);
                basBackup::CompactDataFiles();
                zz::store::CatalogFile::setWriteCall(nullptr);
                const QString said = prompts(msg).join(u'\n');
                if (s_other) {
                    // Past the copy's last write: compacted as asked; the
                    // catalogue is put back for the next case.
                    s_other = nullptr;
                    EXPECT_TRUE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
                    ASSERT_TRUE(at > 1) << "the work file was never written";
                    EXPECT_TRUE(seen == 0 || seen == at - 1) << "writes: " << seen << " and " << at - 1;
                    seen = at - 1;
                    QFile::remove(file(QStringLiteral("Discs.bak")));
                    QFile::remove(path);
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    ASSERT_EQ(f.write(original), original.size());
                    break;
                }
                EXPECT_TRUE(said.contains(QStringLiteral("The compacted copy of %1 was ").arg(path)))
                    << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral(" by another program while it was being made, so it was not "
                                                         "put in place")))
                    << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("~Temp_cd"))) << said.toStdString();
                ASSERT_EQ(bytes(path), original);
                EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
                EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_GE(seen, 2) << "the copy's writes are its header's alone";
}

TEST_F(Backup, AWorkFileCutOrCopiedOverAfterItsLastWriteIsNeverPutInPlace)
{
    // Another program at the work file after the copy's last write, while it
    // is synced before it takes its name: Compact, Backup and Save As read
    // it back first, and put nothing in place that is not as they wrote it.
    WindowWording wording;
    const QString otherPath = file(QStringLiteral("other.cd"));
    buildRichCatalogue(otherPath);
    zz::CatalogPath = path;
    const QByteArray other = bytes(otherPath);
    QFile::remove(otherPath);
    struct AtTheSync : FailingFileOps
    {
        std::function<void(const QString &)> act;
        bool sync(const QString &p) override
        {
            if (act)
                std::exchange(act, nullptr)(p);
            return FailingFileOps::sync(p);
        }
    };
    const struct
    {
        const char *what;
        std::function<void(const QString &)> act;
    } others[] = {
        { "cut to half its length", [](const QString &work) {
              ASSERT_EQ(::truncate(QFile::encodeName(work).constData(), off_t(QFileInfo(work).size() / 2)), 0);
          } },
        { "another catalogue copied over it", [&](const QString &work) {
              QFile f(work);
              ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
              ASSERT_EQ(f.write(other), other.size());
          } },
        // Its length and its header as written: only a read of every block
        // it wrote tells.
        { "other bytes written in place over its middle", [](const QString &work) {
              QFile f(work);
              ASSERT_TRUE(f.open(QIODevice::ReadWrite));
              const qint64 at = f.size() / 2, n = std::min<qint64>(4096, f.size() - at);
              ASSERT_TRUE(f.seek(at));
              ASSERT_EQ(f.write(QByteArray(qsizetype(n), 'x')), n);
          } },
    };
    const QString target = file(QStringLiteral("copy.cd"));
    const struct
    {
        const char *name, *done, *copy;
        std::function<void()> run;
    } operations[] = {
        { "Compact", "Data Compaction Successful", "The compacted copy of %1 was ", [] { basBackup::CompactDataFiles(); } },
        { "Backup", "Data Backup Successful", "", [] { basBackup::BackupDataFiles(); } },
        { "Save As", "Data SaveAs Successful", "", [] { basBackup::SaveAsDataFiles(); } },
    };
    for (const auto &op : operations) {
        for (const auto &o : others) {
            SCOPED_TRACE(std::string(op.name) + ", the work file " + o.what);
            QFile::remove(target);
            dialogs.answer = target;
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            {
                AtTheSync ops;
                ops.act = o.act;
                op.run();
                EXPECT_FALSE(ops.act) << "the work file was never synced";
            }
            const QString said = prompts(msg).join(u'\n');
            EXPECT_FALSE(said.contains(QLatin1String(op.done))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral(" by another program while it was being made, so it was not "
                                                     "put in place")))
                << said.toStdString();
            if (*op.copy) {
                EXPECT_TRUE(said.contains(QString::fromLatin1(op.copy).arg(path))) << said.toStdString();
            }
            EXPECT_EQ(bytes(path), original);
            EXPECT_FALSE(QFile::exists(target));
            EXPECT_EQ(zz::CatalogPath, path);
            EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
            if (HasFailure())
                return;
        }
    }
}

namespace
{
// What the store's checks read of a work file.
struct WorkReads
{
    static inline int64_t bytes = 0;
    static ssize_t call(int fd, void *buf, size_t n, off_t at)
    {
        const ssize_t r = ::pread(fd, buf, n, at);
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (r > 0 && ::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strstr(name, "/~Temp_cd"))
            bytes += r;
        return r;
    }
    WorkReads()
    {
        bytes = 0;
        zz::store::CatalogFile::setReadCall(&call);
    }
    ~WorkReads() { zz::store::CatalogFile::setReadCall(nullptr); }
};

// Another program writes other bytes over the middle of a large work file
// while the store syncs it after its change's last write.
struct WrittenInItsSync
{
    static inline bool done = false;
    static int call(int fd)
    {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        struct stat st {
        };
        if (!done && ::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strstr(name, "/~Temp_cd")
            && !std::strstr(name, "-journal") && ::fstat(fd, &st) == 0 && st.st_size > (1 << 20)) {
            done = true;
            const QByteArray other(4096, 'x');
            if (::pwrite(fd, other.constData(), size_t(other.size()), off_t(st.st_size / 2)) != other.size())
                return -1;
        }
        return ::fdatasync(fd);
    }
    WrittenInItsSync()
    {
        done = false;
        zz::store::CatalogFile::setSyncCall(&call);
    }
    ~WrittenInItsSync() { zz::store::CatalogFile::setSyncCall(nullptr); }
};
} // namespace

// Compact, Backup and Save As read their copy back whole once, after its
// last sync and before it takes its name: a large catalogue's copy is not
// read twice, and other bytes written over it while its change was synced
// are still found before it is put in place.
TEST_F(Backup, TheWorkFileIsReadBackWholeOnceBeforeItIsPutInPlace)
{
    {
        classData d;
        const QString notes(48 * 1024, QLatin1Char('n'));
        for (int i = 0; i < 64; ++i) {
            CdTransfer t;
            t.Name = QStringLiteral("Large %1").arg(i);
            t.Notes = notes;
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
    }
    const QString target = file(QStringLiteral("copy.cd"));
    const struct
    {
        const char *name, *done;
        QString made;
        std::function<void()> run;
    } operations[] = {
        { "Compact", "Data Compaction Successful", path, [] { basBackup::CompactDataFiles(); } },
        { "Backup", "Data Backup Successful", target, [] { basBackup::BackupDataFiles(); } },
        { "Save As", "Data SaveAs Successful", target, [] { basBackup::SaveAsDataFiles(); } },
    };
    WindowWording wording;
    for (const auto &op : operations) {
        SCOPED_TRACE(op.name);
        QFile::remove(target);
        dialogs.answer = target;
        const QByteArray catalogue = bytes(path);
        {
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            WrittenInItsSync meddling;
            op.run();
            ASSERT_TRUE(WrittenInItsSync::done) << "no sync of the copy met";
        }
        const QString said = prompts(msg).join(u'\n');
        EXPECT_TRUE(said.contains(QStringLiteral(" by another program while it was being made, so it was not "
                                                 "put in place")))
            << said.toStdString();
        EXPECT_EQ(bytes(path), catalogue);
        EXPECT_FALSE(QFile::exists(target));
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        int64_t read = 0;
        {
            WorkReads reads;
            op.run();
            read = WorkReads::bytes;
        }
        ASSERT_TRUE(prompts(msg).contains(QString::fromLatin1(op.done))) << prompts(msg).join(u'\n').toStdString();
        const int64_t made = size(op.made);
        ASSERT_GT(made, int64_t(3) << 20);
        EXPECT_GE(read, made) << "not read back whole";
        EXPECT_LT(read, made + made / 2) << "read back more than once";
    }
}

namespace
{
// The disk fails the work file once it is synced for its install: each read
// of it then fails (Fail), or its blocks from its middle on read back as
// zeros, as a disk gives back a write it answered and lost (Lose).
class WorkReadBackFaults : public FailingFileOps
{
public:
    enum class Kind { Fail, Lose, FailAtCommit };
    explicit WorkReadBackFaults(Kind kind)
    {
        s_kind = kind;
        s_on = false;
        s_met = false;
        zz::store::CatalogFile::setReadCall(&call);
        if (kind == Kind::FailAtCommit)
            zz::store::CatalogFile::setSyncCall(&syncCall);
    }
    ~WorkReadBackFaults() override
    {
        zz::store::CatalogFile::setReadCall(nullptr);
        zz::store::CatalogFile::setSyncCall(nullptr);
    }
    static int syncCall(int fd)
    {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strstr(name, "/~Temp_cd")
            && !std::strstr(name, "-journal"))
            s_on = true;
        return ::fdatasync(fd);
    }
    bool sync(const QString &p) override
    {
        const bool synced = FailingFileOps::sync(p);
        if (QFileInfo(p).fileName().startsWith(QStringLiteral("~Temp_cd")))
            s_on = true;
        return synced;
    }
    static inline bool s_met = false;

private:
    static ssize_t call(int fd, void *buf, size_t n, off_t at)
    {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        struct stat st {
        };
        if (!s_on || ::readlink(link.c_str(), name, sizeof name - 1) <= 0 || !std::strstr(name, "/~Temp_cd")
            || std::strstr(name, "-journal") || ::fstat(fd, &st) != 0)
            return ::pread(fd, buf, n, at);
        if (s_kind != Kind::Lose) {
            s_met = true;
            errno = EIO;
            return -1;
        }
        const ssize_t r = ::pread(fd, buf, n, at);
        const off_t middle = off_t(st.st_size / 2) & ~off_t(4095);
        if (r > 0 && at + r > middle) {
            s_met = true;
            const off_t from = std::max(at, middle);
            std::memset(static_cast<char *>(buf) + (from - at), 0, size_t(at + r - from));
        }
        return r;
    }
    static inline Kind s_kind = Kind::Fail;
    static inline bool s_on = false;
};
} // namespace

// A copy that the disk fails when it is read back whole before it takes its
// name is not put in place, and is told as the disk's: a read that fails as
// a read, bytes the disk lost as lost, never as another program's writing;
// nothing is logged to send, and the catalogue and the target are as they
// were.
TEST_F(Backup, AWorkFileTheDiskFailsAtItsReadBackIsToldAsTheDisks)
{
    {
        classData d;
        const QString notes(48 * 1024, QLatin1Char('n'));
        for (int i = 0; i < 64; ++i) {
            CdTransfer t;
            t.Name = QStringLiteral("Large %1").arg(i);
            t.Notes = notes;
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
    }
    const QString target = file(QStringLiteral("copy.cd"));
    const struct
    {
        const char *name;
        std::function<void()> run;
    } operations[] = {
        { "Compact", [] { basBackup::CompactDataFiles(); } },
        { "Backup", [] { basBackup::BackupDataFiles(); } },
        { "Save As", [] { basBackup::SaveAsDataFiles(); } },
    };
    const struct
    {
        WorkReadBackFaults::Kind kind;
        const char *said;
    } faults[] = {
        { WorkReadBackFaults::Kind::Fail, "could not be read: " },
        { WorkReadBackFaults::Kind::Lose, "the disk did not keep what it reported written" },
        { WorkReadBackFaults::Kind::FailAtCommit, "could not be read: " },
    };
    WindowWording wording;
    for (const auto &fault : faults) {
        for (const auto &op : operations) {
            SCOPED_TRACE(std::string(op.name) + ", " + fault.said);
            QFile::remove(target);
            dialogs.answer = target;
            const QByteArray catalogue = bytes(path);
            const QStringList before = names();
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            {
                WorkReadBackFaults faulty(fault.kind);
                op.run();
                ASSERT_TRUE(WorkReadBackFaults::s_met) << "no read back of the copy met";
            }
            const QString said = prompts(msg).join(u'\n');
            EXPECT_TRUE(said.contains(QString::fromLatin1(fault.said))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("could not be written: ") + QString::fromLocal8Bit(std::strerror(EIO))))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("another program"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
            EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
            EXPECT_EQ(bytes(path), catalogue);
            EXPECT_EQ(names(), before);
        }
    }
}

namespace
{
// A change of the catalogue at `catalogue` cut off as a kill after its
// writes would leave it: the commit's sync fails, and so does every write
// of the undo, so that the journal stays beside the file with part of the
// change in it. Returns the file's bytes before the change.
struct CutOff
{
    static inline std::string file, journal;
    static inline bool failing = false;
    static bool isCatalogue(int fd)
    {
        char name[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
        return n > 0 && std::string(name, size_t(n)) == file;
    }
    static int sync(int fd)
    {
        // Only once the journal is made: what comes before is no part of
        // the change.
        if (!isCatalogue(fd) || ::access(journal.c_str(), F_OK) != 0)
            return 0;
        failing = true;
        errno = EIO;
        return -1;
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (failing && isCatalogue(fd)) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    }
};

QByteArray cutOffChangeOf(const QString &catalogue)
{
    zz::store::CatalogFile::flushAll();
    QFile f(catalogue);
    const QByteArray before = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.close();
    CutOff::file = QFileInfo(catalogue).absoluteFilePath().toStdString();
    CutOff::journal = zz::store::journal::pathFor(zz::store::CatalogFile::realPath(catalogue)).toStdString();
    CutOff::failing = false;
    zz::store::CatalogFile::setSyncCall(&CutOff::sync);
    zz::store::CatalogFile::setWriteCall(&CutOff::write);
    try {
        classData d { classData::NoOpen {} };
        d.OpenFiles(catalogue);
        zz::store::Transaction tx(d);
        addMedium(d, QStringLiteral("Cut off"), 0, 40);
        tx.commit();
        ADD_FAILURE() << "the commit did not fail";
    } catch (const zz::ZError &) {
    }
    zz::store::CatalogFile::setSyncCall(nullptr);
    zz::store::CatalogFile::setWriteCall(nullptr);
    return before;
}

// A disk that keeps neither lasting inode numbers nor birth times while it
// lives, where `on`.
struct NoLastingIds
{
    explicit NoLastingIds(bool on) { zz::store::CatalogFile::setNoLastingIds(on); }
    ~NoLastingIds() { zz::store::CatalogFile::setNoLastingIds(false); }
};
} // namespace

// A catalogue's change cut off, then the catalogue renamed: its journal stays
// beside the old name, where its marker leads. Backup or Save As of the
// window's catalogue onto the old name (free, holding another catalogue, or
// a copy of the renamed catalogue taken after the crash) puts the copy there and leaves that journal to the renamed catalogue,
// which then undoes its own change; on a disk that keeps lasting numbers and
// on one that keeps neither them nor birth times.
TEST_F(Backup, OntoTheOldNameOfARenamedCatalogueLeavesThatCataloguesJournalToIt)
{
    const QString old = file(QStringLiteral("t.cd"));
    const QString renamed = file(QStringLiteral("u.cd"));
    const QString journal = zz::store::journal::pathFor(zz::store::CatalogFile::realPath(old));
    const struct
    {
        const char *name;
        std::function<void()> run;
    } commands[] = {
        { "backup", [] { basBackup::BackupDataFiles(); } },
        { "save as", [&] { EXPECT_EQ(basBackup::SaveAsDataFiles(), old); } },
    };
    for (const auto &command : commands)
        for (const int underName : { 0, 1, 2 })
            for (const bool noIds : { false, true }) {
                SCOPED_TRACE(command.name);
                SCOPED_TRACE(underName == 0 ? "the old name free"
                        : underName == 1    ? "another catalogue under the old name"
                                            : "a copy of the renamed catalogue under the old name");
                SCOPED_TRACE(noIds ? "a disk without lasting numbers or birth times" : "a disk with lasting numbers");
                NoLastingIds disk(noIds);
                for (const QString &name : names())
                    if (name != QStringLiteral("Discs.cd"))
                        QFile::remove(file(name));
                {
                    classData d { classData::NoOpen {} };
                    ASSERT_TRUE(d.OpenFiles(old));
                    zz::store::Transaction tx(d);
                    addMedium(d, QStringLiteral("Kept"), 0, 3);
                    tx.commit();
                }
                const QStringList dumpBefore = dumpCatalogue(old);
                const QByteArray before = cutOffChangeOf(old);
                const QByteArray journalBytes = bytes(journal);
                ASSERT_FALSE(journalBytes.isEmpty());
                ASSERT_NE(bytes(old), before);
                ASSERT_TRUE(QFile::rename(old, renamed));
                if (underName != 0) {
                    ASSERT_TRUE(QFile::copy(underName == 1 ? path : renamed, old));
                }
                msg.asked.clear();
                dialogs.answer = old;
                command.run();
                const QString said = prompts(msg).join(u'\n');
                EXPECT_TRUE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
                EXPECT_EQ(dumpCatalogue(old), copied);
                EXPECT_EQ(bytes(journal), journalBytes);
                {
                    classData d { classData::NoOpen {} };
                    EXPECT_TRUE(d.OpenFiles(renamed));
                }
                EXPECT_EQ(dumpCatalogue(renamed), dumpBefore);
                EXPECT_TRUE(bytes(renamed) == before);
                // Where nothing tells the renamed catalogue from a copy of it,
                // the journal stays for the file it was written for.
                EXPECT_EQ(QFile::exists(journal), noIds);
                // The copy, opened now, has no change of another to meet.
                {
                    classData d { classData::NoOpen {} };
                    EXPECT_TRUE(d.OpenFiles(old));
                }
                EXPECT_EQ(dumpCatalogue(old), copied);
                if (HasFailure())
                    return;
            }
}

// A catalogue's change cut off under a name a killed operation's work file
// would have: the catalogue's second name, or the name it had and left
// since. The look for leftovers that comes with the next compaction leaves
// that journal, which only the catalogue acts on. Through its other name,
// the catalogue's next opening undoes its change; renamed away, it is kept
// from changes, naming the journal, until it has that name again, when its
// opening undoes the change.
TEST_F(Compaction, TheLookForLeftoversNeverRemovesTheJournalOfACatalogueUnderAWorkName)
{
    const QString work = file(QStringLiteral("~Temp_cd.0123456789abcdef-1-1-00000000.~~~"));
    const QString cat = file(QStringLiteral("t.cd"));
    const QString journal = zz::store::journal::pathFor(work);
    for (const bool renamed : { false, true }) {
        SCOPED_TRACE(renamed ? "renamed from the work name" : "a second name under the work name");
        for (const QString &name : names())
            if (name != QStringLiteral("Discs.cd"))
                QFile::remove(file(name));
        {
            classData d { classData::NoOpen {} };
            ASSERT_TRUE(d.OpenFiles(cat));
            zz::store::Transaction tx(d);
            addMedium(d, QStringLiteral("Kept"), 0, 3);
            tx.commit();
        }
        zz::store::CatalogFile::flushAll();
        const QStringList dumpBefore = dumpCatalogue(cat);
        if (renamed) {
            ASSERT_TRUE(QFile::rename(cat, work));
        } else {
            ASSERT_EQ(::link(QFile::encodeName(cat).constData(), QFile::encodeName(work).constData()), 0);
        }
        const QByteArray before = cutOffChangeOf(work);
        const QByteArray journalBytes = bytes(journal);
        ASSERT_FALSE(journalBytes.isEmpty());
        ASSERT_NE(bytes(work), before);
        if (renamed) {
            ASSERT_TRUE(QFile::rename(work, cat));
        }
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        const QString said = prompts(msg).join(u'\n');
        EXPECT_TRUE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
        EXPECT_TRUE(bytes(journal) == journalBytes) << "the journal is gone or changed";
        QString opened = cat;
        if (renamed) {
            try {
                classData d { classData::NoOpen {} };
                d.OpenFiles(cat);
                ADD_FAILURE() << "opened for changes with its change left beside another name";
            } catch (const zz::ZError &e) {
                EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalLeftBehind);
                EXPECT_TRUE(e.paths().contains(journal)) << e.paths().join(u' ').toStdString();
            }
            EXPECT_TRUE(bytes(journal) == journalBytes) << "the journal is gone or changed";
            ASSERT_TRUE(QFile::rename(cat, work));
            opened = work;
        }
        {
            classData d { classData::NoOpen {} };
            EXPECT_TRUE(d.OpenFiles(opened));
        }
        EXPECT_TRUE(bytes(opened) == before) << "the change is not undone";
        EXPECT_EQ(dumpCatalogue(opened).join(u'\n').toStdString(), dumpBefore.join(u'\n').toStdString());
        EXPECT_FALSE(QFile::exists(journal));
        if (HasFailure())
            return;
    }
}
