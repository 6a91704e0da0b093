#pragma once
// How the dialog and window services report their errors: to the central
// error handler (basError), unless a sink is installed in its place.

#include <QtCore/QString>

#include <cstdint>
#include <type_traits>
#include <utility>

namespace zz::services {

// The actions of the central error handler.
enum ErrorAction : int32_t { LogOnly = 0, LogPrompt = 1, LogPromptEnd = 2, LogPassOn = 3 };

class IErrorSink
{
public:
    virtual ~IErrorSink() = default;
    // Called inside a catch block with the error still current; for action 3
    // it must rethrow (`throw;`).
    virtual void handleError(const QString &location, int32_t action, const QString &caption) = 0;
};

void setErrorSink(IErrorSink *sink);
IErrorSink *errorSink();

// Call from inside a catch block.
void reportError(const QString &location, int32_t action, const QString &caption = {});

// Runs f under the error rule of a procedure: on an error, reports it under
// location with action; for actions other than 3 the error stops there and a
// default value comes back.
template <class F>
auto trap(const char *location, int32_t action, F &&f) -> decltype(f())
{
    try {
        return std::forward<F>(f)();
    } catch (...) {
        reportError(QString::fromLatin1(location), action);
        if constexpr (!std::is_void_v<decltype(f())>)
            return decltype(f()){};
    }
}

// The error of a service object: number | FACILITY_ITF, source "<program>.WindowProc".
[[noreturn]] void raiseObjectError(int32_t number, const QString &description);
constexpr int32_t objectErrorNumber(int32_t number) { return int32_t(0x80040000u | uint32_t(number)); }

} // namespace zz::services
