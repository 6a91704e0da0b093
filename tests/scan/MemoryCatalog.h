#pragma once
// An in-memory catalogue and volume for engine tests: records in append
// order, the open sequences checked, commit and unlink kept as in the store.

#include "scan/ScanCatalog.h"
#include "scan/ScanVolume.h"

#include <QtCore/QString>

#include <map>
#include <stdexcept>
#include <vector>

namespace scanfix
{

// The -1 defaults show that updateDirSize has not yet been called for this directory; fileIds is
// filled by appendFile in append order.
struct MemDir {
    int32_t id;
    zz::scan::DirValues v;
    double size = -1;
    int32_t dirs = -1, files = -1, direct = -1;
    std::vector<int32_t> fileIds;
};

struct MemFile {
    int32_t id;
    zz::scan::FileValues v;
    std::vector<zz::scan::ZipValues> zips;
    // Set only by zipAppendFinish, and only on the last appended file.
    bool zipsLinked = false;
};

class MemoryCatalog : public zz::scan::IScanCatalog
{
public:
    void open() override { ++opens; }
    void close() override { ++closes; }
    int32_t appendCd(const zz::scan::CdValues &cd) override
    {
        // The stored copy gets the new id, so any Id the caller put in cd is ignored.
        const int32_t id = next();
        cds[id] = cd;
        cds[id].Id = id;
        order.push_back("C" + std::to_string(id));
        return id;
    }
    int32_t appendDir(const zz::scan::DirValues &d) override
    {
        // failDirAt counts appendDir calls from 1 and 0 disables it: with failDirAt = 2 the first
        // call succeeds and the second throws before next() runs, so no id is used up.
        if (failDirAt && int32_t(dirs.size()) + 1 == failDirAt)
            throw std::runtime_error("disk trouble");
        const int32_t id = next();
        dirs.push_back({ id, d });
        order.push_back("D" + std::to_string(id));
        return id;
    }
    void fileAppendStart(int32_t cdId, int32_t dirId) override
    {
        // An openDir of 0 means no sequence is open; ids from next() are never 0, so a real
        // directory cannot look closed.
        if (openDir)
            throw std::logic_error("file sequence already open");
        openDir = dirId;
    }
    int32_t appendFile(const zz::scan::FileValues &f) override
    {
        // dir() below also throws if the open directory id was never appended.
        if (openDir != f.DirId)
            throw std::logic_error("file appended outside its sequence");
        const int32_t id = next();
        files.push_back({ id, f });
        dir(f.DirId).fileIds.push_back(id);
        order.push_back("F" + std::to_string(id));
        return id;
    }
    void fileAppendFinish(int32_t cdId, int32_t dirId) override
    {
        if (openDir != dirId)
            throw std::logic_error("closing a sequence that is not open");
        openDir = 0;
    }
    void zipAppendStart() override { zipOpen = true; }
    void appendZip(const zz::scan::ZipValues &z) override
    {
        // A zip entry must belong to the file appended last.
        if (!zipOpen || files.empty() || files.back().id != z.FileId)
            throw std::logic_error("zip entry outside its sequence");
        files.back().zips.push_back(z);
    }
    void zipAppendFinish() override
    {
        zipOpen = false;
        files.back().zipsLinked = true;
    }
    void updateDirSize(
        int32_t cdId, int32_t dirId, double size, int32_t d, int32_t f, int32_t direct) override
    {
        MemDir &x = dir(dirId);
        x.size = size;
        x.dirs = d;
        x.files = f;
        x.direct = direct;
    }
    void setFileExtra(int32_t fileId, const QString &extra) override
    {
        // An unknown fileId changes nothing and does not throw.
        for (MemFile &f : files)
            if (f.id == fileId)
                f.v.Extra = extra;
    }
    void commitCd(int32_t cdId) override { chain.push_back(cdId); }
    void putCd(const zz::scan::CdValues &cd) override { cds[cd.Id] = cd; }
    // Only the committed chain forgets the CD; its entry in cds and its directories and files
    // stay.
    void deleteCd(int32_t cdId) override { std::erase(chain, cdId); }
    // Walks directories in append order and sends a directory's own note, with a null file name,
    // before the notes of its files in their append order.
    void forEachNote(int32_t cdId, const NotesSink &sink) override
    {
        for (const MemDir &d : dirs) {
            if (d.v.CdId != cdId)
                continue;
            if (!d.v.Notes.isEmpty())
                sink(d.v.Path, d.v.Name, nullptr, d.v.Notes);
            for (int32_t fid : d.fileIds)
                for (const MemFile &f : files)
                    if (f.id == fid && !f.v.Notes.isEmpty())
                        sink(d.v.Path, d.v.Name, &f.v.Name, f.v.Notes);
        }
    }

    // Throws for an unknown id, which makes appendFile and updateDirSize fail loudly on a
    // directory that was never appended.
    MemDir &dir(int32_t id)
    {
        for (MemDir &d : dirs)
            if (d.id == id)
                return d;
        throw std::logic_error("no such directory");
    }
    // The pointers refer into dirs and become invalid when a later appendDir makes the vector
    // reallocate.
    std::vector<const MemDir *> dirsOf(int32_t cdId) const
    {
        std::vector<const MemDir *> r;
        for (const MemDir &d : dirs)
            if (d.v.CdId == cdId)
                r.push_back(&d);
        return r;
    }
    // Returns the first file with that name on the CD, or nullptr.
    const MemFile *file(int32_t cdId, const QString &name) const
    {
        for (const MemFile &f : files)
            if (f.v.CdId == cdId && f.v.Name == name)
                return &f;
        return nullptr;
    }
    int32_t fileCount(int32_t cdId) const
    {
        int32_t n = 0;
        for (const MemFile &f : files)
            n += f.v.CdId == cdId;
        return n;
    }

    std::map<int32_t, zz::scan::CdValues> cds;
    std::vector<MemDir> dirs;
    std::vector<MemFile> files;
    std::vector<int32_t> chain; // committed media in order
    std::vector<std::string> order;
    int opens = 0, closes = 0;
    int32_t openDir = 0;
    bool zipOpen = false;
    int failDirAt = 0;

private:
    // Ids run 10, 20, 30 and so on across CDs, directories and files alike, so each id is unique
    // in the catalogue.
    int32_t next() { return m_next += 10; }
    int32_t m_next = 0;
};

class FakeVolume : public zz::scan::IScanVolume
{
public:
    int32_t type = 3;
    QString root = QStringLiteral("/");
    int32_t GetMediaType(const QString &) override { return type; }
    QString driveRoot(const QString &) override { return root; }
    double GetDiskSize(const QString &) override { return 12345.0; }
    int32_t serialNumber(const QString &) override { return 77; }
};

} // namespace scanfix
