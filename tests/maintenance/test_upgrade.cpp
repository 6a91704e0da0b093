// The older-format reader and the upgrade to the current format.
#include "MaintenanceTestSupport.h"
#include "V11Fixture.h"

#include "maintenance/basBackup.h"
#include "maintenance/classv115Data.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/Journal.h"
#include "store/FileLocks.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace zz::test;

namespace
{

class OlderFormat : public MaintenanceTest
{
protected:
    // Music (image 7) > Rock (image 12); Films (image 12345); a CD in Rock
    // with an empty base path and two directories (one claiming direct files
    // it does not hold), a CD in Films, a CD in a category that is missing.
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        V11Builder b;
        // Rock is written before its parent, so its parent id changes.
        const int32_t placeholder = b.addCategory(QStringLiteral("Rock"), QStringLiteral("loud"), 12, 0);
        music = b.addCategory(QStringLiteral("Music"), QString(), 7, 0);
        b.set32(placeholder + 41, music);
        rock = placeholder;
        films = b.addCategory(QStringLiteral("Films"), QString(), 12345, 0);
        cd1 = b.addCd({ QStringLiteral("Rock CD"), QStringLiteral("cd notes"), QStringLiteral("LABEL"),
            QString(), 650e6, 1000, 2, 3, 40000.5, 5, rock });
        dir1 = b.addDir(
            { QString(), QStringLiteral("songs"), QStringLiteral("dir notes"), 3000, 39000.25, 16, 3, 1, 2 });
        b.addFile(QStringLiteral("a.mp3"), QStringLiteral("first"), 1000, 38000, 32);
        b.addFile(QStringLiteral("b.mp3"), QString(), 2000, 38001, 33);
        b.addDir({ QStringLiteral("\\songs"), QStringLiteral("empty"), QString(), 0, 39001, 16, 0, 0, 4 });
        cd2 = b.addCd({ QStringLiteral("Film CD"), QString(), QString(), QStringLiteral("D:\\"), 1, 2, 1, 1,
            40001, 2, films });
        b.addDir({ QString(), QStringLiteral("movies"), QString(), 5, 39002, 16, 1, 0, 1 });
        b.addFile(QStringLiteral("film.avi"), QString(), 5, 38002, 32);
        b.addCd({ QStringLiteral("Lost CD"), QString(), QString(), QString(), 0, 0, 0, 0, 0, 3, 424242 });
        builder = b;
        write(path, b.bytes());
        original = b.bytes();
    }
    static void write(const QString &p, const QByteArray &b)
    {
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(b);
    }

    V11Builder builder;
    QByteArray original;
    int32_t music = 0, rock = 0, films = 0, cd1 = 0, cd2 = 0, dir1 = 0;
};

} // namespace

TEST_F(OlderFormat, ReaderWalksTheFileAndBuildsCategoryPaths)
{
    classv115Data data;
    ASSERT_TRUE(data.isOpen());
    EXPECT_EQ(data.GetCdCount(), 3);
    EXPECT_EQ(data.GetCatCount(), 3);
    QStringList cats;
    for (classv115Cat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext())
        cats << c.GetCatName() + QLatin1Char('=') + c.GetCategoryPathIncludingMine();
    EXPECT_EQ(cats,
        (QStringList { QStringLiteral("Rock=\\.Category%1\\.Category%2").arg(music).arg(rock),
            QStringLiteral("Music=\\.Category%1").arg(music),
            QStringLiteral("Films=\\.Category%1").arg(films) }));
    EXPECT_EQ(
        data.GetZozivoBasePath(rock), QStringLiteral("Root\\.Category%1\\.Category%2").arg(music).arg(rock));
    EXPECT_EQ(data.GetZozivoBasePath(0), QStringLiteral("Root"));

    const CdTransferV11 cd = basv115Classes::recCdGetV115(data, cd1);
    EXPECT_EQ(cd.BasePath, QStringLiteral("\\"));
    EXPECT_EQ(cd.Label, QStringLiteral("LABEL"));
    QStringList dirs;
    for (classv115Dir &d = data.GetCdGoto(cd1).GetDirFirst(); !d.isEof(); data.GetCdGoto(0).GetDirNext())
        dirs << d.GetDirFullName();
    EXPECT_EQ(dirs, (QStringList { QStringLiteral("songs"), QStringLiteral("\\songs\\empty") }));
    // 82 + three CDs of 104 + the categories with their texts.
    EXPECT_EQ(data.CalcDataSize(), 82 + 3 * 104 + (69 + 4 + 4) + (69 + 5) + (69 + 5));
}

