/*
 * Implements the category cursor. Text fields are read with ReadString and stored with StoreText,
 * which appends the new bytes and adjusts BytesUsed. The record itself is written only by
 * RecordUpdate, either called directly or by a setter given write true. ancestors and
 * SetCatParentId both walk ParentId upward, bounding the walk by how many records the file could
 * hold, so that a damaged chain cannot run forever.
 */
#include "store/classCat.h"

#include "store/CursorSupport.h"
#include "store/StoreHost.h"
#include "store/basClassesText.h"
#include "platform/OleTypes.h"

#include <algorithm>

using namespace zz::store;

// A new record starts with all texts empty, so its BytesUsed is just the record size; StoreText
// later adds each text's length.
int32_t classCat::recordAdd()
{
    CategoryRecord r;
    r.RecordMark = 2;
    r.Created = zz::oleNow();
    r.BytesUsed = CategoryRecord::Size;
    return appendAlone(r);
}

void classCat::RecordUpdate()
{
    ZZ_TRAP("classCat.RecordUpdate", { recordWrite(); })
}

// The read is skipped when the cursor already holds id, so unwritten changes to the held record
// are kept; eof is cleared either way.
void classCat::MoveAbsolute(int32_t id)
{
    ZZ_TRAP("classCat.MoveAbsolute", {
        if (id != m_rec.Id)
            recordGet(id);
        m_eof = false;
    })
}

QString classCat::GetCatName() const
{
    ZZ_TRAP("classCat.GetCatName", { return basClasses::ReadString(m_file, m_rec.Name); })
}

QString classCat::GetCatNotes() const
{
    ZZ_TRAP("classCat.GetCatNotes", { return basClasses::ReadString(m_file, m_rec.Notes); })
}

QString classCat::GetCatExtra() const
{
    ZZ_TRAP("classCat.GetCatExtra", { return basClasses::ReadString(m_file, m_rec.Extra); })
}

// An empty stored key, or one the icon library does not know, falls back to the default category
// key.
QString classCat::GetCatIconKey() const
{
    ZZ_TRAP("classCat.GetCatIconKey", {
        const QString key = basClasses::ReadString(m_file, m_rec.IconKey);
        IIconLibrary &lib = icons();
        if (!key.isEmpty() && lib.IconKeyExists(key))
            return key;
        return lib.GetDefaultCategoryIconKey();
    })
}

std::vector<int32_t> classCat::ancestors()
{
    std::vector<int32_t> chain;
    CatalogFile &f = need(m_file);
    CategoryRecord r = m_rec;
    // A chain can name at most as many distinct categories as the file has records' worth of
    // bytes. A file 10 records long gives a bound of 11.
    const size_t bound = size_t(f.length() / CategoryRecord::Size) + 1;
    while (r.ParentId != 0) {
        const int32_t parent = r.ParentId;
        // A repeat of this category, or of an id already met, is a loop and is reported as damage.
        if (parent == m_rec.Id || std::find(chain.begin(), chain.end(), parent) != chain.end()
            || chain.size() > bound)
            throwCorrupt(QStringLiteral("the category tree loops back on itself"), parent, f.path());
        chain.push_back(parent);
        readRecord(f, parent, r);
    }
    // The walk collects parents nearest first, so reversing puts the top first: 1034 under 760
    // under 512 gives 512, 760.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

QString classCat::GetCategoryPath()
{
    ZZ_TRAP("classCat.GetCategoryPath", {
        if (m_rec.Id < 1)
            return QStringLiteral("\\");
        QString path;
        for (int32_t id : ancestors())
            path += QStringLiteral("\\T:%1").arg(id);
        return path;
    })
}

QString classCat::GetCategoryPathIncludingMine()
{
    ZZ_TRAP("classCat.GetCategoryPathIncludingMine", {
        if (m_rec.Id < 1)
            return QString();
        QString path;
        for (int32_t id : ancestors())
            path += QStringLiteral("\\T:.Category%1").arg(id);
        path += QStringLiteral("\\T:.Category%1").arg(m_rec.Id);
        return path;
    })
}

void classCat::SetCatName(const QString &text, bool write)
{
    ZZ_TRAP("classCat.SetCatName", {
        basClasses::StoreText(m_file, text, m_rec.Name, m_rec.BytesUsed);
        if (write)
            RecordUpdate();
    })
}

void classCat::SetCatNotes(const QString &text)
{
    ZZ_TRAP("classCat.SetCatNotes", { basClasses::StoreText(m_file, text, m_rec.Notes, m_rec.BytesUsed); })
}

void classCat::SetCatExtra(const QString &text)
{
    ZZ_TRAP("classCat.SetCatExtra", { basClasses::StoreText(m_file, text, m_rec.Extra, m_rec.BytesUsed); })
}

void classCat::SetCatIconKey(const QString &text)
{
    ZZ_TRAP("classCat.SetCatIconKey", { basClasses::StoreText(m_file, text, m_rec.IconKey, m_rec.BytesUsed); })
}

void classCat::SetCatParentId(int32_t id, bool write)
{
    ZZ_TRAP("classCat.SetCatParentId", {
        // A parent below the category itself would make the tree loop, and
        // every later walk up the tree would never end. A parent id that
        // names no category record (kept as it is by compaction, or not
        // written yet) ends the walk: no loop can pass through it.
        if (id != 0 && m_rec.Id > 0) {
            CatalogFile &f = need(m_file);
            const size_t bound = size_t(f.length() / CategoryRecord::Size) + 1;
            CategoryRecord r;
            size_t steps = 0;
            // Walks up from the proposed parent; reaching this category means the parent lies
            // below it. The walk stops at a top category, at a record that cannot be read, or
            // after bound steps.
            for (int32_t cur = id; cur > 0 && steps <= bound; cur = r.ParentId, ++steps) {
                if (cur == m_rec.Id)
                    throwRefused(Refused::CategoryCycle, err::CategoryCycle, {});
                try {
                    readRecord(f, cur, r);
                } catch (const zz::ZError &) {
                    break;
                }
            }
        }
        m_rec.ParentId = id;
        if (write)
            RecordUpdate();
    })
}

void classCat::SetCatParentIdUnchecked(int32_t id, bool write)
{
    ZZ_TRAP("classCat.SetCatParentIdUnchecked", {
        m_rec.ParentId = id;
        if (write)
            RecordUpdate();
    })
}

void classCat::SetDefaultCatRec(int32_t firstId, int32_t lastId)
{
    m_head = firstId;
    m_last = lastId;
}

// The sum is taken in 64 bits, so four text lengths from a damaged file cannot overflow before
// storedTotal receives it.
int32_t classCat::GetSpaceUsed() const
{
    return storedTotal(int64_t(CategoryRecord::Size) + m_rec.Name.len + m_rec.Notes.len + m_rec.Extra.len
            + m_rec.IconKey.len,
        file() ? file()->path() : QString());
}

void classCat::reset() { forget(); }
