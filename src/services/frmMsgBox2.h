#pragma once
// The window behind every message box: no title bar, centred word-wrapped
// message lines, one centred row of buttons, an optional check box and
// optional one-line text boxes. A new instance serves one message.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QFontMetrics;

class frmMsgBox2 : public QDialog
{
    Q_OBJECT
public:
    explicit frmMsgBox2(QWidget *parent = nullptr);
    ~frmMsgBox2() override;

    // Hook for background tiling: a non-empty picture is tiled over the window.
    void SetTilePicture(const QPixmap &picture);
    QPushButton *AddButton(const QString &caption, const QString &tag);
    QLabel *AddLabel(const QString &text);
    QLineEdit *AddTextBox(const QString &text);
    void AddCheckbox(const QString &caption, bool value, const QString &fontName = QString(),
                     int16_t fontSize = 11, bool bold = false, bool italic = false, bool underline = false);
    // Shows the window modally; the result text once it has closed:
    // code["|True"/"|False"]["|" text]...
    // Closed without a button (by the end of the program, whose boxes are
    // not waited for) it answers as its Cancel button, 0 without one.
    QString ShowMessageBox();

    void setDefaultButton(QPushButton *button);
    void setCancelButton(QPushButton *button);
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Outer size in twips (the window has no frame, so outer = client).
    void setOuterWidth(int32_t twips);
    void setOuterHeight(int32_t twips);

    void redrawBackground();
    void redrawButtons();
    void redrawMessage();
    int32_t AdjustLabelHeight(QLabel *label); // 32-bit: a long message is taller than 32767 twips

    // Wraps one message to a width in pixels: each break the text holds ends
    // a line, lines break where the text's line-breaking rules allow, and a
    // word wider than the width is broken between its characters, so that
    // no line is wider than the width (unless one character is). Lines are
    // joined with '\n'.
    static QString wrapText(const QString &text, const QFontMetrics &metrics, double widthPx);

    // State read after the window has closed.
    int16_t ResultCode() const { return m_resultCode; }
    QString CheckValue() const { return m_checkValue; }
    QStringList InputTexts() const { return m_inputTexts; }
    bool HasInput() const { return m_hasInput; }

    // Controls and their layout in twips, for the callers and for tests.
    QList<QPushButton *> buttons() const { return m_buttons; }
    QList<QLabel *> labels() const { return m_labels; }
    QList<QLineEdit *> textBoxes() const { return m_textBoxes; }
    QCheckBox *checkBox() const { return m_check; }
    QLabel *checkCaption() const { return m_checkCaption; }
    QRect twipsGeometry(const QWidget *control) const { return m_twips.value(control); }
    int32_t clientWidthTwips() const;
    int32_t clientHeightTwips() const;
    bool messageScrolls() const;

    static constexpr int16_t ButtonGap = 500;
    static constexpr double WidthRatio = 0.8;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    void reject() override;

private:
    void btn_Click(QPushButton *button);
    void layoutAll();
    bool buttonsNeedWiderWindow(); // redrawButtons' width step; true when it resized
    bool messageNeedsTallerWindow();
    void place(QWidget *control, int32_t left, int32_t top, int32_t width, int32_t height);
    void recordInputs();
    int checkBlockTwips() const;
    int32_t checkHeightTwips() const;
    void fitCheckToGround(); // the check box's colours for what it is drawn on

    QList<QPushButton *> m_buttons;
    QList<QLabel *> m_labels;
    QList<QLineEdit *> m_textBoxes;
    QCheckBox *m_check = nullptr;
    QLabel *m_checkCaption = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_default = nullptr;
    QPushButton *m_cancel = nullptr;
    QHash<const QWidget *, QRect> m_twips;
    QPixmap m_tile;
    bool m_tilingOn = false;
    bool m_inLayout = false;
    int16_t m_resultCode = 0;
    QString m_checkValue;
    QStringList m_inputTexts;
    bool m_hasInput = false;
    int32_t m_buttonTotal = 0;
};
