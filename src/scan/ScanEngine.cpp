#include "scan/ScanEngine.h"

#include "platform/OleTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/TextCodec.h"
#include "platform/ZError.h"
#include "scan/AutorunIcon.h"
#include "scan/FolderReadAhead.h"
#include "scan/ScanServices.h"
#include "scan/cZip.h"
#include "scan/clsID3.h"
#include "shellbase/basCommonText.h"
#include "store/ExtraParts.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>

#include <fcntl.h>

namespace zz
{
// lScanInProgress is defined with the other program-wide values (shellbase).
scan::AudioCdInfoValues AudioCdInfo;
} // namespace zz

namespace zz::scan
{

namespace
{

    const QString kAudioIcon = QStringLiteral("i_0012");
    const QChar kNameBackslash(0xFF3C);
    const QChar kKeySep(0x01);

    // The error in flight as the runtime error the callers expect, with a new source.
    [[noreturn]] void rethrowAs(const QString &source)
    {
        try {
            throw;
        } catch (const ZError &e) {
            ZError copy(e);
            copy.setSource(source);
            throw copy;
        } catch (const std::bad_alloc &) {
            throw ZError(err::OutOfMemory, QStringLiteral("Out of memory"), source);
        } catch (const std::exception &e) {
            throw ZError(51, QString::fromLocal8Bit(e.what()), source);
        }
    }

    // Logs the error in flight under the procedure's name.
    void logInFlight(const QString &procedure, int action)
    {
        try {
            throw;
        } catch (const std::exception &e) {
            logError(procedure, e, action);
        } catch (...) {
            logError(procedure, ZError(51, QStringLiteral("Internal error")), action);
        }
    }

    // Blanks only, as the runtime's Trim.
    QString trimBlanks(const QString &s)
    {
        qsizetype b = 0, e = s.size();
        while (b < e && s[b] == QLatin1Char(' '))
            ++b;
        while (e > b && s[e - 1] == QLatin1Char(' '))
            --e;
        return s.mid(b, e - b);
    }

    QString fileExtension(const QString &name)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || dot == name.size() - 1)
            return QString();
        return name.mid(dot + 1).toLower();
    }

    QString mergePathFile(const QString &folder, const QString &name)
    {
        if (folder.isEmpty())
            return name;
        return folder.endsWith(QLatin1Char('\\')) ? folder + name : folder + QLatin1Char('\\') + name;
    }

    QString defaultCdIconKey(int32_t mediaType)
    {
        return zz::store::icons().GetDefaultCdIconKey(mediaType);
    }

    // The date a folder or file gets when its time has none: the date a
    // scan stores for a folder it cannot read the time of.
    constexpr double kUnknownDate = 0;

    // The local date and time, as oleDateFromUnix makes it.
    double oleDateWithOffset(int64_t seconds, int64_t offset)
    {
        const int64_t local = seconds + offset;
        const int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        return oleDateFromParts(day + 25569, local - day * 86400);
    }

    // The folder as it exists, without a trailing "/" (the root stays "/");
    // empty when it is no directory.
    QString normalizeDirName(const QString &path)
    {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return QString();
        QString p = path;
        while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        return p;
    }

} // namespace

ScanEngine::ScanEngine(IScanCatalog &catalog, IScanVolume &volume)
    : m_catalog(catalog)
    , m_volume(volume)
{
}

ScanEngine::~ScanEngine() = default;

int ScanEngine::readersFor(const QString &base, int32_t driveType) const
{
    if (m_readThreads >= 0)
        return m_readThreads;
    // A disc's head and a network's round trips serve one request at a time
    // best; several readers would only make them seek and queue.
    if (driveType == 4 || driveType == 5 || readsOneAtATime(QFile::encodeName(base)))
        return 0;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 2 ? int(std::min(4u, cores - 1)) : 0;
}

