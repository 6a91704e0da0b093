#pragma once
// Helpers of the window tests (Qt Widgets).

#include <QtGui/QFont>

namespace zz::test {

// The application's font at `points` (0: the font as it is) while alive, as
// a larger desktop font gives it; the earlier font is back afterwards.
class ScopedAppFontSize
{
public:
    explicit ScopedAppFontSize(int points);
    ~ScopedAppFontSize();
    ScopedAppFontSize(const ScopedAppFontSize &) = delete;
    ScopedAppFontSize &operator=(const ScopedAppFontSize &) = delete;

private:
    QFont m_before;
};

} // namespace zz::test
