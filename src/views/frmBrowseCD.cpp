/*
 * Builds the standard view's widgets, a list split from a second panel holding the tree and a
 * details panel, and binds them to StandardLogic, which owns the models and does the work. The
 * logic calls back through hooks to show details, choose a list row, read and set column widths,
 * reset fonts and hide the window. The window forwards clicks, current-row changes, expansions,
 * right-button presses, Delete and F10, focus and notes typing to it. The shared m_syncing flag is
 * set while the program itself moves the list's selection or rewrites the notes, so the resulting
 * signals are not sent back. Pending notes are flushed on losing focus, on close, before saving
 * settings and on destruction.
 */
#include "views/frmBrowseCD.h"

#include "controls/SplitPanel.h"
#include "platform/OleTypes.h"
#include "platform/ShownText.h"
#include "platform/basError.h"
#include "services/ImageSupport.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"
#include "views/TreeViewBinding.h"
#include "views/basCommonViews.h"
#include "views/basTreeviewPaint.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTreeView>

using zz::views::ListControl;
using zz::views::StandardLogic;
using zz::views::TreeControl;
using zz::views::TreeNode;

// The logic is created in the initialiser list, before Form_Load, which uses it throughout.
frmBrowseCD::frmBrowseCD(QWidget *parent) : QWidget(parent), m_logic(std::make_unique<StandardLogic>())
{
    setWindowTitle(QStringLiteral("Standard View"));
    setObjectName(QStringLiteral("frmBrowseCD"));
    Form_Load();
}

frmBrowseCD::~frmBrowseCD()
{
    // Notes are flushed before the painter is detached. A failure while detaching is only logged.
    m_logic->FlushNotes();
    basError::trap("frmBrowseCd.Form_QueryUnload", zz::LogOnly, {}, [&] {
        if (m_treePainter) {
            m_treePainter->Detach();
            m_treePainter.reset();
        }
    });
}

void frmBrowseCD::Form_Load()
{
    // Each step is trapped on its own, so a failing step is logged and the later steps still run.
    // Pointers a failed step would set may stay null, which RefillBackgrounds and the right-button
    // filter check for.
    auto step = [](const std::function<void()> &body) {
        basError::trap("frmBrowseCD.Form_Load", zz::LogOnly, {}, body);
    };
    step([&] {
        m_split1 = new SplitPanel(this);
        m_split2 = new SplitPanel;
        m_list = new QTreeView;
        m_list->setObjectName(QStringLiteral("ListView1"));
        m_tree = new QTreeView;
        m_tree->setObjectName(QStringLiteral("TreeView1"));
        buildDetails();
        m_split2->setControl1(m_tree);
        m_split2->setControl2(m_details);
        // The lower panel gives the tree 65 per cent; the outer split gives the list half.
        m_split2->setHorizontalSplit(false);
        m_split2->setSplitPercent(65);
        m_split1->setControl1(m_list);
        m_split1->setControl2(m_split2);
        m_split1->setHorizontalSplit(true);
        m_split1->setSplitPercent(50);
        // Either split moving changes panel sizes, so the tiled backgrounds are refilled.
        connect(m_split1, &SplitPanel::Resizing, this, [this] { RefillBackgrounds(); });
        connect(m_split2, &SplitPanel::Resizing, this, [this] { RefillBackgrounds(); });
    });
    step([&] {
        zz::views::setUpTreeView(m_tree, m_logic->tree());
        connectTree();
    });
    // Set before the list is connected and the saved settings are read.
    m_logic->SortColumn = 1;
    step([&] { connectList(); });
    // Defaults come first, so the settings read next take their place.
    RestoreDefaults();
    RestoreSettings();
    // Cleared after setup, so loading does not count as a notes edit waiting to be flushed.
    m_logic->NotesChanged = false;
    step([&] {
        // The painter is attached last, once the tree has its model and connections.
        m_treePainter = std::make_unique<cTreeView>();
        m_treePainter->Attach(m_tree);
    });
}

