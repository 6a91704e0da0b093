#include "views/StandardLogic.h"

#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/ShownText.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "shellbase/CommandState.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basCommonText.h"
#include "shellbase/basLaunch.h"
#include "store/CatalogFile.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basDatabase.h"
#include "store/classData.h"
#include "views/BusyCursor.h"
#include "views/ChosenItem.h"
#include "views/basCommonViews.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QFont>

#include <memory>
#include <optional>

namespace zz::views {

namespace {

// What a command on the chosen medium says when none is chosen.
const QString kNothingChosen = QStringLiteral("No CD or folder is chosen: click one in the list first.");

constexpr int kKeyDelete = 46;
constexpr int kKeyF10 = 121;

int16_t mediumKind(int32_t typeExt)
{
    return typeExt == 5 ? NodeCd : (typeExt == 105 ? NodeAudioCd : NodeFolder);
}

// A medium's row keeps its label, category name and base path in the three
// text fields the list's own columns leave unused (a list of cells would
// cost each row an allocation of its own).
constexpr QString ListRow::*kLabel = &ListRow::sizeWord;
constexpr QString ListRow::*kCategory = &ListRow::attrWord;
constexpr QString ListRow::*kBasePath = &ListRow::length;

bool isMedium(int16_t kind)
{
    return kind == NodeCd || kind == NodeFolder || kind == NodeAudioCd;
}

QString trimmedSize(double size)
{
    return basCommon::formatSize(size).trimmed();
}

// The details and media list of a catalogue other than the open one are
// written with that catalogue as the current one, then the open one returns.
class CatalogueFor
{
public:
    explicit CatalogueFor(const QString &path) : m_saved(CatalogPath), m_savedReadOnly(CatalogReadOnly)
    {
        // Notes are typed only into a catalogue that can be changed, even
        // when the one open now is viewed read-only.
        if (path != CatalogPath)
            CatalogReadOnly = false;
        CatalogPath = path;
    }
    ~CatalogueFor()
    {
        CatalogPath = m_saved;
        CatalogReadOnly = m_savedReadOnly;
    }

private:
    QString m_saved;
    bool m_savedReadOnly;
};

} // namespace

const int32_t StandardLogic::kDefaultWidths[10] = {2200, 1900, 2000, 1600, 1600, 2000, 1000, 0, 0, 0};

StandardLogic::StandardLogic(QObject *parent) : QObject(parent), m_tree(this), m_list(this)
{
    createColumns();
    m_list.setCellFormatter(&StandardLogic::mediumCell);
    // The columns mediumCell shows as the row keeps them.
    m_list.setPlainColumn(ColTitle, &ListRow::text);
    m_list.setPlainColumn(ColLabel, kLabel);
    m_list.setPlainColumn(ColCategory, kCategory);
    m_list.setPlainColumn(ColBasePath, kBasePath);
    m_list.setSortKey(0);
    m_list.setSortOrder(Qt::AscendingOrder);
    m_list.setSorted(true);
}

StandardLogic::~StandardLogic()
{
    FlushNotes();
}

void StandardLogic::createColumns()
{
    std::vector<ListColumn> c = {
        {QStringLiteral("CD Title"), {}, 2200, 2200, Qt::AlignLeft},
        {QStringLiteral("Notes"), {}, 1900, 1900, Qt::AlignLeft},
        {QStringLiteral("Scan Date"), QStringLiteral("dt_visible"), 2000, 2000, Qt::AlignHCenter},
        {QStringLiteral("Total Size"), {}, 1600, 1600, Qt::AlignRight},
        {QStringLiteral("Free Space"), {}, 1600, 1600, Qt::AlignRight},
        {QStringLiteral("System Label"), {}, 2000, 2000, Qt::AlignLeft},
        {QStringLiteral("Category"), {}, 1000, 1000, Qt::AlignLeft},
        {QStringLiteral("Base Path"), {}, 0, 0, Qt::AlignLeft},
        {QStringLiteral("Media Type"), {}, 0, 0, Qt::AlignLeft},
        {QStringLiteral("Internal Date"), QStringLiteral("dt_internal"), 0, 0, Qt::AlignLeft},
    };
    m_list.setColumns(std::move(c));
}

int32_t StandardLogic::width(int column) const
{
    if (hooks.columnWidth)
        return hooks.columnWidth(column);
    return m_list.columns()[size_t(column)].width;
}

// ---- media list -----------------------------------------------------------

void StandardLogic::fillRow(ListRow &r, classCd &cd, const QString &categoryName, bool refreshed,
                            SharedTexts *shared)
{
    // Plain texts are kept; dates and sizes are formatted when drawn. The
    // texts are copied from the store's buffer into the row's own strings,
    // which a refill reuses; texts many rows share (icon, category, base
    // path) stay as they are where equal, so a refill does not touch their
    // counts row by row.
    thread_local zz::store::TextBuffer buffer;
    using Text = classCd::Text;
    const bool audio = cd.GetCdTypeExt() == 105 && !refreshed;
    if (!r.key.isEmpty())
        r.key = QString(); // made from kind and id when asked
    assignText(r.text, cd.GetCdTextView(Text::Name, buffer));
    assignText(r.notes, cd.GetCdTextView(Text::Notes, buffer));
    const QString icon = cd.GetCdIconKey();
    if (r.icon != icon) {
        if (shared && shared->icon == icon) {
            r.icon = shared->icon;
        } else {
            r.icon = icon;
            if (shared)
                shared->icon = icon;
        }
    }
    r.date = cd.GetCdLastScanned();
    r.hasDate = true;
    r.size = cd.GetCdtotalSize();
    r.size2 = cd.GetCdFreeSpace();
    r.hasSize = !audio;
    r.attr = cd.GetCdMediaType();
    // Notes without line breaks and the media type's number are made when
    // drawn; the other texts are shared with the record, not copied.
    assignText(r.*kLabel, cd.GetCdTextView(Text::Label, buffer));
    if (r.*kCategory != categoryName)
        r.*kCategory = categoryName;
    const QStringView basePath = cd.GetCdTextView(Text::BasePath, buffer);
    if (r.*kBasePath != basePath) {
        if (shared && !shared->basePath.isNull() && shared->basePath == basePath) {
            r.*kBasePath = shared->basePath;
        } else {
            assignText(r.*kBasePath, basePath);
            if (shared)
                shared->basePath = r.*kBasePath;
        }
    }
}

QString StandardLogic::mediumCell(const ListRow &r, int column)
{
    switch (column) {
    case ColTitle:
        return r.text;
    case ColNotes:
        // One line, each line break marked as names mark theirs.
        return zz::shownOneLine(r.notes);
    case ColScanDate:
        return ListControl::generalDate(r.date);
    case ColTotalSize:
        return r.hasSize ? basCommon::formatSize(r.size) : QStringLiteral("   ");
    case ColFreeSpace:
        return r.hasSize ? basCommon::formatSize(r.size2) : QStringLiteral("   ");
    case ColLabel:
        return r.*kLabel;
    case ColCategory:
        return r.*kCategory;
    case ColBasePath:
        return r.*kBasePath;
    case ColMediaType:
        return QString::number(r.attr);
    case ColInternalDate:
        return fromOleDate(r.date).toString(QStringLiteral("yyyyMMdd"));
    default:
        return QString();
    }
}

void StandardLogic::forgetCategoryNames()
{
    // Emptied in place: the table keeps its memory, so a fill's first
    // category costs no large allocation in the middle of thousands of
    // small ones (which sends the allocator down its slow path).
    m_categoryNames.removeIf([](const auto &) { return true; });
}

QString StandardLogic::categoryName(classData &data, int32_t catId)
{
    if (catId == 0)
        return QStringLiteral(" ");
    auto it = m_categoryNames.constFind(catId);
    if (it != m_categoryNames.constEnd())
        return *it;
    return *m_categoryNames.insert(catId, data.GetCatGoto(catId).GetCatName());
}

void StandardLogic::RefillListCds(int32_t cdId)
{
    // A note typed for the catalogue shown so far goes to that catalogue
    // before anything of the new one appears.
    FlushNotes();
    if (!lRefillBrowse1)
        return;
    // Whatever asks for the fill (the view's activation, a merge, a
    // category change), the medium the user chose stays the one chosen.
    if (cdId == 0 && selectedRow() >= 0 && m_filledFrom.sameCatalogue(CatalogPath)) {
        rebuild(m_filledFrom.since(CatalogPath));
        return;
    }
    fill(cdId);
}

void StandardLogic::fill(int32_t cdId)
{
    basError::trap("frmBrowseCD.RefillListCds", LogAndPassOn, {}, [&] {
        basCommon::MenuState(StateBusy);
        // The rows there are give way to the new ones as the fill makes them;
        // whichever way the fill ends, rows not replaced go (all of them when
        // the catalogue cannot be read).
        m_list.beginFill();
        struct EndFill
        {
            ListControl &l;
            bool done = false;
            void end()
            {
                if (!done) {
                    done = true;
                    l.endFill();
                }
            }
            ~EndFill() { end(); }
        } endFill{m_list};
        // A choice the last rebuild cleared stays so: the first row is
        // chosen only as a catalogue first shown here.
        const bool keepNone = m_noneChosen && selectedRow() < 0 && m_filledFrom.sameCatalogue(CatalogPath);
        m_selectedKey.clear();
        ShowColumnHeaderIcon();
        int selectRow = -1;
        const FilledFrom shown = m_filledFrom;
        m_filledFrom.take(CatalogPath);
        {
            const std::unique_ptr<classData> opened = openCatalogueForViews(shown);
            // Without a catalogue every row, and the medium's tree, goes
            // before the views hide.
            if (!opened) {
                endFill.end();
                m_tree.clear();
            }
            if (!catalogueShownInViews(opened.get(), hooks.hideViews, hooks.resetFonts))
                return;
            classData &data = *opened;
            forgetCategoryNames();
            m_list.reserve(data.GetCdCount());
            // Media of one drive have one base path, and most media one icon:
            // a text equal to the row before's shares its copy.
            SharedTexts shared;
            for (classCd &cd = data.GetCdFirst(); !data.GetCdEof(); data.GetCdNext()) {
                ListRow &r = m_list.appendReusing();
                // The key ("C:", "A:" or "L:" + id) is made from kind and id
                // when asked: a fill makes none.
                r.tag = cd.GetCdId();
                r.kind = mediumKind(cd.GetCdTypeExt());
                fillRow(r, cd, categoryName(data, cd.GetCdCategory()), false, &shared);
            }
        }
        endFill.end();
        lRefillBrowse1 = false;
        if (cdId > 0) {
            for (int i = 0; i < m_list.count(); ++i)
                if (m_list.row(i).tag == cdId) {
                    selectRow = i;
                    break;
                }
            if (selectRow >= 0) {
                m_selectedKey = m_list.rowKey(selectRow);
                m_noneChosen = false;
                if (hooks.showRow)
                    hooks.showRow(selectRow);
            }
            return;
        }
        if (keepNone) {
            if (hooks.showRow)
                hooks.showRow(-1);
        } else if (m_list.count() > 0) {
            m_selectedKey = m_list.rowKey(0);
            if (hooks.showRow)
                hooks.showRow(0);
            const int32_t id = m_list.row(0).tag;
            ShowCd(id);
            ShowNodeContents(NodeCd, id);
        } else {
            m_tree.clear();
        }
        basCommon::MenuState(StateBrowsing);
    });
}

void StandardLogic::Rebuild(Records records)
{
    FlushNotes();
    rebuild(worse(records, m_filledFrom.since(CatalogPath)));
}

void StandardLogic::rebuild(Records records)
{
    const int row = selectedRow();
    const std::optional<ChosenItem> medium = row >= 0 ? std::optional(ChosenItem::of(m_list, row)) : std::nullopt;
    const std::vector<ChosenItem> path = ChosenItem::selectedPath(m_tree);
    // The panel shows the node the user clicked, else the medium (the
    // folder the tree selects by itself was never clicked).
    const TreeNode *chosen = m_tree.selectedItem();
    const bool wasOpen = chosen && chosen->expanded;
    const bool nodeShown = chosen && details.kind == basCommon::GetTreeNodeType(chosen) && details.notesId == chosen->tag;
    const std::vector<std::vector<ChosenItem>> opened = ChosenItem::openPaths(m_tree);
    lRefillBrowse1 = true;
    fill(0);
    // A fill refused (the catalogue being changed again) is left to the
    // next rebuild.
    if (lRefillBrowse1 || !medium)
        return;
    const int found = medium->rowOf(m_list, records);
    if (found < 0) {
        // The medium chosen is gone: none is chosen in its place (the
        // first row may be another of its name), nor by a later fill, and a
        // command says so.
        m_selectedKey.clear();
        m_noneChosen = true;
        if (hooks.showRow)
            hooks.showRow(-1);
        ClearDisplay();
        return;
    }
    if (found != selectedRow()) {
        if (hooks.showRow)
            hooks.showRow(found);
        ListView1_Click(found);
    }
    // The nodes the user left open are open again, off the chosen path too.
    for (const std::vector<ChosenItem> &p : opened) {
        TreeNode *n = p.front().childOf(m_tree.invisibleRoot(), records);
        for (size_t i = 1; n && i < p.size(); ++i)
            n = p[i].childOf(n, records);
        if (n) {
            ExpandNode(n);
            m_tree.setExpanded(n, true);
        }
    }
    TreeNode *at = path.empty() ? nullptr : path.front().childOf(m_tree.invisibleRoot(), records);
    if (!at)
        return;
    bool whole = true;
    for (size_t i = 1; i < path.size(); ++i) {
        ExpandNode(at);
        TreeNode *next = path[i].childOf(at, records);
        if (!next) {
            whole = false;
            break;
        }
        m_tree.setExpanded(at, true);
        at = next;
    }
    // The node as the user left it: open only if it was (the nearest parent
    // of one gone was open above it), in the panel only if it was there.
    m_tree.ensureVisible(at);
    m_tree.setSelected(at);
    const bool open = whole ? wasOpen : true;
    if (open)
        ExpandNode(at);
    m_tree.setExpanded(at, open);
    if (nodeShown)
        ShowNodeContents(basCommon::GetTreeNodeType(at), at->tag);
}

int StandardLogic::selectedRow() const
{
    return m_selectedKey.isEmpty() ? -1 : m_list.findKey(m_selectedKey);
}

int StandardLogic::chosenRow() const
{
    const int row = selectedRow();
    if (row < 0)
        basMsgBox::uMsgBox(kNothingChosen, OkOnly, 14);
    return row;
}

int32_t StandardLogic::selectedCdId() const
{
    const int row = selectedRow();
    return row < 0 ? 0 : m_list.row(row).tag;
}

bool StandardLogic::isAudioRow() const
{
    return basCommon::GetListItemType(m_list, selectedRow()) == NodeAudioCd;
}

void StandardLogic::RefreshListRow()
{
    basError::trap("frmBrowseCD.RefreshListRow", LogAndPassOn, {}, [&] {
        const int row = selectedRow();
        if (row < 0)
            return;
        classData data;
        classCd &cd = data.GetCdGoto(m_list.row(row).tag);
        ListRow &r = m_list.row(row);
        forgetCategoryNames();
        fillRow(r, cd, categoryName(data, cd.GetCdCategory()), true);
        emit m_list.dataChanged(m_list.index(row, 0), m_list.index(row, m_list.columnCount() - 1));
    });
}

void StandardLogic::HighlightCd(int32_t cdId)
{
    // A note typed for the item shown so far goes to that item first.
    FlushNotes();
    basError::trap("frmBrowseCD.HighlightCd", LogAndPassOn, {}, [&] {
        if (cdId >= 1) {
            int found = -1;
            for (int i = 0; i < m_list.count(); ++i)
                if (m_list.row(i).tag == cdId) {
                    found = i;
                    break;
                }
            if (found < 0) {
                basMsgBox::uMsgBox(QStringLiteral("CD or Folder is not found in the catalog"), OkOnly, 14);
                return;
            }
            m_selectedKey = m_list.rowKey(found);
            m_noneChosen = false;
            if (hooks.showRow)
                hooks.showRow(found);
            // The details panel follows the selected medium: a note typed
            // there must land on the medium the list shows selected.
            ShowNodeContents(basCommon::GetListItemType(m_list, found), cdId);
        }
        ShowCd(cdId);
    });
}

void StandardLogic::ShowColumnHeaderIcon()
{
    basError::trap("frmBrowseCd.ShowColumnHeaderIcon", LogAndPassOn, {}, [&] {
        m_list.setHeaderIcon(SortColumn - 1, m_list.sortOrder() == Qt::AscendingOrder
                                                 ? QStringLiteral("ascending")
                                                 : QStringLiteral("descending"));
    });
}

void StandardLogic::SetEnable(bool on)
{
    details.notesEnabled = on;
    Busy = !on;
    if (hooks.detailsShown)
        hooks.detailsShown();
}

void StandardLogic::ListView1_ColumnClick(int column1Based)
{
    basError::trap("frmBrowseCd.ListView1_ColumnClick", LogOnly, {}, [&] {
        if (!m_list.sortByColumnClick(column1Based, SortColumn))
            return;
        SortColumn = int16_t(column1Based);
        const int row = selectedRow();
        if (row >= 0 && hooks.showRow)
            hooks.showRow(row);
    });
}

void StandardLogic::ListView1_Click(int row)
{
    // The note of the item shown so far is written before the next appears.
    FlushNotes();
    basError::trap("frmBrowseCD.ListView1_Click", LogOnly, {}, [&] {
        if (Busy || row < 0 || row >= m_list.count())
            return;
        m_selectedKey = m_list.rowKey(row);
        m_noneChosen = false;
        const int32_t id = m_list.row(row).tag;
        if (id == 0)
            return;
        ShowNodeContents(basCommon::GetListItemType(m_list, row), id);
        SetEnable(false);
        struct Enable
        {
            StandardLogic &l;
            ~Enable() { l.SetEnable(true); }
        } enable{*this};
        ShowCd(id);
    });
}

void StandardLogic::command(const std::function<void()> &body)
{
    // A command held until another ends acts on what the user chose when
    // giving it, whatever was clicked or built again meanwhile.
    auto now = std::make_shared<bool>(true);
    runCommand(this, [body, now, keep = keepChosen()] {
        if (*now) {
            body();
            return;
        }
        basError::trap("frmBrowseCD.HeldCommand", LogOnly, {}, [&] {
            if (keep())
                body();
        });
    });
    *now = false;
}

std::function<bool()> StandardLogic::keepChosen()
{
    struct Given
    {
        std::optional<ChosenItem> medium;
        std::vector<ChosenItem> path;
        FilledFrom seen;
    };
    auto given = std::make_shared<Given>();
    const int row = selectedRow();
    if (row >= 0)
        given->medium = ChosenItem::of(m_list, row);
    given->path = ChosenItem::selectedPath(m_tree);
    given->seen.take(CatalogPath);
    return [alive = QPointer<StandardLogic>(this), given] {
        if (!alive)
            return false;
        // Nothing was chosen when it was given: it acts on nothing, never on
        // what was clicked since.
        if (!given->medium && given->path.empty()) {
            basMsgBox::uMsgBox(kNothingChosen, OkOnly, 14);
            return false;
        }
        const Records records = given->seen.since(CatalogPath);
        // Written to meanwhile: the view shows the file as it is now before
        // anything in it is chosen, so that a medium gone is not found.
        if (!given->seen.unchanged(CatalogPath))
            alive->Rebuild(records.said());
        if (alive->chooseAgain(given->medium, given->path, records))
            return true;
        basMsgBox::uMsgBox(
            QStringLiteral("The item chosen for this command is no longer in the catalog: nothing was done."),
            OkOnly, 14);
        return false;
    };
}

bool StandardLogic::chooseAgain(const std::optional<ChosenItem> &medium, const std::vector<ChosenItem> &path,
                                Records records)
{
    // A medium's tree chosen without its row (shown from elsewhere) is found
    // in the tree as it is.
    if (medium) {
        const int row = medium->rowOf(m_list, records);
        if (row < 0)
            return false;
        if (row != selectedRow()) {
            if (hooks.showRow)
                hooks.showRow(row);
            ListView1_Click(row);
        }
    }
    TreeNode *at = path.empty() ? nullptr : path.front().childOf(m_tree.invisibleRoot(), records);
    for (size_t i = 1; at && i < path.size(); ++i) {
        ExpandNode(at);
        at = path[i].childOf(at, records);
    }
    if (!path.empty() && !at)
        return false;
    if (at && at != m_tree.selectedItem()) {
        m_tree.ensureVisible(at);
        TreeView1_NodeClick(at);
    }
    return true;
}

void StandardLogic::ListView1_KeyDown(int key)
{
    if (key != kKeyDelete || CatalogReadOnly)
        return;
    command([this] {
        basError::trap("frmBrowseCD.ListView1_KeyDown", LogOnly, {}, [&] { MainMenu_CdDelete(); });
    });
}

void StandardLogic::ListView1_MouseDown(int button, int rowUnderPointer, const QPoint &globalPos)
{
    basError::trap("frmBrowseCD.ListView1_MouseDown", LogOnly, {}, [&] {
        if (button != 2 || Busy)
            return;
        if (rowUnderPointer >= 0 && rowUnderPointer < m_list.count() && rowUnderPointer != selectedRow()) {
            if (hooks.showRow)
                hooks.showRow(rowUnderPointer);
            ListView1_Click(rowUnderPointer);
        }
        if (selectedRow() < 0)
            return;
        if (IPopupMenus *menus = popupMenus())
            menus->popupMenu(QStringLiteral("popCdMenu"), globalPos);
    });
}

// ---- medium tree ----------------------------------------------------------

void StandardLogic::ShowCd(int32_t diskId)
{
    basError::trap("frmBrowseCd.ShowCd", LogOnly, {}, [&] {
        BusyCursor busy;
        m_tree.clear();
        m_firstLoaded = nullptr;
        TreeNode *top = nullptr;
        bool rootNameless = false;
        {
            classData data;
            classCd &cd = data.GetCdGoto(diskId);
            basApiProgress::ProgressShow(cd.GetCdNumOfSubdirs());
            struct Hide
            {
                ~Hide()
                {
                    try {
                        basApiProgress::ProgressHide();
                    } catch (...) {
                    }
                }
            } hide;
            classDir &first = cd.GetDirFirst();
            rootNameless = first.GetDirName().isEmpty();
            top = m_tree.add(nullptr, QStringLiteral("D:") + first.GetDirPath(true), cd.GetCdName(false),
                             cd.GetCdIconKey(), NodeDirectory, first.GetDirId());
            top->bold = true;
            top->hasForeColor = true;
            top->foreColor = uint32_t(ProgramSettings.htmlColor1);
            // Folders whose key forms coincide ("a b", "a_b") both load: the
            // loader finds parents by stored name, not by key text.
            const TreeControl::Bulk bulk(m_tree);
            basTreeFunctions::LoadDirectories(m_tree, top, cd, QStringLiteral("D:"), "frmBrowseCD.ShowCd",
                                              [&](TreeNode *node, classDir &dir) {
                                                  if (!m_firstLoaded)
                                                      m_firstLoaded = node;
                                                  if (dir.GetDirCountOfFilesDirect() > 0)
                                                      m_tree.addPlaceholder(node);
                                              });
            if (rootNameless)
                m_tree.addPlaceholder(top);
        }
        if (rootNameless)
            ExpandNode(top);
        if (m_tree.count() > 1 && m_firstLoaded) {
            m_tree.ensureVisible(m_firstLoaded);
            m_tree.setSelected(m_firstLoaded);
        }
    });
}

void StandardLogic::ExpandNode(TreeNode *node)
{
    basError::trap("frmBrowseCD.ExpandNode", LogOnly, {}, [&] {
        if (!node || node->children.empty())
            return;
        TreeNode *placeholder = nullptr;
        for (auto &c : node->children)
            if (c->placeholder) {
                placeholder = c.get();
                break;
            }
        if (!placeholder)
            return;
        m_tree.remove(placeholder);
        const bool audio = isAudioRow();
        const uint32_t colour = uint32_t(ProgramSettings.htmlColor3);
        store::IIconLibrary &icons = store::icons();
        const QString cdaIcon = audio ? icons.GetFileExtensionIcon(QStringLiteral("*.cda")) : QString();
        classData data;
        classDir &dir = data.GetCdGoto(0).GetDirGoto(node->tag);
        const QString dirKeyPath = dir.GetDirPath(true);
        const TreeControl::Bulk bulk(m_tree);
        for (ClassFile &f = dir.GetFileFirst(); !dir.GetFileEof(); f.MoveNext()) {
            basApiProgress::ProgressNext();
            const QString name = f.GetFileName();
            const QString text = audio ? name + QStringLiteral("  [") + f.GetFileAudioLength() + QStringLiteral("]")
                                       : name;
            TreeNode *n = m_tree.add(node, node->key + QStringLiteral("\\F:") + f.GetFileFullName(dirKeyPath), text,
                                     audio ? cdaIcon : icons.GetFileExtensionIcon(name), NodeFile, f.GetFileId());
            n->hasForeColor = true;
            n->foreColor = colour;
            if (!m_firstLoaded)
                m_firstLoaded = n;
        }
    });
}

void StandardLogic::TreeView1_NodeClick(TreeNode *node)
{
    FlushNotes();
    basError::trap("frmBrowseCD.TreeView1_NodeClick", LogOnly, {}, [&] {
        if (Busy || !node || node->placeholder)
            return;
        m_tree.setSelected(node);
        ExpandNode(node);
        m_tree.setExpanded(node, true);
        ShowNodeContents(basCommon::GetTreeNodeType(node), node->tag);
    });
}

void StandardLogic::TreeView1_MouseDown(int button, TreeNode *underPointer, const QPoint &globalPos)
{
    basError::trap("frmBrowseCD.TreeView1_MouseDown", LogOnly, {}, [&] {
        if (button != 2 || Busy)
            return;
        FocusedPane = 1;
        if (underPointer && !underPointer->placeholder && underPointer != m_tree.selectedItem())
            TreeView1_NodeClick(underPointer);
        if (!m_tree.selectedItem())
            return;
        if (IPopupMenus *menus = popupMenus())
            menus->popupMenu(QStringLiteral("popBrowse1Menu"), globalPos);
    });
}

void StandardLogic::TreeView1_KeyDown(int key)
{
    command([this, key] { treeKeyCommand(key); });
}

void StandardLogic::treeKeyCommand(int key)
{
    basError::trap("frmBrowseCD.TreeView1_KeyDown", LogOnly, {}, [&] {
        TreeNode *node = m_tree.selectedItem();
        if (!node)
            return;
        const int16_t kind = basCommon::GetTreeNodeType(node);
        if (key == kKeyDelete && (kind == NodeDirectory || kind == NodeFile)) {
            basMsgBox::uMsgBox(
                QStringLiteral("Please use the explorer view to remove files && directories from the catalog!"),
                OkOnly, 14);
        } else if (key == kKeyF10 && hooks.showProperties) {
            bool changed = false;
            hooks.showProperties(kind, node->tag, changed);
        }
    });
}

void StandardLogic::TreeView1_DblClick()
{
    command([this] { treeItemOpened(); });
}

void StandardLogic::treeItemOpened()
{
    basError::trap("frmBrowseCD.TreeView1_DblClick", LogOnly, {}, [&] {
        TreeNode *node = m_tree.selectedItem();
        if (!node || node->tag <= 0 || basCommon::GetTreeNodeType(node) != NodeFile)
            return;
        QString name = node->text;
        const qsizetype bracket = name.indexOf(QLatin1String("  ["));
        if (bracket >= 0 && isAudioRow())
            name.truncate(bracket);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && name.mid(dot + 1).toLower() == QLatin1String("zip"))
            basCommon::ExecuteZip(node->tag);
        else
            basCommon::ExecuteFile(node->tag);
    });
}

