// The printed catalogue listing and the page model under it: tree lines,
// page numbers, tables whose heading repeats, guides.

#include "export/report/PreviewDocument.h"
#include "export/report/ReportBuilder.h"
#include "store/StoreHost.h"
#include "support/TestSupport.h"
#include "ReportCatalogue.h"

#include <gtest/gtest.h>

using namespace zz::report;

namespace {

struct Line {
    std::vector<int32_t> glyphs;
    QString text;
};

// A listing line begins with a glyph cell at the left margin.
std::vector<Line> linesOf(const ReportDocument &doc, int32_t page = 0)
{
    std::vector<Line> lines;
    for (const ReportItem &item : doc.page(page).items) {
        if (item.kind == ReportItem::GlyphCell) {
            if (item.rect.left() == doc.marginLeft() || lines.empty())
                lines.emplace_back();
            lines.back().glyphs.push_back(item.glyph);
        } else if (item.kind == ReportItem::Text && !lines.empty()
                   && !item.text.startsWith(QStringLiteral("Page "))) { // the page stamp
            lines.back().text += item.text;
        }
    }
    return lines;
}

struct ReportFixture : ::testing::Test {
    zz::test::SandboxDir sandbox;
    void SetUp() override { zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd")); }
    void TearDown() override { zz::CatalogPath.clear(); }

    int32_t medium(const QString &name, int32_t typeExt, const std::vector<Dir> &dirs)
    {
        return addMedium(name, typeExt, dirs);
    }

    int32_t backup()
    {
        return medium(QStringLiteral("Backup"), 5,
                      {{QStringLiteral("\\"), QString(), {QStringLiteral("readme.txt")}},
                       {QStringLiteral("\\"), QStringLiteral("Docs"), {QStringLiteral("a.txt")}},
                       {QStringLiteral("\\"), QStringLiteral("Music"), {}}});
    }
};

} // namespace

TEST_F(ReportFixture, BackupListingDrawsItsTreeLines)
{
    const int32_t cdId = backup();
    PreviewDocument preview;
    preview.PrintStart(0);
    ReportBuilder builder(preview, ReportOptions{});
    builder.build({cdId});
    preview.PrintEnd();

    const std::vector<Line> lines = linesOf(preview.doc());
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<std::vector<int32_t>> glyphs = {
        {GlyphMedium, GlyphSpacer},
        {GlyphBranch, GlyphDirectory, GlyphSpacer},
        {GlyphVertical, GlyphBranchLast, GlyphFile, GlyphSpacer},
        {GlyphBranch, GlyphDirectory, GlyphSpacer},
        {GlyphBranchLast, GlyphFile, GlyphSpacer},
    };
    const QStringList names = {"Backup", "Docs", "a.txt", "Music", "readme.txt"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].glyphs, glyphs[i]) << "line " << i + 1;
        EXPECT_EQ(lines[i].text, names[int(i)]) << "line " << i + 1;
    }
}

TEST_F(ReportFixture, StartingFromADirectoryHasNoConnectorAndFilesOffCloseEachLevel)
{
    const int32_t cdId = medium(QStringLiteral("Disc"), 5,
                                {{QStringLiteral("\\"), QString(), {QStringLiteral("r.txt")}},
                                 {QStringLiteral("\\"), QStringLiteral("Docs"), {QStringLiteral("a.txt")}},
                                 {QStringLiteral("\\Docs"), QStringLiteral("Old"), {QStringLiteral("o.txt")}}});
    const int32_t docsId = [&] {
        classData d;
        classCd &cd = d.GetCdGoto(cdId);
        cd.GetDirFirst();
        return cd.GetDirNext().GetDirId();
    }();
    {
        PreviewDocument preview;
        preview.PrintStart(0);
        ReportBuilder(preview, ReportOptions{}).build({cdId}, docsId);
        preview.PrintEnd();
        const std::vector<Line> lines = linesOf(preview.doc());
        ASSERT_EQ(lines.size(), 4u); // Docs, Old, o.txt, a.txt
        EXPECT_EQ(lines[0].glyphs, (std::vector<int32_t>{GlyphDirectory, GlyphSpacer}));
        EXPECT_EQ(lines[1].glyphs, (std::vector<int32_t>{GlyphBranch, GlyphDirectory, GlyphSpacer}));
        EXPECT_EQ(lines[3].text, QStringLiteral("a.txt"));
    }
    {
        ReportOptions noFiles;
        noFiles.showFiles = false;
        PreviewDocument preview;
        preview.PrintStart(0);
        ReportBuilder(preview, noFiles).build({cdId});
        preview.PrintEnd();
        const std::vector<Line> lines = linesOf(preview.doc());
        ASSERT_EQ(lines.size(), 3u); // Disc, Docs, Old
        EXPECT_EQ(lines[1].glyphs, (std::vector<int32_t>{GlyphBranchLast, GlyphDirectory, GlyphSpacer}));
        EXPECT_EQ(lines[2].glyphs, (std::vector<int32_t>{GlyphSpacer, GlyphBranchLast, GlyphDirectory, GlyphSpacer}));
    }
}

