#pragma once
// The drive questions of a scan, over mount points.

#include "platform/basApiFile.h"

#include <QtCore/QString>

#include <cstdint>

namespace zz::scan
{

class IScanVolume
{
public:
    virtual ~IScanVolume() = default;
    // Drive-type code of the path's volume (2 removable, 3 fixed, 4 remote, 5 optical, 6 RAM).
    virtual int32_t GetMediaType(const QString &path) = 0;
    // The mount point (the "drive root") holding the path, without a trailing "/" except "/".
    virtual QString driveRoot(const QString &path) = 0;
    // Free bytes of the volume; 0 when it does not answer.
    virtual double GetDiskSize(const QString &path) = 0;
    // The volume's serial number (0 when it does not answer).
    virtual int32_t serialNumber(const QString &path) = 0;
};

// Mount points from /proc/self/mountinfo and statvfs. An audio CD has no
// file system to mount, so its drive is named by its device node
// ("/dev/sr0"): that path is an optical drive of its own, without free space.
IScanVolume &systemVolume();

// True for the device node of an optical drive ("/dev/sr0").
bool isOpticalDeviceNode(const QString &path);
// The volume label and serial number as the scan uses them: a mounted path as
// basApiFile::GetVolumeName answers; an optical drive's device node with an
// audio disc gives "Audio CD" and the disc id of its table of contents as the
// serial number, without a disc "..Disk Not Ready.." and 0.
basApiFile::VolumeInfo scanVolumeName(const QString &path);

} // namespace zz::scan
