#include "platform/Volumes.h"
#include "platform/basApiFile.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace zz;

namespace {

const char *kMountInfo =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "30 22 0:27 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw\n"
    "41 22 8:17 / /media/ann/MY\\040STICK rw,nosuid shared:70 - vfat /dev/sdb1 rw\n"
    "42 22 11:0 / /media/ann/DISC rw,nosuid shared:71 - iso9660 /dev/sr0 ro\n"
    "43 22 0:50 / /mnt/share rw,relatime - cifs //srv/share rw\n"
    "44 22 0:51 / /mnt/nfs rw,relatime - nfs4 srv:/export rw\n"
    "45 22 0:52 / /home/ann/remote rw - fuse.sshfs ann@host:/ rw\n"
    "46 22 0:53 / /run/ram rw - ramfs ramfs rw\n"
    "47 22 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
    "not a mount line\n";

// A fake /sys and /dev: sdb is removable, sdc is not; labels and UUIDs as udev links.
struct FakeSystem
{
    FakeSystem()
    {
        const QString root = dir.path();
        QDir().mkpath(root + "/sys/block/sdb/sdb1");
        QDir().mkpath(root + "/sys/block/sdc/sdc1");
        QDir().mkpath(root + "/sys/dev/block");
        write(root + "/sys/block/sdb/removable", "1\n");
        write(root + "/sys/block/sdb/sdb1/partition", "1\n");
        write(root + "/sys/block/sdc/removable", "0\n");
        write(root + "/sys/block/sdc/sdc1/partition", "1\n");
        QFile::link(root + "/sys/block/sdb/sdb1", root + "/sys/dev/block/8:17");
        QFile::link(root + "/sys/block/sdc/sdc1", root + "/sys/dev/block/8:33");
        QDir().mkpath(root + "/dev/disk/by-label");
        QDir().mkpath(root + "/dev/disk/by-uuid");
        write(root + "/dev/sdb1", "");
        write(root + "/dev/sdc1", "");
        write(root + "/dev/sr0", "");
        QFile::link("../../sdb1", root + "/dev/disk/by-label/MY\\x20STICK");
        QFile::link("../../sdb1", root + "/dev/disk/by-uuid/1A2B-3C4D");
        QFile::link("../../sdc1", root + "/dev/disk/by-uuid/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
        QFile::link("../../sr0", root + "/dev/disk/by-label/DISC");
        VolumeLayer &v = volumes();
        v.setMountInfoText(QString::fromLatin1(kMountInfo));
        v.setSysRoot(root + "/sys");
        v.setDevRoot(root + "/dev");
    }
    ~FakeSystem() { volumes().reset(); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QTemporaryDir dir;
};

} // namespace

TEST(Volumes, ParsesMountInfo)
{
    const QList<MountEntry> m = VolumeLayer::parseMountInfo(QString::fromLatin1(kMountInfo));
    ASSERT_EQ(m.size(), 9);
    EXPECT_EQ(m[2].mountPoint, QStringLiteral("/media/ann/MY STICK"));
    EXPECT_EQ(m[2].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(m[2].source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(m[2].major, 8);
    EXPECT_EQ(m[2].minor, 17);
    EXPECT_EQ(m[4].source, QStringLiteral("//srv/share"));
}

TEST(Volumes, FactsOfAFakeMountTable)
{
    FakeSystem fake;
    const struct { const char *path; const char *mount; int32_t type; const char *label; } cases[] = {
        {"/media/ann/MY STICK/photos/a.jpg", "/media/ann/MY STICK", DriveRemovable, "MY STICK"},
        {"/media/ann/DISC", "/media/ann/DISC", DriveCdRom, "DISC"},
        {"/mnt/share/x", "/mnt/share", DriveRemote, ""},
        {"/mnt/nfs", "/mnt/nfs", DriveRemote, ""},
        {"/home/ann/remote/y", "/home/ann/remote", DriveRemote, ""},
        {"/run/ram/z", "/run/ram", DriveRamDisk, ""},
        {"/dev/shm/q", "/dev/shm", DriveRamDisk, ""},
        {"/data/d", "/data", DriveFixed, ""},
        {"/mnt/sharedother", "/", DriveFixed, ""}, // not under /mnt/share
    };
    for (const auto &c : cases) {
        const auto m = volumes().mountOf(QString::fromUtf8(c.path));
        ASSERT_TRUE(m.has_value()) << c.path;
        EXPECT_EQ(m->mountPoint, QString::fromUtf8(c.mount)) << c.path;
        EXPECT_EQ(volumes().driveTypeOf(*m), c.type) << c.path;
        EXPECT_EQ(volumes().labelOf(*m), QString::fromUtf8(c.label)) << c.path;
    }
    const auto stick = volumes().mountOf(QStringLiteral("/media/ann/MY STICK"));
    EXPECT_EQ(volumes().uuidOf(*stick), QStringLiteral("1A2B-3C4D"));
    EXPECT_EQ(VolumeLayer::serialFromUuid(QStringLiteral("1A2B-3C4D")), 0x1A2B3C4D);
    EXPECT_EQ(VolumeLayer::serialFromUuid(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")), 0x0f1e2d3c);
    EXPECT_EQ(VolumeLayer::serialFromUuid(QStringLiteral("01D2C3B4A5968778")), int32_t(0xA5968778));
    EXPECT_EQ(VolumeLayer::serialFromUuid(QString()), 0);
    const int32_t iso = VolumeLayer::serialFromUuid(QStringLiteral("2006-07-15-13-45-30-00"));
    EXPECT_NE(iso, 0);
    EXPECT_EQ(iso, VolumeLayer::serialFromUuid(QStringLiteral("2006-07-15-13-45-30-00")));

    // The file functions over the same table.
    EXPECT_EQ(basApiFile::GetDriveName(QStringLiteral("/media/ann/DISC/dir/f")), QStringLiteral("/media/ann/DISC/"));
    EXPECT_EQ(basApiFile::DropDriveLetter(QStringLiteral("/media/ann/DISC/Dir/Sub/")), QStringLiteral("Dir/Sub"));
    EXPECT_EQ(basApiFile::DropDriveLetter(QStringLiteral("/media/ann/DISC/")), QStringLiteral("\\"));
    EXPECT_EQ(basApiFile::GetMediaType(QStringLiteral("/media/ann/DISC")), DriveCdRom);
    EXPECT_EQ(basApiFile::GetMediaType(QStringLiteral("/mnt/share")), DriveRemote);
    EXPECT_EQ(basApiFile::GetMediaType(QStringLiteral("D:\\")), DriveNoRoot);
    EXPECT_EQ(basApiFile::GetMediaType(QStringLiteral("relative")), DriveUnknown);
    EXPECT_EQ(basApiFile::GetMediaType(QString()), DriveUnknown);
    // Not mounted here, so the path does not exist: the drive is not ready.
    const basApiFile::VolumeInfo absent = basApiFile::GetVolumeName(QStringLiteral("/media/ann/DISC"));
    EXPECT_EQ(absent.VolumeLabel, QStringLiteral("..Disk Not Ready.."));
    EXPECT_EQ(absent.SerialNumber, 0);
    EXPECT_FALSE(basApiFile::isDriveExist(QStringLiteral("/media/ann/DISC")));
    EXPECT_EQ(basApiFile::GetVolumeName(QStringLiteral("E:\\")).VolumeLabel, QStringLiteral("..Disk Not Ready.."));
    EXPECT_EQ(basApiFile::GetDiskSize(QStringLiteral("E:\\")), 0.0);
}

TEST(Volumes, FactsOfARealTmpfs)
{
    // Any tmpfs of this machine that we can write to.
    QString mountPoint;
    for (const MountEntry &m : volumes().mounts()) {
        if (m.fsType == QLatin1String("tmpfs") && QFileInfo(m.mountPoint).isWritable()) {
            mountPoint = m.mountPoint;
            break;
        }
    }
    if (mountPoint.isEmpty())
        GTEST_SKIP() << "no writable tmpfs";
    QTemporaryDir dir(mountPoint + "/zz-vol-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const VolumeFacts v = volumes().facts(dir.path());
    EXPECT_TRUE(v.ready);
    EXPECT_EQ(v.fsType, QStringLiteral("tmpfs"));
    EXPECT_EQ(v.driveType, DriveRamDisk);
    EXPECT_GT(v.totalBytes, 0.0);
    EXPECT_LE(v.freeBytes, v.totalBytes);
    EXPECT_EQ(basApiFile::GetMediaType(dir.path()), DriveRamDisk);
    const basApiFile::VolumeInfo info = basApiFile::GetVolumeName(dir.path());
    EXPECT_EQ(info.VolumeLabel, QStringLiteral("(no label)"));
    EXPECT_EQ(info.SerialNumber, 0);
    EXPECT_TRUE(basApiFile::isDriveExist(dir.path()));
    EXPECT_TRUE(basApiFile::isDirExist(basApiFile::GetDriveName(dir.path())));
    EXPECT_GT(basApiFile::GetDiskSize(basApiFile::GetDriveName(dir.path())), 0.0);
    EXPECT_FALSE(volumes().facts(dir.path() + "/missing").ready);
}
