#pragma once
// One user operation as one change of the catalogue: everything the
// operation writes through the root object reaches the file whole when the
// outermost transaction commits, or not at all. Leaving the scope without
// commit (an exception, a cancel) rolls the change back, in the cache and
// on disk, and puts the root object's header and cursors back as the file
// has them; nothing leaves the destructor: what the rollback meets (another
// program's cut or copy over the file) is kept as the refusal every later
// change of the window meets.

class classData;

namespace zz::store {

class CatalogFile;

class Transaction
{
public:
    // Does nothing when `data` has no file open.
    explicit Transaction(classData &data);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Ends this transaction; the outermost writes the change and syncs it.
    // A failure is rolled back and thrown (after the host's write-error
    // rule), so the operation reports it.
    void commit();
    // Ends it without writing: the whole change is undone. Throws what the
    // header's read after it met (kept as above).
    void rollback();

private:
    classData &m_data;
    CatalogFile *m_file;
};

} // namespace zz::store
