#pragma once
// The scan window: an animation, two progress lines and Cancel, over the
// scan engine. The window only shows progress and asks before cancelling;
// the engine does the work.

#include "scan/ScanEngine.h"

#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace zz
{
class uAniGif;
}

class frmAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit frmAnimation(zz::scan::IScanCatalog &catalog,
        zz::scan::IScanVolume &volume = zz::scan::systemVolume(), QWidget *parent = nullptr);
    ~frmAnimation() override;

    // The default instance the views use: loaded on first use over the
    // current catalogue, unloaded again at the end of its ScanCd.
    static frmAnimation &instance();
    // From the scan window's show to its close in ScanCd: the scan's command
    // is under way, also before its walk begins and after the walk ended.
    static bool scanUnderWay();
    // The part of that in which a Stop still counts: up to the commit of
    // the medium (the window hides for it); a close then is asked about it.
    static bool scanStoppable();

    // Stores the scan options; the window is loaded but not shown.
    void SetVars(const zz::scan::ScanOptions &options);
    // Shows the window, runs the scan, closes the window; the new medium's
    // id, or 0 when cancelled. Errors are logged and passed on.
    int32_t ScanCd();
    void ResetFonts();
    // Centres the window over the main window (over the screen without one).
    void placeOverMainWindow();
    zz::scan::ScanEngine &engine() { return m_engine; }
    // What Cancel does once the user confirmed it, asking nothing (the
    // program ends): the engine stops and keeps nothing of the medium.
    void stopScan();
    // The program ends before the scan could return (the display went):
    // the scan stops now, keeping nothing (ScanEngine::abandon).
    void abandonScan();

    zz::uAniGif *aniGif = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void btnCancel_Click();

protected:
    void closeEvent(QCloseEvent *event) override; // Form_QueryUnload
    void resizeEvent(QResizeEvent *event) override;

private:
    static void markCommitting();
    void Form_Load();
    void ScanPump();
    void setEllipsed(QLabel *label, const QString &text);
    void unloadByCode();
    void placeAnimation();
    static void returnToMainWindow();

    zz::scan::ScanEngine m_engine;
    bool m_unloadingByCode = false;
    bool m_placingAnimation = false;
    bool m_isDefault = false;
};
