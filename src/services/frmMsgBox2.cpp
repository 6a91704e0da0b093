#include "services/frmMsgBox2.h"

#include "platform/OleTypes.h"
#include "platform/ProgramEnd.h"
#include "services/ImageSupport.h"
#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The window as designed, in twips.
constexpr int32_t kClientWidth = 5130;
constexpr int32_t kClientHeight = 2640;
constexpr int32_t kButtonWidth = 855;
constexpr int32_t kButtonHeight = 375;
constexpr int32_t kTextBoxHeight = 375;
constexpr int32_t kCheckWidth = 190;
constexpr int32_t kCheckHeight = 225;
// Below the check box row: the caption's descenders stand clear of the
// window's edge, as far as the row stands below the buttons and a little more.
constexpr int32_t kCheckBottom = 200;
constexpr int32_t kMinWidth = 3000;
// Between the message and the window's top edge, and between the message
// and the buttons below it.
constexpr int32_t kMessageMargin = 150;

int32_t whole(double twips)
{
    return static_cast<int32_t>(zz::roundHalfEven(twips));
}

int pxCeil(double twips)
{
    return static_cast<int>(std::ceil(twips / zz::kTwipsPerPixel - 1e-9));
}

QFont designFont(double points, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// A line as the label draws it: the blanks it ends with take no room.
QString withoutTrailingBlanks(const QString &line)
{
    qsizetype n = line.size();
    while (n > 0 && line.at(n - 1).isSpace())
        --n;
    return line.left(n);
}

bool fitsIn(const QFontMetrics &fm, const QString &line, double widthPx)
{
    return fm.horizontalAdvance(withoutTrailingBlanks(line)) <= widthPx;
}

// Fills lines of a width from one paragraph (a text without line breaks),
// breaking where the text's line-breaking rules allow: after a blank, after
// a '/' in a path, between two ideographs of a script written without
// blanks. A piece that is wider than a line on its own (a long path
// without '/', a name) is broken between two of its characters, so that
// no line is wider than the label, which would cut it at both ends.
void wrapParagraph(const QString &paragraph, const QFontMetrics &fm, double widthPx, QStringList &lines)
{
    QString line;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, paragraph);
    qsizetype from = 0;
    while (from < paragraph.size()) {
        qsizetype to = breaks.toNextBoundary();
        if (to < 0 || to > paragraph.size())
            to = paragraph.size();
        const QString piece = paragraph.mid(from, to - from);
        from = to;
        if (fitsIn(fm, line + piece, widthPx)) {
            line += piece;
            continue;
        }
        if (!withoutTrailingBlanks(line).isEmpty())
            lines << withoutTrailingBlanks(line);
        line.clear();
        if (fitsIn(fm, piece, widthPx)) {
            line = piece;
            continue;
        }
        // Between user-perceived characters: a letter keeps its marks.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
        qsizetype at = 0;
        for (qsizetype next = characters.toNextBoundary(); next > at; next = characters.toNextBoundary()) {
            const QString character = piece.mid(at, next - at);
            at = next;
            if (!line.isEmpty() && !fitsIn(fm, line + character, widthPx)) {
                lines << withoutTrailingBlanks(line);
                line.clear();
            }
            line += character;
        }
    }
    lines << withoutTrailingBlanks(line);
}

} // namespace

frmMsgBox2::frmMsgBox2(QWidget *parent) : QDialog(parent)
{
    // No caption, no control box: a thin bordered panel.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFont(designFont(11.25));
    resize(kClientWidth / zz::kTwipsPerPixel, kClientHeight / zz::kTwipsPerPixel);

    // The message block sits in a scroll area so that a message taller than
    // the screen stays readable instead of running behind the buttons.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    // After setWidget, which turns the fill on: the message stands on the
    // box's tile, whose brightness chose the text colour, never on the
    // palette's window colour.
    m_content->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
}

frmMsgBox2::~frmMsgBox2() = default;

void frmMsgBox2::SetTilePicture(const QPixmap &picture)
{
    m_tile = picture;
    m_tilingOn = true;
    basImageSupport::SetTextOverPicture(this, picture.toImage());
    fitCheckToGround();
    update();
}

void frmMsgBox2::fitCheckToGround()
{
    if (!m_check)
        return;
    // The box stands on the window's picture, not on the palette's window
    // colour; without a picture it is the palette's own.
    if (m_tilingOn && !m_tile.isNull())
        basImageSupport::SetIndicatorOver(m_check, basImageSupport::isLightPicture(m_tile.toImage())
                                                       ? QColor(255, 255, 255)
                                                       : QColor(0, 0, 0));
    else
        m_check->setPalette(QPalette());
}