QString ScanEngine::storedPatternList(const QString &list)
{
    QString s = list + QLatin1Char(';');
    while (s.contains(QLatin1String(" ;")))
        s.replace(QLatin1String(" ;"), QLatin1String(";"));
    return s;
}

int32_t ScanEngine::IsFileMatched(const QString &name, const QString &list)
{
    return basCommon::IsFileMatched(name, list);
}

bool ScanEngine::isSelected(const QString &name, const QString &include, const QString &exclude)
{
    const int32_t inc = IsFileMatched(name, include);
    if (inc == 0)
        return true;
    if (IsFileMatched(name, exclude) == 0)
        return false;
    return inc == 1;
}

QString ScanEngine::storedName(const QString &name)
{
    if (!name.contains(QLatin1Char('\\')))
        return name;
    QString s = name;
    s.replace(QLatin1Char('\\'), kNameBackslash);
    return s;
}

bool ScanEngine::selectsAll() const
{
    // "*.*" included and no extension excluded: the rule selects every name.
    return m_opt.strFileInclude.contains(QLatin1String("*.*;"))
        && !m_opt.strFileExclude.contains(QLatin1String("*."));
}

bool ScanEngine::selectedCached(const QString &name)
{
    if (m_selectsAll)
        return true;
    const QString ext = fileExtension(name);
    auto it = m_selectedByExt.constFind(ext);
    if (it != m_selectedByExt.constEnd())
        return *it;
    const bool sel = isSelected(name, m_opt.strFileInclude, m_opt.strFileExclude);
    m_selectedByExt.insert(ext, sel);
    return sel;
}

namespace
{
    // The zone's offset from UTC at a time, as the C library has it.
    bool zoneOffsetAt(int64_t seconds, int64_t &offset)
    {
        const time_t t = static_cast<time_t>(seconds);
        struct tm tmv;
        if (static_cast<int64_t>(t) != seconds || !localtime_r(&t, &tmv))
            return false;
        offset = tmv.tm_gmtoff;
        return true;
    }
    // Marks a quarter hour in which the offset changes: its times are
    // converted one by one.
    constexpr int64_t kOffsetChanges = INT64_MIN;
} // namespace

double ScanEngine::localOleDate(int64_t seconds)
{
    const int64_t quarter = seconds / 900 - (seconds % 900 < 0 ? 1 : 0);
    int64_t offset;
    // Neighbours in a directory mostly share their quarter.
    if (quarter == m_lastQuarter) {
        offset = m_lastOffset;
    } else if (auto it = m_zoneOffsetByQuarter.constFind(quarter); it != m_zoneOffsetByQuarter.constEnd()) {
        offset = *it;
    } else {
        // Summer time begins and ends on quarter hours, but the end of local
        // mean time fell on odd seconds (Berlin 1893 at 23:06:32 UTC): one
        // offset stands for the quarter only when it holds at both its ends.
        const int64_t first = quarter * 900;
        int64_t atFirst = 0, atLast = 0;
        const bool same = first <= INT64_MAX - 899 && zoneOffsetAt(first, atFirst)
            && zoneOffsetAt(first + 899, atLast) && atFirst == atLast;
        offset = same ? atFirst : kOffsetChanges;
        if (m_zoneOffsetByQuarter.size() > 4096)
            m_zoneOffsetByQuarter.clear();
        m_zoneOffsetByQuarter.insert(quarter, offset);
    }
    m_lastQuarter = quarter;
    m_lastOffset = offset;
    // A time the C library cannot convert (tmpfs keeps times of 2^62 s)
    // has no date.
    if (offset == kOffsetChanges && !zoneOffsetAt(seconds, offset))
        return kUnknownDate;
    const double ole = oleDateWithOffset(seconds, offset);
    return isOleDate(ole) ? ole : kUnknownDate;
}

void ScanEngine::SetVars(const ScanOptions &options)
{
    m_opt = options;
    m_opt.strFileInclude = storedPatternList(options.strFileInclude);
    m_opt.strFileExclude = storedPatternList(options.strFileExclude);
    m_selectedByExt.clear();
    m_selectsAll = selectsAll();
    m_lCancelScan = false;
    zz::lScanInProgress = false;
}

