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
inline int32_t scanTree(const QString &tree, const QString &label = QStringLiteral("Benchmark disc"))
{
    zz::scan::StoreScanCatalog catalog;
    zz::scan::ScanEngine engine(catalog);
    zz::scan::ScanOptions o;
    o.strPath = tree + QLatin1Char('/');
    o.strLabel = label;
    o.strFileInclude = QStringLiteral("*.*");
    engine.SetVars(o);
    const int32_t id = engine.ScanCd();
    zz::store::CatalogFile::flushAll();
    return id;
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