QPushButton *frmMsgBox2::AddButton(const QString &caption, const QString &tag)
{
    auto *b = new QPushButton(caption, this);
    b->setFont(font());
    b->setProperty("tag", tag);
    b->setAutoDefault(true); // Enter presses the button that has the focus
    b->resize(kButtonWidth / zz::kTwipsPerPixel, kButtonHeight / zz::kTwipsPerPixel);
    m_twips.insert(b, QRect(0, 0, kButtonWidth, kButtonHeight));
    connect(b, &QPushButton::clicked, this, [this, b] { btn_Click(b); });
    b->show();
    m_buttons.append(b);
    return b;
}

QLabel *frmMsgBox2::AddLabel(const QString &text)
{
    auto *l = new QLabel(m_content);
    l->setFont(designFont(14.25, true, true));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("tag", text);
    l->setText(text);
    l->show();
    m_labels.append(l);
    return l;
}

QLineEdit *frmMsgBox2::AddTextBox(const QString &text)
{
    auto *t = new QLineEdit(m_content);
    t->setFont(font());
    t->setText(text);
    t->installEventFilter(this);
    t->show();
    m_twips.insert(t, QRect(0, 0, 1935, kTextBoxHeight));
    m_textBoxes.append(t);
    m_inputTexts.append(text);
    m_hasInput = true;
    return t;
}

void frmMsgBox2::AddCheckbox(const QString &caption, bool value, const QString &fontName, int16_t fontSize,
                             bool bold, bool italic, bool underline)
{
    if (!m_check) {
        m_check = new QCheckBox(this);
        m_check->setFont(designFont(9));
        m_checkCaption = new QLabel(this);
        m_checkCaption->setTextFormat(Qt::PlainText);
        m_checkCaption->installEventFilter(this);
        connect(m_check, &QCheckBox::toggled, this,
                [this](bool on) { m_checkValue = on ? QStringLiteral("True") : QStringLiteral("False"); });
    }
    fitCheckToGround();
    m_checkValue = value ? QStringLiteral("True") : QStringLiteral("False");
    m_check->setChecked(value);
    m_checkCaption->setText(caption);
    QFont boxFont = m_check->font();
    QFont captionFont = m_checkCaption->font();
    if (!fontName.isEmpty())
        captionFont.setFamily(fontName);
    for (QFont *f : {&boxFont, &captionFont}) {
        f->setPointSize(fontSize);
        f->setBold(bold);
        f->setItalic(italic);
        f->setUnderline(underline);
    }
    m_check->setFont(boxFont);
    m_checkCaption->setFont(captionFont);
    m_checkCaption->adjustSize();
    m_check->show();
    m_checkCaption->show();
}

void frmMsgBox2::setDefaultButton(QPushButton *button)
{
    if (m_default)
        m_default->setDefault(false);
    m_default = button;
    if (button)
        button->setDefault(true);
}

void frmMsgBox2::setCancelButton(QPushButton *button)
{
    m_cancel = button;
}

void frmMsgBox2::setOuterWidth(int32_t twips)
{
    resize(std::max(1, pxCeil(twips)), height());
}

void frmMsgBox2::setOuterHeight(int32_t twips)
{
    resize(width(), std::max(1, pxCeil(twips)));
}

int32_t frmMsgBox2::clientWidthTwips() const
{
    return width() * zz::kTwipsPerPixel;
}

int32_t frmMsgBox2::clientHeightTwips() const
{
    return height() * zz::kTwipsPerPixel;
}

bool frmMsgBox2::messageScrolls() const
{
    return m_content->height() > m_scroll->viewport()->height();
}

QString frmMsgBox2::ShowMessageBox()
{
    layoutAll();
    if (zz::services::mainWindowLoaded())
        setMinimumSize(zz::twipsToPixels(kMinWidth), height());
    zz::services::centerForm(this);
    if (!m_textBoxes.isEmpty())
        m_textBoxes.first()->setFocus();
    else if (m_default)
        m_default->setFocus();
    else if (!m_buttons.isEmpty())
        m_buttons.first()->setFocus();

    // An ending program waits for no one: the box answers as its Cancel.
    if (zz::programEnding())
        reject();
    else
        zz::runModal(*this);

    QString result = QString::number(m_resultCode);
    if (!m_checkValue.isEmpty())
        result += QLatin1Char('|') + m_checkValue;
    if (m_hasInput)
        for (const QString &text : m_inputTexts)
            result += QLatin1Char('|') + text;
    return result;
}

