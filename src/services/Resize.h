#pragma once
// Keeps the controls of a container laid out when it changes size. Each
// control grows and moves by shares of the size change written in its "Tag"
// property ("left;width;top;height", percent); controls inside another
// control follow that control's size; with a splitter (a widget of class
// "uSplitter") the controls fall into the two panes beside it, which follow
// the splitter and can be hidden and shown again. All values are twips.
//
// What the component reads of a widget: objectName as Name, the dynamic
// properties "Index" (control-array member), "Tag" and "Align" (0 none,
// 1 top, 2 bottom, 3 left, 4 right; none counts as 0). A control is a named
// widget (names beginning "qt_" are Qt's own parts); its container is its
// nearest named ancestor.

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class QWidget;

class cResizeControl
{
public:
    void setControl(QWidget *control, QWidget *container = nullptr);
    QWidget *control() const { return m_control; }
    QString Name() const { return m_name; }
    QString parentName() const { return m_parentName; }
    float minimumLeft() const { return m_minLeft; }
    float minimumTop() const { return m_minTop; }
    float minimumWidth() const { return m_minWidth; }
    float minimumHeight() const { return m_minHeight; }
    float leftShare() const { return m_leftShare; }
    float widthShare() const { return m_widthShare; }
    float topShare() const { return m_topShare; }
    float heightShare() const { return m_heightShare; }
    int16_t pane() const { return m_pane; }
    void setPane(int16_t pane) { m_pane = pane; }
    void adjustMinimumLeft(float value) { m_minLeft -= value; }
    void adjustMinimumTop(float value) { m_minTop -= value; }
    void addChild(const std::shared_ptr<cResizeControl> &node) { m_children.append(node); }
    const QList<std::shared_ptr<cResizeControl>> &children() const { return m_children; }
    // Places the control: offset (x, y), size change (dx, dy), pane size.
    void resize(float x, float y, float dx, float dy, float width, float height);

    // The next share of a tag: the part before the first ";" (all of it when
    // there is none), read as a number with "0" in front, over 100.
    static float getDelta(QString &text);

private:
    void resizeChildren();

    QPointer<QWidget> m_control;
    QString m_name;
    QString m_parentName;
    int16_t m_pane = 0;
    float m_minLeft = 0, m_minWidth = 0, m_minTop = 0, m_minHeight = 0;
    float m_leftShare = 0, m_widthShare = 0, m_topShare = 0, m_heightShare = 0;
    QList<std::shared_ptr<cResizeControl>> m_children;
};

class cResize
{
public:
    static constexpr float SplitterSize = 60;

    void setContainer(QWidget *container, float width, float height);
    void resize(float width, float height);
    void hidePane(int32_t pane, float width, float height);
    void showPane(float width, float height);
    void addControl(QWidget *control);
    void removeControl(const QString &name);

    int32_t orientation() const { return m_orientation; }
    int32_t hiddenPane() const { return m_hiddenPane; }
    float designSplitterPosition() const { return m_designSplit; }
    float designSecondPane() const { return m_designPane2; }
    std::shared_ptr<cResizeControl> node(const QString &name) const;
    bool isTopLevel(const QString &name) const { return m_topLevel.contains(name); }
    // Names in layout order: lowest control first, right to left within a row.
    QStringList orderedNames() const;

private:
    void newControl(QWidget *control);
    void shuffleControls();
    void assignPane(const std::shared_ptr<cResizeControl> &n);
    float splitterPosition() const;

    QPointer<QWidget> m_container;
    QPointer<QWidget> m_splitter;
    int32_t m_orientation = 0;
    float m_savedSplit = 0;
    QMap<QString, std::shared_ptr<cResizeControl>> m_working;
    QList<std::shared_ptr<cResizeControl>> m_ordered;
    QMap<QString, std::shared_ptr<cResizeControl>> m_topLevel;
    float m_designWidth = 0, m_designHeight = 0;
    float m_designSplit = 0, m_designPane2 = 0;
    int32_t m_hiddenPane = 0;
    QString m_containerKind;
};