void ScanEngine::ScanPump()
{
    try {
        if (m_host.pump)
            m_host.pump();
    } catch (...) {
        // The yield is best effort: a failure in it must not end the scan.
    }
}

int32_t ScanEngine::ScanCd()
{
    try {
        m_sincePump.start();
        ScanPump();
        if (m_opt.cdType == kAudioCdType)
            ProcessAudioCd();
        else
            ProcessCD();
        return m_lCancelScan ? 0 : m_nNewCdId;
    } catch (...) {
        logInFlight(QStringLiteral("frmAnimation.ScanCd"), 0);
        rethrowAs(QStringLiteral("frmAnimation.ScanCd"));
    }
}

void ScanEngine::appendBlankCd()
{
    CdValues blank;
    blank.LastScanned = oleNow();
    m_nNewCdId = m_catalog.appendCd(blank);
    m_lRescan = m_opt.nCdId != 0;
    m_oldNotes.clear();
    m_oldDirKey.clear();
    m_lOldDirFound = false;
}

bool ScanEngine::stopAsked()
{
    // An end of the program stops the scan as its Stop does. Its signal may
    // come while the walk lets no events in (between two yields, or after
    // the last one), so the flag its handler sets counts at once.
    if (zz::programEnding())
        m_lCancelScan = true;
    return m_lCancelScan;
}

void ScanEngine::commit(const CdValues &cd)
{
    // The last moment a stop counts, and the scan window is gone by then: a
    // stop asked while it showed keeps nothing, one asked later finds the
    // medium kept.
    if (m_committing)
        m_committing();
    if (stopAsked())
        return;
    // The replaced medium goes only after the new one is linked and written,
    // so a failure leaves the old entry in place.
    m_catalog.commitCd(m_nNewCdId);
    m_catalog.putCd(cd);
    if (m_opt.nCdId > 0)
        m_catalog.deleteCd(m_opt.nCdId);
    m_catalog.finish();
}

void ScanEngine::cleanUp()
{
    m_ahead.reset(); // stops the readers before the catalogue goes
    try {
        m_catalog.close();
    } catch (...) {
    }
    zz::lScanInProgress = false;
    ScanPump();
}

void ScanEngine::abandon()
{
    m_lCancelScan = true;
    m_ahead.reset();
    try {
        m_catalog.close();
    } catch (...) {
    }
    zz::lScanInProgress = false;
}

