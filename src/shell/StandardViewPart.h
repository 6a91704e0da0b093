#pragma once
// Plugs the standard view and the zip viewer into the main window.

#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace zz {
void installStandardView();
// Adds (cdId 0) or rescans a medium for the standard view: the scan dialog
// (frmScan::ScanCd / ScanCdNoScan, then the scan), opened on folder when one
// is given, plugs itself here and answers the new medium's id, 0 when
// cancelled. Until it does, a folder picker and the scan with default
// choices stand in.
std::function<int32_t(int32_t cdId, int32_t categoryId, bool noScan, const QString &folder)> &
standardViewScanHook();
} // namespace zz
