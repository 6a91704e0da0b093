#include "maintenance/BackupSupport.h"

#include "maintenance/MaintenanceHost.h"
#include "maintenance/basBackup.h"
#include "maintenance/classv115Data.h"
#include "platform/MsgBox.h"
#include "platform/ShownText.h"
#include "platform/ZError.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "services/frmAnimation2.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogChange.h"
#include "store/CatalogFile.h"
#include "store/Journal.h"
#include "store/Records.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/WorkNames.h"
#include "store/basClassesText.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <optional>
#include <cstring>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zz::maint::detail
{

namespace
{
    // When a text last went up, and the medium's text not yet shown.
    QElapsedTimer g_labelShown;
    QString g_pendingCd;
    bool g_cdPending = false;

    void showLabelCd(const QString &text)
    {
        if (!frmAnimation2::isLoaded())
            return;
        frmAnimation2::instance().setLabelCd(text);
        frmAnimation2::instance().lblCD()->repaint();
    }
} // namespace

OperationWindow::OperationWindow(
    int32_t kind, const QString &cancelPrompt, const QString &caption, bool cancelEnabled)
{
    // A new window shows its first texts at once.
    g_labelShown.invalidate();
    g_cdPending = false;
    host().setMainWindowEnabled(false);
    host().setBusy(true);
    try {
        frmAnimation2::instance().StartAnimation(kind, cancelPrompt, caption, cancelEnabled);
    } catch (...) {
        // The window is a courtesy: the operation runs without it.
        basError::HandleError(QStringLiteral("frmAnimation2.StartAnimation"), zz::LogOnly, QString());
    }
}

OperationWindow::~OperationWindow()
{
    try {
        close();
    } catch (...) {
    }
}

void OperationWindow::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (frmAnimation2::isLoaded())
        frmAnimation2::instance().hide();
    frmAnimation2::Unload();
    basApiProgress::ProgressHide();
    host().setBusy(false);
    host().setMainWindowEnabled(true);
}

namespace
{
    SourceRead *g_sourceRead = nullptr;
} // namespace

SourceRead::SourceRead(const QString &path)
    : m_read(path)
    , m_outer(g_sourceRead)
{
    g_sourceRead = this;
}

SourceRead::~SourceRead()
{
    g_sourceRead = m_outer;
}

bool cancelRequested()
{
    if (SourceRead *source = g_sourceRead) {
        const zz::store::LongRead::Slice slice = yieldSlice(source->m_read);
        if (slice != zz::store::LongRead::Slice::Same)
            source->m_changed = true;
        if (slice == zz::store::LongRead::Slice::Rewritten || slice == zz::store::LongRead::Slice::Refused)
            source->m_rewritten = true;
        if (source->m_changed)
            return true;
    } else {
        yieldSlice();
    }
    return frmAnimation2::isLoaded() && frmAnimation2::instance().Cancel();
}

namespace
{
    // Up to this many starts again, begun within this long of the first.
    constexpr int kMaxRestarts = 5;
    constexpr qint64 kRestartWindowMs = 10000;
} // namespace

CopyRestarts::CopyRestarts()
{
    m_since.start();
}

bool CopyRestarts::again()
{
    return ++m_count <= kMaxRestarts && m_since.elapsed() < kRestartWindowMs;
}

bool openForCopy(classData &source, const QString &path)
{
    bool opened = false;
    zz::store::LongRead::retryWhileBusy([&] { opened = source.OpenReadOnly(path); }, [] { host().yield(); });
    return opened;
}

bool labelDue()
{
    if (g_labelShown.isValid() && g_labelShown.elapsed() < 100)
        return false;
    g_labelShown.start();
    return true;
}

void setLabelCd(const QString &text)
{
    g_pendingCd = text;
    g_cdPending = true;
    if (labelDue()) {
        g_cdPending = false;
        showLabelCd(text);
    }
}

void setLabelFile(const QString &text)
{
    if (g_cdPending) {
        g_cdPending = false;
        showLabelCd(g_pendingCd);
    }
    if (!frmAnimation2::isLoaded())
        return;
    frmAnimation2::instance().setLabelFile(text);
    frmAnimation2::instance().lblFiles()->repaint();
}

CategoryTransfer rawCategory(classCat &c)
{
    CategoryTransfer t;
    t.Id = c.GetCatId();
    t.Name = c.GetCatName();
    t.Notes = c.GetCatNotes();
    t.Extra = c.GetCatExtra();
    t.IconKey = basClasses::ReadString(c.file(), c.record().IconKey);
    t.ParentId = c.GetCatParentId();
    return t;
}

CdTransfer rawCd(classCd &c)
{
    const zz::store::CdRecord &r = c.record();
    CdTransfer t;
    t.Id = c.GetCdId();
    t.Name = c.GetCdName(false);
    t.Notes = c.GetCdNotes();
    t.Label = c.GetCdLabel();
    t.BasePath = basClasses::ReadString(c.file(), r.BasePath);
    t.Extra = c.GetCdExtra();
    t.TotalSize = c.GetCdtotalSize();
    t.FreeSpace = c.GetCdFreeSpace();
    t.NumOfFiles = c.GetCdNumOfFiles();
    t.NumOfSubdirs = c.GetCdNumOfSubdirs();
    t.LastScanned = c.GetCdLastScanned();
    t.MediaType = c.GetCdMediaType();
    t.TypeExt = c.GetCdTypeExt();
    t.Category = c.GetCdCategory();
    t.DiskId = c.GetCdDiskId();
    t.IconKey = basClasses::ReadString(c.file(), r.IconKey);
    return t;
}

