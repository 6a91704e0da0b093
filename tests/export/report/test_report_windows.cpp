// The report windows: the options dialog's checks and dependencies, OK
// building a report into the preview window, the print options, and a PDF
// as poppler draws it against the page the preview draws.

#include "../ExportFixture.h"
#include "ReportCatalogue.h"
#include "controls/uTabStrip.h"
#include "export/report/ReportBuilder.h"
#include "export/report/ReportOutput.h"
#include "export/report/frmPreview2.h"
#include "export/report/frmPreviewOptions.h"
#include "export/report/frmPrint.h"
#include "export/report/ReportSetup.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "services/CommonDialogs.h"
#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"
#include "shellbase/CommandState.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QApplication>
#include <QtPrintSupport/QPrinterInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zz::report;

namespace {

// Sends a press with the left button down, then a release with no button, at (2, 2) straight to
// the label, as a click would. This lets the labels that toggle their option be clicked without
// showing the window.
void clickLabel(QLabel *label)
{
    const QPointF pos(2, 2);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, pos, label->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &e);
    }
}

// Each test gets its own sandbox catalogue and a scripted message box that records every prompt.
// TearDown clears the path, so no later test writes into the removed sandbox.
struct OptionsFixture : ::testing::Test {
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    void SetUp() override { zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd")); }
    void TearDown() override { zz::CatalogPath.clear(); }
};

// These are the exact prompts the margin checks show, with \r\n between lines; they are compared
// character by character.
const QString kLeftMessage = QStringLiteral("Invalid Left Margin!!\r\nor Outside Page Limits!!\r\nPlease Re-Enter Left Margin");
const QString kTopMessage = QStringLiteral("Invalid Top Margin!!\r\nor Outside Page Limits!!\r\nPlease Re-Enter Top Margin");

} // namespace

TEST_F(OptionsFixture, MarginFieldsRefuseWhatDoesNotFitThePaper)
{
    // One edit: option index 0 is full page, 1 is CD cover and 2 is DVD inlay; then which field,
    // the text, and whether it is taken.
    struct Case {
        int type; // option index
        bool leftField;
        QString text;
        bool accepted;
    };
    // These are the setup's limits again, this time through the dialog. " 0,9 " shows that spaces
    // around the number and a decimal comma are both accepted.
    const Case cases[] = {
        {0, true, QStringLiteral("4.25"), true},   {0, true, QStringLiteral("4.26"), false},
        {0, true, QStringLiteral("abc"), false},   {0, true, QStringLiteral(""), false},
        {0, true, QStringLiteral("-1"), false},    {0, false, QStringLiteral("5.5"), true},
        {0, false, QStringLiteral("5.6"), false},  {2, true, QStringLiteral("3.625"), true},
        {2, true, QStringLiteral("3.7"), false},   {1, true, QStringLiteral("4.0"), true},
        {1, true, QStringLiteral("4.1"), false},   {1, false, QStringLiteral("7"), true},
        {1, false, QStringLiteral("7.1"), false},  {0, true, QStringLiteral(" 0,9 "), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        frmPreviewOptions dialog;
        dialog.optOutputType(c.type)->setChecked(true);
        QLineEdit *field = c.leftField ? dialog.fldMarginLeft() : dialog.fldMarginTop();
        const QString before = field->text();
        field->setText(c.text);
        box.asked.clear();
        // The lost-focus handlers run the check and report whether the text was taken.
        const bool ok = c.leftField ? dialog.fldMarginLeft_LostFocus() : dialog.fldMarginTop_LostFocus();
        EXPECT_EQ(ok, c.accepted);
        // A value that is taken asks nothing and rewrites the field, so its text differs from the
        // default it held before.
        if (c.accepted) {
            EXPECT_TRUE(box.asked.empty());
            EXPECT_NE(field->text(), before);
        } else {
            // A refused value shows exactly one message, in 14-point type, and the setup keeps the
            // value the field held before the edit.
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].prompt, c.leftField ? kLeftMessage : kTopMessage);
            EXPECT_EQ(box.asked[0].fontSize, 14);
            const int32_t type = dialog.GetOutputType();
            EXPECT_EQ(c.leftField ? dialog.setup().left(type) : dialog.setup().top(type), before.toDouble());
        }
    }
}

TEST_F(OptionsFixture, FullPageClearsAndDisablesTheGuides)
{
    frmPreviewOptions dialog;
    EXPECT_EQ(dialog.GetOutputType(), FullPage); // always opens on Full Page
    EXPECT_FALSE(dialog.chkPrintGuides()->isEnabled());
    // Clicking option 1's label selects the CD cover, enables the guides box and puts in that
    // type's left margin of 1.
    clickLabel(dialog.lblOutputType(1));
    EXPECT_EQ(dialog.GetOutputType(), CdCover);
    EXPECT_TRUE(dialog.chkPrintGuides()->isEnabled());
    EXPECT_EQ(dialog.fldMarginLeft()->text(), QStringLiteral("1"));
    // The guides label toggles its box just as the box itself would.
    clickLabel(dialog.lblPrintGuides());
    EXPECT_TRUE(dialog.chkPrintGuides()->isChecked());
    // Back on full page, the guides are both cleared and greyed, and the left margin returns to
    // 0.7. The DVD inlay then finds the box enabled but still unchecked, so a later type does not
    // bring the guides back.
    clickLabel(dialog.lblOutputType(0));
    EXPECT_FALSE(dialog.chkPrintGuides()->isChecked());
    EXPECT_FALSE(dialog.chkPrintGuides()->isEnabled());
    EXPECT_EQ(dialog.fldMarginLeft()->text(), QStringLiteral("0.7"));
    clickLabel(dialog.lblOutputType(2));
    EXPECT_EQ(dialog.GetOutputType(), DvdInlay);
    EXPECT_TRUE(dialog.chkPrintGuides()->isEnabled());
    EXPECT_FALSE(dialog.chkPrintGuides()->isChecked());
}