TEST_F(ReportFixture, TwoMediaAreSeparatedAndAStopEndsTheWalk)
{
    const int32_t a = backup();
    const int32_t b = backup();
    PreviewDocument preview;
    preview.PrintStart(0);
    ReportBuilder builder(preview, ReportOptions{});
    builder.build({a, b});
    preview.PrintEnd();
    // Three empty lines: three text runs of no width between the two listings.
    const auto &items = preview.doc().page(0).items;
    int emptyRuns = 0;
    for (const ReportItem &item : items)
        if (item.kind == ReportItem::Text && item.text.isEmpty())
            ++emptyRuns;
    EXPECT_EQ(emptyRuns, 3);
    EXPECT_EQ(linesOf(preview.doc()).size(), 10u);

    PreviewDocument stopped;
    stopped.PrintStart(0);
    ReportBuilder stopping(stopped, ReportOptions{});
    int calls = 0;
    stopping.stopRequested = [&] { return ++calls > 3; };
    stopping.build({a, b});
    EXPECT_TRUE(stopping.stopped());
    EXPECT_LT(linesOf(stopped.doc()).size(), 5u);
}

TEST(ReportPages, PageNumbersEndAtTheRightMargin)
{
    PreviewDocument preview;
    preview.PrintStart(0);
    for (int i = 0; i < 12 * 60; ++i)
        preview.TextOut(QStringLiteral("line %1").arg(i), 10, false);
    preview.PrintEnd();
    const ReportDocument &doc = preview.doc();
    ASSERT_GE(doc.pageCount(), 7);
    const QString expected = QStringLiteral("Page 7 of ") + QString::number(doc.pageCount());
    bool found = false;
    for (const ReportItem &item : doc.page(6).items)
        if (item.text == expected) {
            found = true;
            EXPECT_NEAR(item.rect.right(), doc.pageWidth() - doc.marginRight(), 1.0);
            EXPECT_NEAR(item.rect.top(), doc.marginTop() - 300, 1.0);
        }
    EXPECT_TRUE(found);

    PreviewDocument single;
    single.PrintStart(0);
    single.TextOut(QStringLiteral("alone"), 10, false);
    single.PrintEnd();
    ASSERT_EQ(single.doc().pageCount(), 1);
    int stamps = 0;
    for (const ReportItem &item : single.doc().page(0).items)
        stamps += item.text == QStringLiteral("Page 1 of 1");
    EXPECT_EQ(stamps, 1);
}

TEST(ReportPages, LongTableRepeatsItsHeadingAndGuidesShowOnEveryPage)
{
    PreviewDocument preview;
    preview.PrintStart(1);
    preview.setEnableGuides(true); // as the page set-up does, first page included
    preview.DrawGuides();
    preview.TableStart(150, 3, QStringLiteral("^3000|^2000|^7900"), QStringLiteral("Item|Cd or Folder|Path"));
    for (int r = 0; r < 150; ++r) {
        preview.TableCell(r, 0, QStringLiteral("file%1.txt").arg(r));
        preview.TableCell(r, 1, QStringLiteral("Disc"));
        preview.TableCell(r, 2, QStringLiteral("\\a\\b"));
    }
    preview.TableEnd();
    preview.NewPage(); // after the table: no heading on this page
    preview.PrintEnd();
    const ReportDocument &doc = preview.doc();
    ASSERT_GE(doc.pageCount(), 4);
    for (int p = 0; p < doc.pageCount(); ++p) {
        int headings = 0, guides = 0;
        for (const ReportItem &item : doc.page(p).items) {
            if (item.kind == ReportItem::Text && item.text == QStringLiteral("Cd or Folder"))
                ++headings;
            if (item.kind == ReportItem::Rectangle && item.lineWidth == 30)
                ++guides;
        }
        EXPECT_EQ(headings, p + 1 < doc.pageCount() ? 1 : 0) << "page " << p + 1;
        EXPECT_EQ(guides, 1) << "page " << p + 1;
    }
    EXPECT_GT(doc.pageWidth(), doc.pageHeight()); // landscape for the search table
}