namespace
{
// Whether text bytes come back unchanged from the decode and encode a copy
// through strings makes: ASCII and well-formed UTF-8 of up to three bytes a
// character, without overlong forms, surrogates or a leading byte order
// mark. Everything else (Windows-1252 above all) takes the way through a
// string, which may change its bytes as it always did.
bool keepsItsBytes(const unsigned char *s, int32_t n)
{
    int32_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (!(w & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const unsigned c = s[i];
        const auto cont = [s](int32_t at) { return (s[at] & 0xC0) == 0x80; };
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && cont(i + 1)) {
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && cont(i + 1) && cont(i + 2)) {
            const unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp == 0xFEFF && i == 0))
                return false;
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Appends a text of the source file to the target as its bytes, where they
// would come back unchanged from a string: the stored field, else false
// (the caller stores it through a string). Counts the bytes appended.
bool appendTextBytes(zz::store::CatalogFile &from, zz::store::CatalogFile &to, const zz::store::TextRef &text,
    zz::store::TextRef &stored, int64_t &bytes)
{
    if (text.len <= 0) {
        stored = {};
        return true;
    }
    if (text.pos <= zz::store::CatalogHeader::Size)
        return false; // the way through a string reports the damage
    const char *p = from.span(text.pos, text.len);
    if (!p || !keepsItsBytes(reinterpret_cast<const unsigned char *>(p), text.len))
        return false;
    stored = { int32_t(to.append(p, text.len)), text.len };
    bytes += text.len;
    return true;
}

// Appends a copy of the file the source cursor holds, without zip entries,
// behind the target's append sequence: the record first, then its name,
// notes and extra, as the file's setters would store them. The texts that
// go as bytes are counted in `bytes`: the medium's space used is told of
// them before it is committed.
// The new file's id.
int32_t appendFile(ClassFile &sf, classDir &dd, int64_t &bytes)
{
    ClassFile &df = dd.GetFileAppend();
    zz::store::CatalogFile &from = *sf.file();
    zz::store::CatalogFile &to = *df.file();
    const zz::store::FileRecord &s = sf.record();
    zz::store::FileRecord r = df.record();
    if (!appendTextBytes(from, to, s.Name, r.Name, bytes)) {
        df.SetFileName(sf.GetFileName(), false);
        r.Name = df.record().Name;
    }
    if (!appendTextBytes(from, to, s.Notes, r.Notes, bytes)) {
        df.SetFileNotes(sf.GetFileNotes(), false);
        r.Notes = df.record().Notes;
    }
    if (!appendTextBytes(from, to, s.Extra, r.Extra, bytes)) {
        df.SetFileExtra(sf.GetFileExtra(), false);
        r.Extra = df.record().Extra;
    }
    r.Attr = s.Attr;
    r.Date = s.Date;
    r.Size_ = s.Size_;
    try {
        zz::store::writeRecord(to, r);
    } catch (...) {
        zz::store::rethrowWriteError("ClassFile.RecordUpdate");
    }
    return r.Id;
}
} // namespace

int32_t copyMedium(classData &source, classData &target, int32_t srcCdId, int32_t category,
    zz::store::RecordMoves *moves)
{
    classCd &sc = source.GetCdGoto(srcCdId);
    CdTransfer t = rawCd(sc);
    setLabelCd(QStringLiteral("Processing : ") + t.Name);
    t.Category = category;
    const int32_t newCd = basClasses::recCdAppend(target, t);
    int64_t textBytes = 0;

    // The window shows each directory where it lies on the system; the
    // chain starts with the medium's first directory.
    zz::MediumPlace place;
    bool first = true;
    for (classDir &sd = source.GetCdGoto(srcCdId).GetDirFirst(); !sd.isEof();
         source.GetCdGoto(0).GetDirNext()) {
        basApiProgress::ProgressNext();
        DirTransfer dt = basClasses::recDirGet(source, sd.GetDirId());
        if (std::exchange(first, false))
            place = zz::MediumPlace(t.BasePath, sd.GetDirFullName(false));
        if (labelDue())
            setLabelFile(place.shown(basApiFile::MergePathFile(dt.Path, dt.Name)));
        dt.CdId = newCd;
        const int32_t newDir = basClasses::recDirAppend(target, dt);
        if (moves)
            moves->add(zz::store::RecordMoves::Folder, sd.GetDirId(), newDir);
        classDir &dd = target.GetCdGoto(0).GetDirGoto(0);
        dd.updateDirSize(dt.Size, dt.CountOfDirs, dt.CountOfFiles, dt.CountOfFilesDirect);
        dd.GetFileAppendStart();
        for (ClassFile &sf = sd.GetFileFirst(); !sf.isEof(); sd.GetFileNext()) {
            if (sf.record().FirstZipId == 0) {
                const int32_t newFile = appendFile(sf, dd, textBytes);
                if (moves)
                    moves->add(zz::store::RecordMoves::File, sf.GetFileId(), newFile);
                if (cancelRequested())
                    return 0;
                continue;
            }
            // A file with zip entries goes through the cursors whole.
            ClassFile &df = dd.GetFileAppend();
            df.SetFileName(sf.GetFileName(), false);
            df.SetFileNotes(sf.GetFileNotes(), false);
            df.SetFileExtra(sf.GetFileExtra(), false);
            df.setFileAttr(sf.GetFileAttr());
            df.setFileDate(sf.GetFileDate());
            df.setFileSize(sf.GetFileSize());
            df.RecordUpdate();
            if (moves)
                moves->add(zz::store::RecordMoves::File, sf.GetFileId(), df.GetFileId());
            df.GetZipAppendStart();
            for (classZip &sz = sf.GetZipFirst(); !sz.isEof(); sf.GetZipNext()) {
                classZip &dz = df.GetZipAppend();
                dz.SetZipDate(sz.GetZipDate());
                dz.SetZipEncrypted(sz.GetZipEncrypted());
                dz.SetZipExtra(sz.GetZipExtra(), false);
                dz.SetZipName(sz.GetZipName());
                dz.SetZipNotes(sz.GetZipNotes(), false);
                dz.SetZipPath(sz.GetZipPath());
                dz.SetZipSizeActual(sz.GetZipSizeActual());
                dz.SetZipSizeCompressed(sz.GetZipSizeCompressed());
                dz.uRecordUpdate();
                if (cancelRequested())
                    return 0;
            }
            df.GetZipAppendFinish();
            if (cancelRequested())
                return 0;
        }
        dd.GetFileAppendFinish();
    }
    // The texts appended as bytes, which no cursor counted.
    if (textBytes > 0)
        target.GetCdGoto(0).UpdateBytesUsed(textBytes);
    target.GetCdCommit(newCd);
    if (moves)
        moves->add(zz::store::RecordMoves::Medium, srcCdId, newCd);
    return newCd;
}

int32_t progressTotal(classData &source)
{
    int64_t total = std::max(0, source.GetCatCount()) + int64_t(std::max(0, source.GetCdCount()));
    for (classCd &cd = source.GetCdFirst(); !cd.isEof(); source.GetCdNext())
        total += std::max(0, cd.GetCdNumOfSubdirs());
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

UiFontGuard::UiFontGuard()
    : m_font(zz::UiFontName)
{
}
UiFontGuard::~UiFontGuard()
{
    zz::UiFontName = m_font;
}

namespace
{
    const QString kWorkStem = QStringLiteral("~Temp_cd");

    bool identityOf(const QString &path, uint64_t &dev, uint64_t &ino)
    {
        struct stat st {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        dev = uint64_t(st.st_dev);
        ino = uint64_t(st.st_ino);
        return true;
    }
} // namespace

WorkFile::WorkFile(const QString &folder, const QString &shownAs, const QString &suffix)
    : m_shownAs(shownAs)
{
    const QString dir = QDir(folder).absolutePath();
    const QString self = zz::store::workFileIdentity();
    // A file refused below stays until a work file is had: removed at once,
    // its number would go to the next new file (ext4 hands freed numbers out
    // again), which a stale lock file that names that number would refuse
    // just the same.
    struct RefusedFiles {
        std::vector<std::pair<QString, std::pair<uint64_t, uint64_t>>> files;
        ~RefusedFiles()
        {
            try {
                for (const auto &[path, id] : files) {
                    uint64_t dev = 0, ino = 0;
                    if (identityOf(path, dev, ino) && dev == id.first && ino == id.second)
                        fileOps().remove(path);
                }
            } catch (...) {
            }
        }
    } refused;
    int lastError = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = kWorkStem + QLatin1Char('.') + self + QLatin1Char('-')
            + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) + suffix;
        const QString path = QDir(dir).filePath(name);
        const int fd = fileOps().createNew(path);
        if (fd < 0) {
            lastError = errno;
            if (lastError == EEXIST)
                continue;
            zz::store::throwFileError(lastError, QStringLiteral("WorkFile.create"), path, m_shownAs);
        }
        struct stat st {
        };
        const bool known = ::fstat(fd, &st) == 0;
        ::close(fd);
        m_path = path;
        m_dev = uint64_t(st.st_dev);
        m_ino = uint64_t(st.st_ino);
        bool elsewhere = false;
        m_lock = known ? zz::store::WriterLock::take(zz::store::CatalogFile::realPath(path), elsewhere)
                       : nullptr;
        lastError = errno;
        // Another operation's look at leftovers may have held it for that
        // moment, or taken it away: another name then.
        if (m_lock && isOurs()) {
            // Its install reads it back whole after its last sync.
            zz::store::CatalogFile::readBackAtInstall(m_lock);
            if (!m_shownAs.isEmpty())
                m_shown.emplace(m_path, m_shownAs);
            return;
        }
        const bool again = elsewhere || m_lock;
        m_lock.reset();
        if (isOurs())
            refused.files.push_back({ path, { m_dev, m_ino } });
        m_path.clear();
        // A call on it that failed (its lock file meeting a full disk): a
        // refusal in the system's words, as every error of a file call is.
        if (!again && lastError != 0)
            zz::store::throwFileError(lastError, QStringLiteral("WorkFile.create"), path, m_shownAs);
        if (!again)
            break;
    }
    throw ZError(zz::err::PathFileAccess,
        QStringLiteral("Cannot make a work file of its own in %1: %2")
            .arg(dir, QString::fromLocal8Bit(std::strerror(lastError ? lastError : EEXIST))));
}

WorkFile::~WorkFile()
{
    if (m_path.isEmpty() || m_installed)
        return;
    try {
        // Only ours, and while its lock still keeps others from it; its
        // journal first, and only where it is this file's own. Where one
        // stays, the file stays with it for a later look at leftovers.
        if (isOurs() && zz::store::CatalogFile::discardWorkFileJournal(m_path))
            fileOps().remove(m_path);
        m_lock.reset();
    } catch (...) {
    }
}

bool WorkFile::isOurs() const
{
    return isAt(m_path);
}

bool WorkFile::isAt(const QString &path) const
{
    uint64_t dev = 0, ino = 0;
    return !path.isEmpty() && identityOf(path, dev, ino) && dev == m_dev && ino == m_ino;
}

namespace
{
    // The first bytes of the file at `path`, up to a whole header: the
    // entry itself, never a file a link there leads to, and never waited on.
    QByteArray headOf(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return {};
        struct stat st {
        };
        QByteArray head(zz::store::journal::kHeaderSize, Qt::Uninitialized);
        ssize_t n = -1;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            n = ::pread(fd, head.data(), size_t(head.size()), 0);
        ::close(fd);
        return n == ssize_t(head.size()) ? head : QByteArray();
    }

