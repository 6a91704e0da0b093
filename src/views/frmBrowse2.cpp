/*
 * Builds the explorer view: a split panel with a folder tree on one side and a list on the other,
 * both backed by models that ExplorerLogic holds. The form creates the widgets and binds the tree.
 * It gives the logic hooks through which the logic moves focus, selects rows, reads and sets
 * column widths, and refreshes the list, while the logic does the browsing itself. ListView stacks
 * a details tree and an icon list over one model and one selection model, so the selection
 * survives a change of mode. Saved settings are applied over the defaults, and a cTreeView paints
 * the background picture behind the tree.
 */
#include "views/frmBrowse2.h"

#include "controls/SplitPanel.h"
#include "platform/OleTypes.h"
#include "platform/basError.h"
#include "services/ImageSupport.h"
#include "shellbase/CommandState.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"
#include "views/ExplorerCommands.h"
#include "views/TreeViewBinding.h"
#include "views/basCommonViews.h"
#include "views/basTreeviewPaint.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QBrush>
#include <QtGui/QPixmap>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListView>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using zz::views::ExplorerLogic;
using zz::views::ListControl;
using zz::views::TreeNode;

namespace zz::views {

ListView::ListView(ListControl &model, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_details = new QTreeView(m_stack);
    m_details->setObjectName(QStringLiteral("ListView1"));
    // The list control sorts, not the view. Turning the view's sorting off
    // also makes the header unclickable, so it comes before the set-up.
    m_details->setSortingEnabled(false);
    setUpListView(m_details, model);
    m_icons = new QListView(m_stack);
    m_icons->setModel(&model);
    // Because the icon view shares the details view's selection model, a row chosen in one mode
    // stays chosen after a switch, and selectedRow and selectRow need only the details view.
    m_icons->setSelectionModel(m_details->selectionModel());
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_icons->setUniformItemSizes(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_icons);
    setView(3);
}

void ListView::setView(int mode)
{
    // Modes 0 to 3 are large icons, small icons, list and details, in the same order as the menu
    // items read in SwitchListViewModes; any other value is ignored.
    if (mode < 0 || mode > 3)
        return;
    m_mode = mode;
    // Details mode only brings its own page forward; the icon view keeps the settings of its last
    // mode.
    if (mode == 3) {
        m_stack->setCurrentWidget(m_details);
        return;
    }
    switch (mode) {
    case 0:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(32, 32));
        m_icons->setGridSize(QSize(96, 64));
        m_icons->setWordWrap(true);
        break;
    case 1:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize(160, 22));
        m_icons->setWordWrap(false);
        break;
    default:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(16, 16));
        // An empty size drops the grid left by an icon mode, so each list item takes its own
        // width.
        m_icons->setGridSize(QSize());
        break;
    }
    // Qt makes items movable when a view switches to IconMode, so movement is set back to static
    // after every mode change.
    m_icons->setMovement(QListView::Static);
    m_stack->setCurrentWidget(m_icons);
}

QWidget *ListView::current() const
{
    return m_stack->currentWidget();
}

int ListView::selectedRow() const
{
    // The icon and list modes select a row's first cell only, the details
    // mode the whole row: the first cell tells in all four.
    const QModelIndex i = m_details->selectionModel()->currentIndex();
    // Returns -1 when there is no current index or when its row is not selected.
    if (!i.isValid() || !m_details->selectionModel()->isSelected(i.siblingAtColumn(0)))
        return -1;
    return i.row();
}

void ListView::selectRow(int row)
{
    const QModelIndex i = m_details->model()->index(row, 0);
    // Rows makes the whole row selected, which the details view needs. Both views are scrolled
    // because either one may be showing.
    m_details->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_details->scrollTo(i);
    m_icons->scrollTo(i);
}

} // namespace zz::views

frmBrowse2::frmBrowse2(QWidget *parent) : QWidget(parent), m_logic(std::make_unique<ExplorerLogic>())
{
    setWindowTitle(QStringLiteral("Explorer View"));
    setObjectName(QStringLiteral("frmBrowse2"));
    Form_Load();
    connectCommands();
}

