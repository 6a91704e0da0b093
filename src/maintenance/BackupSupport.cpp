#include "maintenance/BackupSupport.h"

#include "maintenance/MaintenanceHost.h"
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
#include "store/CatalogFile.h"
#include "store/Records.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClassesText.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cstring>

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
void appendFile(ClassFile &sf, classDir &dd, int64_t &bytes)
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
}
} // namespace

int32_t copyMedium(classData &source, classData &target, int32_t srcCdId, int32_t category)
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
        basClasses::recDirAppend(target, dt);
        classDir &dd = target.GetCdGoto(0).GetDirGoto(0);
        dd.updateDirSize(dt.Size, dt.CountOfDirs, dt.CountOfFiles, dt.CountOfFilesDirect);
        dd.GetFileAppendStart();
        for (ClassFile &sf = sd.GetFileFirst(); !sf.isEof(); sd.GetFileNext()) {
            if (sf.record().FirstZipId == 0) {
                appendFile(sf, dd, textBytes);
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

QString workFileBeside(const QString &target, const QString &name)
{
    const QString work = QFileInfo(target).absoluteDir().filePath(name);
    return sameFile(work, target) ? target + QStringLiteral(".~~~") : work;
}

void removeStale(const QString &work)
{
    IFileOps &ops = fileOps();
    if (ops.exists(work) && !ops.remove(work))
        throw ZError(
            zz::err::PermissionDenied, QStringLiteral("Cannot delete the old work file %1").arg(work));
    zz::store::CatalogFile::removeJournal(work);
    // Where the file system keeps no locks, the work file's lock file stays
    // beside it when the operation is killed; it is the operation's own as
    // the work file is, and would keep every later one out.
    const QString lockFile = zz::store::WriterLock::lockFileFor(zz::store::CatalogFile::realPath(work));
    if (ops.exists(lockFile) && !ops.remove(lockFile))
        throw ZError(
            zz::err::PermissionDenied, QStringLiteral("Cannot delete the old work file's lock file %1").arg(lockFile));
}

QString keptName(const QString &fileName, const QString &ext)
{
    const QString kept = basApiFile::FileChangeExt(fileName, ext);
    return kept == fileName ? fileName + QLatin1Char('.') + ext : kept;
}

QString keepDamagedCopy(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw ZError(zz::err::PathFileAccess,
            QStringLiteral("Cannot read %1 to keep a copy: %2").arg(path, source.errorString()));
    const QString first = keptName(path, QStringLiteral("damaged"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? first : first + QStringLiteral("-%1").arg(n);
        QFile copy(name);
        // NewOnly: a name in use (an earlier copy) is passed over, never opened.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
                continue;
            throw ZError(zz::err::PathFileAccess,
                QStringLiteral("Cannot create %1: %2").arg(name, copy.errorString()));
        }
        source.seek(0);
        qint64 copied = 0;
        bool ok = true;
        while (ok) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty())
                break;
            ok = copy.write(chunk) == chunk.size();
            copied += chunk.size();
        }
        ok = ok && source.error() == QFileDevice::NoError && copied == source.size() && copy.flush()
            && ::fsync(copy.handle()) == 0;
        copy.close();
        if (!ok) {
            const QString reason = copy.errorString();
            QFile::remove(name);
            throw ZError(zz::err::DeviceIO, QStringLiteral("Cannot copy %1 to %2: %3").arg(path, name, reason));
        }
        fileOps().syncDir(QFileInfo(name).absolutePath());
        return name;
    }
    throw ZError(zz::err::FileAlreadyExists, QStringLiteral("No free name for a copy of %1").arg(path));
}

void installWorkFile(const QString &work, const QString &target, const QString &kept)
{
    IFileOps &ops = fileOps();
    bool keptMade = false;
    const auto fail = [&](int32_t number, const QString &text) {
        ops.remove(work);
        // A second name of the unchanged file would share its later edits.
        if (keptMade)
            ops.remove(kept);
        throw ZError(number, text + QStringLiteral("; %1 is unchanged").arg(target));
    };
    // Never in the place of a catalogue another window is changing; the
    // new file is locked before it takes the name, so that no other window
    // gets in between.
    std::shared_ptr<zz::store::WriterLock> oldLock, newLock;
    if (ops.exists(target)) {
        bool elsewhere = false;
        QString lockFile;
        zz::store::Held why = zz::store::Held::None;
        oldLock = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(target), elsewhere, &lockFile, &why);
        // Another window holds the target (it may have opened it while the
        // copy was made), or no lock could keep one out of it: a refusal,
        // worded as such, never an error with a log to send.
        if (elsewhere) {
            ops.remove(work);
            zz::store::throwHeld(why, target, QStringLiteral("installWorkFile"), lockFile);
        }
        newLock = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(work), elsewhere, &lockFile, &why);
        // Another window's operation in this folder removed ours as a stale
        // work file and writes its own under the name: that one is never
        // put in the target's place.
        if (elsewhere)
            zz::store::throwHeld(why, work, QStringLiteral("installWorkFile"), lockFile);
    }
    // The replacement keeps the access rights the user gave the file.
    if (ops.exists(target))
        QFile::setPermissions(work, QFileInfo(target).permissions());
    if (!ops.sync(work))
        fail(zz::err::DeviceIO, QStringLiteral("The new file %1 could not be written to the disk").arg(work));
    // The previous file gets its second name first, so that the catalogue's
    // own name never stands empty; the rename below replaces it in one step.
    if (!kept.isEmpty() && ops.exists(target)) {
        if (ops.exists(kept) && !ops.remove(kept))
            fail(zz::err::PermissionDenied, QStringLiteral("Cannot delete %1").arg(kept));
        if (!ops.keep(target, kept))
            fail(zz::err::PathFileAccess, QStringLiteral("Cannot keep %1 as %2").arg(target, kept));
        keptMade = true;
    }
    // A journal left beside the old file was written for it, never for
    // this one.
    zz::store::CatalogFile::removeJournal(target);
    if (!ops.rename(work, target))
        fail(zz::err::PathFileAccess, QStringLiteral("Cannot rename %1 to %2").arg(work, target));
    // Where a lock file keeps the writer's place, the one of the name goes
    // on keeping it, now for the new file.
    if (newLock && oldLock)
        newLock->inheritLockFile(*oldLock);
    zz::catalogueReplaced(target, std::move(newLock));
    ops.syncDir(QFileInfo(target).absolutePath()); // the renames are done; durability only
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
