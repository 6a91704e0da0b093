#pragma once
// What the standard view does, without its widgets: the list of media, the
// chosen medium's tree (directories at once, a directory's files when it is
// opened), the details of the item last chosen with its editable notes, and
// the medium commands (add, delete, rescan, properties). frmBrowseCD shows
// this state and forwards the user's clicks, keys and typing.
//
// Notes are the user's own words: an edited note is written back before
// anything else is shown, when the view closes or the catalogue changes,
// and always to the catalogue it was read from.

#include "views/ChosenItem.h"
#include "views/ListControl.h"
#include "views/TreeControl.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPoint>

#include <cstdint>
#include <functional>
#include <optional>

class classCd;
class classData;

namespace zz::views {

class StandardLogic : public QObject
{
    Q_OBJECT
public:
    enum MediaColumn {
        ColTitle = 0, ColNotes, ColScanDate, ColTotalSize, ColFreeSpace, ColLabel, ColCategory, ColBasePath,
        ColMediaType, ColInternalDate
    };
    static const int32_t kDefaultWidths[10];

    explicit StandardLogic(QObject *parent = nullptr);
    ~StandardLogic() override;

    TreeControl &tree() { return m_tree; }
    ListControl &list() { return m_list; }

    // Form state.
    int16_t SortColumn = 1;   // 1-based
    bool Busy = false;        // a clicked medium's tree is loading
    bool NotesChanged = false;
    int16_t FocusedPane = 0;  // 0 list, 1 tree

    // The details panel.
    struct Details
    {
        QString name, size, date, attr, notes;
        QString sizeCaption = QStringLiteral("Size");
        QString dateCaption = QStringLiteral("Date");
        int16_t kind = 0;      // NodeType of the item shown
        int32_t notesId = 0;   // its record id
        QString mediumKey;     // the media-list row of a medium shown
        bool notesEnabled = true;
    } details;

    // What the window and the layers above supply; each may stay empty.
    struct Hooks
    {
        std::function<void()> resetFonts;
        std::function<void()> hideViews;                 // the catalogue cannot be opened
        std::function<void(int row)> showRow;            // select and scroll to a list row
        std::function<void()> detailsShown;              // the panel's fields changed
        std::function<int32_t(int column)> columnWidth;  // twips
        std::function<void(int column, int32_t twips)> setColumnWidth;
        // Adds (cdId 0) or rescans a medium through the scan dialog (opened
        // on folder when one is given) and the scan; the new medium's id, 0
        // when the user cancelled.
        std::function<int32_t(int32_t cdId, int32_t categoryId, bool noScan, const QString &folder)>
            scanMedium;
        // The properties dialog; changed tells whether the item was edited.
        std::function<void(int16_t kind, int32_t id, bool &changed)> showProperties;
    } hooks;

    // Media list.
    void createColumns();
    void RefillListCds(int32_t cdId);
    // The list, the tree and the details built again from the file as it is
    // now (another window changed it, or its records moved), keeping the
    // selected medium and tree node where they still exist, found by what
    // they are (ChosenItem): else the nearest parent node; no medium when
    // the chosen one is gone. The panel shows what it showed (the medium,
    // or the node the user clicked), and the node is open only if it was.
    void Rebuild(Records records = Records::Moved);
    void RefreshListRow();
    void HighlightCd(int32_t cdId);
    void ShowColumnHeaderIcon();
    void SetEnable(bool on);
    void ListView1_ColumnClick(int column1Based);
    void ListView1_Click(int row);
    void ListView1_KeyDown(int key);
    void ListView1_GotFocus() { FocusedPane = 0; }
    // The right button (2) selects the row under the pointer (-1: none) as a
    // click does, then pops up the media menu for it.
    void ListView1_MouseDown(int button, int rowUnderPointer, const QPoint &globalPos);
    int selectedRow() const;
    int32_t selectedCdId() const;
    // A medium's row; refreshed rows show an audio CD's sizes too.
    // Sets every text of the row, keeping those that are equal already.
    // shared, when given, holds the base path and icon of the rows filled
    // before, shared by this row when equal.
    struct SharedTexts
    {
        QString basePath, icon;
    };
    static void fillRow(ListRow &r, classCd &cd, const QString &categoryName, bool refreshed,
                        SharedTexts *shared = nullptr);
    static QString mediumCell(const ListRow &r, int column);

    // Medium tree.
    void ShowCd(int32_t diskId);
    void ExpandNode(TreeNode *node);
    void TreeView1_NodeClick(TreeNode *node);
    void TreeView1_Expand(TreeNode *node) { ExpandNode(node); }
    void TreeView1_GotFocus() { FocusedPane = 1; }
    // The right button (2) selects the node under the pointer as a click
    // does, then pops up the tree menu for it.
    void TreeView1_MouseDown(int button, TreeNode *underPointer, const QPoint &globalPos);
    void TreeView1_KeyDown(int key);
    void TreeView1_DblClick();
    void HighlightTreeNode(int32_t cdId, int32_t dirId, int32_t fileId);
    bool HighlightTreeDir(TreeNode *node, int32_t dirId);

    // Details and notes.
    void ShowNodeContents(int16_t kind, int32_t id);
    void fldNotes_Change(const QString &text);
    // Writes an edited note back (the notes box losing the focus, and every
    // other moment a note could otherwise be lost).
    void FlushNotes();
    void ClearDisplay();

    // Commands.
    // What the user chose now, chosen again when the call comes (before a
    // command held at the gate runs): false, the user told, when it is gone.
    std::function<bool()> keepChosen();
    // The new medium's id, 0 when none was added.
    int32_t MainMenu_CdAdd(bool noScan, const QString &folder = QString());
    void MainMenu_CdDelete();
    void MainMenu_CdRescan();
    void PropertiesListItem();
    void PropertiesTreeItem();
    void PropertiesMainMenu();
    void RefillIcons();

private:
    void fill(int32_t cdId);
    // Through the window's one gate (see ExplorerCommands::command).
    void command(const std::function<void()> &body);
    // Chooses again the medium and the tree's node given; false when gone.
    bool chooseAgain(const std::optional<ChosenItem> &medium, const std::vector<ChosenItem> &path, Records records);
    void rebuild(Records records);
    void treeKeyCommand(int key);
    void treeItemOpened();
    void writeNotes();
    bool isAudioRow() const;
    // The selected medium's row; with none, the user is told so and -1.
    int chosenRow() const;
    int32_t width(int column) const;

    TreeControl m_tree;
    ListControl m_list;
    QString m_selectedKey;      // the selected medium's row key
    // A rebuild found the chosen medium gone: none is chosen until the user
    // chooses, whatever fills the view meanwhile.
    bool m_noneChosen = false;
    FilledFrom m_filledFrom;
    QString m_notesCatalog;     // the catalogue the shown note belongs to
    TreeNode *m_firstLoaded = nullptr;
    QHash<int32_t, QString> m_categoryNames; // during one fill
    QString categoryName(classData &data, int32_t catId);
    void forgetCategoryNames();
};

} // namespace zz::views
