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

// One printed listing line: its glyph cells in drawing order, and the joined text of the text
// items that follow them.
struct Line {
    std::vector<int32_t> glyphs;
    QString text;
};

// A listing line begins with a glyph cell at the left margin.
std::vector<Line> linesOf(const ReportDocument &doc, int32_t page = 0)
{
    std::vector<Line> lines;
    // Text items met before the first glyph cell belong to no line and are dropped, so a heading
    // above the listing is never counted.
    for (const ReportItem &item : doc.page(page).items) {
        if (item.kind == ReportItem::GlyphCell) {
            // A glyph at the left margin opens a line. The very first glyph cell also opens one
            // wherever it stands, so back() is never taken on an empty vector.
            if (item.rect.left() == doc.marginLeft() || lines.empty())
                lines.emplace_back();
            lines.back().glyphs.push_back(item.glyph);
        } else if (item.kind == ReportItem::Text && !lines.empty()
                   && !item.text.startsWith(QStringLiteral("Page "))) { // the page stamp
            // Several text runs on one line are joined, so a name drawn in more than one run still
            // compares as one string.
            lines.back().text += item.text;
        }
    }
    return lines;
}

struct ReportFixture : ::testing::Test {
    zz::test::SandboxDir sandbox;
    // Each test gets a catalogue file of its own in the sandbox, and TearDown clears the path
    // again, so media added by one test are not seen by the next.
    void SetUp() override { zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd")); }
    void TearDown() override { zz::CatalogPath.clear(); }

    int32_t medium(const QString &name, int32_t typeExt, const std::vector<Dir> &dirs)
    {
        return addMedium(name, typeExt, dirs);
    }

    // Three directories: the root itself with readme.txt, Docs with a.txt, and an empty Music.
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
    // Five lines: the medium, Docs, a.txt, Music and readme.txt. The root directory has no line of
    // its own, and its file comes after the subdirectories.
    ASSERT_EQ(lines.size(), 5u);
    // Docs is not the last child, so a.txt under it carries a vertical bar for the branch still
    // open. readme.txt, listed last, closes the medium with the last-branch connector.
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
    // Skips the first directory, the root, and takes the next one, which is Docs given the order
    // in which addMedium appended them.
    const int32_t docsId = [&] {
        classData d;
        classCd &cd = d.GetCdGoto(cdId);
        cd.GetDirFirst();
        return cd.GetDirNext().GetDirId();
    }();
    {
        PreviewDocument preview;
        preview.PrintStart(0);
        // Started at Docs, only Docs and its subtree are listed. Its own files come after the
        // subdirectory Old, so a.txt is the fourth line.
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
        // Without files, Docs is the root's only child and Old the only child of Docs. Both take
        // the last-branch connector, and the column above Old becomes a spacer instead of a
        // vertical bar.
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
    // Counts empty text runs over the whole page, so any other empty run in either listing would
    // break the count of three.
    int emptyRuns = 0;
    for (const ReportItem &item : items)
        if (item.kind == ReportItem::Text && item.text.isEmpty())
            ++emptyRuns;
    EXPECT_EQ(emptyRuns, 3);
    // Each backup listing gives five lines, so ten in all.
    EXPECT_EQ(linesOf(preview.doc()).size(), 10u);

    PreviewDocument stopped;
    stopped.PrintStart(0);
    ReportBuilder stopping(stopped, ReportOptions{});
    int calls = 0;
    // The callback answers false to its first three calls and true from the fourth. The walk then
    // stops before even the first medium's five lines are written.
    stopping.stopRequested = [&] { return ++calls > 3; };
    stopping.build({a, b});
    EXPECT_TRUE(stopping.stopped());
    EXPECT_LT(linesOf(stopped.doc()).size(), 5u);
}

TEST(ReportPages, PageNumbersEndAtTheRightMargin)
{
    PreviewDocument preview;
    preview.PrintStart(0);
    // 720 lines of size 10 fill at least seven pages, so page 7 exists to carry its stamp.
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
            // The stamp ends at the right margin, and its top sits 300 units above the top margin.
            EXPECT_NEAR(item.rect.right(), doc.pageWidth() - doc.marginRight(), 1.0);
            EXPECT_NEAR(item.rect.top(), doc.marginTop() - 300, 1.0);
        }
    EXPECT_TRUE(found);

    // A document of one page still gets its stamp, and gets it exactly once.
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
    // Mode 1 gives the landscape page checked at the end of the test.
    preview.PrintStart(1);
    preview.setEnableGuides(true); // as the page set-up does, first page included
    preview.DrawGuides();
    // Three columns of 3000, 2000 and 7900 with their headings split at '|'. The 150 rows run over
    // several pages.
    preview.TableStart(150, 3, QStringLiteral("^3000|^2000|^7900"), QStringLiteral("Item|Cd or Folder|Path"));
    for (int r = 0; r < 150; ++r) {
        preview.TableCell(r + 1, 1, QStringLiteral("file%1.txt").arg(r));
        preview.TableCell(r + 1, 2, QStringLiteral("Disc"));
        preview.TableCell(r + 1, 3, QStringLiteral("\\a\\b"));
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
            // Guides are counted as rectangles of line width 30, and each page must have exactly
            // one.
            if (item.kind == ReportItem::Rectangle && item.lineWidth == 30)
                ++guides;
        }
        // Every page but the last repeats the heading once. The last page begins after TableEnd
        // and NewPage, so it has none.
        EXPECT_EQ(headings, p + 1 < doc.pageCount() ? 1 : 0) << "page " << p + 1;
        EXPECT_EQ(guides, 1) << "page " << p + 1;
    }
    EXPECT_GT(doc.pageWidth(), doc.pageHeight()); // landscape for the search table
}

