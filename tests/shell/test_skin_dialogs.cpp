// Every skinned dialog keeps its controls inside the client area the skin's
// frame leaves it, under each built-in skin: nothing hides under the caption
// band or the borders, and no empty menu band lies between its title and
// its controls.

#include "support/TestSupport.h"

#include "export/SearchExport.h"
#include "export/frmExport.h"
#include "export/frmExport_Search.h"
#include "export/report/frmPreviewOptions.h"
#include "export/report/frmPrint.h"
#include "properties/frmCategorySelect.h"
#include "properties/frmIconSelect.h"
#include "properties/frmProperties.h"
#include "scan/cd/frmEjectCd.h"
#include "scan/frmAnimation.h"
#include "scan/frmChangeBaseCd.h"
#include "scan/frmScan.h"
#include "services/ModalRunner.h"
#include "services/frmAnimation2.h"
#include "services/frmPassword.h"
#include "shell/frmOptions.h"
#include "shell/frmSplash.h"
#include "shell/frmTip.h"
#include "shellbase/ProgramSettings.h"
#include "skins/SkinEngine.h"
#include "skins/basSkin.h"
#include "skins/cSkinDefinition.h"
#include "skins/frmSkinSelect.h"
#include "store/StoreHost.h"
#include "views/frmZipViewer.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Shows the dialog and hands it, on screen, to the check.
using Check = std::function<void(QWidget &)>;
struct DialogCase {
    const char *name;
    std::function<void(const Check &)> show;
};

template <class T, class... Args> void shown(const Check &check, Args... args)
{
    T w(args...);
    static_cast<QWidget &>(w).show(); // some dialogs hide show() behind their own
    check(w);
}

const DialogCase kDialogs[] = {
    {"frmOptions", [](const Check &c) { shown<frmOptions>(c); }},
    {"frmPreviewOptions", [](const Check &c) { shown<zz::report::frmPreviewOptions>(c); }},
    {"frmPassword", [](const Check &c) { shown<frmPassword>(c); }},
    {"frmExport", [](const Check &c) { shown<frmExport>(c); }},
    {"frmPrint", [](const Check &c) { shown<zz::report::frmPrint>(c, 0, int16_t(1), int16_t(3)); }},
    {"frmAnimation",
        [](const Check &c) {
            frmAnimation &w = frmAnimation::instance();
            w.show();
            c(w);
            w.hide();
        }},
    {"frmAnimation2",
        [](const Check &c) {
            frmAnimation2::instance().StartAnimation(1, QStringLiteral("Stop?"), QStringLiteral("Scanning"), true);
            c(frmAnimation2::instance());
            frmAnimation2::Unload();
        }},
    {"frmIconSelect", [](const Check &c) { shown<zz::props::frmIconSelect>(c); }},
    {"frmProperties", [](const Check &c) { shown<zz::props::frmProperties>(c); }},
    {"frmEjectCd", [](const Check &c) { shown<frmEjectCd>(c); }},
    {"frmCategorySelect", [](const Check &c) { shown<zz::props::frmCategorySelect>(c); }},
    {"frmExport_Search", [](const Check &c) { shown<frmExport_Search>(c, zz::exp::SearchExportData{}); }},
    {"frmChangeBaseCd", [](const Check &c) { shown<frmChangeBaseCd>(c); }},
    {"frmScan", [](const Check &c) { shown<frmScan>(c); }},
    {"frmAbout", [](const Check &c) { shown<frmAbout>(c, QStringLiteral("2.1.4")); }},
    {"frmZipViewer", [](const Check &c) { shown<frmZipViewer>(c, 0); }},
    {"frmTip", [](const Check &c) { shown<frmTip>(c, QStringLiteral("none.tip")); }},
    {"frmSkinSelect",
        [](const Check &c) {
            // Wears the skin it previews, the current one to begin with.
            zz::ScopedModalDriver driver([&](QDialog &d) { c(d); });
            QString name = zz::ProgramSettings.SkinName;
            bool enabled = true;
            frmSkinSelect::SelectSkin(name, enabled);
        }},
};

// The direct children that stick out of the client area, by name.
QStringList outsiders(QWidget &dialog)
{
    const QRect client = dialog.contentsRect();
    QStringList out;
    for (QWidget *child : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisibleTo(&dialog) || child->objectName() == QLatin1String("skinFrame")
            || qobject_cast<QMenuBar *>(child) || child->geometry().isEmpty())
            continue;
        if (!client.contains(child->geometry()))
            out << QStringLiteral("%1 %2 at (%3,%4 %5x%6)")
                       .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName())
                       .arg(child->x()).arg(child->y()).arg(child->width()).arg(child->height());
    }
    return out;
}

struct SkinDialogs : ::testing::TestWithParam<const char *> {
    zz::test::SandboxDir dir;
    zz::test::ScriptedMsgBox box;
    void TearDown() override
    {
        zz::skin::SkinEngine::instance().detachAll();
        zz::ProgramSettings.SkinLoaded = false;
        zz::ProgramSettings.SkinBorderWidth = 0;
        zz::ProgramSettings.SkinBorderHeight = 0;
    }
};

} // namespace

TEST_P(SkinDialogs, EveryControlLiesInsideTheFrame)
{
    zz::ProgramSettings.SkinName = QString::fromLatin1(GetParam());
    ASSERT_TRUE(basSkin::LoadSkin(zz::ProgramSettings.SkinName));
    zz::skin::SkinEngine::instance().watchDialogs();
    zz::CatalogPath = dir.file("Zozivo.cd");
    for (const DialogCase &c : kDialogs) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        c.show([&](QWidget &dialog) {
            checked = true;
            QApplication::processEvents();
            // The frame must be in place; a dialog that is not skinned at all
            // would pass trivially.
            EXPECT_GT(dialog.contentsRect().top(), 0);
            const QRect r = dialog.contentsRect();
            // Right under the title: a dialog has no menu band below it.
            EXPECT_LT(r.top(), basSkin::CurrentSkin().MenuPosY());
            EXPECT_EQ(outsiders(dialog).join(QStringLiteral("; ")).toStdString(), "")
                << "client area " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        });
        EXPECT_TRUE(checked);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInSkins, SkinDialogs, ::testing::Values("____1111____", "____2222____"),
    [](const auto &info) { return std::string(info.param).substr(4, 4) == "1111" ? "One" : "Two"; });
