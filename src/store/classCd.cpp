/*
 * Reads and edits one medium record at a time and hands out the directory cursor it owns. Texts
 * are position and length references into the file: getters read them there, and setters append
 * new text and grow BytesUsed, touching only the record in memory until it is written. Moving to a
 * medium points the directory cursor at that medium's first and last directory ids. Appending runs
 * recordAdd, then the directory appends, then GetDirAppendFinish.
 */
#include "store/classCd.h"

#include "store/CursorSupport.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClassesText.h"

using namespace zz::store;

classCd::classCd() : m_dir(std::make_unique<classDir>()) {}
classCd::~classCd() = default;

// Appends a record not yet linked into the chain, with no scan date and only its own size as bytes
// used. The directory cursor is given this id as the start of the directories appended next.
int32_t classCd::recordAdd()
{
    CdRecord r;
    r.LastScanned = kNoDate;
    r.BytesUsed = CdRecord::Size;
    const int32_t id = appendAlone(r);
    m_dir->SetAppendStart(id);
    return id;
}

void classCd::reset()
{
    forget();
    m_dir->reset();
}

void classCd::RecordUpdate()
{
    ZZ_TRAP("classCd.RecordUpdate", { recordWrite(); })
}

bool classCd::Search()
{
    ZZ_TRAP("classCd.Search", { return searchMatcher().matchCd(*this); })
}

void classCd::MoveAbsolute(int32_t id)
{
    ZZ_TRAP("classCd.MoveAbsolute", {
        if (id == m_rec.Id) {
            // Already on this record: only the end flag is cleared, the record is not read again
            // and the directory cursor keeps its place.
            m_eof = false;
            return;
        }
        recordGet(id);
        m_dir->SetDefaultCdRec(m_rec.Id, m_rec.FirstDirId, m_rec.LastDirId);
    })
}

QString classCd::GetCdName(bool withArtist) const
{
    ZZ_TRAP("classCd.GetCdName", {
        const QString name = basClasses::ReadString(m_file, m_rec.Name);
        if (!withArtist)
            return name;
        const QString artist = basCommon::GetExtraPart(GetCdExtra(), epAudioArtist);
        return artist.isEmpty() ? name : name + QStringLiteral(" - ") + artist;
    })
}

QString classCd::GetCdBasepath() const
{
    ZZ_TRAP("classCd.GetCdBasepath", {
        const QString p = basClasses::ReadString(m_file, m_rec.BasePath);
        return p.isEmpty() ? QStringLiteral("\\") : p;
    })
}

QString classCd::GetCdNotes() const
{
    ZZ_TRAP("classCd.GetCdNotes", { return basClasses::ReadString(m_file, m_rec.Notes); })
}

QString classCd::GetCdLabel() const
{
    ZZ_TRAP("classCd.GetCdLabel", { return basClasses::ReadString(m_file, m_rec.Label); })
}

QStringView classCd::GetCdTextView(Text which, TextBuffer &buffer) const
{
    ZZ_TRAP("classCd.GetCdTextView", {
        const TextRef &t = which == Text::Name    ? m_rec.Name
                         : which == Text::Notes   ? m_rec.Notes
                         : which == Text::Label   ? m_rec.Label
                                                  : m_rec.BasePath;
        QStringView text;
        if (t.len > 0) {
            // A text at or before the header's size would overlap the header, so it is refused as
            // damage rather than read.
            if (t.pos <= CatalogHeader::Size)
                throwCorrupt(QStringLiteral("a text lies inside the header"), t.pos, need(m_file).path());
            text = need(m_file).readTextView(t.pos, t.len, buffer);
        }
        return text.isEmpty() && which == Text::BasePath ? QStringView(u"\\") : text;
    })
}

QString classCd::GetCdExtra() const
{
    ZZ_TRAP("classCd.GetCdExtra", { return basClasses::ReadString(m_file, m_rec.Extra); })
}

QString classCd::GetCdIconKey() const
{
    ZZ_TRAP("classCd.GetCdIconKey", {
        const QString key = basClasses::ReadString(m_file, m_rec.IconKey);
        IIconLibrary &lib = icons();
        if (!key.isEmpty() && lib.IconKeyExists(key))
            return key;
        return lib.GetDefaultCdIconKey(m_rec.MediaType);
    })
}

int32_t classCd::typeExt(int32_t t)
{
    // Drive types 2 to 6 pass through, any stored value above 100 becomes 105, and everything else
    // becomes 0: 3 gives 3, 105 gives 105, 1 gives 0.
    if (t >= 2 && t <= 6)
        return t;
    return t > 100 ? 105 : 0;
}

