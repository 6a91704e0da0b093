// The explorer view's input: pop-up menus on the right button, the keys of
// both controls, double-click, label editing and drag and drop. The work is
// ExplorerCommands'; this file turns Qt's events into its calls.

#include "views/frmBrowse2.h"

#include "views/ExplorerCommands.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeView>

using zz::views::ExplorerCommands;
using zz::views::TreeNode;

namespace {

// The data says nothing: a drop acts on the item this view's own drag
// started with. A drag of this kind from another window or another program
// is not taken.
const QString kMime = QStringLiteral("application/x-zozivo-explorer-node");

// Label editing: the typed text goes to the rename handler, which writes
// the catalogue and keeps the label.
class LabelDelegate : public QStyledItemDelegate
{
public:
    // The callback receives the edited index and the typed text. The parent owns the delegate, so
    // it is deleted along with its view.
    LabelDelegate(std::function<void(const QModelIndex &, const QString &)> done, QObject *parent)
        : QStyledItemDelegate(parent), m_done(std::move(done))
    {
    }
    // The view's own text colour follows the picture behind its items (it
    // may be black over a dark theme's field): the editor keeps the
    // theme's colours for a field, its text readable on its own background.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            // QApplication::palette(editor) gives the application palette for the editor's class,
            // not the view's adjusted one. Copying seven roles across three colour groups undoes
            // what the editor inherited from the view.
            const QPalette theme = QApplication::palette(editor);
            QPalette p = editor->palette();
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::WindowText,
                                                       QPalette::Window, QPalette::Highlight,
                                                       QPalette::HighlightedText, QPalette::PlaceholderText})
                    p.setBrush(group, role, theme.brush(group, role));
            editor->setPalette(p);
        }
        return editor;
    }
    // The model argument is ignored, so Qt never writes the typed text into the model itself. Only
    // a QLineEdit editor reaches the callback; any other editor type does nothing.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *e = qobject_cast<QLineEdit *>(editor))
            m_done(index, e->text());
    }
    // The drop highlight: the item a drag is over is drawn as selected.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        // Matching is by row and parent, not by column. In details mode, every cell of the row
        // under the drag is drawn as selected, not just its first column.
        if (m_drop.isValid() && index.row() == m_drop.row() && index.parent() == m_drop.parent())
            o.state |= QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, o, index);
    }
    void setDropHighlight(const QModelIndex &index) { m_drop = index; }

private:
    std::function<void(const QModelIndex &, const QString &)> m_done;
    // Being a persistent index, it follows its row when the model changes. If the row is removed,
    // it turns invalid and nothing is highlighted.
    QPersistentModelIndex m_drop;
};

// Only views whose delegate is a LabelDelegate take a highlight; others are left alone. The whole
// viewport is repainted so that the previous highlight is cleared as well.
void setDropHighlight(QAbstractItemView *view, const QModelIndex &index)
{
    if (auto *d = dynamic_cast<LabelDelegate *>(view->itemDelegate())) {
        d->setDropHighlight(index);
        view->viewport()->update();
    }
}