TEST_F(OlderFormat, ReaderRefusesOtherFilesAndNeverCreatesOne)
{
    const QString missing = file(QStringLiteral("missing.cd"));
    classv115Data none(missing);
    EXPECT_FALSE(none.isOpen());
    EXPECT_FALSE(QFileInfo::exists(missing));

    QByteArray current = original;
    current[4] = 2; // a current-format major version
    const QString other = file(QStringLiteral("current.cd"));
    write(other, current);
    classv115Data refused(other);
    EXPECT_FALSE(refused.isOpen());
    EXPECT_EQ(refused.GetError(), 1);
    EXPECT_EQ(refused.GetError(), 0);
    EXPECT_EQ(QFileInfo(other).size(), current.size());
}

// A FIFO no program writes under the name (put there by another program):
// the reader never waits on it, and reads no catalogue.
TEST_F(OlderFormat, ReaderNeverWaitsOnAFifoUnderTheName)
{
    const QString fifo = file(QStringLiteral("pipe.cd"));
    const QByteArray native = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    {
        NoWaitOn noWait(native);
        classv115Data reader(fifo);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_FALSE(NoWaitOn::fired) << "the reader waited on the FIFO";
    }
    struct stat st {
    };
    EXPECT_TRUE(::lstat(native.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(OlderFormat, ReaderStopsOnChainsThatLoopOrLeaveTheFile)
{
    struct Case {
        const char *what;
        std::function<void(V11Builder &)> damage;
    };
    const Case cases[] = {
        { "CD chain loops", [&](V11Builder &b) { b.set32(cd2 + 4, cd1); } },
        { "file chain loops", [&](V11Builder &b) { b.set32(b.get32(dir1 + 76) + 12, b.get32(dir1 + 76)); } },
        { "category parents loop", [&](V11Builder &b) { b.set32(music + 41, rock); } },
        { "text beyond the end", [&](V11Builder &b) { b.set32(cd1 + 24, 1 << 20); } },
        { "id at a non-record", [&](V11Builder &b) { b.set32(dir1 + 8, cd1 + 3); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        V11Builder b = builder;
        c.damage(b);
        write(path, b.bytes());
        msg.asked.clear();
        EXPECT_FALSE(basBackup::UpgradeDataFiles(false));
        EXPECT_EQ(bytes(path), b.bytes());
        EXPECT_TRUE(prompts(msg).join(u'\n').contains(QStringLiteral("Data Upgrade Failed!!")));
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    }
}

TEST_F(OlderFormat, UpgradeConvertsEveryItemAndKeepsTheOldFile)
{
    msg.answer(zz::ResultOk);
    ASSERT_TRUE(basBackup::UpgradeDataFiles(true));
    EXPECT_EQ(bytes(file(QStringLiteral("Discs.v11"))), original);
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.v11") }));

    const QStringList dump = dumpCatalogue(path);
    const QString defaultCd = zz::store::icons().GetDefaultCdIconKey(5);
    const QStringList expected = {
        QStringLiteral("catalogue|Zozivo|||%1|||3|3").arg(zz::store::icons().GetDefaultDataIconKey()),
        QStringLiteral("category|Rock|loud||i_0012|parent=Music"),
        QStringLiteral("category|Music|||i_0007|parent=-"),
        QStringLiteral("category|Films|||i_12345|parent=-"),
        QStringLiteral("cd|Rock CD|cd notes|LABEL|\\||%1|650000000|1000|40000.5|2|3|5|0|Music/Rock")
            .arg(defaultCd),
        QStringLiteral("  dir|songs|\\|dir notes||3000|39000.25|16|1|3|2"),
        QStringLiteral("    file|a.mp3|first||1000|38000|32"),
        QStringLiteral("    file|b.mp3|||2000|38001|33"),
        QStringLiteral("  dir|empty|songs|||0|39001|16|0|0|0"),
        QStringLiteral("cd|Film CD|||D:\\||%1|1|2|40001|1|1|2|0|Films")
            .arg(zz::store::icons().GetDefaultCdIconKey(2)),
        QStringLiteral("  dir|movies|\\|||5|39002|16|0|1|1"),
        QStringLiteral("    file|film.avi|||5|38002|32"),
        QStringLiteral("cd|Lost CD|||\\||%1|0|0|0|0|0|3|0|#424242")
            .arg(zz::store::icons().GetDefaultCdIconKey(3)),
    };
    EXPECT_EQ(dump, expected);

    const QStringList asked = prompts(msg);
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("The Zozivo Data File is of the old format\r\n")));
    EXPECT_TRUE(asked[1].contains(QStringLiteral("password")));
    EXPECT_TRUE(asked[1].contains(QStringLiteral("1 folder(s)")));
    EXPECT_EQ(asked[2], QStringLiteral("Data Upgrade Successful"));
}

// The upgraded file is in place once its names are; where the disk does not
// confirm them (the folder's sync fails), the user reads that, never
// "Successful", and nothing is logged to send.
TEST_F(OlderFormat, AnUpgradeInPlaceTheDiskDidNotConfirmIsNotToldSuccessful)
{
    FailingFileOps ops;
    ops.failKind = QStringLiteral("syncDir");
    msg.answer(zz::ResultOk);
    ASSERT_TRUE(basBackup::UpgradeDataFiles(true));
    EXPECT_EQ(bytes(file(QStringLiteral("Discs.v11"))), original);
    EXPECT_EQ(dumpCatalogue(path).value(0).section(u'|', 0, 1), QStringLiteral("catalogue|Zozivo"));
    const QStringList asked = prompts(msg);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_FALSE(asked.join(u'\n').contains(QStringLiteral("Successful"))) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("The catalog %1 was upgraded, but the disk did not confirm").arg(path)))
        << asked.last().toStdString();
    EXPECT_TRUE(asked.last().contains(QString::fromLocal8Bit(std::strerror(EIO)))) << asked.last().toStdString();
    EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
}

// An upgrade whose file another window holds for changes is refused as such,
// never through the error path with a log to send, and the old file stays.
TEST_F(OlderFormat, AFileAnotherWindowHoldsIsRefusedPlainly)
{
    SecondProgram other({ QStringLiteral("hold"), path });
    ASSERT_EQ(other.line(), QStringLiteral("changes"));
    zz::installCatalogueTexts();
    EXPECT_FALSE(basBackup::UpgradeDataFiles(false));
    const QString said = prompts(msg).join(u'\n');
    zz::setErrorWording(nullptr);
    EXPECT_EQ(said.toStdString(),
        "Discs.cd is open for changes in another Zozivo window; it cannot be changed here until it is closed "
        "there.");
    EXPECT_EQ(bytes(path), original);
    other.go();
    other.finish();
    EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
}

TEST_F(OlderFormat, DecliningOrAFailingStepLeavesTheOldFile)
{
    msg.answer(zz::ResultCancel);
    EXPECT_FALSE(basBackup::UpgradeDataFiles(true));
    EXPECT_EQ(bytes(path), original);

    // The old file keeps its blocks under the kept name where names can be
    // exchanged, and is copied there where they cannot.
    const struct
    {
        const char *kind;
        bool noExchange;
    } steps[] = { { "sync", false }, { "exchange", false }, { "rename", false }, { "keep", true },
        { "rename", true } };
    // Each is a file call's error: a refusal in the system's words, naming
    // the catalogue (or its upgraded copy), never an error to send.
    zz::installCatalogueTexts();
    for (const auto &[kind, noExchange] : steps) {
        SCOPED_TRACE(std::string(kind) + (noExchange ? ", no exchange" : ""));
        FailingFileOps ops;
        ops.failKind = QString::fromLatin1(kind);
        ops.noExchange = noExchange;
        msg.asked.clear();
        EXPECT_FALSE(basBackup::UpgradeDataFiles(false));
        EXPECT_EQ(bytes(path), original);
        const QStringList asked = prompts(msg);
        ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
        EXPECT_FALSE(asked[0].contains(QStringLiteral("Failed"))) << asked[0].toStdString();
        EXPECT_FALSE(asked[0].contains(QStringLiteral("~Temp_cd"))) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains(path + QStringLiteral(" could not be"))) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains(QString::fromLocal8Bit(std::strerror(EIO)))) << asked[0].toStdString();
        QFile::remove(file(QStringLiteral("Discs.v11")));
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
        EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
    }
    zz::setErrorWording(nullptr);

    // An older kept file is replaced by the file being upgraded.
    write(file(QStringLiteral("Discs.v11")), "stale");
    zz::ProgramSettings.lNotifyUpgrade = false;
    EXPECT_TRUE(basBackup::UpgradeDataFiles(false));
    EXPECT_EQ(bytes(file(QStringLiteral("Discs.v11"))), original);
}

