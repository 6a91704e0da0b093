// Pictures of the service windows for a person to look at. Runs only when
// ZZ_SCREENSHOT_DIR names the folder to write them to (scripts/screenshot-services).
#include "services/MsgBoxService.h"
#include "services/frmAnimation2.h"
#include "services/frmMsgBox2.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QMovie>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

QString shotDir()
{
    // An empty result when the variable is unset makes the test skip.
    return qEnvironmentVariable("ZZ_SCREENSHOT_DIR");
}

void save(QWidget &w, const QString &name)
{
    // Pending events are handled so layout and painting settle before the grab. A failed save,
    // such as one into an unwritable folder, fails the test with the path.
    QCoreApplication::processEvents();
    const QString path = QDir(shotDir()).filePath(name);
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

} // namespace

TEST(Screenshot, ServiceWindows)
{
    if (shotDir().isEmpty())
        GTEST_SKIP() << "set ZZ_SCREENSHOT_DIR to write the pictures";
    // mkpath also creates any missing parent folders.
    QDir().mkpath(shotDir());
    {
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, zz::YesNoCancel);
        // The text is laid out as two lines, with a checkbox below. The second picture shows an
        // input field instead.
        QLabel *l = w.AddLabel(QStringLiteral("The catalog has been changed.\r\nDo you want to save the changes "
                                              "before you close it?"));
        QFont f = l->font();
        f.setPointSize(12);
        l->setFont(f);
        w.AddCheckbox(QStringLiteral("Don't show this confirmation message"), false);
        w.show();
        save(w, QStringLiteral("msgbox-checkbox.png"));
    }
    {
        frmMsgBox2 w;
        basMsgBox::DefineButtons(w, zz::OkCancel);
        QLabel *l = w.AddLabel(QStringLiteral("Please enter your e-mail address (optional):"));
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
        w.AddTextBox(QStringLiteral("ann@example.org"));
        w.setOuterWidth(6000);
        w.show();
        save(w, QStringLiteral("msgbox-input.png"));
    }
    {
        frmAnimation2 &w = frmAnimation2::instance();
        w.StartAnimation(1, QStringLiteral("Cancel Data Backup"), QStringLiteral("Data Backup"), true);
        w.setLabelCd(QStringLiteral("Holiday Photos 2009"));
        w.setLabelFile(QStringLiteral("/media/cdrom/Photos/2009/Summer/Beach/very long folder name/DSC01234.JPG"));
        // The window can have no movie when the resource fails to load, so the frame jump is
        // guarded.
        if (w.movie())
            w.movie()->jumpToFrame(5);
        save(w, QStringLiteral("progress-window.png"));
        // Releases the shared window so later tests in the same run start with none loaded.
        frmAnimation2::Unload();
    }
}