// One filter serves the tree and both list views. It is parented to the view and deleted with it.
// The press position and armed flag are shared by all three controls.
class ExplorerInput : public QObject
{
public:
    ExplorerInput(frmBrowse2 &view) : QObject(&view), m_view(view) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            break;
        default:
            return false; // also while the controls are being destroyed
        }
        // The control itself or its viewport.
        auto *itemView = qobject_cast<QAbstractItemView *>(watched);
        // Keys arrive at the item view itself, while mouse and drag events arrive at its viewport.
        // Each case below checks which of the two it got.
        const bool isViewport = !itemView;
        if (!itemView) {
            // A viewport's parent is its item view. Any other child of the view (a header, a
            // scroll bar) fails the viewport() comparison and is let through.
            itemView = qobject_cast<QAbstractItemView *>(watched->parent());
            if (!itemView || itemView->viewport() != watched)
                return false;
        }
        const bool onTree = itemView == m_view.TreeView1();
        // Anything that is not the tree is one of the list's two item views.
        const bool onList = !onTree;
        ExplorerCommands &c = m_view.commands();
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Keys the label editor leaves alone come up to the view.
            if (isViewport || qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                return false;
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (onTree && key == Qt::Key_Asterisk) {
                // Opened here, so that the nodes it opens below the chosen
                // one choose nothing.
                QTreeView *tree = m_view.TreeView1();
                const QModelIndex at = tree->currentIndex();
                if (at.isValid())
                    m_view.logic().openAllBelowChosen([tree, at] { tree->expandRecursively(at); });
                return true;
            }
            if (onTree)
                return c.TreeView1_KeyDown(key);
            // KeyPress is asked only when KeyDown did not take the key; returning false lets the
            // view handle it normally.
            return c.ListView1_KeyDown(key) || c.ListView1_KeyPress(key);
        }
        case QEvent::MouseButtonPress: {
            // Presses on the control's frame rather than its viewport are left to Qt.
            if (!isViewport)
                return false;
            auto *e = static_cast<QMouseEvent *>(event);
            const QModelIndex under = itemView->indexAt(e->position().toPoint());
            // Focus moves first, so the menu's commands act on the control clicked. Returning true
            // keeps the view from changing its own selection for this press. The tree passes a
            // node and row -1; the list passes no node and a row, or -1 over empty space.
            if (e->button() == Qt::RightButton) {
                itemView->setFocus();
                c.rightButtonDown(onList, onTree ? m_view.logic().tree().nodeOf(under) : nullptr,
                                  onList && under.isValid() ? under.row() : -1, e->globalPosition().toPoint());
                return true;
            }
            if (onTree) {
                // Left and middle presses are reported first and then passed on, so the view's own
                // selection handling still follows.
                c.TreeView1_MouseDown(m_view.logic().tree().nodeOf(under));
            } else {
                c.ListView1_MouseDown(under.isValid() ? under.row() : -1);
            }
            // These arm a possible drag, checked by MouseMove. Only a left-button press arms it.
            m_pressPos = e->position().toPoint();
            m_pressed = e->button() == Qt::LeftButton;
            return false;
        }
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            // Each release while no drag is running calls OLECompleteDrag.
            if (!c.dragging())
                c.OLECompleteDrag();
            return false;
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            // A drag starts only once the Manhattan distance from the press point reaches
            // startDragDistance. With a distance of 10, a move of (6,3) sums to 9 and does
            // nothing, while (6,4) sums to 10 and starts.
            if (!isViewport || !m_pressed || !(e->buttons() & Qt::LeftButton)
                || (e->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                return false;
            m_pressed = false; // one start per press
            // When OLEStartDrag declines, the move is still consumed, and the press stays disarmed
            // until the next press.
            if (c.OLEStartDrag()) {
                auto *drag = new QDrag(itemView);
                auto *mime = new QMimeData;
                mime->setData(kMime, QByteArray());
                drag->setMimeData(mime);
                // exec runs until the drop or a cancel. The drop itself comes back through this
                // filter's Drop case before exec returns; only then is the drag completed.
                drag->exec(Qt::CopyAction);
                c.OLECompleteDrag();
            }
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *e = static_cast<QDragMoveEvent *>(event);
            // Drags of other formats are left to the view's own handling.
            if (!e->mimeData()->hasFormat(kMime))
                return false;
            // This format, but not this view's live drag: the event is rejected and swallowed, so
            // the view cannot accept it either.
            if (!ownDrag(*e)) {
                e->ignore();
                return true;
            }
            // CopyAction matches the only action the drag offers in exec.
            e->setDropAction(Qt::CopyAction);
            e->accept();
            // Over empty space indexAt gives an invalid index, which clears the highlight.
            setDropHighlight(itemView, itemView->indexAt(e->position().toPoint()));
            return true;
        }
        case QEvent::DragLeave:
            // The highlight is cleared, and the view still sees the leave event.
            setDropHighlight(itemView, {});
            return false;
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            if (!e->mimeData()->hasFormat(kMime))
                return false;
            // The highlight is cleared before the ownership check, so a rejected drop leaves none
            // behind either.
            setDropHighlight(itemView, {});
            if (!ownDrag(*e)) {
                e->ignore();
                return true;
            }
            e->setDropAction(Qt::CopyAction);
            e->accept();
            // Empty space gives an invalid index: the tree then asks nodeOf with it, and the list
            // passes row -1.
            const QModelIndex at = itemView->indexAt(e->position().toPoint());
            if (onTree)
                c.TreeView1_OLEDragDrop(m_view.logic().tree().nodeOf(at));
            else
                c.ListView1_OLEDragDrop(at.isValid() ? at.row() : -1);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // A drag this view started and has not ended: its source is one of the
    // view's controls (Qt names none for a drag of another program).
    bool ownDrag(const QDropEvent &e) const
    {
        // A QDrag's source is the object it was created with, here the item view. That view must
        // lie inside this window, and the commands must still report a drag running.
        auto *source = qobject_cast<QWidget *>(e.source());
        return source && (source == &m_view || m_view.isAncestorOf(source)) && m_view.commands().dragging();
    }

    frmBrowse2 &m_view;
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace

// Must run after m_logic, m_tree and m_list exist. The hooks and delegates below reach m_commands
// through this, so it is created first.
void frmBrowse2::connectCommands()
{
    m_commands = std::make_unique<ExplorerCommands>(*m_logic);
    ExplorerCommands &c = *m_commands;
    c.hooks.selectedRow = [this] { return m_list->selectedRow(); };
    c.hooks.selectRow = [this](int row) { m_list->selectRow(row); };
    // edit() opens an editor only when the model marks the item editable; focus goes to the tree
    // first so the editor takes the keys.
    c.hooks.editTreeLabel = [this](TreeNode *n) {
        const QModelIndex i = m_logic->tree().indexOf(n);
        m_tree->scrollTo(i);
        m_tree->setFocus();
        m_tree->edit(i);
    };
    c.hooks.editListLabel = [this](int row) {
        // current() is the widget on top of the stack. The cast assumes it is one of the two item
        // views, whichever mode is showing.
        QAbstractItemView *v = static_cast<QAbstractItemView *>(m_list->current());
        // Column 0 holds the label in every display mode.
        const QModelIndex i = v->model()->index(row, 0);
        v->scrollTo(i);
        v->setFocus();
        v->edit(i);
    };
    m_tree->setItemDelegate(new LabelDelegate(
        [this](const QModelIndex &i, const QString &text) {
            m_commands->TreeView1_AfterLabelEdit(m_logic->tree().nodeOf(i), text);
        },
        m_tree));
    // One delegate serves both list views. Both show the same model, so the row it reports means
    // the same item in any mode.
    auto *listLabels = new LabelDelegate(
        [this](const QModelIndex &i, const QString &text) { m_commands->ListView1_AfterLabelEdit(i.row(), text); },
        m_list);
    m_list->details()->setItemDelegate(listLabels);
    m_list->icons()->setItemDelegate(listLabels);

    m_input = new ExplorerInput(*this);
    // Each view and its viewport get the filter, since keys go to the former and mouse and drag
    // events to the latter. Without setAcceptDrops on the viewport, no DragEnter would arrive at
    // all.
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_tree),
                                 static_cast<QAbstractItemView *>(m_list->details()),
                                 static_cast<QAbstractItemView *>(m_list->icons())}) {
        v->installEventFilter(m_input);
        v->viewport()->installEventFilter(m_input);
        v->viewport()->setAcceptDrops(true);
    }
    // Only the list views get a double-click here; the tree's is not connected in this function.
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_list->details()),
                                 static_cast<QAbstractItemView *>(m_list->icons())})
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { m_commands->ListView1_DblClick(); });
}

