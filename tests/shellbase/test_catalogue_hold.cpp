// The window's hold on its catalogue against a second program (a real one,
// as a second window is), and the words the user reads when another window
// holds the catalogue.

#include "shellbase/CatalogueHold.h"

#include "platform/MsgBox.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/StoreNotice.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "support/WithoutLocks.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The second program, holding `path` as the window does: what it said.
class SecondWindow
{
public:
    // Starts the second program with the word hold and `path`, and waits for it to start. Its
    // standard output stays with this object for said() to read, while its error output goes
    // straight to this process's own.
    explicit SecondWindow(const QString &path)
    {
        // Only standard output is read back by said(), so forwarding the error channel keeps
        // anything the helper writes there out of the lines compared, yet visible in the test's
        // output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ZZ_STORE_HELPER), {QStringLiteral("hold"), path});
        m_process.waitForStarted();
    }
    // Writes the line go and gives the helper up to 60 seconds to finish, then kills it, so the
    // helper's hold ends with this object. The first test depends on that: its lock is free again
    // once `first` leaves its block.
    ~SecondWindow()
    {
        m_process.write("go\n");
        if (!m_process.waitForFinished(60000))
            m_process.kill();
    }
    // Blocks until a whole line has arrived, waiting up to 60 seconds at a time, and returns it
    // trimmed so that its line end does not matter. A timeout returns "(no answer)", which matches
    // no expected word, so a silent helper fails the check rather than hanging the test.
    QString said()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000))
                return QStringLiteral("(no answer)");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

// Each test gets a fresh sandbox and the path of a catalogue named Zozivo.cd inside it. The file
// is not made here; a test calls make() when it needs one.
class Hold : public ::testing::Test
{
protected:
    void SetUp() override { path = sandbox.file(QStringLiteral("Zozivo.cd")); }
    void TearDown() override
    {
        // Tests also release on their own, sometimes more than once in a row, so this runs whether
        // or not anything is still held. It leaves the next test starting with no hold.
        zz::releaseCatalogue();
        // make() and some tests set this global before constructing classData; clearing it means
        // no later test can reach this sandbox's file through it.
        zz::CatalogPath.clear();
    }
    // A catalogue made through a writable open, as the window makes one.
    static void make(const QString &at)
    {
        // classData is constructed with no argument, so the global path set here decides which
        // file it opens. d ends with this function, so make() leaves no root object open, and the
        // tests that say so rely on that.
        zz::CatalogPath = at;
        classData d;
        // An ASSERT in a helper returns only from the helper. On failure the calling test goes on,
        // and its own checks then fail against the missing or unopened file.
        ASSERT_EQ(d.GetError(), 0);
    }

    // Owns the temporary folder that every test's files live in; file() gives a path inside it.
    zz::test::SandboxDir sandbox;
    QString path;
};

// The refusal the store throws for `why`.
zz::ZError refusal(zz::store::Held why, const QString &path, const QString &journal = {})
{
    // throwHeld is expected to throw, and what it throws is returned as it is. The number-0 error
    // with empty text is returned only if nothing is thrown, so a text check on it then fails
    // instead of the test ending on an unexpected exception.
    try {
        zz::store::throwHeld(why, path, QStringLiteral("test"), journal);
    } catch (const zz::ZError &e) {
        return e;
    }
    return zz::ZError(0, QString());
}

} // namespace

// The hold outlasts every root object, and another program sees it. First the helper holds the
// file while this window asks; then the roles swap once the helper has gone.
TEST_F(Hold, TheWindowKeepsTheLockBetweenOperationsAndASecondWindowViews)
{
    // The helper is given an existing catalogue, so what it reports is the hold it got, not a
    // failure to find the file.
    make(path);
    {
        SecondWindow first(path);
        // The helper answers changes once it holds the catalogue for changes, so every check in
        // this block runs while it still holds it.
        ASSERT_EQ(first.said(), QStringLiteral("changes"));
        // No root object of the first is open now, and still the lock holds:
        // that lock, held, tells that the window is there.
        QString named;
        // A lock that is actually held proves that the other window is there, so no lock file is
        // named: `named` stays empty and the catalogue is only viewed here.
        EXPECT_EQ(zz::holdCatalogue(path, &named), zz::CatalogueHold::ForViewing);
        EXPECT_TRUE(named.isEmpty()) << named.toStdString();
        // With nothing named, the words say "is open", not "may be open", and give no lock file to
        // remove.
        EXPECT_EQ(zz::openElsewhereText(path, named).toStdString(),
                  "Zozivo.cd is open for changes in another Zozivo window, so it opens here for viewing.");
    }
    // Gone with the program that held it.
    EXPECT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
    // By now this window holds the catalogue for changes, so a fresh helper is told viewing, the
    // reverse of the first block.
    SecondWindow second(path);
    EXPECT_EQ(second.said(), QStringLiteral("viewing"));
}

// The file under the held name can appear after the hold was chosen, either newly made or renamed
// into place. Either way the window's lock must cover it, with no root object open.
TEST_F(Hold, TheWindowKeepsTheLockOfAFileThatCameAfterItWasChosen)
{
    const struct
    {
        const char *name;
        bool replaced; // a compacted file put in its place, else a new catalogue
    } cases[] = {{"a new catalogue made by its first change", false},
                 {"a compacted file renamed over it", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file at `path`. The replaced case then makes it again, and the
        // new-catalogue case asks while it is absent.
        QFile::remove(path);
        if (c.replaced) {
            make(path);
            // The window first holds the old file for changes; it is this hold that must pass to
            // the file renamed over it.
            ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
            const QString work = sandbox.file(QStringLiteral("work.cd"));
            // A second catalogue, made beside the first, plays the compacted file that will take
            // the catalogue's name.
            make(work);
            zz::store::CatalogFile::flushAll();
            bool elsewhere = false;
            // The lock is taken on the work file under its own name before the rename. `elsewhere`
            // is only an out value of take() and is not checked here; the test only needs a lock
            // to come back.
            std::shared_ptr<zz::store::WriterLock> lock = zz::store::WriterLock::take(work, elsewhere);
            ASSERT_TRUE(lock);
            // The rename carries the locked file, and with it its lock, to the catalogue's name,
            // replacing the old file.
            ASSERT_EQ(std::rename(QFile::encodeName(work).constData(), QFile::encodeName(path).constData()), 0);
            // The lock is moved into the window's hold, so after this call the hold alone owns it.
            zz::catalogueReplaced(path, std::move(lock));
        } else {
            // With the file gone the hold reports NotThere. make() then creates the file with a
            // writable open, which stands for the first change making a new catalogue.
            ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::NotThere);
            make(path);
        }
        // No root object is open: only the window's hold keeps the lock.
        SecondWindow second(path);
        // In both cases the helper gets only viewing, which shows that the window's lock covers
        // the file that arrived after the hold was chosen.
        EXPECT_EQ(second.said(), QStringLiteral("viewing"));
        // Released inside the loop so that the next case starts unheld and can remove the file and
        // take a hold of its own.
        zz::releaseCatalogue();
    }
}

