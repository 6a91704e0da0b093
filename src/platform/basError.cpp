#include "platform/basError.h"

#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "platform/TextCodec.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#ifndef ZZ_PROGRAM_VERSION
#define ZZ_PROGRAM_VERSION "0.0.0"
#endif

namespace zz {

namespace {
IErrorHost *g_host = nullptr;
ExitFunction g_exit;
ErrorWording g_wording = nullptr;
RefusalTest g_refusalTest = nullptr;

const QString kCrLf = QStringLiteral("\r\n");
const QString kSep = QStringLiteral(" | ");

void defaultExit(int code)
{
    // Nothing of the program may run after a fatal error (no static
    // destructors, no event loop), but what the kernel does not let go of
    // by itself, a lock file, goes with it.
    std::fflush(nullptr);
    std::quick_exit(code);
}

QString logLine(const ZError &e, const QString &procName, const QString &caption)
{
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString fields[] = {programVersion(), when, caption, QString::number(e.number()),
                              QStringLiteral("0"), e.description(), e.source(), procName};
    QString line;
    for (const QString &f : fields)
        line += f + kSep;
    return line + kCrLf;
}

void appendToLog(const QString &text)
{
    QFile f(errorLogPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(encodeText(text));
}

// A fatal error: the program ends as File > Exit ends it, through its
// window; before the window, or where it cannot, the window lets go of what
// it holds and the process ends at once.
void quitAfterFatalError()
{
    try {
        if (errorHost().mainWindowLoaded()) {
            if (errorHost().endInOrder())
                return;
            errorHost().forceQuit();
        }
    } catch (...) {
    }
    endProgram(1);
}
} // namespace

void IErrorHost::sendErrorCommand()
{
    basError::PromptToSubmitErrorReport();
}

void setErrorHost(IErrorHost *host)
{
    g_host = host;
}

IErrorHost &errorHost()
{
    static IErrorHost fallback;
    return g_host ? *g_host : fallback;
}

void setExitFunction(ExitFunction exit)
{
    g_exit = std::move(exit);
}

void endProgram(int code)
{
    if (g_exit)
        g_exit(code);
    else
        defaultExit(code);
}

QString programVersion()
{
    return QStringLiteral(ZZ_PROGRAM_VERSION);
}

QString errorLogPath()
{
    return folders::writePath(QStringLiteral("Zozivo.err"));
}

ZError currentError()
{
    try {
        throw;
    } catch (const ZError &e) {
        return e;
    } catch (const std::bad_alloc &) {
        return ZError(err::OutOfMemory, QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        return ZError(51, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return ZError(51, QStringLiteral("Internal error"));
    }
}

void setErrorWording(ErrorWording wording, RefusalTest refusals)
{
    g_wording = wording;
    g_refusalTest = refusals;
}

QString userText(const ZError &error)
{
    return g_wording ? g_wording(error) : error.description();
}

bool isRefusal(const ZError &error)
{
    if (error.number() == err::CatalogBusy || error.number() == err::DiskFull)
        return true;
    return g_refusalTest && g_refusalTest(error);
}

} // namespace zz

namespace basError {

using zz::ZError;

QString SupportEmail()
{
    // The maker's configuration, kept with the other support-server settings.
    return zz::settings().get(QStringLiteral("Support"), QStringLiteral("Email")).trimmed();
}

QString SupportHost()
{
    return zz::settings().get(QStringLiteral("Support"), QStringLiteral("Host")).trimmed();
}

namespace {
thread_local int t_trapDepth = 0;
} // namespace

int trapDepth() { return t_trapDepth; }
detail::TrapScope::TrapScope() { ++t_trapDepth; }
detail::TrapScope::~TrapScope() { --t_trapDepth; }

void HandleError(const QString &procName, int32_t action, const QString &caption)
{
    HandleError(zz::currentError(), procName, action, caption);
}

void HandleError(const ZError &error, const QString &procName, int32_t action, const QString &caption)
{
    // A cancelled export travels up unlogged until someone keeps it.
    if (action == zz::LogAndPassOn && error.number() == zz::err::ExportCancelled)
        throw error;
    // A refusal (another window holds the catalogue, the store refuses it,
    // the disk is full): nothing is damaged, nothing is logged, and the
    // program goes on, whatever the action. The window says so its own way
    // when it can (a viewing window in its status bar, until the change is
    // written; a file cut under it is read again as soon as it is met).
    if (zz::isRefusal(error)) {
        const bool busy = error.number() == zz::err::CatalogBusy;
        bool told = false;
        try {
            told = (action != zz::LogAndPassOn || !busy) && zz::errorHost().catalogueMoved(error);
        } catch (...) {
        }
        if (action == zz::LogAndPassOn)
            throw error;
        if (!told && (action == zz::LogAndPrompt || action == zz::LogPromptAndEnd))
            ShowRefusal(error);
        return;
    }

    // From here on a failure of the handler itself must not stop the next step.
    try {
        CheckOutOfMemory(error.number(), error.description(), action);
    } catch (...) {
    }
    if (error.number() == zz::err::OutOfMemory)
        return; // only reached when the exit function returned (tests)

    bool moved = false;
    try {
        moved = zz::errorHost().catalogueMoved(error);
    } catch (...) {
    }
    if (moved) {
        if (action == zz::LogAndPassOn)
            throw error;
        return;
    }

    try {
        QString text = zz::logLine(error, procName, caption);
        if (action != zz::LogAndPassOn)
            text += zz::kCrLf; // the blank line ends the chain
        zz::appendToLog(text);
    } catch (...) {
    }
    try {
        if (zz::errorHost().mainWindowLoaded())
            zz::errorHost().showSendErrorItem();
    } catch (...) {
    }

    switch (action) {
    case zz::LogAndPrompt:
        try {
            LogPrompt(caption);
        } catch (...) {
        }
        break;
    case zz::LogPromptAndEnd:
        try {
            LogPrompt(caption);
        } catch (...) {
        }
        zz::quitAfterFatalError();
        break;
    case zz::LogAndPassOn:
        throw error;
    default:
        break;
    }
}

void HandleTrapped(const QString &procName, int32_t action, const QString &caption)
{
    const ZError error = zz::currentError();
    if (zz::isRefusal(error) && action == zz::LogOnly) {
        bool told = false;
        try {
            told = zz::errorHost().catalogueMoved(error);
        } catch (...) {
        }
        if (!told)
            ShowRefusal(error);
        return;
    }
    HandleError(error, procName, action, caption);
}

void ShowRefusal(const ZError &error)
{
    try {
        // The window takes what it tells its own way (another program's
        // writing: once, whoever meets it, and the views built again from
        // the file), so a command that meets it says no more.
        if (zz::errorHost().catalogueMoved(error))
            return;
        if (!zz::errorHost().tellLater(error))
            basMsgBox::uMsgBox(zz::userText(error), zz::OkOnly, 10);
    } catch (...) {
    }
}

void CheckOutOfMemory(int32_t number, const QString &description, int32_t action)
{
    if (number != zz::err::OutOfMemory)
        return;
    try {
        basMsgBox::uMsgBox(QStringLiteral("System is running is out of memory!! Quitting!!"), zz::OkOnly);
    } catch (...) {
    }
    zz::quitAfterFatalError();
}

void LogPrompt(const QString &caption, const QString &reason)
{
    trap("basError.LogPrompt", zz::LogAndPassOn, {}, [&] {
        zz::MsgBoxRequest r;
        r.kind = zz::MsgBoxRequest::Custom;
        r.buttons = {{QStringLiteral("Send Error Log"), zz::ResultYes, true, false},
                     {QStringLiteral("Do Not Send Log"), zz::ResultCancel, false, true}};
        r.lines = {{QStringLiteral("An Error Has Occured!!"), 10, 0},
                   {QString(), 10, 0},
                   {caption, 10, 255}};
        if (!reason.isEmpty())
            r.lines.push_back({reason, 10, 0});
        r.lines.push_back({QString(), 10, 0});
        r.lines.push_back({QStringLiteral("Do you want to inform the Zozivo Support about this problem"), 10, 0});
        r.tileBackground = true;
        const int32_t answer = zz::msgBoxService()->show(r);
        if (answer == zz::ResultYes && zz::errorHost().mainWindowLoaded())
            zz::errorHost().sendErrorCommand();
    });
}

void PromptToSubmitErrorReport()
{
    trap("basError.PromptToSubmitErrorReport", zz::LogAndPassOn, {}, [&] {
        QString email = zz::settings().get(QStringLiteral("Defaults"), QStringLiteral("UserEmail"));
        const QString crlf = zz::kCrLf;
        const QString prompt =
            QStringLiteral("You can help assisting fix the bugs in Zozivo by sending the ")
            + QStringLiteral("error report to the Zozivo developers.") + crlf
            + QStringLiteral("This operation will ONLY send error related information. ")
            + QStringLiteral("If you are uncomfortable sending the error information this way, ")
            + QStringLiteral("you can copy the contents of the Zozivo.err file and send it via ")
            + QStringLiteral("email to ") + SupportEmail() + crlf
            + QStringLiteral("Optionally you can supply your email below to receive a notification ")
            + QStringLiteral("when this bug is fixed! The email will conform to our privacy policy and ")
            + QStringLiteral("will be used for the sole purpose of bug fix notification") + crlf + crlf
            + QStringLiteral("please enter your eMail (optional)");
        bool check = false;
        const QString answer =
            basMsgBox::uMsgBoxExt1(prompt, zz::YesNoCancel, email, 8, QString(), check, 5000, 4000);
        if (answer.toInt() != zz::ResultYes)
            return;
        if (!email.isEmpty())
            zz::settings().save(QStringLiteral("Defaults"), QStringLiteral("UserEmail"), email);
        zz::errorHost().sendErrorReport(email);
    });
}

void HandleWriteError(const QString &procName, int16_t number, const QString &caption)
{
    HandleWriteError(ZError(number, caption), procName);
}

void HandleWriteError(const ZError &error, const QString &procName)
{
    // A refusal met inside a store call: no fault, no end, passed on. The
    // window tells it once the call has returned; without one the command
    // that met it does.
    if (zz::isRefusal(error)) {
        try {
            if (error.number() == zz::err::CatalogBusy || !zz::errorHost().catalogueMoved(error))
                zz::errorHost().tellLater(error);
        } catch (...) {
        }
        throw error;
    }
    // A refusal the shell words reads in its words, here as everywhere.
    const QString caption = zz::userText(error);
    switch (error.number()) {
    case 52: case 53: case 57: case 59: case 62: case 63:
    case 67: case 68: case 70: case 71: case 76:
        HandleError(error, procName, zz::LogPromptAndEnd, caption);
        return;
    case 75:
        HandleError(error, procName, zz::LogPromptAndEnd,
                    QStringLiteral("Read Only Data Catalog or Path/File access error"));
        return;
    default:
        // Raised anew with this procedure as source; its own trap logs it and
        // passes it on to the writer's caller.
        HandleError(error.withSource(procName), procName, zz::LogAndPassOn, QString());
    }
}

} // namespace basError
