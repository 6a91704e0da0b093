/*
 * Keeps one registry, made on first use, that resetSubsystems empties again.
 */
#include "shell/ShellInterfaces.h"

namespace zz::shell
{

Subsystems &subsystems()
{
    static Subsystems s;
    return s;
}

void resetSubsystems()
{
    subsystems() = Subsystems {};
}

} // namespace zz::shell