// No tab's caption is cut, whatever the interface font the program chose
// and the desktop's size: each tab grows from its designed width to what
// its caption needs in the font the dialog shows it in.
TEST_F(OptionsFixture, TheTabsCaptionsFitTheirFont)
{
    // The font name is saved here and restored at the end, so other tests keep the program's
    // choice.
    const QString before = zz::services::uiFontName();
    // The empty family and DejaVu Sans, each at 0 and 16 points, give four cases. Each dialog is
    // built after its font is set, so its tabs are sized in that font.
    for (const char *family : {"", "DejaVu Sans"}) {
        zz::services::setUiFontName(QString::fromLatin1(family));
        for (const int points : {0, 16}) {
            SCOPED_TRACE(QStringLiteral("\"%1\", %2 pt").arg(QLatin1String(family)).arg(points).toStdString());
            const zz::test::ScopedAppFontSize size(points);
            frmPreviewOptions dialog;
            const auto *strip = dialog.findChild<zz::uTabStrip *>();
            ASSERT_TRUE(strip);
            // Captions are measured in the tab strip's own font, not the application's, because
            // that is the font they are drawn in.
            const QFontMetrics tabs(strip->font());
            ASSERT_EQ(strip->NumberOfTabs(), 3);
            // Each of the three tabs must be at least 8 pixels wider than its caption's advance.
            for (int32_t t = 1; t <= strip->NumberOfTabs(); ++t)
                EXPECT_GE(strip->TabWidth(t), tabs.horizontalAdvance(strip->TabCaption(t)) + 8)
                    << strip->TabCaption(t).toStdString();
        }
    }
    zz::services::setUiFontName(before);
}

TEST_F(OptionsFixture, ShowFilesGreysTheFileBoxesAndKeepsTheirValues)
{
    // The stored values are file dates on and output type 3. The dialog still opens on full page,
    // both on screen and in its setup.
    zz::settings().save(QStringLiteral("Preview"), QStringLiteral("chkFileDates"), QStringLiteral("1"));
    zz::settings().save(QStringLiteral("Preview"), QStringLiteral("OutputType"), QStringLiteral("3"));
    frmPreviewOptions dialog;
    EXPECT_EQ(dialog.GetOutputType(), FullPage);
    EXPECT_EQ(dialog.setup().outputType, FullPage);
    // Unchecking the directory files box greys the four file boxes and their labels.
    clickLabel(dialog.boxLabel(BoxDirFiles));
    EXPECT_FALSE(dialog.box(BoxDirFiles)->isChecked());
    for (ReportBox b : {BoxFileSizes, BoxFileDates, BoxFileAttrib, BoxFileNotes}) {
        EXPECT_FALSE(dialog.box(b)->isEnabled());
        EXPECT_FALSE(dialog.boxLabel(b)->isEnabled());
    }
    clickLabel(dialog.boxLabel(BoxFileDates)); // a greyed label does nothing
    EXPECT_TRUE(dialog.box(BoxFileDates)->isChecked());
    // Saving keeps the greyed boxes' own values: file dates stays "1", while the directory files
    // box is stored as "0".
    dialog.SaveSettings(false);
    EXPECT_EQ(zz::settings().get(QStringLiteral("Preview"), QStringLiteral("chkFileDates")), QStringLiteral("1"));
    EXPECT_EQ(zz::settings().get(QStringLiteral("Preview"), QStringLiteral("chkDirFiles")), QStringLiteral("0"));
    // Checking the directory files box again enables the file boxes.
    clickLabel(dialog.boxLabel(BoxDirFiles));
    EXPECT_TRUE(dialog.box(BoxFileSizes)->isEnabled());
}

