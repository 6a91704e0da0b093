// links: zz_views zz_search zz_export zz_maintenance zz_scan zz_store
// How each operation grows with the catalogue: a real-shaped tree
// (BenchTree.h, about 10 files a folder) of 100,000, 1,000,000 and
// 3,000,000 files, one size at a time (tree and catalogue deleted before
// the next: the machine's inodes are shared), scanned into a catalogue on
// which every operation runs in a fresh process of this program, as a user
// meets it. Each child times its operation alone (the start of the
// application left out: a constant cost would flatter the large sizes) and
// reports its peak resident memory. Rounds interleave the operations
// (ZZ_BENCH_ROUNDS, 3 by default); the table shows milliseconds per 1,000
// files (min / median) at each size, the largest size's per-file time over
// the smallest's, and the marginal cost per file (fixed costs left out):
// above 1.3 the operation grows faster than linearly. Plain-file references
// (a bare getdents + fstatat walk of the tree, a sequential read of the
// catalogue, a durable write of as many bytes) show how much of a ratio is
// the machine. ZZ_GROWTH_SIZES ("100000,1000000,3000000") sets the sizes;
// ZZ_BENCH_TINY=1 uses 1,000, 5,000 and 10,000 files in one round.

#include "BenchAnswers.h"
#include "BenchSupport.h"
#include "BenchTree.h"
#include "BenchWalk.h"

#include "export/ExportTypes.h"
#include "export/TextExport.h"
#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "search/SearchRun.h"
#include "services/CommonDialogs.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "views/ExplorerLogic.h"
#include "views/StandardLogic.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace
{

using namespace zz::bench;

// A name in every this many holds "needle": a plain search with few hits.
int64_t needleEvery = 50000;
const char *const plainText = "needle";
const char *const expressionText = "needle and *.zip or *café 12.pdf";

struct Op {
    const char *name; // the child's mode
    const char *what; // the table's row
    bool reference; // plain file work, not ours
};

const Op ops[] = {
    { "walk", "bare getdents + fstatat walk (reference)", true },
    { "scan", "scan into a new catalogue", false },
    { "read", "read of the catalogue (reference)", true },
    { "write", "write of as many bytes + fdatasync (reference)", true },
    { "open", "open + media-chain walk", false },
    { "explorer", "explorer: show the tree, expand the medium", false },
    { "standard", "standard view: the medium's tree", false },
    { "search", "plain search", false },
    { "expression", "expression search", false },
    { "csv", "CSV export", false },
    { "compact", "compaction", false },
    { "backup", "backup", false },
    { "check", "integrity check", false },
};

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int64_t readWhole(const QString &path)
{
    std::vector<char> buf(256 * 1024);
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    int64_t sum = 0;
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf.data(), buf.size())) > 0;)
        sum += n + buf[0];
    if (fd >= 0)
        ::close(fd);
    return sum;
}

struct CountingSink : zz::search::ISearchSink {
    void hit(zz::search::SearchHit &&) override { ++hits; }
    int64_t hits = 0;
};

int64_t search(const char *text)
{
    zz::search::SearchCriteria c;
    c.text = QString::fromUtf8(text);
    c.categoryText = QStringLiteral("All");
    CountingSink sink;
    zz::search::SearchRun().run(c, sink);
    return sink.hits;
}

int32_t firstMedium()
{
    classData data;
    return data.GetCdFirst().GetCdId();
}

