// Progress: the status-bar calls and their arithmetic, and the animated
// window with its Cancel flag and question.
#include "services/ServiceHooks.h"
#include "services/basApiProgress.h"
#include "services/frmAnimation2.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMovie>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace zz;

namespace {

// A status bar as the main window installs it, on the shared arithmetic.
class FakeStatusBar : public IStatusProgress
{
public:
    // Registering in the constructor and clearing in the destructor means basApiProgress calls
    // reach this model only while the object lives.
    FakeStatusBar() { setStatusProgress(this); }
    ~FakeStatusBar() override { setStatusProgress(nullptr); }
    void ProgressShow(int32_t max) override { model.show(max); }
    void ProgressNext() override { model.next(); }
    void ProgressLoop() override { model.loop(); }
    void ProgressHide() override { model.hide(); }
    StatusProgressModel model;
};

// Releases the default instance after each test.
struct AnimationTest : ::testing::Test
{
    // A kind with no animation writes a log entry into this sandbox.
    zz::test::SandboxDir sandbox; // a kind without an animation is logged there
    void TearDown() override
    {
        frmAnimation2::Unload();
        // Deferred deletions are delivered here, so objects released by Unload are gone before the
        // next test calls instance().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

// With no status bar registered, every call must return quietly.
TEST(StatusProgress, CallsDoNothingWithoutAStatusBar)
{
    basApiProgress::ProgressShow(5);
    basApiProgress::ProgressNext();
    basApiProgress::ProgressLoop();
    basApiProgress::ProgressHide();
    SUCCEED();
}

TEST(StatusProgress, ShowNextHide)
{
    FakeStatusBar bar;
    const StatusProgressModel &m = bar.model;
    // A maximum of zero or below is raised to 1. The value starts at 0 and the bar becomes
    // visible.
    for (int32_t max : {0, -5}) {
        basApiProgress::ProgressShow(max);
        EXPECT_EQ(m.maximum(), 1);
        EXPECT_EQ(m.value(), 0);
        EXPECT_TRUE(m.visible());
    }
    basApiProgress::ProgressShow(3);
    // Five steps against a maximum of 3 stop at 3.
    for (int i = 0; i < 5; ++i)
        basApiProgress::ProgressNext();
    EXPECT_EQ(m.value(), 3); // more steps than announced stop at the maximum
    basApiProgress::ProgressHide();
    EXPECT_FALSE(m.visible());
    basApiProgress::ProgressHide(); // hiding a hidden bar changes nothing
    EXPECT_FALSE(m.visible());
    // Hiding changes only visibility; value and maximum stay as they were.
    EXPECT_EQ(m.value(), 3);
    EXPECT_EQ(m.maximum(), 3);
}

TEST(StatusProgress, LoopGoesBackAndForthWithRestAtTheEnds)
{
    FakeStatusBar bar;
    const int n = 3;
    basApiProgress::ProgressShow(n);
    std::vector<int> seen;
    // With n = 3, ten calls give 1, 2, 3, then 3 again as the call at the top only turns. Then
    // come 2, 1, 0, then 0 again while it turns forward, then 1, 2. Each end value appears twice.
    for (int i = 0; i < 2 * n + 4; ++i) {
        basApiProgress::ProgressLoop();
        seen.push_back(bar.model.value());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3, 2, 1, 0, 0, 1, 2}));