    bool olderFormat(const QString &path)
    {
        try {
            classv115Data older(path);
            return older.isOpen();
        } catch (...) {
            return false;
        }
    }

    // Whether every byte of the regular file at `part` is the byte at the
    // same place in the regular file at `whole` (a copy of it, whole or cut
    // off), as far as every read tells: a read that fails or falls short
    // says no.
    bool heldWithin(const QString &part, const QString &whole)
    {
        const auto openPlain = [](const QString &path, struct stat &st) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                return -1;
            }
            return fd;
        };
        struct stat sa {
        }, sb {};
        const int fa = openPlain(part, sa);
        const int fb = fa >= 0 ? openPlain(whole, sb) : -1;
        bool held = fa >= 0 && fb >= 0 && sa.st_size <= sb.st_size;
        QByteArray ba(1 << 16, Qt::Uninitialized), bb(1 << 16, Qt::Uninitialized);
        for (off_t at = 0; held && at < sa.st_size;) {
            const size_t want = size_t(std::min<off_t>(ba.size(), sa.st_size - at));
            const ssize_t na = ::pread(fa, ba.data(), want, at);
            const ssize_t nb = ::pread(fb, bb.data(), want, at);
            held = na == ssize_t(want) && nb == ssize_t(want) && std::memcmp(ba.constData(), bb.constData(), want) == 0;
            at += off_t(want);
        }
        // Neither changed its length meanwhile.
        struct stat ea {
        }, eb {};
        held = held && ::fstat(fa, &ea) == 0 && ::fstat(fb, &eb) == 0 && ea.st_size == sa.st_size
            && eb.st_size == sb.st_size;
        if (fa >= 0)
            ::close(fa);
        if (fb >= 0)
            ::close(fb);
        return held;
    }

    bool taken(const QString &path)
    {
        struct stat st {
        };
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
    }

    // A name no catalogue lies under: a work file's, a journal's, a lock
    // file's or a marker's.
    bool ofTheProgramsOwn(const QString &name)
    {
        return zz::store::workFileWriter(name) || zz::store::isJournalMarkerName(name)
            || name.endsWith(QStringLiteral("-journal")) || name.endsWith(QStringLiteral("-lock"));
    }

    // What a file under a work name whose writer is gone shows it is, by
    // what it holds and by the files beside it.
    struct Leftover
    {
        enum Kind {
            // A work file of an operation that never put it in place: no
            // whole catalogue's header of this version (cut off as it was
            // made, no catalogue, or one of the older format a catalogue
            // beside it holds whole), a new catalogue into which the copy
            // was cut off (no longer than a new one's header, as its journal
            // gives it back or as it is without one), a copy made from a
            // catalogue beside it or from the operation's `catalogue` and
            // changed by nothing since (its stamps tell), or byte for byte a
            // catalogue beside it as that one is now (the previous file kept
            // by a copy, a user's copy): it holds nothing another file does
            // not.
            Work,
            // A whole earlier catalogue: the file a compaction or an upgrade
            // exchanged with its copy and was killed before it gave it the
            // kept name. Told by the catalogues made from it, which name it
            // (their stamps' line), or, for a file of the older format, by
            // that format alone.
            Earlier,
            // Any other catalogue: it may hold what no other file holds.
            Stray,
        } kind
            = Stray;
        bool older = false;
        QStringList madeFrom; // the catalogues made from an earlier one
        // The one it was kept for: `catalogue` where it is one of them, else
        // the only one; empty where several are and none is `catalogue`.
        QString of;
    };

    Leftover judgeLeftover(
        const QDir &dir, const QString &work, const QStringList &entries, const QString &catalogue,
        const QString &replacing)
    {
        namespace j = zz::store::journal;
        Leftover left;
        uint64_t workDev = 0, workIno = 0;
        if (!identityOf(work, workDev, workIno))
            return left;
        // The file the catalogue's name leads to (through a link too).
        struct stat cat {
        };
        const bool hasCatalogue = !catalogue.isEmpty() && ::stat(QFile::encodeName(catalogue).constData(), &cat) == 0;
        const QByteArray head = headOf(work);
        left.older = olderFormat(work);
        // The catalogues beside it, never itself by a second name.
        QStringList beside;
        for (const QString &name : entries) {
            const QString path = dir.absoluteFilePath(name);
            uint64_t dev = 0, ino = 0;
            if (!ofTheProgramsOwn(name) && identityOf(path, dev, ino) && !(dev == workDev && ino == workIno))
                beside << path;
        }
        if (head.size() == j::kHeaderSize) {
            for (const QString &path : beside) {
                const QByteArray other = headOf(path);
                if (other.isEmpty() || !j::copiedFrom(head.constData(), head.size(), other.constData(), other.size()))
                    continue;
                left.madeFrom << QFileInfo(path).fileName();
                uint64_t dev = 0, ino = 0;
                if (hasCatalogue && identityOf(path, dev, ino) && dev == uint64_t(cat.st_dev)
                    && ino == uint64_t(cat.st_ino))
                    left.of = path;
            }
        }
        if (left.of.isEmpty() && left.madeFrom.size() == 1)
            left.of = dir.absoluteFilePath(left.madeFrom.first());
        // A file of the older format no catalogue was made from is an
        // earlier catalogue too (an upgrade killed after its exchange),
        // unless a file beside it (never the name the operation under way
        // replaces) holds every byte of it, whole or cut off: an upgrade
        // killed while it copied the file to keep it.
        if (!left.madeFrom.isEmpty() || left.older) {
            left.kind = Leftover::Earlier;
            if (left.madeFrom.isEmpty())
                for (const QString &path : beside)
                    if (path != replacing && heldWithin(work, path))
                        left.kind = Leftover::Work;
            return left;
        }
        zz::store::CatalogHeader header;
        if (head.size() == j::kHeaderSize)
            header.decode(head.constData());
        struct stat st {
        };
        if (!header.isVersion21()) {
            left.kind = Leftover::Work;
            return left;
        }
        if (::stat(QFile::encodeName(work).constData(), &st) != 0)
            return left;
        int64_t length = int64_t(st.st_size);
        QFile journal(j::pathFor(zz::store::CatalogFile::realPath(work)));
        j::Contents contents;
        if (journal.open(QIODevice::ReadOnly)) {
            const QByteArray jhead = journal.read(j::kHeadSize);
            if (j::parse(jhead.constData(), jhead.size(), contents))
                length = contents.head.oldLength;
        }
        if (length <= zz::store::CatalogHeader::Size) {
            left.kind = Leftover::Work;
            return left;
        }
        QStringList sources = beside;
        if (!catalogue.isEmpty() && !sources.contains(catalogue))
            sources.prepend(catalogue);
        const uint32_t line = j::stampLine(head.constData(), head.size());
        for (const QString &source : sources) {
            uint64_t dev = 0, ino = 0;
            const QByteArray from = identityOf(source, dev, ino) && !(dev == workDev && ino == workIno)
                ? headOf(source)
                : QByteArray();
            if (from.isEmpty())
                continue;
            // A copy of a catalogue as it was: the same line and stamp, its
            // bytes read through only where the stamps say so.
            if (j::copyAsMade(from.constData(), from.size(), head.constData(), head.size())
                || (line != 0 && j::stampLine(from.constData(), from.size()) == line
                    && j::stampCount(head.constData(), head.size()) == j::stampCount(from.constData(), from.size())
                    && heldWithin(work, source))) {
                left.kind = Leftover::Work;
                return left;
            }
        }
        return left;
    }

    // A whole earlier catalogue (`left`) under the work name `work`, moved,
    // never over another file, to the kept name of the catalogue it was kept
    // for (not when that is `replacing`, which the operation under way is
    // about to replace), else to the first free name after it: what the
    // user is to be told, or empty when it stays where it is.
    QString keepEarlierCatalogue(const QDir &dir, const QString &work, const Leftover &left, const QString &replacing)
    {
        const bool older = left.older;
        const QStringList &madeFrom = left.madeFrom;
        const QString &of = left.of;
        const QString ext = older ? QStringLiteral("v11") : QStringLiteral("bak");
        const QString first = of.isEmpty() ? dir.absoluteFilePath(QStringLiteral("Recovered catalog.") + ext)
                                           : keptName(of, ext);
        for (int n = 1; n < 1000; ++n) {
            const QString name = n == 1 ? first : first + QStringLiteral("-%1").arg(n);
            if (name == replacing || taken(name))
                continue;
            if (::renameat2(AT_FDCWD, QFile::encodeName(work).constData(), AT_FDCWD,
                    QFile::encodeName(name).constData(), RENAME_NOREPLACE)
                != 0) {
                if (errno == EEXIST)
                    continue;
                return {}; // it stays under the work name
            }
            if (const int folder = ::open(QFile::encodeName(dir.absolutePath()).constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                folder >= 0) {
                ::fsync(folder);
                ::close(folder);
            }
            const QString what = older ? QStringLiteral("upgrade") : QStringLiteral("compaction");
            const QString workName = QFileInfo(work).fileName();
            if (madeFrom.isEmpty())
                return QStringLiteral("A file of the older format was found under the work name %1, left by an "
                                      "upgrade that was cut off. It may hold what the upgrade could not carry over, "
                                      "so it was kept as %2.")
                    .arg(workName, name);
            if (of.isEmpty())
                return QStringLiteral("An earlier %1 was cut off before it kept the previous catalog under its "
                                      "kept name. That catalog, found under the work name %2, was kept as %3: the "
                                      "catalogs %4 were each made from it, and nothing tells for which of them it "
                                      "was kept.")
                    .arg(what, workName, name, madeFrom.join(QStringLiteral(", ")));
            const QString earlier = QStringLiteral("An earlier %1 of %2 was cut off before it kept the previous "
                                                   "catalog as %3")
                                        .arg(what, QFileInfo(of).fileName(),
                                            name == first ? name : QFileInfo(first).fileName());
            if (name == first)
                return earlier
                    + QStringLiteral(". That catalog, found under the work name %1, now has that name.").arg(workName);
            // Why the kept name was passed over: the operation under way
            // puts a file of its own there, or another file is there.
            const QString why = first == replacing ? QStringLiteral("this operation puts another file under that name")
                                                   : QStringLiteral("that name is taken");
            return earlier
                + QStringLiteral(", and %1. That catalog, found under the work name %2, was kept as %3.")
                      .arg(why, workName, name);
        }
        return {};
    }
} // namespace

