#pragma once
// What every fuzz target shares: a private folder for the files a parser
// reads by path, message boxes that answer Cancel, and the errors the
// parsers are meant to throw on bad input taken as handled.

#include "platform/MsgBox.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zz::fuzz {

// A folder of this process's own, made once; settings and logs go there too.
const QString &workDir();
// Writes the input to `name` in workDir and returns its path.
QString writeInput(const QString &name, const uint8_t *data, size_t size);
// Runs `parse`, taking the program's own errors (a damaged file, a refused
// reply) as the sound outcome they are; anything else reaches libFuzzer.
void run(const std::function<void()> &parse);

} // namespace zz::fuzz