frmBrowse2::~frmBrowse2()
{
    // Form_QueryUnload: the tree painter lets go of the tree first.
    basError::trap("frmBrowse2.Form_QueryUnload", zz::LogOnly, {}, [&] {
        // This runs before QWidget's destructor deletes the child tree, so the painter removes its
        // filter while the tree still exists.
        if (m_treePainter) {
            m_treePainter->Detach();
            m_treePainter.reset();
        }
    });
}

void frmBrowse2::Form_Load()
{
    // Each part runs in its own trap, so a failure is logged and the later parts still run.
    auto step = [](const std::function<void()> &body) {
        basError::trap("frmBrowse2.Form_Load", zz::LogOnly, {}, body);
    };
    step([&] {
        m_split = new SplitPanel(this);
        m_tree = new QTreeView;
        m_tree->setObjectName(QStringLiteral("TreeView1"));
        m_list = new zz::views::ListView(m_logic->list());
        m_split->setControl1(m_tree);
        m_split->setControl2(m_list);
        m_split->setHorizontalSplit(false);
        m_split->setSplitPercent(35);
        connect(m_split, &SplitPanel::Resizing, this, [this] {
            basError::trap("frmBrowse2.SplitPanel1_Resizing", zz::LogOnly, {}, [&] { RefillBackgrounds(); });
        });
    });
    step([&] {
        zz::views::setUpTreeView(m_tree, m_logic->tree());
        connectTree();
    });
    m_logic->SortColumn = 1;
    step([&] { connectList(); });
    // The defaults are applied first, and the saved split and column settings are then applied
    // over them.
    RestoreDefaults();
    RestoreSettings();
    m_logic->RefillListCds(0, 0);
    // ListFocused at 0 makes StartFocus give focus to the tree.
    m_logic->ListFocused = 0;
    step([&] {
        // The painter is attached last, after the tree has been set up with its model.
        m_treePainter = std::make_unique<cTreeView>();
        m_treePainter->Attach(m_tree);
    });
}

void frmBrowse2::connectTree()
{
    ExplorerLogic *l = m_logic.get();
    zz::views::bindTreeView(m_tree, l->tree(), m_syncing, this,
                            {[l](TreeNode *n) { l->TreeView1_NodeClick(n); }, [l](TreeNode *n) { l->TreeView1_Expand(n); },
                             [l](TreeNode *n) { l->TreeView1_Collapse(n); }});
    // This filter reports the tree's focus to the logic through eventFilter.
    m_tree->installEventFilter(this);
}

void frmBrowse2::connectList()
{
    ExplorerLogic &l = *m_logic;
    QHeaderView *h = m_list->details()->header();
    l.hooks.resetFonts = [this] { ResetFonts(); };
    l.hooks.hideViews = [this] { hide(); };
    l.hooks.focusTree = [this] { m_tree->setFocus(); };
    l.hooks.focusList = [this] { m_list->current()->setFocus(); };
    l.hooks.showRow = [this](int row) { m_list->selectRow(row); };
    l.hooks.selectedRow = [this] { return m_list->selectedRow(); };
    l.hooks.listFilled = [this] {
        m_list->current()->update();
        // Only events other than user input are processed, so the list repaints during a long fill
        // without clicks or keys arriving mid-fill.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    l.hooks.columnWidth = [h](int c) -> int32_t {
        // Widths go to the logic in twips, and a hidden section reports 0.
        return h->isSectionHidden(c) ? 0 : zz::pixelsToTwips(h->sectionSize(c));
    };
    l.hooks.setColumnWidth = [h](int c, int32_t twips) { h->resizeSection(c, zz::twipsToPixels(twips)); };
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) {
        // Header sections count from 0 and the logic's columns from 1, hence the + 1.
        m_logic->ListView1_ColumnClick(logical + 1);
    });
    // Any change to header data re-reads the logic's sort column and direction.
    connect(&l.list(), &QAbstractItemModel::headerDataChanged, this, [this] { showSortIndicator(); });
    // A filled list shows its texts whole; sizes, dates and attributes are
    // never cut.
    connect(&l.list(), &QAbstractItemModel::modelReset, this, [this] {
        zz::views::fitColumnsToContents(m_list->details(),
                                        {ListControl::ColSize, ListControl::ColDate, ListControl::ColAttr});
    });
    // After a reset the header forgets nothing, but the columns come back
    // from the model: widths are held by the header itself.
    m_list->details()->installEventFilter(this);
    m_list->icons()->installEventFilter(this);
}