void frmBrowseCD::buildDetails()
{
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("picDetails"));
    m_details->setAutoFillBackground(true);
    auto label = [this](const QString &name, const QString &caption) {
        auto *l = new QLabel(caption, m_details);
        l->setObjectName(name);
        // Catalogue texts are shown as they are, never read as markup.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    m_name = label(QStringLiteral("fldName"), {});
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_sizeCaption = label(QStringLiteral("Label2"), QStringLiteral("Size"));
    m_size = label(QStringLiteral("fldSize"), {});
    m_dateCaption = label(QStringLiteral("Label3"), QStringLiteral("Date"));
    m_date = label(QStringLiteral("fldDate"), {});
    m_attr = label(QStringLiteral("fldAttr"), {});
    m_notesCaption = label(QStringLiteral("Label1"), QStringLiteral("Notes"));
    m_notes = new QPlainTextEdit(m_details);
    m_notes->setObjectName(QStringLiteral("fldNotes"));
    // Only typing reaches the logic. showDetails raises m_syncing around its own setPlainText.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_syncing)
            basError::trap("frmBrowseCD.fldNotes_Change", zz::LogOnly, {},
                           [&] { m_logic->fldNotes_Change(m_notes->toPlainText()); });
    });
    // The notes editor is filtered for FocusOut (flush) and the panel for Resize (layout).
    m_notes->installEventFilter(this);
    m_details->installEventFilter(this);
    m_logic->hooks.detailsShown = [this] { showDetails(); };
}

void frmBrowseCD::showDetails()
{
    const StandardLogic::Details &d = m_logic->details;
    m_name->setText(zz::shownName(d.name));
    m_size->setText(d.size);
    m_date->setText(d.date);
    m_attr->setText(zz::shownName(d.attr));
    m_sizeCaption->setText(d.sizeCaption);
    m_dateCaption->setText(d.dateCaption);
    // An unchanged text is not set again, so the caret and undo history survive a repeated show.
    if (m_notes->toPlainText() != d.notes) {
        m_syncing = true;
        m_notes->setPlainText(d.notes);
        m_syncing = false;
    }
    m_notes->setEnabled(d.notesEnabled);
    // Read-only follows the catalogue's flag even when the field is enabled.
    m_notes->setReadOnly(zz::CatalogReadOnly);
}

void frmBrowseCD::layoutDetails()
{
    // Positions of the design, in pixels; widths follow the panel.
    const int inner = m_details->width();
    const int margin = zz::twipsToPixels(40);
    struct Place
    {
        QWidget *w;
        int x, y;
    };
    // With a font height of 16, h is 20. The rows then sit at y 6, 26, 46, 66 and 86, and the
    // notes start at 106.
    const int h = m_name->fontMetrics().height() + 4;
    const Place places[] = {{m_name, 8, 6},         {m_sizeCaption, 8, 6 + h}, {m_size, 64, 6 + h},
                            {m_dateCaption, 8, 6 + 2 * h}, {m_date, 64, 6 + 2 * h}, {m_attr, 8, 6 + 3 * h},
                            {m_notesCaption, 8, 6 + 4 * h}};
    for (const Place &p : places) {
        const bool field = p.w != m_sizeCaption && p.w != m_dateCaption && p.w != m_notesCaption;
        // Fields stretch to the panel's width less their x and the margin; the three captions stay
        // 56 pixels wide. Negative widths clamp to 0.
        p.w->setGeometry(p.x, p.y, std::max(0, field ? inner - p.x - margin : 56), h);
    }
    const int top = 6 + 5 * h;
    // The notes fill the rest of the panel below the captions; a panel shorter than top gives them
    // height 0.
    m_notes->setGeometry(8, top, std::max(0, inner - 8), std::max(0, m_details->height() - top));
}

void frmBrowseCD::connectTree()
{
    StandardLogic *l = m_logic.get();
    // Node clicks and expansions go to the logic; the third handler is left empty.
    zz::views::bindTreeView(m_tree, l->tree(), m_syncing, this,
                            {[l](TreeNode *n) { l->TreeView1_NodeClick(n); }, [l](TreeNode *n) { l->TreeView1_Expand(n); },
                             {}});
    // A click on the node already current (the program makes one current
    // after a load) shows it too.
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &i) {
        TreeNode *n = m_logic->tree().nodeOf(i);
        // The node is shown again only when the details panel does not already show it, judged by
        // matching kind and notes id.
        if (!m_syncing && n && n == m_logic->tree().selectedItem()
            && !(m_logic->details.kind == basCommon::GetTreeNodeType(n) && m_logic->details.notesId == n->tag))
            m_logic->TreeView1_NodeClick(n);
    });
    connect(m_tree, &QTreeView::doubleClicked, this, [this] { m_logic->TreeView1_DblClick(); });
    // The tree gets focus and key events; its viewport gets the right-button presses.
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
}