void StandardLogic::HighlightTreeNode(int32_t cdId, int32_t dirId, int32_t fileId)
{
    basError::trap("frmBrowseCD.HighlightTreeNode", LogAndPassOn, {}, [&] {
        // A medium without a row leaves the tree as it was.
        bool found = cdId < 1;
        for (int i = 0; !found && i < m_list.count(); ++i)
            found = m_list.row(i).tag == cdId;
        HighlightCd(cdId);
        if (!found)
            return;
        if (dirId > 0) {
            if (TreeNode *top = m_tree.firstNode()) {
                m_tree.setSelected(top);
                HighlightTreeDir(top, dirId);
                if (TreeNode *s = m_tree.selectedItem())
                    ExpandNode(s);
            }
        }
        TreeNode *s = m_tree.selectedItem();
        if (fileId >= 1 && s && !s->children.empty())
            for (auto &c : s->children)
                if (c->tag == fileId && c->kind == NodeFile) {
                    m_tree.setSelected(c.get());
                    break;
                }
        if (TreeNode *sel = m_tree.selectedItem())
            m_tree.ensureVisible(sel);
    });
}

bool StandardLogic::HighlightTreeDir(TreeNode *node, int32_t dirId)
{
    return basError::trap("frmBrowseCD.HighlightTreeDir", LogAndPassOn, {}, [&]() -> bool {
        if (!node->placeholder && node->kind == NodeDirectory && node->tag == dirId) {
            m_tree.ensureVisible(node);
            FocusedPane = 1;
            m_tree.setSelected(node);
            return true;
        }
        for (auto &c : node->children)
            if (HighlightTreeDir(c.get(), dirId))
                return true;
        return false;
    });
}

