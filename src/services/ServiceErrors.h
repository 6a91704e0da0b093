#pragma once
// The errors that the service objects raise themselves. Their procedures
// report errors through the central handler (platform/basError.h).

#include <QtCore/QString>

#include <cstdint>

namespace zz::services {

// The error of a service object: number | FACILITY_ITF, source "<program>.WindowProc".
[[noreturn]] void raiseObjectError(int32_t number, const QString &description);
constexpr int32_t objectErrorNumber(int32_t number) { return int32_t(0x80040000u | uint32_t(number)); }

} // namespace zz::services