void clearLeftovers(
    const QString &folder, const QString &alsoNamed, const QString &catalogue, const QString &replacing)
{
    IFileOps &ops = fileOps();
    const QDir dir(folder);
    const QStringList entries
        = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList kept, strays;
    for (const QString &name : entries) {
        const std::optional<zz::store::WorkWriter> writer = zz::store::workFileWriter(name);
        const bool oldFixed = !alsoNamed.isEmpty() && name == alsoNamed;
        if (!writer && !oldFixed)
            continue;
        const QString path = dir.absoluteFilePath(name);
        uint64_t dev = 0, ino = 0;
        if (!identityOf(path, dev, ino))
            continue; // a folder or a link by that name is nobody's work file
        const zz::store::WorkWriter byName = writer.value_or(zz::store::WorkWriter::Unknown);
        if (byName == zz::store::WorkWriter::Alive)
            continue;
        bool elsewhere = false;
        QString lockFile;
        zz::store::Held why = zz::store::Held::None;
        const std::shared_ptr<zz::store::WriterLock> lock
            = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(path), elsewhere, &lockFile, &why);
        // Its writer's lock was free: nobody writes it. Where no lock tells,
        // only its name can.
        const bool lockTells = lock && !lock->byLockFile();
        const bool noLockTells
            = !lockTells && (lock || (elsewhere && why == zz::store::Held::ForChanges && !lockFile.isEmpty()));
        const bool gone = lockTells || (noLockTells && byName == zz::store::WorkWriter::Gone);
        uint64_t devNow = 0, inoNow = 0;
        if ((!gone && !noLockTells) || !identityOf(path, devNow, inoNow) || devNow != dev || inoNow != ino)
            continue;
        // A whole earlier catalogue is never removed: it takes its kept
        // name, or stays. Only what shows it is a work file goes; any other
        // catalogue under a work name stays, with its journal, and is told,
        // also where nothing tells whether its writer is gone.
        const Leftover left = judgeLeftover(dir, path, entries, catalogue, replacing);
        if (left.kind == Leftover::Stray) {
            strays << path;
            continue;
        }
        if (!gone)
            continue;
        // A journal beside the name goes only with the file it is the
        // change of, as that file goes; one that stays (another file's, one
        // nothing tells, or of this file living on under another name)
        // keeps the file where it lies too, so that its owner finds it
        // beside that file as ever. An earlier catalogue with a journal
        // beside it stays where it lies, with it.
        using Beside = zz::store::CatalogFile::JournalBeside;
        if (left.kind == Leftover::Earlier
                ? zz::store::CatalogFile::journalOfDiscarded(path, false) != Beside::Nothing
                : !zz::store::CatalogFile::discardWorkFileJournal(path))
            continue;
        const QString note
            = left.kind == Leftover::Earlier ? keepEarlierCatalogue(dir, path, left, replacing) : QString();
        if (left.kind == Leftover::Earlier && note.isEmpty())
            continue;
        if (!note.isEmpty()) {
            kept << note;
        } else if (!ops.remove(path)) {
            // One that cannot be removed (another user's, a folder under
            // its lock file's name) keeps nobody's work out: new work files
            // take names of their own. It stays, and the operation goes on.
            continue;
        }
        // The lock file a killed writer left goes last: one this look made
        // goes with its lock.
        if (!lock)
            ops.remove(lockFile);
    }
    for (const QString &note : kept)
        basMsgBox::uMsgBox(note, zz::OkOnly, 10);
    // One box for all: where each lies and what the user can do.
    if (!strays.isEmpty())
        basMsgBox::uMsgBox(QStringLiteral("Under the name of a work file lies a catalog that does not show it is "
                                          "an operation's work file, left as it is with the journal of any change of it that was cut off "
                                          "(a compaction or an upgrade cut off leaves the previous catalog so): %1. "
                                          "To keep it, open it where it lies with File > Open and save it under a "
                                          "name of your own with File > Save As; otherwise delete it.")
                               .arg(strays.join(QStringLiteral("; "))),
            zz::OkOnly, 10);
}

