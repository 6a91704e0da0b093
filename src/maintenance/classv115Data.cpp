/*
 * Reads a catalogue of the older format without ever writing to it. File owns the open descriptor,
 * caches up to 256 KiB of it at a time and hands out bounds-checked byte spans at 1-based
 * positions, which also serve as record ids. The category, CD, directory and file cursors each
 * hold one decoded record and walk their chains by NextId, with a StepGuard bounding each walk.
 * classv115Data reads the header, owns the File and passes a raw pointer down: the CD cursor owns
 * the directory cursor, which owns the file cursor, and a Goto with id 0 returns the cursor where
 * it stands. Most methods run inside trap, which logs under the procedure's name and passes the
 * error on.
 */
#include "maintenance/classv115Data.h"

#include "platform/OleTypes.h"
#include "platform/TextCodec.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::v11
{

namespace
{
    // Offsets index buffers that span or record has already checked against the file's length, so
    // these readers do no bounds check of their own.
    int32_t i32(const char *b, int off)
    {
        return qFromLittleEndian<int32_t>(b + off);
    }
    int16_t i16(const char *b, int off)
    {
        return qFromLittleEndian<int16_t>(b + off);
    }
    double f64(const char *b, int off)
    {
        // The eight little-endian bytes are copied bit for bit into a double through memcpy, the
        // defined way to reinterpret them.
        const uint64_t bits = qFromLittleEndian<uint64_t>(b + off);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    TextRef textAt(const char *b, int off)
    {
        // Two consecutive 32-bit values make a TextRef, which File::text reads as a 1-based
        // position and a length.
        return { i32(b, off), i32(b, off + 4) };
    }
} // namespace

File::File(const QString &path)
    : m_file(path)
{
    // Read-only: the reader never creates or changes the older file. Opened
    // without waiting on what is no plain file (a FIFO no program writes).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // errno is saved at once because fstat and QFile calls may overwrite it, and the message and
    // error kind must describe the open's own failure.
    const int openError = errno;
    struct stat st {
    };
    // Directories, FIFOs and devices are refused as well as failed opens; on success QFile takes
    // over the descriptor and closes it itself.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // Since QFile::open is tried last, reaching here with a descriptor means QFile never took
        // it, so it is closed here.
        if (fd >= 0 && !m_file.isOpen())
            ::close(fd);
        // Only an open that failed with ENOENT counts as FileNotFound; every other failure,
        // including a file that is not plain, counts as PermissionDenied.
        throw ZError(fd < 0 && openError == ENOENT ? zz::err::FileNotFound : zz::err::PermissionDenied,
            QStringLiteral("Cannot open %1: %2")
                .arg(path,
                    fd < 0 ? QString::fromLocal8Bit(std::strerror(openError))
                           : QStringLiteral("it is not a plain file")));
    }
    // The length is taken once; every later bounds check uses it, so growth of the file after
    // opening is not seen.
    m_length = m_file.size();
}

QByteArray File::read(int64_t pos, int32_t n, const char *what)
{
    // The bytes are copied because span's pointer lasts only until the next span call reloads the
    // chunk.
    return QByteArray(span(pos, n, what), n);
}

const char *File::span(int64_t pos, int32_t n, const char *what)
{
    // Positions are 1-based: pos 1 with n equal to the file's length is the whole file, and
    // anything reaching past the end is reported as corruption.
    if (pos < 1 || n < 0 || pos - 1 + n > m_length)
        zz::store::throwCorrupt(
            QStringLiteral("%1 lies outside the file").arg(QLatin1String(what)), pos, path());
    const int64_t at = pos - 1;
    // The chunk is reloaded only when the requested range is not wholly inside the bytes already
    // cached.
    if (at < m_chunkAt || at + n > m_chunkAt + m_chunk.size()) {
        constexpr int64_t kChunk = 256 * 1024;
        // At least 256 KiB or n bytes, cut at the end of the file. With a length of 100000, at
        // 99000 and n 50, the size is min(262144, 1000) = 1000; the check above guarantees the
        // size is never below n.
        const int64_t size = std::min(std::max<int64_t>(n, kChunk), m_length - at);
        m_chunk.resize(qsizetype(size));
        m_chunkAt = at;
        int64_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(m_file.handle(), m_chunk.data() + done, size_t(size - done), at + done);
            // A read interrupted by a signal is simply retried.
            if (got < 0 && errno == EINTR)
                continue;
            // A read of zero bytes means the file is now shorter than its length at opening; the
            // chunk is emptied so a partly filled buffer is never served later.
            if (got <= 0) {
                m_chunk.clear();
                throw ZError(zz::err::DeviceIO,
                    got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                            : QStringLiteral("The file ended before its stated length"));
            }
            done += got;
        }
    }
    // The pointer stays valid until a later span call reloads the chunk.
    return m_chunk.constData() + (at - m_chunkAt);
}

