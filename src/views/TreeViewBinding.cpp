#include "views/TreeViewBinding.h"

#include "platform/OleTypes.h"
#include "shellbase/WindowFunctions.h"
#include "views/ListControl.h"
#include "views/TreeControl.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QTreeView>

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

} // namespace zz::views
