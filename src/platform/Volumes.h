#pragma once
// The volume layer: what the program asks of a drive (label, serial number,
// type, free and total space), answered from mount points. Mounts come from
// /proc/self/mountinfo, space from statvfs, the removable flag from sysfs,
// labels and UUIDs from /dev/disk/by-label and /dev/disk/by-uuid. Tests point
// the layer at a mount table text and folders of their own.

#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace zz {

// The drive-type codes the catalogue stores for a medium.
enum DriveTypeCode : int32_t {
    DriveUnknown = 0,
    DriveNoRoot = 1,
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4, // nfs, cifs, sshfs
    DriveCdRom = 5,  // sr* devices, iso9660
    DriveRamDisk = 6, // tmpfs, ramfs
};

struct MountEntry
{
    int32_t major = 0;
    int32_t minor = 0;
    QString root;       // the mounted folder inside its file system
    QString mountPoint; // where it is mounted, escapes decoded
    QString fsType;
    QString source;     // device or server:share
};

struct VolumeFacts
{
    bool ready = false;  // the path exists and its file system answers
    QString mountPoint;
    QString fsType;
    QString source;
    QString label;       // empty when the volume has none
    QString uuid;
    int32_t serialNumber = 0;
    int32_t driveType = DriveUnknown;
    double freeBytes = 0;
    double totalBytes = 0;
};

class VolumeLayer
{
public:
    static VolumeLayer &instance();

    // Test seams. An empty argument restores the system's own.
    void setMountInfoPath(const QString &path); // /proc/self/mountinfo
    void setMountInfoText(const QString &text); // used instead of reading a file
    void setDevRoot(const QString &dir);        // /dev
    void setSysRoot(const QString &dir);        // /sys
    void reset();

    static QList<MountEntry> parseMountInfo(const QString &text);
    // An absolute path as the mount table spells it: symbolic links resolved
    // where the path exists, "." and ".." removed where it does not.
    static QString normalPath(const QString &path);
    QList<MountEntry> mounts() const;
    // The mount that holds an absolute path: the longest mount point in front
    // of it; of several mounts on one point the last one (it hides the others).
    std::optional<MountEntry> mountOf(const QString &path) const;

    int32_t driveTypeOf(const MountEntry &m) const;
    QString labelOf(const MountEntry &m) const;
    QString uuidOf(const MountEntry &m) const;
    // The 32-bit serial number a volume's UUID stands for: "ABCD-1234" (FAT)
    // as that number, 16 hex digits (NTFS) their low half, a standard UUID
    // its first eight digits, anything else a hash of the text; 0 for none.
    static int32_t serialFromUuid(const QString &uuid);
    // statvfs; false when the path does not answer.
    static bool spaceOf(const QString &path, double &freeBytes, double &totalBytes);

    VolumeFacts facts(const QString &path) const;

private:
    VolumeLayer() = default;
    QString devPathOf(const MountEntry &m) const;
    QString findInDiskFolder(const QString &folder, const MountEntry &m) const;

    QString m_mountInfoPath;
    QString m_mountInfoText;
    QString m_devRoot;
    QString m_sysRoot;
};

inline VolumeLayer &volumes() { return VolumeLayer::instance(); }

} // namespace zz
