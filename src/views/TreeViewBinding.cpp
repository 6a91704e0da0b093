#include "views/TreeViewBinding.h"

#include "platform/OleTypes.h"
#include "shellbase/WindowFunctions.h"
#include "views/ListControl.h"
#include "views/TreeControl.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace zz::views
{

void setUpTreeView(QTreeView *view, TreeControl &model)
{
    view->setModel(&model);
    view->setHeaderHidden(true);
    view->setIndentation(zz::twipsToPixels(100) + 12);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
}

void setUpListView(QTreeView *view, ListControl &model)
{
    view->setModel(&model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *h = view->header();
    h->setSectionsMovable(true);
    h->setMinimumSectionSize(0);
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setSectionsClickable(true);
}

void bindTreeView(QTreeView *view, TreeControl &model, bool &syncing, QObject *context, TreeViewHandlers handlers)
{
    bool *sync = &syncing;
    TreeControl *m = &model;
    QObject::connect(m, &TreeControl::selectionSet, context, [view, m, sync](TreeNode *node) {
        *sync = true;
        const QModelIndex i = m->indexOf(node);
        if (i.isValid())
            view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        else
            view->selectionModel()->clearSelection();
        *sync = false;
    });
    QObject::connect(m, &TreeControl::expansionSet, context, [view, m, sync](TreeNode *node, bool expanded) {
        *sync = true;
        view->setExpanded(m->indexOf(node), expanded);
        *sync = false;
    });
    QObject::connect(m, &TreeControl::visibleAsked, context,
                     [view, m](TreeNode *node) { view->scrollTo(m->indexOf(node)); });
    // A reset drops the widget's expansions; the nodes remember theirs.
    QObject::connect(m, &QAbstractItemModel::modelReset, context, [view, m, sync] {
        *sync = true;
        std::function<void(TreeNode *)> walk = [&](TreeNode *n) {
            for (auto &c : n->children) {
                if (c->expanded)
                    view->setExpanded(m->indexOf(c.get()), true);
                walk(c.get());
            }
        };
        walk(m->invisibleRoot());
        if (TreeNode *s = m->selectedItem())
            view->selectionModel()->setCurrentIndex(m->indexOf(s), QItemSelectionModel::ClearAndSelect);
        *sync = false;
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, context,
                     [m, sync, click = handlers.nodeClick](const QModelIndex &current) {
                         if (*sync || !current.isValid())
                             return;
                         click(m->nodeOf(current));
                     });
    QObject::connect(view, &QTreeView::expanded, context, [m, sync, expand = handlers.expand](const QModelIndex &i) {
        if (*sync)
            return;
        *sync = true;
        if (TreeNode *n = m->nodeOf(i))
            n->expanded = true;
        expand(m->nodeOf(i));
        *sync = false;
    });
    QObject::connect(view, &QTreeView::collapsed, context,
                     [m, sync, collapse = handlers.collapse](const QModelIndex &i) {
                         if (*sync)
                             return;
                         TreeNode *n = m->nodeOf(i);
                         if (collapse)
                             collapse(n);
                         else if (n)
                             n->expanded = false;
                     });
}

void syncHeaderTags(QHeaderView *header, const ListControl &list)
{
    QList<int> tags;
    for (const auto &c : list.columns())
        tags << c.tag;
    zz::setColumnTags(header, tags);
}

void fitColumnsToContents(QTreeView *view, const std::vector<int> &neverCut)
{
    QHeaderView *h = view->header();
    struct Column
    {
        int logical, width, want, least;
        bool fixed;
    };
    std::vector<Column> columns;
    constexpr int kSlack = 8; // the text never touches the column's edge
    // A column's widest text is measured only when the fit asks for it: each
    // measure formats and lays out up to a thousand cells, and the other
    // columns' are needed only when the pane has room to give or to take.
    auto want = [&](Column &c) {
        if (c.want < 0)
            c.want = std::max(c.least, static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c.logical) + kSlack);
        return c.want;
    };
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c) || h->sectionSize(c) == 0)
            continue;
        const bool fixed = std::find(neverCut.begin(), neverCut.end(), c) != neverCut.end();
        columns.push_back({c, h->sectionSize(c), -1, h->sectionSizeHint(c), fixed});
    }
    // Widths the user or the settings gave are kept where nothing is cut;
    // sizes and dates always get what they need.
    int grown = 0;
    for (Column &c : columns)
        if (c.fixed && c.width < want(c)) {
            grown += c.want - c.width;
            c.width = c.want;
        }
    // Before the window is shown the pane has no width of its own yet: the
    // other columns wait for a fill that can measure it.
    if (view->isVisible()) {
        int used = 0;
        for (const Column &c : columns)
            used += c.width;
        const int room = view->viewport()->width();
        // What the dates and sizes took comes from the texts' spare width...
        int over = std::min(grown, used - room);
        for (Column &c : columns) {
            if (over <= 0)
                break;
            if (c.fixed || c.width <= std::max(c.least, want(c)))
                continue;
            const int give = std::min(over, c.width - std::max(c.least, c.want));
            c.width -= give;
            over -= give;
        }
        for (Column &c : columns) {
            if (over <= 0)
                break;
            if (c.fixed || c.width <= c.least)
                continue;
            const int give = std::min(over, c.width - c.least);
            c.width -= give;
            over -= give;
        }
        // ...and texts cut while the pane has room grow into it.
        used = 0;
        for (const Column &c : columns)
            used += c.width;
        const int free = room - used;
        if (free > 0) {
            int short_ = 0;
            for (Column &c : columns)
                if (!c.fixed && want(c) > c.width)
                    short_ += c.want - c.width;
            if (short_ > 0)
                for (Column &c : columns)
                    if (!c.fixed && c.want > c.width)
                        c.width += short_ <= free ? c.want - c.width : int(qint64(c.want - c.width) * free / short_);
        }
    }
    for (const Column &c : columns)
        if (h->sectionSize(c.logical) != c.width)
            h->resizeSection(c.logical, c.width);
}

} // namespace zz::views