void frmBrowse2::showSortIndicator()
{
    QHeaderView *h = m_list->details()->header();
    const ListControl &l = m_logic->list();
    // A negative column means no sort indicator is shown. Any direction text other than
    // "ascending" shows as descending.
    if (l.headerIconColumn() < 0) {
        h->setSortIndicatorShown(false);
        return;
    }
    h->setSortIndicatorShown(true);
    h->setSortIndicator(l.headerIconColumn(), l.headerIcon() == QLatin1String("ascending") ? Qt::AscendingOrder
                                                                                            : Qt::DescendingOrder);
}

bool frmBrowse2::eventFilter(QObject *watched, QEvent *event)
{
    // A FocusIn on the tree or on either list page tells the logic which side has focus; the event
    // is never consumed.
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_tree)
            m_logic->TreeView1_GotFocus();
        else if (watched == m_list->details() || watched == m_list->icons())
            m_logic->ListView1_GotFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void frmBrowse2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A document window of the main window fills its area the first time.
    if (!m_shown) {
        m_shown = true;
        // The frame's class is tested by name, and only a sub-window frame is maximised.
        if (QWidget *frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->showMaximized();
    }
}

void frmBrowse2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    try {
        // The split fills the whole form. Exceptions are dropped so that a resize never throws.
        if (m_split)
            m_split->setGeometry(rect());
        RefillBackgrounds();
    } catch (...) {
    }
}

void frmBrowse2::Form_Activate()
{
    basError::trap("frmBrowse2.Form_Activate", zz::LogOnly, {}, [&] {
        // Chosen while another command is under way (Ctrl+Tab during a
        // search), the view leaves the menus as that command set them: its
        // commands wait for that one's end.
        if (!zz::commandWouldWait())
            basCommon::MenuState(zz::StateBrowsing);
        // On each activation the mode, fonts and list are refreshed, and then focus returns to the
        // side recorded in ListFocused.
        SwitchListViewModes();
        ResetFonts();
        m_logic->RefillListCds(0, 0);
        StartFocus();
        update();
    });
}

void frmBrowse2::RefillListCds(int32_t cdId, int32_t nodeIndex)
{
    m_logic->RefillListCds(cdId, nodeIndex);
}

int32_t frmBrowse2::AddCdToTree(int32_t cdId)
{
    return m_logic->AddCdToTree(cdId);
}

void frmBrowse2::HighlightTreeNode(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId)
{
    m_logic->HighlightTreeNode(catId, cdId, dirId, fileId);
}

void frmBrowse2::SwitchListViewModes()
{
    basError::trap("frmBrowse2.SwitchListViewModes", zz::LogAndPassOn, {}, [&] {
        int mode = -1;
        // A menu callback decides when one is set. Otherwise the first checked view item among the
        // four gives the mode: with mnuViewList checked the mode is 2, list mode. If nothing is
        // found, the view stays as it is.
        if (viewModeFromMenu) {
            mode = viewModeFromMenu();
        } else if (zz::IPopupMenus *menus = zz::popupMenus()) {
            const char *const items[] = {"mnuViewLargeIcons", "mnuViewSmallIcons", "mnuViewList", "mnuViewDetails"};
            for (int i = 0; i < 4 && mode < 0; ++i)
                if (menus->itemChecked(QString::fromLatin1(items[i])))
                    mode = i;
        }
        if (mode >= 0)
            m_list->setView(mode);
    });
}

