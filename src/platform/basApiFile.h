#pragma once
// Path texts, drive and volume queries, existence and attribute tests, file
// times, renaming and deleting, and the read-only check of the catalogue.
//
// Paths come in two spellings. Paths inside a medium (as the catalogue
// stores them, also from catalogues made on Windows) use "\" and may begin
// with a drive letter ("D:\Dir") or a share ("\\srv\share\"). Paths of this
// system use "/"; their drive part is the mount point that holds them
// ("/media/cdrom/"). A text that holds a "/" is taken as a path of this
// system; the text functions keep each spelling's own separator.

#include <QtCore/QString>

#include <cstdint>

namespace basApiFile {

// The volume of a drive: label and serial number (the scan's disk id).
struct VolumeInfo
{
    QString VolumeLabel;
    int32_t SerialNumber = 0;
};

// Texts of a drive that does not answer and of a volume without a label.
inline QString diskNotReadyText() { return QStringLiteral("..Disk Not Ready.."); }
inline QString noLabelText() { return QStringLiteral("(no label)"); }

// Path texts (nothing touches the disk, except GetDriveName and
// DropDriveLetter of a path of this system, which look up its mount point).
QString AddTrailingSlash(const QString &path);
QString RemoveTrailingSlash(const QString &path);
QString UNCPath(const QString &path);
QString MergePathFile(const QString &folder, const QString &fileName);
QString getFilePath(const QString &fullName);
QString getFileNameFromFullFileName(const QString &fullName);
QString getFileExtension(const QString &fileName);
QString FileChangeExt(const QString &fileName, const QString &newExt);
QString GetDriveName(const QString &path);
QString DropDriveLetter(const QString &path);
QString ConvertAsciiZ(const QString &text);
double ConvertSize2LongsTo1Double(int32_t low, int32_t high);
template <class T>
T MaxValue(const T &a, const T &b)
{
    return a > b ? a : b;
}

// Drive, volume and file queries.
double GetDiskSize(const QString &driveRoot); // free bytes; 0 when it does not answer
VolumeInfo GetVolumeName(const QString &path);
bool isDriveExist(const QString &drive);
int32_t GetMediaType(const QString &path);
bool isFileExist(const QString &path);
bool isDirExist(const QString &path);
int32_t getFileAttr(const QString &path);
double GetFileTime(const QString &path);
double FileTimeToDate(int64_t unixSeconds);
QString NormalizeDirName(const QString &path);
QString FullyQualifyDirectoryName(const QString &path);

// File changes.
bool FileRename(const QString &existingName, const QString &newName); // false when refused
bool KillFile(const QString &path);

// Whether a catalogue file can be written. A file whose mode keeps it
// read-only is offered to be made writable; one the user keeps read-only,
// one that cannot be made writable, and one whose disk refuses even the
// question (read-only or failing: no mode change helps) can still be
// viewed, `reason` saying why in the system's words.
enum class DataFileAccess { Missing, Writable, ReadOnly };
struct DataFileCheck
{
    DataFileAccess access = DataFileAccess::Missing;
    QString reason; // set when the file cannot be made writable, or its disk refused the question
    bool diskRefused = false; // the question itself failed: nothing was asked of the user
};
DataFileCheck CheckDataFileWritable(const QString &catalogPath);
// True only for a writable file; what keeps it from being written is told.
bool EnsureDataFileWritable(const QString &catalogPath);
// The message of a file that cannot be written, as the check found it.
QString NotWritableText(const QString &catalogPath, const DataFileCheck &check);

} // namespace basApiFile

namespace basIniFiles {

// An empty file argument means "Default.ini" in the program's folder.
void WriteIniString(const QString &section, const QString &key, const QString &value,
                    const QString &file = QString());
QString GetIniString(const QString &section, const QString &key, const QString &file,
                     const QString &def);

} // namespace basIniFiles
