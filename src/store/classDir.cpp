/*
 * Reads and writes one directory record at a time in a CD's chain, keeps its texts in the
 * catalogue through basClasses, and hands out the owned file cursor positioned on the held
 * directory's files. Appending nests: SetAppendStart opens a directory sequence, and for each
 * directory GetFileAppendStart, GetFileAppend for each file, then GetFileAppendFinish store the
 * file sequence's bounds in the directory record. OpenFiles gives both cursors the same
 * CatalogFile.
 */
#include "store/classDir.h"

#include "store/CursorSupport.h"
#include "store/StoreHost.h"
#include "store/basClassesText.h"

using namespace zz::store;

classDir::classDir() : m_fileCursor(std::make_unique<ClassFile>()) {}
classDir::~classDir() = default;

int32_t classDir::recordAdd()
{
    DirRecord r;
    r.CdId = m_cdId;
    return appendInSequence(r);
}

void classDir::RecordUpdate()
{
    ZZ_TRAP("classDir.RecordUpdate", { recordWrite(); })
}

bool classDir::Search()
{
    ZZ_TRAP("classDir.Search", { return searchMatcher().matchDir(*this); })
}

// Positions the file cursor on this record's files, using this cursor's CD id, the record id, and
// the record's FirstFileId as chain head.
void classDir::MoveAbsolute(int32_t id)
{
    ZZ_TRAP("classDir.MoveAbsolute", {
        recordGet(id);
        m_fileCursor->uSetDefaults(m_cdId, id, m_rec.FirstFileId);
    })
}

QString classDir::GetDirName() const
{
    ZZ_TRAP("classDir.GetDirName", { return basClasses::ReadString(m_file, m_rec.Name); })
}

namespace {
// Spaces become underscores and backslashes become slashes: "My Docs\Work" gives "My_Docs/Work".
QString keyForm(QString s)
{
    s.replace(u' ', u'_');
    s.replace(u'\\', u'/');
    return s;
}
} // namespace

QString classDir::GetDirPath(bool key) const
{
    ZZ_TRAP("classDir.GetDirPath", {
        QString p = basClasses::ReadString(m_file, m_rec.Path);
        if (p.isEmpty())
            p = QStringLiteral("\\");
        return key ? keyForm(p) : p;
    })
}

// Path "Music" and name "Rock" give "Music\Rock". The root path "\" adds neither prefix nor
// separator, giving "Rock". A path already ending in a backslash gets no second one.
QString classDir::GetDirFullName(bool key) const
{
    ZZ_TRAP("classDir.GetDirFullName", {
        const QString p = GetDirPath(false);
        const QString prefix = p == QLatin1String("\\") ? QString() : p;
        const QString sep = p.endsWith(u'\\') ? QString() : QStringLiteral("\\");
        QString full = prefix + sep + GetDirName();
        if (full == QLatin1String("\\"))
            full.clear();
        return key ? keyForm(full) : full;
    })
}

QString classDir::GetDirNotes() const
{
    ZZ_TRAP("classDir.GetDirNotes", { return basClasses::ReadString(m_file, m_rec.Notes); })
}

QString classDir::GetDirExtra() const
{
    ZZ_TRAP("classDir.GetDirExtra", { return basClasses::ReadString(m_file, m_rec.Extra); })
}

QString classDir::GetDirIconKey() const
{
    ZZ_TRAP("classDir.GetDirIconKey", { return icons().GetDefaultDirIconKey(); })
}

void classDir::SetDirName(const QString &text)
{
    ZZ_TRAP("classDir.SetDirName", { basClasses::StoreText(m_file, text, m_rec.Name, m_space); })
}

// StoreText keeps the text and updates m_space. With write the record goes to the file now;
// otherwise it waits for the next write.
int32_t classDir::SetDirNotes(const QString &text, bool write)
{
    ZZ_TRAP("classDir.SetDirNotes", {
        const int32_t change = basClasses::StoreText(m_file, text, m_rec.Notes, m_space);
        if (write)
            RecordUpdate();
        return change;
    })
}

