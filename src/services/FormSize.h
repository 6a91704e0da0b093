#pragma once
// Keeps a resizable window between a minimum and an optional maximum size.
// The limits are given in twips and handed to the window in pixels. The
// limiter listens, through the window subclassing, to the size-limits query
// the services send a window (the stand-in of WM_GETMINMAXINFO).

#include "services/Subclass.h"

#include <QtCore/QEvent>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QSize>

class QWidget;

// The record of the size-limits query, in pixels.
struct MINMAXINFO
{
    QPoint ptReserved;
    QPoint ptMaxSize;
    QPoint ptMaxPosition;
    QPoint ptMinTrackSize;
    QPoint ptMaxTrackSize;
};

class MinMaxInfoEvent : public QEvent
{
public:
    explicit MinMaxInfoEvent(const MINMAXINFO &proposed) : QEvent(eventType()), info(proposed) {}
    static QEvent::Type eventType();
    MINMAXINFO info;
};

namespace basSubclass {
// The message number of the size-limits query.
int32_t WM_GETMINMAXINFO();
// Asks the window for its tracking limits, proposing the ones it has now, and
// applies the answer.
void QueryMinMaxInfo(QWidget *window);
} // namespace basSubclass

class cFormSize : public ISubclass
{
public:
    cFormSize() = default;
    ~cFormSize() override;
    cFormSize(const cFormSize &) = delete;
    cFormSize &operator=(const cFormSize &) = delete;

    int32_t MinWidth() const { return m_minWidth; }
    void setMinWidth(int32_t twips);
    int32_t MinHeight() const { return m_minHeight; }
    void setMinHeight(int32_t twips);
    int32_t MaxWidth() const { return m_maxWidth; }
    void setMaxWidth(int32_t twips);
    int32_t MaxHeight() const { return m_maxHeight; }
    void setMaxHeight(int32_t twips);

    // Limits in twips; 0 or less for a maximum means none (callers pass -1).
    void Attach(QWidget *hwnd, int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
    void Detach();

    SubclassResponse MsgResponse() override { return PreProcess; }
    int32_t WindowProc(QObject *hwnd, int32_t iMsg, QEvent *event) override;

    // The tracking sizes for the limits at tx and ty twips per pixel.
    static void ApplyLimits(MINMAXINFO &info, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                            int32_t maxHeight, int32_t tx, int32_t ty);

private:
    void requery();

    QPointer<QWidget> m_hwnd;
    QSize m_ownMin;
    QSize m_ownMax;
    int32_t m_minWidth = 0;
    int32_t m_minHeight = 0;
    int32_t m_maxWidth = 0;
    int32_t m_maxHeight = 0;
};