TEST_F(OptionsFixture, OkBuildsTheReportIntoThePreviewWithoutAPrinter)
{
    // One medium, with readme.txt at its root and a Docs folder holding a.txt.
    const int32_t cd = addMedium(QStringLiteral("Backup"), 5,
                                 {{QStringLiteral("\\"), QString(), {QStringLiteral("readme.txt")}},
                                  {QStringLiteral("\\"), QStringLiteral("Docs"), {QStringLiteral("a.txt")}}});
    // A directory id of -1 leaves only the whole medium.
    {
        frmPreviewOptions dialog;
        zz::ScopedModalDriver driver([&](QDialog &) {
            // With no directory chosen, only the whole-medium choice (option 0) is open, and it is
            // selected.
            EXPECT_FALSE(dialog.optStartFrom(1)->isEnabled());
            EXPECT_TRUE(dialog.optStartFrom(0)->isChecked());
            dialog.btnOk_Click();
        });
        box.answer(zz::ResultNo); // the whole-catalogue question: the dialog stays
        // A medium of -1 means the whole catalogue, which brings up the question; answering No
        // leaves the dialog open and not building.
        dialog.AskPreviewOptions(0, -1, -1, QString());
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_TRUE(box.asked[0].prompt.startsWith(QStringLiteral("You have selected to preview all contents")));
        EXPECT_FALSE(dialog.inProgress());
    }
    box.asked.clear();
    frmPreviewOptions dialog;
    // OK is pressed at once; with one medium chosen, the report is built straight into the
    // preview.
    zz::ScopedModalDriver driver([&](QDialog &) { dialog.btnOk_Click(); });
    dialog.AskPreviewOptions(0, cd, -1, QString());
    EXPECT_TRUE(box.asked.empty()); // one medium: no question, no printer needed
    frmPreview2 &preview = frmPreview2::instance();
    EXPECT_TRUE(preview.isVisible());
    // The shell's command state moves to preview while the window shows.
    EXPECT_EQ(zz::currentCommandState(), zz::StatePreview);
    ASSERT_GE(preview.pageCount(), 1);
    QStringList texts;
    // Page 0 holds the medium's name and the footer "Page 1 of 1", since this small listing fits
    // on one page.
    for (const ReportItem &item : preview.document().doc().page(0).items)
        texts << item.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Backup")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Page 1 of 1")));
    // Each zoom mode reads back as it was set.
    for (auto zoom : {frmPreview2::PageWidth, frmPreview2::TwoPages, frmPreview2::Thumbnail, frmPreview2::WholePage}) {
        preview.setZoom(zoom);
        EXPECT_EQ(preview.zoom(), zoom);
    }
    preview.hide();

    // A directory chosen in a list comes without its medium: the report
    // starts at that directory all the same.
    const int32_t docs = loadWorkTree(cd).children.at(0).tag;
    frmPreviewOptions fromDir;
    zz::ScopedModalDriver driver2([&](QDialog &) {
        EXPECT_TRUE(fromDir.optStartFrom(1)->isChecked());
        // The second start choice is already selected, and its label carries the folder's name in
        // brackets.
        EXPECT_EQ(fromDir.lblStartFrom(1)->text(), QStringLiteral("Start From This Directory  [Docs]"));
        fromDir.btnOk_Click();
    });
    box.asked.clear();
    fromDir.AskPreviewOptions(-1, -1, docs, QStringLiteral("Docs"));
    EXPECT_TRUE(box.asked.empty()); // one directory is not the whole catalogue
    QStringList first;
    // Only Text items are collected, so the medium's name is looked for only as printed text.
    for (const ReportItem &item : preview.document().doc().page(0).items)
        if (item.kind == ReportItem::Text)
            first << item.text;
    EXPECT_FALSE(first.contains(QStringLiteral("Backup")));
    EXPECT_TRUE(first.contains(QStringLiteral("Docs")));
    EXPECT_TRUE(first.contains(QStringLiteral("a.txt")));
    preview.hide();
}

TEST_F(OptionsFixture, ClosingDuringTheBuildAsksAndStopsWithoutAPreview)
{
    const int32_t cd = addMedium(QStringLiteral("Backup"), 5,
                                 {{QStringLiteral("\\"), QString(), {QStringLiteral("readme.txt")}},
                                  {QStringLiteral("\\"), QStringLiteral("Docs"), {QStringLiteral("a.txt")}}});
    // The preview is hidden first, so isVisible afterwards reflects only what this run did.
    frmPreview2::instance().hide();
    struct Case {
        int32_t answer;
        bool previewShown;
    };
    // Answering No keeps building, so the preview appears; Yes stops it, so none appears. Both end
    // with nothing in progress.
    for (const Case c : {Case{zz::ResultNo, true}, Case{zz::ResultYes, false}}) {
        SCOPED_TRACE(c.answer);
        frmPreviewOptions dialog;
        bool closedWhileBuilding = false;
        zz::ScopedModalDriver driver([&](QDialog &) {
            // The close request arrives while the walk yields.
            QTimer::singleShot(0, &dialog, [&] {
                // A zero-time timer fires only when the event loop turns, which happens inside
                // btnOk_Click while the build is running; inProgress records that it was.
                closedWhileBuilding = dialog.inProgress();
                dialog.close();
            });
            dialog.btnOk_Click();
        });
        box.asked.clear();
        box.answer(c.answer);
        dialog.AskPreviewOptions(0, cd, -1, QString());
        EXPECT_TRUE(closedWhileBuilding);
        ASSERT_EQ(box.asked.size(), 1u);
        // The stop question's text and its Yes/No/Cancel style are both checked exactly.
        EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Report Print is in Progress!!\r\nAre You Sure You Want To Stop??"));
        EXPECT_EQ(box.asked[0].style, zz::YesNoCancel);
        EXPECT_EQ(frmPreview2::instance().isVisible(), c.previewShown);
        EXPECT_FALSE(dialog.inProgress());
        frmPreview2::instance().hide();
    }
}

