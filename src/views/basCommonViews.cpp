#include "views/basCommonViews.h"

#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/basError.h"
#include "shellbase/CommandState.h"
#include "store/CatalogFile.h"
#include "store/Records.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/StoreNotice.h"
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

namespace {

// Whether what the name `path` leads to now opens as a catalogue, as far as
// its header tells (the check an opening makes first). The file this
// process holds by that name, where it left the name, is looked at instead.
bool opensAsCatalogue(const QString &path)
{
    const zz::store::CatalogProbe now = zz::store::CatalogFile::probe(path);
    if (!now.exists || !now.headerRead || now.header.size() < zz::store::CatalogHeader::Size)
        return false;
    zz::store::CatalogHeader header;
    header.decode(now.header.constData());
    return header.isVersion21();
}

// Tells once that the window's catalogue cannot be read, in the store's
// words (in those of what another program did, where it wrote over or cut
// the file the view showed): every view's refill meets it, and the file
// under the name, in the same state, is told once whichever view met it
// first and however often the views are filled again.
void tellNoCatalogue(const zz::ZError &e, const FilledFrom &shown)
{
    static QByteArray told;
    const zz::store::CatalogProbe now = zz::store::probeCatalogue(CatalogPath);
    QByteArray state = CatalogPath.toUtf8();
    for (const int64_t v :
         {int64_t(now.exists), int64_t(now.dev), int64_t(now.ino), now.size, now.mtimeNs, now.ctimeNs})
        state += ' ' + QByteArray::number(qlonglong(v));
    if (state == told)
        return;
    told = state;
    // The store's notice of that program's change (made shorter, replaced),
    // met by the same opening, is this box's.
    const QString other = zz::store::refusedReason(e) == zz::store::Refused::Damaged
        ? shown.otherProgramsChange(CatalogPath)
        : QString();
    const zz::ZError said = other.isEmpty()
        ? e
        : zz::ZError(e.number(),
                     QStringLiteral("The catalog %1 was %2 by another program: what it holds now is not a catalog, so "
                                    "this window shows nothing of it.")
                         .arg(CatalogPath, other),
                     e.source());
    if (!other.isEmpty())
        zz::store::toldOtherProgram(CatalogPath);
    // Once the call under way has returned, where the window can.
    if (!zz::errorHost().tellLater(said))
        basMsgBox::uMsgBox(zz::userText(said), zz::OkOnly, 10);
}

} // namespace

std::unique_ptr<classData> openCatalogueForViews(const FilledFrom &shown)
{
    try {
        return std::make_unique<classData>();
    } catch (const zz::ZError &e) {
        using zz::store::Refused;
        const Refused why = zz::store::refusedReason(e);
        if (why == Refused::NoneOpen)
            return nullptr;
        // Another program's writing is the window's to tell (once, and the
        // views built again from the file once it is told): where that
        // program left no catalogue under the name, the views show nothing
        // meanwhile rather than what the file held before.
        if (why == Refused::Overwritten && e.paths().value(2).isEmpty() && !opensAsCatalogue(CatalogPath)) {
            basError::ShowRefusal(e);
            return nullptr;
        }
        // The name leads to a file that is no catalogue, or to no file.
        if (why != Refused::Damaged && why != Refused::NotAFile)
            throw;
        tellNoCatalogue(e, shown);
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
