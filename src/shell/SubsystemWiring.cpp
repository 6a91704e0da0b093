// Joins parts that were built apart and meet only through the shell: the
// scan dialog's category field and the export dialog's picker come from the
// categories part, the exports walk media with the views' directory loader,
// the views draw the icon library's icons, and the search window's results
// go to the search export.

#include "shell/ProgramParts.h"

#include "export/CdPicker.h"
#include "export/WorkTree.h"
#include "properties/basIcons.h"
#include "properties/ctrlCategoryCdSelect.h"
#include "properties/uComboCategory.h"
#include "scan/ScanServices.h"
#include "views/TreeControl.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QPointer>

namespace zz {

namespace {

class CategoryField : public scan::ICategoryField
{
public:
    explicit CategoryField(QWidget *parent) : m_field(new props::uComboCategory(parent)) {}
    QWidget *widget() override { return m_field; }
    int32_t CategoryId() const override { return m_field ? m_field->CategoryId() : 0; }
    void setCategoryId(int32_t id) override
    {
        if (m_field)
            m_field->setCategoryId(id);
    }

private:
    QPointer<props::uComboCategory> m_field; // owned by its parent window
};

class CdPicker : public exp::ICdPicker
{
public:
    explicit CdPicker(QWidget *parent) : m_picker(new props::ctrlCategoryCdSelect(parent)) {}
    QWidget *widget() override { return m_picker; }
    void setCaption(const QString &caption) override { m_picker->setCaption(caption); }
    void FillControl() override { m_picker->FillControl(); }
    void setCategoryId(int32_t id) override { m_picker->setCategoryId(id); }
    void setCdId(int32_t id) override { m_picker->setCdId(id); }
    std::vector<int32_t> GetCdIds() override { return m_picker ? m_picker->GetCdIds() : std::vector<int32_t>{}; }

private:
    QPointer<props::ctrlCategoryCdSelect> m_picker;
};

// The medium's directories as the views load them, handed to the exports.
class ViewsWorkTreeLoader : public exp::IWorkTreeLoader
{
public:
    exp::WorkTree load(classData &, int32_t cdId) override
    {
        views::TreeControl tree;
        views::TreeNode *root = tree.add(nullptr, QStringLiteral("D:PrintRoot"), QStringLiteral("PrintRoot"));
        basTreeFunctions::LoadNodeProcess(tree, root, cdId, true, false, true);
        exp::WorkTree out;
        append(out, root);
        return out;
    }

private:
    static int32_t append(exp::WorkTree &out, const views::TreeNode *node)
    {
        const auto at = int32_t(out.nodes.size());
        out.nodes.push_back({node->text, node->tag, {}});
        for (const auto &child : node->children) {
            if (child->placeholder)
                continue;
            const int32_t c = append(out, child.get());
            out.nodes[size_t(at)].children.push_back(c);
        }
        return at;
    }
};

} // namespace

void wireSubsystems()
{
    scan::setCategoryFieldFactory([](QWidget *parent) { return std::make_unique<CategoryField>(parent); });
    exp::setCdPickerFactory([](QWidget *parent) { return std::make_unique<CdPicker>(parent); });
    static ViewsWorkTreeLoader loader;
    exp::setWorkTreeLoader(&loader);
    views::setIconSource([](const QString &key, bool) -> QVariant {
        const QIcon icon = props::iconLibrary().icon(key);
        return icon.isNull() ? QVariant() : QVariant(icon);
    });
}

} // namespace zz
