/*
 * Implements path texts for both spellings, drive, volume and file queries, renaming and deleting,
 * the catalogue's read-only check, and ini-file reading and writing. sepOf picks each path's
 * spelling per call, so the text functions keep the separator their input uses, and mount points
 * of this system come from zz::volumes(). Most queries run their body inside basError::trap with
 * LogAndPassOn. isDirExist, FileTimeToDate and CheckDataFileWritable instead catch everything and
 * return a default. EnsureDataFileWritable runs the check and shows NotWritableText whenever the
 * check gives a reason.
 */
#include "platform/basApiFile.h"

#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/Volumes.h"
#include "platform/basError.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace basApiFile {

namespace {

const QChar kBack = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');

// A path of this system (it holds a "/") or one as a medium stores it.
QChar sepOf(const QString &path)
{
    // Any "/" makes the whole text a path of this system, so "D:\a/b" is split only at its "/".
    return path.contains(kSlash) ? kSlash : kBack;
}

qsizetype lastSep(const QString &path)
{
    return path.lastIndexOf(sepOf(path));
}

bool isWindowsDrivePath(const QString &path)
{
    // A share begins with "\\". A drive letter is any character with ":" at index 1, so "C:" with
    // no backslash counts too.
    return path.startsWith(QLatin1String("\\\\")) || (path.size() >= 2 && path.at(1) == QLatin1Char(':'));
}

QString trimBlanks(const QString &s)
{
    // Only spaces are trimmed, not tabs or line breaks as QString::trimmed would.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString trimTrailingBlanks(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.left(e);
}

QString windowsDriveName(const QString &path)
{
    if (path.startsWith(QLatin1String("\\\\"))) {
        // For "\\srv\share\dir", p1 is 5 and p2 is 11, giving "\\srv\share\". For "\\srv\share",
        // p2 is not found, and the whole text plus "\" is returned.
        const qsizetype p1 = path.indexOf(kBack, 2);
        const qsizetype p2 = path.indexOf(kBack, p1 < 0 ? 0 : p1 + 1);
        if (p2 < 0)
            return path + kBack;
        return path.left(p2 + 1);
    }
    // A drive letter gives "X:\" whatever follows, so "d:dir" gives "d:\".
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return path.left(2) + kBack;
    return {};
}

} // namespace

// The path texts cannot fail short of running out of memory, which ends the
// program anyway; they carry no trap of their own.

QString AddTrailingSlash(const QString &path)
{
    const QChar sep = sepOf(path);
    // The separator added follows the path's own spelling: "D:\Dir" gets "\" and "/media/cd" gets
    // "/".
    return path.endsWith(sep) ? path : path + sep;
}

QString RemoveTrailingSlash(const QString &path)
{
    const QChar sep = sepOf(path);
    if (sep == kSlash)
        return path.size() > 1 && path.endsWith(kSlash) ? path.chopped(1) : path;
    QString p = path.endsWith(kBack) ? path.chopped(1) : path;
    // A Windows root keeps its backslash: "D:\" chops to "D:" and gets it back, and a bare "D:"
    // becomes "D:\".
    if (p.endsWith(QLatin1Char(':')))
        p += kBack;
    return p;
}

QString UNCPath(const QString &path)
{
    // Only strips a trailing separator; no share form is built.
    return RemoveTrailingSlash(path);
}

QString MergePathFile(const QString &folder, const QString &fileName)
{
    // An empty folder gives the bare file name, with no separator added.
    if (folder.isEmpty())
        return fileName;
    const QChar sep = sepOf(folder);
    return folder.endsWith(sep) ? folder + fileName : folder + sep + fileName;
}

QString getFilePath(const QString &fullName)
{
    const qsizetype i = lastSep(fullName);
    // The folder comes back without its trailing separator, so "D:\a.txt" gives "D:". A text
    // without a separator gives an empty folder.
    return i < 0 ? QString() : fullName.left(i);
}

QString getFileNameFromFullFileName(const QString &fullName)
{
    const qsizetype i = lastSep(fullName);
    if (i < 0)
        return fullName;
    // Only a name cut from a longer path is lowercased; a text with no separator comes back
    // unchanged.
    return fullName.mid(i + 1).toLower();
}

