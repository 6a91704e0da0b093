#pragma once
// Opens the tray of an optical drive.

#include <QtCore/QString>

namespace basEjectCd {

// drive: the drive's device node or a path on its mounted disc. True when
// the tray was opened or the text was empty; false with the system's reason
// in *reason when the drive could not be ejected (no such drive, the disc is
// mounted or held open by another program).
bool EjectCd(const QString &drive, QString *reason = nullptr);

} // namespace basEjectCd
