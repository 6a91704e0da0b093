// Two programs on one catalogue: a second window or process never undoes,
// overwrites or half-reads a change of the first. The second program is a
// real one (StoreHelper), as a second window is.

#include "support/SecondProgram.h"
#include "support/WithoutLocks.h"
#include "StoreTestSupport.h"

#include "store/CatalogFile.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/ViewPause.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classData.h"
#include "platform/ZError.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zz::test;
using zz::store::CatalogFile;

namespace {

using Helper = zz::test::SecondProgram;

// What the store tells the user.
struct Notices : zz::store::IStoreHost
{
    QStringList told;
    QStringList waited; // the catalogue a change waited for; "ended" when it stopped
    std::function<bool(const QString &)> password;
    Notices() { zz::store::setHost(this); }
    ~Notices() override { zz::store::setHost(nullptr); }
    void notice(const zz::store::StoreNotice &n) override { told << n.description(); }
    void waitingFor(const QString &path) override { waited << path; }
    void waitingEnded() override { waited << QStringLiteral("ended"); }
    bool askPassword(const QString &expected) override { return password && password(expected); }
};

// A medium added in a change of its own through a root object of this
// process; the error that refused it, else null.
std::unique_ptr<zz::ZError> addMedium(const QString &name)
{
    try {
        classData d;
        zz::store::Transaction tx(d);
        CdTransfer t;
        t.Name = name;
        d.GetCdCommit(basClasses::recCdAppend(d, t));
        tx.commit();
        return nullptr;
    } catch (const zz::ZError &e) {
        return std::make_unique<zz::ZError>(e);
    }
}

using zz::store::Held;

// A refusal because another process holds the catalogue: the case and the
// file for the window to word, and a description that says both for a
// program without one.
void expectHeld(const zz::ZError &e, Held why, const QString &path)
{
    static const std::map<Held, const char *> words{
        {Held::ForChanges, "is open for changes in another process"},
        {Held::BeingChanged, "is being changed by another process; it cannot be read"},
        {Held::BeingRead, "is being read by another process, so the change was not made"},
        {Held::ChangeLive, "is being changed by another process; it cannot be opened for changes"},
        {Held::AboutToChange, "is about to be changed by another process; it cannot be read"},
    };
    EXPECT_EQ(e.number(), zz::err::CatalogBusy) << e.description().toStdString();
    EXPECT_EQ(zz::store::heldReason(e), why) << e.description().toStdString();
    ASSERT_FALSE(e.paths().isEmpty());
    EXPECT_EQ(e.paths().first(), path);
    // Kept out by a lock file alone, nothing tells that its process is
    // still there.
    const bool byLockFileAlone = why == Held::ForChanges && !e.paths().value(1).isEmpty();
    EXPECT_TRUE(e.description().contains(path + QLatin1Char(' ')
                                         + QLatin1String(byLockFileAlone ? "may be open for changes in another process"
                                                                         : words.at(why))))
        << e.description().toStdString();
}

class Writers : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        classData d;
        for (const char *name : {"One", "Two", "Three"}) {
            CdTransfer t;
            t.Name = QString::fromLatin1(name);
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
    }
    // The media as a viewer walks them, every record read; the header's
    // count must match the chain.
    QStringList media(const QString &at = QString())
    {
        classData d{classData::NoOpen{}};
        if (!d.OpenReadOnly(at.isEmpty() ? path : at))
            return {QStringLiteral("unreadable")};
        return media(d);
    }
    QStringList media(classData &d)
    {
        QStringList out;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
            out << cd.GetCdName();
            const int32_t id = cd.GetCdId();
            for (classDir &dir = d.GetCdGoto(id).GetDirFirst(); !dir.isEof(); d.GetCdGoto(id).GetDirNext())
                for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext())
                    f.GetFileName();
        }
        EXPECT_EQ(d.GetCdCount(), out.size());
        return out;
    }
    QString journalOf(const QString &file) const { return zz::store::journal::pathFor(file); }
    // The journal of a change that met another program's writing: beside
    // the file for the next opening to judge (a cut), or put aside at once
    // where that program's file lies under it (`aside`).
    void expectJournalLeft(bool aside) const
    {
        EXPECT_EQ(QFile::exists(journalOf(path)), !aside);
        EXPECT_EQ(QFile::exists(journalOf(path) + QStringLiteral(".kept")), aside);
    }
    // The next opening, as a window's: it leaves no journal, and says a
    // change "was undone" only where the file is `was` again. What it told.
    QStringList openAgainSaysUndoneOnlyOver(const QByteArray &was);
};

} // namespace

TEST_F(Writers, ASecondOpenForChangesIsRefusedAndNeverUndoesTheFirstsLiveChange)
{
    Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
    ASSERT_EQ(scan.line(), QStringLiteral("paused"));
    ASSERT_TRUE(QFile::exists(journalOf(path))) << "the change is not on disk yet: nothing to test";
    {
        classData second{classData::NoOpen{}};
        try {
            second.OpenFiles(path);
            ADD_FAILURE() << "a second writer was let in";
        } catch (const zz::ZError &e) {
            expectHeld(e, Held::ForChanges, path);
        }
        EXPECT_FALSE(second.isOpen());
    }
    EXPECT_TRUE(QFile::exists(journalOf(path)));
    scan.go();
    EXPECT_EQ(scan.line(), QStringLiteral("committed"));
    const QStringList all = media();
    ASSERT_EQ(all.size(), 63);
    EXPECT_EQ(all.last(), QStringLiteral("scanned 59"));
}

// Whether the two programs' lock calls work or fail, alike or not: each
// opening takes the writer's place and lets it go again, so that the one
// lets go while the other looks.
TEST_F(Writers, TwoWritersTakeTurnsAndEveryEditIsWholeOrRefused)
{
    const QByteArray three = bytes();
    const struct
    {
        const char *what;
        QStringList a, b; // how each one's lock calls fail; empty: they work
    } pairs[] = {
        {"locks working in both", {}, {}},
        {"one's lock calls all failing", {}, {QStringLiteral("-nolocks")}},
        {"both's lock calls failing", {QStringLiteral("-nolocks")}, {QStringLiteral("-nolocks")}},
    };
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.what);
        writeBytes(three);
        Helper a(pair.a + QStringList{QStringLiteral("edits"), path, QStringLiteral("150")});
        Helper b(pair.b + QStringList{QStringLiteral("edits"), path, QStringLiteral("150")});
        int added = 0;
        for (Helper *h : {&a, &b}) {
            const QStringList done = h->line().split(QLatin1Char(' '));
            ASSERT_GE(done.size(), 4) << done.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(done[3], QStringLiteral("0")) << done.join(QLatin1Char(' ')).toStdString();
            added += done[1].toInt();
        }
        EXPECT_GT(added, 0);
        classData d{classData::NoOpen{}};
        ASSERT_TRUE(d.OpenReadOnly(path));
        int chain = 0;
        for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext(), ++chain)
            c.GetCatName();
        EXPECT_EQ(chain, added);
        EXPECT_EQ(d.GetCatCount(), added);
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
    }
}

TEST_F(Writers, TheJournalLiesBesideTheFileAndNotBesideALinkToIt)
{
    const QString link = sandbox.file(QStringLiteral("Link.cd"));
    ASSERT_TRUE(QFile::link(path, link));
    Helper scan({QStringLiteral("scan"), link, QStringLiteral("60"), QStringLiteral("50")});
    ASSERT_EQ(scan.line(), QStringLiteral("paused"));
    EXPECT_TRUE(QFile::exists(journalOf(path)));
    EXPECT_FALSE(QFile::exists(journalOf(link)));
    scan.kill();
    // Opened by its real name, the change cut off is undone.
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    EXPECT_FALSE(QFile::exists(journalOf(path)));
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
    // A medium added since stays when the link is opened.
    {
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("Four");
        d.GetCdCommit(basClasses::recCdAppend(d, t));
    }
    zz::CatalogPath = link;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    EXPECT_EQ(media(link), (QStringList{"One", "Two", "Three", "Four"}));
}

TEST_F(Writers, AViewerBesideAWriterSeesWholeStatesOnly)
{
    Helper viewer({QStringLiteral("walks"), path, QStringLiteral("300")});
    for (int i = 0; i < 40; ++i) {
        classData d;
        zz::store::Transaction tx(d);
        CdTransfer t;
        t.Name = QStringLiteral("Added %1").arg(i);
        const int32_t id = basClasses::recCdAppend(d, t);
        DirTransfer dt;
        dt.Name = QStringLiteral("folder");
        basClasses::recDirAppend(d, dt);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int f = 0; f < 300; ++f) {
            FileTransfer ft;
            ft.Name = QStringLiteral("file %1 of %2.txt").arg(f).arg(i);
            basClasses::recFileAppend(d, ft);
        }
        dir.GetFileAppendFinish();
        d.GetCdCommit(id);
        d.GetCdGoto(d.GetCdFirst().GetCdId()).SetCdName(QStringLiteral("One, renamed %1").arg(i), true);
        tx.commit();
    }
    EXPECT_EQ(viewer.line().toStdString(), "done 0");
}

TEST_F(Writers, AViewerIsToldWhenTheFileIsCutOrReplacedUnderItAndReadsItAgain)
{
    const QByteArray three = bytes();
    {
        classData d;
        for (const char *name : {"Four", "Five"}) {
            CdTransfer t;
            t.Name = QString::fromLatin1(name);
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
    }
    // Another catalogue of five media: a file of this one's later state
    // put back is a state it had, and is read again without a word.
    QByteArray five;
    {
        const QString other = sandbox.file(QStringLiteral("other.cd"));
        zz::CatalogPath = other;
        {
            classData d;
            for (const char *name : {"One", "Two", "Three", "Four", "Five"}) {
                CdTransfer t;
                t.Name = QString::fromLatin1(name);
                d.GetCdCommit(basClasses::recCdAppend(d, t));
            }
        }
        zz::CatalogPath = path;
        CatalogFile::flushAll();
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        five = f.readAll();
    }
    Notices notices;
    // Kept open between operations, as the viewing window keeps it.
    std::shared_ptr<CatalogFile> kept = CatalogFile::openReadOnly(path);
    EXPECT_EQ(media().size(), 5);

    writeBytes(three); // another program cuts it back
    EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
    ASSERT_EQ(notices.told.size(), 1);
    EXPECT_TRUE(notices.told[0].contains(QLatin1String("was made shorter by another program"))) << notices.told[0].toStdString();

    const QString copy = sandbox.file(QStringLiteral("copy.cd"));
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(five);
    }
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(media().size(), 5);
    ASSERT_EQ(notices.told.size(), 2);
    EXPECT_TRUE(notices.told[1].contains(QLatin1String("was replaced by another program"))) << notices.told[1].toStdString();
    EXPECT_EQ(media().size(), 5);
    EXPECT_EQ(notices.told.size(), 2);
}

// Another window's compaction puts a copy of the file, made from its latest
// state, in its place: a viewer reads it again without a word, as it reads
// that window's other changes. Another program's file, or another copy of
// this one (an earlier one, or one copied with another program and changed
// elsewhere), put in its place or copied over it, is told.
TEST_F(Writers, AViewerTellsThisProgramsRewriteOfTheFileFromAnotherFilePutInItsPlace)
{
    const QByteArray three = bytes();
    {
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("Four");
        d.GetCdCommit(basClasses::recCdAppend(d, t));
        // Changed more often since the earlier copy than it is elsewhere.
        d.SetDataNotes(QStringLiteral("noted"));
        d.SetDataNotes(QStringLiteral("noted again"));
    }
    const QByteArray four = bytes();
    auto medium = [](classData &d, const char *name) {
        CdTransfer t;
        t.Name = QString::fromLatin1(name);
        d.GetCdCommit(basClasses::recCdAppend(d, t));
    };
    // A catalogue at `name` begun from `start` (empty: a new one), filled in
    // this process and changed once more there; its bytes only (no object of
    // this process stays on the file put in place).
    auto written = [&](const QString &name, const QByteArray &start, const std::function<void(classData &)> &fill) {
        const QString at = sandbox.file(name);
        {
            QFile f(at);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(start);
        }
        {
            classData d{classData::NoOpen{}};
            EXPECT_TRUE(d.OpenFiles(at, false, false));
            zz::store::Transaction tx(d);
            fill(d);
            tx.commit();
        }
        {
            classData d{classData::NoOpen{}};
            EXPECT_TRUE(d.OpenFiles(at, false, false));
            d.SetDataNotes(QStringLiteral("changed since"));
        }
        CatalogFile::flushAll();
        QFile f(at);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    Notices notices;
    std::shared_ptr<CatalogFile> kept = CatalogFile::openReadOnly(path);
    ASSERT_EQ(media().size(), 4);
    const QByteArray compacted = written(QStringLiteral("work.cd"), {}, [&](classData &copy) {
        classData from{classData::NoOpen{}};
        ASSERT_TRUE(from.OpenReadOnly(path));
        copy.continueLineOf(from);
        for (const char *name : {"One", "Two", "Three", "Four"})
            medium(copy, name);
    });
    // This program's copy (a backup) of the file as it was before "Four".
    const QByteArray backedUp = written(QStringLiteral("backup.cd"), {}, [&](classData &copy) {
        const QString early = sandbox.file(QStringLiteral("early3.cd"));
        QFile f(early);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(three);
        f.close();
        classData from{classData::NoOpen{}};
        ASSERT_TRUE(from.OpenReadOnly(early));
        copy.continueLineOf(from);
        for (const char *name : {"One", "Two", "Three"})
            medium(copy, name);
    });
    const QByteArray other = written(QStringLiteral("other.cd"), {}, [&](classData &d) {
        for (const char *name : {"Elsewhere", "Two", "Three", "Four", "Five", "Six", "Seven"})
            medium(d, name);
    });
    // Copied as the file is now, or as it was before "Four", and changed
    // elsewhere: their stamps go on the file's own line.
    const QByteArray copyChanged = written(QStringLiteral("copy.cd"), four, [&](classData &d) { medium(d, "Five"); });
    const QByteArray earlierChanged
        = written(QStringLiteral("early.cd"), three, [&](classData &d) { medium(d, "Later"); });
    ASSERT_GT(other.size(), four.size());

    auto putByRename = [&](const QByteArray &b) {
        const QString put = sandbox.file(QStringLiteral("put.cd"));
        QFile f(put);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(put).constData(), QFile::encodeName(path).constData()), 0);
    };
    const QStringList fourMedia{"One", "Two", "Three", "Four"};
    const struct
    {
        const char *what;
        std::function<void()> put;
        QStringList media;
        const char *told; // what the notice says; null: nothing
    } cases[] = {
        {"this program's copy of it, changed since", [&] { putByRename(compacted); }, fourMedia, nullptr},
        {"another window's compaction",
         [&] { EXPECT_EQ(Helper({QStringLiteral("compact"), path}).line(), QStringLiteral("compacted")); },
         fourMedia, nullptr},
        {"another window's change",
         [&] {
             EXPECT_EQ(Helper({QStringLiteral("edits"), path, QStringLiteral("1")}).line(),
                       QStringLiteral("done 1 0 0"));
         },
         fourMedia, nullptr},
        {"an earlier copy of it", [&] { putByRename(three); }, {"One", "Two", "Three"}, "was replaced"},
        {"this program's earlier copy of it", [&] { putByRename(backedUp); }, {"One", "Two", "Three"},
         "was replaced"},
        {"a copy changed elsewhere", [&] { putByRename(copyChanged); }, {"One", "Two", "Three", "Four", "Five"},
         "was replaced"},
        {"another catalogue", [&] { putByRename(other); },
         {"Elsewhere", "Two", "Three", "Four", "Five", "Six", "Seven"}, "was replaced"},
        // Copied over it in place: the same file, other bytes.
        {"another, longer catalogue copied over it", [&] { writeBytes(other); },
         {"Elsewhere", "Two", "Three", "Four", "Five", "Six", "Seven"}, "was replaced"},
        // Shorter than the file was, it is told as that.
        {"an earlier copy changed elsewhere copied over it", [&] { writeBytes(earlierChanged); },
         {"One", "Two", "Three", "Later"}, "by another program"},
        {"an earlier copy copied over it", [&] { writeBytes(three); }, {"One", "Two", "Three"},
         "was made shorter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // From the file as it was, seen by the viewer.
        putByRename(four);
        ASSERT_EQ(media(), fourMedia);
        notices.told.clear();
        c.put();
        EXPECT_EQ(media(), c.media);
        EXPECT_EQ(notices.told.size(), c.told ? 1 : 0) << notices.told.join(u'\n').toStdString();
        if (c.told && !notices.told.isEmpty()) {
            EXPECT_TRUE(notices.told[0].contains(QLatin1String(c.told))) << notices.told[0].toStdString();
        }
        // Told once.
        EXPECT_EQ(media(), c.media);
        EXPECT_EQ(notices.told.size(), c.told ? 1 : 0);
    }
}

// A change cut off in another process is seen by a viewer as it was before
// it; the next window that opens the file for changes undoes it, which cuts
// the file back to the length the viewer showed: no cut by another program.
TEST_F(Writers, AViewerSaysNothingOfAChangeCutOffThatAnotherWindowUndid)
{
    Notices notices;
    std::shared_ptr<CatalogFile> kept = CatalogFile::openReadOnly(path);
    ASSERT_EQ(media().size(), 3);
    {
        Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
        ASSERT_EQ(scan.line(), QStringLiteral("paused"));
        scan.kill();
    }
    ASSERT_TRUE(QFile::exists(journalOf(path)));
    EXPECT_EQ(media().size(), 3);
    Helper edits({QStringLiteral("edits"), path, QStringLiteral("1")});
    QString line = edits.line();
    if (line.startsWith(QLatin1String("notice ")))
        line = edits.line();
    EXPECT_EQ(line.section(QLatin1Char(' '), 0, 3).toStdString(), "done 1 0 0");
    EXPECT_FALSE(QFile::exists(journalOf(path)));
    EXPECT_EQ(media().size(), 3);
    EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
}

namespace {
QByteArray otherCatalogue(const QString &at);
} // namespace

// A file that holds part of a change cut off, renamed away from its journal,
// opens for viewing and reads through that journal. What the viewer found is
// the file on disk: while it stays as it was, nothing is told and nothing is
// read afresh; another program's write over it is told once.
TEST_F(Writers, AViewerReadingThroughAJournalTellsOnlyAnotherProgramsWriteAndOnce)
{
    const QByteArray other = otherCatalogue(sandbox.file(QStringLiteral("other.cd")));
    ASSERT_FALSE(other.isEmpty());
    {
        Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
        ASSERT_EQ(scan.line(), QStringLiteral("paused"));
        scan.kill();
    }
    const QString journal = journalOf(path);
    ASSERT_TRUE(QFile::exists(journal));
    const QString moved = sandbox.file(QStringLiteral("moved.cd"));
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
    path = zz::CatalogPath = moved;
    Notices notices;
    std::shared_ptr<CatalogFile> kept = CatalogFile::openReadOnly(path);
    const QStringList three{"One", "Two", "Three"};
    ASSERT_EQ(media(), three) << "not read through its journal";
    const uint64_t read = kept->generation();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(media(), three);
    EXPECT_EQ(kept->generation(), read) << "read afresh though nothing changed";
    EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(journal));

    writeBytes(other);
    EXPECT_EQ(media(), QStringList{"Elsewhere"});
    EXPECT_EQ(media(), QStringList{"Elsewhere"});
    ASSERT_EQ(notices.told.size(), 1) << notices.told.join(u'\n').toStdString();
    EXPECT_TRUE(notices.told[0].contains(QLatin1String("by another program"))) << notices.told[0].toStdString();
}

TEST_F(Writers, AViewerBesideAStoppedWriterIsToldItIsBeingChangedAtOnce)
{
    EXPECT_FALSE(zz::store::probeCatalogue(path).beingChanged);
    EXPECT_FALSE(zz::store::probeCatalogue(sandbox.file(QStringLiteral("none.cd"))).exists);
    const struct {
        const char *name;
        QStringList args;
        bool stopped;
    } cases[] = {
        {"writer waiting in the middle of its change", {}, false},
        {"writer stopped in the middle of its change", {QStringLiteral("stop")}, true},
    };
    int media = 3;
    for (const auto &c : cases) {
        Helper scan(QStringList{QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")} + c.args);
        ASSERT_EQ(scan.line(), QStringLiteral("paused")) << c.name;
        if (c.stopped)
            scan.waitUntilStopped();
        const zz::store::CatalogProbe probe = zz::store::probeCatalogue(path);
        EXPECT_TRUE(probe.exists) << c.name;
        EXPECT_TRUE(probe.beingChanged) << c.name;
        classData viewer{classData::NoOpen{}};
        try {
            viewer.OpenReadOnly(path);
            ADD_FAILURE() << c.name << ": a view was let in while a change was being written";
        } catch (const zz::ZError &e) {
            SCOPED_TRACE(c.name);
            expectHeld(e, Held::BeingChanged, path);
        }
        EXPECT_FALSE(viewer.isOpen()) << c.name;
        if (c.stopped)
            scan.signal(SIGCONT);
        else
            scan.go();
        EXPECT_EQ(scan.line(), QStringLiteral("committed")) << c.name;
        EXPECT_FALSE(zz::store::probeCatalogue(path).beingChanged) << c.name;
        media += 60;
        EXPECT_EQ(Writers::media().size(), media) << c.name;
    }
}

// A writer that waits for another program's views holds no view out for
// a change being written: it may yet give up. A view begun meanwhile is
// refused as "about to be changed", and nothing says "being changed".
TEST_F(Writers, AWriterWaitingForViewsIsNotTakenForAChangeBeingWritten)
{
    const struct {
        const char *name;
        bool viewsLetGo;
        const char *writerSays;
    } cases[] = {
        {"the views let go", true, "committed"},
        {"the views keep it out", false, "busy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Helper viewer({QStringLiteral("view"), path});
        ASSERT_EQ(viewer.line(), QStringLiteral("viewing"));
        Helper writer({QStringLiteral("waitedit"), path});
        ASSERT_EQ(writer.line(), QStringLiteral("waiting"));
        EXPECT_FALSE(zz::store::probeCatalogue(path).beingChanged);
        classData view{classData::NoOpen{}};
        try {
            view.OpenReadOnly(path);
            ADD_FAILURE() << "a view began while a writer waited for the views to end";
        } catch (const zz::ZError &e) {
            expectHeld(e, Held::AboutToChange, path);
        }
        if (c.viewsLetGo) {
            viewer.go();
            ASSERT_EQ(viewer.line(), QStringLiteral("paused"));
        }
        writer.go();
        EXPECT_EQ(writer.line().section(QLatin1Char(' '), 0, 0), QLatin1String(c.writerSays));
        EXPECT_FALSE(zz::store::probeCatalogue(path).beingChanged);
        EXPECT_TRUE(view.OpenReadOnly(path));
    }
}

TEST_F(Writers, AWriterBesideAViewerThatKeepsItsViewIsRefusedWholeAndGoesOnOnceTheViewPauses)
{
    Notices host;
    Helper viewer({QStringLiteral("view"), path});
    ASSERT_EQ(viewer.line(), QStringLiteral("viewing"));
    // Reading in the writing window (each operation opens its own root
    // object) neither waits for the view nor is refused by it.
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
        EXPECT_EQ(d.GetCdCount(), 3);
    }
    EXPECT_TRUE(host.waited.isEmpty()) << host.waited.join(u' ').toStdString();
    const QByteArray before = bytes();
    std::unique_ptr<zz::ZError> refused = addMedium(QStringLiteral("Four"));
    ASSERT_TRUE(refused) << "a change was written under a view";
    expectHeld(*refused, Held::BeingRead, path);
    // Whole or nothing: the file as it was, no journal left.
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(journalOf(path)));
    // The window was told what it waited for, and that it stopped.
    ASSERT_EQ(host.waited.size(), 2);
    EXPECT_EQ(host.waited[0], path);
    EXPECT_EQ(host.waited[1], QStringLiteral("ended"));

    viewer.go();
    ASSERT_EQ(viewer.line(), QStringLiteral("paused"));
    EXPECT_FALSE(addMedium(QStringLiteral("Four")));
    viewer.go();
    EXPECT_EQ(viewer.line(), QStringLiteral("resumed changed"));
    EXPECT_EQ(viewer.line(), QStringLiteral("media 4"));
}

TEST_F(Writers, AViewPausedHereLetsAnotherProcessWriteAndTellsTheReaderAfter)
{
    classData viewer{classData::NoOpen{}};
    ASSERT_TRUE(viewer.OpenReadOnly(path));
    EXPECT_EQ(viewer.GetCatCount(), 0);
    const uint64_t mark = viewer.file()->generation();
    {
        zz::store::ViewPause pause;
        Helper edit({QStringLiteral("edits"), path, QStringLiteral("1")});
        EXPECT_EQ(edit.line(), QStringLiteral("done 1 0 0"));
        // A view begun meanwhile takes the lock for itself and sees the
        // change.
        {
            classData inner{classData::NoOpen{}};
            ASSERT_TRUE(inner.OpenReadOnly(path));
            EXPECT_EQ(inner.GetCatCount(), 1);
        }
        pause.resume();
    }
    EXPECT_NE(viewer.file()->generation(), mark);
    EXPECT_EQ(viewer.GetCatCount(), 1);

    // A view that cannot have its lock back is refused, not kept waiting.
    zz::store::ViewPause pause;
    Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
    ASSERT_EQ(scan.line(), QStringLiteral("paused"));
    try {
        pause.resume();
        ADD_FAILURE() << "the view was had back during another's change";
    } catch (const zz::ZError &e) {
        expectHeld(e, Held::BeingChanged, path);
    }
    viewer.CloseFiles();
    scan.go();
    EXPECT_EQ(scan.line(), QStringLiteral("committed"));
    ASSERT_TRUE(viewer.OpenReadOnly(path));
    EXPECT_EQ(viewer.GetCdCount(), 63);
}

TEST_F(Writers, AViewThatCannotHaveItsLockBackAfterAPauseReadsNothingUntilItIsBegunAgain)
{
    // The pause a dialog makes, ended by the reader or only by its scope
    // (which has no one to throw to).
    const struct {
        const char *name;
        bool resumedByReader;
    } cases[] = {
        {"resumed by the reader", true},
        {"resumed at the end of the pause's scope", false},
    };
    // Kept open between operations, as the viewing window keeps it.
    std::shared_ptr<CatalogFile> kept = CatalogFile::openReadOnly(path);
    int count = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        classData viewer{classData::NoOpen{}};
        ASSERT_TRUE(viewer.OpenReadOnly(path));
        // A second view of the same file, as a search beside the window's
        // tree keeps one.
        classData other{classData::NoOpen{}};
        ASSERT_TRUE(other.OpenReadOnly(path));
        // Every page of the file in the cache, as a fill leaves it.
        ASSERT_EQ(media(viewer).size(), count);
        Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
        {
            zz::store::ViewPause dialog;
            ASSERT_EQ(scan.line(), QStringLiteral("paused"));
            if (c.resumedByReader) {
                try {
                    dialog.resume();
                    ADD_FAILURE() << "the view was had back during another's change";
                } catch (const zz::ZError &e) {
                    expectHeld(e, Held::BeingChanged, path);
                }
            }
        }
        // The view keeps no lock: the other's change goes through.
        scan.go();
        ASSERT_EQ(scan.line(), QStringLiteral("committed"));
        count += 60;
        // Nothing more is read through the views that lost their lock, not
        // even what the cache held: refused, never "damaged", never a header
        // of one state over a chain of the other.
        const std::function<void()> reads[] = {
            [&] { viewer.GetCdCount(); },
            [&] { media(viewer); },
            [&] { viewer.GetDataName(); },
            [&] { other.GetCdCount(); },
        };
        for (const auto &read : reads) {
            try {
                read();
                ADD_FAILURE() << "read through a view that lost its lock";
            } catch (const zz::ZError &e) {
                expectHeld(e, Held::BeingChanged, path);
            }
        }
        // They block only themselves: a view begun now reads the file as it
        // is, while they live, and again after it ended.
        for (int again = 0; again < 2; ++again) {
            classData fresh{classData::NoOpen{}};
            ASSERT_TRUE(fresh.OpenReadOnly(path));
            EXPECT_EQ(media(fresh).size(), count);
        }
        EXPECT_THROW(viewer.GetCdCount(), zz::ZError);
        // Begun again once it ended: the file read afresh.
        viewer.CloseFiles();
        other.CloseFiles();
        ASSERT_TRUE(viewer.OpenReadOnly(path));
        EXPECT_EQ(media(viewer).size(), count);
    }
}

