#pragma once
// What the scan needs from higher subsystems, installed by them at start-up:
// the icon library (autorun icons). Without an installed service the scan
// falls back to the plain behaviour noted on each member.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace zz::scan
{

class IScanIconLibrary
{
public:
    virtual ~IScanIconLibrary() = default;
    // Folder of the icon library's files (default: "icons" in the written-files folder).
    virtual QString iconsFolder() const = 0;
    virtual bool IconKeyExists(const QString &key) const = 0;
    // Adds the picture under the key to the small and the large image list.
    virtual void addIcon(const QString &key, const QImage &picture) = 0;
    // The icon with that index of an executable or icon library (null when none).
    virtual QImage IconFromFile(const QString &path, int index, bool large) = 0;
};

// The installed icon library; a default that only knows the folder when none.
IScanIconLibrary &iconLibrary();
void setIconLibrary(IScanIconLibrary *library);

// The scan dialog's category field: the category picker of the properties
// library once that is plugged in; until then a plain list of the
// catalogue's categories. CategoryId 0 means no category.
class ICategoryField
{
public:
    virtual ~ICategoryField() = default;
    virtual QWidget *widget() = 0;
    virtual int32_t CategoryId() const = 0;
    virtual void setCategoryId(int32_t id) = 0;
};
using CategoryFieldFactory = std::function<std::unique_ptr<ICategoryField>(QWidget *parent)>;
void setCategoryFieldFactory(CategoryFieldFactory factory); // empty: the plain list
std::unique_ptr<ICategoryField> makeCategoryField(QWidget *parent);

// "View Existing" of the scan dialog: shows a catalogued medium in the
// current view. The views plug it in; without them it does nothing.
void setShowExistingMedium(std::function<void(int32_t cdId)> show);
void showExistingMedium(int32_t cdId);

// The scan's error reports go to the central error handler: action 0 logs
// only, action 3 logs the line of a passed-on error; the caller rethrows.
void logError(const QString &procedure, const std::exception &e, int action);

} // namespace zz::scan
