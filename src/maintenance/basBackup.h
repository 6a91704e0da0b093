#pragma once
// Whole-file operations on the current catalogue (CatalogPath): the copy
// engine and compaction, backup and save as, the upgrade of an older file,
// the integrity check of the category tree and the merge of another
// catalogue. Every operation that replaces a file writes a work file of its
// own beside it, flushes it to the disk and only then renames it into place;
// on cancel or failure the catalogue stays as it was and nothing reports
// success.

#include <QtCore/QString>

#include <cstdint>

namespace zz::store
{
struct CatalogProbe;
class RecordMoves;
}

namespace basBackup
{

// Writes a compact copy of the current catalogue into target (emptied
// first: a work file of the caller's own) and returns CatalogPath; the empty text when the user cancelled or the
// catalogue was changed in another window meanwhile (sourceChanged tells
// which). The caller shows the progress window. Errors go to the caller.
// `read`, when given, is what the copy read of the catalogue: the file and
// its state, to tell whether the file under the name is still that one.
// `moves`, when given, learns where each record of the file read went in
// the copy.
QString CreateNewDataFiles(const QString &target, bool *sourceChanged = nullptr,
    zz::store::CatalogProbe *read = nullptr, zz::store::RecordMoves *moves = nullptr);
// The File-menu command Compact.
void CompactDataFiles();
// The File-menu commands Backup and Save As; save as returns the new path
// (empty when nothing was written).
void BackupDataFiles();
QString SaveAsDataFiles();
// Converts the current catalogue of the older format (ask: confirm first);
// true when the converted file took its place.
bool UpgradeDataFiles(bool ask);
// Converts the older file at CatalogPath into a new catalogue at work and
// returns CatalogPath. Errors go to the caller.
QString ConvertDataFiles(const QString &work);
// Checks the category tree; offers to rebuild it from the kept older file.
bool VerifyDataIntegrity();
bool IsValidCategoryId(int32_t id);
// The File-menu command Merge: false when nothing was merged.
bool MergeExistingCatalog();

} // namespace basBackup
