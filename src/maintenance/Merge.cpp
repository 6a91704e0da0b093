// The merge of another catalogue into the open one.
#include "maintenance/basBackup.h"

#include "maintenance/BackupSupport.h"
#include "maintenance/MaintenanceHost.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "services/cCommonDialog.h"
#include "services/frmPassword.h"
#include "shellbase/CatalogueHold.h"
#include "store/CatalogChange.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/basClassesText.h"
#include "store/classData.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

using namespace zz::maint;
using namespace zz::maint::detail;

namespace
{

QString chooseCatalogue()
{
    cCommonDialog dialog;
    dialog.setDialogTitle(
        QStringLiteral("Select a Zozivo database to merge into the currently open Zozivo catalog"));
    dialog.setDefaultExt(QStringLiteral(".cd"));
    dialog.setFlags(0x1004);
    dialog.setFilter(QStringLiteral("Zozivo Databases (*.cd)|*.cd"));
    // The catalogue to merge is most likely kept beside the open one.
    dialog.setInitDir(zz::folders::userFileDir(zz::CatalogPath));
    dialog.ShowOpen();
    return dialog.Filename();
}

// Opens the chosen file for reading as the merge's source; false (after
// telling the user why, where the user did not decide it) when it cannot be.
bool openSource(classData &source, const QString &chosen)
{
    if (sameFile(chosen, zz::CatalogPath)) {
        basMsgBox::uMsgBox(QStringLiteral("Cannot merge the open catalog into itself!!"), zz::OkOnly, 14);
        return false;
    }
    // The password is asked with no view of the source open: another
    // window may change that catalogue while the box waits for the user,
    // and it is read again after.
    // A source holding a later version's change half written is not merged.
    try {
        refuseWhileJournalCannotBeApplied(chosen);
    } catch (const zz::ZError &e) {
        basError::ShowRefusal(e);
        return false;
    }
    QString accepted;
    for (;;) {
        bool opened = false;
        try {
            opened = openForCopy(source, chosen);
        } catch (const zz::ZError &e) {
            const zz::store::Refused why = zz::store::refusedReason(e);
            const bool notACatalogue = why == zz::store::Refused::NotAFile || why == zz::store::Refused::Damaged
                || QFileInfo(chosen).isDir();
            if (!notACatalogue) {
                // Another window's change past the wait, another program's
                // cut, or a file that cannot be read: said as it is.
                if (zz::isRefusal(e))
                    basError::ShowRefusal(e);
                else
                    basMsgBox::uMsgBox(QStringLiteral("The selected file %1 cannot be read (%2), so nothing was "
                                                      "merged.")
                                           .arg(chosen, e.description()),
                        zz::OkOnly, 14);
                return false;
            }
            opened = false; // not a file, or not a catalogue
        }
        if (!opened) {
            // A later version's catalogue is named by its version, in the
            // words the start uses for one given on the command line.
            const QString version = zz::unknownVersionText(chosen, zz::catalogueMark(chosen));
            basMsgBox::uMsgBox(version.isEmpty()
                    ? QStringLiteral("The selected file is not a Zozivo catalog!!")
                    : version + QStringLiteral("\r\n\r\nNothing was merged."),
                zz::OkOnly, 14);
            return false;
        }
        const QString password = source.GetDataPassword();
        if (password.isEmpty() || password == accepted)
            return true;
        source.CloseFiles();
        if (!frmPassword::AskPassword(password))
            return false;
        accepted = password;
    }
}

// Merges the categories, then every medium not in `done` (which gains each
// medium merged); false when a medium was left unfinished (cancelled, or
// the source changed), uncommitted.
bool mergeInto(classData &source, classData &target, std::vector<int32_t> &done)
{
    // Categories, parents before children (sorted by their key paths).
    std::vector<CategoryTransfer> items(1); // elements 1..k
    std::vector<int32_t> ids;
    for (classCat &c = source.GetCatFirst(); !c.isEof(); source.GetCatNext())
        ids.push_back(c.GetCatId());
    for (int32_t id : ids) {
        CategoryTransfer t = basClasses::recCatGet(source, id);
        t.IconKey = basClasses::ReadString(source.file(), source.GetCatGoto(id).record().IconKey);
        items.push_back(t);
    }
    const int32_t k = int32_t(items.size()) - 1;
    if (k >= 1)
        basClasses::QuickSortCat(items, 1, k);

    std::vector<std::pair<int32_t, int32_t>> map; // source id, target id
    const auto targetOf = [&](int32_t sourceId) {
        for (const auto &[from, to] : map)
            if (from == sourceId)
                return to;
        return 0;
    };
    for (int32_t i = 1; i <= k; ++i) {
        basApiProgress::ProgressNext();
        CategoryTransfer &e = items[size_t(i)];
        const int32_t parent = e.ParentId == 0 ? 0 : targetOf(e.ParentId);
        int32_t match = 0;
        for (classCat &c = target.GetCatFirst(); !c.isEof(); target.GetCatNext()) {
            if (c.GetCatParentId() == parent && c.GetCatName() == e.Name) {
                match = c.GetCatId();
                break;
            }
        }
        if (match == 0) {
            e.ParentId = parent;
            match = basClasses::recCatAppend(target, e);
        }
        map.emplace_back(e.Id, match);
    }

    // The source is another file, so its list of media cannot grow as the
    // merge appends; it is still taken before the first append.
    const std::vector<int32_t> media = mediumIds(source);
    for (int32_t id : media) {
        if (std::find(done.begin(), done.end(), id) != done.end())
            continue;
        basApiProgress::ProgressNext();
        const int32_t category = source.GetCdGoto(id).GetCdCategory();
        if (copyMedium(source, target, id, category == 0 ? 0 : targetOf(category)) == 0)
            return false; // what was merged so far stays
        done.push_back(id);
    }
    return true;
}

} // namespace