// A long read's yield: what another program did while the window ran its
// events, told apart by what it leaves of the records read before.
TEST_F(Writers, ALongReadIsToldWhatBecameOfTheFileWhileItsWindowRanItsEvents)
{
    using Slice = zz::store::LongRead::Slice;
    const QByteArray three = bytes();
    ASSERT_FALSE(addMedium(QStringLiteral("Four")));
    const QByteArray four = bytes();
    std::unique_ptr<Helper> scan;
    auto startScan = [&] {
        scan = std::make_unique<Helper>(
            QStringList{QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
        EXPECT_EQ(scan->line(), QStringLiteral("paused"));
    };
    auto finishScan = [&] {
        if (!scan)
            return;
        scan->go();
        EXPECT_EQ(scan->line(), QStringLiteral("committed"));
        scan.reset();
    };
    const struct {
        const char *name;
        // What the window's events do at their first and later runs in one
        // yield, the view paused.
        std::function<void()> first, again;
        Slice slice;
        int media; // what the view reads after it; -1: refused
    } cases[] = {
        {"nothing", [] {}, [] {}, Slice::Same, 4},
        // The stamp every change writes is what tells: times alone are no
        // change (a backup program that sets them, a touch).
        {"its times set anew",
         [&] {
             const timespec later[2] = {{std::time(nullptr) + 100, 0}, {std::time(nullptr) + 100, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
         },
         [] {}, Slice::Same, 4},
        {"an edit in place",
         [&] {
             EXPECT_EQ(Helper({QStringLiteral("edits"), path, QStringLiteral("1")}).line(),
                       QStringLiteral("done 1 0 0"));
         },
         [] {}, Slice::Edited, 4},
        // Written while the events run again: the yield waits it out and the
        // view reads on.
        {"a change being written, then written", startScan, finishScan, Slice::Edited, 64},
        {"cut shorter", [&] { writeBytes(three); }, [] {}, Slice::Rewritten, 3},
        {"another file put in its place",
         [&] {
             const QString other = sandbox.file(QStringLiteral("other.cd"));
             ASSERT_TRUE(QFile::copy(path, other));
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
         },
         [] {}, Slice::Rewritten, 4},
        // Still being written when the yield gives up: the view reads
        // nothing more.
        {"a change still being written", startScan, [] {}, Slice::Refused, -1},
    };
    Notices notices; // a file cut or replaced is told
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(four);
        classData viewer{classData::NoOpen{}};
        ASSERT_TRUE(viewer.OpenReadOnly(path));
        media(viewer);
        zz::store::LongRead read(path);
        int runs = 0;
        EXPECT_EQ(read.yield([&] { ++runs == 1 ? c.first() : c.again(); }), c.slice);
        if (c.media < 0) {
            EXPECT_THROW(viewer.GetCdCount(), zz::ZError);
            viewer.CloseFiles();
            finishScan();
            continue;
        }
        EXPECT_EQ(media(viewer).size(), c.media);
        // The state after a yield is what the next one compares with.
        EXPECT_EQ(read.yield([] {}), Slice::Same);
    }
}

// A long read (an export, a report) goes on while nothing it reads changes:
// another window only opening the catalogue (which writes the date of its
// last opening) changes nothing read, a change does. A catalogue no change of
// this program wrote carries no stamp: there its header, size and times tell
// a change, and one written just now (whose times a write within their grain
// could leave as they were) is looked at again, not taken for changed.
TEST_F(Writers, ALongReadGoesOnUntilWhatItReadsChangesWithOrWithoutAStamp)
{
    using Slice = zz::store::LongRead::Slice;
    const QByteArray stamped = bytes();
    QByteArray unstamped = stamped;
    unstamped.replace(zz::store::journal::kStampAt, zz::store::journal::kStampSize,
                      QByteArray(zz::store::journal::kStampSize, '\0'));
    const struct
    {
        const char *what;
        std::function<void()> meanwhile;
        Slice slice;
    } cases[] = {
        {"nothing", [] {}, Slice::Same},
        {"another window opens it",
         [&] { EXPECT_EQ(Helper({QStringLiteral("opened"), path}).line(), QStringLiteral("opened")); }, Slice::Same},
        {"two windows open it",
         [&] {
             for (int i = 0; i < 2; ++i)
                 EXPECT_EQ(Helper({QStringLiteral("opened"), path}).line(), QStringLiteral("opened"));
         },
         Slice::Same},
        {"another window changes it, then another opens it",
         [&] {
             EXPECT_EQ(Helper({QStringLiteral("edits"), path, QStringLiteral("1")}).line(),
                       QStringLiteral("done 1 0 0"));
             EXPECT_EQ(Helper({QStringLiteral("opened"), path}).line(), QStringLiteral("opened"));
         },
         Slice::Edited},
        {"another window changes it",
         [&] {
             EXPECT_EQ(Helper({QStringLiteral("edits"), path, QStringLiteral("1")}).line(),
                       QStringLiteral("done 1 0 0"));
         },
         Slice::Edited},
    };
    for (const bool stamp : {true, false})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(stamp ? "stamped, " : "without a stamp, ") + c.what);
            writeBytes(stamp ? stamped : unstamped); // written just now
            zz::store::LongRead read(path);
            EXPECT_EQ(read.yield(c.meanwhile), c.slice);
            EXPECT_EQ(read.yield([] {}), Slice::Same);
        }
}

TEST_F(Writers, AViewHoldsNoLockWhileThePasswordIsAskedFor)
{
    {
        classData d;
        d.SetDataPassword(QStringLiteral("secret"));
    }
    Notices host;
    QString edited;
    host.password = [&](const QString &expected) {
        // Another window changes the catalogue while the prompt is up.
        Helper edit({QStringLiteral("edits"), path, QStringLiteral("1")});
        edited = edit.line();
        return expected == QLatin1String("secret");
    };
    classData viewer{classData::NoOpen{}};
    ASSERT_TRUE(viewer.OpenReadOnly(path, true));
    EXPECT_EQ(edited, QStringLiteral("done 1 0 0"));
    EXPECT_EQ(viewer.GetCatCount(), 1); // read again after the prompt
}

TEST_F(Writers, AWritableOpenThatJoinsThisProcesssOwnViewFinishes)
{
    // Pages enough for the read-ahead of a walk to run.
    Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("60")});
    ASSERT_EQ(scan.line(), QStringLiteral("committed"));
    Helper both({QStringLiteral("viewwrite"), path});
    EXPECT_EQ(both.line(), QStringLiteral("committed"));
}

TEST_F(Writers, TwoProcessesViewingEachOthersCatalogueAndChangingTheirOwnNeitherHangs)
{
    const QString other = sandbox.file(QStringLiteral("Other.cd"));
    zz::CatalogPath = other;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    zz::CatalogPath = path;
    Helper a({QStringLiteral("cross"), other, path});
    Helper b({QStringLiteral("cross"), path, other});
    ASSERT_EQ(a.line(), QStringLiteral("viewing"));
    ASSERT_EQ(b.line(), QStringLiteral("viewing"));
    a.go();
    b.go();
    for (Helper *h : {&a, &b}) {
        const QString said = h->line();
        EXPECT_TRUE(said == QLatin1String("committed") || said.startsWith(QLatin1String("busy ")))
            << said.toStdString();
    }
    a.go();
    b.go();
}

TEST_F(Writers, AWritableOpenWithoutItsLockIsRefusedWithTheReason)
{
    const QByteArray before = bytes();
    CatalogFile::setDupCall([](int) {
        errno = EMFILE;
        return -1;
    });
    classData d{classData::NoOpen{}};
    try {
        d.OpenFiles(path);
        ADD_FAILURE() << "opened for changes without the writer's lock";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::LockNotTaken) << e.description().toStdString();
        EXPECT_EQ(e.number(), zz::err::TooManyFiles);
        EXPECT_EQ(e.paths(), (QStringList{path, QString::fromLocal8Bit(std::strerror(EMFILE))}));
        EXPECT_TRUE(e.description().contains(QLatin1String("cannot be opened for changes")))
            << e.description().toStdString();
    }
    CatalogFile::setDupCall(nullptr);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(addMedium(QStringLiteral("Four")));
}

TEST(ViewReload, AFileWrittenWithinTheCoarsestTimeGrainOfTheLastLookIsReadAgain)
{
    constexpr int64_t ms = 1000000;
    const int64_t now = int64_t(1700000000) * 1000 * ms;
    const struct {
        int64_t age;
        bool recent;
    } cases[] = {{0, true}, {900 * ms, true}, {1500 * ms, true}, {2010 * ms, true}, {4000 * ms, false}};
    for (const auto &c : cases)
        EXPECT_EQ(zz::store::withinTimeGrain(now - c.age, now), c.recent) << c.age / ms << " ms";
}

TEST_F(Writers, AChangeCutOffThroughAHardLinkIsNeverAppliedOverALaterChangeThroughTheOtherName)
{
    const QString link = sandbox.file(QStringLiteral("Hard.cd"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    // What is done through the other name: a change that rewrites the
    // header's counts, or edits that leave them as they were, with or
    // without the window's date of the last opening first.
    struct Case
    {
        const char *what;
        bool windowStamp;
        bool rename;
        QStringList after;
    };
    const Case cases[] = {
        {"a medium added", false, false, {"One", "Two", "Three", "Four"}},
        {"a medium renamed", false, true, {"One", "Second", "Three"}},
        {"a medium renamed in a window that stamped its opening", true, true, {"One", "Second", "Three"}},
    };
    const QByteArray three = bytes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zz::CatalogPath = path;
        writeBytes(three);
        {
            Helper scan({QStringLiteral("scan"), link, QStringLiteral("60"), QStringLiteral("50")});
            ASSERT_EQ(scan.line(), QStringLiteral("paused"));
            ASSERT_TRUE(QFile::exists(journalOf(link)));
            scan.kill();
        }
        // The journal lies beside the name the change was made through: the
        // file opened through the other undoes that change first, as by its
        // own name, then is changed...
        Notices notices;
        if (c.windowStamp) {
            ASSERT_TRUE(classData::StampLastOpened(path));
        }
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
            if (c.rename) {
                d.GetCdGoto(d.GetCdFirst().CdGetNextRecord()).SetCdName(QStringLiteral("Second"), true);
            } else {
                CdTransfer t;
                t.Name = QStringLiteral("Four");
                d.GetCdCommit(basClasses::recCdAppend(d, t));
            }
        }
        EXPECT_FALSE(QFile::exists(journalOf(link)));
        ASSERT_EQ(notices.told.size(), 1);
        EXPECT_TRUE(notices.told[0].contains(QLatin1String("was undone"))) << notices.told[0].toStdString();
        // ...and opening it through the first name again keeps that change.
        zz::CatalogPath = link;
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
        }
        EXPECT_EQ(media(link), c.after);
        EXPECT_FALSE(QFile::exists(journalOf(link)));
        EXPECT_FALSE(QFile::exists(journalOf(link) + QStringLiteral(".kept")));
        EXPECT_EQ(notices.told.size(), 1);
    }
}

namespace {
// Every lock call fails as on a file system whose lock manager cannot be
// reached (NFS without it).
int noLockManager(int, int, struct flock *)
{
    errno = ENOLCK;
    return -1;
}
// Only the setting call fails; the asking one answers as the system does
// ("free": nobody could set a lock).
int noSettingLock(int fd, int cmd, struct flock *lock)
{
    if (cmd == F_OFD_GETLK)
        return ::fcntl(fd, cmd, lock);
    errno = ENOLCK;
    return -1;
}
struct WithLockCall
{
    explicit WithLockCall(zz::store::LockCall call) { zz::store::setLockCall(call); }
    ~WithLockCall() { zz::store::setLockCall(nullptr); }
};
// A disk whose setting call fails, and whose asking calls a signal
// interrupts before they answer, one each, while any interruptions are left.
int g_interruptions = 0;
int interruptedAsking(int fd, int cmd, struct flock *lock)
{
    if (cmd != F_OFD_GETLK) {
        errno = ENOLCK;
        return -1;
    }
    if (g_interruptions > 0) {
        --g_interruptions;
        errno = EINTR;
        return -1;
    }
    return ::fcntl(fd, cmd, lock);
}
// The ways lock calls fail, here and in the helper alike.
struct LockFailure
{
    const char *what;
    zz::store::LockCall call;
    QString helperOption;
};
const LockFailure kLockFailures[] = {
    {"both lock calls fail", noLockManager, QStringLiteral("-nolocks")},
    {"the setting call fails, the asking call answers free", noSettingLock, QStringLiteral("-nosetlock")},
};

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Writers::openAgainSaysUndoneOnlyOver(const QByteArray &was)
{
    Notices notices;
    {
        classData d{classData::NoOpen{}};
        d.OpenFiles(path);
    }
    EXPECT_FALSE(QFile::exists(journalOf(path)));
    for (const QString &told : notices.told) {
        if (told.contains(QLatin1String("was undone"))) {
            EXPECT_EQ(fileBytes(path), was) << "said undone over: " << told.toStdString();
        }
    }
    return notices.told;
}

// A writable open the lock file of another window keeps out, naming it.
void expectKeptOutBy(const QString &path, const QString &lockFile)
{
    classData second{classData::NoOpen{}};
    try {
        second.OpenFiles(path);
        ADD_FAILURE() << "opened for changes beside the lock file";
    } catch (const zz::ZError &e) {
        expectHeld(e, Held::ForChanges, path);
        // The window says what the lock file is and when to remove it; the
        // store's own words name it.
        EXPECT_EQ(e.paths().value(1), lockFile);
        EXPECT_TRUE(e.description().contains(
            QStringLiteral("(its lock file %1 says so, and no lock tells whether that process is still there)")
                .arg(lockFile)))
            << e.description().toStdString();
    }
}
} // namespace