TEST_F(Hold, WhereLockCallsFailTheWindowKeepsALockFileAndOneLeftBehindOpensForViewingWithWhatToDo)
{
    make(path);
    // The one lock file name both parts of this test use: the one the window makes, and the one
    // left behind.
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    {
        // While noLocks is alive lock calls fail, so the hold depends on the lock file alone. It
        // ends with this block, before the loop below chooses its own mode.
        zz::test::WithoutLocks noLocks;
        // The window's lock file lies there for as long as it holds the
        // catalogue, between operations too.
        ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
        EXPECT_TRUE(QFile::exists(lockFile));
        // make() opens and closes a root object. The lock file outlives that object because it
        // belongs to the window's hold.
        make(path);
        EXPECT_TRUE(QFile::exists(lockFile));
        zz::releaseCatalogue();
        // Releasing the hold removes the lock file it made.
        EXPECT_FALSE(QFile::exists(lockFile));
    }

    // One a window left when it ended without letting go, made where lock
    // calls fail (or by an earlier build): it says nothing of a lock, so
    // nothing tells whether its window is still there, whether this
    // window's lock calls fail or work.
    for (const bool locksFail : {true, false}) {
        SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
        // Wrapped in an optional so that lock calls fail only in the first pass; the emplaced
        // guard ends with each pass of the loop.
        std::optional<zz::test::WithoutLocks> noLocks;
        if (locksFail)
            noLocks.emplace();
        {
            // A lock file written as one a window left behind: a first line, then lines giving
            // host, process id and time. The texts below turn them into "process 4321 on shelf at
            // " followed by the time.
            QFile left(lockFile);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            left.write("Zozivo catalogue lock\nhost shelf\npid 4321\ntaken 2026-01-02T03:04:05Z\n");
        }
        QString named;
        // Nothing can show whether the window that wrote the file is still there, so the hold
        // falls back to viewing and names the lock file, in both passes.
        EXPECT_EQ(zz::holdCatalogue(path, &named), zz::CatalogueHold::ForViewing);
        EXPECT_EQ(named, lockFile);
        // Two texts built on the same frame: the view-only opening and a refused change. They
        // differ only in the clause `so`, which the prefix check below puts after the lock file's
        // path.
        const struct
        {
            QString text;
            const char *so;
        } told[] = {
            {zz::openElsewhereText(path, named), "so it opens here for viewing."},
            {zz::userErrorText(refusal(zz::store::Held::ForChanges, path, named)), "so it cannot be changed here."},
        };
        for (const auto &t : told) {
            const std::string text = t.text.toStdString();
            // Only the start and the end are compared exactly. What lies between, the time taken
            // from the file, is left unchecked.
            EXPECT_TRUE(t.text.startsWith(QStringLiteral("Zozivo.cd may be open for changes in another Zozivo window "
                                                         "(its lock file %1 says so), %2 A window makes a lock file "
                                                         "while it has a catalog open for changes, and removes it "
                                                         "when it closes the catalog (this one was made by process "
                                                         "4321 on shelf at ")
                                              .arg(lockFile, QLatin1String(t.so))))
                << text;
            EXPECT_TRUE(t.text.endsWith(QLatin1String(
                "). If no Zozivo window anywhere has the catalog open, the window that made the lock file ended "
                "without closing it (a crash or a power cut): remove the lock file, and the catalog opens for "
                "changes again.")))
                << text;
            // A file left behind proves no window, so neither text may claim that the catalogue is
            // open, only that it may be.
            EXPECT_FALSE(t.text.contains(QLatin1String("is open"))) << text;
            // The lock file's path must appear exactly once, in the parentheses, however the two
            // halves are joined.
            EXPECT_EQ(t.text.count(lockFile), 1) << text;
        }
        zz::releaseCatalogue();
        // Releasing does not remove a lock file that this window did not make.
        EXPECT_TRUE(QFile::exists(lockFile));
        ASSERT_TRUE(QFile::remove(lockFile));
        // Once the left file is removed, the same hold gets changes again, so that file was the
        // only thing that had stopped it.
        EXPECT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
        zz::releaseCatalogue();
    }
}

// Where locks work, a lock file whose lock is held tells that its window is
// there: here a window holds the catalogue by its name, which another
// program then gave to a copy. The window's lock file keeps the copy from
// changes, and the words say the catalogue is open elsewhere, with no lock
// file to remove.
TEST_F(Hold, ALockFileWhoseLockIsHeldTellsTheCatalogueIsOpenElsewhere)
{
    make(path);
    const QString moved = sandbox.file(QStringLiteral("Moved.cd"));
    // The helper holds the catalogue under its name, and its lock file stays at the name derived
    // from that path.
    SecondWindow other(path);
    ASSERT_EQ(other.said(), QStringLiteral("changes"));
    // The held file moves away and a copy takes its name. The new file at `path` is not the one
    // the helper has open, but the lock file for that name is still held.
    ASSERT_EQ(std::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_TRUE(QFile::copy(moved, path));
    QString named;
    zz::store::Held why = zz::store::Held::None;
    // `why` reports the reason for viewing. The held lock file shows a live window, so `named`
    // stays empty and nothing is offered for removal.
    EXPECT_EQ(zz::holdCatalogue(path, &named, &why), zz::CatalogueHold::ForViewing);
    EXPECT_EQ(why, zz::store::Held::ForChanges);
    EXPECT_TRUE(named.isEmpty()) << named.toStdString();
    EXPECT_EQ(zz::openElsewhereText(path, named).toStdString(),
              "Zozivo.cd is open for changes in another Zozivo window, so it opens here for viewing.");
    // The lock file is the helper's and stays in place while the helper lives; this window neither
    // takes it over nor removes it.
    EXPECT_TRUE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
}

// Something other than a plain file under the lock file's name (a FIFO no
// program writes): the catalogue opens for viewing and the words are ready
// at once, naming it, whether the locks work or fail; nothing waits for a
// writer that never comes, nor follows a link to one.
TEST_F(Hold, ALockFileThatIsNoPlainFileIsNamedWithoutWaitingForIt)
{
    make(path);
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    // The FIFO is made once, outside the loops, as the target of the link case. Only the name at
    // the lock file's path changes from pass to pass.
    const QString fifo = sandbox.file(QStringLiteral("elsewhere.fifo"));
    const QByteArray native = QFile::encodeName(lockFile);
    // Mode 0600 is enough for this process to open the FIFO at either end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        const char *what;
        bool link;
    } kinds[] = {{"a FIFO", false}, {"a link to a FIFO", true}};
    // Four passes: a FIFO, then a link to it, each with working locks and then with failing ones.
    for (const auto &kind : kinds) {
        for (const bool locksFail : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (locksFail ? ", lock calls fail" : ", locks work"));
            // Puts the FIFO or the link at the lock file's name. Each pass removes it again at the
            // end, or this call would fail on the next pass because the name is taken.
            ASSERT_EQ(kind.link ? ::symlink(QFile::encodeName(fifo).constData(), native.constData())
                                : ::mkfifo(native.constData(), 0600),
                      0);
            std::optional<zz::test::WithoutLocks> noLocks;
            if (locksFail)
                noLocks.emplace();
            QString named;
            EXPECT_EQ(zz::holdCatalogue(path, &named), zz::CatalogueHold::ForViewing);
            EXPECT_EQ(named, lockFile);
            // Run on another thread because opening a FIFO for reading with no writer blocks. If
            // the words read the lock file's contents, this call would never return, and the
            // five-second wait shows that.
            auto told = std::async(std::launch::async, [&] { return zz::openElsewhereText(path, named); });
            if (told.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "the words wait for a writer of the FIFO";
                // Its writer, so that the wait ends.
                for (const QByteArray &end : {native, QFile::encodeName(fifo)}) {
                    const int fd = ::open(end.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                }
            }
            // This returns at once if the words were ready. Otherwise it returns after the writer
            // opened above released the blocked read.
            const QString text = told.get();
            // Only the opening is compared. Nothing is read from a FIFO, so the part built from a
            // lock file's contents is not checked here.
            EXPECT_TRUE(text.startsWith(
                QStringLiteral("Zozivo.cd may be open for changes in another Zozivo window (its lock file %1 says so)")
                    .arg(lockFile)))
                << text.toStdString();
            zz::releaseCatalogue();
            // unlink removes the FIFO or the link itself, never the link's target, which the next
            // pass still needs. An ASSERT stops the test here because a name still in place would
            // fail every later pass.
            ASSERT_EQ(::unlink(native.constData()), 0);
        }
    }
}