QString keptName(const QString &fileName, const QString &ext)
{
    const QString kept = basApiFile::FileChangeExt(fileName, ext);
    return kept == fileName ? fileName + QLatin1Char('.') + ext : kept;
}

QString keepDamagedCopy(const QString &path)
{
    // Never waiting on what another program put under the name since (a
    // FIFO no program writes).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int openError = errno;
    if (fd < 0)
        zz::store::throwFileError(openError, QStringLiteral("keepDamagedCopy.open"), path);
    struct stat st {
    };
    QFile source;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (!source.isOpen())
            ::close(fd);
        throw ZError(zz::err::PathFileAccess,
            QStringLiteral("Cannot read %1 to keep a copy: it is not a plain file").arg(path));
    }
    // The copy is the user's only one of the damaged file once the recovery
    // replaces it: every failure of the disk here is its refusal, told of
    // the copy by what it is.
    const QString shown = QStringLiteral("The copy of the damaged catalog %1").arg(path);
    const QString first = keptName(path, QStringLiteral("damaged"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? first : first + QStringLiteral("-%1").arg(n);
        QFile copy(name);
        // NewOnly: a name in use (an earlier copy) is passed over, never opened.
        errno = 0;
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const int why = errno != 0 ? errno : EIO;
            if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
                continue;
            zz::store::throwFileError(why, QStringLiteral("keepDamagedCopy.create"), name, shown);
        }
        source.seek(0);
        qint64 copied = 0;
        int writeError = 0;
        for (;;) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty())
                break;
            errno = 0;
            if (copy.write(chunk) != chunk.size()) {
                writeError = errno != 0 ? errno : EIO;
                break;
            }
            copied += chunk.size();
        }
        const bool sourceRead = source.error() == QFileDevice::NoError;
        const bool read = sourceRead && (writeError != 0 || copied == source.size());
        errno = 0;
        if (writeError == 0 && !copy.flush())
            writeError = errno != 0 ? errno : EIO;
        errno = 0;
        if (writeError == 0 && read && ::fsync(copy.handle()) != 0)
            writeError = errno != 0 ? errno : EIO;
        copy.close();
        // Kept only once the disk confirms its name too: a copy a power cut
        // may still undo is no copy to replace the damaged file by.
        errno = 0;
        const bool named = writeError == 0 && read && fileOps().syncDir(QFileInfo(name).absolutePath());
        const int namingError = errno != 0 ? errno : EIO;
        if (named)
            return name;
        const QString readWords = source.errorString();
        QFile::remove(name);
        if (writeError != 0)
            zz::store::throwFileError(writeError, QStringLiteral("keepDamagedCopy"), name, shown);
        if (!sourceRead)
            zz::store::throwRefused(zz::store::Refused::FileCall, zz::err::DeviceIO,
                { path, readWords, QStringLiteral("read") }, QStringLiteral("keepDamagedCopy.read"));
        if (!read)
            throw ZError(zz::err::DeviceIO,
                QStringLiteral("Cannot copy %1 to %2: its length changed while it was copied").arg(path, name));
        zz::store::throwRefused(zz::store::Refused::FileCall, zz::errnoToNumber(namingError),
            { name,
                QStringLiteral("the disk did not confirm that it will last a power cut (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(namingError))),
                QStringLiteral("made"), shown },
            QStringLiteral("keepDamagedCopy"));
    }
    throw ZError(zz::err::FileAlreadyExists, QStringLiteral("No free name for a copy of %1").arg(path));
}

