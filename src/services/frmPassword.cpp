/*
 * Builds a fixed-size password dialog from twips positions, widening the caption column when the
 * font needs more room, and switches it between ask mode (one field) and change mode (three
 * fields) in setMode. AskPassword and ChangePassword each create a dialog over the main window,
 * set the mode, centre it, run it modally, and then read m_passwordOk or m_password after it has
 * closed. btnOk_Click trims spaces, checks the characters, and compares the current field with the
 * password the caller passed. Any failure shows the red error label and leaves the dialog open;
 * the next edit in a field hides the label again.
 */
#include "services/frmPassword.h"

#include "platform/Password.h"

#include "platform/OleTypes.h"
#include "services/ImageSupport.h"
#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Designed outer heights include a title bar and frame of this many twips.
constexpr int32_t kNonClient = 435;
// Client width in twips; setMode adds m_extraWidth pixels to it.
constexpr int32_t kClientWidth = 4395;

void placeTwips(QWidget *w, int32_t left, int32_t top, int32_t width, int32_t height)
{
    w->setGeometry(zz::twipsToPixels(left), zz::twipsToPixels(top), zz::twipsToPixels(width),
                   zz::twipsToPixels(height));
}

// Strips only space characters, not tabs or other whitespace. For example, "  ab c " gives "ab c",
// and a text of nothing but spaces gives an empty string because first reaches last.
QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// Bold caption font; the dialog font set in the constructor is the same Arial 9.75 but not bold.
QFont labelFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    return f;
}

} // namespace

frmPassword::frmPassword(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Enter Catalog Password"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    setFont(f);

    auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setFont(labelFont());
        return l;
    };
    auto field = [this] {
        auto *e = new QLineEdit(this);
        // Each field takes at most 10 characters.
        e->setMaxLength(10);
        e->installEventFilter(this);
        // An error message lasts only until the user edits any field.
        connect(e, &QLineEdit::textChanged, this, [this] { m_lblError->hide(); });
        return e;
    };
    m_lblError = label(QString());
    m_lblError->setAlignment(Qt::AlignCenter);
    QPalette pal = m_lblError->palette();
    pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_lblError->setPalette(pal);
    m_lblError->hide();
    m_lblPassword = label(QStringLiteral("Current Password"));
    m_fld = field();
    m_lblNew1 = label(QStringLiteral("New Password"));
    m_new1 = field();
    m_lblNew2 = label(QStringLiteral("Retype Password"));
    m_new2 = field();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // Makes Enter in a field press OK.
    m_ok->setDefault(true);

    placeTwips(m_lblError, 120, 0, 3975, 375);
    placeTwips(m_lblPassword, 120, 540, 1695, 255);
    placeTwips(m_fld, 1920, 480, 2295, 375);
    placeTwips(m_lblNew1, 120, 1140, 1695, 255);
    placeTwips(m_new1, 1920, 1080, 2295, 375);
    placeTwips(m_lblNew2, 120, 1620, 1695, 255);
    placeTwips(m_new2, 1920, 1560, 2295, 375);
    placeTwips(m_cancel, 840, 2160, 1215, 375);
    placeTwips(m_ok, 2520, 2160, 1215, 375);
    // The design was measured for Arial; a wider font must not cut the captions.
    int needed = 0;
    for (QLabel *l : {m_lblPassword, m_lblNew1, m_lblNew2})
        needed = std::max(needed, l->fontMetrics().horizontalAdvance(l->text()) + 4);
    // Example: if the widest caption needs 130 pixels and the label is 113 wide, m_extraWidth is
    // 17. The labels then grow by 17, the fields move 17 to the right, and setMode widens the
    // window by the same amount.
    m_extraWidth = std::max(0, needed - m_lblPassword->width());
    if (m_extraWidth > 0) {
        for (QLabel *l : {m_lblPassword, m_lblNew1, m_lblNew2})
            l->resize(l->width() + m_extraWidth, l->height());
        for (QLineEdit *e : {m_fld, m_new1, m_new2})
            e->move(e->x() + m_extraWidth, e->y());
        m_lblError->resize(m_lblError->width() + m_extraWidth, m_lblError->height());
    }
    // Labels and the error line get no focus. In ask mode the hidden fields are left out of the
    // chain because hidden widgets cannot take focus.
    setTabOrder(m_fld, m_new1);
    setTabOrder(m_new1, m_new2);
    setTabOrder(m_new2, m_ok);
    setTabOrder(m_ok, m_cancel);

    connect(m_ok, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (QWidget *main = zz::services::mainWindow())
        setWindowIcon(main->windowIcon());
    // A null tile means no background, and the default painting stays.
    const QPixmap tile = zz::services::backgroundTile();
    if (!tile.isNull())
        SetTilePicture(tile);
}