// An asking call that a signal interrupts is asked again: another
// process's lock is never taken for none, neither by a writer whose setting
// call fails nor by the window that watches the file.
TEST_F(Writers, AnAskingLockCallASignalInterruptsIsAskedAgainNotTakenForFree)
{
    const auto keptOut = [&] {
        classData d{classData::NoOpen{}};
        try {
            d.OpenFiles(path);
            ADD_FAILURE() << "a second writer beside the one that holds the catalogue";
        } catch (const zz::ZError &e) {
            expectHeld(e, Held::ForChanges, path);
            // By the lock the asking call saw, not only by the other's lock
            // file.
            EXPECT_EQ(e.paths().value(1), QString());
        }
        EXPECT_FALSE(d.isOpen());
    };
    const auto toldBeingChanged = [&] { EXPECT_TRUE(zz::store::probeCatalogue(path).beingChanged); };
    const struct
    {
        const char *what;
        QStringList other; // the other process, locks working there
        const char *said;
        std::function<void()> look;
    } cases[] = {
        {"an open for changes beside a window that holds the catalogue", {QStringLiteral("hold"), path}, "changes",
         keptOut},
        {"an open for changes beside a live change",
         {QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")}, "paused", keptOut},
        {"the window's look beside a live change",
         {QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")}, "paused", toldBeingChanged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = bytes();
        Helper other(c.other);
        ASSERT_EQ(other.line(), QLatin1String(c.said));
        const QByteArray during = bytes();
        g_interruptions = 1;
        {
            WithLockCall locks(interruptedAsking);
            c.look();
        }
        EXPECT_EQ(g_interruptions, 0) << "no asking call was made";
        EXPECT_EQ(bytes(), during);
        other.go();
        if (c.other.first() == QLatin1String("scan"))
            EXPECT_EQ(other.line(), QStringLiteral("committed"));
        other.finish();
        // Put back for the next case, which another process changes again.
        writeBytes(before);
    }
}

TEST_F(Writers, WhereLockCallsFailALockFileKeepsOutEveryOtherWriterAndNothingIsUndoneOnAGuess)
{
    const QByteArray three = bytes();
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    const QString journal = journalOf(path);
    for (const LockFailure &failure : kLockFailures) {
        SCOPED_TRACE(failure.what);
        writeBytes(three);
        WithLockCall locks(failure.call);
        Notices notices;
        {
            // A live change in another process: its lock file is there
            // while it has the catalogue open.
            Helper scan({failure.helperOption, QStringLiteral("scan"), path, QStringLiteral("60"),
                         QStringLiteral("50")});
            ASSERT_EQ(scan.line(), QStringLiteral("paused"));
            ASSERT_TRUE(QFile::exists(journal));
            EXPECT_TRUE(QFile::exists(lockFile));
            const QByteArray live = fileBytes(journal);
            const QByteArray during = bytes();
            // An ordinary open for changes never judges its journal...
            expectKeptOutBy(path, lockFile);
            // ...and neither does a second window, which opens for viewing.
            {
                Helper window({failure.helperOption, QStringLiteral("hold"), path});
                EXPECT_EQ(window.line(), QStringLiteral("viewing ") + lockFile);
                window.go();
                window.finish();
            }
            EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
            EXPECT_EQ(fileBytes(journal), live);
            EXPECT_EQ(bytes(), during);
            EXPECT_FALSE(QFile::exists(journal + QStringLiteral(".kept")));
            scan.go();
            EXPECT_EQ(scan.line(), QStringLiteral("committed"));
            scan.finish();
        }
        EXPECT_EQ(media().size(), 63);
        EXPECT_FALSE(QFile::exists(lockFile)) << "the writer let go and left its lock file";
        EXPECT_FALSE(QFile::exists(journal));

        // The same change cut off by a kill leaves the lock file: the
        // catalogue is not opened for changes until the user removes it,
        // and it is viewed as it was before the change.
        const QByteArray before = bytes();
        {
            Helper again({failure.helperOption, QStringLiteral("scan"), path, QStringLiteral("60"),
                          QStringLiteral("50")});
            ASSERT_EQ(again.line(), QStringLiteral("paused"));
            again.kill();
        }
        ASSERT_TRUE(QFile::exists(lockFile));
        ASSERT_TRUE(QFile::exists(journal));
        const QByteArray cut = bytes();
        const QByteArray left = fileBytes(journal);
        expectKeptOutBy(path, lockFile);
        {
            Helper window({failure.helperOption, QStringLiteral("hold"), path});
            EXPECT_EQ(window.line(), QStringLiteral("viewing ") + lockFile);
            window.go();
            window.finish();
        }
        EXPECT_EQ(media().size(), 63);
        EXPECT_EQ(bytes(), cut);
        EXPECT_EQ(fileBytes(journal), left);
        EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();

        // Removed, the next writable open makes its own and undoes the change.
        ASSERT_TRUE(QFile::remove(lockFile));
        {
            classData d;
            ASSERT_EQ(d.GetError(), 0);
            EXPECT_TRUE(QFile::exists(lockFile));
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_FALSE(QFile::exists(lockFile));
        ASSERT_EQ(notices.told.size(), 1);
        EXPECT_TRUE(notices.told[0].contains(QLatin1String("was undone"))) << notices.told[0].toStdString();
    }
}

TEST_F(Writers, WhereLockCallsFailAWriterInAnotherPidNamespaceIsKeptOutAndKeepsOthersOut)
{
    // A sandboxed program runs in a pid namespace of its own: its process
    // numbers say nothing here, nor ours there.
    const QStringList unshare{QStringLiteral("unshare"), QStringLiteral("-pf"), QStringLiteral("--mount-proc"),
                              QStringLiteral("--kill-child")};
    if (QProcess::execute(unshare.first(), unshare.mid(1) + QStringList{QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no pid namespace can be made here (unshare -p needs the superuser or user namespaces)";
    const QByteArray three = bytes();
    const QString journal = journalOf(path);
    struct Case
    {
        const char *what;
        QStringList writer, other;
    };
    const Case cases[] = {
        {"the writer in another namespace", unshare, {}},
        {"the second writer in another namespace", {}, unshare},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(three);
        Helper scan({QStringLiteral("-nolocks"), QStringLiteral("scan"), path, QStringLiteral("60"),
                     QStringLiteral("50")},
                    c.writer);
        ASSERT_EQ(scan.line(), QStringLiteral("paused"));
        const QByteArray live = fileBytes(journal);
        const QByteArray during = bytes();
        {
            Helper edit({QStringLiteral("-nolocks"), QStringLiteral("edits"), path, QStringLiteral("1")}, c.other);
            EXPECT_EQ(edit.line(), QStringLiteral("done 0 1 0"));
        }
        EXPECT_EQ(fileBytes(journal), live);
        EXPECT_EQ(bytes(), during);
        scan.go();
        EXPECT_EQ(scan.line(), QStringLiteral("committed"));
        scan.finish();
        EXPECT_EQ(media().size(), 63);
    }
}

// Where lock calls fail, the lock file is found by name: a file with a
// second name there is never written by two windows. A hard link made while
// a window writes it keeps every other process out by either name; with both
// names there before, no process writes it at all; every name views it; a
// file of one name opens for changes as before.
TEST_F(Writers, WhereLockCallsFailAHardLinkOfTheFileNeverMakesASecondWriter)
{
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    const QString link = sandbox.file(QStringLiteral("Link.cd"));
    const QStringList three{"One", "Two", "Three"};
    for (const LockFailure &failure : kLockFailures) {
        SCOPED_TRACE(failure.what);
        WithLockCall locks(failure.call);
        Notices notices;
        {
            classData window;
            ASSERT_EQ(window.GetError(), 0);
            ASSERT_TRUE(QFile::exists(lockFile));
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
            for (const QString &name : {link, path}) {
                SCOPED_TRACE(name.toStdString());
                {
                    Helper second({failure.helperOption, QStringLiteral("hold"), name});
                    EXPECT_EQ(second.line().toStdString(), "viewing second name");
                    second.go();
                    second.finish();
                }
                Helper edit({failure.helperOption, QStringLiteral("addmedia"), name, QStringLiteral("1"),
                             QStringLiteral("0")});
                EXPECT_EQ(edit.line().toStdString(), "done 0 1 0");
                EXPECT_EQ(media(name), three);
            }
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(link)));
        }
        EXPECT_FALSE(QFile::exists(lockFile));

        for (const QString &name : {path, link}) {
            SCOPED_TRACE(name.toStdString());
            classData here{classData::NoOpen{}};
            try {
                here.OpenFiles(name);
                ADD_FAILURE() << "opened for changes by one of its two names";
            } catch (const zz::ZError &e) {
                EXPECT_EQ(e.number(), zz::err::CatalogBusy);
                EXPECT_EQ(zz::store::heldReason(e), Held::SecondName) << e.description().toStdString();
                EXPECT_EQ(e.paths().value(0), name);
            }
            Helper second({failure.helperOption, QStringLiteral("hold"), name});
            EXPECT_EQ(second.line().toStdString(), "viewing second name");
            second.go();
            second.finish();
            EXPECT_EQ(media(name), three);
        }
        EXPECT_FALSE(QFile::exists(lockFile));

        ASSERT_TRUE(QFile::remove(link));
        {
            Helper second({failure.helperOption, QStringLiteral("hold"), path});
            EXPECT_EQ(second.line().toStdString(), "changes");
            second.go();
            second.finish();
        }
        EXPECT_FALSE(QFile::exists(lockFile));
        EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
    }
}

// The same for a mount of the file itself (a bind mount, as a sandbox or a
// container makes one): through the mount, no process writes it while a
// window writes it by its own name, nor after; it is viewed there.
TEST_F(Writers, WhereLockCallsFailAMountOfTheFileItselfNeverMakesASecondWriter)
{
    const QString mounted = sandbox.file(QStringLiteral("Mounted.cd"));
    ASSERT_TRUE(QFile(mounted).open(QIODevice::WriteOnly));
    // A program of its own mount namespace, the file mounted over `mounted`.
    const QStringList inMount{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"),
                              QStringLiteral("-c"), QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""),
                              QStringLiteral("sh"), path, mounted};
    if (QProcess::execute(inMount.first(), inMount.mid(1) + QStringList{QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare -m and mount need the superuser)";
    const QStringList three{"One", "Two", "Three"};
    for (const LockFailure &failure : kLockFailures) {
        SCOPED_TRACE(failure.what);
        WithLockCall locks(failure.call);
        auto expectViewedOnly = [&] {
            {
                Helper second({failure.helperOption, QStringLiteral("hold"), mounted}, inMount);
                EXPECT_EQ(second.line().toStdString(), "viewing second name");
                second.go();
                second.finish();
            }
            Helper edit({failure.helperOption, QStringLiteral("addmedia"), mounted, QStringLiteral("1"),
                         QStringLiteral("0")},
                        inMount);
            EXPECT_EQ(edit.line().toStdString(), "done 0 1 0");
            Helper walk({failure.helperOption, QStringLiteral("walks"), mounted, QStringLiteral("1")}, inMount);
            EXPECT_EQ(walk.line().toStdString(), "done 0");
        };
        {
            classData window;
            ASSERT_EQ(window.GetError(), 0);
            expectViewedOnly();
        }
        expectViewedOnly();
        EXPECT_EQ(media(), three);
        EXPECT_EQ(QFile(mounted).size(), 0);
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(mounted)));
    }
}

namespace {
// A change refused because the catalogue left the name it was held by: it
// names the old name and where the file is now (empty when nowhere).
void expectRenamed(const zz::ZError &e, const QString &from, const QString &to)
{
    EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten) << e.description().toStdString();
    EXPECT_EQ(e.number(), zz::err::PathFileAccess);
    EXPECT_EQ(e.paths(), (QStringList{from, to}));
}

void renameFile(const QString &from, const QString &to)
{
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

// A medium added through the root object `d` in a change of its own.
std::unique_ptr<zz::ZError> addMediumThrough(classData &d, const QString &name)
{
    try {
        zz::store::Transaction tx(d);
        CdTransfer t;
        t.Name = name;
        d.GetCdCommit(basClasses::recCdAppend(d, t));
        tx.commit();
        return nullptr;
    } catch (const zz::ZError &e) {
        return std::make_unique<zz::ZError>(e);
    }
}
} // namespace

// Where lock calls fail, the lock file names the file it keeps: a catalogue
// renamed while a window holds it is found by its new name too, by a window
// of this process or of another, and never gets a second writer there. The
// holder writes nothing more once its name no longer leads to its file,
// says so, and writes again once it opens the file by its new name.
TEST_F(Writers, WhereLockCallsFailACatalogueRenamedWhileAWindowHoldsItGetsNoSecondWriterByItsNewName)
{
    const QByteArray three = bytes();
    const QStringList threeMedia{"One", "Two", "Three"};
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    const QString renamedLock = zz::store::WriterLock::lockFileFor(renamed);
    const QString journal = journalOf(path);
    auto noLockFiles = [&] { return !QFile::exists(lockFile) && !QFile::exists(renamedLock); };
    for (const LockFailure &failure : kLockFailures) {
        SCOPED_TRACE(failure.what);
        WithLockCall locks(failure.call);
        Notices notices;
        writeBytes(three);

        // This process holds it, as the window does between its operations,
        // and an operation has it open.
        bool elsewhere = false;
        auto hold = zz::store::WriterLock::take(path, elsewhere);
        ASSERT_TRUE(hold);
        ASSERT_TRUE(QFile::exists(lockFile));
        {
            classData operation;
            ASSERT_EQ(operation.GetError(), 0);
            renameFile(path, renamed);
            {
                Helper second({failure.helperOption, QStringLiteral("hold"), renamed});
                EXPECT_EQ(second.line(), QStringLiteral("viewing ") + lockFile);
                second.go();
                second.finish();
            }
            {
                Helper edit({failure.helperOption, QStringLiteral("addmedia"), renamed, QStringLiteral("1"),
                             QStringLiteral("0")});
                EXPECT_EQ(edit.line().toStdString(), "done 0 1 0");
            }
            EXPECT_FALSE(QFile::exists(renamedLock));
            // Its next change, through the object it has open or by the name
            // it chose the catalogue by, writes nothing and says why.
            if (auto e = addMediumThrough(operation, QStringLiteral("Four")))
                expectRenamed(*e, path, renamed);
            else
                ADD_FAILURE() << "changed through a name that no longer leads to the file";
        }
        if (auto e = addMedium(QStringLiteral("Four")))
            expectRenamed(*e, path, renamed);
        else
            ADD_FAILURE() << "changed through a name that no longer leads to the file";
        EXPECT_FALSE(QFile::exists(path)) << "the refused opening left a file under the old name";
        EXPECT_EQ(fileBytes(renamed), three);
        EXPECT_FALSE(QFile::exists(journal));
        // Opened by its new name, it is written again, still kept by the one
        // lock file.
        {
            classData again{classData::NoOpen{}};
            ASSERT_TRUE(again.OpenFiles(renamed));
            EXPECT_EQ(addMediumThrough(again, QStringLiteral("Four")), nullptr);
        }
        EXPECT_TRUE(QFile::exists(lockFile));
        EXPECT_FALSE(QFile::exists(renamedLock));
        hold.reset();
        EXPECT_TRUE(noLockFiles());
        EXPECT_EQ(media(renamed), (QStringList{"One", "Two", "Three", "Four"}));
        writeBytes(three);
        QFile::remove(renamed);

        // Another process holds it; renamed, it is changed there no more,
        // and opened here by the new name it is viewed only.
        {
            Helper window({failure.helperOption, QStringLiteral("holdedit"), path});
            ASSERT_EQ(window.line(), QStringLiteral("changes"));
            renameFile(path, renamed);
            const QByteArray held = fileBytes(renamed);
            classData here{classData::NoOpen{}};
            try {
                here.OpenFiles(renamed);
                ADD_FAILURE() << "a second writer by the new name";
            } catch (const zz::ZError &e) {
                expectHeld(e, Held::ForChanges, renamed);
                EXPECT_EQ(e.paths().value(1), lockFile);
            }
            EXPECT_EQ(media(renamed), threeMedia);
            window.go();
            const QString edited = window.line();
            EXPECT_TRUE(edited.startsWith(QLatin1String("failed ")) && edited.contains(renamed))
                << edited.toStdString();
            window.go();
            window.finish();
            EXPECT_EQ(fileBytes(renamed), held);
            EXPECT_FALSE(QFile::exists(path));
        }
        EXPECT_TRUE(noLockFiles());
        renameFile(renamed, path);

        // A change under way when the name goes: the holder writes nothing
        // more of it and undoes what it wrote; the new name is kept out
        // meanwhile.
        {
            Helper scan({failure.helperOption, QStringLiteral("scan"), path, QStringLiteral("60"),
                         QStringLiteral("50")});
            ASSERT_EQ(scan.line(), QStringLiteral("paused"));
            ASSERT_TRUE(QFile::exists(journal));
            renameFile(path, renamed);
            {
                Helper edit({failure.helperOption, QStringLiteral("addmedia"), renamed, QStringLiteral("1"),
                             QStringLiteral("0")});
                EXPECT_EQ(edit.line().toStdString(), "done 0 1 0");
            }
            scan.go();
            const QString ended = scan.line();
            EXPECT_TRUE(ended.startsWith(QLatin1String("failed ")) && ended.contains(renamed)) << ended.toStdString();
            scan.finish();
        }
        EXPECT_EQ(fileBytes(renamed), three);
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_TRUE(noLockFiles());
        EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
        renameFile(renamed, path);
    }

    // Where locks work the lock is the file's, by any name, and its lock
    // file stays by the name it was made under; the holder's change by the
    // name the file left is refused all the same, and opened by its new
    // name it is written again.
    writeBytes(three);
    Notices notices;
    {
        classData window;
        ASSERT_EQ(window.GetError(), 0);
        renameFile(path, renamed);
        {
            Helper second({QStringLiteral("hold"), renamed});
            EXPECT_EQ(second.line(), QStringLiteral("viewing"));
            second.go();
            second.finish();
        }
        if (auto e = addMediumThrough(window, QStringLiteral("Four")))
            expectRenamed(*e, path, renamed);
        else
            ADD_FAILURE() << "changed through a name that no longer leads to the file";
        EXPECT_TRUE(QFile::exists(lockFile));
        EXPECT_FALSE(QFile::exists(renamedLock));
        classData again{classData::NoOpen{}};
        ASSERT_TRUE(again.OpenFiles(renamed));
        EXPECT_EQ(addMediumThrough(again, QStringLiteral("Four")), nullptr);
    }
    EXPECT_TRUE(noLockFiles());
    EXPECT_EQ(media(renamed), (QStringList{"One", "Two", "Three", "Four"}));
    EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
    renameFile(renamed, path);
}

// One rule for the writer's place whether lock calls work or fail: a writer
// whose calls work keeps a lock file too, so one whose calls all fail
// (another computer, another mount) is kept out by it. Where calls work the
// writer holds a lock on its lock file: one a crash left is taken over by
// the next writer whose calls work, and still keeps out one whose calls
// fail; one made where calls fail is never taken for stale. The same for a
// lock file beside the name a catalogue had before a rename.
TEST_F(Writers, ALockFileKeepsTheWritersPlaceWhetherLockCallsWorkOrFail)
{
    const QByteArray three = bytes();
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    enum class Then { Opens, KeptOutByLock, KeptOutByLockFile };
    struct Case
    {
        const char *what;
        const char *otherOption; // how the other's lock calls fail; empty: they work
        bool killed;             // the other killed, else holding it
        bool renamed;            // renamed while the other held it, opened here by its new name
        zz::store::LockCall here; // null: this process's calls work
        Then then;
    };
    const Case cases[] = {
        {"live, calls working there, all failing here", "", false, false, noLockManager, Then::KeptOutByLockFile},
        {"live, calls working there and here", "", false, false, nullptr, Then::KeptOutByLock},
        {"live, calls working there, setting failing here", "", false, false, noSettingLock, Then::KeptOutByLock},
        {"live, calls failing there, working here", "-nolocks", false, false, nullptr, Then::KeptOutByLockFile},
        {"crashed, calls working there and here", "", true, false, nullptr, Then::Opens},
        {"crashed, calls working there, all failing here", "", true, false, noLockManager, Then::KeptOutByLockFile},
        {"crashed, calls working there, setting failing here", "", true, false, noSettingLock,
         Then::KeptOutByLockFile},
        {"crashed, calls failing there, working here", "-nolocks", true, false, nullptr, Then::KeptOutByLockFile},
        {"renamed, live, calls working there, all failing here", "", false, true, noLockManager,
         Then::KeptOutByLockFile},
        {"renamed, live, calls failing there, working here", "-nolocks", false, true, nullptr,
         Then::KeptOutByLockFile},
        {"renamed, crashed, calls working there and here", "", true, true, nullptr, Then::Opens},
        {"renamed, crashed, calls working there, all failing here", "", true, true, noLockManager,
         Then::KeptOutByLockFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(three);
        Notices notices;
        QStringList options;
        if (*c.otherOption)
            options << QLatin1String(c.otherOption);
        std::optional<Helper> other;
        // Cut off in a change where its name stays (a change cut off under
        // a name the file left waits for it there).
        const bool inChange = c.killed && !c.renamed;
        if (inChange) {
            other.emplace(options + QStringList{QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
            ASSERT_EQ(other->line(), QStringLiteral("paused"));
        } else {
            other.emplace(options + QStringList{QStringLiteral("hold"), path});
            ASSERT_EQ(other->line(), QStringLiteral("changes"));
        }
        ASSERT_TRUE(QFile::exists(lockFile));
        if (c.renamed)
            renameFile(path, renamed);
        if (c.killed)
            other->kill();
        const QString name = c.renamed ? renamed : path;
        const QByteArray during = fileBytes(name);
        {
            WithLockCall locks(c.here);
            classData here{classData::NoOpen{}};
            try {
                here.OpenFiles(name);
                EXPECT_EQ(c.then, Then::Opens) << "a second writer";
                // The crash's lock file is this writer's now, or gone.
                EXPECT_TRUE(QFile::exists(zz::store::WriterLock::lockFileFor(name)));
                EXPECT_EQ(QFile::exists(lockFile), !c.renamed);
                if (!c.renamed) {
                    EXPECT_TRUE(zz::store::WriterLock::takerOf(lockFile).contains(
                        QStringLiteral("process %1 ").arg(::getpid())));
                }
            } catch (const zz::ZError &e) {
                EXPECT_NE(c.then, Then::Opens) << e.description().toStdString();
                expectHeld(e, Held::ForChanges, name);
                EXPECT_EQ(e.paths().value(1), c.then == Then::KeptOutByLockFile ? lockFile : QString());
            }
        }
        if (c.then == Then::Opens) {
            // A cut-off change undone, and no lock file left behind.
            EXPECT_EQ(fileBytes(name), three);
            EXPECT_FALSE(QFile::exists(lockFile));
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(renamed)));
            ASSERT_EQ(notices.told.size(), inChange ? 1 : 0);
            if (inChange) {
                EXPECT_TRUE(notices.told[0].contains(QLatin1String("was undone"))) << notices.told[0].toStdString();
            }
        } else {
            EXPECT_EQ(fileBytes(name), during);
            EXPECT_TRUE(QFile::exists(lockFile));
            EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
        }
        if (!c.killed) {
            other->go();
            other->finish();
        }
        other.reset();
        if (c.renamed)
            renameFile(renamed, path);
        QFile::remove(lockFile);
        QFile::remove(journalOf(path));
    }
}

namespace {
// Every disk: locks working, then each way lock calls fail.
struct LockMode
{
    const char *what;
    zz::store::LockCall call;
    QStringList helperOptions;
};
const LockMode kLockModes[] = {
    {"locks work", nullptr, {}},
    {"both lock calls fail", noLockManager, {QStringLiteral("-nolocks")}},
    {"the setting call fails, the asking call answers free", noSettingLock, {QStringLiteral("-nosetlock")}},
};

// A category added in a change of its own through a new root object by the
// catalogue's name, as the window's Add Category does.
std::unique_ptr<zz::ZError> addCategory(const QString &name)
{
    try {
        classData d;
        zz::store::Transaction tx(d);
        CategoryTransfer c;
        c.Name = name;
        basClasses::recCatAppend(d, c);
        tx.commit();
        return nullptr;
    } catch (const zz::ZError &e) {
        return std::make_unique<zz::ZError>(e);
    }
}

// Media of `files` files each appended through `d`, as a scan adds them,
// named `name` and their number.
void appendMedia(classData &d, int from, int count, int files, const QString &name = QStringLiteral("scanned"))
{
    for (int i = from; i < from + count; ++i) {
        CdTransfer t;
        t.Name = QStringLiteral("%1 %2").arg(name).arg(i);
        const int32_t id = basClasses::recCdAppend(d, t);
        DirTransfer dt;
        dt.Name = QStringLiteral("folder");
        basClasses::recDirAppend(d, dt);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int f = 0; f < files; ++f) {
            FileTransfer ft;
            ft.Name = QStringLiteral("file %1 of %2, with a name long enough to fill pages.txt").arg(f).arg(i);
            basClasses::recFileAppend(d, ft);
        }
        dir.GetFileAppendFinish();
        d.GetCdCommit(id);
    }
}

// Where a catalogue goes while a window holds it.
struct Away
{
    const char *what;
    QString to;   // where its file is then
    bool deleted; // its name removed, the file kept only by a name in another folder
};
} // namespace

// On every disk, whether lock calls work or fail, a window's catalogue is
// the file it opened: renamed in its folder, moved to another or deleted
// while the window holds it, its next edit, add or long change writes
// nothing by the name it left, makes no new catalogue there, and says where
// the file went (nothing when that cannot be told). The file is left whole.
TEST_F(Writers, ACatalogueThatLeftItsNameWhileHeldIsWrittenByThatNameNoMore)
{
    const QByteArray three = bytes();
    ASSERT_TRUE(QDir(sandbox.path()).mkdir(QStringLiteral("elsewhere")));
    const QString other = sandbox.file(QStringLiteral("elsewhere/Moved.cd"));
    const Away aways[] = {
        {"renamed in its folder", sandbox.file(QStringLiteral("Renamed.cd")), false},
        {"moved to another folder", other, false},
        {"deleted", other, true},
    };
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        for (const Away &away : aways) {
            SCOPED_TRACE(away.what);
            Notices notices;
            const QString told = away.deleted ? QString() : away.to;
            auto leave = [&] {
                if (away.deleted) {
                    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(away.to).constData()), 0);
                    ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
                } else {
                    renameFile(path, away.to);
                }
            };
            auto expectUntouched = [&] {
                EXPECT_FALSE(QFile::exists(path)) << "a new catalogue made under the name it left";
                EXPECT_EQ(fileBytes(away.to), three);
                EXPECT_FALSE(QFile::exists(journalOf(path)));
                EXPECT_FALSE(QFile::exists(journalOf(away.to)));
            };
            auto expectRefused = [&](std::unique_ptr<zz::ZError> e) {
                if (e)
                    expectRenamed(*e, path, told);
                else
                    ADD_FAILURE() << "written by a name that no longer leads to the file";
            };
            writeBytes(three);
            bool elsewhere = false;
            // As the window holds it between its operations.
            auto hold = zz::store::WriterLock::take(path, elsewhere);
            ASSERT_TRUE(hold);
            {
                classData operation;
                ASSERT_EQ(operation.GetError(), 0);
                leave();
                expectRefused(addMediumThrough(operation, QStringLiteral("Four")));
            }
            expectRefused(addMedium(QStringLiteral("Four")));
            expectRefused(addCategory(QStringLiteral("Category")));
            expectUntouched();

            // A long change under way when it goes: it writes nothing more
            // once it has gone, and what it wrote before is undone. (Back
            // under its name, the window opens it again: until then every
            // change is refused as the first was, naming no place it left.)
            renameFile(away.to, path);
            if (const std::unique_ptr<zz::ZError> e = addMedium(QStringLiteral("Four")))
                expectRenamed(*e, path, QString());
            else
                ADD_FAILURE() << "written after the refusal";
            CatalogFile::openedAgain(hold);
            {
                classData scan;
                ASSERT_EQ(scan.GetError(), 0);
                try {
                    zz::store::Transaction tx(scan);
                    appendMedia(scan, 0, 60, 200);
                    EXPECT_TRUE(QFile::exists(journalOf(path))) << "nothing of the change was written yet";
                    leave();
                    appendMedia(scan, 60, 20, 200);
                    tx.commit();
                    ADD_FAILURE() << "written by a name that no longer leads to the file";
                } catch (const zz::ZError &e) {
                    expectRenamed(e, path, told);
                }
            }
            expectUntouched();
            EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
            hold.reset();
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
            renameFile(away.to, path);
        }
    }
}

namespace {
// What another program does to the catalogue a window holds, what every
// change of the window is refused as from then on, the first medium the
// window still reads, and the name it is opened again by.
enum class Act { Cut, CopiedOver, Moved };
struct AfterRefusal
{
    const char *what;
    Act act;
    zz::store::Refused refused;
    const char *firstMedium;
};
const AfterRefusal kAfterRefusals[] = {
    { "cut by another program", Act::Cut, zz::store::Refused::Overwritten, "One" },
    { "another catalogue copied over it in place", Act::CopiedOver, zz::store::Refused::Overwritten,
        "Elsewhere" },
    { "moved", Act::Moved, zz::store::Refused::Overwritten, "One" },
};

// A catalogue of one medium, "Elsewhere", at `at`; its bytes.
QByteArray otherCatalogue(const QString &at)
{
    const QString was = zz::CatalogPath;
    zz::CatalogPath = at;
    {
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("Elsewhere");
        d.GetCdCommit(basClasses::recCdAppend(d, t));
    }
    zz::CatalogPath = was;
    return fileBytes(at);
}
} // namespace

TEST_F(Writers, AReadOfTheWindowsCatalogueAnotherProgramCopiedOverIsToldAsOverwrittenNotAsDamage)
{
    // The window holds the catalogue and the ids of its media; another
    // catalogue, shorter, is then copied over it in place. The read by those
    // ids is refused before it meets that program's bytes: told as the file
    // overwritten, never as a damaged catalogue (an error of the program's
    // own, with its log), nor read as records it never held. Told once:
    // from then on the file is read as that program wrote it.
    const QByteArray three = bytes();
    std::vector<int32_t> ids;
    {
        classData d;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            ids.push_back(cd.GetCdId());
    }
    const QByteArray other = otherCatalogue(sandbox.file(QStringLiteral("other.cd")));
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        writeBytes(three);
        bool elsewhere = false;
        auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
        ASSERT_TRUE(hold);
        CatalogFile::openedAgain(hold);
        writeBytes(other);
        try {
            classData d;
            for (const int32_t id : ids)
                ADD_FAILURE() << "read as " << d.GetCdGoto(id).GetCdName().toStdString();
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                << e.description().toStdString();
        }
        try {
            classData d;
            EXPECT_EQ(d.GetCdFirst().GetCdName(), QStringLiteral("Elsewhere"));
        } catch (const zz::ZError &e) {
            ADD_FAILURE() << "read again refused: " << e.description().toStdString();
        }
        EXPECT_EQ(bytes(), other);
        hold.reset();
    }
}

TEST_F(Writers, ADamagedReadOfAnotherCatalogueIsThatFilesDamageNeverTheWindowsOverwriting)
{
    // The window's catalogue is overwritten by another program; the window
    // also reads another catalogue (a merge's source), which is damaged.
    // That read is told as that file's damage, naming it, before the
    // window's overwriting is told and after; the window's own reading
    // tells its overwriting once, and reads on after it.
    const QByteArray three = bytes();
    const QByteArray other = otherCatalogue(sandbox.file(QStringLiteral("other.cd")));
    const QString damaged = sandbox.file(QStringLiteral("damaged.cd"));
    {
        // The first medium's record no longer carries its own id.
        QByteArray b = otherCatalogue(damaged);
        const int32_t firstCd = i32(b, 18);
        ASSERT_GT(firstCd, zz::store::CatalogHeader::Size);
        b.replace(firstCd - 1, 4, QByteArray(4, '\x55'));
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    const auto readDamaged = [&] {
        try {
            classData d{classData::NoOpen{}};
            ASSERT_TRUE(d.OpenReadOnly(damaged));
            ADD_FAILURE() << "read as " << d.GetCdFirst().GetCdName().toStdString();
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Damaged) << e.description().toStdString();
            EXPECT_EQ(e.paths().value(2), damaged) << e.description().toStdString();
        }
    };
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        writeBytes(three);
        bool elsewhere = false;
        auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
        ASSERT_TRUE(hold);
        CatalogFile::openedAgain(hold);
        writeBytes(other);
        readDamaged();
        try {
            classData d;
            ADD_FAILURE() << "read as " << d.GetCdFirst().GetCdName().toStdString();
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                << e.description().toStdString();
        }
        readDamaged();
        try {
            classData d;
            EXPECT_EQ(d.GetCdFirst().GetCdName(), QStringLiteral("Elsewhere"));
        } catch (const zz::ZError &e) {
            ADD_FAILURE() << "read again refused: " << e.description().toStdString();
        }
        EXPECT_EQ(bytes(), other);
        hold.reset();
    }
}

