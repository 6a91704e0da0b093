#pragma once
// The command bar: a row of owner-drawn buttons that the host adds at run
// time, each a copy of one hidden template, placed after a gap the host
// chooses, centred vertically, over an optional background picture.

#include "controls/Picture.h"
#include "controls/ToolbarModel.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <vector>

class uButton;

class uToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit uToolbar(QWidget *parent = nullptr);
    ~uToolbar() override;

    zz::Picture BackPicture() const { return m_backPicture; }
    void setBackPicture(const zz::Picture &v);
    uint32_t backColor() const { return m_backColor; }
    void setBackColor(uint32_t v);
    uint32_t ForeColor() const { return m_foreColor; }
    void setForeColor(uint32_t v);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool v) { QWidget::setEnabled(v); }
    QFont Font() const { return font(); }
    void setFont(const QFont &v) { QWidget::setFont(v); }
    int16_t BackStyle() const { return m_backStyle; }
    void setBackStyle(int16_t v);
    int16_t BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int16_t v);
    uint32_t BackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(uint32_t v);
    bool BackgroundEnable() const { return m_backgroundEnable; }
    void setBackgroundEnable(bool v);

    void Clear();
    // Sizes in twips.
    void ButtonSize(int16_t Width, int16_t Height);
    uButton *AddButton(int16_t Gap);
    // Throws the missing-element error for an index without a button.
    void RemoveButton(int16_t Index);
    uButton *GetButton(int32_t Index) const;
    void AdjustToolbarHeight();
    void Redraw();

    // Button count including the hidden template.
    int32_t count() const { return m_model.count(); }
    // The height in twips.
    int32_t heightTwips() const { return m_model.height(); }
    const zz::ToolbarModel &model() const { return m_model; }

signals:
    void ButtonClick(uButton *Button, int16_t Index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place(int32_t index);
    void syncSizes();
    void applyHeight();
    [[noreturn]] void missing(int32_t index, const char *where) const;

    zz::ToolbarModel m_model;
    std::vector<uButton *> m_buttons; // by index; nullptr where removed
    zz::Picture m_backPicture;
    QPixmap m_windowPicture; // the picture shown as the toolbar's background
    uint32_t m_backColor = 0x8000000F;
    uint32_t m_foreColor = 0x80000012;
    uint32_t m_backgroundColor = 0;
    bool m_backgroundEnable = false;
    int16_t m_backStyle = 1;
    int16_t m_borderStyle = 0;
};
