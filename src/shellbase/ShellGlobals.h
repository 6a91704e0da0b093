#pragma once
// Program-wide values the main window, the views and the start routine share.

#include <cstdint>

namespace zz {

// The standard view (1) or the explorer view (2) rebuilds its list or tree at
// its next refill.
extern bool lRefillBrowse1;
extern bool lRefillBrowse2;
// Entries the recent-files menu shows.
extern int16_t HistoryMenuCount;
// The main window's centre in twips, written at every resize; 0 before.
extern int32_t MainWindowCenterX;
extern int32_t MainWindowCenterY;

} // namespace zz
