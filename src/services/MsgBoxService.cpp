/*
 * Shows the program's message boxes as frmMsgBox2 windows. show picks one of four builders by the
 * request's kind. Each builder saves the mouse pointer and sets the default one, fills a window
 * with buttons and labels, runs it, and restores the pointer. The window answers with fields
 * joined by "|": the pressed button's code first, then "True" or "False" for a check box, then the
 * text box's contents. The builders split that answer and write the check value and input text
 * back into the request. buttonRowOf holds each style's buttons, which DefineButtons puts on a
 * window.
 */
#include "services/MsgBoxService.h"

#include "platform/gui/OleColors.h"

#include "services/ServiceHooks.h"
#include "services/frmMsgBox2.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace zz {

// Each row lists captions with their result codes from left to right, then the default code and
// the cancel code.
MsgBoxButtonRow buttonRowOf(int32_t style)
{
    switch (style) {
    case ProceedViewExisting:
        return {{{QStringLiteral("Proceed"), ResultProceed},
                 {QStringLiteral("View Existing"), ResultViewExisting},
                 {QStringLiteral("Cancel"), ResultCancel}},
                ResultViewExisting,
                ResultCancel};
    case OkCancel:
        return {{{QStringLiteral("OK"), ResultOk}, {QStringLiteral("Cancel"), ResultCancel}}, ResultOk, ResultCancel};
    case AbortRetryCancel:
        return {{{QStringLiteral("Abort"), ResultAbort},
                 {QStringLiteral("Retry"), ResultRetry},
                 {QStringLiteral("Cancel"), ResultCancel}},
                ResultRetry,
                ResultCancel};
    case YesNoCancel:
        return {{{QStringLiteral("Yes"), ResultYes},
                 {QStringLiteral("No"), ResultNo},
                 {QStringLiteral("Cancel"), ResultCancel}},
                ResultYes,
                ResultCancel};
    case YesNo:
        // YesNo names no cancel button, using 0, the header's "none".
        return {{{QStringLiteral("Yes"), ResultYes}, {QStringLiteral("No"), ResultNo}}, ResultYes, 0};
    case RetryCancel:
        return {{{QStringLiteral("Retry"), ResultRetry}, {QStringLiteral("Cancel"), ResultCancel}},
                ResultRetry,
                ResultCancel};
    default:
        // Any style not listed, a plain OK included, gets a single OK that is both the default and
        // the cancel button.
        return {{{QStringLiteral("OK"), ResultOk}}, ResultOk, ResultOk};
    }
}

namespace {

// A size of 0 or less keeps the label's current point size.
void setLabelFontSize(QLabel *label, int16_t points)
{
    QFont f = label->font();
    if (points > 0)
        f.setPointSize(points);
    label->setFont(f);
}

// Only the exact texts "True" and "False" change the value. Anything else, including an empty
// field when the answer has too few fields, leaves the caller's value as it was.
void applyCheck(const QString &field, bool &value)
{
    if (field == QLatin1String("True"))
        value = true;
    else if (field == QLatin1String("False"))
        value = false;
}

} // namespace

// A kind outside the listed ones also falls through to showGeneral.
int32_t QtMsgBoxService::show(MsgBoxRequest &request)
{
    switch (request.kind) {
    case MsgBoxRequest::WithInput: return showWithInput(request);
    case MsgBoxRequest::RecoveryQuestion: return showRecovery();
    case MsgBoxRequest::Custom: return showCustom(request);
    case MsgBoxRequest::General: break;
    }
    return showGeneral(request);
}

int32_t QtMsgBoxService::showGeneral(MsgBoxRequest &r)
{
    // The box is used with the default pointer even under a busy pointer.
    const int16_t pointer = basMsgBox::ptrNormal();
    QString result;
    {
        frmMsgBox2 window(services::mainWindow());
        // The background is tiled only when one has been chosen, unlike showWithInput and
        // showRecovery, which always set it.
        if (services::backgroundChosen())
            window.SetTilePicture(services::backgroundTile());
        basMsgBox::DefineButtons(window, r.style);
        setLabelFontSize(window.AddLabel(r.prompt), r.fontSize);
        if (!r.checkCaption.isEmpty())
            window.AddCheckbox(r.checkCaption, r.checkValue);
        result = window.ShowMessageBox();
    }
    // With a check box the answer has two fields: "6|True" gives code 6 and sets the check value
    // to true. Without one, the whole answer is the code.
    if (!r.checkCaption.isEmpty()) {
        const QStringList parts = result.split(QLatin1Char('|'));
        result = parts.value(0);
        applyCheck(parts.value(1), r.checkValue);
    }
    basMsgBox::ptrValue(pointer);
    // toInt gives 0 for an empty or non-numeric answer.
    return result.toInt();
}

