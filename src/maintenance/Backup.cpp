// The copy engine, compaction, backup and save as.
#include "maintenance/basBackup.h"

#include "maintenance/BackupSupport.h"
#include "maintenance/MaintenanceHost.h"
#include "platform/Folders.h"
#include "platform/basApiFile.h"
#include "platform/MsgBox.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "services/cCommonDialog.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "store/Transaction.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/RecordMoves.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/basClassesText.h"
#include "store/classData.h"

#include <QtCore/QFileInfo>

#include <memory>
#include <utility>
#include <vector>

using namespace zz::maint;
using namespace zz::maint::detail;

namespace
{

// The header texts as stored; the password is deciphered and the target's
// setter enciphers it again.
void copyHeader(classData &source, classData &target)
{
    const zz::store::CatalogHeader &h = source.header();
    zz::store::CatalogFile *f = source.file();
    target.SetDataExtra(basClasses::ReadString(f, h.Extra));
    target.SetDataIconKey(basClasses::ReadString(f, h.IconKey));
    target.SetDataName(basClasses::ReadString(f, h.Name));
    target.SetDataNotes(basClasses::ReadString(f, h.Notes));
    target.SetDataPassword(source.GetDataPassword());
    target.SetDataFont(basClasses::ReadString(f, h.Font));
    target.continueLineOf(source);
}

// Another program's file put under the name while the file the window
// holds is under none (it replaced the catalogue before or while the
// compaction read it) is the one the window shows from now on: held as at an
// opening when no other window holds it, so that the views are filled from
// it, and every change of it refused by `refused` as the words say, until
// the user opens the catalogue again. Held by another window, it is not
// taken (changes then are refused as at an opening). The window's own file
// still under the name keeps the window as it is.
void holdTheFileNowNamed(const QString &current, const zz::ZError &refused)
{
    const QString real = zz::store::CatalogFile::realPath(current);
    const std::optional<QString> nowAt = zz::store::WriterLock::heldUnderAnotherName(real);
    if (!nowAt || !nowAt->isEmpty() || !QFileInfo(current).isFile())
        return;
    bool elsewhere = false;
    std::shared_ptr<zz::store::WriterLock> lock = zz::store::WriterLock::take(real, elsewhere);
    // Where lock calls fail, the lock file beside the name is this window's
    // own, made for the file that left the name: it goes with that file's
    // hold, as one rule for both.
    if (!lock && elsewhere && zz::store::WriterLock::heldUnderAnotherName(real)) {
        zz::catalogueReplaced(current, nullptr);
        lock = zz::store::WriterLock::take(real, elsewhere);
    }
    if (!lock)
        return;
    zz::catalogueReplaced(current, lock);
    zz::store::CatalogFile::openedAgain(lock);
    zz::store::CatalogFile::refuseChangesFromNowOn(current, refused);
}

int32_t mapped(const std::vector<std::pair<int32_t, int32_t>> &map, int32_t sourceId, int32_t fallback)
{
    for (const auto &[from, to] : map)
        if (from == sourceId)
            return to;
    return fallback;
}

// One copy of the current catalogue into the new file target: the
// catalogue's path when it is whole, else empty (cancelled, or `changed`:
// another window changed the catalogue meanwhile).
QString copyCatalogue(
    const QString &target, bool &changed, zz::store::CatalogProbe *read, zz::store::RecordMoves *moves)
{
    // The window's catalogue is the file it holds, never what its name leads
    // to once it left that name: looked at before the file is opened by the
    // name, and again once the state to copy is taken, so that the state
    // copied is the held file's (a rename meanwhile is a change, which
    // starts the copy again and so meets this).
    refuseUnlessStillNamed(zz::CatalogPath);
    classData source { classData::NoOpen {} };
    if (!openForCopy(source, zz::CatalogPath))
        throw zz::ZError(zz::err::PathFileAccess,
            QStringLiteral("%1 is not a catalogue that can be read").arg(zz::CatalogPath));
    // The state its view holds is the one copied: a change made while the
    // window runs its events stops this copy.
    SourceRead reading(zz::CatalogPath);
    refuseUnlessStillNamed(zz::CatalogPath);
    classData copy { classData::NoOpen {} };
    // The work file was emptied for this copy: anything else found in it
    // another program wrote there.
    if (!copy.OpenFiles(target, false, false) || copy.CalcPhysicalSize() > zz::store::CatalogHeader::Size)
        zz::store::throwRefused(zz::store::Refused::Overwritten, zz::err::PathFileAccess, { target },
            QStringLiteral("copyCatalogue"));
    // The copy is one change: a new file needs no journal entries, and
    // its media are not synced one by one.
    zz::store::Transaction change(copy);
    copyHeader(source, copy);

    struct ProgressGuard {
        ~ProgressGuard() { basApiProgress::ProgressHide(); }
    } progressGuard;
    basApiProgress::ProgressShow(progressTotal(source));

    // Categories in chain order; parents are set once all have new ids.
    std::vector<std::pair<int32_t, int32_t>> map;
    std::vector<int32_t> sourceIds;
    for (classCat &c = source.GetCatFirst(); !c.isEof(); source.GetCatNext())
        sourceIds.push_back(c.GetCatId());
    for (int32_t id : sourceIds) {
        basApiProgress::ProgressNext();
        const CategoryTransfer t = rawCategory(source.GetCatGoto(id));
        map.emplace_back(id, basClasses::recCatAppend(copy, t));
        if (moves)
            moves->add(zz::store::RecordMoves::Category, id, map.back().second);
    }
    for (classCat &c = copy.GetCatFirst(); !c.isEof(); copy.GetCatNext()) {
        const int32_t parent = c.GetCatParentId();
        if (parent != 0) {
            // A number that names no category would name some other
            // record in the copy: it becomes no category.
            const int32_t to = mapped(map, parent, 0);
            if (to != parent)
                c.SetCatParentIdUnchecked(to, true);
        }
    }

    const std::vector<int32_t> media = mediumIds(source);
    for (int32_t id : media) {
        basApiProgress::ProgressNext();
        const int32_t category = source.GetCdGoto(id).GetCdCategory();
        if (copyMedium(source, copy, id, mapped(map, category, 0), moves) == 0) {
            changed = reading.changed();
            return QString();
        }
    }
    // Write errors surface here rather than unreported at release.
    change.commit();
    if (read)
        *read = reading.state();
    return source.GetDataFileName();
}

struct BackupTexts {
    const char *procName;
    QString dialogTitle, refusal, caption, cancelPrompt, done, cancelled, switchName, failure, changed;
    bool *switchValue;
    QString written; // what was done, %1 the file written: said when the disk did not confirm it
};

// Backup and save as: the chosen path when the copy is in place, else empty.
QString backupTo(const BackupTexts &tx)
{
    QString chosen;
    {
        cCommonDialog dialog;
        dialog.setFlags(0x20080E);
        dialog.setDialogTitle(tx.dialogTitle);
        // A copy of the catalogue belongs with it, not with the program.
        dialog.setInitDir(zz::folders::userFileDir(zz::CatalogPath));
        dialog.setFilter(QStringLiteral("Zozivo Data Files (*.cd)|*.cd"));
        dialog.setDefaultExt(QStringLiteral("*.cd"));
        dialog.ShowSave();
        chosen = dialog.Filename();
    }
    if (chosen.isEmpty())
        return QString();
    const QString current = zz::CatalogPath;
    if (sameFile(chosen, current) || chosen.compare(current, Qt::CaseInsensitive) == 0) {
        basMsgBox::uMsgBox(tx.refusal, zz::OkOnly, 14);
        return QString();
    }
    // Never over a catalogue another window has open for changes: said
    // before the copy, not after it.
    if (QFileInfo::exists(chosen)) {
        bool elsewhere = false;
        QString lockFile;
        zz::store::Held why = zz::store::Held::None;
        zz::store::WriterLock::take(zz::store::CatalogFile::realPath(chosen), elsewhere, &lockFile, &why);
        if (elsewhere) {
            // The target is refused as a target: what was not done, and why.
            if (why == zz::store::Held::SecondName)
                basMsgBox::uMsgBox(zz::secondNameTargetText(chosen, lockFile), zz::OkOnly, 14);
            else if (why == zz::store::Held::LockFileUnreadable)
                basMsgBox::uMsgBox(zz::unreadableLockTargetText(chosen, lockFile), zz::OkOnly, 14);
            else
                basMsgBox::uMsgBox(zz::changingElsewhereTargetText(chosen, lockFile), zz::OkOnly, 14);
            return QString();
        }
    }
    QString source, unconfirmed;
    bool changed = false;
    OperationWindow window(1, tx.cancelPrompt, tx.caption, true);
    try {
        const QString folder = QFileInfo(chosen).absolutePath();
        clearLeftovers(folder, QString(), zz::CatalogPath, chosen);
        WorkFile work(folder, chosen);
        source = basBackup::CreateNewDataFiles(work.path(), &changed);
        if (!source.isEmpty())
            unconfirmed = installWorkFile(work, chosen, QString()); // an existing file is replaced only now
    } catch (...) {
        const zz::ZError error = zz::currentError();
        const QString reason = zz::userText(error);
        try {
            // Another window's change kept the catalogue from being read
            // past the wait, the target is refused, the disk is full, or
            // another program cut or moved the catalogue: said as it is,
            // with no log to send.
            if (zz::isRefusal(error)) {
                window.close();
                basError::ShowRefusal(error);
                return QString();
            }
            basError::HandleError(QString::fromLatin1(tx.procName), zz::LogOnly, QString());
            window.close();
            basError::LogPrompt(tx.failure, reason);
        } catch (...) {
        }
        return QString();
    }
    window.close();
    if (changed)
        basMsgBox::uMsgBox(tx.changed, zz::OkOnly, 14);
    else if (!source.isEmpty() && !unconfirmed.isEmpty())
        basMsgBox::uMsgBox(notConfirmedText(tx.written.arg(chosen), unconfirmed), zz::OkOnly, 14);
    else
        notify(*tx.switchValue, tx.switchName, source.isEmpty() ? tx.cancelled : tx.done);
    return source.isEmpty() ? QString() : chosen;
}

} // namespace

