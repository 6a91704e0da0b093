// Whole-file operations of two windows in one folder: each writes a work
// file of its own, puts only that one in place, and clears only leftovers
// whose writer is gone; a compaction killed at any step leaves the catalogue
// with one name; a target with a second name is refused as a target.
#include "MaintenanceTestSupport.h"
#include "V11Fixture.h"

#include "maintenance/basBackup.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/Transaction.h"
#include "store/WorkNames.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zz::test;

namespace
{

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

struct WithLockCall
{
    explicit WithLockCall(zz::store::LockCall call) { zz::store::setLockCall(call); }
    ~WithLockCall()
    {
        zz::releaseCatalogue();
        zz::store::setLockCall(nullptr);
    }
};

const struct LockMode
{
    const char *what;
    zz::store::LockCall call;
    QStringList option; // the second program's
} kLockModes[] = { { "locks work", nullptr, {} },
    { "lock calls fail", noLockManager, { QStringLiteral("-nolocks") } } };

// The names of a catalogue's media in chain order; "unreadable" when it
// cannot be read as one.
QStringList media(const QString &catalogue)
{
    QStringList names;
    for (const QString &line : dumpCatalogue(catalogue)) {
        if (line == QLatin1String("unreadable"))
            return { line };
        if (line.startsWith(QStringLiteral("cd|")))
            names << line.section(u'|', 1, 1);
    }
    return names;
}

QStringList makeCatalogue(const QString &path, const QString &prefix, int count)
{
    const QString current = zz::CatalogPath;
    zz::CatalogPath = path;
    {
        classData d;
        for (int i = 0; i < count; ++i)
            addMedium(d, QStringLiteral("%1 %2").arg(prefix).arg(i), 0, 3);
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath = current;
    return media(path);
}

// What a second program's window said until it was done (or died).
QStringList saidUntilDone(SecondProgram &p, QString *last = nullptr)
{
    QStringList said;
    for (;;) {
        const QString line = p.line();
        if (last)
            *last = line;
        if (line.startsWith(QStringLiteral("said ")))
            said << line.mid(5);
        else if (line == QLatin1String("done") || line == QLatin1String("(no answer)")
            || line == QLatin1String("syncing"))
            return said;
    }
}

// Every file of the folder has one name: no hard link outlives an operation.
QStringList filesWithTwoNames(const QString &folder)
{
    QStringList twice;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {
        };
        if (::lstat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) == 0 && st.st_nlink > 1)
            twice << name;
    }
    return twice;
}

QStringList workFilesIn(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(QStringLiteral("^~Temp_cd")));
}

class WorkFiles : public MaintenanceTest
{
};

struct Command
{
    const char *name; // the helper's
    QString success;
    bool copies; // into a target of its own
};
const Command kCompact { "compact", QStringLiteral("Data Compaction Successful"), false };
const Command kBackup { "backup", QStringLiteral("Data Backup Successful"), true };
const Command kSaveAs { "saveas", QStringLiteral("Data SaveAs Successful"), true };

QString problems(const QStringList &said)
{
    QString out;
    for (const QString &s : said)
        if (s.contains(QStringLiteral("Failed")) || s.contains(QStringLiteral("Send Error Log"))
            || s.contains(QStringLiteral("Error")))
            out += s + u'\n';
    return out;
}

} // namespace

// Window B's operation waits in the sync of its work file before the rename
// while window A, on another catalogue of the same folder, runs its own
// whole, or is killed at its first, a middle or its last write; or both run
// at once. Each catalogue and each copy holds its own media, whole: no
// "Successful" over another's file and no error for the other's operation,
// whether the locks work or fail.
TEST_F(WorkFiles, TwoWindowsInOneFolderEachPutOnlyTheirOwnCopyInPlace)
{
    const QString big = file(QStringLiteral("big.cd"));
    const QString other = file(QStringLiteral("other.cd"));
    const QStringList bigMedia = makeCatalogue(big, QStringLiteral("big"), 40);
    const QStringList otherMedia = makeCatalogue(other, QStringLiteral("other"), 7);
    ASSERT_EQ(bigMedia.size(), 40);
    ASSERT_EQ(otherMedia.size(), 7);
    const struct
    {
        Command b, a;
    } pairs[] = { { kCompact, kCompact }, { kBackup, kBackup }, { kSaveAs, kCompact }, { kCompact, kSaveAs } };
    // The writes of A's operation, counted once for each command.
    std::map<std::string, int> writesOf;
    int round = 0;
    for (const LockMode &mode : kLockModes) {
        for (const auto &pair : pairs) {
            if (!writesOf.count(pair.a.name)) {
                const QString target = file(QStringLiteral("counted %1.cd").arg(++round));
                SecondProgram counted(mode.option
                    + QStringList { QStringLiteral("-killatwrite"), QStringLiteral("1000000000"),
                        QStringLiteral("window"), other, QString::fromLatin1(pair.a.name), target });
                QString last;
                QStringList said;
                for (QString line = counted.line(); line != QLatin1String("done") && line != "(no answer)";
                     line = counted.line())
                    if (line.startsWith(QStringLiteral("writes ")))
                        writesOf[pair.a.name] = line.mid(7).toInt();
                ASSERT_GE(writesOf[pair.a.name], 3);
                QFile::remove(target);
            }
            const int writes = writesOf[pair.a.name];
            const struct
            {
                const char *what;
                int killAt; // 0: A runs whole
                bool paced;
            } endings[] = { { "A whole", 0, true }, { "A killed at its first write", 1, true },
                { "A killed at a middle write", writes / 2, true }, { "A killed at its last write", writes, true },
                { "both at once", 0, false } };
            for (const auto &ending : endings) {
                ++round;
                SCOPED_TRACE(std::string(mode.what) + ", B " + pair.b.name + ", A " + pair.a.name + ", "
                    + ending.what);
                const QString bTarget = file(QStringLiteral("big copy %1.cd").arg(round));
                const QString aTarget = file(QStringLiteral("other copy %1.cd").arg(round));
                SecondProgram b(mode.option + (ending.paced ? QStringList { QStringLiteral("-slowsync") } : QStringList {})
                    + QStringList { QStringLiteral("window"), big, QString::fromLatin1(pair.b.name), bTarget });
                QString bLast;
                QStringList bSaid;
                if (ending.paced) {
                    bSaid = saidUntilDone(b, &bLast);
                    ASSERT_EQ(bLast, QStringLiteral("syncing"));
                }
                QStringList aArgs = mode.option;
                if (ending.killAt > 0)
                    aArgs << QStringLiteral("-killatwrite") << QString::number(ending.killAt);
                SecondProgram a(aArgs
                    + QStringList { QStringLiteral("window"), other, QString::fromLatin1(pair.a.name), aTarget });
                QString aLast;
                const QStringList aSaid = saidUntilDone(a, &aLast);
                a.finish();
                if (ending.paced)
                    b.go();
                bSaid += saidUntilDone(b, &bLast);
                EXPECT_EQ(bLast, QStringLiteral("done"));
                b.finish();

                EXPECT_TRUE(bSaid.contains(pair.b.success)) << bSaid.join(u'\n').toStdString();
                EXPECT_EQ(problems(bSaid).toStdString(), "");
                EXPECT_EQ(media(big), bigMedia);
                if (pair.b.copies) {
                    EXPECT_EQ(media(bTarget), bigMedia);
                }
                EXPECT_EQ(media(other), otherMedia);
                if (ending.killAt == 0) {
                    EXPECT_EQ(aLast, QStringLiteral("done"));
                    EXPECT_TRUE(aSaid.contains(pair.a.success)) << aSaid.join(u'\n').toStdString();
                    EXPECT_EQ(problems(aSaid).toStdString(), "");
                    if (pair.a.copies) {
                        EXPECT_EQ(media(aTarget), otherMedia);
                    }
                } else {
                    EXPECT_EQ(aLast, QStringLiteral("(no answer)"));
                    EXPECT_FALSE(QFileInfo::exists(aTarget));
                    // The killed window's lock file, which the user is told to
                    // remove where lock calls fail.
                    QFile::remove(zz::store::WriterLock::lockFileFor(other));
                }
                EXPECT_EQ(filesWithTwoNames(sandbox.path()), QStringList());
            }
        }
    }
    // The leftovers of the killed windows go at the next operation: their
    // writers are gone.
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        zz::CatalogPath = big;
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), "Compact Data Files ??\nData Compaction Successful");
        EXPECT_EQ(workFilesIn(sandbox.path()), QStringList());
        EXPECT_EQ(media(big), bigMedia);
    }
    EXPECT_EQ(names().filter(QStringLiteral("-lock")), QStringList());
}

