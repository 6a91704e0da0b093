// The scan window: captions, the Cancel question and its answers, and the
// close box refusing to end a running scan.

#include "MemoryCatalog.h"
#include "ScanFixtures.h"
#include "support/TestSupport.h"

#include "controls/uAniGif.h"
#include "platform/ProgramEnd.h"
#include "scan/frmAnimation.h"
#include "services/ServiceHooks.h"
#include "store/StoreHost.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace zz::scan;

namespace
{

struct WindowFixture {
    zz::test::SandboxDir box;
    zz::test::ScriptedMsgBox msg;
    scanfix::MemoryCatalog cat;
    scanfix::FakeVolume vol;
    frmAnimation form { cat, vol };
    ScanOptions opt;

    WindowFixture()
    {
        vol.root = box.path();
        for (int i = 0; i < 5; ++i) {
            scanfix::makeDir(box.file(QString("tree/d%1").arg(i)));
            scanfix::writeFile(box.file(QString("tree/d%1/f.txt").arg(i)), "x");
        }
        opt.strPath = box.file("tree");
        opt.strFileInclude = "*.*";
        form.engine().setPumpInterval(0);
    }
};

} // namespace

TEST(ScanWindow, CaptionsAndFixedHeight)
{
    WindowFixture fx;
    EXPECT_EQ(fx.form.windowTitle(), "Processing Directories !! Please Wait");
    EXPECT_EQ(fx.form.btnCancel->text(), "Cancel");
    EXPECT_EQ(fx.form.Label1->text(), "");
    EXPECT_EQ(fx.form.minimumHeight(), fx.form.maximumHeight());
    EXPECT_GE(fx.form.minimumWidth(), 233);
    // The busy animation is loaded from the program's resources and runs.
    EXPECT_TRUE(fx.form.aniGif->model().elementCount() > 1 && fx.form.aniGif->isPlaying());
}

TEST(ScanWindow, CancelAskedNoGoesOnYesStops)
{
    struct Case {
        std::vector<int32_t> answers;
        bool cancelled;
    };
    const Case cases[] = {
        { { zz::ResultNo }, false },
        { { zz::ResultCancel }, false },
        { { zz::ResultNo, zz::ResultYes }, true },
    };
    for (const Case &c : cases) {
        WindowFixture fx;
        for (int32_t a : c.answers)
            fx.msg.answer(a);
        size_t clicks = 0;
        // The user presses Cancel while the walk runs (from inside the message loop).
        ScanEngine::Host host { [](const QString &) {}, [](const QString &) {},
            [&] {
                if (zz::lScanInProgress && clicks < c.answers.size()) {
                    ++clicks;
                    fx.form.btnCancel->click();
                }
            } };
        fx.form.engine().setHost(host);
        fx.form.SetVars(fx.opt);
        const int32_t id = fx.form.ScanCd();
        ASSERT_EQ(fx.msg.asked.size(), c.answers.size());
        EXPECT_EQ(fx.msg.asked[0].prompt, "Are You Sure You Want To Cancel !!");
        EXPECT_EQ(fx.msg.asked[0].style, zz::YesNoCancel);
        EXPECT_EQ(fx.msg.asked[0].fontSize, 14);
        EXPECT_EQ(id == 0, c.cancelled);
        EXPECT_EQ(fx.cat.chain.empty(), c.cancelled);
        EXPECT_EQ(!fx.form.btnCancel->isEnabled(), c.cancelled);
        EXPECT_FALSE(fx.form.isVisible());
    }
}

TEST(ScanWindow, CloseBoxNeverEndsARunningScan)
{
    WindowFixture fx;
    fx.msg.answer(zz::ResultNo);
    bool closedOnce = false, acceptedDuringScan = true;
    fx.form.engine().setHost({ {}, {}, [&] {
                                  if (zz::lScanInProgress && !closedOnce) {
                                      closedOnce = true;
                                      QCloseEvent ev;
                                      QCoreApplication::sendEvent(&fx.form, &ev);
                                      acceptedDuringScan = ev.isAccepted();
                                  }
                              } });
    fx.form.SetVars(fx.opt);
    EXPECT_GT(fx.form.ScanCd(), 0);
    EXPECT_TRUE(closedOnce);
    EXPECT_FALSE(acceptedDuringScan);
    EXPECT_EQ(fx.msg.asked.size(), 1u);
}