namespace basBackup
{

QString CreateNewDataFiles(
    const QString &target, bool *sourceChanged, zz::store::CatalogProbe *read, zz::store::RecordMoves *moves)
{
    if (sourceChanged)
        *sourceChanged = false;
    try {
        // The copy starts by deleting its target: never the catalogue itself.
        if (sameFile(target, zz::CatalogPath))
            throw zz::ZError(zz::err::FileAlreadyExists,
                QStringLiteral("Cannot copy the catalogue onto itself: %1").arg(target));
        // Never a copy of a change half written that this build cannot finish,
        // nor of another program's bytes copied over the window's catalogue.
        refuseWhileJournalCannotBeApplied(zz::CatalogPath);
        zz::store::CatalogFile::refuseIfOverwritten(zz::CatalogPath);
        UiFontGuard font;
        CopyRestarts restarts;
        for (;;) {
            startAfresh(target);
            bool changed = false;
            // A copy started again learns its moves afresh.
            if (moves)
                *moves = zz::store::RecordMoves();
            QString copied;
            try {
                copied = copyCatalogue(target, changed, read, moves);
            } catch (...) {
                rethrowForWorkFile(target);
            }
            // Another window changed the catalogue during the copy: what was
            // copied goes, and the copy starts again from the state now.
            if (!changed)
                return copied;
            if (!restarts.again()) {
                if (sourceChanged)
                    *sourceChanged = true;
                return QString();
            }
        }
    } catch (...) {
        basError::HandleError(QStringLiteral("basBackup.CreateNewDataFiles"), zz::LogAndPassOn, QString());
        throw; // not reached: action 3 passes the error on
    }
}

void CompactDataFiles()
{
    if (basMsgBox::uMsgBox(QStringLiteral("Compact Data Files ??"), zz::YesNoCancel, 14).toInt()
        != zz::ResultYes)
        return;
    QString source, unconfirmed;
    bool changed = false;
    const QString current = zz::CatalogPath;
    // Replacing the file is a write to it: a read-only catalogue stays as
    // it is unless the user makes it writable, as when it is opened. With no
    // file under its name (renamed or moved away), the compaction itself
    // refuses, in words that say where it went.
    if (!basApiFile::EnsureDataFileWritable(current) && QFileInfo(current).isFile())
        return;
    {
        OperationWindow window(
            2, QStringLiteral("Cancel Data Compaction"), QStringLiteral("Compacting Data File"), true);
        try {
            source = compactCatalogue(current, changed, &unconfirmed);
        } catch (...) {
            const zz::ZError error = zz::currentError();
            const QString reason = zz::userText(error);
            try {
                // A refusal (another window holding the catalogue, no room
                // on the disk for the copy or the .bak, a file cut or moved
                // by another program) is said as it is, with no log to send.
                const bool refused = zz::isRefusal(error);
                if (!refused)
                    basError::HandleError(QStringLiteral("basBackup.CompactDataFiles"), zz::LogOnly, QString());
                window.close();
                if (zz::store::refusedReason(error) == zz::store::Refused::Overwritten
                    && error.paths().value(2).isEmpty()) {
                    try {
                        holdTheFileNowNamed(current, error);
                    } catch (...) {
                        // A name that cannot be looked at: the window keeps its file.
                    }
                }
                host().refillViews();
                // Through the window's one box for these words: the store
                // call that met it may have asked for that box already.
                if (refused)
                    basError::ShowRefusal(error);
                else
                    basError::LogPrompt(QStringLiteral("Data Compaction Failed!!"), reason);
            } catch (...) {
            }
            return;
        }
        window.close();
        host().refillViews();
    }
    if (changed)
        basMsgBox::uMsgBox(QStringLiteral("The catalog was changed in another Zozivo window during the compaction, "
                                          "so it stopped and the catalog was left as it was."),
            zz::OkOnly, 14);
    else if (!source.isEmpty() && !unconfirmed.isEmpty())
        basMsgBox::uMsgBox(
            notConfirmedText(QStringLiteral("The catalog %1 was compacted").arg(current), unconfirmed), zz::OkOnly, 14);
    else
        notify(zz::ProgramSettings.lNotifyCompact, QStringLiteral("lNotifyCompact"),
            source.isEmpty() ? QStringLiteral("Data Compaction Cancelled")
                             : QStringLiteral("Data Compaction Successful"));
}

void BackupDataFiles()
{
    backupTo({ "basBackup.BackupDataFiles", QStringLiteral("Data Backup"), QStringLiteral("Cannot backup to the current data file!!"),
        QStringLiteral("Data Backup"), QStringLiteral("Cancel Data Backup"),
        QStringLiteral("Data Backup Successful"), QStringLiteral("Data Backup Cancelled"),
        QStringLiteral("lNotifyBackup"), QStringLiteral("Data Backup Failed!!"),
        QStringLiteral("The catalog was changed in another Zozivo window during the backup, so the backup "
                       "stopped and nothing was written. Back it up again when that window has finished."),
        &zz::ProgramSettings.lNotifyBackup, QStringLiteral("The backup %1 was written") });
}

QString SaveAsDataFiles()
{
    return backupTo({ "basBackup.SaveAsDataFiles", QStringLiteral("Save As"), QStringLiteral("Cannot save to the current data file!!"),
        QStringLiteral("Data SaveAs"), QStringLiteral("Cancel Data SaveAs"),
        QStringLiteral("Data SaveAs Successful"), QStringLiteral("Data SaveAs Cancelled"),
        QStringLiteral("lNotifySaveAs"), QStringLiteral("Save As Failed!!"),
        QStringLiteral("The catalog was changed in another Zozivo window during Save As, so it stopped and "
                       "nothing was written. Save it again when that window has finished."),
        &zz::ProgramSettings.lNotifySaveAs, QStringLiteral("The catalog was saved as %1") });
}

} // namespace basBackup
