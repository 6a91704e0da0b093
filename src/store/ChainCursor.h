#pragma once
// The part every record cursor shares: the record it holds, the walk along
// a chain of records of one kind, its reads and writes through the file,
// the delete that relinks neighbours and the append to a sequence. A cursor
// class derives from ChainCursor<itself, its record> and keeps only its own
// fields, texts and matching.

#include "store/CursorSupport.h"

#include <cstdint>

namespace zz::store
{

// The names under which a kind's procedures report errors ("Class.Procedure").
// A kind without a sequence or a relinking delete leaves those null.
struct CursorNames {
    const char *add = nullptr;
    const char *get = nullptr;
    const char *write = nullptr;
    const char *first = nullptr;
    const char *next = nullptr;
    const char *unlink = nullptr;
    const char *relink = nullptr;
};

// D gives `static constexpr CursorNames kNames` and
// `static constexpr bool kEndsAtLast` (the header's last id ends a walk: a
// link past it is a commit that never reached the header). It may hide the
// hooks leftParent (the record just read belongs to another parent, which
// ends a walk) and held (called after each read).
template <typename D, typename R> class ChainCursor
{
public:
    // The end of a walk is the cursor's own mark: the record it holds keeps
    // its stored NextId, so writing it back never stores an end mark.
    bool isEof() const { return m_eof; }
    const R &record() const { return m_rec; }
    CatalogFile *file() const { return m_file; }
    void recordGet(int32_t id) { readAt(id); }
    void recordWrite() { writeHeld(); }
    void MoveFirst() { first(); }
    // A cursor may hide it with a faster step of its own.
    void MoveNext() { next(); }
    int16_t GetError()
    {
        const int16_t e = m_error;
        m_error = 0;
        return e;
    }

    // Takes the record held out of the chain under a parent whose first and
    // last ids are `first` and `last`; writeParent stores the parent when
    // either changed, before the neighbours are relinked. A PrevId of 0 is
    // an older file's: the chain's PrevIds are rebuilt first.
    template <typename WriteParent> void takeOut(int32_t &first, int32_t &last, WriteParent writeParent)
    {
        int32_t prev = m_rec.PrevId;
        int32_t next = m_rec.NextId;
        if (prev == 0) {
            self().ReCalculateLinks();
            prev = m_rec.PrevId;
            next = m_rec.NextId;
        }
        bool changed = false;
        if (prev < 0) {
            first = next;
            changed = true;
        }
        if (next == 0) {
            last = prev > 0 ? prev : 0;
            changed = true;
        }
        if (changed)
            writeParent();
        unlink(prev, next);
    }

    // Relinks the record held in its chain: the one link alone changes.
    void SetNextRecord(int32_t id)
    {
        m_rec.NextId = id;
        writeHeld();
    }
    void SetPrevRecord(int32_t id)
    {
        m_rec.PrevId = id;
        writeHeld();
    }

    // The ends of the append sequence run, for the parent to point at.
    int32_t sequenceFirst() const { return m_head; }
    int32_t sequenceLast() const { return m_last; }

protected:
    bool leftParent() const { return false; }
    void held(int32_t) {}

    void readAt(int32_t id)
    {
        ZZ_TRAP(D::kNames.get, {
            readRecord(need(m_file), id, m_rec);
            m_eof = false;
            self().held(id);
        })
    }

    void writeHeld()
    {
        try {
            writeRecord(need(m_file), m_rec);
        } catch (...) {
            rethrowWriteError(D::kNames.write);
        }
    }

    void first()
    {
        ZZ_TRAP(D::kNames.first, {
            m_steps = 0;
            if (m_head <= 0)
                m_eof = true;
            else
                readAt(m_head);
        })
    }

    void next()
    {
        ZZ_TRAP(D::kNames.next, {
            if (m_rec.NextId == 0 || (D::kEndsAtLast && m_rec.Id == m_last)) {
                m_eof = true;
                return;
            }
            countStep(m_steps, m_stepLimit, m_file, R::Size);
            readAt(m_rec.NextId);
            if (self().leftParent())
                m_eof = true;
        })
    }

    // A record appended on its own (a medium, a category).
    int32_t appendAlone(R r)
    {
        ZZ_TRAP(D::kNames.add, {
            const int32_t id = appendRecord(need(m_file), r);
            m_rec = r;
            m_eof = false;
            return id;
        })
    }

    // A record appended behind the running append sequence.
    int32_t appendInSequence(R r)
    {
        ZZ_TRAP(D::kNames.add, {
            CatalogFile &f = need(m_file);
            const int32_t id = zz::store::appendToSequence(f, r, m_head, m_last, m_space);
            m_rec = r;
            m_eof = false;
            return id;
        })
    }

    // Takes a record out of its chain by pointing its neighbours at each
    // other; the record itself stays where it is.
    bool unlink(int32_t prev, int32_t next)
    {
        ZZ_TRAP(D::kNames.unlink, {
            if (next > 0) {
                readAt(next);
                m_rec.PrevId = prev;
                writeHeld();
            }
            if (prev > 0) {
                readAt(prev);
                m_rec.NextId = next;
                writeHeld();
            }
            return true;
        })
    }

    // Rewrites every PrevId of the chain from its head (-1 at the head);
    // comeBack: the cursor holds the record it held before.
    void relinkAll(bool comeBack)
    {
        ZZ_TRAP(D::kNames.relink, {
            const int32_t here = m_rec.Id;
            readAt(m_head);
            m_steps = 0;
            m_rec.PrevId = -1;
            writeHeld();
            int32_t prev = m_rec.Id;
            self().MoveNext();
            while (!m_eof) {
                m_rec.PrevId = prev;
                writeHeld();
                prev = m_rec.Id;
                self().MoveNext();
            }
            if (comeBack && here > 0)
                readAt(here);
        })
    }

    // A new append sequence: nothing appended yet.
    void startSequence() { m_head = m_last = m_space = 0; }
    // The bytes the append sequence took since this was last asked.
    int32_t takeSpace()
    {
        const int32_t s = m_space;
        m_space = 0;
        return s;
    }

    // Forgets the record held and any append sequence.
    void forget()
    {
        m_rec = R();
        m_eof = true;
        startSequence();
    }

    CatalogFile *m_file = nullptr;
    R m_rec;
    bool m_eof = false;
    // The chain's first and last ids: those of the sequence being appended,
    // or of the walk.
    int32_t m_head = 0;
    int32_t m_last = 0;
    int32_t m_space = 0; // bytes an append sequence took
    int16_t m_error = 0;
    int64_t m_steps = 0;
    int64_t m_stepLimit = 0;

private:
    D &self() { return static_cast<D &>(*this); }
    const D &self() const { return static_cast<const D &>(*this); }
};

} // namespace zz::store
