#include "store/ViewPause.h"

#include "store/CatalogChange.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/StoreErrors.h"
#include "platform/ZError.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace zz::store {

namespace {
// What each pause left, innermost last: the file and how many of its views.
struct Left
{
    std::weak_ptr<CatalogFile> file;
    int views;
};
std::vector<std::vector<Left>> &pauses()
{
    static std::vector<std::vector<Left>> p;
    return p;
}
} // namespace

void CatalogFile::pauseViews()
{
    std::vector<Left> left;
    for (const std::shared_ptr<CatalogFile> &f : openFiles()) {
        // Views that lost their lock have none to let go, and never get one
        // back.
        if (!f->m_readOnly || f->m_viewsLost || f->m_views <= f->m_pausedViews)
            continue;
        left.push_back({f, f->m_views - f->m_pausedViews});
        f->m_pausedViews = f->m_views;
        f->m_state.release(f->m_fd);
        f->m_viewHeld = false;
    }
    pauses().push_back(std::move(left));
}

void CatalogFile::resumeViews() { takeViewsBack(true); }

bool CatalogFile::tryResumeViews() { return takeViewsBack(false); }

bool CatalogFile::takeViewsBack(bool final)
{
    if (pauses().empty())
        return true;
    std::vector<Left> &left = pauses().back();
    // The files whose lock this call took, and those that could not have
    // theirs back, each with its refusal.
    std::vector<std::shared_ptr<CatalogFile>> taken;
    std::vector<std::pair<std::shared_ptr<CatalogFile>, std::exception_ptr>> refused;
    bool onlyBusy = true; // every refusal is a change elsewhere, now
    for (const Left &l : left) {
        std::shared_ptr<CatalogFile> f = l.file.lock();
        if (!f || !f->m_readOnly || f->m_views <= std::max(0, f->m_pausedViews - l.views))
            continue;
        if (f->m_viewsLost) {
            refused.emplace_back(nullptr, f->m_viewsLost);
            onlyBusy = false;
            continue;
        }
        if (f->m_viewHeld)
            continue; // a view begun meanwhile holds it
        try {
            f->holdView();
            taken.push_back(f);
        } catch (const ZError &e) {
            onlyBusy = onlyBusy && e.number() == zz::err::CatalogBusy;
            refused.emplace_back(f, std::current_exception());
        } catch (...) {
            onlyBusy = false;
            refused.emplace_back(f, std::current_exception());
        }
    }
    if (!refused.empty() && !final && onlyBusy) {
        // All or nothing: the pause stands as it was.
        for (const std::shared_ptr<CatalogFile> &f : taken) {
            f->m_state.release(f->m_fd);
            f->m_viewHeld = false;
        }
        return false;
    }
    const std::vector<Left> ended = std::move(left);
    pauses().pop_back();
    for (const Left &l : ended)
        if (std::shared_ptr<CatalogFile> f = l.file.lock())
            f->m_pausedViews = std::max(0, f->m_pausedViews - l.views);
    for (const auto &[f, why] : refused)
        if (f)
            f->loseViews(why);
    if (!refused.empty())
        std::rethrow_exception(refused.front().second);
    return true;
}

ViewPause::ViewPause() { CatalogFile::pauseViews(); }

ViewPause::~ViewPause()
{
    // The views that cannot be had back refuse every read from here on:
    // the refusal is not lost, it comes at the next read.
    if (!m_resumed)
        try {
            CatalogFile::resumeViews();
        } catch (...) {
        }
}

void ViewPause::resume()
{
    if (m_resumed)
        return;
    m_resumed = true;
    CatalogFile::resumeViews();
}

bool ViewPause::tryResume()
{
    if (m_resumed)
        return true;
    try {
        if (!CatalogFile::tryResumeViews())
            return false;
    } catch (...) {
        m_resumed = true; // the pause ended with the refusal
        throw;
    }
    m_resumed = true;
    return true;
}

namespace {
// How long a yield runs the events again, and how far apart, while a change
// elsewhere keeps the views from their locks: an edit's change is written
// within it; a scan's is not, and the views are given up.
constexpr std::chrono::milliseconds kResumeWait{1000};
constexpr std::chrono::milliseconds kResumeGap{10};
} // namespace

CatalogProbe LongRead::look(const QString &path) { return CatalogFile::probe(path); }

LongRead::LongRead(const QString &path) : m_path(path) { take(look(path)); }

void LongRead::mark()
{
    if (!m_path.isEmpty())
        take(look(m_path));
}

void LongRead::take(CatalogProbe probe) { m_mark = std::move(probe); }

void LongRead::retryWhileBusy(const std::function<void()> &attempt, const std::function<void()> &runEvents)
{
    const auto deadline = std::chrono::steady_clock::now() + kResumeWait;
    for (;;) {
        try {
            attempt();
            return;
        } catch (const ZError &e) {
            const Held why = heldReason(e);
            if ((why != Held::BeingChanged && why != Held::AboutToChange)
                || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        // The events run with no view holding its lock, so that the change
        // is written meanwhile.
        ViewPause pause;
        runEvents();
        std::this_thread::sleep_for(kResumeGap);
    }
}

LongRead::Slice LongRead::yield(const std::function<void()> &runEvents)
{
    bool refused = false;
    {
        ViewPause pause;
        runEvents();
        const auto deadline = std::chrono::steady_clock::now() + kResumeWait;
        try {
            while (!pause.tryResume()) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    pause.resume(); // the views are given up, or had back at last
                    break;
                }
                std::this_thread::sleep_for(kResumeGap);
                runEvents();
            }
        } catch (const ZError &e) {
            if (e.number() != zz::err::CatalogBusy)
                throw;
            refused = true;
        }
    }
    if (m_path.isEmpty())
        return refused ? Slice::Refused : Slice::Same;
    const CatalogProbe before = m_mark;
    take(look(m_path));
    if (refused)
        return Slice::Refused;
    Slice slice = Slice::Rewritten;
    switch (changeBetween(before, m_mark)) {
    case CatalogChange::Same:
    case CatalogChange::Unsure: // the times could not show it, and nothing else does
    case CatalogChange::Light:  // another window's opening: nothing read moved
        return Slice::Same;
    case CatalogChange::Edited:
        slice = Slice::Edited;
        break;
    case CatalogChange::Rewritten:
    case CatalogChange::Replaced:
    case CatalogChange::Cut:
    case CatalogChange::Gone:
        break;
    }
    // A file this process holds for changes is written by no other window
    // of this program: whatever changed it is another program, told as
    // every reader that meets that program's writing tells it, whichever
    // long read met it.
    CatalogFile::refuseChangeFoundByLongRead(m_path);
    return slice;
}

ViewHold::ViewHold(const QString &path, const std::function<void()> &runEvents)
{
    if (path.isEmpty())
        return;
    LongRead::retryWhileBusy(
        [&] {
            std::shared_ptr<CatalogFile> file = CatalogFile::openReadOnly(path);
            file->beginView();
            m_file = std::move(file);
        },
        runEvents);
}

ViewHold::~ViewHold()
{
    if (m_file)
        m_file->endView();
}

} // namespace zz::store