// ---- details and notes ----------------------------------------------------

void StandardLogic::ShowNodeContents(int16_t kind, int32_t id)
{
    basError::trap("frmBrowseCD.ShowNodeContents", LogAndPassOn, {}, [&] {
        Details &d = details;
        d.sizeCaption = QStringLiteral("Size");
        d.dateCaption = QStringLiteral("Date");
        switch (kind) {
        case NodeCd:
        case NodeFolder:
        case NodeAudioCd: {
            const CdTransfer cd = basDatabase::cmdGetCdInfo(id);
            d.name = cd.Name;
            if (kind == NodeAudioCd) {
                d.size = basCommon::GetExtraPart(cd.Extra, epAudioTotalTime) + QStringLiteral(" minutes");
                d.date = basCommon::GetExtraPart(cd.Extra, epAudioYear);
                d.attr = basCommon::GetExtraPart(cd.Extra, epAudioArtist);
                d.sizeCaption = QStringLiteral("Time");
                d.dateCaption = QStringLiteral("Year");
            } else {
                d.size = trimmedSize(cd.TotalSize);
                d.date = ListControl::generalDate(cd.LastScanned);
                d.attr = basCommon::FormatAttr(0);
            }
            d.notes = cd.Notes;
            d.mediumKey = m_selectedKey;
            break;
        }
        case NodeDirectory: {
            const DirTransfer dir = basDatabase::cmdGetDirInfo(id);
            d.name = dir.Name;
            d.size = trimmedSize(dir.Size);
            d.date = ListControl::generalDate(dir.Date);
            d.attr = basCommon::FormatAttr(dir.Attr);
            d.notes = dir.Notes;
            break;
        }
        case NodeFile: {
            const FileTransfer f = basDatabase::cmdGetFileInfo(id);
            d.name = f.Name;
            if (isAudioRow()) {
                d.size = basCommon::GetExtraPart(f.Extra, epTrackLength) + QStringLiteral(" minutes");
                d.date = basCommon::GetExtraPart(f.Extra, epTrackNumber);
                d.sizeCaption = QStringLiteral("Time");
                d.dateCaption = QStringLiteral("#");
            } else {
                d.size = trimmedSize(f.Size);
                d.date = ListControl::generalDate(f.Date);
                d.attr = basCommon::FormatAttr(f.Attr);
            }
            d.notes = f.Notes;
            break;
        }
        default:
            break;
        }
        if (kind >= NodeCd && kind <= NodeFile) {
            d.notesId = id;
            m_notesCatalog = CatalogPath;
        }
        d.kind = kind;
        NotesChanged = false;
        if (hooks.detailsShown)
            hooks.detailsShown();
    });
}

