#pragma once
// Progress of a long operation in the main window's status bar. The status
// bar sits above the services, so it installs itself here as IStatusProgress
// when the main window loads; until then the calls do nothing.

#include <cstdint>

namespace zz {

class IStatusProgress
{
public:
    virtual ~IStatusProgress() = default;
    virtual void ProgressShow(int32_t maxValue) = 0;
    virtual void ProgressNext() = 0;
    // That many steps at once: a bar redrawn once rather than per step.
    virtual void ProgressAdvance(int32_t steps)
    {
        for (int32_t i = 0; i < steps; ++i)
            ProgressNext();
    }
    virtual void ProgressLoop() = 0;
    virtual void ProgressHide() = 0;
};

void setStatusProgress(IStatusProgress *progress);
IStatusProgress *statusProgress(); // never null

// The bar's arithmetic: range 0..max (max below 1 counts as 1), steps that
// stop at the maximum, and the back-and-forth of ProgressLoop with one call
// of rest at either end. A status bar may keep its state in one of these.
class StatusProgressModel
{
public:
    void show(int32_t maxValue);
    void next();
    void loop();
    void hide() { m_visible = false; }

    int32_t value() const { return m_value; }
    int32_t maximum() const { return m_max; }
    bool visible() const { return m_visible; }
    bool forward() const { return m_forward; }

private:
    int32_t m_value = 0;
    int32_t m_max = 1;
    bool m_visible = false;
    bool m_forward = true;
};

} // namespace zz

namespace basApiProgress {

void ProgressShow(int32_t max);
void ProgressNext();
void ProgressLoop();
void ProgressHide();

} // namespace basApiProgress
