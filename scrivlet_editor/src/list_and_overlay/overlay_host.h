#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace scrivlet {

/// A rectangle given as distances from the left, top, right and bottom edges of a container.
struct RelativeRect {
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;

    static RelativeRect fromRect(const QRectF& rect, const QSizeF& container);
    QRectF toRect(const QSizeF& container) const;
    bool operator==(const RelativeRect&) const = default;
};

class OverlayEntry;

/// The window's one overlay host: a transparent child widget over the whole window that holds
/// popups, menus, dialogs and transient messages as stacked entries, placed by rectangle.
///
/// Each entry is a full-size layer holding one content widget. The layer may paint a barrier
/// (a scrim) and a shadow around the content. A press on the layer outside the content, or
/// Escape that the content leaves unhandled, dismisses the topmost entry when it is dismissible.
/// Entries are plain child widgets: no Qt::Popup windows and no nested event loops. While it
/// holds no entry the host is hidden, so it never takes input meant for the window.
///
/// Typical use: `auto* e = OverlayHost::of(anchor)->insert(widget, placement, options);` then
/// remove it with `OverlayHost::of(anchor)->remove(widget)` or react to `OverlayEntry::removed`.
class OverlayHost : public QWidget
{
    Q_OBJECT
public:
    /// Where the content goes, given the host's size; called again on every resize and relayout.
    using Placement = std::function<QRect(const QSize& hostSize, QWidget* content)>;

    struct Options {
        /// Colour painted over the whole window behind the content (transparent: none).
        QColor barrierColor = Qt::transparent;
        /// Whether a press outside the content or Escape dismisses the entry.
        bool dismissible = true;
        /// Called instead of removing the entry when it is dismissed (the owner then removes it).
        std::function<void()> onDismiss;
        /// Fade-in time of the layer; 0 for none.
        int fadeInMs = 0;
        /// Soft shadow around the content: depth in px (0: none), colour, corner radius.
        int elevation = 0;
        QColor shadowColor = QColor(0, 0, 0, 80);
        qreal radius = 0;
        /// Accessible name of the barrier ("Dismiss").
        QString barrierLabel;
        /// Modal entries cover the window and take every press; a non-modal one (a transient
        /// message) covers only its own rectangle and lets the rest of the window work.
        bool modal = true;
    };

    /// The overlay host of `widget`'s window, created on first use.
    static OverlayHost* of(QWidget* widget);
    /// The host of `widget`'s window if there is one.
    static OverlayHost* find(const QWidget* widget);

    /// Turns fade-ins off everywhere (tests and screenshots).
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    /// Shows `content` (reparented into a new layer) on top of every other entry.
    OverlayEntry* insert(QWidget* content, Placement placement, Options options);
    /// Removes the entry holding `content`, deleting it later; false when there is none.
    bool remove(QWidget* content);
    /// Removes every entry, topmost first.
    void removeAll();
    /// Places the entry of `content` again (its size hint may have changed).
    void relayout(QWidget* content);

    int count() const;
    OverlayEntry* topEntry() const;
    OverlayEntry* entryOf(const QWidget* content) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverlayHost(QWidget* window);
    void syncGeometry();
    void updateVisibility();
    void updateMask();

    QList<QPointer<OverlayEntry>> m_entries;
};

/// One layer of the overlay host: barrier, shadow and the content widget.
class OverlayEntry : public QWidget
{
    Q_OBJECT
public:
    QWidget* content() const { return m_content; }
    const OverlayHost::Options& options() const { return m_options; }
    void relayout();
    /// Dismisses as a press outside would (runs onDismiss, or removes the entry).
    void dismiss();

Q_SIGNALS:
    /// Emitted once when the entry leaves the host, whichever way.
    void removed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class OverlayHost;
    OverlayEntry(OverlayHost* host, QWidget* content, OverlayHost::Placement placement,
                 OverlayHost::Options options);
    void markRemoved();

    QPointer<QWidget> m_content;
    OverlayHost::Placement m_placement;
    OverlayHost::Options m_options;
    QPointer<QWidget> m_previousFocus;
    bool m_removed = false;
};

} // namespace scrivlet