void StandardLogic::fldNotes_Change(const QString &text)
{
    if (CatalogReadOnly)
        return; // nothing to write back
    details.notes = text;
    NotesChanged = true;
}

void StandardLogic::FlushNotes()
{
    if (!NotesChanged)
        return;
    // A note typed while another command is under way is not written, then
    // or later: that command may take away or renumber what it was typed for.
    if (!runCommand(this, [this] { writeNotes(); }, WhenBusy::Refuse))
        NotesChanged = false;
}

void StandardLogic::writeNotes()
{
    basError::trap("frmBrowseCD.fldNotes_LostFocus", LogOnly, {}, [&] {
        const int16_t kind = details.kind;
        const int32_t id = details.notesId;
        const QString text = details.notes;
        const bool sameCatalogue = m_notesCatalog.isEmpty() || m_notesCatalog == CatalogPath;
        {
            CatalogueFor owner(m_notesCatalog.isEmpty() ? CatalogPath : m_notesCatalog);
            if (isMedium(kind))
                basDatabase::UpdateCdNotes(id, text);
            else if (kind == NodeDirectory)
                basDatabase::UpdateDirNotes(id, text);
            else if (kind == NodeFile)
                basDatabase::UpdateFileNotes(id, text);
        }
        if (isMedium(kind) && sameCatalogue) {
            const int row = m_list.findKey(details.mediumKey);
            if (row >= 0) {
                ListRow &r = m_list.row(row);
                r.notes = text;
                emit m_list.dataChanged(m_list.index(row, ColNotes), m_list.index(row, ColNotes));
            }
        }
        NotesChanged = false;
    });
}

