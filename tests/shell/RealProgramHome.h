#pragma once

#include "platform/basError.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <unistd.h>

namespace zz::test {

// A home of the test's own (a new profile until something is opened), with
// the start-up notices and tips answered, and the real program in a folder
// of its own (it writes beside itself); the program's path there.
inline QString makeRealProgramHome(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/.config/Zozivo"));
    QDir().mkpath(home + QStringLiteral("/prog"));
    QFile conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(QStringLiteral("[Switches]\nlShowAutoUpdateNotice=False\nZozivo%1=False\nSkinName=____2222____\n"
                                  "SkinSupportEnabled=False\n[Options]\nShow Tips at Startup=0\n")
                       .arg(zz::programVersion())
                       .toUtf8());
    const QString program = home + QStringLiteral("/prog/zozivo");
    if (::link(ZZ_PROGRAM, QFile::encodeName(program).constData()) != 0)
        QFile::copy(QStringLiteral(ZZ_PROGRAM), program);
    return program;
}

} // namespace zz::test
