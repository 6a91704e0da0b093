#include "scan/ScanVolume.h"

#include "platform/basApiFile.h"

namespace zz::scan
{

namespace
{

    // The drive functions over mount points: the mount point is the drive root.
    class SystemVolume : public IScanVolume
    {
    public:
        int32_t GetMediaType(const QString &path) override { return basApiFile::GetMediaType(path); }
        QString driveRoot(const QString &path) override
        {
            QString root = basApiFile::GetDriveName(path);
            while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
                root.chop(1);
            return root.isEmpty() ? QStringLiteral("/") : root;
        }
        double GetDiskSize(const QString &path) override { return basApiFile::GetDiskSize(path); }
        int32_t serialNumber(const QString &path) override
        {
            return basApiFile::GetVolumeName(path).SerialNumber;
        }
    };

} // namespace

IScanVolume &systemVolume()
{
    static SystemVolume v;
    return v;
}

} // namespace zz::scan
