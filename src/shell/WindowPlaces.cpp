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

namespace {

// The way a window steps along one axis (+1, -1, or 0 where it cannot move)
// and how many steps fit that way: forward (right, down) where there is
// room, else back.
struct AxisSteps {
    int direction = 0;
    int count = 0;
};

AxisSteps stepsAlong(int roomForward, int roomBack, int step)
{
    if (roomForward / step >= 1)
        return {1, roomForward / step};
    if (roomBack / step >= 1)
        return {-1, roomBack / step};
    return {};
}

} // namespace

QRect cascadedPlacement(const QRect &saved, int place, int step, const QRect &available)
{
    if (place <= 0 || step <= 0 || !available.isValid())
        return saved;
    const AxisSteps across = stepsAlong(available.right() - saved.right(), saved.left() - available.left(), step);
    const AxisSteps down = stepsAlong(available.bottom() - saved.bottom(), saved.top() - available.top(), step);
    // Each axis steps as far as it has room; the cascade starts again only
    // once neither has any left, so that no two places coincide before then
    // (a window as tall as the area still steps sideways).
    const int places = std::max(across.count, down.count) + 1;
    if (places == 1)
        return saved;
    const int k = place % places;
    return saved.translated(across.direction * std::min(k, across.count) * step,
                            down.direction * std::min(k, down.count) * step);
}

} // namespace zz::shell
