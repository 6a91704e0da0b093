#include "views/basCommonViews.h"

#include "platform/NodeKeys.h"
#include "shellbase/CommandState.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "views/ListControl.h"
#include "views/TreeControl.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

namespace basCommon {

int16_t GetTreeNodeType(const zz::views::TreeNode *node)
{
    if (!node)
        return zz::NodeNone;
    if (node->kind >= zz::NodeRoot)
        return node->kind;
    return GetNodeTypeBasedOnKey(node->key);
}

int16_t GetListItemType(const zz::views::ListControl &list, int row)
{
    if (row < 0 || row >= list.count())
        return zz::NodeNone;
    const int16_t kind = list.kind(row);
    return kind >= zz::NodeRoot ? kind : GetNodeTypeBasedOnKey(list.rowKey(row));
}

bool SelectParentNode(zz::views::TreeControl &tree)
{
    zz::views::TreeNode *n = tree.selectedItem();
    if (!n || n == tree.firstNode() || !n->parent || n->parent == tree.invisibleRoot())
        return false;
    tree.setSelected(n->parent);
    return true;
}

QString EllipseText(const QWidget *control, const QString &text, uint32_t flags)
{
    if (!control)
        return text;
    const QFontMetrics fm(control->font());
    return fm.elidedText(text, (flags & 0x4000u) ? Qt::ElideMiddle : Qt::ElideRight, control->width());
}

void SelectTextbox(QLineEdit *field)
{
    if (field)
        field->selectAll();
}

void SelectCombobox(QComboBox *field)
{
    if (field && field->lineEdit())
        field->lineEdit()->selectAll();
}

} // namespace basCommon

namespace zz::views {

namespace {

bool fontInstalled(const QString &name)
{
    static QHash<QString, bool> known;
    if (name.isEmpty())
        return false;
    auto it = known.find(name);
    if (it == known.end())
        it = known.insert(name, QFontDatabase::hasFamily(name));
    return *it;
}

} // namespace

QString viewFont(const QString &stored)
{
    if (fontInstalled(stored))
        return stored;
    for (const char *f : {"Arial", "Tahoma", "Times Roman", "Courier"})
        if (fontInstalled(QString::fromLatin1(f)))
            return QString::fromLatin1(f);
    return QFont().family();
}

void takeViewFontFamily(std::initializer_list<QWidget *> widgets)
{
    if (UiFontName.isEmpty())
        return;
    for (QWidget *w : widgets) {
        QFont f = w->font();
        f.setFamily(UiFontName);
        w->setFont(f);
    }
}

std::unique_ptr<classData> openCatalogueForViews()
{
    try {
        return std::make_unique<classData>();
    } catch (const zz::ZError &e) {
        const zz::store::Refused why = zz::store::refusedReason(e);
        if (why != zz::store::Refused::NoneOpen && why != zz::store::Refused::Damaged)
            throw;
        return nullptr;
    }
}

bool catalogueShownInViews(classData *data, const std::function<void()> &hideViews,
                           const std::function<void()> &resetFonts)
{
    if (!data) {
        basCommon::MenuState(StateNoCatalog);
        if (hideViews)
            hideViews();
        return false;
    }
    UiFontName = viewFont(data->GetDataFont());
    if (resetFonts)
        resetFonts();
    return true;
}

} // namespace zz::views
