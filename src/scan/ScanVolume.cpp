#include "scan/ScanVolume.h"

#include "scan/cd/CdDevice.h"
#include "scan/cd/uFreeDb.h"

#include <QtCore/QDir>

namespace zz::scan
{

namespace
{

    // The drive functions over mount points: the mount point is the drive root.
    class SystemVolume : public IScanVolume
    {
    public:
        int32_t GetMediaType(const QString &path) override
        {
            if (isOpticalDeviceNode(path))
                return 5;
            return basApiFile::GetMediaType(path);
        }
        QString driveRoot(const QString &path) override
        {
            if (isOpticalDeviceNode(path))
                return QDir::cleanPath(path);
            QString root = basApiFile::GetDriveName(path);
            while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
                root.chop(1);
            return root.isEmpty() ? QStringLiteral("/") : root;
        }
        double GetDiskSize(const QString &path) override
        {
            if (isOpticalDeviceNode(path))
                return 0; // an audio disc has no free space
            return basApiFile::GetDiskSize(path);
        }
        int32_t serialNumber(const QString &path) override { return scanVolumeName(path).SerialNumber; }
    };

} // namespace

IScanVolume &systemVolume()
{
    static SystemVolume v;
    return v;
}

bool isOpticalDeviceNode(const QString &path)
{
    if (!path.startsWith(QLatin1String("/dev/")))
        return false;
    const QString node = QDir::cleanPath(path);
    return zz::cd::cdromDevice().opticalDrives().contains(node);
}

basApiFile::VolumeInfo scanVolumeName(const QString &path)
{
    if (!isOpticalDeviceNode(path))
        return basApiFile::GetVolumeName(path);
    basApiFile::VolumeInfo info { basApiFile::diskNotReadyText(), 0 };
    const QString device = QDir::cleanPath(path);
    auto &drive = zz::cd::cdromDevice();
    const zz::cd::DiscKind kind = drive.discKind(device);
    if (kind == zz::cd::DiscKind::NoDisc || drive.driveStatus(device) == zz::cd::DriveStatus::NoDisc)
        return info;
    uFreeDb reader;
    const QString toc = reader.GetMediaTOC(device);
    if (toc.isEmpty())
        return info;
    // The disc id stands in for the serial number Windows derives from the
    // table of contents, so the same disc is recognised in any drive.
    info.VolumeLabel = QStringLiteral("Audio CD");
    info.SerialNumber = static_cast<int32_t>(uFreeDb::CalMediaID(toc).toUInt(nullptr, 16));
    return info;
}

} // namespace zz::scan