namespace basBackup
{

bool MergeExistingCatalog()
{
    const QString chosen = chooseCatalogue();
    if (chosen.isEmpty())
        return false;
    UiFontGuard font;
    classData source { classData::NoOpen {} };
    if (!openSource(source, chosen))
        return false;
    const QString password = source.GetDataPassword();
    OperationWindow window(2, QStringLiteral("Cancel Data Merge"), QStringLiteral("Merging Data File"), true);
    bool changed = false;
    // The source as the pass under way began to read it, and what another
    // program did to it since, once one did.
    zz::store::CatalogProbe passBegan;
    QString otherProgram;
    try {
        classData target;
        basApiProgress::ProgressShow(progressTotal(source));
        std::vector<int32_t> done; // the source's media merged, by their ids
        CopyRestarts restarts;
        for (;;) {
            // The state its view holds is the one merged: a change made
            // while the window runs its events stops this pass.
            SourceRead read(chosen);
            passBegan = read.state();
            if (mergeInto(source, target, done) || !read.changed())
                break; // merged, or cancelled
            // The source changed: the medium being copied goes.
            target.file()->rollback();
            target.forgetUnwritten();
            // What another program left there is not the catalogue the user
            // chose (it may still be writing it): the merge stops.
            otherProgram = zz::store::otherProgramsChange(passBegan, read.state());
            if (!otherProgram.isEmpty())
                break;
            // Another window's change: the merge goes on from the state now,
            // unless the ids of the media merged may name others there (or
            // the file now asks for another password).
            changed = !restarts.again() || (read.rewritten() && !done.empty());
            if (!changed) {
                source.CloseFiles();
                changed = !openForCopy(source, chosen) || source.GetDataPassword() != password;
            }
            if (changed) {
                // A source that opens no more may have been written by
                // another program since.
                otherProgram = zz::store::otherProgramsChange(passBegan, zz::store::CatalogFile::probe(chosen));
                break;
            }
        }
        target.file()->flush();
    } catch (const zz::ZError &e) {
        source.CloseFiles();
        window.close();
        if (zz::isRefusal(e)) {
            // Another window's change past the wait, another program's cut,
            // a full disk: said as it is, with no log to send. What was
            // merged before it stays.
            basError::ShowRefusal(e);
            return true;
        }
        basError::HandleError(QStringLiteral("basBackup.MergeExistingCatalog"), zz::LogAndPassOn, QString());
        throw;
    } catch (...) {
        source.CloseFiles();
        window.close();
        basError::HandleError(QStringLiteral("basBackup.MergeExistingCatalog"), zz::LogAndPassOn, QString());
        throw;
    }
    if (changed || !otherProgram.isEmpty()) {
        source.CloseFiles();
        window.close();
        const QString by = otherProgram.isEmpty() ? QStringLiteral("was changed in another Zozivo window")
                                                  : QStringLiteral("was %1 by another program").arg(otherProgram);
        basMsgBox::uMsgBox(QStringLiteral("The catalog %1 %2 during the merge, so the merge stopped there. The "
                                          "media merged before it stay in this catalog.")
                               .arg(chosen, by),
            zz::OkOnly, 14);
    }
    return true;
}

} // namespace basBackup
