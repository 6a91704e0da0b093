#include "shell/WindowPlaces.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>

#include <algorithm>

namespace zz::shell {

WindowPlace::WindowPlace(const QString &folder, const QString &stem, int most)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QDir dir(folder);
    for (int k = 0; k < most; ++k) {
        auto lock = std::make_unique<QLockFile>(dir.filePath(QStringLiteral("%1-%2.lock").arg(stem).arg(k)));
        // A window holds its place as long as it is open, however long that
        // is; only a lock whose process is gone is taken over.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            m_place = k;
            return;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return; // the folder cannot be written: the first place
    }
    m_place = most; // every place is held: one step past them
}

WindowPlace::~WindowPlace() = default;

QString WindowPlace::folderFor()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString WindowPlace::stemFor(const QString &settingsFile)
{
    const QByteArray path = QFileInfo(settingsFile).absoluteFilePath().toUtf8();
    return QStringLiteral("zozivo-window-")
        + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(12));
}

QRect cascadedPlacement(const QRect &saved, int place, int step, const QRect &available)
{
    if (place <= 0 || step <= 0 || !available.isValid())
        return saved;
    // The steps that fit from the saved position down and right, and up and
    // left, within the area.
    const int forward = std::min(available.right() - saved.right(), available.bottom() - saved.bottom()) / step;
    if (forward >= 1) {
        const int k = place % (forward + 1);
        return saved.translated(k * step, k * step);
    }
    const int back = std::min(saved.left() - available.left(), saved.top() - available.top()) / step;
    if (back >= 1) {
        const int k = place % (back + 1);
        return saved.translated(-k * step, -k * step);
    }
    return saved;
}

} // namespace zz::shell
