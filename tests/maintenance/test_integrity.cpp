// The integrity check of the category tree and its recovery from the kept
// older file.
#include "MaintenanceTestSupport.h"
#include "V11Fixture.h"

#include "maintenance/BackupSupport.h"
#include "maintenance/basBackup.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/CatalogueHold.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace zz::test;

namespace
{

class Integrity : public MaintenanceTest
{
protected:
    // The base set-up runs first; the catalogue is then opened here and closed when SetUp returns,
    // giving each test the chain Top, Child, Grandchild with one medium under Child.
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        classData d;
        top = addCategory(d, QStringLiteral("Top"), 0);
        child = addCategory(d, QStringLiteral("Child"), top);
        grandchild = addCategory(d, QStringLiteral("Grandchild"), child);
        cd = addMedium(d, QStringLiteral("Disc"), child, 1);
    }
    // Opens its own classData, so the damage is written and the catalogue closed before the code
    // under test reads it; tests call it again with a sound parent to undo the damage.
    void setParent(int32_t id, int32_t parent)
    {
        classData d;
        d.GetCatGoto(id).SetCatParentIdUnchecked(parent, true); // damage on purpose
    }
    // The older file the recovery rebuilds from, with one category.
    void writeOldFile()
    {
        // Builds older-format bytes with one category and writes them as Discs.v11, the file the
        // recovery needs; without it the recovery aborts, as RecoveryWithoutTheOldFileAborts
        // shows.
        V11Builder b;
        b.addCategory(QStringLiteral("Old"), QString(), 3, 0);
        QFile f(file(QStringLiteral("Discs.v11")));
        f.open(QIODevice::WriteOnly);
        f.write(b.bytes());
    }
    // Filled by SetUp; 0 also serves as the parent value for a top-level category, as in the call
    // that adds Top.
    int32_t top = 0, child = 0, grandchild = 0, cd = 0;
};

} // namespace

TEST_F(Integrity, ASoundTreePassesWithoutWritingAnything)
{
    // The whole file is compared byte for byte, so any write by the check, even a timestamp, fails
    // the test.
    const QByteArray before = bytes(path);
    EXPECT_TRUE(basBackup::VerifyDataIntegrity());
    EXPECT_EQ(bytes(path), before); // not even the last-opened date
    EXPECT_TRUE(msg.asked.empty());

    // Without categories it passes too.
    zz::CatalogPath = file(QStringLiteral("empty.cd"));
    {
        classData d;
    }
    // empty.cd was only opened and closed, with no records added, so the check runs over an empty
    // category tree.
    EXPECT_TRUE(basBackup::VerifyDataIntegrity());
}

TEST_F(Integrity, IsValidCategoryIdChecksTheRecordAndItsParent)
{
    struct Case {
        int32_t id;
        bool valid;
    };
    // Only the three real category ids are valid; the medium's id, 0, a negative id and the
    // far-off ids must all be refused.
    for (const Case c :
        { Case { top, true }, Case { child, true }, Case { grandchild, true }, Case { cd, false },
            Case { 0, false }, Case { -5, false }, Case { top + 1, false }, Case { 1 << 30, false } }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(basBackup::IsValidCategoryId(c.id), c.valid);
    }
    // Child's record is still there, so this refusal can only come from its parent now naming a
    // medium.
    setParent(child, cd); // a parent that is a medium
    EXPECT_FALSE(basBackup::IsValidCategoryId(child));
}

TEST_F(Integrity, DamageIsFoundAndCancelChangesNothing)
{
    struct Case {
        const char *what;
        int32_t id, parent;
    };
    for (const Case c :
        { Case { "parent is a medium", top, cd }, Case { "parent beyond the end", top, 1 << 29 },
            Case { "parents loop", top, grandchild }, Case { "own parent", child, child } }) {
        SCOPED_TRACE(c.what);
        // Each case damages one link, and the damaged bytes are kept so the Cancel answer can be
        // shown to have written nothing.
        setParent(c.id, c.parent);
        const QByteArray damaged = bytes(path);
        msg.asked.clear();
        msg.answer(zz::ResultCancel);
        EXPECT_FALSE(basBackup::VerifyDataIntegrity());
        // Exactly one box is expected, and it must be the recovery question rather than a plain
        // message.
        ASSERT_EQ(msg.asked.size(), 1u);
        EXPECT_EQ(msg.asked[0].kind, zz::MsgBoxRequest::RecoveryQuestion);
        EXPECT_EQ(bytes(path), damaged);
        // Undoes this case's damage before the next one: Top goes back to parent 0, and any other
        // id goes back to Top, which is Child's parent from SetUp; for the own-parent case Child's
        // parent becomes Top again.
        setParent(c.id, c.id == top ? 0 : top);
    }
}

