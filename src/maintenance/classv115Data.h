#pragma once
// Reader of the older catalogue format (version 1.1), used only to upgrade
// such a file. The file is opened for reading only and never created; every
// record and text must lie inside the file, and every walk is bounded by the
// number of records the file could hold, so a damaged file ends in an error
// instead of a loop.

#include <QtCore/QFile>
#include <QtCore/QString>

#include "store/FileLocks.h"
#include "store/StoreErrors.h"

#include <cstdint>
#include <memory>

namespace zz::v11
{

// Texts of the older file: position (1-based) and length.
struct TextRef {
    int32_t pos = 0;
    int32_t len = 0;
};

// The open older file, shared by the root and its cursors.
class File
{
public:
    explicit File(const QString &path); // throws ZError
    QByteArray read(int64_t pos, int32_t n, const char *what);
    // A whole record at its id: inside the file, after the header, carrying
    // its own id at idOffset. The bytes stay valid until the next read.
    const char *record(int32_t id, int32_t size, int idOffset, const char *what);
    QString text(const TextRef &t);
    int64_t length() const { return m_length; }
    // The name it was opened by: what its damage is told of.
    QString path() const { return m_file.fileName(); }
    // The file read, as it is now (through the reader's own open).
    zz::store::CatalogProbe probe() const { return zz::store::probeCatalogue(m_file.handle(), true); }

private:
    // n bytes at pos, valid until the next read.
    const char *span(int64_t pos, int32_t n, const char *what);

    QFile m_file;
    int64_t m_length = 0;
    // The bytes from m_chunkAt (0-based) on, read in one go: an upgrade
    // walks the file nearly in order, and a seek and a read per record and
    // text cost more than the whole conversion.
    QByteArray m_chunk;
    int64_t m_chunkAt = 0;
};

// Bounded chain walk: no more steps than records of that size in the file.
class StepGuard
{
public:
    void reset() { m_steps = 0; }
    void step(const File *file, int32_t recordSize);

private:
    int64_t m_steps = 0;
};

constexpr int32_t HeaderSize = 82;
constexpr int32_t CatSize = 69;
constexpr int32_t CdSize = 104;
constexpr int32_t DirSize = 84;
constexpr int32_t FileSize = 64;

} // namespace zz::v11

class classv115Cat
{
public:
    struct Record {
        int32_t Id = 0, NextId = 0, PrevId = 0;
        zz::v11::TextRef Name, Notes;
        int32_t ImageId = 0, ParentId = 0, SpaceUsed = 0;
    };

    void recordGet(int32_t id);
    void MoveFirst();
    void MoveNext();
    bool isEof() const { return m_rec.NextId == -1; }
    void MoveAbsolute(int32_t id);
    int32_t GetCatId() const { return m_rec.Id; }
    QString GetCatName() const;
    QString GetCatNotes() const;
    int32_t GetCatImageId() const { return m_rec.ImageId; }
    int32_t GetCatParentId() const { return m_rec.ParentId; }
    int32_t GetCatSpaceUsed() const { return m_rec.SpaceUsed; }
    QString GetCategoryPath();
    QString GetCategoryPathIncludingMine();
    void RecordPush() { m_pushed = m_rec.Id; }
    void RecordPop();
    void SetDefaultCatRec(int32_t firstId, int32_t lastId);
    int32_t GetNextRecord() const { return m_rec.NextId; }
    int32_t GetPrevRecord() const { return m_rec.PrevId; }
    int16_t GetError();
    void OpenFiles(zz::v11::File *file) { m_file = file; }
    int32_t GetSpaceUsed() const
    {
        return zz::store::storedTotal(int64_t(zz::v11::CatSize) + m_rec.Name.len + m_rec.Notes.len,
            m_file ? m_file->path() : QString());
    }

private:
    zz::v11::File *m_file = nullptr;
    Record m_rec;
    int32_t m_firstId = 0, m_lastId = 0, m_pushed = 0;
    int16_t m_error = 0;
    zz::v11::StepGuard m_guard;
};

class classv115File
{
public:
    struct Record {
        int32_t Id = 0, CdId = 0, DirId = 0, NextId = 0, PrevId = 0;
        zz::v11::TextRef Path, Name, Notes;
        double Size = 0, Date = 0;
        int32_t Attr = 0;
    };