// One operation in a fresh process on the size's folder (tree/, bench.cd);
// prints "<seconds> <peak MB> <count>", the count a check of the work done.
int child(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const std::string mode = argv[1] + 2; // past "--"
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString catalogue = dir + QStringLiteral("/bench.cd");
    QApplication app(argc, argv);
    zz::folders::setOverride({ dir }, dir);
    zz::ProgramSettings = zz::ProgramSettingsRecord();
    zz::ProgramSettings.lNotifyCompact = zz::ProgramSettings.lNotifyBackup = false;
    YesToAll yes;
    zz::setMsgBoxService(&yes);
    SaveTo dialogs;
    zz::setCommonDialogs(&dialogs);
    zz::CatalogPath = catalogue;
    // The catalogue an operation that rewrites it works on, copied first
    // (not timed), so that every round meets the catalogue the scan wrote.
    const QString scratch = dir + QStringLiteral("/scratch.cd");
    QFile::remove(scratch);

    int64_t count = -1;
    std::function<void()> op;
    if (mode == "walk") {
        op = [&] {
            count = zz::bench::bareWalk(native(dir + QStringLiteral("/tree")).toStdString()).files;
        };
    } else if (mode == "scan") {
        zz::CatalogPath = scratch;
        op = [&] { count = zz::bench::scanTree(dir + QStringLiteral("/tree")) > 0 ? 1 : -1; };
    } else if (mode == "read") {
        op = [&] { count = readWhole(catalogue) > 0 ? 1 : -1; };
    } else if (mode == "write") {
        // A fresh file of the catalogue's size, 64 KiB a write, made durable
        // as the whole-file operations make theirs.
        op = [&] {
            const qint64 size = QFileInfo(catalogue).size();
            const std::vector<char> piece(64 * 1024, 'x');
            const int fd
                = ::open(native(scratch).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            for (qint64 at = 0; fd >= 0 && at < size; at += qint64(piece.size()))
                if (::write(fd, piece.data(), size_t(std::min<qint64>(qint64(piece.size()), size - at))) < 0)
                    break;
            count = fd >= 0 && ::fdatasync(fd) == 0 ? 1 : -1;
            if (fd >= 0)
                ::close(fd);
        };
    } else if (mode == "open") {
        op = [&] {
            classData data;
            count = 0;
            int64_t chars = 0;
            for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext())
                chars += c.GetCatName().size();
            for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext()) {
                chars += cd.GetCdName(false).size() + cd.GetCdIconKey().size() + cd.GetCdNumOfSubdirs();
                ++count;
            }
            count += chars < 0;
        };
    } else if (mode == "explorer") {
        op = [&] {
            zz::views::ExplorerLogic view;
            zz::lRefillBrowse2 = true;
            view.RefillListCds(0, 0);
            // A scanned folder is a medium of "any other drive".
            const int32_t id = firstMedium();
            zz::views::TreeNode *medium = view.tree().find(zz::NodeFolder, id);
            view.TreeView1_Expand(medium ? medium : view.tree().find(zz::NodeCd, id));
            count = view.tree().count();
        };
    } else if (mode == "standard") {
        op = [&] {
            zz::views::StandardLogic view;
            view.ShowCd(firstMedium());
            count = view.tree().count();
        };
    } else if (mode == "search") {
        op = [&] { count = search(plainText); };
    } else if (mode == "expression") {
        op = [&] { count = search(expressionText); };
    } else if (mode == "csv") {
        op = [&] {
            zz::exp::TextExportJob job;
            job.folder = dir;
            job.fileName = dir + QStringLiteral("/out.csv");
            job.type = zz::exp::ExportCsv;
            job.cdIds = { firstMedium() };
            zz::exp::ExportToText(job, zz::exp::nullProgress());
            count = QFileInfo(job.fileName).size() > 0 ? 1 : -1;
            QFile::remove(job.fileName);
        };
    } else if (mode == "compact") {
        QFile::copy(catalogue, scratch);
        zz::CatalogPath = scratch;
        op = [&] {
            basBackup::CompactDataFiles();
            count = QFileInfo(scratch).size() > 0 ? 1 : -1;
        };
    } else if (mode == "backup") {
        dialogs.path = scratch;
        op = [&] {
            basBackup::BackupDataFiles();
            count = QFileInfo(scratch).size() > 0 ? 1 : -1;
        };
    } else if (mode == "check") {
        op = [&] { count = basBackup::VerifyDataIntegrity() ? 1 : -1; };
    } else {
        return 2;
    }
    if (mode != "scan")
        ::sync(); // the copy's writes are not the operation's
    resetPeakMemory();
    const double t = timed(op);
    zz::store::CatalogFile::flushAll();
    std::printf("%.9f %.1f %lld\n", t, peakMemoryMb(), (long long)count);
    zz::CatalogPath.clear();
    QFile::remove(scratch);
    zz::setMsgBoxService(nullptr);
    zz::setCommonDialogs(nullptr);
    return count >= 0 ? 0 : 1;
}