// A work file is cleared only where its writer is gone: a free lock says
// so where locks work; where lock calls fail only the identity of its
// writer in its name can, and a file that carries none (the old fixed name)
// or another computer's stays, as does one whose lock file is there while
// nothing tells its writer's end.
TEST_F(WorkFiles, LeftoversAreClearedOnlyWhereTheirWriterIsGone)
{
    const QString other = file(QStringLiteral("other.cd"));
    makeCatalogue(other, QStringLiteral("other"), 3);
    makeCatalogue(path, QStringLiteral("disc"), 3);
    const auto plant = [this](const QString &name) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
    };
    const QString foreign = QStringLiteral("~Temp_cd.0123456789abcdef-1-1-00000000.~~~");
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        // A compaction killed at its first write leaves its own work file
        // and its lock file, and its window's.
        {
            SecondProgram killed(mode.option
                + QStringList { QStringLiteral("-killatwrite"), QStringLiteral("1"), QStringLiteral("compact"), other });
            killed.finish();
        }
        QFile::remove(zz::store::WriterLock::lockFileFor(other));
        const QStringList killed = workFilesIn(sandbox.path());
        ASSERT_EQ(killed.filter(QStringLiteral("-lock")).size(), 1) << killed.join(u' ').toStdString();
        plant(QStringLiteral("~Temp_cd.~~~"));
        plant(foreign);
        plant(foreign + QStringLiteral("-lock"));

        WithLockCall locks(mode.call);
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), "Compact Data Files ??\nData Compaction Successful");
        // The killed one's go; the old fixed name goes where its lock says
        // its writer is gone; another computer's stays behind its lock file.
        QStringList left { foreign, foreign + QStringLiteral("-lock") };
        if (mode.call)
            left.append(QStringLiteral("~Temp_cd.~~~"));
        EXPECT_EQ(workFilesIn(sandbox.path()), left);
        for (const QString &name : workFilesIn(sandbox.path()))
            QFile::remove(file(name));
    }
}

// A compaction killed at each of its steps, the locks working or failing:
// the catalogue holds its media under its one name, no file of the folder
// has two names, the kept file (when there) is a whole copy, and once the
// killed window's lock file is removed the next compaction runs.
TEST_F(WorkFiles, ACompactionKilledAtAnyStepLeavesNoSecondName)
{
    const QStringList contents = makeCatalogue(path, QStringLiteral("disc"), 6);
    int writes = 0;
    {
        SecondProgram counted({ QStringLiteral("-killatwrite"), QStringLiteral("1000000000"), QStringLiteral("window"),
            path, QStringLiteral("compact") });
        for (QString line = counted.line(); line != QLatin1String("done") && line != "(no answer)";
             line = counted.line())
            if (line.startsWith(QStringLiteral("writes ")))
                writes = line.mid(7).toInt();
    }
    ASSERT_GE(writes, 2);
    // Where names can be exchanged: the work file synced, the lock file
    // handed over, the names exchanged, the previous file renamed to the
    // kept name, the folder synced. Where they cannot, the previous file
    // copied and renamed to the kept name, then the work file renamed.
    const QStringList steps[] = {
        { QStringLiteral("-killatwrite"), QStringLiteral("1") },
        { QStringLiteral("-killatwrite"), QString::number(writes) },
        { QStringLiteral("-killatop"), QStringLiteral("sync"), QStringLiteral("1") },
        { QStringLiteral("-killatop"), QStringLiteral("exchange"), QStringLiteral("1") },
        { QStringLiteral("-killatop"), QStringLiteral("rename"), QStringLiteral("1") },
        { QStringLiteral("-killatop"), QStringLiteral("syncDir"), QStringLiteral("1") },
        { QStringLiteral("-noexchange"), QStringLiteral("-killatop"), QStringLiteral("keep"), QStringLiteral("1") },
        { QStringLiteral("-noexchange"), QStringLiteral("-killatop"), QStringLiteral("rename"), QStringLiteral("1") },
        { QStringLiteral("-noexchange"), QStringLiteral("-killatop"), QStringLiteral("rename"), QStringLiteral("2") },
        { QStringLiteral("-noexchange"), QStringLiteral("-killatop"), QStringLiteral("syncDir"), QStringLiteral("1") },
    };
    for (const LockMode &mode : kLockModes) {
        for (const QStringList &step : steps) {
            SCOPED_TRACE(std::string(mode.what) + ", killed at " + step.join(u' ').toStdString());
            const QByteArray before = bytes(path);
            {
                SecondProgram killed(
                    mode.option + step + QStringList { QStringLiteral("window"), path, QStringLiteral("compact") });
                QString last;
                saidUntilDone(killed, &last);
                EXPECT_EQ(last, QStringLiteral("(no answer)"));
                killed.finish();
            }
            EXPECT_EQ(filesWithTwoNames(sandbox.path()), QStringList());
            EXPECT_EQ(media(path), contents);
            if (QFile::exists(file(QStringLiteral("Discs.bak")))) {
                EXPECT_EQ(media(file(QStringLiteral("Discs.bak"))), contents);
            }
            // Where lock calls fail, a kill leaves the lock files of the
            // window's catalogue and of the kept name it held: the user
            // removes them, as the refusals say.
            QFile::remove(zz::store::WriterLock::lockFileFor(path));
            QFile::remove(zz::store::WriterLock::lockFileFor(file(QStringLiteral("Discs.bak"))));
            // Killed after the exchange: the file as it was lies under the
            // work name, and is kept (the name the compaction replaces
            // taken by its own previous file).
            bool earlier = false;
            for (const QString &name : workFilesIn(sandbox.path()))
                earlier = earlier || (bytes(file(name)) == before && bytes(path) != before);

            WithLockCall locks(mode.call);
            ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            basBackup::CompactDataFiles();
            const QStringList said = prompts(msg);
            ASSERT_EQ(said.size(), earlier ? 3 : 2) << said.join(u'\n').toStdString();
            EXPECT_EQ(said.first().toStdString(), "Compact Data Files ??");
            EXPECT_EQ(said.last().toStdString(), "Data Compaction Successful");
            zz::releaseCatalogue();
            if (earlier) {
                EXPECT_TRUE(said[1].contains(file(QStringLiteral("Discs.bak-2")))) << said[1].toStdString();
                EXPECT_EQ(bytes(file(QStringLiteral("Discs.bak-2"))), before);
                QFile::remove(file(QStringLiteral("Discs.bak-2")));
            }
            EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.bak"), QStringLiteral("Discs.cd") }));
            EXPECT_EQ(media(path), contents);
        }
    }
}

