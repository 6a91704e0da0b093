#pragma once
// The tab strip's state and arithmetic, free of painting: tab records, the
// selection rules, keyboard and mouse decisions, the rectangles of the last
// paint and the page area in twips. uTabStrip applies what it decides.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <vector>

namespace zz
{

// A rectangle with exclusive right and bottom, as the painting records it.
struct TabRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    TabRect grown(int32_t dx, int32_t dy) const { return { left - dx, top - dy, right + dx, bottom + dy }; }
    bool operator==(const TabRect &) const = default;
};

// One tab: the first five are plain fields, icon, page and key have accessors.
class cTabs
{
public:
    QString TabCaption;
    int32_t TabLeft = 0;
    int32_t TabTop = 0;
    int32_t TabWidth = 0;
    int32_t TabHeight = 0;

    const QPixmap &TabIcon() const { return m_icon; }
    void setTabIcon(const QPixmap &icon) { m_icon = icon; }
    QWidget *TabPage() const { return m_page.data(); }
    void setTabPage(QWidget *page) { m_page = page; }
    const QString &TabKey() const { return m_key; }
    void setTabKey(const QString &key) { m_key = key; }

private:
    QPixmap m_icon;
    QPointer<QWidget> m_page;
    QString m_key;
};

class TabStripModel
{
public:
    // Page visibility a selection asks for, applied to tabs that have a page.
    struct PageAction {
        int32_t tab;
        bool show;
        bool operator==(const PageAction &) const = default;
    };
    struct MoveResult {
        bool mouseIn = false;
        bool mouseOut = false;
        bool repaint = false;
    };
    // Where one tab's icon and caption go.
    struct CaptionPlace {
        TabRect text;
        int32_t iconX = 0;
        int32_t iconY = 0;
    };

    TabStripModel();

    int32_t NumberOfTabs() const { return m_numberOfTabs; }
    // Records exist from 0 up to the array's size; outside that: error 9.
    cTabs &tab(int32_t index);
    const cTabs &tab(int32_t index) const;
    int32_t recordCount() const { return int32_t(m_tabs.size()); }

    int32_t AddTab(
        int32_t width, const QString &key, const QString &text, const QPixmap &icon, QWidget *page);
    void Clear() { m_numberOfTabs = 0; }
    void DeleteTab();
    void setTabCaption(int32_t index, const QString &caption);
    // Rebuilt on persisted reading: n empty records after element 0.
    void resetTabs(int32_t n);

    // Selection; previousTab receives the value the Click event carries.
    std::vector<PageAction> selectByIndex(int32_t n, int32_t &previousTab);
    std::vector<PageAction> selectByKey(const QString &key, int32_t &previousTab);
    QString SelectedKey() const;
    int32_t SelectedTab() const { return m_selectedTab; }
    void setSelectedTabField(int32_t n) { m_selectedTab = n; }
    int32_t PreviousTabValue() const { return m_previousTab; }

    // Arrow keys (37..40): the tab to select, or 0 for a key that does nothing.
    int32_t keyTarget(int key) const;

    void SetTabAccessKeys();
    const QString &AccessKeyList() const { return m_accessKeyList; }
    int32_t GetTabAccessKey(int16_t code) const;

    // Geometry of a paint of a W x H strip: tab rectangles, the selected tab
    // grown, the page area; an out-of-range selection becomes tab 1.
    void layout(int32_t w, int32_t h);
    TabRect TabRects(int32_t i) const;
    const TabRect &ClientRect() const { return m_clientRect; }
    CaptionPlace captionPlace(int32_t i, int32_t textW, int32_t textH, int32_t iconW) const;

    int32_t TabHeight = 22;
    int32_t BorderGap = 2;
    int32_t HotTab = 0;
    bool PageAreaEntered = false;
    bool HasFocus = false;

    // Page area of a W x H strip in twips, and the same in pixels for moving pages.
    int32_t ClientLeft() const;
    int32_t ClientTop() const;
    int32_t ClientWidth(int32_t w) const;
    int32_t ClientHeight(int32_t h) const;
    TabRect pageRect(int32_t w, int32_t h) const;

    // Mouse: the tabs a press at (x, y) selects, in order; hot tracking of a move.
    std::vector<int32_t> pressHits(int32_t x, int32_t y) const;
    MoveResult mouseMove(bool over, int32_t x, int32_t y);

private:
    std::vector<PageAction> finishSelection(std::vector<PageAction> actions, int32_t &previousTab);

    std::vector<cTabs> m_tabs;
    std::vector<QString> m_tabAccess;
    std::vector<TabRect> m_tabRects;
    TabRect m_clientRect;
    int32_t m_numberOfTabs = 0;
    int32_t m_selectedTab = 0;
    int32_t m_previousTab = 0;
    QString m_accessKeyList;
};

} // namespace zz