void StandardLogic::ClearDisplay()
{
    FlushNotes();
    m_tree.clear();
    details.name.clear();
    details.size.clear();
    details.date.clear();
    details.attr.clear();
    details.notes.clear();
    details.notesId = 0;
    details.kind = 0;
    NotesChanged = false;
    if (hooks.detailsShown)
        hooks.detailsShown();
}

// ---- commands -------------------------------------------------------------

int32_t StandardLogic::MainMenu_CdAdd(bool noScan, const QString &folder)
{
    FlushNotes();
    try {
        if (!hooks.scanMedium)
            return 0;
        const int32_t id = hooks.scanMedium(0, 0, noScan, folder);
        if (id > 0) {
            lRefillBrowse1 = true;
            lRefillBrowse2 = true;
            RefillListCds(0);
            HighlightCd(id);
        }
        return id;
    } catch (...) {
        const ZError e = currentError();
        basError::HandleError(e, QStringLiteral("frmBrowseCD.MainMenu_CdAdd"), LogOnly, QString());
        throw e.withSource(QStringLiteral("frmBrowseCD.MainMenu_CdAdd"));
    }
}

void StandardLogic::MainMenu_CdDelete()
{
    FlushNotes();
    basError::trap("frmBrowseCD.MainMenu_CdDelete", LogAndPassOn, {}, [&] {
        const int row = chosenRow();
        if (row < 0)
            return;
        if (!basDatabase::CdRemove(m_list.row(row).tag, m_list.row(row).text))
            return;
        lRefillBrowse1 = true;
        lRefillBrowse2 = true;
        m_list.removeRow(row);
        m_selectedKey.clear();
        ClearDisplay();
    });
}

