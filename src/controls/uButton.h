#pragma once
// The owner-drawn button: a standard look drawn with edges (flat or 3D) and a
// skinned look whose face and shape come from pictures. It tracks the pointer
// for a hover look, works as a push or a toggle button and keeps what it
// draws on a surface of its own until the next redraw.

#include "controls/ButtonModel.h"
#include "controls/Picture.h"

#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>

class QShortcut;
class QTimer;

class uButton : public QWidget
{
    Q_OBJECT
public:
    explicit uButton(QWidget *parent = nullptr);
    ~uButton() override;

    using Picture = zz::Picture;

    // Properties, under the control's names; every setter ends by emitting
    // PropertyChanged with the property's name.
    int32_t Appearance() const { return m_model.appearance; }
    void setAppearance(int32_t v);
    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t v);
    QString Caption() const { return m_caption; }
    void setCaption(const QString &v);
    int32_t CaptionOffsetX() const { return m_captionOffsetX; }
    void setCaptionOffsetX(int32_t v);
    int32_t CaptionOffsetY() const { return m_captionOffsetY; }
    void setCaptionOffsetY(int32_t v);
    bool Enabled() const { return m_model.enabled; }
    void setEnabled(bool v);
    uint32_t ForeColor() const { return m_foreColor; }
    void setForeColor(uint32_t v);
    QFont Font() const { return m_font; }
    void setFont(const QFont &v);
    uint32_t HighlightColor() const { return m_highlightColor; }
    void setHighlightColor(uint32_t v);
    bool HighlightPicture() const { return m_highlightPicture; }
    void setHighlightPicture(bool v);
    Picture MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const Picture &v);
    int32_t MousePointer() const { return m_mousePointer; }
    void setMousePointer(int32_t v);
    Picture picture() const { return m_pictures[zz::StateUp]; }
    void setPicture(const Picture &v);
    Picture PictureDisabled() const { return m_pictures[zz::StateDisabled]; }
    void setPictureDisabled(const Picture &v);
    Picture PictureDown() const { return m_pictures[zz::StateDown]; }
    void setPictureDown(const Picture &v);
    Picture PictureFocus() const { return m_pictures[zz::StateFocus]; }
    void setPictureFocus(const Picture &v);
    int32_t PictureOffsetX() const { return m_pictureOffsetX; }
    void setPictureOffsetX(int32_t v);
    int32_t PictureOffsetY() const { return m_pictureOffsetY; }
    void setPictureOffsetY(int32_t v);
    Picture PictureOver() const { return m_pictures[zz::StateOver]; }
    void setPictureOver(const Picture &v);
    bool RightToLeft() const { return m_rightToLeft; }
    void setRightToLeft(bool v);
    Picture SkinDisabled() const { return m_skins[zz::StateDisabled]; }
    void setSkinDisabled(const Picture &v);
    Picture SkinDown() const { return m_skins[zz::StateDown]; }
    void setSkinDown(const Picture &v);
    Picture SkinFocus() const { return m_skins[zz::StateFocus]; }
    void setSkinFocus(const Picture &v);
    Picture SkinOver() const { return m_skins[zz::StateOver]; }
    void setSkinOver(const Picture &v);
    Picture SkinUp() const { return m_skins[zz::StateUp]; }
    void setSkinUp(const Picture &v);
    int32_t Style() const { return m_model.style; }
    void setStyle(int32_t v);
    QString ToolTipText() const { return m_toolTipText; }
    void setToolTipText(const QString &v);
    uint32_t TransparentColor() const { return m_transparentColor; }
    void setTransparentColor(uint32_t v);
    int32_t Value() const { return m_model.value; }
    void setValue(int32_t v);
    int32_t WhatsThisHelpID() const { return m_whatsThisHelpID; }
    void setWhatsThisHelpID(int32_t v);

    // The host shows this button as its default one (the ambient property).
    void setDisplayAsDefault(bool v);

    // Every setting of another button, for a toolbar that creates its buttons
    // as copies of a template.
    void copySettingsFrom(const uButton &other);

    // Paints the whole face for a state.
    void DrawButton(int32_t state);

    // Read-only views for hosts and tests.
    int32_t currentState() const { return m_model.currentState; }
    QString accessKey() const { return m_accessKey; }
    QString lastCrossing() const { return m_model.lastCrossing; }
    bool leaveTimerOn() const { return m_model.leaveTimerOn; }
    const QPixmap &surface() const;
    // Where the state picture was last placed (surface pixels).
    QRect pictureRect() const;
    // Whether the pointer is over this button; tests replace the real query.
    void setPointerQuery(std::function<bool()> query) { m_pointerQuery = std::move(query); }

    // One tick of the leave poll (the timer calls it).
    void pollLeave();

signals:
    void Click();
    void KeyDown(int16_t KeyCode, int16_t Shift);
    void KeyPress(int16_t KeyAscii);
    void KeyUp(int16_t KeyCode, int16_t Shift);
    void MouseDown(int16_t Button, int16_t Shift, float X, float Y);
    void MouseEnter();
    void MouseExit();
    void MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    void Resize();
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void redrawCurrent() { requestDraw(m_model.currentState); }
    // A face drawn at the next paint or look, not at each setting: a button
    // being set up takes many settings in a row.
    void requestDraw(int32_t state);
    void drawPending();
    void drawFace(int32_t state);
    bool skinResizes() const;
    void changed(const char *name);
    void applyReaction(const zz::ButtonReaction &r);
    void DrawStandard(int32_t state, bool focus);
    void DrawSkin(int32_t state, bool focus);
    void DrawPicture(int32_t state);
    void DrawCaption(int32_t state);
    void handleResize();
    void updateShortcut();
    void updateCursor();
    bool pointerOverSelf() const;

    zz::ButtonModel m_model;
    uint32_t m_backColor = 0x8000000F;
    uint32_t m_foreColor = 0x80000012;
    uint32_t m_highlightColor = 0x80000012;
    uint32_t m_transparentColor = 0xFF0000;
    QString m_caption;
    int32_t m_captionOffsetX = 0;
    int32_t m_captionOffsetY = 0;
    QFont m_font;
    bool m_highlightPicture = false;
    Picture m_mouseIcon;
    int32_t m_mousePointer = 0;
    // Indexed by state: down, up (the plain `Picture` / `SkinUp`), over, disabled, focus.
    std::array<Picture, 5> m_pictures;
    std::array<Picture, 5> m_skins;
    int32_t m_pictureOffsetX = 0;
    int32_t m_pictureOffsetY = 0;
    bool m_rightToLeft = false;
    QString m_toolTipText;
    int32_t m_whatsThisHelpID = 0;
    QString m_accessKey;
    bool m_displayAsDefault = false;

    QPixmap m_surface; // the persistent image
    int32_t m_pendingState = -1; // the state still to draw, or -1
    bool m_seeThrough = false;
    QRect m_holderRect; // the picture holder's place
    QSize m_handledSize; // the size the last resize handling saw
    QTimer *m_leaveTimer = nullptr;
    QShortcut *m_shortcut = nullptr;
    std::function<bool()> m_pointerQuery;
};