void frmBrowse2::syncHeaderTags()
{
    zz::views::syncHeaderTags(m_list->details()->header(), m_logic->list());
}

void frmBrowse2::SaveSettings()
{
    basError::trap("frmBrowse2.SaveSettings", zz::LogOnly, {}, [&] {
        zz::saveSplitPercent(*m_split, QStringLiteral("browse2_split"));
    });
    // A separate trap means the header is still saved when saving the split fails.
    basError::trap("frmBrowse2.SaveSettings", zz::LogOnly, {}, [&] {
        syncHeaderTags();
        basCommon::SaveListViewSettings(m_list->details()->header(), QStringLiteral("Browse2"));
    });
}

void frmBrowse2::RestoreSettings()
{
    basError::trap("frmBrowse2.RestoreSettings", zz::LogOnly, {}, [&] {
        zz::restoreSplitPercent(*m_split, QStringLiteral("browse2_split"));
    });
    basError::trap("frmBrowse2.RestoreSettings", zz::LogOnly, {}, [&] {
        syncHeaderTags();
        basCommon::RestoreListViewSettings(m_list->details()->header(), QStringLiteral("Browse2"));
    });
}

void frmBrowse2::RestoreDefaults()
{
    basError::trap("frmBrowse2.RestoreDefaults", zz::LogOnly, {}, [&] {
        m_split->setSplitPercent(35);
        QHeaderView *h = m_list->details()->header();
        auto &cols = m_logic->list().columns();
        for (int c = 0; c < int(cols.size()); ++c) {
            // Widths are kept in twips. The header section gets pixels, while the column's width
            // and tag keep the twips value.
            const int32_t w = ExplorerLogic::kDefaultWidths[c];
            h->resizeSection(c, zz::twipsToPixels(w));
            cols[size_t(c)].width = w;
            cols[size_t(c)].tag = w;
        }
        syncHeaderTags();
    });
}

void frmBrowse2::ResetFonts()
{
    basError::trap("frmBrowse2.ResetFonts", zz::LogOnly, {}, [&] {
        zz::views::takeViewFontFamily({m_tree, m_list->details(), m_list->icons()});
    });
}

void frmBrowse2::RefillBackgrounds()
{
    basError::trap("frmBrowse2.RefillBackgrounds", zz::LogAndPassOn, {}, [&] {
        if (!m_list || !m_tree)
            return;
        const auto &ps = zz::ProgramSettings;
        const QImage &tile = frmResources::picBackTile();
        for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_list->details()),
                                     static_cast<QAbstractItemView *>(m_list->icons())}) {
            QPalette p = v->viewport()->palette();
            // The picture shows only when the list background is enabled, a background is chosen
            // and the tile has loaded; otherwise the form's own Base brush is used again.
            const bool shown = ps.BackgroundList && ps.CurrentBackground >= 1 && !tile.isNull();
            if (shown)
                p.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(tile)));
            else
                p.setBrush(QPalette::Base, palette().brush(QPalette::Base));
            v->viewport()->setPalette(p);
            // A null image is passed when no picture is shown.
            basImageSupport::SetListTextOverPicture(v, shown ? tile : QImage());
        }
        // cTreeView draws the tree's picture during its paint, so a repaint is enough here.
        if (ps.BackgroundTree)
            m_tree->viewport()->update();
    });
}

void frmBrowse2::RefillIcons()
{
    basError::trap("frmBrowse2.RefillIcons", zz::LogAndPassOn, {}, [&] { m_logic->RefillIcons(); });
}

void frmBrowse2::StartFocus()
{
    try {
        // A nonzero ListFocused focuses whichever list page is showing; otherwise the tree gets
        // focus.
        if (m_logic->ListFocused != 0)
            m_list->current()->setFocus();
        else
            m_tree->setFocus();
    } catch (...) {
    }
}
