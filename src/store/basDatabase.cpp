/*
 * Functions through which the views remove media and read or change the catalogue's records, each
 * opening its own classData root and running its body under ZZ_TRAP with its own name. Every
 * change is wrapped in a Transaction whose commit is the last step, so a throw before it leaves
 * the commit unreached. The Update functions compare each new value with the stored one and set
 * only those that differ. The directory, file and zip notes updates pass the change of text length
 * returned by the setter to the owning medium's UpdateBytesUsed.
 */
#include "store/basDatabase.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "store/StoreErrors.h"
#include "store/Transaction.h"
#include "store/classCd.h"
#include "store/classData.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

namespace basDatabase {

namespace {

// Of media sharing the name, the one meant: its place among them in the
// catalogue's order, its scan date and its size. Empty for a name of one.
QString whichOfTheName(int32_t cdId, const QString &cdName)
{
    // Counts the media whose name equals cdName, in the catalogue's order, and sets place to the
    // 1-based position of cdId among them. With three media named Backup and cdId the second,
    // place is 2 and count 3, giving "(2 of the 3 of this name, ...)".
    classData data;
    int place = 0, count = 0;
    // GetCdNext's result is ignored, so the loop depends on it moving the same cursor that cd
    // refers to until isEof.
    for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext()) {
        if (cd.GetCdName(false) != cdName)
            continue;
        ++count;
        if (cd.GetCdId() == cdId)
            place = count;
    }
    // Empty when the name is unique or cdId is not among the media of that name, so the prompt
    // then shows the name alone.
    if (count < 2 || place == 0)
        return QString();
    // After the walk the cursor is at its end, so it is moved back to cdId. The scan date is
    // converted from an OLE date and the total size is formatted with the C locale.
    const classCd &cd = data.GetCdGoto(cdId);
    return QStringLiteral("\r\n(%1 of the %2 of this name, scanned %3, %4)")
        .arg(place)
        .arg(count)
        .arg(zz::fromOleDate(cd.GetCdLastScanned()).toString(QStringLiteral("yyyy-MM-dd hh:mm")),
             QLocale::c().formattedDataSize(qint64(cd.GetCdtotalSize())));
}

} // namespace

// Asks Yes/No/Cancel, showing the name and, when other media share it, which one is meant. An id
// of 0 returns false without asking, and any answer but Yes returns false without removing.
// Returns true only when cmdDelCd reports a record gone, after a confirmation box.
bool CdRemove(int32_t cdId, const QString &cdName)
{
    ZZ_TRAP("basDatabase.CdRemove", {
        if (cdId == 0)
            return false;
        bool check = false;
        const QString answer
            = basMsgBox::uMsgBox(QStringLiteral("Remove Cd\r\n[") + cdName + QStringLiteral("]")
                                     + whichOfTheName(cdId, cdName),
                                 zz::YesNoCancel, QString(), check, 14);
        if (answer.toInt() != zz::ResultYes)
            return false;
        if (cmdDelCd(cdId)) {
            basMsgBox::uMsgBox(QStringLiteral("CD removed"), zz::OkOnly, QString(), check, 14);
            return true;
        }
        return false;
    })
}

// Success is judged by the medium count before and after GetCdDelete, not by the delete itself;
// the transaction is committed either way.
bool cmdDelCd(int32_t cdId)
{
    ZZ_TRAP("basDatabase.cmdDelCd", {
        classData data;
        zz::store::Transaction tx(data);
        // A medium that is not linked where its links say is left alone:
        // nothing was removed, and that is not reported as done.
        const int32_t count = data.GetCdCount();
        data.GetCdDelete(cdId);
        const bool removed = data.GetCdCount() < count;
        tx.commit();
        return removed;
    })
}

