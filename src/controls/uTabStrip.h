#pragma once
// The program's own tab control: owner-drawn tabs over a framed page area.
// Each tab may own a page widget (a child of the strip) that is moved onto
// the page area and shown while its tab is selected. The strip paints into a
// kept surface on every DrawTab, so ordinary repaints only copy that surface.

#include "controls/TabStripModel.h"

#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <vector>

class QShortcut;

namespace zz
{

class uTabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit uTabStrip(QWidget *parent = nullptr);
    ~uTabStrip() override;

    int32_t TabHeight() const { return m_model.TabHeight; }
    void setTabHeight(int32_t v);
    int32_t BorderGap() const { return m_model.BorderGap; }
    void setBorderGap(int32_t v);
    int32_t BackColor() const { return m_backColor; }
    void setBackColor(int32_t v);
    int32_t ForeColor() const { return m_foreColor; }
    void setForeColor(int32_t v);
    int32_t ForeColorActive() const { return m_foreColorActive; }
    void setForeColorActive(int32_t v);
    int32_t ForeColorHot() const { return m_foreColorHot; }
    void setForeColorHot(int32_t v);
    int32_t FrameColor() const { return m_frameColor; }
    void setFrameColor(int32_t v);
    int32_t MaskColor() const { return m_maskColor; }
    void setMaskColor(int32_t v);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool v);
    QFont Font() const { return font(); }
    void setFont(const QFont &f);

    int32_t TabWidth(int32_t index) const;
    void setTabWidth(int32_t index, int32_t v);
    QString TabCaption(int32_t index) const;
    void setTabCaption(int32_t index, const QString &v);
    QPixmap TabIcon(int32_t index) const;
    void setTabIcon(int32_t index, const QPixmap &v);

    int32_t NumberOfTabs() const { return m_model.NumberOfTabs(); }
    int32_t SelectedTab() const { return m_model.SelectedTab(); }
    void setSelectedTab(int32_t n);
    QString SelectedKey() const { return m_model.SelectedKey(); }
    void setSelectedKey(const QString &key);
    const QPixmap &BackPicture() const { return m_backPicture; }
    void setBackPicture(const QPixmap &p) { m_backPicture = p; }
    // The kept drawing surface (what the last DrawTab painted).
    const QPixmap &surface() const { return m_surface; }

    // A tab's width for `caption`: the designed width, or wider where the
    // caption in the strip's font needs more (a larger desktop font).
    int32_t FittedTabWidth(int32_t designed, const QString &caption) const;
    int32_t AddTab(int32_t iTabWidth, const QString &sTabKey, const QString &sTabText,
        const QPixmap &pTabIcon, QWidget *pTabPage, bool lDrawTab);
    void AttachPageToTab(int16_t nTab, QWidget *sPagePict);
    void Clear() { m_model.Clear(); }
    void DeleteTab();
    void DrawTab();
    void DrawTabTop();
    // Picture size in pixels; 0 x 0 for none.
    static void GetPictureSize(const QPixmap &pPicture, float &picX, float &picY);
    void SetTabAccessKeys();
    int32_t GetTabAccessKey(int16_t iKey) const { return m_model.GetTabAccessKey(iKey); }
    const QString &AccessKeyList() const { return m_model.AccessKeyList(); }
    // The page area in twips.
    int32_t ClientTop() const { return m_model.ClientTop(); }
    int32_t ClientLeft() const { return m_model.ClientLeft(); }
    int32_t ClientWidth() const { return m_model.ClientWidth(width()); }
    int32_t ClientHeight() const { return m_model.ClientHeight(height()); }
    // Alt plus an access character (also reached through the strip's shortcuts).
    void AccessKeyPress(int16_t keyAscii);

    void WriteProperties(const QString &section) const;
    void ReadProperties(const QString &section);

    const TabStripModel &model() const { return m_model; }

signals:
    void Click(int PreviousTab);
    void MouseIn(int Button, int Shift, float X, float Y);
    void MouseOut(int Button, int Shift, float X, float Y);
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    // A persisted property changed (the host's store may want saving).
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void ResizePages();
    void movePage(QWidget *page);
    void applySelection(const std::vector<TabStripModel::PageAction> &actions, int32_t previous);
    void changed(const char *name, bool repaint = true);
    void rebuildShortcuts();
    void paintTab(class QPainter &p, int32_t i);

    TabStripModel m_model;
    int32_t m_backColor;
    int32_t m_foreColor;
    int32_t m_foreColorActive;
    int32_t m_foreColorHot;
    int32_t m_frameColor;
    int32_t m_maskColor;
    QPixmap m_backPicture;
    QPixmap m_surface;
    QPointF m_lastPos;
    std::vector<QShortcut *> m_shortcuts;
};

} // namespace zz