void frmBrowseCD::connectList()
{
    StandardLogic &l = *m_logic;
    zz::views::setUpListView(m_list, l.list());
    QHeaderView *h = m_list->header();
    l.hooks.resetFonts = [this] { ResetFonts(); };
    l.hooks.hideViews = [this] { hide(); };
    // Row -1 clears the choice; any other row selects the whole row and scrolls to it. m_syncing
    // keeps currentChanged from calling ListView1_Click back.
    l.hooks.showRow = [this](int row) {
        m_syncing = true;
        if (row < 0) {
            zz::views::showNothingChosen(m_list);
        } else {
            const QModelIndex i = m_list->model()->index(row, 0);
            m_list->selectionModel()->setCurrentIndex(i,
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_list->scrollTo(i);
        }
        m_syncing = false;
    };
    // Widths cross the hooks in twips. A hidden column reports 0.
    l.hooks.columnWidth = [h](int c) -> int32_t {
        return h->isSectionHidden(c) ? 0 : zz::pixelsToTwips(h->sectionSize(c));
    };
    l.hooks.setColumnWidth = [h](int c, int32_t twips) { h->resizeSection(c, zz::twipsToPixels(twips)); };
    // The logic numbers columns from 1, so a click on the first section passes 1.
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) { m_logic->ListView1_ColumnClick(logical + 1); });
    connect(&l.list(), &QAbstractItemModel::headerDataChanged, this, [this] { showSortIndicator(); });
    // A rebuilt list shows its texts whole; dates and sizes are never cut.
    connect(&l.list(), &QAbstractItemModel::modelReset, this, [this] {
        zz::views::fitColumnsToContents(
            m_list, {StandardLogic::ColScanDate, StandardLogic::ColTotalSize, StandardLogic::ColFreeSpace});
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        // Only user-driven changes to a valid row reach the logic.
        if (m_syncing || !i.isValid())
            return;
        m_logic->ListView1_Click(i.row());
    });
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
}