// The same where the damage is met by a check that reads no text of the
// file, only sums what it holds: another catalogue's category whose notes
// are longer than any file, so that its size cannot be summed. Told as that
// file's damage, naming it, never as the window's overwriting.
TEST_F(Writers, AnotherCataloguesImpossibleTotalIsThatFilesDamageNeverTheWindowsOverwriting)
{
    const QByteArray three = bytes();
    const QByteArray other = otherCatalogue(sandbox.file(QStringLiteral("other.cd")));
    const QString damaged = sandbox.file(QStringLiteral("damaged.cd"));
    otherCatalogue(damaged);
    {
        const QString was = zz::CatalogPath;
        zz::CatalogPath = damaged;
        int32_t id = 0;
        {
            classData d;
            CategoryTransfer t;
            t.Name = QStringLiteral("Films");
            id = basClasses::recCatAppend(d, t);
        }
        zz::CatalogPath = was;
        ASSERT_GT(id, zz::store::CatalogHeader::Size);
        // The notes' length, after the mark, the three ids, the time and
        // the name's place and length.
        QByteArray b = fileBytes(damaged);
        const qsizetype notesLength = id - 1 + 1 + 3 * 4 + 8 + 8 + 4;
        b.replace(notesLength, 4, QByteArray("\xF0\xFF\xFF\x7F", 4));
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    struct Handled : zz::store::IStoreHost {
        std::vector<zz::ZError> errors;
        Handled() { zz::store::setHost(this); }
        ~Handled() override { zz::store::setHost(nullptr); }
        void handleError(const QString &, int, const zz::ZError &e) override { errors.push_back(e); }
    };
    writeBytes(three);
    bool elsewhere = false;
    auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
    ASSERT_TRUE(hold);
    CatalogFile::openedAgain(hold);
    writeBytes(other);
    {
        Handled told;
        classData d { classData::NoOpen {} };
        ASSERT_TRUE(d.OpenReadOnly(damaged));
        EXPECT_EQ(d.CalcDataSize(), 0.0);
        ASSERT_EQ(told.errors.size(), 1u);
        const zz::ZError &e = told.errors[0];
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Damaged) << e.description().toStdString();
        EXPECT_EQ(e.paths().value(2), damaged) << e.description().toStdString();
    }
    try {
        classData d;
        ADD_FAILURE() << "read as " << d.GetCdFirst().GetCdName().toStdString();
    } catch (const zz::ZError &e) {
        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
            << e.description().toStdString();
    }
    EXPECT_EQ(bytes(), other);
    hold.reset();
}

TEST_F(Writers, AReadHeldAcrossAnotherCatalogueCopiedOverInPlaceIsRefusedAsOverwrittenNotReadAsItsOwn)
{
    // The window's reading (an export, say) walks the media through one
    // root object while another program copies over the file in place a
    // catalogue laid out the same way (every record where the window's
    // was, other names). The pages read from then on hold that program's
    // records, whole and carrying their ids: the walk is refused as the
    // file overwritten, never goes on through them, and writes nothing.
    // The next reading reads what that program wrote.
    QFile::remove(path);
    {
        classData d;
        appendMedia(d, 0, 30, 300);
    }
    const QByteArray mine = bytes();
    ASSERT_GT(mine.size(), 1 << 20); // pages of the cache
    // Its media and files renamed in place, made another day.
    QByteArray other = mine;
    other.replace("scanned ", "another ");
    other[10] = char(other[10] ^ 0x40);
    ASSERT_EQ(other.size(), mine.size());
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        writeBytes(mine);
        bool elsewhere = false;
        auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
        ASSERT_TRUE(hold);
        CatalogFile::openedAgain(hold);
        QStringList read;
        try {
            classData d;
            for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
                read << cd.GetCdName();
                if (read.size() == 1)
                    writeBytes(other);
                const int32_t id = cd.GetCdId();
                for (classDir &dir = d.GetCdGoto(id).GetDirFirst(); !dir.isEof(); d.GetCdGoto(id).GetDirNext())
                    for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext())
                        f.GetFileName();
            }
            ADD_FAILURE() << "read whole: " << read.join(u',').toStdString();
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                << e.description().toStdString();
        }
        EXPECT_TRUE(read.filter(QStringLiteral("another")).isEmpty()) << read.join(u',').toStdString();
        try {
            classData d;
            EXPECT_EQ(d.GetCdFirst().GetCdName(), QStringLiteral("another 0"));
        } catch (const zz::ZError &e) {
            ADD_FAILURE() << "read again refused: " << e.description().toStdString();
        }
        EXPECT_EQ(bytes(), other);
        hold.reset();
    }
}

// On every disk, whether lock calls work or fail: once a change of the
// window is refused because another program cut its catalogue, copied
// another over it in place or moved it, every later change of the window,
// whichever way it writes (appends under a journal, a header alone, the
// date of an opening), is refused the same way and writes nothing; reads go
// on from the file the window has open. Opened again, it is written.
TEST_F(Writers, AfterARefusalEveryChangeOfTheWindowIsRefusedTheSameWayAndReadsGoOnUntilItIsOpenedAgain)
{
    const QByteArray other = otherCatalogue(sandbox.file(QStringLiteral("other.cd")));
    const QString moved = sandbox.file(QStringLiteral("Moved.cd"));
    // A medium added and deleted: its bytes stay at the end, which a cut
    // takes away leaving the rest readable.
    {
        CdTransfer t;
        t.Name = QStringLiteral("Gone");
        int32_t id = 0;
        {
            classData d;
            id = basClasses::recCdAppend(d, t);
            d.GetCdCommit(id);
        }
        ASSERT_TRUE(basDatabase::cmdDelCd(id));
    }
    const QByteArray three = bytes();
    const struct
    {
        const char *what;
        std::function<std::unique_ptr<zz::ZError>()> change;
    } changes[] = {
        {"a medium added", [] { return addMedium(QStringLiteral("Added")); }},
        {"a category added", [] { return addCategory(QStringLiteral("Added")); }},
        {"the catalogue's notes set",
         [] {
             try {
                 classData d;
                 d.SetDataNotes(QStringLiteral("notes"));
                 return std::unique_ptr<zz::ZError>();
             } catch (const zz::ZError &e) {
                 return std::make_unique<zz::ZError>(e);
             }
         }},
        // (Declined with nothing written where no file is under the name.)
        {"the date of an opening",
         [] {
             try {
                 if (!classData::StampLastOpened(zz::CatalogPath) && !QFile::exists(zz::CatalogPath))
                     return std::make_unique<zz::ZError>(0, QStringLiteral("declined"));
                 return std::unique_ptr<zz::ZError>();
             } catch (const zz::ZError &e) {
                 return std::make_unique<zz::ZError>(e);
             }
         }},
    };
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        for (const AfterRefusal &c : kAfterRefusals) {
            SCOPED_TRACE(c.what);
            writeBytes(three);
            bool elsewhere = false;
            // As the window opens it and holds it between its operations.
            auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
            ASSERT_TRUE(hold);
            CatalogFile::openedAgain(hold);
            {
                classData opening;
                ASSERT_EQ(opening.GetError(), 0);
            }
            const QString at = c.act == Act::Moved ? moved : path;
            if (c.act == Act::Cut)
                ASSERT_TRUE(QFile::resize(path, three.size() - 8));
            else if (c.act == Act::CopiedOver)
                writeBytes(other);
            else
                renameFile(path, moved);
            const QByteArray left = fileBytes(at);
            QString firstWords;
            for (const auto &change : changes) {
                SCOPED_TRACE(change.what);
                const std::unique_ptr<zz::ZError> e = change.change();
                if (!e) {
                    ADD_FAILURE() << "written after the refusal";
                    continue;
                }
                if (e->number() != 0) {
                    EXPECT_EQ(zz::store::refusedReason(*e), c.refused) << e->description().toStdString();
                    if (firstWords.isEmpty())
                        firstWords = e->description();
                    EXPECT_EQ(e->description(), firstWords);
                }
                EXPECT_EQ(fileBytes(at), left);
                EXPECT_FALSE(QFile::exists(journalOf(at)));
                EXPECT_FALSE(c.act == Act::Moved && QFile::exists(path)) << "a catalogue made by the name it left";
                // Reads go on, from the file the window has open.
                try {
                    classData d;
                    ASSERT_EQ(d.GetError(), 0);
                    EXPECT_EQ(d.GetCdFirst().GetCdName(), QString::fromLatin1(c.firstMedium));
                } catch (const zz::ZError &e) {
                    ADD_FAILURE() << "a read refused: " << e.description().toStdString();
                }
            }
            // Opened again (by its new name, once moved), it is written.
            zz::CatalogPath = at;
            if (c.act == Act::Moved) {
                auto again = zz::store::WriterLock::take(CatalogFile::realPath(at), elsewhere);
                ASSERT_EQ(again, hold);
            }
            CatalogFile::openedAgain(hold);
            EXPECT_EQ(addMedium(QStringLiteral("Opened again")), nullptr);
            EXPECT_EQ(media(at).value(c.act == Act::CopiedOver ? 1 : 3), QStringLiteral("Opened again"));
            zz::CatalogPath = path;
            hold.reset();
            QFile::remove(moved);
            if (HasFailure())
                return;
        }
    }
}

namespace {
// Writable opens of files in one folder fail as on a disk the kernel turned
// read-only under the window (a remount after an error): the file's own
// descriptors read on.
struct ReadOnlyDisk
{
    static inline QByteArray folder;
    explicit ReadOnlyDisk(const QString &at)
    {
        folder = QFile::encodeName(at) + '/';
        CatalogFile::setOpenCall(&call);
    }
    ~ReadOnlyDisk() { CatalogFile::setOpenCall(nullptr); }
    static int call(const char *path, int flags, mode_t mode)
    {
        if (QByteArray(path).startsWith(folder) && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) {
            errno = EROFS;
            return -1;
        }
        return ::open(path, flags, mode);
    }
};
} // namespace

// On every disk, whether lock calls work or fail: a window whose catalogue
// can no longer be written (its disk turned read-only, its folder renamed)
// reads on from the file it has, by every way a read goes (an operation's
// root object, a viewer's, a long read's watch); only a change is refused,
// in words that say what happened, and nothing is written anywhere.
TEST_F(Writers, AWindowWhoseCatalogueCanNoLongerBeWrittenReadsOnFromTheFileItHas)
{
    const QByteArray three = bytes();
    const QString folder = sandbox.file(QStringLiteral("d1"));
    const QString renamed = sandbox.file(QStringLiteral("d2"));
    const QString catalogue = folder + QStringLiteral("/c.cd");
    const QStringList all{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        for (const bool folderRenamed : {false, true}) {
            SCOPED_TRACE(folderRenamed ? "its folder renamed" : "its disk turned read-only");
            ASSERT_TRUE(QDir().mkpath(folder));
            {
                QFile f(catalogue);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(three);
            }
            zz::CatalogPath = catalogue;
            bool elsewhere = false;
            auto hold = zz::store::WriterLock::take(CatalogFile::realPath(catalogue), elsewhere);
            ASSERT_TRUE(hold);
            CatalogFile::openedAgain(hold);
            {
                classData opening;
                ASSERT_EQ(opening.GetError(), 0);
            }
            const QString at = folderRenamed ? renamed + QStringLiteral("/c.cd") : catalogue;
            std::optional<ReadOnlyDisk> readOnly;
            if (folderRenamed)
                renameFile(folder, renamed);
            else
                readOnly.emplace(folder);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round == 0 ? "before a change" : "after a refused change");
                try {
                    classData d;
                    ASSERT_EQ(d.GetError(), 0);
                    EXPECT_EQ(media(d), all);
                    zz::store::LongRead read(catalogue);
                    EXPECT_EQ(read.yield([] {}), zz::store::LongRead::Slice::Same);
                    EXPECT_EQ(media(catalogue), all);
                    const zz::store::ViewHold view(catalogue, [] {});
                } catch (const zz::ZError &e) {
                    ADD_FAILURE() << "a read refused: " << e.description().toStdString();
                }
                const std::unique_ptr<zz::ZError> e = addMedium(QStringLiteral("Four"));
                if (!e) {
                    ADD_FAILURE() << "a change written";
                } else if (folderRenamed) {
                    expectRenamed(*e, catalogue, at);
                } else {
                    EXPECT_EQ(zz::store::refusedReason(*e), zz::store::Refused::FileCall)
                        << e->description().toStdString();
                    EXPECT_EQ(e->paths().value(1), QString::fromLocal8Bit(std::strerror(EROFS)));
                    EXPECT_EQ(e->paths().value(2), QStringLiteral("written"));
                }
                EXPECT_EQ(fileBytes(at), three);
                EXPECT_EQ(QDir(QFileInfo(at).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                          (QStringList{QStringLiteral("c.cd"), QStringLiteral("c.cd-lock")}));
            }
            readOnly.reset();
            hold.reset();
            zz::CatalogPath = path;
            ASSERT_TRUE(QDir(QFileInfo(at).absolutePath()).removeRecursively());
            if (HasFailure())
                return;
        }
    }
}

// Another catalogue copied over the one another process's window holds
// (the same file, other bytes) before that window's next change, whether
// lock calls work or fail: the change is refused as overwritten and writes
// nothing into the other catalogue.
TEST_F(Writers, AnotherCatalogueCopiedOverTheOneAWindowHoldsIsNotWrittenByIt)
{
    const QByteArray other = otherCatalogue(sandbox.file(QStringLiteral("other.cd")));
    const QByteArray three = bytes();
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        writeBytes(three);
        Helper window(mode.helperOptions + QStringList{QStringLiteral("holdedit"), path});
        ASSERT_EQ(window.line(), QStringLiteral("changes"));
        writeBytes(other);
        window.go();
        const QString told = window.line();
        EXPECT_TRUE(told.startsWith(QLatin1String("failed ")) && told.contains(QLatin1String("written over")))
            << told.toStdString();
        window.go();
        window.finish();
        EXPECT_EQ(bytes(), other);
        EXPECT_FALSE(QFile::exists(journalOf(path)));
    }
}

// The same where another process holds it: its window's edit and a scan
// under way are refused by the name that left the file, and a scan killed
// after the file left leaves the moved catalogue whole, or its journal
// beside the old name.
TEST_F(Writers, ACatalogueMovedUnderAnotherProcessIsWrittenByThatNameNoMore)
{
    const QByteArray three = bytes();
    const QStringList threeMedia{"One", "Two", "Three"};
    ASSERT_TRUE(QDir(sandbox.path()).mkdir(QStringLiteral("elsewhere")));
    const QString targets[] = {sandbox.file(QStringLiteral("Renamed.cd")), sandbox.file(QStringLiteral("elsewhere/Moved.cd"))};
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        for (const QString &to : targets) {
            SCOPED_TRACE(to.toStdString());
            writeBytes(three);
            {
                Helper window(mode.helperOptions + QStringList{QStringLiteral("holdedit"), path});
                ASSERT_EQ(window.line(), QStringLiteral("changes"));
                renameFile(path, to);
                window.go();
                const QString edited = window.line();
                EXPECT_TRUE(edited.startsWith(QLatin1String("failed ")) && edited.contains(to)) << edited.toStdString();
                window.go();
                window.finish();
            }
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(fileBytes(to), three);
            renameFile(to, path);

            // A scan: moved before its first write, it writes nothing there;
            // moved after, what it wrote is undone.
            for (const char *after : {"0", "50"}) {
                SCOPED_TRACE(after);
                Helper scan(mode.helperOptions + QStringList{QStringLiteral("scan"), path, QStringLiteral("60"),
                                                             QLatin1String(after)});
                ASSERT_EQ(scan.line(), QStringLiteral("paused"));
                renameFile(path, to);
                scan.go();
                const QString ended = scan.line();
                EXPECT_TRUE(ended.startsWith(QLatin1String("failed ")) && ended.contains(to)) << ended.toStdString();
                scan.finish();
                EXPECT_FALSE(QFile::exists(path));
                EXPECT_EQ(fileBytes(to), three);
                EXPECT_FALSE(QFile::exists(journalOf(path)));
                renameFile(to, path);
            }

            // Killed: moved before its first write, the change was refused
            // before it wrote there, and the moved catalogue opens whole.
            {
                Helper scan(mode.helperOptions
                            + QStringList{QStringLiteral("-killatwrite"), QStringLiteral("1"), QStringLiteral("scan"),
                                          path, QStringLiteral("60"), QStringLiteral("0")});
                ASSERT_EQ(scan.line(), QStringLiteral("paused"));
                renameFile(path, to);
                scan.go();
                const QString ended = scan.line();
                EXPECT_TRUE(ended.startsWith(QLatin1String("failed ")) && ended.contains(to)) << ended.toStdString();
                scan.finish();
            }
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(fileBytes(to), three);
            EXPECT_EQ(media(to), threeMedia);
            renameFile(to, path);

            // Killed after it wrote part of its change there: its journal
            // lies beside the old name. Found from the new name in the same
            // folder, the catalogue is not opened for changes and says where
            // it lies; by its old name again, the change is undone.
            {
                Helper scan(mode.helperOptions + QStringList{QStringLiteral("scan"), path, QStringLiteral("60"),
                                                             QStringLiteral("50")});
                ASSERT_EQ(scan.line(), QStringLiteral("paused"));
                renameFile(path, to);
                scan.kill();
            }
            ASSERT_TRUE(QFile::exists(journalOf(path)));
            // Where lock calls fail, the killed writer's lock file names the
            // file: the user removes it, as told.
            QFile::remove(zz::store::WriterLock::lockFileFor(path));
            if (QFileInfo(to).absolutePath() == QFileInfo(path).absolutePath()) {
                classData moved{classData::NoOpen{}};
                try {
                    moved.OpenFiles(to);
                    ADD_FAILURE() << "opened for changes with a change cut off, its journal beside the old name";
                } catch (const zz::ZError &e) {
                    EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalLeftBehind)
                        << e.description().toStdString();
                    EXPECT_EQ(e.paths(), (QStringList{to, journalOf(path), path}));
                }
                EXPECT_TRUE(QFile::exists(journalOf(path)));
                // The same where this process views it by the new name and
                // then opens it for changes, taking the view over.
                {
                    const std::shared_ptr<CatalogFile> view = CatalogFile::openReadOnly(to);
                    classData taking{classData::NoOpen{}};
                    try {
                        taking.OpenFiles(to);
                        ADD_FAILURE() << "a view taken over for changes with a change cut off, its journal beside "
                                         "the old name";
                    } catch (const zz::ZError &e) {
                        EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::JournalLeftBehind)
                            << e.description().toStdString();
                        EXPECT_EQ(e.paths(), (QStringList{to, journalOf(path), path}));
                    }
                }
                EXPECT_TRUE(QFile::exists(journalOf(path)));
            }
            renameFile(to, path);
            {
                Notices notices;
                classData again;
                ASSERT_EQ(again.GetError(), 0);
                EXPECT_EQ(notices.told.size(), 1);
            }
            EXPECT_FALSE(QFile::exists(journalOf(path)));
            EXPECT_EQ(fileBytes(path), three);
        }
    }
    EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
}

namespace {
// A disk that keeps neither lasting inode numbers nor birth times (FAT or
// exFAT through FUSE, some shares) while it lives, where `on`.
struct NoLastingIds
{
    explicit NoLastingIds(bool on) { CatalogFile::setNoLastingIds(on); }
    ~NoLastingIds() { CatalogFile::setNoLastingIds(false); }
};
} // namespace

// What keeps an opening out where lock calls fail: a lock file in the folder
// that names the catalogue's file and may be live, whatever name it lies
// beside. One made before the file was, one naming another file, one of an
// earlier version (which names none) or another program's keeps nothing out.
// On a disk that keeps no birth times nothing tells when the file was made:
// one that names it keeps it out, however old.
TEST_F(Writers, WhereLockCallsFailAnOpeningIsKeptOutByEveryLockFileInTheFolderThatNamesItsFile)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    struct statx born {};
    const bool diskKeepsBirth = ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &born) == 0
                                && (born.stx_mask & STATX_BTIME);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QByteArray head = "Zozivo catalogue lock\nhost " + QByteArray(host) + "\npid 4321\ntaken 2026-01-02T03:04:05Z\n";
    const QByteArray names = "file " + QByteArray::number(qulonglong(st.st_dev)) + " "
                             + QByteArray::number(qulonglong(st.st_ino)) + "\n";
    const QByteArray other = "file " + QByteArray::number(qulonglong(st.st_dev)) + " "
                             + QByteArray::number(qulonglong(st.st_ino) + 1) + "\n";
    const QByteArray elsewhere = "Zozivo catalogue lock\nhost another-computer\npid 4321\ntaken "
                                 "2026-01-02T03:04:05Z\nfile 12345 "
                                 + QByteArray::number(qulonglong(st.st_ino)) + "\n";
    struct Case
    {
        const char *what;
        QByteArray text;
        bool olderThanTheFile;
        bool keepsOut; // where birth times tell a lock file older than the file
    };
    const Case cases[] = {
        {"one that names the file", head + names, false, true},
        {"one made on another computer, whose devices are numbered its own way", elsewhere, false, true},
        {"one that names the file, made before the file was", head + names, true, false},
        {"one that names another file", head + other, false, false},
        {"one of an earlier version", head, false, false},
        {"another program's", "locked by someone\n" + names, false, false},
    };
    const QString found = sandbox.file(QStringLiteral("Gone.cd-lock"));
    const QByteArray before = bytes();
    for (const bool lastingIds : {true, false}) {
        SCOPED_TRACE(lastingIds ? "a disk with lasting numbers and birth times" : "a disk without them");
        NoLastingIds disk(!lastingIds);
        const bool knowsBirth = diskKeepsBirth && lastingIds;
        for (const LockFailure &failure : kLockFailures) {
            SCOPED_TRACE(failure.what);
            WithLockCall locks(failure.call);
            for (const Case &c : cases) {
                SCOPED_TRACE(c.what);
                const bool keepsOut = c.keepsOut || (c.olderThanTheFile && !knowsBirth);
                {
                    QFile f(found);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(c.text);
                    f.close();
                    if (c.olderThanTheFile) {
                        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
                        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
                    }
                }
                {
                    classData here{classData::NoOpen{}};
                    try {
                        here.OpenFiles(path);
                        EXPECT_FALSE(keepsOut) << "opened for changes beside a lock file that names the file";
                    } catch (const zz::ZError &e) {
                        EXPECT_TRUE(keepsOut) << e.description().toStdString();
                        expectHeld(e, Held::ForChanges, path);
                        EXPECT_EQ(e.paths().value(1), found);
                    }
                }
                EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
                EXPECT_EQ(bytes(), before);
            }
        }
    }
    QFile::remove(found);
}

namespace {
// This thread's file access as a user who owns none of the sandbox's files,
// for as long as it lives: root reads every file, so a test run as root
// looks as nobody then (its file user id; the sandbox and the catalogue are
// opened to every user first). Another user's lock file is then one of
// mode 0600 that root made; for a test not run as root, one of mode 0.
class AsAnotherUser
{
public:
    explicit AsAnotherUser(bool root) : m_root(root)
    {
        if (m_root)
            ::setfsuid(65534);
    }
    ~AsAnotherUser()
    {
        if (m_root)
            ::setfsuid(0);
    }
    AsAnotherUser(const AsAnotherUser &) = delete;
    AsAnotherUser &operator=(const AsAnotherUser &) = delete;

private:
    bool m_root;
};
} // namespace

