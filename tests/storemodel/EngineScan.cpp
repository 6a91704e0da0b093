/*
 * Builds a folder tree on disk from a seed and runs the program's scan engine over it, pressing
 * Stop at a chosen moment. makeDiskTree draws each folder's parent, each file's folder, name and
 * size from step(), so a seed gives the same tree each time. It then pins every time and walks the
 * tree, ordering entries with the engine's own name order to answer the folders as a scan appends
 * them. runEngineScan gives the engine a Volume that takes the folder as the medium, and hooks the
 * engine's pump and commit callbacks to cancel the scan where asked.
 */
#include "EngineScan.h"

#include "scan/DirReader.h"
#include "scan/ScanEngine.h"
#include "scan/ScanTypes.h"
#include "scan/ScanVolume.h"
#include "scan/StoreScanCatalog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::storemodel {

namespace {

// Moves the state on by a fixed step and mixes it into the value answered, so the same seed always
// gives the same sequence.
uint64_t step(uint64_t &s)
{
    uint64_t x = (s += 0x9e3779b97f4a7c15ull);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The medium is the folder itself: its root is stored as "\" without a name.
class Volume : public zz::scan::IScanVolume
{
public:
    explicit Volume(QString root) : m_root(std::move(root)) {}
    int32_t GetMediaType(const QString &) override { return 3; }
    QString driveRoot(const QString &) override { return m_root; }
    double GetDiskSize(const QString &) override { return 1e9; }
    int32_t serialNumber(const QString &) override { return 101; }

private:
    QString m_root;
};

// Compares the names' file-system encodings with the scan's own ordering, so the sorts below match
// the order a scan stores entries in.
bool before(const QString &a, const QString &b)
{
    const QByteArray x = QFile::encodeName(a), y = QFile::encodeName(b);
    return zz::scan::nameOrderBefore({x.constData(), size_t(x.size())}, {y.constData(), size_t(y.size())});
}

} // namespace

std::vector<DiskDir> makeDiskTree(const QString &root, uint64_t seed, int files, int dirs)
{
    struct Node
    {
        QString name, native;
        std::vector<DiskFile> files;
        std::vector<size_t> subs;
    };
    uint64_t s = seed;
    std::vector<Node> nodes(size_t(std::max(dirs, 1)));
    nodes[0].native = root;
    QDir().mkpath(root);
    for (size_t i = 1; i < nodes.size(); ++i) {
        // A folder's parent is drawn among those made before it (0 to i-1), so the nodes always
        // form one tree under node 0; folder 1 always lies under the root.
        const size_t p = size_t(step(s) % i);
        // Every third folder gets the spaced, accented form, the rest "d", with the index padded
        // to two digits: 3 gives "Dossier é03", 4 gives "d04".
        nodes[i].name = QStringLiteral("%1%2").arg(i % 3 == 0 ? QStringLiteral("Dossier é") : QStringLiteral("d")).arg(i, 2, 10, QLatin1Char('0'));
        nodes[i].native = nodes[p].native + u'/' + nodes[i].name;
        nodes[p].subs.push_back(i);
        QDir().mkpath(nodes[i].native);
    }
    for (int k = 0; k < files; ++k) {
        const uint64_t r = step(s);
        // Different bits of one draw choose the folder (low bits), the name form (one in four from
        // bit 20) and the size (below 200000, from bit 8).
        Node &n = nodes[r % nodes.size()];
        DiskFile f;
        f.name = QStringLiteral("%1%2.txt").arg((r >> 20) % 4 == 0 ? QStringLiteral("Fichier ") : QStringLiteral("f")).arg(k, 3, 10, QLatin1Char('0'));
        f.size = int64_t((r >> 8) % 200000);
        const int fd = ::open(QFile::encodeName(n.native + u'/' + f.name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Sparse: a size without the bytes.
            if (::ftruncate(fd, off_t(f.size)) != 0)
                f.size = 0;
            ::close(fd);
        }
        n.files.push_back(f);
    }
    // Fixed times, so that a scan of the same tree stores the same dates.
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};
    // Runs only after every entry exists, since making an entry in a folder would move that
    // folder's time again; a folder's time is set after its files'.
    for (const Node &n : nodes) {
        for (const DiskFile &f : n.files)
            ::utimensat(AT_FDCWD, QFile::encodeName(n.native + u'/' + f.name).constData(), times, 0);
        ::utimensat(AT_FDCWD, QFile::encodeName(n.native).constData(), times, 0);
    }
    std::vector<DiskDir> out;
    std::function<void(size_t, const QString &)> walk = [&](size_t i, const QString &path) {
        Node &n = nodes[i];
        DiskDir d;
        d.path = path;
        d.name = n.name;
        d.files = n.files;
        std::sort(d.files.begin(), d.files.end(), [](const DiskFile &a, const DiskFile &b) { return before(a.name, b.name); });
        out.push_back(d);
        std::vector<size_t> subs = n.subs;
        std::sort(subs.begin(), subs.end(), [&](size_t a, size_t b) { return before(nodes[a].name, nodes[b].name); });
        // A folder's path is its parent's full path ending in a backslash: the root is "\" with no
        // name, "d01" under it has the path "\", and a folder under "d01" has "\d01\".
        const QString inside = n.name.isEmpty() ? path : path + n.name + u'\\';
        for (size_t sub : subs)
            walk(sub, inside);
    };
    walk(0, QStringLiteral("\\"));
    return out;
}

EngineScanResult runEngineScan(const QString &root, const QString &label, const QString &notes, int32_t category,
                               int32_t rescanOf, int stopAt)
{
    EngineScanResult r;
    Volume volume(root);
    zz::scan::StoreScanCatalog catalogue;
    zz::scan::ScanEngine engine(catalogue, volume);
    zz::scan::ScanOptions o;
    o.nCdId = rescanOf;
    o.strPath = root + u'/';
    o.strLabel = label;
    o.strNotes = notes;
    o.nCategoryId = category;
    o.strFileInclude = QStringLiteral("*.*");
    engine.SetVars(o);
    engine.setReadThreads(0);
    // Every entry lets the window's events run: Stop can come at any of them.
    engine.setPumpInterval(0);
    int pumps = 0;
    // As the scan window's Stop: it stops only a scan under way (after that
    // it closes the window).
    const auto press = [&] {
        if (!zz::lScanInProgress)
            return;
        r.stopPressed = true;
        engine.cancel();
    };
    // Only the pump callback is given; it counts each pump and presses Stop at exactly the
    // stopAt-th, doing nothing once no scan is under way.
    engine.setHost({{}, {}, [&] {
                        if (stopAt > 0 && ++pumps == stopAt)
                            press();
                    }});
    engine.setCommitting([&] {
        if (stopAt < 0)
            press();
    });
    r.id = engine.ScanCd();
    return r;
}

} // namespace zz::storemodel
