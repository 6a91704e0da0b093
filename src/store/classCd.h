#pragma once
// Record cursor over the CD (medium) records. Each root object (classData)
// owns one and hands it out repositioned; it owns the directory cursor.

#include "store/ChainCursor.h"
#include "store/Records.h"
#include "store/classDir.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace zz::store {
class TextBuffer;
}

// Kind of medium: drive types 0..6, plus 100 for an audio CD (105).
enum MediaType : int32_t {
    MediaUnknown = 0,
    MediaNoRoot = 1,
    MediaRemovable = 2,
    MediaFixed = 3,
    MediaRemote = 4,
    MediaCdRom = 5,
    MediaRamDisk = 6,
    MediaAudioCd = 105,
};

class classCd : public zz::store::ChainCursor<classCd, zz::store::CdRecord>
{
public:
    classCd();
    ~classCd();

    int32_t recordAdd();
    void RecordUpdate();
    bool Search();

    void MoveAbsolute(int32_t id);

    int32_t GetCdId() const { return m_rec.Id; }
    double GetCdtotalSize() const { return m_rec.TotalSize; }
    double GetCdFreeSpace() const { return m_rec.FreeSpace; }
    int32_t GetCdNumOfSubdirs() const { return m_rec.NumOfSubdirs; }
    int32_t GetCdNumOfFiles() const { return m_rec.NumOfFiles; }
    int32_t GetCdMediaType() const { return m_rec.MediaType > 100 ? m_rec.MediaType - 100 : m_rec.MediaType; }
    int32_t GetCdCategory() const { return m_rec.Category; }
    double GetCdLastScanned() const { return m_rec.LastScanned; }
    int32_t GetCdDiskId() const { return m_rec.DiskId; }
    QString GetCdName(bool withArtist = false) const;
    QString GetCdBasepath() const;
    QString GetCdNotes() const;
    QString GetCdLabel() const;
    QString GetCdExtra() const;
    QString GetCdIconKey() const;
    // The name (without artist), notes, label and base path ("\\" when none)
    // as views into buffer, valid until its next use: for a caller copying
    // them into strings it keeps, with no string made for each on the way.
    enum class Text { Name, Notes, Label, BasePath };
    QStringView GetCdTextView(Text which, zz::store::TextBuffer &buffer) const;
    int32_t GetCdTypeExt() const { return typeExt(m_rec.MediaType); }
    static int32_t typeExt(int32_t storedMediaType);

    void setCdTotalSize(double v) { m_rec.TotalSize = v; }
    void setCdFreeSpace(double v) { m_rec.FreeSpace = v; }
    void setCdNumOfSubdirs(int32_t v) { m_rec.NumOfSubdirs = v; }
    void setCdNumOfFiles(int32_t v) { m_rec.NumOfFiles = v; }
    void setCdMediaType(int32_t v) { m_rec.MediaType = v; }
    void setCdCategory(int32_t v, bool write);
    void setCdDiskId(int32_t v, bool write);
    void setCdLastScanned(double v) { m_rec.LastScanned = v; }
    void SetCdName(const QString &text, bool write);
    void SetCdNotes(const QString &text, bool write);
    void SetCdLabel(const QString &text);
    void SetCdExtra(const QString &text);
    void setCdIconKey(const QString &text);
    void SetCdBasepath(const QString &text);

    void SetDefaultCdRec(int32_t firstId, int32_t lastId);
    int32_t CdGetNextRecord() const { return m_rec.NextId; }
    int32_t CdGetPrevRecord() const { return m_rec.PrevId; }
    int32_t GetBytesUsed() const { return m_rec.BytesUsed; }
    void UpdateBytesUsed(int64_t change);
    void OpenFiles(zz::store::CatalogFile *file);
    // Forgets the record held and any append sequence (a rolled-back change).
    void reset();

    classDir &GetDirGoto(int32_t id);
    classDir &GetDirFirst();
    classDir &GetDirNext();
    bool GetDirEof() const { return m_dir->isEof(); }
    classDir &GetDirAppend();
    bool GetDirRemove(int32_t prev, int32_t next);
    void GetDirAppendFinish();

private:
    friend ChainCursor;
    static constexpr zz::store::CursorNames kNames{"classCd.recordAdd", "classCd.recordGet", "classCd.recordWrite",
        "classCd.MoveFirst", "classCd.MoveNext"};
    static constexpr bool kEndsAtLast = true;

    void storeText(const QString &text, zz::store::TextRef &field);

    std::unique_ptr<classDir> m_dir;
};
