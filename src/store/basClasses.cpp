/*
 * Copies whole catalogue records between a classData's record cursors and the in-memory transfer
 * structs, and answers the category and media queries built on those cursors. Each rec function
 * places the cursor for its kind with a Goto or an Append, copies every field, and when writing
 * calls RecordUpdate; a new category is also committed by its id. Every body runs inside ZZ_TRAP
 * under its own function name. The query functions open their own classData on each call and walk
 * the media or categories from First to Next, deciding membership by comparing category paths as
 * text.
 */
#include "store/basClasses.h"

#include "store/ExtraParts.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "platform/OleTypes.h"

namespace basClasses {

namespace {
// The extension of a file name: the text after its last ".", if any.
QString fileExtension(const QString &name)
{
    // Only the last dot counts: "a.tar.gz" gives "gz", while "README" and "x." both give an empty
    // extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Shared by recCdPut and recCdAppend so that both write the same set of fields; Id, CategoryPath
// and TypeExt are not written here.
void setCdFields(classCd &c, const CdTransfer &t)
{
    c.SetCdName(t.Name, false);
    c.SetCdLabel(t.Label);
    c.SetCdBasepath(t.BasePath);
    c.SetCdNotes(t.Notes, false);
    c.SetCdExtra(t.Extra);
    c.setCdTotalSize(t.TotalSize);
    c.setCdFreeSpace(t.FreeSpace);
    c.setCdLastScanned(t.LastScanned);
    // With TypeExt 105 the media type is stored 100 higher: a MediaType of 3 is stored as 103, and
    // any other TypeExt stores 3 as 3.
    c.setCdMediaType(t.TypeExt == 105 ? t.MediaType + 100 : t.MediaType);
    c.setCdCategory(t.Category, false);
    c.setCdDiskId(t.DiskId, false);
    c.setCdNumOfFiles(t.NumOfFiles);
    c.setCdNumOfSubdirs(t.NumOfSubdirs);
    c.setCdIconKey(t.IconKey);
}
} // namespace

// Moves the category cursor to `id` and copies its fields; KeyPath is the category's path
// including the category itself.
CategoryTransfer recCatGet(classData &data, int32_t id)
{
    ZZ_TRAP("basClasses.recCatGet", {
        classCat &c = data.GetCatGoto(id);
        CategoryTransfer t;
        t.Id = c.GetCatId();
        t.Name = c.GetCatName();
        t.Notes = c.GetCatNotes();
        t.Extra = c.GetCatExtra();
        t.IconKey = c.GetCatIconKey();
        t.ParentId = c.GetCatParentId();
        t.KeyPath = c.GetCategoryPathIncludingMine();
        return t;
    })
}

// The id is read before RecordUpdate and is then handed to GetCatCommit, which completes the
// append.
int32_t recCatAppend(classData &data, const CategoryTransfer &t)
{
    ZZ_TRAP("basClasses.recCatAppend", {
        classCat &c = data.GetCatAppend();
        c.SetCatName(t.Name, false);
        c.SetCatNotes(t.Notes);
        c.SetCatExtra(t.Extra);
        c.SetCatIconKey(t.IconKey);
        // A copy may pass a parent by its old number; a new record has no
        // children, so it cannot close a loop.
        c.SetCatParentIdUnchecked(t.ParentId, false);
        const int32_t id = c.GetCatId();
        c.RecordUpdate();
        data.GetCatCommit(id);
        return id;
    })
}

// Reads every field through the medium cursor first, because the category lookup made last moves
// only the category cursor.
CdTransfer recCdGet(classData &data, int32_t id)
{
    ZZ_TRAP("basClasses.recCdGet", {
        classCd &c = data.GetCdGoto(id);
        CdTransfer t;
        t.Id = c.GetCdId();
        t.Name = c.GetCdName(false);
        t.Notes = c.GetCdNotes();
        t.Label = c.GetCdLabel();
        t.BasePath = c.GetCdBasepath();
        t.Extra = c.GetCdExtra();
        t.TotalSize = c.GetCdtotalSize();
        t.FreeSpace = c.GetCdFreeSpace();
        t.NumOfFiles = c.GetCdNumOfFiles();
        t.NumOfSubdirs = c.GetCdNumOfSubdirs();
        t.LastScanned = c.GetCdLastScanned();
        t.MediaType = c.GetCdMediaType();
        t.Category = c.GetCdCategory();
        t.DiskId = c.GetCdDiskId();
        t.IconKey = c.GetCdIconKey();
        t.TypeExt = c.GetCdTypeExt();
        // Last: the category lookup moves the category cursor only.
        t.CategoryPath = data.GetZozivoBasePath(t.Category);
        return t;
    })
}

// Overwrites the medium whose id is t.Id with every field that setCdFields writes.
void recCdPut(classData &data, const CdTransfer &t)
{
    ZZ_TRAP("basClasses.recCdPut", {
        classCd &c = data.GetCdGoto(t.Id);
        setCdFields(c, t);
        c.RecordUpdate();
    })
}

// The id is read after RecordUpdate and belongs to the record that was just written.
int32_t recCdAppend(classData &data, const CdTransfer &t)
{
    ZZ_TRAP("basClasses.recCdAppend", {
        classCd &c = data.GetCdAppend();
        setCdFields(c, t);
        c.RecordUpdate();
        return c.GetCdId();
    })
}

// The directory cursor is reached through the medium cursor placed at 0. Path is read directly
// from the record's stored Path, not through a getter.
DirTransfer recDirGet(classData &data, int32_t id)
{
    ZZ_TRAP("basClasses.recDirGet", {
        classDir &d = data.GetCdGoto(0).GetDirGoto(id);
        DirTransfer t;
        t.Id = d.GetDirId();
        t.CdId = d.GetDirCdId();
        t.IconKey = d.GetDirIconKey();
        t.Name = d.GetDirName();
        t.Path = ReadString(d.file(), d.record().Path);
        t.Size = d.GetDirSize();
        t.Date = d.GetDirDate();
        t.Notes = d.GetDirNotes();
        t.Extra = d.GetDirExtra();
        t.Attr = d.GetDirAttr();
        t.CountOfDirs = d.GetDirCountOfDirs();
        t.CountOfFiles = d.GetDirCountOfFiles();
        t.CountOfFilesDirect = d.GetDirCountOfFilesDirect();
        return t;
    })
}

// Only the name, path, texts, attributes, date and size are taken from the transfer; CdId, IconKey
// and the counts are not written.
int32_t recDirAppend(classData &data, const DirTransfer &t)
{
    ZZ_TRAP("basClasses.recDirAppend", {
        classDir &d = data.GetCdGoto(0).GetDirAppend();
        d.SetDirName(t.Name);
        d.SetDirPath(t.Path);
        d.SetDirNotes(t.Notes, false);
        d.SetDirExtra(t.Extra, false);
        d.setDirAttr(t.Attr);
        d.setDirDate(t.Date);
        d.setDirSize(t.Size);
        d.RecordUpdate();
        return d.GetDirId();
    })
}

// Extension is "cda" when Extra carries a track-number part, whatever the name is; otherwise it is
// the text after the name's last dot.
FileTransfer recFileGet(classData &data, int32_t id)
{
    ZZ_TRAP("basClasses.recFileGet", {
        ClassFile &f = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(id);
        FileTransfer t;
        t.Id = f.GetFileId();
        t.IconKey = f.GetFileIconKey();
        t.CdId = f.GetFileCdId();
        t.DirId = f.GetFileDirId();
        t.Name = f.GetFileName();
        t.Size = f.GetFileSize();
        t.Date = f.GetFileDate();
        t.Notes = f.GetFileNotes();
        t.Extra = f.GetFileExtra();
        t.Attr = f.GetFileAttr();
        t.Extension = basCommon::GetExtraPart(t.Extra, epTrackNumber).isEmpty() ? fileExtension(t.Name) : QStringLiteral("cda");
        return t;
    })
}

// Delegates to the value overload, so both paths append in the same way.
int32_t recFileAppend(classData &data, const FileTransfer &t)
{
    return recFileAppend(data, t.Name, t.Notes, t.Extra, t.Size, t.Date, t.Attr);
}

// When notes and extra are both empty, appendNamed is tried first; if it returns false, the
// general append below stores the file.
int32_t recFileAppend(classData &data, const QString &name, const QString &notes, const QString &extra, double size,
                      double date, int32_t attr)
{
    ZZ_TRAP("basClasses.recFileAppend", {
        // A scanned file has a name and nothing else to store: one piece.
        if (notes.isEmpty() && extra.isEmpty()) {
            ClassFile &f = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(0);
            if (f.appendNamed(name, size, date, attr))
                return f.GetFileId();
        }
        ClassFile &f = data.GetCdGoto(0).GetDirGoto(0).GetFileAppend();
        f.SetFileName(name, false);
        f.SetFileNotes(notes, false);
        f.SetFileExtra(extra, false);
        f.setFileAttr(attr);
        f.setFileDate(date);
        f.setFileSize(size);
        f.RecordUpdate();
        return f.GetFileId();
    })
}

// Only the zip entry's own fields are written; the transfer's Id, CdId, DirId and FileId are not
// used.
void recZipAppend(classData &data, const ZipTransfer &t)
{
    ZZ_TRAP("basClasses.recZipAppend", {
        classZip &z = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(0).GetZipAppend();
        z.SetZipName(t.Name);
        z.SetZipPath(t.Path);
        z.SetZipNotes(t.Notes, false);
        z.SetZipExtra(t.Extra, false);
        z.SetZipDate(t.Date);
        z.SetZipSizeActual(t.SizeActual);
        z.SetZipSizeCompressed(t.SizeCompressed);
        z.SetZipEncrypted(t.Encrypted);
        z.uRecordUpdate();
    })
}

// Opens a classData of its own and reads the file record only to get its medium id.
int32_t GetCdContainingFileId(int32_t fileId)
{
    ZZ_TRAP("basClasses.GetCdContainingFileId", {
        classData data;
        return recFileGet(data, fileId).CdId;
    })
}

int32_t GetCdContainingDirId(int32_t dirId)
{
    ZZ_TRAP("basClasses.GetCdContainingDirId", {
        classData data;
        return recDirGet(data, dirId).CdId;
    })
}

// Starts from the number of media when includeCds is set, then adds each medium's stored
// subdirectory and file counts. The sum is kept in 64 bits and passed through storedTotal with the
// catalogue's path. Example: ids {4, 7} with includeCds and addFiles gives 2 plus the file counts
// of media 4 and 7.
int32_t GetItemsCount(const std::vector<int32_t> &ids, bool includeCds, bool addDirs, bool addFiles)
{
    ZZ_TRAP("basClasses.GetItemsCount", {
        classData data;
        const QString file = data.file() ? data.file()->path() : QString();
        int64_t count = includeCds ? int64_t(ids.size()) : 0;
        if (addDirs || addFiles) {
            for (int32_t id : ids) {
                classCd &c = data.GetCdGoto(id);
                if (addDirs)
                    count += zz::store::storedTotal(c.GetCdNumOfSubdirs(), file);
                if (addFiles)
                    count += zz::store::storedTotal(c.GetCdNumOfFiles(), file);
            }
        }
        return zz::store::storedTotal(count, file);
    })
}

namespace {
// Id 0 stands for the catalogue root, so its text comes from the classData getter rather than from
// a category record.
template <typename Getter> QString catText(int32_t id, Getter get, QString (classData::*dataGet)())
{
    classData data;
    if (id == 0)
        return (data.*dataGet)();
    return get(data.GetCatGoto(id));
}

// "\T:.Category<id>..." of a category, or empty for the root (id < 1).
QString fullPath(classData &data, int32_t id)
{
    // An empty path makes `inside` accept every medium, which is how the root's query covers the
    // whole catalogue.
    if (id < 1)
        return QString();
    return data.GetCatGoto(id).GetCategoryPathIncludingMine();
}

// The target must match a whole path segment: "\T:3" contains "\T:3\T:12" but not "\T:31".
bool inside(const QString &path, const QString &target)
{
    if (target.isEmpty())
        return true;
    return path == target || path.startsWith(target + u'\\');
}
} // namespace

QString GetCatName(int32_t id)
{
    ZZ_TRAP("basClasses.GetCatName",
            { return catText(id, [](classCat &c) { return c.GetCatName(); }, &classData::GetDataName); })
}

QString GetCatNotes(int32_t id)
{
    ZZ_TRAP("basClasses.GetCatNotes",
            { return catText(id, [](classCat &c) { return c.GetCatNotes(); }, &classData::GetDataNotes); })
}

QString GetCatExtra(int32_t id)
{
    ZZ_TRAP("basClasses.GetCatExtra",
            { return catText(id, [](classCat &c) { return c.GetCatExtra(); }, &classData::GetDataExtra); })
}

QString GetCatIconKey(int32_t id)
{
    ZZ_TRAP("basClasses.GetCatIconKey",
            { return catText(id, [](classCat &c) { return c.GetCatIconKey(); }, &classData::GetDataIconKey); })
}

int32_t GetCatForCd(int32_t cdId)
{
    ZZ_TRAP("basClasses.GetCatForCd", {
        classData data;
        return data.GetCdGoto(cdId).GetCdCategory();
    })
}

// Looks only at whether the first medium cursor is already at its end.
bool AlLeastOneCd()
{
    ZZ_TRAP("basClasses.AlLeastOneCd", {
        classData data;
        return !data.GetCdFirst().isEof();
    })
}

// The classData is built inside the trap so that a failure to open is reported under this
// function's name; the read itself goes through the overload.
CategoryCdList GetCdsInCat(int32_t categoryId)
{
    std::unique_ptr<classData> data;
    ZZ_TRAP("basClasses.GetCdsInCat", { data = std::make_unique<classData>(); })
    return GetCdsInCat(*data, categoryId);
}

CategoryCdList GetCdsInCat(classData &data, int32_t categoryId)
{
    ZZ_TRAP("basClasses.GetCdsInCat", {
        const QString target = fullPath(data, categoryId);
        const QString file = data.file() ? data.file()->path() : QString();
        CategoryCdList list;
        for (classCd &c = data.GetCdFirst(); !c.isEof(); data.GetCdNext()) {
            if (!inside(fullPath(data, c.GetCdCategory()), target))
                continue;
            list.Items.push_back({c.GetCdId(), c.GetCdName(false)});
            ++list.Count;
            // Each total is added in 64 bits and then passed through storedTotal before it is
            // stored back in the 32-bit field.
            list.DirCount = zz::store::storedTotal(
                int64_t(list.DirCount) + zz::store::storedTotal(c.GetCdNumOfSubdirs(), file), file);
            list.FileCount = zz::store::storedTotal(
                int64_t(list.FileCount) + zz::store::storedTotal(c.GetCdNumOfFiles(), file), file);
        }
        return list;
    })
}

// Has no trap: any exception, including one thrown while opening, gives 0.
int32_t GetCdsInCatCount(int32_t categoryId)
{
    try {
        classData data;
        const QString target = fullPath(data, categoryId);
        int32_t n = 0;
        for (classCd &c = data.GetCdFirst(); !c.isEof(); data.GetCdNext())
            if (inside(fullPath(data, c.GetCdCategory()), target))
                ++n;
        return n;
    } catch (...) {
        return 0;
    }
}

// Counts only the categories strictly below `categoryId`, not the category itself; for the root,
// whose path is empty, it counts every category.
int32_t GetCatsInCatCount(int32_t categoryId)
{
    ZZ_TRAP("basClasses.GetCatsInCatCount", {
        classData data;
        const QString target = fullPath(data, categoryId);
        int32_t n = 0;
        for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext()) {
            if (target.isEmpty() || c.GetCategoryPathIncludingMine().startsWith(target + u'\\'))
                ++n;
        }
        return n;
    })
}

// Reports any failure through rethrowTrapped and swallows that throw too, so the function never
// throws to its caller.
void FillTreeWithCategories(ICategoryTree &tree, bool keepNodes)
{
    try {
        if (!keepNodes) {
            tree.clear();
            tree.addRoot(QStringLiteral("R:"), GetCatName(0), GetCatIconKey(0));
        }
        // Element 0 is a placeholder so that indices 1 to n can go straight to QuickSortCat's
        // bounds.
        std::vector<CategoryTransfer> items(1); // elements 1..n are used
        {
            // The scope ends the classData before any tree node is added.
            classData data;
            for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext()) {
                CategoryTransfer t;
                t.Id = c.GetCatId();
                t.Name = c.GetCatName();
                t.IconKey = c.GetCatIconKey();
                t.KeyPath = QStringLiteral("R:") + c.GetCategoryPath();
                items.push_back(t);
            }
        }
        const int32_t n = int32_t(items.size()) - 1;
        // Sorting by KeyPath puts a parent's node first, because a string sorts before any longer
        // string it begins and a child's KeyPath begins with its parent's node key.
        if (n >= 1)
            QuickSortCat(items, 1, n);
        for (int32_t i = 1; i <= n; ++i) {
            const CategoryTransfer &t = items[size_t(i)];
            // The node key is the parent key plus "\T:" and the id, which is the parent key that
            // this category's children carry.
            tree.addNode(t.KeyPath, t.KeyPath + QStringLiteral("\\T:%1").arg(t.Id), t.Name, t.Id, t.IconKey);
        }
    } catch (...) {
        try {
            zz::store::rethrowTrapped("basClasses.FillTreeWithCategories", 0);
        } catch (...) {
        }
    }
}

// A Hoare-style partition around the middle element.
void QuickSortCat(std::vector<CategoryTransfer> &a, int32_t low, int32_t high)
{
    // Iterative on the larger side so deep trees cannot exhaust the stack.
    while (low < high) {
        // The middle index is rounded half to even: bounds 1 and 4 give 2.5, which becomes 2;
        // bounds 1 and 6 give 3.5, which becomes 4.
        const QString pivot = a[size_t(zz::roundHalfEven((double(low) + high) / 2))].KeyPath;
        int32_t i = low, j = high;
        while (i <= j) {
            while (QString::compare(a[size_t(i)].KeyPath, pivot) < 0 && i < high)
                ++i;
            while (QString::compare(pivot, a[size_t(j)].KeyPath) < 0 && j > low)
                --j;
            if (i <= j) {
                std::swap(a[size_t(i)], a[size_t(j)]);
                ++i;
                --j;
            }
        }
        // Recurses into the smaller side and loops on the larger one, so the recursion depth stays
        // near log2 of the range however the keys fall.
        if (j - low < high - i) {
            if (low < j)
                QuickSortCat(a, low, j);
            low = i;
        } else {
            if (i < high)
                QuickSortCat(a, i, high);
            high = j;
        }
    }
}

} // namespace basClasses