TEST(PrintOptions, PagesAndCopiesAreCheckedBeforePrinting)
{
    zz::test::ScriptedMsgBox box;
    {
        // With one page in all, the range choices and the printer frame are off. Printing then
        // takes page 1 to 1 on printer 0, uncollated.
        frmPrint single(0, 1, 1);
        EXPECT_FALSE(single.optPrint(1)->isEnabled());
        EXPECT_FALSE(single.optPrint(2)->isEnabled());
        EXPECT_FALSE(single.fraPrinter()->isVisibleTo(&single));
        single.cmdPrint_Click();
        EXPECT_TRUE(single.PrintDoc());
        EXPECT_EQ(single.PageStart(), 1);
        EXPECT_EQ(single.PageEnd(), 1);
        EXPECT_EQ(single.PrinterNumber(), 0);
        EXPECT_FALSE(single.Collate());
    }
    struct Case {
        QString start, end, copies;
        bool printed;
        QString message;
    };
    // A range of 2 to 4 with 2 copies prints. A reversed range, an empty start, or copies that are
    // not a number each stop with one message and print nothing.
    const Case cases[] = {
        {QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("2"), true, {}},
        {QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("1"), false, QStringLiteral("Please enter a valid page range.")},
        {QStringLiteral(""), QStringLiteral("3"), QStringLiteral("1"), false, QStringLiteral("Please enter a valid page range.")},
        {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("abc"), false, QStringLiteral("Please enter a valid number of copies.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start.toStdString() + "-" + c.end.toStdString());
        // Nine pages with page 3 current: the label reads "3 / 9", and collation starts on.
        frmPrint dialog(2, 3, 9);
        EXPECT_EQ(dialog.lblPages()->text(), QStringLiteral("3 / 9"));
        EXPECT_TRUE(dialog.Collate());
        // Choosing option 2 selects a page range, so the start and end fields are read.
        dialog.optPrint(2)->click();
        dialog.txtStart()->setText(c.start);
        dialog.txtEnd()->setText(c.end);
        dialog.txtCopies()->setText(c.copies);
        box.asked.clear();
        dialog.cmdPrint_Click();
        EXPECT_EQ(dialog.PrintDoc(), c.printed);
        if (c.printed) {
            EXPECT_EQ(dialog.PageStart(), c.start.toInt());
            EXPECT_EQ(dialog.PageEnd(), c.end.toInt());
            EXPECT_EQ(dialog.Copies(), c.copies.toInt());
        } else {
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].prompt, c.message);
        }
    }
}

