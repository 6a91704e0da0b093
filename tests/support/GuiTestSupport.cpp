/*
 * Swaps the application-wide font for a copy at the given point size, and the destructor puts the
 * saved font back.
 */
#include "GuiTestSupport.h"

#include <QtWidgets/QApplication>

namespace zz::test {

ScopedAppFontSize::ScopedAppFontSize(int points) : m_before(QApplication::font())
{
    QFont f = m_before;
    if (points > 0)
        f.setPointSize(points);
    QApplication::setFont(f);
}

ScopedAppFontSize::~ScopedAppFontSize()
{
    QApplication::setFont(m_before);
}

} // namespace zz::test
