#pragma once
// The optical drives as the audio-CD code sees them: one small interface over
// the Linux CD-ROM driver (SG_IO pass-through, the TOC ioctls, drive status,
// eject), so that tests can stand in recorded answers for a drive.

#include "scan/cd/CdToc.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace zz::cd {

enum class DriveStatus { Unknown, NoDisc, TrayOpen, NotReady, DiscOk };
// What the disc in a drive holds (CDROM_DISC_STATUS): audio tracks only,
// data only, or both (a mixed-mode or enhanced CD).
enum class DiscKind { Unknown, NoDisc, Audio, Data, Mixed };

class ICdromDevice
{
public:
    virtual ~ICdromDevice() = default;
    // Sends one MMC command that reads data from the drive; response is
    // sized by the caller (zero-filled) and receives the data. False when the
    // device cannot be opened or the command fails.
    virtual bool passThroughRead(const QString &device, const QByteArray &cdb, QByteArray &response) = 0;
    // CDROMREADTOCHDR and CDROMREADTOCENTRY in MSF form.
    virtual bool readTocIoctl(const QString &device, IoctlToc &toc) = 0;
    virtual DriveStatus driveStatus(const QString &device) = 0;
    virtual DiscKind discKind(const QString &device) { return DiscKind::Unknown; }
    // Opens the tray; on failure error receives the system's reason.
    virtual bool eject(const QString &device, QString &error) = 0;
    // Unmounts the disc of device, mounted at mountPoint, so that the tray
    // may open; on failure error receives the reason.
    virtual bool unmount(const QString &device, const QString &mountPoint, QString &error) = 0;
    // The optical drives' device nodes, such as /dev/sr0.
    virtual QStringList opticalDrives() = 0;
};

// The device in use: the Linux driver unless a test installed another one
// (nullptr restores the driver).
ICdromDevice &cdromDevice();
void setCdromDevice(ICdromDevice *device);

// The device node behind a drive text: a device path stays as it is, a path
// inside a mounted volume gives that volume's device. Empty when there is none.
QString resolveCdDevice(const QString &drive);
// The mount point of a device, empty when it is not mounted.
QString mountPointOf(const QString &device);

// The volume label of a device from /dev/disk/by-label, empty when none.
QString volumeLabelOf(const QString &device);

} // namespace zz::cd