TEST(ReportPdf, PopplerDrawsWhatThePreviewDraws)
{
    // The comparison needs poppler's pdftoppm; without it the test skips.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed (poppler-utils); the PDF comparison is skipped";
    zz::test::SandboxDir sandbox;
    PreviewDocument preview;
    // One page with guides, a medium line and a folder line with their glyphs, and a filled
    // rectangle at (3000, 6000), 4000 by 3000 in 1440ths of an inch.
    preview.PrintStart(0);
    preview.setEnableGuides(true);
    preview.DrawGuides();
    preview.AddPreviewLineImages({GlyphMedium, GlyphSpacer}, 0x008000);
    preview.AddPreviewLine(QStringLiteral("Backup\r\n"), QStringLiteral("Arial"), 24, true, false, false, 0);
    preview.AddPreviewLineImages({GlyphBranch, GlyphDirectory, GlyphSpacer}, 0x0000C0);
    preview.AddPreviewLine(QStringLiteral("Docs\r\n"), QStringLiteral("Arial"), 24, true, false, false, 0x0000C0);
    preview.doc().rectangle(QRectF(3000, 6000, 4000, 3000), 0, 0xFF0000);
    preview.PrintEnd();
    const QString pdf = sandbox.file(QStringLiteral("report.pdf"));
    // writePdf writes the page model, and poppler reads it back on its own.
    ASSERT_TRUE(writePdf(preview.doc(), pdf));

    // At 50 dpi a page 8.5 inches wide is 8.5 x 50 = 425 pixels wide, which the check below allows
    // to within one pixel.
    constexpr int dpi = 50;
    QProcess proc;
    // -singlefile makes pdftoppm write page.png without a page number, which is the name read back
    // below.
    proc.start(pdftoppm, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                          pdf, sandbox.file(QStringLiteral("page"))});
    ASSERT_TRUE(proc.waitForFinished(60000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    const QImage poppler = QImage(sandbox.file(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(poppler.isNull());

    // The page is rendered here onto white at poppler's pixel size, so the two pictures can be
    // compared pixel by pixel.
    QImage ours(poppler.size(), QImage::Format_RGB32);
    ours.fill(Qt::white);
    {
        QPainter p(&ours);
        renderPage(p, preview.doc(), 0, QRectF(0, 0, ours.width(), ours.height()));
    }
    EXPECT_NEAR(poppler.width(), 8.5 * dpi, 1);
    // Edges rasterise differently (a thin line is grey here, black there): a
    // pixel differs only when nothing within two pixels of it in the other
    // picture is close in colour.
    auto close = [](QRgb a, QRgb b) {
        // A tolerance of 140 per channel tells black from white but lets an antialiased grey match
        // either one.
        return std::abs(qRed(a) - qRed(b)) <= 140 && std::abs(qGreen(a) - qGreen(b)) <= 140
            && std::abs(qBlue(a) - qBlue(b)) <= 140;
    };
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            bool matched = false;
            // Searching a 5 by 5 square in poppler's picture, skipping points outside it, absorbs
            // shifts of up to two pixels.
            for (int dy = -2; dy <= 2 && !matched; ++dy)
                for (int dx = -2; dx <= 2 && !matched; ++dx) {
                    const QPoint q(x + dx, y + dy);
                    matched = poppler.valid(q) && close(ours.pixel(x, y), poppler.pixel(q));
                }
            differing += matched ? 0 : 1;
        }
    const int total = ours.width() * ours.height();
    // Up to one pixel in 500 may differ; beyond that, both pictures are saved to the temp folder
    // for a person to compare.
    if (differing > total / 500) {
        const QString dump = QDir::temp().filePath(QStringLiteral("zz_report_pdf_"));
        ours.save(dump + QStringLiteral("expected.png"));
        poppler.save(dump + QStringLiteral("actual.png"));
        ADD_FAILURE() << differing << " of " << total << " pixels differ; see " << dump.toStdString() << "*.png";
    }
    // The filled block is where the page model put it (blue: 0xFF0000 is BGR).
    const QPoint inBlock(int(5000 / 1440.0 * dpi), int(7500 / 1440.0 * dpi));
    // The block's centre, (5000, 7500) in 1440ths, lands at pixel (173, 260) at 50 dpi; there
    // poppler must show full blue and almost no red.
    EXPECT_EQ(QColor(poppler.pixel(inBlock)).blue(), 255);
    EXPECT_LT(QColor(poppler.pixel(inBlock)).red(), 30);
}

TEST(ReportBackgrounds, TheNineEmbeddedBackgroundsAreFound)
{
    // The names run back_01 to back_09, padded to two digits by arg(n, 2, 10, '0'); back_10 must
    // find nothing.
    for (int n = 1; n <= 9; ++n) {
        const QString name = QStringLiteral("back_%1").arg(n, 2, 10, QLatin1Char('0'));
        EXPECT_FALSE(PreviewDocument::GetBackgroundImage(name, true).isNull()) << name.toStdString();
    }
    EXPECT_TRUE(PreviewDocument::GetBackgroundImage(QStringLiteral("back_10"), true).isNull());
}

TEST_F(OptionsFixture, PreviewShowsPageOneAndCountsThePagesInSlices)
{
    // 600 file names make a listing long enough to need many pages.
    QStringList files;
    for (int i = 0; i < 600; ++i)
        files << QStringLiteral("file%1.txt").arg(i);
    const int32_t cd = addMedium(QStringLiteral("Big"), 5, {{QStringLiteral("\\"), QString(), files}});
    frmPreview2 window;
    window.PrintStart(0);
    // The report is built with default options straight into the window's document, as the
    // dialog's OK would do.
    ReportBuilder(window.document(), ReportOptions{}).build({cd});
    window.PrintEnd();
    EXPECT_TRUE(window.isVisible());
    const ReportDocument &doc = window.document().doc();
    EXPECT_FALSE(doc.settled()); // page 1 shows before the rest is laid out
    // The page label already exists, reading "Page 1 of ", before the count is final.
    QLabel *label = nullptr;
    for (QLabel *l : window.findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("Page 1 of ")))
            label = l;
    ASSERT_NE(label, nullptr);
    // Events are pumped until the layout settles, capped at 10000 rounds so a stuck layout fails
    // the test rather than hanging it.
    for (int turn = 0; turn < 10000 && !doc.settled(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(doc.settled());
    // Once layout is done, the label's count matches pageCount.
    EXPECT_EQ(label->text(), QStringLiteral("Page 1 of ") + QString::number(window.pageCount()));
    window.setCurrentPage(window.pageCount() + 5); // past the end: the last page
    // Pages are counted from 0, so the last one is pageCount() - 1.
    EXPECT_EQ(window.currentPage(), window.pageCount() - 1);
    window.hide();
}

namespace {

// A message box as the desktop shows one: while it closes, the focus goes
// back to the main window.
struct FocusReturningBox : zz::IMsgBoxService {
    // The window that takes the focus while the box closes; it must be set before the first
    // prompt.
    QWidget *mainWindow = nullptr;
    std::vector<QString> prompts;
    // This is captured in the member initialiser, before the constructor body installs this box,
    // so the destructor restores whatever service was there before.
    IMsgBoxService *previous = zz::msgBoxService();
    FocusReturningBox() { zz::setMsgBoxService(this); }
    ~FocusReturningBox() override { zz::setMsgBoxService(previous); }
    // Records the prompt, then moves activation to the main window as a closing desktop box would.
    // It lets that take effect, then answers OK.
    int32_t show(zz::MsgBoxRequest &request) override
    {
        prompts.push_back(request.prompt);
        mainWindow->raise();
        mainWindow->activateWindow();
        QCoreApplication::processEvents();
        return zz::ResultOk;
    }
};

// A fixed twenty rounds of events, not a wait on any condition, so that posted window-state
// changes arrive before the checks run.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Builds a one-line report into the window; the tests that use it expect the window to be showing
// after PrintEnd.
void oneLinePreview(frmPreview2 &window, const QString &text)
{
    window.PrintStart(0);
    window.document().TextOut(text, 10, false);
    window.PrintEnd();
}

} // namespace

TEST(PreviewWindow, ComesBackInFrontAfterItWasClosedOrMinimised)
{
    zz::test::SandboxDir sandbox;
    frmPreview2 window;
    struct Case {
        const char *what;
        std::function<void()> away;
    };
    // Three ways the user can send the window away. After each, a new report must bring it back
    // visible and not minimised, with one page, so the old content is replaced.
    const Case cases[] = {
        {"closed", [&] { window.close(); }},
        {"minimised", [&] { window.showMinimized(); }},
        {"closed after being minimised", [&] {
             window.showMinimized();
             window.close();
         }},
    };
    oneLinePreview(window, QStringLiteral("first"));
    ASSERT_TRUE(window.isVisible());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.away();
        settle();
        oneLinePreview(window, QStringLiteral("again"));
        settle();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.pageCount(), 1);
    }
    window.close();
}

// The preview opens over the main window, not in the screen's corner; one
// that is already open stays where the user put it.
TEST(PreviewWindow, OpensCentredOverTheMainWindow)
{
    // A main window that says it is visible, so the preview places itself over it.
    struct Face : zz::IMainWindowFace {
        void setPanelText(const QString &, int) override {}
        bool mainWindowVisible() const override { return true; }
    } face;
    zz::setMainWindowFace(&face);
    // The centre is set in units of 15 per pixel: 15 x 400 = 6000 puts it at pixel (400, 300), the
    // point the check compares against.
    zz::MainWindowCenterX = 15 * 400;
    zz::MainWindowCenterY = 15 * 300;
    zz::test::SandboxDir sandbox;
    frmPreview2 window;
    window.resize(300, 200);
    oneLinePreview(window, QStringLiteral("first"));
    settle();
    // Centred to within the window frame's margins, which are known only
    // once the window has been shown.
    const auto isCentred = [&window] {
        // Centred means within 4 pixels of (400, 300) in each direction.
        const QPoint off = window.frameGeometry().center() - QPoint(400, 300);
        return std::abs(off.x()) <= 4 && std::abs(off.y()) <= 4;
    };
    EXPECT_TRUE(isCentred()) << window.frameGeometry().x() << "," << window.frameGeometry().y();

    // A window the user has moved, then given a new report while still open, keeps its place.
    window.move(20, 30);
    settle();
    oneLinePreview(window, QStringLiteral("while open"));
    settle();
    EXPECT_EQ(window.pos(), QPoint(20, 30));

    // Once closed and reopened, the window is centred again.
    window.close();
    settle();
    oneLinePreview(window, QStringLiteral("opened again"));
    settle();
    EXPECT_TRUE(isCentred()) << window.frameGeometry().x() << "," << window.frameGeometry().y();
    window.close();
    // The globals are reset so later tests see no main window.
    zz::MainWindowCenterX = zz::MainWindowCenterY = 0;
    zz::setMainWindowFace(nullptr);
}

TEST(PreviewWindow, StaysInFrontAfterTheNoPrinterMessage)
{
    // Skipped where a printer exists, because the message would not appear.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed: the message is not shown";
    zz::test::SandboxDir sandbox;
    QWidget mainWindow;
    mainWindow.show();
    FocusReturningBox box;
    box.mainWindow = &mainWindow;
    frmPreview2 window;
    oneLinePreview(window, QStringLiteral("content"));
    settle();
    // Printing with no printer raises the message; the box moves activation away, and the preview
    // must take it back.
    window.Print();
    settle();
    ASSERT_EQ(box.prompts.size(), 1u);
    EXPECT_TRUE(box.prompts[0].startsWith(QStringLiteral("No Printer Is Installed")));
    EXPECT_EQ(QApplication::activeWindow(), &window);
    window.close();
}

TEST(PreviewWindow, SaveAsPdfAddsTheSuffixAsksBeforeReplacingAndWritesWholeFiles)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    frmPreview2 window;
    oneLinePreview(window, QStringLiteral("content"));
    QWidget mainWindow;
    mainWindow.show();
    // Reads a whole file, or returns an empty array when the file cannot be opened.
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString chosen = sandbox.file(QStringLiteral("listing"));
    const QString pdf = chosen + QStringLiteral(".pdf");
    // A name already ending in .PDF, in any case, keeps that ending and gets no second suffix.
    EXPECT_EQ(frmPreview2::pdfFileName(sandbox.file(QStringLiteral("a.PDF"))), sandbox.file(QStringLiteral("a.PDF")));

    // A new name: the suffix is added, nothing asked.
    ASSERT_TRUE(window.SavePdfAs(chosen));
    EXPECT_TRUE(box.asked.empty());
    // The file written is the chosen name plus ".pdf"; the bare name never appears.
    EXPECT_FALSE(QFile::exists(chosen));
    const QByteArray first = bytes(pdf);
    ASSERT_TRUE(first.startsWith("%PDF"));

    // The same name again means the existing file: asked, and No keeps it.
    const QString link = sandbox.file(QStringLiteral("link.pdf"));
    // A hard link gives the PDF a second name for the same file. If the file were rewritten in
    // place, the link would show the new bytes as well.
    ASSERT_EQ(::link(QFile::encodeName(pdf).constData(), QFile::encodeName(link).constData()), 0);
    // New content, so that replacing the file would change its bytes.
    oneLinePreview(window, QStringLiteral("a different content, on a longer line"));
    box.answer(zz::ResultNo);
    mainWindow.activateWindow(); // as the question box leaves it
    settle();
    // Answering No writes nothing, returns false and keeps the old bytes.
    EXPECT_FALSE(window.SavePdfAs(chosen));
    settle();
    EXPECT_EQ(QApplication::activeWindow(), &window); // the preview is in front again
    ASSERT_EQ(box.asked.size(), 1u);
    // The question names the final file, suffix included, and offers Yes and No.
    EXPECT_TRUE(box.asked[0].prompt.contains(QStringLiteral("listing.pdf")));
    EXPECT_EQ(box.asked[0].style, zz::YesNo);
    EXPECT_EQ(bytes(pdf), first);

    // Yes replaces it with a file written apart and renamed into place: the
    // old file's bytes are never overwritten where they lie (a second name
    // of it still holds them).
    box.answer(zz::ResultYes);
    EXPECT_TRUE(window.SavePdfAs(chosen));
    EXPECT_EQ(box.asked.size(), 2u);
    EXPECT_NE(bytes(pdf), first);
    EXPECT_TRUE(bytes(pdf).startsWith("%PDF"));
    // The link still holds the first bytes, so the new content went into a different file that was
    // renamed over the name.
    EXPECT_EQ(bytes(link), first);
    // No temporary files of the form listing.pdf.something, and no backups ending in ~, are left
    // in the sandbox, hidden ones included.
    EXPECT_TRUE(QDir(sandbox.file(QString())).entryList({QStringLiteral("*.pdf.*"), QStringLiteral("*~")},
                                                        QDir::Files | QDir::Hidden).isEmpty());
    window.close();
}