TEST_F(Integrity, OnlyTheRecoveryButtonRecovers)
{
    // Cancel, and a box closed without a button (the program ending under
    // it), leave the catalogue as it is though the old file is there.
    writeOldFile();
    setParent(child, cd);
    const QByteArray damaged = bytes(path);
    const QStringList before = names();
    // ResultNone stands for a box closed without a button; both answers must leave the bytes and
    // the folder listing as they were.
    for (const int32_t answer : { int32_t(zz::ResultCancel), int32_t(zz::ResultNone) }) {
        SCOPED_TRACE(answer);
        msg.asked.clear();
        msg.answer(answer);
        EXPECT_FALSE(basBackup::VerifyDataIntegrity());
        EXPECT_EQ(bytes(path), damaged);
        EXPECT_EQ(names(), before);
    }
}

TEST_F(Integrity, RecoveryWithoutTheOldFileAborts)
{
    setParent(child, cd);
    const QByteArray damaged = bytes(path);
    msg.answer(zz::ResultRecover);
    EXPECT_FALSE(basBackup::VerifyDataIntegrity());
    EXPECT_EQ(prompts(msg).last(), QStringLiteral("Could Not Locate The Old Version Files!!\r\nAborting!!"));
    EXPECT_EQ(bytes(path), damaged);
}

TEST_F(Integrity, RecoveryRebuildsFromTheOldFileAndKeepsTheDamagedOne)
{
    V11Builder b;
    b.addCategory(QStringLiteral("Old"), QString(), 3, 0);
    b.addCd({ QStringLiteral("Old disc"), QString(), QString(), QString(), 1, 1, 0, 0, 0, 5, 0 });
    const QString kept = file(QStringLiteral("Discs.v11"));
    {
        QFile f(kept);
        f.open(QIODevice::WriteOnly);
        f.write(b.bytes());
    }
    setParent(child, cd);
    const QByteArray damaged = bytes(path);
    msg.answer(zz::ResultRecover);
    // The check reports true once the recovery has rebuilt the catalogue from the older file.
    EXPECT_TRUE(basBackup::VerifyDataIntegrity());

    const QStringList dump = dumpCatalogue(path);
    // Three lines: the first line of the dump, the one category and the one medium taken from the
    // older file.
    ASSERT_EQ(dump.size(), 3);
    EXPECT_EQ(dump[1], QStringLiteral("category|Old|||i_0003|parent=-"));
    EXPECT_TRUE(dump[2].startsWith(QStringLiteral("cd|Old disc|")));
    // The older file is only read, and the damaged catalogue survives as Discs.damaged, byte for
    // byte.
    EXPECT_EQ(bytes(kept), b.bytes());
    EXPECT_EQ(bytes(file(QStringLiteral("Discs.damaged"))), damaged);
    EXPECT_EQ(names(),
        (QStringList {
            QStringLiteral("Discs.cd"), QStringLiteral("Discs.damaged"), QStringLiteral("Discs.v11") }));
    // A second check on the rebuilt tree must also pass.
    EXPECT_TRUE(basBackup::VerifyDataIntegrity());
}

TEST_F(Integrity, AnEarlierCopyOfADamagedCatalogueIsNeverReplaced)
{
    writeOldFile();
    {
        QFile earlier(file(QStringLiteral("Discs.damaged")));
        earlier.open(QIODevice::WriteOnly);
        earlier.write("kept before");
    }
    setParent(child, cd);
    const QByteArray damaged = bytes(path);
    msg.answer(zz::ResultRecover);
    EXPECT_TRUE(basBackup::VerifyDataIntegrity());
    // An existing Discs.damaged is left untouched; the new copy takes the next free name,
    // Discs.damaged-2, and the prompt names it with native separators.
    EXPECT_EQ(bytes(file(QStringLiteral("Discs.damaged"))), QByteArray("kept before"));
    const QString copy = file(QStringLiteral("Discs.damaged-2"));
    EXPECT_EQ(bytes(copy), damaged);
    EXPECT_TRUE(prompts(msg).contains(
        QStringLiteral("The damaged catalog was kept as\r\n\"%1\"").arg(QDir::toNativeSeparators(copy))));
}