void classCd::setCdCategory(int32_t v, bool write)
{
    m_rec.Category = v;
    if (write)
        RecordUpdate();
}

void classCd::setCdDiskId(int32_t v, bool write)
{
    m_rec.DiskId = v;
    if (write)
        RecordUpdate();
}

void classCd::storeText(const QString &text, TextRef &field)
{
    // Each stored text also counts against the record's BytesUsed.
    basClasses::StoreText(m_file, text, field, m_rec.BytesUsed);
}

void classCd::SetCdName(const QString &text, bool write)
{
    ZZ_TRAP("classCd.SetCdName", {
        storeText(text, m_rec.Name);
        if (write)
            RecordUpdate();
    })
}

void classCd::SetCdNotes(const QString &text, bool write)
{
    ZZ_TRAP("classCd.SetCdNotes", {
        storeText(text, m_rec.Notes);
        if (write)
            RecordUpdate();
    })
}

// There is no write flag here, so the label stays in memory until the record is written.
void classCd::SetCdLabel(const QString &text)
{
    ZZ_TRAP("classCd.SetCdLabel", { storeText(text, m_rec.Label); })
}

void classCd::SetCdExtra(const QString &text)
{
    ZZ_TRAP("classCd.SetCdExtra", { storeText(text, m_rec.Extra); })
}

void classCd::setCdIconKey(const QString &text)
{
    ZZ_TRAP("classCd.setCdIconKey", { storeText(text, m_rec.IconKey); })
}

void classCd::SetCdBasepath(const QString &text)
{
    ZZ_TRAP("classCd.SetCdBasepath", {
        // "\folder" loses its backslash; "\\server", "C:\" and "\" stay.
        QString t = text;
        if (t.size() > 1 && t[0] == u'\\' && t[1] != u'\\')
            t = t.mid(1);
        storeText(t, m_rec.BasePath);
    })
}

// Sets the chain ends that MoveFirst and MoveNext walk between.
void classCd::SetDefaultCdRec(int32_t firstId, int32_t lastId)
{
    m_head = firstId;
    m_last = lastId;
}

void classCd::UpdateBytesUsed(int64_t change)
{
    // The sum is taken in 64 bits so storedChange sees it before it is narrowed to the record's
    // 32-bit count. The record is written at once.
    ZZ_TRAP("classCd.UpdateBytesUsed", {
        m_rec.BytesUsed = storedChange(int64_t(m_rec.BytesUsed) + change, need(file()).path());
        recordWrite();
    })
}

void classCd::OpenFiles(CatalogFile *file)
{
    m_file = file;
    m_dir->OpenFiles(file);
}

classDir &classCd::GetDirGoto(int32_t id)
{
    // An id of 0 or less leaves the directory cursor where it is.
    ZZ_TRAP("classCd.GetDirGoto", {
        if (id > 0)
            m_dir->MoveAbsolute(id);
        return *m_dir;
    })
}

classDir &classCd::GetDirFirst()
{
    ZZ_TRAP("classCd.GetDirFirst", {
        m_dir->SetDefaultCdRec(m_rec.Id, m_rec.FirstDirId, m_rec.LastDirId);
        m_dir->MoveFirst();
        return *m_dir;
    })
}

classDir &classCd::GetDirNext()
{
    ZZ_TRAP("classCd.GetDirNext", {
        m_dir->MoveNext();
        return *m_dir;
    })
}

classDir &classCd::GetDirAppend()
{
    ZZ_TRAP("classCd.GetDirAppend", {
        m_dir->recordAdd();
        return *m_dir;
    })
}

bool classCd::GetDirRemove(int32_t prev, int32_t next)
{
    // A prev of 0 marks the medium's first directory and a next of 0 its last. The medium record
    // is rewritten only when one of those ends moves: prev 0 and next 7 makes 7 the first
    // directory.
    ZZ_TRAP("classCd.GetDirRemove", {
        if (prev == 0)
            m_rec.FirstDirId = next;
        if (next == 0)
            m_rec.LastDirId = prev;
        if (prev == 0 || next == 0)
            recordWrite();
        m_dir->DeleteDirectory(prev, next);
        return true;
    })
}

void classCd::GetDirAppendFinish()
{
    // Folds the appended directories' space into this medium's count and takes their sequence ends
    // as its directory chain, so the cursor must be on the new medium first.
    ZZ_TRAP("classCd.GetDirAppendFinish", {
        m_rec.BytesUsed += m_dir->GetSpaceUsed();
        m_rec.FirstDirId = m_dir->sequenceFirst();
        m_rec.LastDirId = m_dir->sequenceLast();
        recordWrite();
    })
}
