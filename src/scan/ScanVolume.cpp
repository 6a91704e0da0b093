#include "scan/ScanVolume.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <sys/statvfs.h>

namespace zz::scan {

namespace {

struct Mount
{
    QString point;
    QString fsType;
};

// "\040" and friends in mountinfo fields.
QString unescapeMount(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out.append(char(field.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QFile::decodeName(out);
}

Mount mountOf(const QString &path)
{
    Mount best{QStringLiteral("/"), QString()};
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return best;
    const QString target = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    qsizetype bestLen = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QString point = unescapeMount(fields[4]);
        const QString prefix = point.endsWith(QLatin1Char('/')) ? point : point + QLatin1Char('/');
        if (target.startsWith(prefix) && prefix.size() >= bestLen) {
            bestLen = prefix.size();
            best = {point, QString::fromLatin1(fields[dash + 1])};
        }
    }
    return best;
}

class SystemVolume : public IScanVolume
{
public:
    int32_t GetMediaType(const QString &path) override
    {
        const QString fs = mountOf(path).fsType;
        static const QStringList optical{QStringLiteral("iso9660"), QStringLiteral("udf")};
        static const QStringList remote{QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                        QStringLiteral("smb3"), QStringLiteral("fuse.sshfs")};
        static const QStringList ram{QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
        if (optical.contains(fs))
            return 5;
        if (remote.contains(fs))
            return 4;
        if (ram.contains(fs))
            return 6;
        return 3;
    }
    QString driveRoot(const QString &path) override { return mountOf(path).point; }
    double GetDiskSize(const QString &path) override
    {
        struct statvfs v;
        if (::statvfs(QFile::encodeName(path).constData(), &v) != 0)
            return 0;
        return static_cast<double>(v.f_bavail) * static_cast<double>(v.f_frsize);
    }
    int32_t serialNumber(const QString &path) override
    {
        struct statvfs v;
        if (::statvfs(QFile::encodeName(path).constData(), &v) != 0)
            return 0;
        return static_cast<int32_t>(static_cast<uint32_t>(v.f_fsid));
    }
};

} // namespace

IScanVolume &systemVolume()
{
    static SystemVolume v;
    return v;
}

} // namespace zz::scan