namespace
{
    // The file at `path` as a look tells it: the entry itself, never a file
    // a link there leads to, and nothing there but a regular file.
    zz::store::CatalogProbe lookAtEntry(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return {};
        zz::store::CatalogProbe probe = zz::store::probeCatalogue(fd, true);
        ::close(fd);
        return probe;
    }

    // Whether `now` is the file a copy read, in the state it read
    // (`read`): another window's opening date apart, nothing was written.
    bool isTheFileRead(const zz::store::CatalogProbe &read, const zz::store::CatalogProbe &now)
    {
        using zz::store::CatalogChange;
        if (!read.exists || !now.exists || read.dev != now.dev || read.ino != now.ino)
            return false;
        switch (zz::store::changeBetween(read, now)) {
        case CatalogChange::Same:
        case CatalogChange::Unsure: // nothing tells of a write
        case CatalogChange::Light:
            return true;
        default:
            return false;
        }
    }

    // Whether two looks found the same file in the same state; its change
    // time apart, which a rename moves.
    bool sameLook(const zz::store::CatalogProbe &a, const zz::store::CatalogProbe &b)
    {
        return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtimeNs == b.mtimeNs
            && a.headerRead && b.headerRead && a.header == b.header && !b.beingChanged;
    }

    // A full disk, a quota, or a size limit (EFBIG).
    bool noRoom(int e) { return zz::errnoToNumber(e) == zz::err::DiskFull; }
    QString roomMissing(int e)
    {
        return e == EFBIG ? QStringLiteral("size limit") : e == EDQUOT ? QStringLiteral("quota") : QString();
    }

    // The name `kept` that the previous file of `target` is to take is a
    // target like `target` itself: the file under it is replaced only when
    // no window, of this process or another, holds it for changes, checked
    // as a backup checks its target. The lock returned keeps every other
    // window out of it until the name is given to the previous file. Null
    // when nothing is there to hold (or only a link, which is replaced and
    // not the file it leads to, or the previous file itself by a second
    // name). Throws a refusal naming the held file.
    std::shared_ptr<zz::store::WriterLock> holdKeptName(const QString &target, const QString &kept)
    {
        struct stat st {
        };
        if (::lstat(QFile::encodeName(kept).constData(), &st) != 0 || S_ISLNK(st.st_mode))
            return nullptr;
        if (!S_ISREG(st.st_mode))
            zz::store::throwRefused(zz::store::Refused::KeptNameNotAFile, zz::err::PathFileAccess, { target, kept },
                QStringLiteral("installWorkFile"));
        uint64_t dev = 0, ino = 0;
        if (identityOf(target, dev, ino) && dev == uint64_t(st.st_dev) && ino == uint64_t(st.st_ino))
            return nullptr;
        bool elsewhere = false;
        QString lockFile;
        zz::store::Held why = zz::store::Held::None;
        std::shared_ptr<zz::store::WriterLock> lock
            = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(kept), elsewhere, &lockFile, &why);
        // A lock this process already had (use beyond the one given here):
        // one of its own windows holds the file.
        if (lock && lock.use_count() > 1)
            elsewhere = true;
        if (!elsewhere)
            return lock;
        if (why == zz::store::Held::SecondName)
            zz::store::throwHeld(zz::store::Held::SecondNameTarget, kept, QStringLiteral("installWorkFile"), lockFile);
        if (why == zz::store::Held::LockFileUnreadable)
            zz::store::throwHeld(why, kept, QStringLiteral("installWorkFile"), lockFile);
        zz::store::throwRefused(zz::store::Refused::KeptNameHeld, zz::err::PathFileAccess,
            { target, kept, lockFile }, QStringLiteral("installWorkFile"));
    }
} // namespace

