#pragma once
// A tooltip object: tools (a whole widget, or a rectangle of one) are
// registered with a text; the tip shows after DelayTime while the pointer
// rests on a tool and stays VisibleTime, in the object's colours and font,
// lines wrapped at TipWidth. Shown through QToolTip.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QTimer>
#include <QtGui/QFont>

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

class cToolTip : public QObject
{
public:
    cToolTip();
    ~cToolTip() override;

    void setFont(const QFont &font);
    // Empty until a font is assigned.
    std::optional<QFont> Font() const { return m_font; }
    void setTxtColor(uint32_t colour) { m_txtColor = colour; }
    uint32_t TxtColor() const { return m_txtColor; }
    void setBkColor(uint32_t colour) { m_bkColor = colour; }
    uint32_t BkColor() const { return m_bkColor; }
    void setVisibleTime(int32_t ms) { m_visibleTime = ms; }
    int32_t VisibleTime() const { return m_visibleTime; }
    void setDelayTime(int32_t ms);
    int32_t DelayTime() const { return m_delayTime; }
    void setTipWidth(int32_t px) { m_tipWidth = px; }
    int32_t TipWidth() const { return m_tipWidth; }
    // 1 standard, 2 balloon (drawn as the standard tip).
    void setStyle(int32_t style) { m_style = style; }
    int32_t Style() const { return m_style; }

    void SetToolTipObj(QWidget *objHwnd, const QString &sTipText, bool centre = false);
    void SetToolTipItem(QWidget *objHwnd, int32_t nItem, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        const QString &sTipText, bool centre = false);
    // nItem 0 or more: that item; less: the tool of the whole widget.
    void DelToolTip(QWidget *objHwnd, int32_t nItem);
    void AjustItemRect(QWidget *objHwnd, int32_t nItem, int32_t left, int32_t top, int32_t right, int32_t bottom);

    // The text of the tool under a point of a widget (items first), if any.
    std::optional<QString> ToolTextAt(const QWidget *objHwnd, const QPoint &pos) const;
    // The text as shown: CR LF and LF break lines, long lines wrap at TipWidth.
    QString WrappedText(const QString &text) const;
    // Shows the tip of the tool under the point now (what the delay leads to).
    bool ShowTipAt(QWidget *objHwnd, const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tool
    {
        QPointer<QWidget> widget;
        int32_t item; // -1: the whole widget
        QRect rect;
        QString text;
        bool centre;
    };
    const Tool *toolAt(const QWidget *w, const QPoint &pos) const;
    void watch(QWidget *w);

    std::vector<Tool> m_tools;
    std::optional<QFont> m_font;
    uint32_t m_txtColor = 0;
    uint32_t m_bkColor = 0xEEFFFF;
    int32_t m_visibleTime = 2000;
    int32_t m_delayTime = 500;
    int32_t m_tipWidth = 300;
    int32_t m_style = 1;
    QTimer m_delay;
    QPointer<QWidget> m_hover;
};
