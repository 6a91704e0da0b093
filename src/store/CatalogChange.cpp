#include "store/CatalogChange.h"

#include "store/CatalogFile.h"
#include "store/Journal.h"

#include <algorithm>
#include <cstring>

namespace zz::store {

namespace {

// The date of the last opening: the 8 bytes before the stamp.
constexpr int kLastOpenedAt = journal::kStampAt - 8;
constexpr int kStampEnd = journal::kStampAt + journal::kStampSize;

bool stamped(const QByteArray &header) { return journal::stamped(header.constData(), header.size()); }

// Whether `now` differs from `before` only by openings' dates and their
// stamp, light and of `before`'s count on its line (an opening counts no
// change): no change came between, and nothing a reader reads moved.
bool onlyOpened(const CatalogProbe &before, const CatalogProbe &now)
{
    const QByteArray &a = before.header, &b = now.header;
    if (now.size != before.size || a.size() != journal::kHeaderSize || b.size() != journal::kHeaderSize
        || !journal::stampedLight(b.constData(), b.size()))
        return false;
    if (journal::stampCount(b.constData(), b.size()) != journal::stampCount(a.constData(), a.size()))
        return false;
    if (stamped(a) && journal::stampLine(a.constData(), a.size()) != journal::stampLine(b.constData(), b.size()))
        return false;
    return std::memcmp(a.constData(), b.constData(), kLastOpenedAt) == 0
           && std::memcmp(a.constData() + kStampEnd, b.constData() + kStampEnd, journal::kHeaderSize - kStampEnd)
                  == 0;
}

// The bytes no change alters (signature, version, creation date) are the
// same: the same catalogue, as far as a file without stamps tells.
bool sameCatalogue(const QByteArray &a, const QByteArray &b)
{
    return a.size() >= journal::kIdentSize && b.size() >= journal::kIdentSize
           && std::memcmp(a.constData(), b.constData(), journal::kIdentSize) == 0;
}

CatalogChange decide(const CatalogProbe &before, const CatalogProbe &now)
{
    const bool sameFile = before.dev == now.dev && before.ino == now.ino;
    if (sameFile && now.size < before.size)
        return CatalogChange::Cut;
    // A header that could not be read tells nothing: the file is read again
    // (where the reason shows), and a long read stops.
    if (!before.headerRead || !now.headerRead)
        return sameFile ? CatalogChange::Edited : CatalogChange::Replaced;
    const QByteArray &a = before.header, &b = now.header;
    if (!sameFile)
        return journal::copiedFrom(a.constData(), a.size(), b.constData(), b.size()) ? CatalogChange::Rewritten
                                                                                   : CatalogChange::Replaced;
    if (a == b) {
        // Every change of this program writes a stamp of its own: times set
        // anew (a touch, a backup program) are no change.
        if (stamped(b))
            return now.size > before.size ? CatalogChange::Edited : CatalogChange::Same;
        if (now.size != before.size || now.mtimeNs != before.mtimeNs || now.ctimeNs != before.ctimeNs)
            return CatalogChange::Edited;
        return withinTimeGrain(std::max(before.mtimeNs, before.ctimeNs), before.takenNs) ? CatalogChange::Unsure
                                                                                          : CatalogChange::Same;
    }
    // Another header in the same file: this program's changes of the same
    // catalogue, or other bytes written over it.
    bool ours;
    if (stamped(a) && stamped(b))
        ours = journal::continues(a.constData(), a.size(), b.constData(), b.size());
    else if (stamped(a))
        ours = false; // no change of this program takes a stamp away
    else
        ours = sameCatalogue(a, b);
    if (!ours)
        return CatalogChange::Replaced;
    return onlyOpened(before, now) ? CatalogChange::Light : CatalogChange::Edited;
}

} // namespace

CatalogChange changeBetween(const CatalogProbe &before, const CatalogProbe &now)
{
    if (!now.exists)
        return before.exists ? CatalogChange::Gone : CatalogChange::Same;
    if (!before.exists)
        return CatalogChange::Replaced;
    const CatalogChange change = decide(before, now);
    // Another program writes a change now: whatever the header says yet.
    if (now.beingChanged
        && (change == CatalogChange::Same || change == CatalogChange::Unsure || change == CatalogChange::Light))
        return CatalogChange::Edited;
    return change;
}

bool keptInPlace(const CatalogProbe &before, const CatalogProbe &now)
{
    if (!before.headerRead || !now.headerRead)
        return false;
    const CatalogChange change = changeBetween(before, now);
    return change == CatalogChange::Same || change == CatalogChange::Light || change == CatalogChange::Edited
           || change == CatalogChange::Unsure;
}

QString otherProgramsChange(const CatalogProbe &before, const CatalogProbe &now)
{
    const bool sameFile = before.dev == now.dev && before.ino == now.ino;
    switch (changeBetween(before, now)) {
    case CatalogChange::Cut:
        // A shorter file copied over it in place is cut too, but its header
        // is another's.
        return before.headerRead && now.headerRead && now.header == before.header
            ? QStringLiteral("made shorter")
            : QStringLiteral("written over");
    case CatalogChange::Replaced:
        return sameFile ? QStringLiteral("written over") : QStringLiteral("replaced");
    case CatalogChange::Gone:
        return QStringLiteral("renamed, moved or deleted");
    case CatalogChange::Same:
    case CatalogChange::Unsure:
    case CatalogChange::Light:
    case CatalogChange::Edited:
    case CatalogChange::Rewritten:
        break;
    }
    return QString();
}

} // namespace zz::store
