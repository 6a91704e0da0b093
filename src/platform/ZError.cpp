/*
 * Builds the program's runtime errors and turns errno values into its error numbers. The first
 * constructor builds each error's what() text as "number: description"; the second calls it first
 * and then sets the reason and paths. roomError and roomErrno are a round trip: EFBIG and EDQUOT
 * are kept as negative reasons of a DiskFull error, and roomErrno reads them back. throwErrno
 * takes its description from strerror and throws through roomError, so those cases keep their
 * reason.
 */
#include "platform/ZError.h"

#include <cerrno>
#include <cstring>

namespace zz {

ZError::ZError(int32_t number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source))
{
    // Built once here, so what() can return a stable pointer: number 61 with "No space" gives "61:
    // No space".
    m_what = QStringLiteral("%1: %2").arg(m_number).arg(m_description).toStdString();
}

ZError::ZError(int32_t number, QString description, QString source, int32_t reason, QStringList paths)
    : ZError(number, std::move(description), std::move(source))
{
    m_reason = reason;
    m_paths = std::move(paths);
}

int32_t errnoToNumber(int e)
{
    switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // past the file-size limit: no more room for this file
        return err::DiskFull;
    case EACCES:
    case EPERM:
        return err::PermissionDenied;
    case EROFS:
        return err::PathFileAccess;
    case ENOENT:
        return err::FileNotFound;
    case ENOTDIR:
        return err::PathNotFound;
    case EIO:
        return err::DeviceIO;
    case EMFILE:
    case ENFILE:
        return err::TooManyFiles;
    case EEXIST:
        return err::FileAlreadyExists;
    case ENOMEM:
        return err::OutOfMemory;
    default:
        return err::PathFileAccess;
    }
}

namespace {
// The reasons of a DiskFull error that is no full disk: negative, apart
// from every refusal's case.
constexpr int32_t kPastSizeLimit = -EFBIG;
constexpr int32_t kPastQuota = -EDQUOT;
} // namespace

ZError roomError(int e, const QString &description, const QString &source)
{
    // Any other errno gets reason 0. EROFS, for one, still numbers PathFileAccess but carries no
    // reason.
    const int32_t reason = e == EFBIG ? kPastSizeLimit : e == EDQUOT ? kPastQuota : 0;
    return ZError(errnoToNumber(e), description, source, reason, {});
}

int roomErrno(const ZError &error)
{
    if (error.number() != err::DiskFull)
        return 0;
    // ENOSPC answers any other DiskFull error, and 0 answers an error of any other number.
    return error.reason() == kPastSizeLimit ? EFBIG : error.reason() == kPastQuota ? EDQUOT : ENOSPC;
}

void throwErrno(int e, const QString &source, const QString &what)
{
    QString desc = QString::fromLocal8Bit(std::strerror(e));
    if (!what.isEmpty())
        desc = what + QStringLiteral(": ") + desc;
    throw roomError(e, desc, source);
}

} // namespace zz