// Where lock calls fail, a compaction of an earlier build killed between
// putting its work file in place and handing the name's lock file over left
// its work file's lock file naming the catalogue, beside the catalogue's own.
// Once the user removes the catalogue's lock file as told, the catalogue
// opens for changes: the work file's lock file goes, as its name proves its
// writer gone. One whose writer cannot be told (made on another computer, or
// written by another process than the one the work name says, such as a
// window that opened the work file, killed) stays, and the refusal names it
// for the user to remove.
TEST_F(WorkFiles, AWorkFilesLockFileLeftNamingTheCatalogueGoesOnceItsWriterIsGone)
{
    WindowWording wording;
    const QStringList contents = makeCatalogue(path, QStringLiteral("disc"), 3);
    const QString catalogueLock = zz::store::WriterLock::lockFileFor(path);
    {
        SecondProgram killed({ QStringLiteral("-nolocks"), QStringLiteral("-killatop"), QStringLiteral("sync"),
            QStringLiteral("1"), QStringLiteral("window"), path, QStringLiteral("compact") });
        saidUntilDone(killed);
        killed.finish();
    }
    const QStringList work = workFilesIn(sandbox.path()).filter(QRegularExpression(QStringLiteral("\\.~~~$")));
    ASSERT_EQ(work.size(), 1) << workFilesIn(sandbox.path()).join(u' ').toStdString();
    const QString workLock = zz::store::WriterLock::lockFileFor(file(work.first()));
    ASSERT_TRUE(QFile::exists(workLock));
    // The earlier build's rename, without the hand-over that followed it.
    ASSERT_EQ(::rename(QFile::encodeName(file(work.first())).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_TRUE(QFile::remove(catalogueLock));

    WithLockCall locks(noLockManager);
    EXPECT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
    EXPECT_FALSE(QFile::exists(workLock));
    zz::releaseCatalogue();
    EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    EXPECT_EQ(media(path), contents);

    // Lock files naming the catalogue as one made here would, under work
    // names whose writer nothing proves gone with the lock file's own. No
    // process ever has a number past the kernel's limit (4194304).
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    char hostBuf[256] = {};
    ASSERT_EQ(::gethostname(hostBuf, sizeof hostBuf - 1), 0);
    const QByteArray host(hostBuf);
    const QString key = zz::store::workFileIdentity().section(u'-', 0, 0);
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    const struct {
        const char *what;
        QString writer; // the work name's identity
        QByteArray host, pid; // the lock file's writer
    } kept[] = {
        { "another computer's", QStringLiteral("0123456789abcdef-1-1"), "elsewhere", "1" },
        { "a gone writer's work name, written by another process", key + QStringLiteral("-4194305-1"), host,
            "4194306" },
        { "a gone writer's work name and number, another computer's", key + QStringLiteral("-4194305-1"),
            "elsewhere", "4194305" },
        { "a gone writer's number given again to a live process",
            key + u'-' + QString::fromLatin1(self) + QStringLiteral("-1"), host, self },
    };
    for (const auto &c : kept) {
        SCOPED_TRACE(c.what);
        const QString lock = file(QStringLiteral("~Temp_cd.%1-00000000.~~~-lock").arg(c.writer));
        {
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("Zozivo catalogue lock\nhost " + c.host + "\npid " + c.pid
                + "\ntaken 2026-01-01T00:00:00Z\nfile " + QByteArray::number(qulonglong(st.st_dev)) + ' '
                + QByteArray::number(qulonglong(st.st_ino)) + '\n');
        }
        QString lockFile;
        EXPECT_EQ(zz::holdCatalogue(path, &lockFile), zz::CatalogueHold::ForViewing);
        EXPECT_EQ(lockFile, lock);
        EXPECT_TRUE(zz::openElsewhereText(path, lockFile).contains(lock))
            << zz::openElsewhereText(path, lockFile).toStdString();
        zz::releaseCatalogue();
        EXPECT_TRUE(QFile::exists(lock));
        ASSERT_TRUE(QFile::remove(lock));
        EXPECT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
        zz::releaseCatalogue();
    }
}

// A second name left beside the catalogue (by an earlier build's compaction
// killed between its two steps): where lock calls fail, the window views it
// and every refusal names the other name where the user finds it; once that
// name is removed, the catalogue opens for changes. Where locks work, the
// next compaction leaves the kept file a copy of its own.
TEST_F(WorkFiles, ASecondNameLeftBesideTheCatalogueIsNamedInItsRefusal)
{
    WindowWording wording;
    const QStringList contents = makeCatalogue(path, QStringLiteral("disc"), 4);
    const QString bak = file(QStringLiteral("Discs.bak"));
    const auto linkBak = [&] {
        QFile::remove(bak);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(bak).constData()), 0);
    };
    linkBak();
    {
        WithLockCall locks(noLockManager);
        QString other;
        zz::store::Held why = zz::store::Held::None;
        EXPECT_EQ(zz::holdCatalogue(path, &other, &why), zz::CatalogueHold::ForViewing);
        EXPECT_EQ(why, zz::store::Held::SecondName);
        EXPECT_EQ(other, bak);
        EXPECT_TRUE(zz::secondNameText(path, other).endsWith(QStringLiteral(
            "so it opens here for viewing only. Its other name is Discs.bak, in the same folder: once that name is "
            "removed (the file stays under Discs.cd), it opens here for changes again.")))
            << zz::secondNameText(path, other).toStdString();
        zz::releaseCatalogue();
        // A change refused: the store's refusal carries the other name, and
        // the window's words name it.
        classData change { classData::NoOpen {} };
        try {
            change.OpenFiles(path);
            ADD_FAILURE() << "opened for changes";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::heldReason(e), zz::store::Held::SecondName);
            EXPECT_EQ(e.paths().value(1), bak);
            EXPECT_TRUE(e.description().contains(bak)) << e.description().toStdString();
            EXPECT_TRUE(zz::userErrorText(e).contains(QStringLiteral("Its other name is Discs.bak")))
                << zz::userErrorText(e).toStdString();
        }
        ASSERT_TRUE(QFile::remove(bak));
        EXPECT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
    }
    linkBak();
    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), "Compact Data Files ??\nData Compaction Successful");
    EXPECT_EQ(filesWithTwoNames(sandbox.path()), QStringList());
    EXPECT_EQ(media(bak), contents);
}

// Backup and Save As onto a target with a second name where lock calls
// fail: refused as a target, saying that nothing was written to it and why,
// naming its other name; never the words for opening it. Found before the
// copy, or made while the copy runs.
TEST_F(WorkFiles, ATargetWithASecondNameIsRefusedAsATarget)
{
    WindowWording wording;
    makeCatalogue(path, QStringLiteral("disc"), 4);
    const QString target = file(QStringLiteral("target.cd"));
    const QString twin = file(QStringLiteral("twin.cd"));
    makeCatalogue(target, QStringLiteral("theirs"), 2);
    const QByteArray theirs = bytes(target);
    struct LinkingHost : TestHost
    {
        QString from, to;
        void yield() override
        {
            TestHost::yield();
            if (yields == 2 && !from.isEmpty())
                ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
        }
    };
    const QString expected = QStringLiteral(
        "Nothing was written to target.cd, and it was not replaced: it has a second name (a hard link, or a mount of "
        "the file itself) on a disk that keeps no file locks, so a Zozivo window that opened it by the other name "
        "could not be kept from changing it at the same time. Choose another file, or remove its other name first. "
        "Its other name is twin.cd, in the same folder: once that name is removed (the file stays under target.cd), "
        "it can be replaced.");
    for (const bool duringCopy : { false, true }) {
        for (const bool saveAs : { false, true }) {
            SCOPED_TRACE(std::string(saveAs ? "save as" : "backup") + (duringCopy ? ", linked during the copy" : ""));
            QFile::remove(twin);
            LinkingHost window;
            if (duringCopy) {
                window.from = target;
                window.to = twin;
            } else {
                ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(twin).constData()), 0);
            }
            WithLockCall locks(noLockManager);
            dialogs.answer = target;
            msg.asked.clear();
            if (saveAs)
                EXPECT_EQ(basBackup::SaveAsDataFiles(), QString());
            else
                basBackup::BackupDataFiles();
            EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), expected.toStdString());
            EXPECT_EQ(bytes(target), theirs);
            EXPECT_EQ(workFilesIn(sandbox.path()), QStringList());
        }
    }
}

