// A walk to the end of a chain and then an edit of the record the cursor
// holds, at every level: the end of the walk must never be written into
// the file, so the item stays in walks, counts and compaction.
#include "MaintenanceTestSupport.h"

#include "maintenance/basBackup.h"
#include "store/basClasses.h"
#include "store/classData.h"

using namespace zz::test;

namespace
{
class EndOfWalk : public MaintenanceTest
{
};

int countOf(const QStringList &dump, const QString &prefix)
{
    int n = 0;
    for (const QString &line : dump)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
} // namespace

TEST_F(EndOfWalk, AnEditAfterTheLastItemKeepsItLinkedThroughReopenAndCompaction)
{
    {
        classData d;
        addCategory(d, QStringLiteral("A"), 0);
        addCategory(d, QStringLiteral("B"), 0);
        addMedium(d, QStringLiteral("one"), 0, 2);
        addMedium(d, QStringLiteral("two"), 0, 3);
    }
    {
        classData d;
        for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext()) {
        }
        classCat &cat = d.GetCatGoto(0);
        cat.SetCatNotes(QStringLiteral("edited category"));
        cat.RecordUpdate();

        for (classCd &c = d.GetCdFirst(); !c.isEof(); d.GetCdNext()) {
        }
        classCd &cd = d.GetCdGoto(0);
        cd.SetCdNotes(QStringLiteral("edited medium"), true);

        // The last directory, its last file and that file's last entry,
        // each reached by a walk to the end.
        classDir &dir = cd.GetDirFirst();
        while (!dir.isEof())
            cd.GetDirNext();
        dir.SetDirNotes(QStringLiteral("edited directory"), true);
        ClassFile &file = dir.GetFileFirst();
        while (!file.isEof())
            dir.GetFileNext();
        file.SetFileNotes(QStringLiteral("edited file"), true);
        classZip &zip = file.GetZipFirst();
        while (!zip.isEof())
            file.GetZipNext();
        zip.SetZipNotes(QStringLiteral("edited entry"), true);

        // A walk between a medium's append and its commit.
        CdTransfer t;
        t.Name = QStringLiteral("three");
        const int32_t id = basClasses::recCdAppend(d, t);
        DirTransfer dt;
        dt.Name = QStringLiteral("three's folder");
        basClasses::recDirAppend(d, dt);
        for (classCd &c = d.GetCdFirst(); !c.isEof(); d.GetCdNext()) {
        }
        d.GetCdCommit(id);
    }

    const QStringList edited = dumpCatalogue(path);
    const QString all = edited.join(u'\n');
    for (const char *text : {"edited category", "edited medium", "edited directory", "edited file", "edited entry",
                             "three's folder"})
        EXPECT_TRUE(all.contains(QLatin1String(text))) << text;
    EXPECT_EQ(countOf(edited, QStringLiteral("category|")), 2);
    EXPECT_EQ(countOf(edited, QStringLiteral("cd|")), 3);
    EXPECT_TRUE(edited.first().endsWith(QStringLiteral("|3|2"))) << edited.first().toStdString();
    // "one" has 2 files and "two" 3, each with one entry.
    EXPECT_EQ(countOf(edited, QStringLiteral("    file|")), 5);
    EXPECT_EQ(countOf(edited, QStringLiteral("  dir|")), 3);
    EXPECT_TRUE(basBackup::VerifyDataIntegrity());

    msg.answer(zz::ResultYes);
    basBackup::CompactDataFiles();
    EXPECT_TRUE(prompts(msg).contains(QStringLiteral("Data Compaction Successful")));
    EXPECT_EQ(dumpCatalogue(path), edited);
}
