#pragma once
// The drive questions of a scan, over mount points.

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

// Mount points from /proc/self/mountinfo and statvfs.
IScanVolume &systemVolume();

} // namespace zz::scan