void ScanEngine::ProcessCD()
{
    zz::lScanInProgress = true;
    try {
        m_catalog.open();
        appendBlankCd();
        if (m_lRescan)
            loadOldNotes();

        const int32_t driveType = m_volume.GetMediaType(m_opt.strPath);
        int32_t mediaType = driveType;
        QString iconKey;
        if (driveType == 5
            && m_opt.strLabelInternal.compare(QLatin1String("audio cd"), Qt::CaseInsensitive) == 0) {
            iconKey = kAudioIcon;
            mediaType = kAudioCdType;
        } else if (driveType == 5) {
            iconKey = PrepareIcon(m_opt.strPath);
            if (iconKey.isEmpty())
                iconKey = defaultCdIconKey(5);
        } else {
            iconKey = defaultCdIconKey(driveType);
        }

        ScanTotals totals;
        QString base = normalizeDirName(m_opt.strPath);
        if (base.isEmpty()) {
            base = m_opt.strPath;
        } else {
            // The stored tree is relative to the drive (mount point) root.
            const QString root = m_volume.driveRoot(base);
            QString rel = base.startsWith(root) ? base.mid(root.size()) : base;
            QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            QString path = QStringLiteral("\\");
            QString name;
            int32_t attr = 0;
            double date = kUnknownDate;
            if (!parts.isEmpty()) {
                name = storedName(parts.takeLast());
                for (const QString &p : parts)
                    path += storedName(p) + QLatin1Char('\\');
                DirEntry st;
                if (DirReader::statPath(QFile::encodeName(base), st)) {
                    attr = st.attr;
                    date = localOleDate(st.mtime);
                }
            }
            m_place = zz::MediumPlace(base, mergePathFile(path, name));
            const QByteArray native = QFile::encodeName(base);
            AheadFolder *top = nullptr;
            if (const int readers = readersFor(base, driveType); readers > 0) {
                try {
                    m_ahead = std::make_unique<FolderReadAhead>(readers, kReadAheadWindow, kHeldDepth);
                    top = m_ahead->start(native);
                } catch (const std::system_error &) {
                    // No threads to be had: the scan reads on its own thread.
                    m_ahead.reset();
                    top = nullptr;
                }
            }
            totals = ShowDirMap(native, { AT_FDCWD, native.constData(), DirReader::kUnknownDev }, top, path,
                name, attr, date);
            m_ahead.reset();
        }

        if (!m_lCancelScan) {
            CdValues cd;
            cd.Id = m_nNewCdId;
            cd.Name = m_opt.strLabel;
            cd.Notes = m_opt.strNotes;
            cd.Label = m_opt.strLabelInternal;
            cd.BasePath = base;
            cd.Category = m_opt.nCategoryId;
            cd.TotalSize = totals.TotalSize;
            cd.FreeSpace = m_volume.GetDiskSize(m_volume.driveRoot(base));
            cd.NumOfFiles = totals.NumOfFiles;
            cd.NumOfSubdirs = totals.NumOfSubdirs;
            cd.LastScanned = oleNow();
            cd.MediaType = mediaType;
            cd.DiskId = m_volume.serialNumber(base);
            cd.IconKey = iconKey;
            commit(cd);
        }
    } catch (...) {
        logInFlight(QStringLiteral("frmAnimation.ProcessCD"), 0);
        cleanUp();
        rethrowAs(QStringLiteral("frmAnimation.ProcessCD"));
    }
    cleanUp();
}

void ScanEngine::ProcessAudioCd()
{
    zz::lScanInProgress = true;
    try {
        m_catalog.open();
        appendBlankCd();
        const double now = oleNow();

        DirValues root;
        root.CdId = m_nNewCdId;
        root.Path = QStringLiteral("\\");
        root.Date = now;
        const int32_t rootId = m_catalog.appendDir(root);

        const auto &tracks = zz::AudioCdInfo.Tracks;
        const int32_t n = static_cast<int32_t>(tracks.size());
        m_catalog.fileAppendStart(m_nNewCdId, rootId);
        for (int32_t i = 0; i < n; ++i) {
            FileValues f;
            f.CdId = m_nNewCdId;
            f.DirId = rootId;
            f.Name = tracks[size_t(i)].Name;
            f.Date = now;
            basCommon::PutExtraPart(f.Extra, epTrackLength, tracks[size_t(i)].Time);
            basCommon::PutExtraPart(f.Extra, epTrackNumber, QString::number(i + 1));
            m_catalog.appendFile(f);
        }
        m_catalog.fileAppendFinish(m_nNewCdId, rootId);
        m_catalog.updateDirSize(m_nNewCdId, rootId, 0, 0, n, n);

        QString extra;
        basCommon::PutExtraPart(extra, epAudioAlbum, zz::AudioCdInfo.Album);
        basCommon::PutExtraPart(extra, epAudioArtist, zz::AudioCdInfo.Artist);
        basCommon::PutExtraPart(extra, epAudioCategory, zz::AudioCdInfo.Category);
        basCommon::PutExtraPart(extra, epAudioTotalTime, zz::AudioCdInfo.Time);
        basCommon::PutExtraPart(extra, epAudioYear, zz::AudioCdInfo.Year);

        if (!m_lCancelScan) {
            CdValues cd;
            cd.Id = m_nNewCdId;
            cd.Name = zz::AudioCdInfo.Album;
            cd.Notes = m_opt.strNotes;
            cd.Label = m_opt.strLabelInternal;
            cd.BasePath = m_opt.strPath;
            cd.Extra = extra;
            cd.Category = m_opt.nCategoryId;
            cd.FreeSpace = m_volume.GetDiskSize(m_volume.driveRoot(m_opt.strPath));
            cd.NumOfFiles = n;
            cd.LastScanned = oleNow();
            cd.MediaType = m_volume.GetMediaType(m_opt.strPath) + 100;
            cd.DiskId = m_volume.serialNumber(m_opt.strPath);
            cd.IconKey = kAudioIcon;
            commit(cd);
        }
    } catch (...) {
        logInFlight(QStringLiteral("frmAnimation.ProcessAudioCd"), 3);
        cleanUp();
        rethrowAs(QStringLiteral("frmAnimation.ProcessAudioCd"));
    }
    cleanUp();
}

