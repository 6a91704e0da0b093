/*
 * Walks and builds the file records of a catalogue through ChainCursor, and owns a classZip cursor
 * for the chain of zip records under the file record it holds. Appends run as a sequence under one
 * medium and directory (m_cdId, m_dirId), set by uSetAppendStart, and m_space counts the bytes
 * they and their texts took. OpenFiles must come before any read; zip appends go
 * GetZipAppendStart, then GetZipAppend for each, then GetZipAppendFinish, which points the held
 * record at the new zip chain. Each public call runs inside ZZ_TRAP under its own "ClassFile.X"
 * name.
 */
#include "store/ClassFile.h"

#include "store/CursorSupport.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClassesText.h"

using namespace zz::store;

ClassFile::ClassFile() : m_zip(std::make_unique<classZip>()) {}
ClassFile::~ClassFile() = default;

int32_t ClassFile::uRecordAdd()
{
    FileRecord r;
    r.DirId = m_dirId;
    r.CdId = m_cdId;
    r.Date = kNoDate;
    return appendInSequence(r);
}

// A quick append of a record with only a name: false leaves the record to the general path
// (uRecordAdd, SetFileName) and appends nothing.
bool ClassFile::appendNamed(const QString &name, double size, double date, int32_t attr)
{
    CatalogFile *f = m_file;
    const qsizetype units = name.size();
    if (!f || units == 0 || units > 170)
        return false;
    // Anything the general path would refuse or report goes that way.
    const int64_t length = f->length();
    // The sequence's last record must lie past the header and wholly inside the file, or linking
    // behind it is left to the general path.
    if (m_last > 0 && (m_last <= CatalogHeader::Size || int64_t(m_last) - 1 + FileRecord::Size > length))
        return false;
    // Room for three bytes per name unit: a 10-unit name asks for FileRecord::Size + 30 bytes, and
    // only the bytes the text encoded to are committed.
    const int32_t room = FileRecord::Size + int32_t(units) * 3;
    const int64_t space = int64_t(m_space) + room;
    if (length + room > CatalogFile::kMaxLength || space > INT32_MAX)
        return false;
    char *p = f->appendRoom(room);
    if (!p)
        return false;
    const int32_t bytes = basClasses::encodeShortText(name, p + FileRecord::Size, room - FileRecord::Size);
    if (bytes < 0)
        return false;
    FileRecord r;
    // Ids are the record's byte offset plus one: a file of length L gets its record at offset L,
    // id L + 1, and the name right behind it.
    r.Id = int32_t(length + 1);
    r.DirId = m_dirId;
    r.CdId = m_cdId;
    r.Size_ = size;
    r.Date = date;
    r.Attr = attr;
    r.Name = {r.Id + FileRecord::Size, bytes};
    r.encode(p);
    f->commitAppend(FileRecord::Size + bytes);
    // As the general path does, behind the append: the record before it in
    // the sequence may lie in another page.
    if (m_last > 0)
        linkBehind<FileRecord>(*f, m_last, r.Id);
    if (m_head == 0)
        m_head = r.Id;
    m_last = r.Id;
    m_space += FileRecord::Size + bytes;
    m_rec = r;
    m_eof = false;
    return true;
}

void ClassFile::RecordUpdate()
{
    ZZ_TRAP("ClassFile.RecordUpdate", { recordWrite(); })
}

bool ClassFile::Search()
{
    ZZ_TRAP("ClassFile.Search", { return searchMatcher().matchFile(*this); })
}

// Out of line: keeps the inline step small.
void ClassFile::moveNextChecked() { next(); }

void ClassFile::MoveAbsolute(int32_t id)
{
    ZZ_TRAP("ClassFile.MoveAbsolute", {
        recordGet(id);
        m_zip->uSetDefaults(m_cdId, m_dirId, id, m_rec.FirstZipId);
    })
}

QString ClassFile::GetFileName() const
{
    ZZ_TRAP("ClassFile.GetFileName", { return basClasses::ReadString(m_file, m_rec.Name); })
}

// A name of length 0 or less gives an empty view; a text said to start inside the header throws as
// corruption rather than reading header bytes.
QStringView ClassFile::fileNameViewChecked() const
{
    ZZ_TRAP("ClassFile.GetFileName", {
        const TextRef &t = m_rec.Name;
        if (t.len <= 0)
            return QStringView();
        if (t.pos <= CatalogHeader::Size)
            throwCorrupt(QStringLiteral("a text lies inside the header"), t.pos, need(m_file).path());
        return need(m_file).readTextView(t.pos, t.len, m_nameBuffer);
    })
}

QString ClassFile::yyGetFilePath() const
{
    ZZ_TRAP("ClassFile.yyGetFilePath", {
        const QString p = basClasses::ReadString(m_file, m_rec.Path);
        return p.isEmpty() ? QStringLiteral("\\") : p;
    })
}

QString ClassFile::GetFileFullName(const QString &dirFullName) const
{
    ZZ_TRAP("ClassFile.GetFileFullName", {
        const QString prefix = dirFullName == QLatin1String("\\") ? QString() : dirFullName;
        const QString sep = dirFullName.isEmpty() || dirFullName.endsWith(u'\\') ? QString() : QStringLiteral("\\");
        return prefix + sep + GetFileName();
    })
}