const char *File::record(int32_t id, int32_t size, int idOffset, const char *what)
{
    // A record's id is its own position, so an id inside the header cannot be a record.
    if (id <= HeaderSize)
        zz::store::throwCorrupt(
            QStringLiteral("%1 at a place that is not a record").arg(QLatin1String(what)), id, path());
    const char *b = span(id, size, what);
    // Each record repeats its id at idOffset; a link that points anywhere but the start of a
    // record fails this cross-check.
    if (i32(b, idOffset) != id)
        zz::store::throwCorrupt(
            QStringLiteral("%1 does not carry its own id").arg(QLatin1String(what)), id, path());
    return b;
}

QString File::text(const TextRef &t)
{
    // A zero or negative length is the empty text, and the file is not touched.
    if (t.len <= 0)
        return QString();
    return zz::decodeText(span(t.pos, t.len, "a text"), t.len);
}

void StepGuard::step(const File *file, int32_t recordSize)
{
    // No chain can hold more steps than records fit in the file: with a length of 10000 and
    // records of 64 bytes the limit is 157, so the 158th step throws. With no file the limit is 1.
    const int64_t limit = (file ? file->length() : 0) / recordSize + 1;
    if (++m_steps > limit)
        zz::store::throwCorrupt(
            QStringLiteral("a chain of records never ends"), -1, file ? file->path() : QString());
}

} // namespace zz::v11

using namespace zz::v11;