struct Figures {
    Samples msPer1k; // per 1,000 files
    double peakMb = 0;
    int64_t count = 0;
};

struct SizeRun {
    int64_t files = 0;
    qint64 catalogueBytes = 0;
    double load = 0;
    std::map<std::string, Figures> ops;
};

double loadNow()
{
    double l = 0;
    std::ifstream in("/proc/loadavg");
    in >> l;
    return l;
}

// rm -rf: far quicker than a walk through Qt on millions of files.
void removeTree(const QString &path)
{
    const QByteArray p = native(path);
    char *const args[]
        = { const_cast<char *>("rm"), const_cast<char *>("-rf"), const_cast<char *>(p.constData()), nullptr };
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, args, environ) == 0)
        ::waitpid(pid, &status, 0);
}

bool runSize(const QString &dir, int64_t wanted, int rounds, SizeRun &run)
{
    QDir().mkpath(dir);
    const QString tree = dir + QStringLiteral("/tree");
    run.files = writeTree(tree, wanted, [](int64_t i, QString &name) {
        if (i % needleEvery == needleEvery / 2)
            name.insert(name.size() / 2, QStringLiteral(" needle"));
    });
    zz::CatalogPath = dir + QStringLiteral("/bench.cd");
    const int32_t id = scanTree(tree);
    zz::CatalogPath.clear();
    ::sync();
    run.catalogueBytes = QFileInfo(dir + QStringLiteral("/bench.cd")).size();
    bool ok = id > 0;
    const int n = int(std::size(ops));
    double load = 0;
    for (int r = 0; r < rounds; ++r) {
        load += loadNow();
        for (int k = 0; k < n; ++k) { // each round starts one further on
            const Op &op = ops[(k + r) % n];
            std::string out;
            double t = -1, peak = 0;
            long long count = 0;
            const double whole
                = timeFreshProcess({ std::string("--") + op.name, native(dir).toStdString() }, &out);
            if (whole < 0 || std::sscanf(out.c_str(), "%lf %lf %lld", &t, &peak, &count) != 3) {
                std::printf("  %s failed at %lld files\n", op.name, (long long)run.files);
                ok = false;
                continue;
            }
            Figures &f = run.ops[op.name];
            f.msPer1k.add(t * 1e3 / (double(run.files) / 1000));
            f.peakMb = std::max(f.peakMb, peak);
            f.count = count;
        }
    }
    run.load = load / rounds;
    const int64_t planted = (run.files + needleEvery / 2) / needleEvery;
    // The views must have shown the medium's folders, about one in ten files.
    const int64_t folders = run.files / 16;
    if (run.ops["walk"].count != run.files || run.ops["search"].count != planted
        || run.ops["explorer"].count < folders || run.ops["standard"].count < folders) {
        std::printf(
            "  the walk saw %lld files of %lld, the search %lld hits of %lld, the views %lld and %lld "
            "nodes\n",
            (long long)run.ops["walk"].count, (long long)run.files, (long long)run.ops["search"].count,
            (long long)planted, (long long)run.ops["explorer"].count, (long long)run.ops["standard"].count);
        ok = false;
    }
    removeTree(dir);
    return ok;
}

