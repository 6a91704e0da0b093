// Read-only opening of a catalogue: nothing is created or written.
#include "StoreTestSupport.h"

#include "store/basClasses.h"
#include "store/classData.h"
#include "platform/ZError.h"

#include <QtCore/QFileInfo>

using namespace zz::test;

namespace
{
// Adds nothing: the path, sandbox and byte helpers the tests use come from StoreTest.
class ReadOnlyOpen : public StoreTest
{
};
} // namespace

TEST_F(ReadOnlyOpen, ReadsWithoutWritingAndRefusesWrites)
{
    {
        classData d;
        CategoryTransfer c;
        c.Name = QStringLiteral("Music");
        basClasses::recCatAppend(d, c);
    }
    // The catalogue's bytes once the writing root object is gone; both read-only opens must leave
    // them exactly so.
    const QByteArray before = bytes();
    const QString other = sandbox.file(QStringLiteral("missing.cd"));
    {
        // NoOpen builds a root object with no file open, so the only file it reads is the one
        // OpenReadOnly is given.
        classData ro { classData::NoOpen {} };
        // A missing file may be refused by returning false or by throwing; either counts as
        // refusal, and no file may appear at that path.
        EXPECT_FALSE([&] {
            try {
                return ro.OpenReadOnly(other);
            } catch (const zz::ZError &) {
                return false;
            }
        }());
        EXPECT_FALSE(QFileInfo::exists(other));
        ASSERT_TRUE(ro.OpenReadOnly(path));
        EXPECT_EQ(ro.GetCatFirst().GetCatName(), QStringLiteral("Music"));
        // A write through a read-only root object throws instead of touching the file.
        EXPECT_THROW(ro.SetDataNotes(QStringLiteral("x")), zz::ZError);
    }
    EXPECT_EQ(bytes(), before);
    // A writable open while a reader holds the file makes the shared file
    // writable for both.
    classData ro { classData::NoOpen {} };
    ASSERT_TRUE(ro.OpenReadOnly(path));
    classData rw;
    rw.SetDataNotes(QStringLiteral("y"));
    EXPECT_EQ(ro.GetDataNotes(), QStringLiteral("y"));
}

TEST_F(ReadOnlyOpen, RefusesAFileOfAnotherKind)
{
    writeBytes(QByteArray("not a catalogue at all, just some text that is long enough to fill a header..."
                          "................................................................"));
    classData ro { classData::NoOpen {} };
    EXPECT_FALSE(ro.OpenReadOnly(path));
    // The refusal leaves error code 1 on the root object.
    EXPECT_EQ(ro.GetError(), 1);
}

TEST_F(ReadOnlyOpen, WhileTheCatalogueIsViewedReadOnlyEveryRootObjectOnlyReads)
{
    {
        classData d;
        CategoryTransfer c;
        c.Name = QStringLiteral("Music");
        basClasses::recCatAppend(d, c);
    }
    const QByteArray before = bytes();
    // A process-wide flag: every root object built while it is set opens the catalogue read-only;
    // it is cleared before the byte comparison so it does not reach later tests.
    zz::CatalogReadOnly = true;
    {
        classData d; // as every operation makes its own
        ASSERT_TRUE(d.isOpen());
        EXPECT_TRUE(d.file()->readOnly());
        EXPECT_EQ(d.GetCatFirst().GetCatName(), QStringLiteral("Music"));
        EXPECT_THROW(d.SetDataNotes(QStringLiteral("x")), zz::ZError);
    }
    zz::CatalogReadOnly = false;
    EXPECT_EQ(bytes(), before); // not even the last-opened date
}
