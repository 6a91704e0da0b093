#pragma once
// A label with a hover effect: while the pointer is over its text the text
// takes a highlight colour and is underlined; the arrival, the departure and
// clicks are reported to the host. The departure is noticed by a 100 ms poll
// of the pointer, so it also ends when the pointer jumps onto another window.

#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstdint>

class QLabel;

namespace zz
{

// Whether a pointer at (x, y) pixels of the control has left a label of the
// given size in pixels; compared in whole twips, edges still count as inside.
bool hoverPointerLeft(QPoint pointer, QSize label);

class uLabel : public QWidget
{
    Q_OBJECT
public:
    explicit uLabel(QWidget *parent = nullptr);

    int16_t Alignment() const { return m_alignment; }
    void setAlignment(int16_t v);
    int16_t Appearance() const { return m_appearance; }
    void setAppearance(int16_t v);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool v);
    int32_t backColor() const { return m_backColor; }
    void setbackColor(int32_t v);
    int32_t BackStyle() const { return m_backStyle; }
    void setBackStyle(int32_t v);
    int16_t BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int16_t v);
    QString Caption() const;
    void setCaption(const QString &v);
    bool Enabled() const;
    void setEnabled(bool v);
    QFont Font() const;
    void setFont(const QFont &f);
    QString ToolTip() const;
    void setToolTip(const QString &v);
    bool WordWrap() const;
    void setWordWrap(bool v);
    int32_t ColorHiliteOn() const { return m_hiliteOn; }
    void setColorHiliteOn(int32_t v);
    int32_t ColorHiliteOff() const { return m_hiliteOff; }
    void setColorHiliteOff(int32_t v);

    void uReDraw();
    void Refresh() { uResizeToFit(); }

    bool hovering() const { return m_hover; }
    QLabel *label() const { return m_label; }
    // One poll of the pointer, given in the control's pixels (the timer passes the cursor's place).
    void pollPointer(QPoint pointer);

    void WriteProperties(const QString &section) const;
    void ReadProperties(const QString &section);

signals:
    void MouseOver();
    void MouseOut();
    void Click();
    void DblClick();
    void PropertyChanged(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void uResizeToFit();
    void applyFrame();
    void setTextColor(const QColor &c);
    void changed(const char *name) { emit PropertyChanged(QString::fromLatin1(name)); }

    QLabel *m_label;
    QTimer m_timer;
    bool m_hover = false;
    int16_t m_alignment = 0;
    int16_t m_appearance = 1;
    bool m_autoSize = true;
    int32_t m_backStyle = 1;
    int16_t m_borderStyle = 0;
    int32_t m_hiliteOn = 0xFF;
    int32_t m_hiliteOff = 0;
    int32_t m_backColor = int32_t(0x8000000Fu);
    bool m_resizing = false;
};

} // namespace zz