// Polls the cancel flag; yields and shows the current path once the interval
// has passed (the label text is built only then).
// The clock is read every 16th entry only (every entry with no interval):
// on a virtual machine a clock read can cost as much as the entry.
template <class MakeLabel>
static bool pollAndPumpImpl(unsigned &polls, QElapsedTimer &since, int ms, const ScanEngine::Host &host,
    MakeLabel &&label, const std::function<void()> &pump)
{
    if ((ms <= 0 || ++polls % 16 == 0) && since.elapsed() >= ms) {
        if (host.label1)
            host.label1(label());
        pump();
        since.restart();
    }
    return false;
}

ScanTotals ScanEngine::ShowDirMap(const QByteArray &native, const FolderAt &at, AheadFolder *folder,
    const QString &path, const QString &name, int32_t attr, double date)
{
    try {
        DirValues d;
        d.CdId = m_nNewCdId;
        d.Name = name;
        d.Path = path;
        d.Notes = GetOldCommentsDir(path, name);
        d.Attr = attr;
        d.Date = date;
        d.Size = -1;
        const int32_t dirId = m_catalog.appendDir(d);
        const QString full = mergePathFile(path, name);

        // An unreadable directory keeps its record with zero counts. The
        // list of this depth stays ours until we return; the folder stays
        // open while its subfolders are read relative to it, except deep
        // down, where the open folders would use up the descriptors.
        // Read ahead, the list is the read-ahead's until released.
        if (m_depth == m_lists.size())
            m_lists.push_back(std::make_unique<DirList>());
        DirList *listed = m_lists[m_depth].get();
        struct Deeper {
            size_t &depth;
            DirList &list;
            Deeper(size_t &d, DirList &l)
                : depth(d)
                , list(l)
            {
                ++depth;
            }
            ~Deeper()
            {
                list.closeDir();
                --depth;
            }
        } deeper(m_depth, *listed);
        if (folder) {
            DirList *ahead = nullptr;
            m_ahead->take(folder, ahead);
            if (ahead)
                listed = ahead;
            else
                listed->entries.clear();
        } else {
            m_reader.readAt(at.parentFd, at.name, at.dev, *listed, m_depth <= kHeldDepth);
        }
        DirList &list = *listed;

        const ScanTotals files = ShowFileMap(dirId, native, full, list);
        const int32_t direct = files.NumOfFiles;
        int32_t countFiles = files.NumOfFiles;
        int32_t countDirs = 0;
        double bytes = files.TotalSize;
        if (list.entries.empty())
            list.closeDir();

        const QString childPath = name.isEmpty() ? path : path + name + QLatin1Char('\\');
        for (size_t k = 0; k < list.entries.size(); ++k) {
            if (stopAsked())
                break;
            const DirEntry &e = list.entries[k];
            const char *entryName = list.name(e);
            AheadFolder *sub = folder ? m_ahead->child(folder, k) : nullptr;
            const QByteArray childNative = sub ? m_ahead->path(sub)
                : native == "/"                ? native + entryName
                                               : native + '/' + entryName;
            if (e.isMount && isKernelMount(childNative))
                continue;
            const QString childName = storedName(decodeText(entryName, e.nameSize));
            const FolderAt child = list.fd >= 0 ? FolderAt { list.fd, entryName, e.dev }
                                                : FolderAt { AT_FDCWD, childNative.constData(), e.dev };
            const ScanTotals subTotals
                = ShowDirMap(childNative, child, sub, childPath, childName, e.attr, localOleDate(e.mtime));
            // A subtree left by a cancel goes with the read-ahead as a whole.
            if (sub && !m_lCancelScan)
                m_ahead->release(sub);
            countFiles += subTotals.NumOfFiles;
            bytes += subTotals.TotalSize;
            countDirs += subTotals.NumOfSubdirs + 1;
            pollAndPumpImpl(
                m_polls, m_sincePump, m_pumpMs, m_host,
                [&] { return m_place.shown(mergePathFile(childPath, childName)); },
                [this] { ScanPump(); });
        }
        // Written also after a cancel, on the way out.
        m_catalog.updateDirSize(m_nNewCdId, dirId, bytes == 0 ? 0.0 : -bytes, countDirs, countFiles, direct);
        return { countDirs, countFiles, bytes };
    } catch (...) {
        logInFlight(QStringLiteral("frmAnimation.ShowDirMap"), 3);
        throw;
    }
}

