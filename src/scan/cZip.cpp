/*
 * Lists a zip archive's entries without extracting anything. Directory opens the file set by
 * setZipFile and reads each entry's statistics from libzip. It hands them to DirectoryListAddFile,
 * which splits the name into a backslash-separated folder and a file name and appends the entry to
 * m_entries. Readers such as FileName go through at, which takes 1-based indexes and throws a
 * ZError for anything outside 1..fileCount. setZipFile empties the list, so the expected order is
 * setZipFile, then Directory, then the readers.
 */
#include "scan/cZip.h"

#include <algorithm>
#include <climits>

#include "platform/OleTypes.h"
#include "platform/ZError.h"

#include <QtCore/QDate>
#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <ctime>

namespace
{

// Error number carried by the ZError that at throws for a bad index.
constexpr int32_t kSubscriptOutOfRange = 9;

// Only regular files are opened: a FIFO or device named x.zip must never
// block the scan.
int openRegularFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer; the type test runs
    // afterwards on the descriptor, so the file tested is the one that will be read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    // On a non-regular file the descriptor is closed here, so a caller owns a descriptor only when
    // the result is not negative.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The archive keeps local DOS times; the listing shows them to the minute.
double entryDate(time_t mtime)
{
    struct tm tmv;
    if (!localtime_r(&mtime, &tmv))
        return 0;
    const QDate d(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    if (!d.isValid())
        return 0;
    // Days since 1899-12-30 plus the fraction of the day, e.g. 2000-01-01 12:30 local time gives
    // 36526 + 750/1440, about 36526.521; a time localtime_r cannot convert, or an invalid date,
    // gives 0.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(d)) + (tmv.tm_hour * 60.0 + tmv.tm_min) / 1440.0;
}

} // namespace

namespace basZip
{

void ParseFileFolder(const QString &path, QString &folder, QString &name)
{
    // Only backslashes split, so callers convert slashes first; "dir\" yields folder "dir" and an
    // empty name.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0) {
        folder.clear();
        name = path;
    } else {
        folder = path.left(cut);
        name = path.mid(cut + 1);
    }
}

QString MethodName(int method)
{
    switch (method) {
    case ZIP_CM_STORE:
        return QStringLiteral("Stored");
    case ZIP_CM_SHRINK:
        return QStringLiteral("Shrunk");
    case ZIP_CM_REDUCE_1:
    case ZIP_CM_REDUCE_2:
    case ZIP_CM_REDUCE_3:
    case ZIP_CM_REDUCE_4:
        return QStringLiteral("Reduced");
    case ZIP_CM_IMPLODE:
        return QStringLiteral("Implode");
    case ZIP_CM_DEFLATE:
        return QStringLiteral("Defl:N");
    case ZIP_CM_DEFLATE64:
        return QStringLiteral("Def64");
    case ZIP_CM_BZIP2:
        return QStringLiteral("BZip2");
    case ZIP_CM_LZMA:
        return QStringLiteral("LZMA");
    case ZIP_CM_XZ:
        return QStringLiteral("XZ");
    case ZIP_CM_PPMD:
        return QStringLiteral("PPMd");
    default:
        // Unknown method numbers are padded to three digits, so 99 becomes "Unk:099".
        return QStringLiteral("Unk:%1").arg(method, 3, 10, QLatin1Char('0'));
    }
}

} // namespace basZip

void cZip::setZipFile(const QString &path)
{
    m_zipFile = path;
    m_entries.clear();
}

const cZip::Entry &cZip::at(int32_t i, const char *procedure) const
{
    // Indexes are 1-based: with three entries 1..3 are valid, while 0 or 4 throw.
    if (i < 1 || i > fileCount())
        throw zz::ZError(
            kSubscriptOutOfRange, QStringLiteral("Subscript out of range"), QString::fromLatin1(procedure));
    return m_entries[static_cast<size_t>(i - 1)];
}

void cZip::setFileSelected(int32_t i, bool value)
{
    // Called only for its range check, which throws before the write below can index out of range.
    at(i, "cZip.FileSelected(LET)");
    m_entries[static_cast<size_t>(i - 1)].selected = value;
}

QString cZip::ReverseSlashes(const QString &folder, const QString &name)
{
    // A folder made of one NUL character counts as empty, so the path is then the name alone.
    if (folder.isEmpty() || folder == QString(QChar(0)))
        return name;
    QString s = folder + QLatin1Char('/') + name;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

void cZip::DirectoryListAddFile(const QString &archiveName, const Entry &values)
{
    QString full = archiveName;
    // Anything after an embedded NUL is dropped before the name is split.
    const qsizetype nul = full.indexOf(QChar(0));
    if (nul >= 0)
        full.truncate(nul);
    full.replace(QLatin1Char('/'), QLatin1Char('\\'));
    Entry e = values;
    basZip::ParseFileFolder(full, e.folder, e.name);
    // Folder entries end in a separator and so leave an empty name; they are skipped.
    if (e.name.isEmpty())
        return;
    e.selected = true;
    m_entries.push_back(std::move(e));
}

void cZip::Directory()
{
    const int fd = openRegularFile(m_zipFile);
    if (fd < 0)
        return;
    struct stat fileStat {};
    // If fstat fails the archive size is 0, so the packed-size test below drops every entry that
    // has packed bytes.
    const double archiveSize = ::fstat(fd, &fileStat) == 0 ? double(fileStat.st_size) : 0.0;
    int zerr = 0;
    // On success libzip owns fd and zip_discard closes it; on failure it stays the caller's.
    zip_t *za = zip_fdopen(fd, 0, &zerr);
    if (!za) {
        ::close(fd); // not taken over on failure
        return; // not an archive, or a damaged one: no entries
    }
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_GUESS hands the name back as UTF-8, which is why it is read with fromUtf8;
        // entries whose stat fails or lacks a name are skipped.
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0
            || !(st.valid & ZIP_STAT_NAME))
            continue;
        Entry e;
        if (st.valid & ZIP_STAT_SIZE)
            e.size = static_cast<double>(st.size);
        if (st.valid & ZIP_STAT_COMP_SIZE)
            e.packedSize = static_cast<double>(st.comp_size);
        // More packed bytes than the archive holds: a damaged or forged
        // entry, left out like one whose values cannot be read.
        if (e.packedSize > archiveSize)
            continue;
        // Size 1000 and packed 250 give 75; packed 1200 gives -20; with size 0 the ratio stays 0
        // instead of dividing by zero.
        if (e.size > 0)
            // A packed size far beyond the size (a damaged or forged
            // entry) gives a ratio past any int: it stops at the bounds.
            e.ratio = static_cast<int32_t>(zz::roundHalfEven(
                std::clamp(100.0 * (e.size - e.packedSize) / e.size, double(INT32_MIN), double(INT32_MAX))));
        if (st.valid & ZIP_STAT_COMP_METHOD)
            e.method = basZip::MethodName(st.comp_method);
        if (st.valid & ZIP_STAT_MTIME)
            e.date = entryDate(st.mtime);
        if (st.valid & ZIP_STAT_CRC)
            e.crc = static_cast<int32_t>(st.crc);
        if (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
            e.encrypted = st.encryption_method != ZIP_EM_NONE;
        DirectoryListAddFile(QString::fromUtf8(st.name), e);
    }
    // Closes the archive without writing anything back to the file.
    zip_discard(za);
}
