// Two windows of the real program, in two processes, searching the same
// catalogue: one window's search never waits for the other's reading, in
// whichever order they opened it (the first holds it for changes, the
// second views it).

#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "support/TestSupport.h"
#include "RealProgram.h"
#include "RealProgramHome.h"
#include "SearchCatalogue.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Shared with the gate's tests, which hold such a search in its middle.
void zz::test::makeSearchCatalogue(const QString &path, int media, int files)
{
    zz::CatalogPath = path;
    for (int m = 0; m < media; ++m) {
        classData d;
        CdTransfer cd;
        cd.Name = QStringLiteral("Disc %1").arg(m);
        cd.Label = cd.Name;
        cd.BasePath = QStringLiteral("/media/d%1").arg(m);
        cd.MediaType = 3;
        cd.TypeExt = 3;
        cd.NumOfFiles = files;
        cd.NumOfSubdirs = 1;
        const int32_t cdId = basClasses::recCdAppend(d, cd);
        DirTransfer dt;
        dt.Name = QStringLiteral("dir");
        dt.Path = QStringLiteral("\\");
        basClasses::recDirAppend(d, dt);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int i = 0; i < files; ++i) {
            FileTransfer ft;
            ft.Name = QStringLiteral("%1 file %2.txt").arg(i % 97 == 0 ? "photo" : "plain").arg(i);
            ft.Size = 1234;
            ft.Attr = 32;
            basClasses::recFileAppend(d, ft);
        }
        dir.GetFileAppendFinish();
        d.GetCdCommit(cdId);
    }
    zz::CatalogPath.clear();
}

// One window's search held in the middle of a slice of reading (its read of
// a page waits; a viewing window's view holds its lock meanwhile): a search
// in another window runs to its end, whether the held one is the window
// that holds the catalogue for changes or one that views it, and when both
// view it (a third window holding it for changes). All then end as
// File > Exit ends them.
TEST(TwoWindowsSearching, ASearchEndsWhileTheOtherWindowsSearchIsInTheMiddleOfItsReading)
{
    zz::test::SandboxDir sandbox;
    const QString homes[] = {sandbox.file(QStringLiteral("first")), sandbox.file(QStringLiteral("second")),
                             sandbox.file(QStringLiteral("third"))};
    for (const QString &home : homes)
        zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("big.cd"));
    zz::test::makeSearchCatalogue(catalogue, 2, 20000);
    const QByteArray hits = "searched " + QByteArray::number(2 * ((20000 + 96) / 97));
    // The windows searching, by the order they opened the catalogue in.
    const struct
    {
        const char *what;
        int windows, held, other;
    } cases[] = {
        {"the window holding it for changes held", 2, 0, 1},
        {"the viewing window held", 2, 1, 0},
        {"both viewing", 3, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<RealProgram>> windows;
        for (int i = 0; i < c.windows; ++i) {
            windows.push_back(std::make_unique<RealProgram>(homes[i], Start{{catalogue}, false}));
            // Why it opens for viewing is told as the window opens it.
            if (i > 0) {
                EXPECT_TRUE(windows.back()->said("box").contains("for viewing"));
                windows.back()->step("enter");
            }
            ASSERT_TRUE(windows.back()->up());
        }
        RealProgram &held = *windows[size_t(c.held)];
        RealProgram &other = *windows[size_t(c.other)];
        for (RealProgram *p : {&held, &other})
            p->step("open mnuCdSearch");
        ASSERT_TRUE(held.ask("holdread", "armed"));
        ASSERT_TRUE(held.ask("search photo", "searching"));
        ASSERT_TRUE(held.ask("readheld", "read held"));
        ASSERT_TRUE(other.ask("search photo", "searching"));
        EXPECT_EQ(other.said("searched"), hits) << other.howItIs();
        held.step("go");
        EXPECT_EQ(held.said("searched"), hits) << held.howItIs();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            ASSERT_TRUE((*it)->ask("idle", "idle"));
            (*it)->step("exit");
            EXPECT_TRUE((*it)->endedInOrder());
        }
    }
}
