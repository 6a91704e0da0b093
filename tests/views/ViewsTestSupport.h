#pragma once
// Catalogues built by the views' tests: categories, media of each kind with
// their directories (in the pre-order a scan writes) and files; a stand-in
// for the main window's pop-up menus.

#include "shellbase/CommandState.h"
#include "shellbase/PopupMenus.h"
#include "support/TestSupport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class classData;

namespace zz::test {

struct FileSpec
{
    QString name;
    double size = 0;
    double date = 0;
    int32_t attr = 32;
    QString notes;
    QString trackLength; // audio tracks
    QString extra;       // further extra parts
    std::vector<std::pair<QString, QString>> zipEntries; // (folder, name) of a listed zip
};

struct DirSpec
{
    QString path; // parent path as the scan stores it ("\\", "\\Photos\\")
    QString name; // empty for a medium's root
    std::vector<FileSpec> files;
    double size = 0;
    double date = 0;
};

struct MediumSpec
{
    QString name;
    int32_t category = 0;
    int32_t mediaType = 5; // stored type: 5 CD-ROM, 3 fixed (folder), 105 audio CD
    std::vector<DirSpec> dirs;
    QString notes;
    double totalSize = 0;
    QString extra;
    QString label; // the system label
};

int32_t addCategory(classData &d, const QString &name, int32_t parent);
int32_t addMedium(classData &d, const MediumSpec &m);

// Stands in for the main window's pop-up menus: records the menus shown.
class RecordingPopupMenus : public zz::IPopupMenus
{
public:
    RecordingPopupMenus() { zz::setPopupMenus(this); }
    ~RecordingPopupMenus() override { zz::setPopupMenus(nullptr); }
    void popupMenu(const QString &menu, const QPoint &) override { shown << menu; }
    void setItemVisible(const QString &, bool) override {}
    void setItemEnabled(const QString &, bool) override {}
    void setItemChecked(const QString &, bool) override {}
    bool itemChecked(const QString &) const override { return false; }
    QStringList shown;
};

// The main window's gate as it stands while another command is under way:
// it holds what may wait and refuses what may not, and runs nothing.
class BusyGate : public zz::ICommandGate
{
public:
    BusyGate() { zz::setCommandGate(this); }
    ~BusyGate() override { zz::setCommandGate(nullptr); }
    bool run(QObject *context, const std::function<void()> &command, zz::WhenBusy whenBusy) override
    {
        if (whenBusy == zz::WhenBusy::Hold)
            held.push_back({context, command});
        else
            ++refused;
        return false;
    }
    std::vector<std::pair<QObject *, std::function<void()>>> held;
    int refused = 0;
};

class ViewsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    SandboxDir sandbox;
    QString path;
};

} // namespace zz::test