void ScanEngine::decodeName(const char *bytes, uint32_t size)
{
    // Straight from the entry's bytes into the reused string: UTF-16 never
    // needs more units than UTF-8 has bytes.
    m_name.resize(qsizetype(size));
    const int32_t k
        = zz::store::decodeTextFast(bytes, int32_t(size), reinterpret_cast<char16_t *>(m_name.data()));
    if (k >= 0)
        m_name.truncate(k);
    else
        m_name = decodeText(bytes, qsizetype(size));
    if (!m_name.isEmpty() && (m_name.front() == QLatin1Char(' ') || m_name.back() == QLatin1Char(' ')))
        m_name = trimBlanks(m_name);
    if (m_name.contains(QLatin1Char('\\')))
        m_name = storedName(m_name);
}

ScanTotals ScanEngine::ShowFileMap(int32_t dirId, const QByteArray &native, const QString &dirFull, DirList &list)
{
    try {
        m_catalog.fileAppendStart(m_nNewCdId, dirId);
        ScanTotals t;
        for (const DirEntry &e : list.entries) {
            if (stopAsked())
                break;
            if (e.isDir)
                continue;
            decodeName(list.name(e), e.nameSize);
            const QString &name = m_name;
            if (name.isEmpty())
                continue;
            if (!m_opt.lScanDirOnlyIn && selectedCached(name)) {
                FileValues f;
                f.CdId = m_nNewCdId;
                f.DirId = dirId;
                f.Name = name;
                f.Size = static_cast<double>(e.size);
                f.Date = localOleDate(e.mtime);
                f.Attr = e.attr;
                if (m_lRescan)
                    f.Notes = GetOldCommentsFile(name);
                const int32_t fileId = m_catalog.appendFile(f);
                // Only regular files are opened: a FIFO or device never blocks the walk.
                if (e.isRegular && (m_opt.lScanZip || m_opt.lScanMp3)) {
                    const QString ext = fileExtension(name);
                    const char *entryName = list.name(e);
                    const QByteArray filePath = native == "/" ? native + entryName : native + '/' + entryName;
                    if (ext == QLatin1String("zip") && m_opt.lScanZip)
                        AddZipContents(QFile::decodeName(filePath), dirId, fileId);
                    else if (ext == QLatin1String("mp3") && m_opt.lScanMp3)
                        AddMp3Contents(QFile::decodeName(filePath), fileId);
                }
            }
            t.NumOfFiles += 1;
            t.TotalSize += static_cast<double>(e.size);
            pollAndPumpImpl(
                m_polls, m_sincePump, m_pumpMs, m_host, [&] { return m_place.shown(mergePathFile(dirFull, name)); },
                [this] { ScanPump(); });
        }
        m_catalog.fileAppendFinish(m_nNewCdId, dirId);
        // Only the subdirectories are needed from here on.
        std::erase_if(list.entries, [](const DirEntry &e) { return !e.isDir; });
        return t;
    } catch (...) {
        logInFlight(QStringLiteral("frmAnimation.ShowFileMap"), 3);
        throw;
    }
}