// These entry points for the main window's menus forward unchanged to ExplorerCommands. They need
// connectCommands to have run first.
int32_t frmBrowse2::MainMenu_CdAdd(bool noScan, const QString &folder)
{
    return m_commands->MainMenu_CdAdd(noScan, folder);
}

void frmBrowse2::MainMenu_CdDelete()
{
    m_commands->MainMenu_CdDelete();
}

void frmBrowse2::MainMenu_CdRescan()
{
    m_commands->MainMenu_CdRescan();
}

void frmBrowse2::PropertiesMainMenu()
{
    m_commands->PropertiesMainMenu();
}

// The pop-up menu entries, tree and list alike, forward in the same way.
void frmBrowse2::popMenuTreeLaunch()
{
    m_commands->popMenuTreeLaunch();
}

void frmBrowse2::popMenuTreeAdd()
{
    m_commands->popMenuTreeAdd();
}

void frmBrowse2::popMenuTreeDelete()
{
    m_commands->popMenuTreeDelete();
}

void frmBrowse2::popMenuTreeRename()
{
    m_commands->popMenuTreeRename();
}

void frmBrowse2::popMenuTreeProperties()
{
    m_commands->popMenuTreeProperties();
}

void frmBrowse2::popMenuListLaunch()
{
    m_commands->popMenuListLaunch();
}

void frmBrowse2::popMenuListDelete()
{
    m_commands->popMenuListDelete();
}

void frmBrowse2::popMenuListRename()
{
    m_commands->popMenuListRename();
}

void frmBrowse2::popMenuListProperties()
{
    m_commands->popMenuListProperties();
}
