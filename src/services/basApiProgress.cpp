/*
 * Routes the progress calls to whichever IStatusProgress was installed, falling back to one that
 * ignores everything, and supplies StatusProgressModel, the clamped count and back-and-forth state
 * a status bar can keep.
 */
#include "services/basApiProgress.h"

namespace zz {

namespace {
class NoStatusBar : public IStatusProgress
{
public:
    void ProgressShow(int32_t) override {}
    void ProgressNext() override {}
    void ProgressLoop() override {}
    void ProgressHide() override {}
};

// Null until a status bar installs itself, and may be set back to null.
IStatusProgress *g_progress = nullptr;
} // namespace

void setStatusProgress(IStatusProgress *progress)
{
    g_progress = progress;
}

IStatusProgress *statusProgress()
{
    // A null object so callers never test for a status bar.
    static NoStatusBar none;
    return g_progress ? g_progress : &none;
}

void StatusProgressModel::show(int32_t maxValue)
{
    // Example: show(0) or show(-3) gives a range of 0 to 1.
    m_max = maxValue < 1 ? 1 : maxValue;
    m_value = 0;
    m_forward = true;
    m_visible = true;
}

void StatusProgressModel::next()
{
    if (m_value < m_max)
        ++m_value;
}

// Example with max 2: values 1, 2, 2 (turn), 1, 0, 0 (turn), 1.
void StatusProgressModel::loop()
{
    // At either end one call only turns the direction.
    if (m_forward) {
        if (m_value < m_max)
            ++m_value;
        else
            m_forward = false;
    } else {
        if (m_value > 0)
            --m_value;
        else
            m_forward = true;
    }
}

} // namespace zz

namespace basApiProgress {

void ProgressShow(int32_t max)
{
    zz::statusProgress()->ProgressShow(max);
}

void ProgressNext()
{
    zz::statusProgress()->ProgressNext();
}

void ProgressLoop()
{
    zz::statusProgress()->ProgressLoop();
}

void ProgressHide()
{
    zz::statusProgress()->ProgressHide();
}

} // namespace basApiProgress
