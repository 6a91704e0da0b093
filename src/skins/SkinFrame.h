#pragma once
// Where the pieces of a skinned window's frame go, how the frame is painted,
// and what a point of the frame means (caption, border, button, menu bar).
// Pure: the skinned window feeds it the window's size and state.

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <array>
#include <cstdint>

class QPainter;
class cSkinDefinition;

namespace zz::skin {

// Hit codes, as the window manager's own frame tells them apart.
enum HitCode : int32_t {
    HitClient = 1,
    HitCaption = 2,
    HitSysMenu = 3,
    HitMenu = 5,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

// Button kinds: close, maximize (restore when maximized), minimize.
enum ButtonKind { ButtonClose = 0, ButtonMaximize = 1, ButtonMinimize = 2 };
// Button states: normal, pressed, hover.
enum ButtonState { StateNormal = 0, StatePressed = 1, StateHover = -1 };

struct FrameMargins {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The frame the skin puts around the client area: w3, h2, w4 - 2, h6 - 1.
FrameMargins skinMargins(const cSkinDefinition &skin);
// The caption band's height on a window. The skin's pictures hold the band
// with the menu bar's band below the caption (h2); a window without a menu
// bar takes them only down to its caption text and buttons, so that no
// empty menu band stands between its title and its client area.
int32_t captionBandHeight(const cSkinDefinition &skin, bool withMenuBar, int32_t captionTextHeight);
// The client area's offsets inside the window (what the margins leave
// under a caption band of that height).
FrameMargins clientInsets(const cSkinDefinition &skin, int32_t captionHeight);

struct FrameState {
    int32_t width = 0, height = 0; // the whole window
    QString title;
    bool active = true;
    bool maximized = false;
    bool canSize = true;
    std::array<bool, 3> shown{true, true, true}; // by ButtonKind
    std::array<int32_t, 3> buttonState{0, 0, 0};
    int32_t menuWidth = 0; // the menu bar's own width, 0 for none (the window has no menu bar)
    // The bar holds widgets at its right end (a maximized document's caption
    // buttons), which belong at the band's end, not after the last menu.
    bool menuFillsBand = false;
};

struct FrameLayout {
    std::array<QRect, 3> buttons; // by ButtonKind; empty when not shown
    QRect menuBar;                // the band the menu bar is drawn in
    QRect menuWidget;             // where the menu bar widget goes
    QRect captionText;            // empty when no text is drawn
    QRect inner;
    int32_t captionHeight = 0;    // the caption band as this window has it
    int32_t xRight = 0;           // where the caption's right piece starts
    bool captionTooNarrow = false;
};

FrameLayout layoutFrame(const cSkinDefinition &skin, const FrameState &state, int32_t captionTextHeight);
void paintFrame(QPainter &painter, const cSkinDefinition &skin, const FrameState &state, const FrameLayout &layout);
// The image slot of a button in a state.
int32_t buttonSlot(ButtonKind kind, int32_t buttonState, bool maximized);

// What a point of the window means. captionHeight stands for the system's
// caption height in the first, coarse pass; inside tells which shown buttons
// hold the point.
int32_t hitTest(const cSkinDefinition &skin, const FrameState &state, const FrameLayout &layout, int32_t x,
                int32_t y, int32_t captionHeight, std::array<bool, 3> *inside = nullptr);

// The colours of a skinned window's drop-down menus: the skin's popup
// background, its active and hot text colours, the edges derived from the
// background, and a disabled text that can still be read on it (the skin's
// inactive-window colour often cannot).
struct PopupColours {
    QColor background, text, over, disabled, highlight, shadow;
};
PopupColours popupColours(const cSkinDefinition &skin);

// Where a skinned window that is not maximised goes so that all of it, the
// caption with its buttons included, lies in the screen's available area:
// made smaller only where it is larger than the area, then moved in.
QRect fitInArea(const QRect &window, const QRect &available);

} // namespace zz::skin
