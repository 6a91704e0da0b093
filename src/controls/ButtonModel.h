#pragma once
// The arithmetic and state rules of the owner-drawn button, kept apart from
// the widget so they run without a display: access keys, the mouse and leave
// handling, the toggle mapping, which look and edges are drawn, and where the
// picture and the caption go.

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zz
{

// The button's states (`ButtonState`).
enum ButtonState : int32_t {
    StateDown = 0,
    StateUp = 1,
    StateOver = 2,
    StateDisabled = 3,
    StateFocus = 4,
};

// Mouse buttons as the events report them.
constexpr int16_t kLeftButton = 1;
constexpr int16_t kRightButton = 2;
constexpr int16_t kMiddleButton = 4;

// Edges of the standard look, drawn in order, each inside the previous frame.
enum class Edge {
    MonoFrame, // one-pixel mono frame that shrinks the rectangle
    FlatSunkenOuter, // one-pixel flat sunken border
    Sunken, // full sunken edge
    Raised, // full raised edge
};

struct StandardLook {
    std::vector<Edge> edges;
    bool focusRect = false;
};

// What one input asks of the widget.
struct ButtonReaction {
    std::optional<int32_t> redraw; // redraw in this state
    bool startLeaveTimer = false;
    bool stopLeaveTimer = false;
    bool raiseMouseEnter = false;
    bool raiseMouseExit = false;
    bool raiseMouseMove = false;
};

// "Half of a value": made whole (halves to even), then halved toward zero.
int32_t halfOf(double value);

class ButtonModel
{
public:
    // Properties and state the rules read.
    int32_t appearance = 1; // 0 flat, 1 3D, 2 skinned
    int32_t style = 0; // 0 push, 1 toggle
    int32_t value = 1;
    bool enabled = true;
    bool skinUpPresent = false;
    bool userMode = true; // the host runs (not a design surface)
    bool focus = false;
    int32_t currentState = StateUp;
    QString lastCrossing; // "MouseEnter" / "MouseExit", empty at creation
    bool leaveTimerOn = false;

    // The access key a caption gives: nullopt keeps the previous one, an empty
    // text means none ("&" as the caption's last character).
    static std::optional<QString> accessKeyOf(const QString &caption);

    // The by-name routine's crossing rule: whether "MouseEnter" / "MouseExit"
    // is raised this time; records the name either way.
    bool crossing(const QString &name);

    ButtonReaction mouseDown(int16_t button);
    ButtonReaction mouseMove(int16_t button, double x, double y, double width, double height);
    ButtonReaction mouseUp(int16_t button);
    ButtonReaction leavePoll(bool pointerOverSelf);

    // Redraw: the state after the toggle mapping.
    int32_t mapToggle(int32_t state) const;
    bool usesSkin() const { return skinUpPresent && appearance == 2; }
    // The focus mark is drawn only while the host runs.
    bool drawnFocus() const { return focus && userMode; }

    // Standard look for state s and focus f; records s as the current state.
    StandardLook standardLook(int32_t s, bool f);
    // Skinned look: the state whose skin picture is wanted; records the state.
    int32_t skinState(int32_t s, bool f);

    // Where the state picture goes (surface pixels), offsets included.
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const Point &) const = default;
    };
    Point picturePosition(
        int32_t s, double surfaceHeight, double holderHeight, int32_t offsetX, int32_t offsetY) const;
    bool drawsHighlight(int32_t s, bool highlightPicture) const;
    bool captionHighlighted(int32_t s) const;

    struct CaptionInput {
        double surfaceWidth = 0;
        double surfaceHeight = 0;
        double captionWidth = 0;
        double captionHeight = 0;
        bool picturePresent = false; // `Picture` set (may be empty)
        bool holderHasImage = false; // the drawn state picture has an image
        double holderLeft = 0;
        double holderWidth = 0;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
    };
    Point captionPosition(int32_t s, const CaptionInput &in) const;
};

// Key codes and shift masks as the key events carry them.
int16_t keyCodeFromQt(int qtKey);
int16_t shiftMaskFromQt(int modifiers);
int16_t buttonFromQt(int qtButtons);

} // namespace zz