// The damaged catalogue's copy is what the recovery leans on: one the disk
// did not confirm (its name's folder sync failed) is no copy kept. The
// recovery stops there with the disk's words in one plain box, nothing is
// logged to send, and the catalogue and its folder are as they were.
TEST_F(Integrity, ACopyOfTheDamagedCatalogueTheDiskDidNotConfirmStopsTheRecovery)
{
    writeOldFile();
    setParent(child, cd);
    const QByteArray damaged = bytes(path);
    const QStringList before = names();
    // The program's wording is installed for this test only and removed after the check, so the
    // words of the disk error can be matched.
    zz::installCatalogueTexts();
    {
        // The failure is injected only inside this scope, which ends before the results are
        // examined.
        FailingFileOps ops;
        ops.failKind = QStringLiteral("syncDir");
        msg.answer(zz::ResultRecover);
        EXPECT_FALSE(basBackup::VerifyDataIntegrity());
    }
    zz::setErrorWording(nullptr);
    const QStringList asked = prompts(msg);
    ASSERT_FALSE(asked.isEmpty());
    const QString said = asked.last();
    EXPECT_FALSE(asked.join(u'\n').contains(QStringLiteral("was kept as"))) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("the disk did not confirm that it will last a power cut")))
        << said.toStdString();
    // The injected folder-sync failure reports EIO, so the system's text for EIO must appear in
    // the box along with the catalogue path.
    EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(EIO)))) << said.toStdString();
    EXPECT_TRUE(said.contains(path)) << said.toStdString();
    EXPECT_FALSE(QFile::exists(zz::errorLogPath()));
    EXPECT_EQ(bytes(path), damaged);
    EXPECT_EQ(names(), before);
}

// What another program put under a damaged catalogue's name since (a FIFO
// no program writes) is never waited on for its copy: refused in words.
TEST_F(Integrity, TheCopyOfADamagedCatalogueNeverWaitsOnAFifoUnderItsName)
{
    const QString fifo = file(QStringLiteral("pipe.cd"));
    const QByteArray native = QFile::encodeName(fifo);
    // Opening a FIFO for reading blocks until a writer appears; NoWaitOn records through fired
    // whether the copy would have waited on it.
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    QString why;
    {
        NoWaitOn noWait(native);
        try {
            // Called directly; the refusal arrives as a ZError, and its description is kept for
            // the checks below.
            zz::maint::detail::keepDamagedCopy(fifo);
        } catch (const zz::ZError &e) {
            why = e.description();
        }
        EXPECT_FALSE(NoWaitOn::fired) << "the copy waited on the FIFO";
    }
    EXPECT_TRUE(why.contains(QStringLiteral("not a plain file")) && why.contains(fifo)) << why.toStdString();
    // No copy was begun.
    EXPECT_FALSE(names().join(u' ').contains(QStringLiteral("damaged"))) << names().join(u' ').toStdString();
}

TEST_F(Integrity, AReadOnlyCatalogueIsNotRecovered)
{
    writeOldFile();
    setParent(child, cd);
    const QByteArray damaged = bytes(path);
    const QStringList before = names();
    // The flag is cleared before any ASSERT can return from the test, so it cannot stay set when
    // the test ends.
    zz::CatalogReadOnly = true;
    const bool sound = basBackup::VerifyDataIntegrity();
    zz::CatalogReadOnly = false;
    EXPECT_FALSE(sound);
    // A read-only catalogue gets one plain box that says it is damaged, and the recovery question
    // is never asked.
    ASSERT_EQ(msg.asked.size(), 1u); // told, not asked to recover
    EXPECT_NE(msg.asked[0].kind, zz::MsgBoxRequest::RecoveryQuestion);
    EXPECT_TRUE(msg.asked[0].prompt.contains(QStringLiteral("damaged")));
    EXPECT_EQ(bytes(path), damaged);
    EXPECT_EQ(names(), before);
}