namespace
{
// Log under the procedure's name and pass the error on.
template <class F> auto trap(const char *name, F &&body) -> decltype(body())
{
    // The return type follows the body, so one wrapper serves bodies that return nothing, a value
    // or a cursor reference, and a reference is not turned into a copy.
    try {
        return body();
    } catch (...) {
        basError::HandleError(QString::fromLatin1(name), zz::LogAndPassOn, QString());
        throw; // not reached: action 3 throws
    }
}

File &need(File *f)
{
    // Cursors keep a raw pointer that CloseFiles sets to null; this turns a closed file into a
    // ZError instead of a null dereference.
    if (!f)
        throw zz::ZError(zz::err::PathFileAccess, QStringLiteral("The older catalogue is not open"));
    return *f;
}

QString orBackslash(const QString &s)
{
    // An empty stored path stands for the root.
    return s.isEmpty() ? QStringLiteral("\\") : s;
}

// "p\name", "name" under "\", never a lone "\".
QString fullName(const QString &p, const QString &name)
{
    // For p "\" and name "a" the result is "a"; for "dir" or "dir\" it is "dir\a".
    QString full = (p == QLatin1String("\\") ? QString() : p)
        + (p.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + name;
    // A lone "\" arises only from an empty p with an empty name, and it is returned as the empty
    // text.
    return full == QLatin1String("\\") ? QString() : full;
}

QString categoryStep(int32_t id)
{
    // For id 7 this is "\.Category7", the segment GetCategoryPath and GetZozivoBasePath join into
    // paths.
    return QStringLiteral("\\.Category%1").arg(id);
}
} // namespace

// ---- categories ----

void classv115Cat::recordGet(int32_t id)
{
    trap("class115Cat.recordGet", [&] {
        // Category records carry their id at byte 1, not 0, so all their field offsets are shifted
        // by one.
        const char *b = need(m_file).record(id, CatSize, 1, "a category record");
        Record r;
        r.Id = i32(b, 1);
        r.NextId = i32(b, 5);
        r.PrevId = i32(b, 9);
        r.Name = textAt(b, 21);
        r.Notes = textAt(b, 29);
        r.ImageId = i32(b, 37);
        r.ParentId = i32(b, 41);
        r.SpaceUsed = i32(b, 45);
        // m_rec is replaced only after the whole record has been decoded, so a failed read leaves
        // the cursor on its previous record.
        m_rec = r;
    });
}

void classv115Cat::MoveFirst()
{
    trap("classv115Cat.MoveFirst", [&] {
        // Each walk starts a fresh step count; an empty chain is marked by NextId -1, the same end
        // mark MoveNext leaves.
        m_guard.reset();
        if (m_firstId > 0)
            recordGet(m_firstId);
        else
            m_rec.NextId = -1;
    });
}

void classv115Cat::MoveNext()
{
    trap("classv115Cat.MoveNext", [&] {
        // Both 0 and -1 end the chain; the end is kept as -1 so that repeated calls stay at the
        // end.
        if (m_rec.NextId == 0 || m_rec.NextId == -1) {
            m_rec.NextId = -1;
            return;
        }
        // The step is counted before the read, so a looping chain throws once the limit is passed
        // instead of cycling for ever.
        m_guard.step(m_file, CatSize);
        recordGet(m_rec.NextId);
    });
}

void classv115Cat::MoveAbsolute(int32_t id)
{
    trap("classv115Cat.MoveAbsolute", [&] {
        // A move to the record already held does not read the file again.
        if (id != m_rec.Id)
            recordGet(id);
    });
}

QString classv115Cat::GetCatName() const
{
    return trap("class115Cat.GetCatName", [&] { return need(m_file).text(m_rec.Name); });
}

QString classv115Cat::GetCatNotes() const
{
    return trap("class115Cat.GetCatNotes", [&] { return need(m_file).text(m_rec.Notes); });
}

QString classv115Cat::GetCategoryPath()
{
    return trap("classv115Cat.GetCategoryPath", [&] {
        // The walk climbs from the current record to the root, prepending each ancestor but not
        // the record itself: for 300 with parent 200, whose parent is 100, whose parent is 0, the
        // result is "\.Category100\.Category200".
        RecordPush();
        QString path;
        int64_t steps = 0;
        const int64_t limit = need(m_file).length() / CatSize + 1;
        int32_t id = m_rec.Id;
        try {
            // An id of 0 or below ends the climb with whatever path has been built.
            while (id > 0) {
                recordGet(id);
                const int32_t parent = m_rec.ParentId;
                if (parent == 0)
                    break;
                // A parent link that loops back would never end.
                if (++steps > limit)
                    zz::store::throwCorrupt(QStringLiteral("the category tree loops back on itself"), parent,
                        need(m_file).path());
                path = categoryStep(parent) + path;
                id = parent;
            }
        } catch (...) {
            // The cursor is restored before the error goes on, so a failed climb does not leave it
            // on an ancestor.
            RecordPop();
            throw;
        }
        RecordPop();
        return path;
    });
}

QString classv115Cat::GetCategoryPathIncludingMine()
{
    return trap("classv115Cat.GetCategoryPathIncludingMine", [&] {
        QString path = GetCategoryPath();
        // The record's own step is added only when the cursor holds a record.
        if (m_rec.Id > 0)
            path += categoryStep(m_rec.Id);
        return path;
    });
}

void classv115Cat::RecordPop()
{
    trap("class115Cat.RecordPop", [&] {
        const int32_t id = m_pushed;
        // m_pushed is cleared before the read, so a second pop does nothing and a failed read does
        // not leave it set.
        m_pushed = 0;
        if (id > 0)
            recordGet(id);
    });
}

void classv115Cat::SetDefaultCatRec(int32_t firstId, int32_t lastId)
{
    m_firstId = firstId;
    m_lastId = lastId;
}

int16_t classv115Cat::GetError()
{
    // Reading the error also clears it.
    const int16_t e = m_error;
    m_error = 0;
    return e;
}

// ---- files ----

void classv115File::recordGet(int32_t id)
{
    trap("class115File.recordGet", [&] {
        // File records carry their id at byte 0.
        const char *b = need(m_file).record(id, FileSize, 0, "a file record");
        Record r;
        r.Id = i32(b, 0);
        r.CdId = i32(b, 4);
        r.DirId = i32(b, 8);
        r.NextId = i32(b, 12);
        r.PrevId = i32(b, 16);
        r.Path = textAt(b, 20);
        r.Name = textAt(b, 28);
        r.Notes = textAt(b, 36);
        r.Size = f64(b, 44);
        r.Date = f64(b, 52);
        r.Attr = i32(b, 60);
        m_rec = r;
    });
}

void classv115File::MoveFirst()
{
    trap("classv115File.MoveFirst", [&] {
        m_guard.reset();
        if (m_head > 0)
            recordGet(m_head);
        else
            m_rec.NextId = -1;
    });
}

void classv115File::MoveNext()
{
    trap("classv115File.MoveNext", [&] {
        if (m_rec.NextId == 0 || m_rec.NextId == -1) {
            m_rec.NextId = -1;
            return;
        }
        m_guard.step(m_file, FileSize);
        recordGet(m_rec.NextId);
    });
}

void classv115File::MoveAbsolute(int32_t id)
{
    // Unlike the category cursor, this one always reads the record again, even when it already
    // holds it.
    trap("classv115File.MoveAbsolute", [&] { recordGet(id); });
}

QString classv115File::GetFileName() const
{
    return trap("class115File.GetFileName", [&] { return need(m_file).text(m_rec.Name); });
}

QString classv115File::GetFilePath() const
{
    return trap("class115File.GetFilePath", [&] { return orBackslash(need(m_file).text(m_rec.Path)); });
}

QString classv115File::GetFileFullName(const QString &path) const
{
    return trap("classv115File.GetFileFullName", [&] { return fullName(path, GetFileName()); });
}

QString classv115File::GetFileNotes() const
{
    return trap("class115File.GetFileNotes", [&] { return need(m_file).text(m_rec.Notes); });
}

void classv115File::uSetDefaults(int32_t cdId, int32_t dirId, int32_t firstId)
{
    m_cdId = cdId;
    m_dirId = dirId;
    // The head set here is where the next MoveFirst starts.
    m_head = firstId;
}

// ---- directories ----

classv115Dir::classv115Dir()
    : m_fileCursor(std::make_unique<classv115File>())
{
}
classv115Dir::~classv115Dir() = default;

void classv115Dir::recordGet(int32_t id)
{
    trap("class115Dir.recordGet", [&] {
        // The four bytes after CountOfFilesDirect are not read; FirstFileId follows them at 76.
        const char *b = need(m_file).record(id, DirSize, 0, "a directory record");
        Record r;
        r.Id = i32(b, 0);
        r.CdId = i32(b, 4);
        r.NextId = i32(b, 8);
        r.PrevId = i32(b, 12);
        r.Path = textAt(b, 16);
        r.Name = textAt(b, 24);
        r.Notes = textAt(b, 32);
        r.Size = f64(b, 40);
        r.Date = f64(b, 48);
        r.Attr = i32(b, 56);
        r.CountOfFiles = i32(b, 60);
        r.CountOfDirs = i32(b, 64);
        r.CountOfFilesDirect = i32(b, 68);
        r.FirstFileId = i32(b, 76);
        m_rec = r;
    });
}

void classv115Dir::MoveFirst()
{
    trap("classv115Dir.MoveFirst", [&] {
        m_guard.reset();
        if (m_head > 0)
            recordGet(m_head);
        else
            m_rec.NextId = -1;
    });
}

void classv115Dir::MoveNext()
{
    trap("classv115Dir.MoveNext", [&] {
        if (m_rec.NextId == 0 || m_rec.NextId == -1) {
            m_rec.NextId = -1;
            return;
        }
        // The count runs across every directory visited since MoveFirst, not per CD.
        m_guard.step(m_file, DirSize);
        recordGet(m_rec.NextId);
        // The directories of the next CD follow on the same chain.
        if (m_rec.CdId != m_cdId)
            m_rec.NextId = -1;
    });
}

void classv115Dir::MoveAbsolute(int32_t id)
{
    trap("classv115Dir.MoveAbsolute", [&] {
        recordGet(id);
        // The file cursor is pointed at this directory's chain, so its files can be walked right
        // after the move.
        m_fileCursor->uSetDefaults(m_cdId, m_rec.Id, m_rec.FirstFileId);
    });
}

QString classv115Dir::GetDirName() const
{
    return trap("class115Dir.GetDirName", [&] { return need(m_file).text(m_rec.Name); });
}

QString classv115Dir::GetDirPath() const
{
    return trap("class115Dir.GetDirPath", [&] { return orBackslash(need(m_file).text(m_rec.Path)); });
}

QString classv115Dir::GetDirFullName() const
{
    return trap("classv115Dir.GetDirFullName", [&] { return fullName(GetDirPath(), GetDirName()); });
}

QString classv115Dir::GetDirNotes() const
{
    return trap("class115Dir.GetDirNotes", [&] { return need(m_file).text(m_rec.Notes); });
}

void classv115Dir::SetDefaultCdRec(int32_t cdId, int32_t firstId, int32_t lastId)
{
    m_cdId = cdId;
    m_head = firstId;
    m_last = lastId;
}

void classv115Dir::OpenFiles(File *file)
{
    m_file = file;
    m_fileCursor->OpenFiles(file);
}

classv115File &classv115Dir::GetFileGoto(int32_t id)
{
    return trap("classv115Dir.GetFileGoto", [&]() -> classv115File & {
        // An id of 0 returns the file cursor unmoved, on whatever record it holds.
        if (id > 0)
            m_fileCursor->MoveAbsolute(id);
        return *m_fileCursor;
    });
}

classv115File &classv115Dir::GetFileFirst(int32_t)
{
    return trap("classv115Dir.GetFileFirst", [&]() -> classv115File & {
        // The file cursor is pointed at the current directory's first file; the int parameter is
        // not used.
        m_fileCursor->uSetDefaults(m_rec.CdId, m_rec.Id, m_rec.FirstFileId);
        m_fileCursor->MoveFirst();
        return *m_fileCursor;
    });
}

classv115File &classv115Dir::GetFileNext()
{
    return trap("classv115Dir.GetFileNext", [&]() -> classv115File & {
        m_fileCursor->MoveNext();
        return *m_fileCursor;
    });
}

// ---- CDs ----

classv115Cd::classv115Cd()
    : m_dir(std::make_unique<classv115Dir>())
{
}
classv115Cd::~classv115Cd() = default;

void classv115Cd::recordGet(int32_t id)
{
    trap("class115Cd.recordGet", [&] {
        // CD records carry their id at byte 0.
        const char *b = need(m_file).record(id, CdSize, 0, "a CD record");
        Record r;
        r.Id = i32(b, 0);
        r.NextId = i32(b, 4);
        r.PrevId = i32(b, 8);
        r.FirstDirId = i32(b, 12);
        r.LastDirId = i32(b, 16);
        r.Name = textAt(b, 20);
        r.Notes = textAt(b, 28);
        r.Label = textAt(b, 36);
        r.BasePath = textAt(b, 44);
        r.TotalSize = f64(b, 52);
        r.FreeSpace = f64(b, 60);
        r.NumOfSubdirs = i32(b, 68);
        r.NumOfFiles = i32(b, 72);
        r.LastScanned = f64(b, 76);
        r.MediaType = i32(b, 84);
        r.Category = i32(b, 88);
        r.SpaceUsed = i32(b, 92);
        m_rec = r;
    });
}

void classv115Cd::MoveFirst()
{
    trap("classv115Cd.MoveFirst", [&] {
        m_guard.reset();
        if (m_firstId > 0)
            recordGet(m_firstId);
        else
            m_rec.NextId = -1;
    });
}

void classv115Cd::MoveNext()
{
    trap("classv115Cd.MoveNext", [&] {
        if (m_rec.NextId == 0 || m_rec.NextId == -1) {
            m_rec.NextId = -1;
            return;
        }
        m_guard.step(m_file, CdSize);
        recordGet(m_rec.NextId);
    });
}

void classv115Cd::MoveAbsolute(int32_t id)
{
    trap("classv115Cd.MoveAbsolute", [&] {
        // A move to the CD already held returns early, so the directory cursor keeps whatever
        // defaults it had; GetDirFirst sets them again anyway.
        if (id == m_rec.Id)
            return;
        recordGet(id);
        // The directory cursor is pointed at this CD's chain of directories.
        m_dir->SetDefaultCdRec(m_rec.Id, m_rec.FirstDirId, m_rec.LastDirId);
    });
}

QString classv115Cd::GetCDName() const
{
    return trap("class115Cd.GetCDName", [&] { return need(m_file).text(m_rec.Name); });
}

QString classv115Cd::GetCDBasePath() const
{
    return trap("class115Cd.GetCDBasePath", [&] { return orBackslash(need(m_file).text(m_rec.BasePath)); });
}

QString classv115Cd::GetCDNotes() const
{
    return trap("class115Cd.GetCDNotes", [&] { return need(m_file).text(m_rec.Notes); });
}

QString classv115Cd::GetCDLabel() const
{
    return trap("class115Cd.GetCDLabel", [&] { return need(m_file).text(m_rec.Label); });
}

void classv115Cd::SetDefaultCdRec(int32_t firstId, int32_t lastId)
{
    m_firstId = firstId;
    m_lastId = lastId;
}

void classv115Cd::OpenFiles(File *file)
{
    m_file = file;
    m_dir->OpenFiles(file);
}

classv115Dir &classv115Cd::GetDirGoto(int32_t id)
{
    return trap("classv115Cd.GetDirGoto", [&]() -> classv115Dir & {
        if (id > 0)
            m_dir->MoveAbsolute(id);
        return *m_dir;
    });
}

classv115Dir &classv115Cd::GetDirFirst()
{
    return trap("classv115Cd.GetDirFirst", [&]() -> classv115Dir & {
        // Defaults are taken from the CD record held now, so the CD cursor must be positioned
        // first.
        m_dir->SetDefaultCdRec(m_rec.Id, m_rec.FirstDirId, m_rec.LastDirId);
        m_dir->MoveFirst();
        return *m_dir;
    });
}

classv115Dir &classv115Cd::GetDirNext()
{
    return trap("classv115Cd.GetDirNext", [&]() -> classv115Dir & {
        m_dir->MoveNext();
        return *m_dir;
    });
}

// ---- root ----

classv115Data::classv115Data()
{
    // With no path given, the reader opens the current catalogue path.
    init(zz::CatalogPath);
}
classv115Data::classv115Data(const QString &path)
{
    init(path);
}

void classv115Data::init(const QString &path)
{
    // The cursors exist before OpenFiles runs, because its call to CloseFiles dereferences both of
    // them.
    m_cd = std::make_unique<classv115Cd>();
    m_cat = std::make_unique<classv115Cat>();
    m_path = path;
    try {
        OpenFiles(path);
    } catch (...) {
        m_error = 1; // unreadable: the caller sees it through isOpen/GetError
    }
}

classv115Data::~classv115Data()
{
    CloseFiles();
}

bool classv115Data::OpenFiles(const QString &path)
{
    return trap("classv115Data.OpenFiles", [&] {
        m_error = 0;
        // The old File is released and the cursors are cleared before a new one is made, so no
        // cursor ever points at a replaced File.
        CloseFiles();
        m_file = std::make_unique<File>(path);
        GetTableHeader();
        // A file whose header is refused is dropped, and the cursors keep the null pointer
        // CloseFiles gave them, so any later read fails in need.
        if (!m_accepted) {
            m_error = 1;
            m_file.reset();
            return false;
        }
        m_cd->OpenFiles(m_file.get());
        m_cat->OpenFiles(m_file.get());
        return true;
    });
}

int32_t classv115Data::CloseFiles()
{
    // The cursors let go of the pointer before the File is destroyed.
    m_cd->OpenFiles(nullptr);
    m_cat->OpenFiles(nullptr);
    m_file.reset();
    m_accepted = false;
    return 0;
}

int16_t classv115Data::GetError()
{
    const int16_t e = m_error;
    m_error = 0;
    return e;
}

zz::store::CatalogProbe classv115Data::probe() const
{
    // With no open file the probe is the default-constructed one.
    return m_file ? m_file->probe() : zz::store::CatalogProbe();
}

QString classv115Data::GetDataFileName() const
{
    return m_path;
}

void classv115Data::GetTableHeader()
{
    trap("class115Data.GetTableHeader", [&] {
        File &f = need(m_file.get());
        m_accepted = false;
        // A file shorter than the header, or one without the expected tag and two version fields
        // equal to 1, is simply not accepted; no error is thrown for it.
        if (f.length() < HeaderSize)
            return;
        const QByteArray header = f.read(1, HeaderSize, "the header");
        const char *b = header.constData();
        if (std::memcmp(b, "PELK", 4) != 0 || i16(b, 4) != 1 || i16(b, 6) != 1)
            return;
        // Chain heads, tails and counts for the CD and category chains are taken from fixed header
        // offsets.
        m_firstCdId = i32(b, 18);
        m_lastCdId = i32(b, 22);
        m_firstCatId = i32(b, 26);
        m_lastCatId = i32(b, 30);
        m_cdCount = i32(b, 34);
        m_catCount = i32(b, 38);
        m_lastOpened = zz::oleNow(); // in memory only
        m_accepted = true;
    });
}

QString classv115Data::GetZozivoBasePath(int32_t id)
{
    return trap("classv115Data.GetZozivoBasePath", [&] {
        // A CD may name a category that is not there: it has no path.
        if (id < 1 || !categoryExists(id))
            return QStringLiteral("Root");
        // The category cursor moves to id, so a caller walking categories loses its place. For 300
        // under 200 under 100 the result is "Root\.Category100\.Category200\.Category300".
        classv115Cat &c = GetCatGoto(id);
        return QStringLiteral("Root") + c.GetCategoryPath() + categoryStep(id);
    });
}

bool classv115Data::categoryExists(int32_t id)
{
    // Existence means only that the record check passes; no file and any other ZError both count
    // as absent, and nothing is logged.
    try {
        need(m_file.get()).record(id, CatSize, 1, "a category record");
        return true;
    } catch (const zz::ZError &) {
        return false;
    }
}

classv115Cd &classv115Data::GetCdGoto(int32_t id)
{
    return trap("classv115Data.GetCdGoto", [&]() -> classv115Cd & {
        // Id 0 returns the CD cursor where it stands, which is how the directory and file readers
        // below reach the current CD's cursors.
        if (id > 0)
            m_cd->MoveAbsolute(id);
        return *m_cd;
    });
}

classv115Cd &classv115Data::GetCdFirst()
{
    return trap("classv115Data.GetCdFirst", [&]() -> classv115Cd & {
        m_cd->SetDefaultCdRec(m_firstCdId, m_lastCdId);
        m_cd->MoveFirst();
        return *m_cd;
    });
}

classv115Cd &classv115Data::GetCdNext()
{
    return trap("classv115Data.GetCdNext", [&]() -> classv115Cd & {
        m_cd->MoveNext();
        return *m_cd;
    });
}

int32_t classv115Data::CalcDataSize()
{
    return trap("classv115Data.CalcDataSize", [&] {
        // The header's size plus each CD's and category's SpaceUsed is summed in 64 bits before
        // storedTotal makes the 32-bit result; both walks move the cursors.
        int64_t size = HeaderSize;
        for (classv115Cd &cd = GetCdFirst(); !cd.isEof(); GetCdNext())
            size += cd.GetSpaceUsed();
        for (classv115Cat &cat = GetCatFirst(); !cat.isEof(); GetCatNext())
            size += cat.GetSpaceUsed();
        return zz::store::storedTotal(size, m_path);
    });
}

classv115Cat &classv115Data::GetCatGoto(int32_t id)
{
    return trap("classv115Data.GetCatGoto", [&]() -> classv115Cat & {
        if (id > 0)
            m_cat->MoveAbsolute(id);
        return *m_cat;
    });
}

classv115Cat &classv115Data::GetCatFirst()
{
    return trap("classv115Data.GetCatFirst", [&]() -> classv115Cat & {
        m_cat->SetDefaultCatRec(m_firstCatId, m_lastCatId);
        m_cat->MoveFirst();
        return *m_cat;
    });
}

classv115Cat &classv115Data::GetCatNext()
{
    return trap("classv115Data.GetCatNext", [&]() -> classv115Cat & {
        m_cat->MoveNext();
        return *m_cat;
    });
}

// ---- transfer records ----

namespace basv115Classes
{

CategoryTransferV11 recCatGetV115(classv115Data &data, int32_t id)
{
    return trap("basv115Classes.recCatGetV115", [&] {
        // The category cursor moves to id; the values are copied out so the transfer outlives
        // later moves.
        classv115Cat &c = data.GetCatGoto(id);
        CategoryTransferV11 t;
        t.Id = c.GetCatId();
        t.Name = c.GetCatName();
        t.Notes = c.GetCatNotes();
        t.ParentId = c.GetCatParentId();
        t.ImageId = c.GetCatImageId();
        return t;
    });
}

CdTransferV11 recCdGetV115(classv115Data &data, int32_t id)
{
    return trap("basv115Classes.recCdGetV115", [&] {
        classv115Cd &c = data.GetCdGoto(id);
        CdTransferV11 t;
        t.Id = c.GetCdId();
        t.Name = c.GetCDName();
        t.Notes = c.GetCDNotes();
        t.Label = c.GetCDLabel();
        t.BasePath = c.GetCDBasePath();
        t.TotalSize = c.GetCdtotalSize();
        t.FreeSpace = c.GetCdFreeSpace();
        t.NumOfFiles = c.GetCdNumOfFiles();
        t.NumOfSubdirs = c.GetCdNumOfSubdirs();
        t.LastScanned = c.GetCdLastScanned();
        t.MediaType = c.GetCdMediaType();
        t.Category = c.GetCdCategory();
        // GetZozivoBasePath moves the category cursor, which is why convert gathers category ids
        // before it reads CDs.
        t.CategoryPath = data.GetZozivoBasePath(t.Category);
        return t;
    });
}

DirTransferV11 recDirGetV115(classv115Data &data, int32_t id)
{
    return trap("basv115Classes.recDirGetV115", [&] {
        // The directory is reached through the current CD's directory cursor, and the move also
        // points that cursor's file cursor at the directory's files.
        classv115Dir &d = data.GetCdGoto(0).GetDirGoto(id);
        DirTransferV11 t;
        t.Id = d.GetDirId();
        t.CdId = d.GetDirCdId();
        t.Name = d.GetDirName();
        t.Path = d.GetDirPath();
        t.Size = d.GetDirSize();
        t.Date = d.GetDirDate();
        t.Notes = d.GetDirNotes();
        t.Attr = d.GetDirAttr();
        t.CountOfDirs = d.GetDirCountOfDirs();
        t.CountOfFiles = d.GetDirCountOfFiles();
        t.CountOfFilesDirect = d.GetDirCountOfFilesDirect();
        return t;
    });
}

FileTransferV11 recFileGetV115(classv115Data &data, int32_t id)
{
    return trap("basv115Classes.recFileGetV115", [&] {
        // The file is read through the current directory's file cursor, the same one a
        // GetFileFirst walk is advancing, so moving to the record it holds reads it again in
        // place.
        classv115File &f = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(id);
        FileTransferV11 t;
        t.Id = f.GetFileId();
        t.CdId = f.GetFileCdId();
        t.DirId = f.GetFileDirId();
        t.Name = f.GetFileName();
        t.Size = f.GetFileSize();
        t.Date = f.GetFileDate();
        t.Notes = f.GetFileNotes();
        t.Attr = f.getFileAttr();
        return t;
    });
}

} // namespace basv115Classes
