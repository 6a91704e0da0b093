/*
 * Keeps the tabs in a record array counted from 1, where record 0 always exists but is never
 * counted as a tab, and m_numberOfTabs says how many records are live. Records above that count
 * can stay until AddTab or resetTabs trims the array. Selection calls return show and hide actions
 * for pages, and finishSelection hands back the previous selection. layout must run before
 * TabRects, captionPlace, pressHits and mouseMove, because they read the rectangles it records.
 */
#include "controls/TabStripModel.h"

#include "controls/SavedProperties.h"
#include "platform/OleTypes.h"
#include "platform/ZError.h"
#include "services/ImageDraw.h"

namespace zz
{

namespace
{
    // Error 9 is raised by tab and TabRects for any index outside their array.
    [[noreturn]] void subscriptOutOfRange()
    {
        throw ZError(9, QStringLiteral("Subscript out of range"), QStringLiteral("uTabStrip"));
    }
} // namespace

// Record 0 and rectangle 0 exist from the start, so index 0 is always valid.
TabStripModel::TabStripModel()
    : m_tabs(1)
    , m_tabRects(1)
{
}

cTabs &TabStripModel::tab(int32_t index)
{
    if (index < 0 || index >= int32_t(m_tabs.size()))
        subscriptOutOfRange();
    return m_tabs[size_t(index)];
}

const cTabs &TabStripModel::tab(int32_t index) const
{
    // Shares the bounds check of the mutable overload.
    return const_cast<TabStripModel *>(this)->tab(index);
}

int32_t TabStripModel::AddTab(
    int32_t width, const QString &key, const QString &text, const QPixmap &icon, QWidget *page)
{
    ++m_numberOfTabs;
    // Records above the new index (left by Clear/DeleteTab) go; the one at it is reused.
    m_tabs.resize(size_t(m_numberOfTabs) + 1);
    cTabs &t = m_tabs.back();
    t.TabWidth = width;
    if (!text.isEmpty()) {
        t.TabCaption = text;
        // Access keys are rebuilt only when a caption is given. The default caption "TabN" leaves
        // the list as it was.
        SetTabAccessKeys();
    } else {
        t.TabCaption = QStringLiteral("Tab") + QString::number(m_numberOfTabs);
    }
    t.setTabKey(key);
    t.setTabIcon(icon);
    t.setTabPage(page);
    // The new count is also the new tab's index.
    return m_numberOfTabs;
}

// Removes only the last tab, by lowering the count. Its record stays until AddTab or resetTabs
// trims the array.
void TabStripModel::DeleteTab()
{
    // The only tab is never removed.
    if (m_numberOfTabs > 1)
        --m_numberOfTabs;
}

void TabStripModel::setTabCaption(int32_t index, const QString &caption)
{
    tab(index).TabCaption = caption;
    SetTabAccessKeys();
}

void TabStripModel::resetTabs(int32_t n)
{
    m_numberOfTabs = std::max(0, n);
    // Every record is replaced, so earlier icons, keys and pages are gone.
    m_tabs.assign(size_t(m_numberOfTabs) + 1, cTabs());
}

std::vector<TabStripModel::PageAction> TabStripModel::selectByIndex(int32_t n, int32_t &previousTab)
{
    std::vector<PageAction> actions;
    // Each tab with a page is hidden first, and then the chosen tab is shown, so the caller must
    // apply the actions in order. A number outside 1..count still becomes the selection but shows
    // no page.
    for (int32_t i = 1; i <= m_numberOfTabs; ++i)
        if (m_tabs[size_t(i)].TabPage())
            actions.push_back({ i, false });
    if (n >= 1 && n <= m_numberOfTabs && m_tabs[size_t(n)].TabPage())
        actions.push_back({ n, true });
    m_selectedTab = n;
    return finishSelection(std::move(actions), previousTab);
}

std::vector<TabStripModel::PageAction> TabStripModel::selectByKey(const QString &key, int32_t &previousTab)
{
    std::vector<PageAction> actions;
    int32_t found = 0;
    // Keys are compared without regard to case. With duplicate keys the last match becomes the
    // selection, but each matching page gets show = true. With no match the selection is 0.
    const QString wanted = key.toLower();
    for (int32_t i = 1; i <= m_numberOfTabs; ++i) {
        const cTabs &t = m_tabs[size_t(i)];
        const bool match = t.TabKey().toLower() == wanted;
        if (match)
            found = i;
        if (t.TabPage())
            actions.push_back({ i, match });
    }
    m_selectedTab = found;
    return finishSelection(std::move(actions), previousTab);
}

std::vector<TabStripModel::PageAction> TabStripModel::finishSelection(
    std::vector<PageAction> actions, int32_t &previousTab)
{
    // The caller gets the tab stored by the previous selection call. Changes made through
    // setSelectedTabField are not seen here.
    previousTab = m_previousTab;
    // The stored previous value is a 16-bit field.
    m_previousTab = int16_t(m_selectedTab);
    return actions;
}

QString TabStripModel::SelectedKey() const
{
    // The key of record 0 is returned for selection 0. A selection beyond the array raises error
    // 9.
    return tab(m_selectedTab).TabKey();
}

int32_t TabStripModel::keyTarget(int key) const
{
    switch (key) {
    case 37:
    case 38:
        // Steps one tab without wrapping: 37 and 38 go back and stop at tab 1, and 39 and 40 go
        // forward and stop at the last tab.
        return m_selectedTab != 1 ? m_selectedTab - 1 : 1;
    case 39:
    case 40:
        return m_selectedTab != m_numberOfTabs ? m_selectedTab + 1 : m_numberOfTabs;
    default:
        return 0;
    }
}

void TabStripModel::SetTabAccessKeys()
{
    // Rebuilt at count + 1 entries, so entry 0 stays empty. The concatenated list lets a caller
    // test a pressed character against all tabs at once.
    m_tabAccess.assign(size_t(m_numberOfTabs) + 1, QString());
    m_accessKeyList.clear();
    for (int32_t i = 1; i <= m_numberOfTabs; ++i) {
        m_tabAccess[size_t(i)] = basImageSupport::SetAccessKey(m_tabs[size_t(i)].TabCaption);
        m_accessKeyList += m_tabAccess[size_t(i)];
    }
}

int32_t TabStripModel::GetTabAccessKey(int16_t code) const
{
    // Bounded by both the count and the access array, which is shorter when tabs were added with
    // default captions since the last rebuild.
    const int32_t n = std::min<int32_t>(m_numberOfTabs, int32_t(m_tabAccess.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        const QString &a = m_tabAccess[size_t(i)];
        // Only the first character of a tab's key counts, and its code must match exactly.
        if (!a.isEmpty() && a.at(0).unicode() == code)
            return i;
    }
    return 0;
}

void TabStripModel::layout(int32_t w, int32_t h)
{
    // Example with widths 60 and 80: tab 1 spans x 2..62 and tab 2 spans x 64..144. Each bottom is
    // TabHeight, not top plus height.
    int32_t x = 2;
    for (int32_t i = 1; i <= m_numberOfTabs; ++i) {
        cTabs &t = m_tabs[size_t(i)];
        t.TabLeft = x;
        t.TabTop = 2;
        t.TabHeight = TabHeight;
        if (int32_t(m_tabRects.size()) <= i)
            m_tabRects.resize(size_t(i) + 1);
        m_tabRects[size_t(i)] = { x, 2, x + t.TabWidth, TabHeight };
        x += t.TabWidth + 2; // tabs stand two pixels apart
    }
    if (m_numberOfTabs > 0) {
        if (m_selectedTab < 1 || m_selectedTab > m_numberOfTabs)
            m_selectedTab = 1;
        TabRect &s = m_tabRects[size_t(m_selectedTab)];
        // Growing by 2 on each side covers the 2-pixel gaps beside the selected tab, so pressHits
        // and mouseMove see that tab in the gaps too.
        s = s.grown(2, 2);
    }
    // Right and bottom are w and h here, which makes this the whole area below the tabs.
    m_clientRect = { 0, TabHeight, w, h };
}

TabRect TabStripModel::TabRects(int32_t i) const
{
    if (i < 0 || i >= int32_t(m_tabRects.size()))
        subscriptOutOfRange();
    return m_tabRects[size_t(i)];
}

TabStripModel::CaptionPlace TabStripModel::captionPlace(
    int32_t i, int32_t textW, int32_t textH, int32_t iconW) const
{
    const TabRect r = TabRects(i);
    CaptionPlace p;
    // Example: TabHeight 22 and text 15 high give (22 - 15) / 2 = 3.5, which rounds half-even to
    // 4.
    const int32_t down = int32_t(roundHalfEven((TabHeight - textH) / 2.0));
    p.text = { r.left, r.top, r.left + textW, r.top + textH };
    // The icon sits 4 pixels into the tab, and the text starts iconW + 8 pixels in.
    p.text.left += iconW + 8;
    p.text.right += iconW + 8;
    p.text.top += down;
    p.text.bottom += down;
    p.iconX = r.left + 4;
    p.iconY = down; // measured from the control's top, not the tab's
    return p;
}

int32_t TabStripModel::ClientLeft() const
{
    return pixelsToTwips(BorderGap);
}

int32_t TabStripModel::ClientTop() const
{
    return pixelsToTwips(TabHeight + BorderGap);
}

// The border is taken off both sides before conversion, so w 200 gives 196 pixels in twips.
int32_t TabStripModel::ClientWidth(int32_t w) const
{
    return pixelsToTwips(w - 2 * BorderGap);
}

int32_t TabStripModel::ClientHeight(int32_t h) const
{
    return pixelsToTwips(h - TabHeight - 2 * BorderGap);
}

TabRect TabStripModel::pageRect(int32_t w, int32_t h) const
{
    return { BorderGap, TabHeight + BorderGap, w - BorderGap, h - BorderGap };
}

std::vector<int32_t> TabStripModel::pressHits(int32_t x, int32_t y) const
{
    std::vector<int32_t> hits;
    const int32_t n = std::min<int32_t>(m_numberOfTabs, int32_t(m_tabRects.size()) - 1);
    for (int32_t i = 1; i <= n; ++i)
        if (m_tabRects[size_t(i)].contains(x, y))
            hits.push_back(i);
    return hits;
}

TabStripModel::MoveResult TabStripModel::mouseMove(bool over, int32_t x, int32_t y)
{
    MoveResult r;
    // Leaving the control clears the hot tab and always asks for a repaint.
    if (!over) {
        r.mouseOut = true;
        HotTab = 0;
        r.repaint = true;
        return r;
    }
    r.mouseIn = true;
    // Entering the page area clears the hot tab but repaints only the first time, tracked by
    // PageAreaEntered. Later moves there go on to the tab loop.
    if (m_clientRect.contains(x, y)) {
        HotTab = 0;
        if (!PageAreaEntered) {
            r.repaint = true;
            PageAreaEntered = true;
            return r;
        }
    }
    const int32_t n = std::min<int32_t>(m_numberOfTabs, int32_t(m_tabRects.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        // A repaint is requested only when the point is over a tab other than the hot one, so
        // moving within one tab asks for nothing.
        if (m_tabRects[size_t(i)].contains(x, y) && i != HotTab) {
            HotTab = i;
            PageAreaEntered = false;
            r.repaint = true;
        }
    }
    return r;
}

} // namespace zz