int32_t QtMsgBoxService::showCustom(MsgBoxRequest &r)
{
    // Buttons and lines exactly as the caller added them (the error notice).
    const int16_t pointer = basMsgBox::ptrNormal();
    QString result;
    {
        frmMsgBox2 window(services::mainWindow());
        if (r.tileBackground && services::backgroundChosen())
            window.SetTilePicture(services::backgroundTile());
        for (const MsgBoxButton &b : r.buttons) {
            // A button answers with its code written as text.
            QPushButton *btn = window.AddButton(b.caption, QString::number(b.code));
            if (b.isDefault)
                window.setDefaultButton(btn);
            if (b.isCancel)
                window.setCancelButton(btn);
        }
        for (const MsgBoxLine &line : r.lines) {
            QLabel *label = window.AddLabel(line.text);
            setLabelFontSize(label, line.fontSize);
            // A colour of 0 keeps the palette's text colour, so a line cannot set colour 0 through
            // this field.
            if (line.color != 0) {
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText, oleToColor(line.color));
                label->setPalette(pal);
            }
        }
        result = window.ShowMessageBox();
    }
    basMsgBox::ptrValue(pointer);
    // Only the first field, the button code, is used; any later fields are ignored.
    return result.section(QLatin1Char('|'), 0, 0).toInt();
}

int32_t QtMsgBoxService::showWithInput(MsgBoxRequest &r)
{
    const int16_t pointer = basMsgBox::ptrNormal();
    QString result;
    {
        frmMsgBox2 window(services::mainWindow());
        // A width or height of 0 or less keeps the window's own size.
        if (r.width > 0)
            window.setOuterWidth(r.width);
        if (r.height > 0)
            window.setOuterHeight(r.height);
        window.SetTilePicture(services::backgroundTile());
        basMsgBox::DefineButtons(window, r.style);
        setLabelFontSize(window.AddLabel(r.prompt), r.fontSize);
        QLineEdit *box = window.AddTextBox(r.inputText);
        QFont f = box->font();
        if (r.fontSize > 0)
            f.setPointSize(r.fontSize);
        box->setFont(f);
        const bool withCheck = !r.checkCaption.isEmpty();
        if (withCheck)
            window.AddCheckbox(r.checkCaption, r.checkValue);
        // With a check box, "1|False|a|b" gives code 1, sets the check to false and the text to
        // "a|b".
        const QStringList parts = window.ShowMessageBox().split(QLatin1Char('|'));
        result = parts.value(0);
        // The text box's field is the last one, so everything after the
        // fields before it is the text, "|" included.
        if (withCheck) {
            applyCheck(parts.value(1), r.checkValue);
            r.inputText = parts.mid(2).join(QLatin1Char('|'));
        } else {
            r.inputText = parts.mid(1).join(QLatin1Char('|'));
        }
    }
    basMsgBox::ptrValue(pointer);
    return result.toInt();
}

int32_t QtMsgBoxService::showRecovery()
{
    const int16_t pointer = basMsgBox::ptrNormal();
    QString result;
    {
        frmMsgBox2 window(services::mainWindow());
        window.setOuterWidth(4800);
        window.setOuterHeight(3500);
        window.SetTilePicture(services::backgroundTile());
        // The codes are passed as text and come back through toInt as 201 or 2.
        window.AddButton(QStringLiteral("Proceed With Recovery"), QStringLiteral("201"));
        window.AddButton(QStringLiteral("Cancel"), QStringLiteral("2"));
        struct Line
        {
            const char *text;
            int16_t size;
            bool red;
            bool bold;
        };
        // The static table is built once; empty texts give blank lines between the others.
        static const Line lines[] = {
            {"A Zozivo catalog corruption is detected!!", 9, false, false},
            {"This is due to a bug in releases 2.1.1, 2.1.2 & 2.1.3 upgrade process", 9, false, false},
            {"", 9, false, false},
            {"Zozivo can recover from this error by reloading the old Zozivo catalog.", 9, true, true},
            {"", 9, false, false},
            {"Do You Want To Reload The Old Catalog?", 10, false, true},
        };
        for (const Line &line : lines) {
            QLabel *label = window.AddLabel(QString::fromLatin1(line.text));
            QFont f = label->font();
            f.setPointSize(line.size);
            if (line.bold)
                f.setBold(true);
            label->setFont(f);
            if (line.red) {
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
                label->setPalette(pal);
            }
        }
        result = window.ShowMessageBox();
    }
    basMsgBox::ptrValue(pointer);
    return result.toInt();
}

// The static object lasts until the program ends, so the pointer given to setMsgBoxService stays
// valid. A second call installs the same object again.
void installQtMsgBoxService()
{
    static QtMsgBoxService service;
    setMsgBoxService(&service);
}

} // namespace zz

namespace basMsgBox {

void DefineButtons(frmMsgBox2 &window, int32_t style)
{
    const zz::MsgBoxButtonRow row = zz::buttonRowOf(style);
    for (const zz::MsgBoxButton &b : row.buttons) {
        QPushButton *button = window.AddButton(b.caption, QString::number(b.code));
        // A button becomes the default or the cancel button when its code matches the row's code;
        // in the fallback row the single OK is both.
        if (b.code == row.defaultCode)
            window.setDefaultButton(button);
        if (b.code == row.cancelCode)
            window.setCancelButton(button);
    }
}

// Pointer 0 is the default one. Callers pass the returned value to ptrValue once the box has
// closed.
int16_t ptrNormal()
{
    const int16_t pointer = zz::mousePointer();
    zz::setMousePointer(0);
    return pointer;
}

void ptrValue(int16_t pointer)
{
    zz::setMousePointer(pointer);
}

} // namespace basMsgBox
