#pragma once
// The search window: criteria on two tab pages, a column of buttons, and the
// result list below. A thin form over SearchRun (the walk) and
// SearchResultsModel (the rows); what it needs of the main window, the
// views and the other dialogs goes through ISearchHost.

#include "search/ResultKey.h"
#include "search/SearchHost.h"
#include "search/SearchResultsModel.h"
#include "search/SearchRun.h"

#include <QtWidgets/QWidget>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QKeySequence;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class cToolTip;

namespace zz {
class uTabStrip;
}

namespace zz::search {

class SearchResultsModel;
struct ResultRow;

// The window's fields that outlive one loaded window.
struct SearchWindowState
{
    int32_t HitCatId = 0, HitCdId = 0, HitDirId = 0, HitFileId = 0, HitKind = 0;
    int32_t HitZipId = 0;
    int16_t SortColumn = 0;
    bool StopSearch = false;
    bool FollowHits = false;
    bool FirstHitPending = false;
};
SearchWindowState &searchWindowState();

// The help text of the search field.
QString searchTipText();

class frmSearch : public QWidget
{
    Q_OBJECT
public:
    explicit frmSearch(ISearchHost *host, QWidget *parent = nullptr);
    ~frmSearch() override;

    // Criteria and run.
    void ControlStatus(bool enabled);
    void SetStartupCategory(int32_t id);
    void btnOk_Click();
    void btnStop_Click();
    void btnCancel_Click();
    void FillCategories();

    // Results.
    void extractListItemInfo();
    void ShowColumnHeaderIcon();
    void ListView1_ColumnClick(int column);
    void ListView1_DblClick();
    void ListView1_MouseDown(Qt::MouseButton button, const QPoint &globalPos);
    void popSearchFieldChooser_Click() {}
    void popSearchLaunch_Click();
    void popSearchProperties_Click();
    void popSearchSyncDefault_Click();
    void popSearchSyncExplorer_Click();
    void popSearchSyncTraditional_Click();
    void popSearchViewZip_Click();
    void btnExport_Click();

    // Report, fonts, settings.
    void btnPreview_Click();
    void PreviewList();
    void ResetFonts();
    void RestoreDefaults();
    void SaveSettings();
    void RestoreSettings();
    void RefillBackgrounds();
    void SetTabs(const QString &first, const QString &second);

    // Parts, for the shell and for tests.
    QLineEdit *searchField() const { return fldSearchFor; }
    QComboBox *categoryList() const { return cboCategory; }
    QTreeView *resultList() const { return ListView1; }
    SearchResultsModel *results() const { return m_model; }
    QCheckBox *check(const QString &name) const;
    QRadioButton *option(int index) const { return Option1[size_t(index)]; }
    QPushButton *button(const QString &name) const;
    bool running() const { return m_running; }
    // Another file was put in the catalogue's place: the rows listed from
    // before go (their record ids name other records now); true when there
    // were rows, for the window to tell the user to search again. A running
    // search starts again by itself.
    bool CatalogueChanged();
    // Selects a row of the list (tests and the shell's scripted runs).
    void selectRow(int row);

    // The designed size: the window lays itself out by hand.
    QSize sizeHint() const override { return {760, 480}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Sink;
    friend class Sink;
    void Form_Load();
    // The pages' captions take a colour that reads on the tab strip's face.
    void KeepPageTextReadable();
    void Form_Activate();
    void Form_Resize();
    void layoutPages();
    void buildPages();
    void flushHits(std::vector<ResultRow> &pending);
    bool selectedRowKey(QString &key, QString &text) const;
    void showRows();
    // After a run: the columns widen to their texts, within a maximum.
    void fitColumns();
    bool openMenuOfLetter(const QKeySequence &key);
    static bool hasZipExtension(const QString &name);

    ISearchHost *m_host;
    zz::uTabStrip *uTabStrip1 = nullptr;
    std::array<QWidget *, 2> picPanel {};
    QLineEdit *fldSearchFor = nullptr;
    QComboBox *cboCategory = nullptr;
    QCheckBox *chkZip = nullptr, *chkCDNames = nullptr, *chkPathNames = nullptr, *chkFileNames = nullptr,
              *chkComments = nullptr, *chkExtra = nullptr, *chkCaseSensitive = nullptr;
    std::array<QRadioButton *, 3> Option1 {};
    QPushButton *btnOK = nullptr, *btnStop = nullptr, *btnCancel = nullptr, *btnPreview = nullptr,
                *btnExport = nullptr;
    QTreeView *ListView1 = nullptr;
    QLabel *lblStopHint = nullptr; // shown while a run is in progress
    SearchResultsModel *m_model = nullptr;
    std::unique_ptr<cToolTip> SearchTip;
    // The run in progress, if any (it lives on btnOk_Click's stack, so a
    // window closed while the run yields does not take the run with it).
    SearchRun *m_run = nullptr;
    bool m_running = false;
    bool m_categoriesLoaded = false;
    // The width each column got from the last fit (0 before any).
    std::array<int, ResultColumnCount> m_fittedWidth {};
};

} // namespace zz::search
