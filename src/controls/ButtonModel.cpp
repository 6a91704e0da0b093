/*
 * Holds the owner-drawn button's rules over plain ButtonModel fields. Mouse handlers return a
 * ButtonReaction that lists redraws, timer changes and events rather than acting on them.
 * standardLook and skinState record the drawn state in currentState, which mouseDown, mouseMove
 * and leavePoll read. crossing keeps lastCrossing, which stops a repeated enter or exit and
 * decides whether a pressed caption is highlighted. The free functions turn Qt keys, modifiers and
 * buttons into the model's codes.
 */
#include "controls/ButtonModel.h"

#include "platform/OleTypes.h"

#include <QtCore/Qt>

namespace zz
{

// Example: 7.5 rounds to 8 and gives 4, 6.5 rounds to 6 and gives 3, and -3 gives -1 because
// integer division truncates.
int32_t halfOf(double value)
{
    return static_cast<int32_t>(roundHalfEven(value)) / 2;
}

// "&File" gives "F", "Save && Exit" finds no key and gives nullopt, and a trailing lone "&" gives
// an empty text.
std::optional<QString> ButtonModel::accessKeyOf(const QString &caption)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype p = caption.indexOf(QLatin1Char('&'), from);
        if (p < 0)
            return std::nullopt;
        if (p + 1 >= caption.size())
            return QString();
        if (caption.at(p + 1) != QLatin1Char('&'))
            return QString(caption.at(p + 1));
        from = p + 2; // "&&" is a literal ampersand
    }
}

// True only when the name differs from the one last recorded, so two MouseEnter calls in a row
// raise it once.
bool ButtonModel::crossing(const QString &name)
{
    const bool raise = lastCrossing != name;
    lastCrossing = name;
    return raise;
}

ButtonReaction ButtonModel::mouseDown(int16_t button)
{
    ButtonReaction r;
    if (button == kLeftButton) {
        // value becomes 1 if the button was already drawn down when pressed, else 0.
        value = currentState == StateDown ? 1 : 0;
        r.redraw = StateDown;
    }
    return r;
}

ButtonReaction ButtonModel::mouseMove(int16_t button, double x, double y, double width, double height)
{
    ButtonReaction r;
    // While the host runs, the first move only starts the leave timer. Later moves, or any move in
    // design mode, fall through to the hover or pressed redraw.
    if (userMode && !leaveTimerOn) {
        leaveTimerOn = true;
        r.startLeaveTimer = true;
    } else if (button == 0 && currentState != StateOver) {
        r.redraw = StateOver;
    } else if (button == kLeftButton && currentState != StateDown) {
        r.redraw = StateDown;
    }
    // Enter and move events are raised only for points inside the size, edges included.
    if (x >= 0 && x <= width && y >= 0 && y <= height) {
        r.raiseMouseEnter = crossing(QStringLiteral("MouseEnter"));
        r.raiseMouseMove = true;
    }
    return r;
}

ButtonReaction ButtonModel::mouseUp(int16_t button)
{
    ButtonReaction r;
    if (button == kLeftButton)
        r.redraw = StateUp;
    return r;
}

// Polled by the leave timer. Once the pointer is gone, the timer stops, MouseExit is raised unless
// it was the last crossing, and a redraw to up is asked for if needed.
ButtonReaction ButtonModel::leavePoll(bool pointerOverSelf)
{
    ButtonReaction r;
    if (pointerOverSelf)
        return r;
    leaveTimerOn = false;
    r.stopLeaveTimer = true;
    r.raiseMouseExit = crossing(QStringLiteral("MouseExit"));
    if (currentState != StateUp)
        r.redraw = StateUp;
    return r;
}

// A toggle with value 0 always shows down; otherwise hover stays hover and every other state shows
// up. Push buttons pass through unchanged.
int32_t ButtonModel::mapToggle(int32_t state) const
{
    if (style != 1)
        return state;
    if (value == 0)
        return StateDown;
    return state == StateOver ? StateOver : StateUp;
}

