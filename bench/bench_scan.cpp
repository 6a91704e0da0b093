// links: zz_scan zz_store
// Scanning a generated tree of real shape (bench/BenchTree.h: about 10 files
// a folder) into a new catalogue, against a bare walk of the same tree on one
// thread (openat relative to the parent + getdents + fstatat, warm cache), at
// 1,000,000 files (or the sizes given as arguments), in interleaved rounds
// (ZZ_BENCH_ROUNDS, 5 by default). Cases: the bare walk, the scan on one
// thread, the scan with its folders read ahead by workers, a bare walk on
// four threads for reference, the scan without its journal and syncs, and
// the fresh-process cases a user meets (a new process scanning into a new
// catalogue, against a new process walking bare), with each child's peak
// memory. Prints min and median of each time and ratio.
// ZZ_BENCH_TINY=1 uses a small tree.

#include "BenchSupport.h"
#include "BenchTree.h"
#include "BenchWalk.h"

#include "platform/Folders.h"
#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Count = zz::bench::WalkCount;
using zz::bench::bareWalk;

// A bare walk on `threads` threads: a shared stack of folders by path, each
// thread listing and stat'ing one folder at a time. Order is not kept; it is
// what a walker that need not append in order reaches.
Count bareWalkThreads(const std::string &root, int threads)
{
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> stack { root };
    int busy = 0;
    Count total;
    auto work = [&] {
        Count c;
        char buffer[32 * 1024];
        std::vector<std::string> found;
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return !stack.empty() || busy == 0; });
            if (stack.empty())
                break;
            const std::string dir = std::move(stack.back());
            stack.pop_back();
            ++busy;
            lock.unlock();
            found.clear();
            const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                ++c.dirs;
                for (ssize_t got; (got = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
                    for (ssize_t at = 0; at < got;) {
                        const auto *de = reinterpret_cast<const dirent64 *>(buffer + at);
                        at += de->d_reclen;
                        if (de->d_name[0] == '.')
                            continue;
                        struct stat st;
                        if (::fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                            continue;
                        if (S_ISDIR(st.st_mode)) {
                            found.push_back(dir + '/' + de->d_name);
                        } else {
                            ++c.files;
                            c.bytes += static_cast<unsigned long long>(st.st_size);
                        }
                    }
                }
                ::close(fd);
            }
            lock.lock();
            for (auto &f : found)
                stack.push_back(std::move(f));
            --busy;
            cv.notify_all();
        }
        total.dirs += c.dirs;
        total.files += c.files;
        total.bytes += c.bytes;
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (auto &t : pool)
        t.join();
    return total;
}

// The scan as the program runs it: a new medium in a new catalogue,
// journalled and synced; `threads` readers (0: on the scan's own thread).
int32_t scanInto(const QString &tree, const QString &catalogue, int threads)
{
    QFile::remove(catalogue);
    zz::CatalogPath = catalogue;
    zz::scan::StoreScanCatalog catalog;
    zz::scan::ScanEngine engine(catalog);
    engine.setReadThreads(threads);
    engine.SetVars(zz::bench::treeScanOptions(tree, QStringLiteral("bench")));
    const int32_t id = engine.ScanCd();
    zz::store::CatalogFile::flushAll();
    return id;
}

// The child process's side of a fresh-process case: "walk <tree>" or
// "scan <tree> <catalogue> <threads>". Prints its peak memory in KiB.
int child(int argc, char **argv)
{
    const std::string what = argv[2];
    bool ok = false;
    if (what == "walk" && argc >= 4) {
        ok = bareWalk(argv[3]).files > 0;
    } else if (what == "scan" && argc >= 6) {
        QCoreApplication app(argc, argv);
        const QString catalogue = QFile::decodeName(argv[4]);
        const QString dir = QFileInfo(catalogue).path();
        zz::folders::setOverride({ dir }, dir);
        ok = scanInto(QFile::decodeName(argv[3]), catalogue, std::atoi(argv[5])) > 0;
        zz::CatalogPath.clear();
    }
    std::printf("peak %ld\n", zz::bench::statusKb("VmHWM"));
    return ok ? 0 : 1;
}

double peakOf(const std::string &out)
{
    const size_t at = out.find("peak ");
    return at == std::string::npos ? 0 : std::atol(out.c_str() + at + 5) / 1024.0;
}

