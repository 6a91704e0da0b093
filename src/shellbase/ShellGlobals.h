#pragma once
// Program-wide values the start routine sets and every window reads. The
// current catalogue and the interface font live with the store
// (zz::CatalogPath, zz::UiFontName in store/StoreHost.h).

#include <QtCore/QString>

#include <cstdint>

namespace zz {

extern bool DebugMode;                 // "/pelk_debug" on the command line
extern QString DontShowAgainCaption;   // "Don't display this prompt again"
extern int32_t HistoryMenuCount;       // entries of the recent-files list
extern bool lRefillBrowse1;            // the standard view rebuilds its list
extern bool lRefillBrowse2;            // the explorer view rebuilds its list
extern bool lScanInProgress;           // a scan is walking a medium
extern int32_t MainWindowCenterX;      // twips, 0 until the first resize
extern int32_t MainWindowCenterY;

// Files and folders beside the program.
QString SkinsFolder();
QString IconsFolder();
QString IniFilePath();
QString ErrorLogPath();
QString IconMapPath();
QString TipFilePath();
QString XslTemplatePath();
QString HxmTemplatePath();
QString HymTemplatePath();
QString HelpFilePath();

} // namespace zz