TEST(ScanWindow, DefaultInstanceIsFreshForEachScan)
{
    zz::test::SandboxDir box;
    zz::CatalogPath = box.file("Zozivo.cd");
    scanfix::makeDir(box.file("tree"));
    scanfix::writeFile(box.file("tree/a.txt"), "a");
    frmAnimation *first = &frmAnimation::instance();
    EXPECT_EQ(first, &frmAnimation::instance());
    ScanOptions o;
    o.strPath = box.file("tree");
    o.strFileInclude = "*.*";
    first->SetVars(o);
    EXPECT_GT(first->ScanCd(), 0);
    QPointer<frmAnimation> old(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    frmAnimation &second = frmAnimation::instance();
    second.SetVars(o);
    EXPECT_GT(second.ScanCd(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zz::CatalogPath.clear();
}

// The scan window shows over the middle of the main window, wherever that
// is on the screen.
TEST(ScanWindow, ShowsOverTheMainWindow)
{
    QWidget main;
    main.setGeometry(500, 300, 900, 700);
    main.show();
    zz::services::setMainWindow(&main);
    WindowFixture fx;
    QPoint centreDuringScan;
    fx.form.engine().setHost({ {}, {}, [&] {
                                  if (zz::lScanInProgress && centreDuringScan.isNull())
                                      centreDuringScan = fx.form.frameGeometry().center();
                              } });
    fx.form.SetVars(fx.opt);
    EXPECT_GT(fx.form.ScanCd(), 0);
    zz::services::setMainWindow(nullptr);
    const QPoint off = centreDuringScan - main.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << centreDuringScan.x() << "," << centreDuringScan.y();
}

TEST(ScanWindow, ProgressShowsThePathsBeingRead)
{
    // The sandbox stands for a mount point: the stored paths run from it,
    // and the window shows each as the system names it.
    WindowFixture fx;
    for (const QString &name : { QString("x\\y"), QString("日本語 café") }) {
        scanfix::makeDir(fx.box.file("tree/d0/" + name));
        scanfix::writeFile(fx.box.file("tree/d0/" + name + "/f\\g.txt"), "x");
    }
    // A long path is cut in the middle, its whole text kept in the tooltip.
    auto whole = [](const QLabel *l) { return l->toolTip().isEmpty() ? l->text() : l->toolTip(); };
    const ScanEngine::Host window = fx.form.engine().host();
    QStringList reported, shown;
    fx.form.engine().setHost({ [&](const QString &t) {
                                  reported << t;
                                  window.label1(t);
                                  shown << whole(fx.form.Label1);
                              },
        window.label2, window.pump });
    fx.form.SetVars(fx.opt);
    EXPECT_GT(fx.form.ScanCd(), 0);
    EXPECT_EQ(shown, reported);
    const QString tree = fx.box.file("tree");
    for (const QString &t : { tree + "/d0/x\\y/f\\g.txt", tree + "/d0/日本語 café/f\\g.txt", tree + "/d3/f.txt" })
        EXPECT_TRUE(reported.contains(t)) << t.toStdString() << "\nin: " << reported.join('\n').toStdString();
    for (const QString &t : reported)
        EXPECT_TRUE(t.startsWith(tree + "/") && QFileInfo::exists(t)) << t.toStdString();
}

// A stop asked at any moment while the scan window shows keeps nothing:
// the window is gone before the medium is kept, and an end whose signal
// came while the walk let no events in (no window turn to carry its Stop)
// still stops the scan.
TEST(ScanWindow, TheWindowGoesBeforeTheMediumIsKeptAndAnEndUntilThenKeepsNothing)
{
    struct WatchedCatalog : scanfix::MemoryCatalog {
        QWidget *window = nullptr;
        int shownAtCommit = -1;
        int32_t dirsUntilEnd = -1; // the end comes with this many folders' totals
        void updateDirSize(
            int32_t cdId, int32_t dirId, double size, int32_t d, int32_t f, int32_t direct) override
        {
            MemoryCatalog::updateDirSize(cdId, dirId, size, d, f, direct);
            if (dirsUntilEnd > 0 && --dirsUntilEnd == 0)
                zz::setProgramEnding();
        }
        void commitCd(int32_t cdId) override
        {
            shownAtCommit = window->isVisible() ? 1 : 0;
            MemoryCatalog::commitCd(cdId);
        }
    };
    for (const bool ending : { false, true }) {
        SCOPED_TRACE(ending ? "the end asked with the root's totals" : "no end");
        zz::test::SandboxDir box;
        scanfix::FakeVolume vol;
        vol.root = box.path();
        for (int i = 0; i < 5; ++i) {
            scanfix::makeDir(box.file(QString("tree/d%1").arg(i)));
            scanfix::writeFile(box.file(QString("tree/d%1/f.txt").arg(i)), "x");
        }
        WatchedCatalog cat;
        frmAnimation form { cat, vol };
        cat.window = &form;
        // No yield at all: nothing but the flag the signal's handler sets
        // can carry the end.
        form.engine().setPumpInterval(1000000);
        form.engine().setReadThreads(0);
        bool shownDuringWalk = false;
        form.engine().setHost({ {}, {}, [&] { shownDuringWalk = shownDuringWalk || form.isVisible(); } });
        if (ending)
            cat.dirsUntilEnd = 6; // five folders, then the root
        ScanOptions opt;
        opt.strPath = box.file("tree");
        opt.strFileInclude = "*.*";
        form.SetVars(opt);
        const int32_t id = form.ScanCd();
        zz::setProgramEnding(false);
        EXPECT_TRUE(shownDuringWalk);
        EXPECT_FALSE(form.isVisible());
        if (ending) {
            EXPECT_EQ(id, 0);
            EXPECT_TRUE(cat.chain.empty());
            EXPECT_EQ(cat.shownAtCommit, -1);
        } else {
            EXPECT_GT(id, 0);
            EXPECT_EQ(cat.chain, std::vector<int32_t> { id });
            EXPECT_EQ(cat.shownAtCommit, 0);
        }
    }
}
