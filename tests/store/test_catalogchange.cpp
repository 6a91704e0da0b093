// What became of a catalogue between two looks, from the looks alone: the
// one decision the cache of a view, the window's watch and a long read share.

#include "store/CatalogChange.h"
#include "store/Journal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace j = zz::store::journal;
using zz::store::CatalogChange;
using zz::store::CatalogProbe;

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kLongAgo = int64_t(1700000000) * kSecond;

// A header of a catalogue created at `created`, with no stamp.
QByteArray header(char created = 1)
{
    QByteArray h(j::kHeaderSize, '\0');
    std::memcpy(h.data(), "PELK", 4);
    h[10] = created;
    return h;
}

// The header after a change of this program (light: an opening's date).
QByteArray changed(QByteArray h, bool light = false)
{
    char stamp[j::kStampSize];
    j::makeStamp(stamp, h.constData() + j::kStampAt, light);
    std::memcpy(h.data() + j::kStampAt, stamp, j::kStampSize);
    if (light)
        h[42] = char(h[42] + 1); // the date of the last opening
    else
        h[20] = char(h[20] + 1); // a count of records
    return h;
}

// The header of a copy this program made of a file whose header is
// `source`, after the copy's own first change.
QByteArray copied(const QByteArray &source)
{
    QByteArray h = header(7); // a copy is created anew
    char stamp[j::kStampSize];
    j::makeCopyStamp(stamp, source.constData());
    std::memcpy(h.data() + j::kStampAt, stamp, j::kStampSize);
    return changed(h);
}

CatalogProbe look(const QByteArray &h, int64_t size = 1000, uint64_t ino = 1, int64_t written = kLongAgo)
{
    CatalogProbe p;
    p.exists = true;
    p.dev = 1;
    p.ino = ino;
    p.size = size;
    p.mtimeNs = p.ctimeNs = written;
    p.header = h;
    p.headerRead = true;
    p.takenNs = written + 10 * kSecond;
    return p;
}

TEST(CatalogChange, IsDecidedByTheStampAndBySizeAndTimesOnlyWithoutOne)
{
    const QByteArray plain = header();
    const QByteArray s1 = changed(plain), s2 = changed(s1), s3 = changed(s2);
    const QByteArray opened = changed(s2, true), openedTwice = changed(opened, true);
    const QByteArray otherLine = changed(changed(header()));
    CatalogProbe recent = look(plain);
    recent.takenNs = recent.mtimeNs + kSecond / 2;
    CatalogProbe touched = look(s2);
    touched.mtimeNs += 100 * kSecond;
    CatalogProbe plainTouched = look(plain);
    plainTouched.mtimeNs += 100 * kSecond;
    CatalogProbe unread = look(s2);
    unread.headerRead = false;
    unread.header.clear();
    const struct
    {
        const char *what;
        CatalogProbe before, now;
        CatalogChange change;
    } cases[] = {
        {"nothing", look(s2), look(s2), CatalogChange::Same},
        {"times set anew on a stamped file", look(s2), touched, CatalogChange::Same},
        {"a change", look(s2), look(s3, 1100), CatalogChange::Edited},
        {"changes", look(s1), look(s3, 1100), CatalogChange::Edited},
        {"openings only", look(s2), look(opened), CatalogChange::Light},
        {"two openings", look(s2), look(openedTwice), CatalogChange::Light},
        {"a change, then an opening", look(s1), look(opened), CatalogChange::Edited},
        {"an opening that also grew it", look(s2), look(opened, 1100), CatalogChange::Edited},
        {"an earlier state copied over it", look(s3), look(s2), CatalogChange::Replaced},
        {"another catalogue copied over it, longer", look(s2), look(otherLine, 5000), CatalogChange::Replaced},
        {"a file without a stamp copied over it", look(s2), look(header(2)), CatalogChange::Replaced},
        {"cut shorter", look(s2), look(s2, 900), CatalogChange::Cut},
        {"this program's copy put in its place", look(s2), look(copied(s2), 800, 2), CatalogChange::Rewritten},
        {"this program's copy of a later state, changed since", look(s1),
         look(changed(copied(s3)), 800, 2), CatalogChange::Rewritten},
        {"this program's copy of an earlier state", look(s3), look(copied(s2), 800, 2), CatalogChange::Replaced},
        {"a copy changed elsewhere put in its place", look(s2), look(s3, 1000, 2), CatalogChange::Replaced},
        {"the same bytes put in its place", look(s2), look(s2, 1000, 2), CatalogChange::Replaced},
        {"gone", look(s2), CatalogProbe{}, CatalogChange::Gone},
        {"a header that could not be read", look(s2), unread, CatalogChange::Edited},
        // Without a stamp: size and times, and another header.
        {"no stamp, nothing", look(plain), look(plain), CatalogChange::Same},
        {"no stamp, written just before the look", recent, look(plain), CatalogChange::Unsure},
        {"no stamp, times set anew", look(plain), plainTouched, CatalogChange::Edited},
        {"no stamp, grown", look(plain), look(plain, 1100), CatalogChange::Edited},
        {"no stamp, opened here", look(plain), look(changed(plain, true)), CatalogChange::Light},
        {"no stamp, changed here", look(plain), look(changed(plain), 1100), CatalogChange::Edited},
        {"no stamp, another catalogue", look(plain), look(header(2)), CatalogChange::Replaced},
        {"no stamp, this program's copy", look(plain), look(copied(plain), 800, 2), CatalogChange::Rewritten},
    };
    for (const auto &c : cases)
        EXPECT_EQ(int(zz::store::changeBetween(c.before, c.now)), int(c.change)) << c.what;
}

} // namespace
