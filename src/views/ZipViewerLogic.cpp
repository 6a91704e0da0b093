/*
 * Shows a catalogued zip file's stored entries, read through the store by FileId, which must be
 * set before RefillTree. RefillTree builds the folder tree under a "Root" node, selects it and
 * then refills the list. RefillList always lists the entries of whichever folder node is selected.
 * Node clicks and Backspace move that selection and refill the list. Column clicks sort the list
 * and record SortColumn, which ShowColumnHeaderIcon reads.
 */
#include "views/ZipViewerLogic.h"

#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/basError.h"
#include "shellbase/basCommonText.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "views/basCommonViews.h"

namespace zz::views {

// One width for each of the first four columns, the same values createColumns gives them.
const int32_t ZipViewerLogic::kDefaultWidths[4] = {1600, 1600, 1600, 1200};

ZipViewerLogic::ZipViewerLogic(QObject *parent) : QObject(parent), m_tree(this), m_list(this)
{
    createColumns();
}

void ZipViewerLogic::createColumns()
{
    // The sixth column has width 0, so it is not shown; it holds the date as yyyyMMdd, text that
    // orders the way the dates do.
    std::vector<ListColumn> c = {
        {QStringLiteral("File Name"), {}, 1600, 1600, Qt::AlignLeft},
        {QStringLiteral("Size"), {}, 1600, 1600, Qt::AlignRight},
        {QStringLiteral("Compressed"), {}, 1600, 1600, Qt::AlignRight},
        {QStringLiteral("Date"), QStringLiteral("dt_visible"), 1200, 1200, Qt::AlignHCenter},
        {QStringLiteral("Notes"), {}, 1440, 1440, Qt::AlignLeft},
        {QStringLiteral("Date"), QStringLiteral("dt_internal"), 0, 0, Qt::AlignHCenter},
    };
    m_list.setColumns(std::move(c));
}

QString ZipViewerLogic::folderOf(const TreeNode *node)
{
    // Keys are "Root" plus "\part" for each level, so dropping five characters gives the folder
    // path: "Root\docs\img" becomes "docs\img", and the root's "Root" becomes "".
    return node ? node->key.mid(5) : QString();
}

void ZipViewerLogic::RefillTree()
{
    basError::trap("frmZipViewer.RefillTree", LogOnly, {}, [&] {
        m_tree.clear();
        store::IIconLibrary &icons = store::icons();
        const QString dirIcon = icons.GetDefaultDirIconKey();
        classData data;
        ClassFile &file = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(FileId);
        fileName = file.GetFileName();
        TreeNode *root = m_tree.add(nullptr, QStringLiteral("Root"), fileName,
                                    icons.GetFileExtensionIcon(QStringLiteral("*.zip")), NodeDirectory, 0);
        TreeNode *firstFolder = nullptr;
        // Each entry's path makes one node per level, each keyed by its parent's key. A level
        // already made by an earlier entry is found by its key and reused, and empty parts (from
        // "\\" or a trailing "\") are skipped. Entries with an empty path add no folder.
        for (classZip &z = file.GetZipFirst(); !z.isEof(); z.MoveNext()) {
            const QString folder = z.GetZipPath();
            if (folder.isEmpty())
                continue;
            TreeNode *current = root;
            for (const QString &part : folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
                const QString key = current->key + QLatin1Char('\\') + part;
                TreeNode *n = m_tree.item(key);
                if (!n) {
                    n = m_tree.add(current, key, part, dirIcon, NodeDirectory, 0);
                    if (!firstFolder)
                        firstFolder = n;
                }
                current = n;
            }
        }
        // The archive opens on its root, its folders in view below it.
        if (firstFolder)
            m_tree.ensureVisible(firstFolder);
        m_tree.setSelected(root);
    });
    // The list follows the root selected above.
    RefillList();
}

void ZipViewerLogic::RefillList()
{
    basError::trap("frmZipViewer.RefillList", LogOnly, {}, [&] {
        m_list.clear();
        TreeNode *node = m_tree.selectedItem();
        if (!node)
            return;
        const QString folder = folderOf(node);
        classData data;
        ClassFile &file = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(FileId);
        // The guard's destructor calls endFill on every way out of the lambda, including a thrown
        // error.
        m_list.beginFill();
        struct EndFill
        {
            ListControl &l;
            ~EndFill() { l.endFill(); }
        } endFill{m_list};
        for (classZip &z = file.GetZipFirst(); !z.isEof(); z.MoveNext()) {
            // Stored folders end without "\"; compare them as stored, case and all.
            QString path = z.GetZipPath();
            // folderOf never ends in "\", so a stored "docs\" must lose its trailing "\" to match
            // "docs".
            while (path.endsWith(QLatin1Char('\\')))
                path.chop(1);
            if (path != folder)
                continue;
            ListRow r;
            r.tag = z.GetZipId();
            r.kind = -1;
            r.text = z.GetZipName();
            r.key = QStringLiteral("Z:") + QString::number(r.tag);
            const double date = z.GetZipDate();
            // Cells follow createColumns' order; the notes go into both a cell and the row.
            r.cells << r.text << basCommon::formatSize(z.GetZipSizeActual()).trimmed()
                    << basCommon::formatSize(z.GetZipSizeCompressed()).trimmed()
                    << fromOleDate(date).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << z.GetZipNotes()
                    << fromOleDate(date).toString(QStringLiteral("yyyyMMdd"));
            r.notes = z.GetZipNotes();
            m_list.append(std::move(r));
        }
    });
}

void ZipViewerLogic::ListView1_ColumnClick(int column1Based)
{
    basError::trap("frmZipViewer.ListView1_ColumnClick", LogOnly, {}, [&] {
        // SortColumn changes only when the list accepted the sort.
        if (!m_list.sortByColumnClick(column1Based, SortColumn))
            return;
        SortColumn = int16_t(column1Based);
    });
}

void ZipViewerLogic::ShowColumnHeaderIcon()
{
    basError::trap("frmZipViewer.ShowColumnHeaderIcon", LogAndPassOn, {}, [&] {
        // Converts the 1-based SortColumn to a 0-based column. Unlike the other handlers, its
        // errors are passed on to the caller.
        m_list.setHeaderIcon(SortColumn - 1, m_list.sortOrder() == Qt::AscendingOrder ? QStringLiteral("ascending")
                                                                                        : QStringLiteral("descending"));
    });
}

void ZipViewerLogic::TreeView1_NodeClick(TreeNode *node)
{
    basError::trap("frmZipViewer.TreeView1_NodeClick", LogOnly, {}, [&] {
        if (!node)
            return;
        // RefillList reads the selected node, so the selection must change first.
        m_tree.setSelected(node);
        RefillList();
    });
}

bool ZipViewerLogic::ListView1_Backspace()
{
    return basError::trap("frmZipViewer.ListView1_KeyDown", LogOnly, {}, [&]() -> bool {
        // Fails at the root, leaving the list unchanged.
        if (!basCommon::SelectParentNode(m_tree))
            return false;
        RefillList();
        return true;
    });
}

} // namespace zz::views
