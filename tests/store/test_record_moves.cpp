// The maps of this process's compactions as the holders of ids meet them:
// every record found again through any number of compactions, and no map
// kept once every holder joined before it followed.

#include "store/RecordMoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

using zz::store::CatalogProbe;
using zz::store::MovesSince;
using zz::store::RecordMoves;

// A look at a catalogue file (told apart from others by its inode) with
// its header.
CatalogProbe state(uint64_t ino)
{
    CatalogProbe p;
    p.exists = true;
    p.dev = 1;
    p.ino = ino;
    p.size = 4096;
    p.headerRead = true;
    p.header = QByteArray(118, char('A' + ino));
    return p;
}

// A compaction of the file at `path` read as `read`, written as `written`,
// moving each file record `from` to `to`.
std::shared_ptr<RecordMoves> compaction(const QString &path, uint64_t read, uint64_t written,
                                        const std::vector<std::pair<int32_t, int32_t>> &files)
{
    auto m = std::make_shared<RecordMoves>();
    m->path = path;
    m->read = state(read);
    m->written = state(written);
    for (const auto &[from, to] : files)
        m->add(RecordMoves::File, from, to);
    m->seal();
    return m;
}

// Published, and left to whoever holds it.
std::weak_ptr<const RecordMoves> publish(std::shared_ptr<RecordMoves> m)
{
    std::weak_ptr<const RecordMoves> left = m;
    zz::store::publishMoves(std::move(m));
    return left;
}

} // namespace

// Ids are places in the file, added in the order the copy walks the media:
// whatever that order, every id read is found, and an id not read is not.
TEST(RecordMoves, FindsEveryRecordWhateverTheOrderItWasAddedIn)
{
    std::vector<std::pair<int32_t, int32_t>> moves;
    for (int32_t i = 0; i < 5000; ++i)
        moves.emplace_back(119 + i * 97, 119 + i * 80);
    // Ids whose low 16 bits are equal, and ids past 2^24.
    for (int32_t i = 1; i < 40; ++i)
        moves.emplace_back(i * 65536 + 7, 500000 + i);
    for (int32_t i = 1; i < 40; ++i)
        moves.emplace_back(0x1000000 * i + 1, 600000 + i);
    std::set<int32_t> read;
    for (const auto &move : moves)
        read.insert(move.first);
    std::vector<std::pair<const char *, std::vector<std::pair<int32_t, int32_t>>>> orders;
    orders.reserve(4);
    orders.emplace_back("in order", moves);
    std::sort(orders.back().second.begin(), orders.back().second.end());
    orders.emplace_back("backwards", orders.back().second);
    std::reverse(orders.back().second.begin(), orders.back().second.end());
    orders.emplace_back("shuffled", moves);
    std::shuffle(orders.back().second.begin(), orders.back().second.end(), std::mt19937(7));
    // Media walked in another order than they lie: runs in order, out of
    // order among them.
    orders.emplace_back("runs", orders.front().second);
    std::rotate(orders.back().second.begin(), orders.back().second.begin() + 3000, orders.back().second.end());
    for (const auto &[name, order] : orders) {
        SCOPED_TRACE(name);
        RecordMoves m;
        for (const auto &[from, to] : order)
            m.add(RecordMoves::Folder, from, to);
        m.seal();
        for (const auto &[from, to] : moves) {
            ASSERT_EQ(m.to(RecordMoves::Folder, from), to) << from;
            ASSERT_EQ(m.to(RecordMoves::File, from), 0) << from;
            if (!read.count(from + 1)) {
                ASSERT_EQ(m.to(RecordMoves::Folder, from + 1), 0) << from;
            }
        }
        EXPECT_EQ(m.to(RecordMoves::Folder, 118), 0);
    }
}

// A holder that has not followed (a hidden view) through compactions of
// its catalogue, with other holders joining and following between them:
// its records are found through one map from the ids it read; a record
// any of them dropped is found nowhere; another catalogue's compaction is
// none of its concern; another program's file between two compactions
// leaves nothing found. No map is kept that no holder still needs.
TEST(RecordMoves, AHolderThatHasNotFollowedKeepsOneMapThroughEveryCompaction)
{
    const QString path = QStringLiteral("/catalogues/chained.cd");
    std::shared_ptr<zz::store::MovesLink> hidden = zz::store::movesFromNowOn(path);
    EXPECT_TRUE(zz::store::movesSince(hidden).chained);
    EXPECT_FALSE(zz::store::movesSince(hidden).moves);

    // The shown view follows each compaction, then joins again.
    std::shared_ptr<zz::store::MovesLink> shown = zz::store::movesFromNowOn(path);
    const auto first = publish(compaction(path, 1, 2, {{200, 120}, {300, 220}, {400, 320}}));
    EXPECT_EQ(zz::store::movesSince(shown).moves, first.lock());
    shown = zz::store::movesFromNowOn(path);
    EXPECT_FALSE(zz::store::movesSince(shown).moves);

    const auto other = publish(compaction(QStringLiteral("/catalogues/other.cd"), 9, 10, {{200, 999}}));
    EXPECT_TRUE(other.expired()) << "a map nobody joined before is kept";

    // 220 dropped (its medium removed in place before the compaction).
    const auto second = publish(compaction(path, 2, 3, {{120, 130}, {320, 230}}));
    EXPECT_TRUE(first.expired()) << "a map every holder followed is kept";
    EXPECT_EQ(zz::store::movesSince(shown).moves, second.lock());
    shown = zz::store::movesFromNowOn(path);

    const auto third = publish(compaction(path, 3, 4, {{130, 140}, {230, 240}}));
    EXPECT_TRUE(second.expired()) << "a map every holder followed is kept";
    std::weak_ptr<const RecordMoves> held;
    {
        const MovesSince since = zz::store::movesSince(hidden);
        ASSERT_TRUE(since.chained);
        ASSERT_TRUE(since.moves);
        EXPECT_EQ(since.moves->read.ino, 1u);
        EXPECT_EQ(since.moves->written.ino, 4u);
        EXPECT_EQ(since.moves->to(RecordMoves::File, 200), 140);
        EXPECT_EQ(since.moves->to(RecordMoves::File, 300), 0);
        EXPECT_EQ(since.moves->to(RecordMoves::File, 400), 240);
        EXPECT_EQ(since.moves->to(RecordMoves::File, 120), 0) << "an id of a later file found";
        held = since.moves;
    }

    // The last holder goes: nothing is kept.
    hidden.reset();
    shown.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_TRUE(third.expired());

    // Another program's file between two compactions: no map says where
    // the records went, and none is kept for it.
    hidden = zz::store::movesFromNowOn(path);
    publish(compaction(path, 4, 5, {{140, 150}}));
    const auto broken = publish(compaction(path, 6, 7, {{150, 160}}));
    EXPECT_FALSE(zz::store::movesSince(hidden).chained);
    EXPECT_FALSE(zz::store::movesSince(hidden).moves);
    EXPECT_TRUE(broken.expired());
    publish(compaction(path, 7, 8, {{160, 170}}));
    EXPECT_FALSE(zz::store::movesSince(hidden).chained) << "a chain broken once was mended";
}
