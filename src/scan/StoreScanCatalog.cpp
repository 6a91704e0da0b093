#include "scan/StoreScanCatalog.h"

#include "platform/ZError.h"
#include "store/ClassFile.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"

namespace zz::scan
{

StoreScanCatalog::StoreScanCatalog() = default;
StoreScanCatalog::~StoreScanCatalog() = default;

classData &StoreScanCatalog::data()
{
    if (!m_data)
        throw ZError(91, QStringLiteral("Object variable or With block variable not set"),
            QStringLiteral("StoreScanCatalog"));
    return *m_data;
}

void StoreScanCatalog::open()
{
    m_data = std::make_unique<classData>();
    m_change = std::make_unique<zz::store::Transaction>(*m_data);
}

void StoreScanCatalog::close()
{
    // An unfinished medium (a cancel, an error) goes with its change: the
    // file is back at its old length.
    m_change.reset();
    m_data.reset();
}

void StoreScanCatalog::finish()
{
    if (m_change)
        m_change->commit();
    m_change.reset();
}

int32_t StoreScanCatalog::appendCd(const CdValues &v)
{
    CdTransfer t;
    t.LastScanned = v.LastScanned;
    return basClasses::recCdAppend(data(), t);
}

int32_t StoreScanCatalog::appendDir(const DirValues &v)
{
    DirTransfer t;
    t.CdId = v.CdId;
    t.Name = v.Name;
    t.Path = v.Path;
    t.Notes = v.Notes;
    t.Attr = v.Attr;
    t.Date = v.Date;
    t.Size = v.Size;
    data().GetCdGoto(v.CdId);
    return basClasses::recDirAppend(data(), t);
}

void StoreScanCatalog::fileAppendStart(int32_t cdId, int32_t dirId)
{
    data().GetCdGoto(cdId).GetDirGoto(dirId).GetFileAppendStart();
}

int32_t StoreScanCatalog::appendFile(const FileValues &v)
{
    // The cursors stand on the medium and folder of fileAppendStart.
    return basClasses::recFileAppend(data(), v.Name, v.Notes, v.Extra, v.Size, v.Date, v.Attr);
}

void StoreScanCatalog::fileAppendFinish(int32_t cdId, int32_t dirId)
{
    // Repositioning the directory cursor on the directory it already stands
    // on would reset the open sequence's first file: move only when elsewhere.
    classDir &dir = data().GetCdGoto(cdId).GetDirGoto(0);
    if (dir.GetDirId() != dirId)
        data().GetCdGoto(cdId).GetDirGoto(dirId);
    dir.GetFileAppendFinish();
}

void StoreScanCatalog::zipAppendStart()
{
    // The cursors stand on the file just appended.
    data().GetCdGoto(0).GetDirGoto(0).GetFileGoto(0).GetZipAppendStart();
}

void StoreScanCatalog::appendZip(const ZipValues &v)
{
    ZipTransfer t;
    t.CdId = v.CdId;
    t.DirId = v.DirId;
    t.FileId = v.FileId;
    t.Name = v.Name;
    t.Path = v.Path;
    t.SizeActual = v.SizeActual;
    t.SizeCompressed = v.SizeCompressed;
    t.Date = v.Date;
    t.Encrypted = v.Encrypted ? -1 : 0;
    basClasses::recZipAppend(data(), t);
}

void StoreScanCatalog::zipAppendFinish()
{
    data().GetCdGoto(0).GetDirGoto(0).GetFileGoto(0).GetZipAppendFinish();
}

void StoreScanCatalog::updateDirSize(
    int32_t cdId, int32_t dirId, double size, int32_t dirs, int32_t files, int32_t filesDirect)
{
    data().GetCdGoto(cdId).GetDirGoto(dirId).updateDirSize(size, dirs, files, filesDirect);
}

void StoreScanCatalog::setFileExtra(int32_t fileId, const QString &extra)
{
    // The file cursor still stands on the file just appended: writing through
    // it is what a second root object would do, without reopening the file.
    ClassFile &f = data().GetCdGoto(0).GetDirGoto(0).GetFileGoto(0);
    if (f.GetFileId() == fileId) {
        f.SetFileExtra(extra, true);
        return;
    }
    classData other;
    other.GetCdGoto(0).GetDirGoto(0).GetFileGoto(fileId).SetFileExtra(extra, true);
}

void StoreScanCatalog::commitCd(int32_t cdId)
{
    data().GetCdGoto(cdId);
    data().GetCdCommit(cdId);
}

void StoreScanCatalog::putCd(const CdValues &v)
{
    CdTransfer t;
    t.Id = v.Id;
    t.Name = v.Name;
    t.Notes = v.Notes;
    t.Label = v.Label;
    t.BasePath = v.BasePath;
    t.Extra = v.Extra;
    t.TotalSize = v.TotalSize;
    t.FreeSpace = v.FreeSpace;
    t.NumOfFiles = v.NumOfFiles;
    t.NumOfSubdirs = v.NumOfSubdirs;
    t.LastScanned = v.LastScanned;
    t.MediaType = v.MediaType;
    t.Category = v.Category;
    t.DiskId = v.DiskId;
    t.IconKey = v.IconKey;
    t.TypeExt = v.TypeExt;
    basClasses::recCdPut(data(), t);
}

void StoreScanCatalog::deleteCd(int32_t cdId)
{
    data().GetCdDelete(cdId);
}

void StoreScanCatalog::forEachNote(int32_t cdId, const NotesSink &sink)
{
    // A root object of its own: the walk's cursors must not move.
    classData old;
    classCd &cd = old.GetCdGoto(cdId);
    if (cd.GetCdId() != cdId)
        return;
    for (classDir *dir = &cd.GetDirFirst(); !cd.GetDirEof(); dir = &cd.GetDirNext()) {
        // The store keeps a path without its leading "\"; the walk names
        // directories with it.
        QString path = dir->GetDirPath(false);
        if (!path.startsWith(QLatin1Char('\\')))
            path.prepend(QLatin1Char('\\'));
        const QString name = dir->GetDirName();
        const QString notes = dir->GetDirNotes();
        if (!notes.isEmpty())
            sink(path, name, nullptr, notes);
        for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext()) {
            const QString fileNotes = f->GetFileNotes();
            if (!fileNotes.isEmpty()) {
                const QString fileName = f->GetFileName();
                sink(path, name, &fileName, fileNotes);
            }
        }
    }
}

} // namespace zz::scan
