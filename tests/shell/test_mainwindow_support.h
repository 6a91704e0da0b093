/*
 * Test doubles for the main window's shell subsystems, so a test can check which calls the window
 * made and in what order. Most fake methods append an entry to the process-wide callLog() list:
 * views prefix it with their object name, the search window with "frmSearch.", and the services
 * write bare entries. PluggedSubsystems installs the fakes in the shell's subsystems() registry
 * and clears the log, so a test constructs it before the main window and reads callLog()
 * afterwards. ScriptedFileDialogs works alongside it, registering itself as the common-dialog
 * provider for its lifetime.
 */
#pragma once
// Fakes of the subsystems the main window reaches, each writing what it was
// asked into one shared log, and a file-dialog answerer.

#include "services/CommonDialogs.h"
#include "shell/ShellInterfaces.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <deque>

namespace zz::test
{

// A function-local static in an inline function gives one list for the whole test binary. It
// survives from test to test until something clears it, which PluggedSubsystems does on
// construction.
inline QStringList &callLog()
{
    static QStringList log;
    return log;
}

// Shared body for both view kinds; entries carry the name given here, so FakeStandardView's
// SaveSettings logs "frmBrowseCD.SaveSettings".
template <class Base> class FakeView : public Base
{
public:
    explicit FakeView(const QString &name)
        : m_name(name)
        , m_window(new QWidget)
    {
        m_window->setObjectName(name);
    }
    // The window has no parent when created. QPointer becomes null if the widget is destroyed
    // elsewhere (for example by a parent it was given), and deleting null does nothing, so the
    // widget is never freed twice.
    ~FakeView() override { delete m_window.data(); }
    QWidget *window() override { return m_window; }
    void RefillListCds(int32_t cdId, bool flag) override { log(QStringLiteral("RefillListCds")); }
    void SaveSettings() override { log("SaveSettings"); }
    int32_t MainMenu_CdAdd(bool noScan, const QString &folder) override
    {
        // For noScan true and folder "D:" the entry is "MainMenu_CdAdd(True,D:)"; with an empty
        // folder the comma is dropped, giving "MainMenu_CdAdd(False)". The call always returns 0.
        log(QStringLiteral("MainMenu_CdAdd(%1%2)")
                .arg(noScan ? "True" : "False", folder.isEmpty() ? QString() : "," + folder));
        return 0;
    }
    void MainMenu_CdDelete() override { log("MainMenu_CdDelete"); }
    void MainMenu_CdRescan() override { log("MainMenu_CdRescan"); }
    void PropertiesMainMenu() override { log("PropertiesMainMenu"); }
    void ResetFonts() override { log("ResetFonts"); }
    void RestoreDefaults() override { log("RestoreDefaults"); }
    void RefillBackgrounds(bool) override { }

protected:
    void log(const QString &what) { callLog() << m_name + "." + what; }
    QString m_name;
    QPointer<QWidget> m_window;
};

class FakeStandardView : public FakeView<zz::shell::IStandardView>
{
public:
    FakeStandardView()
        : FakeView(QStringLiteral("frmBrowseCD"))
    {
    }
    void ClearDisplay() override { }
    void PropertiesListItem() override { log("PropertiesListItem"); }
    void PropertiesTreeItem() override { log("PropertiesTreeItem"); }
    void TreeView1_DblClick() override { log("TreeView1_DblClick"); }
    // Reports no selected CD, so code that acts on a selection sees nothing to act on.
    std::optional<zz::shell::ViewNode> selectedCd() override { return std::nullopt; }
    std::optional<zz::shell::ViewNode> selectedTreeNode(int32_t &) override { return std::nullopt; }
};

class FakeExplorerView : public FakeView<zz::shell::IExplorerView>
{
public:
    FakeExplorerView()
        : FakeView(QStringLiteral("frmBrowse2"))
    {
    }
    void SwitchListViewModes() override { log("SwitchListViewModes"); }
    void popMenuTreeLaunch() override { log("popMenuTreeLaunch"); }
    void popMenuTreeAdd() override { log("popMenuTreeAdd"); }
    void popMenuTreeDelete() override { log("popMenuTreeDelete"); }
    void popMenuTreeRename() override { log("popMenuTreeRename"); }
    void popMenuTreeProperties() override { log("popMenuTreeProperties"); }
    void popMenuListLaunch() override { log("popMenuListLaunch"); }
    void popMenuListDelete() override { log("popMenuListDelete"); }
    void popMenuListRename() override { log("popMenuListRename"); }
    void popMenuListProperties() override { log("popMenuListProperties"); }
    int32_t ListFocused() override { return listFocused; }
    std::optional<zz::shell::ViewNode> selectedListRow() override { return std::nullopt; }
    std::vector<zz::shell::ViewNode> selectedTreeChain() override { return treeChain; }
    void setRootNode(const QString &, const QString &) override { }
    // These are static because the window creates its views through the factory lambdas and the
    // test never holds the instance; a test sets them beforehand. PluggedSubsystems never resets
    // them, so a value a test sets is still there in later tests.
    static inline int32_t listFocused = 0;
    static inline std::vector<zz::shell::ViewNode> treeChain;
};

class FakeSearch : public zz::shell::ISearchWindow
{
public:
    FakeSearch()
        : m_window(new QWidget)
    {
    }
    ~FakeSearch() override { delete m_window.data(); }
    QWidget *window() override { return m_window; }
    // Settings, font and default calls are not logged here, unlike the views.
    void SaveSettings() override { }
    void ResetFonts() override { }
    void RestoreDefaults() override { }
    // An id of 3 logs "frmSearch.SetStartupCategory(3)".
    void SetStartupCategory(int32_t id) override { log(QStringLiteral("SetStartupCategory(%1)").arg(id)); }
    void popSearchProperties_Click() override { log("popSearchProperties_Click"); }
    void popSearchSyncDefault_Click() override { log("popSearchSyncDefault_Click"); }
    void popSearchSyncExplorer_Click() override { log("popSearchSyncExplorer_Click"); }
    void popSearchSyncTraditional_Click() override { log("popSearchSyncTraditional_Click"); }
    void popSearchViewZip_Click() override { log("popSearchViewZip_Click"); }
    void popSearchLaunch_Click() override { log("popSearchLaunch_Click"); }
    void popSearchFieldChooser_Click() override { log("popSearchFieldChooser_Click"); }

private:
    void log(const QString &what) { callLog() << "frmSearch." + what; }
    QPointer<QWidget> m_window;
};

// One object implements four service interfaces, so a single instance can fill all four registry
// pointers. Its entries have no owner prefix, for example "ShowExport(2,7)".
class FakeServices : public zz::shell::IExport,
                     public zz::shell::IReportPreview,
                     public zz::shell::IProperties,
                     public zz::shell::IMaintenance
{
public:
    void ShowExport(int32_t c, int32_t d) override
    {
        callLog() << QStringLiteral("ShowExport(%1,%2)").arg(c).arg(d);
    }
    void AskPreviewOptions(int32_t c, int32_t d, int32_t i, const QString &n) override
    {
        callLog() << QStringLiteral("AskPreviewOptions(%1,%2,%3,%4)").arg(c).arg(d).arg(i).arg(n);
    }
    // Leaves changed as the caller set it.
    void ShowProperties(int16_t kind, int32_t id, bool &changed) override { callLog() << "ShowProperties"; }
    bool ShowCategory() override
    {
        callLog() << "ShowCategory";
        return false;
    }
    QString SelectIcon(const QString &, const QString &) override { return {}; }
    // Returns fixed answers; of the calls below, only CompactDataFiles and BackupDataFiles are
    // logged.
    QString firstIconKey() override { return QStringLiteral("i_0001"); }
    bool UpgradeDataFiles(bool) override { return false; }
    bool VerifyDataIntegrity() override { return true; }
    void CompactDataFiles() override { callLog() << "CompactDataFiles"; }
    void BackupDataFiles() override { callLog() << "BackupDataFiles"; }
    QString SaveAsDataFiles() override { return {}; }
    bool MergeExistingCatalog() override { return false; }
};

// A search window whose list holds rows: it counts the times it was told
// they name records the catalogue may no longer hold.
class ListingSearch : public zz::shell::ISearchWindow
{
public:
    // With no counter given, CatalogueChanged calls are not counted.
    explicit ListingSearch(int *emptied = nullptr)
        : m_window(new QWidget)
        , m_emptied(emptied)
    {
    }
    ~ListingSearch() override { delete m_window.data(); }
    QWidget *window() override { return m_window; }
    void SaveSettings() override { }
    void ResetFonts() override { }
    void RestoreDefaults() override { }
    void SetStartupCategory(int32_t) override { }
    // Reports true on every call and also bumps the caller's counter when one was given.
    bool CatalogueChanged() override
    {
        if (m_emptied)
            ++*m_emptied;
        return true;
    }
    void popSearchProperties_Click() override { }
    void popSearchSyncDefault_Click() override { }
    void popSearchSyncExplorer_Click() override { }
    void popSearchSyncTraditional_Click() override { }
    void popSearchViewZip_Click() override { }
    void popSearchLaunch_Click() override { }
    void popSearchFieldChooser_Click() override { }

private:
    QPointer<QWidget> m_window;
    int *m_emptied;
};

// Plugs every fake in for the lifetime of the object.
class PluggedSubsystems
{
public:
    // Clearing first means the log holds only entries made after this point. Each factory ignores
    // the parent and returns a new fake on every call.
    PluggedSubsystems()
    {
        callLog().clear();
        auto &s = zz::shell::subsystems();
        s.makeStandardView = [](QWidget *) { return std::make_unique<FakeStandardView>(); };
        s.makeExplorerView = [](QWidget *) { return std::make_unique<FakeExplorerView>(); };
        s.makeSearchWindow = [](QWidget *) { return std::make_unique<FakeSearch>(); };
        // The registry now points into this object's member, so the object must outlive every use
        // of these pointers.
        s.exporter = &services;
        s.reportPreview = &services;
        s.properties = &services;
        s.maintenance = &services;
        // Logs the request and answers as if the user cancelled the options dialog.
        s.showOptions = [](QWidget *) {
            callLog() << "ShowOptions";
            return int32_t(zz::shell::OptionsCancelled);
        };
    }
    // Runs before the services member is destroyed, so the registry never points at a destroyed
    // object.
    ~PluggedSubsystems() { zz::shell::resetSubsystems(); }
    FakeServices services;
};

// Answers file dialogs from a queue (an empty answer cancels) and keeps the
// requests.
class ScriptedFileDialogs : public zz::ICommonDialogs
{
public:
    // Only one instance should be alive at a time; the destructor clears the registration
    // whichever instance made it.
    ScriptedFileDialogs() { zz::setCommonDialogs(this); }
    ~ScriptedFileDialogs() override { zz::setCommonDialogs(nullptr); }
    // Every request is recorded first, even one that is cancelled. With answers {"a.txt", "",
    // "b.txt"} the calls return true with files {"a.txt"}, then false (the empty entry is used
    // up), then true with {"b.txt"}. When the queue is empty the call returns false and leaves
    // answer untouched.
    bool getFileName(const zz::FileDialogRequest &request, zz::FileDialogAnswer &answer) override
    {
        requests.push_back(request);
        if (answers.empty() || answers.front().isEmpty()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        answer.files = QStringList { answers.front() };
        answers.pop_front();
        return true;
    }
    // All other dialogs report a cancel.
    bool chooseColor(const zz::ColorDialogRequest &, std::array<uint32_t, 16> &, uint32_t &) override
    {
        return false;
    }
    bool chooseFont(zz::FontChoice &, QWidget *) override { return false; }
    bool print(zz::PrintChoice &, QWidget *) override { return false; }
    bool pageSetup(zz::PageSetupChoice &, QWidget *) override { return false; }
    bool showHelp(const QString &, int32_t) override { return false; }

    // Taken from the front, one per file dialog call.
    std::deque<QString> answers;
    // Kept in call order.
    std::vector<zz::FileDialogRequest> requests;
};

} // namespace zz::test
