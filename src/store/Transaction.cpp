#include "store/Transaction.h"

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/classData.h"

#include <exception>

namespace zz::store {

namespace {
// Once a change is rolled back, the root object reads the header again.
// What that read meets (another program cut the file or copied another
// over it, the disk failed) is kept for every later change of the window,
// which meets it as its refusal; reads meet it as they read. Never thrown
// from here: the rollback runs in a destructor, or while the change's own
// failure is on its way to be told. What it met, else null.
std::exception_ptr forgetUnwrittenKeeping(classData &data) noexcept
{
    try {
        data.forgetUnwritten();
        return nullptr;
    } catch (const ZError &e) {
        if (const CatalogFile *file = data.file())
            CatalogFile::refuseChangesFromNowOn(file->path(), e);
        return std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
}
} // namespace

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
    CatalogFile *file = m_file;
    m_file = nullptr;
    if (!file)
        return;
    file->rollback();
    forgetUnwrittenKeeping(m_data);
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
        // The commit's own failure is the one told.
        forgetUnwrittenKeeping(m_data);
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
    // What the header's read met, kept, is told to the caller.
    if (const std::exception_ptr met = forgetUnwrittenKeeping(m_data))
        std::rethrow_exception(met);
}

} // namespace zz::store
