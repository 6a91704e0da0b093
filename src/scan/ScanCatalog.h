#pragma once
// The catalogue as the scan engine writes it: one medium's append sequence,
// the commit, and a read of the replaced medium's notes. The real one sits
// over the catalogue store (StoreScanCatalog); tests may use another.

#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace zz::scan
{

struct CdValues {
    int32_t Id = 0;
    QString Name, Notes, Label, BasePath, Extra, IconKey;
    int32_t Category = 0;
    double TotalSize = 0, FreeSpace = 0;
    int32_t NumOfFiles = 0, NumOfSubdirs = 0;
    double LastScanned = 0;
    int32_t MediaType = 0;
    int32_t DiskId = 0;
    int32_t TypeExt = 0;
};

struct DirValues {
    int32_t CdId = 0;
    QString Name, Path, Notes;
    int32_t Attr = 0;
    double Date = 0;
    double Size = -1;
};

struct FileValues {
    int32_t CdId = 0, DirId = 0;
    QString Name, Notes, Extra;
    double Size = 0, Date = 0;
    int32_t Attr = 0;
};

struct ZipValues {
    int32_t CdId = 0, DirId = 0, FileId = 0;
    QString Name, Path;
    double SizeActual = 0, SizeCompressed = 0, Date = 0;
    bool Encrypted = false;
};

class IScanCatalog
{
public:
    virtual ~IScanCatalog() = default;

    // Opens the catalogue for one scan; false when it cannot be used.
    virtual void open() = 0;
    // Releases it (also after an error). What was written since open and
    // not finished is undone: the file is left as it was.
    virtual void close() = 0;
    // Writes everything since open to the file as one change (the medium
    // with its details, and the removal of the one it replaces).
    virtual void finish() {}

    // Appends an unlinked medium record and returns its id.
    virtual int32_t appendCd(const CdValues &cd) = 0;
    // Appends a directory to the medium being appended; returns its id.
    virtual int32_t appendDir(const DirValues &dir) = 0;
    virtual void fileAppendStart(int32_t cdId, int32_t dirId) = 0;
    virtual int32_t appendFile(const FileValues &file) = 0; // the cursor stays on the new file
    virtual void fileAppendFinish(int32_t cdId, int32_t dirId) = 0;
    // Zip entries of the file just appended.
    virtual void zipAppendStart() = 0;
    virtual void appendZip(const ZipValues &zip) = 0;
    virtual void zipAppendFinish() = 0;
    virtual void updateDirSize(
        int32_t cdId, int32_t dirId, double size, int32_t dirs, int32_t files, int32_t filesDirect)
        = 0;
    // Writes a file record's extra text at once.
    virtual void setFileExtra(int32_t fileId, const QString &extra) = 0;

    // Links the medium in, writes its final record, unlinks a replaced one.
    virtual void commitCd(int32_t cdId) = 0;
    virtual void putCd(const CdValues &cd) = 0;
    virtual void deleteCd(int32_t cdId) = 0;

    // Every directory (Path, Name, notes) and file (Path, Name of its
    // directory, file name, notes) of a medium with non-empty notes.
    using NotesSink = std::function<void(
        const QString &dirPath, const QString &dirName, const QString *fileName, const QString &notes)>;
    virtual void forEachNote(int32_t cdId, const NotesSink &sink) = 0;
};

} // namespace zz::scan