TEST_F(Hold, WhereLockCallsFailTheLockFileGoesOnlyWithTheLastObjectThatCanWriteTheCatalogue)
{
    make(path);
    // Lock calls fail for the whole test, so only the lock file marks the hold.
    zz::test::WithoutLocks noLocks;
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
    {
        // A root object still open at the program's end (an operation under
        // way): its change may still be written.
        zz::CatalogPath = path;
        // The global path points at the held file, so this object can write it, like an operation
        // still running at the program's end.
        classData open;
        ASSERT_EQ(open.GetError(), 0);
        // The hold is released while `open` still lives. The lock file stays, because that object
        // may still write the catalogue.
        zz::releaseCatalogue();
        EXPECT_TRUE(QFile::exists(lockFile));
    }
    // `open` has ended, and with it the last object that could write, so the lock file goes.
    // noLocks is still alive here.
    EXPECT_FALSE(QFile::exists(lockFile));
}

TEST(CatalogueTexts, EachRefusalReadsInTheWindowsWords)
{
    using zz::store::Held;
    // Fixed paths make every expected text an exact string. The files only provide names for the
    // words.
    const QString path = QStringLiteral("/data/discs/Zozivo.cd");
    const QString journal = QStringLiteral("/data/discs/.Zozivo.cd-journal");
    // Each refusal reason with the exact words the window shows for it.
    const struct
    {
        Held why;
        const char *text;
    } cases[] = {
        {Held::ForChanges,
         "Zozivo.cd is open for changes in another Zozivo window; it cannot be changed here until it is closed there."},
        {Held::BeingChanged,
         "Zozivo.cd is being changed in another Zozivo window; it shows here once that change is written"},
        {Held::BeingRead,
         "Zozivo.cd is being read in another Zozivo window, so the change was not made. Try again when that window "
         "has finished."},
        {Held::ChangeLive,
         "Zozivo.cd is being changed in another Zozivo window; it cannot be changed here until that change is "
         "written."},
        {Held::JournalInUse,
         "Zozivo.cd is being changed in another Zozivo window: its journal /data/discs/.Zozivo.cd-journal is in use, "
         "so this change cannot be written."},
        {Held::AboutToChange,
         "Zozivo.cd is about to be changed in another Zozivo window, so it cannot be read now. Try again in a "
         "moment."},
        {Held::SecondName,
         "Zozivo.cd has a second name (a hard link, or a mount of the file itself) on a disk that keeps no file "
         "locks: a Zozivo window that opened it by the other name could not be kept from changing it at the same "
         "time, so it opens here for viewing only."},
        {Held::LockFileUnreadable,
         "Zozivo.cd cannot be changed here: the lock file /data/discs/Old.cd-lock in its folder cannot be read (it "
         "may be another user's), so nothing tells whether a Zozivo window holds Zozivo.cd under the name Old.cd, "
         "which it may have had before. If no window has it open, remove that lock file, or ask its owner to, and "
         "it can be changed here again."},
    };
    // For LockFileUnreadable, the name the catalogue may have had before comes from this lock
    // file's name: /data/discs/Old.cd-lock reads as Old.cd in the expected text.
    const QString unreadable = QStringLiteral("/data/discs/Old.cd-lock");
    for (const auto &c : cases) {
        // The third argument is the journal for JournalInUse, the unreadable lock file for
        // LockFileUnreadable, and empty for every other reason.
        const zz::ZError e = refusal(c.why, path,
                                     c.why == Held::JournalInUse         ? journal
                                     : c.why == Held::LockFileUnreadable ? unreadable
                                                                         : QString());
        // On failure the reason is printed as a number, which tells the failing case.
        EXPECT_EQ(zz::userErrorText(e), QString::fromUtf8(c.text)) << int(c.why);
        // Without the shell, the store's own words still name file and case.
        EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
    }
    // Opened for viewing, or refused as a copy's target, for the same lock
    // file: each names it and what to do.
    EXPECT_EQ(zz::unreadableLockText(path, unreadable).toStdString(),
              "Zozivo.cd opens here for viewing only: the lock file /data/discs/Old.cd-lock in its folder cannot be "
              "read (it may be another user's), so nothing tells whether a Zozivo window holds Zozivo.cd under the "
              "name Old.cd, which it may have had before. If no window has it open, remove that lock file, or ask "
              "its owner to, and it opens here for changes again.");
    // The same unreadable lock file, but as the target of a copy or replacement. The middle
    // matches the view-only text, while the opening and the closing advice differ.
    EXPECT_EQ(zz::unreadableLockTargetText(path, unreadable).toStdString(),
              "Nothing was written to Zozivo.cd, and it was not replaced: the lock file /data/discs/Old.cd-lock in "
              "its folder cannot be read (it may be another user's), so nothing tells whether a Zozivo window holds "
              "Zozivo.cd under the name Old.cd, which it may have had before. If no window has it open, remove that "
              "lock file, or ask its owner to, and it can be replaced.");
    // The message shown while a change waits for another window's read to finish. It carries only
    // the file's name.
    EXPECT_EQ(zz::waitingForReadersText(path), QStringLiteral("Waiting for another Zozivo window to finish reading "
                                                              "Zozivo.cd..."));
    // Any other error reads as it is.
    EXPECT_EQ(zz::userErrorText(zz::ZError(zz::err::PermissionDenied, QStringLiteral("Permission denied"))),
              QStringLiteral("Permission denied"));
}