namespace
{

// The file system's side of a folder's leftovers: a name whose removal it
// refuses (another user's file), and a file number it hands out again to
// the next new file for as long as that number is free, as ext4 does with a
// freed one nine times of ten. The spare file stands for that number while
// it is free; a removal of the file that holds it frees it again.
struct FolderOps : zz::maint::IFileOps {
    FolderOps() { zz::maint::setFileOps(this); }
    ~FolderOps() override { zz::maint::setFileOps(nullptr); }
    FolderOps(const FolderOps &) = delete;
    FolderOps &operator=(const FolderOps &) = delete;
    static uint64_t inodeOf(const QString &p)
    {
        struct stat st {
        };
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? uint64_t(st.st_ino) : 0;
    }
    bool remove(const QString &p) override
    {
        if (p == undeletable) {
            errno = EACCES;
            return false;
        }
        if (!spare.isEmpty() && spareIno != 0 && inodeOf(p) == spareIno)
            return ::rename(QFile::encodeName(p).constData(), QFile::encodeName(spare).constData()) == 0;
        return IFileOps::remove(p);
    }
    int createNew(const QString &p) override
    {
        if (spare.isEmpty() || !QFileInfo::exists(spare))
            return IFileOps::createNew(p);
        if (::renameat2(AT_FDCWD, QFile::encodeName(spare).constData(), AT_FDCWD,
                QFile::encodeName(p).constData(), RENAME_NOREPLACE)
            != 0)
            return -1;
        return ::open(QFile::encodeName(p).constData(), O_RDWR | O_CLOEXEC);
    }
    QString undeletable;
    QString spare;
    uint64_t spareIno = 0;
};

// A lock file left by a writer of the file numbered `ino` on `dev`, as it
// wrote it; written now.
void writeLockFileNaming(const QString &lockFile, uint64_t dev, uint64_t ino)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    QFile f(lockFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Zozivo catalogue lock\nhost " + QByteArray(host)
        + "\npid 4321\ntaken 2026-01-02T03:04:05Z\nfile " + QByteArray::number(qulonglong(dev)) + " "
        + QByteArray::number(qulonglong(ino)) + "\n");
}

// The name of the work file a compaction killed at its first write left:
// its writer is gone, as its name tells.
QString deadWritersWorkFile(const QString &catalogue)
{
    const QString folder = QFileInfo(catalogue).absolutePath();
    const QStringList before = workFilesIn(folder);
    {
        SecondProgram killed(
            { QStringLiteral("-killatwrite"), QStringLiteral("1"), QStringLiteral("compact"), catalogue });
        killed.finish();
    }
    QStringList left = workFilesIn(folder);
    for (const QString &name : before)
        left.removeAll(name);
    // The lock files it left (its window's, its work file's): only the work
    // file's name is wanted.
    QFile::remove(zz::store::WriterLock::lockFileFor(catalogue));
    for (const QString &name : QStringList(left)) {
        if (name.endsWith(QLatin1String("-lock"))) {
            QFile::remove(QDir(folder).filePath(name));
            left.removeAll(name);
        }
    }
    if (left.size() != 1)
        return QString();
    QFile::remove(QDir(folder).filePath(left.first()));
    return left.first();
}

void plantFile(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("left over");
}

const struct Operation {
    const char *what;
    void (*run)();
    QString success;
} kOperations[] = {
    { "compact", [] { basBackup::CompactDataFiles(); }, QStringLiteral("Data Compaction Successful") },
    { "backup", [] { basBackup::BackupDataFiles(); }, QStringLiteral("Data Backup Successful") },
    { "save as", [] { basBackup::SaveAsDataFiles(); }, QStringLiteral("Data SaveAs Successful") },
};

} // namespace

// What a gone writer left that this user cannot remove, or that is no file
// at all, never stops the next operation in the folder: a folder under its
// lock file's name, its work file where the file system refuses its removal,
// and a stale lock file that names the file number the file system hands to
// the next new file. Compact, Backup and Save As each succeed at once, the
// locks working or failing; what could not be removed stays as it was.
TEST_F(WorkFiles, ALeftoverThatCannotBeRemovedIsPassedOver)
{
    const QString other = file(QStringLiteral("other.cd"));
    makeCatalogue(other, QStringLiteral("other"), 2);
    const QStringList contents = makeCatalogue(path, QStringLiteral("disc"), 3);
    const QString dead = deadWritersWorkFile(other);
    ASSERT_FALSE(dead.isEmpty()) << names().join(u' ').toStdString();
    const QString work = file(dead);
    const QString stale = file(QStringLiteral("Gone.cd-lock"));
    enum class Leftover { FolderUnderItsLockFile, Undeletable, StaleLockFile };
    const struct {
        const char *what;
        Leftover leftover;
    } cases[] = {
        { "a folder under a dead writer's lock file name", Leftover::FolderUnderItsLockFile },
        { "a dead writer's work file this user may not delete", Leftover::Undeletable },
        { "a stale lock file naming the file number handed out next", Leftover::StaleLockFile },
    };
    int round = 0;
    for (const LockMode &mode : kLockModes) {
        for (const auto &c : cases) {
            for (const Operation &op : kOperations) {
                SCOPED_TRACE(std::string(mode.what) + ", " + c.what + ", " + op.what);
                FolderOps ops;
                switch (c.leftover) {
                case Leftover::FolderUnderItsLockFile:
                    plantFile(work);
                    ASSERT_TRUE(
                        QDir().mkpath(zz::store::WriterLock::lockFileFor(work) + QStringLiteral("/inside")));
                    break;
                case Leftover::Undeletable:
                    plantFile(work);
                    ops.undeletable = work;
                    break;
                case Leftover::StaleLockFile: {
                    ops.spare = file(QStringLiteral("spare/number"));
                    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("spare"))));
                    plantFile(ops.spare);
                    struct stat st {
                    };
                    ASSERT_EQ(::stat(QFile::encodeName(ops.spare).constData(), &st), 0);
                    ops.spareIno = uint64_t(st.st_ino);
                    writeLockFileNaming(stale, uint64_t(st.st_dev), uint64_t(st.st_ino));
                    break;
                }
                }
                const QString target = file(QStringLiteral("copy %1.cd").arg(++round));
                {
                    WithLockCall locks(mode.call);
                    zz::CatalogPath = path;
                    dialogs.answer = target;
                    msg.asked.clear();
                    msg.answer(zz::ResultYes);
                    op.run();
                }
                zz::CatalogPath = path;
                const QStringList said = prompts(msg);
                EXPECT_FALSE(said.isEmpty());
                EXPECT_EQ(said.value(said.size() - 1).toStdString(), op.success.toStdString());
                EXPECT_EQ(problems(said).toStdString(), "");
                EXPECT_EQ(media(path), contents);
                if (QString::fromLatin1(op.what) != QLatin1String("compact")) {
                    EXPECT_TRUE(QFileInfo::exists(target));
                    if (QFileInfo::exists(target)) {
                        EXPECT_EQ(media(target), contents);
                    }
                }
                switch (c.leftover) {
                case Leftover::FolderUnderItsLockFile:
                    // The work file was its gone writer's; the folder is
                    // nobody's work file and stays.
                    EXPECT_FALSE(QFileInfo::exists(work));
                    EXPECT_TRUE(QFileInfo(zz::store::WriterLock::lockFileFor(work)).isDir());
                    QDir(zz::store::WriterLock::lockFileFor(work)).removeRecursively();
                    break;
                case Leftover::Undeletable:
                    EXPECT_TRUE(QFileInfo::exists(work));
                    QFile::remove(work);
                    break;
                case Leftover::StaleLockFile:
                    QFile::remove(stale);
                    QDir(file(QStringLiteral("spare"))).removeRecursively();
                    break;
                }
                EXPECT_EQ(workFilesIn(sandbox.path()), QStringList());
                EXPECT_EQ(names().filter(QStringLiteral("-lock")), QStringList());
                QFile::remove(target);
                QFile::remove(file(QStringLiteral("Discs.bak")));
            }
        }
    }
}

