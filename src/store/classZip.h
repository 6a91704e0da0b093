/*
 * Declares the zip entry cursor over ChainCursor's chain of ZipRecords. Getters and the plain
 * setters act on the held record only. A change reaches the file through uRecordUpdate, or through
 * SetZipNotes or SetZipExtra called with write.
 */
#pragma once
// Record cursor over the zip entries listed under a file record. Owned by a
// file cursor (ClassFile), which hands it out positioned.

#include "store/ChainCursor.h"
#include "store/Records.h"

#include <QtCore/QString>

#include <cstdint>

class classZip : public zz::store::ChainCursor<classZip, zz::store::ZipRecord>
{
public:
    classZip() = default;

    int32_t uRecordAdd();
    void uRecordUpdate() { recordWrite(); }
    void ReCalculateLinks() { relinkAll(true); }
    bool Search();

    void MoveAbsolute(int32_t id);

    int32_t GetZipId() const { return m_rec.Id; }
    QString GetZipName() const;
    QString GetZipPath() const;
    QString GetZipNotes() const;
    QString GetZipExtra() const;
    double GetZipSizeActual() const { return m_rec.SizeActual; }
    double GetZipSizeCompressed() const { return m_rec.SizeCompressed; }
    int16_t GetZipEncrypted() const { return m_rec.Encrypted; }
    double GetZipDate() const { return m_rec.Date; }
    int32_t GetZipCdId() const { return m_rec.CdId; }
    int32_t GetZipDirId() const { return m_rec.DirId; }
    int32_t GetZipFileId() const { return m_rec.FileId; }

    void SetZipSizeActual(double v) { m_rec.SizeActual = v; }
    void SetZipSizeCompressed(double v) { m_rec.SizeCompressed = v; }
    void SetZipEncrypted(int16_t v) { m_rec.Encrypted = v; }
    void SetZipDate(double v) { m_rec.Date = v; }
    void SetZipName(const QString &text);
    int32_t SetZipNotes(const QString &text, bool write);
    int32_t SetZipExtra(const QString &text, bool write);
    void SetZipPath(const QString &text);

    void uSetAppendStart(int32_t cdId, int32_t dirId, int32_t fileId);
    int32_t uGetSpaceUsed() { return takeSpace(); }
    void uSetDefaults(int32_t cdId, int32_t dirId, int32_t fileId, int32_t firstId);
    // Forgets the record held and any append sequence (a rolled-back change).
    void reset();
    void OpenFiles(zz::store::CatalogFile *file);

private:
    friend ChainCursor;
    // The names ChainCursor, as a friend, reads for its operations, in the order add, get, write,
    // first, next, delete, relink. This is the same layout as the directory cursor's.
    static constexpr zz::store::CursorNames kNames{"classZip.uRecordAdd", "classZip.recordGet",
        "classZip.recordWrite", "classZip.MoveFirst", "classZip.MoveNext", "classZip.DeleteZip",
        "classZip.ReCalculateLinks"};
    static constexpr bool kEndsAtLast = false;

    // The owner ids set by uSetAppendStart or uSetDefaults, stamped on each record uRecordAdd
    // makes, and zeroed by reset.
    int32_t m_cdId = 0, m_dirId = 0, m_fileId = 0;
};