void frmBrowseCD::showSortIndicator()
{
    QHeaderView *h = m_list->header();
    const ListControl &l = m_logic->list();
    // A negative column means no indicator. Only the icon text "ascending" gives ascending order;
    // any other text gives descending.
    if (l.headerIconColumn() < 0) {
        h->setSortIndicatorShown(false);
        return;
    }
    h->setSortIndicatorShown(true);
    h->setSortIndicator(l.headerIconColumn(),
                        l.headerIcon() == QLatin1String("ascending") ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool frmBrowseCD::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == m_tree)
            m_logic->TreeView1_GotFocus();
        else if (watched == m_list)
            m_logic->ListView1_GotFocus();
        break;
    case QEvent::FocusOut:
        if (watched == m_notes)
            m_logic->FlushNotes();
        break;
    case QEvent::Resize:
        if (watched == m_details)
            try {
                layoutDetails();
            } catch (...) {
            }
        break;
    case QEvent::MouseButtonPress: {
        // The right button selects what is under the pointer, then shows
        // the menu for it; the press itself is not passed on.
        auto *e = static_cast<QMouseEvent *>(event);
        // Only the right button is handled, and only once both controls exist; other presses go on
        // to Qt.
        if (e->button() != Qt::RightButton || !m_list || !m_tree)
            break;
        if (watched == m_list->viewport()) {
            m_list->setFocus();
            const QModelIndex at = m_list->indexAt(e->position().toPoint());
            // The button goes to the logic as 2 for the right button, with the row or -1 and the
            // screen point for the menu.
            m_logic->ListView1_MouseDown(2, at.isValid() ? at.row() : -1, e->globalPosition().toPoint());
            return true;
        }
        if (watched == m_tree->viewport()) {
            m_tree->setFocus();
            m_logic->TreeView1_MouseDown(2, m_logic->tree().nodeOf(m_tree->indexAt(e->position().toPoint())),
                                         e->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Delete and F10 are mapped to the codes the logic expects. Other keys give 0 and go on to
        // the control unchanged.
        const int code = key == Qt::Key_Delete ? 46 : (key == Qt::Key_F10 ? 121 : 0);
        if (code && watched == m_list) {
            m_logic->ListView1_KeyDown(code);
            return true;
        }
        if (code && watched == m_tree) {
            m_logic->TreeView1_KeyDown(code);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void frmBrowseCD::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    try {
        // The split fills the window only once both sides exceed 1000 twips. A smaller window
        // leaves it as it was, while the backgrounds are refilled either way.
        if (m_split1 && zz::pixelsToTwips(width()) > 1000 && zz::pixelsToTwips(height()) > 1000)
            m_split1->setGeometry(rect());
        RefillBackgrounds();
    } catch (...) {
    }
}

void frmBrowseCD::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The view fills the main window's document area.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        if (!frame->isMaximized())
            frame->showMaximized();
}

void frmBrowseCD::closeEvent(QCloseEvent *event)
{
    // Notes are flushed before the close goes on.
    m_logic->FlushNotes();
    QWidget::closeEvent(event);
}

void frmBrowseCD::Form_Activate()
{
    basError::trap("frmBrowseCD.Form_Activate", zz::LogOnly, {}, [&] {
        ResetFonts();
        // The media list is refilled with id 0, then repainted.
        m_logic->RefillListCds(0);
        m_list->viewport()->update();
    });
}

void frmBrowseCD::HighlightTreeNode(int32_t cdId, int32_t dirId, int32_t fileId)
{
    m_logic->HighlightTreeNode(cdId, dirId, fileId);
}

void frmBrowseCD::syncHeaderTags()
{
    zz::views::syncHeaderTags(m_list->header(), m_logic->list());
}

void frmBrowseCD::RestoreDefaults()
{
    basError::trap("frmBrowseCD.RestoreDefaults", zz::LogOnly, {}, [&] {
        m_split1->setSplitPercent(50);
        m_split2->setSplitPercent(65);
        QHeaderView *h = m_list->header();
        auto &cols = m_logic->list().columns();
        for (int c = 0; c < int(cols.size()); ++c) {
            // The hidden sortable date keeps whatever width it has.
            const int32_t w = c < 9 ? StandardLogic::kDefaultWidths[c] : cols[size_t(c)].width;
            h->resizeSection(c, zz::twipsToPixels(w));
            cols[size_t(c)].width = w;
            cols[size_t(c)].tag = w;
        }
        syncHeaderTags();
    });
}

void frmBrowseCD::SaveSettings()
{
    // Flushed before saving. The splits and the columns are trapped separately, so a failure in
    // one still saves the other.
    m_logic->FlushNotes();
    basError::trap("frmBrowseCD.SaveSettings", zz::LogOnly, {}, [&] {
        zz::saveSplitPercent(*m_split1, QStringLiteral("browse1_split1"));
        zz::saveSplitPercent(*m_split2, QStringLiteral("browse1_split2"));
    });
    basError::trap("frmBrowseCD.SaveSettings", zz::LogOnly, {}, [&] {
        // The header's tags are brought up to date from the list before the columns are written.
        syncHeaderTags();
        basCommon::SaveListViewSettings(m_list->header(), QStringLiteral("Browse1"));
    });
}

void frmBrowseCD::RestoreSettings()
{
    basError::trap("frmBrowseCD.RestoreSettings", zz::LogOnly, {}, [&] {
        zz::restoreSplitPercent(*m_split1, QStringLiteral("browse1_split1"));
        zz::restoreSplitPercent(*m_split2, QStringLiteral("browse1_split2"));
    });
    basError::trap("frmBrowseCD.RestoreSettings", zz::LogOnly, {}, [&] {
        syncHeaderTags();
        basCommon::RestoreListViewSettings(m_list->header(), QStringLiteral("Browse1"));
    });
}

void frmBrowseCD::ResetFonts()
{
    // Unlike the LogOnly traps elsewhere, an error here is logged and also passed to the caller.
    basError::trap("frmBrowseCD.ResetFonts", zz::LogAndPassOn, {}, [&] {
        zz::views::takeViewFontFamily({m_tree, m_list, m_attr, m_date, m_name, m_notes});
    });
}

void frmBrowseCD::RefillBackgrounds()
{
    basError::trap("frmBrowseCD.RefillBackgrounds", zz::LogAndPassOn, {}, [&] {
        // Returns early when the controls were never built.
        if (!m_list || !m_tree || !m_details)
            return;
        const auto &ps = zz::ProgramSettings;
        const QImage &tile = frmResources::picBackTile();
        // A picture is used only when a background is chosen (index 1 or more) and its tile
        // loaded.
        const bool shown = ps.CurrentBackground >= 1 && !tile.isNull();
        QPalette p = m_list->viewport()->palette();
        // The list shows the tile only when its own flag is set too; otherwise it takes the
        // window's Base brush.
        p.setBrush(QPalette::Base, ps.BackgroundList && shown ? QBrush(QPixmap::fromImage(tile))
                                                              : palette().brush(QPalette::Base));
        m_list->viewport()->setPalette(p);
        // An empty image resets the list's text colouring when no picture shows.
        basImageSupport::SetListTextOverPicture(m_list, ps.BackgroundList && shown ? tile : QImage());
        if (ps.BackgroundDetails) {
            basImageSupport::TileBackground(m_details);
            m_details->update();
        }
        // The tree is only repainted here; the details panel is tiled anew.
        if (ps.BackgroundTree)
            m_tree->viewport()->update();
    });
}