    // Next and Loop move the same value; Loop at the maximum only turns.
    basApiProgress::ProgressShow(2);
    basApiProgress::ProgressNext();
    basApiProgress::ProgressNext();
    // Two Next calls reach the maximum 2, so this Loop only flips the direction to backward. The
    // following Loop steps down to 1.
    basApiProgress::ProgressLoop();
    EXPECT_EQ(bar.model.value(), 2);
    EXPECT_FALSE(bar.model.forward());
    basApiProgress::ProgressLoop();
    EXPECT_EQ(bar.model.value(), 1);
    // A new show resets value and direction.
    basApiProgress::ProgressShow(4);
    EXPECT_EQ(bar.model.value(), 0);
    EXPECT_TRUE(bar.model.forward());
}

TEST_F(AnimationTest, KindsChooseTheirAnimations)
{
    const struct
    {
        int32_t kind;
        QString name;
    } cases[] = {{0, "gif_Extract"}, {1, "gif_Backup"}, {2, "gif_Compress"}, {3, "gif_Repair"},
                 {4, "gif_FunnyComputer"}, {5, "gif_Repair"}, {9, ""}, {-1, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The same instance is reused across cases; each StartAnimation restarts it with the new
        // kind.
        frmAnimation2 &w = frmAnimation2::instance();
        w.StartAnimation(c.kind, QStringLiteral("Cancel Data Backup"), QStringLiteral("Data Backup"), true);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Data Backup"));
        // Resource paths are ":/AniGif/" followed by the name. Kinds without an animation give an
        // empty string.
        EXPECT_EQ(w.animationResource(c.kind), c.name.isEmpty() ? QString() : ":/AniGif/" + c.name);
        if (c.name.isEmpty()) {
            EXPECT_EQ(w.movie(), nullptr); // shown without animation
        } else {
            ASSERT_NE(w.movie(), nullptr);
            EXPECT_TRUE(w.movie()->isValid());
            EXPECT_GE(w.movie()->frameCount(), 10);
            EXPECT_LE(w.movie()->frameCount(), 64);
            EXPECT_EQ(w.movie()->state(), QMovie::Running);
        }
    }
}

TEST_F(AnimationTest, HeightFollowsTheControls)
{
    frmAnimation2 &w = frmAnimation2::instance();
    w.StartAnimation(2, QStringLiteral("Cancel Data Compaction"), QStringLiteral("Compacting Data File"), true);
    // The animation is centred horizontally. The CD label, file label and Cancel button are
    // stacked below it in that order, and all fit inside the window height.
    const int gifBottom = w.uAniGif1()->geometry().bottom();
    EXPECT_EQ(w.uAniGif1()->x(), (w.width() - w.uAniGif1()->width()) / 2);
    EXPECT_GT(w.lblCD()->y(), gifBottom);
    EXPECT_GT(w.lblFiles()->y(), w.lblCD()->geometry().bottom());
    EXPECT_GT(w.btnCancel()->y(), w.lblFiles()->geometry().bottom());
    EXPECT_LE(w.btnCancel()->geometry().bottom(), w.height());
    EXPECT_EQ(w.minimumHeight(), w.height()); // the limiter keeps it at least h high
    // 4000 / 15 is 266 in integer division, so the window must end up lower than that.
    EXPECT_LT(w.height(), 4000 / 15);         // h is below the height set at load
}

TEST_F(AnimationTest, CancelOnlyOnYes)
{
    test::ScriptedMsgBox box;
    frmAnimation2 &w = frmAnimation2::instance();
    w.StartAnimation(0, QStringLiteral("Cancel Export!"), QStringLiteral("Export"), true);
    int requested = 0;
    QObject::connect(&w, &frmAnimation2::CancelRequested, [&] { ++requested; });
    // Answers are queued in order. No and Cancel leave the flag false and the button enabled; only
    // Yes sets the flag, disables the button and emits CancelRequested once.
    box.answer(ResultNo);
    box.answer(ResultCancel);
    w.btnCancel()->click();
    w.btnCancel()->click();
    EXPECT_FALSE(w.Cancel());
    EXPECT_TRUE(w.btnCancel()->isEnabled());
    box.answer(ResultYes);
    w.btnCancel()->click();
    EXPECT_TRUE(w.Cancel());
    EXPECT_FALSE(w.btnCancel()->isEnabled());
    EXPECT_EQ(requested, 1);
    ASSERT_EQ(box.asked.size(), 3u);
    // The question uses the cancel text given to StartAnimation, three buttons, a 14-point font
    // and no checkbox.
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Cancel Export!"));
    EXPECT_EQ(box.asked[0].style, YesNoCancel);
    EXPECT_EQ(box.asked[0].fontSize, 14);
    EXPECT_TRUE(box.asked[0].checkCaption.isEmpty());

    // The next start loads a fresh window with Cancel cleared.
    frmAnimation2::Unload();
    EXPECT_FALSE(frmAnimation2::isLoaded());
    frmAnimation2::instance().StartAnimation(0, QStringLiteral("Cancel Export!"), QStringLiteral("Export"), true);
    // After Unload, instance() builds a new window, so Cancel starts false and InProcess is true
    // again.
    EXPECT_FALSE(frmAnimation2::instance().Cancel());
    EXPECT_TRUE(frmAnimation2::instance().InProcess());
}

TEST_F(AnimationTest, ClosingByTheFrameActsAsCancel)
{
    test::ScriptedMsgBox box;
    frmAnimation2 &w = frmAnimation2::instance();
    w.StartAnimation(1, QStringLiteral("Cancel Data Backup"), QStringLiteral("Data Backup"), true);
    box.answer(ResultNo);
    // Closing the frame asks the same question as the button. The window stays visible whatever
    // the answer.
    w.close();
    EXPECT_TRUE(w.isVisible()); // the work never runs on unseen
    EXPECT_FALSE(w.Cancel());
    box.answer(ResultYes);
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Cancel());
    EXPECT_EQ(box.asked.size(), 2u);
}

TEST_F(AnimationTest, WorkThatCannotBeCancelled)
{
    test::ScriptedMsgBox box;
    frmAnimation2 &w = frmAnimation2::instance();
    // Passing false hides Cancel. Closing the frame then asks nothing and sets nothing.
    w.StartAnimation(5, QStringLiteral("Cancel Data Upgrade"), QStringLiteral("Upgrade Data Files"), false);
    EXPECT_TRUE(w.btnCancel()->isHidden());
    const int filesBottom = w.lblFiles()->geometry().bottom();
    EXPECT_GT(w.height() - filesBottom, w.btnCancel()->height()); // its place stays
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.Cancel());
    EXPECT_TRUE(box.asked.empty());
}