namespace {

// Every item of every page, as text, for comparing two layouts.
QStringList dump(const ReportDocument &doc)
{
    // One string per item, with its page, kind, rectangle to two decimals, text, glyph, style,
    // line width, fill and wrap. Two documents then compare equal only if every item matches in
    // order.
    QStringList out;
    for (int32_t p = 0; p < doc.pageCount(); ++p)
        for (const ReportItem &i : doc.page(p).items)
            out << QStringLiteral("%1|%2|%3,%4,%5,%6|%7|%8|%9 %10 %11 %12|%13|%14|%15")
                       .arg(p)
                       .arg(int(i.kind))
                       .arg(i.rect.x(), 0, 'f', 2)
                       .arg(i.rect.y(), 0, 'f', 2)
                       .arg(i.rect.width(), 0, 'f', 2)
                       .arg(i.rect.height(), 0, 'f', 2)
                       .arg(i.text)
                       .arg(i.glyph)
                       .arg(i.style.fontName)
                       .arg(i.style.size)
                       .arg(int(i.style.bold))
                       .arg(i.style.colour)
                       .arg(i.lineWidth)
                       .arg(i.fill)
                       .arg(int(i.wrap));
    return out;
}

// n plain names, then one long name made of the sentence repeated three times. arg fills every %1,
// so the stem appears in each repeat.
QStringList manyFiles(const QString &stem, int n)
{
    QStringList files;
    for (int i = 0; i < n; ++i)
        files << stem + QString::number(i) + QStringLiteral(".txt");
    // A name longer than the line wraps onto a line of its own height.
    files << QStringLiteral("a name long enough to run past the right margin of the page and on %1 ").repeated(3).arg(stem);
    return files;
}

} // namespace