// A name that only begins as a work file's does (one more line feed at its
// end) is nobody's work file: it stays, whatever its writer's name says.
TEST_F(WorkFiles, ANameWithMoreAfterAWorkFilesIsNoLeftover)
{
    const QString other = file(QStringLiteral("other.cd"));
    makeCatalogue(other, QStringLiteral("other"), 2);
    const QStringList contents = makeCatalogue(path, QStringLiteral("disc"), 3);
    const QString dead = deadWritersWorkFile(other);
    ASSERT_FALSE(dead.isEmpty()) << names().join(u' ').toStdString();
    const QStringList planted { QStringLiteral("~Temp_cd.~~~\n"), dead + QLatin1Char('\n') };
    for (const QString &name : planted)
        plantFile(file(name));
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        msg.asked.clear();
        msg.answer(zz::ResultYes);
        basBackup::CompactDataFiles();
        EXPECT_EQ(
            prompts(msg).join(u'\n').toStdString(), "Compact Data Files ??\nData Compaction Successful");
        for (const QString &name : planted)
            EXPECT_TRUE(QFileInfo::exists(file(name))) << name.toStdString();
        EXPECT_EQ(media(path), contents);
    }
}

// A catalogue under a work file's name whose writer is gone, no copy made
// from it beside it (what a compaction killed after its exchange leaves once
// the catalogue made from it is moved away), with a change of it cut off and
// its journal beside it, or whole without one. Compact, Backup and Save As
// of the catalogue beside it leave it and its journal as they are and say in
// one box where it lies; their own work is done and told as ever.
TEST_F(WorkFiles, ACatalogueUnderAWorkNameStaysWithItsJournalAndIsTold)
{
    const QString source = file(QStringLiteral("source.cd"));
    makeCatalogue(source, QStringLiteral("source"), 2);
    const QStringList contents = makeCatalogue(path, QStringLiteral("disc"), 3);
    const QString dead = deadWritersWorkFile(source);
    ASSERT_FALSE(dead.isEmpty()) << names().join(u' ').toStdString();
    const QString lost = file(dead), lostJournal = lost + QStringLiteral("-journal");
    const QString moved = file(QStringLiteral("moved.cd"));
    // A change of `moved` cut off by a kill at a write after its journal is
    // whole and before its end; false when no write did.
    const auto cutOff = [&] {
        const QByteArray whole = bytes(moved);
        for (int at = 2; at < 40; ++at) {
            SecondProgram killed({ QStringLiteral("-killatwrite"), QString::number(at), QStringLiteral("addmedia"),
                moved, QStringLiteral("1") });
            killed.finish();
            QFile::remove(zz::store::WriterLock::lockFileFor(moved));
            if (QFileInfo::exists(moved + QStringLiteral("-journal")) && bytes(moved) != whole)
                return true;
            QFile::remove(moved + QStringLiteral("-journal"));
        }
        return false;
    };
    int round = 0;
    for (const bool withJournal : { false, true }) {
        for (const Operation &op : kOperations) {
            SCOPED_TRACE(std::string(op.what) + (withJournal ? ", a change cut off" : ", whole"));
            for (const QString &name : names())
                if (name != QFileInfo(path).fileName() && name != QFileInfo(source).fileName())
                    QFile::remove(file(name));
            makeCatalogue(moved, QStringLiteral("moved"), 2);
            if (withJournal) {
                ASSERT_TRUE(cutOff());
            }
            ASSERT_TRUE(QFile::rename(moved, lost));
            if (withJournal) {
                ASSERT_TRUE(QFile::rename(moved + QStringLiteral("-journal"), lostJournal));
            }
            const QByteArray was = bytes(lost), journal = bytes(lostJournal);
            const QString target = file(QStringLiteral("copy %1.cd").arg(++round));
            zz::CatalogPath = path;
            dialogs.answer = target;
            msg.asked.clear();
            msg.answer(zz::ResultYes);
            op.run();
            const QStringList said = prompts(msg);
            EXPECT_EQ(said.value(said.size() - 1).toStdString(), op.success.toStdString());
            EXPECT_EQ(said.filter(lost).size(), 1) << said.join(u'\n').toStdString();
            EXPECT_EQ(bytes(lost), was);
            EXPECT_EQ(QFileInfo::exists(lostJournal), withJournal);
            EXPECT_EQ(bytes(lostJournal), journal);
            EXPECT_EQ(media(path), contents);
            if (HasFailure())
                return;
        }
    }
}

// A second window holds Discs.bak, the compaction's kept name, open for
// changes (through its own lock, or where lock calls fail, its lock file):
// a compaction of Discs.cd, where names can be exchanged or not, replaces
// nothing and says in a plain box which catalogue is held; the second
// window's catalogue keeps its name, its bytes and its next change.
TEST_F(WorkFiles, AKeptNameAnotherWindowHoldsIsNeverReplaced)
{
    WindowWording wording;
    makeCatalogue(path, QStringLiteral("disc"), 3);
    const QString bak = file(QStringLiteral("Discs.bak"));
    const QStringList theirs = makeCatalogue(bak, QStringLiteral("theirs"), 2);
    for (const LockMode &mode : kLockModes) {
        for (const bool exchange : { true, false }) {
            SCOPED_TRACE(std::string(mode.what) + (exchange ? ", names exchanged" : ", a kept copy"));
            const QByteArray ours = bytes(path), held = bytes(bak);
            SecondProgram other(mode.option + QStringList { QStringLiteral("holdedit"), bak });
            ASSERT_EQ(other.line(), QStringLiteral("changes"));
            {
                WithLockCall locks(mode.call);
                ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
                FailingFileOps ops;
                ops.noExchange = !exchange;
                msg.asked.clear();
                msg.answer(zz::ResultYes);
                basBackup::CompactDataFiles();
                const QString said = prompts(msg).join(u'\n');
                // Where lock calls fail, only its lock file tells, and it
                // cannot tell whether the window is still there.
                const QString held = mode.call
                    ? QStringLiteral("Discs.bak may be open for changes in another Zozivo window (its lock file %1 "
                                     "says so), and")
                          .arg(zz::store::WriterLock::lockFileFor(bak))
                    : QStringLiteral("Discs.bak is open for changes in another Zozivo window, and");
                EXPECT_TRUE(said.contains(held + QStringLiteral(" Discs.cd keeps its previous file under that name, "
                                                                "so nothing was replaced")))
                    << said.toStdString();
                EXPECT_EQ(problems(prompts(msg)).toStdString(), "");
                EXPECT_FALSE(said.contains(QStringLiteral("Successful"))) << said.toStdString();
                EXPECT_EQ(ops.exchanges + ops.keeps, 0);
            }
            EXPECT_EQ(bytes(path), ours);
            EXPECT_EQ(bytes(bak), held);
            other.go();
            EXPECT_EQ(other.line(), QStringLiteral("committed"));
            other.go();
            other.finish();
            EXPECT_EQ(media(bak), theirs);
            EXPECT_EQ(workFilesIn(sandbox.path()), QStringList());
            EXPECT_EQ(names().filter(QStringLiteral("-lock")), QStringList());
        }
    }
}