void ScanEngine::AddZipContents(const QString &zipPath, int32_t dirId, int32_t fileId)
{
    try {
        cZip zip;
        zip.setZipFile(zipPath);
        zip.Directory();
        m_catalog.zipAppendStart();
        QElapsedTimer shown;
        shown.start();
        for (int32_t i = 1; i <= zip.fileCount(); ++i) {
            ZipValues z;
            z.CdId = m_nNewCdId;
            z.DirId = dirId;
            z.FileId = fileId;
            z.Name = zip.FileName(i);
            z.Path = zip.FileDirectory(i);
            z.SizeActual = zip.fileSize(i);
            z.SizeCompressed = zip.FilePackedSize(i);
            z.Date = zip.fileDate(i);
            z.Encrypted = zip.FileEncrypted(i);
            if (m_host.label2 && (i == 1 || shown.elapsed() >= m_pumpMs)) {
                m_host.label2(zz::shownPath(mergePathFile(z.Path, z.Name)));
                shown.restart();
            }
            m_catalog.appendZip(z);
        }
        m_catalog.zipAppendFinish();
        if (m_host.label2 && zip.fileCount() > 0)
            m_host.label2(QString());
    } catch (...) {
        if (m_host.label2)
            m_host.label2(QString());
        logInFlight(QStringLiteral("frmAnimation.AddZipContents"), 0);
    }
}

void ScanEngine::AddMp3Contents(const QString &mp3Path, int32_t fileId)
{
    try {
        clsID3 tag;
        tag.setFileName(mp3Path);
        QString extra;
        const struct {
            int32_t part;
            QString value;
        } fields[] = {
            { epMp3Album, tag.Album() },
            { epMp3Artist, tag.Artist() },
            { epMp3Title, tag.title() },
            { epMp3Year, tag.Year() },
            { epMp3Comment, tag.comment() },
        };
        for (const auto &f : fields)
            if (!f.value.isEmpty())
                basCommon::PutExtraPart(extra, f.part, f.value);
        if (!extra.isEmpty())
            m_catalog.setFileExtra(fileId, extra);
    } catch (...) {
        logInFlight(QStringLiteral("frmAnimation.AddMp3Contents"), 0);
    }
}

void ScanEngine::loadOldNotes()
{
    // Notes are carried over by the item's path in the replaced medium, so
    // a different listing order of the file system loses none.
    m_catalog.forEachNote(m_opt.nCdId,
        [this](
            const QString &dirPath, const QString &dirName, const QString *fileName, const QString &notes) {
            QString key = dirPath + kKeySep + dirName;
            if (fileName)
                key += kKeySep + *fileName;
            m_oldNotes.insert(key, notes);
        });
}

QString ScanEngine::GetOldCommentsDir(const QString &path, const QString &name)
{
    m_lOldDirFound = false;
    if (m_opt.nCdId <= 0)
        return QString();
    m_oldDirKey = path + kKeySep + name;
    m_lOldDirFound = true;
    return m_oldNotes.value(m_oldDirKey);
}

QString ScanEngine::GetOldCommentsFile(const QString &name)
{
    if (!m_lOldDirFound || m_oldNotes.isEmpty())
        return QString();
    return m_oldNotes.value(m_oldDirKey + kKeySep + name);
}

} // namespace zz::scan
