// The catalogue bytes a scan writes are a file format other copies of the
// program read: a scan of a fixed tree must write exactly the same bytes,
// however the store's cursors are built. Only the clock's own fields (the
// header's dates, each medium's scan date) are blanked before the hash.

#include "MemoryCatalog.h"
#include "ScanFixtures.h"

#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <vector>

using namespace zz::scan;
using scanfix::makeDir;
using scanfix::writeFile;

namespace
{

// A fixed place: the base path is stored in the catalogue, so its length
// moves every text after it.
const QString kRoot = QStringLiteral("/tmp/zozivo-scan-bytes");

void setTimes(const QString &path, time_t when, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    ::chmod(p.constData(), mode);
    const struct timespec t[2] = { { when, 0 }, { when, 0 } };
    ::utimensat(AT_FDCWD, p.constData(), t, 0);
}

class ScanBytesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_oldTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        QDir(kRoot).removeRecursively();
        base = kRoot + "/disc";
        zz::CatalogPath = kRoot + "/Zozivo.cd";
        vol.root = kRoot;
        makeDir(base + "/docs/old");
        makeDir(base + "/music");
        makeDir(base + "/empty");
        writeFile(base + "/readme.txt", "hello");
        writeFile(base + "/docs/a.txt", "aa");
        writeFile(base + "/docs/c.txt", QByteArray(1000, 'c'));
        writeFile(base + "/docs/old/b.txt", "bbb");
        writeFile(base + "/music/tune.ogg", QByteArray(300, 't'));
        scanfix::makeZip(base + "/docs/pack.zip",
            { { "in/", {}, false, 1262347200 }, { "in/x.txt", "x", false, 1262347200 },
                { "y.txt", "yy", false, 1262347200 } });
        // Files first, then the folders their writing touched.
        time_t when = 1300000000;
        for (const char *f :
            { "readme.txt", "docs/a.txt", "docs/c.txt", "docs/old/b.txt", "music/tune.ogg", "docs/pack.zip" })
            setTimes(base + "/" + f, when += 86400, 0644);
        for (const char *d : { "docs/old", "docs", "music", "empty", "" })
            setTimes(base + "/" + d, when += 3600, 0755);
        // Made without the default texts: the stored password has random
        // filler.
        classData d(classData::NoOpen {});
        d.OpenFiles(zz::CatalogPath, false, false);
    }
    void TearDown() override
    {
        zz::CatalogPath.clear();
        QDir(kRoot).removeRecursively();
        if (m_hadTz)
            ::setenv("TZ", m_oldTz.constData(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    int32_t scan(int32_t rescanId, const QString &label)
    {
        StoreScanCatalog cat;
        ScanEngine e(cat, vol);
        ScanOptions o;
        o.nCdId = rescanId;
        o.strPath = base + "/";
        o.strLabel = label;
        o.strFileInclude = "*.*";
        o.lScanZip = true;
        e.SetVars(o);
        return e.ScanCd();
    }

    // The file's bytes with the clock's fields blanked: the header's, and
    // those of the media on the chain and of `replaced` (off it since).
    QByteArray blanked(const std::vector<int32_t> &replaced) const
    {
        QFile f(zz::CatalogPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray b = f.readAll();
        auto blank = [&](qsizetype at, qsizetype n) {
            if (at >= 0 && at + n <= b.size())
                b.replace(at, n, QByteArray(n, '\0'));
        };
        auto i32 = [&](qsizetype at) {
            return at + 4 <= b.size() ? qFromLittleEndian<int32_t>(b.constData() + at) : 0;
        };
        blank(10, 8); // Created
        blank(42, 8); // LastOpened
        blank(50, 16); // the stamp every change leaves
        const int32_t last = i32(22);
        int guard = 0;
        for (int32_t id = i32(18); id > 0 && ++guard < 100; id = i32(id - 1 + 4)) {
            blank(id - 1 + 96, 8); // the medium's LastScanned
            if (id == last)
                break;
        }
        for (int32_t id : replaced)
            blank(id - 1 + 96, 8);
        return b;
    }

    QString base;
    scanfix::FakeVolume vol;
    QByteArray m_oldTz;
    bool m_hadTz = false;
};

} // namespace

TEST_F(ScanBytesTest, ScanWritesTheSameBytes)
{
    // Two media, then the first scanned again: appends, the chain of media
    // and a rescan's replacement of a medium's records.
    const int32_t first = scan(0, "One");
    ASSERT_GT(first, 0);
    ASSERT_GT(scan(0, "Two"), 0);
    ASSERT_GT(scan(first, "One again"), 0);
    const QByteArray bytes = blanked({ first });
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(),
        "05f72df70c759cf37db1d8cf558cb9dfae44b297c0055c246ae79731877b1280")
        << "size " << bytes.size();
}
