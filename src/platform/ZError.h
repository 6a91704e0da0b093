#pragma once
// The runtime error of a procedure: number, description and source, as the
// error handler logs them. Thrown by value, caught by reference.

#include <QtCore/QString>

#include <cstdint>
#include <exception>
#include <string>

namespace zz {

class ZError : public std::exception
{
public:
    ZError(int32_t number, QString description, QString source = {});

    int32_t number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &source() const { return m_source; }
    void setSource(const QString &source) { m_source = source; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int32_t m_number;
    QString m_description;
    QString m_source;
    std::string m_what;
};

// Numbers the program depends on.
namespace err {
constexpr int32_t OutOfMemory = 7;
constexpr int32_t FileNotFound = 53;
constexpr int32_t FileAlreadyOpen = 55;
constexpr int32_t DeviceIO = 57;
constexpr int32_t FileAlreadyExists = 58;
constexpr int32_t DiskFull = 61;
constexpr int32_t InputPastEnd = 62;
constexpr int32_t TooManyFiles = 67;
constexpr int32_t PermissionDenied = 70;
constexpr int32_t PathFileAccess = 75;
constexpr int32_t PathNotFound = 76;
constexpr int32_t ExportCancelled = -1500;
// A catalogue another window is changing, or reading while this one would
// change it, past the short time a lock is waited for.
constexpr int32_t CatalogBusy = -1600;
constexpr int32_t ExportWrite = -18000;
} // namespace err

// Maps an errno value to the runtime number the program reacts to.
int32_t errnoToNumber(int errnoValue);
// Throws the runtime error for an errno value, with the system's description.
[[noreturn]] void throwErrno(int errnoValue, const QString &source, const QString &what = {});

} // namespace zz