// Each field is set only when it differs from the stored value, so an unchanged text is not stored
// again.
void UpdateDataInfo(const QString &name, const QString &notes, const QString &font, const QString &extra,
                    const QString &iconKey)
{
    ZZ_TRAP("basDatabase.UpdateDataInfo", {
        classData data;
        zz::store::Transaction tx(data);
        if (name != data.GetDataName())
            data.SetDataName(name);
        if (notes != data.GetDataNotes())
            data.SetDataNotes(notes);
        if (font != data.GetDataFont())
            data.SetDataFont(font);
        if (extra != data.GetDataExtra())
            data.SetDataExtra(extra);
        if (iconKey != data.GetDataIconKey())
            data.SetDataIconKey(iconKey);
        tx.commit();
    })
}

// An id of 0 returns before opening the catalogue. The name is set with write false, so the record
// is written once, by RecordUpdate, after all four fields.
void UpdateCatInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                   const QString &iconKey)
{
    ZZ_TRAP("basDatabase.UpdateCatInfo", {
        if (id == 0)
            return;
        classData data;
        zz::store::Transaction tx(data);
        classCat &c = data.GetCatGoto(id);
        if (name != c.GetCatName())
            c.SetCatName(name, false);
        if (notes != c.GetCatNotes())
            c.SetCatNotes(notes);
        if (extra != c.GetCatExtra())
            c.SetCatExtra(extra);
        if (iconKey != c.GetCatIconKey())
            c.SetCatIconKey(iconKey);
        c.RecordUpdate();
        tx.commit();
    })
}

// Follows the same steps as UpdateCatInfo on the medium's record: setters with write false, then a
// single RecordUpdate.
void UpdateCdInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                  const QString &iconKey)
{
    ZZ_TRAP("basDatabase.UpdateCdInfo", {
        if (id == 0)
            return;
        classData data;
        zz::store::Transaction tx(data);
        classCd &c = data.GetCdGoto(id);
        if (name != c.GetCdName(false))
            c.SetCdName(name, false);
        if (notes != c.GetCdNotes())
            c.SetCdNotes(notes, false);
        if (extra != c.GetCdExtra())
            c.SetCdExtra(extra);
        if (iconKey != c.GetCdIconKey())
            c.setCdIconKey(iconKey);
        c.RecordUpdate();
        tx.commit();
    })
}

// The setters return the changes of stored text length. Their sum goes to the medium named by the
// directory's own cd id, which is looked up after the record is written.
void UpdateDirInfo(int32_t id, const QString &notes, const QString &extra)
{
    ZZ_TRAP("basDatabase.UpdateDirInfo", {
        if (id == 0)
            return;
        classData data;
        zz::store::Transaction tx(data);
        classDir &d = data.GetCdGoto(0).GetDirGoto(id);
        int64_t change = 0; // two changes of texts read from the file may pass 32 bits
        if (notes != d.GetDirNotes())
            change += d.SetDirNotes(notes, false);
        if (extra != d.GetDirExtra())
            change += d.SetDirExtra(extra, false);
        d.RecordUpdate();
        data.GetCdGoto(d.GetDirCdId()).UpdateBytesUsed(change);
        tx.commit();
    })
}

// Follows the same steps as UpdateDirInfo on a file record; the medium charged is the one named by
// the file's own cd id.
void UpdateFileInfo(int32_t id, const QString &name, const QString &notes, const QString &extra)
{
    ZZ_TRAP("basDatabase.UpdateFileInfo", {
        if (id == 0)
            return;
        classData data;
        zz::store::Transaction tx(data);
        ClassFile &f = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(id);
        int64_t change = 0; // two changes of texts read from the file may pass 32 bits
        if (name != f.GetFileName())
            f.SetFileName(name, false);
        if (notes != f.GetFileNotes())
            change += f.SetFileNotes(notes, false);
        if (extra != f.GetFileExtra())
            change += f.SetFileExtra(extra, false);
        f.RecordUpdate();
        data.GetCdGoto(f.GetFileCdId()).UpdateBytesUsed(change);
        tx.commit();
    })
}

