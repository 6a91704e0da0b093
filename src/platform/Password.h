#pragma once
// Which passwords a catalogue can hold: every character code from 32 to 127
// (the empty password included).

#include <QtCore/QString>

namespace zz {

inline bool isValidPassword(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 127)
            return false;
    return true;
}

} // namespace zz