TEST_F(OlderFormat, ImpossibleTextLengthsAreDamageNotOverflow)
{
    V11Builder b = builder;
    b.set32(films + 25, INT32_MAX); // the name's length
    b.set32(films + 33, INT32_MAX); // the notes' length
    write(path, b.bytes());
    classv115Data data;
    ASSERT_TRUE(data.isOpen());
    int32_t number = 0;
    try {
        data.CalcDataSize();
    } catch (const zz::ZError &e) {
        number = e.number();
    }
    EXPECT_EQ(number, zz::store::err::CatalogCorrupt);
}

// The upgrade keeps the older file as Discs.v11: a file another window
// holds for changes under that name is not replaced, and a plain box says
// which catalogue is held; both files stay as they were.
TEST_F(OlderFormat, AKeptNameAnotherWindowHoldsIsNotReplaced)
{
    const QString v11 = file(QStringLiteral("Discs.v11"));
    write(v11, "theirs, whatever it holds");
    const QByteArray theirs = bytes(v11);
    SecondProgram other({ QStringLiteral("hold"), v11 });
    ASSERT_EQ(other.line(), QStringLiteral("changes"));
    zz::installCatalogueTexts();
    EXPECT_FALSE(basBackup::UpgradeDataFiles(false));
    const QString said = prompts(msg).join(u'\n');
    zz::setErrorWording(nullptr);
    EXPECT_TRUE(said.startsWith(QStringLiteral("Discs.v11 is open for changes in another Zozivo window, and "
                                               "Discs.cd keeps its previous file under that name, so nothing was "
                                               "replaced")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Failed"))) << said.toStdString();
    EXPECT_EQ(bytes(path), original);
    EXPECT_EQ(bytes(v11), theirs);
    other.go();
    other.finish();
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.v11") }));
}

// A later version's journal lies beside the older file: that version's
// change is half written in it, which this build can neither finish nor
// undo. The upgrade refuses in plain words naming the journal; the older
// file and the journal stay byte for byte, and no .v11 is made.
TEST_F(OlderFormat, AJournalOfALaterVersionKeepsTheFileFromTheUpgrade)
{
    const QString journal = zz::store::journal::pathFor(zz::store::CatalogFile::realPath(path));
    const QByteArray later = QByteArray("ZZJOURN7") + QByteArray(400, 'x');
    write(journal, later);
    zz::installCatalogueTexts();
    EXPECT_FALSE(basBackup::UpgradeDataFiles(false));
    const QString said = prompts(msg).join(u'\n');
    zz::setErrorWording(nullptr);
    EXPECT_TRUE(said.contains(QStringLiteral("journal %1 of a change that a newer version").arg(journal)))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Successful")) || said.contains(QStringLiteral("Failed"))
        || said.contains(QStringLiteral("Send Error Log")))
        << said.toStdString();
    EXPECT_EQ(bytes(path), original);
    EXPECT_EQ(bytes(journal), later);
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Discs.cd"), QStringLiteral("Discs.cd-journal") }));
}

// The upgrade's work file is the program's: no room for it, or an error of
// the disk at its pages or its sync, is told in one plain box naming the
// catalogue being upgraded, never the work file; the older file stays.
TEST_F(OlderFormat, TheUpgradesRefusalNamesTheCatalogueNeverItsWorkFile)
{
    const struct
    {
        const char *what;
        int why;
        bool atSync, atCreate;
        const char *said;
    } faults[] = {
        { "no room for its pages", ENOSPC, false, false, " could not be written: " },
        { "an I/O error at its pages", EIO, false, false, " could not be written: " },
        { "an I/O error at its sync", EIO, true, false, " could not be written: " },
        { "no room to make it", ENOSPC, false, true, " could not be made: " },
    };
    zz::installCatalogueTexts();
    for (const auto &fault : faults) {
        SCOPED_TRACE(fault.what);
        std::optional<WorkFileFaults> ops(std::in_place, fault.why,
            fault.atCreate ? WorkFileFaults::At::Create
                           : fault.atSync ? WorkFileFaults::At::Sync : WorkFileFaults::At::Pages);
        msg.asked.clear();
        EXPECT_FALSE(basBackup::UpgradeDataFiles(false));
        ops.reset();
        const QStringList asked = prompts(msg);
        ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("The upgraded copy of %1").arg(path)
            + QLatin1String(fault.said) + QString::fromLocal8Bit(std::strerror(fault.why))))
            << asked[0].toStdString();
        EXPECT_FALSE(asked[0].contains(QStringLiteral("~Temp_cd")) || asked[0].contains(QStringLiteral("Failed")))
            << asked[0].toStdString();
        EXPECT_EQ(bytes(path), original);
        EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
    }
    zz::setErrorWording(nullptr);
}

