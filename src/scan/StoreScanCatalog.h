#pragma once
// The scan's catalogue over the store: one root object for the whole append
// sequence of the new medium, and a second one to read the replaced medium.

#include "scan/ScanCatalog.h"

#include <memory>

class classData;
namespace zz::store {
class Transaction;
}

namespace zz::scan
{

class StoreScanCatalog : public IScanCatalog
{
public:
    StoreScanCatalog();
    ~StoreScanCatalog() override;

    void open() override;
    void close() override;
    void finish() override;
    int32_t appendCd(const CdValues &cd) override;
    int32_t appendDir(const DirValues &dir) override;
    void fileAppendStart(int32_t cdId, int32_t dirId) override;
    int32_t appendFile(const FileValues &file) override;
    void fileAppendFinish(int32_t cdId, int32_t dirId) override;
    void zipAppendStart() override;
    void appendZip(const ZipValues &zip) override;
    void zipAppendFinish() override;
    void updateDirSize(
        int32_t cdId, int32_t dirId, double size, int32_t dirs, int32_t files, int32_t filesDirect) override;
    void setFileExtra(int32_t fileId, const QString &extra) override;
    void commitCd(int32_t cdId) override;
    void putCd(const CdValues &cd) override;
    void deleteCd(int32_t cdId) override;
    void forEachNote(int32_t cdId, const NotesSink &sink) override;

private:
    classData &data();
    std::unique_ptr<classData> m_data;
    // The medium's change, from open to finish.
    std::unique_ptr<zz::store::Transaction> m_change;
};

} // namespace zz::scan
