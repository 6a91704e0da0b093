/*
 * Shows one zip file's stored listing in a modal dialog, with folders in a tree on the left and
 * the selected folder's entries in a read-only list on the right. ZipViewerLogic owns both models.
 * The constructor wires the models' resets and header changes to the views, sends tree clicks to
 * the logic, and mirrors the logic's own selections back into the tree. A guard flag stops those
 * mirrored selections from echoing back. Defaults are applied before saved settings so stored
 * values win, and the tree is filled last. Closing by any route saves settings once, and each
 * resize lays out the button and the split panel.
 */
#include "views/frmZipViewer.h"

#include "controls/SplitPanel.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/basError.h"
#include "services/ImageSupport.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"
#include "shellbase/basLaunch.h"
#include "views/TreeViewBinding.h"
#include "views/basCommonViews.h"
#include "views/basTreeviewPaint.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

using zz::views::TreeControl;
using zz::views::TreeNode;

namespace {
// Settings section under which every stored value of this dialog is read and written.
const QString kDefaults = QStringLiteral("Defaults");
constexpr int kMinimumSize = 4000; // twips
// Room for the folders and the list's columns at the first opening.
constexpr int kDefaultWidth = 13000, kDefaultHeight = 6500;
} // namespace

// A function-local static, so every dialog shares one hook. It stays empty until the layer above
// assigns it, and mnuPropertiesList_Click tests it before calling.
std::function<void(int16_t, int32_t, bool &)> &frmZipViewer::propertiesHook()
{
    static std::function<void(int16_t, int32_t, bool &)> hook;
    return hook;
}

// The dialog lives on the stack inside the trap; exec blocks until it closes, and any error is
// handled in the LogAndPassOn mode.
void frmZipViewer::ShowZip(int32_t fileId, QWidget *parent)
{
    basError::trap("frmZipViewer.ShowZip", zz::LogAndPassOn, {}, [&] {
        frmZipViewer w(fileId, parent);
        w.exec();
    });
}

// Order matters: widgets are built first, then RestoreDefaults, then RestoreSettings so saved
// values override the defaults, and only then is the tree filled.
frmZipViewer::frmZipViewer(int32_t fileId, QWidget *parent)
    : QDialog(parent), m_logic(std::make_unique<zz::views::ZipViewerLogic>())
{
    setObjectName(QStringLiteral("frmZipViewer"));
    // Set before RefillTree below, which builds the tree from this file's listing.
    m_logic->FileId = fileId;
    basError::trap("frmZipViewer.Form_Load", zz::LogOnly, {}, [&] {
        m_split = new SplitPanel(this);
        m_tree = new QTreeView;
        m_tree->setObjectName(QStringLiteral("TreeView1"));
        m_list = new QTreeView;
        m_list->setObjectName(QStringLiteral("ListView1"));
        m_close = new QPushButton(QStringLiteral("Close"), this);
        m_close->setObjectName(QStringLiteral("btnClose"));
        // accept goes through done(), which saves the settings.
        connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
        ResetFonts();
        m_split->setControl1(m_tree);
        m_split->setControl2(m_list);
        m_split->setHorizontalSplit(false);
        m_split->setSplitPercent(35);
        // RefillBackgrounds returns at once unless the list's size changed, so frequent Resizing
        // signals stay cheap.
        connect(m_split, &SplitPanel::Resizing, this, [this] { RefillBackgrounds(); });

        zz::views::setUpTreeView(m_tree, m_logic->tree());

        // Read-only: starting an edit must never launch the archive.
        zz::views::setUpListView(m_list, m_logic->list());
        m_list->setContextMenuPolicy(Qt::CustomContextMenu);
        QHeaderView *h = m_list->header();
        connect(h, &QHeaderView::sectionClicked, this,
                [this](int logical) { m_logic->ListView1_ColumnClick(logical + 1); });
        connect(&m_logic->list(), &QAbstractItemModel::modelReset, this,
                [this] { zz::views::fitColumnsToContents(m_list, {1, 2, 3}); });
        connect(&m_logic->list(), &QAbstractItemModel::headerDataChanged, this, [this] {
            const auto &l = m_logic->list();
            QHeaderView *hh = m_list->header();
            // The sort arrow mirrors the logic's header icon: a column of -1 hides it, and any
            // icon other than "ascending" shows descending.
            hh->setSortIndicatorShown(l.headerIconColumn() >= 0);
            if (l.headerIconColumn() >= 0)
                hh->setSortIndicator(l.headerIconColumn(), l.headerIcon() == QLatin1String("ascending")
                                                               ? Qt::AscendingOrder
                                                               : Qt::DescendingOrder);
        });
        // The menu is built fresh for each request; the point is in viewport coordinates, so it is
        // mapped from the viewport to global.
        connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            QMenu menu(this);
            menu.addAction(QStringLiteral("&Properties"), this, [this] { mnuPropertiesList_Click(); });
            menu.exec(m_list->viewport()->mapToGlobal(at));
        });
        // eventFilter takes Backspace in the list for the logic.
        m_list->installEventFilter(this);

        // When the logic selects a node itself, the view's current index is moved to match.
        connect(&m_logic->tree(), &TreeControl::selectionSet, this, [this](TreeNode *) { syncTreeSelection(); });
        // A reset drops the view's current index, so the tree is expanded and the logic's
        // selection is applied again.
        connect(&m_logic->tree(), &QAbstractItemModel::modelReset, this, [this] {
            m_tree->expandAll();
            syncTreeSelection();
        });
        connect(&m_logic->tree(), &QAbstractItemModel::rowsInserted, this, [this] { m_tree->expandAll(); });
        // syncTreeSelection sets the current index, which emits currentChanged. Without the
        // m_syncing check, every mirrored selection would be sent back to the logic as a click.
        connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
            if (!m_syncing && i.isValid())
                m_logic->TreeView1_NodeClick(m_logic->tree().nodeOf(i));
        });
        connect(m_tree, &QTreeView::doubleClicked, this, [this] { TreeView1_DblClick(); });
    });
    RestoreDefaults();
    RestoreSettings();
    basError::trap("frmZipViewer.Form_Load", zz::LogOnly, {}, [&] {
        basCommon::CenterForm(this);
        m_logic->RefillTree();
        m_tree->expandAll();
        syncTreeSelection();
        // Takes the parent's icon, or none when there is no parent.
        setWindowIcon(parent ? parent->windowIcon() : QIcon());
        // The painter is attached only after the tree is filled; the destructor detaches it.
        m_treePainter = std::make_unique<cTreeView>();
        m_treePainter->Attach(m_tree);
        // 4000 twips in both directions, converted to pixels.
        setMinimumSize(zz::twipsToPixels(kMinimumSize), zz::twipsToPixels(kMinimumSize));
    });
}

