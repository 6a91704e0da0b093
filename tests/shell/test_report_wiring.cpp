// The print-preview command reaches the report options through the parts
// the program plugs in at start-up.
#include "export/report/frmPreviewOptions.h"
#include "services/ModalRunner.h"
#include "shell/ProgramParts.h"
#include "shell/ShellInterfaces.h"
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

TEST(ReportWiring, PreviewCommandOpensTheReportOptions)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    // Plugs in the program's parts; without it subsystems().reportPreview stays null and the
    // assertion stops the test.
    zz::installProgramParts(nullptr);
    ASSERT_NE(zz::shell::subsystems().reportPreview, nullptr);
    QString caption;
    // Starts true, so the last check fails if no frmPreviewOptions ever reaches the driver.
    bool directoryOffered = true;
    {
        // Answers only the modal dialogs opened while it is in scope, and rejects each one so that
        // the call below returns.
        zz::ScopedModalDriver driver([&](QDialog &d) {
            caption = d.windowTitle();
            if (auto *options = qobject_cast<zz::report::frmPreviewOptions *>(&d))
                directoryOffered = options->optStartFrom(1)->isEnabled();
            d.reject();
        });
        zz::shell::subsystems().reportPreview->AskPreviewOptions(-1, -1, -1, QString());
    }
    EXPECT_EQ(caption, QStringLiteral("Preview Options"));
    EXPECT_FALSE(directoryOffered);
    // Undoes the wiring and the path so that later tests start from nothing.
    zz::shell::resetSubsystems();
    zz::CatalogPath.clear();
}