int32_t classDir::SetDirExtra(const QString &text, bool write)
{
    ZZ_TRAP("classDir.SetDirExtra", {
        const int32_t change = basClasses::StoreText(m_file, text, m_rec.Extra, m_space);
        if (write)
            RecordUpdate();
        return change;
    })
}

void classDir::SetDirPath(const QString &text)
{
    ZZ_TRAP("classDir.SetDirPath",
            { basClasses::StoreText(m_file, dropLeadingBackslash(text), m_rec.Path, m_space); })
}

// While m_appending holds, SetDefaultCdRec is ignored, so positioning calls made during an append
// cannot change its CD or chain ends. Only reset clears it.
void classDir::SetAppendStart(int32_t cdId)
{
    m_cdId = cdId;
    startSequence();
    m_appending = true;
}

void classDir::SetDefaultCdRec(int32_t cdId, int32_t firstId, int32_t lastId)
{
    if (m_appending)
        return;
    m_cdId = cdId;
    m_head = firstId;
    m_last = lastId;
}

void classDir::updateDirSize(double size, int32_t countOfDirs, int32_t countOfFiles, int32_t countOfFilesDirect)
{
    ZZ_TRAP("classDir.updateDirSize", {
        m_rec.Size_ = size;
        m_rec.CountOfDirs = countOfDirs;
        m_rec.CountOfFiles = countOfFiles;
        m_rec.CountOfFilesDirect = countOfFilesDirect;
        recordWrite();
    })
}

void classDir::OpenFiles(CatalogFile *file)
{
    m_file = file;
    m_fileCursor->OpenFiles(file);
}

// An id of 0 or below hands back the file cursor unmoved.
ClassFile &classDir::GetFileGoto(int32_t id)
{
    ZZ_TRAP("classDir.GetFileGoto", {
        if (id > 0)
            m_fileCursor->MoveAbsolute(id);
        return *m_fileCursor;
    })
}

ClassFile &classDir::GetFileFirst(int32_t)
{
    ZZ_TRAP("classDir.GetFileFirst", {
        m_fileCursor->uSetDefaults(m_rec.CdId, m_rec.Id, m_rec.FirstFileId);
        m_fileCursor->MoveFirst();
        return *m_fileCursor;
    })
}

ClassFile &classDir::GetFileAppend()
{
    ZZ_TRAP("classDir.GetFileAppend", {
        m_fileCursor->uRecordAdd();
        return *m_fileCursor;
    })
}

void classDir::GetFileAppendStart() { m_fileCursor->uSetAppendStart(m_rec.CdId, m_rec.Id); }

// With no directory held (Id 0) nothing happens. Otherwise the file cursor's used space joins
// m_space, the sequence's first and last ids become this record's file bounds, and the record is
// written.
void classDir::GetFileAppendFinish()
{
    ZZ_TRAP("classDir.GetFileAppendFinish", {
        if (m_rec.Id == 0)
            return;
        m_space += m_fileCursor->uGetSpaceUsed();
        m_rec.FirstFileId = m_fileCursor->sequenceFirst();
        m_rec.LastFileId = m_fileCursor->sequenceLast();
        recordWrite();
    })
}

// takeOut gets this record's chain bounds by reference and a callback that writes the record, so
// the bounds can follow the removal.
bool classDir::GetFileRemove(int32_t id)
{
    ZZ_TRAP("classDir.GetFileRemove", {
        GetFileGoto(id).takeOut(m_rec.FirstFileId, m_rec.LastFileId, [this] { recordWrite(); });
        return true;
    })
}

// Also resets the file cursor, so nothing of the rolled-back change survives below this cursor.
void classDir::reset()
{
    forget();
    m_cdId = 0;
    m_appending = false;
    m_fileCursor->reset();
}