QString getFileExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A trailing dot, as in "name.", gives no extension, the same as a name without a dot.
    if (dot < 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1).toLower();
}

QString FileChangeExt(const QString &fileName, const QString &newExt)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last separator of either kind. So "D:\v1.2\readme" gets ".ext"
    // appended instead of losing "2\readme".
    const qsizetype sep = std::max(fileName.lastIndexOf(kBack), fileName.lastIndexOf(kSlash));
    if (dot >= 0 && dot > sep)
        return fileName.left(dot + 1) + newExt;
    return fileName + QLatin1Char('.') + newExt;
}

QString GetDriveName(const QString &path)
{
    if (isWindowsDrivePath(path))
        return windowsDriveName(path);
    // A relative path of this system has no drive.
    if (!path.startsWith(kSlash))
        return {};
    const auto m = zz::volumes().mountOf(path);
    if (!m)
        return {};
    // The mount point is returned with a "/" added, as in "/media/cdrom/".
    return AddTrailingSlash(m->mountPoint);
}

QString DropDriveLetter(const QString &path)
{
    QString p = path;
    if (p.startsWith(kSlash)) {
        // A path of this system: what lies below its mount point.
        const QString normal = zz::VolumeLayer::normalPath(p);
        // The mount is looked up on the normalized text, so the prefix cut below lines up with it.
        const auto m = zz::volumes().mountOf(normal);
        // For a path normalPath leaves as it is, "/media/cd/dir/" under "/media/cd" becomes "dir".
        // On the root mount nothing is cut here, and the trimming below removes only the leading
        // "/".
        if (m && m->mountPoint != QLatin1String("/"))
            p = normal.mid(m->mountPoint.size());
        else
            p = normal;
        while (p.startsWith(kSlash))
            p.remove(0, 1);
        while (p.endsWith(kSlash))
            p.chop(1);
        // A mount point with nothing below it gives "\", the same as a medium's root.
        return p.isEmpty() ? QString(kBack) : p;
    }
    // Drive letter, share and one leading backslash are removed in that order. So "D:\Dir\" gives
    // "Dir" and "\\srv\share\Dir" gives "Dir".
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':'))
        p.remove(0, 2);
    if (p.startsWith(QLatin1String("\\\\")))
        p.remove(0, windowsDriveName(p).size());
    if (p.startsWith(kBack))
        p.remove(0, 1);
    if (p.endsWith(kBack))
        p.chop(1);
    return p.isEmpty() ? QString(kBack) : p;
}

QString ConvertAsciiZ(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    // Everything from the first NUL on is dropped, then the spaces around what remains.
    return trimBlanks(nul < 0 ? text : text.left(nul));
}

double ConvertSize2LongsTo1Double(int32_t low, int32_t high)
{
    // Both halves are read as unsigned 32-bit values, so low -1 and high 1 give 4294967295 +
    // 4294967296 = 8589934591.
    return double(uint32_t(low)) + double(uint32_t(high)) * 4294967296.0;
}

double GetDiskSize(const QString &driveRoot)
{
    return basError::trap("basApiFile.GetDiskSize", zz::LogAndPassOn, {}, [&] {
        double freeBytes = 0, total = 0;
        // Only a path of this system is asked. A drive letter, a share or a failed query gives 0,
        // and the total is not returned.
        if (!driveRoot.startsWith(kSlash) || !zz::VolumeLayer::spaceOf(driveRoot, freeBytes, total))
            return 0.0;
        return freeBytes;
    });
}

VolumeInfo GetVolumeName(const QString &path)
{
    return basError::trap("basApiFile.GetVolumeName", zz::LogAndPassOn, {}, [&] {
        // The default answer is the not-ready text with serial 0, which isDriveExist compares
        // against.
        VolumeInfo info{diskNotReadyText(), 0};
        const QString drive = GetDriveName(path);
        if (!drive.startsWith(kSlash))
            return info; // drive letters and shares do not exist here
        // The drive of this system is its mount point; the path itself must
        // be there for the drive to count as ready.
        const zz::VolumeFacts v = zz::volumes().facts(path);
        if (!v.ready)
            return info;
        info.VolumeLabel = trimBlanks(ConvertAsciiZ(v.label));
        // A label left empty once NULs and spaces are dropped is shown as the no-label text.
        if (info.VolumeLabel.isEmpty())
            info.VolumeLabel = noLabelText();
        info.SerialNumber = v.serialNumber;
        return info;
    });
}