// Each reason is thrown by throwRefused with a number and values. The text the window shows must
// match exactly, and the error must keep its number and reason.
TEST(CatalogueTexts, EachRefusalOfTheStoreOnItsOwnAccountReadsInTheWindowsWordsWithItsFilesAndKeepsItsNumber)
{
    using zz::store::Refused;
    namespace se = zz::store::err;
    const QString cat = QStringLiteral("/data/discs/Zozivo.cd");
    const QString journal = QStringLiteral("/data/discs/Zozivo.cd-journal");
    // One case per thrown refusal. The same reason appears more than once where its values change
    // the words.
    const struct
    {
        Refused why;
        int32_t number;
        // The values the refusal carries, in order; their count and emptiness choose the words.
        // For Damaged, a second value adds "(position 1048576)", an empty one leaves it out, and a
        // third names the file. For Overwritten, a second value that is not empty adds "it is now
        // ...", an empty or absent one leaves the plain text, and a fourth (the kept journal)
        // switches to the text for a change cut off while being written.
        QStringList values;
        // The exact words expected. For JournalLeftBehind and JournalOfAnotherFile, a file in the
        // catalogue's folder is named by its name alone and anywhere else by its full path, as the
        // paired cases show.
        const char *text;
    } cases[] = {
        {Refused::NotAFile, zz::err::PathFileAccess, {QStringLiteral("/data/discs")},
         "/data/discs is not a file, so it cannot be opened as a catalog."},
        {Refused::LockNotTaken, zz::err::TooManyFiles, {cat, QStringLiteral("Too many open files")},
         "The catalog /data/discs/Zozivo.cd cannot be opened for changes: the lock that keeps other windows from "
         "changing it at the same time cannot be taken (Too many open files)."},
        {Refused::ReadOnly, zz::err::PermissionDenied, {cat},
         "The catalog /data/discs/Zozivo.cd is open for reading only, so it cannot be changed here."},
        {Refused::NotUndoneOnDisk, zz::err::PermissionDenied, {cat},
         "A change to the catalog /data/discs/Zozivo.cd failed and could not be undone on disk; nothing more is "
         "written to it. Close it and open it again to repair it."},
        {Refused::StepFailed, zz::err::PathFileAccess, {cat},
         "A step of the change failed; nothing of it was written to the catalog /data/discs/Zozivo.cd."},
        {Refused::StepFailedMidway, zz::err::PathFileAccess, {cat},
         "A step of the change failed; nothing more of it is written to the catalog /data/discs/Zozivo.cd."},
        {Refused::Overwritten, zz::err::PathFileAccess, {cat},
         "The catalog /data/discs/Zozivo.cd was written over, made shorter, renamed, moved or deleted by another "
         "program while this window had it open, so this was not done, and nothing more is written to it from this "
         "window: the file is left as it is now, and the window shows what it holds. Close the catalog and open it "
         "again to change it."},
        {Refused::JournalUnreadable, zz::err::DeviceIO, {cat, journal, QStringLiteral("Input/output error")},
         "The journal /data/discs/Zozivo.cd-journal beside the catalog /data/discs/Zozivo.cd cannot be read: "
         "Input/output error. It may hold a change that was cut off, so the catalog is not opened until the journal "
         "can be read."},
        {Refused::JournalUndecidable, zz::err::PathFileAccess, {cat, journal},
         "The catalog /data/discs/Zozivo.cd has beside it the journal /data/discs/Zozivo.cd-journal, and its file "
         "system cannot say whether the change it holds is still being written, so the catalog is not opened for "
         "changes."},
        {Refused::FolderNotWritable, zz::err::PermissionDenied, {cat, QStringLiteral("/data/discs")},
         "The catalog /data/discs/Zozivo.cd was interrupted in the middle of a change, which cannot be undone "
         "because its folder /data/discs cannot be written to. Make the folder writable, or open the catalog for "
         "viewing only."},
        {Refused::UndoFailed, zz::err::DiskFull, {cat, QStringLiteral("/data/discs/Zozivo.cd: No space left on device")},
         "The catalog /data/discs/Zozivo.cd was interrupted in the middle of a change, and undoing it failed: "
         "/data/discs/Zozivo.cd: No space left on device"},
        {Refused::FolderNotOpened, zz::err::PermissionDenied,
         {QStringLiteral("/data/discs"), QStringLiteral("Zozivo.cd-journal"), QStringLiteral("Permission denied")},
         "The folder /data/discs cannot be opened to make Zozivo.cd-journal durable: Permission denied"},
        {Refused::Damaged, se::CatalogCorrupt, {QStringLiteral("a folder's record lies outside the file"),
                                                QStringLiteral("1048576")},
         "The catalog file is damaged: a folder's record lies outside the file (position 1048576)"},
        {Refused::Damaged, se::CatalogCorrupt, {QStringLiteral("a chain of records never ends"), QString()},
         "The catalog file is damaged: a chain of records never ends"},
        {Refused::Damaged, se::CatalogCorrupt,
         {QStringLiteral("the record read does not carry its own id"), QStringLiteral("4211"),
          QStringLiteral("/data/other/Merged.cd")},
         "The catalog file /data/other/Merged.cd is damaged: the record read does not carry its own id (position "
         "4211)"},
        {Refused::Full, se::CatalogFull, {},
         "The catalog file has reached its largest size (2 GB); nothing more can be added. Compact the catalog or "
         "start a new one."},
        {Refused::BadPassword, se::InvalidPassword, {QStringLiteral("20")},
         "The password may hold only plain characters (codes 32 to 127), at most 20."},
        {Refused::CategoryCycle, se::CategoryCycle, {}, "A category can't be made a child of its own children."},
        {Refused::NoneOpen, zz::err::PathFileAccess, {}, "No catalog file is open."},
        {Refused::JournalFound, zz::err::PathFileAccess, {cat, journal},
         "The journal /data/discs/Zozivo.cd-journal of an earlier change lay beside the catalog "
         "/data/discs/Zozivo.cd, so this change was not made; that journal is dealt with as on opening the catalog. "
         "Make the change again."},
        {Refused::HeaderUnreadable, zz::err::DeviceIO, {cat, journal, QStringLiteral("Input/output error")},
         "The catalog /data/discs/Zozivo.cd cannot be read to judge the journal /data/discs/Zozivo.cd-journal beside "
         "it: Input/output error. The journal may hold a change that was cut off, so the catalog is not opened until "
         "it can be read."},
        {Refused::Overwritten, zz::err::PathFileAccess, {cat, QStringLiteral("/data/old/Zozivo 2.cd")},
         "The catalog /data/discs/Zozivo.cd was written over, made shorter, renamed, moved or deleted by another "
         "program while this window had it open, so this was not done, and nothing more is written to it from this "
         "window: the file is left as it is now, and the window shows what it holds. Close the catalog and open it "
         "again to change it; it is now /data/old/Zozivo 2.cd."},
        {Refused::Overwritten, zz::err::PathFileAccess, {cat, QString()},
         "The catalog /data/discs/Zozivo.cd was written over, made shorter, renamed, moved or deleted by another "
         "program while this window had it open, so this was not done, and nothing more is written to it from this "
         "window: the file is left as it is now, and the window shows what it holds. Close the catalog and open it "
         "again to change it."},
        {Refused::Overwritten, zz::err::PathFileAccess, {cat},
         "The catalog /data/discs/Zozivo.cd was written over, made shorter, renamed, moved or deleted by another "
         "program while this window had it open, so this was not done, and nothing more is written to it from this "
         "window: the file is left as it is now, and the window shows what it holds. Close the catalog and open it "
         "again to change it."},
        {Refused::Overwritten, zz::err::PathFileAccess, {cat, QString(), QString(), journal + ".kept"},
         "The catalog /data/discs/Zozivo.cd was written over, made shorter, renamed, moved or deleted by another "
         "program while this change was being written to it, so the file may hold this change whole, in part or not "
         "at all. It is left as it is now, and nothing more is written to it from this window: the window shows what "
         "it holds. The change's journal, which holds what it wrote over, is kept as "
         "/data/discs/Zozivo.cd-journal.kept. Close the catalog and open it again to change it."},
        {Refused::JournalNewer, zz::err::PathFileAccess, {cat, journal},
         "The catalog /data/discs/Zozivo.cd has beside it the journal /data/discs/Zozivo.cd-journal of a change that "
         "a newer version of Zozivo was making when it was cut off. This version cannot read that journal, so the "
         "catalog opens for viewing only, as it is on disk, and nothing is changed in it. Open it once with that "
         "newer version, which finishes with the change; then this version can change it again."},
        // The files a journal refusal names beside the catalogue by their
        // names alone where they lie in its folder, else by their paths.
        {Refused::JournalLeftBehind, zz::err::PathFileAccess,
         {cat, QStringLiteral("/data/discs/Old.cd-journal"), QStringLiteral("/data/discs/Old.cd")},
         "Zozivo.cd holds part of a change that was cut off by a crash. Its journal, the file that undoes that "
         "change, is Old.cd-journal in the same folder, which belongs to the name Old.cd, and no file has that name "
         "now. So Zozivo.cd opens here for viewing only. Rename it to Old.cd and open it again, and the change is "
         "undone."},
        {Refused::JournalLeftBehind, zz::err::PathFileAccess,
         {cat, QStringLiteral("/data/old/Zozivo.cd-journal"), QStringLiteral("/data/old/Zozivo.cd")},
         "Zozivo.cd holds part of a change that was cut off by a crash. Its journal, the file that undoes that "
         "change, is /data/old/Zozivo.cd-journal, which belongs to the name /data/old/Zozivo.cd, and no file has "
         "that name now. So Zozivo.cd opens here for viewing only. Move it to /data/old/Zozivo.cd and open it there, "
         "and the change is undone."},
        // The kept name held by a lock, and by a lock file alone (one that
        // cannot be read names no one who made it).
        {Refused::KeptNameHeld, zz::err::PathFileAccess, {cat, QStringLiteral("/data/discs/Zozivo.bak"), QString()},
         "Zozivo.bak is open for changes in another Zozivo window, and Zozivo.cd keeps its previous file under that "
         "name, so nothing was replaced: Zozivo.cd and Zozivo.bak are left as they were. Close Zozivo.bak in that "
         "window (or give it another name), then try again."},
        {Refused::KeptNameHeld, zz::err::PathFileAccess,
         {cat, QStringLiteral("/data/discs/Zozivo.bak"), QStringLiteral("/data/discs/Zozivo.bak-lock")},
         "Zozivo.bak may be open for changes in another Zozivo window (its lock file /data/discs/Zozivo.bak-lock "
         "says so), and Zozivo.cd keeps its previous file under that name, so nothing was replaced: Zozivo.cd and "
         "Zozivo.bak are left as they were. A window makes a lock file while it has a catalog open for changes, and "
         "removes it when it closes the catalog. If no Zozivo window anywhere has Zozivo.bak open, the window that "
         "made the lock file ended without closing it (a crash or a power cut): remove the lock file, and try "
         "again."},
        {Refused::JournalOfAnotherFile, zz::err::PathFileAccess, {QStringLiteral("/data/discs/Copy.cd"), journal, cat},
         "Copy.cd is a copy of the catalog Zozivo.cd in the same folder, taken while a change to it was half made, "
         "and that change was cut off by a crash: Copy.cd holds part of it. The file that undoes the change, the "
         "journal Zozivo.cd-journal, belongs to Zozivo.cd, so Copy.cd opens here for viewing only, and the journal "
         "is left as it is. Open Zozivo.cd first, which undoes the change; then copy it again."},
        {Refused::JournalOfAnotherFile, zz::err::PathFileAccess, {QStringLiteral("/data/copies/Copy.cd"), journal, cat},
         "Copy.cd is a copy of the catalog /data/discs/Zozivo.cd, taken while a change to it was half made, and "
         "that change was cut off by a crash: Copy.cd holds part of it. The file that undoes the change, the journal "
         "/data/discs/Zozivo.cd-journal, belongs to /data/discs/Zozivo.cd, so Copy.cd opens here for viewing only, "
         "and the journal is left as it is. Open /data/discs/Zozivo.cd first, which undoes the change; then copy it "
         "again."},
        {Refused::JournalBesideUnproven, zz::err::PathFileAccess,
         {QStringLiteral("/data/discs/Copy.cd"), journal, cat},
         "The catalog /data/discs/Copy.cd holds part of a change that was cut off by a crash, and the journal "
         "/data/discs/Zozivo.cd-journal that undoes it lies beside it. That journal was written either for this "
         "catalog or for /data/discs/Zozivo.cd, and nothing on this disk tells which. So the catalog opens for "
         "viewing only, and the journal is left as it is. Keep the one of the two you want under the name "
         "/data/discs/Zozivo.cd and open it there, and the change is undone."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        zz::ZError e(0, QString());
        try {
            // "test" is passed where throwHeld in refusal() also passes it; every value given must
            // appear in the description, which is checked below.
            zz::store::throwRefused(c.why, c.number, c.values, QStringLiteral("test"));
        } catch (const zz::ZError &thrown) {
            e = thrown;
        }
        // The number given to throwRefused survives into the error, so code that sorts errors by
        // number treats a refusal like any other error with that number.
        EXPECT_EQ(e.number(), c.number);
        // The reason can be read back from the thrown error, and it is never also a Held reason.
        EXPECT_EQ(zz::store::refusedReason(e), c.why);
        EXPECT_EQ(zz::store::heldReason(e), zz::store::Held::None);
        // The words the user sees, built from the reason and the values.
        const QString text = zz::userErrorText(e);
        EXPECT_EQ(text.toStdString(), c.text);
        // Without the shell, the store's own words name the same files and
        // values, in the program's word too.
        for (const QString &value : c.values)
            EXPECT_TRUE(e.description().contains(value)) << e.description().toStdString();
        // Neither the window's words nor the store's description may use the spelling catalogue;
        // the texts here say catalog.
        for (const QString &said : {text, e.description()})
            EXPECT_FALSE(said.contains(QLatin1String("catalogue"), Qt::CaseInsensitive)) << said.toStdString();
    }
    // Another layer's error that happens to carry a reason is no refusal of
    // the store's, nor is a catalogue another window holds.
    EXPECT_EQ(zz::store::refusedReason(zz::ZError(zz::err::PathFileAccess, QStringLiteral("x"), {}, 3, {})),
              Refused::None);
    EXPECT_EQ(zz::store::refusedReason(refusal(zz::store::Held::ForChanges, QStringLiteral("/data/discs/Zozivo.cd"))),
              Refused::None);
}

TEST(CatalogueTexts, NoTextOfACatalogueAnotherWindowHoldsSaysCatalogue)
{
    using zz::store::Held;
    // This test needs no fixture: its own sandbox gives a real folder in which a lock file can be
    // read.
    zz::test::SandboxDir sandbox;
    const QString path = sandbox.file(QStringLiteral("Zozivo.cd"));
    // A lock file beside the catalogue, with the same contents as one a window left behind, so
    // that the texts which read it have a maker to name.
    const QString second = sandbox.file(QStringLiteral("Zozivo.cd-lock"));
    {
        QFile left(second);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("Zozivo catalogue lock\nhost shelf\npid 4321\ntaken 2026-01-02T03:04:05Z\n");
    }
    for (Held why : {Held::ForChanges, Held::BeingChanged, Held::BeingRead, Held::ChangeLive, Held::JournalInUse,
                     Held::AboutToChange, Held::LockFileUnreadable}) {
        // Only a held catalogue's lock file or its journal in use is named.
        const bool named = why == Held::ForChanges || why == Held::JournalInUse || why == Held::LockFileUnreadable;
        // Each reason is tried with nothing named. Reasons that can name a file are tried a second
        // time with the lock file; for the others the second pass repeats the first.
        for (const QString &other : {QString(), named ? second : QString()}) {
            const zz::ZError e = refusal(why, path, other);
            for (const QString &said : {zz::userErrorText(e), e.description()})
                EXPECT_FALSE(said.contains(QLatin1String("catalogue"), Qt::CaseInsensitive))
                    << int(why) << ' ' << said.toStdString();
        }
    }
    // The four texts built directly from a path and a lock file, outside any thrown error, are
    // held to the same spelling.
    for (const QString &said : {zz::openElsewhereText(path, second), zz::changingElsewhereText(path, second),
                                zz::unreadableLockText(path, second), zz::unreadableLockTargetText(path, second)})
        EXPECT_FALSE(said.contains(QLatin1String("catalogue"), Qt::CaseInsensitive)) << said.toStdString();
}

// Refusals that the store throws itself, not ones built in the test, must read in the window's
// words and reach the user as one plain box.
TEST_F(Hold, TheStoresOwnRefusalsReachTheUserInTheWindowsWords)
{
    make(path);
    // A folder taken for a catalogue, and a write through a file opened
    // for reading only: thrown by the store itself.
    auto thrown = [](const std::function<void()> &act) {
        try {
            act();
        } catch (const zz::ZError &e) {
            return e;
        }
        return zz::ZError(0, QStringLiteral("nothing thrown"));
    };
    // The sandbox folder itself is given as the catalogue, so the open is refused as not a file.
    const zz::ZError notAFile = thrown([&] { zz::store::CatalogFile::openReadOnly(sandbox.path()); });
    EXPECT_EQ(notAFile.number(), zz::err::PathFileAccess);
    EXPECT_EQ(zz::userErrorText(notAFile).toStdString(),
              QStringLiteral("%1 is not a file, so it cannot be opened as a catalog.").arg(sandbox.path()).toStdString());
    const zz::ZError readOnly = thrown([&] {
        // The file is opened for reading only, so the one-byte write after it is refused by the
        // store.
        std::shared_ptr<zz::store::CatalogFile> f = zz::store::CatalogFile::openReadOnly(path);
        const char byte = 0;
        f->write(1, &byte, 1);
    });
    EXPECT_EQ(readOnly.number(), zz::err::PermissionDenied);
    EXPECT_EQ(zz::userErrorText(readOnly).toStdString(),
              QStringLiteral("The catalog %1 is open for reading only, so it cannot be changed here.")
                  .arg(readOnly.paths().value(0))
                  .toStdString());
    // The path the error carries is checked only by its end, the catalogue's name.
    EXPECT_TRUE(readOnly.paths().value(0).endsWith(QLatin1String("Zozivo.cd")));

    // The central error handler passes a refused write on, untold inside
    // the store's call where no window tells it later, and the command that
    // met it shows it in the same words, plainly: no error to send, no end
    // of the program.
    zz::test::ScriptedMsgBox box;
    std::vector<int> exits;
    // Ending the program is replaced by recording the code, so that an end can be seen without
    // stopping the test run.
    zz::setExitFunction([&](int code) { exits.push_back(code); });
    // Puts the window's words in place for the handlers below. Every test here that installs them
    // clears them with setErrorWording(nullptr) before it ends.
    zz::installCatalogueTexts();
    // The write rule throws the refusal on to its caller and shows nothing itself, which the empty
    // `asked` confirms.
    EXPECT_THROW(basError::HandleWriteError(readOnly, QStringLiteral("classTest.recWrite")), zz::ZError);
    EXPECT_TRUE(box.asked.empty());
    // The command's rule is the strictest one, log, prompt and end, yet the refusal must lead to
    // one General box and no end.
    basError::trap("frmTest.mnuEdit_Click", zz::LogPromptAndEnd, QStringLiteral("Edit Error"), [&] { throw readOnly; });
    zz::setErrorWording(nullptr);
    // `exits` is a local captured by reference, so the exit function is cleared before the test
    // returns and cannot outlive it.
    zz::setExitFunction({});
    EXPECT_TRUE(exits.empty());
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].kind, zz::MsgBoxRequest::General);
    EXPECT_EQ(box.asked[0].prompt, zz::userErrorText(readOnly));
}