std::vector<int64_t> sizes(bool tiny)
{
    if (tiny)
        return { 1000, 5000, 10000 };
    std::vector<int64_t> out;
    const QString e = qEnvironmentVariable("ZZ_GROWTH_SIZES");
    for (const QString &s : e.split(u',', Qt::SkipEmptyParts))
        if (s.toLongLong() > 0)
            out.push_back(s.toLongLong());
    return out.size() >= 2 ? out : std::vector<int64_t> { 100000, 1000000, 3000000 };
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int rounds = zz::bench::rounds(tiny, 3);
    const std::vector<int64_t> wanted = sizes(tiny);
    if (tiny)
        needleEvery = 500;
    QTemporaryDir tmp;
    printLoad();

    bool ok = tmp.isValid();
    std::vector<SizeRun> runs;
    for (const int64_t n : wanted) {
        SizeRun run;
        ok = runSize(tmp.filePath(QStringLiteral("size")), n, rounds, run) && ok;
        std::printf("%lld files: catalogue %lld bytes, load %.2f during its %d rounds\n",
            (long long)run.files, (long long)run.catalogueBytes, run.load, rounds);
        std::fflush(stdout);
        runs.push_back(std::move(run));
    }

    // Two measures of growth. The per-file time of the largest size over the
    // smallest's, as the goal puts it; but a fixed cost (the first use of a
    // library, opening the file) weighs on the smallest size alone and hides
    // growth. So also the marginal one: the time each file added costs from
    // the middle size to the largest, over the cost of each from the
    // smallest to the middle, in which fixed costs cancel.
    const SizeRun &small = runs.front(), &large = runs.back(), &middle = runs[runs.size() / 2];
    std::printf(
        "\nms per 1,000 files, min / median of %d interleaved rounds, each a fresh process;\n"
        "growth: %lld-file per-file time / %lld-file; marginal: cost per added file from %lld to %lld "
        "/ from %lld to %lld (medians; above 1.3: superlinear)\n",
        rounds, (long long)large.files, (long long)small.files, (long long)middle.files,
        (long long)large.files, (long long)small.files, (long long)middle.files);
    std::printf("  %-48s", "operation");
    for (const SizeRun &run : runs)
        std::printf(" %15lld", (long long)run.files);
    std::printf("  growth min/med  marginal             peak MB at each size\n");
    for (const Op &op : ops) {
        std::printf("  %-48s", op.what);
        for (const SizeRun &run : runs) {
            const auto it = run.ops.find(op.name);
            const Samples s = it == run.ops.end() ? Samples() : it->second.msPer1k;
            std::printf(" %7.3f/%7.3f", s.min(), s.median());
        }
        const auto total = [&](const SizeRun &run) { // median ms of the whole operation
            return run.ops.at(op.name).msPer1k.median() * double(run.files) / 1000;
        };
        const Samples &a = small.ops.at(op.name).msPer1k, &b = large.ops.at(op.name).msPer1k;
        const double gMin = a.min() > 0 ? b.min() / a.min() : 0,
                     gMedian = a.median() > 0 ? b.median() / a.median() : 0;
        const double slopeLow = (total(middle) - total(small)) / double(middle.files - small.files);
        const double slopeHigh = (total(large) - total(middle)) / double(large.files - middle.files);
        const double marginal = slopeLow > 0 ? slopeHigh / slopeLow : 0;
        const bool superlinear = gMedian > 1.3 || marginal > 1.3;
        char marginalText[16] = "    -";
        if (slopeLow > 0)
            std::snprintf(marginalText, sizeof marginalText, "%5.2f", marginal);
        std::printf("  %5.2f/%5.2f  %s %-12s", gMin, gMedian, marginalText,
            superlinear ? (op.reference ? "(machine)" : "SUPERLINEAR") : "ok");
        for (const SizeRun &run : runs)
            std::printf(" %6.1f", run.ops.at(op.name).peakMb);
        std::printf("\n");
    }
    std::printf(
        "(no marginal ratio where the time fell from the smallest size to the middle one: fixed costs "
        "outweigh the files there)\n");
    printLoad();
    return ok ? 0 : 1;
}
