/*
 * Declares the entry points through which callers remove media, change names, notes, fonts, extras
 * and icon keys, and read record details and sizes. Update and remove calls commit their own
 * transaction. Readers given id 0 return an empty transfer without reading.
 */
#pragma once
// The narrow door through which the views and the properties dialog change
// the catalogue. Each function opens its own root object on CatalogPath.

#include "store/basClasses.h"

#include <QtCore/QString>

#include <cstdint>

namespace basDatabase {

// Asks the user first; cmdDelCd removes without asking and reports whether a medium was removed.
bool CdRemove(int32_t cdId, const QString &cdName);
bool cmdDelCd(int32_t cdId);
void UpdateDataInfo(const QString &name, const QString &notes, const QString &font, const QString &extra,
                    const QString &iconKey);
void UpdateCatInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                   const QString &iconKey);
void UpdateCdInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                  const QString &iconKey);
void UpdateDirInfo(int32_t id, const QString &notes, const QString &extra);
void UpdateFileInfo(int32_t id, const QString &name, const QString &notes, const QString &extra);
void UpdateCdNotes(int32_t id, const QString &notes);
void UpdateDirNotes(int32_t id, const QString &notes);
void UpdateFileNotes(int32_t id, const QString &notes);
void UpdateZipFileNotes(int32_t id, const QString &notes);
FileTransfer cmdGetFileInfo(int32_t id);
DirTransfer cmdGetDirInfo(int32_t id);
CdTransfer cmdGetCdInfo(int32_t id);
CategoryTransfer cmdGetCatInfo(int32_t id);
double GetFileSize(int32_t id);
double GetDirSize(int32_t id);
double GetCdSize(int32_t id);

} // namespace basDatabase