void StandardLogic::MainMenu_CdRescan()
{
    FlushNotes();
    basError::trap("frmBrowseCD.MainMenu_CdRescan", LogAndPassOn, {}, [&] {
        const int row = chosenRow();
        if (row < 0)
            return;
        const int32_t oldId = m_list.row(row).tag;
        if (oldId <= 0 || !hooks.scanMedium)
            return;
        const int32_t newId = hooks.scanMedium(oldId, 0, false, QString());
        if (newId <= 0)
            return;
        lRefillBrowse2 = true;
        m_list.row(row).tag = newId;
        m_list.row(row).key = basCommon::DetermineCdKeyPrefix(classData().GetCdGoto(newId).GetCdTypeExt())
            + QString::number(newId);
        m_selectedKey = m_list.row(row).key;
        RefreshListRow();
        ListView1_Click(m_list.findKey(m_selectedKey));
    });
}

void StandardLogic::PropertiesListItem()
{
    FlushNotes();
    basError::trap("frmBrowseCD.PropertiesListItem", LogAndPassOn, {}, [&] {
        const int row = chosenRow();
        if (row < 0)
            return;
        if (!hooks.showProperties)
            return;
        bool changed = false;
        hooks.showProperties(basCommon::GetListItemType(m_list, row), m_list.row(row).tag, changed);
        if (changed) {
            RefreshListRow();
            lRefillBrowse2 = true;
        }
    });
}

