#pragma once
// The commands that change the catalogue. While the catalogue is viewed
// read-only they stay disabled, over whatever the command-state table and
// the views set: browsing, searching, exports, reports, backup and save as
// (which write other files) stay.

#include <QtCore/QString>

namespace zz::shell {

// A menu or pop-up item by name.
bool changesCatalogue(const QString &itemName);
// A toolbar button by 1-based position.
bool toolbarButtonChangesCatalogue(int index);

// Whether an item or button that the table (or a view) enables may be used
// with the catalogue as it is open now.
bool allowedNow(const QString &itemName);
bool toolbarButtonAllowedNow(int index);

} // namespace zz::shell
