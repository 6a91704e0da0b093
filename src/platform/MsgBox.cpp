/*
 * Sends every message box through one installable IMsgBoxService kept in g_service. Without one, a
 * built-in answerer returns the default button and shows nothing. The basMsgBox functions pack
 * their arguments into a MsgBoxRequest and let the service answer and edit it. They then copy the
 * check box and input text back to the caller's variables and return the code as decimal text.
 */
#include "platform/MsgBox.h"

#include "platform/ProgramEnd.h"

namespace zz {

namespace {
// Not owned: whoever installs a service keeps it alive, and setMsgBoxService(nullptr) brings back
// the fallback.
IMsgBoxService *g_service = nullptr;

class DefaultAnswerer : public IMsgBoxService
{
public:
    int32_t show(MsgBoxRequest &r) override { return defaultAnswerOf(r); }
};
} // namespace

void setMsgBoxService(IMsgBoxService *service)
{
    g_service = service;
}

IMsgBoxService *msgBoxService()
{
    // Built on the first call that finds no service installed.
    static DefaultAnswerer fallback;
    return g_service ? g_service : &fallback;
}

// Styles not listed, OkOnly among them, give Ok; AbortRetryCancel defaults to Retry, not Abort.
int32_t defaultButtonOf(int32_t style)
{
    switch (style) {
    case ProceedViewExisting: return ResultViewExisting;
    case OkCancel: return ResultOk;
    case AbortRetryCancel: return ResultRetry;
    case YesNoCancel:
    case YesNo: return ResultYes;
    case RetryCancel: return ResultRetry;
    default: return ResultOk;
    }
}

int32_t defaultAnswerOf(const MsgBoxRequest &r)
{
    // The recovery question declines on its own, so nothing is recovered unless someone answers.
    if (r.kind == MsgBoxRequest::RecoveryQuestion)
        return ResultCancel;
    if (r.kind == MsgBoxRequest::Custom) {
        // The first button flagged default wins, else the first button added, else ResultNone (0)
        // for a box with no buttons.
        for (const MsgBoxButton &b : r.buttons)
            if (b.isDefault)
                return b.code;
        return r.buttons.isEmpty() ? ResultNone : r.buttons.first().code;
    }
    return defaultButtonOf(r.style);
}

} // namespace zz

namespace basMsgBox {

namespace {

// A box the end of the program closed was not answered: its tick ("don't
// display this prompt again") is not the user's, and nothing is stored.
bool tickOf(const zz::MsgBoxRequest &r) { return r.checkValue && !zz::programEnding(); }

} // namespace

QString uMsgBox(const QString &prompt, int32_t style, const QString &checkCaption, bool &checkValue,
                int16_t fontSize)
{
    zz::MsgBoxRequest r;
    r.prompt = prompt;
    r.style = style;
    r.checkCaption = checkCaption;
    r.checkValue = checkValue;
    r.fontSize = fontSize;
    // The service may change r.checkValue, which is read back only after it returns.
    const int32_t code = zz::msgBoxService()->show(r);
    // Without a check caption the caller's checkValue is left as it came.
    if (!checkCaption.isEmpty())
        checkValue = tickOf(r);
    // Yes, for example, comes back as "6".
    return QString::number(code);
}

QString uMsgBox(const QString &prompt, int32_t style, int16_t fontSize)
{
    bool unused = false;
    return uMsgBox(prompt, style, QString(), unused, fontSize);
}

QString uMsgBoxExt1(const QString &prompt, int32_t style, QString &inputText, int16_t fontSize,
                    const QString &checkCaption, bool &checkValue, int16_t width, int16_t height)
{
    zz::MsgBoxRequest r;
    r.kind = zz::MsgBoxRequest::WithInput;
    r.prompt = prompt;
    r.style = style;
    r.inputText = inputText;
    r.fontSize = fontSize;
    r.checkCaption = checkCaption;
    r.checkValue = checkValue;
    r.width = width;
    r.height = height;
    const int32_t code = zz::msgBoxService()->show(r);
    // The typed text is copied back whichever button was pressed.
    inputText = r.inputText;
    if (!checkCaption.isEmpty())
        checkValue = tickOf(r);
    return QString::number(code);
}

int16_t uMsgBoxBug1()
{
    zz::MsgBoxRequest r;
    r.kind = zz::MsgBoxRequest::RecoveryQuestion;
    // Every MessageBoxResult code, ResultRecover's 201 the largest, fits in 16 bits.
    return static_cast<int16_t>(zz::msgBoxService()->show(r));
}

} // namespace basMsgBox
