#pragma once
// Record cursor over the category records. Each root object (classData) owns
// one and hands it out repositioned. The tree lives only in ParentId.

#include "store/ChainCursor.h"
#include "store/Records.h"

#include <QtCore/QString>

#include <cstdint>

class classCat : public zz::store::ChainCursor<classCat, zz::store::CategoryRecord>
{
public:
    int32_t recordAdd();
    void RecordUpdate();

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
    int32_t GetPrevRecord() const { return m_rec.PrevId; }
    // Forgets the record held and any append sequence (a rolled-back change).
    void reset();
    void OpenFiles(zz::store::CatalogFile *file) { m_file = file; }
    int32_t GetSpaceUsed() const;

private:
    friend ChainCursor;
    static constexpr zz::store::CursorNames kNames{"classCat.recordAdd", "classCat.recordGet",
        "classCat.recordWrite", "classCat.MoveFirst", "classCat.MoveNext"};
    static constexpr bool kEndsAtLast = true;

    // Ancestor ids from the top down; a ParentId loop is a damaged file.
    std::vector<int32_t> ancestors();
};