QString installWorkFile(
    WorkFile &workFile, const QString &target, const QString &kept, const zz::store::CatalogProbe *read)
{
    IFileOps &ops = fileOps();
    const QString work = workFile.path();
    // Every error of a file call here is a refusal in the system's words,
    // naming the file the user knows: the target, never the work file.
    const auto refuseCall = [&](int why, const QString &file, const QString &what) {
        zz::store::throwRefused(zz::store::Refused::FileCall, zz::errnoToNumber(why),
            { file, QString::fromLocal8Bit(std::strerror(why)), what }, QStringLiteral("installWorkFile"));
    };
    const auto refuseKeep = [&](int why) {
        if (noRoom(why))
            zz::store::throwRefused(zz::store::Refused::NoRoomToKeep, zz::err::DiskFull,
                { target, kept, roomMissing(why) }, QStringLiteral("installWorkFile"));
        refuseCall(why, target, QStringLiteral("kept as %1").arg(kept));
    };
    // Another program removed a work file or put another under its name.
    const auto refuseNotOurs = [&](const WorkFile &w) {
        zz::store::throwRefused(zz::store::Refused::Overwritten, zz::err::PathFileAccess,
            { w.path(), QString(), w.shownAs().isEmpty() ? target : w.shownAs() },
            QStringLiteral("installWorkFile"));
    };
    const auto errnoNow = [] { return errno != 0 ? errno : EIO; };
    // Replaced or written since it was read: nothing is put in its place, and
    // as after any other refusal of that program's writing, this process
    // writes that file no more until it is opened again.
    const auto refuseReplaced = [&] {
        const zz::ZError replaced = zz::store::refusal(zz::store::Refused::Overwritten,
            zz::err::PathFileAccess, { target }, QStringLiteral("installWorkFile"));
        zz::store::CatalogFile::refuseChangesFromNowOn(target, replaced);
        throw replaced;
    };
    // Never in the place of a catalogue another window is changing; the
    // new file is locked (since it was made) before it takes the name, so
    // that no other window gets in between.
    std::shared_ptr<zz::store::WriterLock> oldLock;
    const std::shared_ptr<zz::store::WriterLock> newLock = workFile.lock();
    if (ops.exists(target)) {
        bool elsewhere = false;
        QString lockFile;
        zz::store::Held why = zz::store::Held::None;
        oldLock = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(target), elsewhere, &lockFile, &why);
        // Another window holds the target (it may have opened it while the
        // copy was made), or no lock could keep one out of it: a refusal,
        // worded as such, never an error with a log to send.
        if (elsewhere)
            zz::store::throwHeld(why == zz::store::Held::SecondName ? zz::store::Held::SecondNameTarget : why,
                target, QStringLiteral("installWorkFile"), lockFile);
    }
    // The replacement keeps the access rights the user gave the file.
    if (ops.exists(target))
        QFile::setPermissions(work, QFileInfo(target).permissions());
    if (!ops.sync(work)) {
        const int why = errno != 0 ? errno : EIO;
        // Not for want of a file that another program removed.
        if (!workFile.isOurs())
            refuseNotOurs(workFile);
        // A full disk met only now, when the work file's blocks are written,
        // or any other error of the disk: a refusal in its own words, which
        // name the work file as the user knows it.
        zz::store::throwFileError(why, QStringLiteral("installWorkFile"), work);
    }
    // Synced, it is read back: put in place only as this operation left it,
    // never cut or written over by another program after its last write.
    if (!zz::store::CatalogFile::asLeftHere(newLock))
        zz::store::throwRefused(zz::store::Refused::Overwritten, zz::err::PathFileAccess,
            { work, QString(), workFile.shownAs().isEmpty() ? target : workFile.shownAs() },
            QStringLiteral("installWorkFile"));
    // The kept name is replaced only as the target is: never under a window.
    // Held from here to its rename (where locks fail, by a lock file, which
    // a kill in between leaves for the user to remove as its refusal says).
    const std::shared_ptr<zz::store::WriterLock> keptLock
        = !kept.isEmpty() && ops.exists(target) ? holdKeptName(target, kept) : nullptr;
    // A copy takes the place of the file it was read from, never of one
    // another program put under the name (or wrote) meanwhile, as sync
    // tools do while a large file is synced.
    zz::store::CatalogProbe before;
    if (read) {
        before = lookAtEntry(target);
        if (!isTheFileRead(*read, before))
            refuseReplaced();
    }
    // Where a lock file keeps the writer's place, the one of the name names
    // the new file before the new file takes the name, and the work file's
    // goes: a kill at any step leaves no lock file naming a file it does
    // not keep, only the name's for the user to remove as told. Given back
    // when the new file does not take the name after all.
    // Where the name's lock file is no longer the one the window made (the
    // user removed it, and another window's, or something another program
    // put there, stands in its place), the name is kept for someone else:
    // nothing is put under it.
    const auto handOver = [&] {
        if (newLock && oldLock && !newLock->inheritLockFile(*oldLock))
            zz::store::throwHeld(zz::store::Held::ForChanges, target, QStringLiteral("installWorkFile"),
                zz::store::WriterLock::lockFileFor(zz::store::CatalogFile::realPath(target)));
    };
    // The lock file the hand-over rewrote is this process's: given back, or
    // left naming the new file when another program took even that.
    const auto handBack = [&] {
        if (newLock && oldLock)
            (void)oldLock->inheritLockFile(*newLock);
    };
    const auto ensureOurs = [&] {
        // Only the file this operation wrote is put in place.
        if (!workFile.isOurs())
            refuseNotOurs(workFile);
    };
    bool exchanged = false;
    if (!kept.isEmpty() && ops.exists(target)) {
        ensureOurs();
        // The two names change places in one step: the name holds the new
        // file, and the previous one keeps its blocks under the work name
        // until it takes the kept name. Nothing is copied, and no moment
        // leaves the name empty or a file with two names.
        handOver();
        exchanged = ops.exchange(work, target);
        const int why = errno;
        if (!exchanged) {
            handBack();
            if (why != EINVAL && why != ENOSYS)
                refuseCall(why != 0 ? why : EIO, target, QStringLiteral("replaced"));
        }
    }
    if (exchanged) {
        // Everything after the exchange is undone by exchanging back.
        const auto undo = [&] {
            if (!ops.exchange(work, target)) {
                const int why = errno;
                // The name keeps the new file, whole; the file it held lies
                // under the work name, which is then nobody's to remove.
                zz::catalogueReplaced(target, newLock);
                zz::store::throwRefused(zz::store::Refused::NotGivenBack, zz::errnoToNumber(why != 0 ? why : EIO),
                    { target, work, QString::fromLocal8Bit(std::strerror(why != 0 ? why : EIO)) },
                    QStringLiteral("installWorkFile"));
            }
            handBack();
        };
        // The file that left the name is the one read: checked after the
        // exchange, so that nothing comes between the check and the step.
        const zz::store::CatalogProbe left = lookAtEntry(work);
        if (read && !sameLook(before, left)) {
            undo();
            refuseReplaced();
        }
        // Only the file this operation wrote takes the name: another
        // program's put under the work name just before the step is given
        // its name back.
        if (!workFile.isAt(target)) {
            undo();
            refuseNotOurs(workFile);
        }
        // A journal beside the name stays where it lies, never removed here:
        // it may hold the change cut off of a catalogue renamed away, or of
        // the file that leaves the name (kept under the kept name), and each
        // finds it there by its marker. Whose it is, the next opening of each
        // file says, the file put here as any other.
        // A kept name that is already the previous file's second name (an
        // earlier build's, killed between its steps) keeps it alone.
        uint64_t keptDev = 0, keptIno = 0;
        const bool keptAlready
            = left.exists && identityOf(kept, keptDev, keptIno) && keptDev == left.dev && keptIno == left.ino;
        errno = 0;
        if (keptAlready ? !ops.remove(work) : !ops.rename(work, kept)) {
            const int why = errnoNow();
            undo();
            refuseKeep(why);
        }
    } else {
        // Nothing is kept for a work file that is no longer this operation's.
        ensureOurs();
        // Where names cannot be exchanged (some network and user-space file
        // systems), the previous file is kept by a copy of its own, put
        // under the kept name in one step: a clone where the file system
        // shares blocks.
        if (!kept.isEmpty() && ops.exists(target)) {
            WorkFile keptWork(QFileInfo(target).absolutePath(),
                QStringLiteral("The copy that keeps %1 as %2").arg(target, kept));
            QFile::setPermissions(keptWork.path(), QFileInfo(target).permissions());
            errno = 0;
            if (!ops.keep(target, keptWork.path()))
                refuseKeep(errnoNow());
            if (read && !isTheFileRead(*read, lookAtEntry(target)))
                refuseReplaced();
            if (!keptWork.isOurs())
                refuseNotOurs(keptWork);
            errno = 0;
            if (!ops.rename(keptWork.path(), kept))
                refuseKeep(errnoNow());
            keptWork.installed();
        }
        // A journal beside the name stays where it lies, as after an
        // exchange.
        ensureOurs();
        if (read && !isTheFileRead(*read, lookAtEntry(target)))
            refuseReplaced();
        handOver();
        const bool replacing = ops.exists(target);
        errno = 0;
        if (!ops.rename(work, target)) {
            const int why = errnoNow();
            handBack();
            refuseCall(why, target, replacing ? QStringLiteral("replaced") : QStringLiteral("made"));
        }
    }
    workFile.installed();
    zz::catalogueReplaced(target, newLock);
    // The renames are done and stay done; only whether they last a power
    // cut is the disk's to confirm, and its answer is told, never "done".
    errno = 0;
    if (!ops.syncDir(QFileInfo(target).absolutePath()))
        return QString::fromLocal8Bit(std::strerror(errnoNow()));
    return QString();
}

