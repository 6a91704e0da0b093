#pragma once
// The skin as the rest of the program uses it: loading the skin the settings
// name, attaching and detaching windows, and skinning the program's dialogs
// as they are shown while a skin is loaded.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <map>
#include <memory>

class QWidget;
class cSkin;

namespace zz::skin {

class SkinEngine : public QObject
{
public:
    static SkinEngine &instance();

    bool LoadSkin(const QString &name);
    void attach(QWidget *window);
    void detach(QWidget *window);
    bool isAttached(QWidget *window) const;
    QImage backgroundPicture() const;
    // Detaches every window (skins switched off or another skin loading).
    void detachAll();

    // The dialogs that wear the skin, by class name.
    static bool skinsDialog(const QWidget *window);
    // Watches the application for those dialogs being shown.
    void watchDialogs();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::map<QWidget *, std::unique_ptr<cSkin>> m_skins;
    bool m_watching = false;
    bool m_attaching = false;
};

} // namespace zz::skin