bool isDriveExist(const QString &drive)
{
    return basError::trap("basApiFile.isDriveExist", zz::LogAndPassOn, {}, [&] {
        // A drive exists exactly when GetVolumeName returned something other than its not-ready
        // default.
        return GetVolumeName(drive).VolumeLabel != diskNotReadyText();
    });
}

int32_t GetMediaType(const QString &path)
{
    return basError::trap("basApiFile.GetMediaType", zz::LogAndPassOn, {}, [&]() -> int32_t {
        // A drive letter gives DriveNoRoot and any other path without a leading "/" gives
        // DriveUnknown. A path of this system gets its mount's type, or DriveNoRoot when no mount
        // holds it.
        if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
            return zz::DriveNoRoot; // no drive letters here
        if (!path.startsWith(kSlash))
            return zz::DriveUnknown;
        const auto m = zz::volumes().mountOf(path);
        return m ? zz::volumes().driveTypeOf(*m) : int32_t(zz::DriveNoRoot);
    });
}

bool isFileExist(const QString &path)
{
    return basError::trap("basApiFile.isFileExist", zz::LogAndPassOn, {}, [&] {
        // The trailing separator is dropped first, so "a.txt\" is tested as "a.txt". A directory
        // never counts as a file.
        const QString p = UNCPath(path);
        if (p.isEmpty())
            return false;
        const QFileInfo fi(p);
        return fi.exists() && !fi.isDir();
    });
}

bool isDirExist(const QString &path)
{
    try {
        const QString drive = GetDriveName(path);
        const QString rest = path.mid(drive.size());
        // A drive alone, with or without one separator, is asked of its volume; a longer path is
        // asked of the file system. For "/media/cd/", the drive is the whole text and rest is
        // empty.
        if (!rest.isEmpty() && rest != QLatin1String("\\") && rest != QLatin1String("/"))
            return QFileInfo(UNCPath(path)).isDir();
        return isDriveExist(drive);
    } catch (...) {
        // Any exception, including one a trap passes on, gives false.
        return false;
    }
}

int32_t getFileAttr(const QString &path)
{
    return basError::trap("basApiFile.getFileAttr", zz::LogAndPassOn, {}, [&]() -> int32_t {
        const QString p = UNCPath(path);
        const QFileInfo fi(p);
        // Only folders are reported; a file or a missing path gives 0, the same as a drive root.
        if (p.isEmpty() || !fi.isDir())
            return 0;
        const auto m = zz::volumes().mountOf(p);
        if (m && m->mountPoint == zz::VolumeLayer::normalPath(p))
            return 0; // a drive root
        // 16 marks a folder and 2 a hidden one, so ".cache" gives 18.
        int32_t attr = 16;
        if (fi.fileName().startsWith(QLatin1Char('.')))
            attr |= 2; // hidden
        return attr;
    });
}

double GetFileTime(const QString &path)
{
    return basError::trap("basApiFile.GetFileTime", zz::LogAndPassOn, {}, [&] {
        const QString p = UNCPath(path);
        struct stat st {};
        // A stat that fails, as for a missing file, gives 0 and no error. Only the whole seconds
        // of the modification time are used.
        if (p.isEmpty() || ::stat(QFile::encodeName(p).constData(), &st) != 0)
            return 0.0;
        return FileTimeToDate(int64_t(st.st_mtim.tv_sec));
    });
}

double FileTimeToDate(int64_t unixSeconds)
{
    try {
        const double d = zz::oleDateFromUnix(unixSeconds, 0);
        // A NaN or a result outside that range falls back to the current time, as any exception
        // does.
        if (!std::isfinite(d) || d < -657434.0 || d > 2958465.99999)
            return zz::oleNow(); // not a valid date (years 100 to 9999)
        return d;
    } catch (...) {
        return zz::oleNow();
    }
}

