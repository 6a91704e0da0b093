/*
 * Answers drive questions for a path from the mount table, through one process-wide VolumeLayer.
 * facts() is the main path: mountOf picks the entry holding the path, driveTypeOf classifies it,
 * spaceOf asks statvfs, and when space answered the label and UUID are found by matching links
 * under the device folder's disk folder to the mount's device. The serial number is then derived
 * from the UUID. The setters replace the mount table file or text and the /dev and /sys roots;
 * each reader falls back to the system location while its field is empty.
 */
#include "platform/Volumes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <sys/statvfs.h>

namespace zz {

namespace {

// Decodes "\" + prefix + digits escapes of the given base and width.
QByteArray decodeEscapes(const QByteArray &in, const char *prefix, int width, int base)
{
    const qsizetype plen = qstrlen(prefix);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + plen + width < in.size() && in.mid(i + 1, plen) == prefix) {
            bool ok = false;
            const int v = in.mid(i + 1 + plen, width).toInt(&ok, base);
            if (ok) {
                out.append(char(v));
                i += plen + width;
                continue;
            }
        }
        out.append(in[i]);
    }
    return out;
}

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
QString decodeOctalEscapes(const QString &s)
{
    if (!s.contains(QLatin1Char('\\')))
        return s;
    // Decodes on the UTF-8 bytes and then reads them back as UTF-8, so an escaped multi-byte
    // character joins up again.
    return QString::fromUtf8(decodeEscapes(s.toUtf8(), "", 3, 8));
}

// udev names the links by label with unsafe bytes as \xHH.
QString decodeHexEscapes(const QString &s)
{
    if (!s.contains(QLatin1String("\\x")))
        return s;
    return QString::fromUtf8(decodeEscapes(QFile::encodeName(s), "x", 2, 16));
}

// canonicalFilePath resolves links but is empty when the path does not exist. In that case the
// absolute path is only cleaned of "." and "..".
QString cleanAbsolute(const QString &path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

// The "/" test keeps mount "/mnt/a" from holding "/mnt/ab". The root mount holds every absolute
// path.
bool isUnder(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

// Gives an empty string when the file cannot be opened, so the caller's comparison simply fails.
QString readFirstLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readLine()).trimmed();
}

} // namespace

VolumeLayer &VolumeLayer::instance()
{
    static VolumeLayer layer;
    return layer;
}

void VolumeLayer::setMountInfoPath(const QString &path) { m_mountInfoPath = path; }
void VolumeLayer::setMountInfoText(const QString &text) { m_mountInfoText = text; }
void VolumeLayer::setDevRoot(const QString &dir) { m_devRoot = dir; }
void VolumeLayer::setSysRoot(const QString &dir) { m_sysRoot = dir; }

void VolumeLayer::reset()
{
    m_mountInfoPath.clear();
    m_mountInfoText.clear();
    m_devRoot.clear();
    m_sysRoot.clear();
}

// The optional fields vary in number, so the "-" is searched for. It must come after the six fixed
// fields, with fstype and source after it. For example, "24 1 8:2 / / rw - ext4 /dev/sda2 rw" has
// its dash at 6 and gives fsType "ext4" and source "/dev/sda2".
QList<MountEntry> VolumeLayer::parseMountInfo(const QString &text)
{
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    QList<MountEntry> result;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QStringList f = raw.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype dash = f.indexOf(QStringLiteral("-"));
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry m;
        // A device field that is not two parts leaves major and minor at 0.
        const QStringList dev = f[2].split(QLatin1Char(':'));
        if (dev.size() == 2) {
            m.major = dev[0].toInt();
            m.minor = dev[1].toInt();
        }
        m.root = decodeOctalEscapes(f[3]);
        m.mountPoint = decodeOctalEscapes(f[4]);
        m.fsType = f[dash + 1];
        m.source = decodeOctalEscapes(f[dash + 2]);
        result.append(m);
    }
    return result;
}

QString VolumeLayer::normalPath(const QString &path)
{
    return cleanAbsolute(path);
}

