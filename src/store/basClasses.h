#pragma once
// Transfer records (whole items with their texts, in memory) and the
// catalogue queries built on the record cursors.

#include "store/basClassesText.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

class classData;

struct CategoryTransfer
{
    int32_t Id = 0;
    int32_t Spare = 0;
    QString Name;
    QString Notes;
    QString Extra;
    QString KeyPath;
    int32_t ParentId = 0;
    QString IconKey;
};

struct CdTransfer
{
    int32_t Id = 0;
    QString Name;
    QString Notes;
    QString Label;
    QString BasePath;
    QString Extra;
    QString CategoryPath;
    double TotalSize = 0;
    double FreeSpace = 0;
    int32_t NumOfFiles = 0;
    int32_t NumOfSubdirs = 0;
    double LastScanned = 0;
    int32_t MediaType = 0;
    int32_t Category = 0;
    int32_t DiskId = 0;
    QString IconKey;
    int32_t TypeExt = 0;
};

struct DirTransfer
{
    int32_t Id = 0;
    int32_t CdId = 0;
    QString IconKey;
    QString Name;
    QString Path;
    double Size = 0;
    double Date = 0;
    QString Notes;
    QString Extra;
    int32_t Attr = 0;
    int32_t CountOfDirs = 0;
    int32_t CountOfFiles = 0;
    int32_t CountOfFilesDirect = 0;
};

struct FileTransfer
{
    int32_t Id = 0;
    QString IconKey;
    int32_t CdId = 0;
    int32_t DirId = 0;
    QString Extension;
    QString Name;
    double Size = 0;
    double Date = 0;
    QString Notes;
    QString Extra;
    int32_t Attr = 0;
};

struct ZipTransfer
{
    int32_t Id = 0;
    int32_t CdId = 0;
    int32_t DirId = 0;
    int32_t FileId = 0;
    QString Name;
    QString Path;
    double SizeActual = 0;
    double SizeCompressed = 0;
    double Date = 0;
    int16_t Encrypted = 0;
    QString Notes;
    QString Extra;
};

struct CategoryCdItem
{
    int32_t Id = 0;
    QString Name;
};

struct CategoryCdList
{
    std::vector<CategoryCdItem> Items;
    int32_t Count = 0;
    int32_t DirCount = 0;
    int32_t FileCount = 0;
};

// Where FillTreeWithCategories puts its nodes (the views implement it over
// their tree control).
class ICategoryTree
{
public:
    virtual ~ICategoryTree() = default;
    virtual void clear() = 0;
    // The root node "R:" (bold, text colour htmlColor1 of the settings).
    virtual void addRoot(const QString &key, const QString &text, const QString &iconKey) = 0;
    // A category node under the node with parentKey; tag is the id.
    virtual void addNode(const QString &parentKey, const QString &key, const QString &text, int32_t tag,
                         const QString &iconKey) = 0;
};

namespace basClasses {

CategoryTransfer recCatGet(classData &data, int32_t id);
int32_t recCatAppend(classData &data, const CategoryTransfer &cat);
CdTransfer recCdGet(classData &data, int32_t id);
void recCdPut(classData &data, const CdTransfer &cd);
int32_t recCdAppend(classData &data, const CdTransfer &cd);
DirTransfer recDirGet(classData &data, int32_t id);
int32_t recDirAppend(classData &data, const DirTransfer &dir);
FileTransfer recFileGet(classData &data, int32_t id);
int32_t recFileAppend(classData &data, const FileTransfer &file);
// The same from the values themselves: a scan appends a million files, and
// copying each into a transfer costs a share of the append.
int32_t recFileAppend(classData &data, const QString &name, const QString &notes, const QString &extra, double size,
                      double date, int32_t attr);
void recZipAppend(classData &data, const ZipTransfer &zip);

int32_t GetCdContainingFileId(int32_t fileId);
int32_t GetCdContainingDirId(int32_t dirId);
int32_t GetItemsCount(const std::vector<int32_t> &cdIds, bool includeCds, bool addDirs, bool addFiles);

// Category functions; each opens its own root object on CatalogPath.
QString GetCatName(int32_t id);
QString GetCatNotes(int32_t id);
QString GetCatExtra(int32_t id);
QString GetCatIconKey(int32_t id);
int32_t GetCatForCd(int32_t cdId);
bool AlLeastOneCd();
CategoryCdList GetCdsInCat(int32_t categoryId);
// The same read through `data`, so that a walk of the media listed reads the
// file its list came from.
CategoryCdList GetCdsInCat(classData &data, int32_t categoryId);
int32_t GetCdsInCatCount(int32_t categoryId);
int32_t GetCatsInCatCount(int32_t categoryId);
void FillTreeWithCategories(ICategoryTree &tree, bool keepNodes);
// Ascending by KeyPath (code unit by code unit) between low and high.
void QuickSortCat(std::vector<CategoryTransfer> &items, int32_t low, int32_t high);

} // namespace basClasses