// With write true, SetCdNotes writes the record itself; nothing is passed to UpdateBytesUsed here.
void UpdateCdNotes(int32_t id, const QString &notes)
{
    ZZ_TRAP("basDatabase.UpdateCdNotes", {
        classData data;
        zz::store::Transaction tx(data);
        data.GetCdGoto(id).SetCdNotes(notes, true);
        tx.commit();
    })
}

// The cd id is read before the notes change. The setter writes the record, and its change of
// length goes to that medium.
void UpdateDirNotes(int32_t id, const QString &notes)
{
    ZZ_TRAP("basDatabase.UpdateDirNotes", {
        classData data;
        zz::store::Transaction tx(data);
        classDir &d = data.GetCdGoto(0).GetDirGoto(id);
        const int32_t cdId = d.GetDirCdId();
        const int32_t change = d.SetDirNotes(notes, true);
        data.GetCdGoto(cdId).UpdateBytesUsed(change);
        tx.commit();
    })
}

void UpdateFileNotes(int32_t id, const QString &notes)
{
    ZZ_TRAP("basDatabase.UpdateFileNotes", {
        classData data;
        zz::store::Transaction tx(data);
        ClassFile &f = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(id);
        const int32_t cdId = f.GetFileCdId();
        const int32_t change = f.SetFileNotes(notes, true);
        data.GetCdGoto(cdId).UpdateBytesUsed(change);
        tx.commit();
    })
}

// Follows the same steps as UpdateFileNotes, for a zip entry record reached through the medium,
// directory and file cursors.
void UpdateZipFileNotes(int32_t id, const QString &notes)
{
    ZZ_TRAP("basDatabase.UpdateZipFileNotes", {
        classData data;
        zz::store::Transaction tx(data);
        classZip &z = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(0).GetZipGoto(id);
        const int32_t cdId = z.GetZipCdId();
        const int32_t change = z.SetZipNotes(notes, true);
        data.GetCdGoto(cdId).UpdateBytesUsed(change);
        tx.commit();
    })
}

// An id of 0 gives an empty transfer without opening the catalogue; otherwise recFileGet fills it
// from the record.
FileTransfer cmdGetFileInfo(int32_t id)
{
    ZZ_TRAP("basDatabase.cmdGetFileInfo", {
        if (id == 0)
            return FileTransfer();
        classData data;
        return basClasses::recFileGet(data, id);
    })
}

DirTransfer cmdGetDirInfo(int32_t id)
{
    ZZ_TRAP("basDatabase.cmdGetDirInfo", {
        if (id == 0)
            return DirTransfer();
        classData data;
        return basClasses::recDirGet(data, id);
    })
}

CdTransfer cmdGetCdInfo(int32_t id)
{
    ZZ_TRAP("basDatabase.cmdGetCdInfo", {
        if (id == 0)
            return CdTransfer();
        classData data;
        return basClasses::recCdGet(data, id);
    })
}

CategoryTransfer cmdGetCatInfo(int32_t id)
{
    ZZ_TRAP("basDatabase.cmdGetCatInfo", {
        if (id == 0)
            return CategoryTransfer();
        classData data;
        return basClasses::recCatGet(data, id);
    })
}

// Returns the size of the file record with this id as a double, read through the medium and
// directory cursors.
double GetFileSize(int32_t id)
{
    ZZ_TRAP("basDatabase.GetFileSize", {
        classData data;
        return data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(id).GetFileSize();
    })
}

double GetDirSize(int32_t id)
{
    ZZ_TRAP("basDatabase.GetDirSize", {
        classData data;
        return data.GetCdGoto(0).GetDirGoto(id).GetDirSize();
    })
}

double GetCdSize(int32_t id)
{
    ZZ_TRAP("basDatabase.GetCdSize", {
        classData data;
        return data.GetCdGoto(id).GetCdtotalSize();
    })
}

} // namespace basDatabase
