/*
 * Holds the program-wide table of fixed English texts and fills every field of it in InitLanguage.
 * Until InitLanguage runs, each field is an empty QString, so a window that reads the table before
 * then shows blank captions and messages.
 */
#include "shellbase/basLanguage.h"

#include "platform/basError.h"

namespace zz {
// Default-constructed, so every text is empty until InitLanguage assigns it.
LanguageStringsTable LanguageStrings;
} // namespace zz

namespace basLanguage {

void InitLanguage()
{
    // Only constant texts are assigned, so calling this again sets the same values and changes
    // nothing.
    basError::trap("basLanguage.InitLanguage", zz::LogAndPassOn, {}, [] {
        zz::LanguageStringsTable &t = zz::LanguageStrings;
        t.ColumnName = QStringLiteral("Name");
        t.ColumnSize = QStringLiteral("Size");
        t.ColumnDate = QStringLiteral("Date");
        t.ColumnAttr = QStringLiteral("Attr");
        t.ColumnNotes = QStringLiteral("Notes");
        // The list and tree views have separate fields with the same text, so either view's
        // wording can change without touching the other.
        t.ListMoveOnlyMediaMsg = QStringLiteral("You can only move a CD or folder between categories");
        t.ListOwnChildMsg = QStringLiteral("A node can't be made a child of its own children.");
        t.ListDragContainersMsg = QStringLiteral("Drag && Drop is only avaiable for the containers, and not the individual files or directories");
        t.TreeMoveOnlyMediaMsg = QStringLiteral("You can only move a CD or folder between categories");
        t.TreeOwnChildMsg = QStringLiteral("A node can't be made a child of its own children.");
        t.TreeDragContainersMsg = QStringLiteral("Drag && Drop is only avaiable for the containers, and not the individual files or directories");
        t.TreeDeleteNothingMsg = QStringLiteral("You have to select something to delete");
        t.TreeDeleteKindMsg = QStringLiteral("You can only delete either a Category or a Folder Container");
        t.TreeDeleteNotEmptyMsg = QStringLiteral("Cannot delete category because it contains children!! remove all children and try again");
        t.RemoveCategoryTitle = QStringLiteral("Remove category");
        // These two copy the tree's delete texts, so a category refused from the list reads the
        // same as one refused from the tree.
        t.ListDeleteKindMsg = QStringLiteral("You can only delete either a Category or a Folder Container");
        t.ListDeleteNotEmptyMsg = QStringLiteral("Cannot delete category because it contains children!! remove all children and try again");
        t.RenameKindMsg = QStringLiteral("You can only edit container names, cd names, folder names or the data name");
        t.RescanKindMsg = QStringLiteral("You can only rescan a cd or a folder from this option");
        t.NewCategoryName = QStringLiteral("New Category");
        t.KindCd = QStringLiteral("CD");
        t.KindFolder = QStringLiteral("Folder");
        t.KindCategory = QStringLiteral("Category");
        t.ScanCaptionScan = QStringLiteral("Scan");
        t.ScanCaptionStart = QStringLiteral("Start");
        t.ScanCaptionCancel = QStringLiteral("Cancel");
        t.ScanCaptionCategory = QStringLiteral("Category");
        t.ScanCaptionCdLabel = QStringLiteral("CD Label");
        t.ScanCaptionDrive = QStringLiteral("Drive");
        t.ScanCaptionNotes = QStringLiteral("Notes");
        // The dots belong to the text itself and are shown as they stand.
        t.DiskNotReadyText = QStringLiteral("..Disk Not Ready..");
        t.NoCdToScanMsg = QStringLiteral("No CD Found to Scan or CD Not Ready");
    });
}

} // namespace basLanguage
