#pragma once
// A tree of the shape real discs and folders have, for the benchmarks that
// build a catalogue: about 10 files a folder (5 to 15), up to 10 subfolders
// each, names of 8 to 40 characters with some non-ASCII, file sizes set
// without writing data. The catalogue is made by scanning it with the real
// scan engine, so the records, their order and their chains are the ones a
// user's catalogue has. The layout is fixed by the count, so runs compare.

#include "platform/Folders.h"
#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zz::bench
{

class TreeNames
{
public:
    explicit TreeNames(uint64_t seed) : m_s(seed * 6364136223846793005ULL + 1442695040888963407ULL) { }

    uint32_t next(uint32_t n)
    {
        m_s = m_s * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t((m_s >> 33) % n);
    }

    // A name of 8 to 40 characters ending in `suffix` (which keeps names
    // unique in their folder) and `ext`.
    QString name(const QString &suffix, const QString &ext)
    {
        static const char *const words[] = { "IMG", "holiday", "photo", "report", "2021", "Résumé", "Straße",
            "invoice", "日本語", "backup", "Track", "draft", "final", "Müller", "scan", "notes", "Ελληνικά", "budget",
            "setup", "copy", "café", "Projekt", "data", "v2", "Живопись", "export", "summer", "meeting" };
        static const char seps[] = { ' ', '_', '-', ' ' };
        const int target = 8 + int(next(33));
        const int room = std::max(1, target - int(suffix.size() + ext.size()));
        QString n;
        while (n.size() < room) {
            if (!n.isEmpty())
                n += QLatin1Char(seps[next(4)]);
            n += QString::fromUtf8(words[next(sizeof words / sizeof *words)]);
        }
        n.truncate(room);
        return n + suffix + ext;
    }

private:
    uint64_t m_s;
};

// Writes a tree of about `files` files under `root` (made). `decorate` may
// change a file's name by its running number (the benchmarks plant search
// hits with it). Returns the number of files written.
inline int64_t writeTree(const QString &root, int64_t files,
    const std::function<void(int64_t, QString &)> &decorate = {})
{
    static const char *const exts[] = { ".jpg", ".JPG", ".mp3", ".docx", ".pdf", ".txt", ".xlsx", ".zip", ".png",
        ".flac", ".mkv", ".h", ".cpp", "", ".tar.gz", ".html" };
    TreeNames rnd { uint64_t(files) };
    // Folders numbered as a heap: folder i holds folders 10i+1 .. 10i+10.
    std::vector<QString> paths { root };
    QDir().mkpath(root);
    int64_t written = 0;
    for (size_t i = 0; written < files && i < paths.size(); ++i) {
        const QString dir = paths[i];
        const int n = 5 + int(rnd.next(11));
        for (int f = 0; f < n && written < files; ++f, ++written) {
            QString name = rnd.name(QStringLiteral(" %1").arg(f), QString::fromLatin1(exts[rnd.next(16)]));
            if (decorate)
                decorate(written, name);
            const QByteArray p = QFile::encodeName(dir + QLatin1Char('/') + name);
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                continue;
            // Sizes from bytes to megabytes, without writing the data.
            (void)!::ftruncate(fd, off_t(rnd.next(1u << (8 + rnd.next(16)))));
            ::close(fd);
        }
        // Enough folders ahead for the files still to come, ten a folder.
        for (int s = 0; s < 10 && int64_t(paths.size() - i - 1) <= (files - written) / 10; ++s) {
            const QString sub = dir + QLatin1Char('/') + rnd.name(QStringLiteral(" %1").arg(s), QString());
            if (QDir().mkdir(sub))
                paths.push_back(sub);
        }
    }
    return written;
}

// Scans `tree` as a new medium named `label` into the catalogue at
// CatalogPath, through the real scan engine; the medium's id, 0 on failure.
// The options of a benchmark's scan: every file of `tree` as a new medium.
inline zz::scan::ScanOptions treeScanOptions(const QString &tree, const QString &label)
{
    zz::scan::ScanOptions o;
    o.strPath = tree + QLatin1Char('/');
    o.strLabel = label;
    o.strFileInclude = QStringLiteral("*.*");
    return o;
}

inline int32_t scanTree(const QString &tree, const QString &label = QStringLiteral("Benchmark disc"))
{
    zz::scan::StoreScanCatalog catalog;
    zz::scan::ScanEngine engine(catalog);
    engine.SetVars(treeScanOptions(tree, label));
    const int32_t id = engine.ScanCd();
    zz::store::CatalogFile::flushAll();
    return id;
}

// A scan's calls into its catalogue, recorded once and replayed into
// another (the store), so that a benchmark can time the store's append path
// as a scan drives it, without the walk of the tree. Ids handed out while
// recording are mapped to the ones the replay gets.
class ScanRecording : public zz::scan::IScanCatalog
{
public:
    void open() override { step([](Target &t) { t.to.open(); }); }
    void close() override { step([](Target &t) { t.to.close(); }); }
    int32_t appendCd(const zz::scan::CdValues &cd) override
    {
        const int32_t id = ++m_ids;
        step([cd, id](Target &t) {
            zz::scan::CdValues c = cd;
            if (t.medium)
                t.medium(c);
            t.set(id, t.to.appendCd(c));
        });
        return id;
    }
    // Folders and files are handed over as recorded, only their ids
    // mapped: a copy of the values per replayed call would touch the
    // reference counts of their strings, cold in a recording of a million
    // files, which a scan's freshly made values never pay.
    int32_t appendDir(const zz::scan::DirValues &dir) override
    {
        const int32_t id = ++m_ids;
        step([d = dir, cd = dir.CdId, id](Target &t) mutable {
            d.CdId = t.id(cd);
            t.set(id, t.to.appendDir(d));
        });
        return id;
    }
    void fileAppendStart(int32_t cdId, int32_t dirId) override
    {
        step([=](Target &t) { t.to.fileAppendStart(t.id(cdId), t.id(dirId)); });
    }
    int32_t appendFile(const zz::scan::FileValues &file) override
    {
        const int32_t id = ++m_ids;
        step([f = file, cd = file.CdId, dir = file.DirId, id](Target &t) mutable {
            f.CdId = t.id(cd);
            f.DirId = t.id(dir);
            t.set(id, t.to.appendFile(f));
        });
        ++m_files;
        return id;
    }
    void fileAppendFinish(int32_t cdId, int32_t dirId) override
    {
        step([=](Target &t) { t.to.fileAppendFinish(t.id(cdId), t.id(dirId)); });
    }
    void zipAppendStart() override { step([](Target &t) { t.to.zipAppendStart(); }); }
    void appendZip(const zz::scan::ZipValues &zip) override
    {
        step([zip](Target &t) {
            zz::scan::ZipValues z = zip;
            z.CdId = t.id(z.CdId);
            z.DirId = t.id(z.DirId);
            z.FileId = t.id(z.FileId);
            t.to.appendZip(z);
        });
    }
    void zipAppendFinish() override { step([](Target &t) { t.to.zipAppendFinish(); }); }
    void updateDirSize(int32_t cdId, int32_t dirId, double size, int32_t dirs, int32_t files,
        int32_t filesDirect) override
    {
        step([=](Target &t) { t.to.updateDirSize(t.id(cdId), t.id(dirId), size, dirs, files, filesDirect); });
    }
    void setFileExtra(int32_t fileId, const QString &extra) override
    {
        step([=](Target &t) { t.to.setFileExtra(t.id(fileId), extra); });
    }
    void commitCd(int32_t cdId) override { step([=](Target &t) { t.to.commitCd(t.id(cdId)); }); }
    void putCd(const zz::scan::CdValues &cd) override
    {
        step([cd](Target &t) {
            zz::scan::CdValues c = cd;
            c.Id = t.id(c.Id);
            if (t.medium)
                t.medium(c);
            t.to.putCd(c);
        });
    }
    void deleteCd(int32_t cdId) override { step([=](Target &t) { t.to.deleteCd(t.id(cdId)); }); }
    void finish() override { step([](Target &t) { t.to.finish(); }); }
    void forEachNote(int32_t, const NotesSink &) override { }

    // Replays every call into `to`, in the order the scan made them;
    // `medium` may change the medium's record (name, category) first.
    void replay(zz::scan::IScanCatalog &to, const std::function<void(zz::scan::CdValues &)> &medium = {}) const
    {
        // The id map is the recording's own: made before any replay, so that
        // a replay timed in a fresh process does not pay the first touch of
        // its memory (a page fault per 4 KiB) as the catalogue's cost.
        m_map.assign(size_t(m_ids) + 1, 0);
        Target t { to, m_map, medium };
        for (const auto &s : m_steps)
            s(t);
    }
    // Makes the id map (recordScan calls it once the scan is recorded).
    void prepareReplay() const { m_map.assign(size_t(m_ids) + 1, 0); }
    int64_t files() const { return m_files; }

private:
    struct Target {
        zz::scan::IScanCatalog &to;
        std::vector<int32_t> &ids;
        const std::function<void(zz::scan::CdValues &)> &medium;
        // A recorded id's replayed one; ids the recording never handed out
        // (0, a replaced medium's) pass through.
        int32_t id(int32_t recorded) const
        {
            return recorded > 0 && size_t(recorded) < ids.size() && ids[size_t(recorded)] ? ids[size_t(recorded)]
                                                                                           : recorded;
        }
        void set(int32_t recorded, int32_t real) { ids[size_t(recorded)] = real; }
    };
    template <class F>
    void step(F &&f)
    {
        m_steps.emplace_back(std::forward<F>(f));
    }
    std::vector<std::function<void(Target &)>> m_steps;
    mutable std::vector<int32_t> m_map;
    int32_t m_ids = 0;
    int64_t m_files = 0;
};

// Records the scan of `tree` as a new medium named `label`.
inline bool recordScan(const QString &tree, ScanRecording &rec,
    const QString &label = QStringLiteral("Benchmark disc"))
{
    zz::scan::ScanEngine engine(rec);
    engine.SetVars(treeScanOptions(tree, label));
    if (engine.ScanCd() <= 0)
        return false;
    rec.prepareReplay();
    return true;
}

// The size a full run uses: ZZ_BENCH_FILES, else `fallback`.
inline int64_t benchFiles(bool tiny, int64_t tinySize, int64_t fallback)
{
    if (tiny)
        return tinySize;
    const char *e = std::getenv("ZZ_BENCH_FILES");
    const long long n = e ? std::atoll(e) : 0;
    return n > 0 ? n : fallback;
}

} // namespace zz::bench
