/*
 * Shows every icon of the shared icon library in a grid and returns the key the user picks. The
 * highlighted icon's key lives in m_currentKey; Select or a double-click copies it to m_resultKey,
 * which SelectIcon returns. SelectIcon must set the keys before refill, because refill highlights
 * whatever m_currentKey holds. Added or dropped files go into the library and the grid is rebuilt,
 * while a removal takes out one row and moves the highlight to a neighbour. Library positions are
 * 1-based and grid rows 0-based, so row = position - 1 throughout.
 */
#include "properties/frmIconSelect.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "properties/DialogSupport.h"
#include "properties/basIcons.h"
#include "services/CommonDialogs.h"
#include "services/ModalRunner.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

namespace zz::props {

namespace {
// Called only after RemoveIcon reported success; stays empty until the program installs it.
std::function<void()> g_iconsRemoved;
const QString kPrefix = QStringLiteral("iconselect_");
// Each item keeps its library key under this role; its text is empty, so the key shows only as a
// tooltip.
constexpr int kKeyRole = Qt::UserRole;

} // namespace

void frmIconSelect::setIconsRemovedHook(std::function<void()> hook) { g_iconsRemoved = std::move(hook); }

frmIconSelect::frmIconSelect(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Icon"));
    setObjectName(QStringLiteral("frmIconSelect"));
    setAcceptDrops(true);
    m_grid = new QListWidget(this);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(32, 32));
    m_grid->setGridSize(QSize(44, 44));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(true);
    m_grid->setAcceptDrops(false);
    // The highlighted icon is framed whether or not the grid has the focus.
    m_grid->setStyleSheet(QStringLiteral("QListWidget::item:selected { border: 2px solid palette(highlight); }"));
    m_imgPreview = new QLabel(this);
    m_imgPreview->setFixedSize(48, 48);
    m_imgPreview->setAlignment(Qt::AlignCenter);
    m_btnOk = new QPushButton(QStringLiteral("Select"), this);
    m_btnAdd = new QPushButton(QStringLiteral("Add"), this);
    m_btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    for (QPushButton *b : {m_btnOk, m_btnAdd, m_btnRemove})
        b->setAutoDefault(false);
    m_btnOk->setDefault(true);
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_grid, 0, 0, 5, 1);
    layout->addWidget(m_btnOk, 0, 1);
    layout->addWidget(m_imgPreview, 1, 1, Qt::AlignHCenter);
    layout->setRowStretch(2, 1);
    layout->addWidget(m_btnAdd, 3, 1);
    layout->addWidget(m_btnRemove, 4, 1);
    connect(m_btnOk, &QPushButton::clicked, this, &frmIconSelect::btnOk_Click);
    connect(m_btnAdd, &QPushButton::clicked, this, &frmIconSelect::btnAdd_Click);
    connect(m_btnRemove, &QPushButton::clicked, this, &frmIconSelect::btnRemove_Click);
    connect(m_grid, &QListWidget::currentItemChanged, this, &frmIconSelect::currentChanged);
    // Takes the clicked item's own key rather than relying on currentItemChanged having run first.
    connect(m_grid, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        m_currentKey = item->data(kKeyRole).toString();
        m_resultKey = m_currentKey;
        accept();
    });
    resize(zz::twipsToPixels(4185), zz::twipsToPixels(3030));
}

frmIconSelect::~frmIconSelect() = default;

QString frmIconSelect::SelectIcon(const QString &key, const QString &buttonCaption, QWidget *parent)
{
    frmIconSelect dlg(parent);
    if (!buttonCaption.isEmpty())
        dlg.m_btnOk->setText(buttonCaption);
    // Stays empty unless Select, a double-click or the removal of the initial key fills it, so any
    // other close returns "".
    dlg.m_resultKey.clear();
    // Remembered so btnRemove_Click can tell that the caller's own icon has gone.
    dlg.m_initialKey = key;
    dlg.m_currentKey = key;
    applyUiFont(&dlg);
    restoreWindowSize(&dlg, kPrefix, "frmIconSelect.Form_Load");
    prepareDialog(&dlg, 4000, 2000);
    // Must come after the keys are set, since refill highlights m_currentKey.
    dlg.refill();
    zz::runModal(dlg);
    return dlg.m_resultKey;
}

void frmIconSelect::refill()
{
    IconLibrary &lib = iconLibrary();
    // Copied before the rebuild, so the same key is highlighted again whatever clearing does to
    // the current item.
    const QString keep = m_currentKey;
    m_grid->clear();
    // Library positions run 1..count, so icon i lands at row i-1; highlight and btnRemove_Click
    // rely on this.
    for (int i = 1; i <= lib.count(); ++i) {
        auto *item = new QListWidgetItem(lib.icon(i), QString(), m_grid);
        item->setData(kKeyRole, lib.key(i));
        item->setToolTip(lib.key(i));
    }
    highlight(keep);
}

void frmIconSelect::highlight(const QString &key)
{
    m_currentKey = key;
    // Position 0 means the key is not in the library. Example: a key at position 3 selects and
    // centres row 2.
    const int pos = iconLibrary().indexOf(key);
    if (pos > 0) {
        m_grid->setCurrentRow(pos - 1);
        m_grid->scrollToItem(m_grid->item(pos - 1), QAbstractItemView::PositionAtCenter);
    } else {
        // A key not in the library: nothing framed, the grid towards its end.
        m_grid->setCurrentRow(-1);
        m_grid->scrollToBottom();
        m_imgPreview->clear();
    }
}

