#pragma once
// The central error handler and the error log "Zozivo.err". Every public
// procedure traps its own errors with basError::trap and names itself
// ("basModule.Procedure"); the handler logs one line and then returns,
// prompts, ends the program, or passes the error on to the caller.
//
// It lives here, at the bottom, because the catalogue store and the file
// functions report through it too. What it needs of the main window and of
// the support client comes through IErrorHost, which the shell installs.

#include "platform/ZError.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace zz {

enum ErrorAction : int32_t {
    LogOnly = 0,
    LogAndPrompt = 1,
    LogPromptAndEnd = 2,
    LogAndPassOn = 3,
};

// The main window and the support client as the handler sees them. The
// default host has no main window and sends nothing.
class IErrorHost
{
public:
    virtual ~IErrorHost() = default;
    virtual bool mainWindowLoaded() const { return false; }
    // Makes the Help item "&Send Error Report" visible.
    virtual void showSendErrorItem() {}
    // The main window's ForceQuit: detach what is attached before the end.
    virtual void forceQuit() {}
    // The end after a fatal error, asked once its box is answered: as File
    // > Exit ends the program (what runs stops first, the settings are
    // kept, the lock file goes), from the window's own event loop, so this
    // returns at once. False where no window ends it so: the process ends
    // then and there.
    virtual bool endInOrder() { return false; }
    // The Help command "&Send Error Report" (runs PromptToSubmitErrorReport).
    virtual void sendErrorCommand();
    // Uploads the error log with the user's e-mail address (may be empty).
    virtual void sendErrorReport(const QString &email) {}
    // An error that is no fault of the program or of the file: the window
    // reads a catalogue another window is changing just now, or read a
    // record the file no longer holds because it was changed under the
    // window. True when the window took it (it says why and fills again
    // when it can); the error is then neither logged nor prompted, and
    // never ends the program.
    virtual bool catalogueMoved(const ZError &error) { return false; }
    // A refusal (isRefusal) to tell in a box once the call under way has
    // returned: a box waiting for the user inside a store call would keep
    // every other window waiting too. True when the window took it; the
    // same words met again before they are shown are told once.
    virtual bool tellLater(const ZError &error) { return false; }
};

void setErrorHost(IErrorHost *host); // nullptr restores the default
IErrorHost &errorHost();

// Ending the program after a fatal error. Tests install a function that only
// records the call; in the program it does not return.
using ExitFunction = std::function<void(int code)>;
void setExitFunction(ExitFunction exit); // empty restores the default
void endProgram(int code);

// "major.minor.revision" of this build.
QString programVersion();
// Where the error log is written (beside the program, or the user's data folder).
QString errorLogPath();

// The error being handled, taken from the exception in flight: a ZError as it
// is, std::bad_alloc as error 7, anything else as error 51.
ZError currentError();

// How the user reads an error: the layers below name a refusal (its reason
// and paths) and the shell words it; anything else reads as its
// description. The same layers tell their refusals apart from faults (a
// catalogue the store refuses, but not a damaged one); a catalogue another
// window holds and a full disk are refusals without them. Null restores
// the descriptions and that.
using ErrorWording = QString (*)(const ZError &error);
using RefusalTest = bool (*)(const ZError &error);
void setErrorWording(ErrorWording wording, RefusalTest refusals = nullptr);
QString userText(const ZError &error);
// Whether the error is a refusal: told in its own words in a plain box,
// never logged, never an error to send, never an end of the program.
bool isRefusal(const ZError &error);

} // namespace zz

namespace basError {

// Configuration of the maker's support service.
QString SupportEmail();
QString SupportHost();

// Called with the error being handled (the caller's catch block). A refusal
// (zz::isRefusal: a catalogue another window holds, one the store refuses,
// a full disk) is no fault and is never logged: passed on as it is, shown
// in a plain box in place of a prompt (the program goes on, whatever the
// action), and left to the caller under LogOnly (which says itself what
// failed).
void HandleError(const zz::ZError &error, const QString &procName, int32_t action, const QString &caption);
// The same, inside a catch block, for the exception in flight.
void HandleError(const QString &procName, int32_t action, const QString &caption);
// A procedure's own trap (trap, trapOr), the last stop of the error in
// flight: as HandleError, except that a refusal is shown under LogOnly too,
// since nobody else will say it.
void HandleTrapped(const QString &procName, int32_t action, const QString &caption);
// Tells the user, in a plain message box, what was refused and why: once,
// where the window tells it its own way (another program's writing, which
// also has the views built again from the file).
void ShowRefusal(const zz::ZError &error);
// reason, when given, says what went wrong in the system's words (such as
// "…: Permission denied"), under the caption.
void LogPrompt(const QString &caption, const QString &reason = {});
void CheckOutOfMemory(int32_t number, const QString &description, int32_t action);
void PromptToSubmitErrorReport();
// For the record and text writers: file-system errors end the program; a
// refusal is passed on, told by the window once the store's call has
// returned (IErrorHost::tellLater), else by the command that met it.
void HandleWriteError(const QString &procName, int16_t number, const QString &caption);
// The same for the error being handled, keeping its source.
void HandleWriteError(const zz::ZError &error, const QString &procName);

// How many trapped procedures are running on this thread now: what a timer
// would change under them (a view's tree) waits until none is.
int trapDepth();
namespace detail {
struct TrapScope
{
    TrapScope();
    ~TrapScope();
    TrapScope(const TrapScope &) = delete;
    TrapScope &operator=(const TrapScope &) = delete;
};
} // namespace detail

// Runs body; an error it throws goes to HandleError under procName. Action 3
// passes the error on; the others return a default value (or fallback).
template <class F>
auto trap(const char *procName, int32_t action, const QString &caption, F &&body) -> decltype(body())
{
    using R = decltype(body());
    try {
        const detail::TrapScope scope;
        return body();
    } catch (...) {
        HandleTrapped(QString::fromLatin1(procName), action, caption);
    }
    if constexpr (!std::is_void_v<R>)
        return R{};
}

template <class R, class F>
R trapOr(const char *procName, int32_t action, const QString &caption, R fallback, F &&body)
{
    try {
        const detail::TrapScope scope;
        return body();
    } catch (...) {
        HandleTrapped(QString::fromLatin1(procName), action, caption);
    }
    return fallback;
}

// For record and text writers: an error goes to HandleWriteError with its
// number and description.
template <class F>
auto writeTrap(const char *procName, F &&body) -> decltype(body())
{
    using R = decltype(body());
    try {
        return body();
    } catch (...) {
        HandleWriteError(zz::currentError(), QString::fromLatin1(procName));
    }
    if constexpr (!std::is_void_v<R>)
        return R{};
}

} // namespace basError