void frmMsgBox2::btn_Click(QPushButton *button)
{
    m_resultCode = static_cast<int16_t>(button->property("tag").toString().toShort());
    // Enter in a text box presses the default button without the text box
    // losing the focus: take the texts as they stand.
    recordInputs();
    done(QDialog::Accepted);
}

void frmMsgBox2::reject()
{
    // Closed without a button: what its Cancel answers, never a choice.
    m_resultCode = m_cancel ? static_cast<int16_t>(m_cancel->property("tag").toString().toShort()) : 0;
    QDialog::reject();
}

void frmMsgBox2::recordInputs()
{
    for (int i = 0; i < m_textBoxes.size(); ++i)
        m_inputTexts[i] = m_textBoxes[i]->text();
}

int frmMsgBox2::checkBlockTwips() const
{
    return (m_check && !m_check->isHidden()) ? checkHeightTwips() + kCheckBottom : 0;
}

int32_t frmMsgBox2::checkHeightTwips() const
{
    // The designed height, or what the box and its caption need in the fonts
    // at hand: a tall font would otherwise run the caption off the window.
    const int needed = std::max(m_check->sizeHint().height(), m_checkCaption->sizeHint().height());
    return std::max(kCheckHeight, needed * zz::kTwipsPerPixel);
}

void frmMsgBox2::place(QWidget *control, int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_twips.insert(control, QRect(left, top, width, height));
    control->setGeometry(zz::twipsToPixels(left), zz::twipsToPixels(top), std::max(1, zz::twipsToPixels(width)),
                         std::max(1, zz::twipsToPixels(height)));
}

void frmMsgBox2::layoutAll()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    // A width or height change made by the layout itself runs it again at once.
    for (int pass = 0; pass < 4; ++pass) {
        const QSize before = size();
        redrawButtons();
        if (size() != before)
            continue;
        redrawBackground();
        redrawMessage();
        if (size() != before)
            continue;
        break;
    }
    m_inLayout = false;
}

void frmMsgBox2::redrawBackground()
{
    if (m_tilingOn)
        update();
}

void frmMsgBox2::redrawButtons()
{
    if (m_buttons.isEmpty())
        return;
    const int32_t clientW = clientWidthTwips();
    const int32_t clientH = clientHeightTwips();
    const bool checkShown = m_check && !m_check->isHidden();
    if (checkShown) {
        const int32_t left = whole((1 - WidthRatio) * clientW / 2);
        const int32_t height = checkHeightTwips();
        const int32_t top = clientH - height - kCheckBottom;
        place(m_check, left, top, std::max(kCheckWidth, m_check->sizeHint().width() * zz::kTwipsPerPixel), height);
        // As high as the box, so that the caption stands centred beside it.
        place(m_checkCaption, left + 250, top, m_checkCaption->sizeHint().width() * zz::kTwipsPerPixel, height);
        m_checkCaption->raise();
    }

    int32_t total = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *b = m_buttons[i];
        const double textWidth = QFontMetrics(b->font()).horizontalAdvance(b->text()) * zz::kTwipsPerPixel;
        QRect g = m_twips.value(b);
        if (g.width() - 200 < textWidth)
            g.setWidth(whole(textWidth + 200));
        m_twips.insert(b, g);
        total += g.width() + (i > 0 ? ButtonGap : 0);
    }
    m_buttonTotal = total;

    // The check box's caption must fit as well, in the same 80 %.
    int32_t needed = total;
    if (checkShown)
        needed = std::max(needed, 250 + m_checkCaption->sizeHint().width() * zz::kTwipsPerPixel);
    if (clientW * WidthRatio < needed) {
        setOuterWidth(whole(needed / WidthRatio));
        return;
    }

    const int32_t top = clientH - m_twips.value(m_buttons.first()).height() - 100 - checkBlockTwips();
    int32_t left = (clientW - total) / 2;
    for (QPushButton *b : m_buttons) {
        const QRect g = m_twips.value(b);
        place(b, left, top, g.width(), g.height());
        left += g.width() + ButtonGap;
    }
}