// Where lock calls fail, a lock file in the folder that this user cannot
// read (another user's) keeps the catalogue from changes only where it may
// be the catalogue's: not when the file it would keep ("X" for "X-lock")
// stands beside it as another file, nor when it was last written before the
// catalogue was made. Otherwise the catalogue opens for viewing, and the
// refusal names that lock file; never an opening refused whole.
TEST_F(Writers, WhereLockCallsFailALockFileThatCannotBeReadKeepsOutOnlyTheFileItMayKeep)
{
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(QFile::encodeName(sandbox.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    struct statx born {};
    const bool knowsBirth = ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &born) == 0
                            && (born.stx_mask & STATX_BTIME);
    const QString other = sandbox.file(QStringLiteral("Other.cd"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another catalog");
    }
    const QString link = sandbox.file(QStringLiteral("Link.cd"));
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(sandbox.file(QStringLiteral("Folder.cd"))));
    struct Case
    {
        const char *what;
        QString lockFile;
        bool olderThanTheFile;
        bool keepsOut;
    };
    const Case cases[] = {
        {"another catalogue's, which stands beside it", other + QStringLiteral("-lock"), false, false},
        {"one whose file is gone", sandbox.file(QStringLiteral("Gone.cd-lock")), false, true},
        {"one whose file is gone, written before the catalogue was made",
         sandbox.file(QStringLiteral("Gone.cd-lock")), true, !knowsBirth},
        {"one beside a link to the catalogue", link + QStringLiteral("-lock"), false, true},
        {"one beside a folder", sandbox.file(QStringLiteral("Folder.cd-lock")), false, true},
    };
    const QByteArray before = bytes();
    for (const LockFailure &failure : kLockFailures) {
        SCOPED_TRACE(failure.what);
        WithLockCall locks(failure.call);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            {
                QFile f(c.lockFile);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write("Zozivo catalogue lock\nhost shelf\npid 4321\ntaken 2026-01-02T03:04:05Z\nfile 1 1\n");
                f.close();
                if (c.olderThanTheFile) {
                    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1),
                                              QFileDevice::FileModificationTime));
                }
            }
            ASSERT_EQ(::chmod(QFile::encodeName(c.lockFile).constData(), root ? 0600 : 0), 0);
            {
                AsAnotherUser another(root);
                const int readable = ::open(QFile::encodeName(c.lockFile).constData(), O_RDONLY | O_CLOEXEC);
                if (readable >= 0) {
                    ::close(readable);
                    QFile::remove(c.lockFile);
                    GTEST_SKIP() << "this user reads a file of mode 0";
                }
                bool elsewhere = false;
                QString named;
                Held why = Held::None;
                const auto lock = zz::store::WriterLock::take(path, elsewhere, &named, &why);
                const int reason = errno;
                EXPECT_EQ(bool(lock), !c.keepsOut) << std::strerror(reason);
                EXPECT_EQ(elsewhere, c.keepsOut) << std::strerror(reason);
                if (c.keepsOut) {
                    EXPECT_EQ(why, Held::LockFileUnreadable);
                    EXPECT_EQ(named, c.lockFile);
                }
            }
            {
                AsAnotherUser another(root);
                classData here{classData::NoOpen{}};
                try {
                    here.OpenFiles(path);
                    EXPECT_FALSE(c.keepsOut) << "opened for changes beside a lock file that may keep it";
                } catch (const zz::ZError &e) {
                    EXPECT_TRUE(c.keepsOut) << e.description().toStdString();
                    EXPECT_EQ(zz::store::heldReason(e), Held::LockFileUnreadable) << e.description().toStdString();
                    EXPECT_EQ(e.paths().value(1), c.lockFile);
                    EXPECT_TRUE(e.description().contains(c.lockFile)) << e.description().toStdString();
                }
            }
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
            EXPECT_EQ(bytes(), before);
            ASSERT_TRUE(QFile::remove(c.lockFile));
        }
    }
}

// On every disk, whether lock calls work or fail: while the name of the
// window's catalogue cannot be looked at (its folder no longer searchable
// by this user) nothing tells where the file is, so nothing is taken to
// have left it. The window reads on from the file it has, and a refusal
// kept meanwhile (a read that failed as a change was undone) is told in its
// own words by every later change, never reworded as the name having left.
TEST_F(Writers, WhileTheCataloguesNameCannotBeLookedAtARefusalKeepsItsOwnWords)
{
    const bool root = ::geteuid() == 0;
    const QByteArray three = bytes();
    const QString folder = sandbox.file(QStringLiteral("d1"));
    const QString catalogue = folder + QStringLiteral("/c.cd");
    const QStringList all{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    const QString failedRead = QString::fromLocal8Bit(std::strerror(EIO));
    ASSERT_EQ(::chmod(QFile::encodeName(sandbox.path()).constData(), 0777), 0);
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            QFile f(catalogue);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(three);
        }
        zz::CatalogPath = catalogue;
        bool elsewhere = false;
        auto hold = zz::store::WriterLock::take(CatalogFile::realPath(catalogue), elsewhere);
        ASSERT_TRUE(hold);
        CatalogFile::openedAgain(hold);
        {
            classData opening;
            ASSERT_EQ(opening.GetError(), 0);
        }
        // Root searches every folder: as another user, one of mode 0700 is
        // closed to it; a user that is not root closes it to itself.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), root ? 0700 : 0600), 0);
        {
            AsAnotherUser another(root);
            struct stat st {};
            if (::stat(QFile::encodeName(catalogue).constData(), &st) == 0 || errno != EACCES) {
                ::chmod(QFile::encodeName(folder).constData(), 0755);
                GTEST_SKIP() << "this user searches a folder it may not";
            }
            try {
                zz::store::throwFileError(EIO, QStringLiteral("CatalogFile.read"), catalogue);
            } catch (const zz::ZError &e) {
                CatalogFile::refuseChangesFromNowOn(catalogue, e);
            }
            try {
                classData d;
                ASSERT_EQ(d.GetError(), 0);
                EXPECT_EQ(media(d), all);
            } catch (const zz::ZError &e) {
                ADD_FAILURE() << "a read refused: " << e.description().toStdString();
            }
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        for (const char *when : {"once the folder is searchable again", "opened by the same name"}) {
            SCOPED_TRACE(when);
            const std::unique_ptr<zz::ZError> e = addMedium(QStringLiteral("Four"));
            if (!e) {
                ADD_FAILURE() << "a change written after the refusal";
            } else {
                EXPECT_EQ(zz::store::refusedReason(*e), zz::store::Refused::FileCall) << e->description().toStdString();
                EXPECT_EQ(e->paths().value(1).toStdString(), failedRead.toStdString());
            }
            bool again = false;
            ASSERT_EQ(zz::store::WriterLock::take(CatalogFile::realPath(catalogue), again), hold);
        }
        EXPECT_EQ(fileBytes(catalogue), three);
        CatalogFile::openedAgain(hold);
        EXPECT_EQ(addMedium(QStringLiteral("Four")), nullptr);
        hold.reset();
        zz::CatalogPath = path;
        ASSERT_TRUE(QDir(folder).removeRecursively());
        if (HasFailure())
            return;
    }
}

namespace {
// Runs `act` once, in the commit of a change, just after the folder sync
// that follows its journal's removal: past the commit point, before the
// commit's last look at the catalogue's name.
struct PastTheCommitPoint
{
    static inline std::string journal;
    static inline bool removed = false;
    static inline std::function<void()> act;
    static int remove(const char *p)
    {
        const int r = ::unlink(p);
        if (r == 0 && p == journal)
            removed = true;
        return r;
    }
    static int sync(int fd)
    {
        const int r = ::fsync(fd);
        struct stat st {};
        if (removed && act && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            removed = false;
            std::exchange(act, nullptr)();
        }
        return r;
    }
    explicit PastTheCommitPoint(const QString &journalPath)
    {
        journal = QFile::encodeName(journalPath).toStdString();
        CatalogFile::setRemoveCall(&remove);
        CatalogFile::setSyncCall(&sync);
    }
    ~PastTheCommitPoint()
    {
        CatalogFile::setRemoveCall(nullptr);
        CatalogFile::setSyncCall(nullptr);
        act = nullptr;
    }
    PastTheCommitPoint(const PastTheCommitPoint &) = delete;
    PastTheCommitPoint &operator=(const PastTheCommitPoint &) = delete;
};
} // namespace

// A change written, the window is told where it went if the file left its
// name meanwhile, and only then: a name that cannot be looked at (its
// folder closed to this user) tells nothing of where the file is, so no
// notice, and a later change whose file did leave its name is still told.
TEST_F(Writers, AChangeIsToldWrittenElsewhereOnlyWhereItsNameIsSeenToLeadElsewhere)
{
    const bool root = ::geteuid() == 0;
    const QByteArray folder = QFile::encodeName(sandbox.path());
    struct stat was {};
    ASSERT_EQ(::stat(folder.constData(), &was), 0);
    {
        ASSERT_EQ(::chmod(folder.constData(), 0600), 0);
        bool shut = false;
        {
            AsAnotherUser another(root);
            struct stat st {};
            shut = ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == EACCES;
        }
        ASSERT_EQ(::chmod(folder.constData(), was.st_mode & 07777), 0);
        if (!shut)
            GTEST_SKIP() << "this user searches a folder it may not";
    }
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    struct Step
    {
        const char *what;
        std::function<void()> act;
        QString told; // where the change is said to have gone; empty: nothing said
    };
    // Root searches every folder: as another user it is closed to it.
    std::optional<AsAnotherUser> another;
    bool shut = false; // the name could not be looked at as the commit ended
    const Step steps[] = {
        {"its folder closed to this user",
         [&] {
             ::chmod(folder.constData(), 0600);
             another.emplace(root);
             struct stat st {};
             shut = ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == EACCES;
         },
         QString()},
        {"renamed in its folder", [&] { renameFile(path, renamed); }, renamed},
    };
    PastTheCommitPoint hooks(journalOf(path));
    classData window;
    ASSERT_EQ(window.GetError(), 0);
    int media = 3;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        Notices notices;
        PastTheCommitPoint::act = step.act;
        const std::unique_ptr<zz::ZError> e
            = addMediumThrough(window, QStringLiteral("Medium %1").arg(++media));
        another.reset();
        ASSERT_EQ(::chmod(folder.constData(), was.st_mode & 07777), 0);
        ASSERT_EQ(e, nullptr) << e->description().toStdString();
        ASSERT_FALSE(PastTheCommitPoint::act) << "the change's journal was never removed";
        if (step.told.isEmpty()) {
            EXPECT_TRUE(std::exchange(shut, false)) << "the name could still be looked at";
            EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(notices.told.size(), 1);
            EXPECT_TRUE(notices.told[0].contains(
                QLatin1String("the change was written to the file now at ") + step.told))
                << notices.told[0].toStdString();
        }
    }
}

#if defined(ZZ_STORE_HELPER) && defined(ZZ_PREAD_SHIM)
// The same of a lock file whose reads fail (a disk's fault), in a second
// program: what it says is not known, so it is judged as one that cannot
// be read, never taken for one that names another file.
TEST_F(Writers, WhereLockCallsFailALockFileWhoseReadFailsIsJudgedByTheFileItKeeps)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QString other = sandbox.file(QStringLiteral("Other.cd"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another catalog");
    }
    const struct
    {
        const char *what;
        QString lockFile;
        bool keepsOut;
    } cases[] = {
        {"beside the catalogue it keeps", other + QStringLiteral("-lock"), false},
        {"whose file is gone", sandbox.file(QStringLiteral("Gone.cd-lock")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Were it read, it would name this catalogue's file.
            QFile f(c.lockFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Zozivo catalogue lock\nhost " + QByteArray(host) + "\npid 4321\ntaken 2026-01-02T03:04:05Z\nfile "
                    + QByteArray::number(qulonglong(st.st_dev)) + " " + QByteArray::number(qulonglong(st.st_ino))
                    + "\n");
        }
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZZ_PREAD_SHIM));
        env.insert(QStringLiteral("ZZ_PREAD_FILE"), QFileInfo(c.lockFile).canonicalFilePath());
        env.insert(QStringLiteral("ZZ_PREAD_FAULT"), QStringLiteral("EIO"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(ZZ_STORE_HELPER), {QStringLiteral("-nolocks"), QStringLiteral("hold"), path});
        ASSERT_TRUE(helper.waitForReadyRead(60000));
        const QString said = QString::fromUtf8(helper.readLine()).trimmed();
        EXPECT_EQ(said.toStdString(), c.keepsOut ? "viewing " + c.lockFile.toStdString() : std::string("changes"));
        helper.write("go\n");
        ASSERT_TRUE(helper.waitForFinished(60000));
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
        ASSERT_TRUE(QFile::remove(c.lockFile));
    }
}
#endif

namespace {
// Makes the catalogue New.cd as File > New does and, at once, a lock file
// Old.cd-lock beside it that names its number, as a writer of a file since
// removed left it (the file system gives freed numbers out again), last
// written `offsetNs` from the moment the new file was made.
struct StaleLockAtCreation
{
    static inline int64_t offsetNs = 0;
    static inline QString lockFile;
    static int call(const char *file, int flags, mode_t mode)
    {
        const int fd = ::open(file, flags, mode);
        struct stat made {};
        if (fd < 0 || !(flags & O_CREAT) || !QByteArray(file).endsWith("/New.cd") || ::fstat(fd, &made) != 0)
            return fd;
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        QFile f(lockFile);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("Zozivo catalogue lock\nhost " + QByteArray(host) + "\npid 999999\ntaken 2026-01-01T00:00:00Z\nfile "
                    + QByteArray::number(qulonglong(made.st_dev)) + ' ' + QByteArray::number(qulonglong(made.st_ino))
                    + '\n');
            f.close();
        }
        const int64_t at = int64_t(made.st_mtim.tv_sec) * 1000000000 + made.st_mtim.tv_nsec + offsetNs;
        const timespec times[2] = {{at / 1000000000, at % 1000000000}, {at / 1000000000, at % 1000000000}};
        ::utimensat(AT_FDCWD, QFile::encodeName(lockFile).constData(), times, 0);
        return fd;
    }
    StaleLockAtCreation(const QString &file, int64_t offset)
    {
        lockFile = file;
        offsetNs = offset;
        CatalogFile::setOpenCall(&call);
    }
    ~StaleLockAtCreation() { CatalogFile::setOpenCall(nullptr); }
};
} // namespace

// Where lock calls fail, a lock file that names the number the file system
// gives a new catalogue (File > New) and was last written before the file
// was made named another file: the new catalogue opens for changes at once.
// One written as the file was made, or after, may be a writer's that found
// it under another name, and keeps it out as ever.
TEST_F(Writers, WhereLockCallsFailANewCatalogueIsNotKeptOutByALockFileWrittenBeforeItWasMade)
{
    WithLockCall locks(noLockManager);
    const QString made = sandbox.file(QStringLiteral("New.cd"));
    const QString stale = sandbox.file(QStringLiteral("Old.cd-lock"));
    const struct
    {
        const char *when;
        int64_t offsetNs;
        bool keepsOut;
    } cases[] = {
        {"a millisecond before", -1000000, false},
        {"as it was made", 0, true},
        {"a second after", 1000000000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        bool forChanges = false;
        zz::store::Held held = zz::store::Held::None;
        QString named;
        {
            StaleLockAtCreation lockFile(stale, c.offsetNs);
            try {
                classData d{classData::NoOpen{}};
                forChanges = d.OpenFiles(made);
            } catch (const zz::ZError &e) {
                held = zz::store::heldReason(e);
                named = e.paths().value(1);
            }
        }
        EXPECT_EQ(forChanges, !c.keepsOut);
        EXPECT_EQ(held, c.keepsOut ? zz::store::Held::ForChanges : zz::store::Held::None);
        EXPECT_EQ(named, c.keepsOut ? stale : QString());
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(made)));
        QFile::remove(made);
        ASSERT_TRUE(QFile::remove(stale));
    }
}

// A file renamed into a held catalogue's place (a compaction's copy) keeps
// the lock file of the name, which from then on names the new file: renamed
// again, it is kept from a second writer by its next name too.
TEST_F(Writers, WhereLockCallsFailTheLockFileAFileInheritsNamesThatFile)
{
    WithLockCall locks(noLockManager);
    const QString work = sandbox.file(QStringLiteral("Work.cd"));
    const QString renamed = sandbox.file(QStringLiteral("Renamed.cd"));
    ASSERT_TRUE(QFile::copy(path, work));
    bool elsewhere = false;
    auto old = zz::store::WriterLock::take(path, elsewhere);
    ASSERT_TRUE(old);
    auto copy = zz::store::WriterLock::take(work, elsewhere);
    ASSERT_TRUE(copy);
    renameFile(work, path);
    ASSERT_TRUE(copy->inheritLockFile(*old));
    old.reset();
    EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(work)));
    EXPECT_TRUE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
    renameFile(path, renamed);
    {
        Helper second({QStringLiteral("-nolocks"), QStringLiteral("hold"), renamed});
        EXPECT_EQ(second.line(), QStringLiteral("viewing ") + zz::store::WriterLock::lockFileFor(path));
        second.go();
        second.finish();
    }
    copy.reset();
    EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
    EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(renamed)));
}

namespace {
// What another program does to the catalogue in place: cuts it, or copies
// another catalogue over it (`cp other.cd Zozivo.cd`).
enum class Other { CutToOldLength, CutToHalf, CopiedOver };

struct OtherProgram
{
    Other what;
    const char *name;
};
const OtherProgram kOtherPrograms[] = {
    {Other::CutToOldLength, "cut back to its length before the change"},
    {Other::CutToHalf, "cut to half its length before the change"},
    {Other::CopiedOver, "another catalogue copied over it"},
};

// Does it to the file at `file`, whose length before the change was
// `oldLength`; the bytes it leaves.
QByteArray actOn(const QString &file, Other what, int64_t oldLength, const QByteArray &other)
{
    QFile f(file);
    if (what == Other::CopiedOver) {
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(other);
    } else {
        EXPECT_TRUE(f.resize(what == Other::CutToHalf ? oldLength / 2 : oldLength));
    }
    f.close();
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// What the opening after a cut to `cutTo` bytes of the file `before` left:
// whatever the journal holds put back and the old length again; the file
// before the change whole where the journal held all the cut took (the
// change said undone), else the journal kept aside, what it did not hold
// reading as zeros.
void expectGivenBack(const QString &path, const QByteArray &before, qsizetype cutTo)
{
    const QByteArray now = fileBytes(path);
    const QString kept = zz::store::journal::pathFor(path) + QStringLiteral(".kept");
    if (!QFile::exists(kept)) {
        EXPECT_EQ(now, before);
        return;
    }
    ASSERT_EQ(now.size(), before.size());
    EXPECT_EQ(now.left(cutTo), before.left(cutTo));
    for (qsizetype i = cutTo; i < now.size(); ++i)
        if (now[i] != before[i] && now[i] != 0) {
            ADD_FAILURE() << "a byte past the cut neither as before the change nor a zero, at " << i;
            break;
        }
    EXPECT_TRUE(QFile::remove(kept));
}

// The next opening judges the journal of the change that never ended:
// applied only to the file in a state that change left (cut back to its old
// length, with the header it found: `before` again; or cut below it, the
// journal then putting back what it holds), else kept aside, never undone
// onto the other program's file (`left`).
void expectNextOpeningJudges(const QString &path, Other what, const QByteArray &before, const QByteArray &left)
{
    Notices notices;
    {
        classData d{classData::NoOpen{}};
        d.OpenFiles(path);
    }
    const QString journal = zz::store::journal::pathFor(path);
    EXPECT_FALSE(QFile::exists(journal));
    if (what == Other::CutToOldLength) {
        EXPECT_EQ(fileBytes(path), before);
    } else if (what == Other::CutToHalf) {
        expectGivenBack(path, before, left.size());
    } else {
        EXPECT_EQ(fileBytes(path), left);
        EXPECT_TRUE(QFile::remove(journal + QStringLiteral(".kept")));
    }
}
} // namespace

TEST_F(Writers, AChangeWhoseFileAnotherProgramCutOrOverwroteInPlaceFailsAndWritesNothingMore)
{
    // Another catalogue, and what the other program does while a scan in
    // another process is being written into this one, its first pages on
    // disk already.
    const QString otherPath = sandbox.file(QStringLiteral("other.cd"));
    {
        zz::CatalogPath = otherPath;
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("Elsewhere");
        d.GetCdCommit(basClasses::recCdAppend(d, t));
        zz::CatalogPath = path;
    }
    QFile of(otherPath);
    ASSERT_TRUE(of.open(QIODevice::ReadOnly));
    const QByteArray other = of.readAll();
    of.close();
    const QByteArray three = bytes();
    for (const OtherProgram &c : kOtherPrograms) {
        SCOPED_TRACE(c.name);
        writeBytes(three);
        Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
        ASSERT_EQ(scan.line(), QStringLiteral("paused"));
        ASSERT_TRUE(QFile::exists(journalOf(path)));
        ASSERT_GT(QFileInfo(path).size(), three.size()) << "no page of the scan on disk yet: nothing to cut";
        const QByteArray left = actOn(path, c.what, three.size(), other);
        scan.go();
        QString told = scan.line();
        // The journal put aside over the other program's file is told first.
        if (c.what == Other::CopiedOver && told.startsWith(QLatin1String("notice ")))
            told = scan.line();
        EXPECT_TRUE(told.startsWith(QLatin1String("failed ")) && told.contains(QLatin1String("written over")))
            << told.toStdString();
        scan.kill();
        EXPECT_EQ(bytes(), left);
        expectJournalLeft(c.what == Other::CopiedOver);
        expectNextOpeningJudges(path, c.what, three, left);
        if (c.what == Other::CopiedOver) {
            EXPECT_EQ(media(), QStringList{QStringLiteral("Elsewhere")});
        }
    }
}

namespace {
// The catalogue's writes of a commit, through the store's replaceable write
// call: after write number `at` (or just before it, past the check the store
// makes before each write), another program acts on the file.
struct MidCommit
{
    enum When { After, Before };
    static inline std::string file; // the catalogue, as its descriptor names it
    static inline bool committing = false;
    static inline int writes = 0;
    static inline int at = 0; // 0: only count
    static inline When when = After;
    static inline std::function<void()> act;
    static ssize_t call(int fd, const iovec *iov, int count, off_t offset)
    {
        char buf[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        const bool now = committing && n > 0 && std::string(buf, size_t(n)) == file && ++writes == at;
        if (now && when == Before)
            act();
        const ssize_t w = ::pwritev(fd, iov, count, offset);
        if (now && when == After)
            act();
        return w;
    }
    MidCommit(const QString &path, int at_, std::function<void()> what, When when_ = After)
    {
        file = QFileInfo(path).canonicalFilePath().toStdString();
        committing = false;
        writes = 0;
        at = at_;
        when = when_;
        act = std::move(what);
        CatalogFile::setWriteCall(&call);
    }
    ~MidCommit()
    {
        CatalogFile::setWriteCall(nullptr);
        act = nullptr;
    }
};
} // namespace

// Another catalogue beside this one, for the other program to copy over it,
// and a scan whose commit writes in several calls.
class CommitMeetsOther : public Writers
{
protected:
    void SetUp() override
    {
        Writers::SetUp();
        const QString otherPath = sandbox.file(QStringLiteral("other.cd"));
        {
            zz::CatalogPath = otherPath;
            classData d;
            CdTransfer t;
            t.Name = QStringLiteral("Elsewhere");
            d.GetCdCommit(basClasses::recCdAppend(d, t));
            zz::CatalogPath = path;
        }
        other = fileBytes(otherPath);
        three = bytes();
    }
    // A scan of a few pages, some of them on disk before it commits; the
    // commit then writes the rest in several calls.
    static void scanAndCommit(classData &d)
    {
        zz::store::Transaction tx(d);
        for (int m = 0; m < 20; ++m) {
            CdTransfer t;
            t.Name = QStringLiteral("scanned %1").arg(m);
            const int32_t id = basClasses::recCdAppend(d, t);
            DirTransfer dt;
            dt.Name = t.Name + QStringLiteral(" folder");
            basClasses::recDirAppend(d, dt);
            classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
            dir.GetFileAppendStart();
            for (int i = 0; i < 600; ++i) {
                FileTransfer ft;
                ft.Name = QStringLiteral("file %1 of %2, with a name long enough to fill pages.txt").arg(i).arg(m);
                basClasses::recFileAppend(d, ft);
            }
            dir.GetFileAppendFinish();
            d.GetCdCommit(id);
        }
        MidCommit::committing = true;
        tx.commit();
    }
    static void scanAndCommit()
    {
        classData d;
        scanAndCommit(d);
    }
    // How many writes the commit makes (the scan is then undone).
    int commitWrites()
    {
        int writes = 0;
        {
            MidCommit count(path, 0, nullptr);
            scanAndCommit();
            writes = MidCommit::writes;
        }
        writeBytes(three);
        return writes;
    }
    // The change failed for another program's writing, with the message.
    void expectOverwritten(const std::function<void()> &change)
    {
        try {
            change();
            ADD_FAILURE() << "written";
        } catch (const zz::ZError &e) {
            const auto why = zz::store::refusedReason(e);
            EXPECT_EQ(why, zz::store::Refused::Overwritten)
                << e.description().toStdString();
            EXPECT_EQ(e.paths().value(0), path);
            EXPECT_TRUE(e.description().contains(QLatin1String(
                "was written over, made shorter, renamed, moved or deleted by another program")))
                << e.description().toStdString();
        }
    }
    // The next opening judges the journal the failed change left: undone
    // (the file as before the change; `undone` says it must be) or kept aside
    // (the file as the failure left it, `left`), never taken for damaged or
    // empty.
    void expectJudged(bool undone, const QByteArray &left)
    {
        struct Told : zz::store::IStoreHost
        {
            std::vector<zz::store::StoreNotice> notices;
            Told() { zz::store::setHost(this); }
            ~Told() override { zz::store::setHost(nullptr); }
            void notice(const zz::store::StoreNotice &n) override { notices.push_back(n); }
        } told;
        {
            classData d{classData::NoOpen{}};
            d.OpenFiles(path);
        }
        using zz::store::StoreNotice;
        const QString journal = journalOf(path);
        EXPECT_FALSE(QFile::exists(journal));
        // Put aside already by the change, over another program's file.
        if (told.notices.empty() && QFile::exists(journal + QStringLiteral(".kept"))) {
            EXPECT_FALSE(undone);
            EXPECT_EQ(fileBytes(path), left);
            EXPECT_TRUE(QFile::remove(journal + QStringLiteral(".kept")));
            return;
        }
        ASSERT_EQ(told.notices.size(), 1u);
        const StoreNotice &n = told.notices[0];
        if (undone || n.kind == StoreNotice::Kind::JournalUndone || n.kind == StoreNotice::Kind::JournalNotReached) {
            // A file cut back to its length before the change holds nothing
            // of it, and is told so.
            EXPECT_TRUE(n.kind == StoreNotice::Kind::JournalUndone || n.kind == StoreNotice::Kind::JournalNotReached)
                << n.description().toStdString();
            EXPECT_EQ(fileBytes(path), three);
        } else {
            EXPECT_EQ(n.kind, StoreNotice::Kind::JournalKeptAside) << n.description().toStdString();
            EXPECT_TRUE(n.journal != StoreNotice::Journal::Damaged && n.journal != StoreNotice::Journal::Empty)
                << n.description().toStdString();
            EXPECT_EQ(fileBytes(path), left);
            EXPECT_TRUE(QFile::remove(journal + QStringLiteral(".kept")));
        }
    }

