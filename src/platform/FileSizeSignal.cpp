/*
 * Ignores SIGXFSZ and SIGPIPE so such writes fail with errors.
 */
#include "platform/FileSizeSignal.h"

#include <csignal>

namespace zz {

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void ignoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace zz