QList<MountEntry> VolumeLayer::mounts() const
{
    // A text set for tests wins over any file path.
    if (!m_mountInfoText.isEmpty())
        return parseMountInfo(m_mountInfoText);
    QFile f(m_mountInfoPath.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : m_mountInfoPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(QString::fromUtf8(f.readAll()));
}

std::optional<MountEntry> VolumeLayer::mountOf(const QString &path) const
{
    // A relative path has no mount.
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString p = cleanAbsolute(path);
    std::optional<MountEntry> best;
    for (const MountEntry &m : mounts()) {
        if (!isUnder(p, m.mountPoint))
            continue;
        // With ">=", of entries on mount points of equal length the later one in the table wins.
        if (!best || m.mountPoint.size() >= best->mountPoint.size())
            best = m;
    }
    return best;
}

QString VolumeLayer::devPathOf(const MountEntry &m) const
{
    // Only /dev/ sources have a device node. mid(4) keeps the leading "/", so "/dev/sda1" gives
    // devRoot + "/sda1".
    if (!m.source.startsWith(QLatin1String("/dev/")))
        return {};
    const QString devRoot = m_devRoot.isEmpty() ? QStringLiteral("/dev") : m_devRoot;
    return devRoot + m.source.mid(4);
}

int32_t VolumeLayer::driveTypeOf(const MountEntry &m) const
{
    static const QStringList remote = {QStringLiteral("nfs"),  QStringLiteral("nfs4"),
                                       QStringLiteral("cifs"), QStringLiteral("smb3"),
                                       QStringLiteral("smbfs"), QStringLiteral("sshfs"),
                                       QStringLiteral("fuse.sshfs")};
    // Checks run in order: network file systems, RAM file systems, optical by file system or
    // device name, and only then sysfs.
    if (remote.contains(m.fsType))
        return DriveRemote;
    if (m.fsType == QLatin1String("tmpfs") || m.fsType == QLatin1String("ramfs"))
        return DriveRamDisk;
    const QString devName = QFileInfo(m.source).fileName();
    if (m.fsType == QLatin1String("iso9660") || devName.startsWith(QLatin1String("sr")))
        return DriveCdRom;

    // sysfs: the device's folder, or its disk's for a partition.
    const QString sysRoot = m_sysRoot.isEmpty() ? QStringLiteral("/sys") : m_sysRoot;
    // Major 8 and minor 2 give "<sysRoot>/dev/block/8:2", resolved into the device tree. A
    // partition's folder holds a "partition" file, so the parent disk's folder is used, and that
    // is where "removable" is read. When sysfs has no entry, the read fails and the drive counts
    // as fixed.
    QString dir = QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot).arg(m.major).arg(m.minor);
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (!canonical.isEmpty())
        dir = canonical;
    if (QFileInfo::exists(dir + QStringLiteral("/partition")))
        dir = QFileInfo(dir).path();
    if (QFileInfo(dir).fileName().startsWith(QLatin1String("sr")))
        return DriveCdRom;
    if (readFirstLine(dir + QStringLiteral("/removable")) == QLatin1String("1"))
        return DriveRemovable;
    return DriveFixed;
}

QString VolumeLayer::findInDiskFolder(const QString &folder, const MountEntry &m) const
{
    const QString dev = devPathOf(m);
    if (dev.isEmpty())
        return {};
    const QString devRoot = m_devRoot.isEmpty() ? QStringLiteral("/dev") : m_devRoot;
    // Both sides are resolved, so each link is compared by the device it leads to.
    const QString target = cleanAbsolute(dev);
    const QDir dir(devRoot + QStringLiteral("/disk/") + folder);
    const QFileInfoList links = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : links) {
        if (cleanAbsolute(fi.absoluteFilePath()) == target)
            return decodeHexEscapes(fi.fileName());
    }
    return {};
}

QString VolumeLayer::labelOf(const MountEntry &m) const
{
    return findInDiskFolder(QStringLiteral("by-label"), m);
}

QString VolumeLayer::uuidOf(const MountEntry &m) const
{
    return findInDiskFolder(QStringLiteral("by-uuid"), m);
}

// "ABCD-1234" becomes hex "ABCD1234", that is 0xABCD1234. The final cast reads the bits as signed,
// so a value from 0x80000000 up comes out negative.
int32_t VolumeLayer::serialFromUuid(const QString &uuid)
{
    if (uuid.isEmpty())
        return 0;
    static const QRegularExpression fat(QStringLiteral("^([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})$"));
    static const QRegularExpression ntfs(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    static const QRegularExpression standard(QStringLiteral("^([0-9A-Fa-f]{8})-[0-9A-Fa-f]{4}-"));
    uint32_t v = 0;
    if (const auto m = fat.match(uuid); m.hasMatch()) {
        v = (m.captured(1) + m.captured(2)).toUInt(nullptr, 16);
    } else if (ntfs.match(uuid).hasMatch()) {
        v = uuid.right(8).toUInt(nullptr, 16);
    } else if (const auto s = standard.match(uuid); s.hasMatch()) {
        v = s.captured(1).toUInt(nullptr, 16);
    } else {
        // FNV-1a: stable across runs, unlike qHash.
        v = 2166136261u;
        for (const char c : uuid.toUtf8()) {
            v ^= uint8_t(c);
            v *= 16777619u;
        }
    }
    return static_cast<int32_t>(v);
}

// f_bavail is the space open to ordinary users, in units of f_frsize.
bool VolumeLayer::spaceOf(const QString &path, double &freeBytes, double &totalBytes)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // As doubles, so that nothing overflows.
    freeBytes = double(st.f_bavail) * double(st.f_frsize);
    totalBytes = double(st.f_blocks) * double(st.f_frsize);
    return true;
}

VolumeFacts VolumeLayer::facts(const QString &path) const
{
    VolumeFacts v;
    const std::optional<MountEntry> m = mountOf(path);
    if (!m) {
        // With no mount, an absolute path gives DriveNoRoot and a relative one DriveUnknown.
        v.driveType = path.startsWith(QLatin1Char('/')) ? DriveNoRoot : DriveUnknown;
        return v;
    }
    v.mountPoint = m->mountPoint;
    v.fsType = m->fsType;
    v.source = m->source;
    v.driveType = driveTypeOf(*m);
    v.ready = spaceOf(path, v.freeBytes, v.totalBytes);
    // When the volume does not answer, label, UUID and serial stay empty or zero, so no device
    // folder is searched.
    if (v.ready) {
        v.label = labelOf(*m);
        v.uuid = uuidOf(*m);
        v.serialNumber = serialFromUuid(v.uuid);
    }
    return v;
}

} // namespace zz
