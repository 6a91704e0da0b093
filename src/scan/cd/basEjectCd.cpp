/*
 * Ejects the disc of a drive given as a device path or as a path on its mounted volume. It
 * resolves the device, unmounts it if it is mounted, ejects it through cdromDevice and writes any
 * failure text into reason.
 */
#include "scan/cd/basEjectCd.h"

#include "scan/cd/CdDevice.h"
#include "platform/basError.h"

#include <QtCore/QCoreApplication>

using namespace zz::cd;

namespace basEjectCd {

bool EjectCd(const QString &drive, QString *reason)
{
    try {
        if (drive.trimmed().isEmpty())
            return true;
        const QString device = resolveCdDevice(drive);
        QString error;
        bool ok = false;
        // A mounted disc keeps the tray shut: it is unmounted first.
        const QString mountPoint = device.isEmpty() ? QString() : mountPointOf(device);
        if (device.isEmpty())
            error = QStringLiteral("No optical drive holds this path");
        else if (mountPoint.isEmpty() || cdromDevice().unmount(device, mountPoint, error))
            ok = cdromDevice().eject(device, error);
        // Let the windows repaint while the tray moves.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // reason may be null and is written only on failure.
        if (!ok && reason)
            *reason = error;
        return ok;
    } catch (...) {
        if (reason)
            *reason = QStringLiteral("UnKnown Error");
        // Action 0 reports the error and returns, so false is returned instead of the exception
        // propagating.
        basError::HandleError(QStringLiteral("basEjectCd.EjectCd"), 0, QString());
        return false;
    }
}

} // namespace basEjectCd