    void recordGet(int32_t id);
    int32_t GetFileNextId() const { return m_rec.NextId; }
    int32_t GetFilePrevId() const { return m_rec.PrevId; }
    void MoveFirst();
    void MoveNext();
    bool isEof() const { return m_rec.NextId == -1; }
    void MoveAbsolute(int32_t id);
    int32_t GetFileId() const { return m_rec.Id; }
    QString GetFileName() const;
    QString GetFilePath() const;
    QString GetFileFullName(const QString &path) const;
    QString GetFileNotes() const;
    double GetFileSize() const { return m_rec.Size; }
    double GetFileDate() const { return m_rec.Date; }
    int32_t GetFileCdId() const { return m_rec.CdId; }
    int32_t GetFileDirId() const { return m_rec.DirId; }
    int32_t getFileAttr() const { return m_rec.Attr; }
    int32_t uGetFileRecLast() const { return 0; }
    int32_t uGetSpaceUsed() { return 0; }
    void uSetDefaults(int32_t cdId, int32_t dirId, int32_t firstId);
    int16_t GetError() { return 0; }
    void OpenFiles(zz::v11::File *file) { m_file = file; }

private:
    zz::v11::File *m_file = nullptr;
    Record m_rec;
    int32_t m_cdId = 0, m_dirId = 0, m_head = 0;
    zz::v11::StepGuard m_guard;
};

class classv115Dir
{
public:
    struct Record {
        int32_t Id = 0, CdId = 0, NextId = 0, PrevId = 0;
        zz::v11::TextRef Path, Name, Notes;
        double Size = 0, Date = 0;
        int32_t Attr = 0, CountOfFiles = 0, CountOfDirs = 0, CountOfFilesDirect = 0, FirstFileId = 0;
    };

    classv115Dir();
    ~classv115Dir();
    void recordGet(int32_t id);
    void MoveFirst();
    void MoveNext();
    bool isEof() const { return m_rec.NextId == -1; }
    void MoveAbsolute(int32_t id);
    int32_t GetDirId() const { return m_rec.Id; }
    QString GetDirName() const;
    QString GetDirPath() const;
    QString GetDirFullName() const;
    QString GetDirNotes() const;
    double GetDirSize() const { return m_rec.Size; }
    double GetDirDate() const { return m_rec.Date; }
    int32_t GetDirCdId() const { return m_rec.CdId; }
    int32_t GetDirAttr() const { return m_rec.Attr; }
    int32_t GetDirCountOfFiles() const { return m_rec.CountOfFiles; }
    int32_t GetDirCountOfDirs() const { return m_rec.CountOfDirs; }
    int32_t GetDirCountOfFilesDirect() const { return m_rec.CountOfFilesDirect; }
    int32_t GetDirNextId() const { return m_rec.NextId; }
    int32_t GetDirPrevId() const { return m_rec.PrevId; }
    // The first file of the directory (0: it holds none).
    int32_t GetDirFirstFileId() const { return m_rec.FirstFileId; }
    int32_t getDirRecFirst() const { return m_head; }
    int32_t getDirRecLast() const { return m_last; }
    int32_t GetSpaceUsed() const { return 0; }
    void SetDefaultCdRec(int32_t cdId, int32_t firstId, int32_t lastId);
    int16_t GetError() { return 0; }
    void OpenFiles(zz::v11::File *file);
    classv115File &GetFileGoto(int32_t id);
    classv115File &GetFileFirst(int32_t unused = 0);
    classv115File &GetFileNext();
    bool GetFileEof() const { return m_fileCursor->isEof(); }

private:
    zz::v11::File *m_file = nullptr;
    Record m_rec;
    int32_t m_cdId = 0, m_head = 0, m_last = 0;
    zz::v11::StepGuard m_guard;
    std::unique_ptr<classv115File> m_fileCursor;
};

class classv115Cd
{
public:
    struct Record {
        int32_t Id = 0, NextId = 0, PrevId = 0, FirstDirId = 0, LastDirId = 0;
        zz::v11::TextRef Name, Notes, Label, BasePath;
        double TotalSize = 0, FreeSpace = 0;
        int32_t NumOfSubdirs = 0, NumOfFiles = 0;
        double LastScanned = 0;
        int32_t MediaType = 0, Category = 0, SpaceUsed = 0;
    };