StandardLook ButtonModel::standardLook(int32_t s, bool f)
{
    StandardLook look;
    auto framed = [&](Edge inner) {
        if (f)
            look.edges.push_back(Edge::MonoFrame);
        look.edges.push_back(inner);
    };
    switch (s) {
    case StateDown:
        if (f) {
            look.edges = { Edge::MonoFrame, Edge::FlatSunkenOuter };
        } else {
            look.edges = { Edge::Sunken };
        }
        break;
    case StateUp:
        // Up without the 3D appearance draws no edges and also clears the focus rectangle.
        if (appearance != 1)
            f = false;
        else
            framed(Edge::Raised);
        break;
    case StateOver:
        framed(Edge::Raised);
        break;
    default:
        break;
    }
    look.focusRect = f;
    currentState = s;
    return look;
}

int32_t ButtonModel::skinState(int32_t s, bool f)
{
    currentState = s;
    // A disabled button records and returns disabled whatever s is. Focus changes only the up
    // state into the focus picture.
    if (!enabled) {
        currentState = StateDisabled;
        return StateDisabled;
    }
    if (f && s == StateUp)
        return StateFocus;
    return s;
}

ButtonModel::Point ButtonModel::picturePosition(
    int32_t s, double surfaceHeight, double holderHeight, int32_t offsetX, int32_t offsetY) const
{
    Point p;
    // Centred vertically but kept at least 6 pixels in unless skinned. Example: surface 40 and
    // holder 16.5 give 20 - 8 = 12.
    const int32_t y = halfOf(surfaceHeight) - halfOf(holderHeight);
    if (appearance == 2) {
        p.x = 0;
        p.y = std::max(y, 0);
    } else {
        p.x = 6;
        p.y = std::max(y, 6);
    }
    // Pressed shifts the picture one pixel right and down.
    if (s == StateDown) {
        ++p.x;
        ++p.y;
    }
    p.x += offsetX;
    p.y += offsetY;
    return p;
}

bool ButtonModel::drawsHighlight(int32_t s, bool highlightPicture) const
{
    if (!highlightPicture)
        return false;
    return s == StateDown || s == StateOver || (s == StateUp && !enabled);
}

bool ButtonModel::captionHighlighted(int32_t s) const
{
    // Down counts as highlighted only while the last crossing was not an exit.
    return s == StateOver || (s == StateDown && lastCrossing != QLatin1String("MouseExit"));
}

ButtonModel::Point ButtonModel::captionPosition(int32_t s, const CaptionInput &in) const
{
    // d is -1 only when pressed with a picture set.
    const int32_t d = (in.picturePresent && s == StateDown) ? -1 : 0;
    Point p;
    if (in.holderHasImage) {
        // e is the holder's right edge, so the caption centres on the space right of it. Example:
        // surface 100, holder 4 + 20 and caption 30 give halfOf(124) - 15 = 47.
        const auto e = static_cast<int32_t>(roundHalfEven(in.holderLeft + d + in.holderWidth));
        p.x = halfOf(in.surfaceWidth + e) - halfOf(in.captionWidth);
    } else {
        p.x = d + halfOf(in.surfaceWidth) - halfOf(in.captionWidth);
    }
    p.y = halfOf(in.surfaceHeight) - halfOf(in.captionHeight);
    if (s == StateDown) {
        ++p.x;
        ++p.y;
    }
    p.x += in.offsetX;
    p.y += in.offsetY;
    return p;
}

int16_t keyCodeFromQt(int qtKey)
{
    // Letters and digits keep their Qt values, which equal their ASCII codes. F1..F24 map from 112
    // upward, so F12 is 123.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<int16_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<int16_t>(112 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        // Other keys keep their low 15 bits, so the result is never negative.
        return static_cast<int16_t>(qtKey & 0x7FFF);
    }
}

int16_t shiftMaskFromQt(int modifiers)
{
    int16_t mask = 0;
    // Shift is 1, Control 2 and Alt 4; other modifiers are dropped.
    if (modifiers & Qt::ShiftModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 2;
    if (modifiers & Qt::AltModifier)
        mask |= 4;
    return mask;
}

int16_t buttonFromQt(int qtButtons)
{
    // Several pressed buttons combine as bits.
    int16_t b = 0;
    if (qtButtons & Qt::LeftButton)
        b |= kLeftButton;
    if (qtButtons & Qt::RightButton)
        b |= kRightButton;
    if (qtButtons & Qt::MiddleButton)
        b |= kMiddleButton;
    return b;
}

} // namespace zz