void frmPassword::SetTilePicture(const QPixmap &picture)
{
    m_tile = picture;
    basImageSupport::SetTextOverPicture(this, picture.toImage());
    update();
}

void frmPassword::setMode(int32_t mode, const QString &password)
{
    m_mode = mode;
    m_lblError->hide();
    m_passwordOk = false;
    m_password = password;
    const bool change = mode == 1;
    // Both outer heights include kNonClient, so the client is 2640 or 1640 twips tall, with the
    // button row at 2160 or 1160.
    const int32_t outerHeight = change ? 3075 : 2075;
    const int32_t okTop = change ? 2160 : 1160;
    placeTwips(m_ok, 2520, okTop, 1215, 375);
    placeTwips(m_cancel, 840, okTop, 1215, 375);
    // Half the extra width keeps the buttons centred in the wider window; integer division, so 17
    // extra pixels move them by 8.
    m_ok->move(m_ok->x() + m_extraWidth / 2, m_ok->y());
    m_cancel->move(m_cancel->x() + m_extraWidth / 2, m_cancel->y());
    for (QWidget *w : {static_cast<QWidget *>(m_lblNew1), static_cast<QWidget *>(m_lblNew2),
                       static_cast<QWidget *>(m_new1), static_cast<QWidget *>(m_new2)})
        w->setVisible(change);
    for (QLineEdit *e : {m_fld, m_new1, m_new2})
        e->setEchoMode(QLineEdit::Password);
    // The window keeps its size: the limiter's minimum and maximum are both it.
    setFixedSize(zz::twipsToPixels(kClientWidth) + m_extraWidth, zz::twipsToPixels(outerHeight - kNonClient));
}

bool frmPassword::AskPassword(const QString &expected)
{
    frmPassword dialog(zz::services::mainWindow());
    dialog.setMode(0, expected);
    zz::services::centerForm(&dialog);
    zz::runModal(dialog);
    // Cancel or closing leaves m_passwordOk false, as setMode set it.
    return dialog.m_passwordOk;
}

QString frmPassword::ChangePassword(const QString &current)
{
    frmPassword dialog(zz::services::mainWindow());
    dialog.setMode(1, current);
    zz::services::centerForm(&dialog);
    zz::runModal(dialog);
    // On Cancel, m_password still holds the password passed in, so the caller gets it back
    // unchanged.
    return dialog.m_password;
}

bool frmPassword::isValidPassword(const QString &text)
{
    return zz::isValidPassword(text);
}

void frmPassword::showError(const QString &text)
{
    m_lblError->setText(text);
    m_lblError->show();
}

void frmPassword::btnOk_Click()
{
    // Trimming runs before any showError. Writing the trimmed text back fires textChanged, which
    // hides the error label, so a later showError stays visible.
    for (QLineEdit *e : {m_fld, m_new1, m_new2}) {
        const QString trimmed = trimSpaces(e->text());
        if (trimmed != e->text())
            e->setText(trimmed);
    }
    // The hidden fields of ask mode are checked too; they are empty there.
    for (QLineEdit *e : {m_fld, m_new1, m_new2}) {
        if (!isValidPassword(e->text())) {
            showError(QStringLiteral("Invalid Characters !!"));
            return;
        }
    }
    // An exact comparison; in change mode the new fields are only compared once the current
    // password matches.
    if (m_fld->text() != m_password) {
        showError(QStringLiteral("Invalid or Wrong Password !!"));
        return;
    }
    if (m_mode == 0) {
        m_passwordOk = true;
        accept();
        return;
    }
    // Two empty new fields are equal and valid, so the new password may be empty.
    if (m_new1->text() != m_new2->text()) {
        showError(QStringLiteral("The new passwords are not identical !!"));
        return;
    }
    m_password = m_new1->text();
    accept();
}

void frmPassword::paintEvent(QPaintEvent *event)
{
    if (m_tile.isNull()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.drawTiledPixmap(rect(), m_tile);
}

bool frmPassword::eventFilter(QObject *watched, QEvent *event)
{
    // Selecting the whole text on focus lets typing replace an earlier attempt.
    if (event->type() == QEvent::FocusIn)
        if (auto *e = qobject_cast<QLineEdit *>(watched))
            e->selectAll();
    // The event is never consumed here.
    return QDialog::eventFilter(watched, event);
}

void frmPassword::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to the current-password field each time the dialog is shown, in either mode.
    m_fld->setFocus();
}