// Save as PDF asks for the name starting beside the catalogue (its folder
// gone, in the home folder), never in the program's own folder, and saves
// under the name chosen.
TEST(PreviewWindow, SaveAsPdfStartsBesideTheCatalogue)
{
    // Replaces the common dialogs for as long as it lives. The file dialog records each request
    // and answers with answer, where an empty answer means cancel; every other dialog refuses.
    struct ScriptedDialogs : zz::ICommonDialogs
    {
        ScriptedDialogs() { zz::setCommonDialogs(this); }
        ~ScriptedDialogs() override { zz::setCommonDialogs(nullptr); }
        bool getFileName(const zz::FileDialogRequest &r, zz::FileDialogAnswer &a) override
        {
            asked.push_back(r);
            a.files = {answer};
            return !answer.isEmpty();
        }
        bool chooseColor(const zz::ColorDialogRequest &, std::array<uint32_t, 16> &, uint32_t &) override
        {
            return false;
        }
        bool chooseFont(zz::FontChoice &, QWidget *) override { return false; }
        bool print(zz::PrintChoice &, QWidget *) override { return false; }
        bool pageSetup(zz::PageSetupChoice &, QWidget *) override { return false; }
        bool showHelp(const QString &, int32_t) override { return false; }
        QString answer;
        std::vector<zz::FileDialogRequest> asked;
    } dialogs;
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    // Saved here and restored at the end, since each case sets the global catalogue path.
    const QString savedCatalogue = zz::CatalogPath;
    // Only shelf is created; gone never exists, so its case covers a missing folder.
    QDir().mkpath(sandbox.file(QStringLiteral("shelf")));
    frmPreview2 window;
    oneLinePreview(window, QStringLiteral("content"));
    const struct
    {
        QString catalogue, startsIn;
    } cases[] = {
        {sandbox.file(QStringLiteral("shelf/Discs.cd")), sandbox.file(QStringLiteral("shelf"))},
        {sandbox.file(QStringLiteral("gone/Discs.cd")), QDir::homePath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.catalogue.toStdString());
        zz::CatalogPath = c.catalogue;
        dialogs.asked.clear();
        dialogs.answer.clear(); // the user cancels
        // A cancel returns false, but the request the dialog received is still recorded.
        EXPECT_FALSE(window.SaveAsPdf());
        ASSERT_EQ(dialogs.asked.size(), 1u);
        const zz::FileDialogRequest &r = dialogs.asked[0];
        EXPECT_TRUE(r.save);
        EXPECT_EQ(r.title, QStringLiteral("Save as PDF"));
        // The dialog starts in the catalogue's folder, or in the home folder when that folder does
        // not exist.
        EXPECT_EQ(r.initDir, c.startsIn);
        EXPECT_NE(r.initDir, QCoreApplication::applicationDirPath());
    }
    // A chosen name without a suffix is saved with ".pdf" added.
    dialogs.answer = sandbox.file(QStringLiteral("shelf/listing"));
    EXPECT_TRUE(window.SaveAsPdf());
    EXPECT_TRUE(QFile::exists(sandbox.file(QStringLiteral("shelf/listing.pdf"))));
    zz::CatalogPath = savedCatalogue;
    window.close();
}

