/*
 * Provides a folder field made of a line edit and a tool button, with a replaceable folder picker
 * behind the button. The button click and Alt+Down, caught on the widget or through an event
 * filter on the field, both run Browse. Browse starts the picker at the field's folder, or at the
 * root holding the program's folder when the field is empty, and writes a non-empty choice into
 * the field. The text's textChanged then raises Change. Colour, font, lock and selection accessors
 * read and write the line edit.
 */
#include "services/FolderBrowser.h"

#include "platform/Folders.h"
#include "platform/gui/OleColors.h"
#include "platform/basError.h"

#include <QtCore/QStorageInfo>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace {

class QtFolderPicker : public IFolderPicker
{
public:
    QString pickFolder(QWidget *owner, const QString &title, const QString &initialFolder) override
    {
        // Only folders are listed; a cancelled dialog returns an empty text.
        return QFileDialog::getExistingDirectory(owner, title, initialFolder, QFileDialog::ShowDirsOnly);
    }
};

IFolderPicker *g_picker = nullptr;
// Button width in pixels. For example, at a width of 200 the button spans x 178 to 199, the
// separator line is drawn at 177, and the field starts at 1 with width 175.
constexpr int kButtonWidth = 22;

} // namespace

namespace basFolderBrowser {

void setFolderPicker(IFolderPicker *picker) { g_picker = picker; }

IFolderPicker *folderPicker()
{
    static QtFolderPicker qtPicker;
    return g_picker ? g_picker : &qtPicker;
}

QString RemoveTrailingSlash(const QString &path)
{
    // "/home/a/" becomes "/home/a", while "/" keeps its slash because its length is 1.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        return path.left(path.size() - 1);
    return path;
}

QString GetDriveName(const QString &path)
{
    const QStorageInfo info(path);
    // An invalid storage entry for the path falls back to "/".
    return info.isValid() ? info.rootPath() : QStringLiteral("/");
}

} // namespace basFolderBrowser

uFolderBrowser::uFolderBrowser(QWidget *parent)
    : QWidget(parent), m_txtFolder(new QLineEdit(this)), m_cmdBrowse(new QToolButton(this))
{
    m_txtFolder->setObjectName(QStringLiteral("txtFolder"));
    m_cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    m_cmdBrowse->setIcon(QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon)));
    m_cmdBrowse->setIconSize(QSize(16, 16));
    // The button takes no focus and the field is the focus proxy, so focusing the widget or
    // tabbing into it always lands in the field.
    m_cmdBrowse->setFocusPolicy(Qt::NoFocus);
    connect(m_cmdBrowse, &QToolButton::clicked, this, &uFolderBrowser::Browse);
    connect(m_txtFolder, &QLineEdit::textChanged, this, [this] { emit Change(); });
    // The field would otherwise consume Alt+Down itself; the filter routes it to Browse.
    m_txtFolder->installEventFilter(this);
    setFocusProxy(m_txtFolder);
    resize(200, 22);
}

uint32_t uFolderBrowser::backColor() const { return zz::colorToOle(m_txtFolder->palette().color(QPalette::Base)); }

void uFolderBrowser::setBackColor(uint32_t colour)
{
    QPalette pal = m_txtFolder->palette();
    pal.setColor(QPalette::Base, zz::oleToColor(colour));
    m_txtFolder->setPalette(pal);
}

uint32_t uFolderBrowser::ForeColor() const { return zz::colorToOle(m_txtFolder->palette().color(QPalette::Text)); }

void uFolderBrowser::setForeColor(uint32_t colour)
{
    QPalette pal = m_txtFolder->palette();
    pal.setColor(QPalette::Text, zz::oleToColor(colour));
    m_txtFolder->setPalette(pal);
}

bool uFolderBrowser::Enabled() const { return m_txtFolder->isEnabled(); }

// The field, the button and the widget itself all take the same state.
void uFolderBrowser::setEnabled(bool enabled)
{
    m_txtFolder->setEnabled(enabled);
    m_cmdBrowse->setEnabled(enabled);
    QWidget::setEnabled(enabled);
}

