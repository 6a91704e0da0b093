#pragma once
// The runtime error of a procedure: number, description and source, as the
// error handler logs them. Thrown by value, caught by reference.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <exception>
#include <string>

namespace zz {

class ZError : public std::exception
{
public:
    ZError(int32_t number, QString description, QString source = {});
    // A refusal the layer above words for the user itself: which case of
    // the number it is (in the numbering of the code that throws it) and
    // the files it names. The description says the same for code without
    // a user (tests, tools).
    ZError(int32_t number, QString description, QString source, int32_t reason, QStringList paths);

    int32_t number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &source() const { return m_source; }
    void setSource(const QString &source) { m_source = source; }
    // The same error raised anew under another source, its case kept.
    ZError withSource(const QString &source) const
    {
        ZError e = *this;
        e.m_source = source;
        return e;
    }
    int32_t reason() const { return m_reason; } // 0: none
    const QStringList &paths() const { return m_paths; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int32_t m_number;
    QString m_description;
    QString m_source;
    int32_t m_reason = 0;
    QStringList m_paths;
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
// A catalogue another program holds: open for changes there, or being
// changed or read there past the short time a lock is waited for. A
// refusal, not a fault: the user is told, nothing is logged. Its reason
// says which case (zz::store::Held), its first path names the catalogue.
constexpr int32_t CatalogBusy = -1600;
constexpr int32_t ExportWrite = -18000;
} // namespace err

// Maps an errno value to the runtime number the program reacts to.
int32_t errnoToNumber(int errnoValue);
// An error numbered DiskFull for a file past its size limit (EFBIG) or a
// quota met (EDQUOT), which the program reacts to as to a full disk but
// tells for what it is: that errno value; ENOSPC for any other of that
// number. The reason of such an error lies below every case a refusal uses.
ZError roomError(int errnoValue, const QString &description, const QString &source = {});
int roomErrno(const ZError &error);
// Throws the runtime error for an errno value, with the system's description.
[[noreturn]] void throwErrno(int errnoValue, const QString &source, const QString &what = {});

} // namespace zz
