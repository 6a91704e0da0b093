#pragma once
// Answers for the dialogs a whole-file operation asks, so that a benchmark
// can run it unattended: every question yes, every save dialog one path.

#include "platform/MsgBox.h"
#include "services/CommonDialogs.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>

namespace zz::bench
{

// Every question answered yes (compact?) or OK (what an upgrade could not
// carry over).
class YesToAll : public zz::IMsgBoxService
{
public:
    int32_t show(zz::MsgBoxRequest &) override { return zz::ResultYes; }
};

// The save dialogs answer with one path.
class SaveTo : public zz::ICommonDialogs
{
public:
    bool getFileName(const zz::FileDialogRequest &, zz::FileDialogAnswer &a) override
    {
        a.files = { path };
        return true;
    }
    bool chooseColor(const zz::ColorDialogRequest &, std::array<uint32_t, 16> &, uint32_t &) override
    {
        return false;
    }
    bool chooseFont(zz::FontChoice &, QWidget *) override { return false; }
    bool print(zz::PrintChoice &, QWidget *) override { return false; }
    bool pageSetup(zz::PageSetupChoice &, QWidget *) override { return false; }
    bool showHelp(const QString &, int32_t) override { return false; }
    QString path;
};

} // namespace zz::bench