QFont uFolderBrowser::Font() const { return m_txtFolder->font(); }
void uFolderBrowser::setFont(const QFont &font) { m_txtFolder->setFont(font); }
void uFolderBrowser::Refresh() { m_txtFolder->update(); }
bool uFolderBrowser::Locked() const { return m_txtFolder->isReadOnly(); }
void uFolderBrowser::setLocked(bool locked) { m_txtFolder->setReadOnly(locked); }

int32_t uFolderBrowser::SelLength() const { return int32_t(m_txtFolder->selectedText().size()); }

void uFolderBrowser::setSelLength(int32_t length)
{
    // The selection starts at SelStart, and a negative length is raised to 0, which selects
    // nothing.
    m_txtFolder->setSelection(SelStart(), std::max(0, length));
}

int32_t uFolderBrowser::SelStart() const
{
    return m_txtFolder->hasSelectedText() ? m_txtFolder->selectionStart() : m_txtFolder->cursorPosition();
}

void uFolderBrowser::setSelStart(int32_t start)
{
    m_txtFolder->deselect();
    // The cursor position is clamped into the text: with "abc", a start of 9 puts the cursor at 3.
    m_txtFolder->setCursorPosition(std::clamp(start, 0, int32_t(m_txtFolder->text().size())));
}

QString uFolderBrowser::SelText() const { return m_txtFolder->selectedText(); }
// The text replaces the current selection, or is inserted at the cursor.
void uFolderBrowser::setSelText(const QString &text) { m_txtFolder->insert(text); }
QString uFolderBrowser::Text() const { return m_txtFolder->text(); }
void uFolderBrowser::setText(const QString &text) { m_txtFolder->setText(text); }

void uFolderBrowser::Browse()
{
    // A failed browse leaves the text as it was.
    basError::trap("uFolderBrowser.GetFolder", zz::LogOnly, {}, [&] {
        m_txtFolder->setFocus();
        // A trailing slash is removed before the start folder is handed to the picker.
        const QString start = m_txtFolder->text().isEmpty()
                                  ? basFolderBrowser::GetDriveName(zz::folders::programDir())
                                  : m_txtFolder->text();
        const QString chosen = basFolderBrowser::folderPicker()->pickFolder(
            window(), QStringLiteral("Select a folder"), basFolderBrowser::RemoveTrailingSlash(start));
        // An empty result is a cancel and keeps the text; a new text raises Change.
        if (!chosen.isEmpty())
            m_txtFolder->setText(chosen);
    });
}

bool uFolderBrowser::isBrowseKey(const QKeyEvent *event) const
{
    // The keypad flag is ignored, so keypad Down counts, but any other extra modifier such as
    // Shift does not.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    return event->key() == Qt::Key_Down && mods == Qt::AltModifier;
}

void uFolderBrowser::keyPressEvent(QKeyEvent *event)
{
    if (isBrowseKey(event)) {
        Browse();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool uFolderBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtFolder && event->type() == QEvent::KeyPress && isBrowseKey(static_cast<QKeyEvent *>(event))) {
        Browse();
        // Returning true keeps the key from the field.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void uFolderBrowser::layoutParts()
{
    const int w = width(), h = height();
    m_cmdBrowse->setGeometry(w - kButtonWidth, 0, kButtonWidth, h);
    m_txtFolder->setGeometry(1, 1, std::max(0, w - kButtonWidth - 3), h);
}

void uFolderBrowser::resizeEvent(QResizeEvent *event)
{
    layoutParts();
    QWidget::resizeEvent(event);
}

void uFolderBrowser::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Light));
    const int x = m_cmdBrowse->x() - 1;
    p.drawLine(x, 0, x, height() - 1);
}

void uFolderBrowser::showEvent(QShowEvent *event)
{
    // The field covers most of the widget, so the widget's tooltip is copied to it at each show; a
    // tooltip set while the widget is shown waits for the next show.
    m_txtFolder->setToolTip(toolTip());
    QWidget::showEvent(event);
}