TEST(PreviewWindow, SaveAsPdfSaysWhyItCouldNot)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    frmPreview2 window;
    oneLinePreview(window, QStringLiteral("content"));
    // The system's text for an errno value, which the prompt must contain.
    auto reason = [](int e) { return QString::fromLocal8Bit(std::strerror(e)); };
    // A write the disk refused is told as every export's is (the export
    // dialogs' test reads its words); a file that cannot be made, as here.
    auto expectSaid = [&](const QString &chosen, const QString &why, const char *what, bool refused = false) {
        // Each failed save adds exactly one prompt. Refused writes skip the "could not be written"
        // opening; other failures keep it. Every prompt names the file with its final suffix.
        const size_t before = box.asked.size();
        EXPECT_FALSE(window.SavePdfAs(chosen)) << what;
        ASSERT_EQ(box.asked.size(), before + 1) << what;
        const QString prompt = box.asked.back().prompt;
        EXPECT_EQ(prompt.startsWith(QStringLiteral("The PDF file could not be written:\r\n")), !refused) << what;
        EXPECT_TRUE(prompt.contains(why)) << what << ": " << prompt.toStdString();
        EXPECT_TRUE(prompt.contains(frmPreview2::pdfFileName(chosen))) << what << ": " << prompt.toStdString();
    };

    // A folder where the file would go.
    const QString folder = sandbox.file(QStringLiteral("in the way.pdf"));
    // A folder already holds the name, and since the name ends in .pdf it is the very path
    // written, so the save fails with EISDIR.
    QDir().mkpath(folder);
    expectSaid(folder, reason(EISDIR), "a folder in the way");
    // A disk that fills while the file is written.
    {
        // With a 500-byte file size limit, the write fails part way with EFBIG and counts as a
        // refused write.
        zz::test::FileSizeLimit limit(500);
        expectSaid(sandbox.file(QStringLiteral("full")), reason(EFBIG), "a file size limit", true);
    }
    // A real full disk and a read-only one, where this test may mount them.
    zz::test::SmallDisk full(sandbox.file(QStringLiteral("small")), 4096);
    zz::test::SmallDisk readOnly(sandbox.file(QStringLiteral("read-only")), 4096, true);
    // Mounting needs rights the test may not have; without them the remaining checks are skipped.
    if (!full.ok() || !readOnly.ok())
        GTEST_SKIP() << "no right to mount a small disk here";
    // This report's PDF is larger than 4096 bytes, so it cannot fit on the small disk and ENOSPC
    // is certain.
    ASSERT_TRUE(window.SavePdfAs(sandbox.file(QStringLiteral("measure"))));
    ASSERT_GT(QFileInfo(sandbox.file(QStringLiteral("measure.pdf"))).size(), 4096);
    expectSaid(full.folder() + QStringLiteral("/report"), reason(ENOSPC), "a full disk", true);
    // The read-only disk fails with EROFS, and its message keeps the standard opening.
    expectSaid(readOnly.folder() + QStringLiteral("/report"), reason(EROFS), "a read-only disk");
    window.close();
}