namespace {
// Gives an empty string when the log cannot be opened, so "no log file" and "an empty log" both
// compare equal to QString().
QString errorLog()
{
    QFile f(zz::errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

// Every refusal of the store, and a full disk, met by a write and passed on
// to the command that met it: one plain box in its own words, whatever the
// command's error rule, nothing logged, no error to send, and the program
// goes on. A damaged file and a fault of the program still go the error's
// way.
TEST(Refusals, AreToldPlainlyAndTheProgramGoesOnWhateverTheCommandsRule)
{
    using zz::store::Refused;
    zz::test::SandboxDir sandbox;
    const QString cat = QStringLiteral("/data/discs/Zozivo.cd");
    // A full disk is not a refusal of the store's own, yet it is expected to be told just like
    // one.
    const zz::ZError diskFull(zz::err::DiskFull, QStringLiteral("/data/discs/Zozivo.cd: No space left on device"),
                              QStringLiteral("CatalogFile.write"));
    // `refusal` true means one plain box, nothing logged and no end. False means the ordinary
    // error path, with a Custom box offering Send Error Log.
    const struct
    {
        const char *name;
        zz::ZError error;
        bool refusal;
    } cases[] = {
        {"overwritten during a change", zz::store::refusal(Refused::Overwritten, zz::err::PathFileAccess, {cat}), true},
        {"renamed",
         zz::store::refusal(Refused::Overwritten, zz::err::PathFileAccess, {cat, QStringLiteral("/data/r.cd")}), true},
        {"renamed, nowhere known",
         zz::store::refusal(Refused::Overwritten, zz::err::PathFileAccess, {cat, QString()}), true},
        {"cut by another program", zz::store::refusal(Refused::Overwritten, zz::err::PathFileAccess, {cat}), true},
        {"met another program before", zz::store::refusal(Refused::Overwritten, zz::err::PathFileAccess, {cat}),
         true},
        {"read only", zz::store::refusal(Refused::ReadOnly, zz::err::PermissionDenied, {cat}), true},
        {"a step failed", zz::store::refusal(Refused::StepFailed, zz::err::PathFileAccess, {cat}), true},
        {"full", zz::store::refusal(Refused::Full, zz::store::err::CatalogFull, {}), true},
        {"held by another window",
         [&] {
             try {
                 zz::store::throwHeld(zz::store::Held::ForChanges, cat, QStringLiteral("test"));
             } catch (const zz::ZError &e) {
                 return e;
             }
             return zz::ZError(0, QString());
         }(),
         true},
        {"a full disk", diskFull, true},
        {"a damaged file",
         zz::store::refusal(Refused::Damaged, zz::store::err::CatalogCorrupt, {QStringLiteral("a loop"), QString()}),
         false},
        {"a fault of the program", zz::ZError(75, QStringLiteral("Internal state lost"), QStringLiteral("test")), false},
    };
    zz::installCatalogueTexts();
    for (const auto &c : cases) {
        // Each case goes through every action a command's rule can name.
        for (const int action : {int(zz::LogOnly), int(zz::LogAndPrompt), int(zz::LogPromptAndEnd)}) {
            // A handler that only logs (a label edited in place) is the
            // last to meet it: it tells a refusal too.
            if (action == zz::LogOnly && !c.refusal)
                continue;
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(action == zz::LogOnly ? "logged" : action == zz::LogAndPrompt ? "prompted" : "prompted, then the end");
            // The log is removed before each pass, so the check below sees only what this pass
            // logged.
            QFile::remove(zz::errorLogPath());
            zz::test::ScriptedMsgBox box;
            std::vector<int> exits;
            zz::setExitFunction([&](int code) { exits.push_back(code); });
            // Through the store's write rule first, as a record writer meets it.
            bool passedOn = false;
            // `passedOn` becomes true whether the write rule returns or throws. What this part
            // proves is that no box was shown and no end was asked for.
            try {
                basError::HandleWriteError(c.error, QStringLiteral("classTest.recWrite"));
                passedOn = true;
            } catch (const zz::ZError &) {
                passedOn = true;
            }
            if (c.refusal) {
                EXPECT_TRUE(passedOn);
                EXPECT_TRUE(box.asked.empty());
                EXPECT_TRUE(exits.empty());
                // Cleared so that the checks after trap() count only what trap() caused.
                box.asked.clear();
                exits.clear();
            }
            basError::trap("frmTest.mnuCdAdd_Click", action, QStringLiteral("Error Adding CD"), [&] { throw c.error; });
            zz::setExitFunction({});
            if (c.refusal) {
                ASSERT_EQ(box.asked.size(), 1u);
                EXPECT_EQ(box.asked[0].kind, zz::MsgBoxRequest::General);
                // The box says exactly what userErrorText gives for the error, whatever the
                // action.
                EXPECT_EQ(box.asked[0].prompt.toStdString(), zz::userErrorText(c.error).toStdString());
                EXPECT_FALSE(box.asked[0].prompt.contains(QLatin1String("Send Error Log")));
                EXPECT_TRUE(exits.empty());
                EXPECT_EQ(errorLog(), QString());
            } else {
                // The ordinary error path: its last box is Custom, with Send Error Log as its
                // first button, and something was logged. An end is checked for only under
                // LogPromptAndEnd.
                ASSERT_FALSE(box.asked.empty());
                EXPECT_EQ(box.asked.back().kind, zz::MsgBoxRequest::Custom);
                EXPECT_TRUE(box.asked.back().buttons.value(0).caption == QLatin1String("Send Error Log"));
                EXPECT_NE(errorLog(), QString());
                if (action == zz::LogPromptAndEnd) {
                    EXPECT_FALSE(exits.empty());
                }
            }
        }
    }
    zz::setErrorWording(nullptr);
    // A full disk reads as one: what was not done, and what to do.
    EXPECT_EQ(zz::userErrorText(diskFull).toStdString(),
              "/data/discs/Zozivo.cd: No space left on device. The disk is full, so this was not done and nothing of it "
              "was written. Make room on the disk, then try again.");
}

TEST(CatalogueTexts, EachNoticeOfTheStoreReadsInTheWindowsWords)
{
    using N = zz::store::StoreNotice;
    const QString path = QStringLiteral("/data/discs/Zozivo.cd");
    const QString kept = QStringLiteral("/data/discs/.Zozivo.cd-journal.kept");
    // A time on which a cut-off change began. The first case shows it as date and time; the
    // second, without it, says only "that was cut off".
    const QDateTime began(QDate(2026, 3, 29), QTime(14, 5, 9));
    // Builds a notice for Zozivo.cd from a kind and an optional other file, then sets its public
    // fields. The defaults are a Damaged journal, 0 entries and an empty time.
    auto notice = [&](N::Kind kind, const QString &other = QString(), N::Journal journal = N::Journal::Damaged,
                      int32_t entries = 0, const QDateTime &when = QDateTime()) {
        N n(kind, path, other);
        n.journal = journal;
        n.entries = entries;
        n.when = when;
        return n;
    };
    const struct
    {
        N notice;
        const char *text;
    } cases[] = {
        {notice(N::Kind::JournalUndone, {}, N::Journal::Damaged, 0, began),
         "A change to Zozivo.cd cut off on 2026-03-29 14:05:09 was undone."},
        {notice(N::Kind::JournalUndone), "A change to Zozivo.cd that was cut off was undone."},
        {notice(N::Kind::JournalKeptAside, kept, N::Journal::UndonePart, 7),
         "The catalog /data/discs/Zozivo.cd had beside it the journal of a change cut off, damaged after its first 7 "
         "entries; the change was undone as far as they go. It was kept as /data/discs/.Zozivo.cd-journal.kept."},
        {notice(N::Kind::JournalKeptAside, kept, N::Journal::TornTail),
         "The catalog /data/discs/Zozivo.cd had beside it the damaged journal of a change (its last entry cut off or "
         "damaged), which was not applied. It was kept as /data/discs/.Zozivo.cd-journal.kept."},
        {notice(N::Kind::JournalKeptAside, kept, N::Journal::NotTheLast),
         "The catalog /data/discs/Zozivo.cd had beside it a journal of a change that is not the last one written to "
         "it (written for another file, or for this one before it was changed again through another name or copied "
         "over), which was not applied. It was kept as /data/discs/.Zozivo.cd-journal.kept."},
        {notice(N::Kind::JournalKeptAside, kept, N::Journal::Empty),
         "The catalog /data/discs/Zozivo.cd had beside it the empty journal of a change, which undid nothing. It was "
         "kept as /data/discs/.Zozivo.cd-journal.kept."},
        {notice(N::Kind::JournalKeptAside, kept, N::Journal::Damaged),
         "The catalog /data/discs/Zozivo.cd had beside it the damaged journal of a change, which undid nothing. It "
         "was kept as /data/discs/.Zozivo.cd-journal.kept."},
        {notice(N::Kind::FileReplaced),
         "The catalog /data/discs/Zozivo.cd was replaced by another program; it is read again."},
        {notice(N::Kind::FileCut),
         "The catalog /data/discs/Zozivo.cd was made shorter by another program; it is read again."},
        {notice(N::Kind::ChangeWentElsewhere, QStringLiteral("/data/old/Zozivo.cd")),
         "The catalog /data/discs/Zozivo.cd was moved or replaced by another program while this window changed it: "
         "the change was written to the file now at /data/old/Zozivo.cd."},
        {notice(N::Kind::ChangeWentElsewhere),
         "The catalog /data/discs/Zozivo.cd was replaced or deleted by another program while this window changed "
         "it: the change was written to the file that was under that name, which is no longer under any name and "
         "goes when the catalog is closed."},
    };
    for (const auto &c : cases) {
        // The text is chosen from the notice's kind, its journal state and its entries. With
        // UndonePart and 7 entries it reads "damaged after its first 7 entries".
        const QString text = zz::noticeText(c.notice);
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_FALSE(text.contains(QLatin1String("catalogue"), Qt::CaseInsensitive)) << text.toStdString();
        // Without the shell, the store's own description names the same files.
        const QString plain = c.notice.description();
        // The store's own description, without the window's words, must still name the catalogue
        // and the other file.
        EXPECT_TRUE(plain.contains(QLatin1String("Zozivo.cd")) && plain.contains(c.notice.other))
            << plain.toStdString();
    }
}

TEST(CatalogueTexts, ARefusedChangeIsShownInTheWindowsWordsAndNotLogged)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::installCatalogueTexts();
    // An inner handler that logs and passes on, inside an outer one that only logs, as a label
    // edited in place meets it. The refusal must still reach the user as exactly one box.
    basError::trap("frmTest.TreeView1_AfterLabelEdit", zz::LogOnly, {}, [] {
        basError::trap("classTest.SetName", zz::LogAndPassOn, {}, [] {
            // BeingRead names its file by name alone, so the box below reads Discs.cd, not the
            // full path.
            zz::store::throwHeld(zz::store::Held::BeingRead, QStringLiteral("/data/Discs.cd"),
                                 QStringLiteral("CatalogFile.write"));
        });
    });
    zz::setErrorWording(nullptr);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Discs.cd is being read in another Zozivo window, so the change was "
                                                  "not made. Try again when that window has finished."));
    // Neither handler wrote a log file for the refusal.
    EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
}