QString NormalizeDirName(const QString &path)
{
    return basError::trap("basApiFile.NormalizeDirName", zz::LogAndPassOn, {}, [&]() -> QString {
        // A folder that does not exist gives an empty text before any splitting.
        if (path.isEmpty() || !isDirExist(path))
            return {};
        QString drive, rest;
        // Drive forms are tried longest first: "D:\", "D:", a share, then one leading separator. A
        // relative path gets no drive, and QDir resolves it against the current folder.
        if (path.size() >= 3 && path.mid(1, 2) == QLatin1String(":\\")) {
            drive = path.left(3);
            rest = path.mid(3);
        } else if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) {
            drive = path.left(2);
            rest = path.mid(2);
        } else if (path.startsWith(QLatin1String("\\\\"))) {
            drive = GetDriveName(path);
            rest = path.mid(drive.size());
        } else if (path.startsWith(kBack) || path.startsWith(kSlash)) {
            drive = path.left(1);
            rest = path.mid(1);
        } else {
            rest = path;
        }
        const QChar sep = sepOf(path);
        const QStringList pieces = rest.split(sep);
        QString built;
        // Every piece but the last is matched and joined, each followed by the separator, and the
        // chop below removes the final one. For "/home/User/", the pieces are "home", "User" and
        // "", which gives "/home/User" in the disk's case.
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            const QString &piece = pieces[i];
            QString taken = piece;
            if (!piece.isEmpty() && piece != QLatin1String(".") && piece != QLatin1String("..")) {
                // Each piece is looked up among the entries of the folder built so far, hidden and
                // system ones included. An exact match is kept as typed.
                const QDir dir(drive + built);
                const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot);
                if (!names.contains(piece)) {
                    // A folder of a file system that ignores case: spell it as the disk does.
                    for (const QString &n : names) {
                        if (n.compare(piece, Qt::CaseInsensitive) == 0) {
                            taken = n;
                            break;
                        }
                    }
                }
            }
            built += taken + sep;
        }
        const QString result = (drive + built).chopped(1);
        // The bare root "/" chops to an empty text and is given back as "/".
        if (result.isEmpty() && drive == QString(kSlash))
            return drive;
        return result;
    });
}

QString FullyQualifyDirectoryName(const QString &path)
{
    // Resolved without changing the process's current folder, which other
    // parts of the program (and file dialogs) rely on.
    return basError::trap("basApiFile.FullyQualifyDirectoryName", zz::LogAndPassOn, {}, [&]() -> QString {
        const QString arg = trimBlanks(path);
        // An argument that is empty once blanks are dropped gives the current folder.
        if (arg.isEmpty())
            return QDir::currentPath();
        const QFileInfo fi(QDir::current(), arg);
        const QString canonical = fi.canonicalFilePath();
        // canonicalFilePath resolves symbolic links and is empty for a missing path. Drive
        // letters, shares, missing paths and files all throw PathNotFound.
        if (isWindowsDrivePath(arg) || canonical.isEmpty() || !fi.isDir())
            throw zz::ZError(zz::err::PathNotFound, QStringLiteral("Path not found"));
        return canonical;
    });
}

bool FileRename(const QString &existingName, const QString &newName)
{
    return basError::trap("basApiFile.FileRename", zz::LogAndPassOn, {}, [&] {
        // Like the system's move: never over an existing target.
        if (existingName.isEmpty() || newName.isEmpty() || QFileInfo::exists(newName)
            || !QFileInfo::exists(existingName))
            return false;
        // Folders are renamed through QDir and files through QFile. Both return false on failure
        // instead of throwing.
        if (QFileInfo(existingName).isDir())
            return QDir().rename(existingName, newName);
        return QFile::rename(existingName, newName);
    });
}

bool KillFile(const QString &path)
{
    return basError::trap("basApiFile.KillFile", zz::LogAndPassOn, {}, [&] {
        // Only an existing file is deleted; a folder or a missing path gives false.
        if (!isFileExist(path))
            return false;
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            return true;
        // errno is saved before any further call can change it.
        const int e = errno;
        try {
            // The error is thrown and caught here only to build its description. It is logged with
            // LogOnly, and the call returns false instead of passing it on.
            zz::throwErrno(e, QStringLiteral("basApiFile.KillFile"), path);
        } catch (const zz::ZError &err) {
            basError::HandleError(err, QStringLiteral("basApiFile.KillFile"), zz::LogOnly, QString());
        }
        return false;
    });
}

