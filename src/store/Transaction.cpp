#include "store/Transaction.h"

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/classData.h"

namespace zz::store {

Transaction::Transaction(classData &data) : m_data(data), m_file(data.file())
{
    if (m_file) {
        try {
            m_file->begin();
        } catch (...) {
            m_file = nullptr;
            rethrowWriteError("Transaction.begin");
        }
    }
}

Transaction::~Transaction()
{
    if (m_file)
        rollback();
}

void Transaction::commit()
{
    CatalogFile *file = m_file;
    m_file = nullptr;
    if (!file)
        return;
    const uint64_t generation = file->generation();
    try {
        file->commit();
    } catch (...) {
        m_data.forgetUnwritten();
        rethrowWriteError("Transaction.commit");
    }
    if (file->generation() != generation)
        m_data.forgetUnwritten();
}

void Transaction::rollback()
{
    CatalogFile *file = m_file;
    m_file = nullptr;
    if (!file)
        return;
    file->rollback();
    m_data.forgetUnwritten();
}

} // namespace zz::store