    classv115Cd();
    ~classv115Cd();
    void recordGet(int32_t id);
    void MoveFirst();
    void MoveNext();
    bool isEof() const { return m_rec.NextId == -1; }
    void MoveAbsolute(int32_t id);
    int32_t GetCdId() const { return m_rec.Id; }
    double GetCdtotalSize() const { return m_rec.TotalSize; }
    double GetCdFreeSpace() const { return m_rec.FreeSpace; }
    int32_t GetCdNumOfSubdirs() const { return m_rec.NumOfSubdirs; }
    int32_t GetCdNumOfFiles() const { return m_rec.NumOfFiles; }
    int32_t GetCdMediaType() const { return m_rec.MediaType; }
    int32_t GetCdCategory() const { return m_rec.Category; }
    double GetCdLastScanned() const { return m_rec.LastScanned; }
    QString GetCDName() const;
    QString GetCDBasePath() const;
    QString GetCDNotes() const;
    QString GetCDLabel() const;
    void SetDefaultCdRec(int32_t firstId, int32_t lastId);
    int32_t CdGetNextRecord() const { return m_rec.NextId; }
    int32_t CdGetPrevRecord() const { return m_rec.PrevId; }
    int32_t GetSpaceUsed() const { return m_rec.SpaceUsed; }
    int16_t GetError() { return 0; }
    void OpenFiles(zz::v11::File *file);
    classv115Dir &GetDirGoto(int32_t id);
    classv115Dir &GetDirFirst();
    classv115Dir &GetDirNext();
    bool GetDirEof() const { return m_dir->isEof(); }

private:
    zz::v11::File *m_file = nullptr;
    Record m_rec;
    int32_t m_firstId = 0, m_lastId = 0;
    zz::v11::StepGuard m_guard;
    std::unique_ptr<classv115Dir> m_dir;
};

class classv115Data
{
public:
    // Opens CatalogPath (or the path given); see GetError and isOpen.
    classv115Data();
    explicit classv115Data(const QString &path);
    ~classv115Data();
    classv115Data(const classv115Data &) = delete;
    classv115Data &operator=(const classv115Data &) = delete;

    // True when the file is a version 1.1 catalogue. Never creates it.
    bool OpenFiles(const QString &path);
    int32_t CloseFiles();
    // 0 none, 1 not a version 1.1 catalogue (or not readable); cleared.
    int16_t GetError();
    bool isOpen() const { return m_accepted; }
    // The file it reads, as it is now: no file when none is open.
    zz::store::CatalogProbe probe() const;
    QString GetDataFileName() const;
    void GetTableHeader();
    QString GetZozivoBasePath(int32_t categoryId);
    // Whether id is the position of a category record.
    bool categoryExists(int32_t id);

    classv115Cd &GetCdGoto(int32_t id);
    classv115Cd &GetCdFirst();
    classv115Cd &GetCdNext();
    bool GetCdEof() const { return m_cd->isEof(); }
    int32_t GetCdCount() const { return m_cdCount; }
    int32_t CalcDataSize();

    classv115Cat &GetCatGoto(int32_t id);
    classv115Cat &GetCatFirst();
    classv115Cat &GetCatNext();
    bool GetCatEof() const { return m_cat->isEof(); }
    int32_t GetCatCount() const { return m_catCount; }

private:
    void init(const QString &path);

    QString m_path;
    std::unique_ptr<zz::v11::File> m_file;
    bool m_accepted = false;
    int16_t m_error = 0;
    int32_t m_firstCdId = 0, m_lastCdId = 0, m_firstCatId = 0, m_lastCatId = 0;
    int32_t m_cdCount = 0, m_catCount = 0;
    double m_lastOpened = 0;
    std::unique_ptr<classv115Cd> m_cd;
    std::unique_ptr<classv115Cat> m_cat;
};

// Transfer records of the older kind.
struct CategoryTransferV11 {
    int32_t Id = 0;
    int32_t Spare = 0;
    QString Name;
    QString Notes;
    QString KeyPath;
    int32_t ParentId = 0;
    int32_t ImageId = 0;
};

struct CdTransferV11 {
    int32_t Id = 0;
    QString Name, Notes, Label, BasePath, CategoryPath;
    double TotalSize = 0, FreeSpace = 0;
    int32_t NumOfFiles = 0, NumOfSubdirs = 0;
    double LastScanned = 0;
    int32_t MediaType = 0, Category = 0;
};

struct DirTransferV11 {
    int32_t Id = 0, CdId = 0;
    QString Name, Path;
    double Size = 0, Date = 0;
    QString Notes;
    int32_t Attr = 0, CountOfDirs = 0, CountOfFiles = 0, CountOfFilesDirect = 0;
};

struct FileTransferV11 {
    int32_t Id = 0, CdId = 0, DirId = 0;
    QString Name;
    double Size = 0, Date = 0;
    QString Notes;
    int32_t Attr = 0;
};

namespace basv115Classes
{

CategoryTransferV11 recCatGetV115(classv115Data &data, int32_t id);
CdTransferV11 recCdGetV115(classv115Data &data, int32_t id);
DirTransferV11 recDirGetV115(classv115Data &data, int32_t id);
FileTransferV11 recFileGetV115(classv115Data &data, int32_t id);

} // namespace basv115Classes