TEST(PreviewWindow, TheBackgroundCoversTheTextAreaOfEveryPage)
{
    zz::test::SandboxDir sandbox;
    ReportSetup setup; // "Background 1", as a report starts by default
    PreviewDocument preview;
    preview.PrintStart(0);
    setup.SetupPreview(preview);
    // 150 lines run past the first page.
    for (int i = 0; i < 150; ++i)
        preview.TextOut(QStringLiteral("line %1").arg(i), 10, false);
    preview.PrintEnd();
    const ReportDocument &doc = preview.doc();
    ASSERT_GE(doc.pageCount(), 2);
    // The text area: the page less its four margins.
    const QRectF area(QPointF(doc.marginLeft(), doc.marginTop()),
                      QPointF(doc.pageWidth() - doc.marginRight(), doc.pageHeight() - doc.marginBottom()));
    for (int32_t p = 0; p < doc.pageCount(); ++p) {
        SCOPED_TRACE(p + 1);
        int pictures = 0;
        for (const ReportItem &item : doc.page(p).items)
            if (item.kind == ReportItem::Picture) {
                ++pictures;
                // Each page holds exactly one picture, tiled and exactly filling the text area,
                // and it is the page's first item, drawn beneath everything else.
                EXPECT_TRUE(item.tiled);
                EXPECT_EQ(item.rect, area);
            }
        EXPECT_EQ(pictures, 1);
        // Behind everything written on the page.
        EXPECT_EQ(doc.page(p).items.front().kind, ReportItem::Picture);
    }
}
