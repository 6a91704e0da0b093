#pragma once
// The Qt side of the program's message box: the button rows of each style,
// the mouse-pointer save and restore around a box, and the IMsgBoxService
// that shows frmMsgBox2 (installed once at start-up).

#include "platform/MsgBox.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

class frmMsgBox2;

namespace zz {

// The buttons of a style from left to right, and which is default / cancel
// (0 = none). A style outside the table gives the single "OK".
struct MsgBoxButtonRow
{
    std::vector<MsgBoxButton> buttons;
    int32_t defaultCode = 0;
    int32_t cancelCode = 0;
};
MsgBoxButtonRow buttonRowOf(int32_t style);

class QtMsgBoxService : public IMsgBoxService
{
public:
    int32_t show(MsgBoxRequest &request) override;

private:
    int32_t showGeneral(MsgBoxRequest &r);
    int32_t showWithInput(MsgBoxRequest &r);
    int32_t showRecovery();
    int32_t showCustom(MsgBoxRequest &r);
};

// Makes every message box of the program a frmMsgBox2 window.
void installQtMsgBoxService();

} // namespace zz

namespace basMsgBox {

// Adds the style's buttons to the window and sets its default and cancel button.
void DefineButtons(frmMsgBox2 &window, int32_t style);
// Returns the program-wide mouse pointer and sets the default pointer.
int16_t ptrNormal();
void ptrValue(int16_t pointer);

} // namespace basMsgBox
