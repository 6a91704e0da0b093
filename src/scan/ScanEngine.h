#pragma once
// The scan engine without its window: turns one set of scan options into one
// committed medium of the catalogue. It polls a cancel flag per entry and
// yields to its host by time (about every 50 ms), never per entry.

#include "platform/ShownText.h"
#include "scan/DirReader.h"
#include "scan/ScanCatalog.h"
#include "scan/ScanTypes.h"
#include "scan/ScanVolume.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zz::scan
{

class FolderReadAhead;
struct AheadFolder;

class ScanEngine
{
public:
    // The window's side: Label1/Label2 texts as shown (Label1 the path on
    // the system being read, Label2 an entry's path inside an archive) and
    // the message-loop yield.
    struct Host {
        std::function<void(const QString &label1)> label1;
        std::function<void(const QString &label2)> label2;
        std::function<void()> pump; // ScanPump: let the message loop run
    };

    ScanEngine(IScanCatalog &catalog, IScanVolume &volume = systemVolume());
    ~ScanEngine();

    void setHost(Host host) { m_host = std::move(host); }
    const Host &host() const { return m_host; }
    // Runs once the walk is done, just before the medium is kept and without
    // letting events in: the window that offers Stop goes here, so that a
    // stop asked while it showed is never lost.
    void setCommitting(std::function<void()> committing) { m_committing = std::move(committing); }
    // Interval of the time-throttled yield.
    void setPumpInterval(int ms) { m_pumpMs = ms; }
    // Threads that read folders ahead of the appends: 0 reads on the scan's
    // own thread; -1 (the default) decides by the medium: fixed and
    // solid-state storage is read by several threads, optical discs and
    // network mounts one folder at a time.
    void setReadThreads(int threads) { m_readThreads = threads; }

    // Folders deeper than this are read by their whole path: an open
    // descriptor per level would run out on a pathologically deep tree.
    static constexpr size_t kHeldDepth = 256;
    // Folders read at most ahead of the appends: memory and open
    // descriptors stay bounded however large the tree.
    static constexpr size_t kReadAheadWindow = 128;

    // Stores the options (pattern lists in their stored form); clears the
    // cancel flag and lScanInProgress.
    void SetVars(const ScanOptions &options);
    const ScanOptions &options() const { return m_opt; }

    // Runs the scan: the new medium's id, or 0 when it was cancelled.
    // Errors are logged and passed on.
    int32_t ScanCd();

    // Set by the window after the user confirmed Cancel.
    void cancel() { m_lCancelScan = true; }
    // The program ends from inside the scan (the display went: the scan's
    // own letting in of events never returns): the readers stop and the
    // unfinished medium goes with its change now, as a cancel's end would,
    // without letting events in.
    void abandon();
    bool lCancelScan() const { return m_lCancelScan; }
    int32_t nNewCdId() const { return m_nNewCdId; }

    // The pattern list as the engine stores it: ";" appended, " ;" -> ";".
    static QString storedPatternList(const QString &list);
    // 0 the extension is named, 1 "*.*;" is in the list, 2 neither.
    static int32_t IsFileMatched(const QString &name, const QString &list);
    // The selection rule of the include and exclude lists.
    static bool isSelected(const QString &name, const QString &include, const QString &exclude);
    // oleDateFromUnix with the zone offset remembered per quarter hour where
    // it holds for the whole quarter: a tree's times cluster, and asking the
    // C library per entry costs. A time without a date (one the C library
    // cannot convert) gives 0, the date stored for a folder whose time
    // cannot be read.
    double localOleDate(int64_t seconds);
    // A name as the stored tree keeps it: "\" is the tree's separator, so a
    // name that holds one keeps it as U+FF3C (fullwidth reverse solidus).
    static QString storedName(const QString &name);

private:
    void ProcessCD();
    void ProcessAudioCd();
    void appendBlankCd();
    void commit(const CdValues &cd);
    void cleanUp();
    // The cancel flag, set also once the program is ending.
    bool stopAsked();

    // Where a folder is opened: its name relative to its parent's open
    // descriptor (or its whole path relative to AT_FDCWD), and its device.
    struct FolderAt {
        int parentFd;
        const char *name;
        uint64_t dev;
    };
    // The readers for a scan of base on a drive of driveType.
    int readersFor(const QString &base, int32_t driveType) const;

    // `folder` is the read-ahead's (when folders are read ahead), else null.
    ScanTotals ShowDirMap(const QByteArray &native, const FolderAt &at, AheadFolder *folder,
        const QString &path, const QString &name, int32_t attr, double date);
    ScanTotals ShowFileMap(int32_t dirId, const QByteArray &native, const QString &dirFull, DirList &list);
    void decodeName(const char *bytes, uint32_t size);
    void AddZipContents(const QString &zipPath, int32_t dirId, int32_t fileId);
    void AddMp3Contents(const QString &mp3Path, int32_t fileId);

    void loadOldNotes();
    QString GetOldCommentsDir(const QString &path, const QString &name);
    QString GetOldCommentsFile(const QString &name);

    bool selectedCached(const QString &name);
    bool selectsAll() const;

    void ScanPump();

    IScanCatalog &m_catalog;
    IScanVolume &m_volume;
    Host m_host;
    std::function<void()> m_committing;
    MediumPlace m_place; // where the tree being stored lies, for Label1
    ScanOptions m_opt;
    bool m_lCancelScan = false;
    bool m_lRescan = false;
    int32_t m_nNewCdId = 0;
    int m_pumpMs = 50;
    QElapsedTimer m_sincePump;
    unsigned m_polls = 0;
    int m_readThreads = -1;
    DirReader m_reader;
    std::unique_ptr<FolderReadAhead> m_ahead;
    // One list per depth of the walk and one name, reused from directory to
    // directory: the walk allocates nothing per entry.
    std::vector<std::unique_ptr<DirList>> m_lists;
    size_t m_depth = 0;
    QString m_name;

    // Notes of the replaced medium by item path (rescan only).
    QHash<QString, QString> m_oldNotes;
    QString m_oldDirKey; // key of the last directory looked up
    bool m_lOldDirFound = false;

    // Selection by extension, cached: the decision depends on nothing else.
    QHash<QString, bool> m_selectedByExt;
    bool m_selectsAll = false; // every name is selected: no lookup at all
    QHash<int64_t, int64_t> m_zoneOffsetByQuarter;
    int64_t m_lastQuarter = INT64_MIN, m_lastOffset = 0;
};

} // namespace zz::scan