void frmMsgBox2::redrawMessage()
{
    if (m_labels.isEmpty())
        return;
    const int32_t clientW = clientWidthTwips();
    const int32_t clientH = clientHeightTwips();
    const int32_t lineWidth = whole(clientW * WidthRatio);

    int32_t block = 0;
    for (QLabel *l : m_labels) {
        m_twips.insert(l, QRect(0, 0, lineWidth, m_twips.value(l).height()));
        block += AdjustLabelHeight(l);
    }
    for (QLineEdit *t : m_textBoxes)
        block += m_twips.value(t).height();

    int32_t buttonHeight = 0;
    for (QPushButton *b : m_buttons)
        buttonHeight = std::max(buttonHeight, m_twips.value(b).height());
    // Where the buttons stand (redrawButtons), and the room above them that
    // the message has inside its margins.
    const int32_t buttonsTop = clientH - buttonHeight - 100 - checkBlockTwips();
    const int32_t space = buttonsTop - 2 * kMessageMargin;

    // A block taller than its space makes the window taller, as far as the
    // screen allows; beyond that the block scrolls.
    if (block > space) {
        int32_t maxHeight = 32767;
        if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
            maxHeight = static_cast<int32_t>(screen->availableGeometry().height() * 0.9) * zz::kTwipsPerPixel;
        const int32_t wanted = std::min(clientH + (block - space), std::max(maxHeight, clientH));
        if (wanted > clientH) {
            setOuterHeight(wanted);
            if (clientHeightTwips() > clientH)
                return;
        }
    }

    int32_t top = kMessageMargin + std::max(0, (space - block) / 2);
    const int32_t left = (clientW - lineWidth) / 2;
    for (QLabel *l : m_labels) {
        const int32_t h = m_twips.value(l).height();
        place(l, left, top, lineWidth, h);
        top += h;
    }
    for (QLineEdit *t : m_textBoxes) {
        const int32_t h = m_twips.value(t).height();
        place(t, left, top, lineWidth, h);
        top += h;
    }

    // Inside the one-pixel frame the window draws, down to the margin above
    // the buttons: a message that scrolls keeps clear of them too.
    const int32_t areaHeight = buttonsTop - kMessageMargin / 2;
    m_scroll->setGeometry(1, 1, width() - 2, std::max(1, zz::twipsToPixels(areaHeight) - 1));
    m_content->resize(width() - 2, std::max(m_scroll->height(), zz::twipsToPixels(top + kMessageMargin / 2) - 1));
    m_scroll->lower();
}

int32_t frmMsgBox2::AdjustLabelHeight(QLabel *label)
{
    const QFontMetrics fm = label->fontMetrics();
    const QRect g = m_twips.value(label);
    const double widthPx = static_cast<double>(g.width()) / zz::kTwipsPerPixel;
    const QString wrapped = wrapText(label->property("tag").toString(), fm, widthPx);
    label->setText(wrapped);
    // As high as the label draws the lines: each in the fonts that draw its
    // characters (a CJK fallback font's lines are taller than the label
    // font's) and each starting on a whole pixel. An empty line takes a
    // line's height all the same.
    const int lines = static_cast<int>(wrapped.count(QLatin1Char('\n'))) + 1;
    const QRect drawn = fm.boundingRect(QRect(0, 0, std::max(1, int(std::ceil(widthPx))), 1 << 20),
                                        int(label->alignment()), wrapped);
    const int heightPx = std::max(lines * fm.lineSpacing(), drawn.height());
    const int32_t height = heightPx * zz::kTwipsPerPixel;
    m_twips.insert(label, QRect(g.x(), g.y(), g.width(), height));
    return height;
}

QString frmMsgBox2::wrapText(const QString &text, const QFontMetrics &metrics, double widthPx)
{
    QString source = text;
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    source.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    // Each break the text holds ends a line: what follows it has no say in
    // where the line before it breaks.
    for (const QString &paragraph : source.split(QLatin1Char('\n')))
        wrapParagraph(paragraph, metrics, widthPx, lines);
    return lines.join(QLatin1Char('\n'));
}

void frmMsgBox2::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutAll();
}

void frmMsgBox2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    layoutAll();
}

void frmMsgBox2::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_tilingOn && !m_tile.isNull())
        p.drawTiledPixmap(rect(), m_tile);
    else
        p.fillRect(rect(), palette().window());
    // The thin frame of a window without a title bar.
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmMsgBox2::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses the cancel button; without one it does nothing.
        if (m_cancel)
            m_cancel->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmMsgBox2::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *t = qobject_cast<QLineEdit *>(watched)) {
        const qsizetype i = m_textBoxes.indexOf(t);
        if (event->type() == QEvent::FocusIn)
            t->selectAll();
        else if (event->type() == QEvent::FocusOut && i >= 0)
            m_inputTexts[i] = t->text();
    } else if (watched == m_checkCaption && event->type() == QEvent::MouseButtonRelease && m_check) {
        m_check->toggle(); // the caption belongs to the box
    }
    return QDialog::eventFilter(watched, event);
}

void frmMsgBox2::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}