TEST_F(ReportFixture, ListingLaidOutPageByPageEqualsListingLaidOutAtOnce)
{
    // Three directories of 70, 90 and 60 files, each with one long wrapping name, and the medium
    // listed twice. That is enough for at least eight pages.
    const int32_t cdId = medium(QStringLiteral("Big"), 5,
                                {{QStringLiteral("\\"), QString(), manyFiles(QStringLiteral("root"), 70)},
                                 {QStringLiteral("\\"), QStringLiteral("Docs"), manyFiles(QStringLiteral("doc"), 90)},
                                 {QStringLiteral("\\Docs"), QStringLiteral("Old"), manyFiles(QStringLiteral("old"), 60)}});
    ReportOptions options;
    // Sizes and dates are switched on, so the lines carry those fields too and both layouts must
    // agree on them.
    options.showDirSize = options.showFileSizes = options.showFileDates = options.showDirDate = true;
    // The same steps for each document. Guides and a background are set before the listing, so
    // they are also part of what the dumps must match.
    auto build = [&](PreviewDocument &preview) {
        preview.PrintStart(0);
        preview.setEnableGuides(true);
        preview.DrawGuides();
        preview.SetBackground(QImage(8, 8, QImage::Format_RGB32), true);
        ReportBuilder(preview, options).build({cdId, cdId});
    };
    PreviewDocument atOnce;
    build(atOnce);
    atOnce.doc().settle(); // every line written before the document ends
    atOnce.PrintEnd();

    PreviewDocument lazy;
    build(lazy);
    lazy.PrintEnd();
    // preparePage lays out only as far as the page asked for.
    ASSERT_TRUE(lazy.preparePage(0));
    EXPECT_FALSE(lazy.doc().settled()); // only as much as page 1 needs
    // Until the whole document is laid out, the page count is an estimate. Page 1's last item is
    // its stamp, which carries that estimate.
    const int32_t estimate = lazy.knownPageCount();
    EXPECT_GT(estimate, 1);
    const std::vector<ReportItem> &first = lazy.doc().laidOutPage(0).items;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back().text, QStringLiteral("Page 1 of ") + QString::number(estimate)); // provisional
    ASSERT_TRUE(lazy.preparePage(2));
    // prepareMore is called until it returns true. After that the known page count must equal the
    // final count of the document laid out at once.
    while (!lazy.prepareMore(7)) {
    }
    EXPECT_EQ(lazy.knownPageCount(), atOnce.doc().pageCount());
    EXPECT_GE(atOnce.doc().pageCount(), 8);
    EXPECT_EQ(dump(lazy.doc()), dump(atOnce.doc())); // the provisional stamps gave way to the final ones

    // Read straight away, a document is laid out whole.
    PreviewDocument direct;
    build(direct);
    direct.PrintEnd();
    EXPECT_EQ(dump(direct.doc()), dump(atOnce.doc()));
}

TEST_F(ReportFixture, WritesAfterAListingFollowItAndANewDocumentDropsWhatIsPending)
{
    // 150 files plus one long name fill at least three pages.
    const int32_t cdId = medium(QStringLiteral("Big"), 5, {{QStringLiteral("\\"), QString(), manyFiles(QStringLiteral("f"), 150)}});
    PreviewDocument preview;
    preview.PrintStart(0);
    ReportBuilder(preview, ReportOptions{}).build({cdId});
    preview.TextOut(QStringLiteral("the end"), 10, false);
    preview.PrintEnd();
    const ReportDocument &doc = preview.doc();
    ASSERT_GE(doc.pageCount(), 3);
    // The listing reaches the last page, so text written after build must land there too.
    const std::vector<Line> lines = linesOf(doc, doc.pageCount() - 1);
    ASSERT_FALSE(lines.empty());
    const std::vector<ReportItem> &items = doc.page(doc.pageCount() - 1).items;
    const auto end = std::find_if(items.begin(), items.end(),
                                  [](const ReportItem &i) { return i.text == QStringLiteral("the end"); });
    ASSERT_NE(end, items.end());
    // Every glyph cell on the last page lies above "the end". The later TextOut was therefore
    // placed after the listing and not among its lines.
    for (const ReportItem &i : items)
        if (i.kind == ReportItem::GlyphCell) {
            EXPECT_LT(i.rect.top(), end->rect.top());
        }

    PreviewDocument again;
    again.PrintStart(0);
    ReportBuilder(again, ReportOptions{}).build({cdId});
    // A second PrintStart while the listing is still pending starts over. Only "alone" and its
    // stamp are left on a single page.
    again.PrintStart(0);
    again.TextOut(QStringLiteral("alone"), 10, false);
    again.PrintEnd();
    ASSERT_EQ(again.doc().pageCount(), 1);
    QStringList texts;
    for (const ReportItem &i : again.doc().page(0).items)
        texts << i.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("alone"), QStringLiteral("Page 1 of 1")}));
}