    QByteArray other, three;
};

TEST_F(CommitMeetsOther, ACommitWhoseFileAnotherProgramCutOrOverwroteDuringItsWritesFailsAndWritesNothingMore)
{
    const int writes = commitWrites();
    ASSERT_GE(writes, 2);
    for (const OtherProgram &c : kOtherPrograms) {
        for (int at : {1, writes}) {
            SCOPED_TRACE(QStringLiteral("%1 after the commit's write %2 of %3").arg(c.name).arg(at).arg(writes)
                             .toStdString());
            writeBytes(three);
            QByteArray left;
            {
                MidCommit mid(path, at, [&] { left = actOn(path, c.what, three.size(), other); });
                expectOverwritten([] { scanAndCommit(); });
            }
            ASSERT_FALSE(left.isEmpty()) << "the other program never acted";
            // Nothing after the other program's act: no write, no undo.
            EXPECT_EQ(bytes(), left);
            expectJournalLeft(c.what == Other::CopiedOver);
            expectNextOpeningJudges(path, c.what, three, left);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(CommitMeetsOther, ACutJustBeforeTheCommitsFirstOrLastWriteIsNeverCoveredAgainAndReportedDone)
{
    // Past the check before the write: the write itself must not make the
    // file look whole again (its length back, its header intact).
    const int writes = commitWrites();
    ASSERT_GE(writes, 2);
    for (const OtherProgram &c : kOtherPrograms) {
        for (int at : {1, writes}) {
            SCOPED_TRACE(QStringLiteral("%1 just before the commit's write %2 of %3").arg(c.name).arg(at).arg(writes)
                             .toStdString());
            writeBytes(three);
            bool acted = false;
            {
                MidCommit mid(
                    path, at, [&] { acted = !actOn(path, c.what, three.size(), other).isEmpty(); }, MidCommit::Before);
                expectOverwritten([] { scanAndCommit(); });
            }
            ASSERT_TRUE(acted) << "the other program never acted";
            // A copy shorter than the file that the change's header lands on
            // may pass for a cut: its journal is then judged at the next
            // opening.
            if (c.what == Other::CopiedOver)
                EXPECT_TRUE(QFile::exists(journalOf(path)) || QFile::exists(journalOf(path) + QStringLiteral(".kept")));
            else
                expectJournalLeft(false);
            expectJudged(c.what == Other::CutToOldLength, fileBytes(path));
            if (HasFailure())
                return;
        }
    }
}

TEST_F(CommitMeetsOther, NothingMoreIsWrittenThroughAnObjectWhoseChangeMetAnotherProgramAndItsJournalIsJudgedAtTheNextOpening)
{
    for (const OtherProgram &c : kOtherPrograms) {
        SCOPED_TRACE(c.name);
        writeBytes(three);
        classData d;
        QByteArray left;
        {
            MidCommit mid(path, 1, [&] { left = actOn(path, c.what, three.size(), other); });
            expectOverwritten([&] { scanAndCommit(d); });
        }
        ASSERT_FALSE(left.isEmpty()) << "the other program never acted";
        expectJournalLeft(c.what == Other::CopiedOver);
        const QString journalAt = journalOf(path) + QLatin1String(c.what == Other::CopiedOver ? ".kept" : "");
        const QByteArray journal = fileBytes(journalAt);
        ASSERT_FALSE(journal.isEmpty());
        // Every later change through the same object, a small one and a scan,
        // is refused and writes nothing: not the file, not the journal.
        expectOverwritten([&] {
            zz::store::Transaction tx(d);
            CdTransfer t;
            t.Name = QStringLiteral("Later");
            d.GetCdCommit(basClasses::recCdAppend(d, t));
            tx.commit();
        });
        expectOverwritten([&] { scanAndCommit(d); });
        EXPECT_EQ(fileBytes(path), left);
        EXPECT_EQ(fileBytes(journalAt), journal);
        // The window opens the catalogue again while that object lives on
        // (another part of it still holds it): the journal is judged then.
        bool elsewhere = false;
        CatalogFile::openedAgain(zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere));
        expectJudged(c.what == Other::CutToOldLength, left);
        if (c.what == Other::CutToOldLength) {
            // And the catalogue takes changes again.
            EXPECT_EQ(addMedium(QStringLiteral("Four")), nullptr);
            EXPECT_EQ(media(), (QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"),
                                            QStringLiteral("Four")}));
        }
        if (HasFailure())
            return;
    }
}

TEST_F(CommitMeetsOther, ACutBelowTheOldLengthThatTheCommitsWriteLengthensAgainIsNeverUndoneOnto)
{
    // The file before the change is longer than the blocks the change keeps
    // of it: an undo onto a file cut below its old length would leave zeros
    // where the cut took bytes, and say the change was undone.
    {
        classData d;
        zz::store::Transaction tx(d);
        CdTransfer t;
        t.Name = QStringLiteral("Big");
        const int32_t id = basClasses::recCdAppend(d, t);
        DirTransfer dt;
        dt.Name = QStringLiteral("Big folder");
        basClasses::recDirAppend(d, dt);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int i = 0; i < 3000; ++i) {
            FileTransfer ft;
            ft.Name = QStringLiteral("file %1 of the big medium, with a long name.txt").arg(i);
            basClasses::recFileAppend(d, ft);
        }
        dir.GetFileAppendFinish();
        d.GetCdCommit(id);
        tx.commit();
    }
    const QByteArray big = bytes();
    ASSERT_GT(big.size(), 64 * zz::store::journal::kBlockSize);
    for (const double part : {0.5, 0.99}) {
        SCOPED_TRACE(QStringLiteral("cut to %1 of its old length just before the commit's first write").arg(part)
                         .toStdString());
        writeBytes(big);
        bool acted = false;
        {
            MidCommit mid(
                path, 1,
                [&] {
                    QFile f(path);
                    acted = f.resize(qint64(double(big.size()) * part));
                },
                MidCommit::Before);
            expectOverwritten([] { scanAndCommit(); });
        }
        ASSERT_TRUE(acted) << "the other program never acted";
        const QString journal = journalOf(path);
        ASSERT_TRUE(QFile::exists(journal));
        ASSERT_GT(QFileInfo(path).size(), big.size()) << "the commit's write did not lengthen the file again";
        const QByteArray journalBytes = fileBytes(journal);
        struct Told : zz::store::IStoreHost
        {
            std::vector<zz::store::StoreNotice> notices;
            Told() { zz::store::setHost(this); }
            ~Told() override { zz::store::setHost(nullptr); }
            void notice(const zz::store::StoreNotice &n) override { notices.push_back(n); }
        } told;
        {
            classData d{classData::NoOpen{}};
            EXPECT_TRUE(d.OpenFiles(path));
        }
        using zz::store::StoreNotice;
        ASSERT_EQ(told.notices.size(), 1u);
        const StoreNotice &n = told.notices[0];
        // Undone only where the blocks the journal holds cover all that the
        // cut took (the file then exactly as before the change); else kept
        // aside as a cut by another program, never said to be undone: the
        // blocks it holds are put back and the file has its old length
        // again, but what the cut took beyond them reads as zeros.
        if (n.kind == StoreNotice::Kind::JournalUndone) {
            EXPECT_NE(part, 0.5);
            EXPECT_EQ(fileBytes(path), big);
        } else {
            EXPECT_EQ(n.kind, StoreNotice::Kind::JournalKeptAside);
            EXPECT_EQ(n.journal, StoreNotice::Journal::CutByOther) << n.description().toStdString();
            EXPECT_EQ(n.cutTo, -1);
            EXPECT_TRUE(n.description().contains(QLatin1String("another program made the catalog shorter"))
                        && n.description().contains(QLatin1String("lengthened it again")))
                << n.description().toStdString();
            const QByteArray now = fileBytes(path);
            const qsizetype cutAt = qsizetype(double(big.size()) * part);
            ASSERT_EQ(now.size(), big.size());
            EXPECT_NE(now, big);
            EXPECT_TRUE(now.left(cutAt) == big.left(cutAt)) << "a byte below the cut is not as before the change";
            qsizetype other = 0;
            for (qsizetype i = cutAt; i < now.size(); ++i)
                other += now[i] != big[i] && now[i] != 0 ? 1 : 0;
            EXPECT_EQ(other, 0) << "bytes past the cut neither as before the change nor zeros";
            EXPECT_EQ(fileBytes(journal + QStringLiteral(".kept")), journalBytes);
            EXPECT_TRUE(QFile::remove(journal + QStringLiteral(".kept")));
        }
        EXPECT_FALSE(QFile::exists(journal));
        if (HasFailure())
            return;
    }
}

TEST_F(CommitMeetsOther, UnderTheWindowsHoldTheOpeningAfterACommitThatMetACutPutsBackWhatItWroteBelowTheCut)
{
    // The window keeps the writer's lock between its operations. Its
    // change fails for the cut (and says so), and so does every later one,
    // writing nothing; once the window opens the catalogue again, its next
    // operation's opening judges the journal and gives back what the journal
    // holds.
    const int writes = commitWrites();
    ASSERT_GE(writes, 2);
    bool elsewhere = false;
    auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
    ASSERT_TRUE(hold);
    QByteArray left;
    {
        MidCommit mid(path, writes, [&] { left = actOn(path, Other::CutToHalf, three.size(), other); });
        expectOverwritten([] { scanAndCommit(); });
    }
    ASSERT_FALSE(left.isEmpty()) << "the other program never acted";
    ASSERT_NE(left, three.left(left.size())) << "nothing written below the cut to give back";
    expectOverwritten([] { scanAndCommit(); });
    EXPECT_EQ(fileBytes(path), left);
    CatalogFile::openedAgain(hold);
    Notices notices;
    {
        classData d{classData::NoOpen{}};
        EXPECT_TRUE(d.OpenFiles(path));
    }
    ASSERT_EQ(notices.told.size(), 1);
    EXPECT_TRUE(QFile::exists(journalOf(path) + QStringLiteral(".kept"))
                    ? notices.told[0].contains(QLatin1String("another program made the catalog shorter"))
                    : notices.told[0].contains(QLatin1String("was undone")))
        << notices.told[0].toStdString();
    EXPECT_FALSE(QFile::exists(journalOf(path)));
    expectGivenBack(path, three, left.size());
}

TEST_F(CommitMeetsOther, ACutBelowALongRunOfZerosJustBeforeTheCommitsFirstWriteIsStillFound)
{
    // The file ends in megabytes of zeros (a hole, or zeros written) that
    // another program put there: the commit looks back past them for the
    // last byte that is not zero, however far, and a cut below it just
    // before its first write still fails the change.
    const int64_t tail = int64_t(24) << 20;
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
        bool acted = false;
        {
            MidCommit mid(
                path, 1,
                [&] {
                    QFile f(path);
                    acted = f.resize(three.size() - 8);
                },
                MidCommit::Before);
            // A small change, whose first write is the one past the zeros.
            expectOverwritten([] {
                classData d;
                zz::store::Transaction tx(d);
                CdTransfer t;
                t.Name = QStringLiteral("Small");
                d.GetCdCommit(basClasses::recCdAppend(d, t));
                MidCommit::committing = true;
                tx.commit();
            });
        }
        ASSERT_TRUE(acted) << "the other program never acted";
        EXPECT_TRUE(QFile::remove(journalOf(path)));
        if (HasFailure())
            return;
    }
}

namespace {
// What another program does to the catalogue inside one write of a change,
// past the check before it: each leaves a header this change wrote and a
// length it may take for its own, or bytes it had.
enum class Inside { CutAndWrittenAtEnd, LongerCopiedOver, CutToNothing, OldBytesBackInPlace };
struct InsideCase
{
    Inside what;
    const char *name;
};
const InsideCase kInside[] = {
    {Inside::CutAndWrittenAtEnd, "4 KiB cut off its end and 8 KiB written there"},
    {Inside::LongerCopiedOver, "a longer catalogue copied over it in place"},
    {Inside::CutToNothing, "cut to nothing (truncate -s 0)"},
    {Inside::OldBytesBackInPlace, "its bytes before the change written back in place"},
};
void actInside(const QString &file, Inside what, const QByteArray &before, const QByteArray &longer)
{
    QFile f(file);
    switch (what) {
    case Inside::CutAndWrittenAtEnd: {
        const qint64 size = QFileInfo(file).size();
        ASSERT_TRUE(f.resize(std::max<qint64>(0, size - 4096)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Append));
        f.write(QByteArray(8192, 'x'));
        break;
    }
    case Inside::LongerCopiedOver:
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(longer);
        break;
    case Inside::CutToNothing:
        ASSERT_TRUE(f.resize(0));
        break;
    case Inside::OldBytesBackInPlace:
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(before);
        break;
    }
}
} // namespace

TEST_F(CommitMeetsOther, AnotherProgramsWriteInsideAnyWriteOfAChangeIsNeverReportedDoneNorUndoneOverIt)
{
    // Every write of a scan, its batches before the commit and the commit's
    // own (the header's last), with the other program acting inside it: the
    // change is reported done only over the file it left, whole; else it
    // fails, and the next opening says the change was undone only where the
    // file is then the one before it, byte for byte.
    const QString longerPath = sandbox.file(QStringLiteral("longer.cd"));
    zz::CatalogPath = longerPath;
    for (int i = 0; i < 2; ++i)
        scanAndCommit();
    zz::CatalogPath = path;
    const QByteArray longer = fileBytes(longerPath);
    QStringList after = media();
    for (int m = 0; m < 20; ++m)
        after << QStringLiteral("scanned %1").arg(m);
    const auto change = [] {
        MidCommit::committing = true;
        scanAndCommit();
    };
    int writes = 0;
    {
        MidCommit count(path, 0, nullptr);
        change();
        writes = MidCommit::writes;
    }
    ASSERT_GT(QFileInfo(path).size(), three.size());
    ASSERT_GT(longer.size(), QFileInfo(path).size());
    ASSERT_GE(writes, 3);
    for (const InsideCase &c : kInside) {
        for (int at = 1; at <= writes; ++at) {
            for (const MidCommit::When when : {MidCommit::Before, MidCommit::After}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 the change's write %3 of %4")
                                 .arg(QLatin1String(c.name), when == MidCommit::Before ? "inside" : "just after")
                                 .arg(at)
                                 .arg(writes)
                                 .toStdString());
                writeBytes(three);
                bool done = false;
                {
                    MidCommit mid(path, at, [&] { actInside(path, c.what, three, longer); }, when);
                    try {
                        change();
                        done = true;
                    } catch (const zz::ZError &e) {
                        const auto why = zz::store::refusedReason(e);
                        EXPECT_EQ(why, zz::store::Refused::Overwritten) << e.description().toStdString();
                    }
                }
                if (done) {
                    EXPECT_FALSE(QFile::exists(journalOf(path)));
                    try {
                        EXPECT_EQ(media(), after) << "reported done over another program's write";
                    } catch (const zz::ZError &e) {
                        ADD_FAILURE() << "reported done over another program's write: " << e.description().toStdString();
                    }
                } else {
                    const QByteArray left = fileBytes(path);
                    const bool journalLeft = QFile::exists(journalOf(path));
                    const QStringList told = openAgainSaysUndoneOnlyOver(three);
                    if (told.isEmpty()) {
                        EXPECT_EQ(fileBytes(path), left);
                    }
                    // Its header's first bytes and zeros after: a cut, and
                    // what the journal holds goes back at the old length.
                    // Left empty, or with zeros where its header's stamp
                    // was, it is no file the journal can be applied to: as
                    // likely another put under the name. An empty one opens
                    // as a new catalogue; the journal is kept aside.
                    const bool stampLeft = zz::store::journal::stamped(
                        left.constData(), std::min<int64_t>(left.size(), zz::store::journal::kHeaderSize));
                    if (c.what == Inside::CutToNothing && journalLeft && !left.isEmpty() && !stampLeft) {
                        ASSERT_EQ(told.size(), 1);
                        EXPECT_TRUE(told[0].contains(QLatin1String("which was not applied"))) << told[0].toStdString();
                        EXPECT_EQ(fileBytes(path).size(), left.size());
                    } else if (c.what == Inside::CutToNothing && journalLeft && left.isEmpty()) {
                        ASSERT_EQ(told.size(), 1);
                        EXPECT_TRUE(told[0].contains(QLatin1String("has no bytes at all")))
                            << told[0].toStdString();
                        EXPECT_TRUE(media().isEmpty());
                    } else if (c.what == Inside::CutToNothing && journalLeft) {
                        EXPECT_EQ(fileBytes(path).size(), three.size());
                        ASSERT_EQ(told.size(), 1);
                        EXPECT_TRUE(told[0].contains(QLatin1String("was undone"))
                                    || told[0].contains(QLatin1String("another program made the catalog shorter")))
                            << told[0].toStdString();
                    }
                    QFile::remove(journalOf(path) + QStringLiteral(".kept"));
                }
                if (HasFailure())
                    return;
            }
        }
    }
}