DataFileCheck CheckDataFileWritable(const QString &catalogPath)
{
    DataFileCheck result;
    try {
        const QByteArray native = QFile::encodeName(catalogPath);
        struct stat st {};
        // A missing path, an empty one or a path that is not a regular file returns Missing with
        // no reason.
        if (catalogPath.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return result;
        // A file without any write bit is read-only for every user, the
        // superuser too (who could write it anyway).
        if ((st.st_mode & 0222) != 0 && ::access(native.constData(), W_OK) == 0) {
            result.access = DataFileAccess::Writable;
            return result;
        }
        result.access = DataFileAccess::ReadOnly;
        // Only the file's mode is offered to be changed: a disk that is
        // read-only or fails refuses the change in its own words.
        if (const int e = errno; (st.st_mode & 0222) != 0 && e != EACCES && e != EPERM) {
            result.reason = QString::fromLocal8Bit(std::strerror(e));
            result.diskRefused = true;
            return result;
        }
        const QString answer = basMsgBox::uMsgBox(
            QStringLiteral("Your data file is read-only,\r\ndo you want to make it read-write?"), zz::YesNo);
        // Any answer but Yes leaves ReadOnly with an empty reason, so EnsureDataFileWritable shows
        // nothing.
        if (answer.toInt() != zz::ResultYes)
            return result;
        // Only the owner's write bit is added; the other bits stay.
        if (::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR) != 0
            || ::access(native.constData(), W_OK) != 0) { // never report a file that stays read-only
            // errno is that of whichever of chmod or access failed.
            result.reason = QString::fromLocal8Bit(std::strerror(errno));
            return result;
        }
        result.access = DataFileAccess::Writable;
        return result;
    } catch (...) {
        // Any exception, including one from the prompt, returns what was found so far.
        return result;
    }
}

QString NotWritableText(const QString &catalogPath, const DataFileCheck &check)
{
    // diskRefused picks the wording. The native-separator form leaves "/" paths unchanged on this
    // system.
    return (check.diskRefused ? QStringLiteral("The data file \"%1\" cannot be written on its disk:\r\n%2")
                              : QStringLiteral("The data file \"%1\" could not be made read-write:\r\n%2"))
        .arg(QDir::toNativeSeparators(catalogPath), check.reason);
}

bool EnsureDataFileWritable(const QString &catalogPath)
{
    const DataFileCheck check = CheckDataFileWritable(catalogPath);
    // A reason is set when the disk refused and when making the file writable failed. A user's No
    // sets none, so nothing is shown.
    if (!check.reason.isEmpty()) {
        try {
            // A failing message box must not keep the answer from being returned.
            basMsgBox::uMsgBox(NotWritableText(catalogPath, check), zz::OkOnly, 10);
        } catch (...) {
        }
    }
    return check.access == DataFileAccess::Writable;
}

} // namespace basApiFile

namespace basIniFiles {

namespace {
QString iniFileOf(const QString &file)
{
    // The default file is joined to the program folder with that folder's own separator.
    return file.isEmpty() ? basApiFile::MergePathFile(zz::folders::programDir(), QStringLiteral("Default.ini"))
                          : file;
}
} // namespace

void WriteIniString(const QString &section, const QString &key, const QString &value, const QString &file)
{
    basError::trap("basIniFiles.WriteIniString", zz::LogAndPassOn, {}, [&] {
        // A failed write is logged with LogOnly and not passed on; the file name is worked out
        // again for the message.
        if (!zz::IniFile::write(iniFileOf(file), section, key, value))
            basError::HandleError(zz::ZError(zz::err::PathFileAccess,
                                             QStringLiteral("Cannot write the ini file %1").arg(iniFileOf(file))),
                                  QStringLiteral("basIniFiles.WriteIniString"), zz::LogOnly, QString());
    });
}

QString GetIniString(const QString &section, const QString &key, const QString &file, const QString &def)
{
    return basError::trap("basIniFiles.GetIniString", zz::LogAndPassOn, {}, [&] {
        // Only trailing spaces are dropped from what read returns; leading ones are kept.
        return basApiFile::trimTrailingBlanks(zz::IniFile::read(iniFileOf(file), section, key, def));
    });
}

} // namespace basIniFiles
