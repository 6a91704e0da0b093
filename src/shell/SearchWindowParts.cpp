// The search window as the main window makes and drives it, and what the
// window asks of the main window, the views and the dialogs in return.

#include "properties/basIcons.h"
#include "search/frmSearch.h"
#include "shell/MenuTree.h"
#include "shell/ProgramParts.h"
#include "shell/ShellInterfaces.h"
#include "shell/frmMenu.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>

namespace zz {

namespace {

using shell::subsystems;

// Answers the search window's requests against the main window, held in a QPointer so that
// requests made after the window is gone fall back or do nothing.
class SearchHost : public search::ISearchHost
{
public:
    explicit SearchHost(frmMenu *w) : m_window(w) {}

    void popupSearchMenu(const QPoint &globalPos, bool showLaunch, bool showViewZip) override
    {
        if (!m_window)
            return;
        // The two items' visibility is set before the menu shows. popup returns at once, unlike
        // the exec used for the views' menus.
        m_window->item(QStringLiteral("popSearchLaunch"))->setVisible(showLaunch);
        m_window->item(QStringLiteral("popSearchViewZip"))->setVisible(showViewZip);
        if (QMenu *menu = m_window->menus().menu(QStringLiteral("popSearchMenu")))
            menu->popup(globalPos);
    }
    bool explorerChosen() override { return m_window && m_window->isExplorerChosen(); }
    bool highlightInExplorer(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId, bool refill,
                             bool show) override
    {
        // Without a window or an explorer-view factory, the base class's behaviour decides the
        // result.
        if (!m_window || !subsystems().makeExplorerView)
            return search::ISearchHost::highlightInExplorer(catId, cdId, dirId, fileId, refill, show);
        // The view is switched to when none exists yet or when show is asked for, and then looked
        // up again because the switch may have created it.
        if (!m_window->explorerView() || show)
            m_window->mnuViewExplorer_Click();
        shell::IExplorerView *v = m_window->explorerView();
        if (!v)
            return false;
        if (refill)
            v->RefillListCds(0, false);
        // A node that cannot be found is reported through search::notAvailable and returns false.
        if (!v->HighlightTreeNode(catId, cdId, dirId, fileId)) {
            search::notAvailable(QStringLiteral("Locating a search result in the explorer view"));
            return false;
        }
        return true;
    }
    bool highlightInStandard(int32_t cdId, int32_t dirId, int32_t fileId, bool refill, bool show) override
    {
        // This mirrors highlightInExplorer for the standard view, which is addressed without a
        // category.
        if (!m_window || !subsystems().makeStandardView)
            return search::ISearchHost::highlightInStandard(cdId, dirId, fileId, refill, show);
        if (!m_window->standardView() || show)
            m_window->mnuViewPanels_Click();
        shell::IStandardView *v = m_window->standardView();
        if (!v)
            return false;
        if (refill)
            v->RefillListCds(0, true);
        if (!v->HighlightTreeNode(cdId, dirId, fileId)) {
            search::notAvailable(QStringLiteral("Locating a search result in the standard view"));
            return false;
        }
        return true;
    }
    void sendBehind(QWidget *window) override
    {
        // Only a window inside an MDI frame is lowered, after which the next subwindow becomes
        // active. Any other window is left as it is.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
            frame->lower();
            if (m_window)
                m_window->mdiArea()->activateNextSubWindow();
        }
    }
    void showProperties(int16_t kind, int32_t id) override
    {
        if (!subsystems().properties)
            return search::ISearchHost::showProperties(kind, id);
        bool changed = false;
        // The changed flag is not passed on to the search window.
        subsystems().properties->ShowProperties(kind, id, changed);
    }
    void showSearchExport(const QAbstractItemModel *results) override
    {
        // The base class handles the export when there is no exporter or when the exporter
        // refuses, for example with a null model.
        if (!subsystems().exporter || !subsystems().exporter->ShowSearchExport(results))
            search::ISearchHost::showSearchExport(results);
    }
    // The result rows and the category list draw the icon library's icons,
    // as the views do.
    QIcon icon(const QString &key) override { return props::iconLibrary().icon(key); }
    void setMainWindowEnabled(bool enabled) override
    {
        // This plain enable does not remember the focus the way MaintenanceHost does.
        if (m_window)
            m_window->setEnabled(enabled);
    }

private:
    QPointer<frmMenu> m_window;
};

// Owns the search form. m_host is declared before m_form, so the host exists when the form is
// built with its address. The destructor body deletes the form before the members, the host among
// them, are destroyed.
class SearchWindow : public shell::ISearchWindow
{
public:
    explicit SearchWindow(frmMenu *w) : m_host(w), m_form(new search::frmSearch(&m_host)) {}
    // If the form was deleted elsewhere, the QPointer is null and the delete does nothing.
    ~SearchWindow() override { delete m_form; }
    QWidget *window() override { return m_form; }
    void SaveSettings() override { m_form->SaveSettings(); }
    void ResetFonts() override { m_form->ResetFonts(); }
    void RestoreDefaults() override { m_form->RestoreDefaults(); }
    void SetStartupCategory(int32_t id) override { m_form->SetStartupCategory(id); }
    bool CatalogueChanged() override { return m_form->CatalogueChanged(); }
    void popSearchProperties_Click() override { m_form->popSearchProperties_Click(); }
    void popSearchSyncDefault_Click() override { m_form->popSearchSyncDefault_Click(); }
    void popSearchSyncExplorer_Click() override { m_form->popSearchSyncExplorer_Click(); }
    void popSearchSyncTraditional_Click() override { m_form->popSearchSyncTraditional_Click(); }
    void popSearchViewZip_Click() override { m_form->popSearchViewZip_Click(); }
    void popSearchLaunch_Click() override { m_form->popSearchLaunch_Click(); }
    void popSearchFieldChooser_Click() override { m_form->popSearchFieldChooser_Click(); }

private:
    SearchHost m_host;
    QPointer<search::frmSearch> m_form;
};

} // namespace

void installSearchWindow()
{
    // The cast yields null when the widget is not a frmMenu, and the host then takes its fallback
    // paths.
    subsystems().makeSearchWindow = [](QWidget *mainWindow) -> std::unique_ptr<shell::ISearchWindow> {
        return std::make_unique<SearchWindow>(qobject_cast<frmMenu *>(mainWindow));
    };
}

} // namespace zz
