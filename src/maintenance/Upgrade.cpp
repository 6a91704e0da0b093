// The upgrade of an older catalogue and the integrity check that can run it
// again from the kept older file.
#include "maintenance/basBackup.h"

#include "maintenance/BackupSupport.h"
#include "maintenance/MaintenanceHost.h"
#include "maintenance/classv115Data.h"
#include "platform/MsgBox.h"
#include "platform/ZError.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "shellbase/ProgramSettings.h"
#include "store/Transaction.h"
#include "store/CatalogFile.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <utility>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace zz::maint;
using namespace zz::maint::detail;

namespace
{

const QString kCrLf = QStringLiteral("\r\n");

// What the conversion could not carry over, told to the user afterwards.
struct Losses {
    int32_t unknownIcons = 0;
    int32_t correctedDirs = 0;
};

QString imageKey(int32_t imageId)
{
    const QString digits = QString::number(qAbs(qint64(imageId))).rightJustified(4, u'0');
    return QStringLiteral("i_") + (imageId < 0 ? QStringLiteral("-") : QString()) + digits;
}

// Converts the older file at oldPath into a new catalogue at work; `read`,
// when given, is the older file as the conversion began to read it.
void convert(const QString &oldPath, const QString &work, Losses &losses, zz::store::CatalogProbe *read = nullptr)
{
    startAfresh(work);
    classv115Data old(oldPath);
    if (!old.isOpen())
        throw zz::ZError(zz::err::PathFileAccess,
            QStringLiteral("%1 is not a catalogue of the older format").arg(oldPath));
    if (read)
        *read = old.probe();
    UiFontGuard font;
    classData data { classData::NoOpen {} };
    // The work file was emptied for this copy: anything else found in it
    // another program wrote there.
    if (!data.OpenFiles(work, false, true))
        zz::store::throwRefused(zz::store::Refused::Overwritten, zz::err::PathFileAccess, { work },
            QStringLiteral("convert"));
    // One change for the whole new file: its media are not synced one by one.
    zz::store::Transaction change(data);
    zz::store::IIconLibrary &icons = zz::store::icons();
    data.SetDataName(QStringLiteral("Zozivo"));
    data.SetDataIconKey(icons.GetDefaultDataIconKey());
    data.SetDataNotes(QString());
    data.SetDataExtra(QString());
    data.SetDataPassword(QString());
    // The new file's stamps go on a line named by the older file's first
    // bytes: a cleanup that finds the older file left under a work name
    // knows it for the one this catalogue was made from.
    {
        // Never waiting on what another program put under the name since.
        QByteArray head(zz::store::journal::kHeaderSize, '\0');
        const int fd = ::open(QFile::encodeName(oldPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            const ssize_t n = ::pread(fd, head.data(), size_t(head.size()), 0);
            ::close(fd);
            if (n == ssize_t(head.size()))
                data.continueLineOf(head);
        }
    }

    struct ProgressGuard {
        ~ProgressGuard() { basApiProgress::ProgressHide(); }
    } progressGuard;
    int64_t total = int64_t(std::max(0, old.GetCdCount())) + std::max(0, old.GetCatCount());
    for (classv115Cd &cd = old.GetCdFirst(); !cd.isEof(); old.GetCdNext())
        total += std::max(0, cd.GetCdNumOfSubdirs());
    basApiProgress::ProgressShow(int32_t(std::min<int64_t>(total, INT32_MAX)));

    std::vector<std::pair<int32_t, int32_t>> map;
    std::vector<int32_t> oldCats;
    for (classv115Cat &c = old.GetCatFirst(); !c.isEof(); old.GetCatNext())
        oldCats.push_back(c.GetCatId());
    for (int32_t id : oldCats) {
        basApiProgress::ProgressNext();
        const CategoryTransferV11 o = basv115Classes::recCatGetV115(old, id);
        CategoryTransfer t;
        t.Id = o.Id;
        t.Spare = o.Spare;
        t.Name = o.Name;
        t.Notes = o.Notes;
        t.KeyPath = o.KeyPath;
        t.ParentId = o.ParentId;
        t.IconKey = imageKey(o.ImageId);
        if (!icons.IconKeyExists(t.IconKey))
            ++losses.unknownIcons;
        map.emplace_back(id, basClasses::recCatAppend(data, t));
    }
    const auto newId = [&](int32_t oldId) {
        for (const auto &[from, to] : map)
            if (from == oldId)
                return to;
        return oldId;
    };
    for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext()) {
        const int32_t parent = c.GetCatParentId();
        if (parent != 0 && newId(parent) != parent)
            c.SetCatParentIdUnchecked(newId(parent), true);
    }

    std::vector<int32_t> media;
    for (classv115Cd &cd = old.GetCdFirst(); !cd.isEof(); old.GetCdNext())
        media.push_back(cd.GetCdId());
    for (int32_t cdId : media) {
        basApiProgress::ProgressNext();
        const CdTransferV11 o = basv115Classes::recCdGetV115(old, cdId);
        setLabelCd(QStringLiteral("Processing : ") + o.Name);
        CdTransfer t;
        t.Id = o.Id;
        t.Name = o.Name;
        t.Notes = o.Notes;
        t.Label = o.Label;
        t.BasePath = o.BasePath;
        t.CategoryPath = o.CategoryPath;
        t.TotalSize = o.TotalSize;
        t.FreeSpace = o.FreeSpace;
        t.NumOfFiles = o.NumOfFiles;
        t.NumOfSubdirs = o.NumOfSubdirs;
        t.LastScanned = o.LastScanned;
        t.MediaType = o.MediaType;
        t.Category = newId(o.Category);
        t.IconKey = icons.GetDefaultCdIconKey(o.MediaType);
        const int32_t newCd = basClasses::recCdAppend(data, t);

        for (classv115Dir &od = old.GetCdGoto(cdId).GetDirFirst(); !od.isEof();
             old.GetCdGoto(0).GetDirNext()) {
            basApiProgress::ProgressNext();
            const DirTransferV11 o2 = basv115Classes::recDirGetV115(old, od.GetDirId());
            DirTransfer d;
            d.Id = o2.Id;
            d.CdId = newCd;
            d.Name = o2.Name;
            d.Path = o2.Path;
            d.Size = o2.Size;
            d.Date = o2.Date;
            d.Notes = o2.Notes;
            d.Attr = o2.Attr;
            d.CountOfDirs = o2.CountOfDirs;
            d.CountOfFiles = o2.CountOfFiles;
            d.CountOfFilesDirect = o2.CountOfFilesDirect;
            if (od.GetDirFirstFileId() <= 0 && d.CountOfFilesDirect >= 1) {
                d.CountOfFilesDirect = 0; // it claims files it does not hold
                ++losses.correctedDirs;
            }
            basClasses::recDirAppend(data, d);
            classDir &nd = data.GetCdGoto(0).GetDirGoto(0);
            nd.updateDirSize(d.Size, d.CountOfDirs, d.CountOfFiles, d.CountOfFilesDirect);
            nd.GetFileAppendStart();
            for (classv115File &of = od.GetFileFirst(); !of.isEof(); od.GetFileNext()) {
                const FileTransferV11 o3 = basv115Classes::recFileGetV115(old, of.GetFileId());
                FileTransfer f;
                f.Id = o3.Id;
                f.CdId = o3.CdId;
                f.DirId = o3.DirId;
                f.Name = o3.Name;
                f.Size = o3.Size;
                f.Date = o3.Date;
                f.Notes = o3.Notes;
                f.Attr = o3.Attr;
                basClasses::recFileAppend(data, f);
                yieldSlice();
            }
            nd.GetFileAppendFinish();
        }
        data.GetCdCommit(newCd);
    }
    change.commit();
}

QString lossText(const Losses &l)
{
    QString text = QStringLiteral("Some things of the old catalog could not be carried over:") + kCrLf + kCrLf
        + QStringLiteral("- The catalog's name, notes and password: the upgraded catalog is named "
                         "\"Zozivo\" and has no password.");
    if (l.unknownIcons > 0)
        text += kCrLf
            + QStringLiteral("- %1 category picture(s) that no icon matches; they show the default icon.")
                  .arg(l.unknownIcons);
    if (l.correctedDirs > 0)
        text += kCrLf
            + QStringLiteral("- %1 folder(s) claimed files that the old catalog did not hold; their count "
                             "of files is now 0.")
                  .arg(l.correctedDirs);
    return text;
}

// Converts oldPath into a new catalogue that takes current's place; the
// file found at current is kept as keptCurrent.
bool upgradeInto(const QString &oldPath, const QString &current, const QString &keptCurrent)
{
    Losses losses;
    QString unconfirmed;
    {
        OperationWindow window(
            5, QStringLiteral("Cancel Data Upgrade"), QStringLiteral("Upgrade Data Files"), false);
        try {
            // A work file of its own, as every operation's: the name the
            // upgrade once used for all is only cleared as a leftover.
            // Neither file may hold a later version's change half written.
            refuseWhileJournalCannotBeApplied(oldPath);
            if (current != oldPath)
                refuseWhileJournalCannotBeApplied(current);
            const QString folder = QFileInfo(current).absolutePath();
            clearLeftovers(folder, QFileInfo(current).fileName() + QStringLiteral(".~cd"), current, keptCurrent);
            WorkFile work(
                folder, QStringLiteral("The upgraded copy of %1").arg(current), QStringLiteral(".~cd"));
            // Only the file converted, in the state converted, is replaced:
            // never one another program put under the name, or wrote,
            // meanwhile. Where the older file is another (a recovery from
            // the kept one), the file under the name as it was before.
            zz::store::CatalogProbe read = current == oldPath ? zz::store::CatalogProbe()
                                                              : zz::store::probeCatalogue(current, true);
            try {
                try {
                    convert(oldPath, work.path(), losses, current == oldPath ? &read : nullptr);
                } catch (...) {
                    rethrowForWorkFile(work.path());
                }
            } catch (...) {
                basError::HandleError(
                    QStringLiteral("basBackup.UpgradeDataFiles"), zz::LogAndPassOn, QString());
            }
            unconfirmed = installWorkFile(work, current, keptCurrent, &read);
        } catch (...) {
            const zz::ZError error = zz::currentError();
            const QString reason = zz::userText(error);
            try {
                // A refusal (another window holding the catalogue, no room
                // on the disk for the copy or the .bak, a file cut or moved
                // by another program) is said as it is, with no log to send.
                const bool refused = zz::isRefusal(error);
                if (!refused)
                    basError::HandleError(QStringLiteral("basBackup.UpgradeDataFiles"), zz::LogOnly, QString());
                window.close();
                if (refused)
                    basError::ShowRefusal(error);
                else
                    basError::LogPrompt(QStringLiteral("Data Upgrade Failed!!"), reason);
            } catch (...) {
            }
            return false;
        }
        window.close();
    }
    basMsgBox::uMsgBox(lossText(losses), zz::OkOnly, 10);
    if (!unconfirmed.isEmpty())
        basMsgBox::uMsgBox(
            notConfirmedText(QStringLiteral("The catalog %1 was upgraded").arg(current), unconfirmed), zz::OkOnly, 14);
    else
        notify(zz::ProgramSettings.lNotifyUpgrade, QStringLiteral("lNotifyUpgrade"),
            QStringLiteral("Data Upgrade Successful"));
    return true;
}

// A category record at id that carries its own id.
bool categoryAt(zz::store::CatalogFile &f, int32_t id, zz::store::CategoryRecord &r)
{
    try {
        zz::store::readRecord(f, id, r);
        return r.Id == id;
    } catch (...) {
        return false;
    }
}

// Every category and each of its ancestors is a category record, and no
// parent chain loops back.
bool treeIsSound(classData &data)
{
    zz::store::CatalogFile &f = *data.file();
    std::vector<int32_t> ids;
    try {
        for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext())
            ids.push_back(c.GetCatId());
    } catch (const zz::ZError &) {
        return false; // a chain that leaves the file or never ends
    }
    for (int32_t id : ids) {
        zz::store::CategoryRecord r;
        if (!categoryAt(f, id, r))
            return false;
        QSet<int32_t> seen { id };
        while (r.ParentId != 0) {
            const int32_t parent = r.ParentId;
            if (seen.contains(parent) || !categoryAt(f, parent, r))
                return false;
            seen.insert(parent);
        }
    }
    return true;
}

} // namespace