namespace {
// Another program copies a longer catalogue over the file in place inside
// one of the change's calls on it, and that call then fails: a write with
// ENOSPC, or a sync of the catalogue with EIO.
struct CopiedThenFails
{
    enum Call { Write, Sync };
    static inline std::string file;
    static inline Call which = Write;
    static inline int calls = 0, at = 0; // at 0: only count
    static inline QByteArray over;
    static inline int writeErrno = ENOSPC;
    static bool ours(int fd)
    {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
        return MidCommit::committing && n > 0 && std::string(buf, size_t(n)) == file;
    }
    static bool actNow(int fd, Call call)
    {
        if (call != which || !ours(fd) || ++calls != at)
            return false;
        QFile f(QString::fromStdString(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(over);
        return true;
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (actNow(fd, Write)) {
            errno = writeErrno;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    }
    static int sync(int fd)
    {
        if (actNow(fd, Sync)) {
            errno = EIO;
            return -1;
        }
        return ::fdatasync(fd);
    }
    CopiedThenFails(const QString &path, Call call, int at_, const QByteArray &bytes, int error = ENOSPC)
    {
        writeErrno = error;
        file = QFileInfo(path).canonicalFilePath().toStdString();
        which = call;
        calls = 0;
        at = at_;
        over = bytes;
        MidCommit::committing = false;
        CatalogFile::setWriteCall(&CopiedThenFails::write);
        CatalogFile::setSyncCall(&CopiedThenFails::sync);
    }
    ~CopiedThenFails()
    {
        CatalogFile::setWriteCall(nullptr);
        CatalogFile::setSyncCall(nullptr);
        MidCommit::committing = false;
    }
};
} // namespace

TEST_F(CommitMeetsOther, AChangeWhoseWriteOrSyncFailsAfterAnotherProgramCopiedOverTheFileLeavesThatFileAsItIs)
{
    // The change's undo would write its old blocks over the other program's
    // file and cut it to the old length: it finds the file is no longer as
    // the change left it, leaves it, keeps the journal for the next opening
    // and says another program wrote it.
    const QString longerPath = sandbox.file(QStringLiteral("longer.cd"));
    zz::CatalogPath = longerPath;
    for (int i = 0; i < 2; ++i)
        scanAndCommit();
    zz::CatalogPath = path;
    const QByteArray longer = fileBytes(longerPath);
    for (const auto call : {CopiedThenFails::Write, CopiedThenFails::Sync}) {
        int calls = 0;
        {
            CopiedThenFails count(path, call, 0, longer);
            scanAndCommit();
            calls = CopiedThenFails::calls;
        }
        ASSERT_GE(calls, 1);
        for (int at = 1; at <= calls; ++at) {
            SCOPED_TRACE(QStringLiteral("copied over inside the change's %1 %2 of %3, which fails")
                             .arg(QLatin1String(call == CopiedThenFails::Write ? "write" : "sync"))
                             .arg(at)
                             .arg(calls)
                             .toStdString());
            writeBytes(three);
            {
                CopiedThenFails fail(path, call, at, longer);
                expectOverwritten([] { scanAndCommit(); });
            }
            EXPECT_EQ(fileBytes(path), longer) << "the other program's file was written";
            expectJournalLeft(true);
            Notices notices;
            {
                classData d{classData::NoOpen{}};
                d.OpenFiles(path);
            }
            for (const QString &told : notices.told)
                EXPECT_FALSE(told.contains(QLatin1String("was undone"))) << told.toStdString();
            EXPECT_EQ(fileBytes(path), longer);
            QFile::remove(journalOf(path) + QStringLiteral(".kept"));
            QFile::remove(journalOf(path));
            if (HasFailure())
                return;
        }
    }
}

TEST_F(CommitMeetsOther, TheDateStampOfAnOpeningWhoseWriteFailsAfterAnotherProgramCopiedOverTheFileLeavesThatFile)
{
    // The date of the last opening goes into the header without a journal:
    // its undo must find the file as the stamp left it, as every write's
    // does, or leave it, never write the old header over that program's
    // catalogue and cut it to the old length.
    const QString longerPath = sandbox.file(QStringLiteral("longer.cd"));
    zz::CatalogPath = longerPath;
    for (int i = 0; i < 2; ++i)
        scanAndCommit();
    zz::CatalogPath = path;
    const QByteArray longer = fileBytes(longerPath);
    for (const int error : {EIO, ENOSPC}) {
        SCOPED_TRACE(std::strerror(error));
        writeBytes(three);
        {
            CopiedThenFails fail(path, CopiedThenFails::Write, 1, longer, error);
            MidCommit::committing = true;
            try {
                classData::StampLastOpened(path);
                ADD_FAILURE() << "stamped";
            } catch (const zz::ZError &e) {
                EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                    << e.description().toStdString();
            }
            EXPECT_EQ(CopiedThenFails::calls, 1) << "the stamp's write never met the copy";
        }
        EXPECT_EQ(fileBytes(path), longer) << "the other program's file was written";
        EXPECT_FALSE(QFile::exists(journalOf(path)));
        if (HasFailure())
            return;
    }
}

TEST_F(CommitMeetsOther, ASmallEditWhoseHeaderWriteMetAnotherCatalogueLeavesNoJournalForTheNextOpeningToWriteIntoIt)
{
    // A note, a rename and a delete write their header last, in the block
    // that holds what they append (or nothing appended): another program's
    // catalogue, longer or shorter, copied over the file just before that
    // write is the file the header lands on. The edit is refused, and no
    // later opening takes that file for this catalogue (a shorter one for
    // it cut) and cuts or writes into it.
    const auto makeCatalogue = [&](const QString &at, int media, const QString &name) {
        zz::CatalogPath = at;
        classData d;
        for (int i = 0; i < media; ++i) {
            CdTransfer t;
            t.Name = QStringLiteral("%1 with a name long enough to fill blocks, number %2").arg(name).arg(i);
            d.GetCdCommit(basClasses::recCdAppend(d, t));
        }
        zz::CatalogPath = path;
    };
    const QString longerPath = sandbox.file(QStringLiteral("longer.cd"));
    zz::CatalogPath = longerPath;
    for (int i = 0; i < 2; ++i)
        scanAndCommit();
    zz::CatalogPath = path;
    const QString shorterPath = sandbox.file(QStringLiteral("shorter.cd"));
    makeCatalogue(shorterPath, 60, QStringLiteral("Elsewhere"));
    makeCatalogue(path, 200, QStringLiteral("A medium"));
    const QByteArray base = bytes();
    const QByteArray longer = fileBytes(longerPath), shorter = fileBytes(shorterPath);
    ASSERT_GT(longer.size(), base.size());
    ASSERT_LT(shorter.size(), base.size());
    ASSERT_GT(shorter.size(), 2 * 4096);
    const auto secondId = [] {
        classData d;
        return d.GetCdFirst().CdGetNextRecord();
    };
    struct Edit
    {
        const char *name;
        std::function<void(int32_t)> run;
    };
    const Edit edits[] = {
        {"a note", [](int32_t id) { basDatabase::UpdateCdNotes(id, QStringLiteral("a note on the second medium")); }},
        {"a rename",
         [](int32_t id) {
             classData d;
             zz::store::Transaction tx(d);
             d.GetCdGoto(id).SetCdName(QStringLiteral("Two, renamed"), true);
             MidCommit::committing = true;
             tx.commit();
         }},
        {"a delete", [](int32_t id) { basDatabase::cmdDelCd(id); }},
    };
    for (const QByteArray *over : {&longer, &shorter})
        for (const Edit &e : edits) {
            SCOPED_TRACE(std::string(e.name) + (over == &longer ? ", a longer catalogue" : ", a shorter catalogue"));
            writeBytes(base);
            const int32_t id = secondId();
            int writes = 0;
            {
                MidCommit count(path, 0, nullptr);
                MidCommit::committing = true;
                e.run(id);
                writes = MidCommit::writes;
            }
            ASSERT_GE(writes, 1);
            writeBytes(base);
            {
                MidCommit mid(
                    path, writes,
                    [&] {
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        f.write(*over);
                    },
                    MidCommit::Before);
                MidCommit::committing = true;
                Notices notices;
                expectOverwritten([&] { e.run(id); });
                // The journal put aside is the refusal's doing: one box.
                EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
            }
            const QByteArray left = fileBytes(path);
            ASSERT_EQ(left.size(), over->size());
            const QStringList told = openAgainSaysUndoneOnlyOver(base);
            EXPECT_EQ(fileBytes(path), left) << "the other program's file was written at the next opening";
            for (const QString &t : told)
                EXPECT_FALSE(t.contains(QLatin1String("shorter"))) << t.toStdString();
            QFile::remove(journalOf(path) + QStringLiteral(".kept"));
            if (HasFailure())
                return;
        }
}

namespace {
// Another program acts on the catalogue inside one of the commit's syncs of
// it, which then succeeds: after every check made before the sync.
struct InsideSync
{
    static inline std::string file;
    static inline int syncs = 0, at = 0; // at 0: only count
    static inline std::function<void()> act;
    static int sync(int fd)
    {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
        if (MidCommit::committing && n > 0 && std::string(buf, size_t(n)) == file && ++syncs == at)
            act();
        return ::fdatasync(fd);
    }
    InsideSync(const QString &path, int at_, std::function<void()> what)
    {
        file = QFileInfo(path).canonicalFilePath().toStdString();
        syncs = 0;
        at = at_;
        act = std::move(what);
        MidCommit::committing = false;
        CatalogFile::setSyncCall(&sync);
    }
    ~InsideSync()
    {
        CatalogFile::setSyncCall(nullptr);
        MidCommit::committing = false;
        act = nullptr;
    }
};
} // namespace

TEST_F(CommitMeetsOther, AnotherProgramsCutOrCopyInsideTheCommitsSyncIsNeverReportedDone)
{
    // The sync of a large change is its longest step, after the last check
    // before it: what another program did meanwhile is found when the change
    // reads back what it wrote, and the change fails with its journal kept.
    const QString longerPath = sandbox.file(QStringLiteral("longer.cd"));
    zz::CatalogPath = longerPath;
    for (int i = 0; i < 2; ++i)
        scanAndCommit();
    zz::CatalogPath = path;
    const QByteArray longer = fileBytes(longerPath);
    int syncs = 0;
    {
        InsideSync count(path, 0, nullptr);
        scanAndCommit();
        syncs = InsideSync::syncs;
    }
    const QByteArray scanned = bytes();
    ASSERT_GE(syncs, 1);
    for (const InsideCase &c : kInside) {
        for (int at = 1; at <= syncs; ++at) {
            SCOPED_TRACE(QStringLiteral("%1 inside the commit's sync %2 of %3").arg(QLatin1String(c.name)).arg(at).arg(syncs)
                             .toStdString());
            writeBytes(three);
            QByteArray left;
            {
                InsideSync inside(path, at, [&] {
                    actInside(path, c.what, three, longer);
                    left = fileBytes(path);
                });
                expectOverwritten([] { scanAndCommit(); });
            }
            ASSERT_FALSE(left.isEmpty() && c.what != Inside::CutToNothing) << "the other program never acted";
            EXPECT_EQ(fileBytes(path), left) << "written after the other program";
            // Put aside at once unless that program only cut the file.
            expectJournalLeft(c.what != Inside::CutToNothing);
            QFile::remove(journalOf(path));
            QFile::remove(journalOf(path) + QStringLiteral(".kept"));
            if (HasFailure())
                return;
        }
    }
}

// Another program lengthens the catalogue (zeros, as `truncate -s +4K`
// adds them, or bytes of its own) after the change's last check before a
// write: inside its last write (the header's), or inside its sync. The
// change lies whole in the file and its journal goes aside at once, so the
// refusal says what the file may hold and where the journal went, never
// that the change was not done; the next opening shows the change.
TEST_F(CommitMeetsOther, AChangeWhoseFileAnotherProgramLengthensAfterItsLastCheckSaysWhatTheFileMayHold)
{
    const auto addFour = [] {
        classData d;
        zz::store::Transaction tx(d);
        CdTransfer t;
        t.Name = QStringLiteral("Four");
        d.GetCdCommit(basClasses::recCdAppend(d, t));
        MidCommit::committing = true;
        tx.commit();
    };
    const auto lengthen = [&](bool zeros) {
        QFile f(path);
        if (zeros) {
            ASSERT_TRUE(f.resize(QFileInfo(path).size() + 4096));
            return;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Append));
        f.write(QByteArray(4096, 'x'));
    };
    int writes = 0, syncs = 0;
    {
        MidCommit countWrites(path, 0, nullptr);
        InsideSync countSyncs(path, 0, nullptr);
        addFour();
        writes = MidCommit::writes;
        syncs = InsideSync::syncs;
    }
    ASSERT_GE(writes, 1);
    ASSERT_GE(syncs, 1);
    const QString kept = journalOf(path) + QStringLiteral(".kept");
    for (const bool inSync : {false, true}) {
        for (const bool zeros : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 appended inside the change's last %2")
                             .arg(QLatin1String(zeros ? "zeros" : "bytes"), QLatin1String(inSync ? "sync" : "write"))
                             .toStdString());
            writeBytes(three);
            bool acted = false;
            const auto act = [&] {
                lengthen(zeros);
                acted = true;
            };
            {
                std::optional<MidCommit> write;
                std::optional<InsideSync> sync;
                if (inSync)
                    sync.emplace(path, syncs, act);
                else
                    write.emplace(path, writes, act, MidCommit::Before);
                try {
                    addFour();
                    ADD_FAILURE() << "reported done over another program's lengthening";
                } catch (const zz::ZError &e) {
                    EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                        << e.description().toStdString();
                    EXPECT_EQ(e.paths().value(3), kept);
                    const QString said = e.description();
                    EXPECT_FALSE(said.contains(QLatin1String("not done"))) << said.toStdString();
                    EXPECT_TRUE(said.contains(QLatin1String("may hold this change whole, in part or not at all")))
                        << said.toStdString();
                }
            }
            ASSERT_TRUE(acted) << "the other program never acted";
            expectJournalLeft(true);
            EXPECT_EQ(media(), (QStringList{"One", "Two", "Three", "Four"}));
            QFile::remove(kept);
            if (HasFailure())
                return;
        }
    }
}

namespace {
// A disk that fails under the catalogue: from the commit's sync of it on
// (while the journal lies beside it), every sync and write of the catalogue
// fails with EIO, as on a disk that turned read-only after an I/O error.
struct FailingDisk
{
    static inline std::string file, journal;
    static inline bool failing = false;
    static bool catalogue(int fd)
    {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
        return n > 0 && std::string(buf, size_t(n)) == file;
    }
    static int sync(int fd)
    {
        if (catalogue(fd) && (failing || ::access(journal.c_str(), F_OK) == 0)) {
            failing = true;
            errno = EIO;
            return -1;
        }
        return ::fdatasync(fd);
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (failing && catalogue(fd)) {
            errno = EIO;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    }
    FailingDisk(const QString &path)
    {
        file = QFileInfo(path).canonicalFilePath().toStdString();
        journal = zz::store::journal::pathFor(QString::fromStdString(file)).toStdString();
        failing = false;
        CatalogFile::setSyncCall(&sync);
        CatalogFile::setWriteCall(&write);
    }
    ~FailingDisk()
    {
        CatalogFile::setSyncCall(nullptr);
        CatalogFile::setWriteCall(nullptr);
    }
};
} // namespace

TEST_F(Writers, UnderTheWindowsHoldAFailingDiskIsNeverTakenForAnotherProgram)
{
    // The change's sync fails and so does its undo: the journal and the
    // change's blocks stay on disk. The window's next reads show the file as
    // before the change, its next change judges the journal first (and says
    // the disk failed while it still does), never "another program".
    bool elsewhere = false;
    auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
    ASSERT_TRUE(hold);
    const QStringList before = media();
    const auto byAnotherProgram = [](const zz::ZError &e) {
        const auto why = zz::store::refusedReason(e);
        return why == zz::store::Refused::Overwritten || e.description().contains(QLatin1String("another program"));
    };
    {
        FailingDisk disk(path);
        const auto failed = addMedium(QStringLiteral("Four"));
        ASSERT_TRUE(failed) << "written";
        EXPECT_FALSE(byAnotherProgram(*failed)) << failed->description().toStdString();
        ASSERT_TRUE(FailingDisk::failing);
        EXPECT_TRUE(QFile::exists(journalOf(path)));
        EXPECT_EQ(media(), before);
        // The disk still failing: the next change is refused in the disk's
        // words, and reads still show the file as before.
        const auto again = addMedium(QStringLiteral("Five"));
        ASSERT_TRUE(again) << "written";
        EXPECT_FALSE(byAnotherProgram(*again)) << again->description().toStdString();
        EXPECT_TRUE(again->description().contains(QLatin1String("Input/output error")))
            << again->description().toStdString();
        EXPECT_EQ(media(), before);
        EXPECT_TRUE(QFile::exists(journalOf(path)));
    }
    // The disk works again: the next change undoes the one cut off first.
    Notices notices;
    const auto now = addMedium(QStringLiteral("Five"));
    EXPECT_FALSE(now) << now->description().toStdString();
    EXPECT_EQ(media(), before + QStringList{QStringLiteral("Five")});
    EXPECT_FALSE(QFile::exists(journalOf(path)));
}
namespace {
// The commit's sync of the catalogue fails with EIO, after which the bytes
// from `from` on read back as zeros (or, with `lengthLost`, the file ends
// there) and the first bytes as `back` (the disk dropped what it was given,
// or gave back what stood there before); with
// `staysFailing`, every later write and sync of the catalogue fails too, and
// writable opens in its folder are refused as on a disk turned read-only.
struct SyncLosesBlocks
{
    static inline std::string file, journal, folder;
    static inline int64_t from = 0;
    static inline QByteArray back;
    static inline bool staysFailing = false, failed = false, lengthLost = false;
    static bool catalogue(int fd)
    {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
        return n > 0 && std::string(buf, size_t(n)) == file;
    }
    static int sync(int fd)
    {
        if (!catalogue(fd))
            return ::fdatasync(fd);
        if (!failed && ::access(journal.c_str(), F_OK) == 0) {
            struct stat st {};
            EXPECT_EQ(::fstat(fd, &st), 0);
            if (lengthLost) {
                EXPECT_EQ(::ftruncate(fd, off_t(from)), 0);
            } else {
                const std::string zeros(size_t(std::max<int64_t>(0, int64_t(st.st_size) - from)), '\0');
                EXPECT_EQ(::pwrite(fd, zeros.data(), zeros.size(), from), ssize_t(zeros.size()));
            }
            EXPECT_EQ(::pwrite(fd, back.constData(), size_t(back.size()), 0), ssize_t(back.size()));
            failed = true;
            errno = EIO;
            return -1;
        }
        if (failed && staysFailing) {
            errno = EIO;
            return -1;
        }
        return ::fdatasync(fd);
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (failed && staysFailing && catalogue(fd)) {
            errno = EROFS;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    }
    static int open(const char *path, int flags, mode_t mode)
    {
        if (failed && staysFailing && std::string(path).rfind(folder, 0) == 0
            && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) {
            errno = EROFS;
            return -1;
        }
        return ::open(path, flags, mode);
    }
    SyncLosesBlocks(const QString &path, int64_t appendedFrom, bool stays, const QByteArray &asBefore = {},
                    bool lostLength = false)
    {
        back = asBefore;
        lengthLost = lostLength;
        file = QFileInfo(path).canonicalFilePath().toStdString();
        journal = zz::store::journal::pathFor(QString::fromStdString(file)).toStdString();
        folder = QFileInfo(path).canonicalPath().toStdString() + "/";
        from = appendedFrom;
        staysFailing = stays;
        failed = false;
        CatalogFile::setSyncCall(&sync);
        CatalogFile::setWriteCall(&write);
        CatalogFile::setOpenCall(&open);
    }
    ~SyncLosesBlocks()
    {
        CatalogFile::setSyncCall(nullptr);
        CatalogFile::setWriteCall(nullptr);
        CatalogFile::setOpenCall(nullptr);
    }
};

bool byAnotherProgram(const zz::ZError &e)
{
    return zz::store::refusedReason(e) == zz::store::Refused::Overwritten
           || e.description().contains(QLatin1String("another program"));
}
} // namespace

TEST_F(Writers, ASyncThatFailsAndLosesTheBlocksItWasGivenIsTheDisksAndTheChangeIsUndone)
{
    // Zeros where the change's blocks were, or the bytes that stood there
    // before the change, after a sync that failed, are the disk's: the
    // change is undone (now, or by the next opening while the disk refuses
    // writing), never taken for another program's file and left half made.
    for (int i = 0; i < 60; ++i)
        ASSERT_FALSE(addMedium(QStringLiteral("Medium %1 ").arg(i) + QString(200, QLatin1Char('m'))));
    const QByteArray was = bytes();
    const QStringList before = media();
    ASSERT_GT(was.size(), 3 * 4096);
    struct Case
    {
        const char *what;
        int64_t zerosFrom;
        QByteArray back;
        bool lengthLost = false;
    };
    const Case cases[] = {
        {"the appended blocks read back as zeros", was.size(), {}},
        {"the header's block reads back as before", INT64_MAX, was.left(4096)},
        {"every old block reads back as before", INT64_MAX, was},
        {"every old block reads back as before, zeros past them", was.size(), was},
        {"every write lost, the length too", was.size(), was, true},
    };
    for (const Case &c : cases)
        for (const bool staysFailing : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(staysFailing ? "the disk stays failing" : "the disk works again at once");
            writeBytes(was);
            {
                SyncLosesBlocks disk(path, c.zerosFrom, staysFailing, c.back, c.lengthLost);
                const auto failed = addMedium(QStringLiteral("Four"));
                ASSERT_TRUE(failed) << "written";
                ASSERT_TRUE(SyncLosesBlocks::failed);
                EXPECT_FALSE(byAnotherProgram(*failed)) << failed->description().toStdString();
                EXPECT_FALSE(QFile::exists(journalOf(path) + QStringLiteral(".kept")));
            }
            Notices notices;
            EXPECT_EQ(media(), before);
            {
                classData d;
                EXPECT_EQ(d.GetError(), 0);
            }
            EXPECT_FALSE(QFile::exists(journalOf(path)));
            EXPECT_FALSE(QFile::exists(journalOf(path) + QStringLiteral(".kept")));
            EXPECT_EQ(fileBytes(path), was);
            QFile::remove(journalOf(path) + QStringLiteral(".kept"));
            if (HasFailure())
                return;
        }
}

namespace {
// From its arming on, the first sync of the catalogue fails with EIO and its
// header's block reads back as zeros after (the disk lost that block); with
// `staysFailing`, every later sync and write of the catalogue fails too.
struct SyncLosesHeader
{
    static inline std::string file;
    static inline bool armed = false, failed = false, staysFailing = false;
    static bool catalogue(int fd)
    {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
        return n > 0 && std::string(buf, size_t(n)) == file;
    }
    static int sync(int fd)
    {
        if (catalogue(fd) && armed && !failed) {
            struct stat st {};
            EXPECT_EQ(::fstat(fd, &st), 0);
            const std::string zeros(size_t(std::min<int64_t>(st.st_size, 4096)), '\0');
            EXPECT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), ssize_t(zeros.size()));
            failed = true;
            errno = EIO;
            return -1;
        }
        if (catalogue(fd) && failed && staysFailing) {
            errno = EIO;
            return -1;
        }
        return ::fdatasync(fd);
    }
    static ssize_t write(int fd, const iovec *iov, int count, off_t offset)
    {
        if (failed && staysFailing && catalogue(fd)) {
            errno = EIO;
            return -1;
        }
        return ::pwritev(fd, iov, count, offset);
    }
    SyncLosesHeader(const QString &path, bool stays)
    {
        file = QFileInfo(path).canonicalFilePath().toStdString();
        armed = failed = false;
        staysFailing = stays;
        CatalogFile::setSyncCall(&sync);
        CatalogFile::setWriteCall(&write);
    }
    ~SyncLosesHeader()
    {
        CatalogFile::setSyncCall(nullptr);
        CatalogFile::setWriteCall(nullptr);
    }
};
} // namespace

TEST_F(Writers, TheDateOfAnOpeningLostByTheDiskNeverCostsTheHeader)
{
    // The opening's date is written as a window opens the catalogue for
    // changes, without a journal. Whichever sync first meets the disk's
    // failure, the date's own or the next change's, with the header's block
    // lost to zeros, the header comes back: put back at once, or by the
    // journal at the next opening while the disk refuses writing.
    for (int i = 0; i < 30; ++i)
        ASSERT_FALSE(addMedium(QStringLiteral("Medium %1 ").arg(i) + QString(200, QLatin1Char('m'))));
    bool elsewhere = false;
    auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
    ASSERT_TRUE(hold);
    const QByteArray was = bytes();
    const QStringList before = media();
    const struct
    {
        const char *what;
        bool atTheDate, staysFailing;
    } cases[] = {
        {"the next change's first sync fails", false, false},
        {"the next change's first sync fails, and the disk stays failing", false, true},
        {"the date's own sync fails", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(was);
        CatalogFile::openedAgain(hold);
        {
            SyncLosesHeader disk(path, c.staysFailing);
            SyncLosesHeader::armed = c.atTheDate;
            try {
                classData::StampLastOpened(path);
            } catch (const zz::ZError &) {
            }
            SyncLosesHeader::armed = true;
            const auto failed = addMedium(QStringLiteral("Four"));
            EXPECT_TRUE(SyncLosesHeader::failed);
            if (failed) {
                EXPECT_FALSE(byAnotherProgram(*failed)) << failed->description().toStdString();
            }
        }
        CatalogFile::openedAgain(hold);
        try {
            classData d;
            EXPECT_EQ(d.GetError(), 0);
            const QStringList now = media(d);
            EXPECT_TRUE(now == before || now == before + QStringList{QStringLiteral("Four")})
                << now.join(", ").toStdString();
        } catch (const zz::ZError &e) {
            ADD_FAILURE() << "the catalogue does not open: " << e.description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(journalOf(path)));
        EXPECT_FALSE(QFile::exists(journalOf(path) + QStringLiteral(".kept")));
        QFile::remove(journalOf(path));
        QFile::remove(journalOf(path) + QStringLiteral(".kept"));
        if (HasFailure())
            return;
    }
}

TEST_F(Writers, AWindowWhoseChangeCouldNotBeUndoneOnADiskTurnedReadOnlyReadsThroughItsJournal)
{
    // The commit's sync fails and the disk turns read-only: the change is
    // told not done, its undo refused by the disk. Every later read of the
    // window (each operation opens its own object) shows the catalogue as
    // before the change, the journal's originals laid over the disk, never
    // the medium it was told was not added.
    bool elsewhere = false;
    auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
    ASSERT_TRUE(hold);
    CatalogFile::openedAgain(hold);
    const QByteArray three = bytes();
    const QStringList before = media();
    {
        SyncLosesBlocks disk(path, INT64_MAX, true);
        const auto failed = addMedium(QStringLiteral("Four"));
        ASSERT_TRUE(failed) << "written";
        EXPECT_FALSE(byAnotherProgram(*failed)) << failed->description().toStdString();
        ASSERT_TRUE(QFile::exists(journalOf(path)));
        ASSERT_NE(fileBytes(path), three) << "the change's blocks are not on the disk";
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("read " + std::to_string(round + 1));
            try {
                classData d;
                EXPECT_EQ(d.GetError(), 0);
                EXPECT_EQ(media(d), before);
            } catch (const zz::ZError &e) {
                ADD_FAILURE() << "a read refused: " << e.description().toStdString();
            }
        }
        EXPECT_TRUE(QFile::exists(journalOf(path)));
    }
    // The disk writable again and the catalogue opened again: the journal
    // undoes the change.
    CatalogFile::openedAgain(hold);
    {
        classData d;
        EXPECT_EQ(d.GetError(), 0);
        EXPECT_EQ(media(d), before);
    }
    EXPECT_FALSE(QFile::exists(journalOf(path)));
    EXPECT_EQ(fileBytes(path), three);
}

TEST_F(CommitMeetsOther, ACutToHalfDuringAnEditsWritesIsNeverSaidUndone)
{
    // A catalogue past 64 KiB: an edit of its first medium (a note, its
    // name) writes that medium's record in place and appends after the
    // file's last block, whose bytes below the old end it keeps no original
    // of. Another program cuts the file to half inside any write of the
    // edit: the edit fails, and the next opening never says "undone" over
    // the zeros the cut left.
    scanAndCommit();
    const QByteArray base = bytes();
    ASSERT_GT(base.size(), 128 * 1024);
    const auto firstId = [] {
        classData d;
        return d.GetCdFirst().GetCdId();
    };
    struct Edit
    {
        const char *name;
        std::function<void(int32_t)> run;
    };
    const Edit edits[] = {
        {"a note", [](int32_t id) { basDatabase::UpdateCdNotes(id, QStringLiteral("a note on the first medium")); }},
        {"the medium's name",
         [](int32_t id) {
             classData d;
             zz::store::Transaction tx(d);
             d.GetCdGoto(id).SetCdName(QStringLiteral("One, renamed"), true);
             MidCommit::committing = true;
             tx.commit();
         }},
    };
    for (const Edit &e : edits) {
        int writes = 0;
        writeBytes(base);
        const int32_t id = firstId();
        {
            MidCommit count(path, 0, nullptr);
            MidCommit::committing = true;
            e.run(id);
            writes = MidCommit::writes;
        }
        ASSERT_GE(writes, 2);
        for (int at = 1; at <= writes; ++at) {
            SCOPED_TRACE(QStringLiteral("%1, cut to half inside its write %2 of %3").arg(QLatin1String(e.name)).arg(at)
                             .arg(writes)
                             .toStdString());
            writeBytes(base);
            {
                MidCommit mid(
                    path, at,
                    [&] {
                        QFile f(path);
                        ASSERT_TRUE(f.resize(base.size() / 2));
                    },
                    MidCommit::Before);
                MidCommit::committing = true;
                expectOverwritten([&] { e.run(id); });
            }
            openAgainSaysUndoneOnlyOver(base);
            QFile::remove(journalOf(path) + QStringLiteral(".kept"));
            if (HasFailure())
                return;
        }
    }
}

TEST_F(CommitMeetsOther, TheFilesOwnBytesPutBackInPlaceInsideTheHeaderWriteAreNeverReportedDone)
{
    // A restore or `rsync --inplace` writes the file's bytes from before the
    // change back over it, without cutting it, while the change writes its
    // header (the last write): the header, the length, the old end and the
    // blocks appended all read as the change left them, only the blocks it
    // wrote in place before the header do not. A note of the last medium
    // (its record rewritten in place, far from the header) and a scan larger
    // than the cache (pages on disk long before the commit, the last
    // medium's record linked to the new one).
    scanAndCommit();
    const QByteArray base = bytes();
    const int32_t lastId = [] {
        classData d;
        int32_t id = 0;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            id = cd.GetCdId();
        return id;
    }();
    ASSERT_GT(lastId, zz::store::journal::kBlockSize);
    const auto noteOfLast = [&] {
        classData d{classData::NoOpen{}};
        if (!d.OpenReadOnly(path))
            return QStringLiteral("unreadable");
        return d.GetCdGoto(lastId).GetCdNotes();
    };
    struct Change
    {
        const char *name;
        std::function<void()> run;
    };
    const Change changes[] = {
        {"a note", [&] { basDatabase::UpdateCdNotes(lastId, QStringLiteral("a note reported done")); }},
        {"a scan larger than the cache",
         [] {
             classData d;
             zz::store::Transaction tx(d);
             CdTransfer t;
             t.Name = QStringLiteral("Large");
             const int32_t id = basClasses::recCdAppend(d, t);
             DirTransfer dt;
             dt.Name = QStringLiteral("Large folder");
             basClasses::recDirAppend(d, dt);
             classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
             dir.GetFileAppendStart();
             for (int i = 0; i < 60000; ++i) {
                 FileTransfer ft;
                 ft.Name = QStringLiteral("file %1 of the large medium, with a name long enough to fill pages.txt").arg(i);
                 basClasses::recFileAppend(d, ft);
             }
             dir.GetFileAppendFinish();
             d.GetCdCommit(id);
             MidCommit::committing = true;
             tx.commit();
         }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        writeBytes(base);
        int writes = 0;
        {
            MidCommit count(path, 0, nullptr);
            MidCommit::committing = true;
            c.run();
            writes = MidCommit::writes;
        }
        ASSERT_GE(writes, 2);
        if (QByteArray(c.name).startsWith("a scan")) {
            ASSERT_GT(QFileInfo(path).size() - base.size(), 8 << 20) << "no larger than the cache";
        }
        writeBytes(base);
        {
            MidCommit mid(
                path, writes,
                [&] {
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                    ASSERT_EQ(f.write(base), base.size());
                },
                MidCommit::Before);
            MidCommit::committing = true;
            expectOverwritten(c.run);
        }
        // Never reported done: the note the user was told of would be gone,
        // and the scan's chains would lead through bytes of the file before.
        ASSERT_GT(QFileInfo(path).size(), base.size());
        ASSERT_TRUE(QFile::exists(journalOf(path)));
        EXPECT_EQ(noteOfLast(), QString());
        openAgainSaysUndoneOnlyOver(base);
        QFile::remove(journalOf(path) + QStringLiteral(".kept"));
        if (HasFailure())
            return;
    }
}

// A change larger than the cache writes a page, the cache lets it go, and
// the change loads it again to write it once more: another program's write
// to that page between the two is found when the page comes back (the
// blocks the change wrote must read as it wrote them), never taken in as
// the change's own and reported done. Nothing more is written, and the
// undo leaves that program's bytes and the journal for the next opening.
TEST_F(Writers, AnotherProgramsWriteToAPageTheChangeWroteAndTheCacheLetGoIsFoundWhenTheChangeLoadsItAgain)
{
    constexpr int64_t kCachePage = 256 * 1024;
    const QByteArray three = bytes();
    struct Case
    {
        const char *name;
        int64_t theirsFrom; // from the change's own bytes
    };
    const Case cases[] = {
        {"in the block the change writes again", 100},
        {"in another block of that page", 3 * 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(three);
        bool created = false;
        auto f = CatalogFile::open(path, created);
        f->begin();
        // A page of its own, written, then far more than the cache holds
        // appended after it.
        const int64_t room = 2 * kCachePage - f->length();
        f->append(QByteArray(int32_t(room), 'p').constData(), int32_t(room));
        const QByteArray mine(int32_t(kCachePage), 'm');
        const int64_t at = f->append(mine.constData(), mine.size());
        const QByteArray fill(64 * 1024, 'f');
        for (int i = 0; i < 6 * 16; ++i)
            f->append(fill.constData(), fill.size());
        QFile disk(path);
        ASSERT_TRUE(disk.open(QIODevice::ReadWrite));
        ASSERT_TRUE(disk.seek(at - 1));
        ASSERT_EQ(disk.read(mine.size()), mine) << "the change's page is not on disk";
        ASSERT_TRUE(disk.seek(at - 1 + c.theirsFrom));
        ASSERT_EQ(disk.write("THEIRS", 6), 6);
        disk.close();
        const QByteArray left = fileBytes(path);
        try {
            f->write(at + 8, "again", 5);
            f->commit();
            ADD_FAILURE() << "reported done over another program's write";
        } catch (const zz::ZError &e) {
            EXPECT_EQ(zz::store::refusedReason(e), zz::store::Refused::Overwritten)
                << e.description().toStdString();
            f->rollback();
        }
        f.reset();
        EXPECT_EQ(fileBytes(path), left) << "the other program's file was written";
        EXPECT_TRUE(QFile::exists(journalOf(path)));
        QFile::remove(journalOf(path));
        if (HasFailure())
            return;
    }
}

// A change larger than the cache (a long scan, many media added) whose file
// another program cuts or copies another catalogue over, before a page the
// cache let go of is loaded again: the change is refused in words, its
// rollback (which reads the header again) ends nothing, and the window's
// next change meets the same refusal. Run in a child, which would end there.
TEST_F(CommitMeetsOther, AChangeLargerThanTheCacheWhoseFileIsCutOrReplacedBeforeAPageLoadsAgainIsRefusedAndTheProgramGoesOn)
{
    const QString leftAt = sandbox.file(QStringLiteral("left"));
    enum Outcome { Refused = 0, OtherError = 2, Done = 3, NextNotRefused = 4, NoPageLeft = 5 };
    for (const LockMode &mode : kLockModes) {
        for (const OtherProgram &c : kOtherPrograms) {
            SCOPED_TRACE(std::string(mode.what) + ", " + c.name);
            WithLockCall locks(mode.call);
            writeBytes(three);
            ChildOutcome outcomes;
            ASSERT_TRUE(outcomes.ready());
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int outcome = Refused;
                bool elsewhere = false;
                // As the window holds it between its operations.
                auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
                CatalogFile::openedAgain(hold);
                try {
                    classData d;
                    zz::store::Transaction tx(d);
                    const QString notes(60 * 1024, QLatin1Char('n'));
                    std::vector<int32_t> added;
                    while (d.file()->length() < 6 * 1024 * 1024) {
                        CdTransfer t;
                        t.Name = QStringLiteral("Added %1").arg(added.size());
                        t.Notes = notes;
                        added.push_back(basClasses::recCdAppend(d, t));
                        d.GetCdCommit(added.back());
                    }
                    QFile left(leftAt);
                    left.open(QIODevice::WriteOnly | QIODevice::Truncate);
                    left.write(actOn(path, c.what, three.size(), other));
                    left.close();
                    // An early medium, whose page the cache wrote and let go,
                    // is read again.
                    static int loads = 0;
                    CatalogFile::setPageReadCall([](int fd, void *buf, size_t n, off_t at) -> ssize_t {
                        ++loads;
                        return ::pread(fd, buf, n, at);
                    });
                    try {
                        d.GetCdGoto(added[added.size() / 4]).GetCdNotes();
                    } catch (...) {
                        if (loads == 0)
                            ChildOutcome::exitWith(NoPageLeft);
                        throw;
                    }
                    if (loads == 0)
                        ChildOutcome::exitWith(NoPageLeft);
                    tx.commit();
                    outcome = Done;
                } catch (const zz::ZError &e) {
                    outcome = zz::store::refusedReason(e) == zz::store::Refused::Overwritten ? Refused : OtherError;
                }
                if (outcome == Refused) {
                    const auto next = addMedium(QStringLiteral("Later"));
                    if (!next || zz::store::refusedReason(*next) != zz::store::Refused::Overwritten)
                        outcome = NextNotRefused;
                }
                // Its lock file goes, as the window's end removes it.
                hold.reset();
                ChildOutcome::exitWith(outcome);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_FALSE(WIFSIGNALED(status)) << "the program ended by signal " << WTERMSIG(status);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(outcomes.told(), Refused) << "-1: ended without telling, 2: another error, 3: reported done, "
                                                   "4: the next change not refused, 5: no page loaded again";
            const QByteArray left = fileBytes(leftAt);
            EXPECT_EQ(bytes(), left) << "written after the other program's act";
            expectJournalLeft(c.what == Other::CopiedOver);
            expectNextOpeningJudges(path, c.what, three, left);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(CommitMeetsOther, AnotherCatalogueCopiedOverInsideTheHeaderWriteIsNeitherToldUnwrittenNorCutAtTheNextOpening)
{
    // The copy lands inside the change's last write, the header's, which
    // then lands on it: that program's file now carries the header page of
    // this change. Nothing may say the change was not written, and the next
    // opening must not take that file for this change's half (nor for one
    // cut shorter) and cut it back to the old length.
    const QString longerPath = sandbox.file(QStringLiteral("longer.cd"));
    zz::CatalogPath = longerPath;
    for (int i = 0; i < 2; ++i)
        scanAndCommit();
    zz::CatalogPath = path;
    const QByteArray longer = fileBytes(longerPath);
    int writes = 0;
    {
        MidCommit count(path, 0, nullptr);
        scanAndCommit();
        writes = MidCommit::writes;
    }
    ASSERT_GE(writes, 2);
    ASSERT_GT(longer.size(), QFileInfo(path).size());
    writeBytes(three);
    {
        MidCommit mid(path, writes, [&] { actInside(path, Inside::LongerCopiedOver, three, longer); },
                      MidCommit::Before);
        try {
            scanAndCommit();
            ADD_FAILURE() << "reported done over another program's file";
        } catch (const zz::ZError &e) {
            const QString told = e.description();
            EXPECT_TRUE(told.contains(QLatin1String("another program"))) << told.toStdString();
            EXPECT_FALSE(told.contains(QLatin1String("not written")) || told.contains(QLatin1String("nothing of it")))
                << told.toStdString();
        }
    }
    const QByteArray left = fileBytes(path);
    ASSERT_EQ(left.size(), longer.size());
    ASSERT_NE(left, longer) << "the change's header page did not land on the copy";
    Notices notices;
    {
        classData d{classData::NoOpen{}};
        d.OpenFiles(path);
    }
    EXPECT_FALSE(QFile::exists(journalOf(path)));
    EXPECT_EQ(fileBytes(path), left) << "the other program's file was written at the next opening";
    for (const QString &told : notices.told)
        EXPECT_FALSE(told.contains(QLatin1String("was undone")) || told.contains(QLatin1String("shorter")))
            << told.toStdString();
    EXPECT_TRUE(QFile::remove(journalOf(path) + QStringLiteral(".kept")));
}

// A change under way when its catalogue leaves the name (another file put
// there, or the file moved and a copy put under the name): the journal
// beside the name is the writer's live one, which no other opening judges;
// the writer writes no more of its change, undoes what it wrote and says
// where the file went.
TEST_F(Writers, AWriterWhoseCatalogueIsRenamedAwayWritesNoMoreOfItsChangeAndUndoesIt)
{
    const QByteArray three = bytes();
    enum How { AnotherFileMovedOverIt, MovedAway };
    struct Case
    {
        const char *what;
        How how;
        const char *told;
    };
    const Case cases[] = {
        { "another file moved over it", AnotherFileMovedOverIt,
            "written over, made shorter, renamed, moved or deleted" },
        { "moved to another name", MovedAway, "Moved.cd" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(three);
        const QString moved = sandbox.file(QStringLiteral("Moved.cd"));
        Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
        ASSERT_EQ(scan.line(), QStringLiteral("paused"));
        ASSERT_TRUE(QFile::exists(journalOf(path)));
        const QByteArray live = [&] {
            QFile j(journalOf(path));
            j.open(QIODevice::ReadOnly);
            return j.readAll();
        }();
        if (c.how == AnotherFileMovedOverIt) {
            const QString other = sandbox.file(QStringLiteral("other.tmp"));
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(three);
            f.close();
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
            QFile::copy(moved, path); // something under the name again
        }
        // The writer's lock file keeps the name; without it (an earlier
        // version's writer makes none where locks work) the journal beside
        // the name is the other writer's live one: an open for changes
        // leaves it and says why it cannot change the file.
        const QString lockFile = zz::store::WriterLock::lockFileFor(path);
        for (const bool lockFileThere : {true, false}) {
            Notices notices;
            if (!lockFileThere) {
                ASSERT_TRUE(QFile::remove(lockFile));
            }
            classData second{classData::NoOpen{}};
            try {
                second.OpenFiles(path);
                ADD_FAILURE() << "opened for changes beside a live change";
            } catch (const zz::ZError &e) {
                expectHeld(e, lockFileThere ? Held::ForChanges : Held::ChangeLive, path);
                // The lock on its lock file is held: that tells the writer
                // is there, so no lock file is named as one to remove.
                EXPECT_TRUE(e.paths().value(1).isEmpty()) << e.paths().value(1).toStdString();
            }
            EXPECT_TRUE(notices.told.isEmpty()) << notices.told.join(u'\n').toStdString();
        }
        EXPECT_FALSE(QFile::exists(journalOf(path) + QStringLiteral(".kept")));
        {
            QFile j(journalOf(path));
            ASSERT_TRUE(j.open(QIODevice::ReadOnly));
            EXPECT_EQ(j.readAll(), live);
        }
        scan.go();
        const QString ended = scan.line();
        EXPECT_TRUE(ended.startsWith(QLatin1String("failed ")) && ended.contains(QLatin1String(c.told)))
            << ended.toStdString();
        scan.finish();
        if (c.how == MovedAway) {
            EXPECT_EQ(fileBytes(moved), three);
            QFile::remove(moved);
        }
        EXPECT_EQ(media(), (QStringList{"One", "Two", "Three"}));
        EXPECT_FALSE(QFile::exists(journalOf(path)));
    }
}

// A window's ordinary release (its catalogue closed, File > Exit) removes
// its lock file only while that still says this process made it: once the
// user removed a live one by hand, another window's may stand there under
// the same file number (file systems hand freed numbers out again).
TEST_F(Writers, WhereLockCallsFailTheReleaseRemovesOnlyALockFileThatStillNamesThisProcess)
{
    WithLockCall locks(noLockManager);
    const QString lockFile = zz::store::WriterLock::lockFileFor(CatalogFile::realPath(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    const QByteArray names = "file " + QByteArray::number(qulonglong(st.st_dev)) + " "
                             + QByteArray::number(qulonglong(st.st_ino)) + "\n";
    auto text = [&](qint64 pid) {
        return "Zozivo catalogue lock\nhost here\npid " + QByteArray::number(pid) + "\ntaken 2026-01-02T03:04:05Z\n"
               + names;
    };
    const struct
    {
        const char *what;
        QByteArray written; // written over it in place (same file number); empty: left as made
        bool removed;
    } cases[] = {
        {"left as it was made", {}, true},
        {"rewritten in place by this process", text(::getpid()), true},
        {"another window's under the same file number", text(::getpid() + 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool throughAnOperation : {false, true}) {
            SCOPED_TRACE(throughAnOperation ? "released by its last operation" : "released by the window's hold");
            ASSERT_FALSE(QFile::exists(lockFile));
            {
                bool elsewhere = false;
                auto hold = zz::store::WriterLock::take(path, elsewhere);
                ASSERT_TRUE(hold);
                std::unique_ptr<classData> operation;
                if (throughAnOperation) {
                    operation = std::make_unique<classData>();
                    ASSERT_EQ(operation->GetError(), 0);
                    hold.reset();
                }
                if (!c.written.isEmpty()) {
                    QFile f(lockFile);
                    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
                    ASSERT_EQ(f.write(c.written), c.written.size());
                }
            }
            EXPECT_EQ(QFile::exists(lockFile), !c.removed);
            QFile::remove(lockFile);
        }
    }
}

// Where lock calls fail, a file renamed into a held catalogue's place (a
// compaction's copy) takes over the lock file of the name only while that
// still says this process made it, by the same rule as its release: another
// window's under the same file number (the user removed ours, and the file
// system gave its number again) is neither rewritten nor removed, and the
// hand-over is refused.
TEST_F(Writers, WhereLockCallsFailTheLockFileIsHandedToAFilePutInItsPlaceOnlyWhileItStillNamesThisProcess)
{
    WithLockCall locks(noLockManager);
    const QString real = CatalogFile::realPath(path);
    const QString lockFile = zz::store::WriterLock::lockFileFor(real);
    const QString work = sandbox.file(QStringLiteral("Work.cd"));
    const QByteArray three = bytes();
    auto text = [&](qint64 pid) {
        return "Zozivo catalogue lock\nhost here\npid " + QByteArray::number(pid)
               + "\ntaken 2026-01-02T03:04:05Z\nfile 1 1\n";
    };
    const struct
    {
        const char *what;
        QByteArray written; // written over it in place (same file number); empty: left as made
        bool handed;
    } cases[] = {
        {"left as it was made", {}, true},
        {"rewritten in place by this process", text(::getpid()), true},
        {"another window's under the same file number", text(::getpid() + 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(three);
        ASSERT_TRUE(QFile::copy(path, work));
        bool elsewhere = false;
        auto old = zz::store::WriterLock::take(real, elsewhere);
        ASSERT_TRUE(old);
        auto copy = zz::store::WriterLock::take(CatalogFile::realPath(work), elsewhere);
        ASSERT_TRUE(copy);
        if (!c.written.isEmpty()) {
            QFile f(lockFile);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
            ASSERT_EQ(f.write(c.written), c.written.size());
        }
        renameFile(work, path);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(copy->inheritLockFile(*old), c.handed);
        if (c.handed)
            EXPECT_TRUE(fileBytes(lockFile).contains("\nfile " + QByteArray::number(qulonglong(st.st_dev)) + " "
                                                     + QByteArray::number(qulonglong(st.st_ino)) + "\n"));
        else
            EXPECT_EQ(fileBytes(lockFile).toStdString(), c.written.toStdString());
        old.reset();
        copy.reset();
        EXPECT_EQ(QFile::exists(lockFile), !c.handed);
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(CatalogFile::realPath(work))));
        QFile::remove(lockFile);
    }
}

// Where lock calls fail, an end of the program that skips its window's
// close but runs the exit handlers (a library calling exit(), as the
// display connection does when the display goes) takes the lock file away
// as the kernel takes a lock away; never one it did not make, and never
// from a child process that ends.
TEST_F(Writers, WhereLockCallsFailEveryEndThatRunsTheExitHandlersRemovesOnlyItsOwnLockFile)
{
    const QString real = CatalogFile::realPath(path);
    const QString lockFile = zz::store::WriterLock::lockFileFor(real);
    const QByteArray lockNative = QFile::encodeName(lockFile);
    enum class End { Exit, QuickExit, ReplacedByAnother, ChildEnds };
    const struct
    {
        const char *what;
        End end;
        bool lockFileLeft;
    } cases[] = {
        {"exit() from a library", End::Exit, false},
        {"quick_exit()", End::QuickExit, false},
        {"the lock file replaced by another's before the end", End::ReplacedByAnother, true},
        {"a child of the holder ends; then the holder", End::ChildEnds, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(QFile::exists(lockFile));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            zz::test::WithoutLocks noLocks;
            bool elsewhere = false;
            // Held to the end, as the window's hold is.
            auto *held = new std::shared_ptr<zz::store::WriterLock>(zz::store::WriterLock::take(real, elsewhere));
            if (!*held || !QFile::exists(lockFile))
                ::_exit(10);
            switch (c.end) {
            case End::Exit:
                std::exit(1);
            case End::QuickExit:
                std::quick_exit(1);
            case End::ReplacedByAnother: {
                ::unlink(lockNative.constData());
                const int fd = ::open(lockNative.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0)
                    ::_exit(11);
                ::close(fd);
                std::exit(1);
            }
            case End::ChildEnds: {
                const pid_t grandchild = ::fork();
                if (grandchild == 0)
                    std::exit(0);
                int status = 0;
                ::waitpid(grandchild, &status, 0);
                if (!QFile::exists(lockFile))
                    ::_exit(12);
                std::exit(1);
            }
            }
            ::_exit(13);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(QFile::exists(lockFile), c.lockFileLeft);
        QFile::remove(lockFile);
    }
}

TEST_F(Writers, WhereLockCallsFailTheLockFileGoesWithItsHolderWhereverItsFolderWasMoved)
{
    // The catalogue's folder renamed, or moved within the disk, while the
    // catalogue is held: the lock file moved with it, and the hold's end
    // (the window's close) or an end that runs the exit handlers removes it
    // there, so that no later opening finds it and takes it for a crash's.
    const QByteArray three = bytes();
    const QString folder = sandbox.file(QStringLiteral("discs"));
    const QString renamed = sandbox.file(QStringLiteral("renamed discs"));
    ASSERT_TRUE(QDir(sandbox.path()).mkpath(QStringLiteral("elsewhere")));
    const QString moved = sandbox.file(QStringLiteral("elsewhere/discs"));
    const struct
    {
        const char *what;
        QString to;
        bool byExit;
    } cases[] = {
        {"renamed, the hold let go", renamed, false},
        {"moved, the hold let go", moved, false},
        {"renamed, exit()", renamed, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(sandbox.path()).mkpath(QStringLiteral("discs")));
        const QString cat = folder + QStringLiteral("/Zozivo.cd");
        {
            QFile f(cat);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(three);
        }
        const QString real = CatalogFile::realPath(cat);
        const QString lockName = QFileInfo(zz::store::WriterLock::lockFileFor(real)).fileName();
        const QString lockThere = c.to + QLatin1Char('/') + lockName;
        if (c.byExit) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                zz::test::WithoutLocks noLocks;
                bool elsewhere = false;
                auto *held = new std::shared_ptr<zz::store::WriterLock>(zz::store::WriterLock::take(real, elsewhere));
                if (!*held || !QFile::exists(zz::store::WriterLock::lockFileFor(real)))
                    ::_exit(10);
                if (::rename(QFile::encodeName(folder).constData(), QFile::encodeName(c.to).constData()) != 0
                    || !QFile::exists(lockThere))
                    ::_exit(11);
                std::exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
        } else {
            zz::test::WithoutLocks noLocks;
            bool elsewhere = false;
            auto held = zz::store::WriterLock::take(real, elsewhere);
            ASSERT_TRUE(held);
            ASSERT_TRUE(QFile::exists(zz::store::WriterLock::lockFileFor(real)));
            ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(c.to).constData()), 0);
            ASSERT_TRUE(QFile::exists(lockThere));
            held.reset();
        }
        EXPECT_FALSE(QFile::exists(lockThere)) << "the lock file stayed where its folder went";
        // Opened there again, for changes.
        {
            zz::test::WithoutLocks noLocks;
            bool elsewhere = false;
            EXPECT_TRUE(zz::store::WriterLock::take(CatalogFile::realPath(c.to + QStringLiteral("/Zozivo.cd")), elsewhere));
            EXPECT_FALSE(elsewhere);
        }
        EXPECT_FALSE(QFile::exists(lockThere));
        ASSERT_TRUE(QDir(c.to).removeRecursively());
        if (HasFailure())
            return;
    }
}

// The catalogue a window holds is renamed, a change is refused naming where
// it went, and it is renamed back: every later change is still refused
// (nothing is written after a refusal), in words that name no file that is
// no longer there. Whether lock calls work or fail.
TEST_F(Writers, AfterARenameAndARenameBackTheRefusalNamesNoFileThatIsGone)
{
    const QString moved = sandbox.file(QStringLiteral("Moved.cd"));
    const QByteArray three = bytes();
    for (const LockMode &mode : kLockModes) {
        SCOPED_TRACE(mode.what);
        WithLockCall locks(mode.call);
        writeBytes(three);
        bool elsewhere = false;
        auto hold = zz::store::WriterLock::take(CatalogFile::realPath(path), elsewhere);
        ASSERT_TRUE(hold);
        CatalogFile::openedAgain(hold);
        renameFile(path, moved);
        const std::unique_ptr<zz::ZError> first = addMedium(QStringLiteral("Added"));
        ASSERT_TRUE(first);
        expectRenamed(*first, path, moved);
        renameFile(moved, path);
        for (int again = 0; again < 2; ++again) {
            const std::unique_ptr<zz::ZError> later = addMedium(QStringLiteral("Added"));
            ASSERT_TRUE(later) << "written after the refusal";
            EXPECT_EQ(zz::store::refusedReason(*later), zz::store::Refused::Overwritten)
                << later->description().toStdString();
            EXPECT_FALSE(later->paths().contains(moved)) << later->paths().join(u' ').toStdString();
            EXPECT_FALSE(later->description().contains(moved)) << later->description().toStdString();
        }
        try {
            CatalogFile::refuseIfRefused(path);
            ADD_FAILURE() << "a compaction is not refused after the refusal";
        } catch (const zz::ZError &e) {
            EXPECT_FALSE(e.paths().contains(moved) || e.description().contains(moved)) << e.description().toStdString();
        }
        EXPECT_EQ(bytes(), three);
        hold.reset();
    }
}