// A compaction or an upgrade killed at each of its steps; then a
// compaction, a backup or Save As in the folder, the locks working or
// failing. No catalogue is removed: the file as it was before the killed
// operation is still in the folder, byte for byte; where it lay under a work
// name (killed after the exchange), it has its kept name, or the first free
// name after it, and a box said which.
TEST_F(WorkFiles, NoCleanupAfterAKilledCompactionOrUpgradeRemovesACatalogue)
{
    const QStringList compactSteps[] = {
        { QStringLiteral("-killatwrite"), QStringLiteral("1") },
        { QStringLiteral("-killatop"), QStringLiteral("exchange"), QStringLiteral("1") },
        { QStringLiteral("-killatop"), QStringLiteral("rename"), QStringLiteral("1") },
        { QStringLiteral("-noexchange"), QStringLiteral("-killatop"), QStringLiteral("rename"), QStringLiteral("1") },
        { QStringLiteral("-noexchange"), QStringLiteral("-killatop"), QStringLiteral("rename"), QStringLiteral("2") },
    };
    const QStringList upgradeSteps[] = {
        { QStringLiteral("-killatop"), QStringLiteral("rename"), QStringLiteral("1") },
    };
    const QString target = file(QStringLiteral("Copy.cd"));
    const auto clearFolder = [&] {
        for (const QString &name : QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(file(name));
    };
    const auto holding = [&](const QByteArray &b) {
        QStringList with;
        for (const QString &name : names())
            if (bytes(file(name)) == b)
                with << name;
        return with;
    };
    for (const LockMode &mode : kLockModes) {
        for (const bool upgrade : { false, true }) {
            for (const QStringList &step : upgrade ? QList<QStringList>(std::begin(upgradeSteps), std::end(upgradeSteps))
                                                   : QList<QStringList>(std::begin(compactSteps), std::end(compactSteps))) {
                for (const Operation &op : kOperations) {
                    SCOPED_TRACE(std::string(mode.what) + ", " + (upgrade ? "upgrade" : "compaction") + " killed at "
                        + step.join(u' ').toStdString() + ", then " + op.what);
                    clearFolder();
                    if (upgrade) {
                        V11Builder b;
                        b.addCd({ QStringLiteral("Old CD"), QString(), QString(), QString(), 1, 2, 0, 0, 40000, 5, 0 });
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        f.write(b.bytes());
                    } else {
                        makeCatalogue(path, QStringLiteral("disc"), 3);
                    }
                    const QByteArray original = bytes(path);
                    {
                        SecondProgram killed(mode.option + step
                            + QStringList { QStringLiteral("window"), path,
                                upgrade ? QStringLiteral("upgrade") : QStringLiteral("compact") });
                        QString last;
                        saidUntilDone(killed, &last);
                        ASSERT_EQ(last, QStringLiteral("(no answer)"));
                        killed.finish();
                    }
                    QFile::remove(zz::store::WriterLock::lockFileFor(path));
                    // Only there: killed after the exchange.
                    const bool underWorkName
                        = holding(original).filter(QRegularExpression(QStringLiteral("^~Temp_cd"))).size() == 1
                        && !holding(original).contains(QStringLiteral("Discs.cd"));
                    {
                        WithLockCall locks(mode.call);
                        ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
                        msg.asked.clear();
                        msg.answer(zz::ResultYes);
                        dialogs.answer = target;
                        zz::ProgramSettings.lNotifyCompact = zz::ProgramSettings.lNotifyBackup
                            = zz::ProgramSettings.lNotifySaveAs = true;
                        op.run();
                    }
                    const QString said = prompts(msg).join(u'\n');
                    const QStringList kept = holding(original);
                    EXPECT_FALSE(kept.isEmpty()) << names().join(u' ').toStdString() << "\n" << said.toStdString();
                    if (underWorkName) {
                        const QString keptAs = upgrade ? QStringLiteral("Discs.v11")
                            : op.what == std::string("compact")    ? QStringLiteral("Discs.bak-2")
                                                                   : QStringLiteral("Discs.bak");
                        EXPECT_TRUE(kept.contains(keptAs)) << kept.join(u' ').toStdString();
                        EXPECT_TRUE(said.contains(file(keptAs))) << said.toStdString();
                        // The kept name was free: passed over only as the
                        // compaction under way keeps the catalogue there.
                        if (keptAs.endsWith(QStringLiteral("-2"))) {
                            EXPECT_TRUE(said.contains(QStringLiteral("kept the previous catalog as Discs.bak, and this "
                                                                     "operation puts another file under that name")))
                                << said.toStdString();
                            EXPECT_FALSE(said.contains(QStringLiteral("taken"))) << said.toStdString();
                        }
                    }
                    if (!upgrade) {
                        EXPECT_EQ(said.split(u'\n').value(said.count(u'\n')).toStdString(),
                            op.success.toStdString());
                    }
                    EXPECT_EQ(problems(prompts(msg)).toStdString(), "");
                    EXPECT_EQ(workFilesIn(sandbox.path()), QStringList());
                }
            }
        }
    }
}

// Where names cannot be exchanged, an upgrade keeps the older file by a copy
// of its own; killed before that copy takes the kept name, or while it was
// being written (the copy cut off), it leaves the copy under a work name
// while the older file is still in place. The next cleanup removes that
// copy without a word when every byte of it is the start of the file in
// place; when it is not (the file in place changed since), it may hold what
// nothing else does, and is kept as "Recovered catalog.v11" with a box that
// says why. Whether the locks work or fail.
TEST_F(WorkFiles, AnUpgradeKilledWhileItKeptTheOlderFileByACopyLeavesNoDuplicate)
{
    const auto older = [](const QString &name) {
        V11Builder b;
        b.addCd({ name, QString(), QString(), QString(), 1, 2, 0, 0, 40000, 5, 0 });
        return b.bytes();
    };
    const QString recovered = file(QStringLiteral("Recovered catalog.v11"));
    const QByteArray original = older(QStringLiteral("Old CD"));
    for (const LockMode &mode : kLockModes) {
        for (const qsizetype copied : { original.size(), original.size() - 1 }) {
            for (const bool changedSince : { false, true }) {
                SCOPED_TRACE(std::string(mode.what) + ", " + std::to_string(copied) + " of "
                    + std::to_string(original.size()) + " bytes copied"
                    + (changedSince ? ", the file in place changed since" : ""));
                for (const QString &name : QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
                    QFile::remove(file(name));
                {
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(original);
                }
                {
                    SecondProgram killed(mode.option
                        + QStringList { QStringLiteral("-noexchange"), QStringLiteral("-killatop"),
                            QStringLiteral("rename"), QStringLiteral("1"), QStringLiteral("window"), path,
                            QStringLiteral("upgrade") });
                    QString last;
                    saidUntilDone(killed, &last);
                    ASSERT_EQ(last, QStringLiteral("(no answer)"));
                    killed.finish();
                }
                QFile::remove(zz::store::WriterLock::lockFileFor(path));
                // The kill point: the older file in place, its copy under a
                // work name (beside the upgraded copy's), nothing under the
                // kept name.
                ASSERT_EQ(bytes(path), original);
                QStringList copies;
                for (const QString &name : workFilesIn(sandbox.path()))
                    if (bytes(file(name)) == original)
                        copies << name;
                ASSERT_EQ(copies.size(), 1) << names().join(u' ').toStdString();
                ASSERT_FALSE(QFile::exists(file(QStringLiteral("Discs.v11"))));
                ASSERT_TRUE(QFile::resize(file(copies.first()), copied));
                const QByteArray inPlace = changedSince ? older(QStringLiteral("Another CD")) : original;
                if (changedSince) {
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(inPlace);
                }

                WithLockCall locks(mode.call);
                msg.asked.clear();
                zz::ProgramSettings.lNotifyUpgrade = true;
                EXPECT_TRUE(basBackup::UpgradeDataFiles(false));
                const QStringList said = prompts(msg);
                EXPECT_EQ(problems(said).toStdString(), "");
                EXPECT_EQ(workFilesIn(sandbox.path()), QStringList());
                EXPECT_EQ(bytes(file(QStringLiteral("Discs.v11"))), inPlace);
                EXPECT_EQ(said.last().toStdString(), "Data Upgrade Successful");
                const QString told = said.filter(QStringLiteral("older format was found")).join(u'\n');
                if (changedSince) {
                    EXPECT_EQ(bytes(recovered), original.left(copied));
                    EXPECT_TRUE(told.contains(recovered)) << said.join(u'\n').toStdString();
                    EXPECT_TRUE(told.contains(QStringLiteral("may hold what the upgrade could not carry over")))
                        << told.toStdString();
                } else {
                    EXPECT_FALSE(QFile::exists(recovered));
                    EXPECT_EQ(told.toStdString(), "");
                    EXPECT_EQ(said.size(), 2) << said.join(u'\n').toStdString(); // what was lost, and done
                }
                EXPECT_EQ(names(), changedSince
                        ? (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.v11"),
                              QStringLiteral("Recovered catalog.v11") })
                        : (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.v11") }));
            }
        }
    }
}

namespace
{

int64_t changeTimeOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

} // namespace

// A compaction of Discs.cd killed between its exchange and its rename left
// the catalogue as it was under its work name; a Backup of that same state
// lies beside it, made (or renamed) nearer in time to the exchange. The
// next operation keeps the earlier catalogue for the catalogue made from it
// that the operation is about, never after the Backup: as Discs.bak, or
// Discs.bak-2 where the compaction under way puts Discs.cd there, with
// words that say so; where the operation is about neither, nothing tells
// which it was kept for, and it takes a name of its own with words that say
// that. Whether the locks work or fail.
TEST_F(WorkFiles, AnEarlierCatalogueIsKeptForTheCatalogueTheOperationIsAboutNeverForABackupBesideIt)
{
    const QString earlier = file(QStringLiteral("Earlier.cd"));
    const QString backup = file(QStringLiteral("Backup.cd")); // sorted before Discs.cd
    const QString other = file(QStringLiteral("Other.cd"));
    makeCatalogue(other, QStringLiteral("other"), 2);
    const QString dead = deadWritersWorkFile(other);
    ASSERT_FALSE(dead.isEmpty()) << names().join(u' ').toStdString();
    const struct Case {
        const char *what;
        QString catalogue;
        void (*run)();
        QString keptAs;
        QStringList words;
    } cases[] = {
        { "compact Discs.cd", path, [] { basBackup::CompactDataFiles(); }, QStringLiteral("Discs.bak-2"),
            { QStringLiteral("An earlier compaction of Discs.cd was cut off before it kept the previous catalog as "
                             "Discs.bak, and this operation puts another file under that name."),
                QStringLiteral("was kept as %1.").arg(file(QStringLiteral("Discs.bak-2"))) } },
        { "back up Discs.cd", path, [] { basBackup::BackupDataFiles(); }, QStringLiteral("Discs.bak"),
            { QStringLiteral("An earlier compaction of Discs.cd was cut off before it kept the previous catalog as "
                             "%1. That catalog, found under the work name %2, now has that name.")
                    .arg(file(QStringLiteral("Discs.bak")), dead) } },
        { "compact Other.cd", other, [] { basBackup::CompactDataFiles(); }, QStringLiteral("Recovered catalog.bak"),
            { QStringLiteral("was kept as %1: the catalogs Backup.cd, Discs.cd were each made from it, and nothing "
                             "tells for which of them it was kept.")
                    .arg(file(QStringLiteral("Recovered catalog.bak"))) } },
    };
    for (const LockMode &mode : kLockModes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(mode.what) + ", " + c.what);
            for (const QString &name : names())
                if (name != QLatin1String("Other.cd"))
                    QFile::remove(file(name));
            makeCatalogue(earlier, QStringLiteral("disc"), 3);
            const QByteArray original = bytes(earlier);
            // Discs.cd and Backup.cd, both made from the earlier catalogue.
            zz::CatalogPath = earlier;
            ASSERT_EQ(zz::holdCatalogue(earlier), zz::CatalogueHold::ForChanges);
            zz::ProgramSettings.lNotifyBackup = false;
            for (const QString &copy : { path, backup }) {
                dialogs.answer = copy;
                basBackup::BackupDataFiles();
            }
            zz::releaseCatalogue();
            ASSERT_TRUE(QFile::exists(path) && QFile::exists(backup)) << names().join(u' ').toStdString();
            {
                WithLockCall locks(mode.call);
                zz::CatalogPath = c.catalogue;
                ASSERT_EQ(zz::holdCatalogue(c.catalogue), zz::CatalogueHold::ForChanges);
                // The Backup's change time is the nearer to the exchange.
                for (int i = 0; i < 1000000 && changeTimeOf(backup) <= changeTimeOf(path); ++i) {
                    ASSERT_TRUE(QFile::rename(backup, backup + QStringLiteral(".x")));
                    ASSERT_TRUE(QFile::rename(backup + QStringLiteral(".x"), backup));
                }
                ASSERT_GT(changeTimeOf(backup), changeTimeOf(path));
                ASSERT_EQ(::rename(QFile::encodeName(earlier).constData(), QFile::encodeName(file(dead)).constData()), 0);
                msg.asked.clear();
                msg.answer(zz::ResultYes);
                dialogs.answer = file(QStringLiteral("Copy.cd"));
                zz::ProgramSettings.lNotifyCompact = zz::ProgramSettings.lNotifyBackup = true;
                c.run();
            }
            zz::CatalogPath = path;
            const QString said = prompts(msg).join(u'\n');
            EXPECT_EQ(bytes(file(c.keptAs)), original) << names().join(u' ').toStdString();
            for (const QString &words : c.words)
                EXPECT_TRUE(said.contains(words)) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("of Backup.cd"))) << said.toStdString();
            EXPECT_EQ(problems(prompts(msg)).toStdString(), "");
            EXPECT_EQ(workFilesIn(sandbox.path()), QStringList());
        }
    }
}