namespace
{

// A window whose events, at the first yield of the conversion, let another
// program put its own file under the catalogue's name, or write more into
// the older file in place.
class ReplacingHost : public TestHost
{
public:
    ReplacingHost(const QString &catalogue, const QString &theirs, bool inPlace)
        : m_catalogue(catalogue), m_theirs(theirs), m_inPlace(inPlace)
    {
    }
    void yield() override
    {
        TestHost::yield();
        if (yields != 1)
            return;
        if (m_inPlace) {
            QFile f(m_catalogue);
            done = f.open(QIODevice::Append) && f.write("theirs") == 6;
        } else {
            done = ::rename(QFile::encodeName(m_theirs).constData(), QFile::encodeName(m_catalogue).constData()) == 0;
        }
    }
    bool done = false;

private:
    QString m_catalogue, m_theirs;
    bool m_inPlace;
};

int noLockManager(int, int, struct flock *)
{
    errno = ENOLCK;
    return -1;
}

} // namespace

// Another program puts a file of its own under the catalogue's name, or
// writes into the older file, while the upgrade converts it: the upgraded
// copy does not take the name, nothing is kept as .v11, and one plain box
// says so; the file under the name is as that program left it. Whether the
// locks work or fail.
TEST_F(OlderFormat, AFileAnotherProgramPutsUnderTheNameDuringTheUpgradeIsLeftAsItIs)
{
    const QString theirs = file(QStringLiteral("theirs.tmp"));
    zz::installCatalogueTexts();
    for (const zz::store::LockCall call : { zz::store::LockCall(nullptr), zz::store::LockCall(noLockManager) }) {
        for (const bool inPlace : { false, true }) {
            SCOPED_TRACE(std::string(call ? "lock calls fail" : "locks work")
                + (inPlace ? ", written in place" : ", another file put under the name"));
            write(path, original);
            V11Builder other;
            other.addCd({ QStringLiteral("Their CD"), QString(), QString(), QString(), 1, 2, 0, 0, 40000, 5, 0 });
            write(theirs, other.bytes());
            const QByteArray expected = inPlace ? original + "theirs" : other.bytes();
            if (inPlace)
                QFile::remove(theirs);
            zz::store::setLockCall(call);
            msg.asked.clear();
            {
                ReplacingHost replacing(path, theirs, inPlace);
                EXPECT_FALSE(basBackup::UpgradeDataFiles(false));
                EXPECT_TRUE(replacing.done);
            }
            zz::store::setLockCall(nullptr);
            const QStringList asked = prompts(msg);
            ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
            EXPECT_TRUE(asked[0].startsWith(QStringLiteral("The catalog %1 was written over, made shorter, renamed, "
                                                           "moved or deleted by another program")
                                                .arg(path)))
                << asked[0].toStdString();
            EXPECT_EQ(bytes(path), expected);
            EXPECT_EQ(names(), QStringList { QStringLiteral("Discs.cd") });
            EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
        }
    }
    zz::setErrorWording(nullptr);
}