QString ClassFile::GetFileNotes() const
{
    ZZ_TRAP("ClassFile.GetFileNotes", { return basClasses::ReadString(m_file, m_rec.Notes); })
}

QString ClassFile::GetFileExtra() const
{
    ZZ_TRAP("ClassFile.GetFileExtra", { return basClasses::ReadString(m_file, m_rec.Extra); })
}

QString ClassFile::GetFileIconKey() const
{
    ZZ_TRAP("ClassFile.GetFileIconKey", {
        // The medium's kind comes from the CD record in the same open file:
        // no second root object, no header rewrite per file.
        bool audio = false;
        if (m_rec.CdId > 0) {
            CdRecord cd;
            readRecord(need(m_file), m_rec.CdId, cd);
            // A MediaType above 100 marks the medium as audio; audio tracks take the "*.cda" icon,
            // not one from their name.
            audio = cd.MediaType > 100;
        }
        return iconKeyOf(audio, audio ? QString() : GetFileName());
    })
}

QString ClassFile::iconKeyOf(bool audioMedium, const QString &name)
{
    IIconLibrary &lib = icons();
    const QString key = lib.GetFileExtensionIcon(audioMedium ? QStringLiteral("*.cda") : name);
    // An extension whose key the library lacks falls back to the default file icon.
    return lib.IconKeyExists(key) ? key : lib.GetDefaultFileIconKey();
}

QString ClassFile::GetFileAudioLength() const
{
    ZZ_TRAP("ClassFile.GetFileAudioLength", { return basCommon::GetExtraPart(GetFileExtra(), epTrackLength); })
}

void ClassFile::SetFileName(const QString &text, bool write)
{
    ZZ_TRAP("ClassFile.SetFileName", {
        basClasses::StoreText(m_file, text, m_rec.Name, m_space);
        if (write)
            RecordUpdate();
    })
}

int32_t ClassFile::SetFileNotes(const QString &text, bool write)
{
    ZZ_TRAP("ClassFile.SetFileNotes", {
        const int32_t change = basClasses::StoreText(m_file, text, m_rec.Notes, m_space);
        if (write)
            RecordUpdate();
        return change;
    })
}

int32_t ClassFile::SetFileExtra(const QString &text, bool write)
{
    ZZ_TRAP("ClassFile.SetFileExtra", {
        const int32_t change = basClasses::StoreText(m_file, text, m_rec.Extra, m_space);
        if (write)
            RecordUpdate();
        return change;
    })
}

void ClassFile::uSetAppendStart(int32_t cdId, int32_t dirId)
{
    m_cdId = cdId;
    m_dirId = dirId;
    startSequence();
}

// Unlike uSetAppendStart, only the walk's head is set; the append sequence's last id and space
// stay as they were.
void ClassFile::uSetDefaults(int32_t cdId, int32_t dirId, int32_t firstId)
{
    m_cdId = cdId;
    m_dirId = dirId;
    m_head = firstId;
}

void ClassFile::OpenFiles(CatalogFile *file)
{
    m_file = file;
    m_window.clear();
    m_zip->OpenFiles(file);
}

classZip &ClassFile::GetZipGoto(int32_t id)
{
    ZZ_TRAP("ClassFile.GetZipGoto", {
        if (id > 0)
            m_zip->MoveAbsolute(id);
        return *m_zip;
    })
}

classZip &ClassFile::GetZipFirst(int32_t)
{
    ZZ_TRAP("ClassFile.GetZipFirst", {
        m_zip->uSetDefaults(m_rec.CdId, m_rec.DirId, m_rec.Id, m_rec.FirstZipId);
        m_zip->MoveFirst();
        return *m_zip;
    })
}

classZip &ClassFile::GetZipNext()
{
    ZZ_TRAP("ClassFile.GetZipNext", {
        m_zip->MoveNext();
        return *m_zip;
    })
}

classZip &ClassFile::GetZipAppend()
{
    ZZ_TRAP("ClassFile.GetZipAppend", {
        m_zip->uRecordAdd();
        return *m_zip;
    })
}

void ClassFile::GetZipAppendStart()
{
    m_zip->uSetAppendStart(m_rec.CdId, m_rec.DirId, m_rec.Id);
}

void ClassFile::GetZipAppendFinish()
{
    ZZ_TRAP("ClassFile.GetZipAppendFinish", {
        if (m_rec.Id == 0)
            return;
        m_space += m_zip->uGetSpaceUsed();
        m_rec.FirstZipId = m_zip->sequenceFirst();
        m_rec.LastZipId = m_zip->sequenceLast();
        recordWrite();
    })
}

bool ClassFile::GetZipRemove(int32_t id)
{
    ZZ_TRAP("ClassFile.GetZipRemove", {
        GetZipGoto(id).takeOut(m_rec.FirstZipId, m_rec.LastZipId, [this] { recordWrite(); });
        return true;
    })
}

// Leaves the cursor as if just made, with the same file still set.
void ClassFile::reset()
{
    forget();
    m_cdId = m_dirId = 0;
    m_window.clear();
    m_zip->reset();
}