// An older-format catalogue lies under the upgrade's old fixed work name
// (Discs.cd.~cd), left by an earlier build's upgrade. The next upgrade never
// takes it for a copy of itself: one that holds the very bytes of the file
// being upgraded goes without a word, another is kept with a box that says
// where. Where lock calls fail, nothing tells that its writer is gone, and
// it stays as it is.
TEST_F(WorkFiles, AnOlderCatalogueUnderTheUpgradesOldWorkNameIsNeverComparedWithItself)
{
    const auto older = [](const QString &name) {
        V11Builder b;
        b.addCd({ name, QString(), QString(), QString(), 1, 2, 0, 0, 40000, 5, 0 });
        return b.bytes();
    };
    const QString oldWork = file(QStringLiteral("Discs.cd.~cd"));
    const QString recovered = file(QStringLiteral("Recovered catalog.v11"));
    for (const LockMode &mode : kLockModes) {
        for (const bool same : { false, true }) {
            SCOPED_TRACE(std::string(mode.what) + (same ? ", the same bytes as Discs.cd" : ", another catalogue"));
            for (const QString &name : names())
                QFile::remove(file(name));
            const QByteArray inPlace = older(QStringLiteral("Old CD"));
            const QByteArray left = same ? inPlace : older(QStringLiteral("Left CD"));
            for (const auto &[to, content] : { std::pair { path, inPlace }, std::pair { oldWork, left } }) {
                QFile f(to);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(content);
            }
            WithLockCall locks(mode.call);
            msg.asked.clear();
            zz::ProgramSettings.lNotifyUpgrade = true;
            EXPECT_TRUE(basBackup::UpgradeDataFiles(false));
            const QStringList said = prompts(msg);
            EXPECT_EQ(problems(said).toStdString(), "");
            EXPECT_EQ(bytes(file(QStringLiteral("Discs.v11"))), inPlace);
            const QString told = said.filter(QStringLiteral("older format was found")).join(u'\n');
            if (mode.call) {
                EXPECT_EQ(bytes(oldWork), left);
                EXPECT_EQ(told.toStdString(), "");
            } else if (same) {
                EXPECT_FALSE(QFile::exists(oldWork));
                EXPECT_EQ(told.toStdString(), "");
            } else {
                EXPECT_EQ(bytes(recovered), left);
                EXPECT_TRUE(told.contains(QStringLiteral("under the work name Discs.cd.~cd"))
                    && told.contains(recovered))
                    << said.join(u'\n').toStdString();
            }
        }
    }
}