namespace basBackup
{

bool UpgradeDataFiles(bool ask)
{
    if (ask) {
        const QString prompt = QStringLiteral("The Zozivo Data File is of the old format") + kCrLf
            + QStringLiteral("Data format needs to be upgraded !!!") + kCrLf + kCrLf
            + QStringLiteral("Click OK to start the conversion");
        if (basMsgBox::uMsgBox(prompt, zz::OkCancel, 10).toInt() != zz::ResultOk)
            return false;
    }
    const QString current = zz::CatalogPath;
    return upgradeInto(current, current, keptName(current, QStringLiteral("v11")));
}

QString ConvertDataFiles(const QString &work)
{
    try {
        Losses losses;
        convert(zz::CatalogPath, work, losses);
        return zz::CatalogPath;
    } catch (...) {
        basError::HandleError(QStringLiteral("basBackup.UpgradeDataFiles"), zz::LogAndPassOn, QString());
        throw;
    }
}

bool IsValidCategoryId(int32_t id)
{
    try {
        classData data { classData::NoOpen {} };
        if (!data.OpenReadOnly(zz::CatalogPath))
            return false;
        zz::store::CategoryRecord r;
        if (!categoryAt(*data.file(), id, r))
            return false;
        const int32_t parent = r.ParentId;
        return parent == 0 || categoryAt(*data.file(), parent, r);
    } catch (...) {
        return false;
    }
}

bool VerifyDataIntegrity()
{
    try {
        bool sound = false;
        {
            classData data { classData::NoOpen {} };
            if (!data.OpenReadOnly(zz::CatalogPath))
                throw zz::ZError(zz::err::PathFileAccess,
                    QStringLiteral("%1 is not a catalogue that can be read").arg(zz::CatalogPath));
            sound = treeIsSound(data);
        }
        if (sound)
            return true;
        if (zz::CatalogReadOnly) {
            // The recovery replaces the file, which the user keeps as it is.
            basMsgBox::uMsgBox(QStringLiteral("The category tree of this catalog is damaged.") + kCrLf
                    + QStringLiteral("It can be recovered only when the catalog file can be written."),
                zz::OkOnly, 14);
            return false;
        }
        // Only the recovery's own button recovers: a box closed without it
        // (Cancel, or the program ending) leaves the file as it is.
        if (basMsgBox::uMsgBoxBug1() != zz::ResultRecover)
            return false;
        const QString current = zz::CatalogPath;
        const QString kept = keptName(current, QStringLiteral("v11"));
        if (!fileOps().exists(kept)) {
            basMsgBox::uMsgBox(QStringLiteral("Could Not Locate The Old Version Files!!") + kCrLf
                    + QStringLiteral("Aborting!!"),
                zz::OkOnly, 14);
            return false;
        }
        // The damaged catalogue, as it was opened, stays beside the rebuilt
        // one; nothing is written before the copy is on the disk.
        const QString copy = keepDamagedCopy(current);
        basMsgBox::uMsgBox(QStringLiteral("The damaged catalog was kept as") + kCrLf
                + QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(copy)),
            zz::OkOnly, 10);
        return upgradeInto(kept, current, QString());
    } catch (...) {
        // A refusal (the disk's, for the copy of the damaged file) is one
        // plain box in its own words, nothing logged.
        const zz::ZError error = zz::currentError();
        if (zz::isRefusal(error))
            basError::ShowRefusal(error);
        else
            basError::HandleError(error, QStringLiteral("basBackup.VerifyDataIntegrity"), zz::LogOnly, QString());
        return false;
    }
}

} // namespace basBackup