void rethrowForWorkFile(const QString &work)
{
    try {
        throw;
    } catch (const zz::ZError &e) {
        if (zz::store::refusedReason(e) != zz::store::Refused::WrittenNotDurable || e.paths().value(0) != work)
            throw;
        zz::store::throwRefused(zz::store::Refused::FileCall, e.number(),
            { work, e.paths().value(1), QStringLiteral("written"), zz::store::shownAs(work) },
            QStringLiteral("rethrowForWorkFile"));
    }
}

QString notConfirmedText(const QString &done, const QString &why)
{
    return QStringLiteral("%1, but the disk did not confirm that it will last a power cut (%2): a power cut soon "
                          "may still undo it. Check the disk.")
        .arg(done, why);
}

void startAfresh(const QString &target)
{
    if (!fileOps().exists(target))
        return;
    // Its journal first, while the file still holds what tells whose it is;
    // one that is not this file's own keeps the file as it is.
    if (zz::store::CatalogFile::journalOfDiscarded(target, true) == zz::store::CatalogFile::JournalBeside::Stays)
        throw ZError(zz::err::PathFileAccess,
            QStringLiteral("Cannot empty %1: the journal %2 beside it may hold a change of another catalogue, "
                           "which that catalogue's next opening undoes")
                .arg(target, zz::store::journal::pathFor(zz::store::CatalogFile::realPath(target))));
    if (::truncate(QFile::encodeName(target).constData(), 0) != 0)
        throw ZError(zz::errnoToNumber(errno),
            QStringLiteral("Cannot empty %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    zz::store::CatalogFile::emptiedHere(target);
}

void refuseWhileJournalCannotBeApplied(const QString &catalogue)
{
    const QString journal = zz::store::CatalogFile::newerJournalBeside(catalogue);
    if (!journal.isEmpty())
        zz::store::throwRefused(zz::store::Refused::JournalNewerCopy, zz::err::PathFileAccess, { catalogue, journal },
            QStringLiteral("refuseWhileJournalCannotBeApplied"));
}

void refuseUnlessStillNamed(const QString &current)
{
    zz::store::CatalogFile::refuseIfNameLeft(current, QStringLiteral("refuseUnlessStillNamed"));
}

QString compactCatalogue(const QString &current, bool &changed, QString *unconfirmed)
{
    // A compaction is a change: refused as every change of the window is
    // once one met another program's cut, move or overwrite, and never made
    // of that program's bytes.
    zz::store::CatalogFile::refuseIfOverwritten(current);
    zz::store::CatalogFile::refuseIfRefused(current);
    // Another file put under the name before this is told as the copy's
    // check would tell it, so the window takes that file just the same.
    refuseUnlessStillNamed(current);
    // A catalogue opened through a symbolic link is compacted where its file
    // lies, as its journal does: the link stays a link to it.
    const QString file = QFileInfo(current).isSymLink() ? zz::store::CatalogFile::realPath(current) : current;
    const QString folder = QFileInfo(file).absolutePath();
    clearLeftovers(folder, QString(), file, keptName(file, QStringLiteral("bak")));
    WorkFile work(folder, QStringLiteral("The compacted copy of %1").arg(current));
    zz::store::CatalogProbe read;
    auto moves = std::make_shared<zz::store::RecordMoves>();
    const QString source = basBackup::CreateNewDataFiles(work.path(), &changed, &read, moves.get());
    if (!source.isEmpty()) {
        refuseUnlessStillNamed(file);
        refuseWhileJournalCannotBeApplied(file);
        const QString why = installWorkFile(work, file, keptName(file, QStringLiteral("bak")), &read);
        if (unconfirmed)
            *unconfirmed = why;
        // Whatever holds ids of the file read (every view of the window,
        // shown or not, a command held) finds its records through this.
        moves->path = current;
        moves->read = read;
        moves->written = zz::store::probeCatalogue(current, true);
        moves->seal();
        zz::store::publishMoves(std::move(moves));
    }
    return source;
}

void notify(bool &switchValue, const QString &switchName, const QString &text)
{
    if (!switchValue)
        return;
    bool check = false;
    basMsgBox::uMsgBox(text, zz::OkOnly, zz::DontShowAgainCaption, check, 14);
    if (check) {
        switchValue = false;
        basCommon::SetSwitchInReg(switchName, false);
    }
}

std::vector<int32_t> mediumIds(classData &source)
{
    std::vector<int32_t> ids;
    for (classCd &cd = source.GetCdFirst(); !cd.isEof(); source.GetCdNext())
        ids.push_back(cd.GetCdId());
    return ids;
}

} // namespace zz::maint::detail