namespace
{

// A disk that keeps neither lasting inode numbers nor birth times (exFAT,
// NFS) while it lives, where `on`.
struct WithoutLastingIds
{
    explicit WithoutLastingIds(bool on) { zz::store::CatalogFile::setNoLastingIds(on); }
    ~WithoutLastingIds() { zz::store::CatalogFile::setNoLastingIds(false); }
};

} // namespace

// A user's copy of the catalogue under a work name (one whose writer is
// gone, and an old fixed one): while it is byte for byte the catalogue it
// was copied from, it holds nothing that catalogue does not, and the next
// Compact, Backup or Save As removes it; once the catalogue changed, it holds
// the catalogue as it was, and stays as it is, named in the one box, the
// operation successful. The locks working or failing.
TEST_F(WorkFiles, AUsersCopyUnderAWorkNameGoesOnlyWhileItIsTheCatalogueByteForByte)
{
    const QString source = file(QStringLiteral("source.cd"));
    makeCatalogue(source, QStringLiteral("source"), 2);
    const QString dead = deadWritersWorkFile(source);
    ASSERT_FALSE(dead.isEmpty()) << names().join(u' ').toStdString();
    QFile::remove(source);
    int round = 0;
    for (const LockMode &mode : kLockModes) {
        for (const QString &name : { dead, QStringLiteral("~Temp_cd.~~~") }) {
            for (const bool changedSince : { false, true }) {
                for (const Operation &op : kOperations) {
                    SCOPED_TRACE(std::string(mode.what) + ", " + name.toStdString() + ", " + op.what
                        + (changedSince ? ", the catalogue changed since the copy" : ", the catalogue as copied"));
                    for (const QString &n : names())
                        QFile::remove(file(n));
                    makeCatalogue(path, QStringLiteral("disc"), 3);
                    const QString copy = file(name);
                    ASSERT_TRUE(QFile::copy(path, copy));
                    if (changedSince) {
                        classData d { classData::NoOpen {} };
                        ASSERT_TRUE(d.OpenFiles(path));
                        zz::store::Transaction tx(d);
                        addMedium(d, QStringLiteral("Later"), 0, 2);
                        tx.commit();
                    }
                    zz::store::CatalogFile::flushAll();
                    const QByteArray was = bytes(copy);
                    WithLockCall locks(mode.call);
                    ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
                    zz::CatalogPath = path;
                    dialogs.answer = file(QStringLiteral("copy %1.cd").arg(++round));
                    msg.asked.clear();
                    msg.answer(zz::ResultYes);
                    op.run();
                    const QStringList said = prompts(msg);
                    EXPECT_EQ(said.value(said.size() - 1).toStdString(), op.success.toStdString());
                    EXPECT_EQ(problems(said).toStdString(), "");
                    // Where lock calls fail, only a name with its writer's
                    // identity tells that its writer is gone: one that does
                    // not stays, and is told where it may hold what no
                    // other file holds.
                    if (changedSince || (mode.call && name != dead)) {
                        EXPECT_EQ(bytes(copy), was);
                        EXPECT_EQ(said.filter(copy).size(), changedSince ? 1 : 0) << said.join(u'\n').toStdString();
                    } else {
                        EXPECT_FALSE(QFileInfo::exists(copy));
                        EXPECT_EQ(said.filter(copy).size(), 0) << said.join(u'\n').toStdString();
                    }
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

// A compaction or a backup killed at each of its writes, or just after its
// copy's journal went and before its marker did, on a disk with lasting
// numbers and on one without them or birth times (exFAT), the locks working
// or failing: the next compaction in the folder, of another catalogue (whose
// opening never looks at the first one's markers), removes what the killed
// one left, its work file, its journal and its marker, and says only that it
// is done.
TEST_F(WorkFiles, AWorkFileKilledAtAnyWriteGoesWithItsJournalAndMarker)
{
    makeCatalogue(path, QStringLiteral("disc"), 3);
    const QString other = file(QStringLiteral("other.cd"));
    makeCatalogue(other, QStringLiteral("other"), 2);
    const QString target = file(QStringLiteral("Copy.cd"));
    int writes = 0;
    {
        SecondProgram counted({ QStringLiteral("-killatwrite"), QStringLiteral("1000000000"), QStringLiteral("window"),
            path, QStringLiteral("compact") });
        for (QString line = counted.line(); line != QLatin1String("done") && line != "(no answer)";
             line = counted.line())
            if (line.startsWith(QStringLiteral("writes ")))
                writes = line.mid(7).toInt();
    }
    ASSERT_GE(writes, 2);
    for (const LockMode &mode : kLockModes) {
        for (const bool noIds : { false, true }) {
            for (const char *what : { "compact", "backup" }) {
                for (int at = 1; at <= writes + 1; ++at) {
                    const QStringList kill = at <= writes
                        ? QStringList { QStringLiteral("-killatwrite"), QString::number(at) }
                        : QStringList { QStringLiteral("-killafterremove"), QStringLiteral("1") };
                    SCOPED_TRACE(std::string(mode.what) + (noIds ? ", no lasting numbers, " : ", lasting numbers, ")
                        + what + " killed at " + kill.join(u' ').toStdString());
                    for (const QString &name : names())
                        if (name != QStringLiteral("Discs.cd") && name != QStringLiteral("other.cd"))
                            QFile::remove(file(name));
                    QStringList args = mode.option;
                    if (noIds)
                        args << QStringLiteral("-noids");
                    args << kill << QStringLiteral("window") << path
                         << QString::fromLatin1(what) << target;
                    {
                        SecondProgram killed(args);
                        QString last;
                        saidUntilDone(killed, &last);
                        ASSERT_EQ(last, QStringLiteral("(no answer)"));
                        killed.finish();
                    }
                    QFile::remove(zz::store::WriterLock::lockFileFor(path));
                    ASSERT_NE(workFilesIn(sandbox.path()), QStringList());
                    {
                        WithoutLastingIds disk(noIds);
                        WithLockCall locks(mode.call);
                        zz::CatalogPath = other;
                        ASSERT_EQ(zz::holdCatalogue(other), zz::CatalogueHold::ForChanges);
                        msg.asked.clear();
                        msg.answer(zz::ResultYes);
                        basBackup::CompactDataFiles();
                    }
                    EXPECT_EQ(prompts(msg).join(u'\n').toStdString(),
                        "Compact Data Files ??\nData Compaction Successful");
                    EXPECT_EQ(names().join(u' ').toStdString(), "Discs.cd other.bak other.cd");
                    
                }
            }
        }
    }
}