bool runSize(const QString &root, long files, int rounds, int threads)
{
    using namespace zz::bench;
    const QString tree = root + QStringLiteral("/tree%1").arg(files);
    const double tMake = timed([&] { writeTree(tree, files); });
    const std::string native = QFile::encodeName(tree).toStdString();
    const Count warm = bareWalk(native); // warms the cache
    std::printf("tree: %ld folders, %ld files, %llu bytes (written in %.1f s); %d rounds, %d readers\n",
        warm.dirs, warm.files, warm.bytes, tMake, rounds, threads);
    std::fflush(stdout);

    const QString catalogue = root + QStringLiteral("/bench%1.cd").arg(files);
    const std::string nativeCatalogue = QFile::encodeName(catalogue).toStdString();
    Samples bare, single, parallel, multi, freshBare, freshSingle, freshParallel;
    Samples rSingle, rParallel, rMulti, rFreshSingle, rFreshParallel;
    double peakSingle = 0, peakParallel = 0, peakBare = 0;
    qint64 catalogueBytes = 0;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        double tBare = 0, tSingle = 0, tParallel = 0, tMulti = 0, fBare = 0, fSingle = 0,
               fParallel = 0;
        const auto doBare = [&] {
            Count c;
            tBare = timed([&] { c = bareWalk(native); });
            ok = ok && c.files == warm.files;
        };
        const auto doMulti = [&] {
            Count c;
            tMulti = timed([&] { c = bareWalkThreads(native, 4); });
            ok = ok && c.files == warm.files;
        };
        const auto doScan = [&](double &t, int readers) {
            ::sync(); // the last round's catalogue is on the disk, not in the way
            int32_t id = 0;
            t = timed([&] { id = scanInto(tree, catalogue, readers); });
            ok = ok && id > 0;
            catalogueBytes = QFileInfo(catalogue).size();
        };
        const auto doFresh = [&](double &t, double &peak, int readers) {
            std::string out;
            ::sync();
            if (readers < 0)
                t = timeFreshProcess({ "--child", "walk", native }, &out);
            else
                t = timeFreshProcess(
                    { "--child", "scan", native, nativeCatalogue, std::to_string(readers) }, &out);
            ok = ok && t > 0;
            peak = std::max(peak, peakOf(out));
        };
        // Each round turns the order, so that no case is always first.
        std::vector<std::function<void()>> cases = {
            doBare,
            [&] { doScan(tSingle, 0); },
            [&] { doScan(tParallel, threads); },
            doMulti,
            [&] { doFresh(fBare, peakBare, -1); },
            [&] { doFresh(fSingle, peakSingle, 0); },
            [&] { doFresh(fParallel, peakParallel, threads); },
        };
        std::rotate(cases.begin(), cases.begin() + long(size_t(r) % cases.size()), cases.end());
        for (auto &c : cases)
            c();
        // Each round's times too: on a shared machine one busy moment shows here.
        std::printf(
            "  round %d: bare %.2f s, scan %.2f s, read ahead %.2f s, bare x4 %.2f s; fresh: bare %.2f s, "
            "scan %.2f s, read ahead %.2f s\n",
            r + 1, tBare, tSingle, tParallel, tMulti, fBare, fSingle, fParallel);
        std::fflush(stdout);
        bare.add(tBare);
        single.add(tSingle);
        parallel.add(tParallel);
        multi.add(tMulti);
        freshBare.add(fBare);
        freshSingle.add(fSingle);
        freshParallel.add(fParallel);
        rSingle.add(tSingle / tBare);
        rParallel.add(tParallel / tBare);
        rMulti.add(tMulti / tBare);
        rFreshSingle.add(fSingle / fBare);
        rFreshParallel.add(fParallel / fBare);
    }
    std::printf("catalogue %lld bytes\n", static_cast<long long>(catalogueBytes));
    printTime("bare walk, one thread", bare);
    printTime("scan, one thread", single);
    printTime("scan, folders read ahead", parallel);
    printTime("bare walk, four threads (reference)", multi);
    printTime("fresh process: bare walk", freshBare);
    printTime("fresh process: scan, one thread", freshSingle);
    printTime("fresh process: scan, read ahead", freshParallel);
    printRatio("scan one thread / bare walk", rSingle, 1.2);
    printRatio("scan read ahead / bare walk", rParallel, 0.7);
    printShare("bare walk four threads / bare walk", rMulti);
    printRatio("fresh: scan one thread / bare walk", rFreshSingle, 1.2);
    printRatio("fresh: scan read ahead / bare walk", rFreshParallel, 0.7);
    std::printf(
        "  peak memory of a fresh process: bare walk %.1f MB, scan one thread %.1f MB, read ahead %.1f MB "
        "(goal < 64 MB: %s)\n",
        peakBare, peakSingle, peakParallel, std::max(peakSingle, peakParallel) < 64 ? "met" : "NOT met");
    std::fflush(stdout);
    QFile::remove(catalogue);
    std::error_code gone;
    std::filesystem::remove_all(native, gone); // quicker than QDir's on a million files
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    // Sizes in files: the arguments, else 1,000,000.
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        if (const long n = std::atol(argv[i]); n > 0)
            sizes.push_back(n);
    if (sizes.empty())
        sizes = { long(zz::bench::benchFiles(tiny, 3000, 1000000)) };
    const int rounds = zz::bench::rounds(tiny, 5);
    const int threads = 4;

    QTemporaryDir tmp;
    zz::folders::setOverride({ tmp.path() }, tmp.path());
    zz::bench::printLoad();
    bool ok = true;
    for (long n : sizes)
        ok = runSize(tmp.path(), n, rounds, threads) && ok;
    zz::bench::printLoad();
    zz::CatalogPath.clear();
    return ok ? 0 : 1;
}
