#pragma once
// The fixed English texts that windows show as column headers, captions,
// kind names and refusals. Filled once at start, read directly afterwards.
// "&&" shows as "&" in a label.

#include <QtCore/QString>

namespace zz {

struct LanguageStringsTable
{
    QString ColumnName;
    QString ColumnSize;
    QString ColumnDate;
    QString ColumnAttr;
    QString ColumnNotes;
    QString ListMoveOnlyMediaMsg;
    QString ListOwnChildMsg;
    QString ListDragContainersMsg;
    QString TreeMoveOnlyMediaMsg;
    QString TreeOwnChildMsg;
    QString TreeDragContainersMsg;
    QString TreeDeleteNothingMsg;
    QString TreeDeleteKindMsg;
    QString TreeDeleteNotEmptyMsg;
    QString RemoveCategoryTitle;
    QString ListDeleteKindMsg;
    QString ListDeleteNotEmptyMsg;
    QString RenameKindMsg;
    QString RescanKindMsg;
    QString NewCategoryName;
    QString KindCd;
    QString KindFolder;
    QString KindCategory;
    QString ScanCaptionScan;
    QString ScanCaptionStart;
    QString ScanCaptionCancel;
    QString ScanCaptionCategory;
    QString ScanCaptionCdLabel;
    QString ScanCaptionDrive;
    QString ScanCaptionNotes;
    QString DiskNotReadyText;
    QString NoCdToScanMsg;
};

// The program-wide table.
extern LanguageStringsTable LanguageStrings;

} // namespace zz

namespace basLanguage {

// Gives every field of LanguageStrings its text.
void InitLanguage();

} // namespace basLanguage
