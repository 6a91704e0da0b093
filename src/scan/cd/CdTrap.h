#pragma once
// Error reporting of the audio-CD code, kept in one place so that it can be
// routed to the program's central error handler once the shell installs it.
// Action 0 logs and returns; action 3 logs and throws the same error again.

#include "platform/ZError.h"

#include <QtCore/QString>

#include <cstdint>
#include <exception>

namespace zz::cd {

// Logs the error in flight (call from inside a catch block) under the
// procedure name; rethrows it for action 3.
void handleError(const QString &procName, int32_t action);

// Runs fn; an error escaping it is reported under procName with the action.
// With action 0 the fallback value is returned instead.
template <typename R, typename Fn>
R trap(const QString &procName, int32_t action, R fallback, Fn &&fn)
{
    try {
        return fn();
    } catch (...) {
        handleError(procName, action);
        return fallback;
    }
}

} // namespace zz::cd