frmZipViewer::~frmZipViewer()
{
    // The painter may never have been made if the construction trap stopped early.
    if (m_treePainter)
        m_treePainter->Detach();
}

void frmZipViewer::syncTreeSelection()
{
    m_syncing = true;
    // With no selected node, the view's current index is left as it was.
    if (TreeNode *s = m_logic->tree().selectedItem())
        m_tree->selectionModel()->setCurrentIndex(m_logic->tree().indexOf(s), QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void frmZipViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set on each show, after the constructor has filled the tree through the logic.
    setWindowTitle(QStringLiteral("Zip Viewer : ") + m_logic->fileName);
}

void frmZipViewer::done(int result)
{
    // m_saved makes the settings save once, even if done runs again.
    if (!m_saved) {
        m_saved = true;
        SaveSettings();
    }
    QDialog::done(result);
}

bool frmZipViewer::eventFilter(QObject *watched, QEvent *event)
{
    // Only Backspace in the list is consumed and handed to the logic; other keys and objects go to
    // the base filter.
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace) {
        m_logic->ListView1_Backspace();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmZipViewer::TreeView1_DblClick()
{
    basError::trap("frmZipViewer.TreeView1_DblClick", zz::LogAndPrompt, QStringLiteral("Error Launching File"), [&] {
        TreeNode *s = m_logic->tree().selectedItem();
        // Only the root node launches the file; a double-click on any other node does nothing.
        if (!s || s != m_logic->tree().firstNode())
            return;
        if (!s->children.empty())
            m_logic->tree().ensureVisible(s->firstChild());
        basCommon::ExecuteFile(m_logic->FileId);
    });
}

void frmZipViewer::mnuPropertiesList_Click()
{
    basError::trap("frmZipViewer.mnuPropertiesList_Click", zz::LogOnly, {}, [&] {
        const QModelIndex i = m_list->selectionModel()->currentIndex();
        // With no current row, or a current row that is not selected, error 91 is thrown and the
        // trap only logs it.
        if (!i.isValid() || !m_list->selectionModel()->isRowSelected(i.row(), {}))
            throw zz::ZError(91, QStringLiteral("Object variable or With block variable not set"));
        bool changed = false;
        // Calls the hook with kind -1 and the row's tag; the changed flag is not read afterwards.
        if (propertiesHook())
            propertiesHook()(-1, m_logic->list().row(i.row()).tag, changed);
    });
}

void frmZipViewer::ResetFonts()
{
    basError::trap("frmZipViewer.ResetFonts", zz::LogAndPassOn, {}, [&] {
        zz::views::takeViewFontFamily({m_tree, m_list});
    });
}

void frmZipViewer::syncHeaderTags()
{
    zz::views::syncHeaderTags(m_list->header(), m_logic->list());
}

void frmZipViewer::RestoreDefaults()
{
    basError::trap("frmZipViewer.RestoreDefaults", zz::LogOnly, {}, [&] {
        m_split->setSplitPercent(35);
        QHeaderView *h = m_list->header();
        auto &cols = m_logic->list().columns();
        for (int c = 0; c < int(cols.size()); ++c) {
            // The first four columns take the fixed twip widths; any further column keeps its
            // present width. Width and tag both receive the value.
            const int32_t w = c < 4 ? zz::views::ZipViewerLogic::kDefaultWidths[c] : cols[size_t(c)].width;
            h->resizeSection(c, zz::twipsToPixels(w));
            cols[size_t(c)].width = w;
            cols[size_t(c)].tag = w;
        }
        syncHeaderTags();
    });
}

void frmZipViewer::RestoreSettings()
{
    basError::trap("frmZipViewer.RestoreSettings", zz::LogOnly, {}, [&] {
        auto &s = zz::settings();
        // Stored sizes are in twips and fall back to 13000 by 6500.
        resize(zz::twipsToPixels(s.getInt(kDefaults, QStringLiteral("zipViewer_width"), kDefaultWidth)),
               zz::twipsToPixels(s.getInt(kDefaults, QStringLiteral("zipViewer_height"), kDefaultHeight)));
        zz::restoreSplitPercent(*m_split, QStringLiteral("zipViewer_split"));
        // Header tags are synced from the model before the saved list layout is applied.
        syncHeaderTags();
        basCommon::RestoreListViewSettings(m_list->header(), QStringLiteral("zipViewer"));
    });
}

void frmZipViewer::SaveSettings()
{
    basError::trap("frmZipViewer.SaveSettings", zz::LogOnly, {}, [&] {
        auto &s = zz::settings();
        // The default size, as pixels show it, is not written.
        if (width() != zz::twipsToPixels(kDefaultWidth))
            s.saveInt(kDefaults, QStringLiteral("zipViewer_width"), zz::pixelsToTwips(width()));
        if (height() != zz::twipsToPixels(kDefaultHeight))
            s.saveInt(kDefaults, QStringLiteral("zipViewer_height"), zz::pixelsToTwips(height()));
        // The split and the list layout are written on every save, unlike the size.
        zz::saveSplitPercent(*m_split, QStringLiteral("zipViewer_split"));
        syncHeaderTags();
        basCommon::SaveListViewSettings(m_list->header(), QStringLiteral("zipViewer"));
    });
}

void frmZipViewer::RefillBackgrounds()
{
    try {
        // m_listSize starts as an invalid QSize, so the first call always paints; later calls need
        // a real size change.
        if (m_list->size() == m_listSize)
            return;
        m_listSize = m_list->size();
        const QImage &tile = frmResources::picBackTile();
        // The tile is shown only when a background is chosen (1 or more) and the picture loaded.
        const bool shown = zz::ProgramSettings.CurrentBackground >= 1 && !tile.isNull();
        QPalette p = m_list->viewport()->palette();
        if (shown)
            p.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(tile)));
        m_list->viewport()->setPalette(p);
        // The entries are drawn on the picture, not on the palette's base: a
        // dark theme's light text would vanish on a light picture.
        basImageSupport::SetListTextOverPicture(m_list, shown ? tile : QImage());
    } catch (...) {
    }
}

void frmZipViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    try {
        basImageSupport::TileBackground(this);
        // Layout: for a client rect 0..999 wide and an 80-pixel button, the button's left is 1000
        // - gap - 80 and the split spans from edge to edge pixels before the button. The max(0)
        // guards keep a very small dialog from giving negative sizes.
        const int edge = zz::twipsToPixels(100), gap = zz::twipsToPixels(200);
        // Inside the client area, which a skin's frame narrows.
        const QRect r = contentsRect();
        m_close->adjustSize();
        m_close->move(r.right() + 1 - gap - m_close->width(), r.top() + edge);
        m_split->setGeometry(r.left() + edge, r.top() + edge, std::max(0, m_close->x() - r.left() - edge - edge),
                             std::max(0, r.height() - gap));
    } catch (...) {
    }
}
