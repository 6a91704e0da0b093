// links: zz_scan zz_store
// Scanning a generated tree into a new catalogue against a bare single-thread
// readdir + fstatat walk of the same tree (warm cache). Prints the time ratio
// and the process's peak memory. ZZ_BENCH_TINY=1 uses a small tree.

#include "platform/Folders.h"
#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{

// Top folders each holding `perTop - 1` subfolders; `filesPerDir` empty-ish files everywhere.
void generate(const QString &root, int tops, int perTop, int filesPerDir)
{
    auto fill = [&](const QString &dir) {
        QDir().mkpath(dir);
        for (int f = 0; f < filesPerDir; ++f) {
            const QByteArray p = QFile::encodeName(dir + QStringLiteral("/file%1.dat").arg(f));
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) {
                if (f % 7 == 0)
                    (void)!::write(fd, "0123456789", 10);
                ::close(fd);
            }
        }
    };
    for (int t = 0; t < tops; ++t) {
        const QString top = root + QStringLiteral("/top%1").arg(t);
        fill(top);
        for (int s = 1; s < perTop; ++s)
            fill(top + QStringLiteral("/sub%1").arg(s));
    }
}

struct Count {
    long dirs = 0, files = 0;
    unsigned long long bytes = 0;
};

void bareWalk(const std::string &path, Count &c)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    ++c.dirs;
    std::vector<std::string> subdirs;
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            subdirs.push_back(path + '/' + e->d_name);
        } else {
            ++c.files;
            c.bytes += static_cast<unsigned long long>(st.st_size);
        }
    }
    ::closedir(d);
    for (const std::string &s : subdirs)
        bareWalk(s, c);
}

// The engine's walk without a catalogue behind it, to tell walk from store.
class NullCatalog : public zz::scan::IScanCatalog
{
public:
    void open() override { }
    void close() override { }
    int32_t appendCd(const zz::scan::CdValues &) override { return ++m_id; }
    int32_t appendDir(const zz::scan::DirValues &) override { return ++m_id; }
    void fileAppendStart(int32_t, int32_t) override { }
    int32_t appendFile(const zz::scan::FileValues &) override { return ++m_id; }
    void fileAppendFinish(int32_t, int32_t) override { }
    void zipAppendStart() override { }
    void appendZip(const zz::scan::ZipValues &) override { }
    void zipAppendFinish() override { }
    void updateDirSize(int32_t, int32_t, double, int32_t, int32_t, int32_t) override { }
    void setFileExtra(int32_t, const QString &) override { }
    void commitCd(int32_t) override { }
    void putCd(const zz::scan::CdValues &) override { }
    void deleteCd(int32_t) override { }
    void forEachNote(int32_t, const NotesSink &) override { }

private:
    int32_t m_id = 0;
};

long peakRssKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int tops = tiny ? 10 : 100, perTop = tiny ? 10 : 100, filesPerDir = 20;

    QTemporaryDir tmp;
    zz::folders::setOverride({ tmp.path() }, tmp.path());
    const QString tree = tmp.filePath(QStringLiteral("tree"));
    generate(tree, tops, perTop, filesPerDir);
    const long rssAfterGenerate = peakRssKb();

    Count warm;
    bareWalk(QFile::encodeName(tree).toStdString(), warm); // warms the cache

    QElapsedTimer t;
    t.start();
    Count bare;
    bareWalk(QFile::encodeName(tree).toStdString(), bare);
    const double bareMs = t.nsecsElapsed() / 1e6;

    double walkMs = 0;
    {
        NullCatalog none;
        zz::scan::ScanEngine walkOnly(none);
        zz::scan::ScanOptions w;
        w.strPath = tree + QLatin1Char('/');
        w.strFileInclude = QStringLiteral("*.*");
        walkOnly.SetVars(w);
        t.restart();
        walkOnly.ScanCd();
        walkMs = t.nsecsElapsed() / 1e6;
    }

    zz::CatalogPath = tmp.filePath(QStringLiteral("bench.cd"));
    zz::scan::StoreScanCatalog catalog;
    zz::scan::ScanEngine engine(catalog);
    zz::scan::ScanOptions o;
    o.strPath = tree + QLatin1Char('/');
    o.strLabel = QStringLiteral("bench");
    o.strFileInclude = QStringLiteral("*.*");
    engine.SetVars(o);
    t.restart();
    const int32_t id = engine.ScanCd();
    zz::store::CatalogFile::flushAll();
    const double scanMs = t.nsecsElapsed() / 1e6;
    const long peak = peakRssKb();

    std::printf("tree: %ld directories, %ld files, %llu bytes\n", bare.dirs, bare.files, bare.bytes);
    std::printf("bare readdir+fstatat walk: %.1f ms\n", bareMs);
    std::printf("engine walk without a catalogue: %.1f ms\n", walkMs);
    std::printf("scan into a new catalogue: %.1f ms (medium id %d, catalogue %lld bytes)\n", scanMs, id,
        static_cast<long long>(QFileInfo(zz::CatalogPath).size()));
    std::printf("ratio scan / bare walk: %.2fx (goal <= 1.5x)\n", bareMs > 0 ? scanMs / bareMs : 0.0);
    std::printf("peak memory: %.1f MB (before the scan %.1f MB; goal < 64 MB)\n", peak / 1024.0,
        rssAfterGenerate / 1024.0);
    return id > 0 ? 0 : 1;
}
