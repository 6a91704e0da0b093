#pragma once
// Record cursor over the category records. Each root object (classData) owns
// one and hands it out repositioned. The tree lives only in ParentId.

#include "store/Records.h"

#include <QtCore/QString>

#include <cstdint>

class classCat
{
public:
    int32_t recordAdd();
    void RecordUpdate();
    void recordWrite();
    void recordGet(int32_t id);

    void MoveFirst();
    void MoveNext();
    // The end of a walk is the cursor's own mark: the record it holds keeps
    // its stored NextId, so writing it back never stores an end mark.
    bool isEof() const { return m_eof; }
    void MoveAbsolute(int32_t id);

    int32_t GetCatId() const { return m_rec.Id; }
    int32_t GetCatParentId() const { return m_rec.ParentId; }
    int32_t GetCatBytesUsed() const { return m_rec.BytesUsed; }
    QString GetCatName() const;
    QString GetCatNotes() const;
    QString GetCatExtra() const;
    QString GetCatIconKey() const;
    // "\T:512\T:760" for a category under 760 under 512; "\" off any record.
    QString GetCategoryPath();
    // "\T:.Category512\T:.Category760\T:.Category1034"; empty off any record.
    QString GetCategoryPathIncludingMine();
    void RecordPush() { m_pushed = m_rec.Id; }
    void RecordPop();

    void SetCatName(const QString &text, bool write);
    void SetCatNotes(const QString &text);
    void SetCatExtra(const QString &text);
    void SetCatIconKey(const QString &text);
    // Refuses (error -20103) a parent that is the category itself or lies
    // below it.
    void SetCatParentId(int32_t id, bool write);
    // For copies that renumber categories: the parent ids met on the way up
    // may still be the old numbers, so no loop check can be made.
    void SetCatParentIdUnchecked(int32_t id, bool write);
    void SetDefaultCatRec(int32_t firstId, int32_t lastId);
    int32_t GetNextRecord() const { return m_rec.NextId; }
    int32_t GetPrevRecord() const { return m_rec.PrevId; }
    void SetNextRecord(int32_t id);
    void SetPrevRecord(int32_t id);
    int16_t GetError();
    // Forgets the record held and any append sequence (a rolled-back change).
    void reset();
    void OpenFiles(zz::store::CatalogFile *file) { m_file = file; }
    int32_t GetSpaceUsed() const;
    // The category's part of the export: nothing to write.
    void Export(int32_t, int32_t) {}

    const zz::store::CategoryRecord &record() const { return m_rec; }
    zz::store::CatalogFile *file() const { return m_file; }

private:
    // Ancestor ids from the top down; a ParentId loop is a damaged file.
    std::vector<int32_t> ancestors();

    zz::store::CatalogFile *m_file = nullptr;
    zz::store::CategoryRecord m_rec;
    bool m_eof = false;
    int32_t m_firstId = 0;
    int32_t m_lastId = 0;
    int32_t m_pushed = 0;
    int16_t m_error = 0;
    int64_t m_steps = 0;
    int64_t m_stepLimit = 0;
};