void frmIconSelect::currentChanged()
{
    QListWidgetItem *item = m_grid->currentItem();
    // Clearing the grid or setCurrentRow(-1) gives no item; the key is then left as it was.
    if (!item)
        return;
    m_currentKey = item->data(kKeyRole).toString();
    m_imgPreview->setPixmap(item->icon().pixmap(32, 32));
}

void frmIconSelect::btnOk_Click()
{
    // If nothing was ever highlighted, this returns the key passed in, even when the library lacks
    // it.
    m_resultKey = m_currentKey;
    accept();
}

void frmIconSelect::btnAdd_Click()
{
    basError::trap("frmIconSelect.btnAdd_Click", zz::LogOnly, QString(), [&] {
        zz::FileDialogRequest request;
        request.title = QStringLiteral("Select Icon Files");
        request.defaultExt = QStringLiteral("ico");
        request.filters = {{QStringLiteral("Icon Files (*.ico)"), QStringLiteral("*.ico")}};
        request.fileMustExist = true;
        request.multiSelect = true;
        request.hideReadOnly = true;
        request.owner = this;
        zz::FileDialogAnswer answer;
        // A cancelled file dialog or an empty selection leaves the library and grid untouched.
        if (!zz::commonDialogs()->getFileName(request, answer) || answer.files.isEmpty())
            return;
        // A failing file ends the import; the ones before it stay.
        for (const QString &path : answer.files)
            iconLibrary().AddIcon(path);
        refill();
    });
}

// Each path is checked and trapped on its own, so a wrong extension or a failing file skips only
// that file.
void frmIconSelect::importFiles(const QStringList &paths, bool dropped)
{
    for (const QString &path : paths) {
        if (basApiFile::getFileExtension(path) != QLatin1String("ico")) {
            basMsgBox::uMsgBox(QStringLiteral("Only Icon Files Can Be Dropped On This Form\r\n") + path, zz::OkOnly, 14);
            continue;
        }
        basError::trap("frmIconSelect.Form_OLEDragDrop", zz::LogOnly, QString(), [&] { iconLibrary().AddIcon(path); });
    }
    // One rebuild after all files, keeping the current highlight.
    refill();
}

void frmIconSelect::btnRemove_Click()
{
    basError::trap("frmIconSelect.btnRemove_Click", zz::LogOnly, QString(), [&] {
        if (basMsgBox::uMsgBox(QStringLiteral("Are you sure you want to remove this icon?"), zz::YesNoCancel, 14)
            != QLatin1String("6"))
            return;
        IconLibrary &lib = iconLibrary();
        const int n = lib.count();
        // 1-based position; 0 when the current key is not in the library (such as an unmatched
        // initial key), and then nothing is removed.
        const int p = lib.indexOf(m_currentKey);
        if (p == 0)
            return;
        QString neighbour;
        // The neighbour is the next icon, or the previous one when removing the last. Example:
        // n=5, p=5 gives key(4); p=2 gives key(3). It is read before removal, while positions
        // still hold; a single icon cannot be removed.
        if (p == n) {
            if (p == 1) {
                basMsgBox::uMsgBox(QStringLiteral("Cannot Delete The Last Icon In The List"), zz::OkOnly, 14);
                return;
            }
            neighbour = lib.key(p - 1);
        } else {
            neighbour = lib.key(p + 1);
        }
        const QString removed = m_currentKey;
        // A failed removal changes nothing and does not call the hook.
        if (!lib.RemoveIcon(removed))
            return;
        if (removed == m_initialKey)
            m_resultKey = neighbour;
        m_currentKey = neighbour;
        // The neighbour's position may shift once the row goes, but highlight looks it up again.
        // Example: removing p=2 moves key(3) to position 2, row 1.
        delete m_grid->takeItem(p - 1);
        highlight(neighbour);
        if (g_iconsRemoved)
            g_iconsRemoved();
    });
}

void frmIconSelect::keyPressEvent(QKeyEvent *event)
{
    // Insert and Delete share the button handlers; other keys, such as Escape, go to QDialog.
    if (event->key() == Qt::Key_Insert) {
        btnAdd_Click();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        btnRemove_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmIconSelect::dragEnterEvent(QDragEnterEvent *event)
{
    // Any URL drag is accepted here; dropEvent and importFiles filter the files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void frmIconSelect::dropEvent(QDropEvent *event)
{
    QStringList paths;
    // Only local files are kept; if none remain, the drop is left unaccepted and nothing is
    // imported.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    importFiles(paths, true);
}

void frmIconSelect::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Add Icon"), this, &frmIconSelect::btnAdd_Click);
    menu.addAction(QStringLiteral("&Remove Icon"), this, &frmIconSelect::btnRemove_Click);
    menu.exec(event->globalPos());
}

void frmIconSelect::done(int r)
{
    // Reached by every close (Select, double-click, Escape, frame), so the size is saved each
    // time.
    saveWindowSize(this, kPrefix, "frmIconSelect.SaveSettings");
    QDialog::done(r);
}

} // namespace zz::props
