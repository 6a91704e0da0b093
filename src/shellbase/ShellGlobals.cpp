#include "shellbase/ShellGlobals.h"

#include "platform/Folders.h"
#include "platform/basError.h"
#include "shellbase/ProgramSettings.h"

namespace zz {

bool DebugMode = false;
QString DontShowAgainCaption = QStringLiteral("Don't display this prompt again");
int32_t HistoryMenuCount = 5;
bool lRefillBrowse1 = true;
bool lRefillBrowse2 = true;
bool lScanInProgress = false;
int32_t MainWindowCenterX = 0;
int32_t MainWindowCenterY = 0;

// Shipped files are looked up beside the program, then in the installed data
// folder; what the program writes goes where the folder service says.
QString SkinsFolder() { return folders::writePath(QStringLiteral("skins")); }
QString IconsFolder() { return folders::writePath(QStringLiteral("icons")); }
QString IniFilePath() { return iniFilePath(); }
QString ErrorLogPath() { return errorLogPath(); }
QString IconMapPath() { return folders::writePath(QStringLiteral("Zozivo.map")); }
QString TipFilePath() { return folders::readPath(QStringLiteral("Zozivo.tip")); }
QString XslTemplatePath() { return folders::readPath(QStringLiteral("Zozivo.xsx")); }
QString HxmTemplatePath() { return folders::readPath(QStringLiteral("Zozivo.hxm")); }
QString HymTemplatePath() { return folders::readPath(QStringLiteral("Zozivo.hym")); }
QString HelpFilePath() { return folders::readPath(QStringLiteral("help/index.html")); }

} // namespace zz
