// links: zz_scan zz_store
// Scanning a generated tree into a new catalogue against a bare single-thread
// readdir + fstatat walk of the same tree (warm cache), at 200,000 and at
// 1,000,000 files (or the sizes given as arguments), in interleaved rounds
// (ZZ_BENCH_ROUNDS, 5 by default). Prints min and median of each time and
// ratio, and the peak memory of each size. The scan runs twice a round: as
// the program does it (one change per medium: journal, syncs) and without the
// journal and its syncs, to show what making the scan durable costs.
// ZZ_BENCH_TINY=1 uses a small tree.

#include "BenchSupport.h"

#include "platform/Folders.h"
#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// One size: the tree generated, then rounds that time the bare walk, the
// engine's walk alone and the scan into a new catalogue, in an order that
// turns each round so that none is always first.
bool runSize(const QString &root, long files, int rounds, bool tiny)
{
    using namespace zz::bench;
    const int filesPerDir = 20, perTop = tiny ? 10 : 100;
    const int tops = int(std::max<long>(1, files / (long(filesPerDir) * perTop)));
    const QString tree = root + QStringLiteral("/tree%1").arg(files);
    generate(tree, tops, perTop, filesPerDir);
    const std::string native = QFile::encodeName(tree).toStdString();

    Count warm;
    bareWalk(native, warm); // warms the cache

    zz::CatalogPath = root + QStringLiteral("/bench%1.cd").arg(files);
    const bool peakReset = resetPeakMemory();
    const double rssBefore = statusKb("VmRSS") / 1024.0;

    Samples bare, walk, scan, plain, ratio, walkRatio, journalRatio;
    qint64 catalogueBytes = 0;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        double tBare = 0, tWalk = 0, tScan = 0, tPlain = 0;
        const auto doBare = [&] {
            Count c;
            tBare = timed([&] { bareWalk(native, c); });
            ok = ok && c.files == warm.files;
        };
        const auto doWalk = [&] {
            NullCatalog none;
            zz::scan::ScanEngine engine(none);
            zz::scan::ScanOptions o;
            o.strPath = tree + QLatin1Char('/');
            o.strFileInclude = QStringLiteral("*.*");
            engine.SetVars(o);
            tWalk = timed([&] { engine.ScanCd(); });
        };
        const auto doScan = [&](bool journalled) {
            zz::store::CatalogFile::setJournalled(journalled);
            QFile::remove(zz::CatalogPath);
            ::sync(); // the last round's catalogue is on the disk, not in the way
            zz::scan::StoreScanCatalog catalog;
            zz::scan::ScanEngine engine(catalog);
            zz::scan::ScanOptions o;
            o.strPath = tree + QLatin1Char('/');
            o.strLabel = QStringLiteral("bench");
            o.strFileInclude = QStringLiteral("*.*");
            engine.SetVars(o);
            int32_t id = 0;
            (journalled ? tScan : tPlain) = timed([&] {
                id = engine.ScanCd();
                zz::store::CatalogFile::flushAll();
            });
            zz::store::CatalogFile::setJournalled(true);
            ok = ok && id > 0;
            catalogueBytes = QFileInfo(zz::CatalogPath).size();
        };
        switch (r % 3) {
        case 0: doBare(); doWalk(); doScan(true); doScan(false); break;
        case 1: doScan(false); doScan(true); doBare(); doWalk(); break;
        default: doWalk(); doScan(true); doBare(); doScan(false); break;
        }
        bare.add(tBare);
        walk.add(tWalk);
        scan.add(tScan);
        plain.add(tPlain);
        ratio.add(tScan / tBare);
        journalRatio.add(tScan / tPlain);
        walkRatio.add(tWalk / tBare);
    }
    const double peak = peakMemoryMb();

    std::printf("tree: %ld directories, %ld files, %llu bytes; catalogue %lld bytes; %d rounds\n", warm.dirs,
        warm.files, warm.bytes, static_cast<long long>(catalogueBytes), rounds);
    printTime("bare readdir+fstatat walk", bare);
    printTime("engine walk without a catalogue", walk);
    printTime("scan into a new catalogue", scan);
    printTime("the same without journal and syncs", plain);
    std::printf("  %-44s min %6.2fx  median %6.2fx  (the walk's share)\n", "engine walk / bare walk",
        walkRatio.min(), walkRatio.median());
    printRatio("scan / bare walk", ratio, 1.2);
    std::printf("  %-44s min %6.2fx  median %6.2fx  (goal <= 1.05x: %s)\n", "scan / scan without journal and syncs",
        journalRatio.min(), journalRatio.median(), journalRatio.median() <= 1.05 ? "met" : "NOT met");
    std::printf("  peak memory during the scans: %.1f MB%s (resident before %.1f MB; goal < 64 MB: %s)\n", peak,
        peakReset ? "" : " (whole process: the peak could not be reset)", rssBefore, peak < 64 ? "met" : "NOT met");

    std::fflush(stdout); // each size's figures as soon as they are known
    QFile::remove(zz::CatalogPath);
    std::error_code gone;
    std::filesystem::remove_all(native, gone); // quicker than QDir's on a million files
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    // Sizes in files: the arguments, else 200,000 and 1,000,000.
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        if (const long n = std::atol(argv[i]); n > 0)
            sizes.push_back(n);
    if (sizes.empty())
        sizes = tiny ? std::vector<long> { 2000 } : std::vector<long> { 200000, 1000000 };
    const int rounds = zz::bench::rounds(tiny, 5);

    QTemporaryDir tmp;
    zz::folders::setOverride({ tmp.path() }, tmp.path());
    zz::bench::printLoad();
    bool ok = true;
    for (long n : sizes)
        ok = runSize(tmp.path(), n, rounds, tiny) && ok;
    zz::bench::printLoad();
    zz::CatalogPath.clear();
    return ok ? 0 : 1;
}
