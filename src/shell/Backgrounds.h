#pragma once
// The nine built-in background tiles and the settings host that loads the
// chosen one into the background tile when the settings are read.

#include "shellbase/ProgramSettings.h"

#include <QtGui/QImage>

#include <cstdint>

namespace basCommon
{
// Built-in background number n (1..9); an unknown number raises error 326.
QImage GetBackgroundImageFromResource(int16_t number);
} // namespace basCommon

namespace zz
{

// The shell's answer to what loading the settings asks of it. The background
// is taken from the options while no skin engine supplies one.
class ShellSettingsHost : public ISettingsHost
{
public:
    void loadPicBackTile() override;
};

// Installs the host and hands the tile to the dialog services, so their
// windows tile it too.
void installShellSettingsHost();

} // namespace zz