TEST_F(AnimationTest, WorkingLoopStopsAtTheNextPoll)
{
    test::ScriptedMsgBox box;
    FakeStatusBar bar;
    frmAnimation2 &w = frmAnimation2::instance();
    w.StartAnimation(2, QStringLiteral("Cancel Data Merge"), QStringLiteral("Merging Data File"), true);
    basApiProgress::ProgressShow(10);
    int done = 0;
    for (int item = 0; item < 10; ++item) {
        w.setLabelFile(QStringLiteral("item %1").arg(item));
        basApiProgress::ProgressNext();
        ++done;
        // The click happens during item 3, after that item's step. The poll after processEvents
        // sees the flag and breaks, so four items are done and the bar shows 4.
        if (item == 3) { // the user presses Cancel while the work yields
            box.answer(ResultYes);
            w.btnCancel()->click();
        }
        QCoreApplication::processEvents();
        if (w.Cancel())
            break;
    }
    basApiProgress::ProgressHide();
    w.hide();
    frmAnimation2::Unload();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(bar.model.value(), 4);
    EXPECT_FALSE(bar.model.visible());
}

TEST_F(AnimationTest, LongTextIsShortenedInTheMiddle)
{
    frmAnimation2 &w = frmAnimation2::instance();
    w.StartAnimation(0, QStringLiteral("Cancel"), QStringLiteral("Export"), true);
    // Twelve repeats make the path too long for the label, so it is shortened in the middle. The
    // start and end are kept, and the full path goes to the tooltip.
    const QString path = QStringLiteral("/media/cdrom/") + QStringLiteral("very long folder name/").repeated(12) +
                         QStringLiteral("last file.txt");
    w.setLabelFile(path);
    const QString shown = w.LabelFile();
    EXPECT_LT(shown.size(), path.size());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/media/cdrom/")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("last file.txt")));
    EXPECT_EQ(w.lblFiles()->toolTip(), path);
    // A short text is shown whole and gets no tooltip.
    w.setLabelCd(QStringLiteral("Disc 1"));
    EXPECT_EQ(w.LabelCd(), QStringLiteral("Disc 1"));
    EXPECT_TRUE(w.lblCD()->toolTip().isEmpty());
}

TEST_F(AnimationTest, ResetFontsTakesTheUiFont)
{
    services::setUiFontName(QStringLiteral("DejaVu Serif"));
    frmAnimation2 &w = frmAnimation2::instance();
    // The point size is read before StartAnimation, to show that only the family changes.
    const int size = w.lblCD()->font().pointSize();
    w.StartAnimation(0, QStringLiteral("Cancel"), QStringLiteral("Export"), true);
    // The name is cleared after StartAnimation has applied it, so the asserts check fonts already
    // set on the widgets.
    services::setUiFontName(QString());
    EXPECT_EQ(w.lblCD()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(w.btnCancel()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(w.lblCD()->font().pointSize(), size);
}
