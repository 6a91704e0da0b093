// Report page set-up: margins and cover positions on the paper, stored
// choices, and what the set-up puts on the first page.

#include "export/report/ReportSetup.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

using namespace zz::report;

TEST(ReportSetupLimits, MarginsAndPositionsMustFitThePaper)
{
    // One edit of a left or top field: the output type, which field, the text typed, and whether
    // it must be taken.
    struct Row {
        int32_t type;
        bool leftField;
        const char *text;
        bool accepted;
    };
    // The limits follow from 8.5 by 11 paper. The DVD inlay's left may go to 8.5 - 4.875 = 3.625,
    // so 3.7 is past it. A full page's left stops at 4.25 and its top at 5.5. A comma is read as a
    // decimal point.
    const Row rows[] = {
        {FullPage, true, "4.25", true},  {FullPage, true, "4.26", false}, {FullPage, true, "-0.1", false},
        {FullPage, true, "", false},     {FullPage, true, "abc", false},  {FullPage, false, "5.5", true},
        {FullPage, false, "5.6", false}, {DvdInlay, true, "3.625", true}, {DvdInlay, true, "3.7", false},
        {CdCover, true, "4.0", true},    {CdCover, true, "4.01", false},  {CdCover, false, "7", true},
        {CdCover, false, "7.01", false}, {FullPage, true, "0,9", true},
    };
    for (const Row &r : rows) {
        ReportSetup setup;
        const double before = setup.left(r.type);
        const bool ok = r.leftField ? setup.setLeft(r.type, QString::fromLatin1(r.text))
                                    : setup.setTop(r.type, QString::fromLatin1(r.text));
        EXPECT_EQ(ok, r.accepted) << r.type << " " << r.text;
        // A refused left keeps its previous value; a refused top is not rechecked here.
        if (!ok && r.leftField) {
            EXPECT_EQ(setup.left(r.type), before) << r.text;
        }
    }
}

TEST(ReportSetupLimits, CoverMarginsFollowFromThePosition)
{
    ReportSetup setup;
    setup.outputType = DvdInlay;
    ASSERT_TRUE(setup.setLeft(DvdInlay, QStringLiteral("1.5")));
    ASSERT_TRUE(setup.setTop(DvdInlay, QStringLiteral("2")));
    // margins() turns the cover's position into page margins. The left is 1.5. The right is 8.5 -
    // (1.5 + 4.875) = 2.125. The bottom is 11 - (2 + 7.3125) = 1.6875. So the cover's size is what
    // is left between them.
    const auto m = setup.margins();
    EXPECT_DOUBLE_EQ(m[0], 1.5);
    EXPECT_DOUBLE_EQ(m[2], 8.5 - (1.5 + 4.875));
    EXPECT_DOUBLE_EQ(m[3], 11 - (2 + 7.3125));
}

TEST(ReportSetupLimits, MarginTextIgnoresTheLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under a German default locale the text still uses a point, and "0,9" still parses to 0.9, so
    // stored margins read the same on any desktop.
    EXPECT_EQ(inchesText(0.9), QStringLiteral("0.9in"));
    double v = 0;
    EXPECT_TRUE(parseInches(QStringLiteral("0,9"), v));
    EXPECT_DOUBLE_EQ(v, 0.9);
    // Restoring the locale keeps later tests from running under German.
    QLocale::setDefault(before);
}

TEST(ReportSetupPage, GuidesAndTitleGoOnTheFirstPageOnly)
{
    zz::test::SandboxDir sandbox;
    ReportSetup setup;
    setup.background.clear();
    setup.backgroundNumber = 0;
    setup.printGuides = true;
    setup.outputType = CdCover;
    // The spaces around the title are trimmed; the box is expected to hold "My Discs".
    setup.title = QStringLiteral("  My Discs ");
    PreviewDocument preview;
    preview.PrintStart(0);
    setup.SetupPreview(preview);
    preview.TextOut(QStringLiteral("content"), 10, false);
    preview.PrintEnd();
    const ReportDocument &doc = preview.doc();
    // Margins are in 1440ths of an inch: the CD cover's left of 1 inch plus 0.2 gives 1728.
    EXPECT_DOUBLE_EQ(doc.marginLeft(), (1 + 0.2) * 1440);
    int guides = 0, boxes = 0;
    for (const ReportItem &item : doc.page(0).items) {
        // The guide is told apart by its line width of 30, and the title by its Box item.
        guides += item.kind == ReportItem::Rectangle && item.lineWidth == 30;
        boxes += item.kind == ReportItem::Box && item.text == QStringLiteral("My Discs");
    }
    EXPECT_EQ(guides, 1);
    EXPECT_EQ(boxes, 1);

    // The next report without guides shows none.
    setup.printGuides = false;
    // The same document is started again, so this also checks that PrintStart drops the guides of
    // the previous run.
    PreviewDocument &again = preview;
    again.PrintStart(0);
    setup.SetupPreview(again);
    again.PrintEnd();
    for (const ReportItem &item : again.doc().page(0).items)
        EXPECT_FALSE(item.kind == ReportItem::Rectangle && item.lineWidth == 30);
}

TEST(ReportSetupPage, ChoicesRoundTripThroughTheSettings)
{
    zz::test::SandboxDir sandbox;
    ReportSetup setup;
    setup.boxes[BoxDirFiles] = false;
    setup.title = QStringLiteral("Shelf 3");
    setup.outputType = DvdInlay;
    setup.save();
    ReportSetup read;
    read.load();
    EXPECT_FALSE(read.boxes[BoxDirFiles]);
    EXPECT_TRUE(read.boxes[BoxFileNotes]);
    EXPECT_EQ(read.title, QStringLiteral("Shelf 3"));
    EXPECT_EQ(read.outputType, DvdInlay);
    // A stored "2" is read back as FullPage.
    zz::settings().save(QStringLiteral("Preview"), QStringLiteral("OutputType"), QStringLiteral("2"));
    read.load();
    EXPECT_EQ(read.outputType, FullPage);
}
