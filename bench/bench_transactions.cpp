// links: zz_store
// What making every change durable costs an interactive edit: a rename of a
// medium, a file's note and the delete of a medium, each as the program does
// it (its own root object, one change), timed with its syncs on the disk of
// the temporary folder, beside the time of one fdatasync of a small write on
// that disk. Prints the median of each edit, its syncs counted (goal: at
// most 3) and the edit's median in fdatasyncs of a small write (the syncs of
// the journal's folder and of the catalogue cost more than that one).
// Rounds: ZZ_BENCH_ROUNDS (5 by default) of 20 edits each; ZZ_BENCH_TINY=1
// makes it small.

#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basDatabase.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace
{

using namespace zz::bench;

int g_syncs = 0;
int countedSync(int fd)
{
    ++g_syncs;
    return ::fdatasync(fd);
}

// One small write and its fdatasync, as a journal's is.
double oneSync(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    char block[4096] = {};
    const double t = timed([&] {
        (void)!::pwrite(fd, block, sizeof block, 0);
        ::fdatasync(fd);
    });
    ::close(fd);
    return t;
}

struct Edit {
    const char *name;
    Samples time;
    int syncs = 0, runs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int rounds = zz::bench::rounds(tiny, 5);
    const int perRound = tiny ? 3 : 20;

    QTemporaryDir tmp;
    const QString catalogue = tmp.filePath(QStringLiteral("bench.cd"));
    const int media = tiny ? 2 * perRound + 2 : rounds * perRound + 10;
    const std::vector<QString> names = makeNames(200);
    for (int m = 0; m < media; ++m)
        appendCatalogue(catalogue, 4, 50, names);
    std::vector<int32_t> ids;
    int32_t fileId = 0;
    {
        classData d;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            ids.push_back(cd.GetCdId());
        fileId = d.GetCdGoto(ids.front()).GetDirFirst().GetFileFirst().GetFileId();
    }
    zz::store::CatalogFile::setSyncCall(&countedSync);

    printLoad();
    Samples sync;
    Edit edits[] = { { "rename of a medium" }, { "note of a file" }, { "delete of a medium" } };
    size_t next = ids.size();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            sync.add(oneSync(tmp.filePath(QStringLiteral("sync.bin"))));
            const int32_t cd = ids[size_t(i) % (ids.size() / 2)];
            auto run = [&](Edit &e, auto &&f) {
                g_syncs = 0;
                e.time.add(timed(f));
                e.syncs += g_syncs;
                ++e.runs;
            };
            run(edits[0], [&] {
                basDatabase::UpdateCdInfo(cd, QStringLiteral("Renamed %1-%2").arg(r).arg(i), QString(), QString(),
                                          QString());
            });
            run(edits[1], [&] { basDatabase::UpdateFileNotes(fileId, QStringLiteral("Note %1-%2").arg(r).arg(i)); });
            if (next > ids.size() / 2)
                run(edits[2], [&] { basDatabase::cmdDelCd(ids[--next]); });
        }
    }
    zz::store::CatalogFile::setSyncCall(nullptr);

    std::printf("catalogue %lld bytes, %d media, %d rounds of %d edits\n",
                (long long)QFile(catalogue).size(), media, rounds, perRound);
    printMs("one 4 KiB write + fdatasync", sync);
    for (const Edit &e : edits) {
        printMs(e.name, e.time);
        const double inSyncs = sync.median() > 0 ? e.time.median() / sync.median() : 0;
        const double each = e.runs ? double(e.syncs) / e.runs : 0.0;
        std::printf("  %-44s %.1f syncs each (goal <= 3: %s); its median is %.2f small fdatasyncs\n", "", each,
                    each <= 3 ? "met" : "NOT met", inSyncs);
    }
    printLoad();
    zz::CatalogPath.clear();
    return 0;
}
