/*
 * Keeps the scan's pluggable services in file-scope globals that higher subsystems install, each
 * with a fallback when none is installed: an icon library that knows only its folder, a combo box
 * of the catalogue's categories, and a "View Existing" hook that does nothing. logError turns any
 * std::exception into a ZError for the central handler and swallows what the handler throws.
 */
#include "scan/ScanServices.h"

#include "platform/Folders.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "store/classCat.h"
#include "store/classData.h"

#include <QtWidgets/QComboBox>

namespace zz::scan
{

namespace
{

    class FolderOnlyIconLibrary : public IScanIconLibrary
    {
    public:
        QString iconsFolder() const override { return zz::folders::writePath(QStringLiteral("icons")); }
        // The fallback knows no key, stores nothing and returns a null image, so the scan finds no
        // existing icon and keeps none.
        bool IconKeyExists(const QString &) const override { return false; }
        void addIcon(const QString &, const QImage &) override { }
        QImage IconFromFile(const QString &, int, bool) override { return {}; }
    };

    IScanIconLibrary *g_iconLibrary = nullptr;
    CategoryFieldFactory g_categoryField;
    std::function<void(int32_t)> g_showExisting;

    // The catalogue's categories by name, "(none)" first.
    class CategoryList : public ICategoryField
    {
    public:
        explicit CategoryList(QWidget *parent)
            : m_box(new QComboBox(parent))
        {
            m_box->addItem(QStringLiteral("(none)"), 0);
            try {
                classData data;
                // A failure partway leaves "(none)" plus the categories already added, and is only
                // logged (action 0).
                for (classCat *c = &data.GetCatFirst(); !data.GetCatEof(); c = &data.GetCatNext())
                    m_box->addItem(c->GetCatName(), c->GetCatId());
            } catch (const std::exception &e) {
                logError(QStringLiteral("frmScan.uComboCategory1"), e, 0);
            }
        }
        QWidget *widget() override { return m_box; }
        // "(none)" carries 0, so no selection reads as no category.
        int32_t CategoryId() const override { return m_box->currentData().toInt(); }
        void setCategoryId(int32_t id) override
        {
            const int i = m_box->findData(id);
            // An unknown id (findData gives -1) selects index 0, "(none)".
            m_box->setCurrentIndex(i < 0 ? 0 : i);
        }

    private:
        QComboBox *m_box;
    };

} // namespace

IScanIconLibrary &iconLibrary()
{
    // Built on first use; returned whenever no library is installed, including after
    // setIconLibrary(nullptr).
    static FolderOnlyIconLibrary fallback;
    return g_iconLibrary ? *g_iconLibrary : fallback;
}

void setIconLibrary(IScanIconLibrary *library)
{
    g_iconLibrary = library;
}

void setCategoryFieldFactory(CategoryFieldFactory factory)
{
    g_categoryField = std::move(factory);
}

std::unique_ptr<ICategoryField> makeCategoryField(QWidget *parent)
{
    // An empty factory, the default or one reset, gives the plain list.
    if (g_categoryField)
        return g_categoryField(parent);
    return std::make_unique<CategoryList>(parent);
}

void setShowExistingMedium(std::function<void(int32_t cdId)> show)
{
    g_showExisting = std::move(show);
}

void showExistingMedium(int32_t cdId)
{
    if (g_showExisting)
        g_showExisting(cdId);
}

void logError(const QString &procedure, const std::exception &e, int action)
{
    const auto *z = dynamic_cast<const zz::ZError *>(&e);
    // Any other exception becomes error 51 with what() decoded as local 8-bit text.
    const zz::ZError error = z ? *z : zz::ZError(51, QString::fromLocal8Bit(e.what()), procedure);
    try {
        basError::HandleError(error, procedure, action, QString());
    } catch (...) {
        // Action 3 passes the error on by throwing; our callers rethrow it
        // themselves after their clean-up.
    }
}

} // namespace zz::scan
