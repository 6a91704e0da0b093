// Sequential walks read pages ahead on a second thread: what a walk sees
// must be the file as written, edits made meanwhile through any root object
// included, whatever the reader was doing at the time.

#include "StoreTestSupport.h"

#include "store/ReadAhead.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace zz::test;
using zz::store::ReadAhead;

namespace {

constexpr int64_t kPage = 4096;

// Every 8 bytes of page p hold p * 1000 + the word's place in the page.
QByteArray patternFile(int pages, int64_t tail)
{
    QByteArray b(int(pages * kPage + tail), Qt::Uninitialized);
    for (int64_t w = 0; w * 8 + 8 <= b.size(); ++w) {
        const int64_t v = (w * 8 / kPage) * 1000 + (w * 8 % kPage) / 8;
        std::memcpy(b.data() + w * 8, &v, 8);
    }
    return b;
}

std::vector<ReadAhead::Buffer> buffers(size_t n)
{
    std::vector<ReadAhead::Buffer> b;
    for (size_t i = 0; i < n; ++i)
        b.emplace_back(new char[kPage]);
    return b;
}

bool holdsPage(const ReadAhead::Buffer &buf, int64_t page, int64_t bytes)
{
    for (int64_t w = 0; w * 8 + 8 <= bytes; ++w) {
        int64_t v;
        std::memcpy(&v, buf.get() + w * 8, 8);
        if (v != page * 1000 + w)
            return false;
    }
    return true;
}

class ReadAheadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = sandbox.file(QStringLiteral("pages.bin"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(patternFile(pages, tail));
        f.close();
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { ::close(fd); }
    int64_t want(int64_t page) const { return page < pages ? kPage : tail; }

    static constexpr int pages = 40;
    static constexpr int64_t tail = 1000;
    SandboxDir sandbox;
    QString path;
    int fd = -1;
};

} // namespace

TEST_F(ReadAheadTest, HandsOverWhatWasAskedAndNothingElse)
{
    ReadAhead ahead(fd, kPage, buffers(4));
    for (int64_t p = 1; p <= 4; ++p)
        EXPECT_TRUE(ahead.request(p, want(p)));
    EXPECT_FALSE(ahead.request(5, want(5))) << "every slot is taken";
    ahead.start();

    ReadAhead::Buffer buf(new char[kPage]);
    EXPECT_FALSE(ahead.take(7, want(7), buf)) << "never asked for";
    EXPECT_FALSE(ahead.take(2, 10, buf)) << "asked for another length";
    EXPECT_FALSE(ahead.asked(2)) << "a refused hand-over frees the slot";
    for (int64_t p : {1, 3, 4}) {
        // A page still queued may come back false (the caller reads it);
        // one handed over must hold exactly its own bytes.
        if (ahead.take(p, want(p), buf)) {
            EXPECT_TRUE(holdsPage(buf, p, kPage)) << p;
        }
        EXPECT_FALSE(ahead.asked(p));
    }

    // The short last page, and one past the end, which fails and sends the
    // caller to read (and meet the error) itself.
    bool handed = false;
    for (int tries = 0; tries < 1000 && !handed; ++tries) {
        ASSERT_TRUE(ahead.request(pages, tail));
        ahead.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        handed = ahead.take(pages, tail, buf); // false while still queued
    }
    ASSERT_TRUE(handed);
    EXPECT_TRUE(holdsPage(buf, pages, tail));
    ASSERT_TRUE(ahead.request(pages + 1, kPage));
    ahead.start();
    EXPECT_FALSE(ahead.take(pages + 1, kPage, buf));

    // Pages a walk has left behind or jumped away from give their slots up.
    ASSERT_TRUE(ahead.request(10, kPage));
    ASSERT_TRUE(ahead.request(30, kPage));
    ahead.start();
    for (int tries = 0; tries < 1000 && (ahead.asked(10) || ahead.asked(30)); ++tries) {
        ahead.keepOnly(11, 29); // a page being read stays until it is read
        std::this_thread::yield();
    }
    EXPECT_FALSE(ahead.asked(10));
    EXPECT_FALSE(ahead.asked(30));
    for (int64_t p = 11; p <= 14; ++p)
        EXPECT_TRUE(ahead.request(p, kPage)) << p;
}

TEST_F(ReadAheadTest, ManyHandOversKeepEveryByteInPlace)
{
    // A walk back and forth over the file with the reader racing it; any
    // lost ordering shows as a page holding the wrong words.
    ReadAhead ahead(fd, kPage, buffers(6));
    std::mt19937 rng(7);
    ReadAhead::Buffer buf(new char[kPage]);
    int handed = 0;
    int64_t at = 0;
    for (int step = 0; step < 4000; ++step) {
        at = rng() % 8 == 0 ? int64_t(rng() % pages) : (at + 1) % pages;
        ahead.keepOnly(at, at + 6);
        if (ahead.take(at, want(at), buf)) {
            ++handed;
            ASSERT_TRUE(holdsPage(buf, at, want(at))) << "page " << at << " step " << step;
        }
        for (int64_t p = at + 1; p <= std::min<int64_t>(at + 6, pages); ++p)
            ahead.request(p, want(p));
        ahead.start();
        if (rng() % 3 == 0)
            std::this_thread::yield();
    }
    // On a busy machine the reader may never have got ahead of the walk:
    // one hand-over that waits for it must still hold the right bytes.
    ahead.keepOnly(0, 6);
    for (int tries = 0; tries < 5000; ++tries) {
        ahead.request(0, want(0));
        ahead.start();
        if (ahead.take(0, want(0), buf)) {
            ++handed;
            ASSERT_TRUE(holdsPage(buf, 0, want(0)));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(handed, 0);
    EXPECT_EQ(ahead.finish().size(), 6u) << "every buffer comes back";
}

namespace {

struct Expected
{
    int32_t id;
    QString name;
    double size;
};

// A catalogue of several megabytes: one medium, dirs x files files.
void buildLarge(int dirs, int files)
{
    classData data;
    CdTransfer cd;
    cd.Name = QStringLiteral("Large");
    const int32_t cdId = basClasses::recCdAppend(data, cd);
    for (int d = 0; d < dirs; ++d) {
        DirTransfer dt;
        dt.Name = QStringLiteral("Folder %1").arg(d);
        basClasses::recDirAppend(data, dt);
        classDir &dir = data.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int f = 0; f < files; ++f) {
            FileTransfer ft;
            ft.Name = (f % 3 == 0 ? QStringLiteral("Straße %1.txt") : QStringLiteral("file-%1.dat")).arg(d * files + f);
            ft.Size = d * 1e6 + f;
            basClasses::recFileAppend(data, ft);
        }
        dir.GetFileAppendFinish();
    }
    data.GetCdCommit(cdId);
}

} // namespace

TEST_F(StoreTest, WalksOfLargeCataloguesSeeEveryRecordAndEveryEdit)
{
    const int dirs = 3, files = 25000; // some 7 MB: many pages, evictions
    buildLarge(dirs, files);

    // First walk: every file in order, noting ids.
    std::vector<std::vector<Expected>> want(dirs);
    {
        classData data;
        int d = 0;
        for (classDir &dir = data.GetCdFirst().GetDirFirst(); !dir.isEof(); dir.MoveNext(), ++d) {
            ASSERT_LT(d, dirs);
            int f = 0;
            for (ClassFile &file = dir.GetFileFirst(); !file.isEof(); file.MoveNext(), ++f) {
                const QString name = (f % 3 == 0 ? QStringLiteral("Straße %1.txt") : QStringLiteral("file-%1.dat"))
                                         .arg(d * files + f);
                ASSERT_EQ(file.fileNameView(), name);
                ASSERT_EQ(file.GetFileSize(), d * 1e6 + f);
                want[size_t(d)].push_back({file.GetFileId(), name, file.GetFileSize()});
            }
            ASSERT_EQ(f, files);
        }
        ASSERT_EQ(d, dirs);
    }

    // Second walk, while another root object edits files further on: the
    // walk meets the edits, not the bytes the reader had fetched before.
    {
        classData walker;
        classData editor;
        int d = 0;
        for (classDir &dir = walker.GetCdFirst().GetDirFirst(); !dir.isEof(); dir.MoveNext(), ++d) {
            int f = 0;
            for (ClassFile &file = dir.GetFileFirst(); !file.isEof(); file.MoveNext(), ++f) {
                const Expected &e = want[size_t(d)][size_t(f)];
                ASSERT_EQ(file.GetFileId(), e.id);
                ASSERT_EQ(file.fileNameView(), e.name) << d << "/" << f;
                ASSERT_EQ(file.GetFileSize(), e.size) << d << "/" << f;
                if (f % 997 == 0 && f + 3000 < files) {
                    Expected &later = want[size_t(d)][size_t(f + 3000)];
                    ClassFile &target = editor.GetCdFirst().GetDirGoto(dir.GetDirId()).GetFileGoto(later.id);
                    later.size += 0.5;
                    later.name = QStringLiteral("renamed %1 é").arg(later.id);
                    target.setFileSize(later.size);
                    target.SetFileName(later.name, true);
                }
            }
        }
    }

    // And a fresh object reads the edits back from the file.
    classData fresh;
    int d = 0;
    for (classDir &dir = fresh.GetCdFirst().GetDirFirst(); !dir.isEof(); dir.MoveNext(), ++d) {
        int f = 0;
        for (ClassFile &file = dir.GetFileFirst(); !file.isEof(); file.MoveNext(), ++f) {
            ASSERT_EQ(file.GetFileName(), want[size_t(d)][size_t(f)].name);
            ASSERT_EQ(file.GetFileSize(), want[size_t(d)][size_t(f)].size);
        }
    }
}

// Page buffers cut from shared regions: every buffer alive at once has all
// its bytes to itself, whatever its size, and buffers freed (or made with
// new[] by a caller) come back or go without harm.
TEST(PageBuffers, LiveBuffersNeverShareAByte)
{
    using zz::store::PageBuffer;
    for (size_t size : {size_t(256 * 1024), size_t(64 * 1024), size_t(3000)}) {
        for (int round = 0; round < 2; ++round) {
            std::vector<PageBuffer> live;
            for (int i = 0; i < 20; ++i) {
                live.push_back(zz::store::makePageBuffer(size));
                ASSERT_NE(live.back(), nullptr);
                std::memset(live.back().get(), i + 1, size);
            }
            for (int i = 0; i < 20; ++i) {
                const char *b = live[size_t(i)].get();
                EXPECT_EQ(b[0], char(i + 1)) << size;
                EXPECT_EQ(b[size - 1], char(i + 1)) << size;
                EXPECT_EQ(std::count(b, b + size, char(i + 1)), ptrdiff_t(size)) << size << " buffer " << i;
            }
            // Freed in another order than made.
            for (size_t i = 0; i < live.size(); i += 2)
                live[i].reset();
            live.clear();
        }
    }
    PageBuffer own(new char[100]);
    own.reset();
}
