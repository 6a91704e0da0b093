#pragma once
// The program's message box as every subsystem calls it. The window itself
// belongs to the dialog services, which install it at start-up; tests install
// a scripted answerer. Without either, boxes answer with their default button.

#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace zz {

enum MessageBoxStyle : int32_t {
    ProceedViewExisting = -1,
    OkOnly = 0,
    OkCancel = 1,
    AbortRetryCancel = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
};

enum MessageBoxResult : int32_t {
    ResultNone = 0,
    ResultOk = 1,
    ResultCancel = 2,
    ResultAbort = 3,
    ResultRetry = 4,
    ResultYes = 6,
    ResultNo = 7,
    ResultProceed = 101,
    ResultViewExisting = 102,
    ResultRecover = 201,
};

// A button and a text line of a box the caller builds itself (Custom): the
// message window's AddButton and AddLabel.
struct MsgBoxButton
{
    QString caption;
    int32_t code = 0;       // what the box answers when it is pressed
    bool isDefault = false; // Enter
    bool isCancel = false;  // Escape
};

struct MsgBoxLine
{
    QString text;           // empty: an empty line
    int16_t fontSize = 10;
    uint32_t color = 0;     // OLE colour of the text
};

// One question, as the caller poses it; the answerer writes back checkValue
// and inputText.
struct MsgBoxRequest
{
    enum Kind { General, WithInput, RecoveryQuestion, Custom } kind = General;
    QString prompt;
    int32_t style = OkOnly;
    QString checkCaption;     // empty: no check box
    bool checkValue = false;  // in/out
    int16_t fontSize = 10;
    QString inputText;        // in/out, WithInput only
    int16_t width = 0;        // twips; <= 0 keeps the designed size
    int16_t height = 0;
    // Custom only: buttons and lines in the order added; tileBackground asks
    // for the current background tile behind them.
    QList<MsgBoxButton> buttons;
    QList<MsgBoxLine> lines;
    bool tileBackground = false;
};

class IMsgBoxService
{
public:
    virtual ~IMsgBoxService() = default;
    // Shows the box modally and returns the pressed button's code.
    virtual int32_t show(MsgBoxRequest &request) = 0;
};

void setMsgBoxService(IMsgBoxService *service);
IMsgBoxService *msgBoxService();
// The code of the default button of a style (what Enter presses).
int32_t defaultButtonOf(int32_t style);
// What a box answers when nobody presses anything: the default button of its
// style, of its Custom buttons, or Cancel for the recovery question.
int32_t defaultAnswerOf(const MsgBoxRequest &request);

} // namespace zz

namespace basMsgBox {

// Returns the pressed button's code in decimal ("6"). A box the end of the
// program closed (programEnding) gives its check box back unticked.
QString uMsgBox(const QString &prompt, int32_t style, const QString &checkCaption, bool &checkValue,
                int16_t fontSize);
// Convenience for the many boxes without a check box.
QString uMsgBox(const QString &prompt, int32_t style = zz::OkOnly, int16_t fontSize = 10);
QString uMsgBoxExt1(const QString &prompt, int32_t style, QString &inputText, int16_t fontSize,
                    const QString &checkCaption, bool &checkValue, int16_t width, int16_t height);
int16_t uMsgBoxBug1();

} // namespace basMsgBox
