#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace scrivlet {

class EditorState;
class OverlayEntry;

// The colours the editor's popup panels take from the widget palette (the application's theme
// sets it): card, hover, icon, label and error colours.
struct OverlayTheme {
    QColor cardColor;
    QColor hoverColor;
    QColor iconColor;
    QColor labelColor;
    QColor errorColor;

    [[nodiscard]] static OverlayTheme of(const QWidget* widget);
};

// Distances of a panel from the edges of a full-window overlay. Unset sides are free.
struct OverlayPosition {
    std::optional<qreal> top;
    std::optional<qreal> bottom;
    std::optional<qreal> left;
    std::optional<qreal> right;

    bool operator==(const OverlayPosition&) const = default;
};

// Where a panel goes next to `rect` (window coordinates): 5 below its bottom edge, or above it
// (bottom set) when its centre lies lower than 200 above the editor's bottom edge; 10 right of
// its left edge. `editorBox` is the editor's box in window coordinates.
[[nodiscard]] OverlayPosition positionFromRect(const QRectF& rect, const QRectF& editorBox);
// The same with the box of the editor view mounted on `editorState`.
[[nodiscard]] OverlayPosition positionFromRect(const QRectF& rect, const EditorState& editorState);

// A position counted in an editor-sized stack (top and left from the editor's box, right and
// bottom from its far edges) as distances from the edges of the window around it.
[[nodiscard]] OverlayPosition editorToWindowPosition(const OverlayPosition& inEditor,
                                                     const QRectF& editorBox,
                                                     const QSize& windowSize);

// The editor view mounted on `editorState`, or null.
[[nodiscard]] QWidget* editorWidgetOf(const EditorState& editorState);
// `widget`'s box in its window's coordinates (empty for null).
[[nodiscard]] QRectF boxInWindow(const QWidget* widget);

// The decoration of a popup panel: card colour, corners of radius 6, a soft drop shadow.
struct OverlayDecoration {
    QColor color;
    qreal radius = 6;
    qreal shadowBlur = 8;
    QPointF shadowOffset{0, 2};
    QColor shadowColor{0, 0, 0, 64};
};
[[nodiscard]] OverlayDecoration buildOverlayDecoration(const QWidget* context);

// The style of the rows of a popup panel: the hover colour under the pointer, else transparent.
struct OverlayButtonStyle {
    QColor hoverColor;
    QColor background = Qt::transparent;

    [[nodiscard]] QColor backgroundFor(bool hovered) const
    {
        return hovered ? hoverColor : background;
    }
};
[[nodiscard]] OverlayButtonStyle buildOverlayButtonStyle(const QWidget* context);

// A box painted with an overlay decoration.
class OverlayPanel : public QWidget
{
    Q_OBJECT

public:
    explicit OverlayPanel(OverlayDecoration decoration, QWidget* parent = nullptr);
    [[nodiscard]] const OverlayDecoration& decoration() const { return m_decoration; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverlayDecoration m_decoration;
};

// A panel of `width` by `height` with the overlay decoration and an inner margin of 4 across and
// 6 down, holding `children` in a column aligned to the top that scrolls vertically when taller.
[[nodiscard]] OverlayPanel* basicOverlay(const QWidget* context, const QList<QWidget*>& children,
                                         int height, int width);

// One row of a popup panel, 36 high: an optional leading icon and a one-line label, painted with
// an overlay button style; clicked() runs its action.
class OverlayButton : public QAbstractButton
{
    Q_OBJECT

public:
    OverlayButton(QWidget* icon, const QString& label, OverlayButtonStyle style,
                  QWidget* parent = nullptr);
    [[nodiscard]] QLabel* label() const { return m_label; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* m_label;
    OverlayButtonStyle m_style;
    bool m_hovered = false;
};

// The bold title line of a popup panel, indented 8 from the left.
class EditorOverlayTitle : public QLabel
{
    Q_OBJECT

public:
    explicit EditorOverlayTitle(const QString& text, QWidget* parent = nullptr);
};

// A popup at given distances from the window's edges in the window's overlay. A press outside
// it (or Escape it leaves unhandled) removes it and then runs the dismiss callback; removal by
// the owner through remove() does not. At most one live entry: building again replaces it.
// Copies share the one entry.
class FullScreenOverlayEntry
{
public:
    using Builder = std::function<QWidget*()>;

    FullScreenOverlayEntry(OverlayPosition position, Builder builder, bool tapToDismiss = true,
                           std::function<void()> dismissCallback = {});

    // The popup belongs to the editor of `editorState`: it closes (without the dismiss callback)
    // when that editor's view unmounts or the state is disposed. With `keepEditorFocus` it holds
    // the keep-focus counter one higher while it is shown, lowered once however it goes (closed,
    // dismissed, its editor or its window destroyed). Call before build().
    void belongTo(EditorState& editorState, bool keepEditorFocus);

    // Removes the entry made earlier, if still up, then shows a new one over `anchor`'s window.
    OverlayEntry* build(QWidget* anchor);
    // Removes the live entry without the dismiss callback; nothing when none is up.
    void remove();
    // remove() as a call that holds nothing of the entry: for the popup's own callbacks, which
    // the entry keeps.
    [[nodiscard]] std::function<void()> remover() const;
    [[nodiscard]] bool isShown() const;
    // The live popup content, or null.
    [[nodiscard]] QWidget* content() const;
    [[nodiscard]] const OverlayPosition& position() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Places a box of `contentSize` at `position` inside `hostSize`: a side with both distances set
// stretches it, one set side pins it, none puts it at the top-left corner.
[[nodiscard]] QRect placeAt(const OverlayPosition& position, const QSize& hostSize,
                            const QSize& contentSize);

} // namespace scrivlet
