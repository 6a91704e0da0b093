#include "shellbase/ShellGlobals.h"

namespace zz {

bool lRefillBrowse1 = true;
bool lRefillBrowse2 = true;
int16_t HistoryMenuCount = 5;
int32_t MainWindowCenterX = 0;
int32_t MainWindowCenterY = 0;

} // namespace zz