namespace {
// One call of the store failing with `error` while set: the journal's
// creation (a folder that may not be written), every write (a disk turned
// read-only or failing), or every sync.
struct FailingCall
{
    // Selects which of the store's file calls is replaced: the open that creates the journal,
    // every write, or every sync.
    enum Which { JournalCreate, Write, Sync };
    // Shared by the three static replacements, because a plain function pointer carries no state
    // of its own.
    static inline int error = 0;
    // Fails only an open that creates a file whose name ends in -journal. Every other open, the
    // catalogue's included, goes to the real call.
    static int open(const char *file, int flags, mode_t mode)
    {
        if ((flags & O_CREAT) && QByteArray(file).endsWith("-journal")) {
            errno = error;
            return -1;
        }
        return ::open(file, flags, mode);
    }
    // Fails every write, ignoring its descriptor, buffers and offset, with the chosen error.
    static ssize_t write(int, const iovec *, int, off_t)
    {
        errno = error;
        return -1;
    }
    static int sync(int)
    {
        errno = error;
        return -1;
    }
    // Installs one replacement, according to `which`, and sets the error it reports.
    FailingCall(Which which, int e)
    {
        error = e;
        if (which == JournalCreate)
            zz::store::CatalogFile::setOpenCall(&open);
        else if (which == Write)
            zz::store::CatalogFile::setWriteCall(&write);
        else
            zz::store::CatalogFile::setSyncCall(&sync);
    }
    // Sets all three calls back to nullptr, whichever one was replaced.
    ~FailingCall()
    {
        zz::store::CatalogFile::setOpenCall(nullptr);
        zz::store::CatalogFile::setWriteCall(nullptr);
        zz::store::CatalogFile::setSyncCall(nullptr);
    }
};

// Reads the whole file; a file that cannot be opened reads as an empty array.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Every error a file call can give, met by a change (a medium added, as a
// scan's commit adds it): a refusal of the store that names the file and
// says why in the system's words, the change undone and the catalogue as
// it was; passed on by the store's write rule, then told in one plain box
// whatever the command's rule, never logged, never an end of the program.
TEST_F(Hold, EveryErrorOfAFileCallMetByAChangeIsARefusalToldPlainlyAndTheChangeIsUndone)
{
    using Which = FailingCall::Which;
    const struct
    {
        const char *name;
        Which which;
    } calls[] = {{"the journal's creation", Which::JournalCreate}, {"every write", Which::Write}, {"every sync", Which::Sync}};
    // Nine errors for each of three calls: 27 passes, each on its own new file.
    const int errors[] = {EROFS, EACCES, EPERM, EIO, ENOSPC, EDQUOT, EFBIG, ENAMETOOLONG, EBADMSG};
    zz::installCatalogueTexts();
    int n = 0;
    for (const auto &call : calls) {
        for (const int e : errors) {
            SCOPED_TRACE(call.name);
            SCOPED_TRACE(std::strerror(e));
            // The ++n gives c1.cd for the first pass and c27.cd for the last, so no pass meets
            // another pass's file or journal.
            const QString at = sandbox.file(QStringLiteral("c%1.cd").arg(++n));
            make(at);
            zz::store::CatalogFile::flushAll();
            // The file as make() left it, compared after the failed change to show that nothing of
            // it stayed on disk.
            const QByteArray before = bytesOf(at);
            std::optional<zz::ZError> met;
            {
                zz::CatalogPath = at;
                classData d;
                ASSERT_EQ(d.GetError(), 0);
                const FailingCall failing(call.which, e);
                try {
                    // The exception leaves the try before commit(), so `tx` ends without
                    // committing.
                    zz::store::Transaction tx(d);
                    CdTransfer cd;
                    cd.Name = QStringLiteral("scanned");
                    basClasses::recCdAppend(d, cd);
                    tx.commit();
                } catch (const zz::ZError &error) {
                    met = error;
                }
            }
            zz::CatalogPath.clear();
            // Each failing call must make the change throw.
            ASSERT_TRUE(met.has_value());
            EXPECT_EQ(bytesOf(at), before);
            EXPECT_TRUE(zz::isRefusal(*met)) << met->description().toStdString();
            const QString said = zz::userErrorText(*met);
            // The words name the file and carry the system's text for the error, such as
            // "Read-only file system" for EROFS.
            EXPECT_TRUE(said.contains(QFileInfo(at).fileName())) << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(e)))) << said.toStdString();
            // The error's number comes from the errno value, through errnoToNumber.
            EXPECT_EQ(met->number(), zz::errnoToNumber(e));

