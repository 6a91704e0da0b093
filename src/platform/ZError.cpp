#include "platform/ZError.h"

#include <cerrno>
#include <cstring>

namespace zz {

ZError::ZError(int32_t number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source))
{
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

void throwErrno(int e, const QString &source, const QString &what)
{
    QString desc = QString::fromLocal8Bit(std::strerror(e));
    if (!what.isEmpty())
        desc = what + QStringLiteral(": ") + desc;
    throw ZError(errnoToNumber(e), desc, source);
}

} // namespace zz
