// Joins parts that were built apart and meet only through the shell: the
// scan dialog's category field and the export dialog's picker come from the
// categories part, the exports walk media with the views' directory loader,
// the views draw the icon library's icons, and the search window's results
// go to the search export.

#include "shell/ProgramParts.h"

#include "export/CdPicker.h"
#include "export/WorkTree.h"
#include "export/report/ReportPicker.h"
#include "export/report/frmPreview2.h"
#include "properties/basIcons.h"
#include "properties/ctrlCategoryCdSelect.h"
#include "properties/uComboCategory.h"
#include "scan/ScanServices.h"
#include "scan/frmAnimation.h"
#include "scan/frmScan.h"
#include "shell/ShellInterfaces.h"
#include "shell/StandardViewPart.h"
#include "search/SearchHost.h"
#include "views/TreeControl.h"
#include "views/ExplorerCommands.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QPointer>

namespace zz {

namespace {

// Wraps the categories part's combo box as the scan dialog's category field. The combo is created
// as a child of the given parent, and that parent owns and deletes it. It is held through a
// QPointer, which turns null once the combo is destroyed; from then on CategoryId reads 0 and
// setCategoryId does nothing.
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

// The export dialog's medium picker, backed by the categories part's category-and-medium control,
// which the given parent owns. GetCdIds gives an empty list once the control has been destroyed;
// the caption, fill and id setters call the control directly.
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

// The report dialog's picker: the same control as CdPicker, with a category id and medium id that
// read 0 once the control is gone, and its two selection signals passed on to the catSelected and
// cdSelected callbacks.
class ReportPicker : public report::IReportPicker
{
public:
    explicit ReportPicker(QWidget *parent) : m_picker(new props::ctrlCategoryCdSelect(parent))
    {
        // The picker itself is the connection's context object, so Qt drops the connection when
        // the control is destroyed; while no callback is set, a selection is simply not passed on.
        QObject::connect(m_picker, &props::ctrlCategoryCdSelect::catSelected, m_picker, [this](int32_t id) {
            if (catSelected)
                catSelected(id);
        });
        QObject::connect(m_picker, &props::ctrlCategoryCdSelect::cdSelected, m_picker, [this](int32_t id) {
            if (cdSelected)
                cdSelected(id);
        });
    }
    QWidget *widget() override { return m_picker; }
    void setCaption(const QString &caption) override { m_picker->setCaption(caption); }
    void FillControl() override { m_picker->FillControl(); }
    int32_t CategoryId() const override { return m_picker ? m_picker->CategoryId() : 0; }
    void setCategoryId(int32_t id) override { m_picker->setCategoryId(id); }
    int32_t CdId() const override { return m_picker ? m_picker->CdId() : 0; }
    void setCdId(int32_t id) override { m_picker->setCdId(id); }
    std::vector<int32_t> GetCdIds() override { return m_picker ? m_picker->GetCdIds() : std::vector<int32_t>{}; }

private:
    QPointer<props::ctrlCategoryCdSelect> m_picker;
};

// The search window's printed list goes through the report preview.
class SearchReport : public search::ISearchReportPreview
{
public:
    // Hands the search window's printed list to the report preview: PrintStart and PrintEnd go to
    // the preview window, and text and tables go to its document, which doc() fetches from the
    // window on each call.
    void PrintStart(int32_t orientation) override { report::frmPreview2::instance().PrintStart(orientation); }
    void TextOut(const QString &text, int16_t fontSize, bool bold) override { doc().TextOut(text, fontSize, bold); }
    void TableStart(int32_t rows, int32_t columns, const QString &format, const QString &header) override
    {
        doc().TableStart(rows, columns, format, header);
    }
    void TableColWidth(int32_t column, int32_t twips) override { doc().TableColWidth(column, twips); }
    void TableCell(int32_t row, int32_t column, const QString &text) override { doc().TableCell(row, column, text); }
    void TableEnd() override { doc().TableEnd(); }
    void PrintEnd() override { report::frmPreview2::instance().PrintEnd(); }

private:
    static report::PreviewDocument &doc() { return report::frmPreview2::instance().document(); }
};

// The medium's directories as the views load them, handed to the exports.
class ViewsWorkTreeLoader : public exp::IWorkTreeLoader
{
public:
    // Loads the medium into a temporary tree control under a root node keyed "D:PrintRoot", using
    // the views' own node loader, then flattens that tree into the export's WorkTree. The control
    // is destroyed on return; only the copied texts and tags remain.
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
    // Flattens the tree depth first and returns the node's index. A node's slot is taken before
    // its children are added, so every parent comes before its descendants. Example: a root with
    // children A (which holds A1) and B gives root 0, A 1, A1 2, B 3, with root's children {1, 3}.
    // Placeholder children are skipped along with everything under them.
    static int32_t append(exp::WorkTree &out, const views::TreeNode *node)
    {
        const auto at = int32_t(out.nodes.size());
        out.nodes.push_back({node->text, node->tag, {}});
        for (const auto &child : node->children) {
            if (child->placeholder)
                continue;
            const int32_t c = append(out, child.get());
            // Indexes out.nodes again instead of keeping a reference from before the recursion,
            // because the recursive push_back calls can reallocate the vector.
            out.nodes[size_t(at)].children.push_back(c);
        }
        return at;
    }
};

} // namespace

// Installs the shell's implementations into each part: the factories make a fresh wrapper for each
// dialog, and the static objects give pointers that stay valid for the rest of the program.
void wireSubsystems()
{
    scan::setCategoryFieldFactory([](QWidget *parent) { return std::make_unique<CategoryField>(parent); });
    exp::setCdPickerFactory([](QWidget *parent) { return std::make_unique<CdPicker>(parent); });
    report::setReportPickerFactory([](QWidget *parent) { return std::make_unique<ReportPicker>(parent); });
    static SearchReport searchReport;
    search::setReportPreview(&searchReport);
    // The views add and rescan media through the scan dialog and open the
    // properties dialog.
    auto &explorer = views::explorerServices();
    explorer.scanCd = [](int32_t cdId, int32_t categoryId, const QString &folder) {
        return frmScan::ScanCd(cdId, categoryId, folder);
    };
    explorer.runScan = [] { return frmAnimation::instance().ScanCd(); };
    explorer.scanCdNoScan = [](int32_t cdId, int32_t categoryId) { return frmScan::ScanCdNoScan(cdId, categoryId); };
    explorer.unloadScanWindow = [] { frmAnimation::instance().hide(); };
    // Reports false when no properties part is registered; otherwise it reports whether the
    // properties dialog says it changed something.
    explorer.showProperties = [](int16_t kind, int32_t id) {
        bool changed = false;
        if (shell::IProperties *p = shell::subsystems().properties)
            p->ShowProperties(kind, id, changed);
        return changed;
    };
    standardViewScanHook()
        = [](int32_t cdId, int32_t categoryId, bool noScan, const QString &folder) -> int32_t {
        return noScan ? frmScan::ScanCdNoScan(cdId, categoryId)
                      : scan::AddMediumWithScan(cdId, categoryId, folder);
    };
    static ViewsWorkTreeLoader loader;
    exp::setWorkTreeLoader(&loader);
    // A key the icon library has no icon for gives an empty QVariant; the second argument is not
    // used.
    views::setIconSource([](const QString &key, bool) -> QVariant {
        const QIcon icon = props::iconLibrary().icon(key);
        return icon.isNull() ? QVariant() : QVariant(icon);
    });
}

} // namespace zz
