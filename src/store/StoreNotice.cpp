/*
 * Words each store notice for the user and keeps a process-wide record of which catalogues a
 * command has already told the user another program wrote. `description` picks one sentence per
 * `Kind`, filling it from the fields that kind uses; the `JournalKeptAside` wording nests a second
 * choice on `journal`. `toldOtherProgram` records a path together with a probe of its file taken
 * at that moment. `takeToldOtherProgram` consumes that record and answers true only while a fresh
 * probe still matches it, so a later write to the file is not hidden.
 */
#include "store/StoreNotice.h"

#include "store/CatalogChange.h"
#include "store/FileLocks.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <algorithm>
#include <vector>

namespace zz::store {

// Only the fields a kind's wording names are read: `when`, `other`, `heldBy` and `another` for the
// journal kinds, `journal`, `entries`, `oldLength`, `cutTo` and `lost` for `JournalKeptAside`.
QString StoreNotice::description() const
{
    switch (kind) {
    case Kind::JournalUndone: {
        // These two kinds name the file by its file name alone; the other kinds print `path` as
        // given.
        const QString name = QFileInfo(path).fileName();
        // An invalid `when` selects the wording without a date; a valid one is shown in local time
        // as year-month-day and hours.
        const QString undone =
            when.isValid() ? QStringLiteral("A change to %1 cut off on %2 was undone.")
                                 .arg(name, when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                           : QStringLiteral("A change to %1 that was cut off was undone.").arg(name);
        // With no `other`, the sentence about the undo is the whole notice.
        if (other.isEmpty())
            return undone;
        // `heldBy` is tested before `another`, so when both are set the wording about the other
        // file holding part of the change wins.
        if (!heldBy.isEmpty())
            return undone + QStringLiteral(" Its journal stays as %1: %2 holds part of that change too, and undoes it "
                                           "when it is opened.")
                                .arg(other, heldBy);
        // `another` picks the proven or the unknown wording. `.arg(name)` fills only that part,
        // and the tail is filled separately with `other`, so both variants end by naming where the
        // journal stays.
        return undone + (another ? QStringLiteral(" %1 is not the file that change was written for")
                                 : QStringLiteral(" Nothing here tells whether %1 is the file that change was written "
                                                  "for"))
                            .arg(name)
               + QStringLiteral(", so its journal stays as %1 for that file, which undoes its change when it is "
                                "opened.")
                     .arg(other);
    }
    case Kind::JournalNotReached: {
        const QString name = QFileInfo(path).fileName();
        return when.isValid() ? QStringLiteral("A change to %1 cut off on %2 was not in the file: it holds nothing of "
                                               "that change, so there was nothing to undo.")
                                    .arg(name, when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                              : QStringLiteral("A change to %1 that was cut off was not in the file: it holds nothing "
                                               "of that change, so there was nothing to undo.")
                                    .arg(name);
    }
    case Kind::JournalKeptAside: {
        QString what;
        // `what` becomes the middle of the sentence returned below, between the catalogue's path
        // and the journal's new name.
        switch (journal) {
        case Journal::UndonePart:
            what = QStringLiteral("the journal of a change cut off, damaged after its first %1 entries; the change "
                                  "was undone as far as they go")
                       .arg(entries);
            break;
        case Journal::TornTail:
            what = QStringLiteral("the damaged journal of a change (its last entry cut off or damaged), which was "
                                  "not applied");
            break;
        case Journal::NotTheLast:
            what = QStringLiteral("a journal of a change that is not the last one written to it (written for "
                                  "another file, or for this one before it was changed again through another name "
                                  "or copied over), which was not applied");
            break;
        case Journal::Empty:
            what = QStringLiteral("the empty journal of a change, which undid nothing");
            break;
        case Journal::Damaged:
            what = QStringLiteral("the damaged journal of a change, which undid nothing");
            break;
        case Journal::OfAnotherFile:
            what = QStringLiteral("the journal of a change cut off of another file, which had this name before it "
                                  "was renamed or moved and this file was put in its place. It holds nothing of "
                                  "this file and was not applied; that file, opened by its new name, still finds "
                                  "it and undoes its change");
            break;
        case Journal::FileEmpty:
            what = QStringLiteral("the journal of a change of a catalog of %1 bytes, while this file has no bytes at "
                                  "all: another program emptied it, or it was put there since. The journal holds "
                                  "only what that change overwrote, so it was not applied, and the file opens as a "
                                  "new catalog")
                       .arg(oldLength);
            break;
        case Journal::HeldNothing:
            what = QStringLiteral("the journal of a change cut off that this file holds nothing of: it is a copy "
                                  "from before that change, or the change never reached it, and nothing here tells "
                                  "which. It was not applied; should the file it was written for have been renamed "
                                  "or moved, that file, opened by its new name, still finds it and undoes its change");
            break;
        case Journal::MetOther:
            what = QStringLiteral("the journal of a change that found another program's file copied or written over "
                                  "the catalog while it was written or undone. It was not applied, so that nothing of "
                                  "it is written into that file");
            break;
        case Journal::CutByOther:
            // `cutTo` of -1 selects the wording with no byte counts. For example, `oldLength` 1000
            // and `cutTo` 600 give "from 1000 to 600 bytes"; `lost` of 100 then reads "100 of the
            // 400 bytes", while `lost` of -1 assumes all 400 were lost.
            what = cutTo >= 0
                ? QStringLiteral("the journal of a change; before it could be undone, another program made the "
                                 "catalog shorter, from %1 to %2 bytes. What the journal holds was put back as it "
                                 "was before the change and the catalog is %1 bytes long again; %3 of the %4 bytes "
                                 "the other program cut off are not in the journal, could not be brought back and "
                                 "read as zeros, so the catalog may be damaged")
                      .arg(oldLength)
                      .arg(cutTo)
                      .arg(lost >= 0 ? lost : oldLength - cutTo)
                      .arg(oldLength - cutTo)
                : QStringLiteral("the journal of a change; before it could be undone, another program made the "
                                 "catalog shorter than its %1 bytes, and the change's own writes lengthened it "
                                 "again. What the journal holds was put back as it was before the change and the "
                                 "catalog is %1 bytes long again; what else the other program cut off could not be "
                                 "brought back and reads as zeros, so the journal was not applied whole")
                      .arg(oldLength);
            break;
        }
        // The three-argument `arg` substitutes in one pass, so a "%1" inside the path or inside
        // `what` is not filled a second time.
        return QStringLiteral("The catalog %1 had beside it %2. It was kept as %3.").arg(path, what, other);
    }
    case Kind::FileReplaced:
        return QStringLiteral("The catalog %1 was replaced by another program; it is read again.").arg(path);
    case Kind::FileCut:
        return QStringLiteral("The catalog %1 was made shorter by another program; it is read again.").arg(path);
    case Kind::ChangeWentElsewhere:
        if (!other.isEmpty())
            return QStringLiteral("The catalog %1 was moved or replaced by another program while this window "
                                  "changed it: the change was written to the file now at %2.")
                .arg(path, other);
        return QStringLiteral("The catalog %1 was replaced or deleted by another program while this window "
                              "changed it: the change was written to the file that was under that name, which is "
                              "no longer under any name and goes when the catalog is closed.")
            .arg(path);
    }
    // Reached only for a `kind` value outside the enumerators; the path alone is returned.
    return path;
}

namespace {
// Each catalogue told of, with the state of the file the command told of.
struct Told
{
    QString path;
    CatalogProbe state;
};
// A function-local static, created on first use and shared by both functions below; entries stay
// until taken or replaced.
std::vector<Told> &toldOther()
{
    static std::vector<Told> told;
    return told;
}
} // namespace

void toldOtherProgram(const QString &path)
{
    // An earlier entry for the same path is dropped first, so each path has at most one entry and
    // it holds the latest probe.
    std::erase_if(toldOther(), [&](const Told &t) { return t.path == path; });
    // The probe is taken now, recording the file as it was when the user was told.
    toldOther().push_back({path, probeCatalogue(path, true)});
}

bool takeToldOtherProgram(const QString &path)
{
    const auto it = std::find_if(toldOther().begin(), toldOther().end(), [&](const Told &t) { return t.path == path; });
    // Either never told, or already taken by an earlier call.
    if (it == toldOther().end())
        return false;
    const CatalogProbe told = it->state;
    // The entry is erased before the comparison, so the record is consumed whether or not the file
    // still matches.
    toldOther().erase(it);
    // The file as it was told of; written again since (another copy put in
    // its place, say), that is another change, told by the views.
    const CatalogChange change = changeBetween(told, probeCatalogue(path, true));
    // Only `Same`, `Light` and `Unsure` count as the file being as it was told of; any other
    // change returns false, so that change is told again.
    return change == CatalogChange::Same || change == CatalogChange::Light || change == CatalogChange::Unsure;
}

} // namespace zz::store