            QFile::remove(zz::errorLogPath());
            zz::test::ScriptedMsgBox box;
            std::vector<int> exits;
            zz::setExitFunction([&](int code) { exits.push_back(code); });
            // The write rule throws the refusal on to the command.
            EXPECT_THROW(basError::HandleWriteError(*met, QStringLiteral("classTest.recWrite")), zz::ZError);
            // Under the strictest rule there is one General box with the same words, no end and no
            // log.
            basError::trap("frmTest.mnuCdAdd_Click", zz::LogPromptAndEnd, QStringLiteral("Error Adding CD"),
                           [&] { throw *met; });
            zz::setExitFunction({});
            EXPECT_TRUE(exits.empty());
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].kind, zz::MsgBoxRequest::General);
            EXPECT_EQ(box.asked[0].prompt, said);
            EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
        }
    }
    zz::setErrorWording(nullptr);
}

// A catalogue whose folder cannot be written has no place for its journal:
// the store says so before any change, and refuses a writable open of it.
TEST_F(Hold, ACatalogueWhoseFolderCannotBeWrittenIsRefusedForChangesAndSaysWhy)
{
    make(path);
    ::chmod(QFile::encodeName(sandbox.path()).constData(), 0555);
    // Restores the folder's mode when the test ends, even on an early return or a skip, so the
    // sandbox can be removed.
    struct Restore
    {
        QString folder;
        ~Restore() { ::chmod(QFile::encodeName(folder).constData(), 0755); }
    } restore{sandbox.path()};
    // If the folder is still writable after the chmod, mode bits are not enforced for this user,
    // so the refusal cannot occur and the test is skipped.
    if (::access(QFile::encodeName(sandbox.path()).constData(), W_OK) == 0)
        GTEST_SKIP() << "the superuser writes any folder (the real program's tests cover it through a shim)";
    zz::installCatalogueTexts();
    try {
        // This must throw before any change is tried. A return is recorded as a failure.
        zz::store::refuseUnlessJournalCanBeMade(path, QStringLiteral("test"));
        ADD_FAILURE() << "not refused";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalNotMade);
        EXPECT_TRUE(zz::isRefusal(e));
        // The words give the system's reason for the folder, here the text for EACCES.
        EXPECT_TRUE(zz::userErrorText(e).contains(QString::fromLocal8Bit(std::strerror(EACCES))));
    }
    bool created = false;
    // A writable open of the same file is refused too; `created` is only the out value that open()
    // needs.
    EXPECT_THROW(zz::store::CatalogFile::open(path, created), zz::ZError);
    zz::setErrorWording(nullptr);
}