void StandardLogic::PropertiesTreeItem()
{
    FlushNotes();
    basError::trap("frmBrowseCD.PropertiesTreeItem", LogAndPassOn, {}, [&] {
        TreeNode *node = m_tree.selectedItem();
        // No node (the medium's tree went with a choice cleared): the
        // medium's, which says when none is chosen.
        if (!node || node == m_tree.firstNode()) {
            PropertiesListItem();
            return;
        }
        if (!hooks.showProperties)
            return;
        bool changed = false;
        hooks.showProperties(basCommon::GetTreeNodeType(node), node->tag, changed);
    });
}

void StandardLogic::PropertiesMainMenu()
{
    basError::trap("frmBrowseCD.PropertiesMainMenu", LogAndPassOn, {}, [&] {
        if (FocusedPane == 1)
            PropertiesTreeItem();
        else
            PropertiesListItem();
    });
}

void StandardLogic::RefillIcons()
{
    basError::trap("frmBrowseCD.RefillIcons", LogAndPassOn, {}, [&] {
        classData data;
        for (int i = 0; i < m_list.count(); ++i) {
            ListRow &r = m_list.row(i);
            if (isMedium(r.kind))
                r.icon = data.GetCdGoto(r.tag).GetCdIconKey();
        }
        if (m_list.count() > 0)
            emit m_list.dataChanged(m_list.index(0, 0), m_list.index(m_list.count() - 1, 0));
        TreeNode *top = m_tree.firstNode();
        std::function<void(TreeNode *)> walk = [&](TreeNode *n) {
            for (auto &c : n->children) {
                TreeNode *node = c.get();
                if (node->placeholder)
                    continue;
                if (node == top)
                    m_tree.setImage(node, data.GetCdGoto(0).GetDirGoto(node->tag).GetDirIconKey());
                else if (node->kind == NodeDirectory)
                    m_tree.setImage(node, data.GetCdGoto(0).GetDirGoto(node->tag).GetDirIconKey());
                else if (node->kind == NodeFile)
                    m_tree.setImage(node, data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(node->tag).GetFileIconKey());
                walk(node);
            }
        };
        walk(m_tree.invisibleRoot());
    });
}

} // namespace zz::views
