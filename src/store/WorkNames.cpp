#include "store/WorkNames.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::store {

namespace {

// The kernel's boot and the namespace of process numbers, hashed; empty
// where /proc cannot tell them.
QString hostKey()
{
    static const QString key = [] {
        QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        struct stat ns {};
        if (!boot.open(QIODevice::ReadOnly) || ::stat("/proc/self/ns/pid", &ns) != 0)
            return QString();
        const QByteArray id = boot.readAll().trimmed();
        if (id.isEmpty())
            return QString();
        const QByteArray hash =
            QCryptographicHash::hash(id + '/' + QByteArray::number(quint64(ns.st_ino)), QCryptographicHash::Sha1);
        return QString::fromLatin1(hash.toHex().left(16));
    }();
    return key;
}

// The start of process `pid` in clock ticks since the boot, -1 when it
// cannot be read.
qint64 startOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    // The fields after the name begin with the state, the third; the start
    // is the twenty-second.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    bool ok = false;
    const qint64 start = fields.size() > 19 ? fields[19].toLongLong(&ok) : -1;
    return ok ? start : -1;
}

// The names of work files: the old fixed ones (no identity) and those with
// the identity of their writer and a random part. Whole names only: "$"
// would also take one followed by a line feed, which is another file's.
const QRegularExpression &workName()
{
    static const QRegularExpression re(
        QStringLiteral("\\A~Temp_cd(?:\\.([0-9a-f]{16})-([0-9]+)-([0-9]+)-[0-9a-f]{8})?\\.~(?:~~|cd)\\z"));
    return re;
}

} // namespace

QString workFileIdentity()
{
    return QStringLiteral("%1-%2-%3")
        .arg(hostKey().isEmpty() ? QStringLiteral("0000000000000000") : hostKey())
        .arg(qint64(::getpid()))
        .arg(std::max<qint64>(0, startOf(::getpid())));
}

std::optional<WorkWriter> workFileWriter(const QString &fileName)
{
    const QRegularExpressionMatch m = workName().match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    if (m.captured(1).isEmpty() || hostKey().isEmpty() || m.captured(1) != hostKey())
        return WorkWriter::Unknown;
    bool ok = false, okStart = false;
    const qint64 pid = m.captured(2).toLongLong(&ok);
    const qint64 start = m.captured(3).toLongLong(&okStart);
    if (!ok || !okStart || pid <= 0 || pid > INT32_MAX)
        return WorkWriter::Unknown;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return WorkWriter::Gone;
    const qint64 now = startOf(pid);
    if (now < 0)
        return WorkWriter::Unknown; // it lives, but cannot be read: maybe the writer
    return now == start ? WorkWriter::Alive : WorkWriter::Gone;
}

std::optional<qint64> workFileWriterPid(const QString &fileName)
{
    const QRegularExpressionMatch m = workName().match(fileName);
    bool ok = false;
    const qint64 pid = m.hasMatch() ? m.captured(2).toLongLong(&ok) : 0;
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

QString journalMarkerName(uint32_t line, int slot)
{
    return QStringLiteral("~Temp_cd.%1.%2.~jl").arg(line, 8, 16, QLatin1Char('0')).arg(slot);
}

bool isJournalMarkerName(const QString &fileName)
{
    // Those of earlier builds too, named by the file's device and inode.
    static const QRegularExpression re(
        QStringLiteral("\\A~Temp_cd\\.(?:[0-9a-f]{8}\\.[0-9]|[0-9a-f]{16}\\.[0-9a-f]{16})\\.~jl\\z"));
    return re.match(fileName).hasMatch();
}

} // namespace zz::store
