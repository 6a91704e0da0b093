#include "views/TreeViewBinding.h"

#include "platform/OleTypes.h"
#include "shellbase/WindowFunctions.h"
#include "views/ListControl.h"
#include "views/TreeControl.h"

#include <QtCore/QHash>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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
    // A sort carries the chosen row to its new place; the view follows it
    // there, or the user is left looking at rows they did not choose.
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, view,
                     [view](const QList<QPersistentModelIndex> &, QAbstractItemModel::LayoutChangeHint hint) {
                         if (hint != QAbstractItemModel::VerticalSortHint)
                             return;
                         const QModelIndex current = view->currentIndex();
                         if (current.isValid())
                             view->scrollTo(current);
                     });
}

void showNothingChosen(QAbstractItemView *view)
{
    // Through the view, not its selection model: a view that took no
    // current item from its own call makes its first one current when it
    // gets the focus (the window activated again, a Tab), which its
    // handlers would take for the user's click.
    view->setCurrentIndex(QModelIndex());
    view->selectionModel()->clearCurrentIndex();
    view->selectionModel()->clearSelection();
}

void bindTreeView(QTreeView *view, TreeControl &model, bool &syncing, QObject *context, TreeViewHandlers handlers)
{
    bool *sync = &syncing;
    TreeControl *m = &model;
    QObject::connect(m, &TreeControl::selectionSet, context, [view, m, sync](TreeNode *node) {
        *sync = true;
        const QModelIndex i = m->indexOf(node);
        if (i.isValid()) {
            view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        } else {
            // Nothing chosen: no node shows as chosen, and no key acts from one.
            showNothingChosen(view);
        }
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
        else
            showNothingChosen(view);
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

namespace
{

// A text whose width on one line is its font's advance: Qt's item layout
// leaves trailing spaces out of a line's width and breaks lines at control
// characters and separators.
bool measuresAsOneLine(const QString &text)
{
    if (!text.isEmpty() && text.back().isSpace())
        return false;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x2028 || u == 0x2029 || (u >= 0x7f && u < 0xa0))
            return false;
    }
    return true;
}

// The rows Qt's sizeHintForColumn measures, in its order (a row may come
// twice), or false where they cannot be told from outside the view.
bool rowsQtMeasures(QTreeView *view, std::vector<int> &rows)
{
    const QAbstractItemModel *m = view->model();
    const int n = m->rowCount(view->rootIndex());
    if (n <= 0)
        return false;
    // A flat list of uniform rows scrolled to its top: the first row shown
    // is the first row and the last is the one the viewport's height reaches.
    if (!view->uniformRowHeights() || view->rootIsDecorated())
        return false;
    // (Asking for a row's place lays the view out, scroll range included.)
    const int height = view->visualRect(m->index(0, 0, view->rootIndex())).height();
    if (height <= 0 || view->verticalScrollBar()->value() != 0)
        return false;
    const int most = view->header()->resizeContentsPrecision();
    if (most == 0)
        return false;
    const int last = n - 1;
    int start = 0;
    int end = std::min(view->viewport()->height() / height, last);
    if (end == last)
        start = most < 0 ? 0 : std::max(0, end - most);
    int done = 0;
    for (int i = start; i <= end; ++i) {
        rows.push_back(i);
        if (++done == most)
            return true;
    }
    // Qt then widens the window a row at a time, from the row it ended on.
    --end;
    while (done != most && (start > 0 || end < last)) {
        if (((done % 2) && start > 0) || end == last)
            rows.push_back(--start);
        else
            rows.push_back(++end);
        ++done;
    }
    return true;
}

} // namespace

int columnContentWidth(QTreeView *view, int column, bool *quick)
{
    auto *asItemView = static_cast<QAbstractItemView *>(view);
    if (quick)
        *quick = false;
    auto qtWidth = [&] { return asItemView->sizeHintForColumn(column); };
    view->ensurePolished(); // a style sheet may set the font
    std::vector<int> rows;
    if (view->wordWrap() || view->itemDelegateForColumn(column) || !rowsQtMeasures(view, rows))
        return qtWidth();
    const QAbstractItemModel *m = view->model();
    const QModelIndex root = view->rootIndex();
    // A text's width as the delegate lays it out: one unwrapped line's
    // natural width. (A font's plain advance can fall short of it where a
    // line mixes scripts in a slanted font, as a name with CJK characters
    // in an italic font does, and the fit would then decline.)
    const QFont font = view->font();
    constexpr qreal kUnbounded = std::numeric_limits<int>::max() / 256; // the delegate's unbounded line
    QTextOption unwrapped;
    unwrapped.setWrapMode(QTextOption::ManualWrap);
    unwrapped.setTextDirection(view->layoutDirection());
    auto textWidth = [&](const QString &text) {
        QTextLayout layout(text, font);
        layout.setTextOption(unwrapped);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        qreal width = 0;
        if (line.isValid()) {
            line.setLineWidth(kUnbounded);
            width = line.naturalTextWidth();
        }
        layout.endLayout();
        return int(std::ceil(width));
    };
    QHash<QString, int> advances; // dates, sizes and kinds repeat
    QHash<qint64, int> frames;    // the delegate's width around a text, per icon
    QHash<std::pair<qint64, QString>, int> odd; // texts not on one line, per icon
    int widest = -1;
    QModelIndex widestCell;
    for (const int r : rows) {
        const QModelIndex cell = m->index(r, column, root);
        const QVariant shown = cell.data(Qt::DisplayRole);
        int w = 0;
        if (shown.userType() != QMetaType::QString || cell.data(Qt::FontRole).isValid()
            || cell.data(Qt::CheckStateRole).isValid() || cell.data(Qt::SizeHintRole).isValid()) {
            w = view->sizeHintForIndex(cell).width();
        } else {
            const QString text = shown.toString();
            const QVariant icon = cell.data(Qt::DecorationRole);
            constexpr qint64 kNoIcon = -1, kOther = -2; // images, colours: the delegate measures the cell
            qint64 key = kNoIcon;
            if (icon.userType() == QMetaType::QIcon)
                key = icon.value<QIcon>().cacheKey();
            else if (icon.userType() == QMetaType::QPixmap)
                key = icon.value<QPixmap>().cacheKey();
            else if (!icon.isNull())
                key = kOther;
            if (key == kOther) {
                w = view->sizeHintForIndex(cell).width();
            } else if (!measuresAsOneLine(text)) {
                // Blank dates and sizes repeat too: the delegate measures
                // each once.
                auto o = odd.find({key, text});
                if (o == odd.end())
                    o = odd.insert({key, text}, view->sizeHintForIndex(cell).width());
                w = *o;
            } else {
                auto a = advances.find(text);
                if (a == advances.end())
                    a = advances.insert(text, textWidth(text));
                auto f = frames.find(key);
                if (f == frames.end())
                    f = frames.insert(key, view->sizeHintForIndex(cell).width() - *a);
                w = *f + *a;
            }
        }
        if (w > widest) {
            widest = w;
            widestCell = cell;
        }
    }
    // A delegate or style whose width is not its text's plus a frame is
    // caught on the cell that decides: Qt measures the column itself.
    if (view->sizeHintForIndex(widestCell).width() != widest)
        return qtWidth();
    if (quick)
        *quick = true;
    return widest;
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
            c.want = std::max(c.least, columnContentWidth(view, c.logical) + kSlack);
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
