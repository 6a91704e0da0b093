/*
 * Keeps one cSkin per skinned window in a process-wide singleton, keyed by the window pointer, and
 * drops it when the window is detached or destroyed. attach creates the cSkin on first use and
 * hands it basSkin's current skin. watchDialogs installs an application-wide event filter once;
 * from then on, the listed dialog classes are attached when they are polished or shown while a
 * skin is loaded.
 */
#include "skins/SkinEngine.h"

#include "platform/basError.h"
#include "shellbase/ProgramSettings.h"
#include "skins/basSkin.h"
#include "skins/cSkin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <array>
#include <cstring>

namespace zz::skin {

SkinEngine &SkinEngine::instance()
{
    static SkinEngine engine;
    return engine;
}

bool SkinEngine::LoadSkin(const QString &name)
{
    // Windows attached to the old skin are detached first and attached again
    // by their owners after the load.
    QString skinName = name;
    return basSkin::LoadSkin(skinName);
}

void SkinEngine::attach(QWidget *window)
{
    // Nothing is attached while no skin is loaded, and a null window is ignored.
    if (!window || !zz::ProgramSettings.SkinLoaded)
        return;
    auto &slot = m_skins[window];
    if (!slot) {
        slot = std::make_unique<cSkin>();
        // Connected only when the slot is created, so repeated attach calls on one window do not
        // stack connections; erasing on destruction keeps no dangling pointer as a key.
        connect(window, &QObject::destroyed, this, [this, window] { m_skins.erase(window); });
    }
    // The flag makes eventFilter ignore Polish and Show events raised while Attach runs, so it
    // does not start a second attach on the same window.
    m_attaching = true;
    slot->Attach(window, &basSkin::CurrentSkin());
    m_attaching = false;
}

void SkinEngine::detach(QWidget *window)
{
    auto it = m_skins.find(window);
    if (it == m_skins.end())
        return;
    it->second->Detach();
    // Drops the destroyed handler set up in attach; nullptr removes every connection from that
    // signal to this engine. Erasing then destroys the cSkin.
    disconnect(window, &QObject::destroyed, this, nullptr);
    m_skins.erase(it);
}

bool SkinEngine::isAttached(QWidget *window) const
{
    auto it = m_skins.find(window);
    return it != m_skins.end() && it->second->attached();
}

void SkinEngine::detachAll()
{
    // detach erases the entry it is given, so taking begin() each round empties the map.
    while (!m_skins.empty())
        detach(m_skins.begin()->first);
}

QImage SkinEngine::backgroundPicture() const { return basSkin::CurrentSkin().GetPicture(8); }

bool SkinEngine::skinsDialog(const QWidget *window)
{
    static const std::array<const char *, 17> kDialogs = {
        "frmOptions", "frmPreviewOptions", "frmPassword",   "frmExport",         "frmPrint",
        "frmAnimation", "frmAnimation2",   "frmIconSelect", "frmProperties",     "frmEjectCd",
        "frmCategorySelect", "frmExport_Search", "frmChangeBaseCd", "frmScan", "frmAbout",
        "frmZipViewer", "frmTip"};
    // Class names may carry their namespace ("zz::props::frmProperties").
    const char *name = window->metaObject()->className();
    // strrchr finds the last ':', so only the bare class name is compared against the list.
    if (const char *colon = std::strrchr(name, ':'))
        name = colon + 1;
    for (const char *d : kDialogs)
        if (std::strcmp(name, d) == 0)
            return true;
    return false;
}

void SkinEngine::watchDialogs()
{
    // A second call, or a call before the application object exists, does nothing.
    if (m_watching || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_watching = true;
}

bool SkinEngine::eventFilter(QObject *watched, QEvent *event)
{
    // Both Polish and Show are watched; the isAttached check below stops a second attach when both
    // events arrive for the same window.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && !m_attaching && zz::ProgramSettings.SkinLoaded && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && skinsDialog(w) && !isAttached(w))
            basError::trap("cSkin.Attach", zz::LogOnly, {}, [&] { attach(w); });
    }
    // Events are always passed on; the filter never swallows one.
    return QObject::eventFilter(watched, event);
}

} // namespace zz::skin
